#include "machine/port_bus.h"

#include "machine/scheduler.h"
#include "sound/psg.h"
#include "video/vdp.h"

uint8_t joypad_dc = 0xFF;          // active-low: sampled at line 192
uint8_t joypad_dd = 0xFF;          // active-low: sampled at line 192, or the region answer
uint8_t io_memory_control = 0xAB;  // cartridge, work RAM and I/O chip on
uint8_t io_port_control = 0xFF;    // every pin an input
uint8_t io_pad_th = 0xC0;          // no pad pulls TH low

namespace {
constexpr uint8_t io_chip_off = 0x04;

// The level of each TH pin (bit 6 port A, bit 7 port B): the output level where the pin is an
// output, else what the pad drives.
uint8_t th_pins(uint8_t control, uint8_t pad_th) {
  const uint8_t a = (control & 0x02) ? pad_th & 0x40 : uint8_t((control & 0x20) << 1);
  const uint8_t b = (control & 0x08) ? pad_th & 0x80 : control & 0x80;
  return a | b;
}

void th_changed(uint8_t before, uint8_t after) {
  if (uint8_t(~before & after)) vdp_latch_h_counter();
}
}  // namespace

// The console decodes only address bits 7, 6 and 0, so every port has mirrors.
void io_port_out(uint16_t port, uint8_t value) {
  switch (port & 0xC1) {
    case 0x00: io_memory_control = value; break;
    case 0x01: io_control_write(value); break;
    case 0x40:
    case 0x41: psg_write(value); break;
    case 0x80: vdp_data_write(value); break;
    case 0x81: vdp_control_write(value); break;
    default: break;  // the controller ports take no writes
  }
}

uint8_t io_port_in(uint16_t port) {
  switch (port & 0xC1) {
    case 0x40: return vdp_v_counter();
    case 0x41: return vdp_h_counter();
    case 0x80: return vdp_data_read();
    case 0x81: return vdp_status_read();
    case 0xC0: return (io_memory_control & io_chip_off) ? 0xFF : joypad_dc;
    case 0xC1: return (io_memory_control & io_chip_off) ? 0xFF : joypad_dd;
    default: return 0xFF;
  }
}

// TH going from 0 to 1 latches the H counter. The region answer: with both TH and TR of port B
// set to output (bits 0 and 2), an export console echoes the output levels of bits 7 and 5 in
// bits 7 and 6 of port 0xDD; a Japanese console answers with the written byte inverted.
void io_control_write(uint8_t value) {
  const uint8_t before = th_pins(io_port_control, io_pad_th);
  io_port_control = value;
  th_changed(before, th_pins(value, io_pad_th));
  joypad_dd = 0xFF;
  if ((value & 0x05) != 0x05) return;
  if (country == 1) {
    joypad_dd = uint8_t(~value);
  } else {
    joypad_dd = uint8_t((value & 0x80) | 0x3F | ((value & 0x20) ? 0x40 : 0));
  }
}

void io_set_pad_th(uint8_t levels) {
  const uint8_t before = th_pins(io_port_control, io_pad_th);
  io_pad_th = levels & 0xC0;
  th_changed(before, th_pins(io_port_control, io_pad_th));
}
