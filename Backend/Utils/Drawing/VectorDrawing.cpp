/*
 * Renders MacDraw object lists and Photoshop path records through Core Graphics, and parses
 * window-style geometry strings. Both drawing formats measure y downward from the top, so
 * positions are subtracted from the drawing height to suit the bottom-up contexts. For MacDraw,
 * drawMacDrawIntoODGWorld wraps the world's pixels in a context, paints the page and hands the
 * object list to renderMacDrawObjects, whose reader dispatches on each record's type byte. Reading
 * swaps header fields inside the caller's buffer, so one buffer is meant for one pass. For
 * Photoshop, fixed-size records are turned into one Bezier path that is filled at the end, while
 * the edges it touches are noted.
 */
#include "Backend/Utils/Drawing/VectorDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "Backend/Utils/Drawing/ODQDrawing.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

// Indexed by a record's pen byte and multiplied by the drawing scale in setLineWidthFromTable.
constexpr double kPenWidths[6] = {0.0, 0.5, 1.0, 2.0, 3.5, 5.0};
// Fractions that the rounded-rectangle record multiplies by 10 and by the scale.
constexpr double kCornerRadii[6] = {0.0, 0.125, 0.1875, 0.25, 0.3125, 0.375};
constexpr int kFontSizes[8] = {9, 10, 12, 14, 18, 24, 36, 48};
// Groups nest by recursion; deeper nesting than this is taken as damage.
constexpr int kMaxGroupDepth = 64;

}  // namespace

CGRect flipRectToBottomUp(const TopDownRect& r, double height) {
  // The rectangle's lower edge becomes its origin: y = 10 with height 20 in a drawing of height
  // 100 gives 100 - 30 = 70.
  return CGRectMake(double(r.x), height - double(r.y + r.height), double(r.width), double(r.height));
}
CGRect getFlippedRect(CGContextRef, const TopDownRect& r, double height) { return flipRectToBottomUp(r, height); }
void fillFlippedRect(CGContextRef c, const TopDownRect& r, double height) {
  CGContextFillRect(c, flipRectToBottomUp(r, height));
}
void strokeFlippedRect(CGContextRef c, const TopDownRect& r, double height) {
  CGContextStrokeRect(c, flipRectToBottomUp(r, height));
}
void fillFlippedEllipse(CGContextRef c, const TopDownRect& r, double height) {
  CGContextFillEllipseInRect(c, flipRectToBottomUp(r, height));
}
void strokeFlippedEllipse(CGContextRef c, const TopDownRect& r, double height) {
  CGContextStrokeEllipseInRect(c, flipRectToBottomUp(r, height));
}
void strokeFlippedLine(CGContextRef c, double x1, double y1, double x2, double y2, double height) {
  // Starting a new path drops whatever path the context was still holding.
  CGContextBeginPath(c);
  CGContextMoveToPoint(c, x1, height - y1);
  CGContextAddLineToPoint(c, x2, height - y2);
  CGContextStrokePath(c);
}

void addQuickDrawArc(CGContextRef c, CGRect r, double startAngle, double arcAngle) {
  ODQAddArcInRect(c, startAngle, arcAngle, r);
}

void strokeFlippedArc(CGContextRef c, const TopDownRect& r, double startAngle, double arcAngle, double height) {
  CGContextBeginPath(c);
  addQuickDrawArc(c, flipRectToBottomUp(r, height), startAngle, arcAngle);
  CGContextStrokePath(c);
}

// Takes a rectangle that is already bottom-up. The fill comes second, so it covers the line
// wherever the two overlap.
void strokeArcAndFillEllipse(CGContextRef c, CGRect r, double startAngle, double arcAngle) {
  CGContextBeginPath(c);
  addQuickDrawArc(c, r, startAngle, arcAngle);
  CGContextStrokePath(c);
  CGContextFillEllipseInRect(c, r);
}

