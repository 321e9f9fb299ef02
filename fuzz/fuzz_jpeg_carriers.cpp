// The SFW, PWP and Casio QV readers over arbitrary bytes (the first byte picks which):
// the roll's picture list, the start search, the marker mapping, segment lengths and the
// end search, the QV directory and scan lengths, then the rebuilt stream through the
// JPEG decoder. Every outcome is fine
// except a crash, a leak or a read outside the data.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Minor/JPEGCarriers.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzReadArgs.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The EXIF services free what the JPEG reader parses, as in the program.
  static auto context = od::fuzz::coreContext();
  if (size < 1) return 0;
  auto document = od::ODDocumentData::create(context.get());
  if (data[0] % 3 == 2)
    od::readCasioCAMImage(od::fuzz::readArgsOver(context.get(), document.get(), data + 1, size - 1, "fuzz.cam"));
  else if (data[0] % 3 == 1)
    od::readPWPImage(od::fuzz::readArgsOver(context.get(), document.get(), data + 1, size - 1, "fuzz.pwp"));
  else
    od::readSFWImage(od::fuzz::readArgsOver(context.get(), document.get(), data + 1, size - 1, "fuzz.sfw"));
  context->messageStr.clear();
  return 0;
}
