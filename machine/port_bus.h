// The Z80 port bus: exact decoding of the low 8 port bits, the region answer at 0x3F,
// and the two controller bytes.
#pragma once
#include <cstdint>

extern uint8_t joypad_dc;  // active-low byte at ports 0xDC and 0xC0
extern uint8_t joypad_dd;  // active-low byte at ports 0xDD and 0xC1

void io_port_out(uint16_t port, uint8_t value);
uint8_t io_port_in(uint16_t port);
void io_control_write(uint8_t value);
// Bits 7 and 6 of port 0xDD after a write of control to port 0x3F, for the console in country.
uint8_t io_region_answer(uint8_t control);
