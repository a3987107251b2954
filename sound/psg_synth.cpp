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

// One tone channel as the frame goes on: its volume cursor, its place in the period log and
// the frequency in force.
struct tone_cursor {
  volume_cursor vol;
  int j = 0;
  int next_per = -1;
  double g = 0;
};

// Applies the channel's entries due at sample n, in log order; returns the last sample before
// its next change.
int tone_at(tone_cursor& t, psg_channel& ch, int n) {
  volume_at(t.vol, ch, n);
  while (n > t.next_per) {
    if (t.j < ch.period_event_count) {
      const psg_event& e = ch.period_events[t.j];
      t.g = e.old_value;
      t.next_per = psg_position(e.stamp) - 1;
      t.j++;
    } else {
      t.g = psg_tone_clock / (ch.period_low + ch.period_high + 1);
      t.next_per = psg_frame_samples;
    }
    tone_set_frequency(ch, t.g);
  }
  return t.vol.next < t.next_per ? t.vol.next : t.next_per;
}

// A square wave at a steady amplitude and frequency over a run of samples, held in locals.
// Its countdown is stepped one sample at a time, as the phase must come out the same however
// the frame is cut into runs; above 22,050 Hz the wave stands still.
struct tone_wave {
  int16_t* samples;
  int16_t amplitude, low, level;
  int polarity;
  bool running;
  double countdown, half_period;
};

inline tone_wave wave_start(psg_channel& ch, const tone_cursor& t) {
  tone_wave w;
  w.samples = ch.samples;
  w.amplitude = t.vol.h;
  w.low = int16_t(-t.vol.h);
  w.polarity = ch.polarity;
  w.level = w.polarity != 0 ? w.amplitude : w.low;
  w.running = t.g <= 22050;
  w.countdown = ch.countdown;
  w.half_period = ch.half_period;
  return w;
}

inline void wave_step(tone_wave& w, int n) {
  w.samples[n] = w.level;
  if (!w.running) return;
  w.countdown = w.countdown - 1;
  if (w.countdown <= 0) {
    do {
      w.polarity ^= 1;
      w.countdown = w.countdown + w.half_period;
    } while (w.countdown <= 0);
    w.level = w.polarity != 0 ? w.amplitude : w.low;
  }
}

inline void wave_end(psg_channel& ch, const tone_wave& w) {
  ch.polarity = w.polarity;
  ch.countdown = w.countdown;
}

// The three tone channels side by side, in runs of samples up to the next position where any
// of them has a log entry: each channel's arithmetic is its own and in the same order as
// sample by sample, and the three countdowns step together rather than one after another.
void tones_synthesize() {
  tone_cursor cursors[3];
  for (int n = 0; n < psg_frame_samples;) {
    int last = psg_frame_samples - 1;
    for (int c = 0; c < 3; c++) {
      int end = tone_at(cursors[c], psg_channels[c], n);
      if (end < last) last = end;
    }
    tone_wave a = wave_start(psg_channels[0], cursors[0]);
    tone_wave b = wave_start(psg_channels[1], cursors[1]);
    tone_wave d = wave_start(psg_channels[2], cursors[2]);
    for (int i = n; i <= last; i++) {
      wave_step(a, i);
      wave_step(b, i);
      wave_step(d, i);
    }
    wave_end(psg_channels[0], a);
    wave_end(psg_channels[1], b);
    wave_end(psg_channels[2], d);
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
    tones_synthesize();
    noise_synthesize(psg_channels[3]);
    snd_capture_frame();
  }
  for (psg_channel& ch : psg_channels) {
    ch.volume_event_count = 0;
    ch.period_event_count = 0;
  }
}
