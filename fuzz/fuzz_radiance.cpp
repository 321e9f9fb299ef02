// The Radiance reader over arbitrary bytes: the header, the resolution line, flat,
// repeated and run-length scanlines. Every outcome is fine except a crash, a leak or a
// read outside the data.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Scientific/RadianceHDR.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzReadArgs.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = od::fuzz::coreContext();
  auto document = od::ODDocumentData::create(context.get());
  od::readRadianceHDRImage(od::fuzz::readArgsOver(context.get(), document.get(), data, size, "fuzz.hdr"));
  context->messageStr.clear();
  return 0;
}
