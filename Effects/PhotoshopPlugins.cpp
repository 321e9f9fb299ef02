#include "Effects/PhotoshopPlugins.h"

namespace od {
namespace {

std::unique_ptr<PhotoshopPluginList> gPlugins;

}  // namespace

void scanPhotoshopPlugins() { gPlugins = std::make_unique<PhotoshopPluginList>(); }

void releasePhotoshopPluginList() { gPlugins.reset(); }

const PhotoshopPluginList* photoshopPluginList() { return gPlugins.get(); }

}  // namespace od
