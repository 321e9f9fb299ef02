#include "Backend/Formats/TIFFFiles/MultiPageTIFF.h"

#include "Backend/Utils/Files/ResourceForkMap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/TIFFFiles/TIFFWriter.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/ByteStreams.h"
#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {

namespace {

constexpr UInt64 kMaxTIFFLength = 0xFFFFFFFFull;

/// The whole data fork of a file; false (reported) when it cannot be opened or read.
bool readWholeFile(ODBContextManager* context, const FSRef* file, int alertMode, std::vector<UInt8>* out) {
  FSIORefNum fork = 0;
  OSErr err = openDataFork(file, fsRdPerm, &fork);
  SInt64 length = 0;
  if (err == noErr) err = FSGetForkSize(fork, &length);
  if (err == noErr && (length < 8 || UInt64(length) > kMaxTIFFLength)) err = paramErr;
  if (err == noErr) {
    out->resize(std::size_t(length));
    UInt32 got = 0;
    err = FSReadFork(fork, fsFromStart, 0, UInt32(length), out->data(), &got);
    if (err == noErr && got != UInt32(length)) err = ioErr;
  }
  if (fork) closeFork(fork);
  if (err != noErr) reportFileError(context, err, getNameStringOfFSRef(file), alertMode);
  return err == noErr;
}

/// Reads and writes numbers of one byte order inside a buffer, every access checked.
struct TIFFBytes {
  std::vector<UInt8>& b;
  bool le;
  bool fits(UInt64 at, UInt64 n) const { return at <= b.size() && n <= b.size() - at; }
  UInt32 u16(UInt64 at) const { return le ? UInt32(b[at] | b[at + 1] << 8) : UInt32(b[at] << 8 | b[at + 1]); }
  UInt32 u32(UInt64 at) const {
    return le ? UInt32(b[at]) | UInt32(b[at + 1]) << 8 | UInt32(b[at + 2]) << 16 | UInt32(b[at + 3]) << 24
              : UInt32(b[at]) << 24 | UInt32(b[at + 1]) << 16 | UInt32(b[at + 2]) << 8 | UInt32(b[at + 3]);
  }
  void put32(UInt64 at, UInt32 v) {
    SInt64 c = SInt64(at);
    writeLongWithByteOrder(b.data(), &c, long(v), le ? 1 : 0);
  }
};

/// As tiffElementSize, a sub-directory's offset (type 13) counted too.
UInt64 fieldTypeSize(UInt32 type) { return type == 13 ? 4 : type <= 0xFFFF ? tiffElementSize(UInt16(type)) : 0; }

/// Moves every offset of the directory at `at` (already at its new place in the buffer)
/// by `shift`: values longer than 4 bytes, the strip or tile table and its elements, and
/// the Exif and GPS directories that hang from it (once each). False when the directory
/// or an array it names lies outside the buffer, or its strip offsets are two-byte ones.
bool relocateDirectory(TIFFBytes& f, UInt64 at, UInt32 shift, bool followSubDirectories, std::set<UInt64>* seen) {
  if (!f.fits(at, 2) || !seen->insert(at).second) return false;
  const UInt64 n = f.u16(at);
  if (!f.fits(at + 2, 12 * n + 4)) return false;
  for (UInt64 i = 0; i < n; ++i) {
    const UInt64 e = at + 2 + 12 * i;
    const UInt32 tag = f.u16(e), type = f.u16(e + 2), count = f.u32(e + 4);
    const UInt64 bytes = UInt64(count) * fieldTypeSize(type);
    const UInt64 value = f.u32(e + 8);
    if ((tag == 273 || tag == 324) && type != 4) {
      // Offsets of two bytes cannot be moved past 64 KB: refused rather than left wrong.
      return false;
    } else if (tag == 273 || tag == 324) {
      if (count > 1) {
        if (!f.fits(UInt64(value) + shift, 4 * UInt64(count))) return false;
        for (UInt64 k = 0; k < count; ++k) {
          const UInt64 p = value + shift + 4 * k;
          f.put32(p, f.u32(p) + shift);
        }
      }
      f.put32(e + 8, UInt32(value + shift));
    } else if (followSubDirectories && (tag == 34665 || tag == 34853) && (type == 4 || type == 13) && count == 1) {
      f.put32(e + 8, UInt32(value + shift));
      if (!relocateDirectory(f, value + shift, shift, false, seen)) return false;
    } else if (bytes > 4) {
      if (!f.fits(value + shift, bytes)) return false;
      f.put32(e + 8, UInt32(value + shift));
    }
  }
  return true;
}

/// Deletes the file when it exists.
void removeIfPresent(const FSRef* file) {
  if (isFSRefValid(file)) deleteFSRef(file);
}

}  // namespace

