/*
 * Unpacks and writes Atari monochrome, grey and 8-bit pictures. Each reader checks the tag or the
 * header's plausibility before it changes the document, then either unpacks into a buffer of its
 * own for retroCommitRows or fills the document's world directly and calls retroCommitWorld. Pixel
 * data that end too early are reported, but the rows read so far still become the picture. The
 * writers reduce the image to black and white or grey, assemble the whole file in memory and hand
 * it to codecWriteFile in one call.
 */
#include "Backend/Formats/Retro/AtariPacked.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "Backend/Formats/Codec/MonochromeRows.h"
#include "Backend/Formats/Retro/RetroSupport.h"
#include "Backend/Shared/ImageOps/ColourDepth.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

// 640 × 400 pixels at one bit each: 400 lines of 80 bytes.
constexpr SInt64 kSTADBytes = 32000;

/// The monochrome rows of the image at a size (a set bit is black), freed on scope exit.
struct MonoRows {
  // Stays null when no rows could be made, which the writers test before use. The destructor frees
  // it, so the object must not be copied.
  UInt8* rows = nullptr;
  SInt64 rowBytes = 0;
  MonoRows(CGContextRef image, SInt64 w, SInt64 h) { createMonochromeRows(image, w, h, &rows, &rowBytes); }
  ~MonoRows() { disposeMonochromeRows(&rows); }
};

}  // namespace

bool readSTADImage(const CodecReadArgs& args) {
  // Seven bytes are the tag and the three code bytes read below.
  if (!args.document || !args.bytes || args.length < 7) return false;
  const UInt8* b = args.bytes;
  const bool columns = retroTag(b, "pM86");
  if (!retroTag(b, "pM85") && !columns) return false;
  // The id byte and a count n stand for n + 1 pack bytes; the special byte, a value and n stand
  // for n + 1 of that value; any other byte is itself. With id 01 and pack 00, the pair 01 FF
  // gives 256 zero bytes.
  const UInt8 id = b[4], pack = b[5], special = b[6];
  // Both buffers start as zeros, so whatever the data do not reach shows as white.
  std::vector<UInt8> out(kSTADBytes), screen(kSTADBytes);
  SInt64 n = 0, at = 7;
  const auto put = [&](UInt8 v, SInt64 count) {
    // Stopping at the screen size cuts off a last run that is too long instead of writing past the
    // buffer.
    for (SInt64 i = 0; i < count && n < kSTADBytes; ++i) out[std::size_t(n++)] = v;
  };
  while (n < kSTADBytes && at < args.length) {
    const UInt8 c = b[at++];
    if (c == id) {
      if (at >= args.length) break;
      put(pack, SInt64(b[at++]) + 1);
    } else if (c == special) {
      // A code cut off by the end of the file ends the unpacking; the short count is then reported
      // below.
      if (at + 2 > args.length) break;
      put(b[at], SInt64(b[at + 1]) + 1);
      at += 2;
    } else {
      put(c, 1);
    }
  }
  if (n < kSTADBytes) reportIncompleteImageData(args.fileName);
  if (columns) {
    // Byte column 0 from line 0 to 399, then column 1, and so on.
    for (SInt64 i = 0; i < kSTADBytes; ++i) screen[std::size_t((i % 400) * 80 + i / 400)] = out[std::size_t(i)];
  } else {
    screen = out;
  }
  setBlackWhitePalette(true, args.document->bildPtr()->Palette);
  if (!retroCommitRows(args, screen.data(), 80, 640, 400, 1)) return false;
  codecSetFormat(args.document, "STAD", FOUR_CHAR_CODE("STAD"));
  return true;
}

