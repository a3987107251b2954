// Placeholder save states: replaced by the state files.
#include "media/save_state.h"

void state_save(const char*, const char*) {}
void state_load(const char*, const char*) {}
int state_save_file(const char*) { return -1; }
int state_load_file(const char*) { return -1; }
