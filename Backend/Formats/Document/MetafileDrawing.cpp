// The drawing pass of the metafile reader: the records played into a bottom-up graphics
// context with the current pen, brush and font, bitmaps decoded by the BMP row decoders.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Backend/Formats/Document/Metafile.h"
#include "Backend/Formats/Document/MetafileRecords.h"
#include "Backend/Formats/PDF/PDFWriter.h"
#include "Backend/Formats/Raster/BMPReader.h"
#include "Backend/Shared/ImageOps/Resampling.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Drawing/FontFamilies.h"
#include "Backend/Utils/Drawing/Rectangles.h"
#include "Backend/Utils/Drawing/VectorDrawing.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringConversions.h"
#include "Backend/Utils/StringLists/StringLists.h"
#include "Platform/Quartz/CoreText.h"

namespace od {

using namespace metafile;

namespace {

/// The pass's view of the target: top-down pixels turned into the context's bottom-up
/// space.
struct Canvas {
  CGContextRef c;
  // Held by reference, so a pen, brush or font that a record changes during the walk is seen by
  // the next drawing call without rebuilding the canvas.
  MetafileState& s;
  Mapping m;
  // Height of the picture in context units, copied once from the state's imageHeight, which
  // therefore has to be set before the canvas is built.
  double height;

  // Mapping comes first, then the flip: in a picture 600 high, a mapped y of 100 lands at 500 in
  // the context.
  CGPoint point(double x, double y) const { return {m.x(x), height - m.y(y)}; }
  // Components are 16-bit, so 65535 becomes 1.0. The colour is set again before each fill because
  // records may have changed the brush in between.
  void fillColour() const {
    const RGBColor b = s.brushColour;
    CGContextSetRGBFillColor(c, b.red / 65535.0, b.green / 65535.0, b.blue / 65535.0, 1);
  }
  void penColour() const {
    const RGBColor p = s.penColour;
    CGContextSetRGBStrokeColor(c, p.red / 65535.0, p.green / 65535.0, p.blue / 65535.0, 1);
    // Widths below 1, including a pen width of 0, are drawn 1 unit wide.
    CGContextSetLineWidth(c, std::max(s.penWidth, 1.0));
  }
  // Exact comparison on all three components: a nearly black pen such as 0x0101 in each does not
  // count and keeps its outline.
  bool penIsBlackOrWhite() const {
    const RGBColor p = s.penColour;
    return (p.red == 0 && p.green == 0 && p.blue == 0) || (p.red == 0xFFFF && p.green == 0xFFFF && p.blue == 0xFFFF);
  }
  /// Polygon and polypolygon outlines: none with the null pen, nor for pure black or
  /// white pens while the user default asks to leave those out.
  bool outlinePolygons() const { return !s.nullPen && !(s.ignoreBlackWhite && penIsBlackOrWhite()); }
  /// The rectangle of two corners, bottom-up, standardised.
  CGRect rect(double left, double top, double right, double bottom) const {
    // The flip puts the record's top at the larger y, and a record may also name its corners in
    // reverse. Taking the minimum and the absolute difference gives a non-negative size in both
    // cases.
    const CGPoint a = point(left, top), b = point(right, bottom);
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::abs(b.x - a.x), std::abs(b.y - a.y)}};
  }
};

void addMetafilePathMove(CGMutablePathRef path, CGPoint p) { CGPathMoveToPoint(path, nullptr, p.x, p.y); }
void addMetafilePathLine(CGMutablePathRef path, CGPoint p) { CGPathAddLineToPoint(path, nullptr, p.x, p.y); }

// Keeps each record number once, in order of first appearance. Once the list holds 100 numbers,
// new ones are dropped, which bounds the comment built from it at the end of the pass.
void noteIgnored(MetafileState& s, UInt16 number) {
  if (std::find(s.ignoredRecords.begin(), s.ignoredRecords.end(), number) != s.ignoredRecords.end()) return;
  if (int(s.ignoredRecords.size()) < kMetafileMaxIgnoredRecords) s.ignoredRecords.push_back(number);
}

