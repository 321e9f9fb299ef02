/*
 * Reads four old Apple picture formats and writes one of them, MacPaint. Each reader checks its
 * bytes first, then has startMinorWorld make the pixel buffer, fills it and calls finishMinorWorld
 * last; a refusal or a cancelled row returns false before that last call. The two IIgs readers
 * share iigsColour and storeBE16 for their 16-bit pixels, and the Preferred reader finds its data
 * through findIIgsBlock. Lengths taken from a file are clipped or checked against the data before
 * they are used to copy.
 */
#include "Backend/Formats/Minor/Legacy/ApplePictures.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Backend/Formats/Codec/MonochromeRows.h"
#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Drawing/VectorDrawing.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

constexpr SInt64 kMacPaintHeader = 512;
constexpr SInt64 kMacPaintWidth = 576, kMacPaintHeight = 720, kMacPaintRowBytes = 72;
constexpr SInt64 kMacPaintBytes = kMacPaintRowBytes * kMacPaintHeight;  // 51,840
constexpr SInt32 kMacPaintNote = 2;
constexpr SInt64 kSuperHiresBytes = 38400;
// The drawing's page size stands at 170 (height) and 172 (width), in units of the
// scale; its objects start at 512.
constexpr SInt64 kMacDrawPageFields = 178;
constexpr SInt64 kMacDrawScale = 4;
constexpr double kMacDrawResolution = 72.0 * kMacDrawScale;
// A chain longer than this is not a picture file but a trap.
constexpr int kMostIIgsBlocks = 4096;

/// A 0x0RGB entry as the 15-bit colour of the IIgs formats.
UInt16 iigsColour(UInt32 entry) {
  // Widens 4 bits to 5 by repeating the top bit at the bottom, so 0 stays 0 and 15 becomes 30 | 1
  // = 31, full intensity.
  const auto five = [](UInt32 c) { return (c << 1) | (c >> 3); };
  return UInt16(five((entry >> 8) & 15) << 10 | five((entry >> 4) & 15) << 5 | five(entry & 15));
}

/// Apple's byte packing of a IIgs line from data[at, end) into out (count
/// bytes); the rest stays 0 when the data ends first.
void unpackIIgsLine(const UInt8* data, SInt64 at, SInt64 end, UInt8* out, SInt64 count) {
  SInt64 made = 0;
  while (at < end && made < count) {
    const UInt8 f = data[at++];
    // The low six bits hold the count less one, the top two the kind. 0x41 0x12 is kind 1 with n =
    // 2 and gives 0x12 0x12.
    const SInt64 n = (f & 0x3F) + 1;
    switch (f >> 6) {
      case 0: {
        const SInt64 k = std::min({n, end - at, count - made});
        std::memcpy(out + made, data + at, std::size_t(k));
        made += k;
        // Moves on by the stated n, not the clipped k: a literal cut by the end leaves at past
        // end, which stops the loop.
        at += n;
        break;
      }
      case 1:
      case 3: {
        if (at >= end) return;
        const UInt8 v = data[at++];
        // Kind 3 counts in fours: 0xFF 0x77 asks for 4 × 64 = 256 bytes of 0x77, clipped to the
        // room left in the line.
        const SInt64 k = std::min((f >> 6) == 1 ? n : 4 * n, count - made);
        std::memset(out + made, v, std::size_t(k));
        made += k;
        break;
      }
      default: {
        // A repeated group of four needs all its bytes present; a partial group writes nothing.
        if (end - at < 4) return;
        for (SInt64 i = 0; i < n && made < count; ++i)
          for (int j = 0; j < 4 && made < count; ++j) out[made++] = data[at + j];
        at += 4;
        break;
      }
    }
  }
}

void storeBE16(UInt8* p, UInt16 v) {
  p[0] = UInt8(v >> 8);
  p[1] = UInt8(v);
}

}  // namespace

// ---- MacPaint
// ---------------------------------------------------------------------------

