// The GEM metafile reader: the header's extent and limits, the colour pass, then every
// record drawn into a white bitmap that becomes the document's image. Also the built-in
// pattern lists that the GEM and Calamus readers fill with.
#include "Backend/Formats/Document/GEMMetafile.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/TIFFFiles/TIFFReader.h"
#include "Backend/Shared/Editing/BitmapFlips.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Palette/ColorQuantizer.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Shared/UserDefaults/GEMFontTable.h"
#include "Backend/Utils/ByteStreams.h"
#include "Backend/Utils/Drawing/FontFamilies.h"
#include "Backend/Utils/Drawing/ODQDrawing.h"
#include "Backend/Utils/Drawing/Rectangles.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ProgressReporter.h"

namespace od {

// ---- The pattern lists ------------------------------------------------------------------

namespace {

// Eight rows a pattern, the first row in the most significant byte.
constexpr std::uint64_t kGEMFillPatternList[] = {
    0x0044001100440011, 0x0055005500550055, 0x8855225588552255, 0xaa55aa55aa55aa55, 0xaaddaa77aaddaa77,
    0xaaffaaffaaffaaff, 0xeeffbbffeeffbbff, 0xffffffffffffffff, 0xff808080ff080808, 0x2040804122140810,
    0x0000102800000182, 0x0202aa502020aa05, 0x4080000804020020, 0x66c6d818818d0c60, 0x0000040000000080,
    0xf86cc68f1f3663f1, 0xaa00881422418800, 0x0800aa0008008800, 0x7798f8f877898f8f, 0x8080413e080814e3,
    0x8142241806018080, 0xf0f0f0f00f0f0f0f, 0x081c3e7fff7f3e1c, 0x112244ff884422ff};
// The position in a list is the pattern number, so equal entries such as the first and the seventh
// must both stay. Dropping one would shift the number of each later pattern.
constexpr std::uint64_t kGEMHatchPatternList[] = {
    0x0102040810204080, 0x60c08103060c1830, 0x4281814224181824, 0x8080808080808080,
    0xff00000000000000, 0xff80808080808080, 0x0102040810204080, 0x8103060c183060c0,
    0x8142241818244281, 0x8080808080808080, 0xff00000000000000, 0xff80808080808080};
// Here too the repeated and the empty entries hold the places of their numbers.
constexpr std::uint64_t kCalamusPatternList[] = {
    0xffffffffffffffff, 0x1122448811224488, 0x0102040810204080, 0x0102040810204080, 0x5522558855225588,
    0x0182442810284482, 0x0182442810284482, 0xaaaaaaaaaaaaaaaa, 0x8888888888888888, 0x1010101010101010,
    0x8010022001084004, 0x0020000000000000, 0x0020000000020000, 0x0022008800220088, 0x8822882288228822,
    0x0055005500550055, 0xaa55aa55aa55aa55, 0x0022008800220088, 0x0020000000000000, 0xff00ff00ff00ff00,
    0xff000000ff000000, 0x00000000ff000000, 0xffaaffaaffaaffaa, 0xff111111ff111111, 0x080808ff08080808,
    0x8844221188442211, 0x8040201008040201, 0x8040201008040201, 0x020202ff101010ff, 0x8888888f8888f888,
    0x0000000000000000, 0xaa55aa55aa55aa55, 0x0000000000000000, 0x0000000000000000, 0x8080413e080814e3,
    0xc1e070381c0e0783, 0x8040200002040800};

}  // namespace

// Pattern numbers count from 1, so 0 is refused like a number past the end of the list. On false
// the rows are left untouched.
bool getGEMPatternBits(int listNumber, int patternNumber, UInt8 rows[8]) {
  const std::uint64_t* list = nullptr;
  int count = 0;
  switch (listNumber) {
    case 129: list = kGEMFillPatternList, count = int(std::size(kGEMFillPatternList)); break;
    case 130: list = kGEMHatchPatternList, count = int(std::size(kGEMHatchPatternList)); break;
    case 131: list = kCalamusPatternList, count = int(std::size(kCalamusPatternList)); break;
    default: return false;
  }
  if (patternNumber < 1 || patternNumber > count) return false;
  const std::uint64_t bits = list[patternNumber - 1];
  // Row 0 takes the top byte (shift 56) and row 7 the lowest (shift 0): 0x0044001100440011 gives
  // the rows 00 44 00 11 00 44 00 11.
  for (int row = 0; row < 8; ++row) rows[row] = UInt8(bits >> (56 - 8 * row));
  return true;
}

CGImageRef ODQCreateImageFromPatternList(int listNumber, int patternNumber, CGColorSpaceRef baseColorSpace,
                                         RGBColor foreColor, RGBColor backColor) {
  UInt8 rows[8];
  // An unknown list or number gives null, which setGEMFillAttributes turns into a plain fill.
  // Otherwise the caller owns the image.
  if (!getGEMPatternBits(listNumber, patternNumber, rows)) return nullptr;
  return createPatternImageFromBits(rows, 8, 8, baseColorSpace, foreColor, backColor);
}

// Turns GEM character codes, one to a 16-bit word, into UTF-8. The seven umlaut and sharp s codes
// are mapped by hand, zero codes are dropped, and the others are taken as Latin-1.
std::string convertGEMUmlauts(const SInt16* codes, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    // Only the low byte counts: a word of 0x0181 is treated as 129 and becomes ü.
    const UInt8 c = UInt8(UInt16(codes[i]) & 0xFF);
    switch (c) {
      case 129: out += "\xC3\xBC"; break;  // ü
      case 132: out += "\xC3\xA4"; break;  // ä
      case 142: out += "\xC3\x84"; break;  // Ä
      case 148: out += "\xC3\xB6"; break;  // ö
      case 153: out += "\xC3\x96"; break;  // Ö
      case 154: out += "\xC3\x9C"; break;  // Ü
      case 158: out += "\xC3\x9F"; break;  // ß
      default:
        if (c != 0) appendLatin1(&out, c);
    }
  }
  return out;
}

