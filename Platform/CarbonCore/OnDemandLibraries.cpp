#include "Platform/CarbonCore/OnDemandLibraries.h"

#include <dlfcn.h>

namespace od {

OnDemandLibraries::OnDemandLibraries(std::initializer_list<const char*> sonames) {
  for (const char* soname : sonames) {
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      failure_ = why ? why : std::string(soname) + " could not be loaded";
      return;
    }
    handles_.push_back(handle);
  }
}

void* OnDemandLibraries::find(const char* name) {
  if (!failure_.empty()) return nullptr;
  for (void* handle : handles_)
    if (void* symbol = dlsym(handle, name)) return symbol;
  failure_ = std::string("no ") + name + " in the libraries";
  return nullptr;
}

}  // namespace od
