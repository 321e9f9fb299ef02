/*
 * Reads and writes GEM IMG and XIMG pictures, whose scan lines are packed with solid, pattern and
 * literal runs. The reader checks the header, creates a world whose rows are made room for as data
 * arrives, and sends the lines down one of three paths: one plane, packed RGB triples, or separate
 * bit planes gathered into pixels. The paths share one line decoder, which moves a read position
 * through the file, so lines must be decoded strictly in file order. When data is damaged or runs
 * out, the rows reached so far are kept and the problem is reported, while a refused row or a
 * cancel makes the read fail. The writer builds the whole file in memory and writes it out at the
 * end.
 */
#include "Backend/Formats/Retro/GEMImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Backend/Formats/Retro/RetroSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

// Accepts a header only when its fields lie in range and its stated length fits the data, so
// callers may read up to 2 * words bytes without further checks. The limit of 779 words is the
// longest colour header: 11 words plus 3 for each of 256 palette entries.
bool isGEMImageHeader(const UInt8* b, SInt64 length) {
  if (length < 16) return false;
  const SInt64 words = retroBE16(b + 2), planes = retroBE16(b + 4);
  if (words < 8 || words > 779 || planes < 1 || planes > 24) return false;
  if (retroBE16(b + 12) == 0 || retroBE16(b + 14) == 0) return false;
  // A header of exactly 8 words is the plain form. Another length must carry the XIMG tag at byte
  // 16, hence the 20 bytes needed here.
  if (words != 8 && (length < 20 || !retroTag(b + 16, "XIMG"))) return false;
  return words * 2 <= length;
}

// Unpacks one line of count bytes and moves *at past what was consumed, also on failure. False
// with *damage set means a run that cannot be right; false with *damage untouched means the data
// ended first. Callers must clear *damage and the line beforehand, because bytes not reached keep
// their old contents. The line is never written past count.
bool decodeGEMLine(const UInt8* b, SInt64* at, SInt64 end, SInt64 pattern, UInt8* line, SInt64 count,
                   SInt64* replicate, const char** damage) {
  SInt64 p = *at, d = 0;
  const auto damaged = [&](const char* what) {
    if (damage) *damage = what;
    *at = p;
    return false;
  };
  while (d < count) {
    if (p >= end) break;
    const UInt8 op = b[p++];
    if (op == 0x80) {
      if (p >= end) break;
      const SInt64 n = b[p++];
      // The data's end is tested before the line's end, so a literal run that breaks both limits
      // counts as data running out, not as damage.
      if (p + n > end) break;
      if (n > count - d) return damaged("a run of literal bytes goes on past its line's end");
      std::memcpy(line + d, b + p, std::size_t(n));
      p += n, d += n;
    } else if (op != 0) {
      // The low seven bits are the length and the top bit picks the fill: 05 gives five bytes of
      // 00, 85 gives five bytes of FF.
      const SInt64 n = op & 0x7F;
      if (n > count - d) return damaged("a solid run goes on past its line's end");
      std::memset(line + d, (op & 0x80) ? 0xFF : 0x00, std::size_t(n));
      d += n;
    } else {
      if (p >= end) break;
      const SInt64 n = b[p++];
      if (n == 0) {
        // Vertical replication: 00 00 FF n, and only at a line's start.
        if (p + 2 > end) break;
        if (b[p] != 0xFF || d != 0) return damaged("a vertical replication is not one");
        // The count is only handed back; the loop then goes on to decode the line that is to be
        // repeated. It may be 0, which callers must treat as no repeat.
        if (replicate) *replicate = b[p + 1];
        p += 2;
        continue;
      }
      if (p + pattern > end) break;
      // n counts whole patterns, not bytes: with a pattern of 3, 00 04 10 20 30 fills 12 bytes.
      if (n * pattern > count - d) return damaged("a pattern run goes on past its line's end");
      for (SInt64 i = 0; i < n; ++i)
        for (SInt64 k = 0; k < pattern; ++k) line[d++] = b[p + k];
      p += pattern;
    }
  }
  *at = p;
  return d == count;
}

// The decoders below make room for each row as it arrives (codecWorldHoldRow) and end the
// world at the rows they reached, so that a header claiming 65,535 rows over a few bytes
// of data buys no more than those bytes reach.