// ---- The reader ---------------------------------------------------------------------------

namespace {

// Words are little-endian and signed, so FF FF reads as -1, the end opcode. Counts are cast back
// to UInt16 where they are used.
SInt16 gemWordAt(const UInt8* b, SInt64 at) { return SInt16(bytes_detail::le16(b + at)); }

/// The attributes the records set while the drawing is played.
struct GEMDrawingState {
  // The values in force until a record changes them. A fillColour of -1 is no index: it says that
  // directFill holds the colour.
  SInt16 fillInterior = 1, fillStyle = 1, lineColour = 1, lineWidth = 1, fillColour = 1;
  RGBColor directFill{0, 0, 0};
  SInt16 markerColour = 1, markerHeight = 1, markerType = 1, textColour = 1, textAlign = 0;
  int textStyle = 0;
  double baselineAngle = 0, charHeight = 12.0;
  std::string fontName;
  SInt16 beginStyle = 0, endStyle = 0;
  bool perimeter = true;
  // The number of palette entries in use, set by the colour pass before anything is drawn. Colour
  // indices are clamped against it.
  SInt32 colourCount = 2;
  CGPtr<CGColorSpace> patternSpace;
  // The user-defined fill: 16 rows of two bytes, the left half of the row first.
  UInt8 userBits[32] = {};
  // Both patterns are built at the first fill that needs them and then kept. They have the colours
  // drawn into them, so a record that changes what they were made from must clear them.
  CGPtr<CGPattern> userPattern, fillPattern;
};

/// One record: its header, its first points (in pixels and raw-scaled) and parameters.
struct GEMRecord {
  // One GEMRecord is reused for the whole file. Entries at or past points and ints still hold
  // values of earlier records, so each use has to check the counts first.
  SInt16 opcode = 0, subOpcode = 0;
  int points = 0, ints = 0;
  CGPoint point[kGEMMaxRecordValues];
  CGPoint raw[kGEMMaxRecordValues];
  SInt16 value[kGEMMaxRecordValues];
};

struct GEMTransform {
  // The defaults leave coordinates unscaled, which is enough for the colour pass, as it looks only
  // at parameters.
  double scale = 1, originX = 0, originY = 0;
};

// End is the regular stop, PastEnd a record whose header or body does not fit. The position moves
// on only with Record.
enum class GEMRead { Record, End, PastEnd };

/// Reads the record at *at; End at the -1 opcode or where no further opcode fits.
GEMRead readGEMRecord(const UInt8* b, SInt64 n, SInt64* at, const GEMTransform& t, GEMRecord& r) {
  if (*at + 2 > n) return GEMRead::End;
  r.opcode = gemWordAt(b, *at);
  if (r.opcode == -1) return GEMRead::End;
  if (*at + 8 > n) return GEMRead::PastEnd;
  // The counts are unsigned 16-bit words. Held in 64 bits, the sums below cannot overflow.
  const SInt64 points = UInt16(gemWordAt(b, *at + 2)), ints = UInt16(gemWordAt(b, *at + 4));
  r.subOpcode = gemWordAt(b, *at + 6);
  // Eight header bytes, four for each point and two for each parameter. A record at 48 with two
  // points and one parameter has its body at 56 and ends at 56 + 8 + 2 = 66.
  const SInt64 body = *at + 8, end = body + 4 * points + 2 * ints;
  // A record that ends exactly at the end of the data counts as past it too, since no end opcode
  // could follow.
  if (end >= n) return GEMRead::PastEnd;
  // Values beyond the arrays are skipped, but end was computed from the full counts, so the next
  // record is still found.
  r.points = int(std::min<SInt64>(points, kGEMMaxRecordValues));
  r.ints = int(std::min<SInt64>(ints, kGEMMaxRecordValues));
  for (int i = 0; i < r.points; ++i) {
    const double x = gemWordAt(b, body + 4 * i), y = gemWordAt(b, body + 4 * i + 2);
    // The 2 is the margin that the enlarged bitmap leaves on each side. With an origin of 100 and
    // a scale of 0.5, x 300 lands at 102.
    r.point[i] = {(x - t.originX) * t.scale + 2, (y - t.originY) * t.scale + 2};
    // Scaled only, without origin or margin, for points that carry a length such as a radius or a
    // line width. With the same numbers, 300 gives 150.
    r.raw[i] = {x * t.scale, y * t.scale};
  }
  // The parameters start after all points the file counts, so the offset uses points and not the
  // capped r.points.
  for (int i = 0; i < r.ints; ++i) r.value[i] = gemWordAt(b, body + 4 * points + 2 * i);
  *at = end;
  return GEMRead::Record;
}

// Reads three words, so callers check the parameter count first. Components run from 0 to 1000 and
// are clamped to that.
RGBColor gemColourOf(const SInt16* v) {
  const auto component = [](SInt16 c) {
    // 500 gives 127 in 8 bits. The next line doubles the byte to 0x7F7F, so that 1000 reaches the
    // full 65535.
    const UInt8 b8 = UInt8(std::clamp<int>(c, 0, 1000) * 255 / 1000);
    return UInt16(b8 << 8 | b8);
  };
  return {component(v[0]), component(v[1]), component(v[2])};
}

/// The last of the counted entries that equals the colour; -1 when none does.
int findGEMColour(const RGBColor* palette, SInt32 count, const RGBColor& c) {
  int found = -1;
  // There is no early exit: a later equal entry replaces an earlier hit.
  for (int i = 0; i < count; ++i)
    if (isEqualRGBColor(&palette[i], &c)) found = i;
  return found;
}

/// Indices below 0 address entry 0, those at or past the count the last counted entry.
SInt16 clampGEMColorIndex(SInt16 index, SInt32 count) {
  // With two colours in use, index 7 becomes 1 and -3 becomes 0. The result is never negative, so
  // it cannot be mistaken for the -1 that marks a direct fill colour.
  if (index < 0) return 0;
  if (index >= count) return SInt16(std::max(count - 1, 0));
  return index;
}

/// The first pass: the colour table of the records 14 and 138. False when a record runs
/// to or past the end of the data.
bool readGEMColours(const UInt8* b, SInt64 n, RGBColor* palette, SInt32* count, SInt64* passEnd) {
  // Entry 0 is white and the others black, so the two colours counted at the start are white and
  // black.
  for (int i = 0; i < 256; ++i) palette[i] = RGBColor{0, 0, 0};
  assignRGBColor8(&palette[0], 255, 255, 255);
  *count = 2;
  // The records start at byte 48. In shorter data no opcode fits, and the pass ends at once with
  // the two starting colours.
  SInt64 at = 48;
  auto record = std::make_unique<GEMRecord>();
  GEMRecord& r = *record;
  for (;;) {
    const GEMRead read = readGEMRecord(b, n, &at, GEMTransform{}, r);
    if (read == GEMRead::PastEnd) return false;
    if (read == GEMRead::End) break;
    // Record 138 carries a colour without an index. It is appended only if the table lacks it and
    // has room, so a repeated colour takes one entry.
    if (r.opcode == 138 && r.ints >= 3) {
      const RGBColor c = gemColourOf(r.value);
      if (findGEMColour(palette, *count, c) < 0 && *count < 256) palette[(*count)++] = c;
    } else if (r.opcode == 14 && r.ints >= 4 && UInt16(r.value[0]) <= 255) {
      // Record 14 sets a given entry, and the count grows to cover it: index 9 makes it at least
      // 10, with entries not set in between left black.
      const int index = UInt16(r.value[0]);
      palette[index] = gemColourOf(r.value + 1);
      *count = std::max<SInt32>(*count, index + 1);
    }
  }
  *passEnd = std::max<SInt64>(at, 1);
  return true;
}

struct GEMPainter {
  // The painter works on the reader's own state and palette, so an attribute record takes effect
  // with the next record drawn. Both must outlive the painter.
  CGContextRef c;
  GEMDrawingState& s;
  const RGBColor* palette;

