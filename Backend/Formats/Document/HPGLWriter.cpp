/*
 * Turns a bitmap into HPGL text by drawing each horizontal run of equal pixels as one filled
 * rectangle. Both public functions go through produceHPGLPlot, which reads pixels with a RowReader
 * fitted to the bitmap's layout and hands its text to a flush callback in parts. formatHPGLPlot
 * joins the parts in memory, while writeHPGLImage writes them to a newly opened file fork. The
 * callback must empty the buffer it is given, because the producer goes on appending to the same
 * string.
 */
#include "Backend/Formats/Document/HPGLWriter.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <new>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

void writeHPGLPenColour(std::string& out, SInt64 pen, int red, int green, int blue) {
  // No separator follows the last number; the letters of the next mnemonic end it.
  out += "PC" + std::to_string(pen) + "," + std::to_string(red) + "," + std::to_string(green) + "," +
         std::to_string(blue);
}
void writeHPGLSelectPen(std::string& out, SInt64 pen) { out += "SP" + std::to_string(pen); }
void writeHPGLPlotAbsolute(std::string& out, SInt64 x, SInt64 y) {
  out += "PA" + std::to_string(x) + "," + std::to_string(y);
}
// The rectangle spans from the current pen position to this opposite corner, so a PA has to come
// first.
void writeHPGLFillRectangle(std::string& out, SInt64 x, SInt64 y) {
  out += "RA" + std::to_string(x) + "," + std::to_string(y);
}

/// Reads pixel x of a row as one value of the depth (32 bits: 0xRRGGBB; 16 bits: the
/// 5-5-5 value).
struct RowReader {
  int depth;
  bool little;
  int redAt, greenAt, blueAt;  // byte offsets in a 32-bit pixel
  UInt32 operator()(const UInt8* row, SInt64 x) const {
    switch (depth) {
      case 1: case 2: case 4: case 8: {
        // The leftmost pixel sits in the highest bits. At depth 2, pixel 5 starts at bit 10, so
        // byte 1 is shifted right by 8 - 2 - 2 = 4 and masked with 3.
        const SInt64 bit = x * depth;
        return UInt32(row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
      }
      case 16: {
        const UInt8* p = row + 2 * x;
        // The top bit is masked off, so pixels differing only there join one run.
        return little ? UInt32(p[0] | p[1] << 8) & 0x7FFF : UInt32(p[0] << 8 | p[1]) & 0x7FFF;
      }
      default: {
        // The fourth byte is left out of the value, so alpha or padding cannot split a run.
        const UInt8* p = row + 4 * x;
        return UInt32(p[redAt] << 16 | p[greenAt] << 8 | p[blueAt]);
      }
    }
  }
};

RowReader rowReaderFor(CGContextRef bitmap, int depth) {
  const CGBitmapInfo info = CGBitmapContextGetBitmapInfo(bitmap);
  const CGImageAlphaInfo alpha = CGBitmapContextGetAlphaInfo(bitmap);
  const bool little = (info & kCGBitmapByteOrderMask) == kCGBitmapByteOrder16Little ||
                      (info & kCGBitmapByteOrderMask) == (2 << 12);  // 32-bit little
  const bool first = alpha == kCGImageAlphaFirst || alpha == kCGImageAlphaNoneSkipFirst ||
                     alpha == kCGImageAlphaPremultipliedFirst;
  RowReader r{depth, little, 1, 2, 3};
  if (depth == 32) {
    // Big-endian order: XRGB or RGBX; little-endian words reverse it.
    int offsets[3] = {first ? 1 : 0, first ? 2 : 1, first ? 3 : 2};
    // XRGB offsets 1, 2, 3 become 2, 1, 0, the places of red, green and blue in a byte-swapped
    // word.
    if (little) offsets[0] = 3 - offsets[0], offsets[1] = 3 - offsets[1], offsets[2] = 3 - offsets[2];
    r.redAt = offsets[0], r.greenAt = offsets[1], r.blueAt = offsets[2];
  }
  return r;
}

/// The plot, handed to flush whenever more than 10,000 bytes wait after a row and at the
/// end; false from flush ends the rows. False when a flush failed.
bool produceHPGLPlot(ODDocumentData* document, CGContextRef bitmap, SInt64 width, SInt64 height,
                     ProgressReporter* progress, bool* cancelled, const std::function<bool(std::string&)>& flush) {
  std::string out;
  // Set before the early returns, so the caller's flag is defined on every path.
  if (cancelled) *cancelled = false;
  if (!document || !bitmap) return false;
  const T_BildRecS* rec = document->bildPtr();
  const int depth = int(CGBitmapContextGetBitsPerPixel(bitmap));
  const auto* data = static_cast<const UInt8*>(CGBitmapContextGetData(bitmap));
  const SInt64 rowBytes = SInt64(CGBitmapContextGetBytesPerRow(bitmap));
  // The requested size is cut to the bitmap's own, which keeps pixel reads inside its rows.
  width = std::min<SInt64>(width, SInt64(CGBitmapContextGetWidth(bitmap)));
  height = std::min<SInt64>(height, SInt64(CGBitmapContextGetHeight(bitmap)));
  // Plotter units per pixel; a resolution of 0 would divide by zero and counts as 72.
  const double sx = 1016.0 / (rec->Xdpi > 0 ? rec->Xdpi : 72.0);
  const double sy = 1016.0 / (rec->Ydpi > 0 ? rec->Ydpi : 72.0);
  // Edges are rounded from the pixel index, not summed from a rounded width, so neighbouring
  // rectangles share an edge and errors do not add up. At 72 dpi, X(1) is 14 and X(9) is 127, not
  // 126.
  const auto X = [&](SInt64 x) { return SInt64(std::llround(double(x) * sx)); };
  // Plot coordinates grow upwards, so row 0 gets the largest y and the bottom edge lands on 0.
  const auto Y = [&](SInt64 y) { return SInt64(std::llround(double(height - y) * sy)); };
  switch (depth) {
    case 1: out += "PC1,0,0,0SP1"; break;
    case 2: out += "NP4"; break;
    case 4: out += "NP16"; break;
    case 8: out += "NP256"; break;
    default: break;
  }
  if (depth == 2 || depth == 4 || depth == 8)
    for (int i = 0; i < (1 << depth); ++i)
      writeHPGLPenColour(out, i + 1, rec->Palette[i].red >> 8, rec->Palette[i].green >> 8, rec->Palette[i].blue >> 8);
  const bool known = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16 || depth == 32;
  const RowReader pixel = rowReaderFor(bitmap, depth);
  UInt8 cancel = 0;
  // An unknown depth or a bitmap without data skips the rows, leaving only the closing text.
  for (SInt64 y = 0; known && data && y < height && !cancel; ++y) {
    const UInt8* row = data + y * rowBytes;
    for (SInt64 x = 0; x < width;) {
      const UInt32 v = pixel(row, x);
      SInt64 end = x + 1;
      while (end < width && pixel(row, end) == v) ++end;
      if (depth == 1) {
        // Zero bits are left as bare paper.
        if (v == 0) {
          x = end;
          continue;
        }
      } else if (depth <= 8) {
        writeHPGLSelectPen(out, SInt64(v) + 1);
      } else if (depth == 16) {
        // Spreads 5 bits over the full 8-bit range: 31 gives 248 + 7 = 255, and 16 gives 132.
        const auto widen = [](UInt32 c) { return int(c * 8 + c / 4); };
        writeHPGLPenColour(out, 1, widen(v >> 10 & 31), widen(v >> 5 & 31), widen(v & 31));
      } else {
        writeHPGLPenColour(out, 1, int(v >> 16), int(v >> 8 & 255), int(v & 255));
      }
      writeHPGLPlotAbsolute(out, X(x), Y(y));
      writeHPGLFillRectangle(out, X(end), Y(y + 1));
      x = end;
    }
    // Checked between rows only, so a part can exceed the limit by a whole row's text.
    if (out.size() > 10000 && !flush(out)) return false;
    if (progress) reportProgressStoreCancelByte(progress, SInt32((y + 1) * 100 / height), &cancel);
  }
  // Cancelling is no failure here: the plot is still closed with PG and flushed, and the caller
  // learns of it through this flag alone.
  if (cancelled) *cancelled = cancel != 0;
  out += "PG";
  return flush(out);
}

}  // namespace