namespace {

/// Row y of the world, made room for first; null (the world freed, the size refused) when
/// the data's budget cannot hold it.
UInt8* gemHeldRow(const CodecReadArgs& args, SInt64 y, SInt64 height) {
  // The world is looked up again after each hold, so no row pointer should be kept across a call
  // to this.
  if (!codecWorldHoldRow(args, y, height)) return nullptr;
  ODGWorld* w = args.document->bildPtr()->BildODGWorldPtr;
  return w->pixels + y * w->rowBytes;
}

/// Copies row y to the rows below it that a vertical replication repeats (n rows in all).
bool gemReplicateRow(const CodecReadArgs& args, SInt64 y, SInt64 n, SInt64 height) {
  // Holding the last repeated row makes room for those between as well. The caller must already
  // have cut n so that y + n stays within height.
  if (n > 1 && !codecWorldHoldRow(args, y + n - 1, height)) return false;
  ODGWorld* w = args.document->bildPtr()->BildODGWorldPtr;
  for (SInt64 k = 1; k < n; ++k)
    std::memcpy(w->pixels + (y + k) * w->rowBytes, w->pixels + y * w->rowBytes, std::size_t(w->rowBytes));
  return true;
}

/// The rows end early: a damage met in a line, or the data's end.
void reportGEMEnd(const CodecReadArgs& args, bool whole, const char* damage) {
  // Damage comes first because a damaged line also leaves whole false; without a message, whole
  // false means the data ran out.
  if (damage)
    reportDamagedImageData(args.context, args.fileName, damage, args.alertKind);
  else if (!whole)
    reportIncompleteImageData(args.fileName);
}

}  // namespace

// Decodes straight into the world's rows, which is why the row is held and cleared before its line
// is read. A line that fails still counts as a row, with its undecoded rest 0.
bool decodeGEMMonochrome(const CodecReadArgs& args, SInt64 at, SInt64 lineBytes, SInt64 height) {
  bool whole = true;
  const char* damage = nullptr;
  SInt64 y = 0;
  while (y < height && whole) {
    SInt64 rep = 0;
    UInt8* row = gemHeldRow(args, y, height);
    if (!row) return false;
    std::memset(row, 0, std::size_t(lineBytes));
    whole = decodeGEMLine(args.bytes, &at, args.length, 1, row, lineBytes, &rep, &damage);
    // A count of 0 or none becomes one row, and a repeat past the bottom is cut: with height 10, y
    // 8 and a count of 5, n is 2.
    const SInt64 n = std::min(std::max<SInt64>(rep, 1), height - y);
    if (!gemReplicateRow(args, y, n, height)) return false;
    y += n;
    if (codecRowCancelled(args, y, height)) return false;
  }
  codecEndWorldAtRow(args, y);
  reportGEMEnd(args, whole, damage);
  return true;
}

// Lines hold red, green and blue bytes in turn, so they go through a buffer and are spread into
// 32-bit pixels with byte 0 cleared.
bool decodeGEMTrueColor(const CodecReadArgs& args, SInt64 at, SInt64 width, SInt64 height) {
  // A line is padded to an even length: width 5 needs 15 bytes and takes 16. The padding must be
  // decoded too, or the next line would start one byte early.
  const SInt64 count = (3 * width + 1) & ~SInt64(1);
  std::vector<UInt8> line(static_cast<std::size_t>(count));
  bool whole = true;
  const char* damage = nullptr;
  SInt64 y = 0;
  while (y < height && whole) {
    SInt64 rep = 0;
    std::fill(line.begin(), line.end(), 0);
    whole = decodeGEMLine(args.bytes, &at, args.length, 3, line.data(), count, &rep, &damage);
    UInt8* row = gemHeldRow(args, y, height);
    if (!row) return false;
    for (SInt64 x = 0; x < width; ++x)
      row[4 * x] = 0, row[4 * x + 1] = line[std::size_t(3 * x)], row[4 * x + 2] = line[std::size_t(3 * x + 1)],
      row[4 * x + 3] = line[std::size_t(3 * x + 2)];
    const SInt64 n = std::min(std::max<SInt64>(rep, 1), height - y);
    if (!gemReplicateRow(args, y, n, height)) return false;
    y += n;
    if (codecRowCancelled(args, y, height)) return false;
  }
  codecEndWorldAtRow(args, y);
  reportGEMEnd(args, whole, damage);
  return true;
}

