// The fullscreen settings of the display (the surfaces themselves are the core's).
#include "shell/display.h"

int video_scaling;              // 1: stretched in fullscreen, 0: centred
int video_screen_width = 320;   // fullscreen mode width
int video_screen_height = 200;  // fullscreen mode height
int video_refresh;              // always 0: the display's default rate
