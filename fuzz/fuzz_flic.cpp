// The FLI, FLC and FLH reader and its chunk decoders over arbitrary bytes: frame tables,
// palettes, byte and word deltas, runs and copies. Every outcome is fine except a crash,
// a leak or a read or write outside the data, the frame buffer or the palette.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Retro/FLIC.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "fuzz/FuzzReadArgs.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = od::fuzz::coreContext();
  if (size < 1) return 0;
  context->paramPtr()->encodingFLH = data[0] % 4;
  auto document = od::ODDocumentData::create(context.get());
  od::readFLIAnimation(od::fuzz::readArgsOver(context.get(), document.get(), data + 1, size - 1, "fuzz.fli"));
  context->messageStr.clear();
  return 0;
}
