#include "Backend/Formats/Codec/RawPixelImport.h"

#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {

bool importRawPixelData(ODBContextManager*, ODDocumentData* document, OSType fileType, const UInt8* data,
                        SInt64 length, SInt64 width, SInt64 height, SInt32 layout, SInt32 sampleKind,
                        SInt32 byteOrder, SInt64 offset) {
  if (!document || !data || layout != kRawLayoutGray || sampleKind != kRawSamplesUnsigned16) return false;
  if (width < 1 || height < 1 || offset < 0 || offset > length) return false;
  // The samples must be there, and the picture within what one picture may take,
  // before anything is allocated.
  const SInt64 bytes = pictureBytesWithinBudget(width, height, 16, readerMemoryCeiling());
  if (bytes < 0 || width * 2 > (length - offset) / height) return false;
  CGPtr<CGContext> grey(ODQCreateGrayBitmapContext(std::size_t(width), std::size_t(height), 16));
  if (!grey) return false;
  const UInt8* sample = data + offset;
  auto* base = static_cast<UInt8*>(CGBitmapContextGetData(grey.get()));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(grey.get());
  const bool little = byteOrder == kRawByteOrderLittleEndian;
  for (SInt64 y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<UInt16*>(base + std::size_t(y) * rowBytes);
    for (SInt64 x = 0; x < width; ++x, sample += 2)
      row[x] = little ? UInt16(sample[0] | sample[1] << 8) : UInt16(sample[0] << 8 | sample[1]);
  }
  setCurrentImageContext(document, grey.get());
  setImageDimensions(document, width, height);
  T_BildRecS* r = document->bildPtr();
  r->BitsProPixel = 16;
  r->Format = fileType;
  fillGrayPalette(r->Palette, 8, false);
  return true;
}

}  // namespace od
