/*
 * Provides the process-wide holder of the shared preferences suite and turns command ids into
 * localised names.
 */
#include "Backend/Shared/UserDefaults/ODAppGroupUserDefaults.h"

#include <cstdlib>

#include "Backend/Utils/StringLists/Localization.h"

namespace od {

ODAppGroupUserDefaults& ODAppGroupUserDefaults::sharedUserDefaults() {
  // Kept for the life of the process; the suite's pending changes are written at exit.
  static ODAppGroupUserDefaults* shared = [] {
    auto* s = new ODAppGroupUserDefaults;
    // The handler runs at exit, long after this initialiser has finished, and the instance is
    // never deleted, so it is still valid there.
    std::atexit([] { sharedUserDefaults().suite().synchronize(); });
    return s;
  }();
  return *shared;
}

std::shared_ptr<ODOrderedDictionary> ODAppGroupUserDefaults::defaultsToRegister() {
  return ODOrderedDictionary::dictionary();
}

std::optional<std::string> ODAppGroupUserDefaults::commandNameByCommandId(std::uint64_t commandId) {
  static constexpr const char* kNames[] = {"Open",
                                           "Show in Browser",
                                           "Show in Slideshow",
                                           "Set file date to EXIF date",
                                           "quarterturn depending on EXIF",
                                           "Rename"};
  // Ids count from 1 and the array from 0: id 6 reads element 5, "Rename". The check must precede
  // the subtraction.
  if (commandId < 1 || commandId > 6) return std::nullopt;
  return getLocalizedString(kNames[commandId - 1]);
}

}  // namespace od
