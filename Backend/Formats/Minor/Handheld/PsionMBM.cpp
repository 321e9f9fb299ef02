/*
 * Turns a paint-data section into a picture and packs a picture into a file holding one section.
 * The two file readers check their wrapper and find a section offset; readMBMBitmap then checks
 * the header, opens the world, decodes it row by row and records the format. Its decoders draw on
 * one shared MBMRawBytes cursor, so bytes must be taken in order, and run state has to outlive a
 * row. Data that ends early still gives a picture, with a message. The writer packs the rows in
 * memory first, because the header needs the size of the coded data.
 */
#include "Backend/Formats/Minor/Handheld/PsionMBM.h"

#include <algorithm>
#include <cstring>

#include "Backend/Formats/Minor/Handheld/PalmDatabase.h"
#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Formats/Minor/Softimage.h"
#include "Backend/Formats/Retro/RetroSupport.h"
#include "Backend/Shared/Editing/BitmapFlips.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

constexpr UInt32 kMBMUID1 = 0x10000037, kMBMUID2 = 0x10000042;
constexpr SInt64 kMBMSectionBytes = 40;
constexpr SInt32 kMBMColourNote = 4;

/// Row bytes of the pixel data: padded to 4 bytes, 12 and 16 bits counted as 24 and
/// 24 bits as 32.
SInt64 mbmRowLength(SInt64 depth, SInt64 width) {
  return computeAlignedRowBytes(depth == 12 || depth == 16 ? 24 : depth, width);
}

/// Bytes of the data as they come, zeros past the end.
struct MBMRawBytes {
  const UInt8* b;
  SInt64 at, length;
  bool more() const { return at < length; }
  UInt8 next() { return at < length ? b[at++] : 0; }
  // Returns how many of the n bytes were real, so a result below n is how callers notice the end
  // of the data. With 3 bytes left and n = 8 it copies 3, writes 5 zeros and returns 3.
  SInt64 fill(UInt8* out, SInt64 n) {
    const SInt64 have = std::clamp<SInt64>(length - at, 0, n);
    if (have > 0) std::memcpy(out, b + at, std::size_t(have));
    if (have < n) std::memset(out + have, 0, std::size_t(n - have));
    at += have;
    return have;
  }
};

/// The byte run-length code decoded as a stream: a run may go on into the next row.
struct MBMByteRuns {
  MBMRawBytes* in;
  // Bytes the current run still owes. It is kept between calls of fill, together with repeat and
  // value, so a run cut off by the end of one row resumes at the start of the next.
  SInt64 pending = 0;
  bool repeat = false;
  UInt8 value = 0;
  SInt64 fill(UInt8* out, SInt64 n) {
    SInt64 k = 0;
    while (k < n) {
      if (pending > 0) {
        const SInt64 m = std::min(pending, n - k);
        if (repeat) {
          std::memset(out + k, value, std::size_t(m));
        } else {
          const SInt64 got = in->fill(out + k, m);
          if (got < m) return k + got;
        }
        k += m, pending -= m;
        continue;
      }
      if (!in->more()) break;
      const UInt8 c = in->next();
      repeat = c < 128;
      // Either kind gives 1 to 128 bytes: code 127 repeats 128 times, code 128 copies 256 − 128 =
      // 128. The count is never 0, so the loop moves on after each code.
      pending = repeat ? c + 1 : 256 - c;
      if (repeat) {
        if (!in->more()) break;
        value = in->next();
      }
    }
    if (k < n) std::memset(out + k, 0, std::size_t(n - k));
    return k;
  }
};

