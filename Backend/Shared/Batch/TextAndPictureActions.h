// The batch functions that draw into the image instead of transforming it: a line of
// text in a font and colour at an anchor position (optionally on a box, with a shadow
// and an outline), another picture placed at an anchor position, and the repair of the
// pixels a bad-pixel map marks. Positions are given from the top left of the image.
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"
#include "Platform/Quartz/CoreText.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

/// Anchor positions of text and pictures.
enum : SInt32 {
  kAnchorTopLeft = 0,
  kAnchorBottomLeft = 1,
  kAnchorTopRight = 2,
  kAnchorBottomRight = 3,
  kAnchorCentre = 4,
  kAnchorBottomCentre = 5,
  kAnchorTopCentre = 6,
};

/// How a text is drawn; the defaults draw it opaque, without box, shadow or outline.
struct TextDrawingStyle {
  double strokeWidth = 0;  // negative: fill and outline; positive: outline only
  RGBColor textColor = {0, 0, 0};
  bool fillBackground = false;
  SInt32 backgroundKind = 0;  // 0 rounded box, other plain box
  SInt32 transparency = 0;    // per cent, limited to 0..90
  RGBColor backgroundColor = {65535, 65535, 65535};
  bool shadow = false;
  SInt32 shadowWidth = 0;
  SInt32 shadowHeight = 0;
  SInt32 shadowBlur = 0;
  RGBColor shadowColor = {0, 0, 0};
  bool stroke = false;
  RGBColor strokeColor = {0, 0, 0};
};

/// The text box (left, top from the top left of a W x H image) of a w x h text.
void textBoxOrigin(SInt32 alignment, SInt64 x, SInt64 y, SInt64 imageWidth, SInt64 imageHeight, SInt64 textWidth,
                   SInt64 textHeight, SInt64* left, SInt64* top);

/// Draws the text into the current layer's image; a null text draws nothing.
void drawTextIntoImage(ODDocumentData* document, SInt32 alignment, SInt32 xOffset, SInt32 yOffset, const char* text,
                       CTFontRef font, const TextDrawingStyle& style);
/// The font named (any family fontconfig knows, its nearest face otherwise) at the size,
/// then drawTextIntoImage.
void drawTextWithFontName(ODDocumentData* document, SInt32 alignment, SInt32 xOffset, SInt32 yOffset,
                          const char* text, const std::string& fontName, double size, const TextDrawingStyle& style);

/// The picture's rectangle (left, bottom from the bottom left of a W x H image).
void pictureRectOrigin(SInt32 alignment, SInt64 x, SInt64 y, SInt64 imageWidth, SInt64 imageHeight,
                       SInt64 pictureWidth, SInt64 pictureHeight, SInt64* left, SInt64* bottom);

/// Draws the picture file into imageContext: through its own alpha when it has one;
/// else with copyType 1 at 100 - opacity per cent; else copied with transparentColor
/// left out (exact matches). A picture that does not open changes nothing and answers
/// false; so does one whose place lies wholly outside the image (nothing of it would be
/// drawn), with *outside (when given) set.
bool insertPictureIntoImage(ODBContextManager* context, ODDocumentData* document, CGContextRef imageContext,
                            SInt32 alignment, SInt32 xOffset, SInt32 yOffset, const FSRef* pictureFile,
                            SInt32 copyType, SInt32 opacity, RGBColor transparentColor, bool* outside = nullptr);
/// The command line's watermark: the picture at opacityPercent (100 fully opaque); false
/// when it was not drawn (*outside set when its place lies wholly outside the image).
bool placePictureIntoImage(ODBContextManager* context, ODDocumentData* document, CGContextRef imageContext,
                           SInt32 alignment, SInt32 xOffset, SInt32 yOffset, const FSRef* pictureFile,
                           SInt32 opacityPercent, bool* outside = nullptr);

/// The Combine function's blend: the image over the background picture of the same
/// size through the image's inverted alpha (the picture's when only it has one; where
/// it is 0, fully opaque, the image's pixel stays). The image becomes opaque. Pictures
/// of another size, or neither with an alpha channel, are refused with message 212
/// naming both files. The picture is made the image's depth first.
bool compositeOverBackground(ODBContextManager* context, ODDocumentData* document, ODDocumentData* picture);
/// Opens the picture silently and blends the image over it; a picture that does not
/// open is passed over (true).
bool combineWithBackgroundPicture(ODBContextManager* context, ODDocumentData* document, const FSRef* pictureFile);
/// The row kernel of the blend: 32-bit (first byte kept) or 64-bit pixels (fourth
/// component kept), inverted alpha of 8 or 16 bits.
void compositeRowOverBackground(UInt8* imageRow, const UInt8* pictureRow, const UInt8* alphaRow,
                                std::size_t alphaBytesPerSample, std::size_t width, bool sixteenBit);

/// Repairs the pixels the map marks (R + G + B, or the grey value, above 30): each
/// takes its left neighbour's colour, black in column 0.
void removeBadPixelsWithMap(ODBContextManager* context, ODDocumentData* document, CGContextRef imageContext,
                            const FSRef* mapFile);
/// The row kernel of the repair for one row of 32-bit or 8-bit image and map pixels.
void repairBadPixelRow(UInt8* imageRow, std::size_t imageBytesPerPixel, const UInt8* mapRow,
                       std::size_t mapBytesPerPixel, std::size_t count);

}  // namespace od
