// Placeholder headless runner.
#include <cstdio>

#include "shell/headless.h"

int headless_main(int, char**) {
  fprintf(stderr, "vantorix: the headless runner is not built yet\n");
  return 2;
}
