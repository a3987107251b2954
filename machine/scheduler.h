// The frame and scanline scheduler: 228-cycle slices, interrupts, pacing, and machine_reset.
#pragma once
#include <cstdint>

extern uint32_t line_cycle_budget;  // cycles per scanline: 0 before the first reset, then 228
// The beam position and the frame flag are read by the video and sound chips, which sit below
// the machine: they are defined here, so the chips' libraries need nothing of the machine's.
inline uint32_t line_cycle_carry;   // cycles already run into the coming line
inline int line_counter;            // current scanline, 0 to last_line
inline int lines_per_frame;         // 262 (NTSC consoles) or 313 (the PAL console)
extern int last_line;               // lines_per_frame - 1
extern int line_irq_counter;        // VDP line-interrupt down-counter
inline int sched_draw_frame;        // 1 while the current frame is drawn and will be presented
extern int frame_skip_countdown;    // frames until the next drawn and paced frame
extern int64_t frame_start_ticks;   // counter value of the last pacing point
extern int64_t fps_start_ticks;     // counter value at the start of the frame-rate interval
extern int fps_frame_count;         // frames drawn in the current frame-rate interval
extern int frames_completed;        // frames completed since program start; never reset
extern int tv_type;                 // 0 PAL 50 Hz, 1 NTSC 60 Hz, 2 ALIEN (unthrottled)
extern int country;                 // the console: console_europe, console_japan or console_america
extern int sched_unthrottled;       // 1: drawn frames never wait, whatever tv_type says
extern uint64_t sched_cycles_run;   // CPU cycles executed since program start
extern uint32_t sched_irq_delay;    // cycles into the coming line where the chip's new interrupt
                                    // reaches the CPU; 0: none

// The three consoles. The numbers 0 and 1 are those of the old Country setting.
inline constexpr int console_europe = 0;   // export answer, PAL video: 313 lines
inline constexpr int console_japan = 1;    // Japanese answer, NTSC video: 262 lines
inline constexpr int console_america = 2;  // export answer, NTSC video: 262 lines
inline int sched_console_lines(int console) { return console == console_europe ? 313 : 262; }

void sched_run_frames();   // runs scanlines until a step reports the end of a frame
int sched_run_line();      // one CPU slice, then sched_line_step; the step's result
int sched_line_step();     // 0, or -1 at the end of a frame once frames_completed >= 50
void machine_reset();
void sched_frame_start();
int64_t sched_elapsed_ticks();
