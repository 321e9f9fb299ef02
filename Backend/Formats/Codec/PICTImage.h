// A QuickDraw picture held as its bytes and drawn by our own interpreter into any Quartz
// context: into a PDF page its lines, shapes and text stay vectors and its bitmaps are
// embedded as they are; into a bitmap it is rendered at the context's pixels.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// How drawing a picture ended.
enum class PICTDrawResult {
  kDrawn,        // every opcode drawn
  kNoPicture,    // the data hold no picture, or no context was given
  kDamaged,      // an opcode's data run past the end; what came before was drawn
  kTooMuchWork,  // the opcodes ask for more drawing than the data's size allows
};

/// The message for a result that is not kDrawn, naming the file; empty for kDrawn.
std::string describePICTDrawResult(PICTDrawResult result, const std::string& fileName);

/// A picture's bytes (its 512-byte file header, when there is one, left out) and size.
class PICTImage {
 public:
  PICTImage(std::vector<UInt8> picture, CGFloat width, CGFloat height)
      : picture_(std::move(picture)), width_(width), height_(height) {}
  CGFloat width() const { return width_; }
  CGFloat height() const { return height_; }
  const std::vector<UInt8>& picture() const { return picture_; }

 private:
  std::vector<UInt8> picture_;
  CGFloat width_, height_;
};

/// The width and height of the picture's bounding box (its origin left out); false, and
/// 0 x 0, when the bytes (a PICT file with or without its file header, or a bare picture)
/// are no readable picture.
bool getPICTBoundingBoxSize(const UInt8* bytes, SInt64 length, SInt32* width, SInt32* height);

/// An image of the given size holding the picture of the bytes; null when they are no
/// readable picture or the size is empty.
std::unique_ptr<PICTImage> makeImageFromPICTData(const UInt8* bytes, SInt64 length, CGFloat width, CGFloat height);

/// The picture drawn into rect of the context (the picture's bounding box scaled onto it).
PICTDrawResult drawPICTImageInContext(CGContextRef context, CGRect rect, const PICTImage& image);

/// The image rendered at its size in whole pixels (RGB, white behind the picture) for
/// drawing into the context, which may be null; null when it has no size or does not draw
/// whole.
CGImageRef makeCGImageForImage(const PICTImage* image, CGContextRef context);

/// Draws the picture of the bytes into (0, 0, maximum X, maximum Y) of rect: as vectors
/// into a PDF context, as its rendered image (drawn in bands) into others. kNoPicture for
/// a null context or bytes that are no picture.
PICTDrawResult drawPICTDataInContext(CGContextRef context, CGRect rect, const UInt8* bytes, SInt64 length);

}  // namespace od
