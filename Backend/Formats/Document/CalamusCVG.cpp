// The Calamus vector graphic reader: recognition, the colour and extent pass, the size
// and depth, then every path object drawn with its style into a white bitmap.
#include "Backend/Formats/Document/CalamusCVG.h"

#include <algorithm>
#include <cmath>

#include "Backend/Formats/Document/GEMMetafile.h"
#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Shared/Editing/BitmapFlips.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Palette/ColorQuantizer.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/ByteStreams.h"
#include "Backend/Utils/Drawing/ODQDrawing.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ProgressReporter.h"

namespace od {

namespace {

// Turns a big-endian record stream into a bitmap by walking it twice with the same walker. The
// first walk fills the palette and the extent, from which depth, size and scale follow; the second
// draws with them, so it must come after. Each walk starts its transformation state afresh, so
// both see identical boxes. Coordinates are mapped to pixels before they enter a path, while line
// widths and dashes stay in pixels. In the second walk the drawing mode also carries over from one
// object to the next.
constexpr SInt16 kCVGGreyModel = 1000;
constexpr UInt16 kCVGEndTag = 48, kCVGTransformTag = 32, kCVGTransformOffTag = 33;
/// Tag and length of a record; the transformation record is always this long.
constexpr SInt64 kCVGRecordHeader = 6, kCVGTransformLength = 14;
/// Tag, length, box, two colours and the style of a path object.
constexpr SInt64 kCVGObjectHeader = 26;

// Signed, so boxes, offsets and scales may be negative. Neither reader checks bounds: the caller
// must have compared the offset with the data's length.
SInt16 cvgShort(const UInt8* b, SInt64 at) { return SInt16(bytes_detail::be16(b + at)); }
UInt32 cvgLong(const UInt8* b, SInt64 at) { return bytes_detail::be32(b + at); }

// None paints nothing. The percent counts only for Grey and the pattern number only for Pattern.
struct CVGColour {
  enum Kind { None, RGB, Grey, Pattern } kind = None;
  RGBColor rgb{};  // the colour, the grey's level, or a pattern's base colour
  double percent = 0;
  int pattern = 0;
};

// In the grey model bit 12 tells a grey from a pattern, the low 12 bits hold its number and bits
// 16 to 21 choose a black base when any is set.
CVGColour convertCVGColor(UInt32 v, SInt16 model) {
  CVGColour c;
  if (model == kCVGGreyModel) {
    const bool blackBase = (v >> 16) & 0x3F;
    const int low = int(v & 0xFFF);
    if (v & 0x1000) {
      // Held as lightness, so a black base inverts the number: 30 becomes 70. The clamp is needed
      // because 12 bits reach 4095. 0x1000 | 50 gives 50 percent and the level 127 * 257.
      const int percent = std::clamp(blackBase ? 100 - low : low, 0, 100);
      const UInt16 level = UInt16(percent * 255 / 100 * 257);
      c.kind = CVGColour::Grey, c.rgb = {level, level, level}, c.percent = percent;
    } else {
      c.kind = CVGColour::Pattern, c.pattern = low;
      c.rgb = blackBase ? RGBColor{0, 0, 0} : RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    }
    return c;
  }
  // Any of these four bits means no paint, whatever the colour bytes hold.
  if (v & 0x0F000000) return c;
  c.kind = CVGColour::RGB;
  // Times 257 repeats the byte in both halves of the 16-bit channel, so 0xFF becomes 0xFFFF and
  // 0x80 becomes 0x8080.
  c.rgb = {UInt16(((v >> 16) & 0xFF) * 257), UInt16(((v >> 8) & 0xFF) * 257), UInt16((v & 0xFF) * 257)};
  return c;
}

/// The list and number of a fill pattern: solid up to 8, the GEM fill patterns from 9
/// and the hatches from 25; false past the hatches.
bool cvgPatternOf(int n, int* list, int* number) {
  // For example 8 is solid, 9 is list 129 number 1, 24 its number 16, and 30 is list 130 number 6.
  if (n <= 8) *list = 131, *number = 1;
  else if (n <= 24) *list = 129, *number = n - 8;
  else *list = 130, *number = n - 24;
  // Numbers from 37 on fail, though both outputs are set even then.
  return *list != 130 || *number <= 12;
}

void setCVGColour(CGContextRef c, UInt32 value, SInt16 model, bool fill) {
  const CVGColour colour = convertCVGColor(value, model);
  const auto solid = [&](const RGBColor& rgb) { fill ? ODQSetFillRGBColor(c, rgb) : ODQSetStrokeRGBColor(c, rgb); };
  switch (colour.kind) {
    case CVGColour::None:
      // A clear paint lets the object keep its drawing mode while this part of it leaves no mark.
      fill ? CGContextSetRGBFillColor(c, 0, 0, 0, 0) : CGContextSetRGBStrokeColor(c, 0, 0, 0, 0);
      return;
    case CVGColour::RGB:
      return solid(colour.rgb);
    case CVGColour::Grey: {
      CGPtr<CGColor> grey(CGColorCreateGenericGray(colour.percent / 100, 1));
      fill ? CGContextSetFillColorWithColor(c, grey.get()) : CGContextSetStrokeColorWithColor(c, grey.get());
      return;
    }
    case CVGColour::Pattern: {
      int list = 131, number = 1;
      // Strokes are always solid; so is list 131's first pattern, and a number past the
      // hatches, which name no pattern.
      if (!fill || !cvgPatternOf(colour.pattern, &list, &number) || list == 131) return solid(colour.rgb);
      CGPtr<CGColorSpace> rgb(CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB));
      CGPtr<CGImage> image(ODQCreateImageFromPatternList(list, number, rgb.get(), colour.rgb, RGBColor{0, 0, 0}));
      CGPtr<CGPattern> pattern(image ? ODQCreatePatternFromImage(image.get()) : nullptr);
      // Without an image or a pattern the fill falls back to the base colour.
      if (!pattern) return solid(colour.rgb);
      // A pattern space without a base colour space is for patterns that carry their own colours,
      // so the fill below takes a single component, the alpha. The space must be set before the
      // pattern.
      CGPtr<CGColorSpace> space(CGColorSpaceCreatePattern(nullptr));
      CGContextSetFillColorSpace(c, space.get());
      const CGFloat alpha = 1.0;
      CGContextSetFillPattern(c, pattern.get(), &alpha);
      return;
    }
  }
}

/// Caps, joins and dashes of the style; returns the drawing mode (0 to 4), the previous
/// object's for the values 5 to 7.
int setCVGLineStyle(CGContextRef c, UInt32 style, int previousMode) {
  // The style word holds the cap in bits 30 and 31, the join in 26 and 27, the mode in 23 to 25
  // and the dash in 16 to 22. 0x40030000 thus means round caps, bevel joins, mode 0 and dash 3.
  CGContextSetLineCap(c, (style >> 30) == 1 ? kCGLineCapRound : kCGLineCapSquare);
  const UInt32 join = (style >> 26) & 3;
  CGContextSetLineJoin(c, join == 0 ? kCGLineJoinBevel : join == 1 ? kCGLineJoinMiter : kCGLineJoinRound);
  // Lengths alternate between drawn and skipped. With an odd count the roles swap on each repeat:
  // 1, 3, 5 draws 1, skips 3, draws 5, then skips 1, draws 3, skips 5.
  static const CGFloat kDashes[7][5] = {{7, 3}, {3, 7}, {1, 3, 5}, {5, 3}, {7, 3, 5, 3, 1}, {1, 1}, {3, 3}};
  static const std::size_t kDashCounts[7] = {2, 2, 3, 2, 5, 2, 2};
  const UInt32 dash = (style >> 16) & 0x7F;
  // Zero and numbers above 7 set no dash.
  if (dash >= 1 && dash <= 7) CGContextSetLineDash(c, 0, kDashes[dash - 1], kDashCounts[dash - 1]);
  CGContextSetLineWidth(c, 1);
  const int mode = int((style >> 23) & 7);
  // The result stays within 0 to 4 as long as the previous mode does, which the drawing call
  // relies on.
  return mode <= 4 ? mode : previousMode;
}

int findPaletteColor(const RGBColor* palette, SInt32 count, const RGBColor& c) {
  // The count may exceed the table, hence the second bound. A colour that found no room is counted
  // again at each use, which is harmless as the depth is 32 bits by then.
  for (SInt32 i = 0; i < count && i < 256; ++i)
    if (isEqualRGBColor(&palette[i], &c)) return int(i);
  return -1;
}

/// The colour takes the place of the last counted entry, which moves up one, so that
/// black stays last; only while the table has room, though the count grows always.
void insertPaletteColorBeforeLast(RGBColor* palette, SInt32* count, const RGBColor& c) {
  // The count must be at least 1. White, black with red added becomes white, red, black and a
  // count of 3.
  if (*count <= 255) {
    palette[*count] = palette[*count - 1];
    palette[*count - 1] = c;
  }
  ++*count;
}

void setDepthFromColorCount(T_BildRecS* rec, SInt32 count) {
  // The count includes white and black, so a drawing with no other colour gets 1 bit, five colours
  // get 4 bits and 257 get 32.
  rec->BitsProPixel = count <= 2 ? 1 : count <= 4 ? 2 : count <= 16 ? 4 : count <= 256 ? 8 : 32;
}

// Scales are fixed point with 16384 as 1, so 8192 halves. Reading needs all 14 bytes of the
// record, which nextCVGRecord has checked.
struct CVGTransform {
  bool on = false;
  double offsetX = 0, offsetY = 0, scaleX = 1, scaleY = 1;
  void read(const UInt8* b, SInt64 at) {
    on = true;
    offsetX = cvgShort(b, at + 6), offsetY = cvgShort(b, at + 8);
    scaleX = cvgShort(b, at + 10) / 16384.0, scaleY = cvgShort(b, at + 12) / 16384.0;
  }
};

struct CVGBox {
  double x = 0, y = 0, width = 0, height = 0;
};

CVGBox readCVGBox(const UInt8* b, SInt64 at, const CVGTransform& t) {
  CVGBox box{double(cvgShort(b, at + 6)), double(cvgShort(b, at + 8)), double(cvgShort(b, at + 10)),
             double(cvgShort(b, at + 12))};
  if (t.on)
    box = {std::trunc(box.x * t.scaleX + t.offsetX), std::trunc(box.y * t.scaleY + t.offsetY),
           std::trunc(box.width * t.scaleX), std::trunc(box.height * t.scaleY)};
  return box;
}

/// The record at at: its tag and where the next begins. False at the end tag, at the
/// end of the data, and for a length shorter than the record's own header (which would
/// never move on).
bool nextCVGRecord(const UInt8* b, SInt64 n, SInt64 at, UInt16* tag, SInt64* next) {
  if (at + 2 > n) return false;
  *tag = bytes_detail::be16(b + at);
  // The end tag is tested before the header's length, so it may be the last two bytes of the data.
  if (*tag == kCVGEndTag || at + kCVGRecordHeader > n) return false;
  if (*tag == kCVGTransformTag) {
    *next = at + kCVGTransformLength;
    return *next <= n;
  }
  // Read as signed, so a length with its top bit set is negative and refused below.
  const SInt64 length = SInt32(cvgLong(b, at + 2));
  if (length < kCVGRecordHeader) return false;
  *next = at + length;
  // The next offset may lie past the end: this record is still handled, and the following call
  // then stops the walk.
  return true;
}

bool isCVGObject(UInt16 tag) { return tag >= 1 && tag <= 7; }

/// Walks the records from the first with the transformation off: transformation records
/// switch it, each path object goes to visit with its tag and transformed box, and after
/// every record done learns where the next begins.
template <class Visit, class Done>
void walkCVGRecords(const UInt8* b, SInt64 n, Visit visit, Done done) {
  CVGTransform transform;
  UInt16 tag = 0;
  SInt64 next = 0;
  // Records begin at 22, right after the header's height at 20.
  for (SInt64 at = 22; nextCVGRecord(b, n, at, &tag, &next); at = next) {
    if (tag == kCVGTransformTag) {
      transform.read(b, at);
    } else if (tag == kCVGTransformOffTag) {
      transform.on = false;
    } else if (isCVGObject(tag)) {
      // This check lets visitors read the colours and the style at offsets 14 to 25 without checks
      // of their own.
      if (at + kCVGObjectHeader > n) break;
      visit(at, tag, readCVGBox(b, at, transform));
    }
    done(next);
  }
}

// The minima start high and the maxima at 0, so any box narrows them. With no object the extent
// comes out negative.
struct CVGPicture {
  double minX = 16384, minY = 16384, maxX = 0, maxY = 0;
  double scaleX = 1, scaleY = 1;
};

void drawCVGObject(CGContextRef c, const UInt8* b, SInt64 n, SInt64 at, UInt16 kind, const CVGBox& box,
                   const CVGPicture& p, SInt16 model, int* mode) {
  // Maps the path's 16384-unit coordinates through the object's box to pixels, gathers one path
  // and draws it in the style's mode.
  const UInt32 fill = cvgLong(b, at + 14), line = cvgLong(b, at + 18), style = cvgLong(b, at + 22);
  const double fx = box.width / 16384, fy = box.height / 16384;
  // The extent's corner is subtracted even when the header gives the size. In a box at 8192 with
  // width 8192, minX 0 and scale 200 / 16384, px = 0 lands at 100 and px = 16384 at 200.
  const auto mapX = [&](double px) { return (px * fx + box.x - p.minX) * p.scaleX; };
  const auto mapY = [&](double py) { return (py * fy + box.y - p.minY) * p.scaleY; };
  // Keeps colours, caps and dashes from reaching the next object; the mode lives outside the saved
  // state because later objects may inherit it.
  CGContextSaveGState(c);
  *mode = setCVGLineStyle(c, style, *mode);
  // Mode 2 only strokes, and modes 3 and 4 only fill, so the unused colour is not set.
  if (*mode != 2) setCVGColour(c, fill, model, true);
  if (*mode <= 2) setCVGColour(c, line, model, false);
  CGPtr<CGPath> path(CGPathCreateMutable());
  CGMutablePathRef m = path.get();
  SInt64 e = at + kCVGObjectHeader;
  const auto value = [&](int i) { return double(cvgShort(b, e + 2 * i)); };
  // Each turn consumes at least the two-byte element, so the loop ends with the data at the
  // latest. A path cut short is still drawn as far as it was read.
  for (;;) {
    if (e + 2 > n) break;
    const UInt16 element = bytes_detail::be16(b + e);
    e += 2;
    // Either value ends the path, and only objects of kind 4 are closed.
    if (element == 5 || element == 15) {
      if (kind == 4) CGPathCloseSubpath(m);
      break;
    }
    // Elements outside 0 to 4 take no operands, so reading goes on at the next word.
    const int operands = element <= 1 ? 2 : element <= 4 ? 6 : 0;
    if (e + 2 * operands > n) break;
    // A line needs a current point, so a path that opens with one starts there instead.
    if (element == 0 || (element == 1 && CGPathIsEmpty(m))) {
      CGPathMoveToPoint(m, nullptr, mapX(value(0)), mapY(value(1)));
    } else if (element == 1) {
      CGPathAddLineToPoint(m, nullptr, mapX(value(0)), mapY(value(1)));
    } else if (element == 2) {
      // Only the control points are cut to whole pixels; the end point keeps its fraction.
      CGPathAddCurveToPoint(m, nullptr, std::trunc(mapX(value(0))), std::trunc(mapY(value(1))),
                            std::trunc(mapX(value(2))), std::trunc(mapY(value(3))), mapX(value(4)), mapY(value(5)));
    } else if (element == 3 || element == 4) {
      // The operands are the centre, two radii and two angles in degrees. A unit circle is scaled
      // and moved into place, which gives an ellipse when the radii differ.
      const double cx = std::trunc(mapX(value(0))), cy = std::trunc(mapY(value(1)));
      const double rx = std::trunc(value(2) * fx * p.scaleX);
      double ry = std::trunc(value(3) * fy * p.scaleY);
      // A missing second radius makes a circle.
      if (ry <= 0) ry = rx;
      const double a0 = value(4) * 3.141592653589793 / 180, a1 = value(5) * 3.141592653589793 / 180;
      const CGAffineTransform t =
          CGAffineTransformConcat(CGAffineTransformMakeScale(rx, ry), CGAffineTransformMakeTranslation(cx, cy));
      // A radius that cuts to zero pixels would collapse the arc, so it is left out. Element 4
      // runs the other way round from 3.
      if (rx != 0) CGPathAddArc(m, &t, 0, 0, 1, a0, a1, element == 4);
    }
    e += 2 * operands;
  }
  if (!CGPathIsEmpty(m)) {
    CGContextAddPath(c, m);
    // Quartz numbers its modes the other way: 0 becomes even-odd fill and stroke, 1 fill and
    // stroke, 2 stroke, 3 even-odd fill and 4 fill.
    CGContextDrawPath(c, CGPathDrawingMode(4 - *mode));
  }
  CGContextRestoreGState(c);
}

}  // namespace

