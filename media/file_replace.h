// Replacing a file whole: the new contents go to a fresh file beside it, flushed to the disk,
// which is then renamed over the old one, so a crash or a full disk never leaves a part file.
#pragma once
#include <cstddef>

// 0, or -1 with errno set; on failure the old file is untouched and no temporary file stays.
int file_replace(const char* target, const void* data, size_t size);
