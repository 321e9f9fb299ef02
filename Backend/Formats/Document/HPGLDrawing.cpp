// The drawing pass of the plot reader: one page's commands drawn into the context the
// state holds, the pen position kept in top-down pixels of it. PCL raster pictures are
// drawn into that same context.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Backend/Formats/Document/HPGLReader.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Drawing/Rectangles.h"
#include "Backend/Utils/Drawing/VectorDrawing.h"
#include "Platform/Quartz/CoreText.h"

namespace od {

namespace {

/// A point of the polygon buffer: where the pen went, and whether it went there down
/// (edged by EP) or up (only an edge of the area FP fills).
struct PolygonPoint {
  CGPoint at;
  bool down;
};

// One DrawPass lives for one page. The pen, its modes and the widths stay in the shared state s,
// while the polygon buffer lives here, so it lasts from PM to a later FP or EP but not into the
// next page.
struct DrawPass {
  HPGLPlotState& s;
  const UInt8* b;
  CGContextRef c;
  // Height of the bottom-up context. Positions are kept top-down, so a y is turned into H - y just
  // before it reaches Quartz.
  double H;
  // Each inner vector is one subpolygon; PM 0 empties the buffer and later subpolygons are
  // appended.
  std::vector<std::vector<PolygonPoint>> polygon;  // top-down pixels

  // The origin P1 and the extent's left edge are taken off before scaling; the 2 is the left half
  // of the 4 pixels sizeHPGLPage adds to the page. At 300 dpi, unreduced and with zero offsets, X
  // = 1016 lands at 302.
  double absX(double X) const { return (X - s.p1x - s.offsetX) * s.fx + 2; }
  // Plotter y grows upward, so the unmirrored form measures down from maxY and puts the topmost
  // point at 2. The mirrored form measures up from the lower edge instead.
  double absY(double Y) const {
    return s.options.mirrorVertical ? (Y - s.p1y - s.offsetY) * s.fy + 2 : (s.maxY - (Y - s.p1y)) * s.fy + 2;
  }
  /// The pixel position of a transformed pair.
  void position(double X, double Y, bool absolute, double* x, double* y) const {
    // A relative pair adds neither offset nor margin, because the pen position already contains
    // both; its y is subtracted since pixels run top-down.
    if (absolute) {
      *x = absX(X), *y = absY(Y);
    } else {
      *x = s.penX + X * s.fx;
      *y = s.options.mirrorVertical ? s.penY + Y * s.fy : s.penY - Y * s.fy;
    }
  }
  // False as soon as either number is missing, which ends the loops over pairs. A lone trailing
  // number is consumed without moving the pen, and *x is written even then.
  bool pair(double* x, double* y) {
    skipHPGLParameterSeparators(s, b);
    bool got = false;
    *x = readHPGLNumber(s, b, &got);
    if (!got) return false;
    skipHPGLParameterSeparators(s, b);
    *y = readHPGLNumber(s, b, &got);
    return got;
  }
  double number(bool* got) {
    skipHPGLParameterSeparators(s, b);
    return readHPGLNumber(s, b, got);
  }
  // Keeps NaN, infinities and coordinates of ten million pixels or more away from the path calls;
  // a NaN fails the isfinite tests.
  static bool finite(double x, double y) { return std::isfinite(x) && std::isfinite(y) && std::fabs(x) < 1e7 && std::fabs(y) < 1e7; }
  void line(double x1, double y1, double x2, double y2) {
    if (finite(x1, y1) && finite(x2, y2)) strokeFlippedLine(c, x1, y1, x2, y2, H);
  }
  void polyline(const std::vector<CGPoint>& points, bool fill) {
    if (points.size() < 2) return;
    CGContextBeginPath(c);
    CGContextMoveToPoint(c, points[0].x, H - points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i) CGContextAddLineToPoint(c, points[i].x, H - points[i].y);
    if (fill) CGContextEOFillPath(c);
    else CGContextStrokePath(c);
  }
  void addPolygonPoint(double x, double y, bool down) {
    if (!finite(x, y)) return;
    if (polygon.empty()) polygon.emplace_back();
    // Points past a million in one subpolygon are dropped, which bounds the memory a single
    // outline can take.
    if (polygon.back().size() < 1000000) polygon.back().push_back(PolygonPoint{CGPoint{x, y}, down});
  }

