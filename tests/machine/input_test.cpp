// Pad composition: the port bytes built from the keyboard state, the joystick and the
// bindings, and the pause key's edge rule.
#include "shell/input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Checks how key bytes, bindings and joystick state become the values input_read_pad returns: 1
// and 2 give the two port bytes, 3 gives the pause key. Bits are active low, so 0xFF means nothing
// is pressed. All of this state is global, so the fixture resets it before each test, and again
// afterwards so that rebindings and held keys don't leak. Tests then set keys, bindings, joystick
// or latch directly and read the pads. The key name table is checked separately, without the
// fixture.
class Pad : public testing::Test {
 protected:
  void SetUp() override {
    memset(input_keyboard_state, 0, sizeof input_keyboard_state);
    input_keyboard_present = 1;
    input_joystick = input_joystick_state{};
    input_reset_bindings();
    input_pause_latch = 0;
  }
  void TearDown() override { SetUp(); }
  // Replaces the whole keyboard state: a key missing from the list is released, even if an earlier
  // call pressed it.
  static void press(std::initializer_list<uint8_t> keys) {
    memset(input_keyboard_state, 0, sizeof input_keyboard_state);
    for (uint8_t k : keys) input_keyboard_state[k] = 0x80;
  }
};

TEST_F(Pad, DefaultKeysClearTheirBits) {
  struct Case {
    const char* name;
    std::vector<uint8_t> keys;
    uint8_t dc, dd;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, 0xFF, 0xFF},
      {"p1 up down left right", {0xC8, 0xD0, 0xCB, 0xCD}, 0xF0, 0xFF},
      {"p1 buttons (L Shift, Z)", {0x2A, 0x2C}, 0xCF, 0xFF},
      {"p2 up down (C, D)", {0x2E, 0x20}, 0x3F, 0xFF},
      {"p2 left right buttons (A B E F)", {0x1E, 0x30, 0x12, 0x21}, 0xFF, 0xF0},
      {"reset button and TH (Delete, 0)", {0xD3, 0x0B}, 0xFF, 0xAF},
      {"unbound keys", {0x39, 0x01, 0x1C, 0x7F}, 0xFF, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The keys are in a vector, which press can't take as an initializer_list, so it only clears
    // the state here and the loop sets them.
    press({});
    for (uint8_t k : c.keys) input_keyboard_state[k] = 0x80;
    EXPECT_EQ(input_read_pad(1), c.dc);
    EXPECT_EQ(input_read_pad(2), c.dd);
  }
  memset(input_keyboard_state, 0x7F, sizeof input_keyboard_state);  // only bit 7 means down
  EXPECT_EQ(input_read_pad(1), 0xFF);
  EXPECT_EQ(input_read_pad(2), 0xFF);
  EXPECT_EQ(input_read_pad(0), 0xFF);
  EXPECT_EQ(input_read_pad(4), 0xFF);
}

TEST_F(Pad, RebindingAndOneKeyForTwoFunctions) {
  input_bindings[4] = 0xC8;  // player 1 button 1 on Up as well
  input_bindings[7] = 0x1F;  // player 2 right moves to S
  press({0xC8, 0x30});
  // Up now clears bit 0 for its direction and bit 4 for button 1: 0xFF - 0x01 - 0x10 = 0xEE.
  EXPECT_EQ(input_read_pad(1), 0xEE);
  EXPECT_EQ(input_read_pad(2), 0xFF);  // B no longer bound
  press({0x1F});
  EXPECT_EQ(input_read_pad(2), 0xFD);
  input_reset_bindings();
  press({0x30});
  EXPECT_EQ(input_read_pad(2), 0xFD);
}

// Only the sign of an axis counts, with no dead zone. Stick and keys add up, even for opposite
// directions: left clears 0x04 and the right key 0x08, giving 0xF3. Without a keyboard the stick
// still works but held keys are ignored.
TEST_F(Pad, JoystickPlaysPlayerOneWithTheKeyboard) {
  struct Case {
    const char* name;
    int32_t x, y;
    uint8_t button0, button1;
    bool keyboard, right_key;
    uint8_t dc;
  };
  const Case cases[] = {
      {"centre", 0, 0, 0, 0, true, false, 0xFF},
      {"x = 1 is right", 1, 0, 0, 0, true, false, 0xF7},
      {"up left", -1000, -3, 0, 0, true, false, 0xFA},
      {"down", 0, 1000, 0, 0, true, false, 0xFD},
      {"buttons", 0, 0, 0x80, 0x80, true, false, 0xCF},
      {"button bits below 7", 0, 0, 0x7F, 0x01, true, false, 0xFF},
      {"left stick with right key", -5, 0, 0, 0, true, true, 0xF3},
      {"keyboard unreadable", 0, -1, 0x80, 0, false, true, 0xEE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    input_joystick = input_joystick_state{1, c.x, c.y, {c.button0, c.button1}};
    input_keyboard_present = c.keyboard;
    press({});
    if (c.right_key) input_keyboard_state[0xCD] = 0x80;
    input_keyboard_state[0xD3] = 0x80;  // Delete: shows on 0xDD only with a keyboard
    EXPECT_EQ(input_read_pad(1), c.dc);
    EXPECT_EQ(input_read_pad(2), c.keyboard ? 0xEF : 0xFF);
  }
}

TEST_F(Pad, PauseKeyReportsEachPressOnce) {
  // The scheduler sets the latch when it acts on a press; held Space then reads as up.
  const struct {
    bool space_down;
    int latch_before;
    uint8_t expected;
    int latch_after;
  } steps[] = {
      {false, 0, 0xFF, 0}, {true, 0, 0x00, 0}, {true, 1, 0xFF, 1},
      {true, 1, 0xFF, 1},  {false, 1, 0xFF, 0}, {true, 0, 0x00, 0},
  };
  for (const auto& s : steps) {
    press({});
    if (s.space_down) input_keyboard_state[input_key_space] = 0x80;
    // Set by hand because the scheduler doesn't run here. The read itself only clears the latch,
    // when Space is up; a press with the latch clear keeps reading 0x00.
    input_pause_latch = s.latch_before;
    EXPECT_EQ(input_read_pad(3), s.expected);
    EXPECT_EQ(input_pause_latch, s.latch_after);
  }
  input_keyboard_present = 0;
  input_keyboard_state[input_key_space] = 0x80;
  input_pause_latch = 0;
  EXPECT_EQ(input_read_pad(3), 0xFF);
}

TEST(KeyNames, NamesTheDefaultKeysAndLeavesGapsEmpty) {
  struct Case {
    int code;
    const char* name;
  };
  const Case cases[] = {
      {0x00, ""},    {0x01, "Esc"},        {0x2A, "L Shift"}, {0x2B, "\\"},      {0x39, "Space"},
      {0x46, "Scroll Lock"}, {0x54, ""},   {0x56, "OEM 102"}, {0x8D, "Num ="},   {0x9C, "Enter"},
      {0xC8, "Up"},  {0xD1, "Page Down"},  {0xD3, "Delete"},  {0xDC, "R Win"},   {0xDD, ""},
      {0xFF, ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(input_key_names[c.code], c.name) << c.code;
  int named = 0;
  for (const auto& name : input_key_names) named += name[0] != '\0';
  // The total catches a name added or lost at a code the cases above don't list.
  EXPECT_EQ(named, 111);
}

}  // namespace
