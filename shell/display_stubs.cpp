// Placeholder surfaces and presentation: replaced by the display layer.
#include "shell/display.h"

video_surface video_frame_surface = {{}, 256, 0, 0, 0};
video_surface video_shot_surface = {{}, 256, 0, 0, 0};
int video_surface_is_lost(const video_surface&) { return 0; }
void video_surface_restore(video_surface&) {}
int video_surface_lock(video_surface&, uint16_t**, int*) { return -1; }
void video_surface_unlock(video_surface&) {}
void video_surface_fill(video_surface&, uint16_t) {}
void video_surface_blit(video_surface&, int, int, const video_surface&, video_rect) {}
int video_pixel_depth = 16;
int video_fullscreen;
int video_scaling;
int video_screen_width = 320;
int video_screen_height = 200;
int video_refresh;
long video_frames_presented;
void (*video_present_hook)();
void video_present() {}

