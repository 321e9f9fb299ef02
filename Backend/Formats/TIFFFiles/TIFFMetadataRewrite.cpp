#include "Backend/Formats/TIFFFiles/TIFFMetadataRewrite.h"

#include <cstring>
#include <string>
#include <new>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/JPEGFiles/FileRewriting.h"
#include "Backend/Formats/Metadata/IPTCReader.h"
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
/// entries and the next-directory offset). A BigTIFF (version 43) counts its entries
/// in 8 bytes, and its entries are 20 bytes long with 8-byte counts and values.
struct FirstDirectory {
  bool big = false;
  bool wide = false;  // BigTIFF
  std::uint64_t offset = 0;
  std::uint64_t count = 0;
  std::uint64_t countBytes() const { return wide ? 8 : 2; }
  std::uint64_t entryBytes() const { return wide ? 20 : 12; }
  /// The bytes of an entry's count and of its value or offset field.
  std::uint64_t fieldBytes() const { return wide ? 8 : 4; }
  std::uint64_t entry(std::uint64_t i) const { return offset + countBytes() + entryBytes() * i; }
  std::uint64_t next() const { return offset + countBytes() + entryBytes() * count; }
  /// Where the header holds the first directory's offset.
  std::uint64_t headerOffsetAt() const { return wide ? 8 : 4; }
};

UInt32 get16(const std::vector<UInt8>& f, std::uint64_t at, bool big) {
  return big ? UInt32(f[at]) << 8 | f[at + 1] : UInt32(f[at + 1]) << 8 | f[at];
}
UInt32 get32(const std::vector<UInt8>& f, std::uint64_t at, bool big) {
  return big ? get16(f, at, true) << 16 | get16(f, at + 2, true) : get16(f, at + 2, false) << 16 | get16(f, at, false);
}
std::uint64_t get64(const std::vector<UInt8>& f, std::uint64_t at, bool big) {
  const std::uint64_t high = get32(f, at + (big ? 0 : 4), big);
  return high << 32 | get32(f, at + (big ? 4 : 0), big);
}
void put16(std::vector<UInt8>& f, std::uint64_t at, UInt32 v, bool big) {
  f[at + (big ? 0 : 1)] = UInt8(v >> 8);
  f[at + (big ? 1 : 0)] = UInt8(v);
}
void put32(std::vector<UInt8>& f, std::uint64_t at, UInt32 v, bool big) {
  put16(f, at + (big ? 0 : 2), v >> 16, big);
  put16(f, at + (big ? 2 : 0), v & 0xFFFF, big);
}
void put64(std::vector<UInt8>& f, std::uint64_t at, std::uint64_t v, bool big) {
  put32(f, at + (big ? 0 : 4), UInt32(v >> 32), big);
  put32(f, at + (big ? 4 : 0), UInt32(v), big);
}
UInt32 be32(const UInt8* p) { return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3]; }

/// A field of the directory's width: the entry count, an entry's count or value, a
/// directory offset.
std::uint64_t getField(const std::vector<UInt8>& f, const FirstDirectory& d, std::uint64_t at) {
  return d.wide ? get64(f, at, d.big) : get32(f, at, d.big);
}
void putField(std::vector<UInt8>& f, const FirstDirectory& d, std::uint64_t at, std::uint64_t v) {
  if (d.wide) put64(f, at, v, d.big);
  else put32(f, at, UInt32(v), d.big);
}
std::uint64_t getCount(const std::vector<UInt8>& f, const FirstDirectory& d, std::uint64_t at) {
  return d.wide ? get64(f, at, d.big) : get16(f, at, d.big);
}
void putCount(std::vector<UInt8>& f, const FirstDirectory& d, std::uint64_t at, std::uint64_t v) {
  if (d.wide) put64(f, at, v, d.big);
  else put16(f, at, UInt32(v), d.big);
}

