#include "Backend/Utils/Files/ResourceForkMap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

constexpr OSType kAliasType = FOUR_CHAR_CODE("alis");

/// Big-endian reads that answer false instead of reading past the fork.
struct ForkBytes {
  const UInt8* p;
  std::uint64_t size;
  bool u16(std::uint64_t at, UInt32* v) const {
    if (at + 2 > size) return false;
    *v = (UInt32(p[at]) << 8) | p[at + 1];
    return true;
  }
  bool u32(std::uint64_t at, UInt32* v) const {
    if (at + 4 > size) return false;
    *v = (UInt32(p[at]) << 24) | (UInt32(p[at + 1]) << 16) | (UInt32(p[at + 2]) << 8) | p[at + 3];
    return true;
  }
};

void note(bool verbose, const char* format, long a, long b = 0) {
  if (verbose) std::fprintf(stderr, format, a, b);
}

/// The resource's bytes when its length and data lie inside the fork.
bool resourceBytes(const ResourceForkMap* map, const ResourceForkMapEntry& e, const UInt8** data, UInt32* length) {
  if (e.dataPosition < 0) return false;
  ForkBytes fork{static_cast<const UInt8*>(map->forkBytes), map->forkLength};
  UInt32 len;
  if (!fork.u32(std::uint64_t(e.dataPosition), &len)) return false;
  if (std::uint64_t(e.dataPosition) + 4 + len > map->forkLength) return false;
  *data = fork.p + e.dataPosition + 4;
  *length = len;
  return true;
}

Handle copyResource(const ResourceForkMap* map, const ResourceForkMapEntry* e) {
  const UInt8* data;
  UInt32 length;
  if (!e || !resourceBytes(map, *e, &data, &length)) return nullptr;
  Handle h = NewHandle(Size(length));
  if (!h) return nullptr;
  HLock(h);
  if (length) std::memcpy(*h, data, length);
  HUnlock(h);
  return h;
}

const ResourceForkMapEntry* indexedEntry(const ResourceForkMap* map, OSType type, SInt64 index) {
  if (!map || index < 1) return nullptr;
  for (const auto& e : map->entries)
    if (e.type == type && --index == 0) return &e;
  return nullptr;
}

/// The target of a version-2 alias record as a path of this system: the volume's
/// mount point (tag 19) joined with the target's path on that volume (tag 18), or
/// that path alone. None when the record holds no such path; every tag is checked
/// against the record's length.
std::optional<std::string> aliasTargetPath(const UInt8* record, std::size_t length) {
  constexpr std::size_t kFixedPart = 150;
  if (length < kFixedPart || ((record[6] << 8) | record[7]) != 2) return std::nullopt;
  std::optional<std::string> onVolume, mountPoint;
  for (std::size_t at = kFixedPart; at + 4 <= length;) {
    const SInt16 tag = SInt16((record[at] << 8) | record[at + 1]);
    const std::size_t size = std::size_t((record[at + 2] << 8) | record[at + 3]);
    if (tag == -1 || at + 4 + size > length) break;
    std::string text(reinterpret_cast<const char*>(record + at + 4), size);
    if (tag == 18) onVolume = text;
    if (tag == 19) mountPoint = text;
    at += 4 + size + (size & 1);
  }
  if (!onVolume || onVolume->empty() || onVolume->find('\0') != std::string::npos) return std::nullopt;
  std::string path;
  if (mountPoint && !mountPoint->empty() && *mountPoint != "/" && mountPoint->find('\0') == std::string::npos)
    path = mountPoint->back() == '/' ? mountPoint->substr(0, mountPoint->size() - 1) : *mountPoint;
  if (onVolume->front() != '/') path += '/';
  path += *onVolume;
  return path;
}

}  // namespace

