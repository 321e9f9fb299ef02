#include "Backend/Formats/TIFFFiles/DPXReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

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

/// Samples of one row: the channels of every pixel, CbYCrY's pairs whole.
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

/// Whether 10 and 12-bit samples are packed bit after bit (packing 0), rather than
/// filled into 32-bit words or 16-bit halves.
bool bitPacked(const ElementLayout& e) { return e.packing == 0 && (e.bitSize == 10 || e.bitSize == 12); }

/// Bytes of one row in the file, as the writers lay rows out: each 8-bit, 10-bit and
/// bit-packed row starts on a 32-bit word, 12-bit samples filled into 16-bit halves and
/// 16-bit samples run on without padding.
SInt64 fileRowBytes(const ElementLayout& e, SInt64 samples) {
  if (bitPacked(e)) return (samples * e.bitSize + 31) / 32 * 4;
  switch (e.bitSize) {
    case 8: return (samples + 3) / 4 * 4;
    case 10: return (samples + 2) / 3 * 4;
    default: return samples * 2;
  }
}

/// Bytes of the last row that hold its samples: a writer may leave out the padding of the
/// file's last word.
SInt64 lastRowBytesUsed(const ElementLayout& e, SInt64 samples) {
  if (bitPacked(e)) return (samples * e.bitSize + 7) / 8;
  switch (e.bitSize) {
    case 8: return samples;
    case 10: return (samples + 2) / 3 * 4;
    default: return samples * 2;
  }
}

/// The end of the data the picture needs: beyond the file's length, the rows past it
/// read as black.
SInt64 dataEndNeeded(const ElementLayout& e) {
  const SInt64 samples = samplesPerRow(e);
  if (samples == 0) return e.dataOffset;
  return e.dataOffset + (e.height - 1) * fileRowBytes(e, samples) + lastRowBytesUsed(e, samples);
}

void put16(UInt8* p, UInt16 v) {
  p[0] = UInt8(v);
  p[1] = UInt8(v >> 8);
}

UInt16 clamp16(double v) { return UInt16(std::clamp<long>(std::lround(v), 0, 65535)); }

UInt16 widen(UInt32 v, int bits) {
  switch (bits) {
    case 8: return UInt16(v * 257);
    case 10: return UInt16(v << 6 | v >> 4);
    case 12: return UInt16(v << 4 | v >> 8);
    default: return UInt16(v);
  }
}

/// The samples of row y widened to 16 bits; those past the file's bytes are 0.
/// Filled 10-bit words hold their first sample in their high bits, but for luma, whose
/// first sample is in the low bits; 12-bit samples fill the high bits of 16-bit halves
/// (packing 1) or their low bits (packing 2); bit-packed samples run from each word's
/// low bits up.
void unpackRow(const ElementLayout& e, SInt64 y, SInt64 samples, UInt16* out) {
  std::fill(out, out + samples, UInt16(0));
  const SInt64 start = e.dataOffset + y * fileRowBytes(e, samples);
  if (start < 0 || start >= e.length) return;
  const UInt8* row = e.bytes + start;
  const SInt64 avail = std::min(e.length - start, fileRowBytes(e, samples));
  const bool le = e.littleEndian;
  if (bitPacked(e)) {
    const UInt32 mask = (1u << e.bitSize) - 1;
    const SInt64 words = avail / 4;
    for (SInt64 i = 0; i < samples; ++i) {
      const SInt64 bit = i * e.bitSize, w = bit / 32;
      const int shift = int(bit % 32);
      if (w >= words) break;
      UInt64 v = wordAt(row + w * 4, le) >> shift;
      if (shift + e.bitSize > 32) {
        if (w + 1 >= words) break;
        v |= UInt64(wordAt(row + w * 4 + 4, le)) << (32 - shift);
      }
      out[i] = widen(UInt32(v) & mask, e.bitSize);
    }
    return;
  }
  switch (e.bitSize) {
    case 8:
      for (SInt64 i = 0; i < std::min(samples, avail); ++i) out[i] = widen(row[i], 8);
      return;
    case 10: {
      const bool lowFirst = e.descriptor == kDescriptorLuma;
      const int top = e.packing == 2 ? 20 : 22, bottom = e.packing == 2 ? 0 : 2;
      const SInt64 words = std::min(avail / 4, (samples + 2) / 3);
      for (SInt64 w = 0; w < words; ++w) {
        const UInt32 word = wordAt(row + w * 4, le);
        for (int k = 0; k < 3 && w * 3 + k < samples; ++k) {
          const int shift = lowFirst ? bottom + 10 * k : top - 10 * k;
          out[w * 3 + k] = widen((word >> shift) & 0x3FF, 10);
        }
      }
      return;
    }
    default: {
      const SInt64 n = std::min(samples, avail / 2);
      for (SInt64 i = 0; i < n; ++i) {
        const UInt8* p = row + i * 2;
        const UInt32 unit = le ? UInt32(p[0] | p[1] << 8) : UInt32(p[0] << 8 | p[1]);
        out[i] = e.bitSize == 16 ? UInt16(unit) : widen(e.packing == 2 ? unit & 0xFFF : unit >> 4, 12);
      }
      return;
    }
  }
}