std::string formatHPGLPlot(ODDocumentData* document, CGContextRef bitmap, SInt64 width, SInt64 height,
                           ProgressReporter* progress, bool* cancelled) {
  std::string all;
  // The result is ignored: a null document or bitmap yields an empty string, and a cancelled run
  // the rows made so far.
  produceHPGLPlot(document, bitmap, width, height, progress, cancelled, [&](std::string& part) {
    all += part;
    part.clear();
    return true;
  });
  return all;
}

bool writeHPGLImage(ODBContextManager* context, ODDocumentData* document, CGContextRef bitmap, SInt64 width,
                    SInt64 height, const std::string& name, const FSRef* folder, int reportMode,
                    ProgressReporter* progress, FSRef* written) {
  // Tested before the file is created, so bad arguments leave nothing on disk.
  if (!document || !bitmap) return false;
  FSIORefNum fork = 0;
  if (!createAndOpenSaveFile(context, name, FOUR_CHAR_CODE("ODLT"), FOUR_CHAR_CODE("HPGL"), &fork, false, folder,
                             reportMode, written))
    return false;
  bool cancelled = false, wrote = false;
  try {
    wrote = produceHPGLPlot(document, bitmap, width, height, progress, &cancelled, [&](std::string& part) {
      const bool ok = writeForkBytesReportingError(context, fork, UInt32(part.size()), part.data(), reportMode);
      part.clear();
      return ok;
    });
  } catch (const std::bad_alloc&) {
    // Running out of memory while building the text is caught here, so the fork still reaches the
    // abandon step below.
    reportFileError(context, memFullErr, name, reportMode);
  }
  if (!wrote) {
    FSAbandonFork(fork);  // the old file stays as it was
    return false;
  }
  // Closing can fail too, so success is decided only after it.
  const OSErr closed = FSCloseFork(fork);
  if (closed != noErr) {
    reportFileError(context, closed, name, reportMode);
    return false;
  }
  // A cancelled plot has been closed with its finished rows, yet the caller gets false.
  return !cancelled;
}

}  // namespace od
