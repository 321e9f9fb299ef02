// The slide show's shuffle: the same elements in a random order.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace od {

template <class T>
std::vector<T> shuffledArray(const std::vector<T>& elements) {
  static thread_local std::mt19937 random{std::random_device{}()};
  std::vector<T> work = elements, result;
  result.reserve(work.size());
  while (!work.empty()) {
    const std::size_t r = std::uint32_t(random()) % work.size();
    result.push_back(work[r]);
    work.erase(work.begin() + std::ptrdiff_t(r));
  }
  return result;
}

}  // namespace od