  void setGEMLineAttributes() {
    CGContextSetLineWidth(c, s.lineWidth);
    ODQSetStrokeRGBColor(c, palette[clampGEMColorIndex(s.lineColour, s.colourCount)]);
  }
  void setGEMMarkerAttributes() {
    // Markers are drawn one unit wide, whatever width is set for lines.
    CGContextSetLineWidth(c, 1);
    ODQSetStrokeRGBColor(c, palette[clampGEMColorIndex(s.markerColour, s.colourCount)]);
  }
  void setGEMFillAttributes() {
    const RGBColor fore = s.fillColour == -1 ? s.directFill : palette[clampGEMColorIndex(s.fillColour, s.colourCount)];
    const RGBColor back = palette[0];
    CGPatternRef pattern = nullptr;
    // Interior 2 takes its pattern from list 129 and 3 from list 130, with fillStyle as the
    // number. 4 uses the bits of record 112, and other values fill with the plain colour.
    if (s.fillInterior == 2 || s.fillInterior == 3) {
      if (!s.fillPattern) {
        CGPtr<CGColorSpace> rgb(CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB));
        CGPtr<CGImage> image(ODQCreateImageFromPatternList(s.fillInterior == 2 ? 129 : 130, s.fillStyle, rgb.get(),
                                                           fore, back));
        if (image) s.fillPattern = CGPtr<CGPattern>(ODQCreatePatternFromImage(image.get()));
      }
      // Still null when the list has no such number, for example style 30 in list 129. The fill
      // then uses the plain foreground colour.
      pattern = s.fillPattern.get();
    } else if (s.fillInterior == 4) {
      if (!s.userPattern) {
        CGPtr<CGColorSpace> rgb(CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB));
        CGPtr<CGImage> image(createPatternImageFromBits(s.userBits, 16, 16, rgb.get(), fore, back));
        if (image) s.userPattern = CGPtr<CGPattern>(ODQCreatePatternFromImage(image.get()));
      }
      pattern = s.userPattern.get();
    }
    // Quartz needs the pattern colour space in place before it takes a pattern. A coloured pattern
    // brings its own colours, so the only component passed is alpha.
    if (pattern && s.patternSpace) {
      CGContextSetFillColorSpace(c, s.patternSpace.get());
      const CGFloat alpha = 1.0;
      CGContextSetFillPattern(c, pattern, &alpha);
    } else {
      ODQSetFillRGBColor(c, fore);
    }
  }
  /// Fills the path when the interior is not hollow, then outlines it when the
  /// perimeter is visible (and outline asks for it).
  void fillAndOutline(CGPathRef path, bool outline = true) {
    // The state is saved around the fill, so that neither the pattern nor its colour space reaches
    // the outline or later drawing.
    if (s.fillInterior != 0) {
      CGContextSaveGState(c);
      setGEMFillAttributes();
      CGContextAddPath(c, path);
      CGContextFillPath(c);
      CGContextRestoreGState(c);
    }
    // Drawn after the fill, so that the fill does not cover the inner half of the line.
    if (outline && s.perimeter) stroke(path);
  }
  void stroke(CGPathRef path) {
    CGContextSaveGState(c);
    setGEMLineAttributes();
    CGContextAddPath(c, path);
    CGContextStrokePath(c);
    CGContextRestoreGState(c);
  }
};

