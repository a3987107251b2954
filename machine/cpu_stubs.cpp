// Placeholder CPU core: replaced by the real interpreter.
#include "machine/cpu_core.h"

// Accepts the core's calls without keeping any state, so their order doesn't matter and queries
// return fixed values.
void cpu_memmap_begin() {}
void cpu_page_fetch(uint16_t, uint16_t, const uint8_t*) {}
void cpu_page_read(uint16_t, uint16_t, const uint8_t*) {}
void cpu_range_read(uint16_t, uint16_t, int, const void*) {}
void cpu_range_write(uint16_t, uint16_t, int, void*) {}
void cpu_memmap_end() {}
void cpu_port_in_handler(cpu_port_in_fn) {}
void cpu_port_out_handler(cpu_port_out_fn) {}
void cpu_reset() {}
// Reports the whole budget as used: 228 returns 228, so a caller counting it down still finishes.
int cpu_execute(int budget) { return budget; }
int cpu_cycles_done() { return 0; }
void cpu_irq_raise(uint8_t) {}
void cpu_irq_lower() {}
void cpu_nmi() {}
// Zero agrees with store and load below, which touch no bytes.
size_t cpu_context_size() { return 0; }
void cpu_context_store(uint8_t*) {}
void cpu_context_load(const uint8_t*) {}
uint32_t cpu_register(int) { return 0; }
void cpu_set_register(int, uint32_t) {}