namespace {

/// Calls visit(page, directory, entries) for each of the first pages' directories where
/// they lie; a chain that loops, leaves the file or claims more entries than a directory
/// can hold ends the walk.
void visitTIFFDirectories(const FSRef* file, SInt32 pages,
                          const std::function<void(std::size_t, const TIFFBytes&, UInt32)>& visit) {
  FSIORefNum fork = 0;
  if (pages <= 0 || openDataFork(file, fsRdPerm, &fork) != noErr) return;
  SInt64 length = 0;
  std::vector<UInt8> bytes(8);
  const auto readAt = [&](UInt64 at, std::size_t n) {
    if (at > UInt64(length) || n > UInt64(length) - at) return false;
    bytes.resize(n);
    UInt32 got = 0;
    return FSReadFork(fork, fsFromStart, SInt64(at), UInt32(n), bytes.data(), &got) == noErr && got == n;
  };
  if (FSGetForkSize(fork, &length) == noErr && readAt(0, 8) && (bytes[0] == 'I' || bytes[0] == 'M')) {
    const bool le = bytes[0] == 'I';
    TIFFBytes header{bytes, le};
    UInt64 at = header.u32(4);
    std::set<UInt64> seen;
    for (std::size_t page = 0; page < std::size_t(pages) && at != 0 && seen.insert(at).second; ++page) {
      if (!readAt(at, 2)) break;
      const UInt32 count = TIFFBytes{bytes, le}.u16(0);
      if (count == 0 || !readAt(at + 2, std::size_t(count) * 12 + 4)) break;
      TIFFBytes dir{bytes, le};
      visit(page, dir, count);
      at = dir.u32(std::size_t(count) * 12);
    }
  }
  closeFork(fork);
}

}  // namespace

std::vector<SInt64> tiffPageCompressionCodes(const FSRef* file, SInt32 pages) {
  std::vector<SInt64> codes(std::size_t(std::max<SInt32>(pages, 0)), 0);
  visitTIFFDirectories(file, pages, [&codes](std::size_t page, const TIFFBytes& dir, UInt32 count) {
    UInt32 compression = 1, predictor = 1;
    for (UInt32 e = 0; e < count; ++e) {
      const UInt32 tag = dir.u16(e * 12), type = dir.u16(e * 12 + 2);
      const UInt32 value = type == 3 ? dir.u16(e * 12 + 8) : dir.u32(e * 12 + 8);
      if (tag == 259) compression = value;
      if (tag == 317) predictor = value;
    }
    switch (compression) {
      case 1: codes[page] = 1; break;
      case 32773: codes[page] = 2; break;
      case 5: codes[page] = predictor == 2 ? 4 : 3; break;
      case 2: codes[page] = 5; break;
      case 4: codes[page] = 6; break;
      case 8:
      case 32946: codes[page] = predictor == 2 ? kTIFFCompressionDeflateWithPredictor : 7; break;
      default: codes[page] = 0;
    }
  });
  return codes;
}

std::vector<SInt64> tiffPageRowsPerStrip(const std::string& path) {
  std::vector<SInt64> rows;
  for (const std::vector<TIFFField>& fields : tiffPageFields(path, {257, 278})) {
    SInt64 length = 0, perStrip = 0;
    for (const TIFFField& field : fields) {
      if (field.count != 1 || (field.type != 3 && field.type != 4)) continue;
      UInt32 value = 0;  // the carried value is little-endian
      for (std::size_t k = field.value.size(); k-- > 0;) value = (value << 8) | field.value[k];
      (field.tag == 257 ? length : perStrip) = SInt64(value);
    }
    rows.push_back(perStrip > 0 && perStrip < length ? perStrip : 0);
  }
  return rows;
}

std::set<UInt32> tiffFirstPageTags(const FSRef* file) {
  std::set<UInt32> tags;
  visitTIFFDirectories(file, 1, [&tags](std::size_t, const TIFFBytes& dir, UInt32 count) {
    for (UInt32 e = 0; e < count; ++e) tags.insert(dir.u16(e * 12));
  });
  return tags;
}

UInt32 tiffElementSize(UInt16 type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
  }
}

