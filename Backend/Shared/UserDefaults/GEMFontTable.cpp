/*
 * Moves the GEM font table between three forms: the record's 16-bit entries, the 512 bytes of a
 * table file, and family names in the preferences. Reading collects the bytes in a local buffer
 * and decodes them into the record only when no step has failed. Writing encodes the whole table
 * and passes it to the save-file routines, whose close is the last step that can fail. The
 * reference functions share one name list in the preferences, where a name's position decides its
 * reference.
 */
#include "Backend/Shared/UserDefaults/GEMFontTable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Drawing/FontFamilies.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/SaveFiles.h"

namespace od {
namespace {

// Room for the names behind the references the 16-bit entries can hold.
constexpr std::size_t kGEMFamilyNamesCapacity = std::size_t(32767 - kGEMFamilyTableReferenceBase) + 1;

// An errno without a case of its own becomes -36, so a failed call can't turn into 0, which the
// callers take as success.
OSErr gemTableErrorOfErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return -43;
    case EACCES:
    case EPERM: return -5000;
    case EROFS: return -61;
    case ENOSPC: return -34;
    default: return -36;
  }
}

void reportGEMTableError(ODBContextManager* context, OSErr error, const std::string& path, int reportMode) {
  fileServices().reportMessage(context, gemFontTableErrorMessage(error, std::filesystem::path(path).filename().string()),
                               reportMode);
}

}  // namespace

// The file name goes in last, so a name that itself contains "%ld" or "%@" is shown unchanged.
std::string gemFontTableErrorMessage(OSErr error, const std::string& fileName) {
  std::string text = "The system error %ld occured while processing file %@.";
  text.replace(text.find("%ld"), 3, std::to_string(error));
  text.replace(text.find("%@"), 2, fileName);
  return text;
}

// The value alone selects the source: 20 is looked up as a classic number, while 1026 is index 2
// of the name list (1026 - 1024). Only the second kind needs the preferences.
std::string gemFontFamilyForReference(std::int32_t reference, const ODUserDefaultsStore* defaults) {
  if (reference <= 0) return {};
  if (reference < kGEMFamilyTableReferenceBase) return fontFamilyNameForNumber(std::uint32_t(reference));
  if (!defaults) return {};
  // Kept in a local because the list and name pointers obtained from it are used until the return.
  const PropertyValue names = defaults->objectForKey(kGEMFontFamiliesKey);
  const PropertyValue::Array* list = names.asArray();
  const std::size_t index = std::size_t(reference - kGEMFamilyTableReferenceBase);
  if (!list || index >= list->size()) return {};
  const std::string* name = (*list)[index].asString();
  // A list element that isn't a string still occupies its index but names no family.
  return name ? *name : std::string();
}

std::int16_t gemFontReferenceForFamily(const std::string& family, ODUserDefaultsStore* defaults) {
  if (family.empty() || !defaults) return 0;
  ODUserDefaultsStore& store = *defaults;
  const PropertyValue names = store.objectForKey(kGEMFontFamiliesKey);
  // A value of another kind than a list holds no names: it is replaced by a list.
  PropertyValue::Array list = names.asArray() ? *names.asArray() : PropertyValue::Array{};
  // The capacity is 31744 names: index 31743 gives 32767, the largest value a signed 16-bit entry
  // can hold. Elements beyond that have no reference and aren't searched.
  const std::size_t usable = std::min(list.size(), kGEMFamilyNamesCapacity);
  for (std::size_t i = 0; i < usable; ++i)
    if (const std::string* name = list[i].asString(); name && *name == family)
      return std::int16_t(kGEMFamilyTableReferenceBase + std::int32_t(i));
  if (list.size() >= kGEMFamilyNamesCapacity) return 0;
  list.push_back(PropertyValue(family));
  store.setObject(PropertyValue(std::move(list)), kGEMFontFamiliesKey);
  // Here `usable` is the list's length before the append, hence the new name's index: with two
  // names present the result is 1026. The list itself has been moved from by now.
  return std::int16_t(kGEMFamilyTableReferenceBase + std::int32_t(usable));
}