namespace {

// The four words of a fork's header.
struct ForkHeader {
  UInt32 dataOffset = 0, mapOffset = 0, dataLength = 0, mapLength = 0;
  explicit ForkHeader(const ForkBytes& fork) {
    fork.u32(0, &dataOffset);
    fork.u32(4, &mapOffset);
    fork.u32(8, &dataLength);
    fork.u32(12, &mapLength);
  }
  bool dataInside(UInt32 forkLength) const {
    return SInt32(dataOffset) > 0 && std::uint64_t(dataOffset) + dataLength <= forkLength;
  }
  // The map, and its type list's count word at +28, inside the fork.
  bool mapInside(UInt32 forkLength) const {
    return SInt32(mapOffset) > 0 && std::uint64_t(mapOffset) + mapLength <= forkLength &&
           std::uint64_t(mapOffset) + 30 <= forkLength;
  }
};

// The header's data and map areas inside the fork, and the map long enough for its type
// list: what a damaged fork lacks, whatever it holds.
bool resourceForkLayoutIsSound(const UInt8* bytes, UInt32 forkLength) {
  if (!bytes || forkLength < 64) return false;
  const ForkHeader header(ForkBytes{bytes, forkLength});
  return header.dataInside(forkLength) && header.mapInside(forkLength) && header.mapLength >= 30;
}

}  // namespace

OSErr parseResourceForkBlock(void* block, UInt32 forkLength, ResourceForkMap** out, bool verbose, bool requireLarge) {
  if (!out) {
    freeSizedBlock(&block);
    return paramErr;
  }
  *out = nullptr;
  if (!block || forkLength < 64 || (requireLarge && forkLength < 4096) || forkLength > getSizedBlockSize(block)) {
    freeSizedBlock(&block);
    return memFullErr;
  }
  ForkBytes fork{static_cast<const UInt8*>(block), forkLength};
  const ForkHeader header(fork);
  const UInt32 dataOffset = header.dataOffset, mapOffset = header.mapOffset;
  const UInt32 dataLength = header.dataLength, mapLength = header.mapLength;
  auto refuse = [&] {
    freeSizedBlock(&block);
    return OSErr(memFullErr);
  };
  if (!header.dataInside(forkLength)) {
    note(verbose, "[OD] Bad resource data offset %ld and size %ld in file ", long(SInt32(dataOffset)),
         long(SInt32(dataLength)));
    return refuse();
  }
  if (!header.mapInside(forkLength)) {
    note(verbose, "[OD] Bad resource map offset %ld and size %ld in file ", long(SInt32(mapOffset)),
         long(SInt32(mapLength)));
    return refuse();
  }
  const std::uint64_t typeList = std::uint64_t(mapOffset) + 28;
  UInt32 typesMinusOne;
  fork.u16(typeList, &typesMinusOne);
  if (typesMinusOne >= 30) {
    note(verbose, "[OD] Number of type %ld unusual in file ", long(typesMinusOne) + 1);
    return refuse();
  }
  const UInt32 typeCount = typesMinusOne + 1;
  // A type whose list entry lies outside the fork contributes no resources.
  std::uint64_t total = 0;
  for (UInt32 t = 0; t < typeCount; ++t) {
    std::uint64_t at = typeList + 2 + 8 * t;
    UInt32 countMinusOne;
    if (at + 8 <= forkLength && fork.u16(at + 4, &countMinusOne)) total += countMinusOne + 1;
  }
  if (total == 0 || total > 500) {
    note(verbose, "[OD] Resource count %ld unusual in file ", long(total));
    return refuse();
  }
  auto* map = new (std::nothrow) ResourceForkMap;
  if (!map) return refuse();
  map->entries.reserve(std::size_t(total));
  for (UInt32 t = 0; t < typeCount; ++t) {
    std::uint64_t at = typeList + 2 + 8 * t;
    UInt32 type, countMinusOne, refOffset;
    if (!fork.u32(at, &type) || !fork.u16(at + 4, &countMinusOne) || !fork.u16(at + 6, &refOffset)) continue;
    for (UInt32 r = 0; r <= countMinusOne; ++r) {
      std::uint64_t ref = typeList + refOffset + 12ull * r;
      ResourceForkMapEntry e{type, 0, -1};
      UInt32 id, offsetWord;
      if (fork.u16(ref, &id) && fork.u32(ref + 4, &offsetWord) && ref + 12 <= forkLength) {
        e.id = id > 0x7FFF ? SInt64(id) - 0x10000 : SInt64(id);
        e.dataPosition = SInt64(dataOffset) + SInt64(offsetWord & 0x00FFFFFF);
      }
      map->entries.push_back(e);
    }
  }
  map->forkBytes = block;
  map->forkLength = forkLength;
  map->resourceCount = SInt64(map->entries.size());
  *out = map;
  return noErr;
}

