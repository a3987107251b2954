// The first joystick, as a game controller and as a plain joystick, through SDL's virtual
// joysticks: stick, D-pad (or hat) and two buttons reach the joystick record in -1000..1000
// and pressed bytes, and from there the port 0xDC byte.
#include <gtest/gtest.h>
#include <SDL.h>

#include <cstring>

#include "shell/desktop/input_devices.h"
#include "shell/input.h"

namespace {
// A game controller's D-pad is four of its buttons; a plain joystick has a hat.
constexpr int dpad_up = 11, dpad_down = 12, dpad_left = 13, dpad_right = 14;

class JoystickTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) GTEST_SKIP() << SDL_GetError();
    controller = GetParam();
    device = controller ? SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 15, 0)
                        : SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 2, 1);
    if (device < 0) GTEST_SKIP() << "no virtual joystick: " << SDL_GetError();
    ASSERT_EQ(SDL_IsGameController(device) != 0, controller);
    input_init();
    handle = SDL_JoystickOpen(device);
    ASSERT_NE(handle, nullptr);
    input_reset_bindings();
    memset(input_keyboard_state, 0, sizeof input_keyboard_state);
  }
  void TearDown() override {
    if (handle) SDL_JoystickClose(handle);
    input_release();
    if (device >= 0) SDL_JoystickDetachVirtual(device);
    SDL_Quit();
  }
  // Sets the device as given, lets SDL take it in, and reads it as the frame would.
  void hold(int x, int y, uint8_t hat, int button0, int button1) {
    SDL_JoystickSetVirtualAxis(handle, 0, int16_t(x));
    SDL_JoystickSetVirtualAxis(handle, 1, int16_t(y));
    if (controller) {
      SDL_JoystickSetVirtualButton(handle, dpad_up, (hat & SDL_HAT_UP) != 0);
      SDL_JoystickSetVirtualButton(handle, dpad_down, (hat & SDL_HAT_DOWN) != 0);
      SDL_JoystickSetVirtualButton(handle, dpad_left, (hat & SDL_HAT_LEFT) != 0);
      SDL_JoystickSetVirtualButton(handle, dpad_right, (hat & SDL_HAT_RIGHT) != 0);
    } else {
      SDL_JoystickSetVirtualHat(handle, 0, hat);
    }
    SDL_JoystickSetVirtualButton(handle, 0, uint8_t(button0));
    SDL_JoystickSetVirtualButton(handle, 1, uint8_t(button1));
    SDL_JoystickUpdate();
    input_poll();
  }
  bool controller = false;
  int device = -1;
  SDL_Joystick* handle = nullptr;
};

TEST_P(JoystickTest, StickPadAndButtonsReachThePortByte) {
  struct {
    const char* name;
    int x, y;
    uint8_t hat;
    int button0, button1;
    int32_t lx, ly;
    uint8_t dc;
  } cases[] = {
      {"at rest", 0, 0, SDL_HAT_CENTERED, 0, 0, 0, 0, 0xFF},
      {"stick full left and down", -32768, 32767, SDL_HAT_CENTERED, 0, 0, -1000, 1000, 0xF9},
      {"stick slightly right", 400, 0, SDL_HAT_CENTERED, 0, 0, 12, 0, 0xF7},
      {"pad up-right over a centred stick", 0, 0, SDL_HAT_RIGHTUP, 0, 0, 1000, -1000, 0xF6},
      {"pad left wins over the stick", 20000, 0, SDL_HAT_LEFT, 0, 0, -1000, 0, 0xFB},
      {"both buttons", 0, 0, SDL_HAT_CENTERED, 1, 1, 0, 0, 0xCF},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    hold(row.x, row.y, row.hat, row.button0, row.button1);
    ASSERT_EQ(input_joystick.present, 1);
    EXPECT_EQ(input_joystick.lX, row.lx);
    EXPECT_EQ(input_joystick.lY, row.ly);
    EXPECT_EQ(input_joystick.buttons[0], row.button0 ? 0x80 : 0);
    EXPECT_EQ(input_joystick.buttons[1], row.button1 ? 0x80 : 0);
    EXPECT_EQ(input_read_pad(1), row.dc);
    EXPECT_EQ(input_read_pad(2), 0xFF);
  }
}

TEST_P(JoystickTest, UnpluggedJoystickPlaysNoMore) {
  hold(-32768, 0, SDL_HAT_CENTERED, 1, 0);
  SDL_JoystickClose(handle);
  handle = nullptr;
  SDL_JoystickDetachVirtual(device);
  device = -1;
  SDL_JoystickUpdate();
  input_poll();
  EXPECT_EQ(input_joystick.present, 0);
  EXPECT_EQ(input_read_pad(1), 0xFF);
}
INSTANTIATE_TEST_SUITE_P(Kinds, JoystickTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "GameController" : "PlainJoystick"; });
}  // namespace
