#include "Backend/Formats/Scientific/DICOMPixelCodecs.h"

#include "Backend/Formats/Scientific/HeaderWords.h"

#include <algorithm>
#include <istream>
#include <streambuf>

#include <gdcmImage.h>
#include <gdcmImageReader.h>
#include <gdcmTrace.h>

#include "Backend/Formats/Scientific/DICOMDataSet.h"
#include "Backend/Utils/Files/PictureBudget.h"

namespace od {

namespace {

// One PackBits segment into at most size bytes (missing ones stay 0); the bytes it made.
SInt64 unpackSegment(const UInt8* in, SInt64 count, UInt8* out, SInt64 size) {
  SInt64 i = 0, o = 0;
  while (i < count && o < size) {
    const int n = static_cast<SInt8>(in[i++]);
    if (n >= 0) {
      const SInt64 run = std::min<SInt64>({n + 1, count - i, size - o});
      std::copy(in + i, in + i + run, out + o);
      i += n + 1;
      o += run;
    } else if (n != -128) {
      if (i >= count) break;
      const SInt64 run = std::min<SInt64>(1 - n, size - o);
      std::fill(out + o, out + o + run, in[i++]);
      o += run;
    }
  }
  return o;
}

// A read-only stream over bytes in memory (GDCM reads from streams).
class MemoryBuffer : public std::streambuf {
 public:
  MemoryBuffer(const UInt8* bytes, SInt64 length) {
    char* p = const_cast<char*>(reinterpret_cast<const char*>(bytes));
    setg(p, p, p + length);
  }

 protected:
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    char* target = dir == std::ios_base::beg ? eback() + off : dir == std::ios_base::cur ? gptr() + off : egptr() + off;
    if (target < eback() || target > egptr()) return pos_type(off_type(-1));
    setg(eback(), target, egptr());
    return pos_type(target - eback());
  }
  pos_type seekpos(pos_type pos, std::ios_base::openmode mode) override {
    return seekoff(off_type(pos), std::ios_base::beg, mode);
  }
};

}  // namespace

bool decodeDICOMRLE(const UInt8* fragment, SInt64 length, const DICOMDataSet& set, std::vector<UInt8>* out,
                    SInt64* completePixels) {
  *completePixels = 0;
  const SInt64 bytesPerSample = set.bitsAllocated / 8;
  if (length < 64 || (bytesPerSample != 1 && bytesPerSample != 2)) return false;
  const SInt64 segments = SInt64(loadLE32(fragment));
  if (segments != set.samplesPerPixel * bytesPerSample || segments > 15) return false;
  const SInt64 pixels = SInt64(set.rows) * set.columns;
  const SInt64 total = pictureBytesWithinBudget(set.columns, set.rows, 8 * segments, decodeBudgetForData(length));
  if (total < 0) return false;
  out->assign(std::size_t(pixels * segments), 0);
  std::vector<UInt8> plane(static_cast<std::size_t>(pixels));
  SInt64 complete = pixels;
  for (SInt64 k = 0; k < segments; ++k) {
    // A fragment cut short ends inside a segment, or before later ones start: each gives
    // the samples it holds, and the picture is whole only as far as all of them reach.
    const SInt64 start = SInt64(loadLE32(fragment + 4 + 4 * k));
    const SInt64 stated = k + 1 < segments ? SInt64(loadLE32(fragment + 8 + 4 * k)) : std::max(start, length);
    if (start < 64 || stated < start) return false;
    const SInt64 from = std::min(start, length), end = std::min(stated, length);
    std::fill(plane.begin(), plane.end(), 0);
    complete = std::min(complete, unpackSegment(fragment + from, end - from, plane.data(), pixels));
    // Segment k is byte k % bytesPerSample (high first) of colour k / bytesPerSample.
    UInt8* dest = out->data() + (k / bytesPerSample) * pixels * bytesPerSample + k % bytesPerSample;
    for (SInt64 i = 0; i < pixels; ++i) dest[i * bytesPerSample] = plane[std::size_t(i)];
  }
  *completePixels = complete;
  return true;
}

bool decodeDICOMElsewhere(const UInt8* bytes, SInt64 length, const DICOMDataSet& set, std::vector<UInt8>* out,
                          bool* bigEndian, SInt32* planar) {
  // GDCM's notes on damaged data would go to standard error for every hostile file.
  gdcm::Trace::WarningOff();
  gdcm::Trace::ErrorOff();
  gdcm::Trace::DebugOff();
  // GDCM allocates what a length claims before it reads: it only sees files whose every
  // length our walk found within the data, up to the end of the pixel data's fragments.
  if (!set.lengthsFit || set.pixelOffset < 0 || set.pixelLength >= 0) return false;
  SInt64 end = set.pixelOffset;
  for (;;) {
    if (end > length - 8) return false;
    const UInt8* item = bytes + end;
    const UInt32 group = UInt32(item[0] | item[1] << 8), element = UInt32(item[2] | item[3] << 8);
    const SInt64 itemLength = SInt64(UInt32(item[4] | item[5] << 8 | item[6] << 16) | UInt32(item[7]) << 24);
    if (group != 0xFFFE) return false;
    if (element == 0xE0DD) {
      end += 8;
      break;
    }
    if (element != 0xE000 || itemLength > length - end - 8) return false;
    end += 8 + itemLength;
  }
  length = end;
  MemoryBuffer buffer(bytes, length);
  std::istream stream(&buffer);
  gdcm::ImageReader reader;
  reader.SetStream(stream);
  if (!reader.Read()) return false;
  const gdcm::Image& image = reader.GetImage();
  const unsigned int* dims = image.GetDimensions();
  if (image.GetNumberOfDimensions() < 2 || dims[0] != unsigned(set.columns) || dims[1] != unsigned(set.rows))
    return false;
  const SInt64 bits = SInt64(image.GetPixelFormat().GetPixelSize()) * 8;
  const SInt64 frameBytes = pictureBytesWithinBudget(set.columns, set.rows, bits, decodeBudgetForData(length));
  const SInt64 whole = SInt64(image.GetBufferLength());
  if (frameBytes < 0 || whole <= 0 || whole > decodeBudgetForData(length)) return false;
  out->assign(std::size_t(whole), 0);
  if (!image.GetBuffer(reinterpret_cast<char*>(out->data()))) return false;
  out->resize(std::size_t(std::min<SInt64>(whole, SInt64(set.columns) * set.rows * (bits / 8))));
  *bigEndian = false;
  *planar = SInt32(image.GetPlanarConfiguration());
  return true;
}

}  // namespace od