/// The text in the state's font and colour with its reference point at (x, y), placed by
/// the text alignment as the bounds pass measured it.
void drawMetafileText(const Canvas& k, const std::string& text, SInt32 x, SInt32 y) {
  if (text.empty()) return;
  MetafileState& s = k.s;
  const std::string family = metafileFontFamily(s);
  // Keeps a zero, negative or huge font size from the file away from Core Text.
  const double size = std::clamp(s.fontSize, 1.0, 32767.0);
  CTFontSymbolicTraits traits = 0;
  if (s.fontStyle & 2) traits |= kCTFontItalicTrait;
  if (s.fontStyle & 1) traits |= kCTFontBoldTrait;
  CGPtr<CTFont> font(CTFontCreateWithFamily(family, size, traits));
  // This line is made for measuring; the drawing is done by drawStyledTextLine below. Family,
  // size, bold and italic must agree between the two, or right-aligned and centred text would be
  // shifted by the wrong width.
  CGPtr<CTLine> line(CTLineCreateWithText(text, font.get(), {}));
  CGFloat ascent = 0, descent = 0;
  const double width = CTLineGetTypographicBounds(line.get(), &ascent, &descent, nullptr);
  double dx = 0, dy = 0;  // from the reference point to the baseline's start, top-down
  // The horizontal alignment bits: 2 is right, so the baseline starts a full width earlier; 6 is
  // centre, half a width earlier; anything else starts at the reference point.
  if ((s.textAlignment & 6) == 2) dx = -width;
  else if ((s.textAlignment & 6) == 6) dx = -width / 2;
  // The vertical alignment bits: 0 puts the reference point at the top of the text, so the
  // baseline lies one ascent below it; 8 puts it at the bottom, one descent above; 24 is the
  // baseline itself and needs no shift.
  if ((s.textAlignment & 24) == 0) dy = ascent;
  else if ((s.textAlignment & 24) == 8) dy = -descent;
  // The state holds tenths of a degree: 900 is 90 degrees, or pi/2 here.
  const double angle = double(s.textAngle) / 10.0 * M_PI / 180.0;  // counter-clockwise
  const CGPoint at = k.point(x, y);
  // Turns the offset with the text, so alignment holds along the rotated baseline. dy counts
  // downwards and the context upwards, hence the mixed signs: at angle 0 a dy of 10 lowers the
  // baseline by 10, at 90 degrees it moves it 10 to the right.
  const double bx = at.x + dx * std::cos(angle) + dy * std::sin(angle);
  const double by = at.y + dx * std::sin(angle) - dy * std::cos(angle);
  drawStyledTextLine(k.c, family, s.textColour, s.fontStyle & (kStyleBold | kStyleItalic | kStyleUnderline), 0, 0,
                     bx, by, -angle, size, text, false);
}

/// Points of a 16-bit or 32-bit point list, count held to the record.
std::vector<CGPoint> readPoints(const Canvas& k, Params& p, SInt64 count, bool wide) {
  // A point takes 8 bytes in the wide form and 4 in the narrow one. The limit has to come before
  // the reserve, or a count from the file would decide how much memory is asked for.
  count = p.bounded(count, wide ? 8 : 4);
  std::vector<CGPoint> points;
  points.reserve(std::size_t(count));
  for (SInt64 i = 0; i < count; ++i) {
    // Lists store x before y, unlike the single-point WMF records, which store y first. Separate
    // statements fix the order of the two reads.
    const SInt32 x = wide ? p.s32() : p.s16();
    const SInt32 y = wide ? p.s32() : p.s16();
    points.push_back(k.point(x, y));
  }
  return points;
}

// Fills first and strokes second, so the outline stays on top of the fill. The two flags override
// the hollow brush (style 1) and the outline rule; fewer than two points draw nothing.
void polygon(const Canvas& k, const std::vector<CGPoint>& pts, bool alwaysFill, bool alwaysOutline) {
  if (pts.size() < 2) return;
  // Built once for the fill and again for the stroke, because painting a context's current path
  // also clears it.
  const auto path = [&] {
    CGContextBeginPath(k.c);
    CGContextMoveToPoint(k.c, pts[0].x, pts[0].y);
    for (std::size_t i = 1; i < pts.size(); ++i) CGContextAddLineToPoint(k.c, pts[i].x, pts[i].y);
    CGContextClosePath(k.c);
  };
  if (alwaysFill || k.s.brushStyle != 1) {
    k.fillColour();
    path();
    CGContextFillPath(k.c);
  }
  if (alwaysOutline || k.outlinePolygons()) {
    k.penColour();
    path();
    CGContextStrokePath(k.c);
  }
}

