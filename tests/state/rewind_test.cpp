// Rewind: stepping back gives every kept state exactly, newest first, also after the ring has
// dropped its oldest states for room; with nothing kept the machine stays as it is.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <random>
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

uint32_t state_crc() {
  std::vector<uint8_t> bytes(state_size());
  state_save_to_memory(bytes.data(), bytes.size());
  return uint32_t(crc32(0L, bytes.data(), uInt(bytes.size())));
}

// A frame's worth of change: a few bytes here and there, or (noisy) whole memories at random.
void change_machine(std::mt19937& random, bool noisy) {
  work_ram[random() % sizeof work_ram] = uint8_t(random());
  line_cycle_carry = random() % 20;
  video_frame_surface.pixels[random() % (video_width * video_height)] = uint16_t(random());
  if (!noisy) return;
  for (uint8_t& b : vram) b = uint8_t(random());
  for (uint8_t& b : cart_ram) b = uint8_t(random());
  for (int i = 0; i < video_width * video_height; i++) video_frame_surface.pixels[i] = uint16_t(random());
}

TEST_F(Rewind, StepsBackThroughEveryKeptStateNewestFirst) {
  struct row {
    const char* name;
    bool noisy;
    int frames;
  };
  // Noisy states differ in some 150 KB: 600 of them need more than the ring's 64 MiB.
  const row rows[] = {{"small changes", false, 300}, {"more than the ring holds", true, 600}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    rewind_clear();
    std::mt19937 random(7);
    std::vector<uint32_t> kept;
    for (int frame = 0; frame < r.frames; frame++) {
      change_machine(random, r.noisy);
      rewind_record();
      kept.push_back(state_crc());
    }
    const int depth = rewind_depth();
    EXPECT_LE(rewind_bytes_used(), rewind_ring_bytes);
    if (r.noisy) {
      EXPECT_LT(depth, r.frames - 1);
      EXPECT_GT(depth, 300);
    } else {
      EXPECT_EQ(depth, r.frames - 1);
    }
    for (int step = 1; step <= depth; step++) {
      ASSERT_EQ(rewind_step_back(), 1);
      ASSERT_EQ(state_crc(), kept[kept.size() - 1 - size_t(step)]) << "step " << step;
    }
    const uint32_t oldest = state_crc();
    EXPECT_EQ(rewind_step_back(), 0);
    EXPECT_EQ(state_crc(), oldest);
  }
}

TEST_F(Rewind, RecordingAfterSteppingBackGoesOnFromTheStateSteppedTo) {
  std::mt19937 random(3);
  for (int frame = 0; frame < 10; frame++) {
    change_machine(random, false);
    rewind_record();
  }
  for (int step = 0; step < 4; step++) ASSERT_EQ(rewind_step_back(), 1);
  const uint32_t stepped_to = state_crc();
  change_machine(random, false);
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
