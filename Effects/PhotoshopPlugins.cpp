/*
 * Owns one process-wide plug-in list, replaced by each scan, and walks it by resource type. Before
 * a scan and after a release the pointer is null, and enumeration then calls nothing.
 */
#include "Effects/PhotoshopPlugins.h"

namespace od {
namespace {

std::unique_ptr<PhotoshopPluginList> gPlugins;

}  // namespace

void scanPhotoshopPlugins() { gPlugins = std::make_unique<PhotoshopPluginList>(); }

void releasePhotoshopPluginList() { gPlugins.reset(); }

const PhotoshopPluginList* photoshopPluginList() { return gPlugins.get(); }

void enumeratePluginFiltersOfType(std::uint32_t resourceType,
                                  const std::function<void(const ODPhotoShopPlugin& plugin, bool* stop)>& block) {
  if (!gPlugins || !block) return;
  bool stop = false;
  for (const auto& plugin : *gPlugins) {
    // Null entries are skipped before their type is read.
    if (!plugin || plugin->resourceType() != resourceType) continue;
    block(*plugin, &stop);
    if (stop) return;
  }
}

}  // namespace od
