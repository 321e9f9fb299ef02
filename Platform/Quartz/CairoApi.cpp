/*
 * Loads cairo, pango and the GLib libraries at run time and fills the table of function pointers
 * that the header's macros call through; cairoAvailable() turns the outcome into a yes or no and
 * reports a failure once.
 */
#include "Platform/Quartz/CairoApi.h"

#include <cstdio>

#include "Platform/CarbonCore/OnDemandLibraries.h"

namespace od::cairoapi {
namespace {

struct Loaded {
  OnDemandLibraries libraries{"libcairo.so.2", "libpango-1.0.so.0", "libpangocairo-1.0.so.0", "libgobject-2.0.so.0",
                              "libglib-2.0.so.0"};
  Api table;
  Loaded() {
#define OD_CAIRO_RESOLVE(name) table.name = reinterpret_cast<decltype(&::name)>(libraries.find(#name));
    // The bare names have no parenthesis after them, so the call macros leave them alone and #name
    // yields the symbol itself, such as "cairo_fill".
    OD_CAIRO_FUNCTIONS(OD_CAIRO_RESOLVE)
#undef OD_CAIRO_RESOLVE
    table.loaded = libraries.loaded();
  }
};

Loaded& loaded() {
  static Loaded* once = new Loaded;  // kept for the process: surfaces and layouts outlive any caller
  return *once;
}

}  // namespace

const Api& api() { return loaded().table; }

}  // namespace od::cairoapi

namespace od {

bool cairoAvailable() {
  static const bool available = [] {
    const bool ok = cairoapi::api().loaded;
    if (!ok)
      std::fprintf(stderr, "[OD] Paths, text and PDF pages cannot be drawn: cairo and pango could not be loaded (%s)\n",
                   cairoapi::loaded().libraries.failure().c_str());
    return ok;
  }();
  return available;
}

}  // namespace od
