// JPEG bytes of any kind through the segment walks of the metadata editors: the
// removal walk with the IPTC reduction and the end-marker cut, the JFIF density change,
// and the splice of new metadata segments. Every outcome is fine except a crash or a
// read or write outside a buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Backend/Formats/JPEGFiles/JPEGMetadataInsertion.h"
#include "Backend/Formats/JPEGFiles/JPEGSegmentRewrite.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  if (size < 1) return 0;
  const std::uint8_t flags = data[0];
  const std::vector<od::UInt8> input(data + 1, data + size);

  std::vector<od::UInt8> edited = input;
  // Every switch but the re-encoding, which belongs to the libjpeg fuzz targets.
  const od::JPEGSegmentRemoval remove{bool(flags & 1),  bool(flags & 2),  bool(flags & 4), bool(flags & 8),
                                      bool(flags & 16), bool(flags & 32), bool(flags & 64), bool(flags & 128),
                                      bool(flags & 3),  false};
  od::rewriteJPEGData(&edited, remove);
  (void)od::verifyIPTC(input.data(), input.size());

  std::vector<od::UInt8> dense = input;
  bool changed = false;
  od::setJPEGDataDensity(&dense, od::UInt16(flags * 3), &changed);

  const std::vector<od::UInt8> segments = {0xFF, 0xFE, 0x00, 0x03, 'x'};
  const od::JPEGSegmentReplacement replace{bool(flags & 1), bool(flags & 2), bool(flags & 4), bool(flags & 8),
                                           bool(flags & 16)};
  std::vector<od::UInt8> spliced;
  od::spliceJPEGMetadataSegments(input.data(), input.size(), segments, replace, &spliced);
  return 0;
}
