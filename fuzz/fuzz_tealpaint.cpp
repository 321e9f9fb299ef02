// TealPaint databases over arbitrary bytes: the record list, the name lines, the tile
// grid and layers, the run-length decoder and every depth, through a file as the Palm
// database reader hands its path over. Every outcome is fine except a crash, a leak or
// a read outside the data.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Backend/Formats/Minor/TealPaint.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  static const std::string path = od::makeTemporaryFolderPath() + "/fuzz.tealpaint";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  const int count = od::countTealPaintImages(path);
  for (int i = 0; i < count && i < 4; ++i) {
    std::uint16_t width = 0, height = 0;
    std::uint8_t* rgb = nullptr;
    od::readTealPaintImage(path, i, &width, &height, &rgb);
    std::free(rgb);
  }
  return 0;
}
