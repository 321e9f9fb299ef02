// Resource files over arbitrary resources: the input's first byte picks a resource type
// (colour and black-and-white icons, icon lists, icon families, pictures, patterns, TIFF)
// whose data is the rest of the input, stored as resource 128 in the resource fork of a
// private temporary file and read as the open road reads resource files; the same bytes
// as the data fork are read as a colour-table file. Every outcome is fine except a crash,
// a leak or a read outside the data.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "Backend/Formats/Codec/ResourceFiles.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/ColorTableFiles.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "fuzz/FuzzReadArgs.h"
#include "fuzz/FuzzSupport.h"

namespace {
constexpr od::OSType kTypes[] = {od::FOUR_CHAR_CODE("cicn"), od::FOUR_CHAR_CODE("ICON"), od::FOUR_CHAR_CODE("ICN#"),
                                 od::FOUR_CHAR_CODE("icl8"), od::FOUR_CHAR_CODE("icns"), od::FOUR_CHAR_CODE("PICT"),
                                 od::FOUR_CHAR_CODE("ppat"), od::FOUR_CHAR_CODE("TIFF")};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t inputSize) {
  if (inputSize < 1) return 0;
  static auto context = od::fuzz::coreContext();
  const od::OSType type = kTypes[input[0] % std::size(kTypes)];
  const std::uint8_t* data = input + 1;
  const std::size_t size = inputSize - 1;
  static const std::string path = od::makeTemporaryFolderPath() + "/fuzz.rsrc";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  od::FSRef ref{};
  if (od::FSPathMakeRef(reinterpret_cast<const od::UInt8*>(path.c_str()), &ref, nullptr) != od::noErr) return 0;
  od::ResourceMapFile* fork = nullptr;
  if (od::openResourceMapFile(&ref, 3, &fork) != od::noErr) return 0;
  od::addResourceToMapFile(fork, type, 128, "", data, size);
  od::closeResourceMapFile(&fork);

  auto document = od::ODDocumentData::create(context.get());
  od::CodecReadArgs args = od::fuzz::readArgsOver(context.get(), document.get(), data, size, "fuzz.rsrc");
  args.file = &ref;
  od::readResourceFile(args);

  od::RGBColor palette[256];
  od::SInt32 count = 0;
  od::loadColorTableFile(palette, &count, path.c_str());
  context->messageStr.clear();
  return 0;
}
