// The background layer of one line drawn from the scrolled name table on the vector paths,
// tile by tile from the mirrored tile rows, with the mask of pixels where the background
// covers sprites; and the choice of path. The plain path is in vdp_background_plain.cpp,
// lines that copy a row drawn ahead are in vdp_kept_rows.cpp.
#include <cstring>

#include "video/vdp.h"
#include "video/vdp_background.h"
#include "video/vdp_simd.h"

uint8_t vdp_bg_priority[256];  // 0xFF: priority background pixel of a colour other than 0
#if defined(VDP_X86)
uint16_t vdp_looks_palette[32];  // host_palette as it was when tile_looks was built
bool vdp_looks_built;            // false until the first build
#endif

namespace {
int detect_simd() {
#if defined(VDP_X86)
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("ssse3")) return 0;
  return __builtin_cpu_supports("avx2") ? 2 : 1;
#else
  return 0;
#endif
}
}  // namespace

int vdp_simd = detect_simd();  // 1: the SSSE3 paths are taken; 2: and AVX2 for mixed rows

#if defined(VDP_X86)
namespace {
// The 32 entries of the name-table row a line shows, decoded once for the line and stored
// twice over, so that the tiles from any start column on are read without wrapping.
struct row_tiles {
  uint16_t pixels[64];  // offset in vdp_tile_rows of the tile's eight pixels on this line, the
                        // mirrored half for a flipped tile
  uint16_t look[64];    // the byte offset in tile_looks of entry bits 11-12
  uint16_t pair[64];    // AVX2 path: the byte offset in pair_looks of columns c and c + 1
  bool priority;        // some entry of the row has the priority bit
  bool uniform;         // every entry of the row has the same palette and priority
  bool paired;          // pair holds the offsets for the entries in look
};

row_tiles line_tiles;  // the row of the region being drawn

// The eight lines of a name-table row differ only in the row inside the tiles: the SSSE3 path
// keeps what the entries say and, while the row's 64 bytes stay the same, only works out the
// pixel offsets again.
struct decoded_names {
  uint8_t names[64];      // the name-table row line_tiles was decoded from
  const uint8_t* at;      // where in vram, or null before the first
  uint16_t tiles[32];     // tile * 128, plus 8 under a horizontal flip
  uint16_t flipped[32];   // 0x70 under a vertical flip, else 0
};

decoded_names line_names;  // the entries behind line_tiles

// What the palette and priority bits of an entry mean to the SSSE3 path: the palette half as
// byte tables, and the priority bytes of an opaque pixel.
struct alignas(64) tile_look {
  __m128i low, high, priority;
};

tile_look tile_looks[4];          // by entry bits 11-12, built for vdp_looks_palette

// Two looks side by side, one for each 128-bit lane: two tiles of different looks are looked
// up by one AVX2 shuffle.
struct alignas(128) pair_look {
  uint8_t low[32], high[32], priority[32];
};

pair_look pair_looks[16];         // by the left tile's bits 11-12 times 4 plus the right tile's

// Eight entries at a time: (tile * 8 plus the line's row, 7 - row under a vertical flip) * 16,
// plus 8 under a horizontal flip; and the look's offset, (entry >> 11 & 3) * 64.
static_assert(sizeof(tile_look) == 64, "the look offset is worked out as bits 11-12 times 64");

// When the row's 64 bytes are those line_names was decoded from, only the pixel offsets of
// the line's row inside the tiles are worked out again.
bool reuse_names_sse2(const uint8_t* names, int row) {
  if (names != line_names.at || !vdp_same_64_sse2(names, line_names.names)) return false;
  const __m128i row_offset = _mm_set1_epi16(short((row & 7) * 16));
  for (int c = 0; c < 32; c += 8) {
    __m128i tile = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line_names.tiles + c));
    __m128i flipped = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line_names.flipped + c));
    __m128i offset = _mm_or_si128(tile, _mm_xor_si128(row_offset, flipped));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line_tiles.pixels + c), offset);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line_tiles.pixels + c + 32), offset);
  }
  return true;
}

