// Input devices: the keyboard and the first game controller (or joystick) through SDL, turned
// into the DirectInput-numbered keyboard state and the joystick record the pad bytes are made from.
#pragma once
#include <cstdint>

// The DirectInput scan code of an SDL scancode, or 0 when the key has none.
uint8_t input_scan_code(int sdl_scancode);

void input_init();     // opens the first game controller or joystick present now
void input_poll();     // input_keyboard_state and input_joystick from the devices as they are now
void input_release();  // closes the joystick
// Waits until a key is down and returns the lowest scan code down, pumping events and
// redrawing the window through input_wait_redraw meanwhile.
uint8_t input_wait_key();
extern void (*input_wait_redraw)();
