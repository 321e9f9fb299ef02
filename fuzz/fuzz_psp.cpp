// readPSPImage over arbitrary bytes: every outcome is fine except a crash, a leak or a
// read outside the data.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Raster/PSPReader.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = od::fuzz::coreContext();
  auto document = od::ODDocumentData::create(context.get());
  od::UInt8 failed = 0;
  od::readPSPImage(context.get(), document.get(), data, od::SInt64(size), "fuzz.psp", 1, &failed);
  context->messageStr.clear();
  return 0;
}
