/*
 * Draws text and pictures into an open document's image, overwrites pixels that a map marks as
 * bad, and blends a document over a background picture. Picture and map files are opened as
 * documents that live for one call. Placement is worked out apart from drawing: textBoxOrigin
 * measures from the top edge, pictureRectOrigin from the bottom, as Core Graphics does. Repair and
 * blending bypass drawing and write the bitmap bytes row by row. A document is marked changed at
 * the end of the work, so the early exits leave it unmarked.
 */
#include "Backend/Shared/Batch/TextAndPictureActions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/ImageOps/ColourDepth.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/Drawing/ODQDrawing.h"
#include "Backend/Utils/Drawing/VectorDrawing.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {
namespace {

constexpr SInt32 kTextAutomaticFormatIndex = 1;
constexpr int kTextActionSilentReportMode = 2;

CGFloat unit(UInt16 component) { return CGFloat(component) / 65535.0; }

// A picture or map file opened silently as a document of its own.
std::shared_ptr<ODDocumentData> openSilently(ODBContextManager* context, const FSRef* file) {
  if (!file) return nullptr;
  std::shared_ptr<ODDocumentData> document;
  if (!openDocumentFromFile(context, kTextAutomaticFormatIndex, &document, true, false, *file, kTextActionSilentReportMode, nullptr,
                            false, 0, 0, nullptr, nullptr, 0))
    return nullptr;
  return document;
}

}  // namespace

// W and H are the image, w and h the box; top counts downwards from the upper edge. Offsets push
// inwards from the anchored edge or, on a centred axis, right and down. With W 200, w 50 and x 10,
// a right anchor gives 140 and a centred one 85. A box larger than the image can give a negative
// origin.
void textBoxOrigin(SInt32 alignment, SInt64 x, SInt64 y, SInt64 W, SInt64 H, SInt64 w, SInt64 h, SInt64* left,
                   SInt64* top) {
  switch (alignment) {
    case kAnchorTopLeft: *left = x; *top = y; break;
    case kAnchorBottomLeft: *left = x; *top = H - h - y; break;
    case kAnchorTopRight: *left = W - w - x; *top = y; break;
    case kAnchorBottomRight: *left = W - w - x; *top = H - h - y; break;
    case kAnchorCentre: *left = (W - w) / 2 + x; *top = (H - h) / 2 + y; break;
    case kAnchorBottomCentre: *left = (W - w) / 2 + x; *top = H - h - y; break;
    case kAnchorTopCentre: *left = (W - w) / 2 + x; *top = y; break;
    default: *left = 0; *top = 0; break;
  }
}

