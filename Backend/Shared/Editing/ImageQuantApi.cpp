#include "Backend/Shared/Editing/ImageQuantApi.h"

#include <cstdio>

#include "Platform/CarbonCore/OnDemandLibraries.h"

namespace od::imagequantapi {
namespace {

struct Loaded {
  OnDemandLibraries libraries{"libimagequant.so.0"};
  Api table;
  Loaded() {
#define OD_IMAGEQUANT_RESOLVE(name) table.name = libraries.entry<decltype(&::name)>(#name);
    OD_IMAGEQUANT_FUNCTIONS(OD_IMAGEQUANT_RESOLVE)
#undef OD_IMAGEQUANT_RESOLVE
    table.loaded = libraries.loaded();
    if (!table.loaded)
      std::fprintf(stderr, "[OD] Colours cannot be reduced: libimagequant could not be loaded (%s)\n",
                   libraries.failure().c_str());
  }
};

}  // namespace

const Api& api() {
  static const Loaded* once = new Loaded;  // kept for the process
  return once->table;
}

}  // namespace od::imagequantapi
