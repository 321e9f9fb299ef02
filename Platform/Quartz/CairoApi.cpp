#include "Platform/Quartz/CairoApi.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

namespace od::cairoapi {
namespace {

std::string loadFailure;

Api load() {
  Api table;
  // The sonames of the libraries the stand-ins are built against.
  const char* const names[] = {"libcairo.so.2", "libpango-1.0.so.0", "libpangocairo-1.0.so.0",
                               "libgobject-2.0.so.0", "libglib-2.0.so.0"};
  void* handles[std::size(names)] = {};
  for (std::size_t i = 0; i < std::size(names); ++i) {
    handles[i] = dlopen(names[i], RTLD_NOW | RTLD_LOCAL);
    if (!handles[i]) {
      const char* why = dlerror();
      loadFailure = why ? why : names[i];
      return table;
    }
  }
  const auto find = [&handles](const char* name) -> void* {
    for (void* handle : handles)
      if (void* symbol = dlsym(handle, name)) return symbol;
    return nullptr;
  };
  bool complete = true;
#define OD_CAIRO_RESOLVE(name)                                                         \
  table.name = reinterpret_cast<decltype(&::name)>(find(#name));                       \
  if (!table.name && complete) loadFailure = std::string("no ") + #name + " in the libraries"; \
  complete = complete && table.name != nullptr;
  OD_CAIRO_FUNCTIONS(OD_CAIRO_RESOLVE)
#undef OD_CAIRO_RESOLVE
  // The libraries stay mapped for the process: surfaces and layouts outlive any caller.
  table.loaded = complete;
  return table;
}

}  // namespace

const Api& api() {
  static const Api table = load();
  return table;
}

}  // namespace od::cairoapi

namespace od {

bool cairoAvailable() {
  static const bool available = [] {
    const bool loaded = cairoapi::api().loaded;
    if (!loaded)
      std::fprintf(stderr, "[OD] Paths, text and PDF pages cannot be drawn: cairo and pango could not be loaded (%s)\n",
                   cairoapi::loadFailure.c_str());
    return loaded;
  }();
  return available;
}

}  // namespace od