namespace {

/// The parts a value element is turned by: rationals are two longs.
UInt32 tiffSwapUnit(UInt16 type) { return type == 5 || type == 10 ? 4 : tiffElementSize(type); }

/// Turns each element of the value between the file's order and little-endian.
void swapTIFFValue(std::vector<UInt8>& value, UInt16 type, bool littleEndian) {
  const UInt32 unit = tiffSwapUnit(type);
  if (littleEndian || unit <= 1) return;
  for (std::size_t at = 0; at + unit <= value.size(); at += unit) std::reverse(value.begin() + long(at), value.begin() + long(at + unit));
}

/// A whole file's bytes, up to a limit; none when it cannot be read whole.
std::optional<std::vector<UInt8>> readWholeFile(const std::string& path, std::uintmax_t limit) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > limit) return std::nullopt;
  const std::string head = readUserFileHead(path, std::size_t(size) + 1);
  if (head.size() != size) return std::nullopt;
  return std::vector<UInt8>(head.begin(), head.end());
}

/// The directory of the first page: its offset and entry count, checked to lie in the data.
bool firstTIFFDirectory(std::vector<UInt8>& bytes, bool* le, UInt32* at, UInt32* count) {
  if (bytes.size() < 8 || !(bytes[0] == 'I' || bytes[0] == 'M') || bytes[0] != bytes[1]) return false;
  *le = bytes[0] == 'I';
  TIFFBytes f{bytes, *le};
  if (f.u16(2) != 42) return false;
  *at = f.u32(4);
  if (!f.fits(*at, 2)) return false;
  *count = f.u16(*at);
  return *count > 0 && f.fits(*at + 2, UInt64(*count) * 12 + 4);
}

// The largest file whose fields are carried over: the file is read whole.
constexpr std::uintmax_t kLargestCarriedTIFF = std::uintmax_t(1) << 31;

}  // namespace

namespace {

/// The offsets of the file's directories in page order, each checked to lie in the data;
/// none when a directory cannot be read or the chain loops.
std::vector<UInt32> tiffDirectoryChain(std::vector<UInt8>& bytes, bool* le) {
  UInt32 at = 0, count = 0;
  if (!firstTIFFDirectory(bytes, le, &at, &count)) return {};
  TIFFBytes f{bytes, *le};
  std::vector<UInt32> chain;
  std::set<UInt32> seen;
  while (at != 0) {
    if (!seen.insert(at).second || !f.fits(at, 2)) return {};
    count = f.u16(at);
    if (count == 0 || !f.fits(UInt64(at) + 2, UInt64(count) * 12 + 4)) return {};
    chain.push_back(at);
    at = f.u32(UInt64(at) + 2 + UInt64(count) * 12);
  }
  return chain;
}

}  // namespace

std::vector<TIFFField> tiffPageFieldsOf(const FSRef* file, SInt32 page, const std::set<UInt16>& wanted) {
  std::vector<TIFFField> fields;
  FSIORefNum fork = 0;
  if (page < 0 || openDataFork(file, fsRdPerm, &fork) != noErr) return fields;
  SInt64 length = 0;
  std::vector<UInt8> bytes(8);
  const auto readAt = [&](UInt64 at, std::size_t n, std::vector<UInt8>* into) {
    if (at > UInt64(length) || n > UInt64(length) - at) return false;
    into->resize(n);
    UInt32 got = 0;
    return n == 0 || (FSReadFork(fork, fsFromStart, SInt64(at), UInt32(n), into->data(), &got) == noErr && got == n);
  };
  bool whole = false;
  if (FSGetForkSize(fork, &length) == noErr && readAt(0, 8, &bytes) && (bytes[0] == 'I' || bytes[0] == 'M') &&
      bytes[0] == bytes[1]) {
    const bool le = bytes[0] == 'I';
    UInt64 at = TIFFBytes{bytes, le}.u32(4);
    std::set<UInt64> seen;
    for (SInt32 p = 0; at != 0 && seen.insert(at).second; ++p) {
      if (!readAt(at, 2, &bytes)) break;
      const UInt32 count = TIFFBytes{bytes, le}.u16(0);
      if (count == 0 || !readAt(at + 2, std::size_t(count) * 12 + 4, &bytes)) break;
      const TIFFBytes dir{bytes, le};
      if (p < page) {
        at = dir.u32(std::size_t(count) * 12);
        continue;
      }
      whole = true;
      for (UInt32 i = 0; i < count && whole; ++i) {
        TIFFField field;
        field.tag = UInt16(dir.u16(i * 12));
        field.type = UInt16(dir.u16(i * 12 + 2));
        field.count = dir.u32(i * 12 + 4);
        const UInt64 size = UInt64(tiffElementSize(field.type)) * field.count;
        if (!wanted.count(field.tag) || size == 0) continue;
        // Only the values asked for are read, each where its entry says, within the file.
        if (size <= 4)
          field.value.assign(bytes.begin() + long(i * 12 + 8), bytes.begin() + long(i * 12 + 8 + size));
        else
          whole = size <= (UInt64(1) << 20) && readAt(dir.u32(i * 12 + 8), std::size_t(size), &field.value);
        swapTIFFValue(field.value, field.type, le);
        fields.push_back(std::move(field));
      }
      break;
    }
  }
  closeFork(fork);
  if (!whole) fields.clear();
  return fields;
}

