// Writes the program's icon as PNG files for the desktop's icon theme:
//   make_icons DIR SIZE...   gives DIR/SIZExSIZE/apps/vantorix.png for each size.
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "resources/resources.h"

namespace {
// Appends value most significant byte first, the order PNG uses for its integers: 32 becomes 00 00
// 00 20.
void put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

// The length counts data alone, while the CRC runs from start and so covers the type and data but
// not the length. type must supply four characters.
void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  put32(out, uint32_t(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

// An 8-bit RGBA PNG of 0xAARRGGBB pixels, rows unfiltered.
bool write_png(const char* path, const uint32_t* pixels, int size) {
  std::vector<uint8_t> raw;
  for (int y = 0; y < size; y++) {
    // Each row opens with its filter type, 0 for none, so a 32-pixel icon gives 32 * (1 + 128) =
    // 4128 raw bytes.
    raw.push_back(0);
    for (int x = 0; x < size; x++) {
      const uint32_t p = pixels[y * size + x];
      raw.insert(raw.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)});
    }
  }
  // packed_size goes in as the buffer's capacity and comes back as the compressed length, hence
  // the resize before IDAT is built.
  uLongf packed_size = compressBound(uLong(raw.size()));
  std::vector<uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), uLong(raw.size()), 9) != Z_OK) return false;
  packed.resize(packed_size);
  std::vector<uint8_t> header, png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  put32(header, uint32_t(size));
  put32(header, uint32_t(size));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", {});
  FILE* file = fopen(path, "wb");
  if (!file) return false;
  const bool written = fwrite(png.data(), 1, png.size(), file) == png.size();
  // fclose comes first so that the file is closed even after a short write, and a failed final
  // flush also counts as failure.
  return fclose(file) == 0 && written;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: make_icons DIR SIZE...\n");
    return 2;
  }
  for (int i = 2; i < argc; i++) {
    const int size = atoi(argv[i]);
    // atoi turns non-numeric text into 0, which is rejected here; icons already written for
    // earlier sizes stay.
    if (size < 8 || size > 1024) return 2;
    char path[4096];
    snprintf(path, sizeof path, "%s/%dx%d", argv[1], size, size);
    // mkdir makes one level at a time, so parents come first. Results are ignored because the
    // directories may already exist; a directory that is still missing makes fopen fail in
    // write_png.
    mkdir(argv[1], 0755);
    mkdir(path, 0755);
    strncat(path, "/apps", sizeof path - strlen(path) - 1);
    mkdir(path, 0755);
    strncat(path, "/vantorix.png", sizeof path - strlen(path) - 1);
    std::vector<uint32_t> pixels(size_t(size) * size);
    resource_draw_icon_at(pixels.data(), size);
    if (!write_png(path, pixels.data(), size)) {
      fprintf(stderr, "make_icons: cannot write %s\n", path);
      return 1;
    }
  }
  return 0;
}