// Returns false without committing when the file is not of this kind, its depth is not handled,
// room is refused or the user cancels. A picture cut short by bad or missing data still returns
// true with the rows it has.
bool readGEMImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes) return false;
  const std::string ext = retroExtension(args.fileName);
  if (ext != "IMG" && ext != "GEM" && ext != "XIMG") return false;
  const UInt8* b = args.bytes;
  if (!isGEMImageHeader(b, args.length)) return false;
  const SInt64 words = retroBE16(b + 2), planes = retroBE16(b + 4), pattern = retroBE16(b + 6);
  const SInt64 pw = retroBE16(b + 8), ph = retroBE16(b + 10), width = retroBE16(b + 12), height = retroBE16(b + 14);
  const bool ximg = words != 8;
  // Plane counts without a pixel size of their own go into the next larger one: 3 into 4 bits, 5
  // to 7 into 8, 15 into 16, 24 into 32. Counts such as 12 stay as they are and are refused below.
  const SInt64 depth = planes == 3 ? 4 : (planes >= 5 && planes <= 7) ? 8 : planes == 15 ? 16 : planes == 24 ? 32 : planes;
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16 && depth != 32) return false;
  T_BildRecS* rec = args.document->bildPtr();
  if (!codecCreateWorldForArrivingRows(args, width, height, depth)) return false;
  rec->BitsProPixel = depth;
  startLoadTiming(args.document);
  // The field is a pixel's size in thousandths of a millimetre, and an inch has 25400 of them: 85
  // gives about 299 dpi. A zero field leaves the record's value alone and avoids the division.
  if (pw > 0) rec->Xdpi = 25400.0 / double(pw);
  if (ph > 0) rec->Ydpi = 25400.0 / double(ph);
  setImageDimensions(args.document, width, height);
  for (RGBColor& c : rec->Palette) c = RGBColor{0, 0, 0};
  if (!ximg && planes <= 8) fillGrayPalette(rec->Palette, SInt32(depth), true);
  if (ximg && planes <= 8)
    for (SInt64 i = 0; i < (SInt64(1) << planes) && 22 + 6 * i + 6 <= std::min(args.length, 2 * words); ++i) {
      const UInt8* e = b + 22 + 6 * i;
      // Levels run from 0 to 1000: 200 becomes 51, 1000 becomes 255, and larger values are held at
      // 255.
      const auto level = [](UInt32 v) { return UInt8(std::clamp<long>(std::lround(double(v) * 0.255), 0, 255)); };
      assignRGBColor8(&rec->Palette[i], level(retroBE16(e)), level(retroBE16(e + 2)), level(retroBE16(e + 4)));
    }
  codecSetFormat(args.document, "IMG/XIMG", FOUR_CHAR_CODE("IMGg"));
  const SInt64 at = 2 * words, lineBytes = (width + 7) / 8;
  bool ok = true;
  if (depth == 1) {
    ok = decodeGEMMonochrome(args, at, lineBytes, height);
  } else if (depth == 32 && pattern == 3) {
    ok = decodeGEMTrueColor(args, at, width, height);
  } else {
    // One packed line for each plane, kept from row to row: a plane under repetition is not
    // decoded again but reused from here.
    std::vector<UInt8> lines(static_cast<std::size_t>(lineBytes * planes));
    std::vector<SInt64> repeat(static_cast<std::size_t>(planes), 0);
    SInt64 p = at;
    bool whole = true;
    const char* damage = nullptr;
    SInt64 y = 0;
    for (; y < height && whole; ++y) {
      SInt64 scanRepeat = 0;
      for (SInt64 i = 0; i < planes && whole; ++i) {
        // A replicated plane takes no bytes from the file for this row, so the read position must
        // stay where it is.
        if (repeat[std::size_t(i)] > 0) {
          --repeat[std::size_t(i)];
          continue;
        }
        SInt64 rep = 0;
        // Cleared only when the plane is about to be decoded, so that a line cut short ends in
        // zeros and not in the row above.
        std::fill(lines.begin() + i * lineBytes, lines.begin() + (i + 1) * lineBytes, 0);
        whole = decodeGEMLine(b, &p, args.length, pattern < 1 ? 1 : pattern, lines.data() + i * lineBytes, lineBytes,
                              &rep, &damage);
        if (rep > 0) scanRepeat = rep;
      }
      // A vertical replication stands before a scan line and repeats all its planes, in
      // plain files as in XIMG ones.
      if (scanRepeat > 0)
        for (SInt64 i = 0; i < planes; ++i) repeat[std::size_t(i)] = scanRepeat - 1;
      UInt8* row = gemHeldRow(args, y, height);
      if (!row) return false;
      // Pixels of 8 bits or fewer are ORed into their byte below, so the row has to start at zero.
      std::memset(row, 0, std::size_t(rec->BildODGWorldPtr->rowBytes));
      for (SInt64 x = 0; x < width; ++x) {
        const UInt8 bit = UInt8(0x80 >> (x & 7));
        UInt32 v = 0;
        // Plane i supplies bit i of the value, the first plane being the lowest. With 3 planes in
        // a 4-bit pixel the top bit stays 0.
        for (SInt64 i = 0; i < planes; ++i)
          if (lines[std::size_t(i * lineBytes + (x >> 3))] & bit) v |= 1u << i;
        if (depth <= 8) {
          const SInt64 perByte = 8 / depth;
          // The leftmost pixel takes the highest bits: at depth 4, x = 4 shifts by 4 and x = 5 by
          // 0, both in byte 2.
          row[x / perByte] |= UInt8(v << (8 - depth * (1 + x % perByte)));
        } else if (depth == 16) {
          // Planes 0 to 14 are RGB555 bits 14 down to 0.
          UInt32 c = 0;
          for (SInt64 i = 0; i < 15; ++i)
            if (v & (1u << i)) c |= 1u << (14 - i);
          row[2 * x] = UInt8(c >> 8), row[2 * x + 1] = UInt8(c);
        } else {
          UInt8 c[3] = {0, 0, 0};
          // Planes come in groups of eight for red, green and blue, highest bit first: plane 0 is
          // red's 0x80 and plane 8 is green's.
          for (SInt64 i = 0; i < 24; ++i)
            if (v & (1u << i)) c[i / 8] |= UInt8(0x80 >> (i % 8));
          row[4 * x] = 0, row[4 * x + 1] = c[0], row[4 * x + 2] = c[1], row[4 * x + 3] = c[2];
        }
      }
      if (codecRowCancelled(args, y + 1, height)) return false;
    }
    // y already counts the row in which decoding stopped, so that partly filled row is kept.
    codecEndWorldAtRow(args, y);
    reportGEMEnd(args, whole, damage);
  }
  if (!ok) return false;
  retroCommitWorld(args.document);
  stopLoadTiming(args.document);
  return true;
}

