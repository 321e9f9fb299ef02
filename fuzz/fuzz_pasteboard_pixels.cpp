// readPixelBufferData over arbitrary pixel bytes, row-byte data and sizes taken from
// the input: every outcome is fine except a crash, a leak or a read outside the data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Backend/Formats/Codec/PasteboardImport.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  static auto context = od::fuzz::coreContext();
  auto document = od::ODDocumentData::create(context.get());
  const double width = data[0] | data[1] << 8, height = data[2] | data[3] << 8;
  const std::vector<od::UInt8> rowBytes(data + 4, data + 8);
  const std::vector<od::UInt8> pixels(data + 8, data + size);
  od::readPixelBufferData(context.get(), document.get(), pixels, size & 1 ? rowBytes : std::vector<od::UInt8>(),
                          false, od::CGRectMake(0, 0, width, height));
  return 0;
}
