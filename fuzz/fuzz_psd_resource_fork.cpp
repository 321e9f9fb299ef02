// readPhotoshopResourceForkImage over arbitrary headers, colour tables and planes: the
// input's first 10 bytes become resource '8BIM' 1000, the next 768 resource 1003, and
// the rest the data fork, written once per input into a private temporary file with its
// fork beside it; a shorter input is taken with zeros after it, so that the first inputs
// already reach the reader. Every outcome is fine except a crash, a leak or a read outside
// the data.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "Backend/Formats/Photoshop/ResourceForkImage.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t inputSize) {
  std::vector<std::uint8_t> padded(input, input + inputSize);
  if (padded.size() < 10 + 768) padded.resize(10 + 768, 0);
  const std::uint8_t* data = padded.data();
  const std::size_t size = padded.size();
  static auto context = od::fuzz::coreContext();
  static const std::string path = od::makeTemporaryFolderPath() + "/fuzz.8bim";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data + 778), std::streamsize(size - 778));
  od::FSRef ref{};
  if (od::FSPathMakeRef(reinterpret_cast<const od::UInt8*>(path.c_str()), &ref, nullptr) != od::noErr) return 0;
  od::ResourceMapFile* fork = nullptr;
  if (od::openResourceMapFile(&ref, 3, &fork) != od::noErr) return 0;
  const std::vector<std::uint8_t> filler(4096, 0);
  od::addResourceToMapFile(fork, od::FOUR_CHAR_CODE("8BIM"), 1000, "", data, 10);
  od::addResourceToMapFile(fork, od::FOUR_CHAR_CODE("8BIM"), 1003, "", data + 10, 768);
  od::addResourceToMapFile(fork, od::FOUR_CHAR_CODE("fill"), 128, "", filler.data(), filler.size());
  od::closeResourceMapFile(&fork);
  auto document = od::ODDocumentData::create(context.get());
  od::UInt8 handled = 0;
  od::readPhotoshopResourceForkImage(context.get(), document.get(), data + 778, od::SInt64(size - 778), 1, nullptr,
                                     &ref, &handled);
  context->messageStr.clear();
  return 0;
}