  // The context holds colour and width, so this must run again whenever the selected pen or its
  // entry changes. A table set up by NP is indexed directly, pen 0 included; failing that, pens 1
  // to 8 use entries 0 to 7 of the options. Any other pen is black and keeps the line width
  // already set.
  void applyHPGLPen() {
    const SInt64 pen = s.selectedPen;
    double width = -1;
    if (!s.pens.empty() && pen >= 0 && pen < SInt64(s.pens.size())) {
      const HPGLPen& p = s.pens[std::size_t(pen)];
      RGBColor colour;
      assignRGBColor8(&colour, UInt8(p.red), UInt8(p.green), UInt8(p.blue));
      setFillAndStrokeRGBColor(c, colour);
      width = p.width;
    } else if (pen >= 1 && pen <= 8) {
      setFillAndStrokeRGBColor(c, s.options.penColours[pen - 1]);
      width = s.defaultWidths[pen - 1];
    } else {
      setFillAndStrokeRGBColor(c, RGBColor{0, 0, 0});
    }
    if (width >= 0) {
      // Widths are in millimetres: 0.35 at 300 dpi gives about 4.13 pixels. The floor of 0.2, or 1
      // with minPixelSize, keeps a zero width visible.
      double w = std::max(width / 25.4 * s.xdpi, 0.2);
      if (s.options.minPixelSize) w = std::max(w, 1.0);
      CGContextSetLineWidth(c, std::min(w, 10000.0));
    }
  }

  /// The pairs of PA, PR, PD and PU in the current mode.
  void pairs() {
    double X, Y;
    bool any = false;
    while (pair(&X, &Y)) {
      any = true;
      // The transform works on plotter values, so it has to come before position turns the pair
      // into pixels.
      transformHPGLPair(s, &X, &Y);
      double x, y;
      position(X, Y, s.absolute, &x, &y);
      if (s.polygonMode) {
        // After PM 1 the next pair opens a new subpolygon. An absolute pair becomes the start to
        // close to; a relative pair is an offset from the pen, so the pen's place is stored first
        // as an up point.
        if (s.firstPointPending) {
          polygon.emplace_back();
          if (s.absolute) {
            s.polygonStartX = x, s.polygonStartY = y;
          } else {
            addPolygonPoint(s.penX, s.penY, false);
          }
          s.firstPointPending = false;
        }
        addPolygonPoint(x, y, s.penDown);
      } else if (s.penDown) {
        line(s.penX, s.penY, x, y);
      }
      // The pen moves whether or not something was drawn, because the next line or relative pair
      // starts from here.
      s.penX = x, s.penY = y;
    }
    // A command without pairs while the pen is down marks a dot: the line has no length, and the
    // round caps set by drawHPGLPage give it its shape.
    if (!any && s.penDown && !s.polygonMode) line(s.penX, s.penY, s.penX, s.penY);
  }

  // Draws from the pen around a centre given by the pair; the radius is the distance between the
  // two, and the sweep in degrees is limited to ten turns either way.
  void arc(bool absolute) {
    double X, Y;
    if (!pair(&X, &Y)) return;
    bool got = false;
    const double sweep = std::clamp(number(&got), -3600.0, 3600.0);
    transformHPGLPair(s, &X, &Y);
    double cx, cy;
    position(X, Y, absolute, &cx, &cy);
    // Angles counterclockwise with y up: the top-down y is negated.
    const double r = std::hypot(s.penX - cx, s.penY - cy);
    const double start = std::atan2(-(s.penY - cy), s.penX - cx);
    if (!std::isfinite(r) || r > 1e7) return;
    if (s.penDown) {
      // One chord per degree, four above a radius of 200 pixels: 90 degrees at radius 300 gives
      // 360 chords. A sweep that rounds to 0 gives no steps, and the loop's steps > 0 test then
      // avoids dividing by zero.
      const SInt64 steps = std::clamp<SInt64>(std::llround(std::fabs(sweep)) * (r > 200 ? 4 : 1), 0, 14400);
      std::vector<CGPoint> points;
      if (!s.polygonMode) points.push_back(CGPoint{s.penX, s.penY});
      for (SInt64 i = 0; i <= steps && steps > 0; ++i) {
        const double a = start + sweep * M_PI / 180 * double(i) / double(steps);
        points.push_back(CGPoint{cx + r * std::cos(a), cy - r * std::sin(a)});
      }
      if (s.polygonMode) {
        for (const CGPoint& p : points) addPolygonPoint(p.x, p.y, true);
      } else {
        polyline(points, false);
      }
    }
    // A full circle ends where it began, so the pen is left alone instead of picking up rounding
    // error. The other sweeps move it even when it is up and nothing was drawn.
    if (sweep != 360) {
      const double end = start + sweep * M_PI / 180;
      s.penX = cx + r * std::cos(end), s.penY = cy - r * std::sin(end);
    }
  }

