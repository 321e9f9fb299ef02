/*
 * Resolves libarchive's functions by name into one table, once per process, and reports a failed
 * load on standard error.
 */
#include "Backend/Formats/Intake/ArchiveApi.h"

#include <cstdio>

#include "Platform/CarbonCore/OnDemandLibraries.h"

namespace od::archiveapi {
namespace {

struct Loaded {
  OnDemandLibraries libraries{"libarchive.so.13"};
  Api table;
  Loaded() {
// decltype takes the pointer type from libarchive's own declaration, so each table entry keeps the
// header's signature.
#define OD_ARCHIVE_RESOLVE(name) table.name = reinterpret_cast<decltype(&::name)>(libraries.find(#name));
    OD_ARCHIVE_FUNCTIONS(OD_ARCHIVE_RESOLVE)
#undef OD_ARCHIVE_RESOLVE
    table.loaded = libraries.loaded();
  }
};

Loaded& loaded() {
  static Loaded* once = new Loaded;  // kept for the process
  return *once;
}

}  // namespace

const Api& api() { return loaded().table; }

}  // namespace od::archiveapi

namespace od {

bool archiveLibraryAvailable() {
  // The static's initialiser runs once even when several threads call, so the message appears at
  // most once.
  static const bool available = [] {
    const bool ok = archiveapi::api().loaded;
    if (!ok)
      std::fprintf(stderr, "[OD] Archives cannot be unpacked: libarchive could not be loaded (%s)\n",
                   archiveapi::loaded().libraries.failure().c_str());
    return ok;
  }();
  return available;
}

}  // namespace od