/// Units of a pixel run-length coding: the pixel (0, red, green, blue) and its count.
struct MBMPixelRuns {
  MBMRawBytes* in;
  SInt32 coding;
  SInt64 pending = 0;
  UInt8 pixel[4] = {};
  /// The next pixel; false when the data ended.
  bool next(UInt8* out) {
    // A new unit is read only once the last count is used up. Each branch asks for its whole unit
    // first; a cut one leaves cursor and count alone, so later calls return false too.
    if (pending == 0) {
      if (coding == 2) {
        if (in->length - in->at < 2) return false;
        const UInt8 low = in->next(), high = in->next();
        // The top four bits hold the count less one, the other twelve the colour. Times 17 spreads
        // 0 to 15 over 0 to 255: bytes 0x84 0x1C give two pixels of red 204, green 136 and blue
        // 68.
        pending = (high >> 4) + 1;
        pixel[1] = UInt8((high & 15) * 17), pixel[2] = UInt8((low >> 4) * 17), pixel[3] = UInt8((low & 15) * 17);
      } else if (coding == 3) {
        if (in->length - in->at < 3) return false;
        const UInt32 word = in->next();
        // The two colour bytes are read in separate statements because next() moves the cursor,
        // and the operands of | have no fixed order of evaluation.
        const UInt32 w = word | UInt32(in->next()) << 8;
        pending = SInt64(in->next()) + 1;
        pixel[1] = UInt8((w >> 8) & 0xF8), pixel[2] = UInt8((w >> 3) & 0xFC), pixel[3] = UInt8((w << 3) & 0xF8);
      } else {
        if (in->length - in->at < 4) return false;
        pending = SInt64(in->next()) + 1;
        // Here the count comes first, and the colour bytes follow as blue, green, red.
        pixel[3] = in->next(), pixel[2] = in->next(), pixel[1] = in->next();
      }
    }
    --pending;
    std::memcpy(out, pixel, 4);
    return true;
  }
};

/// Little-endian 5-6-5 as 0, red, green, blue (the top bits of each byte).
inline void putMBM565(UInt32 w, UInt8* o) {
  o[0] = 0, o[1] = UInt8((w >> 8) & 0xF8), o[2] = UInt8((w >> 3) & 0xFC), o[3] = UInt8((w << 3) & 0xF8);
}

}  // namespace