bool isMacPaintData(const UInt8* bytes, SInt64 length) {
  if (!bytes || length <= kMacPaintHeader) return false;
  SInt64 at = kMacPaintHeader, made = 0;
  // Only the count bytes are read here, so a record reaching past the end is harmless to step
  // over; it fails the final comparison instead. An all-white row is 0xB9 0x00: 257 - 185 = 72
  // bytes.
  while (at < length && made < kMacPaintBytes) {
    const UInt8 n = bytes[at];
    if (n >= 128) {
      made += 257 - n;
      at += 2;
    } else {
      made += n + 1;
      at += n + 2;
    }
  }
  return made == kMacPaintBytes && at == length;
}

bool readMacPaintImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes) return false;
  // The Finder type alone admits cut or overlong data, which the loop below then clips; without
  // the type the data must pass the exact walk.
  if (args.fileType != FOUR_CHAR_CODE("PNTG") && !isMacPaintData(args.bytes, args.length)) return false;
  // The header begins with its version: 0 (the default patterns follow), 2 or 3 (the
  // painter's own); a header of another version is none MacPaint wrote.
  if (args.length < 4) return false;
  const UInt32 version = minorBE32(args.bytes);
  if (version != 0 && version != 2 && version != 3) return false;
  ODGWorld* world = startMinorWorld(args, kMacPaintWidth, kMacPaintHeight, 1);
  if (!world) return false;
  loadSystemPalette(1, args.document->bildPtr()->Palette);
  // Zero bits are white, so rows missing from short data come out white.
  std::vector<UInt8> picture(std::size_t(kMacPaintBytes), 0);
  const UInt8* b = args.bytes;
  SInt64 at = kMacPaintHeader, made = 0;
  while (at < args.length && made < kMacPaintBytes) {
    const UInt8 n = b[at++];
    if (n >= 128) {
      if (at >= args.length) break;
      const SInt64 k = std::min<SInt64>(257 - n, kMacPaintBytes - made);
      std::memset(picture.data() + made, b[at++], std::size_t(k));
      made += k;
    } else {
      // A literal is limited by its count, the input left and the picture's room. With 0x7F and
      // one byte left, 128 bytes are asked for and one is copied.
      const SInt64 k = std::min({SInt64(n) + 1, args.length - at, kMacPaintBytes - made});
      std::memcpy(picture.data() + made, b + at, std::size_t(k));
      made += k;
      at += n + 1;
    }
  }
  // Runs may cross row ends, so the picture is unpacked whole and then copied by row, as the
  // world's rows have their own stride.
  for (SInt64 y = 0; y < kMacPaintHeight; ++y)
    std::memcpy(world->pixels + y * world->rowBytes, picture.data() + y * kMacPaintRowBytes, kMacPaintRowBytes);
  finishMinorWorld(args, "MacPaint", FOUR_CHAR_CODE("PNTG"));
  return true;
}

bool writeMacPaintImage(const CodecWriteArgs& args) {
  if (!args.image) return false;
  const std::string& name = args.targetName.empty() ? args.fileName : args.targetName;
  if (args.context) showNumberedNote(*args.context, kMacPaintNote, name, SInt16(args.alertKind));
  struct Rows {
    UInt8* rows = nullptr;
    SInt64 bytesPerRow = 0;
    // Releases the rows on every way out, including a failed write.
    ~Rows() { disposeMonochromeRows(&rows); }
  } mono;
  createMonochromeRows(args.image, kMacPaintWidth, kMacPaintHeight, &mono.rows, &mono.bytesPerRow);
  if (!mono.rows) return false;
  // The whole file is built first and replaces an old one only once it is
  // written.
  std::vector<UInt8> file(std::size_t(kMacPaintHeader), 0);
  // Room for a row that does not shrink: 72 bytes and one count byte.
  file.reserve(file.size() + std::size_t(kMacPaintHeight * (kMacPaintRowBytes + 1)));
  UInt8 packed[kMacPaintRowBytes + 2];
  for (SInt64 y = 0; y < kMacPaintHeight; ++y) {
    const UInt8* source = mono.rows + y * mono.bytesPerRow;
    UInt8* destination = packed;
    // The call advances both pointers, so destination marks the end of the packed row. They are
    // set anew for each row, which keeps runs from crossing rows.
    ODQCompressPackBitsBytes(&source, &destination, SInt16(kMacPaintRowBytes));
    file.insert(file.end(), packed, destination);
  }
  return codecWriteFile(args, FOUR_CHAR_CODE("PNTG"), file.data(), SInt64(file.size()));
}