bool locateFirstDirectory(const std::vector<UInt8>& f, FirstDirectory* d) {
  if (f.size() < 8) return false;
  d->big = f[0] == 'M' && f[1] == 'M';
  if (!d->big && !(f[0] == 'I' && f[1] == 'I')) return false;
  // Version 43 is BigTIFF: offsets of 8 bytes (the only size there is), then the first
  // directory's offset. Any other version word (42, and the raw formats' own) is read
  // as a classic file.
  if (get16(f, 2, d->big) == 43) {
    if (f.size() < 16 || get16(f, 4, d->big) != 8 || get16(f, 6, d->big) != 0) return false;
    d->wide = true;
  }
  d->offset = getField(f, *d, d->headerOffsetAt());
  if (d->offset < d->headerOffsetAt() + d->fieldBytes() || d->offset > f.size() ||
      f.size() - d->offset < d->countBytes())
    return false;
  d->count = getCount(f, *d, d->offset);
  const std::uint64_t room = f.size() - d->offset - d->countBytes();
  return d->count <= room / d->entryBytes() && room - d->count * d->entryBytes() >= d->fieldBytes();
}

/// An entry's count, and where its value field starts.
std::uint64_t entryCount(const std::vector<UInt8>& f, const FirstDirectory& d, std::uint64_t e) {
  return getField(f, d, e + 4);
}
std::uint64_t valueField(const FirstDirectory& d, std::uint64_t e) { return e + 4 + d.fieldBytes(); }

/// The data offset of an entry: in a classic file 16 bits of the value field for SHORT,
/// else 32; in a BigTIFF always 64.
std::uint64_t entryValue(const std::vector<UInt8>& f, const FirstDirectory& d, std::uint64_t e) {
  if (d.wide) return get64(f, valueField(d, e), d.big);
  return get16(f, e + 2, d.big) == 3 ? get16(f, e + 8, d.big) : get32(f, e + 8, d.big);
}

void padToEven(std::vector<UInt8>* f) {
  if (f->size() % 2) f->push_back(0);
}

/// Reads the whole file, with room for growth; reports what goes wrong.
OSErr readFileForRewrite(ODBContextManager* context, const FSRef* file, std::uint64_t extra, int alertMode,
                         std::vector<UInt8>* out) {
  const OSErr err = readWholeFileData(file, out, kLargestTIFF, extra + kGrowthSlack);
  if (err) reportFileError(context, err, getNameStringOfFSRef(file), alertMode);
  return err;
}

OSErr writeFileAfterRewrite(ODBContextManager* context, const FSRef* file, const std::vector<UInt8>& bytes,
                            int alertMode, OSType creator = 0, OSType type = 0) {
  const OSErr err = replaceFileDataKeepingForks(file, bytes.data(), bytes.size(), creator, type);
  if (err) reportFileError(context, err, getNameStringOfFSRef(file), alertMode);
  return err;
}

/// The bytes of an ASCII tag of the first directory, without trailing NULs; empty when
/// the tag is absent or its data do not lie inside the file.
std::string firstDirectoryText(const std::vector<UInt8>& f, UInt16 tag) {
  FirstDirectory d;
  if (!locateFirstDirectory(f, &d)) return {};
  for (std::uint64_t i = 0; i < d.count; ++i) {
    const std::uint64_t e = d.entry(i);
    if (get16(f, e, d.big) != tag || get16(f, e + 2, d.big) != 2) continue;
    const std::uint64_t count = entryCount(f, d, e);
    const std::uint64_t at = count <= d.fieldBytes() ? valueField(d, e) : entryValue(f, d, e);
    if (at > f.size() || count > f.size() - at) return {};
    std::string text(reinterpret_cast<const char*>(f.data() + at), std::size_t(count));
    while (!text.empty() && text.back() == 0) text.pop_back();
    return text;
  }
  return {};
}

/// Whether the first directory has an entry of the tag.
bool hasFirstDirectoryTag(const std::vector<UInt8>& f, UInt16 tag) {
  FirstDirectory d;
  if (!locateFirstDirectory(f, &d)) return false;
  for (std::uint64_t i = 0; i < d.count; ++i)
    if (get16(f, d.entry(i), d.big) == tag) return true;
  return false;
}

