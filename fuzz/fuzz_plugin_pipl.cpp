// The plug-in host's readers over arbitrary bytes: the input read as one PiPL resource,
// and as a bundle's resource map whose PiPL resources are each read in turn. Every
// outcome is fine except a crash, a leak or a read outside the data.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/SizedBlock.h"
#include "Effects/PluginHost/PhotoshopPlugins.h"
#include "Platform/CarbonCore/MacMemory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)od::ODPhotoShopPlugin::initWithBundleURL("/fuzz/Fuzz.plugin", data, size);
  if (size == 0 || size > (std::size_t(16) << 20)) return 0;
  void* block = od::newSizedBlock(size);
  if (!block) return 0;
  std::memcpy(block, data, size);
  od::ResourceForkMap* map = nullptr;
  if (od::parseResourceForkBlock(block, od::UInt32(size), &map, false, false) != 0) return 0;
  const od::SInt64 count = od::countResourcesOfType(map, 0x5069504Cu);
  for (od::SInt64 index = 1; index <= count && index <= 64; ++index) {
    od::Handle resource = od::getIndexedResourceFromMap(map, 0x5069504Cu, index);
    if (!resource) continue;
    (void)od::ODPhotoShopPlugin::initWithBundleURL("/fuzz/Fuzz.plugin", *resource,
                                                   std::size_t(od::GetHandleSize(resource)));
    od::DisposeHandle(resource);
  }
  od::disposeResourceForkMap(&map);
  return 0;
}
