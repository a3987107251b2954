// Once per frame: the change logs of the finished frame become 882 samples per channel.
// Tone channels are square waves whose phase runs on across frames; the noise channel is a
// shift register stepped at the rates that the frame's noise-control writes chose.
#include "sound/psg.h"
#include "sound/sound_output.h"

namespace {

// Walks one volume log through a frame: the amplitude in force at each sample.
struct volume_cursor {
  int k = 0;
  int next = -1;
  int16_t h = 0;
};

void volume_at(volume_cursor& cur, const psg_channel& ch, int n) {
  while (n > cur.next) {
    if (cur.k < ch.volume_event_count) {
      const psg_event& e = ch.volume_events[cur.k];
      cur.h = int16_t(e.old_value);
      cur.next = psg_position(e.stamp) - 1;
      cur.k++;
    } else {
      cur.h = int16_t(ch.volume);
      cur.next = psg_frame_samples;
    }
  }
}

// A new frequency keeps the unplayed share of the current half period.
void tone_set_frequency(psg_channel& ch, double g) {
  ch.samples_per_period = 44100 / g;
  if (ch.half_period == 0 || ch.countdown <= 0) {
    ch.countdown = ch.samples_per_period * 0.5;
  } else {
    ch.countdown = ch.samples_per_period * ch.countdown * 0.5 / ch.half_period;
  }
  ch.half_period = ch.samples_per_period * 0.5;
}

void tone_synthesize(psg_channel& ch) {
  volume_cursor vol;
  int j = 0;
  int next_per = -1;
  double g = 0;
  for (int n = 0; n < psg_frame_samples; n++) {
    volume_at(vol, ch, n);
    while (n > next_per) {
      if (j < ch.period_event_count) {
        const psg_event& e = ch.period_events[j];
        g = e.old_value;
        next_per = psg_position(e.stamp) - 1;
        j++;
      } else {
        g = psg_tone_clock / (ch.period_low + ch.period_high + 1);
        next_per = psg_frame_samples;
      }
      tone_set_frequency(ch, g);
    }
    ch.samples[n] = ch.polarity != 0 ? vol.h : int16_t(-vol.h);
    if (g <= 22050) {
      ch.countdown = ch.countdown - 1;
      while (ch.countdown <= 0) {
        ch.polarity ^= 1;
        ch.countdown = ch.countdown + ch.half_period;
      }
    }
  }
}

void noise_synthesize(psg_channel& ch) {
  for (int i = ch.noise_fill; i < psg_frame_samples; i++) ch.noise_steps[i] = ch.noise_step;
  ch.noise_fill = 0;
  volume_cursor vol;
  for (int n = 0; n < psg_frame_samples; n++) {
    volume_at(vol, ch, n);
    psg_noise_counter++;
    if (psg_noise_counter >= ch.noise_steps[n]) {
      int32_t v = ch.noise_shift;
      if (v & 1) v ^= ch.noise_periodic != 0 ? 0x8000 : 0x12000;
      v >>= 1;
      ch.noise_shift = v;
      psg_noise_counter = 0;
      ch.noise_level = (v & 1) ? v : 0;
    }
    ch.samples[n] = int16_t((ch.noise_level >> 6) * (vol.h >> 8));
  }
}

}  // namespace

void psg_synthesize_frame() {
  if (snd_enabled) {
    for (int c = 0; c < 3; c++) tone_synthesize(psg_channels[c]);
    noise_synthesize(psg_channels[3]);
    snd_capture_frame();
  }
  for (psg_channel& ch : psg_channels) {
    ch.volume_event_count = 0;
    ch.period_event_count = 0;
  }
}
