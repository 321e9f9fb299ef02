#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "Backend/Formats/Codec/PICTDrawing.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Platform/Quartz/CoreText.h"

namespace od::pict {

// The painter's state, a class of the header, holds colours and points, so their types
// cannot be file-local (a unity batch would warn of a subobject with internal linkage).
namespace shapes {

struct RGB8 {
  UInt8 r = 0, g = 0, b = 0;
};

struct QDPoint {
  SInt32 v = 0, h = 0;
};

}  // namespace shapes

using shapes::QDPoint;
using shapes::RGB8;

namespace {

using Pattern = std::array<UInt8, 8>;
constexpr Pattern kBlack{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr Pattern kWhite{};

/// QuickDraw's eight colours of the old colour model.
RGB8 oldStyleColour(SInt32 code, RGB8 fallback) {
  switch (code) {
    case 33: return {0, 0, 0};
    case 30: return {255, 255, 255};
    case 205: return {255, 0, 0};
    case 341: return {0, 255, 0};
    case 409: return {0, 0, 255};
    case 273: return {0, 255, 255};
    case 137: return {255, 0, 255};
    case 69: return {255, 255, 0};
    default: return fallback;
  }
}

QDPoint readPoint(ByteReader& r) {
  QDPoint p;
  p.v = r.s16be();
  p.h = r.s16be();
  return p;
}

/// The family fontconfig is asked for: the picture's own name, with the classic serif and
/// fixed-width faces sent to their generic families so a close face is found.
std::string familyFor(const std::string& name) {
  static const char* const kSerif[] = {"New York", "Times", "Palatino", "Bookman", "New Century Schlbk"};
  static const char* const kFixed[] = {"Monaco", "Courier"};
  for (const char* f : kSerif)
    if (name == f) return "serif";
  for (const char* f : kFixed)
    if (name == f) return "monospace";
  return name.empty() ? std::string("sans-serif") : name;
}

/// The built-in font numbers' names.
std::string fontNameForNumber(SInt32 number) {
  switch (number) {
    case 2: return "New York";
    case 4: return "Monaco";
    case 20: return "Times";
    case 21: return "Helvetica";
    case 22: return "Courier";
    case 23: return "Symbol";
    default: return "Geneva";
  }
}

enum Verb { kFrame = 0, kPaint = 1, kErase = 2, kInvert = 3, kFill = 4 };

}  // namespace

struct ShapePainter::State {
  Canvas& canvas;
  bool v2;
  RGB8 fg{0, 0, 0}, bg{255, 255, 255};
  QDPoint penSize{1, 1}, penLocation, textLocation, ovalSize;
  UInt16 penMode = 8;
  Pattern penPattern = kBlack, fillPattern = kBlack, backPattern = kWhite;
  SInt32 font = 0, textSize = 0;
  UInt8 face = 0;
  std::map<SInt32, std::string> fontNames;
  QDRect lastRect, lastRoundRect, lastOval, lastArc;
  SInt32 arcStart = 0, arcAngle = 0;
  std::vector<QDPoint> lastPolygon;
  std::vector<UInt8> lastRegion;
  QDRect clip;  // picture coordinates; invalid = none
  // The coverage of the shape being drawn: an 8-bit grey context of the canvas's size
  // made at the first shape, cleared again after each shape over what it touched. On a
  // canvas with a page it is that page, each shape filled straight into it in its ink.
  CGContextRef mask = nullptr;
  UInt8* maskData = nullptr;
  std::size_t maskRowBytes = 0;

  // What the opcodes may still ask of the rasteriser, and whether one asked for more.
  SInt64 workLeft = 0;
  bool workExhausted = false;

  State(Canvas& c, bool version2, SInt64 work) : canvas(c), v2(version2), workLeft(work) {
    // The page's state is kept so that the picture's clip can be set anew and undone.
    if (vector()) CGContextSaveGState(canvas.page);
  }
  ~State() {
    if (vector())
      CGContextRestoreGState(canvas.page);
    else
      CGContextRelease(mask);
  }

  bool vector() const { return canvas.page != nullptr; }

