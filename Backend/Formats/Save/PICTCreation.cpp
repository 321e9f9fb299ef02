/*
 * Serialises a bitmap front to back into a big-endian byte vector: size word, frame, header, clip
 * region, pixel map, packed rows, end opcode. createPICTHandleFromDocument picks the context, lets
 * createPICTDataFromContext encode it and copies the bytes into a Handle. The order of the put
 * calls is the format itself, so none may be moved or dropped. The row code relies on the limits
 * in canEncodePICT for its 16-bit counts.
 */
#include "Backend/Formats/Save/PICTCreation.h"

#include <cstring>

#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/StringLists/BackendLog.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

namespace {

using ContextPtr = CGPtr<CGContext>;

void put16(std::vector<UInt8>& v, UInt32 x) {
  v.push_back(UInt8(x >> 8));
  v.push_back(UInt8(x));
}
void pictPut32(std::vector<UInt8>& v, UInt32 x) {
  put16(v, x >> 16);
  put16(v, x & 0xFFFF);
}
// Rectangles are stored as top, left, bottom, right, so the height goes out before the width.
void putRect(std::vector<UInt8>& v, UInt32 width, UInt32 height) {
  put16(v, 0);
  put16(v, 0);
  put16(v, height);
  put16(v, width);
}
// 16.16 fixed point: 72 becomes 0x00480000. Zero and negative resolutions fall back to 72.
UInt32 fixedResolution(SInt32 dpi) { return UInt32(dpi > 0 ? dpi : 72) << 16; }

}  // namespace

// The widest picture accepted is 4095 pixels (16,380 bytes a row); 4096 would give 16,384. The
// product is tested last, when width is known to be small, so it cannot overflow.
bool canEncodePICT(std::size_t width, std::size_t height) {
  return width > 0 && height > 0 && width <= 65535 && height <= 65535 && width * 4 < 16381;
}

