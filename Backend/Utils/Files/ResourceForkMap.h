// Resource forks read as bytes and parsed here, without a Resource Manager: safe on
// any thread. Resources are copied out into new Handles by type and ID or by type
// and index. Alias files and symbolic links are resolved with the same map.
#pragma once

#include <vector>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

struct ResourceForkMapEntry {
  OSType type;
  /// The stored 16-bit ID, sign-extended.
  SInt64 id;
  /// Offset in the fork of the resource's 4-byte length; -1 when the entry's
  /// reference lies outside the fork (the resource is then absent).
  SInt64 dataPosition;
};

struct ResourceForkMap {
  /// The whole fork as a SizedBlock, owned by the map.
  void* forkBytes = nullptr;
  UInt32 forkLength = 0;
  SInt64 resourceCount = 0;
  std::vector<ResourceForkMapEntry> entries;
};

/// Parses the item's resource fork: 0 with a new map; memFullErr (-108) for a fork
/// that fails the checks; a read error of the fork unchanged. Messages go to
/// standard error only when verbose is set.
OSErr parseResourceForkMap(const FSRef* ref, ResourceForkMap** out, bool verbose, bool requireLarge);
/// The same over fork bytes already read (a SizedBlock the map takes over; it is
/// freed when the fork is refused).
OSErr parseResourceForkBlock(void* forkBlock, UInt32 forkLength, ResourceForkMap** out, bool verbose,
                             bool requireLarge);
SInt64 countResourcesOfType(const ResourceForkMap* map, OSType type);
/// A new Handle with a copy of the first resource of that type and ID; null when
/// there is none, when it reaches past the fork or the Handle cannot be made.
Handle getResourceFromMap(const ResourceForkMap* map, OSType type, SInt16 id);
/// The index-th (from 1) resource of the type, in map order.
Handle getIndexedResourceFromMap(const ResourceForkMap* map, OSType type, SInt64 index);
/// The ID of the index-th resource of the type; 0 when there is none.
void getIndexedResourceIDFromMap(const ResourceForkMap* map, OSType type, SInt64 index, SInt64* id);
/// Frees the map and clears the pointer; a null map is ignored. Always 0.
OSErr disposeResourceForkMap(ResourceForkMap** map);

/// Resolves an alias file or a symbolic link (depth above 5 gives fnfErr). Without
/// the alias flag the target is the source. Depth 0 resolves one level, 1 follows
/// chains. The folder flag is set to 0 or 1.
OSErr resolveAliasOrSymlink(const FSRef* source, FSRef* target, SInt64* folderFlag, int depth);
/// Resolves one level of aliases and links, then reads the target's data fork whole.
OSErr readWholeDataForkResolvingLinks(const FSRef* ref, void** block, UInt32* length);

}  // namespace od
