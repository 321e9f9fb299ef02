/*
 * Turns an image into the packed one-bit rows of fixed-size formats. The placement is computed
 * first, the image is drawn there on a white canvas, and the canvas is dithered into a block that
 * the caller must dispose of. The check register at the end is independent of this path.
 */
#include "Backend/Formats/Codec/MonochromeRows.h"

#include <cmath>

#include "Backend/Shared/Palette/Dithering.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {

FittedPlacement fitOntoCanvas(SInt64 width, SInt64 height, SInt64 canvasWidth, SInt64 canvasHeight) {
  FittedPlacement p;
  if (width <= 0 || height <= 0 || canvasWidth <= 0 || canvasHeight <= 0) return p;
  p.width = width;
  p.height = height;
  if (width >= canvasWidth || height >= canvasHeight) {
    // 1153 × 1440 and 576 × 720 both round to 80, so the source is stretched over the whole canvas
    // instead of leaving a thin white edge.
    const long sourceAspect = std::lround(double(width) / double(height) * 100.0);
    const long canvasAspect = std::lround(double(canvasWidth) / double(canvasHeight) * 100.0);
    if (sourceAspect == canvasAspect) {
      p.width = canvasWidth;
      p.height = canvasHeight;
    } else {
      // The tighter side decides: 1000 × 500 on 576 × 720 takes 0.576, giving 576 × 288 with top
      // at 216.
      const double s = std::min(double(canvasWidth) / double(width), double(canvasHeight) / double(height));
      // A 1 × 2000 source scaled by 0.12 would round to width 0; one pixel is kept.
      p.width = std::max<SInt64>(1, std::lround(double(width) * s));
      p.height = std::max<SInt64>(1, std::lround(double(height) * s));
    }
  }
  p.left = (canvasWidth - p.width) / 2;
  p.top = (canvasHeight - p.height) / 2;
  return p;
}

CGContextRef createFittedWhiteCanvas(CGContextRef image, SInt64 width, SInt64 height) {
  if (!image || width <= 0 || height <= 0) return nullptr;
  CGContextRef canvas = ODQCreateXRGBBitmapContext(std::size_t(width), std::size_t(height));
  if (!canvas) return nullptr;
  CGContextSaveGState(canvas);
  CGContextSetRGBFillColor(canvas, 1, 1, 1, 1);
  CGContextFillRect(canvas, CGRectMake(0, 0, CGFloat(width), CGFloat(height)));
  CGContextRestoreGState(canvas);
  const SInt64 sw = SInt64(CGBitmapContextGetWidth(image)), sh = SInt64(CGBitmapContextGetHeight(image));
  const FittedPlacement p = fitOntoCanvas(sw, sh, width, height);
  if (p.width > 0 && p.height > 0) {
    // Quartz rectangles run up from the bottom-left corner.
    const CGRect to = CGRectMake(CGFloat(p.left), CGFloat(height - p.top - p.height), CGFloat(p.width),
                                 CGFloat(p.height));
    ODQCopyContextRect(image, canvas, nullptr, CGRectMake(0, 0, CGFloat(sw), CGFloat(sh)), to);
  }
  return canvas;
}

void createMonochromeRows(CGContextRef image, SInt64 width, SInt64 height, UInt8** rows, SInt64* bytesPerRow) {
  *rows = nullptr;
  *bytesPerRow = 0;
  CGPtr<CGContext> canvas(createFittedWhiteCanvas(image, width, height));
  if (!canvas) return;
  // Rounds up to whole bytes: 9 pixels take 2.
  const SInt64 rowBytes = (width + 7) / 8;
  UInt8* block = static_cast<UInt8*>(allocateSizedBlock(std::uint64_t(rowBytes) * std::uint64_t(height)));
  if (!block) return;
  ditherContextToMonoBits(canvas.get(), width, height, block, rowBytes, true);
  *rows = block;
  *bytesPerRow = rowBytes;
}

void disposeMonochromeRows(UInt8** rows) { freeSizedBlock(rows); }

// The caller picks the start value and keeps the state between bytes. From 0, the byte 0x01 sets
// 0x1021 with its first bit, and seven more shifts lead to 0x9188.
void updateCRC16(UInt16* state, UInt8 byte) {
  UInt32 crc = *state;
  for (int bit = 0; bit < 8; ++bit) {
    const UInt32 feedback = ((crc >> 15) ^ (byte >> bit)) & 1;
    crc = (crc << 1) & 0xFFFF;
    if (feedback) crc ^= 0x1021;
  }
  *state = UInt16(crc);
}

}  // namespace od
