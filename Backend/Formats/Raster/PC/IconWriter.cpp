/*
 * Builds Windows icons, cursors and TRS-80 screens completely in memory and hands the finished
 * bytes to codecWriteFile. An icon file is a 6-byte header, a 16-byte directory entry for each
 * image and then the images. The entries state lengths and offsets before the images are appended,
 * so iconImageBytes must equal what appendIconImage really adds. A single image, or one of several
 * with the wrong size or depth, first goes through makeIconCanvases, which fits it and its mask
 * onto square canvases. The TRS-80 writer instead inverts dithered one-bit rows.
 */
#include "Backend/Formats/Raster/PC/IconWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Backend/Formats/Codec/CodecFrame.h"
#include "Backend/Formats/Codec/MonochromeRows.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {

namespace {

using IconWriterContextPtr = CGPtr<CGContext>;

constexpr int kMultiIconAlertMode = 5;

// Appends the low byte first whatever the machine's own order; bits above the lowest 16 are
// dropped.
void putIconLE16(std::vector<UInt8>& v, UInt32 x) {
  v.push_back(UInt8(x));
  v.push_back(UInt8(x >> 8));
}
void putIconLE32(std::vector<UInt8>& v, UInt32 x) {
  putIconLE16(v, x & 0xFFFF);
  putIconLE16(v, x >> 16);
}

// One bit a pixel, padded to whole 32-bit words: sides of 16 and 32 both give 4 bytes, 48 gives 8
// and 256 gives 32.
SInt64 andRowBytes(SInt64 size) { return (size + 31) / 32 * 4; }
// A 40-byte header plus, per row, 4 bytes a pixel and one AND row: side 32 gives (128 + 4) × 32 +
// 40 = 4264.
UInt32 iconImageBytes(SInt64 size) { return UInt32((4 * size + andRowBytes(size)) * size + 40); }

/// The image's largest size of its aspect within S × S, never enlarged (sides to the
/// nearest pixel), centred with the halves truncated; Quartz rectangle (origin bottom-left).
CGRect iconFittedRect(SInt64 width, SInt64 height, SInt64 size) {
  double w = double(width), h = double(height);
  if (width > size || height > size) {
    const double s = std::min(double(size) / w, double(size) / h);
    // A very thin image would otherwise vanish: 1000 × 1 scaled to 256 has a height of 0.256,
    // which rounds to 0 and is raised to 1.
    w = std::max(1.0, std::round(w * s));
    h = std::max(1.0, std::round(h * s));
  }
  const SInt64 dw = SInt64(w), dh = SInt64(h);
  const SInt64 left = (size - dw) / 2, top = (size - dh) / 2;
  // The y axis is turned over here. For 300 × 100 in 256 the image becomes 256 × 85 with top = 85,
  // so y = 256 - 85 - 85 = 86.
  return CGRectMake(CGFloat(left), CGFloat(size - top - dh), CGFloat(dw), CGFloat(dh));
}

/// The S × S canvases of one icon image: the image on opaque white and its mask.
struct IconCanvases {
  IconWriterContextPtr image, mask;
};

// Answers false when a canvas cannot be made or the image has no pixels; out may then already hold
// canvases, which its smart pointers release.
bool makeIconCanvases(CGContextRef image, CGContextRef mask, SInt64 size, IconCanvases* out) {
  out->image = IconWriterContextPtr(ODQCreateARGBBitmapContext(std::size_t(size), std::size_t(size)));
  out->mask = IconWriterContextPtr(ODQCreateGrayBitmapContext(std::size_t(size), std::size_t(size), 8));
  if (!out->image || !out->mask) return false;
  CGContextSetRGBFillColor(out->image.get(), 1, 1, 1, 1);
  CGContextFillRect(out->image.get(), CGRectMake(0, 0, CGFloat(size), CGFloat(size)));
  // In the inverted mask 0 means opaque, so the margins, and the whole icon when no mask is given,
  // stay opaque. The length uses the context's own row bytes, which may include padding.
  std::memset(CGBitmapContextGetData(out->mask.get()), 0,
              CGBitmapContextGetBytesPerRow(out->mask.get()) * std::size_t(size));
  const SInt64 w = SInt64(CGBitmapContextGetWidth(image)), h = SInt64(CGBitmapContextGetHeight(image));
  if (w < 1 || h < 1) return false;
  const CGRect to = iconFittedRect(w, h, size);
  ODQCopyContextRect(image, out->image.get(), nullptr, CGRectMake(0, 0, CGFloat(w), CGFloat(h)), to);
  if (mask) {
    const SInt64 mw = SInt64(CGBitmapContextGetWidth(mask)), mh = SInt64(CGBitmapContextGetHeight(mask));
    // The mask is drawn into the image's rectangle whatever its own size, so that the two stay
    // aligned.
    ODQCopyContextRect(mask, out->mask.get(), nullptr, CGRectMake(0, 0, CGFloat(mw), CGFloat(mh)), to);
  }
  return true;
}

void appendIconDirectoryEntry(std::vector<UInt8>& v, SInt64 size, UInt32 offset) {
  // A side is a single byte, and 256 becomes 0, which is how the format writes that size.
  v.push_back(UInt8(size & 0xFF));
  v.push_back(UInt8(size & 0xFF));
  v.push_back(0);
  v.push_back(0);
  putIconLE16(v, 0);   // planes; a cursor's hotspot x
  putIconLE16(v, 32);  // bit count; a cursor's hotspot y
  putIconLE32(v, iconImageBytes(size));
  putIconLE32(v, offset);
}

/// Bitmap header, BGRA rows bottom-up and AND rows of one image. image is 32-bit (A or
/// X, R, G, B) of S × S; mask an 8-bit grey S × S context or none (all opaque).
void appendIconImage(std::vector<UInt8>& v, CGContextRef image, CGContextRef mask, SInt64 size) {
  putIconLE32(v, 40);
  putIconLE32(v, UInt32(size));
  // The header's height counts the colour rows and the AND rows together, hence twice the side.
  putIconLE32(v, UInt32(2 * size));
  putIconLE16(v, 1);
  putIconLE16(v, 32);
  for (int i = 0; i < 6; ++i) putIconLE32(v, 0);
  const UInt8* pixels = static_cast<const UInt8*>(CGBitmapContextGetData(image));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(image);
  const UInt8* maskPixels = mask ? static_cast<const UInt8*>(CGBitmapContextGetData(mask)) : nullptr;
  const std::size_t maskRowBytes = mask ? CGBitmapContextGetBytesPerRow(mask) : 0;
  const std::size_t start = v.size();
  v.resize(start + std::size_t(4 * size * size));
  // Taken only after the resize, which may move the vector's storage.
  UInt8* out = v.data() + start;
  // Row 0 of the context is the top one, while the file begins with the bottom row.
  for (SInt64 y = size - 1; y >= 0; --y) {
    const UInt8* row = pixels + std::size_t(y) * rowBytes;
    const UInt8* m = maskPixels ? maskPixels + std::size_t(y) * maskRowBytes : nullptr;
    for (SInt64 x = 0; x < size; ++x, out += 4) {
      // Memory holds A, R, G, B and the file wants B, G, R, A. Alpha comes from the mask alone,
      // because the image's first byte may be an unused X: mask 255 gives alpha 0, and no mask
      // gives 255.
      out[0] = row[4 * x + 3];
      out[1] = row[4 * x + 2];
      out[2] = row[4 * x + 1];
      out[3] = m ? UInt8(255 - m[x]) : 255;
    }
  }
  const SInt64 andBytes = andRowBytes(size);
  std::size_t bitsRowBytes = 0;
  const std::vector<std::uint8_t> bits =
      mask ? ODQCreate1BitDataWith8BitsContext(mask, &bitsRowBytes) : std::vector<std::uint8_t>();
  for (SInt64 y = size - 1; y >= 0; --y) {
    const std::size_t rowStart = v.size();
    // Zero bits mean opaque, so the row padding and files without a mask need nothing more.
    v.resize(rowStart + std::size_t(andBytes), 0);
    if (!bits.empty())
      std::memcpy(v.data() + rowStart, bits.data() + std::size_t(y) * bitsRowBytes,
                  std::min<std::size_t>(bitsRowBytes, std::size_t(andBytes)));
  }
}

CodecWriteArgs iconWriteArgs(ODBContextManager* context, const std::string& fileName, const FSRef& folder,
                             int alertMode, FSRef* written) {
  CodecWriteArgs a;
  a.context = context;
  a.fileName = fileName;
  a.folder = folder;
  a.alertKind = alertMode;
  a.written = written;
  return a;
}

}  // namespace

