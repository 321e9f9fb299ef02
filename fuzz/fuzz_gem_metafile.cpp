// readGEMMetafile over arbitrary bytes, the colour pass and the drawing records: every
// outcome is fine except a crash, a leak or a read outside the data.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Document/GEMMetafile.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = od::fuzz::coreContext();
  auto document = od::ODDocumentData::create(context.get());
  od::readGEMMetafile(context.get(), document.get(), data, od::SInt64(size), "f.gem", 1, nullptr);
  context->messageStr.clear();
  return 0;
}
