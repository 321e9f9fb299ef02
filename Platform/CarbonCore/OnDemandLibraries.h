// Libraries a stand-in maps at its first use instead of at the program's start: each
// costs its loading and the relocation of everything it brings, which a short
// conversion that never calls it should not pay. A stand-in keeps one instance for the
// process and takes its entry points from it.
#pragma once

#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

namespace od {

class OnDemandLibraries {
 public:
  /// Maps the libraries by their sonames (as the build linked against them), for the
  /// process: what is taken from them outlives any caller.
  OnDemandLibraries(std::initializer_list<const char*> sonames);

  /// Whether every library was mapped.
  bool loaded() const { return failure_.empty(); }
  /// Why a library could not be mapped (the loader's message), or a missing entry point
  /// named by find(); empty while nothing failed.
  const std::string& failure() const { return failure_; }
  /// The entry point of that name in the first library that has it; null (and a
  /// failure noted) when none has it.
  void* find(const char* name);

  /// The entry point of that name as a function of type F; when a library or the entry
  /// is missing, a stand-in that does nothing and answers F's zero (a null handle,
  /// false, 0), so that a caller fails as it would on a file the library rejects
  /// instead of calling through a null pointer.
  template <class F>
  F entry(const char* name) {
    if (void* symbol = find(name)) return reinterpret_cast<F>(symbol);
    return &FailingEntry<F>::call;
  }

 private:
  template <class F>
  struct FailingEntry;
  template <class R, class... A>
  struct FailingEntry<R (*)(A...)> {
    static R call(A...) { return R(); }
  };
  template <class R, class... A>
  struct FailingEntry<R (*)(A...) noexcept> {
    static R call(A...) noexcept { return R(); }
  };
  template <class R, class... A>
  struct FailingEntry<R (*)(A..., ...)> {
    static R call(A..., ...) { return R(); }
  };

 public:

 private:
  std::vector<void*> handles_;
  std::string failure_;
};

/// Says on standard error that a library's work cannot be done, and why.
void noteOnDemandFailure(const char* note, const std::string& why);

/// An entry table over an X-macro list of a library's functions: the members, each
/// function's pointer under the function's own name (in a struct with `bool loaded`)...
#define OD_ON_DEMAND_ENTRY(name) decltype(&::name) name = nullptr;
/// ...and the filling of one member from `libraries` into `table` by the function's name.
#define OD_ON_DEMAND_RESOLVE(name) table.name = libraries.entry<decltype(&::name)>(#name);

/// A table of that kind filled once from the libraries named: loaded says whether every
/// library and function was found, and a failure is said on standard error after note
/// ("GIF files cannot be read: giflib could not be loaded"). Made once for the process
/// and kept (what is taken from the libraries outlives any caller).
template <class Table>
struct OnDemandTable {
  OnDemandLibraries libraries;
  Table table;
  template <class Fill>
  OnDemandTable(std::initializer_list<const char*> sonames, Fill&& fill, const char* note) : libraries(sonames) {
    fill(libraries, table);
    table.loaded = libraries.loaded();
    if (!table.loaded) noteOnDemandFailure(note, libraries.failure());
  }
};

/// The type of a module's one exported entry: a C function without arguments that answers
/// the module's table. Every module declares its entry with exactly this type, and its
/// loader checks that with a static_assert: a call through a pointer of another function
/// type is undefined, whatever the return types have in common.
using OwnModuleEntry = const void*();

/// The entry table of one of the program's own modules (a shared object built and
/// shipped beside the programs): the module beside the running program, then the copy
/// at buildPath in the build tree the program was built in (test programs live
/// elsewhere in that tree). Only absolute places are tried. entrySymbol names a
/// function without arguments that answers the table; null when no module loads, has
/// the entry or answers a table. *why, when given, says what failed.
const void* loadOwnModuleTable(const char* moduleName, const char* buildPath, const char* entrySymbol,
                               std::string* why = nullptr);

/// Standard error hears, once per module, that "<unusable> could not be loaded (<why>)".
void noteOwnModuleUnusable(const char* unusable, const std::string& why);

/// A module's table as its entry answered it, when it is of the version the program was
/// built with; else null, and standard error says so (see noteOwnModuleUnusable).
template <class Table>
const Table* checkedOwnModuleTable(const void* answered, int version, const char* unusable, const std::string& why) {
  const auto* table = static_cast<const Table*>(answered);
  if (table && table->version != version) table = nullptr;
  if (!table) noteOwnModuleUnusable(unusable, why);
  return table;
}

}  // namespace od
