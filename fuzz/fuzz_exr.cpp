// readEXRImage over arbitrary bytes: OpenEXR pictures through the platform image reader
// into the document. Every outcome is fine except a crash, a leak or a read or write
// outside a buffer; OpenEXR's exceptions become the reader's error.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Scientific/EXRReader.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzReadArgs.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = od::fuzz::coreContext();
  auto document = od::ODDocumentData::create(context.get());
  od::readEXRImage(od::fuzz::readArgsOver(context.get(), document.get(), data, size, "fuzz.exr"));
  context->messageStr.clear();
  return 0;
}
