// Display output: the fullscreen mode and scaling the desktop shows the frame surface with.
#pragma once
#include "video/frame_surface.h"

extern int video_scaling;            // 1: stretched in fullscreen, 0: centred
extern int video_screen_width;       // fullscreen logical screen
extern int video_screen_height;
extern int video_refresh;            // always 0