void addFlippedRoundedRectPath(CGContextRef c, const TopDownRect& td, double rx, double ry, double height) {
  // Written as !(rx > 0) so that NaN also ends up here, as well as zero and negative radii, which
  // the divisions below could not take.
  if (!c || !(rx > 0) || !(ry > 0)) {
    if (c) CGContextAddRect(c, flipRectToBottomUp(td, height));
    return;
  }
  CGRect r = flipRectToBottomUp(td, height);
  // In a space squeezed vertically by rx / ry the elliptical corners become circles.
  const double x = r.origin.x, y = r.origin.y * rx / ry, w = r.size.width, h = r.size.height * rx / ry;
  // With rx = 10 and ry = 5 the y scale is 0.5: an edge at 40 is written as 80 and lands on 40
  // again, and a circle of radius 10 becomes a corner 5 high.
  CGContextScaleCTM(c, 1, ry / rx);
  CGContextBeginPath(c);
  CGContextMoveToPoint(c, x + rx, y);
  CGContextAddLineToPoint(c, x + w - rx, y);
  // The arcs run counterclockwise from the lower right corner. Each one is joined to the previous
  // point by a straight line, which forms the sides, and the last ends at the starting point.
  CGContextAddArc(c, x + w - rx, y + rx, rx, -1.570796325, 0, 0);
  CGContextAddArc(c, x + w - rx, y + h - rx, rx, 0, 1.570796325, 0);
  CGContextAddArc(c, x + rx, y + h - rx, rx, 1.570796325, 3.14159265, 0);
  CGContextAddArc(c, x + rx, y + rx, rx, 3.14159265, 4.712388975, 0);
  // Undoes the earlier scale without a saved state, so that a following stroke has an even line
  // width.
  CGContextScaleCTM(c, 1, rx / ry);
}
void fillFlippedRoundedRect(CGContextRef c, const TopDownRect& r, double rx, double ry, double height) {
  addFlippedRoundedRectPath(c, r, rx, ry, height);
  CGContextFillPath(c);
}
void strokeFlippedRoundedRect(CGContextRef c, const TopDownRect& r, double rx, double ry, double height) {
  addFlippedRoundedRectPath(c, r, rx, ry, height);
  CGContextStrokePath(c);
}

const char* getMacDrawFontName(int code) {
  switch (code) {
    case 1: return "Chicago";
    case 3: return "New York";
    case 4: return "Monaco";
    case 5: return "Venice";
    case 6: return "London";
    default: return "Geneva";
  }
}
// Indices count from 1; index 0 and those above 8 give 12 points.
int getMacDrawFontSize(int index) { return index >= 1 && index <= 8 ? kFontSizes[index - 1] : 12; }

// Names not listed go through unchanged, leaving the choice of a substitute to the font lookup.
std::string fontconfigFamilyForMacFont(std::string_view macName) {
  if (macName == "Geneva" || macName == "Helvetica") return "Sans";
  if (macName == "Times") return "Serif";
  if (macName == "Monaco" || macName == "Courier") return "Monospace";
  return std::string(macName);
}

void drawTextLinesWithMacFont(CGContextRef c, const char* text, long length, double x, double y, double height,
                              int fontNumber, double size) {
  if (!c) return;
  const std::string family = fontconfigFamilyForMacFont(getMacDrawFontName(fontNumber));
  CGContextSelectFont(c, family.c_str(), size, kCGEncodingMacRoman);
  CGContextSetTextDrawingMode(c, kCGTextFill);
  if (length <= 0 || !text) return;
  // y is the top of the first line. At size 12 the first baseline lies 9 below it and the
  // following ones are 13.2 apart.
  double baseline = y + size * 3 / 4;
  const double advance = size * 1.1;
  auto show = [&](long from, long to) {
    // The bytes are Mac Roman, while the text call is given UTF-8.
    const std::string utf8 = macRomanToUTF8(std::string_view(text + from, std::size_t(to - from)));
    CGContextShowTextAtPoint(c, x, height - baseline, utf8.data(), utf8.size());
  };
  long lineStart = 0;
  // A line is shown at its break, or at the last character when no break ends it: "ab\rc" shows
  // "ab" at i = 2 and "c" at i = 3. CR and LF each count as a break, so a CR LF pair leaves an
  // empty line.
  for (long i = 0; i < length; ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      show(lineStart, i);
      baseline += advance;
      lineStart = i + 1;
    } else if (i == length - 1) {
      show(lineStart, length);
    }
  }
}