bool writeSTADImage(const CodecWriteArgs& args) {
  if (!args.image) return false;
  showNumberedNote(*args.context, 6, args.fileName, SInt16(args.alertKind));
  MonoRows mono(args.image, 640, 400);
  // The loops below walk the rows as one block of 32000 bytes, which holds only if there is no
  // padding between lines.
  if (!mono.rows || mono.rowBytes != 80) return false;
  const UInt8* s = mono.rows;
  std::array<SInt64, 256> counts{};
  for (SInt64 i = 0; i < kSTADBytes; ++i) ++counts[s[i]];
  // The pack byte is the most frequent value, the ID and special bytes the least
  // frequent others (the lowest value among equals).
  int pack = 0;
  for (int v = 1; v < 256; ++v)
    if (counts[std::size_t(v)] > counts[std::size_t(pack)]) pack = v;
  // Finds the least frequent value other than a and b2; passing -1 excludes nothing. With at most
  // two of 256 values excluded, one is always found, and the three codes are distinct, as the
  // reader needs to tell them apart.
  const auto rarest = [&](int a, int b2) {
    int best = -1;
    for (int v = 0; v < 256; ++v)
      if (v != a && v != b2 && (best < 0 || counts[std::size_t(v)] < counts[std::size_t(best)])) best = v;
    return best;
  };
  const int id = rarest(pack, -1), special = rarest(pack, id);
  RetroBytes f;
  // The writer stores the screen line by line, so it uses the row tag and not "pM86".
  putTag(f, "pM85");
  f.push_back(UInt8(id));
  f.push_back(UInt8(pack));
  f.push_back(UInt8(special));
  // Runs may cross line ends, as the reader sees one stream of bytes. They stop at 256 because the
  // count byte holds the length less one.
  for (SInt64 x = 0; x < kSTADBytes;) {
    const UInt8 v = s[x];
    SInt64 u = 1;
    while (x + u < kSTADBytes && u < 256 && s[x + u] == v) ++u;
    if (u >= 2 && v == pack) {
      f.push_back(UInt8(id));
      f.push_back(UInt8(u - 1));
      x += u;
    } else if (v == id || v == special || u > 2) {
      // A byte equal to one of the two codes must be escaped even when it stands alone: with
      // special 02, a single 01 is written as 02 01 00. Other values take this form from three in
      // a row, where it costs no more than literals.
      f.push_back(UInt8(special));
      f.push_back(v);
      f.push_back(UInt8(u - 1));
      x += u;
    } else {
      // A pair of ordinary bytes leaves here one at a time, as the three-byte code would be
      // longer. A lone pack byte may also go out as it is, since the reader gives it no special
      // meaning.
      f.push_back(v);
      x += 1;
    }
  }
  return codecWriteFile(args, FOUR_CHAR_CODE("STAD"), f.data(), SInt64(f.size()));
}

bool readISSImage(const CodecReadArgs& args) {
  // The header takes 512 bytes, so this length check covers every field read below.
  if (!args.document || !args.bytes || args.length < 512 || !retroTag(args.bytes, "3KCBIMSP")) return false;
  const UInt8* b = args.bytes;
  const SInt64 kind = retroBE16(b + 10);
  if (kind != 1 && kind != 2) return false;
  // The file gives the row length in units of four bytes: 13 grey pixels need 4 units, or 16
  // bytes.
  const SInt64 rowLength = 4 * SInt64(retroBE32(b + 14)), height = retroBE32(b + 18), width = retroBE32(b + 22);
  const SInt64 bits = kind == 1 ? 1 : 8;
  if (width < 1 || height < 1 || rowLength < (width * bits + 7) / 8) return false;
  if (!codecCreateWorld(args, width, height, bits)) return false;
  T_BildRecS* rec = args.document->bildPtr();
  setImageDimensions(args.document, width, height);
  rec->BitsProPixel = bits;
  startLoadTiming(args.document);
  // Grey 0 is white in this format; the reversed palette accounts for that, so the rows can be
  // copied unchanged.
  fillGrayPalette(rec->Palette, SInt32(bits), true);
  ODGWorld* w = rec->BildODGWorldPtr;
  // File and world may pad their rows differently; the smaller size neither overruns the world's
  // row nor reads into the next row of the file.
  const SInt64 copy = std::min(w->rowBytes, rowLength);
  SInt64 y = 0;
  for (; y < height; ++y) {
    const SInt64 at = 512 + y * rowLength;
    // Tests the bytes copied, not the full row length, so a last row without all its padding is
    // still accepted.
    if (at + copy > args.length) break;
    std::memcpy(w->pixels + y * w->rowBytes, b + at, std::size_t(copy));
  }
  if (y < height) reportIncompleteImageData(args.fileName);
  retroCommitWorld(args.document);
  codecSetFormat(args.document, "ISS", FOUR_CHAR_CODE("ISS "));
  stopLoadTiming(args.document);
  return true;
}

