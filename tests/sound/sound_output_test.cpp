// Stream output over the sound device with no host device behind it, so the play cursors
// move only when the test pulls samples: slot choice, the on/off rules, refused locks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "psg_fixture.h"
#include "shell/audio_device.h"

namespace {

constexpr int slot_bytes = 1764;

class SoundOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    psg_clean();
    snd_quit_code = 0;
    audio_device_host = 0;
    ASSERT_EQ(snd_init(), 1);
  }
  void TearDown() override {
    snd_release();
    audio_device_host = 1;
    snd_enabled = 1;
  }
  audio_stream* stream(int c) { return psg_channels[c].stream_buffer; }
  void pull(int count) {
    static int16_t out[8820];
    audio_device_pull(out, count);
  }
};

// Channel c's frame: sample n = 1000 c + n + 1, never 0.
void fill_frames() {
  for (int c = 0; c < 4; c++) {
    for (int n = 0; n < 882; n++) psg_channels[c].samples[n] = int16_t(1000 * c + n + 1);
  }
}

// The slot (0-4, or 0-5 of NTSC frames' 1470 bytes) of the stream that holds channel c's
// frame, -1 for none, -2 for a mix.
int slot_written(const audio_stream* s, int c, int bytes = slot_bytes) {
  int found = -1;
  for (int slot = 0; slot < int(audio_stream_bytes) / bytes; slot++) {
    const uint8_t* at = s->data + slot * bytes;
    bool zero = true;
    for (int i = 0; i < bytes; i++) zero = zero && at[i] == 0;
    if (zero) continue;
    if (found != -1 || memcmp(at, psg_channels[c].samples, bytes) != 0) return -2;
    found = slot;
  }
  return found;
}

TEST_F(SoundOutput, UpdateFeedsTheSlotBehindThePlayCursor) {
  const std::pair<uint32_t, int> rows[] = {{0, 4},    {1762, 4}, {1764, 0}, {3526, 0},
                                           {3528, 1}, {5290, 1}, {5292, 2}, {7054, 2},
                                           {7056, 3}, {8818, 3}};
  fill_frames();
  for (const auto& [cursor, slot] : rows) {
    SCOPED_TRACE("cursor " + std::to_string(cursor));
    for (int c = 0; c < 4; c++) {
      memset(stream(c)->data, 0, sizeof stream(c)->data);
      audio_stream_set_position(stream(c), c == 0 ? cursor : 0);  // only record 0's cursor counts
    }
    snd_stream_update();
    for (int c = 0; c < 4; c++) EXPECT_EQ(slot_written(stream(c), c), slot) << "channel " << c;
  }
  EXPECT_EQ(snd_quit_code, 0);
}

// An NTSC frame's 735 samples fill one of six slots, so 60 frames a second keep up with the
// device's 44,100 samples.
TEST_F(SoundOutput, NtscFramesFeedSixSlotsOfTheirOwnLength) {
  psg_samples = psg_ntsc_samples;
  fill_frames();
  const std::pair<uint32_t, int> rows[] = {{0, 5}, {1468, 5}, {1470, 0}, {5880, 3}, {7349, 3}, {7350, 4}, {8818, 4}};
  for (const auto& [cursor, slot] : rows) {
    SCOPED_TRACE("cursor " + std::to_string(cursor));
    memset(stream(0)->data, 0, sizeof stream(0)->data);
    audio_stream_set_position(stream(0), cursor);
    snd_stream_update();
    EXPECT_EQ(slot_written(stream(0), 0, 1470), slot);
  }
  psg_samples = psg_frame_samples;
}

int64_t fake_now;  // the clock of the test below

// The device takes 512 samples (11.6 ms) at a time, which falls unevenly against the 20 ms
// (PAL) or 16.7 ms (NTSC) frames. At any phase between the two, every slot played must hold
// the frame after the one played before it: no frame dropped, none played twice.
TEST_F(SoundOutput, SlotsPlayInFrameOrderWhenTheDeviceTakesWholeBuffers) {
  const auto clock = host_calls.counter_now;
  host_calls.counter_now = [] { return fake_now; };
  constexpr int buffer = 512, frames = 150;
  for (const int samples : {psg_frame_samples, psg_ntsc_samples}) {
    psg_samples = samples;
    const int64_t frame_ns = 1000000000LL * samples / audio_rate;
    for (int phase_ms = 0; phase_ms < 20; phase_ms += 2) {
      SCOPED_TRACE(std::to_string(samples) + "-sample frames starting " + std::to_string(phase_ms) +
                   " ms after the device");
      snd_resume();
      snd_rewind();
      for (int c = 0; c < 4; c++) memset(stream(c)->data, 0, sizeof stream(c)->data);
      std::vector<int16_t> heard;
      int64_t pulls = 0;
      for (int frame = 0; frame < frames; frame++) {
        const int64_t frame_at = phase_ms * 1000000LL + frame * frame_ns;
        for (int64_t pull_at = 0; (pull_at = pulls * buffer * 1000000000LL / audio_rate) <= frame_at; pulls++) {
          int16_t out[buffer];
          fake_now = pull_at;
          audio_device_play(out, buffer);
          heard.insert(heard.end(), out, out + buffer);
        }
        fake_now = frame_at;
        for (int n = 0; n < samples; n++) psg_channels[0].samples[n] = int16_t(frame + 1);
        for (int feed = 0; feed < 4; feed++) snd_stream_update();
      }
      int last = 0, out_of_order = 0;
      for (size_t at = samples / 2; at < heard.size(); at += samples) {  // the middle of each slot
        if (heard[at] == 0) continue;                                    // not yet fed
        out_of_order += last != 0 && heard[at] != last + 1;
        last = heard[at];
      }
      EXPECT_EQ(out_of_order, 0);
      EXPECT_GT(last, frames - 8);  // the newest frames were heard
    }
  }
  psg_samples = psg_frame_samples;
  host_calls.counter_now = clock;
}