void addTrianglePath(CGMutablePathRef path, CGPoint a, CGPoint b, CGPoint c) {
  CGPathMoveToPoint(path, nullptr, a.x, a.y);
  CGPathAddLineToPoint(path, nullptr, b.x, b.y);
  CGPathAddLineToPoint(path, nullptr, c.x, c.y);
  CGPathCloseSubpath(path);
}

/// An arrowhead with its tip at tip, pointing away from other.
void addArrowHeadPath(CGMutablePathRef path, CGPoint tip, CGPoint other) {
  // Equal points give no direction, so the segment gets no arrowhead.
  if (tip.x == other.x && tip.y == other.y) return;
  const double angle = computeClockwiseAngle(other.y - tip.y, other.x - tip.x) + M_PI;
  // The direction from the tip back along the segment, and across it.
  const double ux = -std::cos(angle), uy = -std::sin(angle);
  // For a segment that runs back from a tip at (0, 0) along positive x, ux is 1 and uy is 0. The
  // base is then (10, 0) and the other two corners are (10, 10) and (10, -10).
  const CGPoint base{tip.x + 10 * ux, tip.y + 10 * uy};
  addTrianglePath(path, tip, {base.x - 10 * uy, base.y + 10 * ux}, {base.x + 10 * uy, base.y - 10 * ux});
}

/// The arc of the ellipse around the centre from the begin to the end angle (radians),
/// counter-clockwise on the picture as GEM measures its angles.
void addGEMArc(CGMutablePathRef path, CGPoint centre, double rx, double ry, double begin, double end) {
  // The unit circle is scaled first and then moved. The other way round, the centre would be
  // scaled too. With radii 20 and 10 around (50, 50), angle 0 lies at (70, 50) and 90 degrees at
  // (50, 40), above the centre.
  const CGAffineTransform m =
      CGAffineTransformConcat(CGAffineTransformMakeScale(rx, ry), CGAffineTransformMakeTranslation(centre.x, centre.y));
  // y grows downwards: the picture's counter-clockwise turn is the negative angle.
  CGPathAddArc(path, &m, 0, 0, 1, -begin, -end, end > begin);
}

// The corners may come in any order: (30, 40) and (10, 20) give a 20 x 20 rectangle at (10, 20).
CGRect gemRectOf(CGPoint a, CGPoint b) { return CGRectStandardize(CGRectMake(a.x, a.y, b.x - a.x, b.y - a.y)); }

// Keeps infinite, undefined and huge radii away from the path code. Negative ones pass.
bool gemRadiusUsable(double r) { return std::isfinite(r) && std::fabs(r) < 1e6; }

void drawGEMText(CGContextRef c, const GEMDrawingState& s, const RGBColor* palette, CGPoint at, const SInt16* codes,
                 std::size_t count) {
  // Codes that are all zero leave no text, and then nothing is drawn.
  const std::string text = convertGEMUmlauts(codes, count);
  if (text.empty()) return;
  // The height is held between 0 and 4096 and cut to whole units: 13.7 is drawn at 13.
  drawStyledTextLine(c, s.fontName, palette[clampGEMColorIndex(s.textColour, s.colourCount)], s.textStyle,
                     s.textAlign, 0, at.x, at.y, s.baselineAngle, std::trunc(std::clamp(s.charHeight, 0.0, 4096.0)),
                     text, true);
}