std::vector<std::vector<TIFFField>> tiffPageFields(const std::string& path, const std::set<UInt16>& wanted) {
  std::vector<std::vector<TIFFField>> pages;
  std::optional<std::vector<UInt8>> bytes = readWholeFile(path, kLargestCarriedTIFF);
  bool le = true;
  if (!bytes) return pages;
  const std::vector<UInt32> chain = tiffDirectoryChain(*bytes, &le);
  TIFFBytes f{*bytes, le};
  for (const UInt32 at : chain) {
    std::vector<TIFFField> fields;
    const UInt32 count = f.u16(at);
    for (UInt32 i = 0; i < count; ++i) {
      const UInt64 e = UInt64(at) + 2 + UInt64(i) * 12;
      TIFFField field;
      field.tag = UInt16(f.u16(e));
      field.type = UInt16(f.u16(e + 2));
      field.count = f.u32(e + 4);
      const UInt64 size = UInt64(tiffElementSize(field.type)) * field.count;
      if (!wanted.count(field.tag) || size == 0) continue;
      const UInt64 from = size <= 4 ? e + 8 : f.u32(e + 8);
      if (!f.fits(from, size)) return {};
      field.value.assign(bytes->begin() + long(from), bytes->begin() + long(from + size));
      swapTIFFValue(field.value, field.type, le);
      fields.push_back(std::move(field));
    }
    pages.push_back(std::move(fields));
  }
  return pages;
}

std::vector<TIFFField> tiffFirstPageFields(const std::string& path, const std::set<UInt16>& wanted) {
  std::vector<std::vector<TIFFField>> pages = tiffPageFields(path, wanted);
  return pages.empty() ? std::vector<TIFFField>() : std::move(pages.front());
}

bool addTIFFPageFields(const std::string& path, const std::vector<std::vector<TIFFField>>& pages) {
  return setTIFFPageFields(path, pages, {}, {});
}

