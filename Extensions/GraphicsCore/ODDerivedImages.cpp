/*
 * Encodes images as PNG, TIFF and BMP data and derives maps, histograms, crops, swatches and
 * shaded copies from their pixels. The pixel readers check the layout first and then step through
 * the image's own bytes per row, so padding stays out of the results. The black-and-white map
 * redraws layouts it can't read directly, whereas the histogram and the crop refuse them. Scoped
 * pointers release the intermediate contexts and images on early returns. The three layer images
 * without arguments are built at first use and kept in static variables; the reflection of the
 * default layer is built from the kept default layer.
 */
#include "Extensions/GraphicsCore/ODDerivedImages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Backend/Formats/Raster/BMPWriter.h"
#include "Backend/Utils/DebugLog.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/Drawing/ODQDrawing.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/ODQContexts.h"
#include "Extensions/GraphicsCore/ODImageExtensions.h"
#include "Extensions/GraphicsCore/ODInterfaceAssertions.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/ImageIO/CGImageSource.h"
#include "Platform/ImageIO/ImageIO.h"
#include "Platform/ImageIO/ImageIOReading.h"
#include "Platform/CarbonCore/PathKinds.h"
#include "Platform/CarbonCore/ReplacingFile.h"

namespace od {
namespace {

// Given to reportInterfaceAssertion as the source of a report; it is not the path of this file.
constexpr const char* kSourceName = "Extensions/ODImageExtensions";

// Lets a unique_ptr release the destination on each way out, including when finalizing fails.
struct DestinationCloser {
  void operator()(CGImageDestination* d) const { CGImageDestinationRelease(d); }
};
using DestinationPtr = std::unique_ptr<CGImageDestination, DestinationCloser>;

// Adds the image to the destination and finalizes it; false (with the log line) when
// finalizing fails.
bool finalizeWithImage(CGImageDestinationRef d, CGImageRef image) {
  CGImageDestinationAddImage(d, image, nullptr);
  // The encoding is complete only after a successful finalize, so callers must not use the output
  // when this returns false.
  if (CGImageDestinationFinalize(d)) return true;
  logDebugMessage("CGImageDestinationFinalize - failed");
  return false;
}

std::optional<ODImageData> encodedData(CGImageRef image, const char* type) {
  if (!image) return std::nullopt;
  // The destination writes into this vector through its address. It is declared before the
  // destination so that it is destroyed after it.
  ODImageData data;
  DestinationPtr d(CGImageDestinationCreateWithData(&data, type, 1));
  if (!d || !finalizeWithImage(d.get(), image)) return std::nullopt;
  return data;
}

}  // namespace

std::optional<ODImageData> pngDataFromCGImage(CGImageRef image) { return encodedData(image, kUTTypePNG); }

std::optional<ODImageData> dumpDataFromODImage(CGImageRef image) { return encodedData(image, kUTTypeTIFF); }

bool dumpODImage(CGImageRef image, const std::string& path) {
  if (!image) return false;
  DestinationPtr d(CGImageDestinationCreateWithURL(path, kUTTypeTIFF, 1));
  return d && finalizeWithImage(d.get(), image);
}

// ---- Bitmap data ---------------------------------------------------------------------------

std::optional<ODImageData> BMPRepresentation(CGImageRef image) {
  if (!image || CGImageGetWidth(image) == 0 || CGImageGetHeight(image) == 0) return std::nullopt;
  const std::size_t w = CGImageGetWidth(image), h = CGImageGetHeight(image);
  // Width and height must fit the signed 32-bit fields of a BMP header.
  if (w > 0x7FFFFFFF || h > 0x7FFFFFFF) return std::nullopt;
  CGPtr<CGContext> rgb(ODQCreateXRGBBitmapContext(w, h));
  if (!rgb) return std::nullopt;
  const CGRect all = CGRectMake(0, 0, double(w), double(h));
  // BMP rows here carry no alpha, so the white has to be laid down before the image is drawn;
  // transparent parts then come out white.
  CGContextSetFillColorWithColor(rgb.get(), CGColorGetConstantColor(kCGColorWhite));
  CGContextFillRect(rgb.get(), all);
  ODQDrawImageInBands(rgb.get(), image, all);

  // The writer writes to a fork: a file in the private temporary folder, read back and
  // removed. Problems are logged (report mode 1), never shown.
  constexpr int kLogOnly = 1;
  FSRef folder, target;
  std::string name;
  if (prepareTempFile("bmp", &folder, &name) != noErr) return std::nullopt;
  FSIORefNum fork = 0;
  {
    // A file of the program's own: its name is replaced, whatever link is there.
    const ScopedLinkReplacement ownFile;
    if (FSCreateReplacementFork(&folder, name, nullptr, &fork, &target) != noErr) return std::nullopt;
  }
  const BMPLayout layout = computeBMPLayout(rgb.get(), SInt64(w), nullptr);
  SInt64 written = 0;
  // Headers go before pixel rows in the same fork, and the && skips the rows when the headers
  // fail. Both calls get the same counter, written, whose final value is the length read back
  // below.
  const bool ok = writeBMPHeaders(nullptr, nullptr, fork, SInt64(w), SInt64(h), layout, &written, 0, true, 0,
                                  kLogOnly) &&
                  writeBMPPixelRows(nullptr, nullptr, fork, SInt64(w), SInt64(h), layout, rgb.get(), &written, 0,
                                    kLogOnly, nullptr, nullptr);
  // After a failed write the fork is abandoned instead of closed, and no data is returned.
  if (!ok) {
    FSAbandonFork(fork);
    return std::nullopt;
  }
  // The fork must be closed before the file is opened again by path, so that the read sees the
  // finished contents.
  if (FSCloseFork(fork) != noErr) return std::nullopt;
  const std::string path = POSIXPathOfFSRef(&target);
  std::optional<ODImageData> data;
  if (std::FILE* f = openUserFileStream(path.c_str(), "rb")) {
    // Exactly the counted bytes must arrive; after a short read data stays empty and the caller
    // gets nothing.
    ODImageData bytes(static_cast<std::size_t>(written));
    if (std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size()) data = std::move(bytes);
    std::fclose(f);
  }
  // Runs whether or not the read worked, and after the stream is closed, so the temporary file
  // does not outlive a failed read.
  FSDeleteObject(&target);
  return data;
}

// ---- Black-and-white map ---------------------------------------------------------------

namespace {

// 1 - luminance rounded half to even is 1 exactly when the luminance (0.299 R + 0.587 G +
// 0.114 B) is below one half; in whole numbers (weights in thousandths, samples of 255):
// below 127,500.
inline std::uint8_t darkPixel(unsigned r, unsigned g, unsigned b) {
  return 299 * r + 587 * g + 114 * b < 127500 ? 1 : 0;
}

// The map of 8-bit RGB images of four samples a pixel, read row by row through their
// bytes per row; transparent parts count as the white behind them. False for other
// layouts.
bool mapOfRGB8(CGImageRef image, std::uint8_t* map) {
  // The map must have room for width times height bytes. The refusals come before the first write,
  // so after false the caller can use the same buffer for a second attempt.
  if (CGImageGetBitsPerComponent(image) != 8 || CGImageGetBitsPerPixel(image) != 32 || CGImageIsMask(image) ||
      CGColorSpaceGetModel(CGImageGetColorSpace(image)) != kCGColorSpaceModelRGB)
    return false;
  const CGImageAlphaInfo info = CGImageGetAlphaInfo(image);
  const bool first = info == kCGImageAlphaPremultipliedFirst || info == kCGImageAlphaFirst ||
                     info == kCGImageAlphaNoneSkipFirst;
  // Tells only the skipped-byte layouts from the rest; the two layouts without usable alpha or
  // colour are turned away two lines below, before this value is used.
  const bool hasAlpha = info != kCGImageAlphaNoneSkipFirst && info != kCGImageAlphaNoneSkipLast;
  const bool premultiplied = info == kCGImageAlphaPremultipliedFirst || info == kCGImageAlphaPremultipliedLast;
  if (info == kCGImageAlphaNone || info == kCGImageAlphaOnly) return false;
  const std::uint8_t* base = CGImageGetBytePtr(image);
  const std::size_t w = CGImageGetWidth(image), h = CGImageGetHeight(image), rowBytes = CGImageGetBytesPerRow(image);
  // Rows shorter than four bytes a pixel would make the loop read past them.
  if (!base || rowBytes < 4 * w) return false;
  // Offsets within a pixel: with alpha first the colours start at byte 1 and alpha is byte 0; with
  // alpha last they start at 0 and alpha is byte 3.
  const std::size_t c0 = first ? 1 : 0, a = first ? 0 : 3;
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* p = base + y * rowBytes + c0;
    const std::uint8_t* alpha = base + y * rowBytes + a;
    std::uint8_t* out = map + y * w;
    for (std::size_t x = 0; x < w; ++x, p += 4, alpha += 4) {
      unsigned r = p[0], g = p[1], b = p[2];
      // Opaque pixels skip the blending, which would leave them unchanged. For layouts with a
      // skipped byte that byte is ignored, whatever it holds.
      if (hasAlpha && *alpha != 255) {
        const unsigned av = *alpha, under = 255 - av;
        if (premultiplied) {
          // Premultiplied samples are already scaled by alpha, so adding the white's share is
          // enough: black at alpha 128 becomes 0 + 127 = 127, still dark.
          r += under, g += under, b += under;
        } else {
          // Straight samples are scaled here first; adding 127 before the division rounds to
          // nearest. Black at alpha 128 gives (0 + 255 * 127 + 127) / 255 = 127, the same as the
          // premultiplied case.
          r = (r * av + 255 * under + 127) / 255;
          g = (g * av + 255 * under + 127) / 255;
          b = (b * av + 255 * under + 127) / 255;
        }
      }
      out[x] = darkPixel(r, g, b);
    }
  }
  return true;
}

}  // namespace

