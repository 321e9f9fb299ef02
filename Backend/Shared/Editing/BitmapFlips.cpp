/*
 * Flips bitmaps upside down or left to right in place, by swapping whole rows or the pixels within
 * each row. The image and layer functions pick the contexts: with a selection the pair of
 * half-turn functions works on the edit contexts, otherwise on the bitmaps of every layer in the
 * list, which they also reposition. Contexts taken for an edit go back through the same helper
 * that acquired them. Mirroring ends in one kernel that handles both packed and whole-byte pixels.
 * The remaining functions invert bytes, put two-entry palettes in order, load pixel rows from a
 * handle and blank bitmaps.
 */
#include "Backend/Shared/Editing/BitmapFlips.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/MemoryAlerts.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

using Table = std::array<std::uint8_t, 256>;

// Pixel k, counted from the low bits, moves to slot perByte - 1 - k. With 4 bits 0x1F becomes
// 0xF1, with 2 bits 0x1B becomes 0xE4, with 1 bit 0x01 becomes 0x80. bits must divide 8.
Table makeReversalTable(int bits) {
  Table t{};
  const int perByte = 8 / bits, mask = (1 << bits) - 1;
  for (int i = 0; i < 256; ++i) {
    int out = 0;
    for (int k = 0; k < perByte; ++k) out |= ((i >> (k * bits)) & mask) << ((perByte - 1 - k) * bits);
    t[std::size_t(i)] = std::uint8_t(out);
  }
  return t;
}

// Top and bottom trade places as they are measured from the other edge: at height 100 a slice from
// 10 to 30 comes to lie from 70 to 90, so top stays above bottom.
void mirrorSlicesVertically(T_BildRecS* r, SInt64 height) {
  // The stored count comes from the record, so it is held within the bounds used for SliceArr.
  const int count = std::clamp<int>(r->SliceAnz, 0, kMaxSlices);
  for (int i = 0; i < count; ++i) {
    Rect& f = r->SliceArr[i].FrameRect;
    // The old top is kept because the next line overwrites it before the new bottom is worked out.
    const SInt16 top = f.top;
    f.top = SInt16(height - f.bottom);
    f.bottom = SInt16(height - top);
  }
}

/// Runs the row operation on the edit contexts (the selection when there is one).
template <class Op>
void onEditContexts(ODBContextManager* context, ODDocumentData* document, bool withSlices, Op&& op) {
  CGContextRef image = nullptr, alpha = nullptr;
  SInt64 w = 0, h = 0;
  bool used = false, extracted = false;
  acquireEditContexts(context, document, &image, &alpha, &w, &h, hasSelectionRegion(document), &used, &extracted);
  // Slices belong to the whole picture, so they stay put when the acquisition reports through used
  // that only a part is edited.
  if (!used && withSlices) mirrorSlicesVertically(document->bildPtr(), h);
  op(image);
  // The alpha context gets the same operation as the image, or the two would no longer match pixel
  // for pixel.
  if (alpha) op(alpha);
  releaseEditContexts(document, &image, &alpha, used, extracted, true);
}

}  // namespace

const std::uint8_t* getPixelReversalTable(int code) {
  // Built on the first call and kept for the life of the program, so the returned pointers stay
  // valid and must not be freed.
  static const Table four = makeReversalTable(4), two = makeReversalTable(2), one = makeReversalTable(1);
  switch (code) {
    case 128: return four.data();
    case 129: return two.data();
    case 130: return one.data();
    default: return nullptr;
  }
}