  // The pen and the given pair are opposite corners. The pen itself does not move, so a following
  // relative command starts from the same corner.
  void rectangle(bool absolute, bool fill) {
    double X, Y;
    if (!pair(&X, &Y)) return;
    transformHPGLPair(s, &X, &Y);
    double x, y;
    position(X, Y, absolute, &x, &y);
    if (s.selectedPen == 0 || !finite(x, y)) return;
    // Quartz wants the lower edge as origin, and in top-down pixels that is the larger y. With H =
    // 100, the pen at 20 and y at 50, the origin is 50 and the height 30.
    const CGRect r{{std::min(x, s.penX), H - std::max(y, s.penY)}, {std::fabs(x - s.penX), std::fabs(y - s.penY)}};
    if (fill) CGContextFillRect(c, r);
    else CGContextStrokeRect(c, r);
  }

  void label() {
    const std::string text = decodeHPGLLabelText(s, b);
    if (s.selectedPen == 0 || text.empty()) return;
    // Character height is in millimetres. The last factor is 1 unless the page was reduced, when
    // it equals the reduction: 2.54 mm at 300 dpi gives 30 pixels, or 15 on a page drawn at half
    // size.
    const double size = std::clamp(s.xdpi * s.charHeight / 25.4 * s.options.scaleFactor * s.fx /
                                       (0.07086614173228346 * s.xdpi / 72),
                                   1.0, 32767.0);
    CGPtr<CTFont> font(CTFontCreateWithFamily(s.options.fontName, size, 0));
    CGPtr<CTLine> textLine(CTLineCreateWithText(text, font.get(), CTLineAttributes{}));
    const double w = CTLineGetTypographicBounds(textLine.get(), nullptr, nullptr, nullptr);
    const double sn = std::sin(s.direction), cs = std::cos(s.direction);
    // Origins 11 to 19 are placed like 1 to 9. The quotient by three picks left, centre or right,
    // the remainder the height: origin 5 gives h = 1 and v = 1, centred both ways.
    const int o = s.labelOrigin, col = o > 10 ? o - 10 : o;
    double x = 0, y = 0;
    if (col >= 1 && col <= 9) {
      const int h = (col - 1) / 3, v = (col - 1) % 3;
      x = h == 0 ? s.penX : h == 1 ? s.penX - w * cs / 2 - size * sn / 2 : s.penX - w * cs - size * sn;
      y = v == 0 ? s.penY : v == 1 ? s.penY - w * sn / 2 + size * cs / 2 : s.penY - w * sn + size * cs;
    }
    if (finite(x, y))
      drawStyledTextLine(c, s.options.fontName, RGBColor{0, 0, 0}, 0, 0, 0, x, H - y, -s.direction, size, text,
                         false);
    s.penX += w;
  }

