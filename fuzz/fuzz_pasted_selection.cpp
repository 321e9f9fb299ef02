// Pasted selection outlines from arbitrary bytes: the first byte chooses the region
// representation (a keyed archive of a path) or the 32-byte rectangle. Any outcome is
// fine except a crash or an outline whose mask outgrows the region's pixel cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Backend/Shared/EditingOperations/ClipboardData.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  static const std::shared_ptr<od::ODDocumentData> document = [] {
    auto d = od::ODDocumentData::create(nullptr);
    od::setImageDimensions(d.get(), 64, 48);
    return d;
  }();
  if (size == 0) return 0;
  const std::vector<std::uint8_t> bytes(data + 1, data + size);
  const bool asRegion = data[0] & 1;
  auto outline = od::pastedSelectionOutline(asRegion ? &bytes : nullptr, asRegion ? nullptr : &bytes, document.get());
  if (outline) {
    const od::CGSize s = outline->maskSize();
    if (s.width * s.height > double(std::int64_t(1) << 28)) std::abort();
    (void)outline->bounds();
  }
  return 0;
}