void drawFlippedText(CGContextRef c, const std::uint8_t* text, long length, long x, long y, double height,
                     int fontCode, long size) {
  drawTextLinesWithMacFont(c, reinterpret_cast<const char*>(text), length, double(x), double(y), height, fontCode,
                           double(size));
}

void setFillAndStrokeRGBColor(CGContextRef c, RGBColor colour) {
  setFillAndStrokeComponents(c, colour.red / 65535.0, colour.green / 65535.0, colour.blue / 65535.0, 1);
}
void setFillAndStrokeComponents(CGContextRef c, double r, double g, double b, double a) {
  CGContextSetRGBFillColor(c, r, g, b, a);
  CGContextSetRGBStrokeColor(c, r, g, b, a);
}
void setLineWidthFromTable(CGContextRef c, int index, double scale) {
  // An index outside the table gives width 0 rather than reading past it.
  const double w = index >= 0 && index < 6 ? kPenWidths[index] : 0.0;
  CGContextSetLineWidth(c, float(w * scale));
}

void swapBytes16(std::uint8_t* p) { std::swap(p[0], p[1]); }

// ---- MacDraw --------------------------------------------------------------------------------

namespace {

// Cursor-style reader over the bytes [0, end) of a buffer it does not own. Offsets count from the
// start of the buffer, scale multiplies the drawing's coordinates, and height is what the flipped
// helpers subtract from.
struct MacDrawReader {
  CGContextRef c;
  std::uint8_t* data;
  std::size_t end;
  int scale;
  double height;

  // Subtracting instead of adding keeps a huge size from wrapping around: with end = 100 and off =
  // 90, at most 10 bytes pass.
  bool has(std::size_t off, std::size_t bytes) const { return off <= end && bytes <= end - off; }
  // Changes the buffer itself, with field offsets relative to the record. Check the range with
  // has() first, and swap a field only once, since a second swap restores the old order.
  void swap(std::size_t off, std::initializer_list<int> fields) const {
    for (int f : fields) swapBytes16(data + off + std::size_t(f));
  }
  // A field already swapped into the machine's order (little-endian hosts).
  std::int16_t value(std::size_t at) const {
    std::int16_t v;
    std::memcpy(&v, data + at, 2);
    return v;
  }
  std::uint16_t uvalue(std::size_t at) const { return std::uint16_t(value(at)); }
  // Fields read least significant byte first without swapping.
  std::int16_t little(std::size_t at) const { return std::int16_t(data[at] | (data[at + 1] << 8)); }

