#include "Backend/Formats/Scientific/DICOMPixelCodecs.h"

#include "Backend/Formats/Scientific/HeaderWords.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "Backend/Formats/Scientific/DICOMDataSet.h"
#include "Backend/Formats/Scientific/DICOMDecoder/DICOMDecoderProtocol.h"
#include "Backend/Utils/DecoderProcesses.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Services/ToolRunner.h"

namespace od {

namespace {

// One PackBits segment into at most size bytes (missing ones stay 0); the bytes it made.
// *used: the segment's bytes its codes took.
SInt64 unpackSegment(const UInt8* in, SInt64 count, UInt8* out, SInt64 size, SInt64* used) {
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
  *used = std::min(i, count);
  return o;
}

// The decoder process, beside the running program or in the build tree.
std::string decoderPath() {
  static const std::string path = decoderprocess::decoderProgramPath(OD_DICOM_DECODER_NAME, OD_DICOM_DECODER_BUILD_PATH);
  return path;
}

UInt64 loadLE(const UInt8* p, int bytes) { return decoderprocess::loadLE(p, bytes); }

}  // namespace

bool decodeDICOMRLE(const UInt8* fragment, SInt64 length, const DICOMDataSet& set, std::vector<UInt8>* out,
                    SInt64* completePixels, bool* damaged) {
  *completePixels = 0;
  if (damaged) *damaged = false;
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
    SInt64 used = 0;
    const SInt64 made = unpackSegment(fragment + from, end - from, plane.data(), pixels, &used);
    complete = std::min(complete, made);
    // A segment that fills its plane before its stated end (beyond a pad byte), or that
    // ends short of it while the data goes on, is not where its offset says it is.
    if (damaged && ((made == pixels && end - from - used > 1) || (made < pixels && stated < length))) *damaged = true;
    // Segment k is byte k % bytesPerSample (high first) of colour k / bytesPerSample.
    UInt8* dest = out->data() + (k / bytesPerSample) * pixels * bytesPerSample + k % bytesPerSample;
    for (SInt64 i = 0; i < pixels; ++i) dest[i * bytesPerSample] = plane[std::size_t(i)];
  }
  *completePixels = complete;
  return true;
}

bool decodeDICOMElsewhere(const UInt8* bytes, SInt64 length, const DICOMDataSet& set, std::vector<UInt8>* out,
                          bool* bigEndian, SInt32* planar, bool* damaged, bool* corrupt) {
  if (damaged) *damaged = false;
  if (corrupt) *corrupt = false;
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
  const SInt64 budget = decodeBudgetForData(length);

  // GDCM keeps its assertions, which damaged data reaches: it runs in a process of its
  // own, whose abort is this file's failure and not the program's.
  ToolTask task;
  task.launchPath = decoderPath();
  if (task.launchPath.empty()) return false;
  task.arguments = {std::to_string(budget)};
  const ToolData input(bytes, bytes + length);
  std::optional<ToolData> answer, errors;
  int status = -1;
  {
    // A damaged header can make GDCM reserve gigabytes before it reads a sample: the
    // process gets the address space the picture's budget allows, and such a file
    // fails there within moments.
    const ScopedChildAddressSpace space(helperAddressSpace(budget, length));
    status = runTask(&task, &input, &answer, &errors);
  }
  if (status == -1) return false;  // not started: no word on the data
  if (damaged) *damaged = true;
  if (status != 0 || !answer || answer->size() < dicomdecoder::kHeaderBytes ||
      !std::equal(answer->begin(), answer->begin() + 4, dicomdecoder::kMagic))
    return false;
  // The JPEG library inside GDCM tells of corrupt data (extraneous bytes, a segment ended
  // early) only on the decoder's standard error, and GDCM answers with samples all the
  // same: such data is damaged, as it is in a JPEG file.
  static constexpr std::string_view kCorrupt = "Corrupt JPEG data";
  if (errors && std::search(errors->begin(), errors->end(), kCorrupt.begin(), kCorrupt.end()) != errors->end()) {
    if (corrupt) *corrupt = true;
    return false;
  }
  const UInt8* header = answer->data();
  const SInt64 columns = SInt64(loadLE(header + 4, 4)), rows = SInt64(loadLE(header + 8, 4));
  const SInt64 bits = SInt64(loadLE(header + 12, 4));
  const UInt64 whole = loadLE(header + 20, 8);
  const SInt32 planarConfiguration = SInt32(loadLE(header + 16, 4));
  if (columns != set.columns || rows != set.rows || bits <= 0 || bits % 8 != 0 ||
      whole != answer->size() - dicomdecoder::kHeaderBytes || whole > UInt64(budget))
    return false;
  const SInt64 frameBytes = pictureBytesWithinBudget(set.columns, set.rows, bits, budget);
  if (frameBytes < 0) return false;
  answer->erase(answer->begin(), answer->begin() + dicomdecoder::kHeaderBytes);
  answer->resize(std::size_t(std::min<SInt64>(SInt64(whole), SInt64(set.columns) * set.rows * (bits / 8))));
  *out = std::move(*answer);
  *bigEndian = false;
  // Taken before the header was erased: header points into the samples now.
  *planar = planarConfiguration == 1 ? 1 : 0;
  if (damaged) *damaged = false;
  return true;
}

}  // namespace od
