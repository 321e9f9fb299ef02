/*
 * Turns small legacy raster files, held whole in memory, into the document's indexed canvas, or a
 * 16-bit one for direct-colour TIM files. Apart from the placeholder, the readers share one order:
 * test the bytes, open the world with startMinorWorld, set the palette, fill the rows, then name
 * the format through finishMinorWorld. A refusal before startMinorWorld leaves the document
 * untouched by the code here; a false after it means that the world could not be opened or that
 * codecRowCancelled stopped the decoding. File rows are placed by the world's own rowBytes, and
 * the readers that build rows from nibbles OR them in, so they rely on rows that start as zeros.
 * GRP and MAG keep a picture whose data runs out and report it as incomplete once it is finished.
 */
#include "Backend/Formats/Minor/Legacy/MinorRasterReaders.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

namespace {

// 240 rows of 80 bytes, which is 640 one-bit pixels a row.
constexpr SInt64 kTRS80RawBytes = 19200;

/// Sets the two-colour palette black (0), white (1).
void trs80Palette(RGBColor* palette) {
  assignRGBColor8(&palette[0], 0, 0, 0);
  assignRGBColor8(&palette[1], 255, 255, 255);
}

/// Whether the packed TRS-80 form makes exactly 19,200 bytes and ends within the last
/// 128 bytes of the file; with out, the bytes are unpacked into it.
bool trs80Unpack(const UInt8* b, SInt64 length, UInt8* out) {
  // at counts bytes read and made counts bytes produced. A byte of 128 or more repeats the next
  // byte by its low seven bits, so 0x85 0xFF gives five 0xFF; a smaller one copies that many
  // bytes, so 0x03 copies three. A zero count makes nothing but still uses up input, so the loop
  // ends.
  SInt64 at = 0, made = 0;
  while (at < length && made < kTRS80RawBytes) {
    const UInt8 n = b[at++];
    if (n >= 128) {
      if (at >= length) return false;
      const SInt64 count = n & 0x7F;
      // Tested before the write, here and for copied bytes, so out needs room for exactly
      // kTRS80RawBytes and no more. A packet that would cross that size fails the file instead of
      // being cut.
      if (made + count > kTRS80RawBytes) return false;
      if (out) std::memset(out + made, b[at], std::size_t(count));
      made += count;
      ++at;
    } else {
      if (at + n > length || made + n > kTRS80RawBytes) return false;
      if (out) std::memcpy(out + made, b + at, n);
      made += n;
      at += n;
    }
  }
  // Up to 127 bytes may be left unread after the last packet; a longer tail means that the file is
  // something else.
  return made == kTRS80RawBytes && at > length - 128;
}

}  // namespace

// There is no signature to test, so the form follows from the sizes: a length of exactly 19,200 is
// raw, then a header that agrees with the length is tried, then a dry run of the packed form. The
// first match wins, and a file that fits none is refused before a world is opened.
bool readTRS80Image(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 13) return false;
  const UInt8* b = args.bytes;
  const SInt64 length = args.length;
  enum { kRaw, kHeader, kPacked } form;
  SInt64 width = 640, rows = 240, rowBytes = 80;
  const SInt64 f = minorLE16(b);
  if (length == kTRS80RawBytes) {
    // The first word must point into the last hundred bytes of the file, and the rows that the
    // header describes must end by there. With 511 at byte 9 and 191 at byte 11 the picture is 512
    // x 192, so the word must be at least 64 * 192 + 10 = 12298, and with that value the file must
    // have 12301 to 12397 bytes.
    form = kRaw;
  } else if (length - 100 < f && f < length - 2 && f >= 13 && minorLE16(b + 9) + 1 <= 1024 &&
             (SInt64(minorLE16(b + 9) + 1) / 8) * (b[11] + 1) + 10 <= f) {
    form = kHeader;
    // The width is rounded up to whole bytes: a stored 500 means 501 pixels, which become 504.
    width = (minorLE16(b + 9) + 1 + 7) / 8 * 8;
    rows = b[11] + 1;
    rowBytes = width / 8;
  } else if (trs80Unpack(b, length, nullptr)) {
    form = kPacked;
  } else {
    return false;
  }
  // The world is twice as high as the stored picture because each stored row is shown on two
  // lines.
  ODGWorld* world = startMinorWorld(args, width, 2 * rows, 1);
  if (!world) return false;
  trs80Palette(args.document->bildPtr()->Palette);
  // Holds the stored rows once, before they are doubled. The zeros matter in the header form,
  // where missing bytes stay black.
  std::vector<UInt8> half(std::size_t(rowBytes * rows), 0);
  if (form == kRaw) {
    std::memcpy(half.data(), b, std::size_t(kTRS80RawBytes));
  } else if (form == kPacked) {
    // The result can be ignored: the same call without a buffer has just succeeded on the same
    // bytes.
    trs80Unpack(b, length, half.data());
  } else {
    // Pixel data starts at byte 12. The header test uses the width before rounding, so the rounded
    // rows can ask for more than the file holds, and the copy is limited to what is there.
    const SInt64 available = std::min<SInt64>(SInt64(half.size()), length - 12);
    if (available > 0) std::memcpy(half.data(), b + 12, std::size_t(available));
  }
  // Stored row r goes to world rows 2r and 2r + 1.
  for (SInt64 r = 0; r < rows; ++r)
    for (SInt64 k = 0; k < 2; ++k)
      std::memcpy(world->pixels + (2 * r + k) * world->rowBytes, half.data() + r * rowBytes, std::size_t(rowBytes));
  finishMinorWorld(args, "TRS-80", FOUR_CHAR_CODE("TR80"));
  return true;
}

