#include "Backend/Formats/Minor/Legacy/DDSWriter.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "Backend/Formats/Further/DXTBlocks.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/RowBands.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

// Numbered message 192 is the text as given: the refusal names its reason,
// where the format's own message number carries no text and would leave the
// user guessing.
constexpr SInt32 kDDSReasonMessage = 192;
constexpr const char* kNeedsColourText = "DDS needs a colour image of 8 bits a channel.";

void putLE32(UInt8* p, UInt32 v) {
  for (int i = 0; i < 4; ++i) p[i] = UInt8(v >> (8 * i));
}

/// The alpha plane the save road hands over: 8 or 16 bits a pixel, 255
/// transparent.
struct AlphaPlane {
  const UInt8* base = nullptr;
  SInt64 rowBytes = 0, step = 1;
};

AlphaPlane alphaPlaneOf(CGContextRef alpha, SInt64 width, SInt64 height) {
  AlphaPlane a;
  if (!alpha || SInt64(CGBitmapContextGetWidth(alpha)) < width || SInt64(CGBitmapContextGetHeight(alpha)) < height)
    return a;
  const SInt64 bits = SInt64(CGBitmapContextGetBitsPerPixel(alpha));
  if (bits != 8 && bits != 16) return a;
  a.base = static_cast<const UInt8*>(CGBitmapContextGetData(alpha));
  a.rowBytes = SInt64(CGBitmapContextGetBytesPerRow(alpha));
  a.step = bits / 8;
  return a;
}

}  // namespace

void makeDDSHeader(UInt8 header[128], SInt64 width, SInt64 height, int kind) {
  std::memset(header, 0, 128);
  std::memcpy(header, "DDS ", 4);
  putLE32(header + 4, 124);
  putLE32(header + 8, 0x1007);
  putLE32(header + 12, UInt32(height));
  putLE32(header + 16, UInt32(width));
  putLE32(header + 76, 32);
  putLE32(header + 80, 4);
  const char* code = kind == 2 ? "DXT3" : kind == 3 ? "DXT5" : "DXT1";
  std::memcpy(header + 84, code, 4);
}

int ddsKindOfOption(SInt64 option) { return option >= 0 && option <= 3 ? int(option) : 0; }

bool writeDDSImage(const CodecWriteArgs& args) {
  const std::string& name = args.targetName.empty() ? args.fileName : args.targetName;
  const SInt64 width = args.width, height = args.height;
  // The save road has reduced 16 bits a channel to 8 before any writer runs: 32-bit
  // colour is written as it is, 8-bit grey (and bilevel) widened to RGB; anything else is
  // refused here.
  const SInt64 imageBits = args.image ? SInt64(CGBitmapContextGetBitsPerPixel(args.image)) : 0;
  if (!args.image || (imageBits != 32 && imageBits != 8) || width <= 0 || height <= 0 ||
      SInt64(CGBitmapContextGetWidth(args.image)) < width || SInt64(CGBitmapContextGetHeight(args.image)) < height ||
      width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
    if (args.context)
      reportNumberedMessage(*args.context, kDDSReasonMessage, kNeedsColourText, "", SInt16(args.alertKind));
    return false;
  }
  const int kind = ddsKindOfOption(codecOptionInteger(args, "ODSaveOptionDDSFormat", 0));
  const SInt64 blockBytes = dxtBlockDataBytes(width, height, kind);
  if (blockBytes <= 0) return false;
  const UInt8* pixels = static_cast<const UInt8*>(CGBitmapContextGetData(args.image));
  const SInt64 rowBytes = SInt64(CGBitmapContextGetBytesPerRow(args.image));
  if (!pixels) return false;
  const AlphaPlane alpha = alphaPlaneOf(args.alpha, width, height);

  std::vector<UInt8> file;
  try {
    file.resize(std::size_t(128 + blockBytes));
  } catch (const std::bad_alloc&) {
    reportFileError(args.context, memFullErr, name, args.alertKind);
    return false;
  }
  makeDDSHeader(file.data(), width, height, kind);

  // Rows of blocks are independent: bands of whole block rows are compressed on
  // the pool, each into its own part of the file, so the bytes do not depend on
  // the split.
  const SInt64 blockRows = (height + 3) / 4;
  const SInt64 bytesPerBlockRow = dxtBlockDataBytes(width, 4, kind);
  const auto bands = rowBandPlan(std::size_t(blockRows), std::size_t(width) * 64);
  std::vector<char> failed(bands.size(), 0);
  // Each band goes to the encoder a few block rows at a time, so that the copies made
  // on the way (alpha joined to the colours, the library's packed order) are of about
  // a MiB each, not of the band.
  const SInt64 pieceRows = std::max<SInt64>(4, (SInt64(1) << 20) / (4 * width) / 4 * 4);
  runIndexedRowBands(bands, [&](std::size_t band, std::size_t first, std::size_t end) {
    const SInt64 bandTop = SInt64(first) * 4, bandEnd = std::min(height, SInt64(end) * 4);
    std::vector<UInt8> argb;
    try {
      argb.resize(std::size_t(std::min(pieceRows, bandEnd - bandTop) * width * 4));
    } catch (const std::bad_alloc&) {
      failed[band] = 1;
      return;
    }
    for (SInt64 y0 = bandTop; y0 < bandEnd; y0 += pieceRows) {
      const SInt64 rows = std::min(pieceRows, bandEnd - y0);
      for (SInt64 y = 0; y < rows; ++y) {
        const UInt8* s = pixels + (y0 + y) * rowBytes;
        UInt8* d = argb.data() + y * width * 4;
        if (imageBits == 32) {
          std::memcpy(d, s, std::size_t(width * 4));
        } else {
          for (SInt64 x = 0; x < width; ++x) d[4 * x + 1] = d[4 * x + 2] = d[4 * x + 3] = s[x];
        }
        if (alpha.base) {
          const UInt8* a = alpha.base + (y0 + y) * alpha.rowBytes + (alpha.step - 1);
          for (SInt64 x = 0; x < width; ++x) d[4 * x] = UInt8(255 - a[x * alpha.step]);
        } else {
          for (SInt64 x = 0; x < width; ++x) d[4 * x] = 255;
        }
      }
      UInt8* out = file.data() + 128 + y0 / 4 * bytesPerBlockRow;
      if (!encodeDXTImage(argb.data(), width * 4, width, rows, out, dxtBlockDataBytes(width, rows, kind), kind)) {
        failed[band] = 1;
        return;
      }
    }
  });
  for (char f : failed)
    if (f) {
      reportFileError(args.context, memFullErr, name, args.alertKind);
      return false;
    }
  return codecWriteFile(args, FOUR_CHAR_CODE(".dds"), file.data(), SInt64(file.size()));
}

}  // namespace od
