// The GIMP XCF, BLP texture and GIMP C-source readers over arbitrary bytes (the first
// byte picks which): property lists, layer, hierarchy and tile offsets, run-length
// tiles, mipmap tables, palette and DXT textures, string literals and their escapes.
// Every outcome is fine except a crash, a leak or a read outside the data or a picture.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Minor/BLPTexture.h"
#include "Backend/Formats/Minor/GimpCSource.h"
#include "Backend/Formats/Minor/XCFReader.h"
#include "fuzz/FuzzReadArgs.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = od::fuzz::coreContext();
  static constexpr od::fuzz::NamedReader kReaders[] = {
      {od::readXCFImage, "fuzz.xcf"},
      {od::readBLPTexture, "fuzz.blp"},
      {od::readCSourceImage, "fuzz.c"},
  };
  od::fuzz::readWithPickedReader(context.get(), kReaders, data, size);
  return 0;
}