bool setTIFFPageFields(const std::string& path, const std::vector<std::vector<TIFFField>>& pages,
                       const std::set<UInt16>& owned, const std::map<UInt16, UInt32>& defaults) {
  if (pages.empty()) return false;
  std::optional<std::vector<UInt8>> bytes = readWholeFile(path, kLargestCarriedTIFF);
  bool le = true;
  if (!bytes) return false;
  const std::vector<UInt32> chain = tiffDirectoryChain(*bytes, &le);
  if (chain.size() != pages.size()) return false;  // the file's pages, one list each
  TIFFBytes f{*bytes, le};
  struct Entry {
    UInt16 tag;
    std::array<UInt8, 12> raw;
    std::vector<UInt8> value;  // a value of more than four bytes, placed anew
  };
  std::vector<std::vector<Entry>> directories;
  bool added = false;
  for (std::size_t page = 0; page < chain.size(); ++page) {
    const UInt32 at = chain[page];
    const UInt32 count = f.u16(at);
    std::vector<Entry> entries;
    std::set<UInt16> present, given;
    for (const TIFFField& field : pages[page]) given.insert(field.tag);
    for (UInt32 i = 0; i < count; ++i) {
      const UInt64 e = UInt64(at) + 2 + UInt64(i) * 12;
      Entry entry{UInt16(f.u16(e)), {}, {}};
      // An owned field is the page's own value or none; a field left at its default
      // value goes when the page had none.
      const auto standard = defaults.find(entry.tag);
      const UInt32 type = f.u16(e + 2);
      const bool isDefault = standard != defaults.end() && f.u32(e + 4) == 1 &&
                             (type == 3 ? f.u16(e + 8) : type == 4 ? f.u32(e + 8) : ~standard->second) ==
                                 standard->second;
      if (owned.count(entry.tag) || (isDefault && !given.count(entry.tag))) {
        added = true;
        continue;
      }
      std::copy(bytes->begin() + long(e), bytes->begin() + long(e + 12), entry.raw.begin());
      present.insert(entry.tag);
      entries.push_back(std::move(entry));
    }
    for (const TIFFField& field : pages[page]) {
      if (present.count(field.tag) || field.value.empty()) continue;
      std::vector<UInt8> value = field.value;
      swapTIFFValue(value, field.type, le);
      Entry entry{field.tag, {}, {}};
      std::vector<UInt8> head(12);
      TIFFBytes h{head, le};
      SInt64 c = 0;
      writeShortWithByteOrder(head.data(), &c, short(field.tag), le ? 1 : 0);
      writeShortWithByteOrder(head.data(), &c, short(field.type), le ? 1 : 0);
      h.put32(4, field.count);
      if (value.size() <= 4)
        std::copy(value.begin(), value.end(), head.begin() + 8);
      else
        entry.value = std::move(value);
      std::copy(head.begin(), head.end(), entry.raw.begin());
      present.insert(field.tag);
      entries.push_back(std::move(entry));
      added = true;
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    directories.push_back(std::move(entries));
  }
  if (!added) return false;
  // Every page's values, then its new directory, after the file's end on even offsets;
  // each new directory names the next one, so the header's one pointer switches all.
  std::vector<UInt8> tail;
  const UInt64 end = bytes->size();
  if (end % 2) tail.push_back(0);
  std::vector<UInt64> nextFields;  // where each directory's next-directory pointer lies in tail
  UInt64 first = 0;
  for (std::vector<Entry>& entries : directories) {
    for (Entry& entry : entries) {
      if (entry.value.empty()) continue;
      std::vector<UInt8> offset(4);
      TIFFBytes{offset, le}.put32(0, UInt32(end + tail.size()));
      std::copy(offset.begin(), offset.end(), entry.raw.begin() + 8);
      tail.insert(tail.end(), entry.value.begin(), entry.value.end());
      if ((end + tail.size()) % 2) tail.push_back(0);
    }
    const UInt64 directory = end + tail.size();
    if (directory + 2 + entries.size() * 12 + 4 > 0xFFFFFFFFull) return false;
    if (nextFields.empty())
      first = directory;
    else
      TIFFBytes{tail, le}.put32(nextFields.back(), UInt32(directory));
    std::vector<UInt8> number(2);
    SInt64 c = 0;
    writeShortWithByteOrder(number.data(), &c, short(entries.size()), le ? 1 : 0);
    tail.insert(tail.end(), number.begin(), number.end());
    for (const Entry& entry : entries) tail.insert(tail.end(), entry.raw.begin(), entry.raw.end());
    nextFields.push_back(tail.size());
    tail.insert(tail.end(), {0, 0, 0, 0});
  }
  std::vector<UInt8> pointer(4);
  TIFFBytes{pointer, le}.put32(0, UInt32(first));
  // Appended first and flushed: only then does the header name the new directories.
  const int fd = openUserFile(path, O_WRONLY);
  if (fd < 0) return false;
  const auto writeAll = [fd](const std::vector<UInt8>& data, off_t at) {
    std::size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done, at + off_t(done));
      if (n <= 0) return false;
      done += std::size_t(n);
    }
    return true;
  };
  bool ok = writeAll(tail, off_t(bytes->size())) && ::fsync(fd) == 0;
  if (ok) ok = writeAll(pointer, 4) && ::fsync(fd) == 0;
  if (!ok && ::ftruncate(fd, off_t(bytes->size())) != 0) ok = false;
  ::close(fd);
  return ok;
}

bool addTIFFFirstPageFields(const std::string& path, const std::vector<TIFFField>& fields) {
  return !fields.empty() && addTIFFPageFields(path, {fields});
}

namespace {

/// Each page is written with the compression it has in the file, unless the options
/// name one for the page being saved (none, the untouched default, names none; none the
/// user chose does): rewriting one edited page must not turn a compressed file into an
/// uncompressed one. The option is
/// set back when the job ends. A rewrite that keeps the pages' layout has each page
/// written with the rows a strip it has in the file too.
class TIFFPageCompressions {
 public:
  TIFFPageCompressions(ODUserDefaultsStore* options, const FSRef* file, SInt32 pages, SInt32 current)
      : options_(options), chosen_(options->integerForKey(kKey)), codes_(tiffPageCompressionCodes(file, pages)),
        current_(current), chosenRows_(options->integerForKey(kRowsKey)) {
    if (options->boolForKey("ODSaveTIFFKeepPageStrips")) rows_ = tiffPageRowsPerStrip(POSIXPathOfFSRef(file));
  }
  ~TIFFPageCompressions() {
    options_->setInteger(chosen_, kKey);
    options_->setInteger(chosenRows_, kRowsKey);
  }
  TIFFPageCompressions(const TIFFPageCompressions&) = delete;
  TIFFPageCompressions& operator=(const TIFFPageCompressions&) = delete;
  void use(SInt32 page) {
    SInt64 code = chosen_;
    const bool userChose =
        page == current_ && (chosen_ > 1 || (chosen_ == 1 && options_->boolForKey(kTIFFCompressionChosenKey)));
    if (!userChose && page >= 0 && std::size_t(page) < codes_.size() && codes_[std::size_t(page)] != 0)
      code = codes_[std::size_t(page)];
    options_->setInteger(code, kKey);
    if (page >= 0 && std::size_t(page) < rows_.size()) options_->setInteger(rows_[std::size_t(page)], kRowsKey);
  }

