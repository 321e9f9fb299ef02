#pragma once
// What the tests that feed the real program hostile files build them with: byte
// writers for the formats' fields, and whether the program runs under the sanitizers
// (it then starts several times slower and cannot take an address-space limit).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "tests/SanitizerBuild.h"

namespace od::hostileinput {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::int64_t kMiB = std::int64_t(1) << 20;
#if OD_TESTS_UNDER_SANITIZER
// The instrumented program starts several times slower, and its shadow and allocator add
// to every allocation: a run's time and peak bounds grow by as much, the files stay the same.
inline constexpr double kSlowdown = 6;
inline constexpr std::int64_t kPeakBound = 300 * kMiB * 5 / 4 + 200 * kMiB;
#else
inline constexpr double kSlowdown = 1;
inline constexpr std::int64_t kPeakBound = 300 * kMiB;
#endif

inline void append(Bytes& b, std::string_view s) { b.insert(b.end(), s.begin(), s.end()); }
inline void put16be(Bytes& b, unsigned v) { b.insert(b.end(), {std::uint8_t(v >> 8), std::uint8_t(v)}); }
inline void put32be(Bytes& b, std::uint32_t v) {
  put16be(b, v >> 16);
  put16be(b, v & 0xFFFF);
}
inline void put16le(Bytes& b, unsigned v) { b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); }
inline void put32le(Bytes& b, std::uint32_t v) {
  put16le(b, v & 0xFFFF);
  put16le(b, v >> 16);
}

}  // namespace od::hostileinput
