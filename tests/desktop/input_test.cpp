// Keyboard scan codes from SDL scancodes, and the pad bytes they make through the bindings.
#include <gtest/gtest.h>
#include <SDL_scancode.h>

#include <cstring>
#include <initializer_list>

#include "shell/desktop/input_devices.h"
#include "shell/input.h"

namespace {
TEST(ScanCodes, EveryNamedKeyIsReachableAndEveryMappedKeyIsNamed) {
  bool reachable[256] = {};
  for (int sc = 0; sc < SDL_NUM_SCANCODES; sc++) {
    uint8_t code = input_scan_code(sc);
    if (code == 0) continue;
    reachable[code] = true;
    EXPECT_NE(input_key_names[code][0], '\0') << "SDL scancode " << sc << " gives unnamed code " << int(code);
  }
  int named = 0;
  for (int code = 0; code < 256; code++) {
    if (input_key_names[code][0] == '\0') continue;
    named++;
    EXPECT_TRUE(reachable[code]) << input_key_names[code] << " (" << code << ") has no key";
  }
  EXPECT_EQ(named, 111);
  EXPECT_EQ(input_scan_code(-1), 0);
  EXPECT_EQ(input_scan_code(SDL_NUM_SCANCODES), 0);
}

TEST(ScanCodes, KeysLandOnTheirDirectInputCodesAndNames) {
  struct {
    SDL_Scancode sdl;
    uint8_t code;
    const char* name;
  } cases[] = {
      {SDL_SCANCODE_LEFT, 0xCB, "Left"},      {SDL_SCANCODE_DOWN, 0xD0, "Down"},
      {SDL_SCANCODE_LSHIFT, 0x2A, "L Shift"}, {SDL_SCANCODE_Z, 0x2C, "Z"},
      {SDL_SCANCODE_A, 0x1E, "A"},            {SDL_SCANCODE_F, 0x21, "F"},
      {SDL_SCANCODE_SPACE, 0x39, "Space"},    {SDL_SCANCODE_DELETE, 0xD3, "Delete"},
      {SDL_SCANCODE_0, 0x0B, "0"},            {SDL_SCANCODE_RETURN, 0x1C, "Return"},
      {SDL_SCANCODE_KP_ENTER, 0x9C, "Enter"}, {SDL_SCANCODE_RALT, 0xB8, "R Menu"},
      {SDL_SCANCODE_KP_7, 0x47, "Num 7"},     {SDL_SCANCODE_F12, 0x58, "F12"},
      {SDL_SCANCODE_GRAVE, 0x29, "#"},        {SDL_SCANCODE_RGUI, 0xDC, "R Win"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(input_scan_code(row.sdl), row.code);
    EXPECT_STREQ(input_key_names[row.code], row.name);
  }
}

// Holds the given SDL keys down in the keyboard state, as a poll of the keyboard would.
void hold(std::initializer_list<SDL_Scancode> keys) {
  memset(input_keyboard_state, 0, sizeof input_keyboard_state);
  for (SDL_Scancode key : keys) input_keyboard_state[input_scan_code(key)] = 0x80;
}

class PadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    input_reset_bindings();
    input_keyboard_present = 1;
    memset(&input_joystick, 0, sizeof input_joystick);
    input_pause_latch = 0;
    hold({});
  }
  void TearDown() override { SetUp(); }
};