 private:
  static constexpr const char* kKey = "ODSaveTIFFCompression";
  static constexpr const char* kRowsKey = "ODSaveTIFFRowsPerStrip";
  ODUserDefaultsStore* options_;
  SInt64 chosen_;
  std::vector<SInt64> codes_;
  SInt32 current_;
  SInt64 chosenRows_;
  std::vector<SInt64> rows_;
};

}  // namespace

TIFFFirstPageOptions::TIFFFirstPageOptions(ODUserDefaultsStore* options) : options_(options) {
  for (std::size_t k = 0; k < 5; ++k) kept_[k] = options_->boolForKey(kTIFFFirstPageOnlyOptions[k]);
}

TIFFFirstPageOptions::~TIFFFirstPageOptions() { set(true); }

void TIFFFirstPageOptions::set(bool remembered) {
  for (std::size_t k = 0; k < 5; ++k) options_->setBool(remembered && kept_[k], kTIFFFirstPageOnlyOptions[k]);
}

std::string makeFreeTIFFWorkFileName(const FSRef* folder, const std::string& suffix) {
  for (;;) {
    const std::string name = "." + makeGloballyUniqueName(suffix);
    FSRef probe{};
    if (makeFSRefForNamedChild(folder, name, &probe) != noErr || !isFSRefValid(&probe)) return name;
  }
}

bool placeFinishedTIFFFile(ODBContextManager* context, const FSRef* written, const FSRef* folder,
                           const std::string& name, int alertMode, FSRef* target) {
  // The target need not exist yet.
  char path[4096];
  OSErr err = makeChildPath(folder, name, path, sizeof path);
  if (err == noErr) err = FSRefFromPOSIXPathUnchecked(path, target);
  if (err == noErr) err = FSPlaceWrittenFile(written, target);
  if (err != noErr) reportFileError(context, err, name, alertMode);
  return err == noErr;
}

