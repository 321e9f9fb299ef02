/*
 * Draws and reseeds advance or reset one engine under one mutex, so repeating a sequence takes the
 * same seed and the same order of calls.
 */
#include "CollageMaker/Model/ODCollageRandom.h"

namespace od {

ODCollageRandom& ODCollageRandom::shared() {
  static ODCollageRandom source;
  return source;
}

ODCollageRandom::ODCollageRandom() {
  std::random_device device;
  // Held as 64 bits because shifting a 32-bit value by 32 would be undefined.
  const std::uint64_t high = device(), low = device();
  engine_.seed((high << 32) ^ low);
}

void ODCollageRandom::seed(std::uint64_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  engine_.seed(value);
}

double ODCollageRandom::nextUnit() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The top 53 bits as a fraction: exactly representable, never 1.
  return double(engine_() >> 11) * (1.0 / 9007199254740992.0);
}

std::uint32_t ODCollageRandom::nextUInt32() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::uint32_t(engine_() >> 32);
}

std::uint32_t ODCollageRandom::nextBelow(std::uint32_t bound) {
  // Otherwise bound - 1 would wrap to 4294967295; returning here also leaves the sequence
  // unadvanced.
  if (bound == 0) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  std::uniform_int_distribution<std::uint32_t> pick(0, bound - 1);
  return pick(engine_);
}

}  // namespace od
