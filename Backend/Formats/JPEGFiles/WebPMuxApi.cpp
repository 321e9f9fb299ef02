#include "Backend/Formats/JPEGFiles/WebPMuxApi.h"

#include <cstdio>

#include "Platform/CarbonCore/OnDemandLibraries.h"

namespace od::webpmuxapi {
namespace {

struct LoadedWebPMux {
  OnDemandLibraries libraries{"libwebpmux.so.3"};
  Api table;
  LoadedWebPMux() {
#define OD_WEBPMUX_RESOLVE(name) table.name = libraries.entry<decltype(&::name)>(#name);
    OD_WEBPMUX_FUNCTIONS(OD_WEBPMUX_RESOLVE)
#undef OD_WEBPMUX_RESOLVE
    table.loaded = libraries.loaded();
    if (!table.loaded)
      std::fprintf(stderr, "[OD] WebP chunks cannot be read or written: libwebpmux could not be loaded (%s)\n",
                   libraries.failure().c_str());
  }
};

}  // namespace

const Api& api() {
  static const LoadedWebPMux* once = new LoadedWebPMux;  // kept for the process
  return once->table;
}

}  // namespace od::webpmuxapi
