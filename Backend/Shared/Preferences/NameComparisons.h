// Orderings of file and item names that follow the user's number-sorting preference,
// read through the preferences bridge of the context the caller passes in. Each
// answers -1, 0 or 1 (compareByKindThenName: the kind difference for two kinds).
#pragma once

#include <string>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;

/// Items of different kinds order by kindA - kindB; for one kind, the names as
/// compareStringsWithSortingPreference orders them.
long compareByKindThenName(ODBContextManager* context, long kindA, long kindB, const std::string& nameA,
                           const std::string& nameB);

/// Case-insensitive, with runs of digits ordered by their value while the context's
/// number-sorting preference is on.
int compareStringsWithSortingPreference(ODBContextManager* context, const std::string& a, const std::string& b);

/// With both texts present, as compareStringsWithSortingPreference; when either is
/// missing, the natural order of the two Pascal strings' bytes.
int comparePascalNamesNaturally(ODBContextManager* context, ConstStr255Param pascalA, ConstStr255Param pascalB,
                                const std::string* a, const std::string* b);

/// The texts as Pascal strings, then comparePascalNamesNaturally.
int compareNamesNaturally(ODBContextManager* context, const std::string* a, const std::string* b);

}  // namespace od