OSErr parseResourceForkMap(const FSRef* ref, ResourceForkMap** out, bool verbose, bool requireLarge) {
  if (!out) return paramErr;
  *out = nullptr;
  void* block = nullptr;
  UInt32 length = 0;
  OSErr e = readWholeResourceFork(ref, &block, &length);
  if (e) return e;
  return parseResourceForkBlock(block, length, out, verbose, requireLarge);
}

SInt64 countResourcesOfType(const ResourceForkMap* map, OSType type) {
  if (!map) return 0;
  SInt64 n = 0;
  for (const auto& e : map->entries) n += e.type == type;
  return n;
}

Handle getResourceFromMap(const ResourceForkMap* map, OSType type, SInt16 id) {
  if (!map) return nullptr;
  for (const auto& e : map->entries)
    if (e.type == type && e.id == id) return copyResource(map, &e);
  return nullptr;
}

Handle getIndexedResourceFromMap(const ResourceForkMap* map, OSType type, SInt64 index) {
  return copyResource(map, indexedEntry(map, type, index));
}

void getIndexedResourceIDFromMap(const ResourceForkMap* map, OSType type, SInt64 index, SInt64* id) {
  if (!id) return;
  const ResourceForkMapEntry* e = indexedEntry(map, type, index);
  *id = e ? e->id : 0;
}

OSErr disposeResourceForkMap(ResourceForkMap** map) {
  if (!map || !*map) return noErr;
  freeSizedBlock(&(*map)->forkBytes);
  delete *map;
  *map = nullptr;
  return noErr;
}

namespace {

/// A target found: resolved once more (depth + 1) when chains are wanted and it lies
/// in another folder than the source.
OSErr followChain(const FSRef* source, FSRef* target, SInt64* folderFlag, int depth) {
  FSRef sourceParent, targetParent;
  bool sameFolder = getParentFSRef(source, &sourceParent) == noErr && getParentFSRef(target, &targetParent) == noErr &&
                    getFSRefVolumeRefNum(source) == getFSRefVolumeRefNum(target) &&
                    std::memcmp(&sourceParent, &targetParent, sizeof(FSRef)) == 0;
  if (sameFolder || depth < 1) return noErr;
  FSRef next = *target;
  return resolveAliasOrSymlink(&next, target, folderFlag, depth + 1);
}

}  // namespace

