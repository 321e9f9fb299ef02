/*
 * Converts between the bytes of a resource fork and a flat list of entries. Reading loads the fork
 * into memory and hands it to parseResourceFile, which checks each offset against the lengths
 * before following it. Writing goes the other way: buildResourceFork lays out data, type list,
 * references and names in separate buffers, joins them, and writeResourceFile replaces the fork's
 * contents. The list itself has no index, so find, count and remove scan it.
 */
#include "Backend/Formats/Save/ResourceFile.h"

#include <algorithm>

namespace od {

namespace {

UInt32 be32(const UInt8* p) { return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3]; }
UInt16 be16(const UInt8* p) { return UInt16(p[0] << 8 | p[1]); }
void put32(std::vector<UInt8>& v, UInt32 x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(UInt8(x >> s));
}
void put16(std::vector<UInt8>& v, UInt16 x) {
  v.push_back(UInt8(x >> 8));
  v.push_back(UInt8(x));
}
void set32(std::vector<UInt8>& v, std::size_t at, UInt32 x) {
  for (int i = 0; i < 4; ++i) v[at + i] = UInt8(x >> (24 - 8 * i));
}

// The data starts at this offset; the bytes between the 16-byte header and the data stay zero.
constexpr std::size_t kHeaderSize = 256;
// 16 bytes for a copy of the fork header, 4 for the next map, then four 16-bit fields: file
// reference, attributes, type list offset and name list offset.
constexpr std::size_t kMapHeaderSize = 28;

}  // namespace

// The pointer refers into the vector, so a later remove, replace or other change to the list can
// invalidate it.
const ResourceEntry* ResourceFile::find(OSType type, SInt16 id) const {
  for (const ResourceEntry& e : resources)
    if (e.type == type && e.id == id) return &e;
  return nullptr;
}

SInt64 ResourceFile::count(OSType type) const {
  return std::count_if(resources.begin(), resources.end(), [&](const ResourceEntry& e) { return e.type == type; });
}

bool ResourceFile::remove(OSType type, SInt16 id) {
  auto it = std::find_if(resources.begin(), resources.end(),
                         [&](const ResourceEntry& e) { return e.type == type && e.id == id; });
  if (it == resources.end()) return false;
  resources.erase(it);
  return true;
}

// A replaced entry moves to the end of the list and its attributes go back to 0. name is read
// after the removal, so it must not refer to the name inside the old entry.
void ResourceFile::replace(OSType type, SInt16 id, const std::string& name, std::vector<UInt8> data) {
  remove(type, id);
  ResourceEntry entry;
  entry.type = type;
  entry.id = id;
  entry.name = name.substr(0, 255);
  entry.data = std::move(data);
  resources.push_back(std::move(entry));
}

