// Resource forks read as bytes and parsed here, without a Resource Manager: safe on
// any thread. Resources are copied out into new Handles by type and ID or by type
// and index. Alias files and symbolic links are resolved with the same map.
#pragma once

#include <string>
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

// ---- Writing -------------------------------------------------------------------

/// One resource of a fork being written.
struct ResourceToWrite {
  OSType type;
  SInt16 id;
  /// At most 255 bytes are kept; empty for none.
  std::string name;
  std::vector<UInt8> data;
};

/// The bytes of a resource fork holding the resources: the usual layout (a 16-byte
/// header and 240 reserved bytes, the data section, the map), types in the order of
/// their first resource. Empty when the resources do not fit the format (more than
/// 2,730 types, more than 65,536 of one type, 16 MB of data or 64 KB of names).
std::vector<UInt8> buildResourceFork(const std::vector<ResourceToWrite>& resources);

/// A file's resource fork opened to add resources: the part of a Resource Manager
/// resource file the core needs. Its resources are read whole when it is opened and
/// the fork is written back whole when it is closed after a change.
struct ResourceMapFile {
  FSRef file;
  bool writable = false;
  bool changed = false;
  std::vector<ResourceToWrite> resources;
};

/// Opens the item's resource fork (permission 1 read, 2 write, 3 both). An empty
/// fork is a map without resources; a fork that is not a resource map gives
/// mapReadErr, and nothing is changed.
OSErr openResourceMapFile(const FSRef* ref, SInt8 permission, ResourceMapFile** out);
/// Adds a copy of the bytes (replacing a resource of the same type and ID):
/// wrPermErr for a file opened read-only.
OSErr addResourceToMapFile(ResourceMapFile* file, OSType type, SInt16 id, const std::string& name, const void* data,
                           std::size_t length);
/// The resource of that type and ID in an open file; null when there is none.
const ResourceToWrite* findResourceInMapFile(const ResourceMapFile* file, OSType type, SInt16 id);
/// How many resources of the type the open file holds.
SInt64 countResourcesInMapFile(const ResourceMapFile* file, OSType type);
/// Removes the resource of that type and ID: resNotFound when there is none,
/// wrPermErr for a file opened read-only.
OSErr removeResourceFromMapFile(ResourceMapFile* file, OSType type, SInt16 id);
/// Writes the fork when it changed, frees the file and clears the pointer; the
/// write's error, else 0.
OSErr closeResourceMapFile(ResourceMapFile** file);

/// Resolves an alias file or a symbolic link (depth above 5 gives fnfErr). Without
/// the alias flag the target is the source. An alias file's first 'alis' resource is
/// matched by the path it stores (the volume's mount point and the path on it); an
/// alias whose target is not there is its own target. Depth 0 resolves one level, 1 follows
/// chains. The folder flag is set to 0 or 1.
OSErr resolveAliasOrSymlink(const FSRef* source, FSRef* target, SInt64* folderFlag, int depth);
/// Resolves one level of aliases and links, then reads the target's data fork whole.
OSErr readWholeDataForkResolvingLinks(const FSRef* ref, void** block, UInt32* length);

}  // namespace od
