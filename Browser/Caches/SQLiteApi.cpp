/*
 * Opens the SQLite library once, on first use, and fills one table with the functions looked up in
 * it by name.
 */
#include "Browser/Caches/SQLiteApi.h"

#include "Platform/CarbonCore/OnDemandLibraries.h"

namespace od::sqliteapi {
namespace {

struct Loaded {
  OnDemandLibraries libraries{"libsqlite3.so.0"};
  Api table;
  Loaded() {
// A name with no parenthesis after it escapes the header's call macros, so decltype sees SQLite's
// own declaration.
#define OD_SQLITE_RESOLVE(name) table.name = libraries.entry<decltype(&::name)>(#name);
    OD_SQLITE_FUNCTIONS(OD_SQLITE_RESOLVE)
#undef OD_SQLITE_RESOLVE
    table.loaded = libraries.loaded();
  }
};

const Loaded& loaded() {
  static const Loaded* once = new Loaded;  // kept for the process
  return *once;
}

}  // namespace

const Api& api() { return loaded().table; }

const char* failure() { return loaded().libraries.failure().c_str(); }

}  // namespace od::sqliteapi