// Leaves the current point at the last point of the list even when the null pen or a single point
// means nothing is drawn, so a following line starts there. An empty list leaves it where it was.
void polyline(Canvas& k, const std::vector<CGPoint>& pts, CGPoint* current) {
  if (pts.empty()) return;
  if (!k.s.nullPen && pts.size() > 1) {
    k.penColour();
    CGContextBeginPath(k.c);
    CGContextMoveToPoint(k.c, pts[0].x, pts[0].y);
    for (std::size_t i = 1; i < pts.size(); ++i) CGContextAddLineToPoint(k.c, pts[i].x, pts[i].y);
    CGContextStrokePath(k.c);
  }
  *current = pts.back();
}

// The current point moves on even with the null pen, so later lines still start in the right
// place.
void lineTo(Canvas& k, CGPoint to, CGPoint* current) {
  if (!k.s.nullPen) {
    k.penColour();
    CGContextBeginPath(k.c);
    CGContextMoveToPoint(k.c, current->x, current->y);
    CGContextAddLineToPoint(k.c, to.x, to.y);
    CGContextStrokePath(k.c);
  }
  *current = to;
}

// The record holds the number of polygons, then all their point counts, then all points in one
// run. All rings go into a single path, so that the even-odd fill leaves holes where they overlap.
void polyPolygon(Canvas& k, Params& p) {
  const SInt64 polygons = p.u16();
  std::vector<SInt64> counts;
  for (SInt64 i = 0; i < polygons && p.remaining() >= 2; ++i) {
    const SInt64 c = p.u16();
    // Counts past the hundredth are read but not kept: the cursor must pass all of them to reach
    // the first point. With 120 polygons, 240 bytes of counts are consumed and the first 100
    // polygons are drawn.
    if (i < 100) counts.push_back(c);
  }
  // A path object outlives painting, so unlike the context's own path it can be added twice, for
  // the fill and for the outline.
  CGPtr<CGPath> path(CGPathCreateMutable());
  for (SInt64 c : counts) {
    const std::vector<CGPoint> pts = readPoints(k, p, c, false);
    if (pts.empty()) continue;
    addMetafilePathMove(path.get(), pts[0]);
    for (std::size_t i = 1; i < pts.size(); ++i) addMetafilePathLine(path.get(), pts[i]);
    CGPathCloseSubpath(path.get());
  }
  CGContextSaveGState(k.c);
  if (k.s.brushStyle != 1) {
    k.fillColour();
    CGContextBeginPath(k.c);
    CGContextAddPath(k.c, path.get());
    CGContextEOFillPath(k.c);
  }
  if (k.outlinePolygons()) {
    k.penColour();
    CGContextBeginPath(k.c);
    CGContextAddPath(k.c, path.get());
    CGContextStrokePath(k.c);
  }
  CGContextRestoreGState(k.c);
}

void bitmapRecord(Canvas& k, Params& p, UInt16 n, const UInt8* bytes, SInt64 recordEnd) {
  MetafileState& s = k.s;
  // Has to run before p.at is used below: it moves the cursor past the record's own fields to the
  // bitmap's header.
  const BitmapRecordFields f = readBitmapRecordFields(p, n);
  double width = f.width, height = f.height;
  // When a stretched bitmap is the one bitmap of the metafile, it is drawn at its source size.
  // Otherwise the destination size is scaled: a width of 200 at scale 0.5 becomes 100.
  if ((n == 2881 || n == 3907) && s.bitmapRecords == 1) {
    width = std::abs(f.sourceWidth), height = std::abs(f.sourceHeight);
  } else {
    width = std::round(width * s.scale), height = std::round(height * s.scale);
  }
  drawMetafileBitmap(s, bytes, p.at, recordEnd, f.colourUsage, SInt64(k.m.x(f.x)), SInt64(k.m.y(f.y)),
                     SInt64(width), SInt64(height), k.c);
}

}  // namespace

