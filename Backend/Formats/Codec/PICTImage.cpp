#include "Backend/Formats/Codec/PICTImage.h"

#include <cmath>

#include "Backend/Formats/Codec/PICTDrawing.h"
#include "Backend/Formats/Codec/PICTReader.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {

namespace {

// Rendered images are held to what cairo and a bitmap of this size can take.
constexpr CGFloat kMaxRenderedSide = 32767;

/// Whether a picture starts at offset: a frame and then the version opcode of a version-1
/// or version-2 picture.
bool pictureAt(const UInt8* bytes, SInt64 length, SInt64 offset) {
  if (!isPICTHeaderAt(bytes, length, FOUR_CHAR_CODE("PICT"), offset) || offset + 14 > length) return false;
  const UInt8* v = bytes + offset + 10;
  return (v[0] == 0x11 && v[1] == 0x01) || (v[0] == 0x00 && v[1] == 0x11 && v[2] == 0x02 && v[3] == 0xFF);
}

/// Where the picture starts in the bytes: after a file header or at once; -1 for none.
SInt64 pictureStartIn(const UInt8* bytes, SInt64 length) {
  if (!bytes || length <= 0) return -1;
  if (pictureAt(bytes, length, 512)) return 512;
  if (pictureAt(bytes, length, 0)) return 0;
  return -1;
}

PICTDrawResult resultOf(pict::Outcome outcome) {
  switch (outcome) {
    case pict::Outcome::kWhole: return PICTDrawResult::kDrawn;
    case pict::Outcome::kDamaged: return PICTDrawResult::kDamaged;
    case pict::Outcome::kTooMuchWork: return PICTDrawResult::kTooMuchWork;
  }
  return PICTDrawResult::kDamaged;
}

}  // namespace

std::string describePICTDrawResult(PICTDrawResult result, const std::string& fileName) {
  const std::string name = "\"" + fileName + "\"";
  switch (result) {
    case PICTDrawResult::kDrawn: return {};
    case PICTDrawResult::kNoPicture: return "The file " + name + " is no PICT picture.";
    case PICTDrawResult::kDamaged: return "The PICT file " + name + " is damaged or shorter than required.";
    case PICTDrawResult::kTooMuchWork:
      return "The PICT file " + name + " asks for more drawing than its size allows.";
  }
  return {};
}

bool getPICTBoundingBoxSize(const UInt8* bytes, SInt64 length, SInt32* width, SInt32* height) {
  if (width) *width = 0;
  if (height) *height = 0;
  const SInt64 start = pictureStartIn(bytes, length);
  if (start < 0) return false;
  const pict::Header header = pict::readHeader(ByteReader(bytes + start, std::size_t(length - start)));
  if (!header.frame.valid()) return false;
  if (width) *width = header.frame.width();
  if (height) *height = header.frame.height();
  return true;
}

std::unique_ptr<PICTImage> makeImageFromPICTData(const UInt8* bytes, SInt64 length, CGFloat width, CGFloat height) {
  const SInt64 start = pictureStartIn(bytes, length);
  if (start < 0 || !(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) return nullptr;
  return std::make_unique<PICTImage>(std::vector<UInt8>(bytes + start, bytes + length), width, height);
}

PICTDrawResult drawPICTImageInContext(CGContextRef context, CGRect rect, const PICTImage& image) {
  rect = CGRectStandardize(rect);
  const std::vector<UInt8>& bytes = image.picture();
  if (!context || CGRectIsEmpty(rect) || bytes.empty()) return PICTDrawResult::kNoPicture;
  const ByteReader picture(bytes.data(), bytes.size());
  const pict::Header header = pict::readHeader(picture);
  const pict::QDRect coordinates = header.coordinates();
  if (!coordinates.valid()) return PICTDrawResult::kNoPicture;
  pict::Canvas canvas{nullptr, coordinates, coordinates.width(), coordinates.height(), context};
  // Picture coordinates run down from the picture's top left onto the rectangle.
  CGContextSaveGState(context);
  CGContextTranslateCTM(context, rect.origin.x, rect.origin.y + rect.size.height);
  CGContextScaleCTM(context, rect.size.width / coordinates.width(), -rect.size.height / coordinates.height());
  CGContextTranslateCTM(context, -coordinates.left, -coordinates.top);
  CGContextClipToRect(context, CGRectMake(coordinates.left, coordinates.top, coordinates.width(),
                                          coordinates.height()));
  const pict::Outcome outcome = pict::drawOpcodes(picture, header, canvas, SInt64(bytes.size()));
  CGContextRestoreGState(context);
  return resultOf(outcome);
}

CGImageRef makeCGImageForImage(const PICTImage* image, CGContextRef) {
  if (!image) return nullptr;
  const CGFloat w = std::ceil(image->width()), h = std::ceil(image->height());
  if (!(w >= 1 && h >= 1 && w <= kMaxRenderedSide && h <= kMaxRenderedSide)) return nullptr;
  CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
  CGContextRef bitmap =
      CGBitmapContextCreate(nullptr, std::size_t(w), std::size_t(h), 8, 0, rgb, kCGImageAlphaNoneSkipFirst);
  CGColorSpaceRelease(rgb);
  if (!bitmap) return nullptr;
  CGContextSetRGBFillColor(bitmap, 1, 1, 1, 1);
  CGContextFillRect(bitmap, CGRectMake(0, 0, w, h));
  const PICTDrawResult drawn = drawPICTImageInContext(bitmap, CGRectMake(0, 0, w, h), *image);
  CGImageRef result = drawn == PICTDrawResult::kDrawn ? CGBitmapContextCreateImage(bitmap) : nullptr;
  CGContextRelease(bitmap);
  return result;
}

PICTDrawResult drawPICTDataInContext(CGContextRef context, CGRect rect, const UInt8* bytes, SInt64 length) {
  if (!context) return PICTDrawResult::kNoPicture;
  const CGSize size = CGSizeMake(CGRectGetMaxX(rect), CGRectGetMaxY(rect));
  const std::unique_ptr<PICTImage> image = makeImageFromPICTData(bytes, length, size.width, size.height);
  if (!image) return PICTDrawResult::kNoPicture;
  const CGRect into = CGRectMake(0, 0, size.width, size.height);
  // A page keeps the picture's vectors; a bitmap gets its rendering.
  if (CGContextIsPDFContext(context)) return drawPICTImageInContext(context, into, *image);
  CGImageRef rendered = makeCGImageForImage(image.get(), context);
  if (!rendered) return PICTDrawResult::kDamaged;
  ODQDrawImageInBands(context, rendered, into);
  CGImageRelease(rendered);
  return PICTDrawResult::kDrawn;
}

}  // namespace od