std::vector<std::uint8_t> blackAndWhiteBitmap(CGImageRef image) {
  if (!image) return {};
  const std::size_t w = CGImageGetWidth(image), h = CGImageGetHeight(image);
  if (w == 0 || h == 0) return {};
  std::vector<std::uint8_t> map(w * h);
  // The direct read avoids a redraw for 8-bit RGB images with four samples.
  if (mapOfRGB8(image, map.data())) return map;
  // Every other layout (grey, 16 bits, other models) is drawn over white into an opaque
  // RGB context first and read from there.
  CGPtr<CGContext> c(ODQCreateRGBBitmapContext(w, h, 8, kCGImageAlphaNoneSkipFirst));
  if (!c) return {};
  CGContextSetFillColorWithColor(c.get(), CGColorGetConstantColor(kCGColorWhite));
  CGContextFillRect(c.get(), CGRectMake(0, 0, double(w), double(h)));
  ODQDrawImageInBands(c.get(), image, CGRectMake(0, 0, double(w), double(h)));
  CGPtr<CGImage> drawn(CGBitmapContextCreateImage(c.get()));
  // The context was made as 8-bit RGB with a skipped first byte, a layout mapOfRGB8 accepts.
  // Should it still refuse, the result is empty, not a map of zeros that would pass for a white
  // picture.
  if (!drawn || !mapOfRGB8(drawn.get(), map.data())) return {};
  return map;
}

