// importRawPixelData over arbitrary geometry and bytes: the first eight bytes choose the
// width, height, colour mode, mode, sub mode, byte order, frames and an offset; every
// outcome is fine except a crash, a leak or a read outside the data.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Codec/RawPixelImport.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = od::fuzz::coreContext();
  if (size < 8) return 0;
  od::RawImportParameters p;
  p.width = 1 + (data[0] | (data[1] & 0x3F) << 8);
  p.height = 1 + (data[2] | (data[3] & 0x3F) << 8);
  p.colorMode = data[4] & 1;
  p.mode = (data[4] >> 1) % 11;
  p.subMode = data[5] % 7;
  p.direct16BitMode = data[5] >> 7;
  p.byteOrder = data[6] & 1;
  p.interleaved = (data[6] & 2) != 0;
  p.frames = (data[6] & 4) != 0;
  p.offset = data[7];
  auto document = od::ODDocumentData::create(context.get());
  od::importRawPixelData(context.get(), document.get(), 0x52415720, data + 8, od::SInt64(size - 8), p);
  context->messageStr.clear();
  return 0;
}
