// WebP data of any kind through the decoder and the walk of the extended container's
// chunks (profile, XMP, EXIF, alpha flag), then the reader that fills a document (an
// animation through libwebp's animation decoder into a film). Every
// outcome is fine except a crash, a leak or a read outside the data.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Further/WebPFiles.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  od::WebPDecoded decoded;
  od::decodeWebPData(data, od::SInt64(size), &decoded);
  od::releaseWebPDecoded(&decoded);

  // The document frees the EXIF record a reader gives it through the EXIF services.
  static auto context = od::fuzz::coreContext();
  auto document = od::ODDocumentData::create(context.get());
  od::readWebPImage(context.get(), document.get(), data, od::SInt64(size), "fuzz.webp", 3);
  context->messageStr.clear();
  return 0;
}
