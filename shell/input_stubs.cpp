// Placeholder input state and pad bytes: replaced by the pad composition.
#include "shell/input.h"

uint8_t input_keyboard_state[256];
int input_keyboard_present = 1;
input_joystick_state input_joystick;
uint8_t input_bindings[12];
char input_key_names[256][16];
int input_pause_latch;
int input_setup_player;
uint8_t input_read_pad(int) { return 0xFF; }
void input_reset_bindings() {}