// face indexes the transfer table unchecked here, so the caller lets through only 0 to 255.
// Without a context, preferences or a name the font is Geneva.
std::string gemFontForFace(ODBContextManager* context, UInt16 face) {
  ODUserDefaultsBridge* bridge = context ? context->userDefaults() : nullptr;
  const T_ParameterRec* p = bridge ? bridge->paramPtr() : nullptr;
  std::string name;
  // The entry is a family reference: a classic family number or an index into the names
  // the preferences window keeps.
  if (p) name = gemFontFamilyForReference(p->fontTransferGEM[face], context->stdUserDefaults());
  return name.empty() ? "Geneva" : name;
}

void drawGEMGeneralised(GEMPainter& p, const GEMRecord& r) {
  GEMDrawingState& s = p.s;
  // Angles come in tenths of a degree, and the integer division keeps whole degrees: 455 gives 45.
  // A missing angle counts as 0.
  const double begin = (r.ints > 0 ? r.value[0] / 10 : 0) * 3.141592653589793 / 180;
  const double end = (r.ints > 1 ? r.value[1] / 10 : 0) * 3.141592653589793 / 180;
  CGPtr<CGPath> path(CGPathCreateMutable());
  switch (r.subOpcode) {
    case 1:  // bar
      if (r.points < 2) return;
      CGPathAddRect(path.get(), nullptr, gemRectOf(r.point[0], r.point[1]));
      p.fillAndOutline(path.get());
      break;
    case 2:
    case 3: {  // arc, pie
      // The radius is the x of the fourth point. It is taken from raw, because a length must not
      // be shifted by the origin and the margin.
      if (r.points < 4 || !gemRadiusUsable(r.raw[3].x)) return;
      const double radius = r.raw[3].x;
      // A pie starts at the centre: the arc is joined to it by a line, and closing the path draws
      // the other side. A plain arc has no such start and is only stroked.
      if (r.subOpcode == 3) CGPathMoveToPoint(path.get(), nullptr, r.point[0].x, r.point[0].y);
      addGEMArc(path.get(), r.point[0], radius, radius, begin, end);
      if (r.subOpcode == 2) return p.stroke(path.get());
      CGPathCloseSubpath(path.get());
      p.fillAndOutline(path.get());
      break;
    }
    case 4:
    case 5: {  // circle, ellipse
      // A circle has its radius in the x of the third point, an ellipse both radii in the second,
      // hence the different index and point count.
      const int from = r.subOpcode == 4 ? 2 : 1;
      if (r.points <= from) return;
      const double rx = r.raw[from].x, ry = r.subOpcode == 4 ? rx : r.raw[from].y;
      if (!gemRadiusUsable(rx) || !gemRadiusUsable(ry)) return;
      // Standardizing makes a negative radius draw the same ellipse as its positive value.
      CGPathAddEllipseInRect(path.get(), nullptr,
                             CGRectStandardize(CGRectMake(r.point[0].x - rx, r.point[0].y - ry, 2 * rx, 2 * ry)));
      p.fillAndOutline(path.get());
      break;
    }
    case 6:
    case 7: {  // elliptical arc, elliptical pie
      // Both radii stand in the second point, x across and y down.
      if (r.points < 2 || !gemRadiusUsable(r.raw[1].x) || !gemRadiusUsable(r.raw[1].y)) return;
      if (r.subOpcode == 7) CGPathMoveToPoint(path.get(), nullptr, r.point[0].x, r.point[0].y);
      addGEMArc(path.get(), r.point[0], r.raw[1].x, r.raw[1].y, begin, end);
      if (r.subOpcode == 6) return p.stroke(path.get());
      CGPathCloseSubpath(path.get());
      p.fillAndOutline(path.get());
      break;
    }
    case 8:
    case 9: {  // rounded rectangle, filled rounded rectangle
      if (r.points < 2) return;
      CGContextRef c = p.c;
      // The helper adds to the context's current path, so that path is emptied first, copied, and
      // emptied again. Otherwise the rectangle would be part of the next path drawn.
      CGContextBeginPath(c);
      addRoundedRectToPath(c, 10, 10, gemRectOf(r.point[0], r.point[1]));
      CGPathRef rounded = CGContextCopyPath(c);
      CGContextBeginPath(c);
      if (!rounded) return;
      if (r.subOpcode == 8) p.stroke(rounded);
      else p.fillAndOutline(rounded);
      // CGContextCopyPath returns a path this code owns, and both branches above come back here.
      CGPathRelease(rounded);
      break;
    }
    case 10:  // justified text
      // The first two parameters are not characters. The text starts at the third, so a record
      // with two or fewer has none.
      if (r.points < 1 || r.ints <= 2) return;
      drawGEMText(p.c, s, p.palette, r.point[0], r.value + 2, std::size_t(r.ints - 2));
      break;
    default:
      break;
  }
}