OSErr resolveAliasOrSymlink(const FSRef* sourceIn, FSRef* target, SInt64* folderFlag, int depth) {
  if (depth > 5) return fnfErr;
  if (!sourceIn || !target) return paramErr;
  // The target may be the source itself: the source is read from a copy.
  const FSRef sourceCopy = *sourceIn;
  const FSRef* source = &sourceCopy;
  FileInfo fi;
  if (OSErr e = getFSRefFinderInfo(source, &fi)) return e;
  if (!(fi.finderFlags & kIsAlias)) {
    *target = *source;
    return noErr;
  }
  if (folderFlag) *folderFlag = 0;
  OSErr result = noErr;
  ResourceForkMap* map = nullptr;
  bool alias = parseResourceForkMap(source, &map, false, false) == noErr && countResourcesOfType(map, kAliasType) > 0;
  if (alias) {
    // The record's volume and catalogue IDs mean nothing here; its stored path is
    // matched instead. An alias that cannot be matched is its own target.
    Handle record = getIndexedResourceFromMap(map, kAliasType, 1);
    disposeResourceForkMap(&map);
    std::optional<std::string> path =
        record ? aliasTargetPath(reinterpret_cast<const UInt8*>(*record), std::size_t(GetHandleSize(record)))
               : std::nullopt;
    DisposeHandle(record);
    FSRef found;
    Boolean isDir = false;
    if (path && FSPathMakeRef(reinterpret_cast<const UInt8*>(path->c_str()), &found, &isDir) == noErr) {
      *target = found;
      if (folderFlag) *folderFlag = isDir ? 1 : 0;
      return followChain(source, target, folderFlag, depth);
    }
    *target = *source;
    return noErr;
  }
  disposeResourceForkMap(&map);
  // A symbolic link: its data fork holds the link's text.
  void* text = nullptr;
  UInt32 length = 0;
  OSErr readErr = readDataForkPrefix(source, &text, &length, 1025);
  if (readErr && length == 0) {
    freeSizedBlock(&text);
    return readErr;
  }
  std::string link(static_cast<const char*>(text), length);
  freeSizedBlock(&text);
  std::fprintf(stderr, "[OD] Try to resolve symbolic link %s\n", link.c_str());
  if (length < 1 || length > 1024) return noErr;
  Boolean isDir = false;
  FSRef found;
  if (link[0] == '/') {
    result = FSPathMakeRef(reinterpret_cast<const UInt8*>(link.c_str()), &found, &isDir);
  } else {
    std::string base = POSIXPathOfFSRef(source);
    std::string path(base);
    path.push_back('\0');
    cutLastPathComponent(path.data());
    std::string rest = link;
    while (rest.size() >= 4 && rest.compare(0, 3, "../") == 0) {
      cutLastPathComponent(path.data());
      rest.erase(0, 3);
    }
    std::string joined = std::string(path.c_str()) + "/" + rest;
    result = FSPathMakeRef(reinterpret_cast<const UInt8*>(joined.c_str()), &found, &isDir);
  }
  if (!result) {
    *target = found;
    if (folderFlag) *folderFlag = isDir ? 1 : 0;
  }
  std::fprintf(stderr, "[OD] Result %d\n", int(result));
  if (result) return result;
  return followChain(source, target, folderFlag, depth);
}

OSErr readWholeDataForkResolvingLinks(const FSRef* ref, void** block, UInt32* length) {
  if (!ref) return paramErr;
  FSRef target = *ref;
  SInt64 folder = 0;
  OSErr e = resolveAliasOrSymlink(ref, &target, &folder, 0);
  if (e) return e;
  return readWholeDataFork(&target, block, length);
}

// ---- Writing -------------------------------------------------------------------

namespace {

constexpr std::size_t kHeaderBytes = 256;
constexpr std::size_t kMapHeaderBytes = 28;

void putBE(std::vector<UInt8>& out, std::size_t at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + i] = UInt8(value >> (8 * (bytes - 1 - i)));
}

/// The names of a parsed fork's resources, in entry order (empty where there is
/// none or it lies outside the fork).
std::vector<std::string> resourceNames(const ResourceForkMap* map) {
  std::vector<std::string> names;
  ForkBytes fork{static_cast<const UInt8*>(map->forkBytes), map->forkLength};
  UInt32 mapOffset = 0, nameList = 0, typesMinusOne = 0;
  fork.u32(4, &mapOffset);
  fork.u16(std::uint64_t(mapOffset) + 26, &nameList);
  const std::uint64_t typeList = std::uint64_t(mapOffset) + 28;
  fork.u16(typeList, &typesMinusOne);
  for (UInt32 t = 0; t <= typesMinusOne && t < 30; ++t) {
    std::uint64_t at = typeList + 2 + 8 * t;
    UInt32 type, countMinusOne, refOffset;
    if (!fork.u32(at, &type) || !fork.u16(at + 4, &countMinusOne) || !fork.u16(at + 6, &refOffset)) continue;
    for (UInt32 r = 0; r <= countMinusOne; ++r) {
      UInt32 nameOffset = 0xFFFF;
      fork.u16(typeList + refOffset + 12ull * r + 2, &nameOffset);
      std::string name;
      std::uint64_t nameAt = std::uint64_t(mapOffset) + nameList + nameOffset;
      if (nameOffset != 0xFFFF && nameAt < map->forkLength) {
        std::size_t length = fork.p[nameAt];
        if (nameAt + 1 + length <= map->forkLength) name.assign(reinterpret_cast<const char*>(fork.p + nameAt + 1), length);
      }
      names.push_back(name);
    }
  }
  return names;
}

}  // namespace

