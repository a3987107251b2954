// What the emulation asks of the host: a performance counter, a millisecond tick count,
// the main window's title, the run flags and the fixed per-user directories.
#pragma once
#include <climits>
#include <cstdint>

extern int64_t host_counter_frequency;  // performance-counter ticks per second (1,000,000,000)
int64_t host_counter_now();             // monotonic clock in nanoseconds
uint32_t host_tick_count();             // milliseconds, wrapping at 32 bits
void host_sleep_until(int64_t ticks);   // sleeps until host_counter_now() reaches ticks (or a bit after)

extern char host_rom_title[PATH_MAX];   // file name (no directory) of the chosen ROM
extern int host_running;                // emulation may run
extern int host_active;                 // the application is active (has the focus)

// The window title. Kept in memory; the desktop shows it when it installs a hook.
void host_set_title(const char* text);
const char* host_title();
extern void (*host_title_hook)(const char* text);

// Fixed per-user directories, each with a final '/':
// the working directory $XDG_DATA_HOME/vantorix/ (battery RAM files, F3/F4 states) and
// the screenshot directory $XDG_DATA_HOME/vantorix/screenshots/.
// host_dirs_init creates both with mode 0700 and returns 0, or -1 when they cannot be made.
int host_dirs_init();
const char* host_work_dir();
const char* host_shot_dir();