void drawGEMPolymarker(GEMPainter& p, const GEMRecord& r) {
  // Half the marker's size: height 1 gives 4, a cross 8 units wide.
  const double d = 3 + p.s.markerHeight;
  CGPtr<CGPath> path(CGPathCreateMutable());
  CGMutablePathRef m = path.get();
  const auto line = [m](double x0, double y0, double x1, double y1) {
    CGPathMoveToPoint(m, nullptr, x0, y0);
    CGPathAddLineToPoint(m, nullptr, x1, y1);
  };
  // All markers of the record are collected in one path and stroked together at the end. An
  // unknown type adds nothing.
  for (int i = 0; i < r.points; ++i) {
    const double x = r.point[i].x, y = r.point[i].y;
    switch (p.s.markerType) {
      case 1:  // a dot: one pixel
        CGPathAddRect(m, nullptr, CGRectMake(x - 0.5, y - 0.5, 1, 1));
        break;
      // The star is the diagonal cross drawn here plus the upright cross of type 2, reached by
      // falling through.
      case 3:
        line(x - d, y - d, x + d, y + d), line(x - d, y + d, x + d, y - d);
        [[fallthrough]];
      case 2:
        line(x, y - d, x, y + d), line(x - d, y, x + d, y);
        break;
      case 4:
        CGPathAddRect(m, nullptr, CGRectMake(x - d, y - d, 2 * d, 2 * d));
        break;
      case 5:
        line(x - d, y - d, x + d, y + d), line(x - d, y + d, x + d, y - d);
        break;
      case 6:
        CGPathMoveToPoint(m, nullptr, x, y - d);
        CGPathAddLineToPoint(m, nullptr, x + d, y);
        CGPathAddLineToPoint(m, nullptr, x, y + d);
        CGPathAddLineToPoint(m, nullptr, x - d, y);
        CGPathCloseSubpath(m);
        break;
      default:
        break;
    }
  }
  CGContextSaveGState(p.c);
  p.setGEMMarkerAttributes();
  CGContextAddPath(p.c, m);
  CGContextStrokePath(p.c);
  CGContextRestoreGState(p.c);
}

