// The small raster readers over arbitrary bytes (the first byte picks which): Gatan, TCL,
// X-Face, CVP, Magic Lantern .422, FaceSaver, BSB/KAP, Mavica 411, RD-175 and MSX, each under a file name that passes its extension test. Every outcome is fine
// except a crash, a leak or a read outside the data.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Minor/HomeComputer.h"
#include "Backend/Formats/Minor/SmallModules.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzReadArgs.h"
#include "fuzz/FuzzSupport.h"

namespace {

struct Reader {
  bool (*read)(const od::CodecReadArgs&);
  const char* name;
};

constexpr Reader kReaders[] = {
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
  if (size < 1) return 0;
  const Reader& r = kReaders[data[0] % (sizeof kReaders / sizeof kReaders[0])];
  auto document = od::ODDocumentData::create(context.get());
  r.read(od::fuzz::readArgsOver(context.get(), document.get(), data + 1, size - 1, r.name));
  context->messageStr.clear();
  return 0;
}