// ---- MacDraw
// ----------------------------------------------------------------------------

bool readMacDrawImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < kMacDrawPageFields) return false;
  if (args.fileType != FOUR_CHAR_CODE("DRWG") || std::memcmp(args.bytes, "DRWG", 4) != 0) return false;
  // Read as signed, so a stored 0xFFFD is -3 and is refused below.
  const SInt64 pageHeight = SInt16(minorBE16(args.bytes + 170)), pageWidth = SInt16(minorBE16(args.bytes + 172));
  if (pageWidth < 1 || pageHeight < 1) return false;
  ODGWorld* world = startMinorWorld(args, kMacDrawScale * pageWidth, kMacDrawScale * pageHeight, 32);
  if (!world) return false;
  // The renderer puts the fields it reads into the host's order in place: it works on a
  // copy, the caller's data stays as read.
  std::vector<UInt8> drawing(args.bytes, args.bytes + args.length);
  drawMacDrawIntoODGWorld(world, drawing.data(), drawing.size(), int(kMacDrawScale));
  T_BildRecS* rec = args.document->bildPtr();
  // At 288 dpi the enlarged drawing keeps its size: a page 40 units wide becomes 160 pixels, and
  // 160 / 288 equals 40 / 72 inch.
  rec->Xdpi = kMacDrawResolution;
  rec->Ydpi = kMacDrawResolution;
  finishMinorWorld(args, "MacDraw", FOUR_CHAR_CODE("DRWG"));
  return true;
}

// ---- Apple IIgs
// -------------------------------------------------------------------------

bool findIIgsBlock(const UInt8* bytes, SInt64 length, const char* name, SInt64* dataAt, SInt64* blockEnd) {
  const SInt64 wanted = SInt64(std::strlen(name));
  SInt64 s = 0;
  // Five bytes must remain for the length and the name's length byte.
  for (int blocks = 0; blocks < kMostIIgsBlocks && s + 5 <= length; ++blocks) {
    const SInt64 l = minorLE32(bytes + s);
    // Every block is at least its length and name byte, so the chain always
    // advances.
    if (l < 8 || l > length - s) return false;
    const SInt64 nameLength = bytes[s + 4];
    // The name must fit inside its block before it is compared, which keeps memcmp within the
    // data. The first match wins, and the outputs are set only then.
    if (5 + nameLength <= l && nameLength == wanted && std::memcmp(bytes + s + 5, name, std::size_t(wanted)) == 0) {
      *dataAt = s + 5 + nameLength;
      *blockEnd = s + l;
      return true;
    }
    s += l;
  }
  return false;
}

