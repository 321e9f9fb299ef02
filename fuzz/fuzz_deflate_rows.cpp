// inflateSampleRows over arbitrary compressed data and sample descriptions: no read or
// write outside the data or the output rows, whatever the depth, order or predictor; it
// returns (a stream that stops short is no reason to go on reading); and rows it calls
// whole came from a stream that zlib, read apart, follows to its end and checksum.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Backend/Formats/TIFF/DeflateRows.h"
#include "Backend/Utils/Compression.h"
#include "fuzz/FuzzSupport.h"

namespace {

/// Whether zlib, given all the bytes, reaches the stream's end.
bool reachesStreamEnd(const std::uint8_t* data, std::size_t size) {
  z_stream* strm = od::createZStream();
  if (!strm) return true;  // nothing to judge with
  int status = od::beginInflateZStream(strm);
  if (status == Z_OK) {
    std::uint8_t spare[4096];
    od::setZStreamInput(strm, data, std::uint32_t(size));
    do {
      od::setZStreamOutput(strm, spare, std::uint32_t(sizeof spare));
      status = od::inflateZStream(strm);
    } while (status == Z_OK && (od::getZStreamAvailIn(strm) != 0 || od::getZStreamAvailOut(strm) == 0));
    od::endInflateZStream(strm);
  }
  od::disposeZStream(&strm);
  return status == Z_STREAM_END;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  if (size < 5) return 0;
  static const od::SInt32 kDepths[] = {1, 2, 4, 8, 16, 24, 32, 48, 64, 96, 128, 12};
  static const od::SInt32 kWorlds[] = {1, 2, 4, 8, 16, 32};
  const od::SInt32 bits = kDepths[data[0] % 12];
  const od::SInt32 world = kWorlds[data[1] % 6];
  const od::SInt32 width = 1 + data[2] % 64;
  const od::SInt32 rows = 1 + data[3] % 32;
  const std::uint8_t flags = data[4];
  // Output rows as wide as the widest pixel the conversion may write, or narrower.
  const od::SInt64 rowBytes = (flags & 0x80) ? od::SInt64(width) * 3 : od::SInt64(width) * (flags & 0x40 ? 1 : 4);
  std::vector<std::uint8_t> out(std::size_t(rowBytes * rows));
  bool damaged = false;
  const bool read = od::inflateSampleRows(data + 5, out.data(), od::SInt64(size - 5), bits, width, rows, rowBytes, world,
                                          flags & 1, (flags & 2) ? 2 : 1, flags & 4, (flags >> 3) & 7,
                                          (flags & 0x20) ? 3 : 1, flags & 0x10, &damaged);
  if (read && !damaged && !reachesStreamEnd(data + 5, size - 5)) {
    std::fprintf(stderr, "deflate_rows: rows called whole from a stream that never reaches its end (%zu bytes)\n",
                 size - 5);
    std::fflush(stderr);
    __builtin_trap();
  }
  return 0;
}
