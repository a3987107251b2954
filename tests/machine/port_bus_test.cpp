// The port bus: exact low-byte decoding, the controller bytes and the region answer at 0x3F.
#include "machine/port_bus.h"

#include <gtest/gtest.h>

#include "machine/scheduler.h"

namespace {

TEST(PortBus, RegionAnswerFollowsTheCountry) {
  struct Case {
    uint8_t written;
    uint8_t export_answer;
    uint8_t japan_answer;
  };
  const Case cases[] = {
      {0xF5, 0xFF, 0x0A}, {0x55, 0x3F, 0xAA}, {0x50, 0xFF, 0xFF}, {0xF1, 0xFF, 0xFF},
      {0x25, 0x7F, 0xDA}, {0x85, 0xBF, 0x7A}, {0x05, 0x3F, 0xFA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.written));
    for (int japan = 0; japan < 2; japan++) {
      country = japan;
      joypad_dd = 0x12;
      io_port_out(0x3F, c.written);
      EXPECT_EQ(io_port_in(0xDD), japan ? c.japan_answer : c.export_answer);
      EXPECT_EQ(io_port_in(0xC1), joypad_dd);
    }
  }
  country = 0;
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
  EXPECT_EQ(io_port_in(0xDD), 0x3F);
}

}  // namespace