  // Reads PE data from the raw bytes instead of the parsed parameters and returns where the next
  // command begins, so the caller has to take over the result. It must consume the same bytes as
  // measureEncoded, or the two passes drift apart.
  SInt64 encoded(SInt64 at) {
    const SInt64 n = s.dataLength;
    bool sevenBit = false, absoluteNext = false, moveNext = false, firstPair = true;
    double values[2];
    int have = 0;
    while (at < n && b[at] != ';') {
      const UInt8 ch = b[at];
      if (ch == '7') sevenBit = true, ++at;
      else if (ch == ':') {
        ++at;
        // readHPGLEncodedNumber advances at past the digits it uses; the clamp keeps the pen
        // number within SInt16.
        s.selectedPen = SInt16(std::clamp<SInt64>(readHPGLEncodedNumber(b, n, &at, sevenBit), 0, 32767));
        applyHPGLPen();
      } else if (ch == '<') moveNext = true, ++at;
      else if (ch == '=') absoluteNext = true, ++at;
      else if (ch == '>') ++at, readHPGLEncodedNumber(b, n, &at, sevenBit);
      else if (ch >= 63) {
        values[have++] = double(readHPGLEncodedNumber(b, n, &at, sevenBit));
        // The flags are left untouched between the two values, so a '<' or '=' ahead of a pair
        // still holds when its second value arrives.
        if (have < 2) continue;
        have = 0;
        double x, y;
        if (absoluteNext) {
          x = (values[0] * s.scaleX - s.offsetX) * s.fx + 2;
          y = s.options.mirrorVertical ? (values[1] * s.scaleY - s.offsetY) * s.fy + 2
                                       : (s.maxY - values[1] * s.scaleY) * s.fy + 2;
        } else {
          x = s.penX + values[0] * s.scaleX * s.fx;
          y = s.options.mirrorVertical ? s.penY + values[1] * s.scaleY * s.fy : s.penY - values[1] * s.scaleY * s.fy;
        }
        // The first pair of the command only positions the pen, and so does a pair after '<'. Both
        // flags are cleared below, so they cover a single pair.
        if (!firstPair && !moveNext) line(s.penX, s.penY, x, y);
        s.penX = x, s.penY = y;
        firstPair = moveNext = absoluteNext = false;
      } else {
        ++at;
      }
    }
    // Steps over the semicolon. Unterminated data returns its own length, which ends the loop in
    // drawHPGLPage.
    return at < n ? at + 1 : n;
  }

  // PM 0 or a bare PM starts a fresh buffer, PM 1 closes the current subpolygon and stays in
  // polygon mode, PM 2 closes it and leaves. A second PM 0 inside polygon mode is ignored, so it
  // does not discard points.
  void polygonModeCommand() {
    bool got = false;
    const double mode = number(&got);
    if (!got || mode == 0) {
      if (!s.polygonMode) {
        polygon.clear();
        polygon.emplace_back();
        // The pen's place goes in as an up point: a corner for FP, a plain move for EP.
        addPolygonPoint(s.penX, s.penY, false);
        s.polygonStartX = s.penX, s.polygonStartY = s.penY;
        s.polygonMode = true;
        s.firstPointPending = false;
      }
    } else if (mode == 1 || mode == 2) {
      // The closing line is drawn as the pen stands: a writer that lifts the pen before
      // PM 2 keeps an open outline open.
      if (s.polygonMode) addPolygonPoint(s.polygonStartX, s.polygonStartY, s.penDown);
      s.polygonMode = false;
      if (mode == 1) {
        // Polygon mode was just switched off and comes back on here; the new subpolygon itself is
        // opened by the next pair in pairs().
        s.polygonMode = s.subPolygon = s.firstPointPending = true;
      }
    }
  }

  // All subpolygons go into one path filled by the even-odd rule, so a square inside another
  // leaves a hole. Lines travelled with the pen up count as edges too. The buffer is kept for a
  // later EP.
  void fillPolygon() {
    if (s.polygonMode) return;
    CGContextBeginPath(c);
    bool any = false;
    for (const auto& sub : polygon) {
      if (sub.size() < 2) continue;
      CGContextMoveToPoint(c, sub[0].at.x, H - sub[0].at.y);
      for (std::size_t i = 1; i < sub.size(); ++i) CGContextAddLineToPoint(c, sub[i].at.x, H - sub[i].at.y);
      CGContextClosePath(c);
      any = true;
    }
    if (any) CGContextEOFillPath(c);
  }