// ---- Dr. Halo ---------------------------------------------------------------------

namespace {

/// One CUT row's packets from b[at, end) into out (width bytes; the rest dropped).
/// False when a packet reaches past the row's count.
bool haloRow(const UInt8* b, SInt64 at, SInt64 end, UInt8* out, SInt64 width) {
  // Without out this is a pure check: packet bounds are tested, but the pixel loops do not run.
  // With out, x goes on counting past width, so surplus pixels are dropped and do not wrap to the
  // row's start.
  SInt64 x = 0;
  while (at < end) {
    const UInt8 v = b[at];
    const SInt64 n = v & 0x7F;
    // Both 0x00 and 0x80 have a count of zero and are stepped over as single bytes; 0x80 takes no
    // value byte with it.
    if (n == 0) {
      ++at;
    } else if (v & 0x80) {
      // A run needs its value byte inside the row's own count, even if the file goes on after it:
      // 0x83 0x05 is three pixels of colour 5.
      if (at + 2 > end) return false;
      for (SInt64 i = 0; i < n && out; ++i, ++x)
        if (x < width) out[x] = b[at + 1];
      at += 2;
    } else {
      if (at + 1 + n > end) return false;
      for (SInt64 i = 0; i < n && out; ++i, ++x)
        if (x < width) out[x] = b[at + 1 + i];
      at += 1 + n;
    }
  }
  return true;
}

}  // namespace

// Looks for a palette file beside the picture and writes its colours over those already in the
// document. A false leaves the palette as it was. The name must end in capital CUT: "A.CUT" leads
// to "A.PAL", while "a.cut" is refused.
bool loadDrHaloPalette(ODDocumentData* document, const FSRef* file) {
  if (!document || !file) return false;
  const std::string name = getNameStringOfFSRef(file);
  if (name.size() < 3 || name.compare(name.size() - 3, 3, "CUT") != 0) return false;
  // The sibling's name is this file's own with "PAL" for "CUT": no other path is
  // formed, and nothing of the file's contents goes into it.
  FSRef sibling = *file;
  makeSiblingFSRef(&sibling, name.substr(0, name.size() - 3) + "PAL");
  if (!isFSRefValid(&sibling)) return false;
  FSIORefNum fork = 0;
  if (openDataFork(&sibling, fsRdPerm, &fork) != noErr) return false;
  // Room for a 40-byte header and 256 entries of three 16-bit values; whatever follows in the file
  // is not read.
  std::vector<UInt8> pal(40 + 256 * 6, 0);
  UInt32 count = UInt32(pal.size());
  const OSErr read = readFromForkAtMark(fork, &count, pal.data());
  closeFork(fork);
  // A palette with fewer colours is shorter than the buffer, so a read error is accepted when
  // bytes did arrive, provided that they cover the header.
  if ((read != noErr && count == 0) || count < 40) return false;
  // The word at byte 12 is the highest index, not a count: 15 stands for 16 entries.
  const SInt64 entries = std::min<SInt64>(256, SInt64(minorLE16(pal.data() + 12)) + 1);
  RGBColor* palette = document->bildPtr()->Palette;
  // Entries that were not read whole are left out: with 100 bytes read, the last one set is index
  // 9, which ends at 40 + 54 + 6 = 100.
  for (SInt64 i = 0; i < entries && 40 + 6 * i + 6 <= SInt64(count); ++i) {
    const UInt8* e = pal.data() + 40 + 6 * i;
    // Values above 255 are clamped, not scaled, so 300 becomes 255.
    const auto c = [](UInt32 v) { return UInt8(std::min<UInt32>(v, 255)); };
    assignRGBColor8(&palette[i], c(minorLE16(e)), c(minorLE16(e + 2)), c(minorLE16(e + 4)));
  }
  return true;
}

