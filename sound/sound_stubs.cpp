// Placeholder sound chip and output: replaced by the PSG and the streams.
#include "sound/psg.h"
#include "sound/sound_output.h"

void psg_write(uint8_t) {}
void psg_reset() {}
void psg_synthesize_frame() {}
int snd_enabled;
int snd_init() { return 0; }
void snd_pause() {}
void snd_resume() {}
void snd_release() {}
void snd_rewind() {}
void snd_reset() {}
void snd_stream_update() {}
void snd_feed(int) {}
int snd_toggle() { return snd_enabled = 1 - snd_enabled; }
int snd_capture_start(const char*) { return -1; }
int snd_capture_finish() { return -1; }