// The same 32 bytes at a time.
__attribute__((target("avx2"))) bool reuse_names_avx2(const uint8_t* names, int row) {
  if (names != line_names.at || !vdp_same_64_avx2(names, line_names.names)) return false;
  const __m256i row_offset = _mm256_set1_epi16(short((row & 7) * 16));
  for (int c = 0; c < 32; c += 16) {
    __m256i tile = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line_names.tiles + c));
    __m256i flipped = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line_names.flipped + c));
    __m256i offset = _mm256_or_si256(tile, _mm256_xor_si256(row_offset, flipped));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(line_tiles.pixels + c), offset);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(line_tiles.pixels + c + 32), offset);
  }
  return true;
}

// `wide`: the processor has AVX2.
void decode_row_sse2(int row, bool wide) {
  const uint8_t* names = vdp_name_row(row);
  if (wide ? reuse_names_avx2(names, row) : reuse_names_sse2(names, row)) return;
  const __m128i row_offset = _mm_set1_epi16(short((row & 7) * 16));
  memcpy(line_names.names, names, 64);
  line_names.at = names;
  __m128i any = _mm_setzero_si128(), differ = _mm_setzero_si128(), first = _mm_setzero_si128();
  for (int c = 0; c < 32; c += 8) {
    __m128i entries = _mm_loadu_si128(reinterpret_cast<const __m128i*>(names + 2 * c));
    __m128i tile = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(entries, _mm_set1_epi16(0x1FF)), 7),
                                _mm_and_si128(_mm_srli_epi16(entries, 6), _mm_set1_epi16(8)));
    __m128i flipped = _mm_and_si128(_mm_srai_epi16(_mm_slli_epi16(entries, 5), 15), _mm_set1_epi16(0x70));
    __m128i offset = _mm_or_si128(tile, _mm_xor_si128(row_offset, flipped));
    __m128i look = _mm_and_si128(_mm_srli_epi16(entries, 5), _mm_set1_epi16(0xC0));
    if (c == 0) first = _mm_shuffle_epi32(_mm_shufflelo_epi16(look, 0), 0);
    any = _mm_or_si128(any, look);
    differ = _mm_or_si128(differ, _mm_xor_si128(look, first));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line_names.tiles + c), tile);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line_names.flipped + c), flipped);
    for (int half = 0; half <= 32; half += 32) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(line_tiles.pixels + c + half), offset);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(line_tiles.look + c + half), look);
    }
  }
  line_tiles.paired = false;
  line_tiles.priority = _mm_movemask_epi8(any) & 0x5555;  // look bit 7: priority
  line_tiles.uniform = _mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) == 0xFFFF;
}

// One tile's colour indices in screen order, and its look.
__attribute__((target("ssse3"))) inline __m128i tile_indices(int column, const tile_look*& look) {
  look =
      reinterpret_cast<const tile_look*>(reinterpret_cast<const char*>(tile_looks) + line_tiles.look[column]);
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(vdp_tile_rows + line_tiles.pixels[column]));
}

template <bool with_priority>
__attribute__((target("ssse3"))) inline void tile_store(const tile_look& look, __m128i indices, uint16_t* out,
                                                        uint8_t* mask) {
  __m128i colours =
      _mm_unpacklo_epi8(_mm_shuffle_epi8(look.low, indices), _mm_shuffle_epi8(look.high, indices));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), colours);
  __m128i covered = _mm_setzero_si128();
  if (with_priority) covered = _mm_andnot_si128(_mm_cmpeq_epi8(indices, covered), look.priority);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(mask), covered);
}

__attribute__((target("ssse3"))) inline void tile_ssse3(int column, int place, uint16_t* out, uint8_t* mask) {
  const tile_look* look;
  __m128i indices = tile_indices(column, look);
  indices = place >= 0 ? _mm_sll_epi64(indices, _mm_cvtsi32_si128(8 * place))
                       : _mm_srl_epi64(indices, _mm_cvtsi32_si128(-8 * place));
  tile_store<true>(*look, indices, out, mask);
}