bool readDrHaloImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 6) return false;
  const UInt8* b = args.bytes;
  const SInt64 width = minorLE16(b), height = minorLE16(b + 2);
  if (width < 1 || width > 2047 || height < 1 || height > 2047) return false;
  // Every row is checked before anything is decoded.
  std::vector<SInt64> starts(static_cast<std::size_t>(height));
  // The rows follow a six-byte header, each led by a 16-bit count of its packed bytes.
  SInt64 at = 6;
  for (SInt64 y = 0; y < height; ++y) {
    if (at + 2 > args.length) return false;
    const SInt64 count = minorLE16(b + at);
    at += 2;
    // The count is compared with the remaining data before haloRow runs, which keeps its reads
    // inside the file. A row with a zero count refuses the picture.
    if (count < 1 || count > args.length - at || !haloRow(b, at, at + count, nullptr, width)) return false;
    // Points just after the count word; the decoding loop reads the count again from two bytes
    // before it.
    starts[std::size_t(y)] = at;
    at += count;
  }
  ODGWorld* world = startMinorWorld(args, width, height, 8);
  if (!world) return false;
  RGBColor* palette = args.document->bildPtr()->Palette;
  // The system colours go in first, so they remain wherever the sibling palette is absent or has
  // fewer entries. In the reverse order they would wipe out the file's own colours.
  loadSystemPalette(8, palette);
  loadDrHaloPalette(args.document, args.file);
  for (SInt64 y = 0; y < height; ++y) {
    const SInt64 s = starts[std::size_t(y)];
    haloRow(b, s, s + minorLE16(b + s - 2), world->pixels + y * world->rowBytes, width);
    if (codecRowCancelled(args, y + 1, height)) return false;
  }
  finishMinorWorld(args, "Dr. Halo", FOUR_CHAR_CODE("Halo"));
  return true;
}

bool readQDVImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 8) return false;
  const UInt8* b = args.bytes;
  // n is the highest colour index, so the table holds n + 1 entries.
  const SInt64 width = minorBE16(b), height = minorBE16(b + 2), n = b[4];
  // With no signature, the exact length is what identifies the format: five header bytes, 3 * (n +
  // 1) for colours and one byte a pixel. For 320 x 200 with n = 255 that is 64000 + 765 + 8 =
  // 64773. It also keeps the colour and row copies below in bounds.
  if (width < 1 || height < 1 || args.length != width * height + 3 * n + 8) return false;
  ODGWorld* world = startMinorWorld(args, width, height, 8);
  if (!world) return false;
  RGBColor* palette = args.document->bildPtr()->Palette;
  clearPalette(palette);
  for (SInt64 i = 0; i <= n; ++i) assignRGBColor8(&palette[i], b[5 + 3 * i], b[6 + 3 * i], b[7 + 3 * i]);
  const UInt8* rows = b + 8 + 3 * n;
  for (SInt64 y = 0; y < height; ++y) std::memcpy(world->pixels + y * world->rowBytes, rows + y * width, std::size_t(width));
  finishMinorWorld(args, "QDV", FOUR_CHAR_CODE("QDVf"));
  return true;
}

// ---- VFF --------------------------------------------------------------------------

bool scanVFFWord(const UInt8* bytes, SInt64 end, SInt64* cursor, std::string* word) {
  // Words are runs of digits and lower-case letters; every other byte, capitals included,
  // separates them. "size=128 256;" gives "size", "128" and "256" on successive calls. When no
  // word is left the cursor stops at end and the result is false.
  const auto inWord = [](UInt8 c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); };
  SInt64 at = *cursor;
  while (at < end && !inWord(bytes[at])) ++at;
  word->clear();
  while (at < end && inWord(bytes[at])) word->push_back(char(bytes[at++]));
  *cursor = at;
  return !word->empty();
}