  std::size_t run(std::size_t off, int depth);
};

// Returns the offset just after the list. A zero type byte ends this list only, and its 8 bytes
// are skipped so that an enclosing group goes on behind it. An unknown type or a record that does
// not fit returns end, which also stops every enclosing list because their loops test off < end.
// Each record moves off forward, so the loop cannot stall.
std::size_t MacDrawReader::run(std::size_t off, int depth) {
  const double s = scale;
  while (off < end) {
    const int type = data[off];
    if (type == 0) return off + 8;
    if (type > 10) return end;
    switch (type) {
      case 1: {  // text
        if (!has(off, 28)) return end;
        const std::size_t len = data[off + 19];
        // The fixed part had to be checked first, because the text length is read from it.
        if (!has(off, 28 + len)) return end;
        swap(off, {8, 10, 20, 22, 24, 26});
        const int sizeIndex = data[off + 14];
        // The vertical position is stored before the horizontal one, hence 22 for x and 20 for y.
        drawFlippedText(c, data + off + 28, long(len), long(value(off + 22) * scale), long(value(off + 20) * scale),
                        height, data[off + 13], long(getMacDrawFontSize(sizeIndex) * scale));
        off += 28 + len;
        break;
      }
      // Stepped over without drawing anything.
      case 2:
        if (!has(off, 24)) return end;
        off += 24;
        break;
      // Types 3 to 6 share one 24-byte layout: line, rectangle, rounded rectangle and ellipse. The
      // coordinates are stored as top, left, bottom, right at a stride of 4, and only the first
      // two bytes of each are used.
      case 3:
      case 4:
      case 5:
      case 6: {
        if (!has(off, 24)) return end;
        swap(off, {8, 12, 16, 20});
        setLineWidthFromTable(c, data[off + 4], s);
        const double top = value(off + 8) * s, left = value(off + 12) * s;
        const double bottom = value(off + 16) * s, right = value(off + 20) * s;
        if (type == 3) {
          strokeFlippedLine(c, left, top, right, bottom, height);
        } else {
          const TopDownRect r{std::int64_t(left), std::int64_t(top), std::int64_t(right - left),
                              std::int64_t(bottom - top)};
          const int fill = data[off + 6];
          if (type == 4) {
            // Fill value 1 means outline only; other values fill with the current colour and draw
            // no outline.
            fill == 1 ? strokeFlippedRect(c, r, height) : fillFlippedRect(c, r, height);
          } else if (type == 6) {
            fill == 1 ? strokeFlippedEllipse(c, r, height) : fillFlippedEllipse(c, r, height);
          } else {
            const int ci = data[off + 7];
            // Corner index 2 at scale 2 gives 0.1875 * 10 * 2 = 3.75.
            const double radius = (ci < 6 ? kCornerRadii[ci] : 0.0) * 10 * s;
            // Value 2 is a white interior. Black is set again afterwards because the outline below
            // and the later records rely on it.
            if (fill == 2) {
              setFillAndStrokeComponents(c, 1, 1, 1, 1);
              fillFlippedRoundedRect(c, r, radius, radius, height);
              setFillAndStrokeComponents(c, 0, 0, 0, 1);
            } else if (fill != 1) {
              fillFlippedRoundedRect(c, r, radius, radius, height);
            }
            // Unlike rectangles and ellipses, this shape gets its outline for every fill value,
            // drawn last so that the interior does not cover it.
            strokeFlippedRoundedRect(c, r, radius, radius, height);
          }
        }
        off += 24;
        break;
      }
      case 7:
        if (!has(off, 28)) return end;
        setLineWidthFromTable(c, data[off + 4], s);
        off += 28;
        break;
      case 8: {  // freehand
        if (!has(off, 40)) return end;
        swap(off, {10, 14, 18, 22, 26, 32, 36});
        // The stored count excludes the first 12 bytes of the record.
        const std::size_t length = 12 + std::size_t(uvalue(off + 10));
        const std::size_t steps = std::uint16_t(little(off + 12));
        // Both checks are needed: length decides where the next record starts, while steps decides
        // how far the loop reads. Three steps need 40 + 6 = 46 bytes.
        if (!has(off, length) || !has(off, 40 + 2 * steps)) return end;
        setLineWidthFromTable(c, data[off + 4], s);
        double x = value(off + 36), y = value(off + 32);
        for (std::size_t i = 0; i < steps; ++i) {
          // Each step is a pair of signed bytes, x first, relative to the previous point; 0xFF
          // moves by -1. Positions stay unscaled until they are drawn.
          const double nx = x + std::int8_t(data[off + 40 + 2 * i]), ny = y + std::int8_t(data[off + 41 + 2 * i]);
          strokeFlippedLine(c, x * s, y * s, nx * s, ny * s, height);
          x = nx, y = ny;
        }
        off += length;
        break;
      }
      case 9: {  // polygon
        if (!has(off, 32)) return end;
        swap(off, {10, 12, 18, 22, 26, 30});
        const std::size_t length = 12 + std::size_t(uvalue(off + 10));
        const std::size_t count = uvalue(off + 12);
        // The last point's x ends at 38 + 8 * (count - 1), which is 54 bytes for three points.
        // Testing count first avoids wrapping below zero when there are none.
        if (!has(off, length) || (count && !has(off, 38 + 8 * (count - 1)))) return end;
        setLineWidthFromTable(c, data[off + 4], s);
        CGContextBeginPath(c);
        for (std::size_t i = 0; i < count; ++i) {
          // Points are y, x pairs 8 bytes apart, read without swapping; they must stay out of the
          // swap list above.
          const double x = little(off + 36 + 8 * i) * s, y = height - little(off + 32 + 8 * i) * s;
          i == 0 ? CGContextMoveToPoint(c, x, y) : CGContextAddLineToPoint(c, x, y);
        }
        // The outline is not closed here, so it has a last side only if the points return to the
        // first one.
        data[off + 6] == 1 ? CGContextStrokePath(c) : CGContextFillPath(c);
        off += length;
        break;
      }
      case 10:  // group: its own list follows
        // The depth limit bounds the stack use, and reaching it ends the whole rendering, not just
        // this group.
        if (!has(off, 40) || depth >= kMaxGroupDepth) return end;
        off = run(off + 40, depth + 1);
        break;
    }
  }
  return off;
}

// A context over the world's own pixels: grey 8, or 8-bit RGB with the first byte unused
// (premultiplied alpha first when asked).
CGContextRef createContextOverWorld(ODGWorld* w, bool premultipliedFirst) {
  // Only depths of 8 and 32 bits get a context; others give null. The context draws straight into
  // the world's pixels, so the world has to outlive it.
  if (!w || !w->pixels || w->bitsPerPixel < 8) return nullptr;
  if (w->bitsPerPixel == 8) {
    CGPtr<CGColorSpace> g(CGColorSpaceCreateWithName(kCGColorSpaceGenericGray));
    return CGBitmapContextCreate(w->pixels, std::size_t(w->width), std::size_t(w->height), 8, std::size_t(w->rowBytes),
                                 g.get(), kCGImageAlphaNone);
  }
  if (w->bitsPerPixel != 32) return nullptr;
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB));
  return CGBitmapContextCreate(w->pixels, std::size_t(w->width), std::size_t(w->height), 8, std::size_t(w->rowBytes),
                               rgb.get(), premultipliedFirst ? kCGImageAlphaPremultipliedFirst : kCGImageAlphaNoneSkipFirst);
}

}  // namespace

