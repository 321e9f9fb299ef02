#include "Backend/Formats/Metadata/ExempiApi.h"

#include <cstdio>

#include "Platform/CarbonCore/OnDemandLibraries.h"

namespace od::exempiapi {
namespace {

struct Loaded {
  OnDemandLibraries libraries{"libexempi.so.8"};
  Api table;
  Loaded() {
#define OD_EXEMPI_FUNCTIONS_RESOLVE(name) table.name = libraries.entry<decltype(&::name)>(#name);
    OD_EXEMPI_FUNCTIONS(OD_EXEMPI_FUNCTIONS_RESOLVE)
#undef OD_EXEMPI_FUNCTIONS_RESOLVE
    table.loaded = libraries.loaded();
    // Without the library a toolkit string reads as empty, never as a null text.
    if (!table.loaded) table.xmp_string_cstr = [](XmpStringPtr) -> const char* { return ""; };
    if (!table.loaded)
      std::fprintf(stderr, "[OD] XMP metadata cannot be read or written: Exempi could not be loaded (%s)\n", libraries.failure().c_str());
  }
};

}  // namespace

const Api& api() {
  static const Loaded* once = new Loaded;  // kept for the process
  return once->table;
}

}  // namespace od::exempiapi
