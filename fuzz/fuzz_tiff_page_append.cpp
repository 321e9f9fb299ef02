// appendTIFFPages with arbitrary bytes as the main file and as the page file: every
// outcome is fine except a crash, a hang, a read outside the files or a loop in the
// directory chain. The files live in a private scratch folder.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "Backend/Formats/TIFFFiles/MultiPageTIFF.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Platform/CarbonCore/Files.h"
#include "fuzz/FuzzSupport.h"

namespace {

void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                std::streamsize(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 16 || size > (1u << 16)) return 0;
  static auto context = od::fuzz::coreContext();
  static const std::string folder = od::makeTemporaryFolderPath();
  // The first byte chooses where the two files divide the input.
  const std::size_t split = 8 + data[0] % (size - 15);
  const std::string mainPath = folder + "/main.tif", pagePath = folder + "/page.tif";
  writeFile(mainPath, data + 1, split);
  writeFile(pagePath, data + 1 + split, size - 1 - split);
  od::FSRef mainFile{}, pageFile{};
  od::FSRefFromPOSIXPath(mainPath, &mainFile);
  od::FSRefFromPOSIXPath(pagePath, &pageFile);
  od::appendTIFFPages(context.get(), &pageFile, &mainFile, 1, false);
  return 0;
}
