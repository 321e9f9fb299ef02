/*
 * Fills one table with OpenJPEG's functions, looked up by name when api() is first called; later
 * calls return the same table. The object behind it is never deleted, so references to the table
 * stay valid until the process ends.
 */
#include "Backend/Formats/JPEG/OpenJPEGApi.h"

#include <cstdio>

#include "Platform/CarbonCore/OnDemandLibraries.h"

namespace od::openjpegapi {
namespace {

struct Loaded {
  OnDemandLibraries libraries{"libopenjp2.so.7"};
  Api table;
  Loaded() {
// The header's call macros need an argument list to expand, so the bare name here still means
// OpenJPEG's own declaration.
#define OD_OPENJPEG_FUNCTIONS_RESOLVE(name) table.name = libraries.entry<decltype(&::name)>(#name);
    OD_OPENJPEG_FUNCTIONS(OD_OPENJPEG_FUNCTIONS_RESOLVE)
#undef OD_OPENJPEG_FUNCTIONS_RESOLVE
    table.loaded = libraries.loaded();
    if (!table.loaded)
      std::fprintf(stderr, "[OD] JPEG 2000 streams cannot be read or written: OpenJPEG could not be loaded (%s)\n", libraries.failure().c_str());
  }
};

}  // namespace

const Api& api() {
  static const Loaded* once = new Loaded;  // kept for the process
  return once->table;
}

}  // namespace od::openjpegapi
