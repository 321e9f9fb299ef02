// The two ways the menu builder fills the filter menus: the listed plug-ins of a kind
// and the names of the loaded matrix filters by index. No instances, no state.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Effects/PluginHost/PhotoshopPlugins.h"

namespace od {

class ODFiltersBridge {
 public:
  ODFiltersBridge() = delete;
  /// The block for every listed plug-in of the kind, in the list's order, until it sets
  /// the stop flag.
  static void enumFiltersOfType(std::uint32_t kind,
                                const std::function<void(const ODPhotoShopPlugin& plugin, bool* stop)>& block);
  /// The matrix filter at the 0-based index: true with its name stored; false and the
  /// name left alone when there is none.
  static bool getMatrixPluginFilterName(std::string* name, std::int64_t index);
};

}  // namespace od