bool createPICTDataFromContext(CGContextRef context, SInt32 xdpi, SInt32 ydpi, std::vector<UInt8>* out,
                               bool withFileHeader) {
  if (!context) return false;
  const std::size_t w = CGBitmapContextGetWidth(context), h = CGBitmapContextGetHeight(context);
  if (!canEncodePICT(w, h)) return false;
  // Every kind of context is drawn into xRGB first: one pixel layout to pack.
  ContextPtr rgb(ODQCreateXRGBBitmapContext(w, h));
  if (!rgb) return false;
  const CGRect whole = CGRectMake(0, 0, CGFloat(w), CGFloat(h));
  ODQCopyContextRect(context, rgb.get(), nullptr, whole, whole);
  const UInt8* pixels = static_cast<const UInt8*>(CGBitmapContextGetData(rgb.get()));
  const std::size_t sourceRowBytes = CGBitmapContextGetBytesPerRow(rgb.get());
  const UInt32 rowBytes = UInt32(w * 4);

  std::vector<UInt8>& v = *out;
  // assign drops what the vector held, while the early returns above leave it untouched. start
  // marks the picture's first byte, so size and padding are counted without the file header.
  v.assign(withFileHeader ? 512 : 0, 0);
  const std::size_t start = v.size();
  put16(v, 0);  // size, filled in at the end
  putRect(v, UInt32(w), UInt32(h));
  put16(v, 0x0011);
  put16(v, 0x02FF);
  put16(v, 0x0C00);  // extended version 2 header
  put16(v, 0xFFFE);
  put16(v, 0);
  pictPut32(v, fixedResolution(xdpi));
  pictPut32(v, fixedResolution(ydpi));
  putRect(v, UInt32(w), UInt32(h));
  pictPut32(v, 0);
  put16(v, 0x0001);  // clip region: the frame
  put16(v, 10);
  putRect(v, UInt32(w), UInt32(h));
  put16(v, 0x009A);  // DirectBitsRect
  pictPut32(v, 0x000000FF);
  put16(v, 0x8000 | rowBytes);
  putRect(v, UInt32(w), UInt32(h));
  put16(v, 0);                       // pmVersion
  // Must agree with the row loop below, which makes the same test; only a picture one pixel wide
  // (4 bytes a row) takes the unpacked form.
  put16(v, rowBytes < 8 ? 2 : 4);    // pad byte removed, or packed by component
  pictPut32(v, 0);                       // packSize
  pictPut32(v, fixedResolution(xdpi));
  pictPut32(v, fixedResolution(ydpi));
  put16(v, 16);                      // direct pixels
  put16(v, 32);
  put16(v, 3);
  put16(v, 8);
  pictPut32(v, 0);
  pictPut32(v, 0);
  pictPut32(v, 0);
  putRect(v, UInt32(w), UInt32(h));  // source
  putRect(v, UInt32(w), UInt32(h));  // destination
  put16(v, 64);                      // transfer mode: dither copy

  // PackBits adds at most one flag byte per 128 literal bytes: for w = 100 the buffer is 300 + 3 +
  // 16 = 319 bytes.
  std::vector<UInt8> planes(w * 3), packed(w * 3 + (w * 3 + 127) / 128 + 16);
  for (std::size_t y = 0; y < h; ++y) {
    const UInt8* row = pixels + y * sourceRowBytes;
    if (rowBytes < 8) {
      // Rows too short to pack: red, green and blue of each pixel.
      for (std::size_t x = 0; x < w; ++x) v.insert(v.end(), row + 4 * x + 1, row + 4 * x + 4);
      continue;
    }
    // Byte 0 of each pixel is the unused one and is skipped; the other three go into consecutive
    // planes of w bytes each.
    for (std::size_t x = 0; x < w; ++x) {
      planes[x] = row[x * 4 + 1];
      planes[w + x] = row[x * 4 + 2];
      planes[2 * w + x] = row[x * 4 + 3];
    }
    const UInt8* source = planes.data();
    UInt8* destination = packed.data();
    // Rows are below 16,381 bytes, so a whole row fits one call.
    ODQCompressPackBitsBytes(&source, &destination, std::int16_t(w * 3));
    const std::size_t count = std::size_t(destination - packed.data());
    // The width of the count follows from rowBytes, not from the count. 62 pixels give 248 and one
    // byte, enough for the worst case of 186 + 2; 63 pixels give 252 and two bytes.
    if (rowBytes > 250) put16(v, UInt32(count));
    else v.push_back(UInt8(count));
    v.insert(v.end(), packed.data(), destination);
  }
  // Opcodes of a version 2 picture start on even offsets, and packed rows can end on an odd one.
  if ((v.size() - start) & 1) v.push_back(0);
  put16(v, 0x00FF);
  // Only the low 16 bits fit: a picture of 0x12345 bytes stores 0x2345.
  v[start] = UInt8((v.size() - start) >> 8);
  v[start + 1] = UInt8(v.size() - start);
  return true;
}

void showPICTWidthAlert() {
  runOnMainThreadSync([] {
    showStandardAlert(
        getLocalizedString("Sorry, the PICT creation failed because the width exceeds the limit of 4000 pixels."),
        getLocalizedString(""), getLocalizedString("OK"), "", "");
  });
}

Handle createPICTHandleFromDocument(ODBContextManager* /*context*/, ODDocumentData* document, bool useSelection,
                                    bool showAlert) {
  if (!document) return nullptr;
  // A request for the selection falls back to the current image when there is no selection
  // context.
  CGContextRef pixels = useSelection && getSelectionContext(document) ? getSelectionContext(document)
                                                                       : getCurrentImageContext(document);
  const T_BildRecS* r = document->bildPtr();
  std::vector<UInt8> data;
  if (!createPICTDataFromContext(pixels, SInt32(r->Xdpi), SInt32(r->Ydpi), &data)) {
    if (showAlert) showPICTWidthAlert();
    return nullptr;
  }
  Handle handle = NewHandle(Size(data.size()));
  if (!handle) return nullptr;
  HLock(handle);
  std::memcpy(*handle, data.data(), data.size());
  return handle;
}

}  // namespace od
