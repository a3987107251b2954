// Placeholder media files: replaced by the loaders and writers.
#include "media/battery.h"
#include "media/rom.h"
#include "media/save_state.h"
#include "media/screenshot.h"

uint8_t* rom_image;
int rom_page_count;
int rom_bank_mask;
char rom_path[PATH_MAX];
uint8_t* rom_load(const char*) { return nullptr; }
void rom_unload() {}
char* build_file_name(const char*, const char*, const char*) { return nullptr; }
int sram_load() { return 0; }
int sram_save(int) { return 0; }
void state_save(const char*, const char*) {}
void state_load(const char*, const char*) {}
int state_save_file(const char*) { return -1; }
int state_load_file(const char*) { return -1; }
void shot_take() {}
int shot_write_file(const char*) { return -1; }
