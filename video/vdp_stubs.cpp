// Placeholder video chip: replaced by the VDP.
#include "video/vdp.h"

// Defines the video chip's state and entry points so that callers link, but no function here reads
// or changes that state: writes are dropped, reads give 0 and drawing leaves the caller's pixels
// as they were. It can't be linked together with vdp_tiles.cpp, which defines tile_cache and
// others again.
uint8_t vram[16384];
uint8_t cram[32];
uint8_t vdp_regs[16];
uint16_t host_palette[32];
uint8_t vdp_status;
int vdp_first_byte_due;
uint8_t vdp_first_byte;
uint16_t vdp_addr;
uint16_t vdp_cram_addr;
int vdp_target_vram;
int vdp_write_setup;
uint32_t vdp_name_table;
uint32_t vdp_sprite_table;
void vdp_control_write(uint8_t) {}
void vdp_data_write(uint8_t) {}
uint8_t vdp_status_read() { return 0; }
uint8_t vdp_data_read() { return 0; }
uint8_t vdp_v_counter() { return 0; }
uint8_t vdp_h_counter() { return 0; }
void vdp_register_write(int, uint8_t) {}
uint16_t vdp_cram_to_host(uint8_t, int) { return 0; }
uint8_t tile_cache[512 * 64];
// Starts at 0 and stays there, since the range functions below are empty; vdp_tiles.cpp marks an
// empty range with -2 instead.
int32_t vdp_dirty_first;
int32_t vdp_dirty_last;
uint32_t vdp_expand[4][16];
void vdp_build_expand_tables() {}
void vdp_tile_cache_clear() {}
void vdp_mark_tile_dirty(int) {}
void vdp_dirty_restart(int) {}
void vdp_decode_tiles(int) {}
void vdp_flush_tiles() {}
void vdp_rebuild_tiles() {}
uint8_t vdp_bg_priority[256];
void vdp_draw_background(int, uint16_t*, int) {}
void vdp_draw_tile_run(int, int, int, int, int, uint16_t*, int) {}
void vdp_draw_tile_part(int, int, int, int, int, int, uint16_t*, int) {}
int vdp_sprite_limit;
uint8_t vdp_sprite_mask[256];
void vdp_draw_sprites(int, uint16_t*, int) {}
void vdp_check_sprites(int) {}
int vdp_display_mode;
// The one variable here with a nonzero start; the others are zeroed as static storage.
int vdp_show_sprites = 8;
void vdp_render_line(int) {}
void vdp_draw_tile_viewer(int, uint16_t*, int) {}
