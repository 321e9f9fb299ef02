// The DDS and ACE readers over arbitrary bytes (the first byte picks which): layouts,
// masks, cube faces, block data, plane rows and the capped inflation of compressed ACE
// files. Every outcome is fine except a crash, a leak or a read outside the data or
// the world.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Minor/DDSACE.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzReadArgs.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = od::fuzz::coreContext();
  if (size < 1) return 0;
  auto document = od::ODDocumentData::create(context.get());
  if (data[0] & 1)
    od::readACEImage(od::fuzz::readArgsOver(context.get(), document.get(), data + 1, size - 1, "fuzz.ace"));
  else
    od::readDDSImage(od::fuzz::readArgsOver(context.get(), document.get(), data + 1, size - 1, "fuzz.dds"));
  context->messageStr.clear();
  return 0;
}
