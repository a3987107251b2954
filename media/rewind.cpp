// The rewind ring. Recording a state XORs it with the newest one (most bytes of two states a
// frame apart are equal, so the difference is mostly zeros), packs the difference as runs of
// zeros and of other bytes into the ring and makes the new state the newest. Stepping back
// unpacks the newest difference and XORs it into the newest state, which gives the one before;
// that is loaded. The oldest differences are dropped when the ring needs their room. States
// are kept without their checksum, which is written only into a state about to be loaded.
#include "media/rewind.h"

#include <cstdint>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "media/save_state.h"

namespace {

constexpr int max_entries = 8192;  // far more frames than the ring holds at any real size
constexpr int depth_frames = 1500;  // frames the ring should reach back: 25 s at 60 Hz, 30 at 50
constexpr int max_record_every = 8;

struct entry {
  uint32_t offset, size;  // bytes of the ring holding one packed difference
};

uint8_t ring[rewind_ring_bytes];  // packed differences, oldest first from the tail
entry entries[max_entries];       // the differences in the ring: oldest at first_entry
int first_entry, entry_count;
uint32_t ring_head;               // where the next difference goes
uint8_t* newest;                  // the newest state, whole (state_bytes of them)
uint8_t* scratch;                 // a state being taken, then the difference
uint8_t* packed;                  // one packed difference (packed_bytes)
size_t state_bytes, packed_bytes;
bool have_newest;                 // newest holds a state
int record_every = 1;             // frames from one kept state to the next
int frames_since_record;          // frames run since the newest state was kept
double average_entry;             // running average of a packed difference's size, in bytes

// Packing: pairs of counts, zeros then other bytes, the latter followed by those bytes. A
// count is 7 bits a byte, low bits first, bit 7 set on all but the last. A run of other bytes
// ends at the first eight zeros, so short gaps stay inside it.
constexpr size_t zeros_to_end_run = 8;

uint8_t* put_count(uint8_t* out, size_t count) {
  while (count >= 0x80) {
    *out++ = uint8_t(count | 0x80);
    count >>= 7;
  }
  *out++ = uint8_t(count);
  return out;
}

// The count at *in, or SIZE_MAX when it runs past end.
size_t get_count(const uint8_t*& in, const uint8_t* end) {
  size_t count = 0;
  for (int shift = 0; in < end && shift < 64; shift += 7) {
    const uint8_t b = *in++;
    count |= size_t(b & 0x7F) << shift;
    if (!(b & 0x80)) return count;
  }
  return SIZE_MAX;
}

// Zero bytes from `from` on, whole words first.
size_t zeros_from(const uint8_t* data, size_t from, size_t size) {
  size_t i = from;
  for (uint64_t w; i + 8 <= size; i += 8) {
    memcpy(&w, data + i, 8);
    if (w != 0) break;
  }
  while (i < size && data[i] == 0) i++;
  return i - from;
}

size_t pack(const uint8_t* data, size_t size, uint8_t* out) {
  uint8_t* at = out;
  size_t i = 0;
  while (i < size) {
    const size_t zeros = zeros_from(data, i, size);
    i += zeros;
    size_t end = i;
    while (end < size) {
      if (data[end] != 0) {
        end++;
        continue;
      }
      const size_t gap = zeros_from(data, end, size);
      if (gap >= zeros_to_end_run || end + gap == size) break;
      end += gap;
    }
    at = put_count(at, zeros);
    at = put_count(at, end - i);
    memcpy(at, data + i, end - i);
    at += end - i;
    i = end;
  }
  return size_t(at - out);
}

// False when the packed bytes do not make exactly size bytes.
bool unpack(const uint8_t* in, size_t packed_size, uint8_t* data, size_t size) {
  const uint8_t* end = in + packed_size;
  size_t i = 0;
  while (in < end) {
    const size_t zeros = get_count(in, end);
    const size_t others = get_count(in, end);
    if (zeros > size - i || others > size - i - zeros || others > size_t(end - in)) return false;
    memset(data + i, 0, zeros);
    i += zeros;
    memcpy(data + i, in, others);
    in += others;
    i += others;
  }
  if (i != size) return false;
  return true;
}

// Buffers for states of the loaded game's size; false when memory is short.
bool buffers_ready() {
  const size_t size = state_size();
  if (size == state_bytes && newest) return true;
  rewind_clear();
  free(newest);
  free(scratch);
  free(packed);
  state_bytes = size;
  packed_bytes = size + size / 64 + 64;  // counts of the worst case: a byte in every eight zeros
  newest = static_cast<uint8_t*>(malloc(size));
  scratch = static_cast<uint8_t*>(malloc(size));
  packed = static_cast<uint8_t*>(malloc(packed_bytes));
  if (!newest || !scratch || !packed) {
    free(newest);
    free(scratch);
    free(packed);
    newest = scratch = packed = nullptr;
    state_bytes = 0;
    return false;
  }
  return true;
}

void xor_into(uint8_t* target, const uint8_t* source, size_t size) {
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t a, b;
    memcpy(&a, target + i, 8);
    memcpy(&b, source + i, 8);
    a ^= b;
    memcpy(target + i, &a, 8);
  }
  for (; i < size; i++) target[i] ^= source[i];
}

