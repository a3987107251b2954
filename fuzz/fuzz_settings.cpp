// The settings file reader on a fuzzed settings file: every value read as a number and as
// text, then the start-up reading with its defaults written back.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "shell/desktop/settings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::setup();
  if (host_settings_open() != 0) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = fopen(host_settings_path(), "wb");
  if (!f) abort();
  if (size && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
  for (const char* name :
       {"TimesRun", "ScreenWidth", "ScreenHeight", "ScreenScaling", "LastDir", "TotalTime"}) {
    uint32_t value;
    char text[PATH_MAX];
    host_settings_read(name, &value);
    host_settings_read_text(name, text, sizeof text);
  }
  host_settings_startup();
  host_usage_total();
  return 0;
}
