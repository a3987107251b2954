// Placeholder screenshots: replaced by the bitmap writer.
#include "media/screenshot.h"

void shot_take() {}
int shot_write_file(const char*) { return -1; }
