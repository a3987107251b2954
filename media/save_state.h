// Save state files: the CPU context, the memories and the video chip's state.
#pragma once

// The file is build_file_name(path, ".sav", directory); directory nullptr: beside the ROM.
void state_save(const char* path, const char* directory);
void state_load(const char* path, const char* directory);
// The same with an explicit file name (headless scripting); 0 on success, -1 on failure.
int state_save_file(const char* file);
int state_load_file(const char* file);