void mirrorPixelRows(std::uint8_t* base, std::size_t rowBytes, std::size_t width, std::size_t height,
                     int bitsPerPixel) {
  // A width of 0 has to leave here: width - 1 further down would wrap to a huge index.
  if (!base || width == 0) return;
  if (bitsPerPixel == 1 || bitsPerPixel == 2 || bitsPerPixel == 4) {
    const std::size_t perByte = std::size_t(8 / bitsPerPixel);
    const std::size_t used = (width + perByte - 1) / perByte;
    // Rows too short for the claimed width are left unchanged rather than written past their end.
    if (used > rowBytes) return;
    const std::uint8_t* table = getPixelReversalTable(bitsPerPixel == 4 ? 128 : bitsPerPixel == 2 ? 129 : 130);
    // Number of padding bits in the last used byte: 5 pixels of 1 bit take one byte and give a
    // shift of 3.
    const unsigned shift = unsigned((used * perByte - width) * std::size_t(bitsPerPixel));
    for (std::size_t y = 0; y < height; ++y) {
      std::uint8_t* row = base + y * rowBytes;
      // Reversing the bytes and then the pixels inside each byte reverses the whole row, padding
      // included. The 5 pixels 10110 with padding 000 become 00001101, and the shift by 3 below
      // makes that 01101000.
      std::reverse(row, row + used);
      for (std::size_t i = 0; i < used; ++i) row[i] = table[row[i]];
      if (shift == 0) continue;
      // The padding pixels of the last byte are now at the front: move the row left.
      for (std::size_t i = 0; i < used; ++i) {
        // Going left to right, row[i + 1] still holds its unshifted value when its high bits are
        // borrowed. The last byte borrows zeros, so its padding bits end up 0.
        const unsigned next = i + 1 < used ? row[i + 1] : 0;
        row[i] = std::uint8_t((unsigned(row[i]) << shift) | (next >> (8 - shift)));
      }
    }
    return;
  }
  // Pixels of whole bytes move as units, which keeps the channel order inside each one. A depth
  // not listed, such as 24, gives 0 and leaves the bitmap as it is.
  const std::size_t bytes = bitsPerPixel == 8 ? 1 : bitsPerPixel == 16 ? 2 : bitsPerPixel == 32 ? 4
                          : bitsPerPixel == 64                         ? 8
                                                                       : 0;
  if (bytes == 0 || width * bytes > rowBytes) return;
  std::uint8_t tmp[8];
  for (std::size_t y = 0; y < height; ++y) {
    std::uint8_t* row = base + y * rowBytes;
    for (std::size_t a = 0, b = width - 1; a < b; ++a, --b) {
      std::memcpy(tmp, row + a * bytes, bytes);
      std::memcpy(row + a * bytes, row + b * bytes, bytes);
      std::memcpy(row + b * bytes, tmp, bytes);
    }
  }
}

void mirrorBitmapRows(CGContextRef bitmap) {
  if (!bitmap) return;
  mirrorPixelRows(static_cast<std::uint8_t*>(CGBitmapContextGetData(bitmap)), CGBitmapContextGetBytesPerRow(bitmap),
                  CGBitmapContextGetWidth(bitmap), CGBitmapContextGetHeight(bitmap),
                  int(CGBitmapContextGetBitsPerPixel(bitmap)));
}

void flipBitmapVertically(ODBContextManager* context, CGContextRef bitmap, SInt32 alertKind) {
  // Null is accepted so that the loop over the layers can pass image and alpha contexts without
  // testing them.
  if (!bitmap) return;
  const std::size_t rb = CGBitmapContextGetBytesPerRow(bitmap), h = CGBitmapContextGetHeight(bitmap);
  void* buffer = nullptr;
  if (!allocateBlockWithAlert(context, &buffer, rb, 0, alertKind)) return;
  auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(bitmap));
  // Rows are swapped in pairs from the outside in, padding included; with an odd height the middle
  // row stays where it is.
  for (std::size_t i = 0; i < h / 2; ++i) {
    std::uint8_t* a = base + i * rb;
    std::uint8_t* b = base + (h - 1 - i) * rb;
    std::memcpy(buffer, a, rb);
    std::memcpy(a, b, rb);
    std::memcpy(b, buffer, rb);
  }
  freeSizedBlockRaw(&buffer);
}

void flipImageVertically(ODBContextManager* context, ODDocumentData* document, bool markChanged, SInt32 alertKind) {
  if (!document) return;
  onEditContexts(context, document, true, [&](CGContextRef c) { flipBitmapVertically(context, c, alertKind); });
  if (markChanged) markDocumentChanged(document);
}

void flipImageHorizontally(ODBContextManager* context, ODDocumentData* document, bool markChanged) {
  if (!document) return;
  onEditContexts(context, document, false, [](CGContextRef c) { mirrorBitmapRows(c); });
  if (markChanged) markDocumentChanged(document);
}

// Without a selection this half flips each layer's rows but moves the layer sideways, while its
// partner mirrors columns and moves the layer up or down. Pixels and positions therefore agree
// only after both have run.
void flipRowsForHalfTurn(ODBContextManager* context, ODDocumentData* document, bool markChanged, SInt32 alertKind) {
  if (!document) return;
  if (hasSelectionRegion(document)) {
    onEditContexts(context, document, false, [&](CGContextRef c) { flipBitmapVertically(context, c, alertKind); });
  } else {
    T_BildRecS* r = document->bildPtr();
    mirrorSlicesVertically(r, r->Hoehe);
    for (const auto& layer : *getLayerList(document)) {
      flipBitmapVertically(context, layer->imageContext(), alertKind);
      flipBitmapVertically(context, layer->imageAlphaContext(), alertKind);
      const CGRect f = layer->frame();
      // The distance to the right edge becomes the distance to the left one: in a picture 100
      // wide, a layer from 10 to 30 moves to x = 70. The y position is left to the other half.
      layer->setPosition(CGPointMake(double(r->Breite) - CGRectGetMaxX(f), f.origin.y));
    }
  }
  if (markChanged) markDocumentChanged(document);
}