  bool ensureMask() {
    if (mask) return true;
    if (vector()) {
      mask = canvas.page;
      return true;
    }
    CGColorSpaceRef grey = CGColorSpaceCreateDeviceGray();
    mask = CGBitmapContextCreate(nullptr, std::size_t(canvas.width), std::size_t(canvas.height), 8, 0, grey,
                                 kCGImageAlphaNone);
    CGColorSpaceRelease(grey);
    if (!mask) return false;
    maskData = static_cast<UInt8*>(CGBitmapContextGetData(mask));
    maskRowBytes = CGBitmapContextGetBytesPerRow(mask);
    // Picture coordinates run down from the picture's top left; the context's run up.
    CGContextTranslateCTM(mask, 0, CGFloat(canvas.height));
    CGContextScaleCTM(mask, CGFloat(canvas.width) / canvas.picture.width(),
                      -CGFloat(canvas.height) / canvas.picture.height());
    CGContextTranslateCTM(mask, -canvas.picture.left, -canvas.picture.top);
    CGContextSetShouldAntialias(mask, false);
    CGContextSetGrayFillColor(mask, 1, 1);
    return true;
  }

  // ---- Paths in picture coordinates ------------------------------------------------------

  void addRect(const QDRect& q) { CGContextAddRect(mask, CGRectMake(q.left, q.top, q.width(), q.height())); }
  void addOval(const QDRect& q) { CGContextAddEllipseInRect(mask, CGRectMake(q.left, q.top, q.width(), q.height())); }
  void addRoundRect(const QDRect& q, double ow, double oh) {
    const double rx = std::min(std::max(ow, 0.0) / 2, q.width() / 2.0);
    const double ry = std::min(std::max(oh, 0.0) / 2, q.height() / 2.0);
    if (rx <= 0 || ry <= 0) return addRect(q);
    const double k = 0.5522847498;  // quarter-ellipse control distance
    const double l = q.left, t = q.top, r = q.right, b = q.bottom;
    CGContextMoveToPoint(mask, l + rx, t);
    CGContextAddLineToPoint(mask, r - rx, t);
    CGContextAddCurveToPoint(mask, r - rx + k * rx, t, r, t + ry - k * ry, r, t + ry);
    CGContextAddLineToPoint(mask, r, b - ry);
    CGContextAddCurveToPoint(mask, r, b - ry + k * ry, r - rx + k * rx, b, r - rx, b);
    CGContextAddLineToPoint(mask, l + rx, b);
    CGContextAddCurveToPoint(mask, l + rx - k * rx, b, l, b - ry + k * ry, l, b - ry);
    CGContextAddLineToPoint(mask, l, t + ry);
    CGContextAddCurveToPoint(mask, l, t + ry - k * ry, l + rx - k * rx, t, l + rx, t);
    CGContextClosePath(mask);
  }
  static QDRect inset(const QDRect& q, SInt32 dh, SInt32 dv) { return {q.top + dv, q.left + dh, q.bottom - dv, q.right - dh}; }

  /// The pen swept from a to b: the hull of the pen rectangles at both ends.
  void addLine(QDPoint a, QDPoint b) {
    const SInt32 w = std::max(penSize.h, 0), h = std::max(penSize.v, 0);
    if (w == 0 || h == 0) return;
    if (a.h > b.h) std::swap(a, b);
    // Moving right: the hull runs round the two rectangles' outer corners.
    const bool down = b.v >= a.v;
    CGContextMoveToPoint(mask, a.h, a.v);
    if (down) {
      CGContextAddLineToPoint(mask, a.h + w, a.v);
      CGContextAddLineToPoint(mask, b.h + w, b.v);
      CGContextAddLineToPoint(mask, b.h + w, b.v + h);
      CGContextAddLineToPoint(mask, b.h, b.v + h);
      CGContextAddLineToPoint(mask, a.h, a.v + h);
    } else {
      CGContextAddLineToPoint(mask, b.h, b.v);
      CGContextAddLineToPoint(mask, b.h + w, b.v);
      CGContextAddLineToPoint(mask, b.h + w, b.v + h);
      CGContextAddLineToPoint(mask, a.h + w, a.v + h);
      CGContextAddLineToPoint(mask, a.h, a.v + h);
    }
    CGContextClosePath(mask);
  }