// ---- TIFF comparison ---------------------------------------------------------------------

namespace {

// The TIFF reader's budget: what the bytes could plausibly expand to, never less than a
// picture of a few megapixels.
std::int64_t pixelBudget(std::size_t length) {
  constexpr std::int64_t kWorldWithoutData = std::int64_t(64) << 20;
  constexpr std::int64_t kMostExpansion = 4096;
  // The length is capped at 2^40, so the product with 4096 is at most 2^52 and can't overflow.
  const std::int64_t len = std::int64_t(std::min<std::size_t>(length, std::size_t(1) << 40));
  // Dividing by 4 turns bytes into pixels of four bytes. Up to 16 KiB of data the floor of 64 MiB
  // decides, giving 16,777,216 pixels; 1 MiB of data allows 2^30 pixels.
  return std::max(kWorldWithoutData, len * kMostExpansion) / 4;
}

// Owns the context with the decoded pixels, so both pictures are released however the comparison
// ends.
struct DecodedTIFF {
  CGPtr<CGContext> context;
  bool alpha = false;
};

bool decodeTIFF(const ODImageData& data, DecodedTIFF* out) {
  ImageIOReadResult result;
  // The reader answers 0 for success; a missing context is treated as a failure too, because the
  // caller reads its pixels at once.
  if (readImageWithImageIO(data.data(), std::int64_t(data.size()), &result, true, false, nullptr, 0, 0, false,
                           pixelBudget(data.size())) != 0 ||
      !result.context)
    return false;
  // Takes over the context, which the result holds as a plain pointer.
  out->context = CGPtr<CGContext>(result.context);
  out->alpha = ODQHasBitmapContextAlpha(result.context);
  return true;
}

}  // namespace

