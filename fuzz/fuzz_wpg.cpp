// libwpg's parse of WPG 1 and 2 played by our painter over arbitrary bytes, as the WPG
// decoder process runs them, the embedded bitmaps through our readers; every outcome is
// fine except a crash, a leak or a read outside the data.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Document/WPGDecoder/WPGPainter.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = od::fuzz::coreContext();
  od::CGContextRef drawn = nullptr;
  od::parseWPGWithPainter(data, od::SInt64(size), 72, &drawn, context.get());
  if (drawn) od::CGContextRelease(drawn);
  context->messageStr.clear();
  return 0;
}
