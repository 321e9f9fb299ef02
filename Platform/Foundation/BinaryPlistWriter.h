// The binary property-list writer of this folder's codecs (libplist's own writer takes
// time that grows with the square of the objects). Nothing outside Platform/Foundation
// includes this header.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Foundation/PlistNodes.h"

namespace od::plistnodes {

/// The node tree as a binary property list ("bplist00"); empty for a tree that holds
/// a node kind the format has no place for, or nests deeper than kMaximumDepth.
std::vector<std::uint8_t> writeBinaryPropertyList(plist_t root);

/// The same for a root dictionary followed by one more entry, key lastKey, whose value
/// is an array of the items: a keyed archive's "$objects", which may hold millions of
/// items and is cheaper kept in a vector than in a libplist array (whose index grows by
/// a fixed step, copied at every step).
std::vector<std::uint8_t> writeBinaryPropertyList(plist_t root, const char* lastKey, const std::vector<plist_t>& lastItems);

}  // namespace od::plistnodes
