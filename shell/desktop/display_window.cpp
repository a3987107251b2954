// The frame surface on the screen: uploaded into a 16-bit OpenGL texture at line 192 and drawn
// as ImGui's background image with nearest-pixel stretching.
#include <GL/gl.h>
#include <imgui.h>

#include "machine/host.h"
#include "machine/scheduler.h"
#include "shell/desktop/player.h"
#include "shell/desktop/window.h"
#include "shell/display.h"
#include "video/vdp.h"

namespace {
GLuint frame_texture;          // 256 x 192, 16-bit
GLenum frame_format;           // GL_RGB or GL_BGRA, by video_pixel_depth
GLenum frame_type;             // GL_UNSIGNED_SHORT_5_6_5 or _1_5_5_5_REV
int frame_shown;               // 1 once a frame has been uploaded
int frame_new;                 // 1 while an uploaded frame waits to be drawn
int frame_left_hidden;         // VDP register 0 bit 5 as the shown frame was presented
int saved_x, saved_y, saved_w, saved_h;  // the window's place before fullscreen
float last_menu_height;        // the menu bar's height as last drawn in the window

// A 256 x 192 texture of the given 16-bit layout; 0 when the driver refuses it.
GLuint texture_try(GLint internal_format, GLenum format, GLenum type) {
  while (glGetError() != GL_NO_ERROR) {
  }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, internal_format, video_width, video_height, 0, format, type, nullptr);
  if (glGetError() == GL_NO_ERROR) return texture;
  glDeleteTextures(1, &texture);
  return 0;
}

void present_frame() {
  if (!frame_texture || !sched_draw_frame) return;
  glBindTexture(GL_TEXTURE_2D, frame_texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, video_frame_surface.pitch);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, video_width, video_height, frame_format, frame_type,
                  video_frame_surface.pixels);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  frame_shown = 1;
  frame_new = 1;
  frame_left_hidden = (vdp_regs[0] & 0x20) != 0;
}
}  // namespace

int video_init() {
  frame_texture = texture_try(GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5);
  if (frame_texture) {
    video_pixel_depth = 16;
    frame_format = GL_RGB;
    frame_type = GL_UNSIGNED_SHORT_5_6_5;
  } else {
    frame_texture = texture_try(GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV);
    video_pixel_depth = 15;
    frame_format = GL_BGRA;
    frame_type = GL_UNSIGNED_SHORT_1_5_5_5_REV;
  }
  if (!frame_texture) {
    host_message_box("Wrong Color Depth", "You Must Be In 16BIT color for Vantorix to work!");
    return -1;
  }
  host_calls.present = present_frame;
  return 0;
}

void video_release() {
  host_calls.present = host_interface_none.present;
  if (frame_texture) glDeleteTextures(1, &frame_texture);
  frame_texture = 0;
}

int video_switch_mode(int mode, int width, int height, int) {
  if (mode == 0) {
    SDL_ShowCursor(SDL_ENABLE);
    if (SDL_SetWindowFullscreen(host_main_window, 0) != 0) return -1;
    SDL_SetWindowSize(host_main_window, saved_w, saved_h);
    SDL_SetWindowPosition(host_main_window, saved_x, saved_y);
    return 0;
  }
  if (width <= 0 || height <= 0) return -1;
  SDL_ShowCursor(SDL_DISABLE);
  SDL_GetWindowPosition(host_main_window, &saved_x, &saved_y);
  SDL_GetWindowSize(host_main_window, &saved_w, &saved_h);
  video_screen_width = width;
  video_screen_height = height;
  return SDL_SetWindowFullscreen(host_main_window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0 ? 0 : -1;
}

int video_take_new_frame() {
  int fresh = frame_new;
  frame_new = 0;
  return fresh;
}

void video_draw_picture(float menu_height) {
  if (!video_fullscreen && menu_height > 0) last_menu_height = menu_height;
  if (!frame_shown) return;
  ImVec2 display = ImGui::GetIO().DisplaySize;
  const int cropped = frame_left_hidden && video_crop_left;
  const int picture_width = cropped ? 248 : 256;
  float rect[4];
  video_fit_picture(0, menu_height, display.x, display.y - menu_height, picture_width, rect);
  if (video_fullscreen) {
    // The logical screen, scaled to fit the display and centred (black bars elsewhere).
    float w = float(video_screen_width), h = float(video_screen_height);
    float scale = display.x / w < display.y / h ? display.x / w : display.y / h;
    ImVec2 origin((display.x - w * scale) / 2, (display.y - h * scale) / 2);
    if (video_scaling == 1) {
      video_fit_picture(origin.x, origin.y, w * scale, h * scale, picture_width, rect);
    } else {
      int left = (video_screen_width - picture_width) / 2, top = (video_screen_height - 192) / 2;
      rect[0] = origin.x + left * scale, rect[1] = origin.y + top * scale;
      rect[2] = origin.x + (left + picture_width) * scale, rect[3] = origin.y + (top + 192) * scale;
    }
  }
  ImVec2 uv_top_left(cropped ? 8.0f / 256 : 0.0f, 0.0f);
  ImGui::GetBackgroundDrawList()->AddImage(reinterpret_cast<ImTextureID>(intptr_t(frame_texture)),
                                           ImVec2(rect[0], rect[1]), ImVec2(rect[2], rect[3]), uv_top_left,
                                           ImVec2(1, 1));
}

void video_apply_window_scale() {
  if (video_fullscreen || video_window_scale < 1 || !host_main_window) return;
  int width, height;
  host_view_window_size(video_window_scale, last_menu_height, &width, &height);
  SDL_SetWindowSize(host_main_window, width, height);
}
