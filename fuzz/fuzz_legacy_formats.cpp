// The readers of the phone, handheld and classic Apple formats over arbitrary
// bytes (the first byte picks which): WBMP, Nokia NGG/NCG/NOL, LOGO, PGC and
// PGF, MacPaint, MacDraw, Apple IIgs Preferred and Super Hires 3200. Every outcome is
// fine except a crash, a leak, a read outside the data or an allocation the
// data cannot fill.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Minor/Legacy/ApplePictures.h"
#include "Backend/Formats/Minor/Legacy/BilevelDevices.h"
#include "fuzz/FuzzReadArgs.h"
#include "fuzz/FuzzSupport.h"

namespace {

bool readLegacyWBMP(const od::CodecReadArgs& args) { return od::readWBMPImage(args, true); }
bool readLegacyLogo(const od::CodecReadArgs& args) { return od::readLOGOImage(args, false); }
// MacDraw drawings are taken only under their Finder type.
bool readLegacyMacDraw(const od::CodecReadArgs& args) {
  od::CodecReadArgs typed = args;
  typed.fileType = od::FOUR_CHAR_CODE("DRWG");
  return od::readMacDrawImage(typed);
}

constexpr od::fuzz::NamedReader kLegacyReaders[] = {
    {readLegacyWBMP, "fuzz.wbmp"},
    {od::readNokiaImage, "fuzz.ngg"},
    {readLegacyLogo, "fuzz.logo"},
    {od::readPortfolioImage, "fuzz.pgc"},
    {od::readPortfolioImage, "fuzz.pgf"},
    {od::readMacPaintImage, "fuzz.mac"},
    {od::readIIgsPreferredImage, "fuzz.pic"},
    {od::readSuperHires3200Image, "fuzz.3200"},
    {readLegacyMacDraw, "fuzz.drw"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = od::fuzz::coreContext();
  od::fuzz::readWithPickedReader(context.get(), kLegacyReaders, data, size);
  return 0;
}
