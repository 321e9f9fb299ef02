#include "Backend/Formats/TIFFFiles/TIFFMetadataRewrite.h"

#include <cstring>
#include <new>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/JPEGFiles/FileRewriting.h"
#include "Backend/Formats/Metadata/IPTCWriter.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/GlobalLock.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

namespace {

/// Room a file may grow by in one operation (the appended data come on top).
constexpr std::uint64_t kGrowthSlack = 204800;
/// Offsets in a classic TIFF are 32 bits: a result must stay below 4 GiB.
constexpr std::uint64_t kLargestTIFF = 0xFFFFFFFFull;

/// The first directory of a file image, checked to lie inside it whole (entry count,
/// entries and the next-directory offset).
struct FirstDirectory {
  bool big = false;
  std::uint64_t offset = 0;
  std::uint64_t count = 0;
  std::uint64_t entry(std::uint64_t i) const { return offset + 2 + 12 * i; }
  std::uint64_t next() const { return offset + 2 + 12 * count; }
};

UInt32 get16(const std::vector<UInt8>& f, std::uint64_t at, bool big) {
  return big ? UInt32(f[at]) << 8 | f[at + 1] : UInt32(f[at + 1]) << 8 | f[at];
}
UInt32 get32(const std::vector<UInt8>& f, std::uint64_t at, bool big) {
  return big ? get16(f, at, true) << 16 | get16(f, at + 2, true) : get16(f, at + 2, false) << 16 | get16(f, at, false);
}
void put16(std::vector<UInt8>& f, std::uint64_t at, UInt32 v, bool big) {
  f[at + (big ? 0 : 1)] = UInt8(v >> 8);
  f[at + (big ? 1 : 0)] = UInt8(v);
}
void put32(std::vector<UInt8>& f, std::uint64_t at, UInt32 v, bool big) {
  put16(f, at + (big ? 0 : 2), v >> 16, big);
  put16(f, at + (big ? 2 : 0), v & 0xFFFF, big);
}
UInt32 be32(const UInt8* p) { return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3]; }

bool locateFirstDirectory(const std::vector<UInt8>& f, FirstDirectory* d) {
  if (f.size() < 8) return false;
  d->big = f[0] == 'M' && f[1] == 'M';
  d->offset = get32(f, 4, d->big);
  if (d->offset < 8 || d->offset + 2 > f.size()) return false;
  d->count = get16(f, d->offset, d->big);
  return d->next() + 4 <= f.size();
}

/// The data offset of an entry: 16 bits of the value field for SHORT, else 32.
std::uint64_t entryValue(const std::vector<UInt8>& f, const FirstDirectory& d, std::uint64_t e) {
  return get16(f, e + 2, d.big) == 3 ? get16(f, e + 8, d.big) : get32(f, e + 8, d.big);
}

void padToEven(std::vector<UInt8>* f) {
  if (f->size() % 2) f->push_back(0);
}

/// Reads the whole file, with room for growth; reports what goes wrong.
OSErr readFileForRewrite(ODBContextManager* context, const FSRef* file, std::uint64_t extra, int alertMode,
                         std::vector<UInt8>* out) {
  OSErr err = readWholeFileData(file, out, kLargestTIFF);
  if (!err) {
    try {
      out->reserve(out->size() + extra + kGrowthSlack);
    } catch (const std::bad_alloc&) {
      err = memFullErr;
    }
  }
  if (err) reportFileError(context, err, getNameStringOfFSRef(file), alertMode);
  return err;
}

OSErr writeFileAfterRewrite(ODBContextManager* context, const FSRef* file, const std::vector<UInt8>& bytes,
                            int alertMode, OSType creator = 0, OSType type = 0) {
  const OSErr err = replaceFileDataKeepingForks(file, bytes.data(), bytes.size(), creator, type);
  if (err) reportFileError(context, err, getNameStringOfFSRef(file), alertMode);
  return err;
}

bool isMovieOrRawExtension(const std::string& extension) {
  return isRawCameraExtension(extension) || extension == "MOV" || extension == "MP4" || extension == "AVI";
}

}  // namespace

void removeImageResourceBlock(UInt8* blocks, std::uint64_t* length, SInt16 resourceID) {
  std::uint64_t position = 0;
  const std::uint64_t n = *length;
  while (position + 7 <= n) {
    const UInt8* r = blocks + position;
    if (std::memcmp(r, "8BIM", 4) != 0) return;
    const SInt16 id = SInt16(UInt16(r[4] << 8 | r[5]));
    const std::uint64_t nameLength = r[6];
    const std::uint64_t sizeField = position + 7 + nameLength + (nameLength % 2 == 0 ? 1 : 0);
    if (sizeField + 4 > n) return;
    const std::uint64_t dataLength = be32(blocks + sizeField);
    if (dataLength >= 0x80000000u) return;
    const std::uint64_t end = sizeField + 4 + dataLength + (dataLength % 2);
    if (sizeField + 4 + dataLength > n) return;
    if (id == resourceID) {
      const std::uint64_t stop = std::min(end, n);
      std::memmove(blocks + position, blocks + stop, std::size_t(n - stop));
      *length = n - (stop - position);
      return;
    }
    position = end;
  }
}

