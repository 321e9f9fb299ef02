// The custom patterns archive from arbitrary bytes: any outcome is fine except a crash
// or a restored pattern whose file name could lead out of the pattern folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Backend/Shared/EditingOperations/ODBCustomResourcesManager.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  const std::vector<std::uint8_t> bytes(data, data + size);
  od::ODBCustomResourcesManager::registerArchiveClasses();
  auto archived = od::KeyedUnarchiver::unarchiveObjectOfClass<od::ODBCustomResourcesManager>(bytes);
  if (!archived) return 0;
  for (const auto& pattern : archived->customPatterns())
    if (!pattern || !od::ODCustomPatternImage::isSafeFileName(pattern->fileName())) std::abort();
  return 0;
}