void drop_oldest() {
  first_entry = (first_entry + 1) % max_entries;
  entry_count--;
}

const entry& oldest() { return entries[first_entry]; }

// Room for size bytes at the head: the entries of the previous lap past the head, and those
// the new bytes would cover, are dropped, oldest first.
uint32_t make_room(uint32_t size) {
  if (size_t(ring_head) + size > rewind_ring_bytes) {
    while (entry_count > 0 && oldest().offset >= ring_head) drop_oldest();
    ring_head = 0;
  }
  while (entry_count > 0 && oldest().offset >= ring_head && oldest().offset < ring_head + size) drop_oldest();
  if (entry_count == max_entries) drop_oldest();
  return ring_head;
}

}  // namespace

void rewind_clear() {
  first_entry = 0;
  entry_count = 0;
  ring_head = 0;
  have_newest = false;
  record_every = 1;
  frames_since_record = 0;
  average_entry = 0;
}

void rewind_record() {
  if (have_newest && ++frames_since_record < record_every) return;
  if (!buffers_ready() || !state_save_unsealed(scratch, state_bytes)) return;
  frames_since_record = 0;
  if (!have_newest) {
    std::swap(newest, scratch);
    have_newest = true;
    return;
  }
  xor_into(newest, scratch, state_bytes);  // newest now holds the difference
  const uint32_t size = uint32_t(pack(newest, state_bytes, packed));
  std::swap(newest, scratch);  // the state just taken is the newest; the old buffer is free
  const uint32_t at = make_room(size);
  memcpy(ring + at, packed, size);
  entries[(first_entry + entry_count) % max_entries] = {at, size};
  entry_count++;
  ring_head = at + size;
  // Games whose every frame differs much (a scrolling picture) keep every second or third
  // frame, so that the ring still reaches depth_frames back.
  average_entry = average_entry == 0 ? size : average_entry * 0.95 + size * 0.05;
  const int every = int(average_entry * depth_frames / double(rewind_ring_bytes)) + 1;
  record_every = every < max_record_every ? every : max_record_every;
}

int rewind_step_back() {
  if (!have_newest || state_size() != state_bytes) return 0;
  char error[160];
  if (frames_since_record > 0) {  // the machine ran on past the newest state: back to it first
    state_seal(newest);
    if (!state_load_from_memory(newest, state_bytes, error, sizeof error)) {
      rewind_clear();
      return 0;
    }
    frames_since_record = 0;
    return 1;
  }
  if (entry_count == 0) return 0;
  const entry& e = entries[(first_entry + entry_count - 1) % max_entries];
  if (!unpack(ring + e.offset, e.size, scratch, state_bytes)) {
    rewind_clear();
    return 0;
  }
  xor_into(scratch, newest, state_bytes);  // the state before the newest
  state_seal(scratch);
  if (!state_load_from_memory(scratch, state_bytes, error, sizeof error)) {
    rewind_clear();
    return 0;
  }
  memcpy(newest, scratch, state_bytes);
  entry_count--;
  ring_head = e.offset;
  return 1;
}

int rewind_depth() { return entry_count; }

int rewind_frames_per_state() { return record_every; }

size_t rewind_bytes_used() {
  size_t total = 0;
  for (int i = 0; i < entry_count; i++) total += entries[(first_entry + i) % max_entries].size;
  return total;
}
