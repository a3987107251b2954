// The save-state loader on a fuzzed file, as given and cut or padded to the original layout's
// size, then as the extension's fields behind a valid header and checksum; and the machine
// running on from whatever it accepted.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "machine/memory.h"
#include "media/rom.h"
#include "media/save_state.h"
#include "media/state_extension.h"

namespace {
uint8_t image[2 * 16384];  // two pages: a program that enables the display and interrupts, then loops
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::setup();
  static const uint8_t program[] = {
      0xF3,              // DI
      0xED, 0x56,        // IM 1
      0x31, 0xF0, 0xDF,  // LD SP,0xDFF0
      0x3E, 0xE0,        // LD A,0xE0
      0xD3, 0xBF,        // OUT (0xBF),A
      0x3E, 0x81,        // LD A,0x81
      0xD3, 0xBF,        // OUT (0xBF),A   display on, frame interrupt on
      0xFB,              // EI
      0x18, 0xFE,        // JR $
  };
  memset(image, 0xFF, sizeof image);
  memcpy(image, program, sizeof program);
  image[0x38] = 0xFB;  // EI
  image[0x39] = 0xC9;  // RET
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rom_image = image;
  rom_page_count = 2;
  rom_bank_mask = 1;
  machine_reset();
  fuzz::set_options(size ? data[0] : 0);
  std::string path = fuzz::write_file("game.sav", data, size);
  state_load_file(path.c_str());
  fuzz::run_frame(0);

  std::vector<uint8_t> exact(data, data + std::min(size, state_original_size()));
  exact.resize(state_original_size(), 0);
  path = fuzz::write_file("exact.sav", exact.data(), exact.size());
  state_load_file(path.c_str());
  fuzz::run_frame(0x1FFF);
  fuzz::run_frame(0);

  // The input as the extension's fields behind a valid header and checksum, so that the
  // range checks (not the checksum) decide.
  std::vector<uint8_t> full(state_size(), 0);
  state_save_to_memory(full.data(), full.size());
  const size_t fields_at = state_original_size() + state_extension_header;
  for (size_t i = 0; i < size && fields_at + i < full.size() - 4; ++i) full[fields_at + i] = data[i];
  const uint32_t crc = uint32_t(crc32(crc32(0L, Z_NULL, 0), full.data(), uInt(full.size() - 4)));
  for (int i = 0; i < 4; ++i) full[full.size() - 4 + i] = uint8_t(crc >> (8 * i));
  char error[160];
  state_load_from_memory(full.data(), full.size(), error, sizeof error);
  fuzz::run_frame(0);
  rom_image = nullptr;
  rom_page_count = 0;
  return 0;
}
