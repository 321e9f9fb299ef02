// readABRImage and readPATImage over arbitrary bytes (the first byte chooses the reader
// and the sub-image asked for): every outcome is fine except a crash, a leak or a read
// outside the data.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Photoshop/BrushesAndPatterns.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static auto context = od::fuzz::coreContext();
  auto document = od::ODDocumentData::create(context.get());
  od::SubImageState sub{};
  sub.next = data[0] >> 1;
  od::CodecReadArgs args;
  args.context = context.get();
  args.document = document.get();
  args.bytes = data + 1;
  args.length = od::SInt64(size - 1);
  args.subImageState = &sub;
  if (data[0] & 1) {
    args.fileName = "fuzz.pat";
    od::readPATImage(args);
  } else {
    args.fileName = "fuzz.abr";
    od::readABRImage(args);
  }
  context->messageStr.clear();
  return 0;
}
