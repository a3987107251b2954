// Shared helpers for the sound tests: a clean PSG and writes at a chosen cycle stamp.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "machine/scheduler.h"
#include "sound/psg.h"
#include "sound/sound_output.h"

// Makes psg_frame_cycles() return stamp, whatever the CPU core reports outside a run.
inline void at_stamp(int32_t stamp) {
  line_counter = 0;
  line_cycle_carry = uint32_t(stamp);
  line_cycle_carry += uint32_t(stamp - psg_frame_cycles());
}

inline void write_at(int32_t stamp, uint8_t value) {
  at_stamp(stamp);
  psg_write(value);
}

// Every channel field zeroed, then psg_reset; sound on; no device.
inline void psg_clean() {
  memset(psg_channels, 0, sizeof psg_channels);
  psg_latched_channel = 0;
  psg_noise_counter = 0;
  snd_enabled = 1;
  psg_reset();
  at_stamp(0);
}

inline void set_period(int channel, int period) {
  psg_channels[channel].period_low = period & 15;
  psg_channels[channel].period_high = period & 0x3F0;
}

inline double tone_hz(int period) { return psg_tone_clock / (period + 1); }

// Sample indices n at which samples[n] differs from samples[n - 1].
inline std::vector<int> level_changes(const int16_t* samples, int count) {
  std::vector<int> changes;
  for (int n = 1; n < count; n++) {
    if (samples[n] != samples[n - 1]) changes.push_back(n);
  }
  return changes;
}
