#include <cstdio>

#include "shell/desktop/desktop.h"

int desktop_main(int, char**) {
  fprintf(stderr, "vantorix: the window is not built yet; run it with --headless\n");
  return 2;
}