// Rounds up to the next standard side: 40 gives 48 and 49 gives 64. Anything above 128 gives 256,
// so larger images are shrunk later.
SInt64 iconSizeForSide(SInt64 side) {
  if (side > 128) return 256;
  if (side > 64) return 128;
  if (side > 48) return 64;
  if (side > 32) return 48;
  if (side > 16) return 32;
  return 16;
}

bool writeIconOrCursorFile(ODBContextManager* context, ODDocumentData*, CGContextRef image, SInt64 width,
                           SInt64 height, const std::string& fileName, const FSRef& folder, CGContextRef mask,
                           bool cursor, int alertMode, ProgressReporter*, FSRef* written) {
  if (!image || width < 1 || height < 1) return false;
  // The passed width and height only choose the side; makeIconCanvases takes the size to draw from
  // the context itself.
  const SInt64 size = iconSizeForSide(std::max(width, height));
  IconCanvases canvases;
  if (!makeIconCanvases(image, mask, size, &canvases)) return false;
  std::vector<UInt8> file;
  // 22 is the 6-byte header and one directory entry, and also the offset at which the image
  // starts.
  file.reserve(std::size_t(22 + iconImageBytes(size)));
  putIconLE16(file, 0);
  putIconLE16(file, cursor ? 2 : 1);
  putIconLE16(file, 1);
  appendIconDirectoryEntry(file, size, 22);
  appendIconImage(file, canvases.image.get(), canvases.mask.get(), size);
  return codecWriteFile(iconWriteArgs(context, fileName, folder, alertMode, written),
                        cursor ? FOUR_CHAR_CODE("CUR ") : FOUR_CHAR_CODE("ICO "), file.data(), SInt64(file.size()));
}

