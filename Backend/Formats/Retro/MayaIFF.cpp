/*
 * Decodes two kinds of picture into the document's world: tiled Maya IFF files and the body of a
 * CD-I IFF. The Maya path scans the header chunks, creates a world of 32 or 8 bits, places each
 * tile's bytes, turns the rows the right way up and commits the layer. The CD-I path takes its
 * size and pixel model from an ILBMReadState filled in beforehand, and fills the world row by row
 * without committing it.
 */
#include "Backend/Formats/Retro/MayaIFF.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Backend/Formats/Retro/IFFReader.h"
#include "Backend/Formats/Retro/RetroSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ProgressReporter.h"

namespace od {

namespace {
constexpr UInt32 kRGB = 0x1, kAlpha = 0x2, kDepth = 0x4, kTwelveBit = 0x2000;
// Rounds up to a multiple of 4, as chunks here are padded to that: 5 gives 8, and 8 stays 8.
SInt64 align4(SInt64 v) { return (v + 3) & ~SInt64(3); }
}  // namespace

// A chunk shorter than 24 bytes leaves *h untouched. The caller passes a size already cut to the
// bytes present, so a truncated header is ignored rather than half read.
void readMayaTileHeader(const UInt8* d, SInt64 size, MayaTileHeader* h) {
  if (size < 24) return;
  h->width = retroBE32(d);
  h->height = retroBE32(d + 4);
  h->flags = retroBE32(d + 12);
  h->bytesCode = retroBE16(d + 16);
  h->tileCount = retroBE16(d + 18);
  h->compression = retroBE32(d + 20);
}

bool readMayaIFFImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 12) return false;
  const UInt8* b = args.bytes;
  if (!retroTag(b, "FOR4") || !retroTag(b + 8, "CIMG")) return false;
  MayaTileHeader h;
  SInt64 at = 12;
  bool group = false;
  // Stops with at on the head of the nested group, so the tiles can be read from there. A header
  // chunk placed after the group would not be seen.
  while (at + 8 <= args.length) {
    const SInt64 len = retroBE32(b + at + 4);
    if (retroTag(b + at, "FOR4")) {
      group = true;
      break;
    }
    if (retroTag(b + at, "TBHD")) readMayaTileHeader(b + at + 8, std::min(len, args.length - at - 8), &h);
    at += 8 + align4(len);
  }
  if (!group || h.width < 1 || h.height < 1 || h.compression > 1) return false;
  at += 12;  // the group's head and its "TBMP" type
  SInt64 channelBits = h.bytesCode == 0 ? 8 : h.bytesCode == 1 ? 16 : 0, channels = 0, bits = 32;
  if (h.flags & kTwelveBit) channelBits = 16;
  // Colour wins when both the colour and depth flags are set.
  if (h.flags & kRGB) channels = (h.flags & kAlpha) ? 4 : 3;
  else if (h.flags & kDepth) channelBits = 32, channels = 1, bits = 8;
  const bool alpha = channels == 4;
  if (!codecCreateWorld(args, h.width, h.height, bits)) return false;
  T_BildRecS* rec = args.document->bildPtr();
  setImageDimensions(args.document, h.width, h.height);
  rec->BitsProPixel = bits;
  codecSetFormat(args.document, "MAYA", FOUR_CHAR_CODE("MAYA"));
  ODGWorld* world = rec->BildODGWorldPtr;
  // Depth-only pictures show their values as grey levels.
  if (bits == 8) fillGrayPalette(rec->Palette, 8, false);
  startLoadTiming(args.document);
  const SInt64 pixelBytes = bits / 8;
  // Wider channels are split into byte planes: four 16-bit channels make 8 planes, of which the
  // first four reach the 8-bit pixels. Depth has 4 planes and shows the first.
  const SInt64 planes = channelBits / 8 * channels;
  // Pixel byte of each plane: alpha, blue, green, red; -1 where a plane has none.
  const auto byteOfPlane = [&](SInt64 c) -> SInt64 {
    // Plane 1 goes to byte 3 (blue), plane 2 to byte 2 and plane 3 to byte 1, while alpha in plane
    // 0 stays at byte 0.
    if (channels == 4) return c < 4 ? (c == 0 ? 0 : 4 - c) : -1;
    if (channels == 3) return c < 3 ? 3 - c : -1;
    return c == 0 ? 0 : -1;
  };
  for (SInt64 t = 0; t < h.tileCount && at + 8 <= args.length; ++t) {
    const SInt64 len = retroBE32(b + at + 4), rounded = align4(len);
    const SInt64 dataAt = at + 8;
    if (retroTag(b + at, "RGBA") && len >= 8 && dataAt + 8 <= args.length) {
      const SInt64 x1 = retroBE16(b + dataAt), y1 = retroBE16(b + dataAt + 2);
      const SInt64 x2 = retroBE16(b + dataAt + 4), y2 = retroBE16(b + dataAt + 6);
      const SInt64 end = std::min(args.length, dataAt + len);
      if (x2 >= x1 && y2 >= y1) {
        // Both corners belong to the tile, so x1 = 0 and x2 = 63 make it 64 wide.
        const SInt64 tileWidth = x2 - x1 + 1, n = tileWidth * (y2 - y1 + 1);
        SInt64 p = dataAt + 8;
        // Stores byte v for the tile's j-th pixel. Pixels outside the picture and planes without a
        // target are dropped here, while the callers still count them, so the position in the data
        // stays right.
        const auto put = [&](SInt64 j, SInt64 byte, UInt8 v) {
          const SInt64 x = x1 + j % tileWidth, y = y1 + j / tileWidth;
          if (byte < 0 || x >= h.width || y >= h.height) return;
          // Twelve-bit files have the byte moved up four bits, so 0x0F becomes 0xF0.
          world->pixels[y * world->rowBytes + x * pixelBytes + byte] = (h.flags & kTwelveBit) ? UInt8(v << 4) : v;
        };
        // The size tells raw tiles from packed ones: a 64 by 64 tile of 8-bit RGB is raw at 3 *
        // 4096 + 8 = 12,296 bytes. Raw data is interleaved by pixel; packed data holds one plane
        // after another.
        if (channelBits / 8 * channels * n + 8 == rounded && (channels == 3 || channels == 4)) {
          for (SInt64 j = 0; j < n && p + channels <= end; ++j, p += channels)
            for (SInt64 c = 0; c < channels; ++c) put(j, byteOfPlane(c), b[p + c]);
        } else {
          for (SInt64 c = 0; c < planes; ++c) {
            SInt64 j = 0;
            while (j < n && p < end) {
              const UInt8 control = b[p++];
              // Unlike ByteRun1, the low seven bits hold the count less one for both kinds: 0x83
              // repeats the next byte 4 times, and 0x03 copies 4 bytes.
              const SInt64 count = (control & 0x7F) + 1;
              if (control & 0x80) {
                if (p >= end) break;
                const UInt8 v = b[p++];
                for (SInt64 i = 0; i < count && j < n; ++i) put(j++, byteOfPlane(c), v);
              } else {
                for (SInt64 i = 0; i < count && j < n && p < end; ++i) put(j++, byteOfPlane(c), b[p++]);
              }
            }
          }
        }
      }
    }
    // Moves on by the stated length, not by the bytes used, so a tile that decodes short does not
    // shift the next one.
    at = dataAt + rounded;
  }
  // The tiles count rows from the bottom.
  std::vector<UInt8> spare(static_cast<std::size_t>(world->rowBytes));
  // Swaps rows in pairs; with an odd height the middle row stays put. This has to happen before
  // the commit below.
  for (SInt64 i = 0; i < h.height / 2; ++i) {
    UInt8* top = world->pixels + i * world->rowBytes;
    UInt8* bottom = world->pixels + (h.height - 1 - i) * world->rowBytes;
    std::memcpy(spare.data(), top, spare.size());
    std::memcpy(top, bottom, spare.size());
    std::memcpy(bottom, spare.data(), spare.size());
  }
  stopLoadTiming(args.document);
  if (alpha) {
    // Byte 0 is the tile's alpha; the commit takes it as opacity.
  }
  commitODGWorldToCurrentLayer(args.document, alpha, false);
  return true;
}

