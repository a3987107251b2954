#include "machine/memory.h"

#include <cstring>

#include "machine/cpu_core.h"
#include "machine/port_bus.h"

uint8_t* rom_image;                // rom_page_count pages of 16 KB, tail 0xFF; nullptr when none
int rom_page_count;                // 0 when no image is loaded
int rom_bank_mask;                 // smallest power of two >= rom_page_count, minus 1
uint8_t work_ram[8192];            // 0xC000-0xDFFF, mirrored at 0xE000-0xFFFF
uint8_t cart_ram[32768];           // page 0 at 0, page 1 at 16384
uint8_t* cart_ram_page = cart_ram; // page selected by control bit 2 at the last selection
uint8_t unmapped_page[16384];      // 0xFF at every map build
uint8_t mapper_regs[4];            // control, slot-0 page, slot-1 page, slot-2 page (masked)
int cart_ram_pages_used;           // 0-2: pages the battery file keeps
int mem_slot_shown[3];             // page each slot was last mapped to; slot 2: -1 for cart RAM

namespace {
constexpr uint8_t control_ram_enable = 0x08;  // control bit 3: cart RAM in slot 2
constexpr uint8_t control_ram_page1 = 0x04;   // control bit 2: cart RAM page 1

// The ROM page for a page number, or the unmapped page past the image.
const uint8_t* rom_page(int page) {
  page &= 0xFF;
  return page < rom_page_count ? rom_image + page * mem_page_size : unmapped_page;
}

void point_slot(uint16_t first, uint16_t last, const uint8_t* base) {
  cpu_page_fetch(first, last, base);
  cpu_page_read(first, last, base);
}
}  // namespace

void mem_build_map() {
  // Without an image the fixed first kilobyte shows the unmapped page, never a released block.
  const uint8_t* first_kb = rom_image ? rom_image : unmapped_page;
  cpu_memmap_begin();
  cpu_page_fetch(0x0000, 0x03FF, first_kb);
  cpu_page_fetch(0xC000, 0xDFFF, work_ram);
  cpu_page_fetch(0xE000, 0xFFFF, work_ram);
  cpu_range_read(0x0000, 0x03FF, cpu_range_buffer, first_kb);
  cpu_range_read(0xC000, 0xDFFF, cpu_range_buffer, work_ram);
  cpu_range_read(0xE000, 0xFFFF, cpu_range_buffer, work_ram);
  cpu_range_write(0x8000, 0xBFFF, cpu_range_handler, reinterpret_cast<void*>(&mem_cart_ram_write));
  cpu_range_write(0xC000, 0xDFFF, cpu_range_buffer, work_ram);
  cpu_range_write(0xE000, 0xFFFB, cpu_range_buffer, work_ram);
  cpu_range_write(0xFFFC, 0xFFFF, cpu_range_handler, reinterpret_cast<void*>(&mem_mapper_write));
  cpu_memmap_end();
  cpu_port_in_handler(io_port_in);
  cpu_port_out_handler(io_port_out);
  mem_select_cart_ram_page();
  memset(unmapped_page, 0xFF, sizeof unmapped_page);
  mem_map_slot0(0);
  mem_map_slot1(1);
  mem_map_slot2(2);
}

// Slot 0 starts at 0x0400: the first kilobyte always shows page 0.
void mem_map_slot0(int page) {
  mem_slot_shown[0] = page & 0xFF;
  if (rom_page_count <= 2) page = 0;
  point_slot(0x0400, 0x3FFF, rom_page(page) + 0x0400);
}

void mem_map_slot1(int page) {
  mem_slot_shown[1] = page & 0xFF;
  if (rom_page_count <= 2) page = 1;
  point_slot(0x4000, 0x7FFF, rom_page(page));
}

void mem_map_slot2(int page) {
  mem_slot_shown[2] = page & 0xFF;
  point_slot(0x8000, 0xBFFF, rom_page(page));
}

void mem_select_cart_ram_page() {
  cart_ram_page = (mapper_regs[0] & control_ram_page1) ? cart_ram + mem_page_size : cart_ram;
}

void mem_map_cart_ram() {
  mem_slot_shown[2] = -1;
  mem_select_cart_ram_page();
  point_slot(0x8000, 0xBFFF, cart_ram_page);
}

// Every write to 0x8000-0xBFFF lands in the selected cart RAM page, also while ROM is mapped.
void mem_cart_ram_write(uint16_t address, uint8_t value) {
  if (cart_ram_pages_used < 2) cart_ram_pages_used = (mapper_regs[0] & control_ram_page1) ? 2 : 1;
  cart_ram_page[address & 0x3FFF] = value;
}

void mem_mapper_write(uint16_t address, uint8_t value) {
  work_ram[address & 0x1FFF] = value;
  const uint8_t mask = uint8_t(rom_bank_mask);
  switch (address) {
    case 0xFFFC:
      mapper_regs[0] = value;
      if (value & control_ram_enable) {
        mem_map_cart_ram();
      } else {
        mem_map_slot2(mapper_regs[3]);
      }
      break;
    case 0xFFFD:
      mapper_regs[1] = value & mask;
      mem_map_slot0(mapper_regs[1]);
      break;
    case 0xFFFE:
      mapper_regs[2] = value & mask;
      mem_map_slot1(mapper_regs[2]);
      break;
    case 0xFFFF:
      mapper_regs[3] = value & mask;
      if (mapper_regs[0] & control_ram_enable) {
        mem_map_cart_ram();
      } else {
        mem_map_slot2(mapper_regs[3]);
      }
      break;
    default:
      break;
  }
}