  // ---- Applying the coverage -------------------------------------------------------------

  /// Image pixel columns and rows a picture rectangle touches, widened by `grow` and cut
  /// to the canvas and the clip.
  struct Span {
    SInt64 x0, y0, x1, y1;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
  };
  Span spanOf(QDRect q, SInt32 grow, bool clipped = true) const {
    q = {q.top - grow, q.left - grow, q.bottom + grow, q.right + grow};
    if (clipped && clip.valid())
      q = {std::max(q.top, clip.top), std::max(q.left, clip.left), std::min(q.bottom, clip.bottom),
           std::min(q.right, clip.right)};
    Span s{canvas.toImageX(q.left), canvas.toImageY(q.top), canvas.toImageX(q.right) + 1,
           canvas.toImageY(q.bottom) + 1};
    s.x0 = std::clamp<SInt64>(s.x0, 0, canvas.width);
    s.x1 = std::clamp<SInt64>(s.x1, 0, canvas.width);
    s.y0 = std::clamp<SInt64>(s.y0, 0, canvas.height);
    s.y1 = std::clamp<SInt64>(s.y1, 0, canvas.height);
    return s;
  }

  /// Image rows that picture height spans (at least 1).
  SInt64 imageRows(SInt64 pictureHeight) const {
    return std::max<SInt64>(ceilDiv(std::max<SInt64>(pictureHeight, 0) * canvas.height, canvas.picture.height()), 1);
  }

  /// Takes the work of drawing a shape over what box (grown by grow) covers of the canvas
  /// from what is left, in about nanoseconds: the scan converter's cost follows the rows
  /// its edges cross (edgeRows, summed over the edges), the painting the covered pixels.
  /// False, and nothing more is drawn, once it is more than is left: a few bytes of
  /// "paint the same polygon again" must not buy minutes.
  bool spend(const QDRect& box, SInt32 grow, SInt64 edgeRows) {
    const Span covered = spanOf(box, grow, false);
    const SInt64 rows = std::max<SInt64>(covered.y1 - covered.y0, 0);
    const SInt64 columns = std::max<SInt64>(covered.x1 - covered.x0, 0);
    const SInt64 cost = 64 * std::min<SInt64>(edgeRows, SInt64(1) << 40) + 2 * rows * columns + 1;
    if (workExhausted || cost > workLeft) {
      workExhausted = true;
      return false;
    }
    workLeft -= cost;
    return true;
  }

  /// Fills the current path into the mask (even-odd when asked), then paints the covered
  /// pixels of the span by the verb and clears the mask there again.
  void paintPath(Verb verb, const QDRect& box, SInt32 grow, bool evenOdd) {
    if (vector()) setInk(inkFor(verb));
    if (evenOdd)
      CGContextEOFillPath(mask);
    else
      CGContextFillPath(mask);
    apply(verb, box, grow);
  }

  /// How covered pixels are painted: a pattern in one of the four pattern modes (copy, or,
  /// xor, bic; 4 to 7 the same with the pattern inverted), or inverted whatever the pattern.
  struct Ink {
    const Pattern* pattern;
    UInt16 mode;
    bool invert;
  };
  /// The verb's ink: fill and erase copy their patterns, frame and paint take the pen's
  /// pattern in its mode (modes 0 to 15, the source modes acting as the pattern modes;
  /// others copy).
  Ink inkFor(Verb verb) const {
    if (verb == kInvert) return {&penPattern, 0, true};
    if (verb == kFill) return {&fillPattern, 0, false};
    if (verb == kErase) return {&backPattern, 0, false};
    return {&penPattern, UInt16(penMode < 16 ? penMode & 7 : 0), false};
  }

  void apply(Verb verb, const QDRect& box, SInt32 grow) { apply(inkFor(verb), box, grow); }

