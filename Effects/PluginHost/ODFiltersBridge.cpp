/*
 * Forwards menu-building queries to the plug-in list and the matrix filter store.
 */
#include "Effects/PluginHost/ODFiltersBridge.h"

#include "Effects/FilterMatrices.h"

namespace od {

void ODFiltersBridge::enumFiltersOfType(std::uint32_t kind,
                                        const std::function<void(const ODPhotoShopPlugin& plugin, bool* stop)>& block) {
  enumeratePhotoshopPluginsOfType(kind, block);
}

bool ODFiltersBridge::getMatrixPluginFilterName(std::string* name, std::int64_t index) {
  std::string found;
  // A local receives the name, so the caller's string changes on success only; a null name merely
  // asks whether the index exists.
  if (!getUserFilterMatrixName(index, &found)) return false;
  if (name) *name = found;
  return true;
}

}  // namespace od
