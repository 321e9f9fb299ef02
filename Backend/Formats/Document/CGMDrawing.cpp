// The drawing pass of the CGM reader: the element stream read again with the extent
// pass's precisions, the supported primitives drawn into the white bitmap.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Backend/Formats/Document/CGMReader.h"
#include "Backend/Shared/ImageOps/Resampling.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Drawing/Rectangles.h"
#include "Backend/Utils/Drawing/VectorDrawing.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Backend/Utils/StringLists/StringLists.h"

namespace od {

namespace {

/// A picture point in top-down pixels: offset and scale of the extent pass, y turned
/// over, both held to 16 bits.
CGPoint convertCGMPoint(const CGMDecoderState& s, double x, double y, double imageHeight) {
  // The extent's lowest corner lands on x 0 and y imageHeight. With an extent 100 high and an
  // imageHeight of 102, the lowest y gives 102 and the highest gives 2. The clamp also keeps the
  // later casts to SInt64 in range when a scaled value is huge.
  const double px = std::clamp(std::round((x + s.offsetX) * s.scale), -32768.0, 32767.0);
  const double py = std::clamp(imageHeight - std::round((y + s.offsetY) * s.scale), -32768.0, 32767.0);
  return {px, py};
}

// The cursor of the drawing pass. Position at and the partition counters in s move together in the
// readers, so a parameter may be read only after readCGMElementHeader has set up its element.
// Since s is a reference, attributes stored through it are the ones renderCGMElements sees.
struct Pass {
  const UInt8* b;
  SInt64 n;
  SInt64 at = 0;
  CGMDecoderState& s;
  CGContextRef c;
  double height;

