// A file's resource fork as an editable list of resources: read whole, changed in
// memory, written back whole through the file layer's resource fork (the "._" file).
// Used by the savers that keep icons, slices, pictures and old resources in a fork.
#pragma once

#include <string>
#include <vector>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

struct ResourceEntry {
  OSType type = 0;
  SInt16 id = 0;
  /// The name's bytes (at most 255); empty for none.
  std::string name;
  UInt8 attributes = 0;
  std::vector<UInt8> data;
};

struct ResourceFile {
  /// In map order: types in order of first appearance, resources of a type in order.
  std::vector<ResourceEntry> resources;

  const ResourceEntry* find(OSType type, SInt16 id) const;
  SInt64 count(OSType type) const;
  /// Removes the resource of that type and number; true when there was one.
  bool remove(OSType type, SInt16 id);
  /// Removes an existing resource of that type and number, then adds this one.
  void replace(OSType type, SInt16 id, const std::string& name, std::vector<UInt8> data);
};

/// Largest fork written or read (the format's offsets are 24 and 32 bits wide).
inline constexpr std::size_t kMaxResourceForkBytes = 16 * 1024 * 1024;

/// Parses fork bytes; an empty fork is a file without resources. mapReadErr (-199)
/// for a fork whose header, map or any reference lies outside the bytes.
OSErr parseResourceFile(const UInt8* bytes, std::size_t length, ResourceFile* out);
/// The fork bytes of the resources; false when they would not fit the format.
bool buildResourceFork(const ResourceFile& file, std::vector<UInt8>* out);
/// Reads the item's resource fork (none reads as empty).
OSErr readResourceFile(const FSRef* ref, ResourceFile* out);
/// Replaces the item's resource fork by these resources.
OSErr writeResourceFile(const FSRef* ref, const ResourceFile& file);

}  // namespace od
