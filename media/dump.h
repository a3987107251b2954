// The machine written out for a look or a comparison with standard tools: the memories as raw
// bytes (work_ram.bin, cart_ram.bin, vram.bin, cram.bin) and the registers as text, one
// "name value" a line in hexadecimal (cpu.txt, vdp.txt, mapper.txt).
#pragma once

// Creates the directory when it is missing; 0, or -1 with errno set when it cannot be made or
// written to. Nothing is written into it.
int dump_prepare(const char* dir);
// Writes the files into the directory; 0, or -1 with errno set.
int dump_write(const char* dir);