bool readVFFImage(const CodecReadArgs& args) {
  constexpr SInt64 kVFFHeader = 300;
  if (!args.document || !args.bytes || args.length < kVFFHeader || std::memcmp(args.bytes, "ncaa", 4) != 0) return false;
  const UInt8* b = args.bytes;
  SInt64 cursor = 4;
  std::string word, w, h;
  // The size statement has to be the first one after the signature; a header that opens with
  // another word is refused.
  if (!scanVFFWord(b, kVFFHeader, &cursor, &word) || word != "size") return false;
  if (!scanVFFWord(b, kVFFHeader, &cursor, &w) || !scanVFFWord(b, kVFFHeader, &cursor, &h)) return false;
  const auto number = [](const std::string& s) -> SInt64 {
    // Six digits at most, so stoll cannot overflow and the doubled width stays below two million.
    // Anything but digits gives -1, which the size test refuses.
    if (s.empty() || s.size() > 6 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return -1;
    return std::stoll(s);
  };
  const SInt64 sizeW = number(w), height = number(h);
  if (sizeW < 1 || height < 1) return false;
  // The first size number counts bytes in a row, and each byte holds two pixels.
  const SInt64 width = 2 * sizeW;
  ODGWorld* world = startMinorWorld(args, width, height, 4);
  if (!world) return false;
  T_BildRecS* rec = args.document->bildPtr();
  // Steps of 17 spread the 16 levels evenly from 0 to 255.
  for (int i = 0; i < 16; ++i) assignRGBColor8(&rec->Palette[i], UInt8(17 * i), UInt8(17 * i), UInt8(17 * i));
  // Each statement of the header that ends with ";" goes into the comment.
  for (SInt64 start = 0, i = 0; i < kVFFHeader; ++i) {
    if (b[i] != ';') continue;
    // The statement keeps its ";" and is cut at 255 characters. The first one begins at byte 0 and
    // so includes the signature; text after the last ";" is not kept.
    std::string statement(reinterpret_cast<const char*>(b + start), std::size_t(std::min<SInt64>(i + 1 - start, 255)));
    statement.erase(0, statement.find_first_not_of(" \t\r\n\f\x0C"));
    if (!statement.empty()) appendStringToComment(statement, true, &rec->KommentarPtr, false);
    start = i + 1;
  }
  // A continuous stream of nibbles, high first: rows follow each other directly.
  for (SInt64 y = 0; y < height; ++y) {
    UInt8* row = world->pixels + y * world->rowBytes;
    for (SInt64 x = 0; x < width; ++x) {
      // As the width is even, a row starts on a whole byte: with a size of 3 by 2 the width is 6,
      // and row 1 starts at nibble 6, which is byte 303.
      const SInt64 n = y * width + x, at = kVFFHeader + n / 2;
      // Leaves the current row only; the later rows stop at their first pixel in the same way, and
      // what did arrive is kept.
      if (at >= args.length) break;
      const UInt8 v = n % 2 ? b[at] & 15 : b[at] >> 4;
      row[x / 2] = UInt8(row[x / 2] | (x % 2 ? v : v << 4));
    }
    if (codecRowCancelled(args, y + 1, height)) return false;
  }
  finishMinorWorld(args, "DESR VFF", FOUR_CHAR_CODE("VFFf"));
  return true;
}

// ---- GRP --------------------------------------------------------------------------

void unpackGRPBytes(const UInt8* source, SInt64 end, SInt64* cursor, UInt8* destination, SInt64* position,
                    SInt64 count) {
  // A byte c of 128 or more repeats the next byte 257 - c times, so 0xFE gives three copies; a
  // smaller one copies c + 1 bytes, so 0x02 copies three. Output stops at stop even in mid-packet,
  // and the cursor then stays after the last byte used, not at the packet's end.
  const SInt64 stop = *position + count;
  SInt64 at = *cursor, out = *position;
  while (out < stop && at < end) {
    const UInt8 c = source[at++];
    if (c >= 128) {
      if (at >= end) break;
      const UInt8 v = source[at++];
      for (SInt64 i = 0; i < 257 - c && out < stop; ++i) destination[out++] = v;
    } else {
      for (SInt64 i = 0; i <= c && out < stop && at < end; ++i) destination[out++] = source[at++];
    }
  }
  *cursor = at;
  *position = stop;
}

bool readGRPImage(const CodecReadArgs& args, bool probing) {
  if (!args.document || !args.bytes || args.length < 22) return false;
  const UInt8* b = args.bytes;
  const UInt8 type = b[1];
  if ((b[0] != 0x40 && b[0] != 0x60) || (type != 0x80 && type != 0x00 && type != 0x0A)) return false;
  const SInt64 width = minorLE16(b + 2), height = minorLE16(b + 4);
  if (width < 1 || height < 1 || args.length < SInt64(minorLE32(b + 18))) return false;
  // The header has few fixed values, so while probing the GRP extension is demanded as well;
  // otherwise the header alone decides.
  if (probing && minorExtension(args) != "GRP") return false;
  // The packed type keeps the offset of its rows in the four bytes at 50, which the first length
  // test does not cover.
  if (type == 0x0A && args.length < 54) return false;
  const SInt64 rb = (width + 7) / 8;
  // Three file offsets, one for each colour plane; the one-bit type uses the first alone.
  const SInt64 plane[3] = {minorLE32(b + 6), minorLE32(b + 10), minorLE32(b + 14)};
  ODGWorld* world = startMinorWorld(args, width, height, type == 0x80 ? 1 : 4);
  if (!world) return false;
  RGBColor* palette = args.document->bildPtr()->Palette;
  clearPalette(palette);
  if (type == 0x80) {
    assignRGBColor8(&palette[0], 255, 255, 255);
    assignRGBColor8(&palette[1], 0, 0, 0);
    bool rowsShort = false;
    for (SInt64 y = 0; y < height; ++y) {
      const SInt64 at = plane[0] + y * rb;
      // Noted before the break, so a picture that ends on a cut row and one that lacks whole rows
      // are both reported.
      rowsShort = rowsShort || at < 0 || at + rb > args.length;
      if (at < 0 || at >= args.length) break;
      std::memcpy(world->pixels + y * world->rowBytes, b + at, std::size_t(std::min(rb, args.length - at)));
    }
    finishMinorWorld(args, "GRP", FOUR_CHAR_CODE("GRPp"));
    // Rows past the data: the part that arrived is the picture.
    if (rowsShort) reportIncompleteImageData(args.fileName);
    return true;
  }
  static constexpr UInt8 kGRPColours[8][3] = {{255, 255, 255}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                              {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {0, 0, 0}};
  // Three planes give indices 0 to 7, from white to black; the other eight entries of the 4-bit
  // palette are set to black.
  for (int i = 0; i < 16; ++i)
    assignRGBColor8(&palette[i], i < 8 ? kGRPColours[i][0] : 0, i < 8 ? kGRPColours[i][1] : 0,
                    i < 8 ? kGRPColours[i][2] : 0);
  const std::size_t planeBytes = static_cast<std::size_t>(rb);
  // The plane buffers live outside the row loop because some packed rows keep the third plane of
  // the row before. It starts as zeros for the first row.
  std::vector<UInt8> p0(planeBytes), p1(planeBytes), p2(planeBytes), unpacked(3 * planeBytes);
  // Packed rows have no offsets of their own: this cursor runs from one row into the next, so they
  // must be unpacked in order.
  SInt64 cursor = type == 0x0A ? SInt64(minorLE32(b + 50)) : 0;
  bool rowsShort = false;  // a plane row or a packed row the data does not hold whole
  const auto planeRow = [&](std::vector<UInt8>& to, SInt64 base, SInt64 y) {
    std::fill(to.begin(), to.end(), UInt8(0));
    const SInt64 at = base + y * rb;
    rowsShort = rowsShort || at < 0 || at + rb > args.length;
    if (at >= 0 && at < args.length) std::memcpy(to.data(), b + at, std::size_t(std::min(rb, args.length - at)));
  };
  for (SInt64 y = 0; y < height; ++y) {
    if (type == 0x00) {
      // The planes are not taken in file order: the second gives bit 0, the third bit 1 and the
      // first bit 2. A pixel set in the first plane alone has index 4, blue.
      planeRow(p0, plane[1], y), planeRow(p1, plane[2], y), planeRow(p2, plane[0], y);
    } else {
      rowsShort = rowsShort || cursor < 0 || cursor >= args.length;
      const UInt8 code = cursor >= 0 && cursor < args.length ? b[cursor++] : 0;
      // The code says how many plane rows are stored: three for 0, one for 6 and two for the
      // others. The assignments below share them out.
      const SInt64 parts = code == 0 ? 3 : code == 6 ? 1 : 2;
      std::fill(unpacked.begin(), unpacked.end(), UInt8(0));
      SInt64 position = 0;
      if (cursor >= 0) unpackGRPBytes(b, args.length, &cursor, unpacked.data(), &position, parts * rb);
      rowsShort = rowsShort || position < parts * rb;
      const UInt8* A = unpacked.data();
      const UInt8* B = A + rb;
      const UInt8* C = B + rb;
      const auto set = [&](std::vector<UInt8>& to, const UInt8* from) { std::copy(from, from + rb, to.begin()); };
      // With code 0 the stored order is bit 2, bit 0, bit 1, the same as the plane offsets in the
      // header. Code 6 uses one plane row for all three bits, so its pixels are index 0 or 7,
      // white or black.
      if (code == 0) set(p0, B), set(p1, C), set(p2, A);
      else if (code == 6) set(p0, A), set(p1, A), set(p2, A);
      else if (code == 2) set(p0, A), set(p1, B), set(p2, A);
      else if (code == 4) set(p0, B), set(p1, A), set(p2, A);
      else set(p0, A), set(p1, B);  // the third plane stays the previous row's
    }
    UInt8* row = world->pixels + y * world->rowBytes;
    for (SInt64 x = 0; x < width; ++x) {
      // The highest bit of a plane byte is the leftmost pixel.
      const int bit = 7 - int(x % 8);
      const int v = ((p0[std::size_t(x / 8)] >> bit) & 1) | ((p1[std::size_t(x / 8)] >> bit) & 1) << 1 |
                    ((p2[std::size_t(x / 8)] >> bit) & 1) << 2;
      row[x / 2] = UInt8(row[x / 2] | (x % 2 ? v : v << 4));
    }
    if (codecRowCancelled(args, y + 1, height)) return false;
  }
  finishMinorWorld(args, "GRP", FOUR_CHAR_CODE("GRPp"));
  if (rowsShort) reportIncompleteImageData(args.fileName);
  return true;
}

bool readImageLabImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 10) return false;
  const UInt8* b = args.bytes;
  SInt64 width, height;
  const char* name;
  // Two signatures lead to the same layout: a ten-byte header, then one byte a pixel. They differ
  // in where width and height stand and in the name that is recorded.
  if (std::memcmp(b, "B&W256", 6) == 0) {
    width = minorBE16(b + 6), height = minorBE16(b + 8), name = "ImageLab";
  } else if (minorBE32(b) == 0x0F0F0001 && minorBE16(b + 8) == 1) {
    width = minorBE16(b + 4), height = minorBE16(b + 6), name = "Print-Technik";
  } else {
    return false;
  }
  // The rows must be present in full, and extra bytes after them are allowed: 768 x 512 needs at
  // least 393226 bytes.
  if (width < 1 || height < 1 || (args.length - 10) / width < height) return false;
  ODGWorld* world = startMinorWorld(args, width, height, 8);
  if (!world) return false;
  fillGrayPalette(args.document->bildPtr()->Palette, 8, false);
  for (SInt64 y = 0; y < height; ++y)
    std::memcpy(world->pixels + y * world->rowBytes, b + 10 + y * width, std::size_t(width));
  finishMinorWorld(args, name, FOUR_CHAR_CODE("ILaB"));
  return true;
}

