// The readers of EXIF in image files over arbitrary bytes: the JPEG stream and the JPEG
// fork reader, Photoshop resources, WebP chunks, QuickTime atoms and the PNG packet
// finder. The first byte chooses the reader; every outcome is fine except a crash, a
// leak or a read outside the data.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  if (size < 1) return 0;
  const std::uint8_t* bytes = data + 1;
  const od::SInt64 length = od::SInt64(size - 1);
  od::EXIFStructRec* record = nullptr;
  switch (data[0] % 6) {
    case 0: od::readEXIFFromJPEGStream(bytes, length, &record); break;
    case 1: od::readEXIFFromPhotoshopData(bytes, length, &record); break;
    case 2: od::readEXIFFromWebPData(bytes, length, &record); break;
    case 3: od::readEXIFFromQuickTimeAtoms(bytes, length, &record); break;
    case 4: {
      od::Handle packet = nullptr;
      od::findPNGXMPPacket(bytes, length, &packet);
      od::DisposeHandle(packet);
      break;
    }
    default: {
      // The fork reader goes through a file, removed again before the next input.
      static const std::string path =
          (std::filesystem::temp_directory_path() / ("od-fuzz-exif-" + std::to_string(getpid()) + ".jpg")).string();
      if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes, 1, std::size_t(length), f);
        std::fclose(f);
        od::readEXIFFromPath(path, &record);
      }
      ::unlink(path.c_str());
      break;
    }
  }
  od::freeEXIFStruct(&record);
  return 0;
}
