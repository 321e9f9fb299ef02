// Image data pasted into a channel, from arbitrary bytes: decoded as PNG or TIFF into a
// bitmap. Any outcome is fine except a crash or an image beyond the paste's pixel cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Backend/Shared/EditingOperations/ClipboardData.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  const std::vector<std::uint8_t> bytes(data, data + size);
  od::CGImageRef image = od::createImageFromPastedData(bytes);
  if (!image) return 0;
  if (std::int64_t(od::CGImageGetWidth(image)) * std::int64_t(od::CGImageGetHeight(image)) >
      od::kMaxPastedImagePixels)
    std::abort();
  od::CGImageRelease(image);
  return 0;
}
