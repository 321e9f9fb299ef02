// The browser's thumbnail path over a JPEG file's bytes: the EXIF record with its embedded
// thumbnail, that thumbnail and the whole picture decoded by DCT scaling and turned. Any
// outcome is fine except a crash, a leak or an access outside a buffer. The first byte
// picks the requested size and the orientation.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Platform/ImageIO/JPEGThumbnail.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  if (size < 2) return 0;
  const std::uint8_t options = data[0];
  ++data;
  --size;
  static constexpr std::uint32_t kSizes[4] = {64, 128, 256, 1024};
  const std::uint32_t side = kSizes[options & 3];
  const int orientation = (options >> 2) & 15;
  od::EXIFStructRec* record = nullptr;
  od::readEXIFFromJPEGStream(data, od::SInt64(size), &record);
  if (record) {
    od::UInt64 length = 0;
    od::UInt8* thumbnail = nullptr;
    od::UInt16 type = 0;
    od::findEXIFEntryData(record, od::kEXIFSectionThumbnail, 513, &length, &thumbnail, &type);
    if (thumbnail && length) od::CGImageRelease(od::ODCreateJPEGThumbnail(thumbnail, length, side, orientation));
    od::freeEXIFStruct(&record);
  }
  od::CGImageRelease(od::ODCreateJPEGThumbnail(data, size, side, orientation));
  od::ODJPEGProperties properties;
  od::ODReadJPEGProperties(data, size, &properties);
  return 0;
}
