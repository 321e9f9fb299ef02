/*
 * Builds a whole ILBM file in memory from a source image and hands it to codecWriteFile in one
 * call. The source depth decides the plane count, and each row is first turned into 8-bit values,
 * then split into one bit row per plane, which packByteRun1 may compress. Chunk sizes not known in
 * advance are written as zero and patched once the body is complete.
 */
#include "Backend/Formats/Retro/ILBMWriter.h"

#include <cmath>
#include <cstring>

#include "Backend/Formats/Retro/RetroSupport.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"

namespace od {

// Output is a series of records. A repeat of 3 to 128 equal bytes becomes 257 - run and the byte
// once; a literal of 1 to 128 bytes becomes its length less one and the bytes. Sixteen equal bytes
// give 241 and the byte.
void packByteRun1(const UInt8* row, SInt64 n, std::vector<UInt8>* out) {
  SInt64 x = 0;
  while (x < n) {
    if (x + 1 < n) {
      SInt64 run = 1;
      while (x + run < n && run < 128 && row[x + run] == row[x]) ++run;
      // A pair stays in the literal: as a repeat it would take two bytes as well, and could split
      // a literal in two.
      if (run >= 3) {
        out->push_back(UInt8(257 - run));
        out->push_back(row[x]);
        x += run;
        continue;
      }
    }
    // A literal of at least 3 bytes (fewer at the row's end) that grows while the next
    // byte differs from the one after it; the row's last byte always joins.
    SInt64 len = std::min<SInt64>(3, n - x);
    while (x + len < n && len < 128 && (x + len + 1 >= n || row[x + len] != row[x + len + 1])) ++len;
    out->push_back(UInt8(len - 1));
    out->insert(out->end(), row + x, row + x + len);
    x += len;
  }
}

bool writeILBMImage(const CodecWriteArgs& args) {
  RetroSource src;
  if (!retroOpenSource(args, &src) || args.width > 32767 || args.height > 32767) return false;
  const SInt64 planes = src.bits <= 8 ? src.bits : 24;
  // Depths that give no planes are refused rather than written as an empty picture.
  if (planes < 1) return false;
  // Only the option value 1 asks for raw planes; a missing option counts as 2 and packs.
  const bool packed = codecOptionInteger(args, "ODSaveOptionProcessIFF", 2) != 1;
  const T_BildRecS* rec = args.document ? args.document->bildPtr() : nullptr;
  const UInt32 xdpi = rec ? UInt32(std::lround(rec->Xdpi)) : 72, ydpi = rec ? UInt32(std::lround(rec->Ydpi)) : 72;
  RetroBytes f;
  putTag(f, "FORM");
  putBE32(f, 0);
  putTag(f, "ILBM");
  putTag(f, "BMHD");
  putBE32(f, 20);
  putBE16(f, UInt32(args.width));
  putBE16(f, UInt32(args.height));
  putBE32(f, 0);
  f.push_back(UInt8(planes));
  f.push_back(0);
  f.push_back(packed ? 1 : 0);
  f.push_back(0);
  putBE16(f, 0);
  f.push_back(1);
  f.push_back(1);
  putBE16(f, UInt32(args.width));
  putBE16(f, UInt32(args.height));
  if (planes <= 8) {
    putTag(f, "CMAP");
    putBE32(f, 3u << planes);
    for (SInt64 i = 0; i < (1 << planes); ++i) {
      f.push_back(UInt8(src.palette[i].red >> 8));
      f.push_back(UInt8(src.palette[i].green >> 8));
      f.push_back(UInt8(src.palette[i].blue >> 8));
    }
  }
  putTag(f, "DPI ");
  putBE32(f, 4);
  putBE16(f, xdpi);
  putBE16(f, ydpi);
  putTag(f, "XBMI");
  putBE32(f, 6);
  putBE16(f, planes <= 8 ? 0 : 2);
  putBE16(f, xdpi);
  putBE16(f, ydpi);
  putTag(f, "BODY");
  const std::size_t bodyLength = f.size();
  putBE32(f, 0);
  // One plane row, sized to the row (any width), and the row's 8-bit values.
  const SInt64 planeRow = (args.width + 15) / 16 * 2;
  std::vector<UInt8> plane(static_cast<std::size_t>(planeRow)), values(static_cast<std::size_t>(args.width) * 3);
  for (SInt64 y = 0; y < args.height; ++y) {
    const UInt8* row = src.pixels + y * src.rowBytes;
    for (SInt64 x = 0; x < args.width; ++x) {
      if (src.bits <= 8) {
        values[std::size_t(x)] = src.index(row, x);
      } else if (src.bits == 16) {
        const UInt32 v = UInt32(row[2 * x]) << 8 | row[2 * x + 1];
        // Widens 5 bits to 8 so that both ends of the range are kept: 0 stays 0, and 31 gives 248
        // + 7 = 255.
        const auto eight = [](UInt32 c) { return UInt8((c * 8) + (c >> 2)); };
        values[std::size_t(3 * x)] = eight((v >> 10) & 31);
        values[std::size_t(3 * x + 1)] = eight((v >> 5) & 31);
        values[std::size_t(3 * x + 2)] = eight(v & 31);
      } else {
        std::memcpy(&values[std::size_t(3 * x)], row + 4 * x + 1, 3);
      }
    }
    for (SInt64 p = 0; p < planes; ++p) {
      std::fill(plane.begin(), plane.end(), 0);
      // Planes run from the lowest bit up, red first, then green and blue: plane 10 of 24 is bit 2
      // of green.
      const SInt64 channel = planes == 24 ? p / 8 : 0, bit = planes == 24 ? p % 8 : p;
      for (SInt64 x = 0; x < args.width; ++x) {
        const UInt8 v = planes == 24 ? values[std::size_t(3 * x + channel)] : values[std::size_t(x)];
        // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
        if ((v >> bit) & 1) plane[std::size_t(x >> 3)] |= UInt8(0x80 >> (x & 7));
      }
      if (packed)
        packByteRun1(plane.data(), planeRow, &f);
      else
        f.insert(f.end(), plane.begin(), plane.end());
    }
    if (retroWriteCancelled(args, y, args.height)) return false;
  }
  // Measured before the pad byte goes in, so BODY states its true length while the FORM size below
  // includes the pad.
  const UInt32 body = UInt32(f.size() - bodyLength - 4);
  if (f.size() & 1) f.push_back(0);
  for (int i = 0; i < 4; ++i) f[bodyLength + std::size_t(i)] = UInt8(body >> (24 - 8 * i));
  const UInt32 form = UInt32(f.size() - 8);
  for (int i = 0; i < 4; ++i) f[4 + std::size_t(i)] = UInt8(form >> (24 - 8 * i));
  return codecWriteFile(args, FOUR_CHAR_CODE("ILBM"), f.data(), SInt64(f.size()));
}

}  // namespace od
