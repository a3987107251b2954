// Placeholder machine core: replaced by the memory map, scheduler and port bus.
#include "machine/memory.h"
#include "machine/port_bus.h"
#include "machine/scheduler.h"

// Defines the machine's shared state and entry points with functions that do nothing: calls return
// at once, writes are dropped and results are constants. The variables therefore change only when
// other code assigns them.
uint8_t work_ram[8192];
uint8_t cart_ram[32768];
uint8_t* cart_ram_page = cart_ram;
uint8_t unmapped_page[16384];
uint8_t mapper_regs[4];
int cart_ram_pages_used;
void mem_build_map() {}
void mem_map_slot0(int) {}
void mem_map_slot1(int) {}
void mem_map_slot2(int) {}
void mem_select_cart_ram_page() {}
void mem_map_cart_ram() {}
void mem_cart_ram_write(uint16_t, uint8_t) {}
void mem_mapper_write(uint16_t, uint8_t) {}

uint32_t line_cycle_budget;
uint32_t line_cycle_carry;
int line_counter;
int lines_per_frame;
int last_line;
int line_irq_counter;
int sched_draw_frame;
int frame_skip_countdown;
int64_t frame_start_ticks;
int64_t fps_start_ticks;
int fps_frame_count;
int frames_completed;
int tv_type;
int country;
void sched_run_frames() {}
// -1 reports the end of a frame, so a loop stepping lines while the result is 0 stops after one
// call.
int sched_line_step() { return -1; }
void machine_reset() {}
void sched_frame_start() {}
int64_t sched_elapsed_ticks() { return 0; }

// Active-low: all bits set means nothing is pressed.
uint8_t joypad_dc = 0xFF;
uint8_t joypad_dd = 0xFF;
void io_port_out(uint16_t, uint8_t) {}
uint8_t io_port_in(uint16_t) { return 0xFF; }
void io_control_write(uint8_t) {}