TEST_F(SoundOutput, OnOffRules) {
  struct row {
    const char* name;
    int enabled;                    // snd_enabled before
    std::function<void()> act;
    int enabled_after;
    int playing_after;              // all four streams
    uint32_t position_after;        // all four streams, from 400 (playing) before
    bool registers_reset;
  };
  const row rows[] = {
      {"pause", 1, [] { snd_pause(); }, 1, 0, 400, false},
      {"pause with sound off", 0, [] { snd_pause(); }, 0, 1, 400, false},
      {"resume with sound off", 0, [] { snd_resume(); }, 0, 1, 400, false},
      {"toggle off", 1, [] { EXPECT_EQ(snd_toggle(), 0); }, 0, 0, 400, false},
      {"toggle twice: resumes where the first stopped", 1,
       [] {
         snd_toggle();
         int16_t out[100];
         audio_device_pull(out, 100);  // stopped: no cursor moves
         snd_toggle();
       },
       1, 1, 400, false},
      {"rewind", 1, [] { snd_rewind(); }, 1, 1, 0, false},
      {"rewind with sound off", 0, [] { snd_rewind(); }, 0, 1, 0, false},
      {"reset", 1, [] { snd_reset(); }, 1, 1, 0, true},
      {"reset with sound off", 0, [] { snd_reset(); }, 0, 1, 400, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    snd_enabled = 1;
    snd_resume();
    snd_rewind();
    pull(200);  // every cursor at 400
    set_period(1, 77);
    psg_channels[1].volume = 512;
    snd_enabled = r.enabled;
    r.act();
    pull(100);  // streams still playing move on by 200
    EXPECT_EQ(snd_enabled, r.enabled_after);
    for (int c = 0; c < 4; c++) {
      EXPECT_EQ(stream(c)->playing, r.playing_after) << "channel " << c;
      EXPECT_EQ(audio_stream_get_position(stream(c)), r.position_after + (r.playing_after ? 200 : 0))
          << "channel " << c;
    }
    EXPECT_EQ(psg_channels[1].volume, r.registers_reset ? 0 : 512);
  }
}

TEST_F(SoundOutput, SoundOffTouchesNoStream) {
  fill_frames();
  snd_enabled = 0;
  snd_stream_update();
  snd_feed(2);
  for (int c = 0; c < 4; c++) EXPECT_EQ(slot_written(stream(c), c), -1) << "channel " << c;
}

TEST_F(SoundOutput, RefusedLockOrUnlockPostsItsQuitCode) {
  fill_frames();
  stream(1)->refuse_lock = 1;
  snd_feed(2);
  EXPECT_EQ(snd_quit_code, 5);
  EXPECT_EQ(slot_written(stream(1), 1), -1);  // nothing written through a refused lock
  for (int c : {0, 2, 3}) EXPECT_EQ(slot_written(stream(c), c), 2) << "channel " << c;

  snd_quit_code = 0;
  stream(1)->refuse_lock = 0;
  stream(3)->refuse_unlock = 1;
  snd_feed(0);
  EXPECT_EQ(snd_quit_code, 6);
  EXPECT_FALSE(stream(3)->locked);
}

TEST_F(SoundOutput, ReleaseDropsEveryStreamAndTheDevice) {
  snd_release();
  for (int c = 0; c < 4; c++) EXPECT_EQ(stream(c), nullptr);
  EXPECT_EQ(snd_device, 0);
  EXPECT_EQ(audio_device_is_open(), 0);
  snd_release();  // twice is harmless
}

TEST(SoundWithoutDevice, FailedInitLeavesSoundOffAndTheEmulationRunning) {
  psg_clean();
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  audio_device_host = 1;
  snd_enabled = snd_init();
  EXPECT_EQ(snd_enabled, 0);
  snd_release();
  for (int c = 0; c < 4; c++) EXPECT_EQ(psg_channels[c].stream_buffer, nullptr);
  // The "Sound On" command still flips the flag; with no streams nothing is played or fed.
  EXPECT_EQ(snd_toggle(), 1);
  snd_resume();
  snd_rewind();
  snd_reset();
  write_at(0, 0x90);
  psg_synthesize_frame();
  snd_stream_update();
  snd_feed(1);
  snd_pause();
  EXPECT_EQ(psg_channels[0].samples[881], 1920);  // synthesis runs on
  EXPECT_EQ(snd_quit_code, 0);
  unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