// Returns the offset where the list ended, or end if it was cut short or an argument is null. The
// buffer must be writable, because fields are swapped in place.
std::size_t renderMacDrawObjects(CGContextRef c, std::uint8_t* data, std::size_t end, std::size_t start, int scale,
                                 double height) {
  if (!c || !data) return end;
  MacDrawReader r{c, data, end, scale, height};
  return r.run(start, 0);
}

void drawMacDrawIntoODGWorld(ODGWorld* world, std::uint8_t* data, std::size_t length, int scale) {
  // 178 bytes just cover the four 16-bit header fields at 170 to 177 that are swapped below.
  if (!world || !data || length < 178) return;
  CGPtr<CGContext> c(createContextOverWorld(world, false));
  if (!c) return;
  for (int f : {170, 172, 174, 176}) swapBytes16(data + f);
  std::int16_t pageHeight, pageWidth;
  std::memcpy(&pageHeight, data + 170, 2);
  std::memcpy(&pageWidth, data + 172, 2);
  const double H = double(world->height);
  setFillAndStrokeComponents(c.get(), 1, 1, 1, 1);
  // The white page goes first, anchored at the top left, and then the colour changes to black for
  // the objects.
  fillFlippedRect(c.get(), TopDownRect{0, 0, std::int64_t(scale) * pageWidth, std::int64_t(scale) * pageHeight}, H);
  setFillAndStrokeComponents(c.get(), 0, 0, 0, 1);
  // Objects start at byte 512; a shorter buffer leaves just the blank page.
  renderMacDrawObjects(c.get(), data, length, 512, scale, H);
}