// On an error inside the loops, out keeps the entries parsed up to that point, so the list is
// complete only with noErr.
OSErr parseResourceFile(const UInt8* bytes, std::size_t length, ResourceFile* out) {
  out->resources.clear();
  if (length == 0) return noErr;
  if (!bytes || length < 16 || length > kMaxResourceForkBytes) return mapReadErr;
  const std::size_t dataOffset = be32(bytes), mapOffset = be32(bytes + 4);
  const std::size_t dataLength = be32(bytes + 8), mapLength = be32(bytes + 12);
  // Lengths are compared with what remains after the offset, which avoids a sum that could wrap.
  if (dataOffset > length || dataLength > length - dataOffset || mapOffset > length ||
      mapLength > length - mapOffset || mapLength < kMapHeaderSize)
    return mapReadErr;
  const UInt8* map = bytes + mapOffset;
  const std::size_t typeListOffset = be16(map + 24), nameListOffset = be16(map + 26);
  if (typeListOffset + 2 > mapLength) return mapReadErr;
  const UInt8* typeList = map + typeListOffset;
  // Counts are stored less one: 0 means one type, and 0xFFFF wraps to none.
  const std::size_t typeCount = (be16(typeList) + 1) & 0xFFFF;
  if (be16(typeList) == 0xFFFF) return noErr;  // no types at all
  if (typeListOffset + 2 + typeCount * 8 > mapLength) return mapReadErr;
  for (std::size_t t = 0; t < typeCount; ++t) {
    const UInt8* typeEntry = typeList + 2 + t * 8;
    const OSType type = be32(typeEntry);
    const std::size_t count = std::size_t(be16(typeEntry + 4)) + 1;
    // Reference offsets count from the start of the type list, while the name list offset counts
    // from the start of the map.
    const std::size_t refOffset = typeListOffset + be16(typeEntry + 6);
    if (refOffset + count * 12 > mapLength) return mapReadErr;
    for (std::size_t r = 0; r < count; ++r) {
      // A reference takes 12 bytes: id (2), name offset (2), attributes (1), data offset (3) and 4
      // bytes that are not read here.
      const UInt8* ref = map + refOffset + r * 12;
      ResourceEntry entry;
      entry.type = type;
      entry.id = SInt16(be16(ref));
      const UInt16 nameOffset = be16(ref + 2);
      entry.attributes = ref[4];
      const std::size_t at = std::size_t(ref[5]) << 16 | std::size_t(ref[6]) << 8 | ref[7];
      // Ensures the 4-byte size can be read and that the subtraction below cannot go negative.
      // With dataLength 20 and at 10, a resource may hold at most 6 bytes.
      if (at + 4 > dataLength) return mapReadErr;
      const std::size_t size = be32(bytes + dataOffset + at);
      if (size > dataLength - at - 4) return mapReadErr;
      const UInt8* data = bytes + dataOffset + at + 4;
      entry.data.assign(data, data + size);
      // 0xFFFF marks a resource without a name; otherwise the offset leads to a length byte
      // followed by that many characters.
      if (nameOffset != 0xFFFF) {
        const std::size_t nameAt = nameListOffset + nameOffset;
        if (nameAt >= mapLength || nameAt + 1 + map[nameAt] > mapLength) return mapReadErr;
        entry.name.assign(reinterpret_cast<const char*>(map + nameAt + 1), map[nameAt]);
      }
      out->resources.push_back(std::move(entry));
    }
  }
  return noErr;
}

bool buildResourceFork(const ResourceFile& file, std::vector<UInt8>* out) {
  // Types in order of first appearance, each with its resources.
  std::vector<OSType> types;
  for (const ResourceEntry& e : file.resources)
    if (std::find(types.begin(), types.end(), e.type) == types.end()) types.push_back(e.type);
  std::vector<UInt8> data, names, refs;
  std::vector<UInt8> typeList;
  // An empty list gives 0xFFFF here, which the parser reads as no types.
  put16(typeList, UInt16(types.size() - 1));
  const std::size_t typeListSize = 2 + types.size() * 8;
  for (OSType type : types) {
    std::size_t count = 0;
    // References of all types follow the type list in one run, so this must be taken before the
    // type's own are added. With two types the list is 2 + 16 = 18 bytes; if the first has 3
    // resources, the second starts at 18 + 36 = 54.
    const std::size_t refStart = typeListSize + refs.size();
    for (const ResourceEntry& e : file.resources) {
      if (e.type != type) continue;
      ++count;
      // The reference has 24 bits for the data offset, so a resource may start no later than
      // 0xFFFFFF.
      if (data.size() > 0xFFFFFF || e.data.size() > kMaxResourceForkBytes) return false;
      put16(refs, UInt16(e.id));
      if (e.name.empty()) {
        put16(refs, 0xFFFF);
      } else {
        if (names.size() > 0xFFFF) return false;
        put16(refs, UInt16(names.size()));
        const std::size_t n = std::min<std::size_t>(e.name.size(), 255);
        names.push_back(UInt8(n));
        names.insert(names.end(), e.name.begin(), e.name.begin() + std::ptrdiff_t(n));
      }
      refs.push_back(e.attributes);
      refs.push_back(UInt8(data.size() >> 16));
      refs.push_back(UInt8(data.size() >> 8));
      refs.push_back(UInt8(data.size()));
      put32(refs, 0);
      put32(data, UInt32(e.data.size()));
      data.insert(data.end(), e.data.begin(), e.data.end());
    }
    // count - 1 must fit 16 bits, hence the limit of 0x10000. The refStart test also bounds the
    // number of types: 8192 would make the type list 65,538 bytes long and fail at the first.
    if (count > 0x10000 || refStart > 0xFFFF) return false;
    put32(typeList, type);
    put16(typeList, UInt16(count - 1));
    put16(typeList, UInt16(refStart));
  }
  const std::size_t mapLength = kMapHeaderSize + typeList.size() + refs.size() + names.size();
  if (kHeaderSize + data.size() + mapLength > kMaxResourceForkBytes) return false;
  std::vector<UInt8> fork(kHeaderSize, 0);
  fork.insert(fork.end(), data.begin(), data.end());
  const std::size_t mapOffset = fork.size();
  // Room for the header copy, which is filled in once the fork is assembled.
  std::vector<UInt8> map(16, 0);
  put32(map, 0);   // next map
  put16(map, 0);   // file reference
  put16(map, 0);   // attributes
  put16(map, UInt16(kMapHeaderSize));
  put16(map, UInt16(kMapHeaderSize + typeList.size() + refs.size()));
  map.insert(map.end(), typeList.begin(), typeList.end());
  map.insert(map.end(), refs.begin(), refs.end());
  map.insert(map.end(), names.begin(), names.end());
  fork.insert(fork.end(), map.begin(), map.end());
  // The same four values go to the start of the fork and to the start of the map. With 100 bytes
  // of data the map lies at 256 + 100 = 356.
  for (std::size_t at : {std::size_t(0), mapOffset}) {
    set32(fork, at, UInt32(kHeaderSize));
    set32(fork, at + 4, UInt32(mapOffset));
    set32(fork, at + 8, UInt32(data.size()));
    set32(fork, at + 12, UInt32(mapLength));
  }
  *out = std::move(fork);
  return true;
}

