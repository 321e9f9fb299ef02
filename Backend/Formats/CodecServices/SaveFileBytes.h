// Writers whose encoder or library produces the whole file first hand the bytes to the
// save road here: the file is created the way every writer creates its file (type,
// creator, replacement on close) so a failed write leaves an existing file untouched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;

/// Creates name in folder (createAndOpenSaveFile: creator 'ODLT' follows the user's
/// choice), writes the bytes and closes the file, which only then replaces a same-named
/// one. Errors are reported by the mode. outRef (may be null) receives the file.
bool writeBytesAsSaveFile(ODBContextManager* context, const std::string& name, OSType creator, OSType type,
                          const FSRef* folder, int reportMode, const std::vector<std::uint8_t>& bytes,
                          FSRef* outRef);

/// Whole-file read of a path (at most limit bytes); false when it cannot be read or is
/// longer.
bool readWholeFile(const std::string& path, std::vector<std::uint8_t>* bytes,
                   std::uint64_t limit = std::uint64_t(1) << 32);

}  // namespace od
