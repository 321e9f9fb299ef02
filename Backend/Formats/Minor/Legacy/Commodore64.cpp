/*
 * Draws Commodore 64 pictures into worlds of 4 bits a pixel with a 16-colour palette. readC64Image
 * picks a layout from the leading bytes, spreads the file's sections over the buffers of a
 * C64Buffers, tests the length and lets decodeC64Bitmap render packed rows, which it copies into
 * the world. readDoodleImage chooses its form by the second and third characters of the file name
 * and sets the pixels itself. Packed data goes through unpackC64Data first, and in both readers
 * the world must exist before the palette is loaded and drawing starts.
 */
#include "Backend/Formats/Minor/Legacy/Commodore64.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Backend/Formats/Minor/HomeComputer.h"
#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

namespace {

constexpr SInt64 kC64BitmapBytes = 16384, kC64ScreenBytes = 16384, kC64ColourBytes = 1024, kC64ExtraBytes = 256;
constexpr SInt64 kKoalaBytes = 10003, kDoodleLimit = 9026;

/// The buffers the renderer reads, cleared, and the copies into them that never read
/// past the data or write past a buffer.
struct C64Buffers {
  std::vector<UInt8> bitmap = std::vector<UInt8>(kC64BitmapBytes, 0);
  // Room for eight screens, each starting 2048 bytes after the one before.
  std::vector<UInt8> screens = std::vector<UInt8>(kC64ScreenBytes, 0);
  std::vector<UInt8> colour = std::vector<UInt8>(kC64ColourBytes, 0);
  std::vector<UInt8> extra = std::vector<UInt8>(kC64ExtraBytes, 0);
};

void c64Copy(std::vector<UInt8>& to, SInt64 at, const UInt8* data, SInt64 length, SInt64 from, SInt64 count) {
  if (from < 0 || at < 0 || from >= length || at >= SInt64(to.size())) return;
  // A section that runs over either end is cut short: with 100 bytes of data, 24 bytes from offset
  // 90 copy 10 and leave the rest of the buffer as it was.
  const SInt64 n = std::min({count, length - from, SInt64(to.size()) - at});
  if (n > 0) std::memcpy(to.data() + at, data + from, std::size_t(n));
}

/// The 16 colours of the resource "c64.clut"; a fixed copy of the same colours when the
/// resource cannot be read.
void loadC64Palette(RGBColor* palette) {
  if (loadResourceColorTable("c64.clut", 16, palette)) return;
  static constexpr UInt32 kPepto[16] = {0x000000, 0xFFFFFF, 0x68372B, 0x70A4B2, 0x6F3D86, 0x588D43, 0x352879, 0xB8C76F,
                                        0x6F4F25, 0x433900, 0x9A6759, 0x444444, 0x6C6C6C, 0x9AD284, 0x6C5EB5, 0x959595};
  for (int i = 0; i < 16; ++i)
    assignRGBColor8(&palette[i], UInt8(kPepto[i] >> 16), UInt8(kPepto[i] >> 8), UInt8(kPepto[i]));
}

/// The block of the 0x00 0x3B and 0x00 0x3C layouts, p its start.
SInt64 c64BlockM(C64Buffers& m, const UInt8* d, SInt64 length, SInt64 p) {
  c64Copy(m.colour, 0, d, length, p, 1024);
  // The bits of p (2 or 258) do not overlap 1024 or 9216, so "|" adds here: 258 | 1024 is 1282.
  for (SInt64 k = 0; k < 8; ++k) c64Copy(m.screens, 2048 * k, d, length, (p | 1024) + 1024 * k, 1024);
  c64Copy(m.bitmap, 0, d, length, p | 9216, 8000);
  // The offset just past the block, 8192 bytes of screens and 8000 of bitmap after the colours:
  // 17474 for p = 258, 17218 for p = 2.
  return (p | 1024) + 16192;
}

}  // namespace