void drawTextIntoImage(ODDocumentData* document, SInt32 alignment, SInt32 xOffset, SInt32 yOffset, const char* text,
                       CTFontRef font, const TextDrawingStyle& style) {
  CGContextRef c = document ? getCurrentImageContext(document) : nullptr;
  if (!c || !text || !font) return;
  // Capped at 90, so the faintest text still has an alpha of 0.1.
  const SInt32 transparency = std::clamp<SInt32>(style.transparency, 0, 90);
  const double fontSize = CTFontGetSize(font);

  CTLineAttributes attributes;
  CTLineRef line = CTLineCreateWithText(text, font, attributes);
  if (!line) return;
  CGFloat ascent = 0, descent = 0, leading = 0;
  const SInt64 w = SInt64(CTLineGetTypographicBounds(line, &ascent, &descent, &leading));
  const SInt64 h = SInt64(ascent + descent + leading);
  const SInt64 W = SInt64(CGBitmapContextGetWidth(c));
  const SInt64 H = SInt64(CGBitmapContextGetHeight(c));
  // The background box reaches 3 beyond the text on all sides, so an inset of 6 leaves 3 between
  // box and image edge: with a top left anchor and no offset, the text starts at 6 and the box at
  // 3.
  const SInt64 inset = style.fillBackground ? 6 : 0;
  SInt64 left = 0, top = 0;
  textBoxOrigin(alignment, SInt64(xOffset) + inset, SInt64(yOffset) + inset, W, H, w, h, &left, &top);

  // Every setting below is undone by the restore, so a later drawing is not faded.
  CGContextSaveGState(c);
  if (transparency > 0) CGContextSetAlpha(c, 1.0 - transparency / 100.0);
  if (style.fillBackground) {
    setFillAndStrokeRGBColor(c, style.backgroundColor);
    // Converts to an origin at the bottom: with H 100, top 6 and h 20 the box starts at 71 and is
    // 26 high, ending at 97, 3 below the upper edge.
    const CGRect box = CGRectMake(CGFloat(left - 3), CGFloat(H - top - h - 3), CGFloat(w + 6), CGFloat(h + 6));
    if (style.backgroundKind != 0)
      CGContextFillRect(c, box);
    else
      ODQFillRoundedRect(c, 12, 12, box);
  }
  // Set after the box is filled, so the text casts the shadow and the box does not. The height is
  // negated because y grows upwards here: a positive shadowHeight falls below the text.
  if (style.shadow) {
    CGColorRef shadow = CGColorCreateGenericRGB(unit(style.shadowColor.red), unit(style.shadowColor.green),
                                                unit(style.shadowColor.blue), 1.0 / 3.0);
    CGContextSetShadowWithColor(c, CGSize{CGFloat(style.shadowWidth), CGFloat(-style.shadowHeight)},
                                CGFloat(style.shadowBlur), shadow);
    CGColorRelease(shadow);
  }
  CGContextSetRGBFillColor(c, unit(style.textColor.red), unit(style.textColor.green), unit(style.textColor.blue), 1);
  CGContextSetTextDrawingMode(c, kCGTextFill);
  if (style.stroke && style.strokeWidth != 0) {
    // The width is in per cent of the font size; a negative one fills and outlines.
    CGContextSetRGBStrokeColor(c, unit(style.strokeColor.red), unit(style.strokeColor.green),
                               unit(style.strokeColor.blue), 1);
    CGContextSetLineWidth(c, CGFloat(std::fabs(style.strokeWidth) * fontSize / 100.0));
    CGContextSetTextDrawingMode(c, style.strokeWidth < 0 ? kCGTextFillStroke : kCGTextStroke);
  }
  // Text is placed by its baseline, which lies one ascent below the top of the box.
  CGContextSetTextPosition(c, CGFloat(left), CGFloat(H - top) - ascent);
  CTLineDraw(line, c);
  CGContextRestoreGState(c);
  CTLineRelease(line);
  markDocumentChanged(document);
}

void drawTextWithFontName(ODDocumentData* document, SInt32 alignment, SInt32 xOffset, SInt32 yOffset,
                          const char* text, const std::string& fontName, double size, const TextDrawingStyle& style) {
  // fontconfig answers the nearest face for a name it does not know, so a font always
  // comes back; the system's sans face stands in for an empty name.
  CTFontRef font = CTFontCreateWithFamily(fontName.empty() ? "sans" : fontName, CGFloat(size), 0);
  if (!font) return;
  drawTextIntoImage(document, alignment, xOffset, yOffset, text, font, style);
  CTFontRelease(font);
}

// The counterpart of textBoxOrigin with the lower edge as its result: for the anchors listed here,
// bottom equals H - h - top. A positive y therefore still moves a top-anchored or centred picture
// down.
void pictureRectOrigin(SInt32 alignment, SInt64 x, SInt64 y, SInt64 W, SInt64 H, SInt64 w, SInt64 h, SInt64* left,
                       SInt64* bottom) {
  switch (alignment) {
    case kAnchorTopLeft: *left = x; *bottom = H - h - y; break;
    case kAnchorBottomLeft: *left = x; *bottom = y; break;
    case kAnchorTopRight: *left = W - w - x; *bottom = H - h - y; break;
    case kAnchorBottomRight: *left = W - w - x; *bottom = y; break;
    case kAnchorCentre: *left = (W - w) / 2 + x; *bottom = (H - h) - (H - h) / 2 - y; break;
    default: *left = 0; *bottom = H - h; break;
  }
}

