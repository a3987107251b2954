// The port bus: exact low-byte decoding, the controller bytes and the region answer at 0x3F.
#include "machine/port_bus.h"

#include <gtest/gtest.h>

#include "machine/scheduler.h"

namespace {

// Only the TH bits (7 and 6) answer; the other six keep reading the pads.
TEST(PortBus, RegionAnswerFollowsTheConsole) {
  struct Case {
    uint8_t written;
    uint8_t export_th;  // Europe and America
    uint8_t japan_th;
  };
  const Case cases[] = {
      {0xF5, 0xC0, 0x00}, {0x55, 0x00, 0xC0}, {0x50, 0xC0, 0xC0}, {0xF1, 0xC0, 0xC0},
      {0x25, 0x40, 0x80}, {0x85, 0x80, 0x40}, {0x05, 0x00, 0xC0},
  };
  for (const Case& c : cases) {
    for (int console : {console_europe, console_japan, console_america}) {
      SCOPED_TRACE(testing::Message() << "written " << int(c.written) << " console " << console);
      country = console;
      joypad_dd = 0x12;  // buttons held in bits 0, 2, 3 and 5
      io_port_out(0x3F, c.written);
      const uint8_t th = console == console_japan ? c.japan_th : c.export_th;
      EXPECT_EQ(io_port_in(0xDD), 0x12 | th);
      EXPECT_EQ(io_port_in(0xC1), joypad_dd);
    }
  }
  country = console_europe;
}

TEST(PortBus, DecodesOnlyTheExactLowByte) {
  joypad_dc = 0xA7;
  joypad_dd = 0x5E;
  struct Case {
    uint16_t port;
    uint8_t expected;
  };
  const Case cases[] = {
      {0xDC, 0xA7}, {0xC0, 0xA7}, {0x12DC, 0xA7}, {0xDD, 0x5E}, {0xC1, 0x5E}, {0xFFC1, 0x5E},
      {0x3F, 0xFF}, {0x40, 0xFF}, {0x80, 0xFF},   {0xC2, 0xFF}, {0xDE, 0xFF}, {0xDB, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    EXPECT_EQ(io_port_in(c.port), c.expected);
  }
  // Writes to the controller ports and to undecoded ports change nothing; a high byte is ignored.
  for (uint16_t port : {0xDC, 0xDD, 0xC0, 0xC1, 0x81, 0x3E}) io_port_out(port, 0x00);
  EXPECT_EQ(io_port_in(0xDC), 0xA7);
  EXPECT_EQ(io_port_in(0xDD), 0x5E);
  io_port_out(0x123F, 0x55);
  EXPECT_EQ(io_port_in(0xDD), 0x1E);  // TH bits low, the pad bits as they were
}

}  // namespace
