// Sound output: the four per-channel looping streams fed four times a frame.
#pragma once

extern int snd_enabled;    // 1 while sound is on
extern int snd_device;     // 1 while the device opened by snd_init is open
extern int snd_quit_code;  // 0; 5 after a refused stream lock, 6 after a refused unlock:
                           // the desktop loop ends the program with this code when it is set

int snd_init();          // 1 when the device and the buffers exist, else 0
void snd_pause();
void snd_resume();
void snd_release();
void snd_rewind();
void snd_reset();
void snd_stream_update();
void snd_feed(int slot);
int snd_toggle();        // the new snd_enabled

// Capture of what the four channels play, frame by frame (their sum, clamped), into a
// 44,100 Hz 16-bit mono WAV file: for the headless runner. 0 on success, -1 on failure.
// The file is written beside its final name and renamed into place by snd_capture_finish.
int snd_capture_start(const char* file);
int snd_capture_finish();
void snd_capture_frame();  // appends the frame just synthesized while a capture is open
