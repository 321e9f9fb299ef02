#include "Backend/Formats/TIFFFiles/DPXReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/TIFFFiles/DPXHeaderInfo.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/StringConversions.h"
#include "Backend/Utils/WorkerPool.h"

namespace od {

namespace {

constexpr UInt32 kDPXBigEndianMagic = 0x53445058;     // "SDPX"
constexpr UInt32 kDPXLittleEndianMagic = 0x58504453;  // "XPDS"
constexpr UInt32 kCineonFileMagic = 0x802A5FD7;

constexpr int kDescriptorRGB = 50;
constexpr int kDescriptorRGBA = 51;
constexpr int kDescriptorLuma = 6;
constexpr int kDescriptorCbYCrY = 100;

/// Rows a pool task decodes: large enough that a task is worth its dispatch.
constexpr SInt64 kRowsPerTask = 32;

UInt32 wordAt(const UInt8* p, bool littleEndian) {
  return littleEndian ? UInt32(p[0]) | UInt32(p[1]) << 8 | UInt32(p[2]) << 16 | UInt32(p[3]) << 24
                      : UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | UInt32(p[3]);
}

struct ElementLayout {
  const UInt8* bytes = nullptr;
  SInt64 length = 0;
  SInt64 dataOffset = 0;
  SInt64 width = 0;
  SInt64 height = 0;
  int bitSize = 0;
  int packing = 0;
  int descriptor = 0;
  bool littleEndian = false;
  UInt8* pixels = nullptr;
  SInt64 rowBytes = 0;
};

/// Bytes of one 8-bit row in the file: RGB rows of packing 0 are padded to four
/// bytes.
SInt64 eightBitRowBytes(const ElementLayout& e) {
  switch (e.descriptor) {
    case kDescriptorRGB:
      return e.packing == 0 ? (e.width * 3 + 3) / 4 * 4 : e.width * 3;
    case kDescriptorRGBA:
      return e.width * 4;
    case kDescriptorLuma:
      return e.width;
    default:
      return 0;
  }
}

/// Samples of one row of 10, 12 or 16-bit data (the count runs on across rows).
SInt64 samplesPerRow(const ElementLayout& e) {
  switch (e.descriptor) {
    case 0:
    case kDescriptorRGB:
      return e.width * 3;
    case kDescriptorLuma:
      return e.width;
    case kDescriptorRGBA:
      return e.width * 4;
    case kDescriptorCbYCrY:
      return (e.width + 1) / 2 * 4;
    default:
      return 0;
  }
}

int samplesPerWord(int bitSize) { return bitSize == 10 ? 3 : 2; }

/// The end of the data the picture needs: beyond the file's length, the rows
/// past it read as black.
SInt64 dataEndNeeded(const ElementLayout& e) {
  if (e.bitSize == 8) {
    const SInt64 perPixel = e.descriptor == kDescriptorRGB ? 3 : e.descriptor == kDescriptorRGBA ? 4 : 1;
    if (eightBitRowBytes(e) == 0) return e.dataOffset;
    return e.dataOffset + (e.height - 1) * eightBitRowBytes(e) + e.width * perPixel;
  }
  const SInt64 samples = samplesPerRow(e) * e.height;
  const int k = samplesPerWord(e.bitSize);
  return e.dataOffset + (samples + k - 1) / k * 4;
}

void put16(UInt8* p, UInt16 v) {
  p[0] = UInt8(v);
  p[1] = UInt8(v >> 8);
}

UInt16 clamp16(double v) { return UInt16(std::clamp<long>(std::lround(v), 0, 65535)); }

void decodeEightBitRow(const ElementLayout& e, SInt64 y) {
  UInt8* out = e.pixels + y * e.rowBytes;
  SInt64 at = e.dataOffset + y * eightBitRowBytes(e);
  const int step = e.descriptor == kDescriptorRGB ? 3 : e.descriptor == kDescriptorRGBA ? 4 : 1;
  if (eightBitRowBytes(e) == 0) return;  // nothing consumed: every pixel stays black
  for (SInt64 x = 0; x < e.width; ++x, at += step, out += 4) {
    // Never past the bytes: the pixels the data does not reach stay black.
    if (at > e.length - step) return;
    const UInt8* p = e.bytes + at;
    out[0] = 0;
    if (step == 1) {
      out[1] = out[2] = out[3] = p[0];
    } else {
      out[1] = p[0];
      out[2] = p[1];
      out[3] = p[2];
    }
  }
}

void decodeWideRow(const ElementLayout& e, SInt64 y) {
  const SInt64 perRow = samplesPerRow(e);
  if (perRow == 0) return;
  const int k = samplesPerWord(e.bitSize);
  SInt64 counter = y * perRow;
  SInt64 cursor = e.dataOffset + counter / k * 4;
  const auto next = [&] {
    return readDPXSample(e.bitSize, e.packing, e.littleEndian, e.bytes, &cursor, &counter, e.length);
  };
  UInt8* out = e.pixels + y * e.rowBytes;
  if (e.bitSize == 10 && e.packing <= 1 && (e.descriptor == 0 || e.descriptor == kDescriptorRGB)) {
    // The film scan's usual layout: one word a pixel, each word read once. The same
    // samples readDPXSample gives; the pixels past the data stay black.
    for (SInt64 x = 0; x < e.width && cursor <= e.length - 4; ++x, cursor += 4, out += 8) {
      const UInt32 word = wordAt(e.bytes + cursor, e.littleEndian);
      const UInt32 r = word >> 22, g = (word >> 12) & 0x3FF, b = (word >> 2) & 0x3FF;
      put16(out, UInt16(r << 6 | r >> 4));
      put16(out + 2, UInt16(g << 6 | g >> 4));
      put16(out + 4, UInt16(b << 6 | b >> 4));
    }
    return;
  }
  if (e.descriptor == kDescriptorCbYCrY) {
    for (SInt64 x = 0; x < e.width; x += 2) {
      const double cb = double(next()) - 32768.0, y0 = next(), cr = double(next()) - 32768.0, y1 = next();
      const double luma[2] = {y0, y1};
      for (SInt64 i = 0; i < 2 && x + i < e.width; ++i) {
        UInt8* p = out + (x + i) * 8;
        put16(p, clamp16(luma[i] + 1.402 * cr));
        put16(p + 2, clamp16(luma[i] - 0.34414 * cb - 0.71414 * cr));
        put16(p + 4, clamp16(luma[i] + 1.772 * cb));
        put16(p + 6, 0);
      }
    }
    return;
  }
  for (SInt64 x = 0; x < e.width; ++x, out += 8) {
    if (e.descriptor == kDescriptorLuma) {
      const UInt16 v = next();
      put16(out, v);
      put16(out + 2, v);
      put16(out + 4, v);
      put16(out + 6, 0);
    } else {
      put16(out, next());
      put16(out + 2, next());
      put16(out + 4, next());
      put16(out + 6, e.descriptor == kDescriptorRGBA ? next() : 0);
    }
  }
}

/// Decodes every row over the shared pool: each row's first word and sample
/// count follow from its number, so the rows are independent.
void decodeRows(const ElementLayout& e) {
  const bool eightBit = e.bitSize == 8;
  const std::size_t tasks = std::size_t((e.height + kRowsPerTask - 1) / kRowsPerTask);
  forPoolTasks(tasks, [&](std::size_t task) {
    const SInt64 first = SInt64(task) * kRowsPerTask, last = std::min(e.height, first + kRowsPerTask);
    for (SInt64 y = first; y < last; ++y) eightBit ? decodeEightBitRow(e, y) : decodeWideRow(e, y);
  });
}

}  // namespace

UInt16 readDPXSample(int bitSize, int packing, bool littleEndian, const UInt8* data, SInt64* cursor, SInt64* counter,
                     SInt64 length) {
  if (packing < 0 || packing > 2 || (bitSize != 10 && bitSize != 12 && bitSize != 16)) return 0;
  const SInt64 n = (*counter)++;
  // A word that would reach past the data reads as 0, and the cursor stays.
  if (!data || *cursor < 0 || *cursor > length - 4) return 0;
  const UInt32 word = wordAt(data + *cursor, littleEndian);
  UInt32 v = 0;
  bool last = false;
  if (bitSize == 16) {
    last = (n & 1) != 0;
    return UInt16(last ? (*cursor += 4, word & 0xFFFF) : word >> 16);
  }
  if (bitSize == 12) {
    last = (n & 1) != 0;
    const int shift = packing == 2 ? (last ? 0 : 12) : (last ? 8 : 20);
    v = (word >> shift) & 0xFFF;
    if (last) *cursor += 4;
    return UInt16(v << 4 | v >> 8);
  }
  const int slot = int(n % 3);
  static constexpr int kShiftsFilled[3] = {22, 12, 2}, kShiftsPacked[3] = {20, 10, 0};
  v = (word >> (packing == 2 ? kShiftsPacked[slot] : kShiftsFilled[slot])) & 0x3FF;
  if (slot == 2) *cursor += 4;
  return UInt16(v << 6 | v >> 4);
}

bool readDPXImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                  const std::string& fileName, int reportMode) {
  if (!document || !bytes || length < 4) return false;
  const UInt32 magic = wordAt(bytes, false);
  if (magic != kDPXBigEndianMagic && magic != kDPXLittleEndianMagic && magic != kCineonFileMagic) return false;

  // Every header field is read from a copy of the header's bytes, zero beyond
  // the file.
  UInt8 header[kDPXHeaderBytesRead] = {};
  std::memcpy(header, bytes, std::size_t(std::min<SInt64>(length, kDPXHeaderBytesRead)));
  T_BildRecS* rec = document->bildPtr();
  readDPXHeaderComment(header, rec);

  ElementLayout e;
  e.bytes = bytes;
  e.length = length;
  const auto u32 = [&](SInt64 offset, bool le) { return SInt64(wordAt(header + offset, le)); };
  if (magic == kCineonFileMagic) {
    e.dataOffset = u32(4, false);
    e.bitSize = header[198];
    e.width = u32(200, false);
    e.height = u32(204, false);
  } else {
    e.littleEndian = magic == kDPXLittleEndianMagic;
    e.dataOffset = u32(4, e.littleEndian);
    e.width = u32(772, e.littleEndian);
    e.height = u32(776, e.littleEndian);
    e.descriptor = header[800];
    e.bitSize = header[803];
    e.packing = e.littleEndian ? header[804] | header[805] << 8 : header[804] << 8 | header[805];
  }
  setCommentKeyValue(&rec->KommentarPtr, "Bitsize", std::to_string(e.bitSize));
  setCommentKeyValue(&rec->KommentarPtr, "Packing", std::to_string(e.packing));
  setCommentKeyValue(&rec->KommentarPtr, "Descriptor", std::to_string(e.descriptor));
  if (e.width <= 0 || e.height <= 0 || e.bitSize <= 7) return false;

  const SInt64 bitsPerPixel = e.bitSize == 8 ? 32 : 64;
  if (!layerFitsDataBudget(e.width, e.height, bitsPerPixel, length)) {
    reportPictureSizeRefused(context, fileName, e.width, e.height, reportMode);
    return false;
  }
  startLoadTiming(document);
  setImageDimensions(document, e.width, e.height);
  // Cleared memory: whatever is not decoded is black.
  CGContextRef bitmap =
      ODQCreateBitmapContextForColorModelWithData(nullptr, std::size_t(e.width), std::size_t(e.height),
                                                  std::size_t(bitsPerPixel), kODQModelRGB, false, nullptr, nullptr);
  if (!bitmap) {
    stopLoadTiming(document);
    return false;
  }
  e.pixels = static_cast<UInt8*>(CGBitmapContextGetData(bitmap));
  e.rowBytes = SInt64(CGBitmapContextGetBytesPerRow(bitmap));

  switch (e.descriptor) {
    case kDescriptorCbYCrY:
    case kDescriptorRGB:
    case kDescriptorRGBA:
    case 52:
    case kDescriptorLuma:
      break;
    default:
      std::fprintf(stderr, "[OD] unsupported descriptor in dpx import = %d\n", e.descriptor);
  }
  if (e.packing > 2) {
    std::fprintf(stderr, "[OD] unsupported packing in dpx import = %ld\n", long(e.packing));
  } else if (e.bitSize != 8 && e.bitSize != 10 && e.bitSize != 12 && e.bitSize != 16) {
    std::fprintf(stderr, "[OD] unsupported bits in dpx import = %d\n", e.bitSize);
  } else if (e.pixels) {
    decodeRows(e);
    if (dataEndNeeded(e) > length) reportIncompleteImageData(fileName);
  }

  rec->BitsProPixel = bitsPerPixel;
  setCurrentContextsFromBitmap(document, bitmap, false, false);
  CGContextRelease(bitmap);
  rec->Format = FOUR_CHAR_CODE("DPXx");
  cToPascalString("Kodak DPX", rec->Verfahren);
  stopLoadTiming(document);
  return true;
}

bool readDPXImageRequest(DetectionRequest& r) {
  if (!r.data || !*r.data || !r.length || *r.length <= 0) return false;
  return readDPXImage(r.context, r.document, *r.data, *r.length, r.name, r.reportMode);
}

}  // namespace od
