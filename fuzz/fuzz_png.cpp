// readPNGImage over arbitrary bytes: every outcome is fine except a crash, a leak or a
// read or write outside a buffer.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Raster/PNGReader.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Images and animations of any size are fuzzed: the reader holds a picture to its
  // budget and a film to the memory ceiling.
  if (size > 0x7FFFFFFF) return 0;
  static auto context = od::fuzz::coreContext();
  auto document = od::ODDocumentData::create(context.get());
  od::readPNGImage(context.get(), document.get(), data, od::SInt32(size), "fuzz.png", 1, nullptr, nullptr);
  return 0;
}