template <bool with_priority>
__attribute__((target("ssse3"))) inline void tiles_ssse3(int column, int count, uint16_t* out, uint8_t* mask) {
#pragma GCC unroll 4
  for (int i = 0; i < count; i++) {
    const tile_look* look;
    __m128i indices = tile_indices(column + i, look);
    tile_store<with_priority>(*look, indices, out + 8 * i, mask + 8 * i);
  }
}

// Whole tiles of a row whose entries share one look, two at a time: sixteen colour indices
// looked up at once.
template <bool with_priority>
__attribute__((target("ssse3"))) inline void tiles_uniform(int column, int count, uint16_t* out, uint8_t* mask) {
  const tile_look& look =
      *reinterpret_cast<const tile_look*>(reinterpret_cast<const char*>(tile_looks) + line_tiles.look[0]);
  const __m128i low = look.low, high = look.high, priority = look.priority;
  int i = 0;
#pragma GCC unroll 4
  for (; i + 2 <= count; i += 2) {
    __m128i left = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(vdp_tile_rows + line_tiles.pixels[column + i]));
    __m128i right =
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(vdp_tile_rows + line_tiles.pixels[column + i + 1]));
    __m128i indices = _mm_unpacklo_epi64(left, right);
    __m128i low_bytes = _mm_shuffle_epi8(low, indices), high_bytes = _mm_shuffle_epi8(high, indices);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * i), _mm_unpacklo_epi8(low_bytes, high_bytes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * i + 8), _mm_unpackhi_epi8(low_bytes, high_bytes));
    __m128i covered = _mm_setzero_si128();
    if (with_priority) covered = _mm_andnot_si128(_mm_cmpeq_epi8(indices, covered), priority);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(mask + 8 * i), covered);
  }
  if (i < count) tiles_ssse3<with_priority>(column + i, 1, out + 8 * i, mask + 8 * i);
}

// The pair offsets of the row: look offsets are (bits 11-12) * 64 and pair_look is 128 bytes,
// so the pair of columns c and c + 1 is at look[c] * 8 + look[c + 1] * 2. The row is stored
// twice over, so column 64 is column 0 again.
static_assert(sizeof(pair_look) == 128, "the pair offset is worked out as a pair index times 128");

__attribute__((target("ssse3"))) void build_pairs() {
  const __m128i* looks = reinterpret_cast<const __m128i*>(line_tiles.look);
  for (int c = 0; c < 64; c += 8) {
    __m128i here = _mm_loadu_si128(looks + c / 8), next = _mm_loadu_si128(looks + ((c + 8) & 63) / 8);
    __m128i right = _mm_alignr_epi8(next, here, 2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line_tiles.pair + c),
                     _mm_add_epi16(_mm_slli_epi16(here, 3), _mm_slli_epi16(right, 1)));
  }
  line_tiles.paired = true;
}

// Two whole tiles of a mixed row from column c on: each 128-bit lane holds one tile's indices
// and is looked up in that tile's own palette.
template <bool with_priority>
__attribute__((target("avx2"))) inline void two_tiles_avx2(int c, uint16_t* out, uint8_t* mask) {
  const pair_look& look =
      *reinterpret_cast<const pair_look*>(reinterpret_cast<const char*>(pair_looks) + line_tiles.pair[c]);
  __m128i left = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(vdp_tile_rows + line_tiles.pixels[c]));
  // The right tile's row is read as 16 bytes, its eight and eight more that nothing uses: only
  // bytes 0-7 of each lane are unpacked and kept.
  __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(vdp_tile_rows + line_tiles.pixels[c + 1]));
  __m256i indices = _mm256_inserti128_si256(_mm256_castsi128_si256(left), right, 1);
  __m256i low = _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(look.low)), indices);
  __m256i high = _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(look.high)), indices);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_unpacklo_epi8(low, high));
  __m128i covered = _mm_setzero_si128();
  if (with_priority) {
    __m256i opaque_covered = _mm256_andnot_si256(_mm256_cmpeq_epi8(indices, _mm256_setzero_si256()),
                                                 _mm256_load_si256(reinterpret_cast<const __m256i*>(look.priority)));
    covered = _mm256_castsi256_si128(_mm256_permute4x64_epi64(opaque_covered, 0x08));  // bytes 0-7, 16-23
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(mask), covered);
}

