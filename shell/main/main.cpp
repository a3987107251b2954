// Vantorix: the process entry. "--headless" anywhere on the command line runs without a window.
#include <cstdio>
#include <cstring>

#include "shell/headless.h"
#ifdef VANTORIX_DESKTOP
#include "shell/desktop/desktop.h"
#endif

int main(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--headless") == 0) return headless_main(argc, argv);
  }
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--help") == 0) {
      headless_usage(stdout);
      return 0;
    }
  }
#ifdef VANTORIX_DESKTOP
  return desktop_main(argc, argv);
#else
  fprintf(stderr, "vantorix: this build has no window; run it with --headless\n");
  return 2;
#endif
}
