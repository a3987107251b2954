// Every test program runs the emulation on this program's own host layer, as the program does.
#include "shell/platform.h"

namespace {
const bool platform_installed = (host_use_platform(), true);
}  // namespace