OSErr setTIFFTagDataInMemory(std::vector<UInt8>* file, const void* data, std::uint64_t length, UInt16 tag,
                             UInt16 type, bool appendAlways) {
  std::vector<UInt8> f = *file;
  FirstDirectory d;
  if (!locateFirstDirectory(f, &d)) return kTIFFStructureOutsideFileErr;
  std::uint64_t found = 0;  // the entry's position, 0 when absent
  for (std::uint64_t i = 0; i < d.count; ++i) {
    const std::uint64_t e = d.entry(i);
    const UInt16 t = UInt16(get16(f, e, d.big));
    if (t == tag) found = e;
    if (tag == 33723 && t == 34377) {
      // The new IPTC replaces the copy inside the Photoshop resources.
      const std::uint64_t offset = get32(f, e + 8, d.big);
      std::uint64_t count = get32(f, e + 4, d.big);
      if (offset + count > f.size()) return kTIFFStructureOutsideFileErr;
      removeImageResourceBlock(f.data() + offset, &count, 1028);
      put32(f, e + 4, UInt32(count), d.big);
    }
  }
  if (f.size() + length + 12 * (d.count + 1) + 8 > kLargestTIFF || d.count >= 0xFFFF) return memFullErr;
  const auto* bytes = static_cast<const UInt8*>(data);
  std::uint64_t dataOffset = 0;
  const std::uint64_t oldCount = found ? get32(f, found + 4, d.big) : 0;
  const std::uint64_t oldOffset = found ? entryValue(f, d, found) : 0;
  // Data of four bytes or fewer sit in the entry itself, not at an offset.
  if (found && !appendAlways && oldCount >= length && length > 4 && oldCount > 4) {
    if (oldOffset + length > f.size()) return kTIFFStructureOutsideFileErr;
    std::memcpy(f.data() + oldOffset, bytes, std::size_t(length));
    dataOffset = oldOffset;
  } else {
    padToEven(&f);
    dataOffset = f.size();
    f.insert(f.end(), bytes, bytes + length);
    padToEven(&f);
  }
  if (found) {
    put16(f, found + 2, type, d.big);
    put32(f, found + 4, UInt32(length), d.big);
    put32(f, found + 8, UInt32(dataOffset), d.big);
  } else {
    // A new first directory at the end, the new entry in ascending tag order; the old
    // directory stays in the file, unreferenced.
    const std::uint64_t directory = f.size();
    const UInt32 next = get32(f, d.next(), d.big);
    f.resize(f.size() + 2 + 12 * (d.count + 1) + 4);
    put16(f, directory, UInt32(d.count + 1), d.big);
    std::uint64_t out = directory + 2;
    bool inserted = false;
    auto putNew = [&] {
      put16(f, out, tag, d.big);
      put16(f, out + 2, type, d.big);
      put32(f, out + 4, UInt32(length), d.big);
      put32(f, out + 8, UInt32(dataOffset), d.big);
      out += 12;
      inserted = true;
    };
    for (std::uint64_t i = 0; i < d.count; ++i) {
      const std::uint64_t e = d.entry(i);
      if (!inserted && get16(f, e, d.big) > tag) putNew();
      std::memcpy(f.data() + out, f.data() + e, 12);
      out += 12;
    }
    if (!inserted) putNew();
    put32(f, out, next, d.big);
    put32(f, 4, UInt32(directory), d.big);
  }
  *file = std::move(f);
  return noErr;
}

OSErr removeTIFFTagInMemory(std::vector<UInt8>* file, UInt16 tag, bool* found) {
  *found = false;
  FirstDirectory d;
  if (!locateFirstDirectory(*file, &d)) return kTIFFStructureOutsideFileErr;
  std::vector<UInt8>& f = *file;
  std::uint64_t index = 0;
  for (std::uint64_t i = 0; i < d.count; ++i)
    if (get16(f, d.entry(i), d.big) == tag) {
      index = i;
      *found = true;
    }
  if (!*found) return noErr;
  put16(f, d.offset, UInt32(d.count - 1), d.big);
  // The entries behind it and the next-directory offset move up by one entry.
  std::memmove(f.data() + d.entry(index), f.data() + d.entry(index + 1), std::size_t(d.next() + 4 - d.entry(index + 1)));
  return noErr;
}

OSErr overwriteTIFFTagInMemory(std::vector<UInt8>* file, const void* data, std::uint64_t length, UInt16 tag,
                               bool* changed) {
  *changed = false;
  FirstDirectory d;
  if (!locateFirstDirectory(*file, &d)) return kTIFFStructureOutsideFileErr;
  std::vector<UInt8>& f = *file;
  for (std::uint64_t i = 0; i < d.count; ++i) {
    const std::uint64_t e = d.entry(i);
    if (get16(f, e, d.big) != tag) continue;
    const std::uint64_t count = get32(f, e + 4, d.big);
    if (count < length || count <= 4) return noErr;
    const std::uint64_t offset = entryValue(f, d, e);
    if (offset + count > f.size()) return kTIFFStructureOutsideFileErr;
    std::memcpy(f.data() + offset, data, std::size_t(length));
    std::memset(f.data() + offset + length, ' ', std::size_t(count - length));
    *changed = true;
    return noErr;
  }
  return noErr;
}

