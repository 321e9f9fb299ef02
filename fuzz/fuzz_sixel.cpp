// The SIXEL reader over arbitrary bytes: introducers, numbers, colour definitions,
// raster attributes, repeats and bands. Every outcome is fine except a crash, a leak or
// a read or write outside the data or the pixel buffer.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Minor/SIXEL.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzReadArgs.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = od::fuzz::coreContext();
  auto document = od::ODDocumentData::create(context.get());
  od::readSIXELImage(od::fuzz::readArgsOver(context.get(), document.get(), data, size, "fuzz.six"));
  context->messageStr.clear();
  return 0;
}