  /// EP: the polygon buffer's pen-down lines stroked with the current pen (pen 0 draws
  /// nothing); the buffer stays for a following FP or EP.
  void edgePolygon() {
    if (s.polygonMode || s.selectedPen == 0) return;
    CGContextBeginPath(c);
    bool any = false;
    for (const auto& sub : polygon) {
      for (std::size_t i = 0; i < sub.size(); ++i) {
        const CGPoint p{sub[i].at.x, H - sub[i].at.y};
        // The down flag belongs to the line that ends at a point, so the first point is a move
        // whatever its flag. Up, down, up, down gives two separate lines.
        if (i > 0 && sub[i].down) {
          CGContextAddLineToPoint(c, p.x, p.y);
          any = true;
        } else {
          CGContextMoveToPoint(c, p.x, p.y);
        }
      }
    }
    if (any) CGContextStrokePath(c);
    else CGContextBeginPath(c);
  }

  void penWidth() {
    bool got = false;
    double w = number(&got);
    if (!got) w = 0.35;
    bool gotPen = false;
    const double pen = number(&gotPen);
    w = std::clamp(w, 0.0, 100.0);
    // The second number names one pen, directly in an NP table and otherwise one lower: PW0.5,2
    // changes pens[2] or defaultWidths[1]. Without it the width goes to all pens.
    if (gotPen) {
      if (!s.pens.empty()) {
        if (pen >= 0 && pen < double(s.pens.size())) s.pens[std::size_t(pen)].width = w;
      } else if (pen >= 1 && pen <= 8) {
        s.defaultWidths[int(pen) - 1] = w;
      }
    } else if (!s.pens.empty()) {
      for (HPGLPen& p : s.pens) p.width = w;
    } else {
      std::fill(std::begin(s.defaultWidths), std::end(s.defaultWidths), w);
    }
    // The selected pen may be among those changed, and the context still has its old width.
    applyHPGLPen();
  }
};

}  // namespace

// Needs a state that measureHPGLPlot and prepareHPGLDrawing have been through, with the page's
// context set in s.drawing. Commands are replayed from the page's recorded start until PG, the end
// of the data or a cancel.
void drawHPGLPage(ODBContextManager*, HPGLPlotState& s, ODDocumentData* document, const UInt8* b,
                  const volatile UInt8* cancel, SInt64 pageIndex) {
  if (!s.drawing || s.pageStarts.empty()) return;
  pageIndex = std::clamp<SInt64>(pageIndex, 0, SInt64(s.pageStarts.size()) - 1);
  SInt64 position = s.pageStarts[std::size_t(pageIndex)];
  const SInt64 n = s.dataLength;
  resetHPGLPenState(s);
  // PW overwrites the default widths, so they are taken from the options again for every page;
  // otherwise one page's widths would carry over to the next.
  std::copy(std::begin(s.options.penWidths), std::end(s.options.penWidths), std::begin(s.defaultWidths));
  s.scaleX = s.scaleY = 1;
  s.p1x = s.options.p1x, s.p1y = s.options.p1y, s.p2x = s.options.p2x, s.p2y = s.options.p2y;
  s.absolute = true;
  // The pen starts at the plotter's origin, which may lie off the page: with minX = 1000 and fx =
  // 0.3, penX is -300.
  s.penX = -(s.minX * s.fx);
  s.penY = (s.options.mirrorVertical ? s.minY : s.maxY) * s.fy;
  s.polygonMode = s.subPolygon = s.firstPointPending = false;
  DrawPass p{s, b, s.drawing, s.contextHeight, {}};
  CGContextSetLineCap(p.c, kCGLineCapRound);
  CGContextSetLineJoin(p.c, kCGLineJoinRound);
  bool got = false;
  while (position < n && !(cancel && *cancel)) {
    readNextHPGLCommand(s, document, b, &position);
    const UInt16 m = s.mnemonic;
    if (m == 0 || m == hpglMnemonic('P', 'G')) break;
    // Shared with the measuring pass, so direction, scaling and character size change in both at
    // the same commands.
    if (applyHPGLSettingCommand(s, b)) continue;
    switch (m) {
      case hpglMnemonic('A', 'A'): p.arc(true); break;
      case hpglMnemonic('A', 'R'): p.arc(false); break;
      case hpglMnemonic('C', 'I'): {
        // The radius is a length, so it takes the scale but no offset; the pen stays at the
        // centre.
        const double r = std::fabs(p.number(&got) * s.fx * s.scaleX);
        if (s.selectedPen != 0 && got && r < 1e7)
          CGContextStrokeEllipseInRect(p.c, CGRect{{s.penX - r, p.H - s.penY - r}, {2 * r, 2 * r}});
        break;
      }
      // Comment text may contain letters that look like commands, so everything up to the
      // semicolon is skipped.
      case hpglMnemonic('C', 'O'):
        while (position < n && b[position] != ';') ++position;
        break;
      case hpglMnemonic('D', 'F'):
      case hpglMnemonic('I', 'N'):
        resetHPGLPenState(s);
        break;
      case hpglMnemonic('E', 'A'): p.rectangle(true, false); break;
      case hpglMnemonic('E', 'R'): p.rectangle(false, false); break;
      case hpglMnemonic('R', 'A'): p.rectangle(true, true); break;
      case hpglMnemonic('R', 'R'): p.rectangle(false, true); break;
      case hpglMnemonic('F', 'P'): p.fillPolygon(); break;
      case hpglMnemonic('E', 'P'): p.edgePolygon(); break;
      case hpglMnemonic('L', 'B'): p.label(); break;
      case hpglMnemonic('L', 'O'): s.labelOrigin = SInt16(std::clamp(std::round(p.number(&got)), 0.0, 100.0)); break;
      case hpglMnemonic('L', 'T'): s.lineType = SInt16(std::clamp(p.number(&got), -32768.0, 32767.0)); break;
      case hpglMnemonic('P', 'A'): s.absolute = true, p.pairs(); break;
      case hpglMnemonic('P', 'R'): s.absolute = false, p.pairs(); break;
      case hpglMnemonic('P', 'D'): s.penDown = true, p.pairs(); break;
      case hpglMnemonic('P', 'U'): s.penDown = false, p.pairs(); break;
      case hpglMnemonic('P', 'E'): position = p.encoded(position); break;
      case hpglMnemonic('P', 'M'): p.polygonModeCommand(); break;
      case hpglMnemonic('P', 'C'): {
        double v[4] = {};
        for (double& value : v) value = std::round(p.number(&got));
        const auto c8 = [](double v) { return UInt16(std::clamp(v, 0.0, 255.0)); };
        if (v[0] >= 0 && v[0] < double(s.pens.size())) {
          HPGLPen& pen = s.pens[std::size_t(v[0])];
          pen.red = c8(v[1]), pen.green = c8(v[2]), pen.blue = c8(v[3]);
          // A new colour for the selected pen has to be passed to the context at once; for another
          // pen it waits until SP or PE selects that pen.
          if (SInt64(v[0]) == s.selectedPen) p.applyHPGLPen();
        } else if (SInt64(v[0]) == s.selectedPen) {
          // Without NP the selected pen still takes the colour, as the writer's plots expect.
          RGBColor colour;
          assignRGBColor8(&colour, UInt8(c8(v[1])), UInt8(c8(v[2])), UInt8(c8(v[3])));
          setFillAndStrokeRGBColor(p.c, colour);
        }
        break;
      }
      case hpglMnemonic('P', 'W'): p.penWidth(); break;
      case hpglMnemonic('S', 'P'):
        s.selectedPen = SInt16(std::clamp(p.number(&got), 0.0, 32767.0));
        p.applyHPGLPen();
        break;
      default: break;
    }
  }
  s.polygonMode = s.subPolygon = s.firstPointPending = false;
}

// Serves both passes: while measuring it only widens the extent, otherwise it paints the collected
// rows. The row count is zeroed in either case so that the next raster starts afresh.
void finishHPGLRaster(HPGLPlotState& s, ODDocumentData*) {
  // Plot pixels per raster pixel: a 150 dpi raster in a 300 dpi plot gives 2. An unset resolution
  // gives 0, which the tests below turn away.
  const double toPixels = s.rasterResolution > 0 ? s.options.resolution / s.rasterResolution : 0;
  const SInt64 rows = s.rasterRows;
  const SInt64 width = s.rasterWidth;
  s.rasterRows = 0;
  if (s.measuring) {
    // The raster's rectangle, from pixels of the plot resolution to plotter units.
    if (width > 0 && rows > 0 && toPixels > 0) {
      const double k = 1016.0 / s.options.resolution;
      s.minX = std::min(s.minX, double(s.pclX) * k), s.minY = std::min(s.minY, double(s.pclY) * k);
      s.maxX = std::max(s.maxX, (double(s.pclX) + double(width) * toPixels) * k);
      s.maxY = std::max(s.maxY, (double(s.pclY) + double(rows) * toPixels) * k);
      // More than one bit per pixel counts as 1000 colours without a look at the pixels.
      const int depth = s.cidGiven ? s.cid[3] + s.cid[4] + s.cid[5] : 1;
      if (depth > 1) s.colourCount = 1000;
    }
    return;
  }
  std::vector<UInt8> data;
  // The swap empties the state's buffer before any early return, so rows of a raster that is not
  // drawn cannot leak into the next one.
  data.swap(s.rasterData);
  const SInt64 rowBytes = s.rasterRowBytes;
  s.rasterRowBytes = 0;
  if (!s.drawing || width <= 0 || rowBytes <= 0 || toPixels <= 0) return;
  // Whole rows only; an incomplete last row is left out by the division.
  const SInt64 stored = SInt64(data.size()) / rowBytes;
  const bool rgb = s.cidGiven && s.cid[3] == 8 && s.cid[4] == 8 && s.cid[5] == 8;
  const int depth = rgb ? 24 : (s.cidGiven ? s.cid[3] : 1);
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 24) return;
  // Pixel size in the bitmap: the raster's resolution against the plot's, and the plot's
  // own reduction when it was held to 8000 pixels.
  const double k = toPixels * s.fx / (0.07086614173228346 * s.options.resolution / 72);
  const double x0 = double(s.pclX) * s.fx / (0.07086614173228346 * s.options.resolution / 72);
  const double y0 = double(s.pclY) * s.fx / (0.07086614173228346 * s.options.resolution / 72);
  const SInt64 maxValue = (SInt64(1) << std::min(depth, 8)) - 1;
  CGContextRef c = s.drawing;
  // The fills below change the fill colour; restoring the state afterwards gives the selected pen
  // its colour back.
  CGContextSaveGState(c);
  for (SInt64 r = 0; r < stored; ++r) {
    const UInt8* row = data.data() + r * rowBytes;
    SInt64 x = 0;
    while (x < width) {
      UInt32 value;
      const auto at = [&](SInt64 i) -> UInt32 {
        if (depth == 24) return UInt32(row[i * 3] << 16 | row[i * 3 + 1] << 8 | row[i * 3 + 2]);
        const SInt64 bit = i * depth;
        // Pixels are packed from the high bit down. At depth 2, pixel 1 starts at bit 2, so the
        // byte is shifted right by 4 and masked with 3.
        return UInt32((row[bit / 8] >> (8 - depth - bit % 8)) & maxValue);
      };
      value = at(x);
      // Equal neighbours are gathered into one rectangle, which saves a fill for each pixel.
      SInt64 end = x + 1;
      while (end < width && at(end) == value) ++end;
      // Zero is paper in the one-bit and grey forms; it stays transparent.
      if (depth == 24 || value != 0) {
        double red, green, blue;
        // Grey counts from white down to black: at depth 4 the value 5 gives 1 - 5/15, about 0.67,
        // and a set one-bit pixel is black.
        if (depth == 24) red = (value >> 16) / 255.0, green = (value >> 8 & 255) / 255.0, blue = (value & 255) / 255.0;
        else red = green = blue = 1.0 - double(value) / double(maxValue);
        CGContextSetRGBFillColor(c, red, green, blue, 1);
        // The rectangle's origin is the row's lower edge, hence r + 1 before the flip.
        CGContextFillRect(c, CGRect{{x0 + double(x) * k, s.contextHeight - (y0 + double(r + 1) * k)},
                                    {double(end - x) * k, k}});
      }
      x = end;
    }
  }
  CGContextRestoreGState(c);
}

}  // namespace od