bool appendTIFFPages(ODBContextManager* context, const FSRef* pageFile, const FSRef* mainFile, int alertMode,
                     bool deletePageFile) {
  // A symbolic link to the main file is written through, as every writer of a user's file
  // writes: the longer file takes the place of the one the link leads to.
  FSRef resolvedMain = *mainFile;
  SInt64 mainIsFolder = 0;
  if (resolveAliasOrSymlink(mainFile, &resolvedMain, &mainIsFolder, 1) == noErr && !mainIsFolder) mainFile = &resolvedMain;
  // One file under two names (the same name, or a hard link) would take its own pages
  // again, and a page file removed afterwards would be the file itself.
  struct stat pageStat {}, mainStat {};
  if (::stat(POSIXPathOfFSRef(pageFile).c_str(), &pageStat) == 0 &&
      ::stat(POSIXPathOfFSRef(mainFile).c_str(), &mainStat) == 0 && pageStat.st_dev == mainStat.st_dev &&
      pageStat.st_ino == mainStat.st_ino) {
    if (context)
      reportMessageByMode(*context, "The pages of \"" + getNameStringOfFSRef(pageFile) +
                                      "\" cannot be appended to the same file (\"" + getNameStringOfFSRef(mainFile) +
                                      "\").", SInt16(alertMode));
    return false;
  }
  std::vector<UInt8> out, page;
  if (!readWholeFile(context, mainFile, alertMode, &out)) return false;
  if (!readWholeFile(context, pageFile, alertMode, &page)) return false;
  // Only two TIFF files of 32-bit offsets: another format under a TIFF's name is named
  // as what it is, not taken for a TIFF of the other byte order.
  const auto classicTIFF = [](const std::vector<UInt8>& b) {
    return b.size() >= 8 && ((b[0] == 'I' && b[1] == 'I' && b[2] == 42 && b[3] == 0) ||
                             (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == 42));
  };
  for (const auto& [bytes, file] : {std::pair{&out, mainFile}, std::pair{&page, pageFile}})
    if (!classicTIFF(*bytes)) {
      if (context)
        reportMessageByMode(*context, "The file \"" + getNameStringOfFSRef(file) +
                                          "\" is not a TIFF file (its first bytes say so); no page was appended.",
                            SInt16(alertMode));
      return false;
    }
  if (out[0] != page[0] || out[1] != page[1]) {
    if (context)
      reportNumberedMessage(*context, 174, "", "", 0);
    return false;
  }
  const std::string mainName = getNameStringOfFSRef(mainFile);
  const bool le = out[0] != 'M';
  const UInt64 mainLength = out.size();
  const UInt64 p = mainLength + (mainLength % 2);
  TIFFBytes pageBytes{page, le};
  const UInt64 q = pageBytes.u32(4);
  if (p + page.size() - 8 > kMaxTIFFLength) {
    reportFileError(context, paramErr, mainName, alertMode);
    return false;
  }
  // A first directory outside the page file: the file is cut or damaged.
  if (q < 8 || q >= page.size()) {
    reportFileError(context, eofErr, getNameStringOfFSRef(pageFile), alertMode);
    return false;
  }
  const UInt32 shift = UInt32(p - 8);

  // The main file's last directory: a bounded walk that refuses loops and offsets
  // outside the file.
  TIFFBytes f{out, le};
  std::set<UInt64> visited;
  UInt64 directory = f.u32(4);
  UInt64 link = 0;
  for (;;) {
    if (directory < 8 || !f.fits(directory, 2) || !visited.insert(directory).second) break;
    const UInt64 n = f.u16(directory);
    if (!f.fits(directory + 2, 12 * n + 4)) break;
    const UInt64 nextAt = directory + 2 + 12 * n;
    const UInt64 next = f.u32(nextAt);
    if (next == 0) {
      link = nextAt;
      break;
    }
    directory = next;
  }
  if (link == 0) {
    reportFileError(context, eofErr, mainName, alertMode);
    return false;
  }

  out.resize(std::size_t(p), 0);
  out.insert(out.end(), page.begin() + 8, page.end());
  f.put32(link, UInt32(q + shift));
  // Every page of the page file moves, each directory's link to the next one with it.
  std::set<UInt64> seen;
  bool relocated = true;
  for (UInt64 at = q + shift; relocated;) {
    relocated = relocateDirectory(f, at, shift, true, &seen);
    if (!relocated) break;
    const UInt64 nextAt = at + 2 + 12 * UInt64(f.u16(at));
    const UInt64 next = f.u32(nextAt);
    if (next == 0) break;
    relocated = next >= 8 && next < page.size();
    if (relocated) f.put32(nextAt, UInt32(next + shift));
    at = next + shift;
  }
  if (!relocated) {
    reportFileError(context, eofErr, getNameStringOfFSRef(pageFile), alertMode);
    return false;
  }

  // The longer file takes the main file's place in one step.
  FSRef folder{};
  FSIORefNum fork = 0;
  if (getParentFSRef(mainFile, &folder) != noErr ||
      !createAndOpenSaveFile(context, mainName, kApplicationCreator, kTIFFDocumentFileType, &fork, false, &folder, alertMode))
    return false;
  if (!writeForkBytesReportingError(context, fork, UInt32(out.size()), out.data(), alertMode)) {
    FSAbandonFork(fork);
    return false;
  }
  const OSErr closed = FSCloseFork(fork);
  if (closed != noErr) {
    reportFileError(context, closed, mainName, alertMode);
    return false;
  }
  if (deletePageFile) deleteFSRef(pageFile);
  return true;
}