void drawGEMRecord(ODBContextManager* context, GEMPainter& p, const GEMRecord& r, double pointsFactor) {
  GEMDrawingState& s = p.s;
  CGContextRef c = p.c;
  // A record without parameters acts as if its first one were 0, so a colour record then selects
  // entry 0.
  const SInt16 first = r.ints > 0 ? r.value[0] : 0;
  switch (r.opcode) {
    case 6: {  // polyline with its arrowheads
      if (r.points < 1) return;
      CGPtr<CGPath> path(CGPathCreateMutable());
      CGPathMoveToPoint(path.get(), nullptr, r.point[0].x, r.point[0].y);
      for (int i = 1; i < r.points; ++i) CGPathAddLineToPoint(path.get(), nullptr, r.point[i].x, r.point[i].y);
      for (int i = 1; i < r.points; ++i) {
        if (s.beginStyle == 1) addArrowHeadPath(path.get(), r.point[i - 1], r.point[i]);
        if (s.endStyle == 1) addArrowHeadPath(path.get(), r.point[i], r.point[i - 1]);
      }
      p.stroke(path.get());
      break;
    }
    case 7:
      drawGEMPolymarker(p, r);
      break;
    case 8:
      // A record without parameters gives a count of 0, which drawGEMText handles as empty text.
      if (r.points >= 1) drawGEMText(c, s, p.palette, r.point[0], r.value, std::size_t(r.ints));
      break;
    case 9: {  // filled area
      if (r.points < 1) return;
      CGPtr<CGPath> path(CGPathCreateMutable());
      CGPathMoveToPoint(path.get(), nullptr, r.point[0].x, r.point[0].y);
      for (int i = 0; i < r.points; ++i) CGPathAddLineToPoint(path.get(), nullptr, r.point[i].x, r.point[i].y);
      CGPathCloseSubpath(path.get());
      p.fillAndOutline(path.get());
      break;
    }
    case 11:
      drawGEMGeneralised(p, r);
      break;
    case 12:
      if (r.points >= 1) s.charHeight = r.point[0].y;
      break;
    case 13:
      // Tenths of a degree to radians: 900 gives about 1.571, a quarter turn.
      s.baselineAngle = first / 10.0 * 3.141592654 / 180;
      break;
    case 16: {
      // GEM carries the width in the first point's x.
      const double w = r.points >= 1 ? std::trunc(r.raw[0].x) : 0;
      // Only widths from 1 to 39 are used, others become 1. A raw width of 12.8 gives 12, and 40
      // gives 1.
      s.lineWidth = w <= 0 || w >= 40 || !std::isfinite(w) ? 1 : SInt16(w);
      break;
    }
    case 17: s.lineColour = clampGEMColorIndex(first, s.colourCount); break;
    case 20: s.markerColour = clampGEMColorIndex(first, s.colourCount); break;
    case 22: s.textColour = clampGEMColorIndex(first, s.colourCount); break;
    case 25:
      s.fillColour = clampGEMColorIndex(first, s.colourCount);
      // The colour is part of both patterns, so both are made anew at the next fill.
      s.userPattern = {}, s.fillPattern = {};
      break;
    case 18: s.markerType = first; break;
    case 19: {
      // ... and the marker height in the first point's y.
      const double h = r.points >= 1 ? std::trunc(r.raw[0].y) : 1;
      // The clamp keeps the value within SInt16 before the cast. Without a point the height is 1.
      s.markerHeight = SInt16(std::clamp(std::isfinite(h) ? h : 1, 0.0, 4096.0));
      break;
    }
    case 21:
      // The range check protects the table lookup in gemFontForFace. Another face number leaves
      // the font as it was.
      if (r.ints > 0 && UInt16(first) <= 255) s.fontName = gemFontForFace(context, UInt16(first));
      break;
    case 23:
      s.fillInterior = first;
      s.userPattern = {}, s.fillPattern = {};
      break;
    case 24:
      s.fillStyle = first;
      // The user pattern is kept, because its bits do not depend on the style number.
      s.fillPattern = {};
      break;
    case 39: s.textAlign = first; break;
    case 104: s.perimeter = first == 1; break;
    case 106: {
      // The bits combine: 0x05 gives bold and italic. Each record replaces the whole style, so 0
      // returns to plain text.
      int style = 0;
      if (first & 0x01) style |= kStyleBold;
      if (first & 0x04) style |= kStyleItalic;
      if (first & 0x08) style |= kStyleUnderline;
      if (first & 0x10) style |= kStyleOutline;
      if (first & 0x20) style |= kStyleShadow;
      s.textStyle = style;
      break;
    }
    case 107:
      // The factor is 1 unless the picture was scaled down, and then limitX / 800. With a limit of
      // 2048 it is 2.56, so a height of 10 becomes 25.6 and is drawn at 25.
      s.charHeight = first * pointsFactor;
      break;
    case 108:
      s.beginStyle = first;
      // Without a second parameter the end of the line gets no arrowhead, whatever was set before.
      s.endStyle = r.ints > 1 ? r.value[1] : 0;
      break;
    case 112:
      // One word for each row, high byte first: 0x8001 is stored as 0x80, 0x01. Rows the record
      // does not carry are cleared, so nothing of an earlier pattern remains.
      for (int row = 0; row < 16; ++row) {
        const UInt16 bits = row < r.ints ? UInt16(r.value[row]) : 0;
        s.userBits[2 * row] = UInt8(bits >> 8), s.userBits[2 * row + 1] = UInt8(bits);
      }
      s.userPattern = {};
      break;
    case 114: {
      if (r.points < 2 || s.fillInterior == 0) return;
      CGPtr<CGPath> path(CGPathCreateMutable());
      CGPathAddRect(path.get(), nullptr, gemRectOf(r.point[0], r.point[1]));
      // This record fills without an outline, even when the perimeter is visible.
      p.fillAndOutline(path.get(), false);
      break;
    }
    case 138:
      if (r.ints == 3) {
        const RGBColor colour = gemColourOf(r.value);
        // The colour pass has usually entered this colour already, and then its index is used. It
        // can be absent, for instance when the table was full at 256 entries. The -1 then selects
        // directFill.
        const int found = findGEMColour(p.palette, s.colourCount, colour);
        s.fillColour = SInt16(found);
        if (found < 0) s.directFill = colour;
        s.userPattern = {}, s.fillPattern = {};
      }
      break;
    default:
      break;
  }
}

}  // namespace