// ---- Photoshop paths ------------------------------------------------------------------------

double readPathFixed(const std::uint8_t* data, std::size_t* position) {
  const std::uint8_t* p = data + *position;
  // Assembled as unsigned, most significant byte first, and then reinterpreted as signed so that
  // positions outside the image can be negative. The caller guarantees four readable bytes.
  const std::int32_t v = std::int32_t(std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3]);
  *position += 4;
  // The value has 24 fraction bits: bytes 00 80 00 00 give 0.5 and FF 80 00 00 give -0.5.
  return double(v) / 16777216.0;
}

void updatePathEdgeContacts(int x, int y, int width, int height, int* touchTop, int* touchLeft, int* touchBottom,
                            int* touchRight, int* minX, int* minY, int* maxX, int* maxY) {
  // y arrives bottom-up; the top and bottom flags and the y range use the distance from the top.
  const int td = height - y;
  // A margin of three pixels counts as contact: with width 100, x up to 2 touches the left and x
  // from 97 the right. Flags are only ever set, so the caller clears them first.
  if (x <= 2) *touchLeft = 1;
  if (x >= width - 3) *touchRight = 1;
  if (td <= 2) *touchTop = 1;
  if (td >= height - 3) *touchBottom = 1;
  *minX = std::min(*minX, x), *maxX = std::max(*maxX, x);
  *minY = std::min(*minY, td), *maxY = std::max(*maxY, td);
}