// The picture's own alpha takes precedence, and copyType, opacity and transparentColor then have
// no effect. Otherwise copyType 1 applies one opacity throughout, and other values mask out
// transparentColor. False means nothing was drawn; outside tells a misplaced picture from one that
// could not be opened or drawn.
bool insertPictureIntoImage(ODBContextManager* context, ODDocumentData* document, CGContextRef imageContext,
                            SInt32 alignment, SInt32 xOffset, SInt32 yOffset, const FSRef* pictureFile,
                            SInt32 copyType, SInt32 opacity, RGBColor transparentColor, bool* outside) {
  if (outside) *outside = false;
  if (!document || !imageContext) return false;
  std::shared_ptr<ODDocumentData> picture = openSilently(context, pictureFile);
  CGContextRef source = picture ? getCurrentImageContext(picture.get()) : nullptr;
  if (!source) return false;
  const SInt64 w = SInt64(CGBitmapContextGetWidth(source));
  const SInt64 h = SInt64(CGBitmapContextGetHeight(source));
  SInt64 left = 0, bottom = 0;
  pictureRectOrigin(alignment, xOffset, yOffset, SInt64(CGBitmapContextGetWidth(imageContext)),
                    SInt64(CGBitmapContextGetHeight(imageContext)), w, h, &left, &bottom);
  const CGRect rect = CGRectMake(CGFloat(left), CGFloat(bottom), CGFloat(w), CGFloat(h));
  // A place wholly outside the image draws nothing: no step done, said as such.
  const SInt64 W = SInt64(CGBitmapContextGetWidth(imageContext)), H = SInt64(CGBitmapContextGetHeight(imageContext));
  // Touching edges count as outside: with W 100, left 100 is out and 99 shows one column; with w
  // 50, left -50 is out and -49 shows one.
  if (left >= W || bottom >= H || left + w <= 0 || bottom + h <= 0) {
    if (outside) *outside = true;
    return false;
  }

  if (CGContextRef alpha = getCurrentAlphaContext(picture.get())) {
    ODQDrawContextThroughMask(source, alpha, imageContext, nullptr, rect);
  } else if (copyType == 1) {
    // A uniform inverted-alpha mask: opacity 0 draws the picture fully, 100 not at all.
    CGColorSpaceRef gray = CGColorSpaceCreateDeviceGray();
    CGContextRef mask = CGBitmapContextCreate(nullptr, std::size_t(w), std::size_t(h), 8, 0, gray, kCGImageAlphaNone);
    CGColorSpaceRelease(gray);
    if (!mask) return false;
    // Needs an opacity of 0 to 100, which placePictureIntoImage ensures by clamping; 40 gives 102.
    const UInt8 value = UInt8(SInt64(opacity) * 255 / 100);
    auto* bytes = static_cast<UInt8*>(CGBitmapContextGetData(mask));
    const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(mask);
    for (SInt64 row = 0; row < h; ++row) std::fill_n(bytes + std::size_t(row) * rowBytes, std::size_t(w), value);
    ODQDrawContextThroughMask(source, mask, imageContext, nullptr, rect);
    CGContextRelease(mask);
  } else {
    CGColorRef key = CGColorCreateGenericRGB(unit(transparentColor.red), unit(transparentColor.green),
                                             unit(transparentColor.blue), 1);
    ODQCopyContextRectMaskingColor(source, imageContext, nullptr, key, CGRectMake(0, 0, CGFloat(w), CGFloat(h)),
                                   rect);
    CGColorRelease(key);
  }
  markDocumentChanged(document);
  return true;
}

// Takes opacity with 100 as solid and turns it over for the mask: 25 becomes 75, a mask value of
// 191. The black passed along is not read, as copyType 1 never reaches the colour key.
bool placePictureIntoImage(ODBContextManager* context, ODDocumentData* document, CGContextRef imageContext,
                           SInt32 alignment, SInt32 xOffset, SInt32 yOffset, const FSRef* pictureFile,
                           SInt32 opacityPercent, bool* outside) {
  const SInt32 opacity = std::clamp<SInt32>(opacityPercent, 0, 100);
  return insertPictureIntoImage(context, document, imageContext, alignment, xOffset, yOffset, pictureFile, 1, 100 - opacity,
                         RGBColor{0, 0, 0}, outside);
}

