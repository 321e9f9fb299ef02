#include "Platform/ImageIO/GifApi.h"

#include <cstdio>

#include "Platform/CarbonCore/OnDemandLibraries.h"

namespace od::gifapi {
namespace {

struct LoadedGif {
  OnDemandLibraries libraries{"libgif.so.7"};
  Api table;
  LoadedGif() {
#define OD_GIF_RESOLVE(name) table.name = libraries.entry<decltype(&::name)>(#name);
    OD_GIF_FUNCTIONS(OD_GIF_RESOLVE)
#undef OD_GIF_RESOLVE
    table.loaded = libraries.loaded();
    if (!table.loaded)
      std::fprintf(stderr, "[OD] GIF files cannot be read or written: giflib could not be loaded (%s)\n",
                   libraries.failure().c_str());
  }
};

}  // namespace

const Api& api() {
  static const LoadedGif* once = new LoadedGif;  // kept for the process
  return once->table;
}

}  // namespace od::gifapi
