// Rewind: stepping back gives every kept state exactly, newest first, also when only every few
// frames are kept and after the ring has dropped its oldest states for room; with nothing kept
// the machine stays as it is.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "machine/memory.h"
#include "machine/scheduler.h"
#include "media/rewind.h"
#include "media/rom.h"
#include "media/save_state.h"
#include "shell/display.h"
#include "video/vdp.h"

namespace {

uint8_t test_rom[2][mem_page_size];

class Rewind : public testing::Test {
 protected:
  void SetUp() override {
    rom_image = &test_rom[0][0];
    rom_page_count = 2;
    rom_bank_mask = 1;
    machine_reset();
    video_frame_surface.pitch = video_width;
    rewind_clear();
  }
  void TearDown() override {
    rewind_clear();
    rom_image = nullptr;
    rom_page_count = 0;
  }
};

// The state's own checksum, which covers every byte before it (a CRC over the whole state,
// checksum included, would be the same for every state).
uint32_t state_crc() {
  std::vector<uint8_t> bytes(state_size());
  state_save_to_memory(bytes.data(), bytes.size());
  return uint32_t(bytes[bytes.size() - 4] | bytes[bytes.size() - 3] << 8 | bytes[bytes.size() - 2] << 16 |
                  uint32_t(bytes[bytes.size() - 1]) << 24);
}

// A frame's worth of change: a few bytes here and there, or (moving) the whole picture and
// vram anew, as a game that scrolls gives.
void change_machine(uint64_t& seed, bool moving) {
  auto next = [&] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  constexpr size_t pixels = size_t(video_width) * video_height;
  work_ram[next() % sizeof work_ram] = uint8_t(next());
  line_cycle_carry = uint32_t(next() % 20);
  video_frame_surface.pixels[next() % pixels] = uint16_t(next());
  if (!moving) return;
  for (size_t i = 0; i < pixels; i += 4) {
    const uint64_t v = next();
    memcpy(&video_frame_surface.pixels[i], &v, 8);
  }
  for (size_t i = 0; i < sizeof vram; i += 8) {
    const uint64_t v = next();
    memcpy(vram + i, &v, 8);
  }
}

TEST_F(Rewind, StepsBackThroughEveryFrameNewestFirst) {
  uint64_t seed = 7;
  std::vector<uint32_t> kept;
  for (int frame = 0; frame < 300; frame++) {
    change_machine(seed, false);
    rewind_record();
    kept.push_back(state_crc());
  }
  EXPECT_EQ(rewind_frames_per_state(), 1);
  ASSERT_EQ(rewind_depth(), 299);
  for (int step = 1; step <= 299; step++) {
    ASSERT_EQ(rewind_step_back(), 1);
    ASSERT_EQ(state_crc(), kept[kept.size() - 1 - size_t(step)]) << "step " << step;
  }
  EXPECT_EQ(rewind_step_back(), 0);
  EXPECT_EQ(state_crc(), kept[0]);
}

// Frames that differ in some 110 KB: every third is kept, the ring fills and drops its oldest,
// and what is left still reaches 1,500 frames (25 s at 60 Hz) back, each state exact.
TEST_F(Rewind, MovingPicturesKeepEveryFewFramesAndStillReachTwentyFiveSeconds) {
  uint64_t seed = 11;
  std::unordered_map<uint32_t, int> frame_of;  // state CRC -> frame it was taken after
  constexpr int frames = 2200;
  for (int frame = 0; frame < frames; frame++) {
    change_machine(seed, true);
    rewind_record();
    frame_of[state_crc()] = frame;
  }
  EXPECT_GT(rewind_frames_per_state(), 1);
  EXPECT_LE(rewind_bytes_used(), rewind_ring_bytes);
  int at = frames - 1;
  while (rewind_step_back()) {
    const auto found = frame_of.find(state_crc());
    ASSERT_NE(found, frame_of.end()) << "a state no frame had, " << frames - 1 - at << " frames back";
    ASSERT_LT(found->second, at);
    ASSERT_LE(at - found->second, 8);
    at = found->second;
  }
  EXPECT_GE(frames - 1 - at, 1500);
  EXPECT_LT(at, frames - 1 - 1500);
  const uint32_t oldest = state_crc();
  EXPECT_EQ(rewind_step_back(), 0);
  EXPECT_EQ(state_crc(), oldest);
}

TEST_F(Rewind, RecordingAfterSteppingBackGoesOnFromTheStateSteppedTo) {
  uint64_t seed = 3;
  for (int frame = 0; frame < 10; frame++) {
    change_machine(seed, false);
    rewind_record();
  }
  for (int step = 0; step < 4; step++) ASSERT_EQ(rewind_step_back(), 1);
  const uint32_t stepped_to = state_crc();
  change_machine(seed, false);
  rewind_record();
  ASSERT_EQ(rewind_step_back(), 1);
  EXPECT_EQ(state_crc(), stepped_to);
  EXPECT_EQ(rewind_depth(), 5);  // the ten first states less the four stepped back through
}

TEST_F(Rewind, NothingKeptLeavesTheMachineAsItIs) {
  work_ram[5] = 0x42;
  EXPECT_EQ(rewind_step_back(), 0);
  rewind_record();  // the newest state alone: nothing before it
  EXPECT_EQ(rewind_step_back(), 0);
  EXPECT_EQ(work_ram[5], 0x42);
}

}  // namespace
