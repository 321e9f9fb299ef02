// The direct decoding of a Photoshop EPS file's "%ImageData:" samples and the comment
// blocks around them, and the DOS EPS header's preview section, over arbitrary bytes:
// every outcome is fine except a crash, a leak, a read outside the data or a picture the
// few bytes could not have paid for.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Backend/Formats/Document/PostScriptReader.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = od::fuzz::coreContext();
  const auto length = od::SInt64(size);
  od::SInt64 offset = 0, previewLength = 0;
  if (od::findDOSEPSPreview(data, length, &offset, &previewLength) &&
      (offset < 0 || previewLength < 0 || offset + previewLength > length))
    __builtin_trap();
  std::vector<od::UInt8> block;
  od::SInt64 cursor = 0;
  od::extractHexCommentBlock(data, &cursor, "%BeginPhotoshop:", "%EndPhotoshop", &block, length);
  for (const bool commit : {true, false}) {
    auto document = od::ODDocumentData::create(context.get());
    od::decodePhotoshopImageData(context.get(), document.get(), data, length, "fuzz.eps", 1, nullptr, commit);
  }
  context->messageStr.clear();
  return 0;
}
