// Two JPEG streams of any kind joined into a stereo MPO: the segment walk that finds
// where the multi-picture segment goes, and the join. The first byte splits the rest
// into the two streams. The insertion point lies inside its stream, and a joined file
// holds both streams with their segments, padded to 1,024 bytes each.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Backend/Formats/JPEGFiles/StereoJPEG.h"
#include "Backend/Utils/SizedBlock.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  if (size < 1 || size > 0x7FFFFFFF) return 0;
  const od::UInt8* rest = data + 1;
  const od::SInt64 restLength = od::SInt64(size - 1);
  const od::SInt64 split = restLength * data[0] / 255;
  const od::UInt8* first = rest;
  const od::UInt8* second = rest + split;
  const od::SInt64 firstLength = split, secondLength = restLength - split;

  const od::SInt64 at = od::findMPFInsertionPoint(first, firstLength);
  if (at < 0 || at > firstLength) std::abort();

  void* joined = nullptr;
  od::SInt64 joinedLength = 0;
  if (od::buildStereoMPO(first, firstLength, second, secondLength, &joined, &joinedLength)) {
    if (!joined || joinedLength < firstLength + secondLength || joinedLength % 1024 != 0) std::abort();
    od::freeSizedBlock(&joined);
  } else if (joined || joinedLength != 0) {
    std::abort();
  }
  return 0;
}