bool isEqualTIFFData(const ODImageData& a, const ODImageData& b) {
  DecodedTIFF da, db;
  if (!decodeTIFF(a, &da) || !decodeTIFF(b, &db)) return false;
  CGContextRef ca = da.context.get(), cb = db.context.get();
  const std::size_t w = CGBitmapContextGetWidth(ca), h = CGBitmapContextGetHeight(ca);
  // Beyond this point both pictures have w by h pixels, so one pair of loops covers them. A
  // picture with alpha differs from one without, even if their colours agree.
  if (w != CGBitmapContextGetWidth(cb) || h != CGBitmapContextGetHeight(cb) || da.alpha != db.alpha) return false;
  // Both are 8-bit A, R, G, B (the alpha byte 255 when there is none).
  const auto* pa = static_cast<const std::uint8_t*>(CGBitmapContextGetData(ca));
  const auto* pb = static_cast<const std::uint8_t*>(CGBitmapContextGetData(cb));
  // The two contexts may pad their rows differently, so each keeps its own row length.
  const std::size_t ra = CGBitmapContextGetBytesPerRow(ca), rb = CGBitmapContextGetBytesPerRow(cb);
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* rowA = pa + y * ra;
    const std::uint8_t* rowB = pb + y * rb;
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint8_t* p = rowA + 4 * x;
      const std::uint8_t* q = rowB + 4 * x;
      // Colour under full transparency can't be seen and is skipped, but only when both pixels are
      // clear; a pixel clear in one picture alone is still compared by colour.
      if (p[0] == 0 && q[0] == 0) continue;
      if (p[1] != q[1] || p[2] != q[2] || p[3] != q[3]) return false;
    }
  }
  return true;
}

// ---- Pattern swatches ----------------------------------------------------------------

CGImageRef newImageForPatternAtIndex(long index, const ODColor& foreColor, const ODColor& backColor) {
  // The upper limit keeps index + 1 within an int: the largest index let through gives exactly
  // 0x7FFFFFFF.
  CGImageRef pattern = index >= 0 && index < 0x7FFFFFFF ? ODQGetPatternImage(int(index + 1)) : nullptr;
  if (!pattern) {
    reportInterfaceAssertion(kSourceName, "Pattern image at index %ld doesn't exist", index);
    return nullptr;
  }
  // Retained because the caller releases the result; the painted swatch below is a new image, so
  // both ways hand over one reference.
  if (!CGImageIsMask(pattern)) return CGImageRetain(pattern);
  const std::size_t w = CGImageGetWidth(pattern), h = CGImageGetHeight(pattern);
  CGPtr<CGContext> c(newBitmapContextWithWidth(std::int64_t(w), std::int64_t(h), 8));
  if (!c) return nullptr;
  const CGRect all = CGRectMake(0, 0, double(w), double(h));
  CGPtr<CGColor> back(newCGColor(backColor)), fore(newCGColor(foreColor));
  CGContextSetFillColorWithColor(c.get(), back.get());
  CGContextFillRect(c.get(), all);
  // The clip has to come after the back colour is filled, or that fill would be confined to the
  // mask as well and the rest would stay unpainted.
  CGContextClipToMask(c.get(), all, pattern);
  CGContextSetFillColorWithColor(c.get(), fore.get());
  CGContextFillRect(c.get(), all);
  return CGBitmapContextCreateImage(c.get());
}

// ---- Transparent rows ------------------------------------------------------------------