bool writeMultiImageICOFile(ODBContextManager* context, const IconSizeImage images[6], SInt64 count,
                            const std::string& fileName, bool cursor, const FSRef& folder) {
  if (!images) return false;
  SInt64 present = 0;
  for (int i = 0; i < 6; ++i) present += images[i].image ? 1 : 0;
  // A count that disagrees with the entries holding an image is refused before anything is
  // written.
  if (present == 0 || present != count) return false;
  std::vector<UInt8> file;
  putIconLE16(file, 0);
  putIconLE16(file, cursor ? 2 : 1);
  putIconLE16(file, UInt32(present));
  // Images start after all the entries: three images give 6 + 48 = 54. Both loops below run in the
  // same order, which is what makes the offsets right.
  UInt32 offset = UInt32(6 + 16 * present);
  for (int i = 0; i < 6; ++i) {
    if (!images[i].image) continue;
    appendIconDirectoryEntry(file, kMultiIconSizes[i], offset);
    offset += iconImageBytes(kMultiIconSizes[i]);
  }
  for (int i = 0; i < 6; ++i) {
    const IconSizeImage& entry = images[i];
    if (!entry.image) continue;
    const SInt64 size = kMultiIconSizes[i];
    // appendIconImage reads size × size pixels without checking, so a context may skip the fitting
    // only if its dimensions and depth match exactly.
    const auto exactly = [size](CGContextRef c, std::size_t bits) {
      return c && SInt64(CGBitmapContextGetWidth(c)) == size && SInt64(CGBitmapContextGetHeight(c)) == size &&
             CGBitmapContextGetBitsPerPixel(c) == bits;
    };
    if (exactly(entry.image, 32) && (!entry.mask || exactly(entry.mask, 8))) {
      appendIconImage(file, entry.image, entry.mask, size);
      continue;
    }
    // Another depth or size (a grey PNG of the folder) is fitted as a single icon is.
    IconCanvases canvases;
    // Giving up here leaves no partial file, since writing starts only after all the images are in
    // memory.
    if (!makeIconCanvases(entry.image, entry.mask, size, &canvases)) return false;
    appendIconImage(file, canvases.image.get(), canvases.mask.get(), size);
  }
  return codecWriteFile(iconWriteArgs(context, fileName, folder, kMultiIconAlertMode, nullptr),
                        cursor ? FOUR_CHAR_CODE("CUR ") : FOUR_CHAR_CODE("ICO "), file.data(), SInt64(file.size()));
}

bool writeTRS80Image(ODBContextManager* context, CGContextRef image, SInt64, SInt64, const std::string& fileName,
                     int alertMode, const FSRef& folder, ProgressReporter*, FSRef* written) {
  constexpr SInt64 kWidth = 640, kHeight = 240;
  UInt8* rows = nullptr;
  SInt64 bytesPerRow = 0;
  createMonochromeRows(image, kWidth, kHeight, &rows, &bytesPerRow);
  // Null rows are the sign of failure; there is nothing to dispose of then.
  if (!rows) return false;
  // The dithered rows set a bit for black; the screen lights a set bit.
  const SInt64 count = bytesPerRow * kHeight;
  for (SInt64 i = 0; i < count; ++i) rows[i] = UInt8(~rows[i]);
  const bool ok = codecWriteFile(iconWriteArgs(context, fileName, folder, alertMode, written),
                                 FOUR_CHAR_CODE("TR80"), rows, count);
  // The rows are needed until the write has returned, and are released whether it succeeded or
  // not.
  disposeMonochromeRows(&rows);
  return ok;
}

}  // namespace od
