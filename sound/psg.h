// The programmable sound generator: the register decoder with its per-frame change logs,
// and the once-per-frame synthesis of 882 samples for each of the four channels.
#pragma once
#include <cstdint>

void psg_write(uint8_t value);   // a byte written to port 0x7E or 0x7F
void psg_reset();
void psg_synthesize_frame();     // the finished frame's logs become samples; logs emptied
