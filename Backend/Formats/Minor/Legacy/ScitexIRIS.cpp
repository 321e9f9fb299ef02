/*
 * Turns Scitex CT, LW and BM pages and IRIS files into a world of the current document. Each
 * reader checks its header against the data length, has startMinorWorld make the world, fills it
 * row by row and ends in finishScitexWorld, which commits it either as CMYK ink or in the usual
 * way. Scitex sizes come from text fields read through a cursor, so those reads must keep the
 * order of the header. A failed check or a cancelled row returns false before anything is
 * committed.
 */
#include "Backend/Formats/Minor/Legacy/ScitexIRIS.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Formats/TIFFFiles/TIFFReader.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

namespace {

// Pixel data starts at 2048, so a file must be longer than that before a header byte is read. Both
// sides are held to 1 to 8095.
constexpr SInt64 kScitexHeaderBytes = 2048, kScitexFieldsAt = 1024, kScitexMaxSide = 8095;
constexpr SInt64 kScitexColourEntryBytes = 18, kIRISPixelsAt = 266;

/// The separations a CT mask names: cyan, magenta, yellow, black.
struct ScitexSeparations {
  // Indexed in the order of the mask bits: 0x8000 sets entry 0 and 0x1000 entry 3.
  bool present[4] = {};
  int count = 0;
  explicit ScitexSeparations(UInt32 mask) {
    for (int i = 0; i < 4; ++i) {
      // The value 15 has none of the four top bits set, so it needs its own test. It means all
      // four separations, just as 0xF000 does.
      present[i] = mask == 15 || (mask & (0x8000u >> i)) != 0;
      count += present[i];
    }
  }
};

/// Ends a read. Ink amounts go to the layer byte for byte (the CMYK road of the open
/// turns them into colour with the profiles); other worlds the usual way.
bool finishScitexWorld(const CodecReadArgs& args, bool cmyk, std::string_view name, OSType type) {
  T_BildRecS* rec = args.document->bildPtr();
  if (!cmyk) {
    finishMinorWorld(args, name, type);
    return true;
  }
  rec->QuellDatenSindCMYK = 1;
  codecSetFormat(args.document, name, type);
  stopLoadTiming(args.document);
  commitCMYKODGWorldToCurrentLayer(args.document);
  return true;
}

}  // namespace

// The cursor moves on 14 bytes whatever the text holds. Up to two plus signs are stepped over by
// hand because from_chars accepts none, so "++2.54" gives 2.54. Text that is no number gives 0,
// which the caller takes as size unknown.
double readScitexRealField(const UInt8* bytes, SInt64* cursor) {
  const char* text = reinterpret_cast<const char*>(bytes + *cursor);
  const char* end = text + 14;
  *cursor += 14;
  const char* p = text;
  for (int i = 0; i < 2 && p < end && *p == '+'; ++i) ++p;
  while (p < end && *p == ' ') ++p;
  double v = 0;
  if (std::from_chars(p, end, v).ec != std::errc()) v = 0;
  return v;
}

// Moves the cursor 12 bytes and stops at the first character that is no digit, so "+00300"
// followed by blanks gives 300 and a blank field gives 0, which the side check then refuses.
SInt64 readScitexIntegerField(const UInt8* bytes, SInt64* cursor) {
  const char* p = reinterpret_cast<const char*>(bytes + *cursor);
  const char* end = p + 12;
  *cursor += 12;
  while (p < end && *p == ' ') ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  SInt64 v = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) v = std::min<SInt64>(v * 10 + (*p - '0'), SInt64(1) << 40);
  return negative ? -v : v;
}