  /// The ink as one fill colour of a page: a pattern becomes the share of its set bits,
  /// painted over what is there the way its mode paints (copy mixes the two colours, or
  /// and bic lay one of them on at that strength). A page cannot invert what lies under a
  /// shape, so inverting paints black, which is what inverting white paper gives.
  void setInk(const Ink& ink) {
    int bits = 0;
    for (UInt8 row : *ink.pattern) bits += std::popcount(row);
    double share = bits / 64.0;
    if (!ink.invert && ink.mode >= 4) share = 1 - share;
    const auto fill = [&](const RGB8& c, double alpha) {
      CGContextSetRGBFillColor(mask, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
    };
    if (ink.invert) return fill(RGB8{0, 0, 0}, 1);
    switch (ink.mode & 3) {
      case 0:
        return fill(RGB8{UInt8(std::lround(fg.r * share + bg.r * (1 - share))),
                         UInt8(std::lround(fg.g * share + bg.g * (1 - share))),
                         UInt8(std::lround(fg.b * share + bg.b * (1 - share)))},
                    1);
      case 1: return fill(fg, share);
      case 2: return fill(RGB8{0, 0, 0}, share);
      default: return fill(bg, share);
    }
  }

  /// The picture's clip on a page: the page's own state again, narrowed to the clip.
  void applyClip() {
    if (!vector()) return;
    CGContextRestoreGState(canvas.page);
    CGContextSaveGState(canvas.page);
    if (clip.valid()) CGContextClipToRect(canvas.page, CGRectMake(clip.left, clip.top, clip.width(), clip.height()));
  }

  /// Paints the covered pixels of what box (grown by grow) touches inside the clip, then
  /// clears the mask over all of it. A page was painted as the shape was filled.
  void apply(const Ink& ink, const QDRect& box, SInt32 grow) {
    if (vector()) return;
    paintCovered(ink, spanOf(box, grow));
    const Span all = spanOf(box, grow, false);
    if (all.empty()) return;
    for (SInt64 y = all.y0; y < all.y1; ++y)
      std::memset(maskData + y * SInt64(maskRowBytes) + all.x0, 0, std::size_t(all.x1 - all.x0));
  }

  void paintCovered(const Ink& ink, const Span& span) {
    if (span.empty()) return;
    const Pattern& pattern = *ink.pattern;
    const UInt16 mode = ink.mode;
    const bool inverted = mode >= 4;
    for (SInt64 y = span.y0; y < span.y1; ++y) {
      UInt8* m = maskData + y * SInt64(maskRowBytes);
      UInt8* out = canvas.world->pixels + y * canvas.world->rowBytes;
      const UInt8 patternRow = pattern[std::size_t(canvas.toPictureY(y) & 7)];
      for (SInt64 x = span.x0; x < span.x1; ++x) {
        const UInt8 coverage = m[x];
        if (!coverage) continue;
        UInt8* px = out + 4 * x + 1;
        UInt8 target[3] = {px[0], px[1], px[2]};
        if (ink.invert) {
          for (UInt8& c : target) c = UInt8(255 - c);
        } else {
          bool bit = (patternRow >> (7 - (canvas.toPictureX(x) & 7))) & 1;
          if (inverted) bit = !bit;
          const RGB8 colour = bit ? fg : bg;
          switch (mode & 3) {
            case 0: target[0] = colour.r, target[1] = colour.g, target[2] = colour.b; break;  // copy
            case 1: if (bit) target[0] = fg.r, target[1] = fg.g, target[2] = fg.b; break;     // or
            case 2: if (bit) for (UInt8& c : target) c = UInt8(255 - c); break;              // xor
            case 3: if (bit) target[0] = bg.r, target[1] = bg.g, target[2] = bg.b; break;     // bic
          }
        }
        for (int k = 0; k < 3; ++k) px[k] = UInt8(px[k] + (int(target[k]) - px[k]) * coverage / 255);
      }
    }
  }

  // ---- Shapes ----------------------------------------------------------------------------

  void drawRectLike(Verb verb, const QDRect& q, int kind) {
    if (!q.valid() || !ensureMask() || !spend(q, 1, 16 * imageRows(q.height()))) return;
    const auto add = [&](const QDRect& r, double ow, double oh) {
      if (kind == 0) addRect(r);
      else if (kind == 1) addRoundRect(r, ow, oh);
      else addOval(r);
    };
    CGContextBeginPath(mask);
    add(q, ovalSize.h, ovalSize.v);
    bool evenOdd = false;
    if (verb == kFrame) {
      const QDRect inner = inset(q, std::max(penSize.h, 0), std::max(penSize.v, 0));
      if (penSize.h <= 0 || penSize.v <= 0) {
        CGContextBeginPath(mask);
        return;
      }
      if (inner.valid()) {
        add(inner, ovalSize.h - 2.0 * penSize.h, ovalSize.v - 2.0 * penSize.v);
        evenOdd = true;
      }
    }
    paintPath(verb, q, 1, evenOdd);
  }

  void drawArc(Verb verb, const QDRect& q, SInt32 start, SInt32 angle) {
    if (!q.valid() || angle == 0 || !ensureMask()) return;
    if (std::abs(angle) >= 360) return drawRectLike(verb, q, 2);
    if (!spend(q, 1, (16 + std::abs(angle) / 5) * imageRows(q.height()))) return;
    // The wedge from the centre, angles clockwise from twelve o'clock.
    const double cx = (q.left + q.right) / 2.0, cy = (q.top + q.bottom) / 2.0;
    const double radius = 2.0 * (q.width() + q.height());
    CGContextSaveGState(mask);
    CGContextBeginPath(mask);
    CGContextMoveToPoint(mask, cx, cy);
    const int steps = std::max(1, std::abs(angle) / 5);
    for (int i = 0; i <= steps; ++i) {
      const double a = (start + double(angle) * i / steps) * std::numbers::pi / 180.0;
      CGContextAddLineToPoint(mask, cx + radius * std::sin(a), cy - radius * std::cos(a));
    }
    CGContextClosePath(mask);
    CGContextClip(mask);
    CGContextBeginPath(mask);
    addOval(q);
    bool evenOdd = false;
    if (verb == kFrame) {
      const QDRect inner = inset(q, std::max(penSize.h, 0), std::max(penSize.v, 0));
      if (inner.valid()) {
        addOval(inner);
        evenOdd = true;
      }
    }
    if (vector()) setInk(inkFor(verb));
    if (evenOdd)
      CGContextEOFillPath(mask);
    else
      CGContextFillPath(mask);
    CGContextRestoreGState(mask);
    apply(verb, q, 1);
  }

  void drawPolygon(Verb verb, const std::vector<QDPoint>& points) {
    if (points.size() < 2 || !ensureMask()) return;
    QDRect box{points[0].v, points[0].h, points[0].v, points[0].h};
    for (const QDPoint& p : points) {
      box.top = std::min(box.top, p.v), box.bottom = std::max(box.bottom, p.v);
      box.left = std::min(box.left, p.h), box.right = std::max(box.right, p.h);
    }
    // The rows each line crosses; a framed polygon fills a pen-wide band for each line.
    SInt64 edgeRows = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const QDPoint& next = points[(i + 1) % points.size()];
      edgeRows += imageRows(std::abs(next.v - points[i].v) + std::max(penSize.v, 0)) + 1;
    }
    if (!spend(box, std::max(penSize.h, penSize.v) + 1, verb == kFrame ? 3 * edgeRows : edgeRows)) return;
    CGContextBeginPath(mask);
    if (verb == kFrame) {
      // Framed polygons are the pen's lines between their points, the outline left open.
      if (vector()) setInk(inkFor(verb));
      for (std::size_t i = 1; i < points.size(); ++i) {
        addLine(points[i - 1], points[i]);
        CGContextFillPath(mask);
      }
      apply(verb, box, std::max(penSize.h, penSize.v) + 1);
      return;
    }
    CGContextMoveToPoint(mask, points[0].h, points[0].v);
    for (std::size_t i = 1; i < points.size(); ++i) CGContextAddLineToPoint(mask, points[i].h, points[i].v);
    CGContextClosePath(mask);
    paintPath(verb, box, 1, true);
  }