OSErr readResourceFile(const FSRef* ref, ResourceFile* out) {
  out->resources.clear();
  HFSUniStr255 forkName;
  FSGetResourceForkName(&forkName);
  FSIORefNum fork = 0;
  OSErr error = FSOpenFork(ref, forkName.length, forkName.unicode, fsRdPerm, &fork);
  if (error != noErr) return error;
  SInt64 size = 0;
  error = FSGetForkSize(fork, &size);
  std::vector<UInt8> bytes;
  // Checked before allocating, and it keeps the 32-bit casts of the size below exact.
  if (error == noErr && (size < 0 || std::size_t(size) > kMaxResourceForkBytes)) error = mapReadErr;
  if (error == noErr && size > 0) {
    bytes.resize(std::size_t(size));
    UInt32 got = 0;
    error = FSReadFork(fork, fsFromStart, 0, UInt32(size), bytes.data(), &got);
    if (error == noErr && got != UInt32(size)) error = eofErr;
  }
  // Reached after read errors too, so the opened fork is closed on every path.
  FSCloseFork(fork);
  if (error != noErr) return error;
  return parseResourceFile(bytes.data(), bytes.size(), out);
}

OSErr writeResourceFile(const FSRef* ref, const ResourceFile& file) {
  std::vector<UInt8> bytes;
  // Building comes before any file call, so a list that does not fit the format leaves the
  // existing fork as it was.
  if (!file.resources.empty() && !buildResourceFork(file, &bytes)) return memFullErr;
  HFSUniStr255 forkName;
  FSGetResourceForkName(&forkName);
  // A built fork has at least its 256-byte header, so empty bytes can only mean an empty list; the
  // fork is then deleted.
  if (bytes.empty()) return FSDeleteFork(ref, forkName.length, forkName.unicode);
  FSIORefNum fork = 0;
  OSErr error = FSOpenFork(ref, forkName.length, forkName.unicode, fsRdWrPerm, &fork);
  if (error != noErr) return error;
  // Cuts the old contents first; otherwise a shorter fork would leave the end of the longer one
  // behind it.
  error = FSSetForkSize(fork, fsFromStart, 0);
  UInt32 written = 0;
  if (error == noErr) error = FSWriteFork(fork, fsFromStart, 0, UInt32(bytes.size()), bytes.data(), &written);
  const OSErr closed = FSCloseFork(fork);
  // The first error wins; a failure to close is reported only when the write succeeded.
  return error != noErr ? error : closed;
}

}  // namespace od
