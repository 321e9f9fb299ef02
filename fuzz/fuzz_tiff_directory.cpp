// parseTIFFDirectory over arbitrary bytes, as the reader and as the page tools call it:
// every outcome is fine except a crash, a leak, a hang or a read outside the data.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "Backend/Formats/TIFF/TIFFDirectory.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Eight bytes hold the header; the reader never sees less. Everything else is fuzzed,
  // the transparency mask of tag 37724 too: it is held to what the data can buy.
  if (size < 8) return 0;
  static auto context = od::fuzz::coreContext();
  // An exact copy, so that any read past the end is caught.
  auto bytes = std::make_unique<std::uint8_t[]>(size);
  std::memcpy(bytes.get(), data, size);
  const bool le = data[0] == 'I';
  const od::SInt64 first = le ? od::SInt64(data[4] | data[5] << 8 | data[6] << 16 | std::uint32_t(data[7]) << 24)
                              : od::SInt64(std::uint32_t(data[4]) << 24 | data[5] << 16 | data[6] << 8 | data[7]);
  for (int caller = 0; caller < 2; ++caller) {
    auto document = od::ODDocumentData::create(context.get());
    od::T_TIFFDirRecS dir{};
    od::TIFFIgnoredTags ignored;
    od::TIFFParseFlags flags;
    flags.initialise = true;
    if (caller == 0) {
      flags.followSubDirectories = flags.reportCorrupt = flags.recordUnknown = flags.exifEnabled =
          flags.captionFromDescription = true;
    } else {
      flags.followChain = true;
    }
    od::SInt64 cursor = first, lengthAt = 0, offsetAt = 0;
    od::parseTIFFDirectory(context.get(), bytes.get(), od::SInt64(size), &cursor, le, &dir, document.get(), flags,
                           &ignored, 1, "fuzz.tif", &lengthAt, &offsetAt);
    od::disposeTIFFDirRecord(&dir);
  }
  return 0;
}