  SInt64 integer() { return readCGMSignedInteger(b, n, &at, s, s.integerPrecision); }
  UInt16 u16() { return UInt16(readCGMUnsigned(b, n, &at, s, 16)); }
  /// A point in top-down pixels.
  CGPoint point() {
    double x, y;
    readCGMPoint(b, n, &at, s, &x, &y);
    return convert(x, y);
  }
  CGPoint convert(double x, double y) const { return convertCGMPoint(s, x, y, height); }
  // Undoes the turn of convert for Quartz paths, whose y grows upwards; points stay top-down until
  // they are handed to a path.
  CGPoint bottomUp(CGPoint p) const { return {p.x, height - p.y}; }
};

/// A colour: direct when the partition still holds three components, else an index
/// into the colour table (grey 127 outside it).
RGBColor readCGMColour(Pass& p) {
  CGMDecoderState& s = p.s;
  UInt8 rgb[3] = {127, 127, 127};
  // The bytes left in the partition decide, not the colour selection mode. At 8 bits per component
  // three bytes left mean a direct colour, while a single byte is read as an index.
  if (s.partitionLeft >= 3 * (s.colourPrecision / 8) && s.colourPrecision >= 8) {
    readCGMDirectColour(p.b, p.n, &p.at, s, rgb);
  } else {
    const SInt64 index = readCGMSignedInteger(p.b, p.n, &p.at, s, s.colourIndexPrecision);
    // The table is a flat run of RGB triples, so its entry count is a third of its size.
    if (index >= 0 && index < SInt64(s.colourTable.size() / 3))
      std::copy_n(s.colourTable.begin() + index * 3, 3, rgb);
  }
  RGBColor c;
  assignRGBColor8(&c, rgb[0], rgb[1], rgb[2]);
  return c;
}

// Reads a counted string and returns it as UTF-8. A count byte of 255 announces a 16-bit count
// whose top bit is masked off: 255, 1, 44 means 300 characters. The loop also ends with the file,
// so a false count cannot run on.
std::string readCGMString(Pass& p) {
  SInt64 count = readCGMParameterByte(p.b, p.n, &p.at, p.s);
  if (count == 255) count = readCGMUnsigned(p.b, p.n, &p.at, p.s, 16) & 0x7FFF;
  std::string text;
  for (SInt64 i = 0; i < count && p.at < p.n; ++i) {
    const UInt8 ch = readCGMParameterByte(p.b, p.n, &p.at, p.s);
    // ISO 8859-1: each byte is the code point of its value.
    if (ch < 0x80) {
      text += char(ch);
    } else {
      // Two UTF-8 bytes cover 0x80 to 0xFF: 0xE9 becomes 0xC3 (0xE9 >> 6 is 3) and 0xA9 (0x29 with
      // the top bit set).
      text += char(0xC0 | ch >> 6);
      text += char(0x80 | (ch & 0x3F));
    }
  }
  return text;
}

// Expects a top-down point and turns it over itself. The character height was already scaled to
// pixels when its element was read, so it is only held to a drawable range here.
void drawCGMText(const Pass& p, CGPoint at, const std::string& text) {
  if (text.empty()) return;
  setFillAndStrokeRGBColor(p.c, p.s.textColour);
  const double size = std::clamp(p.s.characterHeight, 1.0, 32767.0);
  drawStyledTextLine(p.c, "Geneva", p.s.textColour, 0, 0, 0, at.x, p.height - at.y, 0, size, text, false);
}

// Remembers each element kind once, up to 100 kinds, as class * 256 + id. The id has 7 bits, so
// the closing report can split the code again: class 5, id 11 is stored as 1291 and printed as
// 5/11.
void noteIgnoredCGMElement(CGMDecoderState& s) {
  const UInt16 code = UInt16(s.elementClass * 256 + s.elementId);
  if (std::find(s.ignored.begin(), s.ignored.end(), code) != s.ignored.end()) return;
  if (s.ignored.size() < 100) s.ignored.push_back(code);
}

void setColour(CGContextRef c, RGBColor colour, bool fill) {
  if (fill)
    CGContextSetRGBFillColor(c, colour.red / 65535.0, colour.green / 65535.0, colour.blue / 65535.0, 1);
  else
    CGContextSetRGBStrokeColor(c, colour.red / 65535.0, colour.green / 65535.0, colour.blue / 65535.0, 1);
}

// Decodes nx by ny cells into a bitmap of one pixel per cell, mirrors it where the corner order
// asks for it, then scales it onto the page. P to R spans the columns and P to Q the rows; only
// their x and y distances are used, so the result is an upright rectangle.
void drawCGMCellArray(Pass& p, CGPoint P, CGPoint Q, CGPoint R, SInt64 nx, SInt64 ny, SInt64 localPrecision,
                      UInt16 mode) {
  CGMDecoderState& s = p.s;
  const bool direct = s.colourSelectionMode == 1;
  // Direct colours are taken as 24 bits whatever the local precision says; for indices a local
  // precision of 0 falls back to the picture's index precision.
  const SInt64 bits = direct ? 24 : (localPrecision > 0 ? localPrecision : s.colourIndexPrecision);
  if (nx <= 0 || ny <= 0 || !(bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32))
    return;
  // The cells must fit the budget the element's data buys.
  if (pictureBytesWithinBudget(nx, ny, 32, decodeBudgetForData(s.totalLength)) < 0) return;
  CGPtr<CGContext> cells(ODQCreateXRGBBitmapContext(std::size_t(nx), std::size_t(ny)));
  if (!cells) return;
  auto* pixels = static_cast<UInt8*>(CGBitmapContextGetData(cells.get()));
  // Rows must be stepped by this value, since a bitmap row can be longer than 4 * nx bytes.
  const SInt64 rowBytes = SInt64(CGBitmapContextGetBytesPerRow(cells.get()));
  const auto colourOfIndex = [&](SInt64 index, UInt8* out) {
    if (index >= 0 && index < SInt64(s.colourTable.size() / 3)) std::copy_n(s.colourTable.begin() + index * 3, 3, out);
    else out[0] = out[1] = out[2] = 127;
  };
  if (mode == 1) {
    // Packed rows straight from the file, each rounded up to an even number of bytes.
    const SInt64 rowLength = (nx * bits + 7) / 8;
    // For example 5 cells of 4 bits need 3 bytes, so the rows start 4 bytes apart. The data is
    // indexed from p.at without moving it; the caller's skipCGMElement goes on to the next
    // element.
    const SInt64 stride = (rowLength + 1) / 2 * 2;
    for (SInt64 r = 0; r < ny; ++r) {
      const SInt64 start = p.at + r * stride;
      UInt8* out = pixels + r * rowBytes;
      for (SInt64 x = 0; x < nx; ++x, out += 4) {
        UInt8 rgb[3] = {0, 0, 0};
        if (bits == 24) {
          const SInt64 at = start + 3 * x;
          // Cells past the end of the data are not written and keep what the new bitmap held.
          if (at + 3 <= p.n) std::copy_n(p.b + at, 3, rgb);
          else break;
        } else if (bits >= 8) {
          const SInt64 at = start + x * (bits / 8);
          if (at + bits / 8 > p.n) break;
          SInt64 v = 0;
          for (SInt64 i = 0; i < bits / 8; ++i) v = v << 8 | p.b[at + i];
          colourOfIndex(v, rgb);
        } else {
          const SInt64 bit = x * bits, at = start + bit / 8;
          if (at >= p.n) break;
          // The first cell sits in the highest bits. With 2 bits per cell and the byte 0xB4, cell
          // 1 is (0xB4 >> 4) & 3, which is 3.
          colourOfIndex((p.b[at] >> (8 - bits - bit % 8)) & ((1 << bits) - 1), rgb);
        }
        out[0] = 0, out[1] = rgb[0], out[2] = rgb[1], out[3] = rgb[2];
      }
    }
  } else {
    // Runs: a count and a cell value; runs end at the row's end.
    for (SInt64 r = 0; r < ny && p.at < p.n; ++r) {
      UInt8* row = pixels + r * rowBytes;
      for (SInt64 x = 0; x < nx && p.at < p.n;) {
        const SInt64 run = p.integer();
        UInt8 rgb[3];
        if (bits == 24) {
          for (UInt8& v : rgb) v = readCGMParameterByte(p.b, p.n, &p.at, s);
        } else {
          // In runs an index takes at least a whole byte, even for 1, 2 or 4 bits per cell.
          colourOfIndex(SInt64(readCGMUnsigned(p.b, p.n, &p.at, s, int(std::max<SInt64>(bits, 8)))), rgb);
        }
        // This break also ends the loop once the element's data is used up: the reader then
        // returns 0 without moving p.at, so neither x nor p.at would advance again.
        if (run <= 0) break;  // no cells: the row ends here
        // A run longer than the rest of the row is cut at nx and does not carry over into the next
        // one.
        const SInt64 end = std::min(nx, x + run);
        for (; x < end; ++x) {
          UInt8* out = row + 4 * x;
          out[0] = 0, out[1] = rgb[0], out[2] = rgb[1], out[3] = rgb[2];
        }
      }
    }
  }
  // Row 0 of the cells lies at P, column 0 at P: turn the cells when the picture runs
  // the other way.
  const bool flipRows = P.y > Q.y, flipColumns = P.x > R.x;
  // Points are top-down, so P.y > Q.y means the first row belongs at the bottom. Swapping stops at
  // ny / 2: of 5 rows, 0 and 4 then 1 and 3 change places, and row 2 stays.
  if (flipRows)
    for (SInt64 r = 0; r < ny / 2; ++r)
      std::swap_ranges(pixels + r * rowBytes, pixels + r * rowBytes + 4 * nx, pixels + (ny - 1 - r) * rowBytes);
  if (flipColumns)
    for (SInt64 r = 0; r < ny; ++r)
      for (SInt64 x = 0; x < nx / 2; ++x)
        std::swap_ranges(pixels + r * rowBytes + 4 * x, pixels + r * rowBytes + 4 * x + 4,
                         pixels + r * rowBytes + 4 * (nx - 1 - x));
  const double left = std::min(P.x, R.x), top = std::min(P.y, Q.y);
  const double w = std::abs(R.x - P.x), h = std::abs(Q.y - P.y);
  // Cell arrays narrower or lower than one pixel are dropped.
  if (w < 1 || h < 1) return;
  // Cells stay crisp blocks.
  CGContextSaveGState(p.c);
  // The saved state confines this setting to the cells, so later drawing keeps its own
  // interpolation.
  CGContextSetInterpolationQuality(p.c, kCGInterpolationNone);
  drawContextScaledLinear(cells.get(), p.c, false, 0, false, CGRect{{left, p.height - top - h}, {w, h}});
  CGContextRestoreGState(p.c);
}

// Takes top-down points and draws nothing for fewer than two. Colours and line width must be set
// on the context before the call.
void strokePath(Pass& p, const std::vector<CGPoint>& pts, bool close, bool fill, bool stroke) {
  if (pts.size() < 2) return;
  const auto path = [&] {
    CGContextBeginPath(p.c);
    const CGPoint a = p.bottomUp(pts[0]);
    CGContextMoveToPoint(p.c, a.x, a.y);
    for (std::size_t i = 1; i < pts.size(); ++i) {
      const CGPoint b = p.bottomUp(pts[i]);
      CGContextAddLineToPoint(p.c, b.x, b.y);
    }
    if (close) CGContextClosePath(p.c);
  };
  // Filling consumes the context's current path, so it is built afresh for the stroke. The stroke
  // comes second to keep the edge visible on top of the fill.
  if (fill) {
    path();
    CGContextFillPath(p.c);
  }
  if (stroke) {
    path();
    CGContextStrokePath(p.c);
  }
}

}  // namespace

// Needs a state that scanCGMExtent has completed, because offset, scale, image size and precisions
// come from it. Elements of classes 1 and 3 are not decoded again, so the values the extent pass
// ended with hold from the first element on. Attributes and the colour table start over and change
// as their elements are met, so drawing order follows the stream.
void renderCGMElements(const UInt8* bytes, SInt64 length, CGMDecoderState& s, ProgressReporter* progress,
                       CGContextRef context, ODDocumentData*) {
  assignRGBColor8(&s.textColour, 0, 0, 0);
  s.interiorStyle = 1, s.edgeVisibility = 0, s.characterHeight = 12;
  s.textAlignment[0] = s.textAlignment[1] = 0;
  s.textAngle = 0;
  s.colourTable.clear();
  s.ignored.clear();
  Pass p{bytes, length, 0, s, context, double(s.imageHeight)};
  CGContextSetLineWidth(context, 1);
  SInt32 reported = -1;
  // A header needs two bytes. A case may leave parameters unread, because skipCGMElement finds the
  // next element from the start of this one.
  while (p.at + 2 <= length) {
    readCGMElementHeader(bytes, length, &p.at, s);
    const UInt16 c = s.elementClass, id = s.elementId;
    bool end = false;
    const int vdcBits = cgmVDCBits(s);
    switch (c) {
      case 0:
        end = id == 2;
        break;
      case 2:
        if (id == 5) {
          s.edgeWidthMode = p.u16();
        } else if (id == 7) {
          const RGBColor bg = readCGMColour(p);
          setFillAndStrokeRGBColor(context, bg);
          // This covers the whole picture, including whatever was drawn before the element.
          fillFlippedRect(context, TopDownRect{0, 0, s.imageWidth, s.imageHeight}, p.height);
        } else if (id == 0 || id > 7) {
          noteIgnoredCGMElement(s);
        }
        break;
      case 3:
        if (id == 0 || id == 3 || id > 6) noteIgnoredCGMElement(s);
        break;
      case 4:
        switch (id) {
          case 1:
          case 2:
          case 7: {
            // Below 8 bits the bytes per coordinate would be 0 and the next division would fail,
            // so the drawing ends here.
            if (vdcBits < 8) {
              end = true;
              break;
            }
            // Two coordinates make a point: 20 bytes at 16 bits give 5 points. An incomplete
            // remainder is dropped.
            const SInt64 count = s.totalLength / (vdcBits / 8) / 2;
            std::vector<CGPoint> pts;
            for (SInt64 i = 0; i < count && p.at < length; ++i) pts.push_back(p.point());
            if (id == 1) {
              setColour(context, s.lineColour, false);
              strokePath(p, pts, false, false, true);
            } else if (id == 2) {
              setColour(context, s.lineColour, false);
              // Points are taken in pairs, each a separate line; an odd last point is left out.
              for (std::size_t i = 0; i + 1 < pts.size(); i += 2)
                strokeFlippedLine(context, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, p.height);
            } else {
              setColour(context, s.fillColour, true);
              setColour(context, s.edgeColour, false);
              strokePath(p, pts, true, s.interiorStyle == 1, s.edgeVisibility == 1);
            }
            break;
          }
          case 4:
          case 5: {
            // Kind 5 carries two more coordinate values ahead of its point. They are not used, but
            // must be read to bring the cursor to the point.
            if (id == 5) {
              readCGMVDCValue(bytes, length, &p.at, s);
              readCGMVDCValue(bytes, length, &p.at, s);
            }
            const CGPoint at = p.point();
            // The value between point and string is unused too; its width differs between the two
            // kinds, and a wrong width would shift the string's count byte.
            if (id == 4) p.integer();
            else p.u16();
            drawCGMText(p, at, readCGMString(p));
            break;
          }
          case 9: {
            // The points come from separate declarators, which run left to right. As arguments of
            // one call their order would be unspecified and the corners could be mixed up.
            const CGPoint P = p.point(), Q = p.point(), R = p.point();
            const SInt64 nx = p.integer(), ny = p.integer(), local = p.integer();
            const UInt16 mode = p.u16();
            drawCGMCellArray(p, P, Q, R, nx, ny, local, mode);
            break;
          }
          case 10:
            break;
          case 11: {
            const CGPoint a = p.point(), b = p.point();
            // The corners may come in any order: the smaller coordinates give the top left, the
            // distances the size.
            const TopDownRect r{SInt64(std::min(a.x, b.x)), SInt64(std::min(a.y, b.y)), SInt64(std::abs(b.x - a.x)),
                                SInt64(std::abs(b.y - a.y))};
            if (s.interiorStyle == 1) {
              setColour(context, s.fillColour, true);
              fillFlippedRect(context, r, p.height);
            }
            if (s.edgeVisibility == 1) {
              setColour(context, s.edgeColour, false);
              strokeFlippedRect(context, r, p.height);
            }
            break;
          }
          case 12: {
            const CGPoint centre = p.point();
            // A radius is a length, so it is scaled but not offset, and a negative one counts as
            // positive. Centre (50, 40) with radius 10 gives the box at (40, 30), 20 by 20.
            const double radius = std::round(std::abs(readCGMVDCValue(bytes, length, &p.at, s)) * s.scale);
            const TopDownRect r{SInt64(centre.x - radius), SInt64(centre.y - radius), SInt64(2 * radius),
                                SInt64(2 * radius)};
            if (s.interiorStyle == 1) {
              setColour(context, s.fillColour, true);
              fillFlippedEllipse(context, r, p.height);
            }
            if (s.edgeVisibility == 1) {
              setColour(context, s.edgeColour, false);
              strokeFlippedEllipse(context, r, p.height);
            }
            break;
          }
          default:
            noteIgnoredCGMElement(s);
            break;
        }
        break;
      case 5:
        switch (id) {
          case 4: s.lineColour = readCGMColour(p); break;
          case 8: s.markerColour = readCGMColour(p); break;
          case 14: s.textColour = readCGMColour(p); break;
          case 15:
            // At 16-bit integers a height of 4 bytes can't be a single integer, so it is read as a
            // real. Either way it is stored in pixels, ready for drawCGMText.
            if (s.integerPrecision == 16 && s.totalLength == 4)
              s.characterHeight = readCGMReal(bytes, length, &p.at, s, s.realPrecision) * s.scale;
            else
              s.characterHeight = double(p.integer()) * s.scale;
            break;
          case 18: s.textAlignment[0] = p.u16(), s.textAlignment[1] = p.u16(); break;
          case 22: s.interiorStyle = SInt32(p.integer()); break;
          case 23: s.fillColour = readCGMColour(p); break;
          case 29: s.edgeColour = readCGMColour(p); break;
          case 30: s.edgeVisibility = SInt32(p.integer()); break;
          case 34: {
            const SInt64 start = std::max<SInt64>(readCGMSignedInteger(bytes, length, &p.at, s, s.colourIndexPrecision), 0);
            // Less than one byte per component would make the entry size 0 and the division below
            // impossible.
            if (s.colourPrecision < 8) break;
            const SInt64 each = 3 * (s.colourPrecision / 8);
            SInt64 count = (s.totalLength - s.colourIndexPrecision / 8) / each;
            // totalLength includes padding, which the division drops: a 1-byte index and 4 colours
            // of 3 bytes take 13 bytes, counted as 14, and (14 - 1) / 3 is 4. The upper bound
            // keeps a false length from buying a table larger than the remaining file could fill.
            count = std::clamp<SInt64>(count, 0, std::max<SInt64>(length - p.at, 0) / each);
            // Indices are of the colour index precision; a table never grows past it.
            const SInt64 limit = SInt64(1) << std::min<int>(s.colourIndexPrecision, 24);
            if (start >= limit) break;
            count = std::min(count, limit - start);
            // The table only grows, so a later element can replace part of it. Entries skipped by
            // a higher start index are zero, hence black, not the grey of an index outside the
            // table.
            if (SInt64(s.colourTable.size()) < (start + count) * 3) s.colourTable.resize(std::size_t(start + count) * 3);
            for (SInt64 i = 0; i < count; ++i) {
              UInt8 rgb[3];
              readCGMDirectColour(bytes, length, &p.at, s, rgb);
              std::copy_n(rgb, 3, s.colourTable.begin() + (start + i) * 3);
            }
            break;
          }
          default:
            noteIgnoredCGMElement(s);
            break;
        }
        break;
      default:
        break;
    }
    skipCGMElement(bytes, length, &p.at, s);
    if (progress && length > 0) {
      const SInt32 percent = SInt32(std::min<SInt64>(p.at, length) * 100 / length);
      // Only a rise is reported, at most once per percent. Starting from -1 lets 0 through, and
      // the position is held to the length because a cut-off element can end beyond it.
      if (percent > reported) {
        reported = percent;
        reportProgressValue(progress, percent);
      }
    }
    if (end) break;
  }
  if (!s.ignored.empty()) {
    // One line such as "5/11 + 4/3" is added to the comment, after a carriage return if there is
    // text already. readCGMImage passes it on to the document.
    std::string line = getGeneralLabel(474);
    if (line.empty()) line = "Ignored Opcodes:";
    for (std::size_t i = 0; i < s.ignored.size(); ++i) {
      if (i) line += " + ";
      line += std::to_string(s.ignored[i] >> 8) + "/" + std::to_string(s.ignored[i] & 0xFF);
    }
    s.comment += (s.comment.empty() ? "" : "\r") + line;
  }
}

}  // namespace od
