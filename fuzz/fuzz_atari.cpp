// The Atari readers over arbitrary bytes: Degas plain and packed, PIC, NeoChrome, Tiny,
// GFX, STAD, ISS, BLD, ESM and Spectrum 512. Every outcome is fine except a crash, a leak
// or a read outside the data.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Retro/AtariPacked.h"
#include "Backend/Formats/Retro/AtariScreens.h"
#include "Backend/Formats/Retro/Spectrum512.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzReadArgs.h"
#include "fuzz/FuzzSupport.h"

namespace {
bool readForcedBLD(const od::CodecReadArgs& args) { return od::readBLDImage(args, true); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = od::fuzz::coreContext();
  bool (*const readers[])(const od::CodecReadArgs&) = {
      od::readDegasImage, od::readPIC32KImage, od::readNeoChromeImage, od::readTinyImage,
      od::readGFXImage,   od::readSTADImage,   od::readISSImage,       readForcedBLD,
      od::readESMImage,   od::readSpectrum512Image};
  for (auto* reader : readers) {
    auto document = od::ODDocumentData::create(context.get());
    reader(od::fuzz::readArgsOver(context.get(), document.get(), data, size, "fuzz.bld"));
  }
  context->messageStr.clear();
  return 0;
}
