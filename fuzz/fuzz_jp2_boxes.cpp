// JPEG 2000 data of any kind: the JPX codestream search, then the codec glue's decoding
// of the bytes as a JP2 file or a raw codestream (the box walk for the profile, the
// metadata boxes and the resolution, the header's budget, the placement of the
// components), then the reader that chooses a codestream and fills a document. Every
// outcome is fine except a crash, a leak or a read or write outside a buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Backend/Formats/Further/JPEG2000Reader.h"
#include "Backend/Formats/JPEG/JPEG2000Codec.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  const od::SInt64 length = od::SInt64(size);
  const std::vector<od::SInt64> starts = od::findJPXCodestreamStarts(data, length);
  for (const od::SInt64 start : starts)
    if (start < 0 || start + 4 > length) std::abort();

  od::JPEG2000Decoded decoded;
  od::decodeJPEG2000Image(data, length, nullptr, &decoded, nullptr);
  od::releaseJPEG2000Decoded(&decoded);

  // The reader may rewrite its bytes to bring the chosen codestream to the front.
  // The document frees the EXIF record a reader gives it through the EXIF services.
  static auto context = od::fuzz::coreContext();
  auto document = od::ODDocumentData::create(context.get());
  std::vector<od::UInt8> bytes(data, data + size);
  od::readJPEG2000Image(context.get(), document.get(), bytes.data(), length, "fuzz.jpx", 3, nullptr, nullptr);
  context->messageStr.clear();
  return 0;
}
