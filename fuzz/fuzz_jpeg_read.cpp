// readJPEGImage over arbitrary bytes, at full size and as a preview: every outcome is
// fine except a crash, a leak or a read or write outside a buffer.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/JPEGFiles/JPEGReader.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Frames of any size are fuzzed: the reader refuses what its budget cannot hold.
  if (size < 2 || size > 0x7FFFFFFF) return 0;
  static auto context = od::fuzz::coreContext();
  // The last byte chooses a preview request, so that the reduced scales are fuzzed too.
  const int preview = data[size - 1] % 4;
  auto document = od::ODDocumentData::create(context.get());
  od::readJPEGImage(context.get(), document.get(), data, od::SInt32(size), nullptr, od::FOUR_CHAR_CODE("JPEG"), 0,
                    true, 0, 1, 0, preview != 0, 8 >> preview, 8 >> preview);
  return 0;
}
