// readPICTImage over arbitrary bytes (as a file of type 'PICT', so every header is
// examined), then the same bytes drawn into a small bitmap through the context painter:
// every outcome is fine except a crash, a leak or a read outside the data.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Codec/PICTImage.h"
#include "Backend/Formats/Codec/PICTReader.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzReadArgs.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = od::fuzz::coreContext();
  auto document = od::ODDocumentData::create(context.get());
  od::CodecReadArgs args = od::fuzz::readArgsOver(context.get(), document.get(), data, size, "fuzz.pict");
  args.fileType = od::FOUR_CHAR_CODE("PICT");
  od::readPICTImage(args);
  context->messageStr.clear();
  static const od::CGContextRef bitmap = [] {
    od::CGColorSpaceRef rgb = od::CGColorSpaceCreateDeviceRGB();
    od::CGContextRef c = od::CGBitmapContextCreate(nullptr, 64, 48, 8, 0, rgb, od::kCGImageAlphaNoneSkipFirst);
    od::CGColorSpaceRelease(rgb);
    return c;
  }();
  od::drawPICTDataInContext(bitmap, od::CGRectMake(0, 0, 64, 48), data, od::SInt64(size));
  return 0;
}
