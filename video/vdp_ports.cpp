// The CPU side of the video chip: control-port latch and commands, register writes, the data
// port into VRAM and colour RAM, the status byte and the beam counters.
#include "machine/cpu_core.h"
#include "machine/scheduler.h"
#include "video/frame_surface.h"
#include "video/vdp.h"

uint8_t vram[16384];          // tile patterns, name table, sprite attribute table
uint8_t cram[32];             // colour RAM as written, bits 6-7 kept
uint8_t vdp_regs[16];         // registers 0-15
uint16_t host_palette[32];    // CRAM index i converted, at entry i ^ 16
uint8_t vdp_status;           // bits 7, 6, 5: frame irq, sprite overflow, collision
int vdp_line_irq_pending;     // 1 from the line counter's expiry to the next status read
int vdp_first_byte_due;       // nonzero: the next control byte starts a command
uint8_t vdp_first_byte;       // latched first control byte
uint16_t vdp_addr;            // data-port VRAM address, 0-0x3FFF
uint16_t vdp_cram_addr;       // data-port CRAM index, 0-31
int vdp_target_vram;          // nonzero: data port reaches VRAM, zero: CRAM
int vdp_write_setup;          // bit 6 of the last VRAM setup's second byte
uint32_t vdp_name_table;      // name table base, a multiple of 0x800
uint32_t vdp_sprite_table;    // sprite attribute table base, a multiple of 0x100

void vdp_control_write(uint8_t value) {
  if (vdp_first_byte_due) {
    vdp_first_byte = value;
    vdp_first_byte_due = 0;
    return;
  }
  vdp_first_byte_due = 1;
  switch (value >> 4) {
    case 0x8:  // register write
      vdp_register_write(value & 0x0F, vdp_first_byte);
      break;
    case 0xC:
    case 0xD:
    case 0xE:
    case 0xF:  // CRAM address setup
      vdp_cram_addr = vdp_first_byte & 0x1F;
      vdp_target_vram = 0;
      break;
    default:  // VRAM address setup (0x0-0x7 and 0x9-0xB alike)
      vdp_addr = ((value << 8) + vdp_first_byte) & 0x3FFF;
      vdp_target_vram = 1;
      vdp_write_setup = value & 0x40;
      break;
  }
}

void vdp_register_write(int reg, uint8_t value) {
  reg &= 0x0F;
  vdp_regs[reg] = value;
  if (reg == 2) vdp_name_table = uint32_t(value & 0x0E) << 10;
  if (reg == 5) vdp_sprite_table = uint32_t(value & 0x7E) << 7;
}

void vdp_data_write(uint8_t value) {
  vdp_first_byte_due = 1;
  if (vdp_target_vram) {
    uint16_t address = vdp_addr & 0x3FFF;
    if (vram[address] != value) {
      vram[address] = value;
      vdp_mark_tile_dirty(address >> 5);
    }
    vdp_addr = (address + 1) & 0x3FFF;
    vdp_write_setup = 0;
    return;
  }
  uint16_t index = vdp_cram_addr & 0x1F;
  cram[index] = value;
  if (video_pixel_depth == 16 || video_pixel_depth == 15)
    host_palette[index ^ 16] = vdp_cram_to_host(value, video_pixel_depth);
  vdp_cram_addr = (index + 1) & 0x1F;
}

uint16_t vdp_cram_to_host(uint8_t value, int format) {
  unsigned r = value & 3, g = (value >> 2) & 3, b = (value >> 4) & 3;
  if (format == 15) return uint16_t((10 * r) << 10 | (10 * g) << 5 | (10 * b));
  return uint16_t((10 * r) << 11 | (20 * g) << 5 | (10 * b));
}

uint8_t vdp_status_read() {
  uint8_t value = vdp_status;
  vdp_status &= 0x1F;
  vdp_line_irq_pending = 0;
  cpu_irq_lower();
  return value;
}

uint8_t vdp_data_read() {
  if (vdp_target_vram) {
    uint16_t address = vdp_addr & 0x3FFF;
    vdp_addr = (address + 1) & 0x3FFF;
    return vram[address];
  }
  uint16_t index = vdp_cram_addr & 0x1F;
  vdp_cram_addr = (index + 1) & 0x1F;
  return cram[index];
}

uint8_t vdp_v_counter() {
  int line = line_counter;
  return uint8_t(line <= 218 ? line : line - 6);
}

uint8_t vdp_h_counter() {
  uint32_t elapsed = line_cycle_carry + uint32_t(cpu_cycles_done());
  uint32_t h = (elapsed * 6) >> 2;
  if (h > 232) h -= 86;
  return uint8_t(h);
}