bool writeISSImage(const CodecWriteArgs& args) {
  RetroSource src;
  if (!retroOpenSource(args, &src)) return false;
  if (!src.gray) showNumberedNote(*args.context, 10, args.fileName, SInt16(args.alertKind));
  const T_BildRecS* rec = args.document ? args.document->bildPtr() : nullptr;
  const bool mono = src.bits == 1;
  // Rows are rounded up to a multiple of four bytes: 9 bilevel pixels take 2 bytes and are stored
  // in 4, 13 grey ones are stored in 16.
  const SInt64 rowLength = mono ? ((args.width + 7) / 8 + 3) / 4 * 4 : (args.width + 3) / 4 * 4;
  RetroBytes f;
  putTag(f, "3KCBIMSP");
  putBE16(f, 100);
  putBE16(f, mono ? 1 : 2);
  putBE16(f, 1);
  putBE32(f, UInt32(rowLength / 4));
  putBE32(f, UInt32(args.height));
  putBE32(f, UInt32(args.width));
  putBE32(f, 1);
  putBE16(f, rec ? UInt32(std::lround(rec->Xdpi)) : 72);
  putBE16(f, rec ? UInt32(std::lround(rec->Ydpi)) : 72);
  // Fills the header up to byte 512, where the reader expects the first row.
  f.resize(512, 0);
  // A set bit is black (the format's grey 0 is white): a black-first bilevel image is
  // written inverted.
  const bool invertMono = mono && src.palette[0].red < 0x8000;
  std::vector<UInt8> row(static_cast<std::size_t>(rowLength) + 4, 0);
  for (SInt64 y = 0; y < args.height; ++y) {
    const UInt8* in = src.pixels + y * src.rowBytes;
    // The bilevel branch only sets bits, so without this the black pixels of earlier rows would
    // remain.
    std::fill(row.begin(), row.end(), 0);
    if (mono) {
      for (SInt64 x = 0; x < args.width; ++x)
        if ((src.index(in, x) != 0) != invertMono) row[std::size_t(x >> 3)] |= UInt8(0x80 >> (x & 7));
    } else {
      for (SInt64 x = 0; x < args.width; ++x) {
        UInt8 g;
        if (src.bits <= 8) {
          const RGBColor& c = src.palette[src.index(in, x)];
          // The weights add up to 100, so the result stays within 0 to 255 and a pixel with equal
          // components keeps its value.
          g = UInt8(((c.red >> 8) * 30 + (c.green >> 8) * 59 + (c.blue >> 8) * 11) / 100);
        } else if (src.bits == 16) {
          const UInt32 v = UInt32(in[2 * x]) << 8 | in[2 * x + 1];
          // Widens 5 bits to 8 by repeating the top bits: 31 becomes 248 + 7 = 255, so full white
          // stays full.
          const auto e = [](UInt32 c) { return (c * 8) + (c >> 2); };
          g = UInt8((e((v >> 10) & 31) * 30 + e((v >> 5) & 31) * 59 + e(v & 31) * 11) / 100);
        } else {
          convertRowToGray8(in + 4 * x, 1, 32, &g);
        }
        // Turned round because 0 is white in the file; the reader's reversed palette undoes it.
        row[std::size_t(x)] = UInt8(255 - g);
      }
    }
    f.insert(f.end(), row.begin(), row.begin() + rowLength);
  }
  return codecWriteFile(args, FOUR_CHAR_CODE("ISS "), f.data(), SInt64(f.size()));
}

