// The IFF readers over arbitrary bytes: ILBM, PBM, HAM and line palettes, ANIM deltas,
// colour cycling, CD-I pictures and Maya tiles. Every outcome is fine except a crash, a
// leak or a read outside the data.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Retro/IFFReader.h"
#include "Backend/Formats/Retro/MayaIFF.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzReadArgs.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = od::fuzz::coreContext();
  auto document = od::ODDocumentData::create(context.get());
  od::CodecReadArgs args = od::fuzz::readArgsOver(context.get(), document.get(), data, size, "fuzz.iff");
  od::readIFFImage(args);
  auto maya = od::ODDocumentData::create(context.get());
  args.document = maya.get();
  od::readMayaIFFImage(args);
  context->messageStr.clear();
  return 0;
}