bool readMBMBitmap(const CodecReadArgs& args, SInt64 sectionOffset) {
  // Comparing with the length less the header also refuses data shorter than 40 bytes, as the
  // right side is then negative.
  if (!args.document || !args.bytes || sectionOffset < 0 || sectionOffset > args.length - kMBMSectionBytes)
    return false;
  const UInt8* h = args.bytes + sectionOffset;
  // The casts turn sizes of 2^31 and more negative, so the test for at least 1 refuses them too.
  const SInt64 width = SInt32(minorLE32(h + 8)), height = SInt32(minorLE32(h + 12));
  const SInt64 depth = minorLE32(h + 24), entries = minorLE32(h + 32);
  const UInt32 compression = minorLE32(h + 36);
  if (width < 1 || height < 1) return false;
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 12 && depth != 16 && depth != 24) return false;
  // The palette takes 3 bytes an entry; one that passes the end of the data has no
  // pixels behind it.
  const SInt64 paletteAt = sectionOffset + kMBMSectionBytes;
  if (entries > (args.length - paletteAt) / 3) return false;
  const SInt64 dataAt = paletteAt + 3 * entries;
  // Up to 8 bits the pixels stay palette indexes at their own depth; deeper ones are all decoded
  // to four bytes: 0, red, green, blue.
  const SInt64 worldBits = depth > 8 ? 32 : depth;
  ODGWorld* world = startMinorWorld(args, width, height, worldBits);
  if (!world) return false;
  T_BildRecS* rec = args.document->bildPtr();
  if (entries > 0) {
    // Only the first 256 entries are kept, while dataAt has already stepped over every entry the
    // header declares.
    for (SInt64 i = 0; i < std::min<SInt64>(entries, 256); ++i) {
      const UInt8* p = args.bytes + paletteAt + 3 * i;
      assignRGBColor8(&rec->Palette[i], p[0], p[1], p[2]);
    }
  } else if (depth <= 8) {
    fillGrayPalette(rec->Palette, SInt32(depth), false);
  }

  const SInt64 rowLength = mbmRowLength(depth, width);
  MBMRawBytes raw{args.bytes, dataAt, args.length};
  MBMByteRuns runs{&raw};
  // Any code other than 0 and 2 to 4 is taken as byte runs. Codes 2 to 4 at 8 bits or fewer set
  // neither flag, so those rows are read raw.
  const bool byteRuns = compression != 0 && compression != 2 && compression != 3 && compression != 4;
  const bool pixelRuns = depth > 8 && (compression == 2 || compression == 3 || compression == 4);
  const auto fill = [&](UInt8* out, SInt64 n) { return byteRuns ? runs.fill(out, n) : raw.fill(out, n); };
  MBMPixelRuns units{&raw, SInt32(compression)};
  // 12-bit byte-coded pixels are one stream of nibbles, three a pixel.
  UInt8 nibbleByte = 0;
  bool haveLow = false;
  // Hands out the high half of a byte, then the low half. The state sits outside the row loop
  // because a row can end mid-byte: 5 pixels take 15 nibbles, so the next row starts with the low
  // half of the eighth byte.
  const auto nibble = [&]() -> UInt32 {
    if (haveLow) {
      haveLow = false;
      return nibbleByte & 15;
    }
    runs.fill(&nibbleByte, 1);
    haveLow = true;
    return nibbleByte >> 4;
  };
  std::vector<UInt8> row(std::size_t(std::max<SInt64>(rowLength, 2 * width)));
  // Pixels coded per row: the width rounded up to a multiple of 4 for coding 4, and to an even
  // number for codings 2 and 3. A width of 5 gives 8 or 6.
  const SInt64 unitRow = compression == 4 ? (width + 3) / 4 * 4 : (width + 1) / 2 * 2;
  // In the file the leftmost pixel sits in the lowest bits of its byte, while the world wants it
  // in the highest. At 8 bits a byte is one pixel, so no table is needed.
  const UInt8* flip = depth == 1 ? getPixelReversalTable(130) : depth == 2 ? getPixelReversalTable(129)
                                                              : depth == 4 ? getPixelReversalTable(128) : nullptr;
  bool shortData = false;
  for (SInt64 y = 0; y < height; ++y) {
    UInt8* out = world->pixels + y * world->rowBytes;
    if (depth <= 8) {
      // The row is decoded straight into the world, so world->rowBytes must be at least rowLength.
      if (fill(out, rowLength) < rowLength) shortData = true;
      if (flip)
        for (SInt64 i = 0; i < rowLength; ++i) out[i] = flip[out[i]];
      continue;
    }
    if (pixelRuns) {
      // Rows of whole units: the pixels beyond the width are dropped.
      UInt8 pixel[4];
      // The extra pixels have to be taken from the stream even though they are not stored;
      // otherwise the next row would start inside this row's padding.
      for (SInt64 x = 0; x < unitRow; ++x) {
        if (!units.next(pixel)) {
          std::memset(pixel, 0, 4);
          shortData = true;
        }
        if (x < width) std::memcpy(out + 4 * x, pixel, 4);
      }
      continue;
    }
    if (depth == 12 && byteRuns) {
      for (SInt64 x = 0; x < width; ++x) {
        out[4 * x] = 0;
        for (int c = 1; c <= 3; ++c) out[4 * x + c] = UInt8(nibble() * 17);
      }
      // The nibble reader ignores what fill returns, so missing data is noticed here: source used
      // up, no run pending, and rows still to come.
      if (!raw.more() && runs.pending == 0 && y + 1 < height) shortData = true;
      continue;
    }
    if (depth == 12 || depth == 16) {
      // Rows of 16-bit words without padding: 4-4-4 (0x0RGB) or 5-6-5, little-endian.
      if (fill(row.data(), 2 * width) < 2 * width) shortData = true;
      for (SInt64 x = 0; x < width; ++x) {
        const UInt32 w = row[std::size_t(2 * x)] | UInt32(row[std::size_t(2 * x + 1)]) << 8;
        UInt8* o = out + 4 * x;
        if (depth == 16) {
          putMBM565(w, o);
        } else {
          o[0] = 0, o[1] = UInt8(((w >> 8) & 15) * 17), o[2] = UInt8(((w >> 4) & 15) * 17), o[3] = UInt8((w & 15) * 17);
        }
      }
      continue;
    }
    // 24 bits: triples of red, green and blue at the start of each row.
    if (fill(row.data(), rowLength) < rowLength) shortData = true;
    for (SInt64 x = 0; x < width; ++x) {
      const UInt8* p = row.data() + 3 * x;
      out[4 * x] = 0, out[4 * x + 1] = p[0], out[4 * x + 2] = p[1], out[4 * x + 3] = p[2];
    }
  }
  finishMinorWorld(args, "PSION 5 (MBM)", FOUR_CHAR_CODE("MBM "));
  // Missing data is reported once, after the picture is complete, and the read still counts as a
  // success.
  if (shortData) reportIncompleteImageData(args.fileName);
  return true;
}

