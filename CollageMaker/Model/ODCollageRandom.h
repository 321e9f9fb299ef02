// The one random source of the collage layouts: a 64-bit Mersenne twister behind the two
// interfaces the layouts draw from (uniform doubles in [0, 1) and 32-bit integers). The
// program seeds it from the system's entropy at first use, so each launch arranges new
// collages differently; tests seed it with a fixed value to repeat an arrangement.
#pragma once

#include <cstdint>
#include <mutex>
#include <random>

namespace od {

class ODCollageRandom {
 public:
  /// The process-wide source; seeded from std::random_device when first used.
  static ODCollageRandom& shared();

  /// Starts the sequence again from a fixed seed.
  void seed(std::uint64_t value);
  /// A uniform double in [0, 1).
  double nextUnit();
  /// A uniform 32-bit integer.
  std::uint32_t nextUInt32();
  /// A uniform integer in [0, bound); 0 for a bound of 0.
  std::uint32_t nextBelow(std::uint32_t bound);

 private:
  ODCollageRandom();
  std::mutex mutex_;
  std::mt19937_64 engine_;
};

}  // namespace od