// Whole tiles of a mixed row two at a time, and an odd last one alone.
template <bool with_priority>
__attribute__((target("avx2"))) inline void tiles_mixed_avx2(int column, int count, uint16_t* out, uint8_t* mask) {
  if (!line_tiles.paired) build_pairs();
  int i = 0;
#pragma GCC unroll 2
  for (; i + 2 <= count; i += 2) two_tiles_avx2<with_priority>(column + i, out + 8 * i, mask + 8 * i);
  if (i < count) tiles_ssse3<with_priority>(column + i, 1, out + 8 * i, mask + 8 * i);
}

// The rows of the tiles in columns c and c + 1, as the halves of one vector.
__attribute__((target("avx2"))) inline __m128i two_rows(int c) {
  int64_t right;
  memcpy(&right, vdp_tile_rows + line_tiles.pixels[c + 1], 8);
  return _mm_insert_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(vdp_tile_rows + line_tiles.pixels[c])),
                          right, 1);
}

// Four whole tiles of a row of one look from column c on: two tiles in each 128-bit lane.
template <bool with_priority>
__attribute__((target("avx2"))) inline void four_tiles_avx2(int c, uint16_t* out, uint8_t* mask, __m256i low,
                                                            __m256i high, __m256i priority) {
  __m256i indices = _mm256_inserti128_si256(_mm256_castsi128_si256(two_rows(c)), two_rows(c + 2), 1);
  __m256i low_bytes = _mm256_shuffle_epi8(low, indices), high_bytes = _mm256_shuffle_epi8(high, indices);
  __m256i first = _mm256_unpacklo_epi8(low_bytes, high_bytes);   // tiles 0 and 2
  __m256i second = _mm256_unpackhi_epi8(low_bytes, high_bytes);  // tiles 1 and 3
  __m128i* pixels = reinterpret_cast<__m128i*>(out);
  _mm_storeu_si128(pixels, _mm256_castsi256_si128(first));
  _mm_storeu_si128(pixels + 1, _mm256_castsi256_si128(second));
  _mm_storeu_si128(pixels + 2, _mm256_extracti128_si256(first, 1));
  _mm_storeu_si128(pixels + 3, _mm256_extracti128_si256(second, 1));
  __m256i covered = _mm256_setzero_si256();
  if (with_priority) covered = _mm256_andnot_si256(_mm256_cmpeq_epi8(indices, covered), priority);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(mask), covered);
}

// Whole tiles of a row of one look four at a time. When the count is not a multiple of four,
// the last four are drawn again from four before the end: those stores repeat the same pixels.
template <bool with_priority>
__attribute__((target("avx2"))) inline void tiles_uniform_avx2(int column, int count, uint16_t* out,
                                                               uint8_t* mask) {
  if (count < 4) {
    tiles_uniform<with_priority>(column, count, out, mask);
    return;
  }
  const tile_look& look =
      *reinterpret_cast<const tile_look*>(reinterpret_cast<const char*>(tile_looks) + line_tiles.look[0]);
  const __m256i low = _mm256_broadcastsi128_si256(look.low), high = _mm256_broadcastsi128_si256(look.high);
  const __m256i priority = _mm256_broadcastsi128_si256(look.priority);
  int i = 0;
#pragma GCC unroll 2
  for (; i + 4 <= count; i += 4)
    four_tiles_avx2<with_priority>(column + i, out + 8 * i, mask + 8 * i, low, high, priority);
  if (i < count) {
    i = count - 4;
    four_tiles_avx2<with_priority>(column + i, out + 8 * i, mask + 8 * i, low, high, priority);
  }
}

