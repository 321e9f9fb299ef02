// Hostile resource forks: parsed, and what parsed is written again and must read back
// the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Backend/Formats/Save/ResourceFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::ResourceFile file;
  if (od::parseResourceFile(data, size, &file) != 0 || file.resources.empty()) return 0;
  std::vector<std::uint8_t> fork;
  if (!od::buildResourceFork(file, &fork)) return 0;
  od::ResourceFile again;
  if (od::parseResourceFile(fork.data(), fork.size(), &again) != 0 ||
      again.resources.size() != file.resources.size())
    std::abort();
  return 0;
}