/// The bytes of an entry of the first directory, whatever its type; empty when the tag is
/// absent or its data do not lie inside the file.
std::vector<UInt8> firstDirectoryBytes(const std::vector<UInt8>& f, UInt16 tag) {
  FirstDirectory d;
  if (!locateFirstDirectory(f, &d)) return {};
  for (std::uint64_t i = 0; i < d.count; ++i) {
    const std::uint64_t e = d.entry(i);
    if (get16(f, e, d.big) != tag) continue;
    const UInt16 type = UInt16(get16(f, e + 2, d.big));
    const std::uint64_t unit = type == 4 ? 4 : 1;  // an IPTC block is BYTE, UNDEFINED or LONG
    const std::uint64_t count = entryCount(f, d, e);
    if (count > f.size() / unit) return {};
    const std::uint64_t bytes = count * unit;
    const std::uint64_t at = bytes <= d.fieldBytes() ? valueField(d, e) : entryValue(f, d, e);
    if (at > f.size() || bytes > f.size() - at) return {};
    return std::vector<UInt8>(f.begin() + std::ptrdiff_t(at), f.begin() + std::ptrdiff_t(at + bytes));
  }
  return {};
}

/// The IPTC caption the file holds in its first directory (the IPTC entry or the
/// Photoshop resources, read as every reader of the file reads them), empty when it holds
/// none.
std::string fileIPTCCaption(ODBContextManager* context, const std::vector<UInt8>& f) {
  const std::vector<UInt8> block = firstDirectoryBytes(f, 33723);
  const std::vector<UInt8> resources = firstDirectoryBytes(f, 34377);
  if (block.empty() && resources.empty()) return {};
  T_IPTCRecS* held = nullptr;
  parseTIFFIPTCBlocks(context, block.data(), SInt64(block.size()), resources.data(), SInt64(resources.size()), &held);
  std::string caption;
  if (held && held->caption)
    caption.assign(static_cast<const char*>(held->caption), std::size_t(getSizedBlockSize(held->caption)));
  freeIPTCRecord(&held);
  while (!caption.empty() && caption.back() == 0) caption.pop_back();
  return caption;
}

/// The file's own description (tag 270) is the caption's mirror where the file held no
/// caption of its own (a reader shows the description as the caption) or one of the same
/// text: there it takes a caption the record brings that says something else, so that a
/// reader does not show the old text for the new. A description that said something else
/// than the file's caption is a field of its own and stays as it is, as does every
/// description when the record brings no caption, or the same one. before holds the
/// file's bytes as they were before this write; the answer is the new value of the
/// description (its NUL and padding included), empty when it stays.
std::vector<UInt8> supersedingDescription(ODBContextManager* context, const T_IPTCRecS* iptc,
                                          const std::vector<UInt8>& before) {
  if (!iptc || !iptc->caption || getSizedBlockSize(iptc->caption) == 0) return {};
  std::string caption(iptc->caption, std::size_t(getSizedBlockSize(iptc->caption)));
  while (!caption.empty() && caption.back() == 0) caption.pop_back();
  if (!hasFirstDirectoryTag(before, 270)) return {};
  const std::string description = firstDirectoryText(before, 270);
  const std::string heldCaption = fileIPTCCaption(context, before);
  if (description == caption || (!heldCaption.empty() && heldCaption != description)) return {};
  // An ASCII value ends with its NUL; a short one is padded with more, so that it lies
  // at an offset as a long one does (never inline in the entry).
  std::vector<UInt8> text(caption.begin(), caption.end());
  text.resize(std::max<std::size_t>(text.size() + 1, 9), 0);
  return text;
}

bool isMovieOrRawExtension(const std::string& extension) {
  return isRawCameraExtension(extension) || extension == "MOV" || extension == "MP4" || extension == "AVI";
}

}  // namespace

