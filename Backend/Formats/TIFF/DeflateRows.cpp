#include "Backend/Formats/TIFF/DeflateRows.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/ByteStreams.h"
#include "Backend/Utils/Compression.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {

void undoHorizontalDifferencing16(UInt16* samples, SInt64 pixelCount, SInt32 samplesPerPixel) {
  if (!samples || samplesPerPixel <= 0) return;
  for (SInt64 i = samplesPerPixel, end = pixelCount * samplesPerPixel; i < end; ++i)
    samples[i] = UInt16(samples[i] + samples[i - samplesPerPixel]);
}

void undoHorizontalDifferencing32(UInt32* samples, SInt64 pixelCount, SInt32 samplesPerPixel) {
  if (!samples || samplesPerPixel <= 0) return;
  for (SInt64 i = samplesPerPixel, end = pixelCount * samplesPerPixel; i < end; ++i)
    samples[i] = samples[i] + samples[i - samplesPerPixel];
}

namespace {

/// Deflate never expands a byte into more than 1,032 (its longest match per code bits);
/// no more of the scratch buffer can be filled by a block of a given length.
constexpr SInt64 kMostInflateExpansion = 1032;
/// zlib's counters are 32-bit: the input and the scratch buffer are handed over in pieces.
constexpr SInt64 kZlibPiece = SInt64(1) << 30;

/// How the samples of a source pixel are converted.
enum class Pattern {
  none,       // nothing is converted
  lowDepth,   // 1, 2 or 4 bits: packed values copied to the same bit positions
  copy,       // 8 bits: bytes copied
  word16,     // one 16-bit sample into a 16-bit world: both bytes, high first
  grey,       // one sample: one byte, or 0 and the value three times in a 32-bit world
  greyAlpha,  // grey and alpha: alpha and grey three times in a 32-bit world, else grey
  rgb,        // three samples: bytes 1-3 of a 32-bit pixel, or three bytes in packed rows
  rgba,       // four samples: in order, or the fourth first with alphaLast
};

struct SampleLayout {
  SInt64 rowBytes = 0;    // bytes of one source row in the scratch buffer
  Pattern pattern = Pattern::none;
  int sampleBytes = 1;    // 1, 2 or 4
  int samples = 1;        // samples per pixel that have sampleBytes each
  int pixelBytes = 1;     // distance of source pixels
  bool isFloat = false;
};

SampleLayout describeSamples(SInt32 bits, SInt64 width, SInt32 samplesPerPixel, SInt32 sampleFormat,
                             SInt32 outputBits) {
  SampleLayout s;
  const bool floating = sampleFormat == 3;
  const auto set = [&](Pattern pattern, int sampleBytes, int samples, bool isFloat) {
    s.pattern = pattern;
    s.sampleBytes = sampleBytes;
    s.samples = samples;
    s.pixelBytes = sampleBytes * samples;
    s.isFloat = isFloat;
  };
  switch (bits) {
    case 1:
    case 2:
    case 4:
      s.pattern = Pattern::lowDepth;
      break;
    case 8:
      set(Pattern::copy, 1, 1, false);
      break;
    case 16:
      if (outputBits == 32)
        set(Pattern::greyAlpha, 1, 2, false);
      else if (outputBits == 16)
        set(Pattern::word16, 2, 1, false);
      else if (outputBits == 8)
        set(Pattern::grey, 2, 1, false);
      s.rowBytes = width * 2;
      return s;
    case 24:
      set(Pattern::rgb, 1, 3, false);
      s.rowBytes = width * 3;
      return s;
    case 32: {
      const SInt32 count = samplesPerPixel == 0 ? 4 : samplesPerPixel;
      if (count == 1)
        set(Pattern::grey, 4, 1, floating);
      else if (count == 2)
        set(Pattern::greyAlpha, 2, 2, false);
      else if (count > 2)
        set(Pattern::rgba, 1, 4, false);
      if (count >= 5) s.pixelBytes = count;
      s.rowBytes = count >= 5 ? width * count : width * 4;
      return s;
    }
    case 48:
      set(Pattern::rgb, 2, 3, false);
      s.rowBytes = width * 6;
      return s;
    case 64:
      if (samplesPerPixel == 2)
        set(Pattern::greyAlpha, 4, 2, floating);
      else
        set(Pattern::rgba, 2, 4, false);
      s.rowBytes = width * 8;
      return s;
    case 96:
      set(Pattern::rgb, 4, 3, floating);
      s.rowBytes = width * 12;
      return s;
    case 128:
      set(Pattern::rgba, 4, 4, floating);
      s.rowBytes = width * 16;
      return s;
    default:
      break;
  }
  s.rowBytes = computePackedRowBytes(bits, width);
  return s;
}

/// The 8-bit value of a sample in host byte order: the high byte of an integer, a float
/// scaled by 255 and rounded (clamped to 0..255; not-a-number gives 0).
template <int SampleBytes, bool Float>
inline UInt8 sample8(const UInt8* p) {
  if constexpr (SampleBytes == 1) {
    return *p;
  } else if constexpr (SampleBytes == 2) {
    UInt16 v;
    std::memcpy(&v, p, 2);
    return UInt8(v >> 8);
  } else {
    UInt32 v;
    std::memcpy(&v, p, 4);
    if constexpr (Float) {
      const float f = std::bit_cast<float>(v) * 255.0f;
      if (!(f > 0.0f)) return 0;
      if (f >= 255.0f) return 255;
      return UInt8(std::lround(f));
    } else {
      return UInt8(v >> 24);
    }
  }
}

struct RowTarget {
  UInt8* out;
  SInt64 width;       // pixels that fit into the output row
  bool world32;
  bool packedRgb;     // three bytes per pixel
  bool alphaLast;
};

template <int SB, bool F>
void convertRow(const UInt8* src, const SampleLayout& s, const RowTarget& t) {
  UInt8* out = t.out;
  const int step = s.pixelBytes;
  switch (s.pattern) {
    case Pattern::grey:
    case Pattern::greyAlpha: {
      const bool withAlpha = s.pattern == Pattern::greyAlpha;
      for (SInt64 x = 0; x < t.width; ++x, src += step) {
        const UInt8 v = sample8<SB, F>(src);
        if (t.world32) {
          out[0] = withAlpha ? sample8<SB, F>(src + SB) : 0;
          out[1] = out[2] = out[3] = v;
          out += 4;
        } else {
          *out++ = v;
        }
      }
      break;
    }
    case Pattern::rgb:
      for (SInt64 x = 0; x < t.width; ++x, src += step) {
        if (!t.packedRgb) ++out;  // the first byte of a 32-bit pixel stays as it was
        out[0] = sample8<SB, F>(src);
        out[1] = sample8<SB, F>(src + SB);
        out[2] = sample8<SB, F>(src + 2 * SB);
        out += 3;
      }
      break;
    case Pattern::rgba:
      for (SInt64 x = 0; x < t.width; ++x, src += step, out += 4) {
        const UInt8 a = sample8<SB, F>(src), b = sample8<SB, F>(src + SB), c = sample8<SB, F>(src + 2 * SB),
                    d = sample8<SB, F>(src + 3 * SB);
        if (t.alphaLast) {
          out[0] = d, out[1] = a, out[2] = b, out[3] = c;
        } else {
          out[0] = a, out[1] = b, out[2] = c, out[3] = d;
        }
      }
      break;
    case Pattern::word16:
      for (SInt64 x = 0; x < t.width; ++x, src += 2, out += 2) {
        UInt16 v;
        std::memcpy(&v, src, 2);
        out[0] = UInt8(v >> 8);
        out[1] = UInt8(v);
      }
      break;
    default:
      break;
  }
}

/// Output bytes one pixel takes in the pattern.
SInt64 outputPixelBytes(const SampleLayout& s, bool world32, bool packedRgb) {
  switch (s.pattern) {
    case Pattern::copy: return 1;
    case Pattern::word16: return 2;
    case Pattern::grey:
    case Pattern::greyAlpha: return world32 ? 4 : 1;
    case Pattern::rgb: return packedRgb ? 3 : 4;
    case Pattern::rgba: return 4;
    default: return 0;
  }
}

/// Copies bitCount bits from bit srcBit of src (size srcBytes; bits beyond it read as 0) to
/// the start of dst, leaving the bits of dst's last byte beyond bitCount as they were.
void copyBitsToRow(const UInt8* src, SInt64 srcBytes, SInt64 srcBit, UInt8* dst, SInt64 bitCount) {
  const auto byteAt = [&](SInt64 i) -> UInt8 { return i >= 0 && i < srcBytes ? src[i] : 0; };
  const SInt64 base = srcBit >> 3;
  const int shift = int(srcBit & 7);
  const SInt64 whole = bitCount >> 3;
  for (SInt64 i = 0; i < whole; ++i)
    dst[i] = shift ? UInt8(byteAt(base + i) << shift | byteAt(base + i + 1) >> (8 - shift)) : byteAt(base + i);
  if (const int rest = int(bitCount & 7)) {
    const UInt8 v = shift ? UInt8(byteAt(base + whole) << shift | byteAt(base + whole + 1) >> (8 - shift))
                          : byteAt(base + whole);
    const UInt8 mask = UInt8(0xFF << (8 - rest));
    dst[whole] = UInt8((dst[whole] & ~mask) | (v & mask));
  }
}

/// Inflates into the first capacity bytes of scratch; zlib's last status.
int inflateInto(const UInt8* data, SInt64 dataLength, UInt8* scratch, SInt64 capacity, SInt64* produced) {
  *produced = 0;
  z_stream* strm = createZStream();
  if (!strm) return Z_MEM_ERROR;
  int status = beginInflateZStream(strm);
  if (status == Z_OK) {
    SInt64 inGiven = std::min(dataLength, kZlibPiece), outGiven = std::min(capacity, kZlibPiece);
    setZStreamInput(strm, data, std::uint32_t(inGiven));
    setZStreamOutput(strm, scratch, std::uint32_t(outGiven));
    for (;;) {
      status = inflateZStream(strm);
      if (status != Z_OK && status != Z_BUF_ERROR) break;
      bool more = false;
      if (getZStreamAvailOut(strm) == 0 && outGiven < capacity) {
        const SInt64 piece = std::min(capacity - outGiven, kZlibPiece);
        setZStreamOutput(strm, scratch + outGiven, std::uint32_t(piece));
        outGiven += piece;
        more = true;
      }
      if (getZStreamAvailIn(strm) == 0 && inGiven < dataLength) {
        const SInt64 piece = std::min(dataLength - inGiven, kZlibPiece);
        setZStreamInput(strm, data + inGiven, std::uint32_t(piece));
        inGiven += piece;
        more = true;
      }
      if (!more) break;
    }
    *produced = outGiven - SInt64(getZStreamAvailOut(strm));
    // The output is full but the stream goes on: the rest (bytes beyond the rows, its
    // end-of-block code, its checksum) is inflated into a spare buffer to its end, so a
    // stream whose bytes were changed (its checksum does not match) or that stops short
    // of its end is told from a whole one.
    if ((status == Z_OK || status == Z_BUF_ERROR) && getZStreamAvailOut(strm) == 0) {
      UInt8 spare[4096];
      for (;;) {
        if (getZStreamAvailIn(strm) == 0 && inGiven < dataLength) {
          const SInt64 piece = std::min(dataLength - inGiven, kZlibPiece);
          setZStreamInput(strm, data + inGiven, std::uint32_t(piece));
          inGiven += piece;
        }
        setZStreamOutput(strm, spare, std::uint32_t(sizeof spare));
        status = inflateZStream(strm);
        if (status != Z_OK || (getZStreamAvailOut(strm) != 0 && getZStreamAvailIn(strm) == 0 && inGiven >= dataLength))
          break;
      }
    }
    endInflateZStream(strm);
  }
  disposeZStream(&strm);
  return status;
}

}  // namespace