bool saveMultiPageDocumentAsTIFF(ODBContextManager* context, const std::string& name, SInt32 pageCount,
                                 FSRef* savedFile, const FSRef& sourceFile, const FSRef& folder,
                                 const TIFFPageOpener& openPage, const TIFFPageSaver& savePage) {
  if (pageCount <= 0 || !openPage || !savePage) return false;
  const std::string mainName = makeFreeTIFFWorkFileName(&folder, "pages.tif");
  FSRef mainFile{};
  std::shared_ptr<ODDocumentData> document;
  bool ok = true;
  for (SInt32 i = 0; i < pageCount && ok; ++i) {
    ok = openPage(sourceFile, i, pageCount, &document) && document;
    if (!ok) break;
    T_BildRecS* rec = document->bildPtr();
    rec->UniValid = 1;
    HFSNameFromUTF8(name, &rec->UniStr);
    rec->Format = kTIFFDocumentFileType;
    rec->Seiten = 0;
    if (i == 0) {
      ok = savePage(document.get(), mainName, folder, &mainFile);
      continue;
    }
    const std::string pageName = makeFreeTIFFWorkFileName(&folder, "page.tif");
    FSRef pageFile{};
    ok = savePage(document.get(), pageName, folder, &pageFile);
    if (ok) ok = appendTIFFPages(context, &pageFile, &mainFile, 1, true);
    if (!ok) removeIfPresent(&pageFile);
  }
  FSRef target{};
  if (ok) ok = placeFinishedTIFFFile(context, &mainFile, &folder, name, 1, &target);
  if (!ok) {
    removeIfPresent(&mainFile);
    return false;
  }
  if (savedFile) *savedFile = target;
  return true;
}

bool replaceTIFFPageInFile(ODBContextManager* context, ODDocumentData* document, CGContextRef image, SInt64 width,
                           SInt64 height, const std::string& name, double horizontalResolution,
                           double verticalResolution, const FSRef* folder, ODUserDefaultsStore* options,
                           int alertMode, ProgressReporter* progress, const TIFFPageOpener& openPage,
                           const FSRef* pagesFile) {
  if (!document || !options || !openPage) return false;
  const SInt32 current = document->bildPtr()->AktSeite;
  const SInt32 pages = document->bildPtr()->Seiten;
  if (pages <= 0 || current < 0 || current >= pages) return false;
  FSRef target{};
  if (makeFSRefForNamedChild(folder, name, &target) != noErr || !isFSRefValid(&target)) {
    reportFileError(context, fnfErr, name, alertMode);
    return false;
  }

  TIFFFirstPageOptions firstPage(options);
  firstPage.set(current == 0);
  TIFFPageCompressions compressions(options, pagesFile ? pagesFile : &target, pages, current);
  compressions.use(current);
  // The new page, and the file the pages are put together in (the new page itself when
  // it is the first one).
  const std::string newPageName = makeFreeTIFFWorkFileName(folder, "page.tif");
  const std::string mainName = current == 0 ? newPageName : makeFreeTIFFWorkFileName(folder, "pages.tif");
  FSRef newPage{}, mainFile{};
  bool ok = writeTIFFImage(context, document, image, width, height, newPageName, horizontalResolution,
                           verticalResolution, folder, options, alertMode, progress, &newPage, nullptr);
  if (current == 0) mainFile = newPage;

  std::shared_ptr<ODDocumentData> other;
  for (SInt32 i = 0; i < pages && ok; ++i) {
    FSRef pageFile = newPage;
    if (i != current) {
      firstPage.set(i == 0);
      compressions.use(i);
      ok = openPage(target, i, pages, &other) && other;
      if (!ok) break;
      T_BildRecS* rec = other->bildPtr();
      if (i == 0 && rec->IPTCPtr) {
        // The first page carries the saved document's rating, in its IPTC and its XMP.
        if (document->bildPtr()->IPTCPtr) rec->IPTCPtr->rating = document->bildPtr()->IPTCPtr->rating;
        storeIPTCRecordInXMP(reinterpret_cast<XMPMetaObject**>(&rec->XMPClassPtr), rec->IPTCPtr, &rec->XMPHdl);
      }
      CGContextRef pageImage = getCurrentImageContext(other.get());
      if (!pageImage) {
        ok = false;
        break;
      }
      const std::string pageName = i == 0 ? mainName : makeFreeTIFFWorkFileName(folder, "page.tif");
      ok = writeTIFFImage(context, other.get(), pageImage, SInt64(CGBitmapContextGetWidth(pageImage)),
                          SInt64(CGBitmapContextGetHeight(pageImage)), pageName, rec->Xdpi, rec->Ydpi, folder,
                          options, alertMode, nullptr, &pageFile, nullptr);
      if (i == 0) mainFile = pageFile;
    }
    if (ok && i > 0) ok = appendTIFFPages(context, &pageFile, &mainFile, alertMode, true);
    if (!ok && i != 0) removeIfPresent(&pageFile);
  }
  FSRef placed{};
  if (ok) ok = placeFinishedTIFFFile(context, &mainFile, folder, name, alertMode, &placed);
  if (!ok) {
    removeIfPresent(&mainFile);
    removeIfPresent(&newPage);
  }
  return ok;
}

}  // namespace od
