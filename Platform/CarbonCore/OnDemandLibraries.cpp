/*
 * Loads shared libraries at run time and looks up symbols in them, either across a group of
 * libraries searched in order or in a single module whose entry function answers a table. A
 * group's failure text doubles as its state: once set, find answers null without searching.
 * Handles that yielded something usable are not closed here, so pointers taken from them stay
 * valid.
 */
#include "Platform/CarbonCore/OnDemandLibraries.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

namespace od {

void noteOnDemandFailure(const char* note, const std::string& why) {
  std::fprintf(stderr, "[OD] %s (%s)\n", note, why.c_str());
}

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
  // One missing name fails the whole group: later lookups answer null even for names the libraries
  // do have.
  failure_ = std::string("no ") + name + " in the libraries";
  return nullptr;
}

void noteOwnModuleUnusable(const char* unusable, const std::string& why) {
  std::fprintf(stderr, "[OD] %s could not be loaded (%s)\n", unusable, why.c_str());
}

const void* loadOwnModuleTable(const char* moduleName, const char* buildPath, const char* entrySymbol,
                               std::string* why) {
  std::string beside;
  char exe[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    beside.assign(exe, static_cast<std::size_t>(n));
    // Keeps the folder with its slash: "/opt/app/prog" becomes "/opt/app/", then the module name
    // is added.
    beside.resize(beside.rfind('/') + 1);
    beside += moduleName;
  }
  std::string failure = std::string(moduleName) + " was not found";
  for (const std::string& path : {beside, std::string(buildPath ? buildPath : "")}) {
    // A name without a slash would make dlopen search the system's library folders.
    if (path.empty() || path.front() != '/' || access(path.c_str(), R_OK) != 0) continue;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* loaderMessage = dlerror();
      failure = loaderMessage ? loaderMessage : path + " could not be loaded";
      continue;
    }
    auto* entry = reinterpret_cast<OwnModuleEntry*>(dlsym(handle, entrySymbol));
    if (const void* table = entry ? entry() : nullptr) return table;
    // Also reached when the entry exists but answers null. If both places fail, a later message
    // replaces the earlier one.
    failure = path + " has no " + entrySymbol;
    dlclose(handle);
  }
  if (why) *why = failure;
  return nullptr;
}

}  // namespace od
