// Small headered readers over arbitrary bytes, chosen by the input's first byte: the DPX
// and Cineon header lines and time codes, RGB16 raw files (4-4-4-4 pixels behind their
// size), CP bitmaps, and the pixel dump of a camera raw file developed through LibRaw.
// Every outcome is fine except a crash, a leak or a read or write outside a buffer.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "Backend/Formats/Codec/RawFiles.h"
#include "Backend/Formats/TIFFFiles/DPXHeaderInfo.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/ImageIO/RawImageReading.h"
#include "Platform/Quartz/CoreGraphics.h"
#include "fuzz/FuzzReadArgs.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t inputSize) {
  if (inputSize < 1) return 0;
  static auto context = od::fuzz::coreContext();
  const std::uint8_t* data = input + 1;
  const std::size_t size = inputSize - 1;
  auto document = od::ODDocumentData::create(context.get());
  switch (input[0] % 4) {
    case 0: {
      static const std::string path = od::makeTemporaryFolderPath() + "/fuzz.dpx";
      std::ofstream(path, std::ios::binary | std::ios::trunc)
          .write(reinterpret_cast<const char*>(data), std::streamsize(size));
      od::FSRef ref{};
      if (od::FSPathMakeRef(reinterpret_cast<const od::UInt8*>(path.c_str()), &ref, nullptr) != od::noErr) break;
      od::Handle comment = nullptr;
      std::string timeCode, userBits;
      od::readDPXHeaderInfo(context.get(), &comment, &timeCode, &userBits, ref);
      if (comment) od::DisposeHandle(comment);
      break;
    }
    case 1:
      od::readRGB16Image(od::fuzz::readArgsOver(context.get(), document.get(), data, size, "fuzz.rgb"));
      break;
    case 2:
      od::readCPBitmapImage(od::fuzz::readArgsOver(context.get(), document.get(), data, size, "fuzz.cpbitmap"));
      break;
    default: {
      od::RawDevelopOptions options;
      options.halfSize = (size & 1) != 0;
      od::ImageIOReadResult result;
      if (od::readRawImageWithLibRaw(data, std::int64_t(size), "fuzz.nef", options, &result) == 0 && result.context)
        od::CGContextRelease(result.context);
      break;
    }
  }
  context->messageStr.clear();
  return 0;
}