void drawMetafileBitmap(MetafileState& s, const UInt8* bytes, SInt64 position, SInt64 recordEnd, int colourUsage,
                        SInt64 x, SInt64 y, SInt64 width, SInt64 height, CGContextRef target) {
  Params p{bytes, position, recordEnd};
  const SInt64 headerSize = p.u32();
  // Read unsigned, so a negative height, which marks a top-down bitmap, becomes a number far above
  // the side limit and the bitmap is skipped below.
  const UInt32 w = p.u32(), h = p.u32();
  p.skip(2);
  const UInt32 bits = p.u16(), compression = p.u32();
  p.skip(12);
  const UInt32 used = p.u32();
  if (p.shortRead || w == 0 || h == 0 || w > kMetafileMaxBitmapSide || h > kMetafileMaxBitmapSide) return;
  // For indexed bitmaps the number of colours used may not exceed what the depth can address: 16
  // passes at 4 bits, 17 does not. This keeps the table loop inside its 256 entries.
  if (bits < 1 || bits > 32 || (bits <= 8 && SInt64(used) > (SInt64(1) << bits))) return;
  // The header size comes from the file and places the colour table and the pixels, so it may not
  // lead past the record.
  if (headerSize < 12 || headerSize > recordEnd - position) return;
  // The pixels a bitmap may take follow the bytes that carry it.
  if (pictureBytesWithinBudget(w, h, 32, decodeBudgetForData(recordEnd - position)) < 0) return;

  // Entry 0 starts black and entry 1 white; entries that are not read from the file keep these
  // starting values.
  RGBColor table[256] = {};
  assignRGBColor8(&table[1], 255, 255, 255);
  SInt64 tableBytes = 0;
  if (bits <= 8) {
    // A count of 0 stands for the full table: at 4 bits that is 16 entries, or 64 bytes.
    const SInt64 entries = used ? SInt64(used) : SInt64(1) << bits;
    Params t{bytes, position + headerSize, recordEnd};
    if (colourUsage == 1) {
      // With colour usage 1 the entries are 2 bytes wide. They are stepped over here, so a one-bit
      // bitmap keeps the black and white set above.
      tableBytes = 2 * entries;
    } else {
      for (SInt64 i = 0; i < entries && t.remaining() >= 4; ++i) {
        // Entries are stored blue, green, red and a fourth byte that is skipped. The reads have to
        // stay in this order.
        const UInt8 blue = UInt8(t.u8()), green = UInt8(t.u8()), red = UInt8(t.u8());
        t.u8();
        assignRGBColor8(&table[i], red, green, blue);
      }
      tableBytes = 4 * entries;
    }
  }
  // With a 40-byte header and 16 colours of 4 bytes, the pixels start 104 bytes after the header's
  // start.
  const SInt64 dataOffset = position + headerSize + tableBytes;
  if (dataOffset > recordEnd) return;
  CGPtr<CGContext> world(ODQCreateXRGBBitmapContext(w, h));
  if (!world) return;
  auto* pixels = static_cast<UInt8*>(CGBitmapContextGetData(world.get()));
  const SInt64 rowBytes = SInt64(CGBitmapContextGetBytesPerRow(world.get()));
  // Rows in the file are padded to 4 bytes: 5 pixels at 4 bits are 20 bits, (20 + 31) / 32 gives
  // 1, so a row takes 4 bytes.
  const SInt64 fileRow = (SInt64(w) * bits + 31) / 32 * 4;
  if (bits == 16) {
    readDIB16Rows(bytes, pixels, w, h, dataOffset, rowBytes, recordEnd);
  } else if (bits == 24) {
    readDIB24Rows(bytes, pixels, w, h, dataOffset, rowBytes, recordEnd);
  } else if (bits == 32) {
    readDIB32Rows(bytes, pixels, w, h, dataOffset, rowBytes, recordEnd);
  } else if (bits <= 8) {
    // Indices top-down, fileRow bytes a row, then through the colour table.
    std::vector<UInt8> indices(std::size_t(fileRow * h), 0);
    // Compression 2 is run-length coding at 4 bits, compression 1 the same at 8 bits. Other
    // indexed bitmaps are copied as plain rows.
    if (bits == 4 && compression == 2) {
      decodeRLE4Rows(nullptr, bytes, recordEnd, indices.data(), dataOffset, SInt64(indices.size()), fileRow, h, false,
                     nullptr);
    } else if (bits == 8 && compression == 1) {
      decodeRLE8Rows(nullptr, bytes, recordEnd, indices.data(), dataOffset, SInt64(indices.size()), fileRow, h, false,
                     nullptr);
    } else {
      for (SInt64 r = 0; r < SInt64(h); ++r) {
        const SInt64 from = dataOffset + r * fileRow;
        // A record that ends early gives a partial row or none: the count is clamped at 0 once the
        // row starts past the end, and the missing pixels keep index 0.
        const SInt64 n = std::clamp<SInt64>(recordEnd - from, 0, fileRow);
        // The file stores the bottom row first, so row r goes to row h - 1 - r.
        if (n > 0) std::copy(bytes + from, bytes + from + n, indices.data() + (SInt64(h) - 1 - r) * fileRow);
      }
    }
    const UInt32 mask = (1u << bits) - 1;
    for (SInt64 r = 0; r < SInt64(h); ++r) {
      const UInt8* in = indices.data() + r * fileRow;
      UInt8* out = pixels + r * rowBytes;
      for (SInt64 i = 0; i < SInt64(w); ++i, out += 4) {
        const SInt64 bit = i * bits;
        // Picks the pixel out of its byte, highest bits first. At 4 bits, pixel 3 starts at bit
        // 12: byte 1, shift 0, so the low half. The mask keeps the index within 255 and so within
        // the table.
        const UInt32 v = (in[bit >> 3] >> (8 - bits - (bit & 7))) & mask;
        // Byte 0 of each pixel is unused; the 16-bit colour components are cut down to their high
        // bytes.
        out[0] = 0, out[1] = UInt8(table[v].red >> 8), out[2] = UInt8(table[v].green >> 8);
        out[3] = UInt8(table[v].blue >> 8);
      }
    }
  } else {
    return;
  }
  const SInt64 imageHeight = s.imageHeight;
  width = std::abs(width), height = std::abs(height);
  CGRect r;
  // The usual case, a bitmap that ends inside the picture: its top-down top edge becomes a
  // bottom-up lower edge. With a picture 600 high, y 100 and height 50, the rectangle starts at
  // 450.
  if (imageHeight >= y + height) {
    r = {{double(x), double(imageHeight - y - height)}, {double(width), double(height)}};
  } else if (x != 0 || y != 0) {
    r = {{double(x), double(imageHeight - y)}, {double(width), double(height)}};
  } else {
    r = {{0, 0}, {double(CGBitmapContextGetWidth(target)), double(imageHeight)}};
  }
  // The linear-light scaler fills whole targets only: into its rectangle the bitmap goes
  // by the target's own (smoothing) scaler.
  drawContextScaledLinear(world.get(), target, false, 0, true, r);
}