  void drawRegion(Verb verb, const std::vector<UInt8>& data) {
    if (data.empty() || !ensureMask()) return;
    ByteReader r(data.data(), data.size());
    Region region;
    if (!region.read(r)) return;
    const Span span = spanOf(region.box(), 0);
    if (span.empty() || !spend(region.box(), 0, SInt64(data.size() / 2) * (span.y1 - span.y0))) return;
    const QDRect box = region.box();
    // The region's pixels over the span, row by row.
    const SInt64 w = span.x1 - span.x0, h = span.y1 - span.y0;
    std::vector<UInt8> inside(std::size_t(w * h));
    for (SInt64 y = 0; y < h; ++y) {
      region.advanceTo(canvas.toPictureY(span.y0 + y));
      UInt8* m = &inside[std::size_t(y * w)];
      for (SInt64 x = 0; x < w; ++x) m[x] = region.contains(canvas.toPictureX(span.x0 + x)) ? 255 : 0;
    }
    std::vector<UInt8> covered = inside;
    if (verb == kFrame) {
      // The region's pixels within the pen's reach of its outside.
      const SInt64 pw = std::max(penSize.h, 1), ph = std::max(penSize.v, 1);
      const auto in = [&](SInt64 x, SInt64 y) { return x >= 0 && y >= 0 && x < w && y < h && inside[std::size_t(y * w + x)]; };
      for (SInt64 y = 0; y < h; ++y) {
        UInt8* m = &covered[std::size_t(y * w)];
        for (SInt64 x = 0; x < w; ++x)
          if (m[x] && in(x - pw, y) && in(x + pw, y) && in(x, y - ph) && in(x, y + ph)) m[x] = 0;
      }
    }
    if (vector()) {
      // A page gets the covered runs of each row as rectangles (its pixels are picture units).
      // Each is file text of its own, so each takes work: a region of a few bytes drawn
      // again and again must not make a page of gigabytes.
      SInt64 runs = 0;
      for (std::size_t i = 0; i < covered.size(); ++i)
        runs += covered[i] && (i % std::size_t(w) == 0 || !covered[i - 1]);
      constexpr SInt64 kWorkPerPageRect = 4096;
      if (runs > (workLeft - 1) / kWorkPerPageRect) {
        workExhausted = true;
        return;
      }
      workLeft -= runs * kWorkPerPageRect;
      setInk(inkFor(verb));
      CGContextBeginPath(mask);
      for (SInt64 y = 0; y < h; ++y) {
        const UInt8* m = &covered[std::size_t(y * w)];
        for (SInt64 x = 0; x < w;) {
          if (!m[x]) {
            ++x;
            continue;
          }
          SInt64 end = x;
          while (end < w && m[end]) ++end;
          CGContextAddRect(mask, CGRectMake(CGFloat(canvas.toPictureX(span.x0 + x)),
                                            CGFloat(canvas.toPictureY(span.y0 + y)), CGFloat(end - x), 1));
          x = end;
        }
      }
      CGContextFillPath(mask);
      return;
    }
    for (SInt64 y = 0; y < h; ++y)
      std::memcpy(maskData + (span.y0 + y) * SInt64(maskRowBytes) + span.x0, &covered[std::size_t(y * w)],
                  std::size_t(w));
    apply(verb, box, 0);
  }

