// The settings file reader on a fuzzed settings file: every value read as a number and as
// text, the recent-games list, then the start-up reading with its defaults written back.
#include <cstdint>
#include <cstdlib>
#include <cstring>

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
       {"TimesRun", "ScreenWidth", "ScreenHeight", "ScreenScaling", "LastDir", "TotalTime", "WindowSize",
        "PictureShape", "CropLeftColumn", "Recent"}) {
    uint32_t value;
    char text[PATH_MAX];
    host_settings_read(name, &value);
    host_settings_read_text(name, text, sizeof text);
  }
  static char recent[10][PATH_MAX];
  const int count = host_settings_read_list("Recent", recent, 10);
  for (int i = 0; i < count; i++) {
    if (recent[i][0] != '/' || strlen(recent[i]) >= PATH_MAX) abort();
  }
  host_settings_startup();
  host_usage_total();
  return 0;
}