bool readScitexImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length <= kScitexHeaderBytes) return false;
  const UInt8* b = args.bytes;
  const bool ct = b[80] == 'C' && b[81] == 'T', lw = b[80] == 'L' && b[81] == 'W', bm = b[80] == 'B' && b[81] == 'M';
  if (!ct && !lw && !bm) return false;
  SInt64 at = kScitexFieldsAt;
  // The cursor now runs through units (2 bytes), mask (2), two real fields (28) and two integer
  // fields (24), ending at 1080, where LW keeps its entry count. Height stands before width in
  // both pairs.
  const UInt8 units = b[at];
  at += 2;
  const UInt32 mask = minorBE16(b + at);
  at += 2;
  double physicalHeight = readScitexRealField(b, &at);
  double physicalWidth = readScitexRealField(b, &at);
  const SInt64 height = readScitexIntegerField(b, &at), width = readScitexIntegerField(b, &at);
  const SInt64 colourEntries = lw ? b[at] : 0;
  if (height < 1 || height > kScitexMaxSide || width < 1 || width > kScitexMaxSide) return false;
  const ScitexSeparations separations(mask);
  if (ct && separations.count == 0) return false;

  const SInt64 bits = ct ? 32 : lw ? 8 : 1;
  ODGWorld* world = startMinorWorld(args, width, height, bits);
  if (!world) return false;
  T_BildRecS* rec = args.document->bildPtr();
  // Units 0 are millimetres, turned into inches here: 25.4 becomes 1, so 300 pixels give 300 dpi.
  // Other units are taken as inches already. A size of 0 or less leaves the record's resolution as
  // it was.
  if (units == 0) physicalHeight = physicalHeight / 10 / 2.54, physicalWidth = physicalWidth / 10 / 2.54;
  if (physicalWidth > 0) rec->Xdpi = double(width) / physicalWidth;
  if (physicalHeight > 0) rec->Ydpi = double(height) / physicalHeight;
  const UInt8* data = b + kScitexHeaderBytes;
  const SInt64 available = args.length - kScitexHeaderBytes;

  if (ct) {
    // Separation lines are padded to an even length: 3 pixels take 4 bytes, and with four
    // separations one picture row takes 16.
    const SInt64 line = (width + 1) / 2 * 2, stride = separations.count * line;
    // The file holds lines for the named separations only, one after the other. Mask 0x9000 gives
    // lineOf {0, -1, -1, 1}: cyan first, black second, the others absent.
    SInt64 lineOf[4] = {-1, -1, -1, -1};
    for (int i = 0, n = 0; i < 4; ++i)
      if (separations.present[i]) lineOf[i] = n++;
    const bool colour = separations.present[0] || separations.present[1] || separations.present[2] ||
                        !separations.present[3];
    // A row is read only when all its separations are there. A short file still opens, with the
    // later rows left as the world was made.
    for (SInt64 y = 0; y < height && (y + 1) * stride <= available; ++y) {
      const UInt8* row = data + y * stride;
      UInt8* out = world->pixels + y * world->rowBytes;
      for (SInt64 x = 0; x < width; ++x, out += 4) {
        if (colour) {
          // Samples are stored inverted, so 0 becomes full ink, 255. An absent separation gets 0,
          // no ink.
          for (int i = 0; i < 4; ++i) out[i] = lineOf[i] < 0 ? 0 : UInt8(255 - row[lineOf[i] * line + x]);
        } else {
          // Black alone is shown as grey: the stored sample is already a brightness, so it goes
          // uninverted into the three colour bytes.
          out[0] = 0;
          out[1] = out[2] = out[3] = row[lineOf[3] * line + x];
        }
      }
      if (codecRowCancelled(args, y + 1, height)) return false;
    }
    return finishScitexWorld(args, colour && (separations.present[0] || separations.present[1] || separations.present[2]),
                             "Scitex", FOUR_CHAR_CODE("..CT"));
  }
  if (bm) {
    loadSystemPalette(1, rec->Palette);
    // Rows are padded to whole 16-bit words: width 9 takes 2 bytes, width 17 takes 4. The copy is
    // held to the world's row length because that padding may be longer.
    const SInt64 rowLength = ((width + 7) / 8 + 1) / 2 * 2;
    for (SInt64 y = 0; y < height && (y + 1) * rowLength <= available; ++y) {
      std::memcpy(world->pixels + y * world->rowBytes, data + y * rowLength,
                  std::size_t(std::min(rowLength, world->rowBytes)));
      if (codecRowCancelled(args, y + 1, height)) return false;
    }
    return finishScitexWorld(args, false, "Scitex", FOUR_CHAR_CODE("..CT"));
  }
  // LW: lines of runs after the colour entries, from the row the entry count names; the
  // world is made cleared, so the rows above and the pixels no run covers are index 0
  // (white), not what a buffer held before.
  SInt64 pos = colourEntries * kScitexColourEntryBytes;
  for (SInt64 y = std::min(colourEntries, height - 1); y < height && pos + 2 <= available; ++y) {
    // Two bytes lead each line and are skipped; the pairs of count and value follow until the pair
    // 0, 0.
    pos += 2;
    UInt8* out = world->pixels + y * world->rowBytes;
    SInt64 x = 0;
    while (pos + 2 <= available) {
      const UInt8 count = data[pos], value = data[pos + 1];
      pos += 2;
      if (count == 0 && value == 0) break;
      // A run is cut at the right edge, and its surplus is dropped while reading goes on to the
      // line's end mark. A count of 0 with another value draws nothing.
      const SInt64 n = std::min<SInt64>(count, width - x);
      if (n > 0) std::memset(out + x, value, std::size_t(n)), x += n;
    }
    if (codecRowCancelled(args, y + 1, height)) return false;
  }
  return finishScitexWorld(args, false, "Scitex", FOUR_CHAR_CODE("..CT"));
}

bool readIRISImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < kIRISPixelsAt) return false;
  const UInt8* b = args.bytes;
  // The sides are signed 16-bit values, so 0x8000 and above come out negative and are refused
  // below, ahead of the division by width.
  const SInt64 width = SInt16(UInt16(minorLE16(b + 12))), height = SInt16(UInt16(minorLE16(b + 14)));
  if (b[0] != 248 || b[1] != 0 || b[2] != 130 || b[16] != 32 || width < 1 || height < 1) return false;
  // The pixels must be there whole: the length test alone would let the last rows run
  // past the file's end.
  if ((args.length - kIRISPixelsAt) / 4 / width < height) return false;
  ODGWorld* world = startMinorWorld(args, width, height, 32);
  if (!world) return false;
  for (SInt64 y = 0; y < height; ++y) {
    // The four ink bytes of a pixel are copied as stored, without the inversion that CT needs, and
    // file rows have no padding.
    std::memcpy(world->pixels + y * world->rowBytes, b + kIRISPixelsAt + 4 * width * y, std::size_t(4 * width));
    if (codecRowCancelled(args, y + 1, height)) return false;
  }
  return finishScitexWorld(args, true, "IRIS", FOUR_CHAR_CODE(".fep"));
}

}  // namespace od