void mirrorColumnsForHalfTurn(ODBContextManager* context, ODDocumentData* document, bool markChanged) {
  if (!document) return;
  if (hasSelectionRegion(document)) {
    onEditContexts(context, document, false, [](CGContextRef c) { mirrorBitmapRows(c); });
  } else {
    const T_BildRecS* r = document->bildPtr();
    for (const auto& layer : *getLayerList(document)) {
      mirrorBitmapRows(layer->imageContext());
      mirrorBitmapRows(layer->imageAlphaContext());
      const CGRect f = layer->frame();
      // The matching vertical move; x was already settled by the first half.
      layer->setPosition(CGPointMake(f.origin.x, double(r->Hoehe) - CGRectGetMaxY(f)));
    }
  }
  if (markChanged) markDocumentChanged(document);
}

// ---- Small helpers ----------------------------------------------------------------------------

void invertBytes(void* buffer, SInt32 length) {
  if (!buffer || length <= 0) return;
  auto* p = static_cast<std::uint8_t*>(buffer);
  for (SInt32 i = 0; i < length; ++i) p[i] = std::uint8_t(~p[i]);
}

void invertGrayContext(CGContextRef context) {
  if (!context) return;
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(context);
  if (bpp != 8 && bpp != 16) return;
  auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(context));
  // Counts full rows, so padding bytes are inverted along with the pixels.
  const std::size_t n = CGBitmapContextGetBytesPerRow(context) * CGBitmapContextGetHeight(context);
  // NOT of each 16-bit word is NOT of each of its bytes.
  for (std::size_t i = 0; i < n; ++i) p[i] = std::uint8_t(~p[i]);
}

bool normalizeBilevelPalette(SInt32 depth, RGBColor* palette) {
  if (depth != 1 || !palette) return false;
  // Only the high byte of each 16-bit component counts, so 0x00FF still passes as black.
  auto isBlack = [](const RGBColor& c) { return (c.red >> 8) == 0 && (c.green >> 8) == 0 && (c.blue >> 8) == 0; };
  auto isWhite = [](const RGBColor& c) {
    return (c.red >> 8) == 255 && (c.green >> 8) == 255 && (c.blue >> 8) == 255;
  };
  bool swapped = false;
  if (isBlack(palette[0]) && isWhite(palette[1])) {
    std::swap(palette[0], palette[1]);
    swapped = true;
  }
  const RGBColor white{255 * 257, 255 * 257, 255 * 257}, black{0, 0, 0};
  // Entry 0 decides: white and red become white and black with a result of false, since nothing
  // was exchanged. If entry 0 is neither black nor white, the palette stays as it came.
  if (isBlack(palette[0]))
    palette[1] = white;
  else if (isWhite(palette[0]))
    palette[1] = black;
  return swapped;
}

int loadODGWorldFromHandle(ODBContextManager* context, ODGWorld** world, SInt64 width, SInt64 height, SInt64 depth,
                           Handle* pixels, SInt64 sourceRowBytes) {
  if (!world || !pixels || !*pixels) return paramErr;
  // Never read past the handle, whatever the row geometry claims.
  const SInt64 available = SInt64(GetHandleSize(*pixels));
  int err = noErr;
  // Dividing the handle size avoids the overflow that height * sourceRowBytes could cause. A
  // handle of 1000 bytes with 10 rows allows at most 100 bytes per row; the test for height > 0
  // keeps the division from meeting 0.
  if (height < 0 || sourceRowBytes < 0 || (height > 0 && sourceRowBytes > available / height)) err = paramErr;
  if (err == noErr) err = createODGWorldFromRows(world, width, height, depth, nullptr, **pixels, sourceRowBytes);
  if (err != noErr) {
    reportFileError(context, OSErr(err), "", 0);
    return err;
  }
  // Reached only once the world exists; before this point the handle must survive for the caller.
  freeHandleAndClearRef(pixels);
  return noErr;
}

void clearContextToWhite(CGContextRef context) {
  if (!context) return;
  const CGRect all = ODQGetBitmapContextBounds(context);
  // Saving the state keeps the white fill colour from leaking into the caller's later drawing.
  CGContextSaveGState(context);
  CGContextSetGrayFillColor(context, 1, 1);
  CGContextFillRect(context, all);
  if (ODQHasBitmapContextAlpha(context)) CGContextClearRect(context, all);
  CGContextRestoreGState(context);
}

void eraseODGWorldToWhite(ODGWorld* world) {
  if (!world || !world->pixels || world->rowBytes <= 0 || world->height <= 0) return;
  const std::size_t n = std::size_t(world->rowBytes) * std::size_t(world->height);
  if (world->bitsPerPixel == 32) {
    // The bound i + 3 < n keeps the four writes inside the buffer even if its size is no multiple
    // of 4.
    for (std::size_t i = 0; i + 3 < n; i += 4) {
      world->pixels[i] = 0;
      world->pixels[i + 1] = world->pixels[i + 2] = world->pixels[i + 3] = 255;
    }
  } else {
    std::memset(world->pixels, 255, n);
  }
}

}  // namespace od
