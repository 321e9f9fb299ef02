/*
 * Fills one table of fontconfig functions by looking each up under its own name, on the first call
 * of api().
 */
#include "Backend/Utils/Drawing/FontconfigApi.h"

#include <cstdio>

#include "Platform/CarbonCore/OnDemandLibraries.h"

namespace od::fontconfigapi {
namespace {

struct Loaded {
  OnDemandLibraries libraries{"libfontconfig.so.1"};
  Api table;
  Loaded() {
// The call macros expand only before a parenthesis, so a bare FcInit here still names the real
// declaration and its string.
#define OD_FONTCONFIG_RESOLVE(name) table.name = libraries.entry<decltype(&::name)>(#name);
    OD_FONTCONFIG_FUNCTIONS(OD_FONTCONFIG_RESOLVE)
#undef OD_FONTCONFIG_RESOLVE
    table.loaded = libraries.loaded();
    if (!table.loaded)
      std::fprintf(stderr, "[OD] Fonts cannot be looked up: fontconfig could not be loaded (%s)\n",
                   libraries.failure().c_str());
  }
};

}  // namespace

const Api& api() {
  static const Loaded* once = new Loaded;  // kept for the process
  return once->table;
}

}  // namespace od::fontconfigapi