bool readGEMMetafile(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                     const std::string& fileName, int reportMode, ProgressReporter* progress) {
  // The header words read below reach up to byte 15.
  if (!document || !bytes || length < 16) return false;
  // A first word of -1 is too weak a sign on its own, so the file's extension has to be GEM as
  // well.
  if (gemWordAt(bytes, 0) != -1 || upperCaseExtension(fileName) != "GEM") return false;
  const SInt16 flag = gemWordAt(bytes, 6);
  const SInt64 minX = gemWordAt(bytes, 8), minY = gemWordAt(bytes, 10);
  const SInt64 maxX = gemWordAt(bytes, 12), maxY = gemWordAt(bytes, 14);
  // Some headers give the larger y first: 500 and 100 count as inverted and make a height of 400,
  // where the plain difference would be negative.
  const bool inverted = minY > 0 && maxY < minY;
  SInt64 width = maxX - minX, height = inverted ? minY - maxY : maxY - minY;
  setImageDimensions(document, width, height);
  if (width < 1 || height < 1 || (flag != 0 && flag != 2)) return false;

  auto state = std::make_unique<GEMDrawingState>();
  GEMDrawingState& s = *state;
  // Made once for all pattern fills. Should it be null, the fills use plain colours.
  s.patternSpace = CGPtr<CGColorSpace>(CGColorSpaceCreatePattern(nullptr));
  startLoadTiming(document);

  ODUserDefaultsBridge* bridge = context ? context->userDefaults() : nullptr;
  // The preference is raised to at least 1, so that the scale computed from it cannot become zero
  // or negative. Without preferences the limit is 2048.
  const double limitX = bridge ? double(std::max<std::int64_t>(bridge->integerForKey("maxXMetafileGEM"), 1)) : 2048;
  const double limitY = bridge ? double(std::max<std::int64_t>(bridge->integerForKey("maxYMetafileGEM"), 1)) : 2048;
  GEMTransform t;
  double pointsFactor = 1;
  // The 4 leaves room for the margin. With limits of 2048, a 4000 x 1000 picture exceeds the
  // width, gets the scale 2048 / 4000 = 0.512 and becomes 2048 x 512, or 2052 x 516 with the
  // margin.
  if (double(height) > limitY - 4 || double(width) > limitX - 4) {
    t.scale = height > width ? limitY / double(height) : limitX / double(width);
    // At least 1, because the shorter side of a very long picture could round to 0.
    width = std::max<SInt64>(1, std::llround(double(width) * t.scale));
    height = std::max<SInt64>(1, std::llround(double(height) * t.scale));
    pointsFactor = limitX / 800.0;
  }
  width += 4, height += 4;

  T_BildRecS* rec = document->bildPtr();
  SInt64 passEnd = 1;
  // The colours are read in a pass of their own, so drawing clamps indices against the final
  // count, including colours defined later in the file. A damaged record chain is also found here,
  // before a bitmap is made.
  if (!readGEMColours(bytes, length, rec->Palette, &s.colourCount, &passEnd)) {
    // Each way out after startLoadTiming stops the timing again.
    stopLoadTiming(document);
    return false;
  }
  // The final size and depth go into the record before the bitmap is made from the document.
  setImageDimensions(document, width, height);
  rec->BitsProPixel = 32;
  getStr255("GEM Metafile", rec->Verfahren);
  // The product is taken in double, so it cannot overflow an integer. A picture over the limit
  // takes the same way out as a failed allocation.
  CGContextRef bitmap = double(width) * double(height) <= double(kGEMMaxPixels)
                            ? createContextLikeDocument(document, std::size_t(width), std::size_t(height), false)
                            : nullptr;
  if (!bitmap) {
    stopLoadTiming(document);
    reportFileError(context, -41, "", reportMode);
    return false;
  }
  clearContextToWhite(bitmap);
  CGContextSaveGState(bitmap);
  // Turns the y axis downwards as the file's coordinates run: y 10 is drawn 10 units below the top
  // edge.
  CGContextTranslateCTM(bitmap, 0, double(height));
  CGContextScaleCTM(bitmap, 1, -1);
  // A second level that a clip record may restore to.
  CGContextSaveGState(bitmap);
  t.originX = double(minX);
  t.originY = inverted ? 0 : double(minY);

  auto record = std::make_unique<GEMRecord>();
  GEMPainter painter{bitmap, s, rec->Palette};
  // The second pass walks the same records from the same offset. The first pass has already
  // followed the chain to its end, so this loop stops where that one did.
  SInt64 at = 48;
  SInt32 reported = -1;
  while (readGEMRecord(bytes, length, &at, t, *record) == GEMRead::Record) {
    const GEMRecord& r = *record;
    // A clip has to last for the records after it, so it is set outside the save and restore pair
    // that encloses each other record.
    if (r.opcode == 129) {
      // Clipping starts anew from the whole picture; a record that turns it off (its
      // flag 0) leaves the picture unclipped rather than clipped to its unused points.
      CGContextRestoreGState(bitmap);
      // Quartz can only narrow a clip. Going back to the saved state is what removes the old one,
      // and saving again keeps the nesting depth for the next clip record.
      CGContextSaveGState(bitmap);
      if (r.points >= 2 && (r.ints == 0 || r.value[0] != 0))
        CGContextClipToRect(bitmap, gemRectOf(r.point[0], r.point[1]));
    } else {
      CGContextSaveGState(bitmap);
      drawGEMRecord(context, painter, r, pointsFactor);
      CGContextRestoreGState(bitmap);
    }
    // passEnd is where the colour pass stopped and is at least 1, so the division is defined.
    // Position 500 of 2000 reports 25.
    const SInt32 percent = SInt32(std::min<SInt64>(at * 100 / passEnd, 100));
    // Reported only when the value grows. Starting at -1 lets a first value of 0 through.
    if (percent > reported) reportProgressValue(progress, reported = percent);
  }
  // Two restores for the two saves before the loop: the clip level first, then the flipped axes.
  CGContextRestoreGState(bitmap);
  CGContextRestoreGState(bitmap);
  // Handed to the document before the release below gives up the reader's own reference.
  setCurrentImageContext(document, bitmap);
  CGContextRelease(bitmap);
  rec->Format = FOUR_CHAR_CODE("GEM-");
  stopLoadTiming(document);
  return true;
}

bool readGEMMetafileRequest(DetectionRequest& r) {
  // data and length are pointers into the request, so each is checked before it is followed.
  if (!r.data || !*r.data || !r.length) return false;
  std::string name = r.name;
  // readGEMMetafile refuses a name without the GEM extension, so an empty name is replaced by the
  // file's own.
  if (name.empty() && r.file) name = getNameStringOfFSRef(r.file);
  return readGEMMetafile(r.context, r.document, *r.data, *r.length, name, r.reportMode, r.progress);
}

}  // namespace od