// Runs after the bounds pass, whose extent, mapping and alignment it reuses, and first sets
// colours, brush, pen and modes back to their defaults. Ignored records and missing fonts end up
// in the state's comment.
void renderMetafileRecords(ODBContextManager*, MetafileState& s, ODDocumentData*, const UInt8* bytes,
                           SInt64 position, SInt64 length, int, ProgressReporter* progress, CGContextRef target) {
  // The walker is given no start position, so it has to be in the state before the walk.
  s.recordsStart = position;
  s.textAlignment = s.textAlignment;  // the bounds pass's last value places the texts
  s.backgroundMode = 1, s.polygonFillMode = 2, s.rasterOperation = 1;
  s.savedStates.clear();
  s.ignoredRecords.clear();
  assignRGBColor8(&s.textColour, 0, 0, 0);
  assignRGBColor8(&s.brushColour, 0, 0, 0);
  assignRGBColor8(&s.penColour, 0, 0, 0);
  assignRGBColor8(&s.backgroundColour, 255, 255, 255);
  s.brushStyle = 0, s.penWidth = 1, s.nullPen = false;
  // Switches on the object scaling that the bounds pass does without, so it must be set before the
  // first record is handled.
  s.drawing = true;
  // A table that already has the right size is kept with its entries; a caller that wants an empty
  // one has to clear it beforehand. A negative object count gives an empty table.
  if (s.objects.size() != std::size_t(std::max<SInt32>(s.objectCount, 0)))
    s.objects.assign(std::size_t(std::max<SInt32>(s.objectCount, 0)), std::nullopt);
  // The mapping is worked out once here and then used for the whole pass; the window and viewport
  // records met during the walk do not change it.
  Canvas k{target, s, metafileMapping(s), double(s.imageHeight)};
  // Already in the context's bottom-up space, like the points that replace it; it must not be
  // mapped a second time.
  CGPoint current{0, 0};
  // Starts below zero so that 0 percent is reported too.
  SInt32 reported = -1;

  walkMetafileRecords(s, bytes, length, [&](const Record& r) {
    Params p{bytes, r.params, r.end};
    const UInt16 n = r.number;
    // Object records are tried first, and a number taken here never reaches the switches, so it
    // cannot be listed as ignored.
    if (handleMetafileObjectRecord(s, r, bytes)) {
      // handled alike in both passes
    } else if (s.emf) {
      switch (n) {
        case 2:
        case 27: {
          const SInt32 a = p.s32(), b = p.s32();
          current = n == 2 ? k.point(b, a) : k.point(a, b);
          break;
        }
        case 54: {
          const SInt32 x = p.s32(), y = p.s32();
          lineTo(k, k.point(x, y), &current);
          break;
        }
        // Polygon with 32-bit points (3) or 16-bit points (86). The 16 bytes skipped are the
        // record's bounding rectangle, followed by the point count.
        case 3:
        case 86: {
          p.skip(16);
          const std::vector<CGPoint> pts = readPoints(k, p, p.u32(), n == 3);
          polygon(k, pts, n == 3, n == 3);
          break;
        }
        // Polyline, laid out like the polygon records: 4 carries 32-bit points, 87 carries 16-bit
        // ones.
        case 4:
        case 87: {
          p.skip(16);
          polyline(k, readPoints(k, p, p.u32(), n == 4), &current);
          break;
        }
        case 42:
        case 43: {  // ellipse and rectangle in a box (left, top, right, bottom): as their WMF records
          const SInt32 left = p.s32(), top = p.s32(), right = p.s32(), bottom = p.s32();
          const CGRect box = k.rect(left, top, right, bottom);
          if (n == 42) {
            k.fillColour();
            CGContextFillEllipseInRect(target, box);
          } else if (!s.nullPen) {
            k.penColour();
            CGContextStrokeRect(target, box);
          }
          break;
        }
        default:
          break;
      }
    } else {
      switch (n) {
        case 532: {
          // WMF records store their arguments in reverse, so y comes before x here and rectangles
          // below run bottom, right, top, left.
          const SInt32 y = p.s16(), x = p.s16();
          current = k.point(x, y);
          break;
        }
        case 531: {
          const SInt32 y = p.s16(), x = p.s16();
          lineTo(k, k.point(x, y), &current);
          break;
        }
        case 804:
          polygon(k, readPoints(k, p, p.s16(), false), false, false);
          break;
        case 805:
          polyline(k, readPoints(k, p, p.s16(), false), &current);
          break;
        case 1336:
          polyPolygon(k, p);
          break;
        case 1048: {
          const SInt32 bottom = p.s16(), right = p.s16(), top = p.s16(), left = p.s16();
          const CGRect box = k.rect(left, top, right, bottom);
          if (s.brushStyle == 1) {
            // With the hollow brush the ellipse is outlined in the brush's colour. penColour()
            // reads the state's pen, so the pen is swapped for that one call and put back for the
            // records that follow.
            const RGBColor pen = s.penColour;
            s.penColour = s.brushColour;
            k.penColour();
            s.penColour = pen;
            CGContextStrokeEllipseInRect(target, box);
          } else {
            k.fillColour();
            CGContextFillEllipseInRect(target, box);
          }
          break;
        }
        case 1051: {
          const SInt32 bottom = p.s16(), right = p.s16(), top = p.s16(), left = p.s16();
          if (!s.nullPen) {
            k.penColour();
            CGContextStrokeRect(target, k.rect(left, top, right, bottom));
          }
          break;
        }
        case 1564: {
          const SInt32 cornerHeight = p.s16(), cornerWidth = p.s16();
          const SInt32 bottom = p.s16(), right = p.s16(), top = p.s16(), left = p.s16();
          const CGRect box = k.rect(left, top, right, bottom);
          double rx = std::abs(std::round(cornerWidth * s.scale)), ry = std::abs(std::round(cornerHeight * s.scale));
          // Corners that do not fit are replaced by the largest round ones: a 40 by 30 box with
          // radii 20 and 18 fails because 30 is less than 36, and both become 15.
          if (box.size.width < 2 * rx || box.size.height < 2 * ry)
            rx = ry = std::min(box.size.width, box.size.height) / 2;
          // The rounded-rectangle helpers flip by themselves, so the box goes back to top-down:
          // height 600, origin 450 and box height 50 give a top of 100. Fractions are cut off.
          const TopDownRect td{SInt64(box.origin.x), SInt64(k.height - box.origin.y - box.size.height),
                               SInt64(box.size.width), SInt64(box.size.height)};
          k.fillColour();
          fillFlippedRoundedRect(target, td, rx, ry, k.height);
          if (!s.nullPen) {
            k.penColour();
            strokeFlippedRoundedRect(target, td, rx, ry, k.height);
          }
          break;
        }
        case 2071:
        case 2074: {
          SInt32 bottom, right, top, left, y1, x1, y2, x2;
          if (n == 2071) {
            y1 = p.s16(), x1 = p.s16(), y2 = p.s16(), x2 = p.s16();  // end, then start point
            bottom = p.s16(), right = p.s16(), top = p.s16(), left = p.s16();
          } else {
            top = p.s16(), left = p.s16(), bottom = p.s16(), right = p.s16();
            y1 = p.s16(), x1 = p.s16(), y2 = p.s16(), x2 = p.s16();
          }
          const double endAngle = PtToAngle(left, top, right, bottom, x1, y1);
          const double startAngle = PtToAngle(left, top, right, bottom, x2, y2);
          const CGRect box = k.rect(left, top, right, bottom);
          if (s.nullPen) break;
          k.penColour();
          CGContextBeginPath(target);
          if (n == 2071) {
            // Equal angles mean a full ellipse, not an empty arc. The break leaves the switch, so
            // the stroke after this block is skipped.
            if (endAngle == startAngle) {
              CGContextStrokeEllipseInRect(target, box);
              break;
            }
            // The arc is swept clockwise from the end point to the start point. An end of 300 and
            // a start of 30 give -270, plus 360 makes 90 degrees across 12 o'clock.
            double extent = startAngle - endAngle;
            if (extent < 0) extent += 360;
            addQuickDrawArc(target, box, endAngle, extent);
          } else {
            const double a = endAngle, b = 360 - startAngle;
            addQuickDrawArc(target, box, a, a - b);
          }
          CGContextStrokePath(target);
          break;
        }
        case 1313:
        case 2610:
        case 1583: {
          MetafileTextRecord t;
          readMetafileTextRecord(r, bytes, &t);
          drawMetafileText(k, t.text, t.x, t.y);
          break;
        }
        case 2368:
        case 3379:
        case 2881:
        case 3907:
          bitmapRecord(k, p, n, bytes, r.end);
          break;
        case 30: {
          const SInt64 index = p.u16();
          // The index comes from the file, so both the range and the slot are checked. What is
          // pushed is a copy, which stays valid when the table entry is deleted later; beyond 100
          // saved entries nothing is pushed.
          if (index < SInt64(s.objects.size()) && s.objects[std::size_t(index)] &&
              int(s.savedStates.size()) < kMetafileMaxSavedStates)
            s.savedStates.push_back(*s.objects[std::size_t(index)]);
          break;
        }
        case 295:
          // A restore without a matching save is skipped, since taking the last element of an
          // empty vector is undefined.
          if (!s.savedStates.empty()) {
            applyMetafileObject(s, s.savedStates.back());
            s.savedStates.pop_back();
          }
          break;
        case 258: s.backgroundMode = p.s16(); break;
        case 260: s.rasterOperation = p.s16(); break;
        case 262: s.polygonFillMode = p.s16(); break;
        // Takes effect on the text records that follow, whose placement reads these bits.
        case 302: s.textAlignment = SInt32(p.u16()); break;
        case 513: readMetafileColour(p.u32(), &s.backgroundColour); break;
        case 521: readMetafileColour(p.u32(), &s.textColour); break;
        // These records draw nothing here and are listed so that they stay out of the
        // ignored-records comment.
        case 544:
        case 1045:
        case 1046:
        case 28:
        case 53:
        case 259:
        case 523:
        case 524:
        case 525:
        case 526:
        case 1574:
          break;
        default:
          noteIgnored(s, n);
          break;
      }
    }
    if (progress && length > 0) {
      // 50,000 of 200,000 bytes give 25. Reporting happens when the whole percentage rises, not
      // for every record.
      const SInt32 percent = SInt32(r.end * 100 / length);
      if (percent > reported) {
        reported = percent;
        reportProgressValue(progress, percent);
      }
    }
    return true;
  });
  // The object table does not survive the pass; a further drawing pass allocates it anew at its
  // start.
  s.objects.clear();
  s.savedStates.clear();

  if (!s.ignoredRecords.empty()) {
    std::string line = getGeneralLabel(474);
    // Used when the string list has no label to give.
    if (line.empty()) line = "Ignored Opcodes:";
    line += "\r";
    for (std::size_t i = 0; i < s.ignoredRecords.size(); ++i) {
      if (i) line += " + ";
      line += makeHexWordString(s.ignoredRecords[i]) + "(" + std::to_string(s.ignoredRecords[i]) + ")";
    }
    // A carriage return separates this part from text already gathered in the comment.
    s.comment += (s.comment.empty() ? "" : "\r") + line + "\r";
  }
  if (!s.missingFonts.empty()) {
    std::string line = "Missing Fonts:\r";
    for (std::size_t i = 0; i < s.missingFonts.size(); ++i) line += (i ? " + " : "") + s.missingFonts[i];
    s.comment += (s.comment.empty() ? "" : "\r") + line;
  }
}