void unpackC64Data(const UInt8* bytes, std::vector<UInt8>* out, SInt64 length, SInt64* unpacked, SInt64 limit) {
  out->assign(std::size_t(kC64UnpackBlockBytes), 0);
  // Up to 1024 bytes more than the limit are unpacked, so that the caller's length test can notice
  // data that is too long.
  const SInt64 most = std::min(kC64UnpackBlockBytes, limit + 1024);
  SInt64 made = 0;
  for (SInt64 at = 0; at < length && made < most;) {
    const UInt8 v = bytes[at++];
    // 254 opens a run of value and count: 254, 5, 3 gives 5, 5, 5. A literal 254 must itself be
    // stored as a run, and a count of 0 yields nothing.
    if (v != 254) {
      (*out)[std::size_t(made++)] = v;
      continue;
    }
    // A run cut off by the end of the data is dropped, and what was made so far stands.
    if (at + 2 > length) break;
    const UInt8 value = bytes[at], count = bytes[at + 1];
    at += 2;
    for (SInt64 i = 0; i < count && made < most; ++i) (*out)[std::size_t(made++)] = value;
  }
  *unpacked = made;
}

bool readC64Image(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 3) return false;
  const UInt8* d = args.bytes;
  SInt64 length = args.length;
  const UInt8 b0 = d[0], b1 = d[1];
  if (b0 != 0x00 && b0 != 0xFF) return false;
  C64Buffers m;
  std::vector<UInt8> unpacked;
  int mode = 0;
  SInt64 width = 0, height = 0, expected = 0;
  if (b0 == 0xFF && b1 == 0x3B && d[2] == 0x62) {
    // The length is not tested until after the copies, so this branch leans on c64Copy to cope
    // with short files.
    mode = 3, width = 160, height = 400, expected = 33795;
    c64Copy(m.colour, 0, d, length, 3, 1024);
    for (SInt64 k = 0; k < 8; ++k) {
      c64Copy(m.screens, 2048 * k, d, length, 1027 + 1024 * k, 1000);
      c64Copy(m.extra, 0, d, length, 2027 + 1024 * k, 24);
    }
    c64Copy(m.bitmap, 0, d, length, 9219, 8000);
    c64Copy(m.extra, 0, d, length, 17219, 192);
    for (SInt64 k = 0; k < 8; ++k) {
      c64Copy(m.screens, 1024 + 2048 * k, d, length, 17411 + 1024 * k, 976);
      c64Copy(m.extra, 0, d, length, 18387 + 1024 * k, 24);
      // Fills bytes 1000 to 1023 of each slot, between the two larger pieces, so that 2000 bytes
      // follow on without a gap.
      c64Copy(m.screens, 1000 + 2048 * k, d, length, 18411 + 1024 * k, 24);
    }
    c64Copy(m.bitmap, 8192, d, length, 25603, 7808);
    c64Copy(m.extra, 0, d, length, 33411, 192);
    // Closes the gap from 8000 to 8191 in the same way, making 16000 bytes of bitmap in a row.
    c64Copy(m.bitmap, 8000, d, length, 33603, 192);
  } else if (b0 == 0x00 && b1 == 0x3B) {
    if (length != 17474) return false;
    mode = 1, width = 160, height = 200;
    c64Copy(m.extra, 0, d, length, 2, 256);
    expected = c64BlockM(m, d, length, 258);
  } else if (b0 == 0x00 && b1 == 0x3C) {
    if (length != 17218) return false;
    mode = 1, width = 160, height = 200;
    expected = c64BlockM(m, d, length, 2);
  } else if (b0 == 0x00 && b1 == 0x60) {
    mode = 2, width = 160, height = 200, expected = kKoalaBytes;
    if (length != kKoalaBytes) {
      // The packed Koala form: its unpacked length is the one tested.
      unpackC64Data(d, &unpacked, length, &length, kKoalaBytes);
      // From here d points into unpacked, which is declared outside the branches so that it
      // outlives the copies.
      d = unpacked.data();
    }
    c64Copy(m.bitmap, 0, d, length, 2, 8000);
    c64Copy(m.screens, 0, d, length, 8002, 1000);
    c64Copy(m.colour, 0, d, length, 9002, 1000);
    c64Copy(m.extra, 0, d, length, 10002, 1);
  } else if (b0 == 0x00 && b1 == 0x40) {
    mode = 4, width = 320, height = 200, expected = 16194;
    for (SInt64 k = 0; k < 8; ++k) c64Copy(m.screens, 2048 * k, d, length, 2 + 1024 * k, 1024);
    c64Copy(m.bitmap, 0, d, length, 8194, 8000);
  } else {
    return false;
  }
  // Up to 128 bytes after the expected end are accepted; the two layouts with an exact length were
  // already tested above.
  if (width == 0 || height == 0 || length < expected || length > expected + 128) return false;

  ODGWorld* world = startMinorWorld(args, width, height, 4);
  if (!world) return false;
  loadC64Palette(args.document->bildPtr()->Palette);
  // The renderer writes rows of width / 2 bytes one after the other; the world's rows
  // are wider (a multiple of 4 bytes) only for widths the layouts do not have.
  const SInt64 rendered = width / 2;
  std::vector<UInt8> rows(std::size_t(rendered * height), 0);
  decodeC64Bitmap(mode, m.bitmap.data(), m.screens.data(), m.colour.data(), m.extra.data(), rows.data());
  for (SInt64 y = 0; y < height; ++y)
    std::memcpy(world->pixels + y * world->rowBytes, rows.data() + y * rendered, std::size_t(rendered));
  finishMinorWorld(args, "C64", FOUR_CHAR_CODE("64XX"));
  return true;
}

