#include "media/battery.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/host.h"
#include "machine/memory.h"
#include "media/file_replace.h"
#include "media/rom.h"

int sram_save_failed;  // 1 after an sram_save whose file could not be written

namespace {
// The battery file of the chosen ROM in the working directory; nullptr without one.
char* battery_file_name() {
  if (host_work_dir()[0] == '\0') return nullptr;
  return build_file_name(host_rom_title, ".srm", host_work_dir());
}
}  // namespace

int sram_load() {
  char* name = battery_file_name();
  if (!name) return 0;
  FILE* file = fopen(name, "rb");
  free(name);
  if (!file) return 0;
  // Bytes of an incomplete page stay in cart_ram as read.
  const size_t bytes = fread(cart_ram, 1, sizeof cart_ram, file);
  fclose(file);
  return int(bytes / mem_page_size);
}

int sram_save(int pages) {
  if (pages <= 0) return 0;
  if (pages > 2) pages = 2;
  char* name = battery_file_name();
  if (!name) {
    fprintf(stderr, "vantorix: no place for the battery file of %s\n", host_rom_title);
    sram_save_failed = 1;
    return 0;
  }
  const int written = file_replace(name, cart_ram, size_t(pages) * mem_page_size);
  if (written != 0) fprintf(stderr, "vantorix: cannot write battery file %s: %s\n", name, strerror(errno));
  free(name);
  sram_save_failed = written != 0;
  return written == 0 ? pages : 0;
}
