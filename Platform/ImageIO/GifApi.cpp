/*
 * Resolves giflib's functions once into a never-deleted table, so calls made during process exit
 * still find it.
 */
#include "Platform/ImageIO/GifApi.h"

namespace od::gifapi {

const Api& api() {
  static const auto* once = new OnDemandTable<Api>(
      {"libgif.so.7"}, [](OnDemandLibraries& libraries, Api& table) { OD_GIF_FUNCTIONS(OD_ON_DEMAND_RESOLVE) },
      "GIF files cannot be read or written: giflib could not be loaded");
  return once->table;
}

}  // namespace od::gifapi
