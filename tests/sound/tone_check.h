// Reading 16-bit sample files and finding the strongest frequency in them.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Little-endian 16-bit samples from byte offset skip to the end of the file.
inline std::vector<int16_t> read_samples(const std::string& path, long skip) {
  std::vector<int16_t> samples;
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return samples;
  fseek(f, skip, SEEK_SET);
  uint8_t pair[2];
  while (fread(pair, 1, 2, f) == 2) samples.push_back(int16_t(pair[0] | (pair[1] << 8)));
  fclose(f);
  return samples;
}

// The frequency from 100 to 4000 Hz, in 5 Hz steps, with the most energy (one term of a
// discrete Fourier transform per candidate).
inline double dominant_hz(const std::vector<int16_t>& samples) {
  double best_hz = 0, best = -1;
  for (double hz = 100; hz <= 4000; hz += 5) {
    double re = 0, im = 0;
    for (size_t n = 0; n < samples.size(); n++) {
      double angle = 2 * M_PI * hz * double(n) / 44100;
      re += samples[n] * cos(angle);
      im += samples[n] * sin(angle);
    }
    if (re * re + im * im > best) best = re * re + im * im, best_hz = hz;
  }
  return best_hz;
}

// Root mean square of the samples.
inline double rms(const std::vector<int16_t>& samples) {
  double sum = 0;
  for (int16_t v : samples) sum += double(v) * v;
  return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

// The last count samples (all of them when there are fewer).
inline std::vector<int16_t> last_samples(const std::vector<int16_t>& samples, size_t count) {
  return std::vector<int16_t>(samples.end() - std::min(samples.size(), count), samples.end());
}