// Works from left to right in place, so a run of bad pixels is filled with the last good pixel
// before it: the second takes the already repaired first. A bad pixel in column 0 has no neighbour
// and its colour becomes 0. Both pixel sizes must be 1 or 4 bytes.
void repairBadPixelRow(UInt8* image, std::size_t imageBytes, const UInt8* map, std::size_t mapBytes,
                       std::size_t count) {
  for (std::size_t j = 0; j < count; ++j) {
    const UInt8* m = map + j * mapBytes;
    // Colour maps are judged by the sum of three channels, grey ones by their single byte: 10, 10,
    // 10 sums to 30 and is good, 10, 10, 11 is bad, as is a grey 31.
    const unsigned value = mapBytes == 4 ? unsigned(m[1]) + m[2] + m[3] : m[0];
    if (value <= 30) continue;
    UInt8* p = image + j * imageBytes;
    const std::size_t first = imageBytes == 4 ? 1 : 0;  // the alpha or skipped byte stays
    // The pixel before as a pointer of its own: p[k - imageBytes] wrapped its unsigned index.
    const UInt8* before = j == 0 ? nullptr : p - imageBytes;
    for (std::size_t k = first; k < imageBytes; ++k) p[k] = before ? before[k] : 0;
  }
}

void removeBadPixelsWithMap(ODBContextManager* context, ODDocumentData* document, CGContextRef imageContext,
                            const FSRef* mapFile) {
  if (!document || !imageContext) return;
  std::shared_ptr<ODDocumentData> map = openSilently(context, mapFile);
  CGContextRef mapContext = map ? getCurrentImageContext(map.get()) : nullptr;
  if (!mapContext) return;
  const std::size_t mapBpp = CGBitmapContextGetBitsPerPixel(mapContext);
  const std::size_t imageBpp = CGBitmapContextGetBitsPerPixel(imageContext);
  // repairBadPixelRow handles 1 or 4 bytes a pixel, in any pairing of map and image; other depths
  // leave the image as it was.
  if ((mapBpp != 32 && mapBpp != 8) || (imageBpp != 32 && imageBpp != 8)) return;
  const std::size_t rows = std::min(CGBitmapContextGetHeight(imageContext), CGBitmapContextGetHeight(mapContext));
  const std::size_t columns = std::min(CGBitmapContextGetWidth(imageContext), CGBitmapContextGetWidth(mapContext));
  auto* image = static_cast<UInt8*>(CGBitmapContextGetData(imageContext));
  const auto* mapBytes = static_cast<const UInt8*>(CGBitmapContextGetData(mapContext));
  // Both are stored top row first, so row i of one meets row i of the other.
  for (std::size_t i = 0; i < rows; ++i)
    repairBadPixelRow(image + i * CGBitmapContextGetBytesPerRow(imageContext), imageBpp / 8,
                      mapBytes + i * CGBitmapContextGetBytesPerRow(mapContext), mapBpp / 8, columns);
  markDocumentChanged(document);
}

}  // namespace od