bool readBLDImage(const CodecReadArgs& args, bool forced) {
  if (!args.document || !args.bytes || args.length < 4) return false;
  const SInt64 first = SInt16(retroBE16(args.bytes)), second = SInt16(retroBE16(args.bytes + 2));
  const bool packed = first < 0;
  // Both words hold the size less one, and a negative first word marks packed data: -69 and 19
  // mean 70 × 20 pixels, packed, in rows of 9 bytes.
  const SInt64 width = std::abs(first) + 1, height = second + 1, rowBytes = (width + 7) / 8;
  if (packed) {
    if (-first < 8 || -first > 7678 || second < 8 || second > 7678) return false;
  } else if (second < 0 || args.length != 4 + height * rowBytes) {
    // The format has no tag, so a plain file is recognised by its exact length: 9 × 2 pixels need
    // 4 + 2 × 2 = 8 bytes.
    return false;
  }
  if (!forced && retroExtension(args.fileName) != "BLD") return false;
  const SInt64 total = height * rowBytes;
  // Checked before the buffer is allocated, since a few packed bytes can claim up to 7679 × 7679
  // pixels, over 7 million bytes.
  if (!layerFitsDataBudget(width, height, 1, args.length)) {
    reportPictureSizeRefused(args.context, args.fileName, width, height, args.alertKind);
    return false;
  }
  std::vector<UInt8> rows(static_cast<std::size_t>(total), 0);
  SInt64 n = 0, at = 4;
  if (packed) {
    while (n < total && at < args.length) {
      const UInt8 v = args.bytes[at++];
      // Only 00 and FF are followed by a count; the pair 00 04 gives five zero bytes.
      if (v != 0x00 && v != 0xFF) {
        rows[std::size_t(n++)] = v;
        continue;
      }
      if (at >= args.length) break;
      // The count byte is the run's length less one.
      for (SInt64 i = 0, count = SInt64(args.bytes[at++]) + 1; i < count && n < total; ++i) rows[std::size_t(n++)] = v;
    }
    if (n < total) reportIncompleteImageData(args.fileName);
  } else {
    // The length test above guarantees that exactly total bytes follow the header.
    std::memcpy(rows.data(), args.bytes + 4, std::size_t(total));
  }
  setBlackWhitePalette(true, args.document->bildPtr()->Palette);
  startLoadTiming(args.document);
  if (!retroCommitRows(args, rows.data(), rowBytes, width, height, 1)) return false;
  stopLoadTiming(args.document);
  codecSetFormat(args.document, "BLD", FOUR_CHAR_CODE("BLD "));
  return true;
}

