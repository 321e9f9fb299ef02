// The small raster readers over arbitrary bytes (the first byte picks which): Gatan, TCL,
// X-Face, CVP, Magic Lantern .422, FaceSaver, BSB/KAP, Mavica 411, RD-175 and MSX, each under a file name that passes its extension test. Every outcome is fine
// except a crash, a leak or a read outside the data.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Minor/HomeComputer.h"
#include "Backend/Formats/Minor/SmallModules.h"
#include "fuzz/FuzzReadArgs.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr od::fuzz::NamedReader kReaders[] = {
    {od::readGatanImage, "fuzz.gsh"},       {od::readTCLImage, "fuzz.tcl"},
    {od::readXFaceImage, "fuzz.txt"},       {od::readCVPImage, "fuzz.cvp"},
    {od::readMagicLantern422Image, "f.422"}, {od::readFaceSaverImage, "fuzz.fs"},
    {od::readBSBImage, "fuzz.kap"},         {od::readMavica411Image, "fuzz.411"},
    {od::readMinoltaRD175Image, "fuzz.mdc"},
    {od::readMSXImage, "fuzz.S12"},         {od::readMSXImage, "fuzz.sc8"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The EXIF services free what the JPEG reader parses, as in the program.
  static auto context = od::fuzz::coreContext();
  od::fuzz::readWithPickedReader(context.get(), kReaders, data, size);
  return 0;
}