TEST_F(PadTest, DefaultKeysAndJoystickMakeBothPortBytes) {
  struct {
    const char* name;
    std::initializer_list<SDL_Scancode> keys;
    int joy_present, lx, ly, button0, button1;
    uint8_t dc, dd;
  } cases[] = {
      {"nothing", {}, 0, 0, 0, 0, 0, 0xFF, 0xFF},
      {"player 1 up, left", {SDL_SCANCODE_UP, SDL_SCANCODE_LEFT}, 0, 0, 0, 0, 0, 0xFA, 0xFF},
      {"player 1 down, right", {SDL_SCANCODE_DOWN, SDL_SCANCODE_RIGHT}, 0, 0, 0, 0, 0, 0xF5, 0xFF},
      {"player 1 buttons", {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_Z}, 0, 0, 0, 0, 0, 0xCF, 0xFF},
      {"left and right together", {SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT}, 0, 0, 0, 0, 0, 0xF3, 0xFF},
      {"player 2 up, down", {SDL_SCANCODE_C, SDL_SCANCODE_D}, 0, 0, 0, 0, 0, 0x3F, 0xFF},
      {"player 2 left, right, buttons",
       {SDL_SCANCODE_A, SDL_SCANCODE_B, SDL_SCANCODE_E, SDL_SCANCODE_F}, 0, 0, 0, 0, 0, 0xFF, 0xF0},
      {"reset button", {SDL_SCANCODE_DELETE}, 0, 0, 0, 0, 0, 0xFF, 0xEF},
      {"0 key", {SDL_SCANCODE_0}, 0, 0, 0, 0, 0, 0xFF, 0xBF},
      {"joystick right by 1", {}, 1, 1, 0, 0, 0, 0xF7, 0xFF},
      {"joystick up-left and buttons", {}, 1, -1000, -1000, 0x80, 0x80, 0xCA, 0xFF},
      {"joystick at rest", {}, 1, 0, 0, 0, 0, 0xFF, 0xFF},
      {"joystick and keyboard together", {SDL_SCANCODE_Z}, 1, 0, 1000, 0, 0, 0xDD, 0xFF},
      {"joystick values while absent", {}, 0, -1000, 1000, 0x80, 0, 0xFF, 0xFF},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    hold(row.keys);
    input_joystick.present = row.joy_present;
    input_joystick.lX = row.lx;
    input_joystick.lY = row.ly;
    input_joystick.buttons[0] = uint8_t(row.button0);
    input_joystick.buttons[1] = uint8_t(row.button1);
    EXPECT_EQ(input_read_pad(1), row.dc);
    EXPECT_EQ(input_read_pad(2), row.dd);
  }
}

TEST_F(PadTest, ReboundKeyDrivesEveryFunctionItIsBoundTo) {
  input_bindings[4] = input_scan_code(SDL_SCANCODE_SPACE);  // player 1 button 1
  input_bindings[10] = input_scan_code(SDL_SCANCODE_SPACE);  // player 2 button 1
  hold({SDL_SCANCODE_SPACE, SDL_SCANCODE_LSHIFT});
  EXPECT_EQ(input_read_pad(1), 0xEF);  // L Shift no longer plays
  EXPECT_EQ(input_read_pad(2), 0xFB);
}

TEST_F(PadTest, UnreadableKeyboardGivesNoPresses) {
  input_keyboard_present = 0;
  hold({SDL_SCANCODE_UP, SDL_SCANCODE_A, SDL_SCANCODE_SPACE});
  input_joystick.present = 1;
  input_joystick.lX = -5;
  EXPECT_EQ(input_read_pad(1), 0xFB);  // the joystick still plays
  EXPECT_EQ(input_read_pad(2), 0xFF);
  EXPECT_EQ(input_read_pad(3), 0xFF);
}

TEST_F(PadTest, HeldPauseKeyPausesOnceUntilReleased) {
  hold({SDL_SCANCODE_SPACE});
  EXPECT_EQ(input_read_pad(3), 0x00);
  input_pause_latch = 1;  // the scheduler acted on it
  EXPECT_EQ(input_read_pad(3), 0xFF);
  EXPECT_EQ(input_read_pad(3), 0xFF);
  hold({});
  EXPECT_EQ(input_read_pad(3), 0xFF);
  EXPECT_EQ(input_pause_latch, 0);
  hold({SDL_SCANCODE_SPACE});
  EXPECT_EQ(input_read_pad(3), 0x00);
  EXPECT_EQ(input_read_pad(0), 0xFF);
  EXPECT_EQ(input_read_pad(4), 0xFF);
}
}  // namespace