bool readMBMFile(const CodecReadArgs& args) {
  const UInt8* b = args.bytes;
  if (!args.document || !b || args.length < 20 || minorLE32(b) != kMBMUID1) return false;
  const UInt32 uid2 = minorLE32(b + 4), uid3 = minorLE32(b + 8);
  const SInt64 trailer = minorLE32(b + 16);
  // The trailer must lie behind the 20 header bytes and leave room for its own 4-byte count;
  // otherwise the count is 0 and the file is declined.
  SInt64 count = trailer >= 20 && trailer < args.length - 4 ? SInt64(minorLE32(b + trailer)) : 0;
  const bool standard = uid2 == kMBMUID2 && uid3 == 0;
  // Other second or third UIDs are accepted only with the MBM extension, since the first UID alone
  // is then the evidence.
  if (count < 1 || (!standard && minorExtension(args) != "MBM")) return false;
  // Only the offsets the file holds can be read.
  count = std::min(count, (args.length - trailer - 4) / 4);
  if (count < 1) return false;
  const SInt32 n = SInt32(std::min<SInt64>(count, 0x7FFFFFFF));
  const SInt32 index = chooseSubImage(args, n);
  // The offset is passed on unchecked, as readMBMBitmap tests it against the length.
  return readMBMBitmap(args, minorLE32(b + trailer + 4 + 4 * SInt64(index)));
}

bool readPsionSketch(const CodecReadArgs& args) {
  const UInt8* b = args.bytes;
  if (!b || args.length < 38) return false;
  if (minorBE32(b) != 0x37000010 || minorBE32(b + 4) != 0x6D000010 || minorBE32(b + 8) != 0x7D000010 ||
      minorBE32(b + 12) != 0x9CF90855)
    return false;
  if (!readMBMBitmap(args, 38)) return false;
  // Has to follow readMBMBitmap, which records the MBM name and type that this replaces.
  codecSetFormat(args.document, "Sketch", FOUR_CHAR_CODE("PIC "));
  return true;
}

// Works greedily: two or more equal bytes become a repeat, anything else a literal that runs to
// the next three equal bytes.
std::vector<UInt8> encodeMBMRuns(const UInt8* d, SInt64 count) {
  std::vector<UInt8> out;
  out.reserve(std::size_t(count + count / 127 + 2));
  SInt64 p = 0;
  while (p < count) {
    if (p == count - 1) {
      // A single last byte is a literal of one, 256 − 1 = 0xFF.
      out.insert(out.end(), {0xFF, d[p]});
      break;
    }
    SInt64 r = 1;
    while (p + r < count && r < 128 && d[p + r] == d[p]) ++r;
    if (r >= 2) {
      out.insert(out.end(), {UInt8(r - 1), d[p]});
      p += r;
      continue;
    }
    // A literal up to the next three equal bytes.
    SInt64 q = p + 1;
    while (q < count && q - p < 127 && !(q + 2 < count && d[q] == d[q + 1] && d[q] == d[q + 2])) ++q;
    const SInt64 literal = q - p;
    out.push_back(UInt8(256 - literal));
    out.insert(out.end(), d + p, d + q);
    p = q;
  }
  return out;
}

