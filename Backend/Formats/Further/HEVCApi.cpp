/*
 * Fills the table of libde265 and x265 functions once, on the first call of api(), and hands out
 * that same table from then on.
 */
#include "Backend/Formats/Further/HEVCApi.h"

#include <cstdio>

#include "Platform/CarbonCore/OnDemandLibraries.h"

namespace od::hevcapi {
namespace {

struct Loaded {
  OnDemandLibraries libraries{"libde265.so.0", "libx265.so.199"};
  Api table;
  Loaded() {
// The function's own name serves as table member, header type and symbol to look up, so the three
// cannot drift apart.
#define OD_HEVC_FUNCTIONS_RESOLVE(name) table.name = libraries.entry<decltype(&::name)>(#name);
    OD_HEVC_FUNCTIONS(OD_HEVC_FUNCTIONS_RESOLVE)
#undef OD_HEVC_FUNCTIONS_RESOLVE
#define OD_X265_STRING(build) #build
#define OD_X265_ENTRY(build) "x265_api_get_" OD_X265_STRING(build)
    table.x265ApiGet = libraries.entry<const x265_api* (*)(int)>(OD_X265_ENTRY(X265_BUILD));
#undef OD_X265_ENTRY
#undef OD_X265_STRING
    // Asked only after the lookups above, so that a missing function counts as well as a missing
    // library.
    table.loaded = libraries.loaded();
    if (!table.loaded)
      std::fprintf(stderr, "[OD] BPG pictures cannot be read or written: libde265 or x265 could not be loaded (%s)\n", libraries.failure().c_str());
  }
};

}  // namespace

const Api& api() {
  static const Loaded* once = new Loaded;  // kept for the process
  return once->table;
}

}  // namespace od::hevcapi
