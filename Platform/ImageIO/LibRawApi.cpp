/*
 * Fills the table of LibRaw functions by name from the shared library, once, when api() is first
 * called; if anything is missing, loaded is false and one message goes to standard error.
 */
#include "Platform/ImageIO/LibRawApi.h"

#include <cstdio>

#include "Platform/CarbonCore/OnDemandLibraries.h"

namespace od::librawapi {
namespace {

struct Loaded {
  OnDemandLibraries libraries{"libraw_r.so.20"};
  Api table;
  Loaded() {
// The header's call macros need a following parenthesis, so the bare names here stay unexpanded.
#define OD_LIBRAW_RESOLVE(name) table.name = libraries.entry<decltype(&::name)>(#name);
    OD_LIBRAW_FUNCTIONS(OD_LIBRAW_RESOLVE)
#undef OD_LIBRAW_RESOLVE
    table.getMemImageFormat =
        libraries.entry<decltype(table.getMemImageFormat)>("_ZNK6LibRaw20get_mem_image_formatEPiS0_S0_S0_");
    table.copyMemImage = libraries.entry<decltype(table.copyMemImage)>("_ZN6LibRaw14copy_mem_imageEPvii");
    table.loaded = libraries.loaded();
    if (!table.loaded)
      std::fprintf(stderr, "[OD] Camera raw files cannot be read: LibRaw could not be loaded (%s)\n",
                   libraries.failure().c_str());
  }
};

}  // namespace

const Api& api() {
  static const Loaded* once = new Loaded;  // kept for the process
  return once->table;
}

}  // namespace od::librawapi
