// For tests only: writes a 16-bit PCM WAV file of a known ramp of samples, so that the
// sound reader and the slide show's sounds can be tried on a real file.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace od::test {

/// The sample of channel c at frame i in the files writeTestWAV makes.
inline std::int16_t testWAVSample(int i, int c) { return std::int16_t((i * 37 + c * 1000) % 20000 - 10000); }

/// seconds of sound at the rate; dataSizeClaim, when not 0, is written as the data
/// chunk's size in place of the true one.
inline bool writeTestWAV(const std::string& path, double seconds, int rate = 8000, int channels = 1,
                         std::uint32_t dataSizeClaim = 0) {
  const auto frames = static_cast<std::uint32_t>(seconds * rate);
  std::vector<std::int16_t> data;
  for (std::uint32_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) data.push_back(testWAVSample(int(i), c));
  std::ofstream out(path, std::ios::binary);
  const auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  const auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const auto bytes = static_cast<std::uint32_t>(data.size() * 2);
  out.write("RIFF", 4);
  u32(36 + bytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(std::uint16_t(channels));
  u32(std::uint32_t(rate));
  u32(std::uint32_t(rate * channels * 2));
  u16(std::uint16_t(channels * 2));
  u16(16);
  out.write("data", 4);
  u32(dataSizeClaim ? dataSizeClaim : bytes);
  out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(bytes));
  return bool(out);
}

}  // namespace od::test
