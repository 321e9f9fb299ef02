// New contents for an existing file, written the safe way: the bytes go into a new file
// in the same folder that takes the old one's place in one rename only when every byte
// was written. The file keeps its Finder information and its resource fork; a failure
// leaves it exactly as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// 0, or the error of opening, writing or placing the new file (the file untouched).
/// With a type or creator other than 0 the new file gets them instead of the old ones.
OSErr replaceFileDataKeepingForks(const FSRef* file, const void* bytes, std::size_t length, OSType creator = 0,
                                  OSType type = 0);

/// The whole data fork of the file; -108 when it is larger than the limit (or memory
/// runs out), else the open or read error.
/// spare: room kept behind the bytes read, taken before they are read, so that a caller
/// adding to them does not move a large file's image (two of them at once).
OSErr readWholeFileData(const FSRef* file, std::vector<UInt8>* out, std::uint64_t limit, std::uint64_t spare = 0);

}  // namespace od
