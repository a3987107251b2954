// The headless runner: runs a ROM for a number of frames with no window and no sound device.
#pragma once
#include <cstdio>

int headless_main(int argc, char** argv);
void headless_usage(FILE* out);  // the command line, as --help prints it
