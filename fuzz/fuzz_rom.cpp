// The ROM loader on a fuzzed file, by both routes: a plain image and a ZIP archive.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "media/rom.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const char* name : {"game.sms", "game.zip"}) {
    std::string path = fuzz::write_file(name, data, size);
    if (rom_load(path.c_str())) {
      // What the mapper pages must exist: every page of the image is readable.
      volatile uint8_t sum = 0;
      for (long i = 0; i < long(rom_page_count) * 16384; i += 4096) sum = uint8_t(sum + rom_image[i]);
    }
    rom_unload();
  }
  return 0;
}