// Refuses whatever it is given without looking at it.
bool readPlaceholderImage(const CodecReadArgs&) { return false; }

// ---- MAG --------------------------------------------------------------------------

bool readMAGImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 8 || std::memcmp(args.bytes, "MAKI02  ", 8) != 0) return false;
  const UInt8* b = args.bytes;
  // Free text may follow the signature; the first 0x1A ends it and the binary header starts on the
  // next byte, H. The offsets in that header are counted from H, not from the start of the file.
  const UInt8* eof = static_cast<const UInt8*>(std::memchr(b + 8, 0x1A, std::size_t(args.length - 8)));
  if (!eof) return false;
  const SInt64 H = (eof - b) + 1;
  if (H > args.length - 32) return false;
  const UInt8* h = b + H;
  const bool colours256 = h[3] & 0x80;
  const SInt64 x0 = minorLE16(h + 4), x1 = minorLE16(h + 8), y1 = minorLE16(h + 10);
  const SInt64 flagA = minorLE32(h + 12), flagB = minorLE32(h + 16), pixelsAt = minorLE32(h + 24);
  // Both edges are widened to a multiple of 8 pixels, or of 4 with 256 colours. Columns 5 to 10 in
  // 16 colours become 0 to 15, a width of 16.
  const SInt64 width = colours256 ? ((x1 + 4) & ~SInt64(3)) - (x0 & ~SInt64(3)) : ((x1 + 8) & ~SInt64(7)) - (x0 & ~SInt64(7));
  const SInt64 height = y1 + 1;
  const SInt64 entries = colours256 ? 256 : 16;
  if (width < 1 || height < 1 || H + 32 + 3 * entries > args.length) return false;
  // A unit is four pixels in 16 colours and two in 256. A 16-colour row of 640 has 160 units and
  // 80 flag bytes.
  const SInt64 units = colours256 ? width / 2 : width / 4;       // units of two bytes a row
  const SInt64 flagRowBytes = (units + 1) / 2;                    // two 4-bit flags a byte
  if (units < 1) return false;
  ODGWorld* world = startMinorWorld(args, width, height, colours256 ? 8 : 4);
  if (!world) return false;
  RGBColor* palette = args.document->bildPtr()->Palette;
  clearPalette(palette);
  for (SInt64 i = 0; i < entries; ++i) {
    const UInt8* e = h + 32 + 3 * i;
    // The file stores green, red, blue.
    assignRGBColor8(&palette[i], e[1], e[0], e[2]);
  }
  // The flag bytes: one per bit of flag A, the next byte of flag B for a set bit; each
  // row then XORed with the row above.
  std::vector<UInt8> flags(std::size_t(flagRowBytes * height), 0);
  SInt64 aAt = H + flagA, bAt = H + flagB;
  bool dataShort = false;  // flag bytes or pixels that lie past the data
  for (SInt64 i = 0; i < SInt64(flags.size()); ++i) {
    const SInt64 byte = aAt + i / 8;
    // Flags that cannot be read stay 0, and after the XOR step below a row of zeros repeats the
    // flags of the row above it.
    if (byte < H || byte >= args.length) {
      dataShort = true;
      break;
    }
    if ((b[byte] >> (7 - i % 8)) & 1) {
      if (bAt < H || bAt >= args.length) {
        dataShort = true;
        break;
      }
      flags[std::size_t(i)] = b[bAt++];
    }
  }
  // Works in place from the top down, since a row needs the finished flags of the one above:
  // stored bytes 0x10, 0x00, 0x10 in one column become 0x10, 0x10, 0x00.
  for (SInt64 y = 1; y < height; ++y)
    for (SInt64 i = 0; i < flagRowBytes; ++i)
      flags[std::size_t(y * flagRowBytes + i)] ^= flags[std::size_t((y - 1) * flagRowBytes + i)];
  // Each entry is units to the left, then rows up: flag 1 repeats the unit to the left, flag 4 the
  // one above, flag 15 the one 16 rows up. Entries other than 0 point to units already decoded,
  // which holds only while rows go down and units go right.
  static constexpr int kMAGCopy[16][2] = {{0, 0}, {1, 0}, {2, 0}, {4, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2},
                                          {2, 2}, {0, 4}, {1, 4}, {2, 4}, {0, 8}, {1, 8}, {2, 8}, {0, 16}};
  // One stream for the whole picture: units with flag 0 take their two bytes from it in turn,
  // across row ends.
  SInt64 pixel = H + pixelsAt;
  const bool pixelsValid = pixelsAt >= 0 && pixel >= H;
  for (SInt64 y = 0; y < height; ++y) {
    UInt8* row = world->pixels + y * world->rowBytes;
    for (SInt64 u = 0; u < units; ++u) {
      const UInt8 fb = flags[std::size_t(y * flagRowBytes + u / 2)];
      // The high half of a flag byte belongs to the left unit of the pair.
      const int flag = u % 2 ? fb & 15 : fb >> 4;
      UInt8* unit = row + 2 * u;
      if (flag == 0) {
        if (pixelsValid && pixel + 2 <= args.length) unit[0] = b[pixel], unit[1] = b[pixel + 1];
        else dataShort = true;
        pixel += 2;
      } else {
        // A unit left of the row's start or above the first row gives 0.
        const SInt64 fromU = u - kMAGCopy[flag][0], fromY = y - kMAGCopy[flag][1];
        if (fromU >= 0 && fromY >= 0) {
          const UInt8* from = world->pixels + fromY * world->rowBytes + 2 * fromU;
          unit[0] = from[0], unit[1] = from[1];
        }
      }
    }
    if (codecRowCancelled(args, y + 1, height)) return false;
  }
  finishMinorWorld(args, "MAG", FOUR_CHAR_CODE("MAG!"));
  if (dataShort) reportIncompleteImageData(args.fileName);
  return true;
}

