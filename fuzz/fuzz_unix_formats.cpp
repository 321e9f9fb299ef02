// The Unix and X11 raster readers over arbitrary bytes (the first byte picks which): PAM,
// PFM, SGI, Sun raster, XWD, XPM, XBM, PM and Utah RLE. Every outcome is fine except a
// crash, a leak, a read outside the data or an allocation the data cannot fill.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Minor/Unix/PAMPFM.h"
#include "Backend/Formats/Minor/Unix/PMReader.h"
#include "Backend/Formats/Minor/Unix/SGICodec.h"
#include "Backend/Formats/Minor/Unix/SunRaster.h"
#include "Backend/Formats/Minor/Unix/XPMCodec.h"
#include "Backend/Formats/Minor/Unix/UtahRLEReader.h"
#include "Backend/Formats/Minor/Unix/XBMCodec.h"
#include "Backend/Formats/Minor/Unix/XWDCodec.h"
#include "fuzz/FuzzReadArgs.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr od::fuzz::NamedReader kReaders[] = {
    {od::readPAMImage, "fuzz.pam"},
    {od::readPFMImage, "fuzz.pfm"},
    {od::readSGIImage, "fuzz.sgi"},
    {od::readSGIImage, "fuzz.rgb"},
    {od::readSunRasterImage, "fuzz.ras"},
    {od::readXWDImage, "fuzz.xwd"},
    {od::readXPMImage, "fuzz.xpm"},
    {od::readXBMImage, "fuzz.xbm"},
    {od::readPMImage, "fuzz.pm"},
    {od::readUtahRLEImage, "fuzz.rle"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = od::fuzz::coreContext();
  od::fuzz::readWithPickedReader(context.get(), kReaders, data, size);
  return 0;
}
