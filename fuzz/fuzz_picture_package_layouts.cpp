// Picture package layouts from outside: the layouts file's JSON and a preset's keyed
// archive (the first byte picks which). Every outcome is fine except a crash, a leak or
// a read outside the data; a preset that reads is a usable layout.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "CollageMaker/PicturePackage/ODPicturePackageLibrary.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  if (size == 0) return 0;
  if (data[0] & 1) {
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    for (const od::ODPicturePackageLayoutPtr& layout : od::packageLayoutsFromJSON(text))
      if (layout->zoneList().size() > od::ODPicturePackageLayout::kMaximumZones) std::abort();
  } else {
    const std::vector<std::uint8_t> bytes(data + 1, data + size);
    if (od::ODPicturePackageLayoutPtr layout = od::ODPicturePackageLayout::layoutFromArchive(bytes)) {
      if (!layout->isUsable()) std::abort();
      (void)layout->archive();
    }
  }
  return 0;
}
