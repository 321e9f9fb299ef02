// readHPGLImage over arbitrary bytes: the command stream, the measuring pass, the PCL
// escapes and the drawing pass; every outcome is fine except a crash, a leak or a read
// outside the data.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Document/HPGLReader.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = od::fuzz::coreContext();
  auto document = od::ODDocumentData::create(context.get());
  od::readHPGLImage(context.get(), document.get(), data, od::SInt64(size), 1, "f.plt", false, nullptr, nullptr);
  context->messageStr.clear();
  return 0;
}
