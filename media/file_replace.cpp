#include "media/file_replace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
int write_all(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t done = write(fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return -1;
    data += done;
    size -= size_t(done);
  }
  return 0;
}
}  // namespace

int file_replace(const char* target, const void* data, size_t size) {
  char temp[PATH_MAX + 8];
  if (snprintf(temp, sizeof temp, "%s.XXXXXX", target) >= int(sizeof temp)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const int fd = mkstemp(temp);
  if (fd < 0) return -1;
  // mkstemp makes the file private; give it the mode an ordinary new file would have.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  bool ok = write_all(fd, static_cast<const uint8_t*>(data), size) == 0 && fsync(fd) == 0;
  int saved_errno = errno;
  if (close(fd) != 0 && ok) {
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
