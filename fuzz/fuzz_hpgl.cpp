// readHPGLImage over arbitrary bytes: the command stream, the measuring pass, the PCL
// escapes and the drawing pass; every outcome is fine except a crash, a leak or a read
// outside the data.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Document/HPGLReader.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The page's pixels are what each input costs: at the default 300 ppi a page is about
  // nine million pixels drawn, split into colour and alpha and unpremultiplied, a few
  // inputs a second. At 36 ppi the same commands, measuring pass and size clamps run
  // over 1/70 of the pixels (a large extent still reaches the 8,000-pixel clamp).
  static auto context = [] {
    auto c = od::fuzz::coreContext();
    if (od::ODUserDefaultsStore* d = c->stdUserDefaults()) d->setDouble(36, "ODOpenFormatsHPGLResolution");
    return c;
  }();
  auto document = od::ODDocumentData::create(context.get());
  od::readHPGLImage(context.get(), document.get(), data, od::SInt64(size), 1, "f.plt", false, nullptr, nullptr);
  context->messageStr.clear();
  return 0;
}
