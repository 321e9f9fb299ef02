// readWPGImage over arbitrary bytes: libwpg's parse of WPG 1 and 2 played by our painter,
// the embedded bitmaps through our readers; every outcome is fine except a crash, a leak
// or a read outside the data.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Document/WPGReader.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = od::fuzz::coreContext();
  auto document = od::ODDocumentData::create(context.get());
  od::readWPGImage(context.get(), document.get(), data, od::SInt64(size), "f.wpg", 1);
  context->messageStr.clear();
  return 0;
}