/// One row's samples into the picture: 8-bit data as the bytes 0, red, green, blue of a
/// 32-bit pixel, deeper data as 16-bit red, green, blue and a fourth component.
void writeRow(const ElementLayout& e, SInt64 y, const UInt16* s) {
  UInt8* out = e.pixels + y * e.rowBytes;
  if (e.bitSize == 8) {
    const int step = e.descriptor == kDescriptorRGBA ? 4 : e.descriptor == kDescriptorLuma ? 1 : 3;
    for (SInt64 x = 0; x < e.width; ++x, s += step, out += 4) {
      out[0] = 0;
      out[1] = UInt8(s[0] >> 8);
      out[2] = UInt8(s[step == 1 ? 0 : 1] >> 8);
      out[3] = UInt8(s[step == 1 ? 0 : 2] >> 8);
    }
    return;
  }
  if (e.descriptor == kDescriptorCbYCrY) {
    for (SInt64 x = 0; x < e.width; x += 2, s += 4) {
      const double cb = double(s[0]) - 32768.0, cr = double(s[2]) - 32768.0;
      const double luma[2] = {double(s[1]), double(s[3])};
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
  const int step = e.descriptor == kDescriptorRGBA ? 4 : e.descriptor == kDescriptorLuma ? 1 : 3;
  for (SInt64 x = 0; x < e.width; ++x, s += step, out += 8) {
    put16(out, s[0]);
    put16(out + 2, s[step == 1 ? 0 : 1]);
    put16(out + 4, s[step == 1 ? 0 : 2]);
    put16(out + 6, step == 4 ? s[3] : 0);
  }
}

/// Decodes every row over the shared pool: each row starts on its own word, so the
/// rows are independent.
void decodeRows(const ElementLayout& e) {
  const SInt64 samples = samplesPerRow(e);
  if (samples == 0) return;  // nothing decoded: every pixel stays black
  const std::size_t tasks = std::size_t((e.height + kRowsPerTask - 1) / kRowsPerTask);
  forPoolTasks(tasks, [&](std::size_t task) {
    std::vector<UInt16> row(static_cast<std::size_t>(samples));
    const SInt64 first = SInt64(task) * kRowsPerTask, last = std::min(e.height, first + kRowsPerTask);
    for (SInt64 y = first; y < last; ++y) {
      unpackRow(e, y, samples, row.data());
      writeRow(e, y, row.data());
    }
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
  if (bitSize == 16 || bitSize == 12) {
    // Two 16-bit halves in the file's byte order: the first half comes first in the file.
    const bool last = (n & 1) != 0;
    const UInt32 half = (last != littleEndian) ? word & 0xFFFF : word >> 16;
    if (last) *cursor += 4;
    if (bitSize == 16) return UInt16(half);
    const UInt32 v = packing == 2 ? half & 0xFFF : half >> 4;
    return UInt16(v << 4 | v >> 8);
  }
  const int slot = int(n % 3);
  static constexpr int kShiftsFilled[3] = {22, 12, 2}, kShiftsPacked[3] = {20, 10, 0};
  const UInt32 v = (word >> (packing == 2 ? kShiftsPacked[slot] : kShiftsFilled[slot])) & 0x3FF;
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
  // Cineon's 10-bit samples fill 32-bit words, three to a word, as DPX's packing 1 does.
  if (magic == kCineonFileMagic) e.packing = 1;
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

  // A Cineon file has no DPX descriptor (its samples are RGB): only a DPX one is said.
  switch (e.descriptor) {
    case kDescriptorCbYCrY:
    case kDescriptorRGB:
    case kDescriptorRGBA:
    case 52:
    case kDescriptorLuma:
      break;
    default:
      if (magic != kCineonFileMagic)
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
