// The whole road through the program: the headless runner plays a cartridge that holds a
// 440 Hz tone, through SDL's disk audio driver and into a WAV capture at the same time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tone_check.h"

namespace {

TEST(HeadlessAudio, ToneCartridgeReachesTheDeviceAndTheCapture) {
  char pattern[] = "/tmp/vantorix-headless-audio-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string disk = dir + "/disk.raw", wav = dir + "/capture.wav";
  const int frames = 50;  // one second at PAL pace
  const std::string command = "XDG_DATA_HOME=" + dir + " XDG_CONFIG_HOME=" + dir +
                              " SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + disk + " " +
                              VANTORIX_PROGRAM + " --headless --audio --tv pal --frames " +
                              std::to_string(frames) + " --wav " + wav + " " + VANTORIX_TONE_ROM +
                              " 2>/dev/null";
  ASSERT_EQ(system(command.c_str()), 0) << command;

  // The device: about a second of output whose second half is the tone.
  std::vector<int16_t> played = read_samples(disk, 0);
  EXPECT_GT(played.size(), 44100u * 6 / 10);
  EXPECT_LT(played.size(), 44100u * 16 / 10);
  std::vector<int16_t> tail = last_samples(played, 44100 / 2);
  EXPECT_GT(rms(tail), 1920 * 0.85);
  EXPECT_NEAR(dominant_hz(tail), 440, 10);

  // The capture: one frame of 882 samples for each frame whose end was synthesized.
  std::vector<int16_t> captured = read_samples(wav, 44);
  EXPECT_EQ(captured.size(), size_t(882 * (frames - 1)));
  EXPECT_NEAR(dominant_hz(last_samples(captured, 44100 / 2)), 440, 10);

  for (const std::string& f : {disk, wav}) remove(f.c_str());
  std::string clean = "rm -rf " + dir;
  ASSERT_EQ(system(clean.c_str()), 0);
}

}  // namespace
