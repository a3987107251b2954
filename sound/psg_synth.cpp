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

// Samples first to last of a square wave at a steady amplitude and frequency. The countdown
// is stepped one sample at a time, as the phase must come out the same whatever the runs.
void tone_run(psg_channel& ch, int first, int last, int16_t amplitude, bool running) {
  const int16_t low = int16_t(-amplitude);
  int polarity = ch.polarity;
  int16_t level = polarity != 0 ? amplitude : low;
  int16_t* samples = ch.samples;
  if (!running) {
    for (int n = first; n <= last; n++) samples[n] = level;
    return;
  }
  double countdown = ch.countdown;
  const double half_period = ch.half_period;
  for (int n = first; n <= last; n++) {
    samples[n] = level;
    countdown = countdown - 1;
    if (countdown <= 0) {
      do {
        polarity ^= 1;
        countdown = countdown + half_period;
      } while (countdown <= 0);
      level = polarity != 0 ? amplitude : low;
    }
  }
  ch.polarity = polarity;
  ch.countdown = countdown;
}

// The frame in runs of samples between the positions where a log entry takes effect; at the
// first sample of each run the entries due there are applied in log order.
void tone_synthesize(psg_channel& ch) {
  volume_cursor vol;
  int j = 0;
  int next_per = -1;
  double g = 0;
  for (int n = 0; n < psg_frame_samples;) {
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
    int last = vol.next < next_per ? vol.next : next_per;
    if (last > psg_frame_samples - 1) last = psg_frame_samples - 1;
    tone_run(ch, n, last, vol.h, g <= 22050);
    n = last + 1;
  }
}

void noise_synthesize(psg_channel& ch) {
  for (int i = ch.noise_fill; i < psg_frame_samples; i++) ch.noise_steps[i] = ch.noise_step;
  ch.noise_fill = 0;
  volume_cursor vol;
  int counter = psg_noise_counter;
  int32_t shift = ch.noise_shift, level = ch.noise_level;
  const int32_t feedback = ch.noise_periodic != 0 ? 0x8000 : 0x12000;
  for (int n = 0; n < psg_frame_samples;) {
    volume_at(vol, ch, n);
    const int scale = vol.h >> 8;
    const int last = vol.next < psg_frame_samples - 1 ? vol.next : psg_frame_samples - 1;
    int16_t sample = int16_t((level >> 6) * scale);
    for (; n <= last; n++) {
      counter++;
      if (counter >= ch.noise_steps[n]) {
        if (shift & 1) shift ^= feedback;
        shift >>= 1;
        counter = 0;
        level = (shift & 1) ? shift : 0;
        sample = int16_t((level >> 6) * scale);
      }
      ch.samples[n] = sample;
    }
  }
  psg_noise_counter = counter;
  ch.noise_shift = shift;
  ch.noise_level = level;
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
