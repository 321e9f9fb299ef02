// readPNMImage over arbitrary bytes: every outcome is fine except a crash, a leak or a
// read outside the data. The world is bounded by the data, so any header is fuzzed.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Codec/PNMCodec.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzReadArgs.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = od::fuzz::coreContext();
  auto document = od::ODDocumentData::create(context.get());
  od::CodecReadArgs args = od::fuzz::readArgsOver(context.get(), document.get(), data, size, "fuzz.pnm");
  od::readPNMImage(args);
  context->messageStr.clear();
  return 0;
}
