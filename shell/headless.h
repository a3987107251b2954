// The headless runner: runs a ROM for a number of frames with no window and no sound device.
#pragma once

int headless_main(int argc, char** argv);
// The options the window takes too: --console, --country, --tv and --mapper. 1 when arg is one
// of them and value is good (country, tv_type or rom_mapper_override set), 0 when arg is none of
// them, -1 after a one-line message on stderr for a bad value.
int headless_machine_option(const char* arg, const char* value);
