// The multicopy kind (57): for a file in one of up to 20 sibling folders, the file of
// the same name (or of the same number after "#") in every listed folder gives its
// rectangle, pasted at the same place into one canvas written as TIFF into the
// destination.
#pragma once

#include <cstdint>
#include <string>

#include "Platform/CarbonCore/Files.h"

namespace od {

class ODBContextManager;
class ODUserDefaultsStore;

/// The number after "#" of a name without its extension that splits there into two
/// parts (scan#12.jpg: 12); the largest 64-bit integer for any other name.
std::int64_t numberAfterHash(const std::string& name);
/// The first name of the folder's listing that carries the number; empty for none.
std::string collectMatchingNumberedName(const std::string& folder, std::int64_t number);
/// The composite's file name: the source's base with ".tif".
std::string multicopyCompositeName(const std::string& sourceName);
/// Builds and writes the composite of the source file (nothing without settings or for
/// a file outside the listed folders).
void buildMulticopyComposite(ODBContextManager* context, ODUserDefaultsStore* saveOptions, const FSRef* source,
                             const FSRef* destination);

}  // namespace od