// Needs at and size to describe a range inside args.bytes, since size is the limit for the row
// checks. Data that ends early is reported, but the rows decoded so far are kept and the result is
// still true.
bool readCDIImageData(const CodecReadArgs& args, ILBMReadState& s, SInt64 at, SInt64 size) {
  if (s.pixelBits <= 0 || s.width <= 0 || s.height <= 0) return false;
  codecSetFormat(args.document, "CD-I IFF", FOUR_CHAR_CODE("ILBM"));
  if (!codecCreateWorld(args, s.width, s.height, s.pixelBits)) return false;
  T_BildRecS* rec = args.document->bildPtr();
  setImageDimensions(args.document, s.width, s.height);
  rec->BitsProPixel = s.pixelBits;
  ODGWorld* world = rec->BildODGWorldPtr;
  startLoadTiming(args.document);
  const UInt8* d = args.bytes + at;
  const SInt64 line = s.cdiLineSize;
  bool whole = true;
  for (SInt64 r = 0; r < s.height; ++r) {
    UInt8* out = world->pixels + r * world->rowBytes;
    if (s.cdiModel == 4 || s.cdiModel == 5) {
      const SInt64 n = std::min(line, world->rowBytes);
      // With lines of 384 bytes and a size of 1,000, rows 0 and 1 fit and row 2, which would end
      // at 1,152, stops the loop.
      if ((r + 1) * line > size) { whole = false; break; }
      std::memcpy(out, d + r * line, std::size_t(std::max<SInt64>(n, 0)));
    } else if (s.cdiModel == 1) {
      const SInt64 n = std::min(line / 3, s.width);
      if ((r + 1) * line > size) { whole = false; break; }
      for (SInt64 j = 0; j < n; ++j)
        out[4 * j] = 0, out[4 * j + 1] = d[r * line + 3 * j], out[4 * j + 2] = d[r * line + 3 * j + 1],
        out[4 * j + 3] = d[r * line + 3 * j + 2];
    } else {
      // Two byte planes of the whole picture: high bytes, then low bytes.
      const SInt64 plane = s.height * line;
      // The low bytes follow the complete high plane, so both planes must be present before even
      // the first row can be built.
      if (2 * plane > size) { whole = false; break; }
      for (SInt64 j = 0; j < std::min(line, s.width); ++j)
        out[2 * j] = d[r * line + j], out[2 * j + 1] = d[plane + r * line + j];
    }
    // The last row reports 100; a picture of one row is skipped, as it would divide by zero.
    if (s.height > 1) reportProgressValue(args.progress, SInt32(r * 100 / (s.height - 1)));
  }
  if (!whole) reportIncompleteImageData(args.fileName);
  stopLoadTiming(args.document);
  return true;
}

}  // namespace od
