// readBMPImage (and the PhotoLine wrapper) over arbitrary bytes: every outcome is fine
// except a crash, a leak or a read or write outside a buffer. The reader's world is
// bounded by the data that arrived, so headers of any size are fuzzed.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Raster/BMPReader.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "fuzz/FuzzSupport.h"

// A header of any size buys up to 64 MB of picture from a few bytes (a run-length bitmap
// that ends at once is a whole black picture, which the reader must make): clearing such
// a world and turning it into the layer took 1.6 s an input under the sanitizers, and a
// run kept to 5 inputs a second once it had found them. Here the pictures are held to
// 4 MB, which every road of the reader still reaches; a reader that allocated past its
// budget would still meet libFuzzer's allocation limit.
constexpr od::SInt64 kFuzzReaderCeiling = od::SInt64(4) << 20;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = [] {
    auto started = od::fuzz::coreContext();
    od::setReaderMemoryCeiling(kFuzzReaderCeiling);
    return started;
  }();
  auto document = od::ODDocumentData::create(context.get());
  const bool skip = size > 0 && (data[size - 1] & 1);
  if (!od::readPhotoLineBMP(context.get(), document.get(), data, od::SInt64(size), "fuzz.bmp", skip, 1, nullptr))
    od::readBMPImage(context.get(), document.get(), data, od::SInt64(size), "fuzz.bmp", skip, 1, nullptr);
  context->messageStr.clear();
  return 0;
}
