#include "media/battery.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/memory.h"
#include "media/rom.h"
#include "shell/platform.h"

int sram_save_failed;  // 1 after an sram_save whose file could not be written

namespace {
// The battery file of the chosen ROM in the working directory; nullptr without one.
char* battery_file_name() {
  if (host_work_dir()[0] == '\0') return nullptr;
  return build_file_name(host_rom_title, ".srm", host_work_dir());
}

// Writes the pages to a fresh file beside the target, flushed to disk, then renames it over
// the target, so the old file stays whole until the new one is complete.
int write_replacing(const char* target, int pages) {
  char temp[PATH_MAX + 16];
  if (snprintf(temp, sizeof temp, "%s.XXXXXX", target) >= int(sizeof temp)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const int fd = mkstemp(temp);
  if (fd < 0) return -1;
  FILE* file = fdopen(fd, "wb");
  if (!file) {
    close(fd);
    unlink(temp);
    return -1;
  }
  const size_t items = size_t(pages);
  bool ok = fwrite(cart_ram, mem_page_size, items, file) == items;
  ok = ok && fflush(file) == 0 && fsync(fd) == 0;
  int saved_errno = errno;
  if (fclose(file) != 0 && ok) {
    ok = false;
    saved_errno = errno;
  }
  if (ok && rename(temp, target) != 0) {
    ok = false;
    saved_errno = errno;
  }
  if (!ok) {
    unlink(temp);
    errno = saved_errno;
    return -1;
  }
  return 0;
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
  const int written = write_replacing(name, pages);
  if (written != 0) fprintf(stderr, "vantorix: cannot write battery file %s: %s\n", name, strerror(errno));
  free(name);
  sram_save_failed = written != 0;
  return written == 0 ? pages : 0;
}