namespace {

/// Where the resource of the id lies in the blocks: its first byte and the byte past it
/// (its padding included, cut at the blocks' end); false when the blocks hold none.
bool findImageResourceBlock(const UInt8* blocks, std::uint64_t n, SInt16 resourceID, std::uint64_t* start,
                            std::uint64_t* stop) {
  std::uint64_t position = 0;
  while (position + 7 <= n) {
    const UInt8* r = blocks + position;
    if (std::memcmp(r, "8BIM", 4) != 0) return false;
    const SInt16 id = SInt16(UInt16(r[4] << 8 | r[5]));
    const std::uint64_t nameLength = r[6];
    const std::uint64_t sizeField = position + 7 + nameLength + (nameLength % 2 == 0 ? 1 : 0);
    if (sizeField + 4 > n) return false;
    const std::uint64_t dataLength = be32(blocks + sizeField);
    if (dataLength >= 0x80000000u) return false;
    const std::uint64_t end = sizeField + 4 + dataLength + (dataLength % 2);
    if (sizeField + 4 + dataLength > n) return false;
    if (id == resourceID) {
      *start = position;
      *stop = std::min(end, n);
      return true;
    }
    position = end;
  }
  return false;
}

}  // namespace

void removeImageResourceBlock(UInt8* blocks, std::uint64_t* length, SInt16 resourceID) {
  std::uint64_t start = 0, stop = 0;
  if (!findImageResourceBlock(blocks, *length, resourceID, &start, &stop)) return;
  std::memmove(blocks + start, blocks + stop, std::size_t(*length - stop));
  *length -= stop - start;
}

