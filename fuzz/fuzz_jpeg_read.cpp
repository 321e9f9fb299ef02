// readJPEGImage over arbitrary bytes, at full size and as a preview: every outcome is
// fine except a crash, a leak or a read or write outside a buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Backend/Formats/Intake/IntakeTestSupport.h"
#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"
#include "Backend/Formats/JPEGFiles/JPEGReader.h"
#include "Backend/Formats/Metadata/EXIFServices.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"

namespace {

/// Frames larger than this are legitimate but only measure the machine.
constexpr std::int64_t kMaxFuzzPixels = std::int64_t(1) << 22;

/// The frame size of the data as the reader would see it (the swapped start repaired).
bool fitsThePixelCap(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> copy(data, data + size);
  if (size >= 2 && copy[0] == 0xD8 && copy[1] == 0xFF) std::swap(copy[0], copy[1]);
  int width = 0, height = 0, components = 0;
  if (!od::readJPEGStreamHeader(copy.data(), copy.size(), &width, &height, &components, nullptr)) return true;
  return std::int64_t(width) * height <= kMaxFuzzPixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 0x7FFFFFFF || !fitsThePixelCap(data, size)) return 0;
  static auto context = [] {
    od::installEXIFServices();
    return od::test::makeQuietContext();
  }();
  // The last byte chooses a preview request, so that the reduced scales are fuzzed too.
  const int preview = data[size - 1] % 4;
  auto document = od::ODDocumentData::create(context.get());
  od::readJPEGImage(context.get(), document.get(), data, od::SInt32(size), nullptr, od::FOUR_CHAR_CODE("JPEG"), 0,
                    true, 0, 1, 0, preview != 0, 8 >> preview, 8 >> preview);
  return 0;
}
