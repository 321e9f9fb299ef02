// What the decoder processes beside the program share with their readers: a reader finds
// its decoder program and reads its answer's numbers; a decoder writes that answer to its
// standard output. Header-only, so that a decoder program links none of the program's
// libraries.
#pragma once

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace od::decoderprocess {

/// Our own helper programs are built with the address sanitizer in the sanitizer build,
/// and a program so built cannot start under an address-space limit (the sanitizer
/// reserves its shadow memory first): there they are held to their processor time alone.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kOwnProgramsSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kOwnProgramsSanitized = true;
#else
inline constexpr bool kOwnProgramsSanitized = false;
#endif
#else
inline constexpr bool kOwnProgramsSanitized = false;
#endif

/// The decoder program: beside the running program (the programs are built and shipped
/// together), else the copy in the build tree this code was built in (the test programs
/// live elsewhere in it). Only absolute places are tried; empty when neither runs.
inline std::string decoderProgramPath(const std::string& name, const std::string& buildTreePath) {
  std::string beside;
  char exe[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    beside.assign(exe, std::size_t(n));
    beside.resize(beside.rfind('/') + 1);
    beside += name;
  }
  for (const std::string& candidate : {beside, buildTreePath})
    if (!candidate.empty() && candidate.front() == '/' && access(candidate.c_str(), X_OK) == 0) return candidate;
  return std::string();
}

/// The little-endian number of `bytes` bytes at p.
inline std::uint64_t loadLE(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

/// Appends v's low `bytes` bytes, least significant first.
template <class Byte>
void putLE(std::vector<Byte>& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(Byte((v >> (8 * i)) & 0xFF));
}

/// Reads standard input to its end into input; false when the read fails.
template <class Byte>
bool readAllInput(std::vector<Byte>& input) {
  Byte chunk[65536];
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    input.insert(input.end(), chunk, chunk + n);
  }
}

/// Writes every byte to standard output; false when the pipe closed or failed.
inline bool writeAll(const void* data, std::size_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (count > 0) {
    const ssize_t n = write(STDOUT_FILENO, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    count -= std::size_t(n);
  }
  return true;
}

}  // namespace od::decoderprocess
