#include "Platform/ImageIO/EXRSource.h"

#include <cstdio>

#include "Platform/ImageIO/EXRModule/EXRModule.h"

#if OD_EXR_ON_DEMAND
#include <string>

#include "Platform/CarbonCore/OnDemandLibraries.h"
#endif

namespace od {

namespace {

/// The module's table, loaded on the first OpenEXR picture; null (said once on standard
/// error) when it cannot be loaded.
const exrmodule::Table* exrTable() {
  static const exrmodule::Table* loaded = [] {
#if OD_EXR_ON_DEMAND
    std::string why;
    auto* table = static_cast<const exrmodule::Table*>(
        loadOwnModuleTable(OD_EXR_MODULE_NAME, OD_EXR_MODULE_BUILD_PATH, "odEXRModuleTable", &why));
#else
    auto* table = static_cast<const exrmodule::Table*>(odEXRModuleTable());
    const char* why = "no table";
#endif
    if (table && table->version != exrmodule::kTableVersion) table = nullptr;
    if (!table)
      std::fprintf(stderr, "[OD] OpenEXR pictures cannot be read: the OpenEXR module could not be loaded (%s)\n",
                   std::string(why).c_str());
    return table;
  }();
  return loaded;
}

struct Allocation {
  CGContextRef context = nullptr;
};

std::uint8_t* allocateContext(void* state, std::int64_t width, std::int64_t height, std::size_t* rowBytes) {
  auto* allocation = static_cast<Allocation*>(state);
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  allocation->context = CGBitmapContextCreate(nullptr, std::size_t(width), std::size_t(height), 16, 0, space,
                                              kCGImageAlphaNoneSkipLast | kCGBitmapByteOrder16Little);
  CGColorSpaceRelease(space);
  if (!allocation->context) return nullptr;
  *rowBytes = CGBitmapContextGetBytesPerRow(allocation->context);
  return static_cast<std::uint8_t*>(CGBitmapContextGetData(allocation->context));
}

}  // namespace

bool isEXRData(const std::uint8_t* bytes, std::int64_t length) {
  return bytes && length >= 4 && bytes[0] == 0x76 && bytes[1] == 0x2f && bytes[2] == 0x31 && bytes[3] == 0x01;
}

int readEXRData(const std::uint8_t* bytes, std::int64_t length, ImageIOReadResult* result, std::int64_t maxPixels) {
  if (!result || !isEXRData(bytes, length)) return -11;
  *result = ImageIOReadResult{};
  const exrmodule::Table* table = exrTable();
  if (!table) return -11;
  Allocation allocation;
  std::int64_t w = 0, h = 0;
  const int status = table->decode(bytes, length, maxPixels, &allocateContext, &allocation, &w, &h);
  if (status != 0) {
    if (allocation.context) CGContextRelease(allocation.context);
    return status;
  }
  result->context = allocation.context;
  result->bitsPerPixel = 64;
  result->width = w;
  result->height = h;
  result->formatName = "OpenEXR";
  return 0;
}

}  // namespace od