OSErr setTIFFTagDataInMemory(std::vector<UInt8>* file, const void* data, std::uint64_t length, UInt16 tag,
                             UInt16 type, bool appendAlways) {
  // The image is changed where it lies (a second one of a large file would double what
  // the rewrite holds): everything that can refuse it is judged before the first change.
  std::vector<UInt8>& f = *file;
  FirstDirectory d;
  if (!locateFirstDirectory(f, &d)) return kTIFFStructureOutsideFileErr;
  // The new IPTC replaces the copy inside the Photoshop resources; resources that held
  // nothing else go with it, leaving no empty block.
  bool resourcesEmptied = false;
  if (tag == 33723)
    for (std::uint64_t i = 0; i < d.count; ++i) {
      const std::uint64_t e = d.entry(i);
      if (get16(f, e, d.big) != 34377) continue;
      const std::uint64_t offset = entryValue(f, d, e);
      const std::uint64_t count = entryCount(f, d, e);
      if (offset > f.size() || count > f.size() - offset) return kTIFFStructureOutsideFileErr;
      std::uint64_t start = 0, stop = 0;
      if (count > 0 && findImageResourceBlock(f.data() + offset, count, 1028, &start, &stop) &&
          stop - start == count)
        resourcesEmptied = true;
    }
  const std::uint64_t entries = d.count - (resourcesEmptied ? 1 : 0);
  if (f.size() + length + d.entryBytes() * (entries + 1) + 16 > kLargestTIFF || (!d.wide && entries >= 0xFFFF))
    return memFullErr;
  // The entry the data go to (the last of the tag, as the changes below leave it), and
  // its old data where they are written over.
  std::uint64_t oldCount = 0, oldOffset = 0;
  bool present = false;
  for (std::uint64_t i = 0; i < d.count; ++i)
    if (const std::uint64_t e = d.entry(i); get16(f, e, d.big) == tag) {
      present = true;
      oldCount = entryCount(f, d, e);
      oldOffset = entryValue(f, d, e);
    }
  const bool overwrite = present && !appendAlways && oldCount >= length && length > d.fieldBytes() &&
                         oldCount > d.fieldBytes();
  if (overwrite && (oldOffset > f.size() || length > f.size() - oldOffset)) return kTIFFStructureOutsideFileErr;

  if (tag == 33723)
    for (std::uint64_t i = 0; i < d.count; ++i) {
      const std::uint64_t e = d.entry(i);
      if (get16(f, e, d.big) != 34377) continue;
      std::uint64_t count = entryCount(f, d, e);
      removeImageResourceBlock(f.data() + entryValue(f, d, e), &count, 1028);
      putField(f, d, e + 4, count);
    }
  if (resourcesEmptied) {
    bool removed = false;
    removeTIFFTagInMemory(&f, 34377, &removed);
    locateFirstDirectory(f, &d);
  }
  std::uint64_t found = 0;  // the entry's position, 0 when absent
  for (std::uint64_t i = 0; i < d.count; ++i)
    if (get16(f, d.entry(i), d.big) == tag) found = d.entry(i);
  const auto* bytes = static_cast<const UInt8*>(data);
  std::uint64_t dataOffset = 0;
  // Data that fit the value field sit in the entry itself, not at an offset.
  if (overwrite) {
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
    putField(f, d, found + 4, length);
    putField(f, d, valueField(d, found), dataOffset);
  } else {
    // A new first directory at the end, the new entry in ascending tag order; the old
    // directory stays in the file, unreferenced.
    const std::uint64_t directory = f.size();
    const std::uint64_t next = getField(f, d, d.next());
    f.resize(f.size() + d.countBytes() + d.entryBytes() * (d.count + 1) + d.fieldBytes());
    putCount(f, d, directory, d.count + 1);
    std::uint64_t out = directory + d.countBytes();
    bool inserted = false;
    auto putNew = [&] {
      put16(f, out, tag, d.big);
      put16(f, out + 2, type, d.big);
      putField(f, d, out + 4, length);
      putField(f, d, valueField(d, out), dataOffset);
      out += d.entryBytes();
      inserted = true;
    };
    for (std::uint64_t i = 0; i < d.count; ++i) {
      const std::uint64_t e = d.entry(i);
      if (!inserted && get16(f, e, d.big) > tag) putNew();
      std::memcpy(f.data() + out, f.data() + e, std::size_t(d.entryBytes()));
      out += d.entryBytes();
    }
    if (!inserted) putNew();
    putField(f, d, out, next);
    putField(f, d, d.headerOffsetAt(), directory);
  }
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
  putCount(f, d, d.offset, d.count - 1);
  // The entries behind it and the next-directory offset move up by one entry.
  std::memmove(f.data() + d.entry(index), f.data() + d.entry(index + 1),
               std::size_t(d.next() + d.fieldBytes() - d.entry(index + 1)));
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
    const std::uint64_t count = entryCount(f, d, e);
    if (count < length || count <= d.fieldBytes()) return noErr;
    const std::uint64_t offset = entryValue(f, d, e);
    if (offset > f.size() || count > f.size() - offset) return kTIFFStructureOutsideFileErr;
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
  // The file is read once and written once, every block changed in its one image: the
  // pictures' strips are carried as they are, and a large file is held once.
  void* block = buildIPTCDataFromRecord(context, iptc);
  const bool withXMP = xmp && *xmp;
  if (block || withXMP || (iptc && iptc->caption)) {
    const std::uint64_t added = (block ? std::uint64_t(getSizedBlockSize(block)) : 0) +
                                (withXMP ? std::uint64_t(GetHandleSize(xmp)) : 0) +
                                (iptc && iptc->caption ? std::uint64_t(getSizedBlockSize(iptc->caption)) : 0);
    std::vector<UInt8> f;
    result = readFileForRewrite(context, &file, added, 0, &f);
    // Whether the description mirrors the caption is judged on the file as it was.
    const std::vector<UInt8> description = result ? std::vector<UInt8>() : supersedingDescription(context, iptc, f);
    bool changed = false;
    const auto set = [&](const void* data, std::uint64_t length, UInt16 tag, UInt16 type) {
      if (!result) result = setTIFFTagDataInMemory(&f, data, length, tag, type, false);
      changed = changed || !result;
    };
    if (block) set(block, getSizedBlockSize(block), 33723, 1);
    if (withXMP) set(*xmp, std::uint64_t(GetHandleSize(xmp)), 700, 1);
    if (!description.empty()) set(description.data(), description.size(), 270, 2);
    if (!result && changed) result = writeFileAfterRewrite(context, &file, f, 0);
  }
  if (block) disposeSizedBlock(&block);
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
