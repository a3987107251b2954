// The headless runner: runs a ROM for a number of frames with no window and no sound device.
#pragma once

int headless_main(int argc, char** argv);
