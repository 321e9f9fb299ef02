// The Photoshop resource parsers and the document data block mask over arbitrary bytes:
// every outcome is fine except a crash, a leak or a read outside the data.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/TIFF/PhotoshopResources.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3 || size > (1u << 20)) return 0;
  static auto context = od::fuzz::coreContext();
  // The first bytes choose the image size of the mask (1 to 64 on each side).
  const od::SInt64 width = 1 + data[0] % 64, height = 1 + data[1] % 64;
  data += 2;
  size -= 2;
  auto bytes = std::make_unique<std::uint8_t[]>(size);
  std::memcpy(bytes.get(), data, size);
  auto document = od::ODDocumentData::create(context.get());
  od::parsePhotoshopImageResources(context.get(), document.get(), bytes.get(), od::SInt64(size), true, false, true,
                                   true, 1, "fuzz.psd");
  od::T_IPTCRecS* record = nullptr;
  od::parsePhotoshopIPTCResources(context.get(), bytes.get(), od::SInt64(size), &record);
  od::freeIPTCRecord(&record);
  // The mask reader sees the bytes behind a data block header.
  static const char header[] = "Adobe Photoshop Document Data Block";
  auto block = std::make_unique<std::uint8_t[]>(size + 36);
  std::memcpy(block.get(), header, 36);
  std::memcpy(block.get() + 36, data, size);
  od::CGContextRef mask = nullptr;
  od::readPhotoshopDataBlockMask(context.get(), document.get(), block.get(), od::SInt64(size + 36), width, height,
                                 &mask);
  if (mask) od::CGContextRelease(mask);
  return 0;
}
