// The GEM IMG and XIMG reader over arbitrary bytes: headers, palettes, line opcodes and
// vertical replication at every depth. Every outcome is fine except a crash, a leak or a
// read outside the data.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Retro/GEMImage.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzReadArgs.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = od::fuzz::coreContext();
  auto document = od::ODDocumentData::create(context.get());
  od::readGEMImage(od::fuzz::readArgsOver(context.get(), document.get(), data, size, "fuzz.img"));
  context->messageStr.clear();
  return 0;
}
