// The sound device: four looping output streams of 8820 bytes (16-bit mono, 44,100 Hz) that
// one host audio device plays and mixes (sum of the playing streams, clamped to 16 bits).
// Each stream keeps its own play cursor; the device advances the cursor of every playing
// stream by the bytes it took, so streams started together stay in step.
#pragma once
#include <cstdint>

inline constexpr int audio_stream_count = 4;
inline constexpr uint32_t audio_stream_bytes = 8820;  // five 20 ms slots of 1764 bytes
inline constexpr int audio_rate = 44100;

struct audio_stream {
  uint8_t data[audio_stream_bytes];  // 16-bit little-endian samples, looping
  uint32_t play_cursor;              // byte offset of the next sample to play (even)
  int playing;                       // 1 after play, 0 after stop
  int locked;                        // 1 between a granted lock and its unlock
  int refuse_lock;                   // 1: the next locks fail (the device refused them)
  int refuse_unlock;                 // 1: the next unlocks report failure
  int in_use;                        // 1 between create and release
};

// 1 (default): audio_device_open opens an SDL device at 44,100 Hz, signed 16-bit, mono, whose
// callback plays the streams. 0: no host device; samples leave only through audio_device_pull.
extern int audio_device_host;

int audio_device_open();       // 0, or -1 when no host device can be opened (or one is open)
void audio_device_close();     // closes the device; every stream is released
int audio_device_is_open();    // 1 while open

audio_stream* audio_stream_create();  // a zeroed, stopped stream; null when closed or all four are taken
void audio_stream_release(audio_stream* stream);
void audio_stream_play(audio_stream* stream);  // looping, from the current position
void audio_stream_stop(audio_stream* stream);  // stays at its position
void audio_stream_set_position(audio_stream* stream, uint32_t position);  // taken modulo 8820, made even
uint32_t audio_stream_get_position(audio_stream* stream);  // the play cursor

// Grants length bytes from offset as at most two regions (the second where the range wraps
// past the end). 0 and the regions, or -1 with both regions empty (refused or a bad range).
int audio_stream_lock(audio_stream* stream, uint32_t offset, uint32_t length, void** region1,
                      uint32_t* length1, void** region2, uint32_t* length2);
int audio_stream_unlock(audio_stream* stream, void* region1, uint32_t length1, void* region2,
                        uint32_t length2);  // 0, or -1 when refused

// The device's mixing step: count samples from the playing streams into out, advancing
// their cursors. The SDL callback calls it; without a host device tests call it by hand.
void audio_device_pull(int16_t* out, int count);