bool writeBLDImage(const CodecWriteArgs& args) {
  // 32768 is the largest size whose value less one still fits a signed 16-bit word.
  if (!args.image || args.width < 1 || args.height < 1 || args.width > 32768 || args.height > 32768) return false;
  showNumberedNote(*args.context, 17, args.fileName, SInt16(args.alertKind));
  MonoRows mono(args.image, args.width, args.height);
  if (!mono.rows) return false;
  const bool packed = codecOptionInteger(args, "ODSaveOptionBLDCompression", 0) == 2;
  RetroBytes f;
  // For 70 pixels the packed form stores -69, that is FFBB; the mask keeps the low 16 bits of the
  // negative number.
  putBE16(f, UInt32(packed ? 1 - args.width : args.width - 1) & 0xFFFF);
  putBE16(f, UInt32(args.height - 1));
  for (SInt64 y = 0; y < args.height; ++y) {
    const UInt8* row = mono.rows + y * mono.rowBytes;
    // Only the bytes that hold pixels are written; padding in the monochrome rows is left out, as
    // the reader expects none.
    const SInt64 n = (args.width + 7) / 8;
    if (!packed) {
      f.insert(f.end(), row, row + n);
      continue;
    }
    for (SInt64 x = 0; x < n;) {
      const UInt8 v = row[x];
      if (v != 0x00 && v != 0xFF) {
        f.push_back(v);
        ++x;
        continue;
      }
      // Even a single 00 or FF needs its count byte, here 0, because the reader takes the next
      // byte as one. Runs end with the row.
      SInt64 run = 1;
      while (x + run < n && run < 256 && row[x + run] == v) ++run;
      // Written as the run's length less one, which the reader expands back.
      f.push_back(v);
      f.push_back(UInt8(run - 1));
      x += run;
    }
  }
  return codecWriteFile(args, FOUR_CHAR_CODE("BLD "), f.data(), SInt64(f.size()));
}

// The minimum of 804 bytes covers the header and the three tables of 256 bytes at 36, 292 and 548,
// so the palette loops stay inside the file.
bool readESMImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 804 || !retroTag(args.bytes, std::string_view("TMS\0", 4)))
    return false;
  const UInt8* b = args.bytes;
  const SInt64 offset = retroBE16(b + 4), width = retroBE16(b + 6), height = retroBE16(b + 8);
  const SInt64 bpp = retroBE16(b + 10), type = retroBE16(b + 12);
  // Type 1 must go with one bit a pixel and types 2 and 3 with eight; any other pairing is
  // refused.
  if (width < 1 || height < 1 || (bpp != 1 && bpp != 8) || type < 1 || type > 3 || (type == 1) != (bpp == 1))
    return false;
  if (!codecCreateWorld(args, width, height, bpp)) return false;
  T_BildRecS* rec = args.document->bildPtr();
  setImageDimensions(args.document, width, height);
  rec->BitsProPixel = bpp;
  // Type 2 uses its one table for all three components, type 3 has one each for red, green and
  // blue.
  if (type == 1) setBlackWhitePalette(false, rec->Palette);
  else if (type == 2)
    for (int i = 0; i < 256; ++i) assignRGBColor8(&rec->Palette[i], b[36 + i], b[36 + i], b[36 + i]);
  else
    for (int i = 0; i < 256; ++i) assignRGBColor8(&rec->Palette[i], b[36 + i], b[292 + i], b[548 + i]);
  startLoadTiming(args.document);
  ODGWorld* w = rec->BildODGWorldPtr;
  // Rows of a bilevel picture take ceil(width / 8) bytes, so that the last pixels of a
  // width that is no multiple of 8 are read too.
  const SInt64 rowBytes = type == 1 ? (width + 7) / 8 : width;
  // Rows start where the header says, which need not be right after the tables.
  SInt64 at = offset, y = 0;
  for (; y < height; ++y, at += rowBytes) {
    if (at + rowBytes > args.length) break;
    UInt8* row = w->pixels + y * w->rowBytes;
    std::memcpy(row, b + at, std::size_t(rowBytes));
    // A set bit is black in the file but white under the palette chosen above, so the bits are
    // inverted.
    if (type == 1)
      for (SInt64 i = 0; i < rowBytes; ++i) row[i] = UInt8(~row[i]);
    // Leaving here skips retroCommitWorld, so a cancelled read does not become the document's
    // image.
    if (codecRowCancelled(args, y + 1, height)) {
      stopLoadTiming(args.document);
      return false;
    }
  }
  if (y < height) reportIncompleteImageData(args.fileName);
  retroCommitWorld(args.document);
  codecSetFormat(args.document, "ESM", FOUR_CHAR_CODE("ESM "));
  stopLoadTiming(args.document);
  return true;
}

}  // namespace od
