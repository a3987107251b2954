// The CPU side of the video chip: control-port commands and latch, data port, colour
// conversion, status acknowledge and the beam counters.
#include <gtest/gtest.h>

#include "machine/cpu_core.h"
#include "video_test.h"

namespace {

TEST(VdpPorts, ControlCommands) {
  struct Case {
    const char* name;
    uint8_t first, second;
    uint16_t addr, cram_addr;
    int target_vram, write_setup;
    int reg;  // register expected to hold `first`, or -1 for none written
  };
  // Before each command: addr 0x2222, CRAM index 7, CRAM target, write setup 0x40.
  const Case cases[] = {
      {"0x95 sets a VRAM address like 0x15", 0x34, 0x95, 0x1534, 7, 1, 0x00, -1},
      {"0x40 keeps bit 6 as write setup", 0x00, 0x40, 0x0000, 7, 1, 0x40, -1},
      {"0x7F 0xFF is the top address", 0xFF, 0x7F, 0x3FFF, 7, 1, 0x40, -1},
      {"0xBF is an address, not a register", 0x12, 0xBF, 0x3F12, 7, 1, 0x00, -1},
      {"0x87 writes register 7 only", 0x20, 0x87, 0x2222, 7, 0, 0x40, 7},
      {"0x8F writes register 15", 0x5A, 0x8F, 0x2222, 7, 0, 0x40, 15},
      {"0xC0 selects CRAM, index from the first byte", 0x25, 0xC0, 0x2222, 5, 0, 0x40, -1},
      {"0xFF selects CRAM too", 0xFF, 0xFF, 0x2222, 31, 0, 0x40, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    video_test_reset();
    vdp_addr = 0x2222;
    vdp_cram_addr = 7;
    vdp_target_vram = 0;
    vdp_write_setup = 0x40;
    uint8_t regs_before[16];
    memcpy(regs_before, vdp_regs, 16);
    vdp_control_write(c.first);
    vdp_control_write(c.second);
    EXPECT_EQ(vdp_addr, c.addr);
    EXPECT_EQ(vdp_cram_addr, c.cram_addr);
    EXPECT_EQ(vdp_target_vram != 0, c.target_vram != 0);
    EXPECT_EQ(vdp_write_setup, c.write_setup);
    EXPECT_EQ(vdp_first_byte_due, 1);
    for (int r = 0; r < 16; r++) EXPECT_EQ(vdp_regs[r], r == c.reg ? c.first : regs_before[r]) << "register " << r;
  }
}

TEST(VdpPorts, RegisterWritesSetTheTableBases) {
  struct Case {
    int reg;
    uint8_t value;
    uint32_t name_table, sprite_table;
  };
  const Case cases[] = {
      {2, 0xFF, 0x3800, 0x3F00}, {2, 0x05, 0x1000, 0x3F00}, {2, 0xF1, 0x0000, 0x3F00},
      {5, 0x81, 0x3800, 0x0000}, {5, 0x7F, 0x3800, 0x3F00}, {5, 0x02, 0x3800, 0x0100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "register " << c.reg << " = " << int(c.value));
    video_test_reset();
    vdp_control_write(c.value);
    vdp_control_write(uint8_t(0x80 | c.reg));
    EXPECT_EQ(vdp_regs[c.reg], c.value);
    EXPECT_EQ(vdp_name_table, c.name_table);
    EXPECT_EQ(vdp_sprite_table, c.sprite_table);
  }
  // The bases are state of their own: a later register store alone does not move them.
  vdp_regs[2] = 0x00;
  EXPECT_EQ(vdp_name_table, 0x3800u);
}

TEST(VdpPorts, ControlLatch) {
  video_test_reset();
  // A data write abandons a latched first byte: the next two bytes form a whole command.
  vdp_control_write(0x99);
  vdp_data_write(0x11);
  vdp_control_write(0x34);
  vdp_control_write(0x52);
  EXPECT_EQ(vdp_addr, 0x1234);
  EXPECT_EQ(vram[0x0000], 0x11);

  // Reads leave the latch alone: the command completes across them.
  vdp_control_write(0x00);
  vdp_status_read();
  vdp_data_read();
  vdp_control_write(0x4F);
  EXPECT_EQ(vdp_addr, 0x0F00);
}

TEST(VdpPorts, DataPortAddressing) {
  video_test_reset();
  // After reset every VRAM byte reads 0x00.
  vdp_control_write(0x00);
  vdp_control_write(0x2A);
  EXPECT_EQ(vdp_data_read(), 0x00);

  // Writes and reads advance and wrap at the top of VRAM.
  vdp_control_write(0xFF);
  vdp_control_write(0x7F);
  vdp_data_write(0x12);
  EXPECT_EQ(vdp_addr, 0x0000);
  vdp_data_write(0x34);
  EXPECT_EQ(vdp_write_setup, 0);
  // A read setup fetches its byte at once: reads come from that buffer, one byte behind.
  vdp_control_write(0xFF);
  vdp_control_write(0x3F);
  EXPECT_EQ(vdp_addr, 0x0000);
  EXPECT_EQ(vdp_data_read(), 0x12);
  EXPECT_EQ(vdp_data_read(), 0x34);
  EXPECT_EQ(vdp_addr, 0x0002);
  // So a write after a read setup lands one byte past the address set, and fills the buffer.
  vdp_control_write(0x00);
  vdp_control_write(0x10);
  vdp_data_write(0x56);
  EXPECT_EQ(vram[0x1001], 0x56);
  EXPECT_EQ(vram[0x1000], 0x00);
  EXPECT_EQ(vdp_data_read(), 0x56);

  // CRAM: index 31 wraps to 0; reads give back the stored byte with bits 6-7.
  vdp_control_write(0x1F);
  vdp_control_write(0xC0);
  vdp_data_write(0xC5);
  EXPECT_EQ(vdp_cram_addr, 0);
  vdp_control_write(0x1F);
  vdp_control_write(0xC0);
  EXPECT_EQ(vdp_data_read(), 0xC5);
  EXPECT_EQ(vdp_cram_addr, 0);
}

TEST(VdpPorts, ColourConversion) {
  struct Case {
    uint8_t value;
    uint16_t rgb565, rgb555;
  };
  const Case cases[] = {{0x3F, 0xF79E, 0x7BDE}, {0x03, 0xF000, 0x7800}, {0x0C, 0x0780, 0x03C0},
                        {0x30, 0x001E, 0x001E}, {0x15, 0x528A, 0x294A}, {0xC0, 0x0000, 0x0000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cram value " << int(c.value));
    EXPECT_EQ(vdp_cram_to_host(c.value, 16), c.rgb565);
    EXPECT_EQ(vdp_cram_to_host(c.value, 15), c.rgb555);
  }
}

TEST(VdpPorts, CramWritesLandInTheOtherPaletteHalf) {
  struct Case {
    int index, depth;
    int entry;          // host_palette entry expected to change, or -1
    uint16_t expected;
  };
  const Case cases[] = {{0, 16, 16, 0xF79E}, {16, 16, 0, 0xF79E}, {5, 15, 21, 0x7BDE}, {31, 15, 15, 0x7BDE},
                        {3, 32, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "index " << c.index << " depth " << c.depth);
    video_test_reset();
    video_pixel_depth = c.depth;
    uint16_t before[32];
    memcpy(before, host_palette, sizeof before);
    vdp_control_write(uint8_t(c.index));
    vdp_control_write(0xC0);
    vdp_data_write(0x3F);
    EXPECT_EQ(cram[c.index], 0x3F);
    for (int e = 0; e < 32; e++) EXPECT_EQ(host_palette[e], e == c.entry ? c.expected : before[e]) << "entry " << e;
  }
  video_pixel_depth = 16;
}

TEST(VdpPorts, StatusReadAcknowledges) {
  struct Case {
    uint8_t status, returned;
  };
  const Case cases[] = {{0xA0, 0xA0}, {0x40, 0x40}, {0x00, 0x00}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "status " << int(c.status));
    video_test_reset();
    cpu_irq_raise(0xFF);  // held with interrupts disabled after reset
    vdp_status = c.status;
    EXPECT_EQ(vdp_status_read(), c.returned);
    EXPECT_EQ(vdp_status, 0x00);
    EXPECT_EQ(cpu_register(cpu_reg_irq_line), 0u) << "the line is lowered whatever the status was";
  }
}

TEST(VdpPorts, BeamCounters) {
  struct VCase {
    int line;
    uint8_t v;
  };
  const VCase v_cases[] = {{0, 0}, {218, 218}, {219, 213}, {261, 255}, {262, 0}, {311, 49}};
  for (const VCase& c : v_cases) {
    line_counter = c.line;
    EXPECT_EQ(vdp_v_counter(), c.v) << "line " << c.line;
  }
  struct HCase {
    uint32_t elapsed;
    uint8_t h;
  };
  // Outside a CPU slice cpu_cycles_done is 0, so the carry alone is the elapsed time.
  const HCase h_cases[] = {{0, 0}, {1, 1}, {155, 232}, {156, 148}, {227, 254}, {3, 4}};
  for (const HCase& c : h_cases) {
    line_cycle_carry = c.elapsed;
    EXPECT_EQ(vdp_h_counter(), c.h) << "elapsed " << c.elapsed;
  }
  line_counter = 0;
  line_cycle_carry = 0;
}

}  // namespace
