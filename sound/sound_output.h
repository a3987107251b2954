// Sound output: the four per-channel looping streams fed four times a frame.
#pragma once

extern int snd_enabled;  // 1 while sound is on

int snd_init();          // 1 when the device and the buffers exist, else 0
void snd_pause();
void snd_resume();
void snd_release();
void snd_rewind();
void snd_reset();
void snd_stream_update();
void snd_feed(int slot);
int snd_toggle();        // the new snd_enabled
