// readWMFImage over arbitrary bytes, both passes: every outcome is fine except a crash, a
// leak or a read outside the data. The first byte picks the name (plain WMF, EMF) and a
// fit request, so plain, placeable and enhanced files are walked at small sizes.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Document/Metafile.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static auto context = od::fuzz::coreContext();
  auto document = od::ODDocumentData::create(context.get());
  const std::uint8_t choice = data[0];
  od::UInt8 empty = 0;
  od::readWMFImage(context.get(), document.get(), data + 1, od::SInt64(size - 1), (choice & 1) ? "f.emf" : "f.wmf", 1,
                   nullptr, (choice & 2) == 0, 256, 256, &empty);
  context->messageStr.clear();
  return 0;
}