// Each byte is merged into its half of the entry, which is what lets an odd length work: 511 bytes
// replace the low half of entry 255 and keep its high half.
void decodeGEMFontTable(const std::uint8_t* bytes, std::size_t length, SInt16* table) {
  if (!table || !bytes) return;
  length = std::min(length, kGEMFontTableBytes);
  for (std::size_t at = 0; at < length; ++at) {
    std::uint16_t entry = std::uint16_t(table[at / 2]);
    if (at % 2 == 0)
      entry = std::uint16_t((entry & 0xFF00u) | bytes[at]);
    else
      entry = std::uint16_t((entry & 0x00FFu) | (std::uint16_t(bytes[at]) << 8));
    table[at / 2] = SInt16(entry);
  }
}

// Shifting rather than copying memory gives the same file whatever the host's byte order: -3000 is
// 0xF448 and is stored as 0x48, 0xF4. The pointer must lead to 256 entries.
std::vector<std::uint8_t> encodeGEMFontTable(const SInt16* table) {
  std::vector<std::uint8_t> bytes(kGEMFontTableBytes);
  for (std::size_t i = 0; i < kGEMFontTableEntries; ++i) {
    const std::uint16_t entry = std::uint16_t(table[i]);
    bytes[2 * i] = std::uint8_t(entry & 0xFF);
    bytes[2 * i + 1] = std::uint8_t(entry >> 8);
  }
  return bytes;
}

OSErr readGEMFontTableFile(ODBContextManager* context, T_ParameterRec* record, const std::string& path,
                           int reportMode) {
  // Bad arguments are answered without a report; the failures further down are reported as well.
  if (!record || path.empty()) return -50;
  // Only a plain file is read, and no more of it than the table holds: a device or a
  // pipe chosen in the panel never blocks the window.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const OSErr error = gemTableErrorOfErrno(errno);
    reportGEMTableError(context, error, path, reportMode);
    return error;
  }
  struct stat info {};
  OSErr error = 0;
  std::uint8_t bytes[kGEMFontTableBytes];
  std::size_t got = 0;
  // The check is made on the open descriptor, so it concerns the same file that is read below.
  if (::fstat(fd, &info) != 0) {
    error = gemTableErrorOfErrno(errno);
  } else if (!S_ISREG(info.st_mode)) {
    error = -50;
  } else {
    // One read may deliver less than was asked for, so the loop runs until the buffer is full or
    // the file ends. An interrupted call is simply repeated.
    while (got < sizeof bytes) {
      const ssize_t n = ::read(fd, bytes + got, sizeof bytes - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = gemTableErrorOfErrno(errno);
        break;
      }
      if (n == 0) break;
      got += std::size_t(n);
    }
  }
  ::close(fd);
  if (error) {
    reportGEMTableError(context, error, path, reportMode);
    return error;
  }
  // Only the first `got` bytes of the buffer were filled, so the count limits what reaches the
  // record. An empty file changes nothing and still succeeds.
  decodeGEMFontTable(bytes, got, record->fontTransferGEM);
  return 0;
}

OSErr writeGEMFontTableFile(ODBContextManager* context, const T_ParameterRec* record, const std::string& path,
                            int reportMode) {
  if (!record || path.empty()) return -50;
  const std::filesystem::path target(path);
  const std::string name = target.filename().string();
  FSRef folder;
  // A bare file name has no parent path and is saved in the current folder.
  const std::string parent = target.parent_path().empty() ? std::string(".") : target.parent_path().string();
  if (OSErr e = FSPathMakeRef(reinterpret_cast<const UInt8*>(parent.c_str()), &folder, nullptr)) {
    reportGEMTableError(context, e, path, reportMode);
    return e;
  }
  FSIORefNum fork = 0;
  if (!createAndOpenSaveFile(context, name, kGEMFontTableFileCreator, kGEMFontTableFileType, &fork, false, &folder,
                             reportMode))
    return -36;
  const std::vector<std::uint8_t> bytes = encodeGEMFontTable(record->fontTransferGEM);
  // After a failed write the fork is abandoned, not closed, because closing is what completes the
  // save.
  if (!writeForkBytesReportingError(context, fork, UInt32(bytes.size()), bytes.data(), reportMode)) {
    FSAbandonFork(fork);
    return -36;
  }
  // Closing can still fail, so success is answered only after it.
  if (OSErr e = FSCloseFork(fork)) {
    reportGEMTableError(context, e, path, reportMode);
    return e;
  }
  return 0;
}

}  // namespace od
