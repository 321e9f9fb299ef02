// decodeGIFImage over arbitrary bytes: every outcome is fine except a crash, a leak or a
// read or write outside a buffer.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Intake/IntakeTestSupport.h"
#include "Backend/Formats/Raster/GIFReader.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"

namespace {

/// Each image's memory follows its code data, so single images of any size are fuzzed.
/// Films keep a cap: every frame becomes a context of the whole canvas, up to the film's
/// budget, which is legitimate and only measures the machine.
constexpr std::uint64_t kMaxFuzzFilmPixels = 1u << 14;

bool isLargeFilm(const std::uint8_t* data, std::size_t size) {
  int descriptors = 0;
  std::uint64_t largest = 0;
  for (std::size_t at = 0; at + 9 <= size; ++at) {
    if (data[at] != 0x2C) continue;
    ++descriptors;
    const std::uint64_t w = data[at + 5] | data[at + 6] << 8, h = data[at + 7] | data[at + 8] << 8;
    if (w * h > largest) largest = w * h;
  }
  return descriptors > 1 && largest > kMaxFuzzFilmPixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (isLargeFilm(data, size)) return 0;
  static auto context = od::test::makeQuietContext();
  auto document = od::ODDocumentData::create(context.get());
  od::decodeGIFImage(context.get(), document.get(), data, od::SInt64(size), 1, false, 0, 0);
  return 0;
}