  // ---- Text ------------------------------------------------------------------------------

  void drawText(const std::string& macRoman) {
    if (macRoman.empty() || !ensureMask()) return;
    const auto named = fontNames.find(font);
    const std::string name = named != fontNames.end() ? named->second : fontNameForNumber(font);
    CTFontSymbolicTraits traits = 0;
    if (face & 1) traits |= kCTFontBoldTrait;
    if (face & 2) traits |= kCTFontItalicTrait;
    if (face & 32) traits |= kCTFontCondensedTrait;
    const double size = textSize > 0 ? textSize : 12;
    CTFontRef ctFont = CTFontCreateWithFamily(familyFor(name), size, traits);
    if (!ctFont) return;
    CTLineAttributes attributes;
    attributes.underline = face & 4;
    CTLineRef line = CTLineCreateWithText(macRomanToUTF8(macRoman), ctFont, attributes);
    CTFontRelease(ctFont);
    if (!line) return;
    CGFloat ascent = 0, descent = 0;
    const double width = CTLineGetTypographicBounds(line, &ascent, &descent, nullptr);
    const QDRect box{SInt32(textLocation.v - std::ceil(ascent)), textLocation.h,
                     SInt32(textLocation.v + std::ceil(descent) + 1), SInt32(textLocation.h + std::ceil(width))};
    if (!spend(box, SInt32(std::ceil(size / 2)) + 2, 16 * SInt64(macRoman.size()) * imageRows(box.height()))) {
      CTLineRelease(line);
      return;
    }
    CGContextSaveGState(mask);
    CGContextSetShouldAntialias(mask, true);
    CGContextTranslateCTM(mask, textLocation.h, textLocation.v);
    CGContextScaleCTM(mask, 1, -1);
    CGContextSetTextMatrix(mask, CGAffineTransformIdentity);
    CGContextSetTextPosition(mask, 0, 0);
    CGContextSetTextDrawingMode(mask, kCGTextFill);
    // Text is drawn in the foreground colour over what is there (QuickDraw's or mode).
    const Ink textInk{&kBlack, 1, false};
    if (vector()) setInk(textInk);
    CTLineDraw(line, mask);
    CGContextRestoreGState(mask);
    CTLineRelease(line);
    apply(textInk, box, SInt32(std::ceil(size / 2)) + 2);
  }

