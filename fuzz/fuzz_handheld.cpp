// The handheld readers over arbitrary bytes (the first byte picks which): Palm image viewer
// databases, PSION MBM files (as ".mbm" and under another name), Sketch and PIC files,
// iPod image files, HTC splash screens, PGPF tiled pictures, photo databases, OTA bitmaps,
// Palm bitmap streams, Monkey logo databases, the TealPaint, GrayPaint, DrawIt and
// ScreenShot Hack databases and RISC OS sprite areas.
// Every outcome is fine except a crash, a leak, a read outside the data, an endless loop
// or an allocation the data cannot fill.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Minor/Handheld/DeviceImages.h"
#include "Backend/Formats/Minor/Handheld/PGPFReader.h"
#include "Backend/Formats/Minor/Handheld/PalmImageViewer.h"
#include "Backend/Formats/Minor/Handheld/PalmPaint.h"
#include "Backend/Formats/Minor/Handheld/PsionMBM.h"
#include "Backend/Formats/Minor/Handheld/PsionPIC.h"
#include "Backend/Formats/Minor/Handheld/RISCOSSprite.h"
#include "fuzz/FuzzReadArgs.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr od::fuzz::NamedReader kReaders[] = {
    {od::readPalmImageViewer, "fuzz.pdb"},
    {od::readMBMFile, "fuzz.mbm"},
    {od::readMBMFile, "fuzz.bin"},
    {od::readPsionSketch, "fuzz.sketch"},
    {od::readPsionPIC, "fuzz.pic"},
    {od::readIPodImage, "fuzz.ipod"},
    {od::readHTCSplash, "fuzz.rgb565"},
    {od::readPGPFImage, "fuzz.pgpf"},
    {od::readPalmPhotoDatabase, "fuzz.pdb"},
    {od::readNokiaOTABitmap, "fuzz.ota"},
    {od::readPalmStreamBitmap, "fuzz.stream"},
    {od::readMonkeyDatabase, "fuzz.pdb"},
    {od::readTealPaintDatabase, "fuzz.pdb"},
    {od::readGrayPaintDatabase, "fuzz.pdb"},
    {od::readDrawItDatabase, "fuzz.pdb"},
    {od::readScreenShotHackDatabase, "fuzz.pdb"},
    {od::readRISCOSSprite, "fuzz.spr"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = od::fuzz::coreContext();
  od::fuzz::readWithPickedReader(context.get(), kReaders, data, size);
  return 0;
}