namespace od {

// t is 0 where the image stays and 65535 where the picture replaces it; 257 stretches 255 to
// exactly 65535. Adding 32767 rounds to nearest: image 200 and picture 100 with an 8-bit alpha of
// 128 give 150, where plain division would give 149.
void compositeRowOverBackground(UInt8* imageRow, const UInt8* pictureRow, const UInt8* alphaRow,
                                std::size_t alphaBytesPerSample, std::size_t width, bool sixteenBit) {
  for (std::size_t x = 0; x < width; ++x) {
    // The inverted alpha as a 16-bit weight of the picture.
    const UInt32 t = alphaBytesPerSample == 2 ? reinterpret_cast<const UInt16*>(alphaRow)[x] : alphaRow[x] * 257u;
    if (sixteenBit) {
      auto* image = reinterpret_cast<UInt16*>(imageRow) + 4 * x;
      const auto* picture = reinterpret_cast<const UInt16*>(pictureRow) + 4 * x;
      // The weights add up to 65535, so the largest sum, 65535 * 65535 + 32767, still fits in 32
      // bits. Components 0 to 2 are blended here, but bytes 1 to 3 in the 8-bit layout below.
      for (int c = 0; c < 3; ++c) image[c] = UInt16((image[c] * (65535u - t) + picture[c] * t + 32767u) / 65535u);
    } else {
      UInt8* image = imageRow + 4 * x;
      const UInt8* picture = pictureRow + 4 * x;
      for (int c = 1; c < 4; ++c) image[c] = UInt8((image[c] * (65535u - t) + picture[c] * t + 32767u) / 65535u);
    }
  }
}

// Blends picture under document, into the document's own bitmap. The alpha comes from the document
// or, failing that, from the picture; with neither, or with unequal sizes, message 212 names both
// files and false is returned. The picture itself may be converted to the document's depth.
bool compositeOverBackground(ODBContextManager* context, ODDocumentData* document, ODDocumentData* picture) {
  if (!document || !picture) return false;
  CGContextRef image = getCurrentImageContext(document);
  CGContextRef alpha = getCurrentAlphaContext(document);
  if (!alpha) alpha = getCurrentAlphaContext(picture);
  // Without a slash find_last_of gives npos, and npos + 1 is 0, so the whole text is the name.
  const std::string imageName = document->fileURL().substr(document->fileURL().find_last_of('/') + 1);
  const std::string pictureName = picture->fileURL().substr(picture->fileURL().find_last_of('/') + 1);
  const SInt64 width = document->bildPtr()->Breite, height = document->bildPtr()->Hoehe;
  if (!image || !alpha || picture->bildPtr()->Breite != width || picture->bildPtr()->Hoehe != height) {
    if (context) reportNumberedMessage(*context, 212, imageName, pictureName, kReportToBatch);
    return false;
  }
  std::size_t bpp = CGBitmapContextGetBitsPerPixel(image);
  if (bpp != 32 && bpp != 64) {
    if (!convertCurrentImageTo32Bit(context, document, false, false, 0)) return false;
    // Fetched again, as the conversion may have given the document a new context.
    image = getCurrentImageContext(document);
    bpp = 32;
  }
  CGContextRef background = getCurrentImageContext(picture);
  if (background && CGBitmapContextGetBitsPerPixel(background) != bpp) {
    // The result is not tested here; a failed conversion shows up as a depth mismatch in the check
    // below.
    convertCurrentImageDepth(context, picture, SInt64(bpp), false, false, 0);
    background = getCurrentImageContext(picture);
  }
  // The loop indexes all three bitmaps by the image's width and height, so their real sizes must
  // agree, not just those in the records.
  if (!image || !background || CGBitmapContextGetBitsPerPixel(background) != bpp ||
      CGBitmapContextGetWidth(background) != CGBitmapContextGetWidth(image) ||
      CGBitmapContextGetHeight(background) != CGBitmapContextGetHeight(image) ||
      CGBitmapContextGetWidth(alpha) != CGBitmapContextGetWidth(image) ||
      CGBitmapContextGetHeight(alpha) != CGBitmapContextGetHeight(image))
    return false;
  const std::size_t alphaBytes = CGBitmapContextGetBitsPerComponent(alpha) == 16 ? 2 : 1;
  auto* imageBytes = static_cast<UInt8*>(CGBitmapContextGetData(image));
  const auto* pictureBytes = static_cast<const UInt8*>(CGBitmapContextGetData(background));
  const auto* alphaBytesBase = static_cast<const UInt8*>(CGBitmapContextGetData(alpha));
  const std::size_t w = CGBitmapContextGetWidth(image), h = CGBitmapContextGetHeight(image);
  for (std::size_t y = 0; y < h; ++y)
    compositeRowOverBackground(imageBytes + y * CGBitmapContextGetBytesPerRow(image),
                               pictureBytes + y * CGBitmapContextGetBytesPerRow(background),
                               alphaBytesBase + y * CGBitmapContextGetBytesPerRow(alpha), alphaBytes, w, bpp == 64);
  // The blended image covers the whole canvas: its own transparency is used up.
  if (getCurrentAlphaContext(document)) setCurrentAlphaContext(document, nullptr);
  markDocumentChanged(document);
  return true;
}

// A picture that does not open leaves the document alone and still returns true; false comes from
// compositeOverBackground when the two cannot be blended. The opened picture is dropped on return,
// along with any depth conversion.
bool combineWithBackgroundPicture(ODBContextManager* context, ODDocumentData* document, const FSRef* pictureFile) {
  std::shared_ptr<ODDocumentData> picture = openSilently(context, pictureFile);
  if (!picture) return true;
  return compositeOverBackground(context, document, picture.get());
}

}  // namespace od
