#include "machine/port_bus.h"

#include "machine/scheduler.h"
#include "sound/psg.h"
#include "video/vdp.h"

uint8_t joypad_dc = 0xFF;  // active-low: sampled at line 192
uint8_t joypad_dd = 0xFF;  // active-low: sampled at line 192; bits 7 and 6 also the region answer

// Only the exact low-byte port numbers decode; no mirrors.
void io_port_out(uint16_t port, uint8_t value) {
  switch (port & 0xFF) {
    case 0x3F: io_control_write(value); break;
    case 0x7E:
    case 0x7F: psg_write(value); break;
    case 0xBE: vdp_data_write(value); break;
    case 0xBD:
    case 0xBF: vdp_control_write(value); break;
    default: break;
  }
}

uint8_t io_port_in(uint16_t port) {
  switch (port & 0xFF) {
    case 0x7E: return vdp_v_counter();
    case 0x7F: return vdp_h_counter();
    case 0xBE: return vdp_data_read();
    case 0xBD:
    case 0xBF: return vdp_status_read();
    case 0xDC:
    case 0xC0: return joypad_dc;
    case 0xDD:
    case 0xC1: return joypad_dd;
    default: return 0xFF;
  }
}

// With both TR lines set to input (bits 0 and 2), an export console echoes the TH output levels
// (bits 7 and 5) in bits 7 and 6 of port 0xDD; a Japanese console reads them back inverted.
// Otherwise both TH bits read 1.
uint8_t io_region_answer(uint8_t control) {
  if ((control & 0x05) != 0x05) return 0xC0;
  const uint8_t levels = uint8_t((control & 0x80) | ((control & 0x20) << 1));
  return country == console_japan ? uint8_t(levels ^ 0xC0) : levels;
}

// The answer replaces the TH bits until the next controller sample at line 192; the pad bits
// keep reading the pads.
void io_control_write(uint8_t value) { joypad_dd = uint8_t((joypad_dd & 0x3F) | io_region_answer(value)); }