OSErr replaceTIFFTagContents(ODBContextManager* context, const void* data, std::uint64_t length, UInt16 tag,
                             UInt16 type, int alertMode, const FSRef* file) {
  std::vector<UInt8> f;
  if (const OSErr err = readFileForRewrite(context, file, length, alertMode, &f)) return err;
  if (const OSErr err = setTIFFTagDataInMemory(&f, data, length, tag, type, false)) return err;
  return writeFileAfterRewrite(context, file, f, alertMode);
}

OSErr removeTIFFTag(ODBContextManager* context, UInt16 tag, int alertMode, const FSRef* file) {
  std::vector<UInt8> f;
  if (const OSErr err = readFileForRewrite(context, file, 0, alertMode, &f)) return err;
  bool found = false;
  if (const OSErr err = removeTIFFTagInMemory(&f, tag, &found)) return err;
  if (!found) return noErr;
  return writeFileAfterRewrite(context, file, f, alertMode);
}

OSErr overwriteTIFFTagContentsInPlace(ODBContextManager* context, const void* data, std::uint64_t length,
                                      UInt16 tag, const FSRef* file) {
  std::vector<UInt8> f;
  if (const OSErr err = readFileForRewrite(context, file, 0, 0, &f)) return err;
  bool changed = false;
  if (const OSErr err = overwriteTIFFTagInMemory(&f, data, length, tag, &changed)) return err;
  // The file keeps its length; still it is written whole through a temporary, so that a
  // failed write cannot leave it half old and half new.
  if (!changed) return noErr;
  return writeFileAfterRewrite(context, file, f, 0);
}

OSErr writeTIFFMetadataTags(ODBContextManager* context, const T_IPTCRecS* iptc, Handle xmp, bool rawFileCheck,
                            const FSRef* fileIn) {
  FSRef file = *fileIn;
  SInt64 folder = 0;
  const OSErr resolved = resolveAliasOrSymlink(fileIn, &file, &folder, 1);
  if (rawFileCheck) {
    const std::string extension = getUpperCaseExtension(getNameStringOfFSRef(&file));
    if (isMovieOrRawExtension(extension) && extension != "DNG") {
      writeIPTCResourcesToFile(context, iptc, true, true, &file);
      return resolved;
    }
  }
  OSErr result = noErr;
  if (void* block = buildIPTCDataFromRecord(context, iptc)) {
    result = replaceTIFFTagContents(context, block, getSizedBlockSize(block), 33723, 1, 0, &file);
    disposeSizedBlock(&block);
  }
  if (!result && xmp && *xmp)
    result = replaceTIFFTagContents(context, *xmp, std::uint64_t(GetHandleSize(xmp)), 700, 1, 0, &file);
  if (!result) result = removeTIFFTag(context, 270, 0, &file);
  {
    ODGlobalLockScope lock(ODGlobalLock::resoureForkOperationLock());
    ResourceMapFile* map = nullptr;
    if (openResourceMapFile(&file, 3, &map) == noErr) {
      if (findResourceInMapFile(map, FOUR_CHAR_CODE("ANPA"), 10000))
        removeResourceFromMapFile(map, FOUR_CHAR_CODE("ANPA"), 10000);
      closeResourceMapFile(&map);
    }
  }
  return result;
}

void updateRawFileXMPInPlace(ODBContextManager* context, Handle xmp, const FSRef* fileIn) {
  if (!standardUserDefaultFlag(context, "ODBrowserNEFAndDNGInsertIPTC") || !xmp || !*xmp) return;
  FSRef file = *fileIn;
  SInt64 folder = 0;
  resolveAliasOrSymlink(fileIn, &file, &folder, 1);
  const std::string extension = getUpperCaseExtension(getNameStringOfFSRef(&file));
  if (isRawCameraExtension(extension) && (extension == "DNG" || extension == "NEF"))
    overwriteTIFFTagContentsInPlace(context, *xmp, std::uint64_t(GetHandleSize(xmp)), 700, &file);
}

OSErr replaceTIFFICCProfile(ODBContextManager* context, const void* profile, std::uint64_t length, int alertMode,
                            OSType creator, OSType type, const FSRef* file) {
  std::vector<UInt8> f;
  if (const OSErr err = readFileForRewrite(context, file, length, alertMode, &f)) return err;
  if (const OSErr err = setTIFFTagDataInMemory(&f, profile, length, 34675, 7, true)) return err;
  return writeFileAfterRewrite(context, file, f, alertMode, creator, type);
}

OSErr replaceTIFFICCProfileSilently(ODBContextManager* context, const void* profile, std::uint64_t length,
                                    OSType creator, OSType type, const FSRef* file) {
  return replaceTIFFICCProfile(context, profile, length, 0, creator, type, file);
}

}  // namespace od