CGImageRef newCGImageByTruncatingTransparentSidesInImage(CGImageRef image) {
  if (!image || CGImageGetBitsPerPixel(image) == 0 || CGImageGetBitsPerComponent(image) == 0 ||
      !ODQHasImageAlpha(image))
    return nullptr;
  const std::size_t w = CGImageGetWidth(image), h = CGImageGetHeight(image);
  const std::size_t bpc = CGImageGetBitsPerComponent(image);
  // Rounded up to whole bytes, the unit in which the rows are walked.
  const std::size_t bytesPerPixel = (CGImageGetBitsPerPixel(image) + 7) / 8;
  const std::size_t alphaBytes = bpc / 8;
  if ((bpc != 8 && bpc != 16 && bpc != 32) || w == 0 || h == 0) return nullptr;
  // Alpha is taken to be either the first sample or the fourth: with 16 bits and alpha last it
  // starts at byte 6 of 8.
  const std::size_t alphaOffset = ODQIsImageAlphaFirst(image) ? 0 : 3 * alphaBytes;
  // Turns away pixels too small to hold three colours and alpha, such as 8-bit grey with alpha: 3
  // + 1 is more than 2.
  if (alphaOffset + alphaBytes > bytesPerPixel) return nullptr;
  const std::uint8_t* base = CGImageGetBytePtr(image);
  const std::size_t rowBytes = CGImageGetBytesPerRow(image);
  if (!base || rowBytes < w * bytesPerPixel) return nullptr;

  // Rows are read through the image's bytes per row: padding at the end of a row is no
  // pixel, and walking the buffer as if rows were packed would test the wrong bytes.
  auto rowHasContent = [&](std::size_t y) {
    const std::uint8_t* row = base + y * rowBytes + alphaOffset;
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint8_t* a = row + x * bytesPerPixel;
      for (std::size_t k = 0; k < alphaBytes; ++k)
        if (a[k] != 0) return true;
    }
    return false;
  };
  std::size_t top = 0;
  while (top < h && !rowHasContent(top)) ++top;
  // No visible pixel at all: there is no content to crop to, and a crop of the whole
  // image would pass for one. The callers keep the uncropped image.
  if (top == h) return nullptr;
  // Row top is known to have content, so the search upwards ends there at the latest, and h - 1
  // can't wrap because h is not 0.
  std::size_t bottom = h - 1;
  while (bottom > top && !rowHasContent(bottom)) --bottom;
  // Both end rows belong to the crop, hence the + 1: content in row 1 alone of three rows gives
  // top 1, bottom 1 and height 1. The sides keep their full width.
  return CGImageCreateWithImageInRect(image, CGRectMake(0, double(top), double(w), double(bottom - top + 1)));
}

// ---- Histogram ---------------------------------------------------------------------------

bool histogramRed(std::vector<std::uint32_t>* red, std::vector<std::uint32_t>* green,
                  std::vector<std::uint32_t>* blue, CGImageRef image) {
  if (!image) return false;
  const std::size_t bpc = CGImageGetBitsPerComponent(image), bpp = CGImageGetBitsPerPixel(image);
  // Four samples a pixel without further packing are required, since the loops step by fixed
  // offsets.
  if ((bpc != 8 && bpc != 16) || bpp != 4 * bpc) return false;
  const std::size_t w = CGImageGetWidth(image), h = CGImageGetHeight(image);
  const std::uint8_t* base = CGImageGetBytePtr(image);
  const std::size_t rowBytes = CGImageGetBytesPerRow(image);
  const std::size_t pixelBytes = bpp / 8;
  if (!base || rowBytes < w * pixelBytes) return false;
  const std::size_t first = ODQIsImageAlphaFirst(image) ? 1 : 0;
  // Counted in local vectors and moved out at the end, so a refusal leaves the caller's vectors as
  // they were. Clear pixels are counted like others.
  std::vector<std::uint32_t> r(256, 0), g(256, 0), b(256, 0);
  if (bpc == 8) {
    for (std::size_t y = 0; y < h; ++y) {
      const std::uint8_t* p = base + y * rowBytes + first;
      for (std::size_t x = 0; x < w; ++x, p += 4) {
        ++r[p[0]];
        ++g[p[1]];
        ++b[p[2]];
      }
    }
  } else {
    // The high byte of each 16-bit sample, wherever the byte order puts it.
    const bool little = (CGImageGetBitmapInfo(image) & kCGBitmapByteOrderMask) == kCGBitmapByteOrder16Little;
    // A little-endian sample has its high byte second. The value 0x7F80 then counts under 0x7F,
    // which is 127.
    const std::size_t high = little ? 1 : 0;
    for (std::size_t y = 0; y < h; ++y) {
      // With alpha first and little-endian samples the first byte read is 2 + 1 = 3, the high byte
      // of red; green and blue follow two bytes apart.
      const std::uint8_t* p = base + y * rowBytes + 2 * first + high;
      for (std::size_t x = 0; x < w; ++x, p += 8) {
        ++r[p[0]];
        ++g[p[2]];
        ++b[p[4]];
      }
    }
  }
  // A caller that wants fewer channels passes null for the others.
  if (red) *red = std::move(r);
  if (green) *green = std::move(g);
  if (blue) *blue = std::move(b);
  return true;
}