// ---- TIM --------------------------------------------------------------------------

bool readTIMImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 20) return false;
  const UInt8* b = args.bytes;
  if (minorLE32(b) != 0x10) return false;
  const UInt32 type = minorLE32(b + 4);
  if (type != 2 && type != 8 && type != 9) return false;
  // Widens five bits to eight by repeating the top bits at the bottom, so 31 gives 255 and 16
  // gives 132.
  const auto five = [](UInt32 v) { return UInt8((v << 3) | (v >> 2)); };
  // Type 2 has no colour table, so its image block comes straight after the eight-byte file
  // header.
  SInt64 image = 8;
  // Filled before the world exists, because the image block behind the colour table still has to
  // be checked.
  RGBColor palette[256] = {};
  if (type != 2) {
    const SInt64 n = minorLE32(b + 8);
    // n is the size of the colour block including its own 12 header bytes. For 16 colours it is 12
    // + 32 = 44, and the image block starts at 52.
    if (n < 12 || n > args.length - 8) return false;
    const SInt64 words = std::min<SInt64>((n - 12) / 2, 256);
    // The PlayStation's colour words hold red in their low five bits and blue in the
    // high ones (taking red from the high bits exchanged red and blue in every file).
    for (SInt64 i = 0; i < words; ++i) {
      const UInt32 w = minorLE16(b + 20 + 2 * i);
      assignRGBColor8(&palette[i], five(w & 31), five((w >> 5) & 31), five((w >> 10) & 31));
    }
    image = 8 + n;
  }
  if (image > args.length - 12) return false;
  const SInt64 units = minorLE16(b + image + 8), height = minorLE16(b + image + 10);
  const SInt64 bits = type == 2 ? 16 : type == 8 ? 4 : 8;
  // The file gives the width in 16-bit units: 64 of them are 256 pixels at 4 bits, 128 at 8 bits
  // and 64 at 16 bits.
  const SInt64 width = type == 2 ? units : type == 8 ? 4 * units : 2 * units;
  if (units < 1 || height < 1) return false;
  const SInt64 rowBytes = 2 * units, rows = image + 12;
  ODGWorld* world = startMinorWorld(args, width, height, bits);
  if (!world) return false;
  if (bits != 16) std::memcpy(args.document->bildPtr()->Palette, palette, sizeof(palette));
  for (SInt64 y = 0; y < height; ++y) {
    const SInt64 at = rows + y * rowBytes;
    // Rows past the data are left as the world had them; a row that is cut short is copied as far
    // as it goes.
    if (at >= args.length) break;
    const SInt64 n = std::min(rowBytes, args.length - at);
    UInt8* row = world->pixels + y * world->rowBytes;
    const UInt8* src = b + at;
    if (bits == 16) {
      // Little-endian colour words (blue highest) become the world's big-endian
      // x-5-5-5 pixels (red highest).
      for (SInt64 i = 0; i + 1 < n; i += 2) {
        const UInt32 w = minorLE16(src + i);
        // Red and blue change places and bit 15 is dropped: 0x001F, pure red in the file, becomes
        // 0x7C00.
        const UInt32 rgb = (w & 31) << 10 | (w & 0x03E0) | ((w >> 10) & 31);
        row[i] = UInt8(rgb >> 8), row[i + 1] = UInt8(rgb);
      }
    } else if (bits == 4) {
      // The left pixel of each byte is its low half, as the console's frame buffer
      // stores it; the world keeps the left pixel in the high half.
      for (SInt64 i = 0; i < n; ++i) row[i] = UInt8(src[i] << 4 | src[i] >> 4);
    } else {
      std::memcpy(row, src, std::size_t(n));
    }
  }
  finishMinorWorld(args, "TIM", FOUR_CHAR_CODE("TIM "), bits == 16);
  return true;
}

}  // namespace od
