// decodeGIFImage over arbitrary bytes: every outcome is fine except a crash, a leak or a
// read or write outside a buffer. Images and films of any size are fuzzed: the reader holds
// them to its budget under the program's own memory ceiling.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Raster/GIFReader.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = od::fuzz::coreContext();
  auto document = od::ODDocumentData::create(context.get());
  od::decodeGIFImage(context.get(), document.get(), data, od::SInt64(size), 1, false, 0, 0);
  return 0;
}
