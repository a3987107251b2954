// The Z80 address space over the ROM image, work RAM and cartridge RAM, and the cartridge
// mapper at 0xFFFC-0xFFFF. Fetches and reads go through the CPU core's page pointers.
#pragma once
#include <cstdint>

inline constexpr int mem_page_size = 16384;  // one ROM bank, one cart RAM page

extern uint8_t* rom_image;            // rom_page_count pages of 16 KB (filled by rom_load), or nullptr
extern int rom_page_count;
extern int rom_bank_mask;             // smallest power of two >= rom_page_count, minus 1
extern uint8_t work_ram[8192];        // 0xC000-0xDFFF, mirrored at 0xE000-0xFFFF
extern uint8_t cart_ram[32768];       // two 16 KB pages of battery-backed RAM
extern uint8_t* cart_ram_page;        // the selected page: cart_ram or cart_ram + 16384
extern uint8_t unmapped_page[16384];  // all 0xFF: stands in for ROM pages past the image
extern uint8_t mapper_regs[4];        // control, slot-0 page, slot-1 page, slot-2 page
extern int cart_ram_pages_used;       // 0-2: pages the battery file keeps
extern int mem_slot_shown[3];         // page 0-255 each slot was last mapped to (a reset maps 0, 1, 2
                                      // whatever mapper_regs hold); slot 2: -1 while it shows cart RAM

void mem_build_map();
void mem_map_slot0(int page);
void mem_map_slot1(int page);
void mem_map_slot2(int page);
void mem_select_cart_ram_page();
void mem_map_cart_ram();
void mem_cart_ram_write(uint16_t address, uint8_t value);
void mem_mapper_write(uint16_t address, uint8_t value);