std::vector<UInt8> buildResourceFork(const std::vector<ResourceToWrite>& resources) {
  // Types in the order of their first resource, each with its resources in order.
  std::vector<OSType> types;
  std::vector<std::vector<const ResourceToWrite*>> byType;
  std::size_t dataBytes = 0, nameBytes = 0;
  for (const ResourceToWrite& r : resources) {
    std::size_t t = std::find(types.begin(), types.end(), r.type) - types.begin();
    if (t == types.size()) {
      types.push_back(r.type);
      byType.emplace_back();
    }
    byType[t].push_back(&r);
    dataBytes += 4 + r.data.size();
    if (!r.name.empty()) nameBytes += 1 + std::min<std::size_t>(r.name.size(), 255);
  }
  for (const auto& list : byType)
    if (list.size() > 65536) return {};
  // Offsets of the format: 24-bit data offsets, 16-bit map offsets.
  const std::size_t typeListBytes = 2 + 8 * types.size();
  const std::size_t refBytes = 12 * resources.size();
  const std::size_t mapBytes = kMapHeaderBytes + typeListBytes + refBytes + nameBytes;
  if (types.size() > 2730 || dataBytes > 0xFFFFFF || kMapHeaderBytes + typeListBytes + refBytes > 0xFFFF ||
      nameBytes > 0xFFFF)
    return {};
  std::vector<UInt8> out(kHeaderBytes + dataBytes + mapBytes, 0);
  const std::size_t mapOffset = kHeaderBytes + dataBytes;
  putBE(out, 0, kHeaderBytes, 4);
  putBE(out, 4, mapOffset, 4);
  putBE(out, 8, dataBytes, 4);
  putBE(out, 12, mapBytes, 4);
  std::memcpy(&out[mapOffset], &out[0], 16);  // the map starts with a copy of the header
  const std::size_t typeList = mapOffset + kMapHeaderBytes;
  const std::size_t nameList = typeList + typeListBytes + refBytes;
  putBE(out, mapOffset + 24, kMapHeaderBytes, 2);
  putBE(out, mapOffset + 26, nameList - mapOffset, 2);
  putBE(out, typeList, types.empty() ? 0xFFFF : types.size() - 1, 2);
  std::size_t data = kHeaderBytes, ref = typeList + typeListBytes, name = nameList;
  for (std::size_t t = 0; t < types.size(); ++t) {
    putBE(out, typeList + 2 + 8 * t, types[t], 4);
    putBE(out, typeList + 6 + 8 * t, byType[t].size() - 1, 2);
    putBE(out, typeList + 8 + 8 * t, ref - typeList, 2);
    for (const ResourceToWrite* r : byType[t]) {
      putBE(out, ref, UInt16(r->id), 2);
      if (r->name.empty()) {
        putBE(out, ref + 2, 0xFFFF, 2);
      } else {
        const std::size_t length = std::min<std::size_t>(r->name.size(), 255);
        putBE(out, ref + 2, name - nameList, 2);
        out[name] = UInt8(length);
        std::memcpy(&out[name + 1], r->name.data(), length);
        name += 1 + length;
      }
      putBE(out, ref + 4, data - kHeaderBytes, 4);  // attributes byte 0, then the 24-bit offset
      putBE(out, data, r->data.size(), 4);
      if (!r->data.empty()) std::memcpy(&out[data + 4], r->data.data(), r->data.size());
      data += 4 + r->data.size();
      ref += 12;
    }
  }
  return out;
}