// The reverse of the plane gathering in the reader, with the same plane order. values holds one
// byte a pixel up to 8 planes, two bytes high first for 15, and otherwise four bytes with the
// first skipped. lines must have room for lineBytes * planes.
void pixelsToGEMPlanes(const UInt8* values, UInt8* lines, SInt64 lineBytes, SInt64 planes, SInt64 width) {
  std::memset(lines, 0, std::size_t(lineBytes * planes));
  for (SInt64 x = 0; x < width; ++x) {
    const UInt8 bit = UInt8(0x80 >> (x & 7));
    for (SInt64 i = 0; i < planes; ++i) {
      bool set;
      if (planes <= 8) set = (values[x] >> i) & 1;
      else if (planes == 15) set = ((UInt32(values[2 * x]) << 8 | values[2 * x + 1]) >> (14 - i)) & 1;
      else set = (values[4 * x + 1 + i / 8] >> (7 - i % 8)) & 1;
      if (set) lines[i * lineBytes + (x >> 3)] |= bit;
    }
  }
}

// Appends one packed line that decodeGEMLine unpacks with the same pattern length. It never writes
// a vertical replication, so equal rows are stored again.
void encodeGEMLine(std::vector<UInt8>* out, const UInt8* line, SInt64 count, SInt64 pattern) {
  SInt64 d = 0;
  while (d < count) {
    const UInt8 v = line[d];
    // Solid runs have seven bits for their length, other runs a whole byte. 200 zero bytes become
    // 7F and 49, which is 127 and 73.
    const SInt64 cap = (v == 0x00 || v == 0xFF) ? 127 : 255;
    SInt64 run = 1;
    while (d + run < count && run < cap && line[d + run] == v) ++run;
    if (run >= 2 && v == 0x00) {
      out->push_back(UInt8(run));
    } else if (run >= 2 && v == 0xFF) {
      // run is at least 2 here, so this byte can't come out as 80, which would open a literal run.
      out->push_back(UInt8(0x80 + run));
    } else if (run >= 2 && pattern == 1) {
      // Pattern runs are written only for one-byte patterns; with a pattern of 3 the count would
      // stand for triples, so such repeats go out as literals.
      out->push_back(0x00);
      out->push_back(UInt8(run));
      out->push_back(v);
    } else {
      SInt64 len = 1;
      while (d + len < count && len < 255 && (d + len + 1 >= count || line[d + len] != line[d + len + 1])) ++len;
      out->push_back(0x80);
      out->push_back(UInt8(len));
      out->insert(out->end(), line + d, line + d + len);
      d += len;
      continue;
    }
    d += run;
  }
}

