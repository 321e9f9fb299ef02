// readBMPImage (and the PhotoLine wrapper) over arbitrary bytes: every outcome is fine
// except a crash, a leak or a read or write outside a buffer. The reader's world is
// bounded by the data that arrived, so headers of any size are fuzzed.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Raster/BMPReader.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = od::fuzz::coreContext();
  auto document = od::ODDocumentData::create(context.get());
  const bool skip = size > 0 && (data[size - 1] & 1);
  if (!od::readPhotoLineBMP(context.get(), document.get(), data, od::SInt64(size), "fuzz.bmp", skip, 1, nullptr))
    od::readBMPImage(context.get(), document.get(), data, od::SInt64(size), "fuzz.bmp", skip, 1, nullptr);
  context->messageStr.clear();
  return 0;
}
