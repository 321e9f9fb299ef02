/*
 * Fits a document's current layer into the square icon canvas and writes it there pixel by pixel.
 * customIconPlacement works out the target rectangle with integers alone, and
 * makeDocCustomIconCanvas then has Quartz scale colour and mask to that size through scaledCopy,
 * each into a context of its own. The two are joined by hand in the canvas's memory, because a
 * picture pixel has to replace the folder under it and not blend with it.
 */
#include "Backend/Shared/Entries/FolderIcons.h"

#include <algorithm>

#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {

namespace {

using IconContextPtr = CGPtr<CGContext>;
using IconImagePtr = CGPtr<CGImage>;

/// The context's pixels drawn scaled into a new context made by make.
template <typename Make>
CGContextRef scaledCopy(CGContextRef source, std::int64_t width, std::int64_t height, Make make) {
  // The image is a temporary owned by the pointer and released on return, while the scaled context
  // goes back as a bare reference that the caller has to take over.
  IconImagePtr image(CGBitmapContextCreateImage(source));
  if (!image) return nullptr;
  CGContextRef scaled = make(std::size_t(width), std::size_t(height));
  if (!scaled) return nullptr;
  CGContextSetInterpolationQuality(scaled, kCGInterpolationHigh);
  CGContextDrawImage(scaled, CGRectMake(0, 0, double(width), double(height)), image.get());
  return scaled;
}

}  // namespace

IconPlacement customIconPlacement(std::int64_t width, std::int64_t height, bool overFolderPicture) {
  const std::int64_t bx = overFolderPicture ? 70 : 0, by = overFolderPicture ? 300 : 0;
  const std::int64_t bw = overFolderPicture ? 880 : kCustomIconSide, bh = overFolderPicture ? 540 : kCustomIconSide;
  IconPlacement p;
  if (width <= 0 || height <= 0) return p;
  std::int64_t w = width, h = height;
  if (w > bw || h > bh) {
    // Cross-multiplying compares the aspect ratios without division. 2000 x 1000 over the folder
    // gives 1,080,000 against 880,000, so the width is the tighter side: h = 1000 * 880 / 2000 =
    // 440.
    if (w * bh > h * bw) {
      h = std::max<std::int64_t>(1, h * bw / w);
      w = bw;
    } else {
      w = std::max<std::int64_t>(1, w * bh / h);
      h = bh;
    }
  }
  // A reduced picture has one side equal to the box and skips this step. The enlarged side that
  // follows is not checked against the box: 100 x 90 over the folder becomes 880 x 792, taller
  // than 540.
  if (w < bw && h < bh) {
    if (w > h) {
      h = std::max<std::int64_t>(1, bw * h / w);
      w = bw;
    } else {
      w = std::max<std::int64_t>(1, bh * w / h);
      h = bh;
    }
  }
  p.width = w;
  p.height = h;
  p.x = bx + (bw - w) / 2;
  // The offset goes negative for a picture taller than its box, which keeps it centred: 300 + (540
  // - 792) / 2 = 174.
  p.y = by + (bh - h) / 2;
  return p;
}

CGContextRef makeDocCustomIconCanvas(ODDocumentData* document, CGImageRef folderPicture) {
  CGContextRef source = document ? getCurrentImageContext(document) : nullptr;
  if (!source) return nullptr;
  const std::int64_t width = std::int64_t(CGBitmapContextGetWidth(source));
  const std::int64_t height = std::int64_t(CGBitmapContextGetHeight(source));
  const IconPlacement place = customIconPlacement(width, height, folderPicture != nullptr);
  if (place.width <= 0 || place.height <= 0) return nullptr;
  IconContextPtr canvas(ODQCreateARGBBitmapContext(std::size_t(kCustomIconSide), std::size_t(kCustomIconSide)));
  if (!canvas || !CGBitmapContextGetData(canvas.get())) return nullptr;
  std::uint8_t* canvasBytes = static_cast<std::uint8_t*>(CGBitmapContextGetData(canvas.get()));
  const std::size_t canvasRow = CGBitmapContextGetBytesPerRow(canvas.get());
  // The pixels must start at zero, since fully transparent picture pixels are skipped below and
  // leave whatever is here.
  std::fill(canvasBytes, canvasBytes + canvasRow * std::size_t(kCustomIconSide), std::uint8_t(0));
  if (folderPicture) {
    CGContextSetInterpolationQuality(canvas.get(), kCGInterpolationHigh);
    CGContextDrawImage(canvas.get(), CGRectMake(0, 0, double(kCustomIconSide), double(kCustomIconSide)), folderPicture);
  }
  IconContextPtr rgb(scaledCopy(source, place.width, place.height,
                                [](std::size_t w, std::size_t h) { return ODQCreateXRGBBitmapContext(w, h); }));
  if (!rgb || !CGBitmapContextGetData(rgb.get())) return nullptr;
  IconContextPtr mask;
  if (CGContextRef alpha = getCurrentAlphaContext(document))
    mask = IconContextPtr(scaledCopy(alpha, place.width, place.height,
                                     [](std::size_t w, std::size_t h) { return ODQCreateGrayBitmapContext(w, h, 8); }));
  const auto* rgbBytes = static_cast<const std::uint8_t*>(CGBitmapContextGetData(rgb.get()));
  const std::size_t rgbRow = CGBitmapContextGetBytesPerRow(rgb.get());
  const auto* maskBytes = mask ? static_cast<const std::uint8_t*>(CGBitmapContextGetData(mask.get())) : nullptr;
  const std::size_t maskRow = mask ? CGBitmapContextGetBytesPerRow(mask.get()) : 0;
  // Rows and columns outside the canvas (an enlarged landscape image can be taller than
  // its box) are left out.
  for (std::int64_t row = 0; row < place.height; ++row) {
    const std::int64_t y = place.y + row;
    if (y < 0 || y >= kCustomIconSide) continue;
    std::uint8_t* out = canvasBytes + std::size_t(y) * canvasRow;
    const std::uint8_t* in = rgbBytes + std::size_t(row) * rgbRow;
    const std::uint8_t* m = maskBytes ? maskBytes + std::size_t(row) * maskRow : nullptr;
    for (std::int64_t column = 0; column < place.width; ++column) {
      const std::int64_t x = place.x + column;
      if (x < 0 || x >= kCustomIconSide) continue;
      // The mask holds inverted alpha, 0 for opaque and 255 for clear; without a mask the whole
      // picture counts as opaque.
      const unsigned transparency = m ? m[column] : 0;
      if (transparency == 255) continue;
      const unsigned a = 255 - transparency;
      std::uint8_t* px = out + std::size_t(x) * 4;
      const std::uint8_t* src = in + std::size_t(column) * 4;
      px[0] = std::uint8_t(a);
      // The colour is premultiplied by the alpha just stored: red 255 under a mask value of 128
      // gives a = 127 and 255 * 127 / 255 = 127.
      px[1] = std::uint8_t(src[1] * a / 255);
      px[2] = std::uint8_t(src[2] * a / 255);
      px[3] = std::uint8_t(src[3] * a / 255);
    }
  }
  // Ownership passes to the caller here; on the earlier returns the pointer releases the canvas
  // itself.
  return canvas.take();
}

}  // namespace od
