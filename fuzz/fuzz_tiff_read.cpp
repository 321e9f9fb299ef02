// readTIFFImage over arbitrary bytes: every outcome is fine except a crash, a leak or a
// read or write outside a buffer. JBIG strips go through the outside decoder as in the
// program, so that its road (the temporary files, the reading back of its output) is
// fuzzed too.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Backend/Formats/TIFFFiles/TIFFReader.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = od::fuzz::coreContext();
  // The reader may rewrite the bytes it is given (moving a prefixed TIFF down).
  std::vector<std::uint8_t> bytes(data, data + size);
  auto document = od::ODDocumentData::create(context.get());
  od::UInt8 shown = 0;
  od::readTIFFImage(context.get(), document.get(), bytes.data(), od::SInt64(bytes.size()), nullptr, "fuzz.tif", 1,
                    nullptr, false, 0, 0, nullptr, &shown);
  return 0;
}
