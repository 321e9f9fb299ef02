// The DPX and Cineon reader over arbitrary bytes: the header's fields and the decoding of
// every depth, descriptor and packing. Every outcome is fine except a crash, a leak or a
// read or write outside a buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Backend/Formats/TIFFFiles/DPXReader.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = od::fuzz::coreContext();
  auto document = od::ODDocumentData::create(context.get());
  // The file in a buffer of exactly its length, so that any read past it is seen.
  const std::vector<od::UInt8> file(data, data + size);
  od::readDPXImage(context.get(), document.get(), file.data(), od::SInt64(file.size()), "fuzz.dpx", 1);
  context->messageStr.clear();
  return 0;
}
