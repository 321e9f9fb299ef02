// The Softimage PIC and RLA readers over arbitrary bytes (the first byte picks which):
// packets and mixed runs, scanline offset tables and channel runs. Every outcome is fine
// except a crash, a leak or a read outside the data or the world.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Minor/Softimage.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzReadArgs.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = od::fuzz::coreContext();
  if (size < 1) return 0;
  auto document = od::ODDocumentData::create(context.get());
  if (data[0] & 1)
    od::readRLAImage(od::fuzz::readArgsOver(context.get(), document.get(), data + 1, size - 1, "fuzz.rla"));
  else
    od::readSoftimagePICImage(od::fuzz::readArgsOver(context.get(), document.get(), data + 1, size - 1, "fuzz.pic"));
  context->messageStr.clear();
  return 0;
}
