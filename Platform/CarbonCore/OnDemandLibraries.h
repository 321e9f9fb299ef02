// Libraries a stand-in maps at its first use instead of at the program's start: each
// costs its loading and the relocation of everything it brings, which a short
// conversion that never calls it should not pay. A stand-in keeps one instance for the
// process and takes its entry points from it.
#pragma once

#include <initializer_list>
#include <string>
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

 private:
  std::vector<void*> handles_;
  std::string failure_;
};

}  // namespace od