OSErr openResourceMapFile(const FSRef* ref, SInt8 permission, ResourceMapFile** out) {
  if (!out || !ref) return paramErr;
  *out = nullptr;
  void* block = nullptr;
  UInt32 length = 0;
  if (OSErr e = readWholeResourceFork(ref, &block, &length)) return e;
  auto file = std::make_unique<ResourceMapFile>();
  file->file = *ref;
  file->writable = (permission == fsCurPerm) || (permission & fsWrPerm);
  if (length == 0) {
    freeSizedBlock(&block);
  } else {
    // A fork whose data and map lie where its header says, but holds more types or
    // resources than the parser takes, is sound: it is refused as too large (kept by
    // callers) rather than as damaged, which callers replace with an empty fork.
    const bool sound = resourceForkLayoutIsSound(static_cast<const UInt8*>(block), length);
    ResourceForkMap* map = nullptr;
    if (parseResourceForkBlock(block, length, &map, false, false) != noErr) return sound ? memFullErr : mapReadErr;
    std::vector<std::string> names = resourceNames(map);
    for (std::size_t i = 0; i < map->entries.size(); ++i) {
      const ResourceForkMapEntry& e = map->entries[i];
      const UInt8* data;
      UInt32 size;
      ResourceToWrite r{e.type, SInt16(e.id), i < names.size() ? names[i] : std::string(), {}};
      // A resource that reaches past the fork is absent, as in every lookup.
      if (!resourceBytes(map, e, &data, &size)) continue;
      r.data.assign(data, data + size);
      file->resources.push_back(std::move(r));
    }
    disposeResourceForkMap(&map);
  }
  *out = file.release();
  return noErr;
}

OSErr addResourceToMapFile(ResourceMapFile* file, OSType type, SInt16 id, const std::string& name, const void* data,
                           std::size_t length) {
  if (!file || (!data && length)) return paramErr;
  if (!file->writable) return wrPermErr;
  ResourceToWrite r{type, id, name, {}};
  if (length) r.data.assign(static_cast<const UInt8*>(data), static_cast<const UInt8*>(data) + length);
  auto same = std::find_if(file->resources.begin(), file->resources.end(),
                           [&](const ResourceToWrite& x) { return x.type == type && x.id == id; });
  if (same != file->resources.end())
    *same = std::move(r);
  else
    file->resources.push_back(std::move(r));
  file->changed = true;
  return noErr;
}

const ResourceToWrite* findResourceInMapFile(const ResourceMapFile* file, OSType type, SInt16 id) {
  if (!file) return nullptr;
  for (const ResourceToWrite& r : file->resources)
    if (r.type == type && r.id == id) return &r;
  return nullptr;
}

SInt64 countResourcesInMapFile(const ResourceMapFile* file, OSType type) {
  if (!file) return 0;
  return std::count_if(file->resources.begin(), file->resources.end(),
                       [&](const ResourceToWrite& r) { return r.type == type; });
}

OSErr removeResourceFromMapFile(ResourceMapFile* file, OSType type, SInt16 id) {
  if (!file) return paramErr;
  if (!file->writable) return wrPermErr;
  auto same = std::find_if(file->resources.begin(), file->resources.end(),
                           [&](const ResourceToWrite& r) { return r.type == type && r.id == id; });
  if (same == file->resources.end()) return resNotFound;
  file->resources.erase(same);
  file->changed = true;
  return noErr;
}

OSErr closeResourceMapFile(ResourceMapFile** file) {
  if (!file || !*file) return noErr;
  std::unique_ptr<ResourceMapFile> f(*file);
  *file = nullptr;
  if (!f->changed) return noErr;
  // A fork without resources is written empty: a map that lists no types is one the
  // readers refuse, which would lock the file's fork against every later change.
  std::vector<UInt8> bytes = f->resources.empty() ? std::vector<UInt8>() : buildResourceFork(f->resources);
  if (bytes.empty() && !f->resources.empty()) return mapReadErr;
  FSIORefNum fork;
  if (OSErr e = openResourceForkRaw(&f->file, fsRdWrPerm, &fork)) return e;
  OSErr e = FSSetForkSize(fork, fsFromStart, 0);
  UInt32 done = 0;
  if (!e && !bytes.empty()) e = FSWriteFork(fork, fsFromStart, 0, UInt32(bytes.size()), bytes.data(), &done);
  OSErr closed = FSCloseFork(fork);
  return e ? e : closed;
}

}  // namespace od