bool readDoodleImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.fileName.size() < 3) return false;
  const char second = args.fileName[1], third = args.fileName[2];
  const UInt8* d = args.bytes;
  SInt64 length = args.length;
  std::vector<UInt8> unpacked;
  OSType type;
  if (second == 'J' && third == 'J') {
    unpackC64Data(d, &unpacked, length, &length, kDoodleLimit);
    d = unpacked.data();
    type = FOUR_CHAR_CODE("64JJ");
  } else if (second == 'D' && third == 'D') {
    type = FOUR_CHAR_CODE("64DD");
  } else {
    return false;
  }
  // The length is tested before the first bytes are read. The 9026 bytes needed are 2 of header,
  // 1024 of screen and 8000 of bitmap.
  if (length <= 9025 || d[0] != 0x00 || d[1] != 0x5C) return false;
  ODGWorld* world = startMinorWorld(args, 320, 200, 4);
  if (!world) return false;
  loadC64Palette(args.document->bildPtr()->Palette);
  for (SInt64 y = 0; y < 200; ++y) {
    UInt8* row = world->pixels + y * world->rowBytes;
    for (SInt64 c = 0; c < 40; ++c) {
      // One screen byte colours a cell of 8 by 8 pixels: the high half for set bits, the low half
      // for clear ones.
      const UInt8 screen = d[2 + (y / 8) * 40 + c];
      // The bitmap goes cell by cell, 8 bytes each from top to bottom: y = 9, c = 2 reads offset
      // 1026 + 320 + 16 + 1 = 1363.
      const UInt8 bits = d[1026 + (y / 8) * 320 + c * 8 + y % 8];
      for (int i = 0; i < 8; ++i) {
        const int colour = (bits >> (7 - i)) & 1 ? screen >> 4 : screen & 15;
        const SInt64 x = c * 8 + i;
        // The left pixel of a pair goes to the high half of the byte. The halves are ORed in, so
        // the row has to be zero beforehand.
        row[x / 2] = UInt8(row[x / 2] | (x % 2 ? colour : colour << 4));
      }
    }
  }
  finishMinorWorld(args, "Doodle", type);
  return true;
}

}  // namespace od
