// The VICAR, SRTM and NASA Raster Metafile decoders over arbitrary bytes (the first byte
// picks which): label walks and their sizes, tiles of every length, header tables and
// opcode streams. Every outcome is fine except a crash, a leak or a read or write outside
// the data or the picture.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Scientific/PlanetaryRasters.h"
#include "fuzz/FuzzReadArgs.h"
#include "fuzz/FuzzSupport.h"

namespace {

bool readMetafileOpened(const od::CodecReadArgs& args) { return od::readNasaRasterMetafile(args, false, nullptr); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = od::fuzz::coreContext();
  static constexpr od::fuzz::NamedReader kReaders[] = {
      {od::readVICARImage, "fuzz.img"}, {od::readSRTMImage, "fuzz.hgt"}, {readMetafileOpened, "fuzz.rm"}};
  od::fuzz::readWithPickedReader(context.get(), kReaders, data, size);
  return 0;
}
