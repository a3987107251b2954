// What the band-limited synthesis is for, measured on spectra: single tones from 109 Hz to
// 8 kHz carry their own harmonics and nothing else above the floor (aliases of harmonics above
// 22,050 Hz at least 60 dB below the fundamental), at the loudness of the plain square wave
// that a sample-by-sample synthesis gives; and both kinds of noise come out as their held
// register levels pass through a band-limiter, with no folded-back energy on top.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "psg_fixture.h"

namespace {

constexpr int fft_size = 1 << 16;

using spectrum = std::vector<double>;  // power per bin, 0 to fft_size / 2

void fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; i++) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2 * M_PI / double(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> wk = 1;
      for (size_t k = 0; k < len / 2; k++, wk *= w) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wk;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

// Power spectrum under a four-term Blackman-Harris window (side lobes 92 dB down).
spectrum power(const std::vector<double>& x) {
  std::vector<std::complex<double>> a(fft_size);
  for (int n = 0; n < fft_size; n++) {
    const double t = 2 * M_PI * n / fft_size;
    const double w = 0.35875 - 0.48829 * cos(t) + 0.14128 * cos(2 * t) - 0.01168 * cos(3 * t);
    a[n] = x[n] * w;
  }
  fft(a);
  spectrum p(fft_size / 2 + 1);
  for (int k = 0; k <= fft_size / 2; k++) p[k] = std::norm(a[k]);
  return p;
}

double bin_hz(int k) { return k * 44100.0 / fft_size; }
double db(double power_ratio) { return 10 * log10(power_ratio); }

// fft_size samples of channel c, after `settle` frames, as the synthesis gives them.
std::vector<double> synthesize(int c, int settle) {
  std::vector<double> out;
  for (int f = 0; int(out.size()) < fft_size; f++) {
    psg_synthesize_frame();
    if (f < settle) continue;
    for (int n = 0; n < psg_frame_samples && int(out.size()) < fft_size; n++) out.push_back(psg_channels[c].samples[n]);
  }
  return out;
}

// The plain square wave of a steady tone from a reset, sample by sample.
std::vector<double> plain_square(int period, int amplitude) {
  const double half = 44100 / tone_hz(period) * 0.5;
  double countdown = half;
  int polarity = 1;
  std::vector<double> out(fft_size);
  for (double& s : out) {
    s = polarity ? amplitude : -amplitude;
    countdown -= 1;
    while (countdown <= 0) polarity ^= 1, countdown += half;
  }
  return out;
}

// Bins within 6 of a multiple of hz (the window's main lobe is 4 bins each side).
bool near_harmonic(int k, double hz) {
  const double h = std::round(bin_hz(k) / hz) * hz;
  return std::fabs(bin_hz(k) - h) * fft_size / 44100.0 <= 6;
}

double harmonic_power(const spectrum& p, double hz) {
  double sum = 0;
  for (int k = 0; k <= fft_size / 2; k++) {
    if (bin_hz(k) > hz / 2 && near_harmonic(k, hz)) sum += p[k];
  }
  return sum;
}

TEST(PsgSpectrum, TonesCarryNoAliasesAndKeepTheirLoudness) {
  struct row {
    int period;
    double hz;
  };
  const row rows[] = {{1023, 109.3}, {507, 220.3}, {253, 440.4}, {126, 880.8}, {63, 1747.8}, {31, 3495.7},
                      {20, 5326.7},  {16, 6580.0}, {15, 6991.3}, {14, 7457.4}, {13, 7990.1}};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "period " << r.period << ", " << r.hz << " Hz");
    psg_clean();
    set_period(0, r.period);
    psg_channels[0].volume = 1920;
    const double hz = tone_hz(r.period);
    const spectrum ours = power(synthesize(0, 1));
    const spectrum plain = power(plain_square(r.period, 1920));
    const int fundamental = int(std::lround(hz * fft_size / 44100));
    double peak = 0;
    for (int k = fundamental - 3; k <= fundamental + 3; k++) peak = std::max(peak, ours[k]);
    double worst = 0;
    int worst_bin = 0;
    for (int k = 8; k <= fft_size / 2; k++) {
      if (!near_harmonic(k, hz) && ours[k] > worst) worst = ours[k], worst_bin = k;
    }
    EXPECT_LE(db(worst / peak), -60) << "strongest alias at " << bin_hz(worst_bin) << " Hz";
    EXPECT_NEAR(db(harmonic_power(ours, hz) / harmonic_power(plain, hz)), 0, 0.5);
  }
}

// The held register levels through an ideal hold-and-band-limit: the amplitude of every band
// up to 12 kHz, where the band-limiter passes all, follows theirs times sinc (a level held for
// whole samples) to within 60 dB of the strongest band.
TEST(PsgSpectrum, NoiseIsItsHeldLevelsBandLimited) {
  struct row {
    const char* name;
    uint8_t control;   // noise-control byte
    int channel2;      // tone 2's period, for rate 3
  };
  const row rows[] = {
      {"white, a shift every 6 samples", 0xE4, 0},
      {"white, every 24", 0xE6, 0},
      {"white, every sample (rate 3)", 0xE7, 3},
      {"periodic, every 6", 0xE0, 0},
      {"periodic, every 12", 0xE1, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    psg_clean();
    set_period(2, r.channel2);
    write_at(4, r.control);
    psg_channels[3].volume = 1920;
    std::vector<double> ours, held;
    for (int f = 0; int(held.size()) < fft_size + psg_blep_delay; f++) {
      psg_synthesize_frame();
      if (f < 1) continue;
      for (int n = 0; n < psg_frame_samples; n++) {
        ours.push_back(psg_channels[3].samples[n]);
        held.push_back(psg_noise_held[n]);
      }
    }
    const spectrum y = power(std::vector<double>(ours.begin() + psg_blep_delay, ours.end()));
    const spectrum s = power(held);
    constexpr int band = 512;
    const int top = int(12000.0 / 44100 * fft_size);
    std::vector<double> expected, got;
    for (int first = 64; first + band <= top; first += band) {
      expected.push_back(0), got.push_back(0);
      for (int k = first; k < first + band; k++) {
        const double x = M_PI * k / fft_size;
        expected.back() += s[k] * (sin(x) / x) * (sin(x) / x);
        got.back() += y[k];
      }
    }
    const double strongest = std::sqrt(*std::max_element(expected.begin(), expected.end()));
    double worst = 0;
    for (size_t b = 0; b < got.size(); b++) {
      worst = std::max(worst, std::fabs(std::sqrt(got[b]) - std::sqrt(expected[b])) / strongest);
    }
    EXPECT_LE(20 * log10(worst), -60);
  }
}

}  // namespace