  // ---- Reading ---------------------------------------------------------------------------

  static bool readPattern(ByteReader& r, Pattern& p) {
    const auto bytes = r.take(8);
    if (!r.ok()) return false;
    std::memcpy(p.data(), bytes.data(), 8);
    return true;
  }
  std::string readText(ByteReader& r) {
    const UInt8 length = r.u8();
    const auto bytes = r.take(length);
    if (!r.ok()) return {};
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  std::vector<QDPoint> readPolygon(ByteReader& r) {
    const UInt16 size = r.u16be();
    if (size < 10 || !r.skip(8)) {
      r.setFailed();
      return {};
    }
    ByteReader points = r.sub(size - 10u);
    std::vector<QDPoint> result;
    while (points.has(4)) result.push_back(readPoint(points));
    return result;
  }
  std::vector<UInt8> readRegionBytes(ByteReader& r) {
    const std::size_t start = r.position();
    const UInt16 size = r.u16be();
    if (size < 10 || !r.seek(start)) {
      r.setFailed();
      return {};
    }
    const auto bytes = r.take(size);
    if (!r.ok()) return {};
    return std::vector<UInt8>(bytes.begin(), bytes.end());
  }
};

ShapePainter::ShapePainter(Canvas& canvas, bool version2, SInt64 workBudget)
    : state_(std::make_unique<State>(canvas, version2, workBudget)) {}
ShapePainter::~ShapePainter() = default;

bool ShapePainter::workExhausted() const { return state_->workExhausted; }

bool ShapePainter::spendWork(const QDRect& pictureBox) { return state_->spend(pictureBox, 0, 0); }

bool ShapePainter::spendWork(SInt64 work) {
  State& s = *state_;
  if (s.workExhausted || work > s.workLeft) {
    s.workExhausted = true;
    return false;
  }
  s.workLeft -= std::max<SInt64>(work, 0);
  return true;
}

bool ShapePainter::handles(UInt16 op) {
  switch (op) {
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x07: case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0D:
    case 0x0E: case 0x0F: case 0x1A: case 0x1B: case 0x20: case 0x21: case 0x22: case 0x23: case 0x28: case 0x29:
    case 0x2A: case 0x2B: case 0x2C:
      return true;
    default:
      break;
  }
  // The five verbs of rectangles, rounded rectangles, ovals, arcs, polygons and regions,
  // each with its "same shape" form.
  return op >= 0x30 && op <= 0x8F && (op & 7) <= 4;
}

bool ShapePainter::run(ByteReader& r, UInt16 op) {
  State& s = *state_;
  switch (op) {
    case 0x01: {
      const std::vector<UInt8> region = s.readRegionBytes(r);
      if (!r.ok()) return false;
      ByteReader q(region.data(), region.size());
      q.skip(2);
      s.clip = readRect(q);
      s.applyClip();
      return true;
    }
    case 0x02: return State::readPattern(r, s.backPattern);
    case 0x03: s.font = r.u16be(); return r.ok();
    case 0x04: s.face = r.u8(); return r.ok();
    case 0x07: s.penSize = readPoint(r); return r.ok();
    case 0x08: s.penMode = r.u16be(); return r.ok();
    case 0x09: return State::readPattern(r, s.penPattern);
    case 0x0A: return State::readPattern(r, s.fillPattern);
    case 0x0B: s.ovalSize = readPoint(r); return r.ok();
    case 0x0D: s.textSize = r.u16be(); return r.ok();
    case 0x0E: s.fg = oldStyleColour(SInt32(r.u32be()), s.fg); return r.ok();
    case 0x0F: s.bg = oldStyleColour(SInt32(r.u32be()), s.bg); return r.ok();
    case 0x1A:
    case 0x1B: {
      RGB8 c;
      c.r = UInt8(r.u16be() >> 8), c.g = UInt8(r.u16be() >> 8), c.b = UInt8(r.u16be() >> 8);
      if (!r.ok()) return false;
      (op == 0x1A ? s.fg : s.bg) = c;
      return true;
    }
    case 0x20:
    case 0x21:
    case 0x22:
    case 0x23: {
      QDPoint from = s.penLocation, to;
      if (op == 0x20 || op == 0x22) from = readPoint(r);
      if (op == 0x20 || op == 0x21) {
        to = readPoint(r);
      } else {
        const SInt32 dh = r.s8(), dv = r.s8();
        to = {from.v + dv, from.h + dh};
      }
      if (!r.ok()) return false;
      s.penLocation = to;
      if (!s.ensureMask()) return true;
      const QDRect box{std::min(from.v, to.v), std::min(from.h, to.h), std::max(from.v, to.v) + s.penSize.v,
                       std::max(from.h, to.h) + s.penSize.h};
      if (!s.spend(box, 1, 6 * s.imageRows(box.height()))) return true;
      CGContextBeginPath(s.mask);
      s.addLine(from, to);
      s.paintPath(kPaint, box, 1, false);
      return true;
    }
    case 0x28:
    case 0x29:
    case 0x2A:
    case 0x2B: {
      if (op == 0x28) s.textLocation = readPoint(r);
      if (op == 0x29 || op == 0x2B) s.textLocation.h += r.u8();
      if (op == 0x2A || op == 0x2B) s.textLocation.v += r.u8();
      const std::string text = s.readText(r);
      if (!r.ok()) return false;
      s.drawText(text);
      return true;
    }
    case 0x2C: {
      const UInt16 length = r.u16be();
      ByteReader data = r.sub(length);
      if (!r.ok()) return false;
      const SInt32 id = data.u16be();
      const std::string name = s.readText(data);
      if (data.ok()) s.fontNames[id] = name;
      return true;
    }
    default:
      break;
  }
  const Verb verb = Verb(op & 7);
  const bool same = op & 8;
  switch ((op - 0x30) >> 4) {
    case 0:
    case 1:
    case 2: {
      QDRect& last = op < 0x40 ? s.lastRect : op < 0x50 ? s.lastRoundRect : s.lastOval;
      if (!same) last = readRect(r);
      if (!r.ok()) return false;
      s.drawRectLike(verb, last, op < 0x40 ? 0 : op < 0x50 ? 1 : 2);
      return true;
    }
    case 3: {
      if (!same) s.lastArc = readRect(r);
      s.arcStart = r.s16be();
      s.arcAngle = r.s16be();
      if (!r.ok()) return false;
      s.drawArc(verb, s.lastArc, s.arcStart, s.arcAngle);
      return true;
    }
    case 4: {
      if (!same) s.lastPolygon = s.readPolygon(r);
      if (!r.ok()) return false;
      s.drawPolygon(verb, s.lastPolygon);
      return true;
    }
    case 5: {
      if (!same) s.lastRegion = s.readRegionBytes(r);
      if (!r.ok()) return false;
      s.drawRegion(verb, s.lastRegion);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace od::pict