bool readIIgsPreferredImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes) return false;
  const UInt8* b = args.bytes;
  SInt64 at = 0, end = 0, palAt = 0, palEnd = 0;
  if (!findIIgsBlock(b, args.length, "MAIN", &at, &end)) return false;
  const bool multipal = findIIgsBlock(b, args.length, "MULTIPAL", &palAt, &palEnd);
  if (end - at < 6) return false;
  const SInt64 width = minorLE16(b + at + 2), tables = minorLE16(b + at + 4);
  at += 6;
  // Dividing the space left by the 32 bytes of a table checks that all tables fit before at moves
  // past them.
  if (width <= 0 || tables < 1 || tables > 255 || (end - at) / 32 < tables) return false;
  // Only the first table is used for colours; the others are skipped.
  const UInt8* firstTable = b + at;
  at += 32 * tables;
  if (end - at < 2) return false;
  const SInt64 height = minorLE16(b + at);
  at += 2;
  if (height <= 0 || (end - at) / 4 < height) return false;
  const SInt64 directory = at;
  at += 4 * height;
  // The line colours of MULTIPAL: one table of 16 entries a line after its
  // count.
  const bool lineColours = multipal && palEnd - palAt >= 2 && (palEnd - palAt - 2) / 32 >= height;

  // Two pixels share a byte and an odd width rounds up: 5 pixels take 3 bytes.
  const SInt64 lineBytes = (width + 1) / 2;
  // A MULTIPAL block too short for every line is ignored and the picture stays at 4 bits. Two
  // lines need 2 + 64 bytes.
  ODGWorld* world = startMinorWorld(args, width, height, lineColours ? 16 : 4);
  if (!world) return false;
  RGBColor* palette = args.document->bildPtr()->Palette;
  for (int i = 0; i < 16; ++i) {
    const UInt32 e = minorLE16(firstTable + 2 * i);
    // Times 17 spreads 0 to 15 over 0 to 255: 2 gives 34.
    assignRGBColor8(&palette[i], UInt8(((e >> 8) & 15) * 17), UInt8(((e >> 4) & 15) * 17), UInt8((e & 15) * 17));
  }
  std::vector<UInt8> line(static_cast<std::size_t>(lineBytes));
  for (SInt64 y = 0; y < height; ++y) {
    const SInt64 packedLength = minorLE16(b + directory + 4 * y);
    // The buffer is reused, so without this a line that ends early would show pixels of the one
    // before.
    std::fill(line.begin(), line.end(), UInt8(0));
    if (at < end) unpackIIgsLine(b, at, std::min(end, at + packedLength), line.data(), lineBytes);
    // The next line starts where the directory says, however much was unpacked, so a damaged line
    // does not shift those after it.
    at = std::min(end, at + packedLength);
    UInt8* row = world->pixels + y * world->rowBytes;
    if (!lineColours) {
      std::memcpy(row, line.data(), std::size_t(lineBytes));
    } else {
      const UInt8* table = b + palAt + 2 + 32 * y;
      UInt16 colours[16];
      for (int i = 0; i < 16; ++i) colours[i] = iigsColour(minorLE16(table + 2 * i));
      for (SInt64 x = 0; x < width; ++x) {
        const UInt8 v = line[std::size_t(x / 2)];
        // The left pixel of each pair is the high half of the byte: 0x12 gives value 1, then 2.
        storeBE16(row + 2 * x, colours[x % 2 ? v & 15 : v >> 4]);
      }
    }
    if (codecRowCancelled(args, y + 1, height)) return false;
  }
  finishMinorWorld(args, "Apple Preferred (IIgs)", FOUR_CHAR_CODE("gsPr"), lineColours);
  return true;
}

bool readSuperHires3200Image(const CodecReadArgs& args) {
  // The exact length is the only test of the format and keeps every fixed offset below in range:
  // 200 × 160 pixel bytes, then 200 × 32 table bytes.
  if (!args.document || !args.bytes || args.length != kSuperHiresBytes) return false;
  ODGWorld* world = startMinorWorld(args, 320, 200, 16);
  if (!world) return false;
  const UInt8* b = args.bytes;
  for (SInt64 y = 0; y < 200; ++y) {
    // Each line's table is stored backwards: its first entry colours pixel
    // value 15.
    const UInt8* table = b + 32000 + 32 * y;
    UInt16 colours[16];
    // Stored entry 0 lands in colours[15] and entry 15 in colours[0].
    for (int i = 0; i < 16; ++i) colours[15 - i] = iigsColour(minorLE16(table + 2 * i));
    const UInt8* pixels = b + 160 * y;
    UInt8* row = world->pixels + y * world->rowBytes;
    for (SInt64 x = 0; x < 320; ++x) {
      const UInt8 v = pixels[x / 2];
      storeBE16(row + 2 * x, colours[x % 2 ? v & 15 : v >> 4]);
    }
    if (codecRowCancelled(args, y + 1, 200)) return false;
  }
  finishMinorWorld(args, "Super Hires 3200", FOUR_CHAR_CODE("gsHi"), true);
  return true;
}

}  // namespace od