// Both sides must fit the header's 16-bit fields. 16-bit pictures are written as 15 planes and
// 32-bit ones as 24, or as RGB triples when the option is 2.
bool writeGEMImage(const CodecWriteArgs& args) {
  RetroSource src;
  if (!retroOpenSource(args, &src) || args.width > 65535 || args.height > 65535) return false;
  const SInt64 t = src.bits == 16 ? 15 : src.bits == 32 ? 24 : src.bits;
  const bool chunky = t == 24 && codecOptionInteger(args, "ODSaveOptionProcessIMG", 1) == 2;
  const T_BildRecS* rec = args.document ? args.document->bildPtr() : nullptr;
  const double xdpi = rec && rec->Xdpi > 0 ? rec->Xdpi : 72, ydpi = rec && rec->Ydpi > 0 ? rec->Ydpi : 72;
  RetroBytes f;
  const bool ximg = t >= 2 && t <= 8;
  putBE16(f, 1);
  // The header length in words tells the reader which form it has: 16 colours give 11 + 48 = 59,
  // while 1, 15 and 24 planes use the plain 8.
  putBE16(f, ximg ? UInt32(11 + 3 * (1 << t)) : 8);
  putBE16(f, UInt32(t));
  putBE16(f, chunky ? 3 : 1);
  // The inverse of the reader's resolution: 72 dpi is stored as 353.
  putBE16(f, UInt32(std::lround(25400.0 / xdpi)));
  putBE16(f, UInt32(std::lround(25400.0 / ydpi)));
  putBE16(f, UInt32(args.width));
  putBE16(f, UInt32(args.height));
  if (ximg) {
    putTag(f, "XIMG");
    putBE16(f, 0);
    for (SInt64 i = 0; i < (1 << t); ++i) {
      const RGBColor& c = src.palette[i];
      // Only the high byte of a colour counts, scaled to 0 to 1000: 51 is stored as 200, which
      // reads back as 51.
      for (UInt16 v : {c.red, c.green, c.blue}) putBE16(f, UInt32(std::lround((v >> 8) * 1000.0 / 255.0)));
    }
  }
  // A bilevel picture's set bits are its black pixels: a copy of the row is inverted
  // when entry 0 is black, and the document's image stays as it is.
  const bool invert = t == 1 && src.palette[0].red < 0x8000;
  const SInt64 lineBytes = (args.width + 7) / 8;
  std::vector<UInt8> values(static_cast<std::size_t>(args.width) * 4 + 4), lines(static_cast<std::size_t>(lineBytes * std::max<SInt64>(t, 1)));
  for (SInt64 y = 0; y < args.height; ++y) {
    const UInt8* row = src.pixels + y * src.rowBytes;
    if (t == 1) {
      std::fill(lines.begin(), lines.begin() + lineBytes, 0);
      for (SInt64 x = 0; x < args.width; ++x)
        if ((src.index(row, x) != 0) != invert) lines[std::size_t(x >> 3)] |= UInt8(0x80 >> (x & 7));
      encodeGEMLine(&f, lines.data(), lineBytes, 1);
    } else if (chunky) {
      std::vector<UInt8> rgb;
      for (SInt64 x = 0; x < args.width; ++x) rgb.insert(rgb.end(), row + 4 * x + 1, row + 4 * x + 4);
      // Pads to the same even length that decodeGEMTrueColor expects for this width.
      if (args.width & 1) rgb.push_back(0);
      encodeGEMLine(&f, rgb.data(), SInt64(rgb.size()), 3);
    } else {
      const UInt8* pixelValues = row;
      if (t <= 8) {
        for (SInt64 x = 0; x < args.width; ++x) values[std::size_t(x)] = src.index(row, x);
        pixelValues = values.data();
      }
      pixelsToGEMPlanes(pixelValues, lines.data(), lineBytes, t, args.width);
      // Planes follow one another within each scan line, lowest first, and are packed separately,
      // so no run crosses from one plane into the next.
      for (SInt64 i = 0; i < t; ++i) encodeGEMLine(&f, lines.data() + i * lineBytes, lineBytes, 1);
    }
    // A cancel returns before codecWriteFile is reached, so the partly built data is dropped.
    if (retroWriteCancelled(args, y, args.height)) return false;
  }
  return codecWriteFile(args, FOUR_CHAR_CODE("IMGg"), f.data(), SInt64(f.size()));
}

}  // namespace od
