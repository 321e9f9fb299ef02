// The TIFF-wrapping and JBIG readers over arbitrary bytes, chosen by the input's first
// byte: stand-alone JBIG through the outside decoder, IXOS fax (TIFF pages at 512-byte
// steps) and AFP (a TIFF behind a 24-byte prefix). Every outcome is fine except a crash, a
// leak or a read or write outside a buffer.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "Backend/Formats/TIFFFiles/JBIGReader.h"
#include "Backend/Formats/TIFFFiles/TIFFBasedReaders.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t inputSize) {
  if (inputSize < 1) return 0;
  static auto context = od::fuzz::coreContext();
  const unsigned mode = input[0] % 3;
  // The readers take writable bytes.
  std::vector<od::UInt8> data(input + 1, input + inputSize);
  static const std::string folder = od::makeTemporaryFolderPath();
  const std::string name = mode == 0 ? "fuzz.jbg" : mode == 1 ? "fuzz.ixv" : "fuzz.afp";
  const std::string path = folder + "/" + name;
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  od::FSRef ref{};
  if (od::FSPathMakeRef(reinterpret_cast<const od::UInt8*>(path.c_str()), &ref, nullptr) != od::noErr) return 0;
  auto document = od::ODDocumentData::create(context.get());
  od::UInt8 reported = 0;
  if (mode == 0)
    od::readJBIGFile(context.get(), document.get(), data.data(), od::SInt64(data.size()), 1, &reported, &ref, name);
  else
    od::readIXVOrAFPFile(context.get(), document.get(), data.data(), od::SInt64(data.size()), &ref, name, 1, nullptr,
                         false, 0, 0, nullptr, &reported);
  context->messageStr.clear();
  return 0;
}