// ---- Layer images ------------------------------------------------------------------------

namespace {

// Black at alpha 0.5 at the bottom of the rectangle to black at alpha 1 at its top.
void drawShade(CGContextRef c, CGRect rect) {
  CGPtr<CGGradient> shade(ODQCreateGrayGradient(0, 0.5, 0, 1));
  // Saving and restoring the state keeps this clip from limiting what the caller draws next.
  CGContextSaveGState(c);
  CGContextClipToRect(c, rect);
  // Quartz's y axis points up, so the start at origin.y is the bottom edge, where the lighter end
  // of the shade goes.
  CGContextDrawLinearGradient(c, shade.get(), CGPointMake(rect.origin.x, rect.origin.y),
                              CGPointMake(rect.origin.x, rect.origin.y + rect.size.height),
                              CGGradientDrawingOptions(kCGGradientDrawsBeforeStartLocation |
                                                       kCGGradientDrawsAfterEndLocation));
  CGContextRestoreGState(c);
}

CGImageRef makeShadowLayerImage() {
  CGPtr<CGContext> c(ODQCreateARGBBitmapContext(320, 320));
  if (!c) return nullptr;
  drawShade(c.get(), CGRectMake(0, 0, 320, 320));
  return CGBitmapContextCreateImage(c.get());
}

CGImageRef makeDefaultLayerImage() {
  FSRef folder;
  if (getResourcesFolderFSRef(&folder) != noErr) return nullptr;
  // The full-size picture is released on return; what is kept is the reduced copy.
  CGPtr<CGImage> full(ODCreateImageFromFile(POSIXPathOfFSRef(&folder) + "/DefaultLayerImage.tiff"));
  if (!full) return nullptr;
  return newCGImageFromCGImage(full.get(), CGSize{512, 512}, kCGInterpolationNone, true);
}

// The image, then the shade over the pixels the image covers.
CGImageRef newShadedCopy(CGImageRef image, CGContextRef c, CGRect all) {
  // The image is drawn before the clip is set. Drawn through its own mask, its half-transparent
  // pixels would be weakened a second time.
  ODQDrawImageInBands(c, image, all);
  CGContextSaveGState(c);
  CGContextClipToMask(c, all, image);
  drawShade(c, all);
  CGContextRestoreGState(c);
  return CGBitmapContextCreateImage(c);
}

}  // namespace

CGImageRef shadowLayerImage() {
  // Kept from the first success; a failed attempt is tried again on the next call.
  static CGImageRef kept = nullptr;
  // The static owns the image for the life of the process; callers borrow it and must not release
  // it.
  if (!kept) kept = makeShadowLayerImage();
  return kept;
}

CGImageRef defaultLayerImage() {
  static CGImageRef kept = nullptr;
  if (!kept) kept = makeDefaultLayerImage();
  return kept;
}

CGImageRef defaultLayerReflectionImage() {
  static CGImageRef kept = nullptr;
  if (kept) return kept;
  // Borrowed from the other function's static, so it isn't released here.
  CGImageRef layer = defaultLayerImage();
  if (!layer) return nullptr;
  CGPtr<CGContext> c(ODQCreateARGBBitmapContext(512, 512));
  if (!c) return nullptr;
  // If making the copy fails, kept stays null and the next call tries again.
  kept = newShadedCopy(layer, c.get(), CGRectMake(0, 0, 512, 512));
  return kept;
}

CGImageRef newReflectionImageFromImage(CGImageRef image) {
  if (!image) return nullptr;
  const std::size_t w = CGImageGetWidth(image), h = CGImageGetHeight(image);
  // The copy takes the image's own size and depth, and a size or depth for which no context can be
  // made ends in null.
  CGPtr<CGContext> c(newBitmapContextWithWidth(std::int64_t(w), std::int64_t(h),
                                               std::int64_t(CGImageGetBitsPerComponent(image))));
  if (!c) return nullptr;
  return newShadedCopy(image, c.get(), CGRectMake(0, 0, double(w), double(h)));
}

}  // namespace od