// The whole tiles of a region with AVX2.
__attribute__((target("avx2"))) void tiles_wide(int column, int count, uint16_t* out, uint8_t* mask) {
  if (line_tiles.uniform) {
    if (line_tiles.priority) {
      tiles_uniform_avx2<true>(column, count, out, mask);
    } else {
      tiles_uniform_avx2<false>(column, count, out, mask);
    }
  } else if (line_tiles.priority) {
    tiles_mixed_avx2<true>(column, count, out, mask);
  } else {
    tiles_mixed_avx2<false>(column, count, out, mask);
  }
}

// `cols` columns of the picture from `out` on, showing name-table columns from `start` on moved
// right by `fine` pixels. With a fine scroll the columns at both ends show part of a tile:
// each is drawn as a whole store of eight pixels moved into place, the right one first, and
// the whole tiles drawn after them replace the pixels that are not theirs. Nothing is stored
// outside the region's 8 cols pixels.
template <bool wide>
__attribute__((target("ssse3"), always_inline)) inline void region_vector(int row, int start, int cols, int fine,
                                                                          uint16_t* out, uint8_t* mask) {
  decode_row_sse2(row, wide);
  if (fine) {
    const int last = 8 * cols - 8;
    tile_ssse3(start + cols, fine, out + last, mask + last);
    tile_ssse3(start, fine - 8, out, mask);
    start++, cols--, out += fine, mask += fine;
  }
  if (wide) {
    tiles_wide(start, cols, out, mask);
  } else if (line_tiles.uniform) {
    if (line_tiles.priority) {
      tiles_uniform<true>(start, cols, out, mask);
    } else {
      tiles_uniform<false>(start, cols, out, mask);
    }
  } else if (line_tiles.priority) {
    tiles_ssse3<true>(start, cols, out, mask);
  } else {
    tiles_ssse3<false>(start, cols, out, mask);
  }
}
}  // namespace

__attribute__((target("ssse3"))) void vdp_build_tile_looks() {
  const vdp_palette_bytes halves[2] = {vdp_palette_split(host_palette + 16), vdp_palette_split(host_palette)};
  for (int bits = 0; bits < 4; bits++)
    tile_looks[bits] = {halves[bits & 1].low, halves[bits & 1].high, _mm_set1_epi8(char((bits & 2) ? 0xFF : 0))};
  for (int pair = 0; pair < 16; pair++) {
    const tile_look& left = tile_looks[pair >> 2];
    const tile_look& right = tile_looks[pair & 3];
    memcpy(pair_looks[pair].low, &left.low, 16);
    memcpy(pair_looks[pair].low + 16, &right.low, 16);
    memcpy(pair_looks[pair].high, &left.high, 16);
    memcpy(pair_looks[pair].high + 16, &right.high, 16);
    memcpy(pair_looks[pair].priority, &left.priority, 16);
    memcpy(pair_looks[pair].priority + 16, &right.priority, 16);
  }
  memcpy(vdp_looks_palette, host_palette, sizeof vdp_looks_palette);
  vdp_looks_built = true;
  vdp_forget_all_rows();  // drawn in the old colours
}

// Out of line: most lines copy a kept row.
__attribute__((target("ssse3"))) void vdp_draw_region_ssse3(int row, int start, int cols, int fine, uint16_t* out,
                                                         uint8_t* mask) {
  region_vector<false>(row, start, cols, fine, out, mask);
}

__attribute__((target("avx2"))) void vdp_draw_region_avx2(int row, int start, int cols, int fine, uint16_t* out,
                                                       uint8_t* mask) {
  region_vector<true>(row, start, cols, fine, out, mask);
}
#endif
