// Screenshot files: the current picture as a 16-bit bitmap named after the ROM.
#pragma once

void shot_take();                        // into the screenshot directory
int shot_write_file(const char* file);   // the same bitmap to a given file; 0 or -1
