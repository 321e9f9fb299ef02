// Keyed archives of layers and selection regions, and the region pasteboard data,
// decoded from arbitrary bytes: any outcome is fine except a crash, a layer with values
// that are not finite, or a region whose mask exceeds the pixel cap.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Backend/Shared/Editing/ODSelectionRegion.h"
#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  static const bool registered = [] {
    od::ODBitmapLayer::registerArchiveClass();
    od::ODSelectionRegion::registerArchiveClass();
    return true;
  }();
  (void)registered;
  const std::vector<std::uint8_t> bytes(data, data + size);
  auto object = od::KeyedUnarchiver::unarchiveObjectWithData(bytes);
  if (auto layer = std::dynamic_pointer_cast<od::ODBitmapLayerArchive>(object); layer && layer->layer) {
    const od::ODBitmapLayer& l = *layer->layer;
    if (!std::isfinite(l.opacity()) || !std::isfinite(l.angle()) || !std::isfinite(l.scale().width) ||
        !std::isfinite(l.position().x) || !std::isfinite(l.anchorPoint().y))
      std::abort();
  }
  auto check = [](const std::shared_ptr<od::ODSelectionRegion>& region) {
    if (!region) return;
    const od::CGSize s = region->maskSize();
    if (s.width * s.height > double(std::int64_t(1) << 28)) std::abort();
    (void)region->bounds();
  };
  if (auto region = std::dynamic_pointer_cast<od::ODSelectionRegionArchive>(object)) check(region->region);
  od::OSErr error = 0;
  check(od::ODSelectionRegion::initWithPasteboard(&bytes, nullptr, od::CGSize{64, 48}, &error));
  return 0;
}
