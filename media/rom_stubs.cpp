// Placeholder ROM and battery files: replaced by the loaders.
#include "media/battery.h"
#include "media/rom.h"

uint8_t* rom_image;
int rom_page_count;
int rom_bank_mask;
char rom_path[PATH_MAX];
uint8_t* rom_load(const char*) { return nullptr; }
void rom_unload() {}
char* build_file_name(const char*, const char*, const char*) { return nullptr; }
int sram_load() { return 0; }
int sram_save(int) { return 0; }