// Both passes run as for an image, but the target is a PDF page. Once the file is loaded, every
// failure goes through ok instead of returning, so that the PDF context and the file's block are
// released at the end.
bool convertMetafileToPDF(ODBContextManager* context, const std::string& pdfName, const FSRef* sourceFile,
                          const FSRef* destinationFolder) {
  void* block = nullptr;
  UInt32 length = 0;
  if (!sourceFile || readWholeDataForkResolvingLinks(sourceFile, &block, &length) != noErr || !block) return false;
  const auto* bytes = static_cast<const UInt8*>(block);
  auto document = ODDocumentData::create(context);
  MetafileState s;
  readMetafileSettings(context, s);
  // Replaces whatever scale the state holds after the settings are read, so one metafile unit is
  // one point unless the page limit below shrinks it.
  s.scale = 1;
  // The order matters: the header reader fills in recordsStart, which the bounds pass takes as an
  // argument. Because of the short circuit, that argument is not evaluated until the headers have
  // been read.
  bool ok = document && length > 0 && readMetafileHeaders(s, bytes, length, getNameStringOfFSRef(sourceFile)) &&
            scanMetafileBounds(context, s, document.get(), bytes, s.recordsStart, length);
  double width = 0, height = 0;
  if (ok) metafileExtent(s, &width, &height);
  ok = ok && width >= 1 && height >= 1;
  if (ok) {
    // The bounds pass shares the object table, and the drawing pass keeps a table of matching
    // size, so it is emptied here to start without leftover objects.
    s.objects.assign(std::size_t(std::max<SInt32>(s.objectCount, 0)), std::nullopt);
    s.savedStates.clear();
    if (width > kMetafileMaxPageSide) {
      s.scale = kMetafileMaxPageSide / width;
      width = kMetafileMaxPageSide;
      // A very flat drawing still gets a page at least 1 point high.
      height = std::max(1.0, std::round(height * s.scale));
    }
    // The page's height is held to the same 8096 points as its width; the interactive
    // open's height limit (maxYMetafileGEM, 2048 pixels) is no measure for a vector page,
    // and taking it as the test while scaling to 8096 enlarged tall drawings.
    if (height > kMetafileMaxPageSide) {
      const double f = kMetafileMaxPageSide / height;
      // Multiplied, not replaced, since the width may already have been scaled. A 10000 by 20000
      // drawing first gets scale 0.8096 and height 16192, then the factor 0.5: scale 0.4048 and a
      // page of 4048 by 8096.
      s.scale *= f;
      width = std::max(1.0, std::round(width * f));
      height = kMetafileMaxPageSide;
    }
    // Must be set before the drawing pass, which flips every point by this height.
    s.imageHeight = SInt64(height);
    setImageDimensions(document.get(), SInt64(width), SInt64(height));
    document->bildPtr()->BitsProPixel = 32;
    ODPDFContext* pdf = nullptr;
    ok = createPDFContextForFile(destinationFolder, pdfName, &pdf) == noErr && pdf;
    CGContextRef page = ok ? beginPDFContextPage(pdf, CGRectMake(0, 0, width, height)) : nullptr;
    ok = page != nullptr;
    if (ok) {
      renderMetafileRecords(context, s, document.get(), bytes, s.recordsStart, length, 1, nullptr, page);
      // The page has to be closed before the file can be finished.
      endPDFContextPage(pdf);
    }
    // An unfinished file never takes the name.
    ok = ok && finishPDFContext(&pdf);
    // Closes a context that is still open, for instance when the page could not be started and
    // finishing was never tried.
    if (pdf) closePDFContext(&pdf);
  }
  s.objects.clear();
  s.savedStates.clear();
  // The bytes are read by both passes, so the block is freed after the last of them.
  freeSizedBlockRaw(&block);
  return ok;
}

}  // namespace od