void renderPhotoshopPathMask(CGContextRef mask, Handle records, std::size_t length, int* touchTop, int* touchLeft,
                             int* touchBottom, int* touchRight, int* minX, int* minY, int* maxX, int* maxY) {
  // Returns before any output is written, so the caller's values stay as they were.
  if (!mask || !records || !*records) return;
  const int W = int(CGBitmapContextGetWidth(mask)), H = int(CGBitmapContextGetHeight(mask));
  *touchTop = *touchLeft = *touchBottom = *touchRight = 0;
  *minX = W, *maxX = 0, *minY = H, *maxY = 0;
  // Paints the mask white, so that the black path interior stands out.
  CGContextSetGrayFillColor(mask, 1, 1);
  CGContextFillRect(mask, CGRectMake(0, 0, W, H));
  setFillAndStrokeComponents(mask, 0, 0, 0, 1);
  CGContextBeginPath(mask);
  // Keeps the block from moving while data points into it.
  HLock(records);
  const auto* data = reinterpret_cast<const std::uint8_t*>(*records);
  auto point = [&](std::size_t at) {
    // The vertical fraction is stored first. In a 200 x 100 mask, v = 0.25 and h = 0.5 give the
    // point (100, 75).
    const double v = readPathFixed(data, &at), h = readPathFixed(data, &at);
    return CGPoint{h * W, H - v * H};
  };
  // Knots are cubic Bezier segments: from the previous anchor along its leaving control
  // point and this knot's preceding control point. A closed subpath's last knot joins
  // its first by the same kind of segment.
  bool newSubpath = true, closed = false, haveKnot = false;
  CGPoint firstAnchor{}, firstPreceding{}, lastLeaving{};
  auto finish = [&] {
    if (closed && haveKnot) {
      CGContextAddCurveToPoint(mask, lastLeaving.x, lastLeaving.y, firstPreceding.x, firstPreceding.y, firstAnchor.x,
                               firstAnchor.y);
      CGContextClosePath(mask);
    }
    haveKnot = false;
  };
  // Records are 26 bytes: a 2-byte selector and three 8-byte points. An incomplete one at the end
  // is ignored.
  for (std::size_t off = 0; off + 26 <= length; off += 26) {
    const unsigned selector = unsigned(data[off] << 8 | data[off + 1]);
    if (selector == 0 || selector == 3) {
      // Has to run before closed is overwritten, because it still concerns the previous subpath.
      finish();
      newSubpath = true;
      // Selector 0 starts a closed subpath and 3 an open one.
      closed = selector == 0;
    } else if (selector == 1 || selector == 2 || selector == 4 || selector == 5) {
      const CGPoint preceding = point(off + 2), anchor = point(off + 10), leaving = point(off + 18);
      if (newSubpath || !haveKnot) {
        CGContextMoveToPoint(mask, anchor.x, anchor.y);
        // Kept until finish(), which needs them for the closing segment.
        firstAnchor = anchor, firstPreceding = preceding;
        newSubpath = false;
      } else {
        CGContextAddCurveToPoint(mask, lastLeaving.x, lastLeaving.y, preceding.x, preceding.y, anchor.x, anchor.y);
      }
      haveKnot = true;
      lastLeaving = leaving;
      // Only anchors are counted, so a curve that bulges beyond them does not widen the range.
      updatePathEdgeContacts(int(anchor.x), int(anchor.y), W, H, touchTop, touchLeft, touchBottom, touchRight, minX,
                             minY, maxX, maxY);
    }
  }
  finish();
  // Under the even-odd rule, a subpath inside another one cuts a hole.
  CGContextEOFillPath(mask);
  HUnlock(records);
}

// ---- Geometry strings -----------------------------------------------------------------------

bool parseDecimalNumber(const char** text, SInt32* value) {
  const char* p = *text;
  // Without a digit the text pointer stays where it was.
  if (*p < '0' || *p > '9') {
    *value = 0;
    return false;
  }
  std::int64_t v = 0;
  // Capping at every digit also keeps the 64-bit product from overflowing.
  for (; *p >= '0' && *p <= '9'; ++p) v = std::min<std::int64_t>(v * 10 + (*p - '0'), INT32_MAX);  // saturates
  *value = SInt32(v);
  *text = p;
  return true;
}

// Accepts forms such as "640x480+10-20": width 640, height 480, x = 10 with sign 1, y = 20 with
// sign 2. Numbers hold magnitudes, with the direction in the sign fields alone. Consult the
// presence and sign fields before using a number, since height, x and y are not written when
// absent.
bool parseGeometryString(GeometryRecord* out, const char* text) {
  if (!out) return false;
  out->valid = out->widthPresent = out->heightPresent = out->xSign = out->ySign = 0;
  if (!text) return false;
  const char* p = text;
  if (parseDecimalNumber(&p, &out->width)) out->widthPresent = 1;
  if (*p == 'x' || *p == 'X') {
    ++p;
    // Once the x is there a height must follow, so "640x" is rejected.
    if (!parseDecimalNumber(&p, &out->height)) return false;
    out->heightPresent = 1;
  }
  SInt32* values[2] = {&out->x, &out->y};
  SInt32* signs[2] = {&out->xSign, &out->ySign};
  for (int i = 0; i < 2 && (*p == '+' || *p == '-'); ++i) {
    const SInt32 sign = *p == '+' ? 1 : 2;
    ++p;
    if (!parseDecimalNumber(&p, values[i])) return false;
    *signs[i] = sign;
  }
  // Leftover characters make the whole string invalid, though presence flags set so far remain.
  if (*p != '\0') return false;
  out->valid = 1;
  return true;
}

}  // namespace od