void setCVGFillColor(CGContextRef context, UInt32 value, SInt16 colourModel) {
  setCVGColour(context, value, colourModel, true);
}
void setCVGStrokeColor(CGContextRef context, UInt32 value, SInt16 colourModel) {
  setCVGColour(context, value, colourModel, false);
}

bool readCalamusVectorGraphic(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                              int reportMode, ProgressReporter* progress) {
  // The fixed header takes 22 bytes, so the reads below stay inside the data.
  if (!document || !bytes || length < 22) return false;
  std::string magic;
  SInt64 cursor = 0;
  readFixedString(bytes, &cursor, &magic, 10);
  const SInt16 model = cvgShort(bytes, 10);
  if (magic != "CALAMUSCVG" || cvgShort(bytes, 12) != 3 || SInt64(cvgLong(bytes, 14)) >= length) return false;
  const SInt64 headerWidth = cvgShort(bytes, 18), headerHeight = cvgShort(bytes, 20);
  startLoadTiming(document);
  T_BildRecS* rec = document->bildPtr();
  RGBColor* palette = rec->Palette;
  // Black must be the last counted entry before any colour is inserted.
  assignRGBColor8(&palette[1], 0, 0, 0);
  assignRGBColor8(&palette[0], 255, 255, 255);
  SInt32 count = 2;

  // First pass: colours and extent.
  CVGPicture picture;
  bool anyGrey = false;
  walkCVGRecords(bytes, length, [&](SInt64 at, UInt16, const CVGBox& box) {
    // Both colours count, even one that the object's mode does not paint.
    const UInt32 colours[2] = {cvgLong(bytes, at + 14), cvgLong(bytes, at + 18)};
    for (UInt32 value : colours) {
      if (model == kCVGGreyModel) {
        // One grey anywhere brings in the whole ramp; patterns alone leave the palette at white
        // and black.
        anyGrey = anyGrey || (value & 0x1000);
        continue;
      }
      const CVGColour c = convertCVGColor(value, model);
      if (c.kind == CVGColour::RGB && findPaletteColor(palette, count, c.rgb) < 0)
        insertPaletteColorBeforeLast(palette, &count, c.rgb);
    }
    picture.minX = std::min(picture.minX, box.x), picture.minY = std::min(picture.minY, box.y);
    picture.maxX = std::max(picture.maxX, box.x + box.width), picture.maxY = std::max(picture.maxY, box.y + box.height);
  }, [](SInt64) {});
  // Inserting from light to dark leaves 254 at index 1, 1 at index 254 and black at 255: 256
  // entries, so 8 bits.
  if (model == kCVGGreyModel && anyGrey)
    for (int level = 254; level >= 1; --level)
      insertPaletteColorBeforeLast(palette, &count, RGBColor{UInt16(level * 257), UInt16(level * 257), UInt16(level * 257)});

  // The size: the header's when it gives both sides, else the drawing's extent.
  double width = 0, height = 0;
  // A zero or negative side counts as not given. The scale then stays 1, one unit to a pixel.
  if (headerWidth > 0 && headerHeight > 0) {
    width = double(headerWidth), height = double(headerHeight);
    picture.scaleX = width / 16384, picture.scaleY = height / 16384;
  } else {
    width = picture.maxX - picture.minX, height = picture.maxY - picture.minY;
  }
  ODUserDefaultsBridge* bridge = context ? context->userDefaults() : nullptr;
  // At least 1, so that a preference of zero or less cannot give an empty or negative size.
  const double limit = bridge ? double(std::max<std::int64_t>(bridge->integerForKey("maxXMetafileGEM"), 1)) : 2048;
  if (width > limit || height > limit) {
    // The longer side sets the factor for both: 4096 x 1024 under 2048 gives 0.5 and 2048 x 512. A
    // very thin picture may round to a side of 0, which is refused below.
    const double f = limit / std::max(width, height);
    width = std::round(width * f), height = std::round(height * f);
    picture.scaleX *= f, picture.scaleY *= f;
  }
  setDepthFromColorCount(rec, count);
  getStr255("CVG", rec->Verfahren);
  // Compared as doubles, so the product cannot overflow an integer.
  if (width * height > double(kGEMMaxPixels)) {
    stopLoadTiming(document);
    reportFileError(context, -41, "", reportMode);
    return false;
  }
  CGContextRef bitmap = nullptr;
  // Also catches a drawing without objects, whose extent is negative.
  if (width >= 1 && height >= 1) {
    setImageDimensions(document, SInt64(width), SInt64(height));
    bitmap = createContextLikeDocument(document, std::size_t(width), std::size_t(height), false);
  }
  if (!bitmap) {
    stopLoadTiming(document);
    reportFileError(context, -620, "", reportMode);
    return false;
  }
  clearContextToWhite(bitmap);
  CGContextSaveGState(bitmap);
  // Quartz puts the origin at the bottom left, while the records count y downward. Moving up by
  // the height and flipping y puts row 0 at the top.
  CGContextTranslateCTM(bitmap, 0, height);
  CGContextScaleCTM(bitmap, 1, -1);

  // Second pass: the objects.
  int mode = 0;
  // Starts below zero so that 0 percent is reported too; after that only a higher value is passed
  // on.
  SInt32 reported = -1;
  walkCVGRecords(bytes, length, [&](SInt64 at, UInt16 tag, const CVGBox& box) {
    drawCVGObject(bitmap, bytes, length, at, tag, box, picture, model, &mode);
  }, [&](SInt64 next) {
    // A record's length may point past the end, so the position is held to the data's length
    // first.
    const SInt32 percent = SInt32(std::min<SInt64>(std::min(next, length) * 100 / length, 100));
    if (percent > reported) reportProgressValue(progress, reported = percent);
  });
  CGContextRestoreGState(bitmap);
  // The document is given the bitmap before this function drops its own reference.
  setCurrentImageContext(document, bitmap);
  CGContextRelease(bitmap);
  rec->Format = FOUR_CHAR_CODE("CVG ");
  stopLoadTiming(document);
  return true;
}

bool readCalamusCVGRequest(DetectionRequest& r) {
  // Data and length are both pointers and are checked before use; a length that is too short is
  // refused by the reader itself.
  if (!r.data || !*r.data || !r.length) return false;
  return readCalamusVectorGraphic(r.context, r.document, *r.data, *r.length, r.reportMode, r.progress);
}

}  // namespace od
