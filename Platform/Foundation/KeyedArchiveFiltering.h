// Keyed archives from untrusted sources (another program's clipboard data, files):
// decoded only when every class the archive names is one the caller expects.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/KeyedArchive.h"

namespace od {

/// The root object of the archive when every class it names (each "$classname") is
/// one of the allowed ones; none otherwise, before any decoder runs.
std::shared_ptr<ArchivableObject> unarchiveObjectOfClasses(const std::vector<std::uint8_t>& data,
                                                           const std::vector<std::string>& allowed);
/// decodeTopLevelKeys for an archive that names only the allowed classes; false (decode
/// not called) for any other.
bool decodeTopLevelKeysOfClasses(const std::vector<std::uint8_t>& data, const std::vector<std::string>& allowed,
                                 const std::function<void(KeyedUnarchiver&)>& decode);

}  // namespace od