bool inflateSampleRows(const UInt8* data, UInt8* output, SInt64 dataLength, SInt32 sourceBitsPerPixel, SInt32 width,
                       SInt32 rowCount, SInt64 outputRowBytes, SInt32 outputBitsPerPixel, bool alphaLast,
                       SInt32 predictor, bool littleEndian, SInt32 samplesPerPixel, SInt32 sampleFormat,
                       bool paddedRows, bool* damaged) {
  if (damaged) *damaged = false;
  if (!data || !output || dataLength < 0 || width < 0 || rowCount < 0 || outputRowBytes < 0) return false;
  const SampleLayout layout = describeSamples(sourceBitsPerPixel, width, samplesPerPixel, sampleFormat,
                                              outputBitsPerPixel);
  const SInt64 rowBytes = layout.rowBytes;
  if (rowBytes <= 0 || rowCount == 0) return true;
  // Sizes from the header are multiplied in 64 bits and held to the budget of a world.
  if (rowBytes > kODGWorldMaxByteCount / rowCount) return false;
  // The scratch buffer follows the data: rows beyond what the block can fill read as zeros
  // from one spare zero row instead of being allocated, and the spare row is there only
  // when such rows exist. Bit-packed rows are read with their bounds checked and samples
  // no pattern converts are only inflated (the stream's damage is still told), so those
  // take no more than the data can fill: a sample size the header makes up (a few hundred
  // bytes of file claiming rows of a gigabyte each) once took two such rows.
  const SInt64 reachable = (std::min(dataLength, kODGWorldMaxByteCount) + 1) * kMostInflateExpansion;
  const SInt64 filledRows = std::min<SInt64>(rowCount, reachable / rowBytes + 1);
  const bool wholeRows = layout.pattern != Pattern::none && layout.pattern != Pattern::lowDepth;
  const SInt64 capacity = wholeRows ? filledRows * rowBytes : std::min(filledRows * rowBytes, reachable);
  const SInt64 spareRow = wholeRows && filledRows < rowCount ? rowBytes : 0;
  UInt8* scratch = static_cast<UInt8*>(allocateSizedBlock(std::uint64_t(capacity + spareRow)));
  if (!scratch) return false;
  SInt64 produced = 0;
  const int status = inflateInto(data, dataLength, scratch, capacity, &produced);
  const bool result = status < Z_NEED_DICT;
  // A stream that ends (or whose data end) before its rows are full is damaged too.
  if (damaged)
    *damaged = status != Z_MEM_ERROR && (status != Z_STREAM_END || produced < rowCount * rowBytes);
  const auto sourceRow = [&](SInt64 row) { return scratch + std::min(row, filledRows) * rowBytes; };

  // Multi-byte samples to host order, then the differencing undone row by row.
  constexpr bool hostLittle = std::endian::native == std::endian::little;
  if (layout.sampleBytes == 2 || layout.sampleBytes == 4) {
    if (littleEndian != hostLittle) {
      if (layout.sampleBytes == 2)
        swapShortBytesInBuffer(scratch, capacity);
      else
        swapLongBytesInBuffer(scratch, capacity);
    }
    // One 32-bit integer or float sample keeps its differencing (it is not TIFF's).
    const bool differenced = predictor == 2 && !(layout.pattern == Pattern::grey && layout.sampleBytes == 4);
    if (differenced)
      for (SInt64 row = 0; row < filledRows; ++row) {
        if (layout.sampleBytes == 2)
          undoHorizontalDifferencing16(reinterpret_cast<UInt16*>(sourceRow(row)), width, layout.samples);
        else
          undoHorizontalDifferencing32(reinterpret_cast<UInt32*>(sourceRow(row)), width, layout.samples);
      }
  }

  const bool world32 = outputBitsPerPixel == 32;
  const bool packedRgb = layout.pattern == Pattern::rgb && outputRowBytes == SInt64(width) * 3;
  if (layout.pattern == Pattern::lowDepth) {
    const SInt64 rowBits = std::min<SInt64>(SInt64(width) * sourceBitsPerPixel, outputRowBytes * 8);
    for (SInt64 row = 0; row < rowCount; ++row) {
      const SInt64 from = paddedRows ? row * rowBytes * 8 : row * width * sourceBitsPerPixel;
      copyBitsToRow(scratch, capacity, from, output + row * outputRowBytes, rowBits);
    }
  } else if (layout.pattern == Pattern::copy) {
    const SInt64 n = std::min<SInt64>(width, outputRowBytes);
    for (SInt64 row = 0; row < rowCount; ++row) std::memcpy(output + row * outputRowBytes, sourceRow(row), std::size_t(n));
  } else if (layout.pattern != Pattern::none) {
    const SInt64 pixelBytes = outputPixelBytes(layout, world32, packedRgb);
    const RowTarget base{nullptr, std::min<SInt64>(width, outputRowBytes / pixelBytes), world32, packedRgb,
                         alphaLast};
    for (SInt64 row = 0; row < rowCount; ++row) {
      RowTarget target = base;
      target.out = output + row * outputRowBytes;
      const UInt8* src = sourceRow(row);
      if (layout.sampleBytes == 1)
        convertRow<1, false>(src, layout, target);
      else if (layout.sampleBytes == 2)
        convertRow<2, false>(src, layout, target);
      else if (layout.isFloat)
        convertRow<4, true>(src, layout, target);
      else
        convertRow<4, false>(src, layout, target);
    }
  }
  freeSizedBlock(&scratch);
  return result;
}

}  // namespace od
