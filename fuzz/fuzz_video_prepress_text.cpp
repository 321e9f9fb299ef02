// The readers of numeric text pictures (channel text, MathPad, ESRI grids), Scitex and
// IRIS prepress files, ElectricImage pictures and films, VPB pictures, and SWS and
// headerless YUV video frames over arbitrary bytes (the first byte picks which). Every
// outcome is fine except a crash, a leak, a read outside the data or an allocation the
// data cannot fill.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Minor/Legacy/ElectricImage.h"
#include "Backend/Formats/Minor/Legacy/NumericText.h"
#include "Backend/Formats/Minor/Legacy/ScitexIRIS.h"
#include "Backend/Formats/Minor/Legacy/VPBCodec.h"
#include "Backend/Formats/Scientific/YUVFrames.h"
#include "fuzz/FuzzReadArgs.h"
#include "fuzz/FuzzSupport.h"

namespace {

bool readFuzzYUV(const od::CodecReadArgs& args) { return od::readYUVImage(args); }

constexpr od::fuzz::NamedReader kVideoPrepressTextReaders[] = {
    {od::readASCIIChannelsImage, "fuzz.gray"},
    {od::readMathPadImage, "fuzz.txt"},
    {od::readESRIGridImage, "fuzz.asc"},
    {od::readScitexImage, "fuzz.sct"},
    {od::readIRISImage, "fuzz.fep"},
    {od::readElectricImageFile, "fuzz.ei"},
    {od::readVPBImage, "fuzz.vpb"},
    {od::readSWSImage, "fuzz.sws"},
    {readFuzzYUV, "fuzz.yuvs"},
    {readFuzzYUV, "fuzz.nv12"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = od::fuzz::coreContext();
  od::fuzz::readWithPickedReader(context.get(), kVideoPrepressTextReaders, data, size);
  return 0;
}
