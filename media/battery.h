// Battery RAM files: the used cartridge RAM pages of each game, kept between runs.
#pragma once

int sram_load();           // whole 16 KB pages read into cart_ram (0-2)
int sram_save(int pages);  // pages written; 0 pages writes nothing
extern int sram_save_failed;  // 1 after an sram_save whose file could not be written
