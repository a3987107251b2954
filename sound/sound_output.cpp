// Sound output: each PSG channel streams through its own looping buffer of one-frame slots
// (five of a PAL frame's 882 samples, six of an NTSC frame's 735); four times a frame the slot
// just behind the play cursor receives the newest frame.
#include "sound/sound_output.h"

#include <cstring>

#include "machine/host.h"
#include "sound/psg.h"

int snd_enabled;    // 1 while sound is on
int snd_device;     // 1 while the device opened by snd_init is open
int snd_quit_code;  // 0, or the code of the last refused stream lock (5) or unlock (6)

namespace {

// One frame of one channel: 1764 bytes (PAL) or 1470 (NTSC); the buffer holds 5 or 6 of them.
uint32_t slot_bytes() { return uint32_t(psg_samples) * 2; }
uint32_t slot_count() { return audio_stream_bytes / slot_bytes(); }

// The slot behind the one the cursor is in; any cursor value gives a slot of the buffer.
int slot_behind(uint32_t play) {
  const uint32_t c = play / slot_bytes(), count = slot_count();
  return (c == 0 || c >= count) ? int(count - 1) : int(c - 1);
}

}  // namespace

int snd_init() {
  if (audio_device_open() != 0) return 0;
  snd_device = 1;
  for (psg_channel& ch : psg_channels) {
    ch.stream_buffer = audio_stream_create();
    if (ch.stream_buffer == nullptr) return 0;
  }
  return 1;
}

void snd_pause() {
  if (!snd_enabled) return;
  for (psg_channel& ch : psg_channels) {
    if (ch.stream_buffer != nullptr) audio_stream_stop(ch.stream_buffer);
  }
}

void snd_resume() {
  if (!snd_enabled) return;
  for (psg_channel& ch : psg_channels) {
    if (ch.stream_buffer != nullptr) audio_stream_play(ch.stream_buffer);
  }
}

void snd_release() {
  for (psg_channel& ch : psg_channels) {
    if (ch.stream_buffer == nullptr) continue;
    audio_stream_release(ch.stream_buffer);
    ch.stream_buffer = nullptr;
  }
  if (snd_device) {
    audio_device_close();
    snd_device = 0;
  }
}

void snd_rewind() {
  for (psg_channel& ch : psg_channels) {
    if (ch.stream_buffer != nullptr) audio_stream_set_position(ch.stream_buffer, 0);
  }
}

void snd_reset() {
  if (!snd_enabled) return;
  snd_rewind();
  psg_reset();
}

void snd_stream_update() {
  if (!snd_enabled || psg_channels[0].stream_buffer == nullptr) return;
  snd_feed(slot_behind(audio_stream_get_position(psg_channels[0].stream_buffer)));
}

void snd_feed(int slot) {
  if (!snd_enabled) return;
  for (psg_channel& ch : psg_channels) {
    if (ch.stream_buffer == nullptr) continue;
    void* region1;
    void* region2;
    uint32_t length1, length2;
    if (audio_stream_lock(ch.stream_buffer, slot_bytes() * uint32_t(slot), slot_bytes(), &region1,
                          &length1, &region2, &length2) != 0) {
      snd_quit_code = 5;
      continue;
    }
    const uint8_t* frame = reinterpret_cast<const uint8_t*>(ch.samples);
    memcpy(region1, frame, length1);
    if (region2 != nullptr) memcpy(region2, frame + length1, length2);
    if (audio_stream_unlock(ch.stream_buffer, region1, length1, region2, length2) != 0) {
      snd_quit_code = 6;
    }
  }
}

int snd_toggle() {
  snd_pause();
  snd_enabled = 1 - snd_enabled;
  if (snd_enabled) snd_resume();
  return snd_enabled;
}
