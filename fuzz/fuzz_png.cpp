// readPNGImage over arbitrary bytes: every outcome is fine except a crash, a leak or a
// read or write outside a buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "Backend/Formats/Intake/IntakeTestSupport.h"
#include "Backend/Formats/Raster/PNGReader.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"

namespace {

/// The reader's memory follows the image data that arrived, so headers of any size the
/// reader accepts are fuzzed. Only animated files keep a cap: each frame of their film
/// is a context of the whole canvas, up to the film's budget, which is legitimate and
/// only measures the machine.
constexpr std::uint64_t kMaxFuzzFilmPixels = 1u << 16;

bool isLargeAnimation(const std::uint8_t* data, std::size_t size) {
  const auto has = [&](const char* type) {
    for (std::size_t at = 0; at + 4 <= size; ++at)
      if (std::memcmp(data + at, type, 4) == 0) return true;
    return false;
  };
  if (!has("acTL")) return false;
  // Any IHDR or JHDR counts (the reader takes the last one it meets).
  for (std::size_t at = 0; at + 12 <= size; ++at) {
    if ((data[at] != 'I' && data[at] != 'J') || std::memcmp(data + at + 1, "HDR", 3) != 0) continue;
    const auto be32 = [&](std::size_t p) {
      return std::uint64_t(data[p]) << 24 | std::uint64_t(data[p + 1]) << 16 | std::uint64_t(data[p + 2]) << 8 |
             data[p + 3];
    };
    if (be32(at + 4) * be32(at + 8) > kMaxFuzzFilmPixels) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x7FFFFFFF || isLargeAnimation(data, size)) return 0;
  static auto context = od::test::makeQuietContext();
  auto document = od::ODDocumentData::create(context.get());
  od::readPNGImage(context.get(), document.get(), data, od::SInt32(size), "fuzz.png", 1, nullptr, nullptr);
  return 0;
}
