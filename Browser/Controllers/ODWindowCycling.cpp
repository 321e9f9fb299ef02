/*
 * Steps through the eligible windows as a ring: it numbers them without the others, moves one
 * place and maps the result back to the index in the full list.
 */
#include "Browser/Controllers/ODWindowCycling.h"

#include <algorithm>

namespace od {

std::optional<std::size_t> cycledWindowIndex(const std::vector<bool>& eligible, std::optional<std::size_t> keyWindow,
                                             bool forward) {
  std::vector<std::size_t> numbered;
  std::optional<std::size_t> key;
  for (std::size_t i = 0; i < eligible.size(); ++i) {
    if (!eligible[i]) continue;
    // With eligible {true, false, true} and key window 2, numbered ends as {0, 2} and key is 1;
    // forward then wraps to window 0.
    if (keyWindow && *keyWindow == i) key = numbered.size();
    numbered.push_back(i);
  }
  if (!key) return std::nullopt;
  const std::size_t n = numbered.size();
  const std::size_t target = forward ? (*key + 1 < n ? *key + 1 : 0) : (*key > 0 ? *key - 1 : n - 1);
  return numbered[target];
}

bool windowsToCycleThrough(const std::vector<bool>& eligible) {
  return std::count(eligible.begin(), eligible.end(), true) >= 2;
}

}  // namespace od