bool writeMBMFile(const CodecWriteArgs& args) {
  RetroSource s;
  if (!retroOpenSource(args, &s) || args.width > 0x7FFFFFFF || args.height > 0x7FFFFFFF) return false;
  const SInt64 width = args.width, height = args.height;
  const SInt64 u = s.bits;
  SInt64 v = u == 32 ? 24 : u;
  // A palette of greys is written as grey levels (the top bits of the level).
  const bool gray = u <= 8 && (s.gray || isGrayRampPalette(s.palette, SInt32(u), false) ||
                               isGrayRampPalette(s.palette, SInt32(u), true));
  bool colour = true;
  SInt64 entries = 0;
  if (v <= 8 && gray) {
    colour = false;
  } else if (v <= 8) {
    // Indexed colour of 1 or 2 bits is widened to the 4 bits the header then declares.
    if (v < 3) v = 4;
    // Widened pictures get all 16 entries, although their pixels use at most the first 4.
    entries = SInt64(1) << v;
  }
  // 16-bit rows are whole words without padding, as the reader takes them.
  const SInt64 rowLength = v == 16 ? 2 * width : computeAlignedRowBytes(v, width);
  SInt64 pixelBytes = 0;
  if (__builtin_mul_overflow(rowLength, height, &pixelBytes) || pixelBytes > 0x7FFFFFFFll) return false;
  if ((colour || v > 4) && args.context)
    showNumberedNote(*args.context, kMBMColourNote, args.targetName.empty() ? args.fileName : args.targetName,
                     SInt16(args.alertKind));

  // The zeros matter: pixels below 8 bits are put in with OR.
  std::vector<UInt8> pixels(std::size_t(pixelBytes), 0);
  std::vector<UInt8> expanded(u > 8 ? std::size_t(4 * width) : 0);
  const UInt8* flip = v == 1 ? getPixelReversalTable(130) : v == 2 ? getPixelReversalTable(129)
                                                          : v == 4 ? getPixelReversalTable(128) : nullptr;
  for (SInt64 y = 0; y < height; ++y) {
    UInt8* row = pixels.data() + y * rowLength;
    if (v <= 8) {
      const UInt8* source = s.pixels + y * s.rowBytes;
      // Counts the padding as pixels too, and those repeat the last real one. At 4 bits, a width
      // of 5 fills 4 bytes, so slots 5 to 7 copy pixel 4.
      const SInt64 slots = rowLength * 8 / v;
      for (SInt64 x = 0; x < slots; ++x) {
        const UInt8 index = s.index(source, std::min(x, width - 1));
        // Greys store the level instead of the index, which also puts a ramp running from white to
        // black right. At 2 bits a level of 0xAAAA becomes 2.
        const UInt8 value = gray ? UInt8(s.palette[index].red >> (16 - v)) : index;
        // Packs the leftmost pixel highest; the table below then turns each byte into the file's
        // order.
        row[x * v / 8] = UInt8(row[x * v / 8] | value << (8 - v - (x * v) % 8));
      }
      if (flip)
        for (SInt64 i = 0; i < rowLength; ++i) row[i] = flip[row[i]];
    } else {
      expandRowToRGB32(s, y, expanded.data());
      const SInt64 step = v / 8, slots = rowLength / step;
      for (SInt64 x = 0; x < slots; ++x) {
        const UInt8* p = expanded.data() + 4 * std::min(x, width - 1);
        UInt8* o = row + step * x;
        if (v == 16) {
          // Red on top, as the reader takes it.
          const UInt32 w = UInt32(p[1] >> 3) << 11 | UInt32(p[2] >> 2) << 5 | UInt32(p[3] >> 3);
          o[0] = UInt8(w), o[1] = UInt8(w >> 8);
        } else {
          o[0] = p[1], o[1] = p[2], o[2] = p[3];
        }
      }
    }
    if (retroWriteCancelled(args, y, height)) return false;
  }
  const bool runs = codecOptionInteger(args, "ODSaveOptionMBNCompressionRLE", 0) != 1;
  std::vector<UInt8> coded;
  // All rows are coded as one stream, so a run may cross a row end, as the reader allows.
  if (runs) coded = encodeMBMRuns(pixels.data(), pixelBytes);
  const std::vector<UInt8>& data = runs ? coded : pixels;
  const SInt64 section = SInt64(data.size()) + kMBMSectionBytes + 3 * entries;
  if (section > 0x7FFFFFFFll) return false;
  RetroBytes file;
  file.reserve(std::size_t(28 + section));
  const auto le = [&](UInt32 w) {
    for (int i = 0; i < 4; ++i) file.push_back(UInt8(w >> (8 * i)));
  };
  // The trailer comes before the bitmap here: offset 20 holds the count 1 and the section offset
  // 28, where the section's size and header begin.
  for (UInt32 w : {kMBMUID1, kMBMUID2, 0u, 0x47396439u, 20u, 1u, 28u, UInt32(section), 40u, UInt32(width), UInt32(height),
                   0u, 0u, UInt32(v), colour ? 1u : 0u, UInt32(entries), runs ? 1u : 0u})
    le(w);
  for (SInt64 i = 0; i < entries; ++i)
    file.insert(file.end(), {UInt8(s.palette[i].red >> 8), UInt8(s.palette[i].green >> 8), UInt8(s.palette[i].blue >> 8)});
  file.insert(file.end(), data.begin(), data.end());
  return codecWriteFile(args, FOUR_CHAR_CODE("MBM "), file.data(), SInt64(file.size()));
}

}  // namespace od
