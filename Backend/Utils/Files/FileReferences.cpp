/*
 * Wraps the Carbon File Manager for the rest of the program: an FSRef goes in, and an OSErr, a
 * plain value or a UTF-8 string comes out. Names travel as UTF-8 std::string and are turned into
 * HFSUniStr255 just before a File Manager call; Pascal strings go through one decoder and one
 * encoder with fallback encodings. Finder flags can be changed in two ways: changeFinderFlags also
 * touches the parent folder's date, while changeFlagsLight touches no date. The state kept here is
 * the list of document package tests, guarded by its mutex, which the package checks consult.
 */
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileEditLock.h"

#include "Platform/CarbonCore/PathKinds.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>
#include <ctime>

#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODDateExtension.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/CarbonCore/Processes.h"

namespace od {
namespace {

// Seconds from 1 January 1904, where Mac dates start, to 1 January 1970: 24107 days of 86400
// seconds. Subtract it to go from Mac to Unix time and add it to go back.
constexpr std::int64_t kSeconds1904To1970 = 2082844800LL;

// Reads only the fields named in the bitmap; the other fields of info must not be relied on
// afterwards. The bitmap kFSCatInfoNone with a null info makes it a pure existence check, as
// isFSRefValidWithError uses it.
OSErr catalog(const FSRef* ref, FSCatalogInfoBitmap which, FSCatalogInfo* info) {
  return FSGetCatalogInfo(ref, which, info, nullptr, nullptr, nullptr);
}

// Writes the Finder information alone: the bitmap keeps the zeroed remainder of info from reaching
// the item's dates, flags or permissions.
OSErr writeFinderInfoQuietly(const FSRef* ref, const FileInfo& fi) {
  FSCatalogInfo info{};
  info.finderInfo = fi;
  return FSSetCatalogInfo(ref, kFSCatInfoFinderInfo, &info);
}

// Answers noErr whatever happens, because the item's own change has already succeeded when this
// runs. A parent that cannot be found, or comes back as a null reference, is left alone.
OSErr touchParent(const FSRef* ref) {
  FSRef parent;
  if (getParentFSRef(ref, &parent) == noErr && !FSRefIsNull(&parent)) touchModificationDate(&parent);
  return noErr;
}

/// Light-family change: read, change, write back, no date touched. The answer is the
/// write's (noErr where the flags were unreadable or already so).
OSErr changeFlagsLight(const FSRef* ref, UInt16 set, UInt16 clear) {
  FileInfo fi;
  if (getFSRefFinderInfo(ref, &fi) != noErr) return noErr;
  // Clearing is applied after setting, so a bit present in both masks ends up cleared.
  UInt16 flags = UInt16((fi.finderFlags | set) & ~clear);
  // With nothing to change there is no write at all, so asking for a flag that is already set
  // leaves the disk alone.
  if (flags == fi.finderFlags) return noErr;
  fi.finderFlags = flags;
  return writeFinderInfoQuietly(ref, fi);
}

// An unreadable item counts as not having the flag, so false does not prove that the item exists.
bool hasFlag(const FSRef* ref, UInt16 flag) {
  FileInfo fi;
  return getFSRefFinderInfo(ref, &fi) == noErr && (fi.finderFlags & flag);
}

// Joins the 16 high and 32 low bits into one count of seconds since 1904 and drops the fraction.
// High 1 and low 5 give 4294967301.
std::uint64_t utcSeconds(const UTCDateTime& d) { return (std::uint64_t(d.highSeconds) << 32) | d.lowSeconds; }

// Shared by the data and resource fork readers. On success the caller owns *block and releases it
// with freeSizedBlock; on failure past the argument check *block stays null and *length 0. The
// length reported is what was read, which may be less than the size first asked for.
OSErr readForkWhole(const FSRef* ref, bool resource, void** block, UInt32* length, std::uint64_t maximum) {
  if (!block || !length) return paramErr;
  *block = nullptr;
  *length = 0;
  FSIORefNum fork;
  OSErr e = resource ? openResourceForkRaw(ref, fsRdPerm, &fork) : openDataFork(ref, fsRdPerm, &fork);
  if (e) return e;
  SInt64 size = 0;
  e = FSGetForkSize(fork, &size);
  if (!e) {
    std::uint64_t want = std::min<std::uint64_t>(std::uint64_t(size), maximum);
    // The length travels as 32 bits: a larger fork cannot be handed over whole.
    void* b = want > 0xFFFFFFFFu ? nullptr : allocateSizedBlock(want);
    if (!b) {
      e = memFullErr;
    } else {
      UInt32 got = 0;
      e = FSReadFork(fork, fsFromStart, 0, UInt32(want), b, &got);
      // End of file only means that the fork held fewer bytes than requested, for instance because
      // it shrank after its size was taken; got already holds the true count.
      if (e == eofErr) e = noErr;
      if (e) {
        // The block is released here because *block has not been set yet, so the caller could not
        // free it.
        freeSizedBlock(&b);
      } else {
        *block = b;
        *length = got;
      }
    }
  }
  FSCloseFork(fork);
  return e;
}

/// The text of a Pascal string in an encoding; none when it is not valid there.
std::optional<std::string> decodeBytes(const UInt8* bytes, std::size_t length, CFStringEncoding encoding) {
  std::string_view raw(reinterpret_cast<const char*>(bytes), length);
  switch (encoding) {
    case kCFStringEncodingUTF8:
      // Invalid UTF-8 is refused rather than repaired, which lets makeFSRefFromDirIDAndName fall
      // back to another encoding.
      if (!isValidUTF8(raw)) return std::nullopt;
      return std::string(raw);
    case kCFStringEncodingMacRoman: return macRomanToUTF8(raw);
    case kCFStringEncodingASCII:
      for (unsigned char c : raw)
        if (c >= 0x80) return std::nullopt;
      return std::string(raw);
    case kCFStringEncodingISOLatin1: {
      std::string out;
      for (unsigned char c : raw) {
        if (c < 0x80) {
          out += char(c);
        } else {
          // Latin-1 bytes from 0x80 up become two UTF-8 bytes: 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80
          // | 0x29 = 0xA9.
          out += char(0xC0 | (c >> 6));
          out += char(0x80 | (c & 0x3F));
        }
      }
      return out;
    }
    default: return std::nullopt;
  }
}

/// The text's bytes in an encoding; false when a character has no form there.
bool encodeText(const std::string& text, CFStringEncoding encoding, std::string* out) {
  switch (encoding) {
    case kCFStringEncodingUTF8:
      if (!isValidUTF8(text)) return false;
      *out = text;
      return true;
    case kCFStringEncodingMacRoman: return utf8ToMacRoman(text, out);
    case kCFStringEncodingASCII:
      for (unsigned char c : text)
        if (c >= 0x80) return false;
      *out = text;
      return true;
    case kCFStringEncodingISOLatin1: {
      HFSUniStr255 units;
      std::string result;
      // Latin-1 is the first 256 code points.
      for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 1;
        unsigned char c = UInt8(text[i]);
        if (c >= 0x80) {
          // The lead byte tells the length of the sequence: 0xC3 >> 5 is 6, so two bytes; 0xE2 >>
          // 4 is 14, so three; other lead bytes are taken as four.
          n = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
          HFSNameFromUTF8(std::string_view(text).substr(i, n), &units);
          // A character that takes two UTF-16 units, or one unit above 0xFF, has no Latin-1 form,
          // so the whole conversion fails and *out stays as it was.
          if (units.length != 1 || units.unicode[0] > 0xFF) return false;
          result += char(units.unicode[0]);
        } else {
          result += char(c);
        }
        i += n;
      }
      *out = result;
      return true;
    }
    default: return false;
  }
}

/// One attempt of the Pascal conversion: the whole text in at most 254 bytes.
bool pascalInEncoding(const std::string& text, CFStringEncoding encoding, StringPtr out) {
  std::string bytes;
  // On this failure out is not touched, so a caller that needs an empty string must set the length
  // byte itself.
  if (!encodeText(text, encoding, &bytes) || bytes.size() > 254) return false;
  out[0] = UInt8(bytes.size());
  std::memcpy(out + 1, bytes.data(), bytes.size());
  // Empty text writes a zero length yet reports false. The callers then try their other encodings
  // and end with the same empty string.
  return !bytes.empty();
}

// Length of the text up to the first zero unit, at most count; null units give 0.
std::size_t unitsBeforeZero(const UniChar* units, std::size_t count) {
  std::size_t n = 0;
  while (units && n < count && units[n] != 0) ++n;
  return n;
}

// Looks a volume up by its reference number; the index 0 tells the File Manager to use that number
// instead of counting through the mounted volumes.
OSErr volumeInfo(FSVolumeRefNum volume, FSVolumeInfoBitmap which, FSVolumeInfo* info, HFSUniStr255* name) {
  return FSGetVolumeInfo(volume, 0, nullptr, which, info, name, nullptr);
}

// stat follows symbolic links, so a "Contents" that links to a folder counts as well.
bool bundleHasContents(const std::string& path) {
  struct stat st;
  return stat((path + "/Contents").c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The size test comes first because s.size() - n is unsigned and would wrap round for a string
// shorter than the suffix. The comparison is case-sensitive: "X.APP" does not end with ".app".
bool endsWith(const std::string& s, const char* suffix) {
  std::size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

}  // namespace

// ---- Dates ---------------------------------------------------------------------

UInt32 localSecondsFromUTCDateTime(const UTCDateTime& utc) {
  std::int64_t s = std::int64_t(utcSeconds(utc));
  // A zero date stands for "no date" and stays 0 instead of being shifted by the time zone.
  if (s == 0) return 0;
  double local = timeIntervalSince1904(Date(std::chrono::duration<double>(double(s - kSeconds1904To1970))));
  // Clamped to what 32 bits can hold: dates before 1904 become 0 and those past the range become
  // 0xFFFFFFFF, since converting an out-of-range double to an integer is undefined.
  return local < 0 ? 0 : local > double(0xFFFFFFFFLL) ? 0xFFFFFFFFu : UInt32(local);
}

// The reverse of localSecondsFromUTCDateTime. The fraction is always 0, and a moment at or before
// the start of 1904 in UTC gives an all-zero date.
UTCDateTime utcDateTimeFromLocalSeconds(UInt32 seconds) {
  Date d = dateWithTimeIntervalSince1904(double(seconds));
  // Floor rather than a plain cast, because dates before 1970 are negative here and a cast would
  // round them up towards zero.
  std::int64_t s = std::int64_t(std::floor(d.time_since_epoch().count())) + kSeconds1904To1970;
  UTCDateTime result{};
  if (s > 0) {
    result.highSeconds = UInt16(std::uint64_t(s) >> 32);
    result.lowSeconds = UInt32(std::uint64_t(s));
  }
  return result;
}

// ---- References, names and paths ----------------------------------------------

void clearFSRef(FSRef* ref) {
  if (ref) std::memset(ref, 0, sizeof *ref);
}

// The child has to exist for this to succeed. out is cleared first, so a failed lookup does not
// leave an earlier reference in it.
OSErr makeFSRefForNamedChild(const FSRef* folder, const std::string& name, FSRef* out) {
  if (!out) return paramErr;
  clearFSRef(out);
  HFSUniStr255 n;
  HFSNameFromUTF8(name, &n);
  return FSMakeFSRefUnicode(folder, n.length, n.unicode, kTextEncodingUnknown, out);
}

OSErr makeFSRefFromHFSUniStr(const FSRef* folder, const HFSUniStr255* name, FSRef* out) {
  if (!out || !name) return paramErr;
  clearFSRef(out);
  return FSMakeFSRefUnicode(folder, name->length, name->unicode, kTextEncodingUnknown, out);
}

// Replaces ref by the item of that name in the same folder. Failure is reported only through ref
// itself, which is then cleared, so callers check it with FSRefIsNull or isFSRefValid.
void makeSiblingFSRef(FSRef* ref, const std::string& name) {
  if (!ref || FSRefIsNull(ref)) return;
  FSRef parent, sibling;
  if (getParentFSRef(ref, &parent) != noErr || makeFSRefForNamedChild(&parent, name, &sibling) != noErr)
    clearFSRef(ref);
  else
    *ref = sibling;
}

// Asks the catalogue for no fields, so the call does nothing but find out whether the item can
// still be reached. A null ref is reported as paramErr.
bool isFSRefValidWithError(const FSRef* ref, OSErr* error) {
  OSErr e = ref ? catalog(ref, kFSCatInfoNone, nullptr) : OSErr(paramErr);
  if (error) *error = e;
  return e == noErr;
}

bool isFSRefValid(const FSRef* ref) { return isFSRefValidWithError(ref, nullptr); }

bool isSameFSRef(const FSRef* a, const FSRef* b) { return FSCompareFSRefs(a, b) == noErr; }

OSErr getParentFSRef(const FSRef* ref, FSRef* parent) {
  if (!parent) return paramErr;
  return FSGetCatalogInfo(ref, kFSCatInfoNodeID, nullptr, nullptr, nullptr, parent);
}

OSErr getFSRefHFSName(const FSRef* ref, HFSUniStr255* name) {
  if (!name) return paramErr;
  return FSGetCatalogInfo(ref, kFSCatInfoNone, nullptr, name, nullptr, nullptr);
}

// An empty string means that the name could not be read.
std::string getNameStringOfFSRef(const FSRef* ref) {
  HFSUniStr255 n;
  if (!ref || getFSRefHFSName(ref, &n) != noErr) return {};
  return createCFStringFromHFSUniStr(&n);
}

std::string copyFSRefNameString(const FSRef* ref) { return getNameStringOfFSRef(ref); }

// With replace set, an item that already has the new name is deleted and the rename tried once
// more. ref follows the renamed item on success and keeps its old value on failure.
OSErr renameFSRef(FSRef* ref, const HFSUniStr255* name, bool replace) {
  if (!ref || !name) return paramErr;
  FSRef renamed;
  OSErr e = FSRenameUnicode(ref, name->length, name->unicode, kTextEncodingUnknown, &renamed);
  if (e == dupFNErr && replace) {
    HFSUniStr255 current;
    // The item already bears exactly this name. Returning here keeps the delete below from
    // removing the very item that is to be renamed.
    if (getFSRefHFSName(ref, &current) == noErr && isSameHFSName(&current, name)) return noErr;
    FSRef parent, other;
    if (getParentFSRef(ref, &parent) == noErr && makeFSRefFromHFSUniStr(&parent, name, &other) == noErr)
      FSDeleteObject(&other);
    // The outcome of the delete is not looked at; the answer of this second attempt is what the
    // caller gets.
    e = FSRenameUnicode(ref, name->length, name->unicode, kTextEncodingUnknown, &renamed);
  }
  if (!e) *ref = renamed;
  return e;
}

OSErr renameFileWithName(const FSRef* ref, const std::string& name, FSRef* out) {
  HFSUniStr255 n;
  HFSNameFromUTF8(name, &n);
  return FSRenameUnicode(ref, n.length, n.unicode, 2, out);
}

std::string getURLPathOfFSRef(const FSRef* ref) { return POSIXPathOfFSRef(ref); }

// The caller's buffer must have room for 2048 bytes, since no size is passed and a path of that
// length, with its ending zero, is copied whole. When no path can be made the buffer keeps its old
// content.
void writePOSIXPathOfFSRef(const FSRef* ref, char* buffer) {
  if (!buffer) return;
  UInt8 tmp[2048];
  if (FSRefMakePath(ref, tmp, 2048) == noErr) std::memcpy(buffer, tmp, std::strlen(reinterpret_cast<char*>(tmp)) + 1);
}

// Builds the path as text without asking whether the child exists, so it also serves for items yet
// to be created.
OSErr makeChildPath(const FSRef* folder, const std::string& name, char* buffer, std::size_t length) {
  if (!buffer || length == 0) return paramErr;
  std::string p = POSIXPathOfFSRef(folder);
  if (p.empty()) return errFSBadFSRef;
  // The root folder's path already ends in a slash; adding another would give "//name".
  if (p.back() != '/') p += '/';
  p += name;
  // The ending zero needs room too: "/Volumes/Data/a" has 15 characters and fits only from a
  // length of 16 up. A path that is too long is refused, not shortened.
  if (p.size() + 1 > length) return buffersTooSmall;
  std::memcpy(buffer, p.c_str(), p.size() + 1);
  return noErr;
}

// Cuts in place at the last slash: "/a/b" becomes "/a", while "/a" and "a" both become empty.
void cutLastPathComponent(char* path) {
  if (!path) return;
  char* slash = std::strrchr(path, '/');
  if (slash)
    *slash = 0;
  else
    path[0] = 0;
}

// ---- Catalogue and Finder information -----------------------------------------

FSVolumeRefNum getFSRefVolumeRefNum(const FSRef* ref) {
  FSCatalogInfo i;
  // 0 stands for failure here and in the two ID functions below; use queryFSRefVolume where the
  // error matters.
  return catalog(ref, kFSCatInfoVolume, &i) ? 0 : i.volume;
}

UInt32 getFSRefParentDirID(const FSRef* ref) {
  FSCatalogInfo i;
  return catalog(ref, kFSCatInfoParentDirID, &i) ? 0 : i.parentDirID;
}

UInt32 getFSRefNodeID(const FSRef* ref) {
  FSCatalogInfo i;
  return catalog(ref, kFSCatInfoNodeID, &i) ? 0 : i.nodeID;
}

OSErr getFSRefNodeIDAndKind(const FSRef* ref, UInt32* nodeID, bool* isFolder) {
  // Only the fields that the caller wants are asked for. With both pointers null the call still
  // tells whether the item exists.
  FSCatalogInfoBitmap which = (nodeID ? FSCatalogInfoBitmap(kFSCatInfoNodeID) : 0u) | (isFolder ? FSCatalogInfoBitmap(kFSCatInfoNodeFlags) : 0u);
  FSCatalogInfo i;
  OSErr e = catalog(ref, which, &i);
  if (!e) {
    if (nodeID) *nodeID = i.nodeID;
    if (isFolder) *isFolder = i.nodeFlags & kFSNodeIsDirectoryMask;
  }
  return e;
}

// False covers both a file and an item that cannot be read.
bool isFSRefFolder(const FSRef* ref) {
  FSCatalogInfo i;
  return catalog(ref, kFSCatInfoNodeFlags, &i) == noErr && (i.nodeFlags & kFSNodeIsDirectoryMask);
}

bool isFSRefLocked(const FSRef* ref) {
  FSCatalogInfo i;
  return catalog(ref, kFSCatInfoNodeFlags, &i) == noErr && (i.nodeFlags & kFSNodeLockedMask);
}

bool isAliasFile(const FSRef* ref) { return hasFlag(ref, kIsAlias); }

// Tests the item's lock and then whether its volume is mounted read-only. Access permissions are
// not looked at, and if the volume cannot be examined the answer is noErr, so a later write can
// still fail.
OSErr checkFSRefWritable(const FSRef* ref) {
  if (isFSRefLocked(ref)) return fLckdErr;
  struct statvfs vs;
  std::string path = POSIXPathOfFSRef(ref);
  if (!path.empty() && statvfs(path.c_str(), &vs) == 0 && (vs.f_flag & ST_RDONLY)) return wPrErr;
  return noErr;
}

OSErr getFSRefFinderInfo(const FSRef* ref, FileInfo* info) {
  if (!info) return paramErr;
  FSCatalogInfo i;
  OSErr e = catalog(ref, kFSCatInfoFinderInfo, &i);
  if (!e) *info = i.finderInfo;
  return e;
}

OSErr setFSRefFinderInfo(const FSRef* ref, const FileInfo* info) {
  if (!info) return paramErr;
  return writeFinderInfoQuietly(ref, *info);
}

// Any of the three outputs may be null, and none is written on failure. ext must have room for 16
// bytes.
OSErr getFSRefFinderInfoAll(const FSRef* ref, FileInfo* info, UInt8* ext, bool* isFolder) {
  FSCatalogInfo i;
  OSErr e = catalog(ref, kFSCatInfoFinderInfo | kFSCatInfoFinderXInfo | kFSCatInfoNodeFlags, &i);
  if (e) return e;
  if (info) *info = i.finderInfo;
  if (ext) std::memcpy(ext, i.extFinderInfo, 16);
  if (isFolder) *isFolder = i.nodeFlags & kFSNodeIsDirectoryMask;
  return noErr;
}

// A null info or ext leaves that half of the Finder information on disk unchanged, because its bit
// stays out of the bitmap.
OSErr setFSRefFinderInfoAll(const FSRef* ref, const FileInfo* info, const UInt8* ext) {
  FSCatalogInfo i{};
  FSCatalogInfoBitmap which = 0;
  if (info) {
    i.finderInfo = *info;
    which |= kFSCatInfoFinderInfo;
  }
  if (ext) {
    std::memcpy(i.extFinderInfo, ext, 16);
    which |= kFSCatInfoFinderXInfo;
  }
  return FSSetCatalogInfo(ref, which, &i);
}

OSErr notifyFinderOfChange(const FSRef* ref) {
  // The folder that lists the item is announced to this process's folder watching; no
  // Finder runs here to receive its update event.
  FSRef parent;
  if (ref && getParentFSRef(ref, &parent) == noErr) FNNotify(&parent, kFNDirectoryModifiedMessage, 0);
  // The answer is the same whether or not the folder was announced, so it says nothing about the
  // item.
  return procNotFound;
}

// The creator comes before the type in the arguments. A zero code keeps the present value, so 0
// cannot be used to erase one. Folders are refused with notAFileErr.
OSErr changeFileTypeAndCreator(const FSRef* ref, OSType creator, OSType type) {
  FSCatalogInfo i;
  OSErr e = catalog(ref, kFSCatInfoFinderInfo | kFSCatInfoNodeFlags, &i);
  if (e) return e;
  if (i.nodeFlags & kFSNodeIsDirectoryMask) return notAFileErr;
  if (creator) i.finderInfo.fileCreator = creator;
  if (type) i.finderInfo.fileType = type;
  e = FSSetCatalogInfo(ref, kFSCatInfoFinderInfo, &i);
  if (!e) touchParent(ref);
  return e;
}

// Either sets or clears all bits of the mask. It writes even when the flags already match, and a
// successful write also touches the parent folder's date; changeFlagsLight does neither.
OSErr changeFinderFlags(const FSRef* ref, bool set, UInt16 mask) {
  FSCatalogInfo i;
  OSErr e = catalog(ref, kFSCatInfoFinderInfo, &i);
  if (e) return e;
  i.finderInfo.finderFlags = set ? UInt16(i.finderInfo.finderFlags | mask) : UInt16(i.finderInfo.finderFlags & ~mask);
  e = FSSetCatalogInfo(ref, kFSCatInfoFinderInfo, &i);
  if (!e) touchParent(ref);
  return e;
}

// Best effort: noErr comes back even if the date could not be read or written.
OSErr touchModificationDate(const FSRef* ref) {
  FSCatalogInfo i;
  if (catalog(ref, kFSCatInfoNodeFlags | kFSCatInfoContentMod, &i) != noErr) return noErr;
  UTCDateTime now = currentUTCDateTime();
  // The clock may still show the stored date when two touches follow closely. Moving one second on
  // makes sure that the date differs, so anything that compares dates notices the change.
  if (now.highSeconds == i.contentModDate.highSeconds && now.lowSeconds == i.contentModDate.lowSeconds &&
      now.fraction == i.contentModDate.fraction) {
    // Carry into the high part: the next line wraps the low part from 0xFFFFFFFF to 0.
    if (now.lowSeconds == 0xFFFFFFFFu) ++now.highSeconds;
    ++now.lowSeconds;
  }
  i.contentModDate = now;
  FSSetCatalogInfo(ref, kFSCatInfoContentMod, &i);
  return noErr;
}

// Copies the settable catalogue information from one item to another in a single write, apart from
// the two adjustments below.
OSErr copyCatalogSettings(const FSRef* source, const FSRef* destination, bool copyLock) {
  FSCatalogInfo i;
  FSCatalogInfoBitmap which = kFSCatInfoSettableInfo;
  OSErr e = catalog(source, which, &i);
  if (e) return e;
  // The copy starts without the "inited" flag, whatever the source has, so it counts as an item
  // the Finder has not yet handled.
  i.finderInfo.finderFlags &= UInt16(~kHasBeenInited);
  // Without copyLock the lock bit is written as clear, so a destination that was locked is asked
  // to become unlocked.
  if (!copyLock) i.nodeFlags &= UInt16(~kFSNodeLockedMask);
  // Permissions come before the lock so that a copied lock is not undone.
  return FSSetCatalogInfo(destination, which, &i);
}

// Labels outside 0 to 7 are pulled to the nearest end, which keeps the shifted value inside the
// kColor bits.
OSErr setFinderLabel(int label, const FSRef* ref) {
  if (label < 0) label = 0;
  if (label > 7) label = 7;
  FileInfo fi;
  OSErr e = getFSRefFinderInfo(ref, &fi);
  if (e) return e;
  // The label sits in bits 1 to 3 of the flags: label 3 is stored as 0x0006 and label 7 as 0x000E.
  // The old label is masked out first, or the two would be mixed.
  fi.finderFlags = UInt16((fi.finderFlags & ~kColor) | (label << 1));
  return setFSRefFinderInfo(ref, &fi);
}

OSErr getFinderLabelOfFile(SInt64* label, FSRef file) {
  FileInfo fi{};
  const OSErr e = getFSRefFinderInfo(&file, &fi);
  if (label) *label = e ? 0 : (fi.finderFlags & kColor) >> 1;
  return e;
}

// Unlike getFSRefForkSizes, it sets both results to 0 on failure, folders included. Only the low
// 32 bits of each size are handed over.
OSErr getForkSizes(UInt32* dataSize, UInt32* rsrcSize, const FSRef* ref) {
  UInt64 d = 0, r = 0;
  OSErr e = getFSRefForkSizes(ref, &d, &r);
  if (e) d = r = 0;
  if (dataSize) *dataSize = UInt32(d);
  if (rsrcSize) *rsrcSize = UInt32(r);
  return e;
}

// The node flags are always read as well, since a folder has no forks and is answered with
// notAFileErr. On error the outputs keep their old values.
OSErr getFSRefForkSizes(const FSRef* ref, UInt64* dataSize, UInt64* rsrcSize) {
  FSCatalogInfoBitmap which = kFSCatInfoNodeFlags | (dataSize ? FSCatalogInfoBitmap(kFSCatInfoDataSizes) : 0u) |
                              (rsrcSize ? FSCatalogInfoBitmap(kFSCatInfoRsrcSizes) : 0u);
  FSCatalogInfo i;
  OSErr e = catalog(ref, which, &i);
  if (e) return e;
  if (i.nodeFlags & kFSNodeIsDirectoryMask) return notAFileErr;
  if (dataSize) *dataSize = i.dataLogicalSize;
  if (rsrcSize) *rsrcSize = i.rsrcLogicalSize;
  return noErr;
}

// Dates come back in local time, counted from 1904; both are 0 if the catalogue cannot be read.
OSErr getFSRefDatesInSeconds(const FSRef* ref, UInt32* creation, UInt32* modification) {
  FSCatalogInfo i;
  OSErr e = catalog(ref, kFSCatInfoCreateDate | kFSCatInfoContentMod, &i);
  if (creation) *creation = e ? 0 : localSecondsFromUTCDateTime(i.createDate);
  if (modification) *modification = e ? 0 : localSecondsFromUTCDateTime(i.contentModDate);
  return e;
}

OSErr setFSRefDatesFromSeconds(const FSRef* ref, UInt32 creation, UInt32 modification, bool setModification) {
  // A link is dated through: the file it leads to takes the dates, as it takes every
  // write; a link that leads nowhere has no file to date.
  FSRef through{};
  if (const std::string path = ref ? POSIXPathOfFSRef(ref) : std::string(); !path.empty()) {
    const std::string target = writeThroughPath(path);
    if (target.empty()) return fnfErr;
    // Different paths mean that ref is a link. From here on ref names the target, so the edit lock
    // and the date change below both apply to the file that is really written.
    if (target != path) {
      if (FSPathMakeRef(reinterpret_cast<const UInt8*>(target.c_str()), &through, nullptr) != noErr) return fnfErr;
      ref = &through;
    }
  }
  // A file's dates are part of what another program holding it (a backup or sync tool)
  // relies on: they change only under its edit lock, waited for off the main thread.
  const FileEditLock lock(ref ? POSIXPathOfFSRef(ref) : std::string());
  // The lock object lives until the function returns, so the reading and the writing of the dates
  // both happen under it.
  if (lock.busy()) return fBsyErr;
  FSCatalogInfo i;
  OSErr e = catalog(ref, kFSCatInfoCreateDate | kFSCatInfoContentMod, &i);
  if (e) return e;
  i.createDate = utcDateTimeFromLocalSeconds(creation);
  FSCatalogInfoBitmap which = kFSCatInfoCreateDate;
  // When the modification date is not to be set its bit stays out of the bitmap, and the
  // modification argument is ignored.
  if (setModification) {
    i.contentModDate = utcDateTimeFromLocalSeconds(modification);
    which |= kFSCatInfoContentMod;
  }
  // The answer is what happened: a read-only volume keeps the old dates and says so.
  return FSSetCatalogInfo(ref, which, &i);
}

OSErr setFinderInvisible(const FSRef* r) { return changeFinderFlags(r, true, kIsInvisible); }
OSErr clearFinderInvisible(const FSRef* r) { return changeFinderFlags(r, false, kIsInvisible); }
OSErr setFinderNameLocked(const FSRef* r) { return changeFinderFlags(r, true, kNameLocked); }
OSErr clearFinderNameLocked(const FSRef* r) { return changeFinderFlags(r, false, kNameLocked); }
OSErr setFinderStationery(const FSRef* r) { return changeFinderFlags(r, true, kIsStationery); }
OSErr clearFinderStationery(const FSRef* r) { return changeFinderFlags(r, false, kIsStationery); }
OSErr setFinderCustomIcon(const FSRef* r) { return changeFinderFlags(r, true, kHasCustomIcon); }
OSErr clearFinderCustomIcon(const FSRef* r) { return changeFinderFlags(r, false, kHasCustomIcon); }
OSErr clearFinderInited(const FSRef* r) { return changeFinderFlags(r, false, kHasBeenInited); }

// These light setters return nothing, so a failed write goes unnoticed; the setFinder functions
// above report it.
void setStationeryFlag(const FSRef* r) { changeFlagsLight(r, kIsStationery, 0); }
bool hasStationeryFlag(const FSRef* r) { return hasFlag(r, kIsStationery); }
void setFinderFlagBit4(const FSRef* r) { changeFlagsLight(r, 0x0010, 0); }
void clearFinderFlagBit4(const FSRef* r) { changeFlagsLight(r, 0, 0x0010); }
bool hasFinderFlagBit4(const FSRef* r) { return hasFlag(r, 0x0010); }
// Clears kHasBeenInited in the same write, so the item does not pass through a state with the new
// icon flag and the old inited flag.
void setCustomIconFlag(const FSRef* r) { changeFlagsLight(r, kHasCustomIcon, kHasBeenInited); }
OSErr clearCustomIconFlag(bool alsoClearInited, const FSRef* r) {
  return changeFlagsLight(r, 0, UInt16(kHasCustomIcon | (alsoClearInited ? kHasBeenInited : 0)));
}
bool hasCustomIconFlag(const FSRef* r) { return hasFlag(r, kHasCustomIcon); }

// ---- Forks ---------------------------------------------------------------------

OSErr openDataFork(const FSRef* ref, SInt8 permission, FSIORefNum* fork) {
  // The fork's name is asked of the File Manager rather than spelled out, here and in
  // openResourceForkRaw. The caller closes the returned fork with closeFork.
  HFSUniStr255 name;
  FSGetDataForkName(&name);
  return FSOpenFork(ref, name.length, name.unicode, permission, fork);
}

OSErr openResourceForkRaw(const FSRef* ref, SInt8 permission, FSIORefNum* fork) {
  HFSUniStr255 name;
  FSGetResourceForkName(&name);
  return FSOpenFork(ref, name.length, name.unicode, permission, fork);
}

void closeFork(FSIORefNum fork) { FSCloseFork(fork); }

std::string nameOfOpenFork(FSIORefNum fork) {
  FSRef file{};
  return FSGetForkRef(fork, &file) == noErr ? getNameStringOfFSRef(&file) : std::string();
}

// Writes at the fork's current mark. On failure the error is reported with the file's name before
// false is returned, so the caller need not report it again.
bool writeForkBytesReportingError(ODBContextManager* context, FSIORefNum fork, UInt32 count, const void* buffer,
                                  int reportMode) {
  UInt32 done = 0;
  OSErr e = FSWriteFork(fork, fsAtMark, 0, count, buffer, &done);
  // A short write that came without an error is turned into ioErr, so true means that all count
  // bytes were written.
  if (!e && done != count) e = ioErr;
  if (e) reportFileError(context, e, nameOfOpenFork(fork), reportMode);
  return e == noErr;
}

// count goes in as the number wanted and comes out as the number moved. Reaching the end gives
// eofErr while count still tells how many bytes arrived, so check both.
OSErr readFromForkAtMark(FSIORefNum fork, UInt32* count, void* buffer) {
  if (!count) return paramErr;
  UInt32 want = *count;
  return FSReadFork(fork, fsAtMark, 0, want, buffer, count);
}

OSErr writeToForkAtMark(FSIORefNum fork, UInt32* count, const void* buffer) {
  if (!count) return paramErr;
  UInt32 want = *count;
  return FSWriteFork(fork, fsAtMark, 0, want, buffer, count);
}

OSErr queryForkLength(FSIORefNum fork, SInt64* length) { return FSGetForkSize(fork, length); }

// Sets the length from the start of the fork, cutting off or extending its end. An error is not
// passed on.
void setForkLength(FSIORefNum fork, SInt64 length) { FSSetForkSize(fork, fsFromStart, length); }

// Hands over the low 32 bits of the position only; a mark at 4294967301 is reported as 5.
OSErr queryForkOffset32(FSIORefNum fork, UInt32* offset) {
  SInt64 p = 0;
  OSErr e = FSGetForkPosition(fork, &p);
  if (offset) *offset = UInt32(p);
  return e;
}

UInt32 getForkPosition32(FSIORefNum fork) {
  UInt32 p = 0;
  queryForkOffset32(fork, &p);
  return p;
}

OSErr getFSRefOfOpenFork(FSIORefNum fork, FSRef* ref) { return FSGetForkRef(fork, ref); }

// Copies the whole of the source over the destination, using the caller's buffer. Both forks must
// be open, and their marks are moved.
OSErr copyForkContents(FSIORefNum source, FSIORefNum destination, void* buffer, UInt32 bufferSize) {
  if (!buffer || bufferSize == 0) return paramErr;
  // Larger buffers are rounded down to a multiple of 4096, so 10000 becomes 8192. Smaller ones are
  // used as they are, since rounding would make them 0 and the loop would never advance.
  if (bufferSize > 4095) bufferSize &= ~UInt32(4095);
  SInt64 size = 0;
  OSErr e = FSGetForkSize(source, &size);
  // Setting the final size first cuts off any longer old content, and lets a lack of space show
  // before data is copied. The loop reads and writes at the mark, hence the two calls that follow
  // to put both marks at 0.
  if (!e) e = FSSetForkSize(destination, fsFromStart, size);
  if (!e) e = FSSetForkPosition(source, fsFromStart, 0);
  if (!e) e = FSSetForkPosition(destination, fsFromStart, 0);
  if (e) return e;
  for (;;) {
    UInt32 got = 0;
    OSErr readErr = FSReadFork(source, fsAtMark | noCacheMask, 0, bufferSize, buffer, &got);
    OSErr writeErr = noErr;
    // The last read can return bytes together with eofErr, so the bytes are written before the
    // read error is looked at. An empty source gives no bytes and eofErr, and the copy ends with
    // noErr.
    if (got) {
      UInt32 put = 0;
      writeErr = FSWriteFork(destination, fsAtMark | noCacheMask, 0, got, buffer, &put);
    }
    if (writeErr) return writeErr;
    if (readErr == eofErr) return noErr;
    if (readErr) return readErr;
  }
}

OSErr readWholeDataFork(const FSRef* ref, void** block, UInt32* length) {
  return readForkWhole(ref, false, block, length, UINT64_MAX);
}

// Reads at most maximum bytes. A shorter fork is no error: *length then tells how many bytes there
// were.
OSErr readDataForkPrefix(const FSRef* ref, void** block, UInt32* length, UInt32 maximum) {
  return readForkWhole(ref, false, block, length, maximum);
}

OSErr readWholeResourceFork(const FSRef* ref, void** block, UInt32* length) {
  return readForkWhole(ref, true, block, length, UINT64_MAX);
}

// ---- Creation ------------------------------------------------------------------

OSErr createFileWithTypeAndCreator(const FSRef* folder, const std::string& name, OSType creator, OSType type,
                                   FSRef* out) {
  // Type and creator are part of the creation call, so the file does not exist for a moment
  // without them. The name must still be free; a taken one makes the call fail.
  FSCatalogInfo i{};
  i.finderInfo.fileType = type;
  i.finderInfo.fileCreator = creator;
  HFSUniStr255 n;
  HFSNameFromUTF8(name, &n);
  return FSCreateFileUnicode(folder, n.length, n.unicode, kFSCatInfoFinderInfo, &i, out);
}

OSErr createFolderNamed(const FSRef* folder, const std::string& name, FSRef* out, UInt32* dirID) {
  HFSUniStr255 n;
  HFSNameFromUTF8(name, &n);
  return FSCreateDirectoryUnicode(folder, n.length, n.unicode, kFSCatInfoNone, nullptr, out, dirID);
}

// Creates first and looks up only on dupFNErr, rather than testing beforehand, so a folder made by
// someone else in between does no harm. If the name is taken, out refers to the item that bears
// it.
OSErr createFolderIfNeeded(const FSRef* folder, const std::string& name, FSRef* out) {
  OSErr e = createFolderNamed(folder, name, out, nullptr);
  if (e == dupFNErr) e = makeFSRefForNamedChild(folder, name, out);
  return e;
}

OSErr createResourceFileNamed(const FSRef* folder, const std::string& name, FSRef* out) {
  return createResourceFileWithTypeAndCreator(folder, name, 0, 0, out);
}

OSErr createResourceFileWithTypeAndCreator(const FSRef* folder, const std::string& name, OSType creator, OSType type,
                                           FSRef* out) {
  return createFileWithTypeAndCreator(folder, name, creator, type, out);
}

OSErr addResourceForkToFile(const FSRef* ref, OSType creator, OSType type) {
  // The file exists already; its empty resource map needs nothing on disk. The
  // type and creator are those the new file was given.
  FSCatalogInfo i;
  OSErr e = catalog(ref, kFSCatInfoFinderInfo, &i);
  if (e) return e;
  // A zero creator or type means "keep", and the file is written only if a requested code really
  // differs. The result of that write is not returned.
  if ((creator && i.finderInfo.fileCreator != creator) || (type && i.finderInfo.fileType != type)) {
    if (creator) i.finderInfo.fileCreator = creator;
    if (type) i.finderInfo.fileType = type;
    FSSetCatalogInfo(ref, kFSCatInfoFinderInfo, &i);
  }
  return noErr;
}

OSErr recreateFileWithResourceFork(const FSRef* ref) {
  // The damaged fork goes from the "._" companion, which is rewritten through a
  // temporary renamed over it (keeping the Finder information it holds); the file's own
  // data is never copied or exchanged. What is left is an empty fork: a map without
  // resources.
  if (!isFSRefValidWithError(ref, nullptr)) return fnfErr;
  HFSUniStr255 name;
  FSGetResourceForkName(&name);
  return FSDeleteFork(ref, name.length, name.unicode);
}

// Creates nothing: a file without a resource fork already counts as having an empty one, so only
// the file's existence is checked.
OSErr createResourceFork(const FSRef* ref) { return isFSRefValidWithError(ref, nullptr) ? noErr : fnfErr; }

// ---- Names ---------------------------------------------------------------------

void copyCFStringToHFSUniStr(const std::string& text, HFSUniStr255* name) { HFSNameFromUTF8(text, name); }

std::string createCFStringFromHFSUniStr(const HFSUniStr255* name) {
  if (!name) return {};
  // The unit array holds 255 entries, so a larger length is cut back to keep the read inside it.
  return UTF8FromUniChars(name->unicode, name->length > 255 ? 255 : name->length);
}

// Compares unit by unit: names that differ only in case, or in composed and decomposed accents,
// are not the same. The length limit keeps the comparison inside the arrays, and a null name
// equals nothing.
bool isSameHFSName(const HFSUniStr255* a, const HFSUniStr255* b) {
  return a && b && a->length == b->length && a->length <= 255 &&
         std::memcmp(a->unicode, b->unicode, a->length * sizeof(UniChar)) == 0;
}

// ---- References by directory ID ------------------------------------------------

OSErr makeFSRefFromDirIDAndName(FSVolumeRefNum volume, UInt32 dirID, ConstStr255Param name, FSRef* out) {
  if (!out) return paramErr;
  FSRef folder;
  if (OSErr e = FSResolveNodeID(volume, dirID, &folder)) return e;
  // No name means the folder itself.
  if (!name || name[0] == 0) {
    *out = folder;
    return noErr;
  }
  // UTF-8 is tried first because it can be recognised, while MacRoman gives a meaning to any byte.
  // The bytes C3 A9 are thus read as "é" in UTF-8, and a lone 8E, invalid there, is read as "é" in
  // MacRoman.
  std::optional<std::string> text = makeCFStringFromStr255(name, kCFStringEncodingUTF8);
  if (!text) text = makeCFStringFromStr255(name, querySystemStringEncoding());
  if (!text) return fnfErr;
  return makeFSRefForNamedChild(&folder, *text, out);
}

OSErr makePathFromDirIDAndName(FSVolumeRefNum volume, UInt32 dirID, ConstStr255Param name, char* path,
                               std::size_t maxLength) {
  if (!path) return paramErr;
  FSRef ref;
  if (OSErr e = makeFSRefFromDirIDAndName(volume, dirID, name, &ref)) return e;
  // The File Manager takes a 32-bit size, so a larger maxLength is limited to that range instead
  // of losing its high bits.
  return FSRefMakePath(&ref, reinterpret_cast<UInt8*>(path), UInt32(std::min<std::size_t>(maxLength, 0xFFFFFFFFu)));
}

OSErr makeFolderFSRefFromDirID(FSVolumeRefNum volume, UInt32 dirID, FSRef* out) {
  if (!out) return paramErr;
  FSRef folder;
  OSErr e = FSResolveNodeID(volume, dirID, &folder);
  // Confirms that the resolved reference can really be read before it is handed out; out is
  // written only if both steps succeed.
  if (!e) e = catalog(&folder, kFSCatInfoNone, nullptr);
  if (!e) *out = folder;
  return e;
}

// Returns no error. out is written only if the folder was created, so clear it beforehand to be
// able to tell.
void createFolderInDirID(FSVolumeRefNum volume, UInt32 dirID, ConstStr255Param name, FSRef* out) {
  FSRef folder, created;
  if (!name || FSResolveNodeID(volume, dirID, &folder) != noErr) return;
  if (createFolderNamed(&folder, stringWithPascalString(name), &created, nullptr) == noErr && out) *out = created;
}

namespace {
// Clears the outputs before anything can fail, so on false the caller finds empty names and found
// set to false. The Pascal name may be empty even on true, if it fits in none of the encodings
// tried.
bool uniAndPascalName(const FSRef* ref, HFSUniStr255* name, bool* found, StringPtr pascal, CFStringEncoding first) {
  if (name) name->length = 0;
  if (found) *found = false;
  if (pascal) pascal[0] = 0;
  HFSUniStr255 n;
  if (!ref || getFSRefHFSName(ref, &n) != noErr) return false;
  if (name) *name = n;
  if (found) *found = true;
  if (pascal) copyCFStringToPascalString(createCFStringFromHFSUniStr(&n), pascal, first);
  return true;
}
}  // namespace

bool getFSRefUniAndPascalName(const FSRef* ref, HFSUniStr255* name, bool* found, StringPtr pascalName) {
  return uniAndPascalName(ref, name, found, pascalName, kCFStringEncodingMacRoman);
}

bool getFSRefUniAndUTF8Name(const FSRef* ref, HFSUniStr255* name, bool* found, StringPtr pascalName) {
  return uniAndPascalName(ref, name, found, pascalName, kCFStringEncodingUTF8);
}

// ---- More catalogue information -------------------------------------------------

OSErr queryFSRefVolume(const FSRef* ref, FSVolumeRefNum* volume) {
  if (!volume) return paramErr;
  FSCatalogInfo i;
  OSErr e = catalog(ref, kFSCatInfoVolume, &i);
  if (!e) *volume = i.volume;
  return e;
}

// id is filled in for files too, so rely on the answer and not on id to know that the item is a
// folder.
bool getFolderDirID(const FSRef* ref, UInt32* id) {
  FSCatalogInfo i;
  if (catalog(ref, kFSCatInfoNodeID | kFSCatInfoNodeFlags, &i) != noErr) return false;
  if (id) *id = i.nodeID;
  return i.nodeFlags & kFSNodeIsDirectoryMask;
}

OSErr getFSRefAccessRights(const FSRef* ref, UInt8* privileges, UInt32* permissions4) {
  FSCatalogInfoBitmap which = (privileges ? FSCatalogInfoBitmap(kFSCatInfoUserPrivs) : 0u) |
                              (permissions4 ? FSCatalogInfoBitmap(kFSCatInfoPermissions) : 0u);
  FSCatalogInfo i;
  OSErr e = catalog(ref, which, &i);
  if (e) return e;
  if (privileges) *privileges = i.userPrivileges;
  // Copies the whole permissions field, so the caller's array has to be large enough for it.
  if (permissions4) std::memcpy(permissions4, i.permissions, sizeof i.permissions);
  return noErr;
}

namespace {
// Kept inside a function so that it is built on first use. Registration then works even from a
// static initialiser that runs before this file's own.
std::mutex& documentPackageTestsMutex() {
  static std::mutex mutex;
  return mutex;
}
// Must be reached only while documentPackageTestsMutex is held, as both functions below do.
std::vector<std::function<bool(const std::string&)>>& documentPackageTests() {
  static std::vector<std::function<bool(const std::string&)>> tests;
  return tests;
}
}  // namespace

void registerDocumentPackageTest(std::function<bool(const std::string& path)> test) {
  std::lock_guard<std::mutex> lock(documentPackageTestsMutex());
  documentPackageTests().push_back(std::move(test));
}

bool isDocumentPackageFolder(const std::string& path) {
  std::vector<std::function<bool(const std::string&)>> tests;
  {
    // Copied, so that no test runs under the lock.
    std::lock_guard<std::mutex> lock(documentPackageTestsMutex());
    // A test may therefore register another one without a deadlock; the addition counts from the
    // next call on.
    tests = documentPackageTests();
  }
  for (const auto& test : tests)
    if (test(path)) return true;
  return false;
}

// A folder is a package when named "*.app", holding "Contents", or a document package.
bool isPackageFolderPath(const std::string& path) {
  // Goes from cheap to costly: a look at the name, one stat, then the registered tests. It does
  // not check that a path ending in ".app" is a folder, so callers do that first.
  return endsWith(path, ".app") || bundleHasContents(path) || isDocumentPackageFolder(path);
}

bool isPackageItem(const FSRef* ref) {
  FSCatalogInfo i;
  if (catalog(ref, kFSCatInfoNodeFlags, &i) != noErr || !(i.nodeFlags & kFSNodeIsDirectoryMask)) return false;
  return isPackageFolderPath(POSIXPathOfFSRef(ref));
}

// Tells whether the item is an application and a package, with its type and creator. Outputs may
// be null and are written only on success.
OSErr getApplicationKindInfo(const FSRef* ref, bool* isApplication, bool* isPackage, OSType* type, OSType* creator) {
  FSCatalogInfo i;
  OSErr e = catalog(ref, kFSCatInfoNodeFlags | kFSCatInfoFinderInfo | kFSCatInfoPermissions, &i);
  if (e) return e;
  const std::string path = POSIXPathOfFSRef(ref);
  const bool folder = i.nodeFlags & kFSNodeIsDirectoryMask;
  const bool package = folder && isPackageFolderPath(path);
  // A folder is an application by its name, a file by having an execute bit for owner, group or
  // others.
  const bool application = folder ? endsWith(path, ".app") : (i.permissions[2] & 0111) != 0;
  OSType t = i.finderInfo.fileType, c = i.finderInfo.fileCreator;
  // An executable file without a type is given 'APPL'; a type it does have is kept.
  if (application && !folder && t == 0) t = FOUR_CHAR_CODE("APPL");
  if (application && folder && t != FOUR_CHAR_CODE("APPL")) {
    // A packaged application names its type and creator in Contents/PkgInfo.
    FSRef contents, pkgInfo;
    void* block = nullptr;
    UInt32 length = 0;
    // Eight bytes are needed, four for the type and four for the creator. A longer PkgInfo is read
    // up to there; a missing or shorter one leaves the Finder's values in place.
    if (makeFSRefForNamedChild(ref, "Contents", &contents) == noErr &&
        makeFSRefForNamedChild(&contents, "PkgInfo", &pkgInfo) == noErr &&
        readDataForkPrefix(&pkgInfo, &block, &length, 8) == noErr && length == 8) {
      const UInt8* b = static_cast<const UInt8*>(block);
      t = (OSType(b[0]) << 24) | (OSType(b[1]) << 16) | (OSType(b[2]) << 8) | b[3];
      c = (OSType(b[4]) << 24) | (OSType(b[5]) << 16) | (OSType(b[6]) << 8) | b[7];
    }
    freeSizedBlock(&block);
  }
  if (isApplication) *isApplication = application;
  if (isPackage) *isPackage = package;
  if (type) *type = t;
  if (creator) *creator = c;
  return noErr;
}

// Folders succeed with all totals 0, unlike getFSRefForkSizes, which refuses them.
OSErr getTotalForkSizes(const FSRef* ref, UInt64* logicalTotal, UInt64* physicalTotal, UInt32* forkCount) {
  FSCatalogInfo i;
  OSErr e = catalog(ref, kFSCatInfoNodeFlags | kFSCatInfoDataSizes | kFSCatInfoRsrcSizes, &i);
  if (e) return e;
  UInt64 logical = 0, physical = 0;
  UInt32 forks = 0;
  if (!(i.nodeFlags & kFSNodeIsDirectoryMask)) {
    logical = i.dataLogicalSize + i.rsrcLogicalSize;
    physical = i.dataPhysicalSize + i.rsrcPhysicalSize;
    // The data fork counts even when empty, the resource fork only if it holds something.
    forks = i.rsrcLogicalSize ? 2 : 1;
  }
  if (logicalTotal) *logicalTotal = logical;
  if (physicalTotal) *physicalTotal = physical;
  if (forkCount) *forkCount = forks;
  return noErr;
}

// ---- Volumes -------------------------------------------------------------------

OSErr getVolumeSpace(FSVolumeRefNum volume, HFSUniStr255* name, UInt64* freeBytes, UInt64* totalBytes) {
  FSVolumeInfo info;
  // Sizes are requested only if wanted, so asking for the name alone leaves them out. On error
  // freeBytes and totalBytes are not written.
  OSErr e = volumeInfo(volume, (freeBytes || totalBytes) ? FSVolumeInfoBitmap(kFSVolInfoSizes) : kFSVolInfoNone,
                       &info, name);
  if (e) return e;
  if (freeBytes) *freeBytes = info.freeBytes;
  if (totalBytes) *totalBytes = info.totalBytes;
  return noErr;
}

OSErr getVolumeFileSystemID(FSVolumeRefNum volume, UInt16* fileSystemID, UInt16* signature) {
  FSVolumeInfo info;
  OSErr e = volumeInfo(volume, kFSVolInfoFSInfo, &info, nullptr);
  if (e) return e;
  if (fileSystemID) *fileSystemID = info.filesystemID;
  if (signature) *signature = info.signature;
  return noErr;
}

// Fills a new handle with the root FSRef of each mounted volume, packed one after another. On
// success the caller owns the handle and disposes of it; on failure *roots is null and *count 0.
OSErr listMountedVolumes(Handle* roots, SInt64* count) {
  if (!roots || !count) return paramErr;
  *count = 0;
  *roots = NewHandle(0);
  if (!*roots) return memFullErr;
  OSErr e = noErr;
  // Volume indexes start at 1, as 0 would mean a lookup by reference number. nsvErr marks the end
  // of the list and is no failure.
  for (ItemCount index = 1;; ++index) {
    FSRef root;
    e = FSGetVolumeInfo(0, index, nullptr, kFSVolInfoNone, nullptr, nullptr, &root);
    if (e == nsvErr) {
      e = noErr;
      break;
    }
    // PtrAndHand appends a copy of root and lets the handle grow, so *count is raised only once
    // the entry is really there.
    if (e || (e = PtrAndHand(&root, *roots, sizeof root)) != noErr) break;
    ++*count;
  }
  if (e) {
    DisposeHandle(*roots);
    *roots = nullptr;
    *count = 0;
  }
  return e;
}

OSErr isVolumeLocked(FSVolumeRefNum volume, UInt8* locked) {
  FSVolumeInfo info;
  OSErr e = volumeInfo(volume, kFSVolInfoFlags, &info, nullptr);
  // Either kind of lock counts, in hardware or in software. On error *locked is not written.
  if (!e && locked)
    *locked = (info.flags & (kFSVolFlagHardwareLockedMask | kFSVolFlagSoftwareLockedMask)) ? 1 : 0;
  return e;
}

// The index starts at 1, and an index past the last volume returns nsvErr, so a caller can loop
// until then.
OSErr getIndexedVolumeInfo(ItemCount index, StringPtr name, FSVolumeRefNum* volume, UInt8* large, UInt8* locked) {
  FSVolumeInfo info;
  HFSUniStr255 n;
  FSVolumeRefNum v = 0;
  OSErr e = FSGetVolumeInfo(0, index, &v, kFSVolInfoSizes | kFSVolInfoFlags, &info, &n, nullptr);
  if (e) return e;
  if (name) convertHFSUniStrToPascalString(&n, name);
  if (volume) *volume = v;
  if (large) *large = info.totalBytes > 2097152 ? 1 : 0;
  if (locked) *locked = (info.flags & (kFSVolFlagHardwareLockedMask | kFSVolFlagSoftwareLockedMask)) ? 1 : 0;
  return noErr;
}

// A volume that cannot be queried counts as having no room.
bool hasVolumeFreeBytes(FSVolumeRefNum volume, UInt64 count) {
  UInt64 free = 0;
  return getVolumeSpace(volume, nullptr, &free, nullptr) == noErr && free >= count;
}

// ---- Resource files --------------------------------------------------------------

OSErr createResourceFileWithInfo(const FSRef* folder, const std::string& name, FSCatalogInfoBitmap whichInfo,
                                 const FSCatalogInfo* info, FSRef* out) {
  // The new file's resource fork is an empty map, which needs nothing on disk.
  HFSUniStr255 n;
  HFSNameFromUTF8(name, &n);
  // With a null info the bitmap is set to none as well, so that no fields are asked of a missing
  // structure.
  return FSCreateFileUnicode(folder, n.length, n.unicode, info ? whichInfo : kFSCatInfoNone, info, out);
}

// ---- String conversions --------------------------------------------------------

CFStringEncoding querySystemStringEncoding() { return kCFStringEncodingMacRoman; }

// Tries the wanted encoding, then the system one, then UTF-8, and takes the first that holds the
// whole text in 254 bytes. Text is never shortened: if none fits, out is empty and the answer
// false. The fallback also helps with length: 200 letters "é" need 400 bytes in UTF-8 but 200 in
// MacRoman.
bool copyCFStringToPascalString(const std::string& text, StringPtr out, CFStringEncoding encoding) {
  if (!out) return false;
  out[0] = 0;
  for (CFStringEncoding e : {encoding, querySystemStringEncoding(), kCFStringEncodingUTF8})
    if (pascalInEncoding(text, e, out)) return true;
  out[0] = 0;
  return false;
}

void convertUTF16ToPascalString(const UniChar* units, std::size_t count, StringPtr out) {
  if (!out) return;
  // Text ends at the first zero unit, so a fixed-size buffer can be passed with its full count.
  std::string text = createCFStringFromUTF16Prefix(units, count);
  out[0] = 0;
  if (!pascalInEncoding(text, querySystemStringEncoding(), out) && !pascalInEncoding(text, kCFStringEncodingUTF8, out))
    out[0] = 0;
}

void convertPascalStringToHFSUniStr(ConstStr255Param pascal, HFSUniStr255* name, CFStringEncoding encoding) {
  if (!name) return;
  name->length = 0;
  if (!pascal) return;
  // Only UTF-8 is honoured as a choice; any other encoding is read as the system one. If the bytes
  // cannot be decoded, name stays empty.
  std::optional<std::string> text = makeCFStringFromStr255(
      pascal, encoding == kCFStringEncodingUTF8 ? kCFStringEncodingUTF8 : querySystemStringEncoding());
  if (text) HFSNameFromUTF8(*text, name);
}

// Prefers UTF-8, so a name with accents normally comes out in UTF-8 bytes and must be read back as
// such.
void convertHFSUniStrToPascalString(const HFSUniStr255* name, StringPtr out) {
  if (!out) return;
  copyCFStringToPascalString(createCFStringFromHFSUniStr(name), out, kCFStringEncodingUTF8);
}

// Converts all count units, zeros included; the Prefix variant below stops at the first zero.
std::string createCFStringFromUTF16(const UniChar* units, std::size_t count) { return UTF8FromUniChars(units, count); }

std::string createCFStringFromUTF16Prefix(const UniChar* units, std::size_t count) {
  return UTF8FromUniChars(units, unitsBeforeZero(units, count));
}

std::optional<std::string> makeCFStringFromEncodedBytes(const void* bytes, std::size_t length,
                                                        CFStringEncoding encoding) {
  // A null pointer is accepted for zero bytes, which decode to an empty string; with a length it
  // gives no result.
  if (!bytes && length) return std::nullopt;
  return decodeBytes(static_cast<const UInt8*>(bytes), length, encoding);
}

std::optional<std::string> makeCFStringFromStr255(ConstStr255Param pascal, CFStringEncoding encoding) {
  if (!pascal) return std::nullopt;
  // The first byte of a Pascal string is its length, so the text starts one byte further on.
  return decodeBytes(pascal + 1, pascal[0], encoding);
}

std::size_t copyCFStringToUTF8(const std::string& text, char* buffer, std::size_t size, std::size_t* length) {
  std::size_t n = 0;
  if (buffer && size) {
    // All or nothing: "abc" needs a size of 4 with its ending zero, and with 3 the buffer becomes
    // empty and the count 0. The count returned leaves out the ending zero.
    if (text.size() + 1 <= size && isValidUTF8(text)) {
      std::memcpy(buffer, text.c_str(), text.size() + 1);
      n = text.size();
    } else {
      buffer[0] = 0;
    }
  }
  if (length) *length = n;
  return n;
}

// Copies as many leading characters as fit and returns the number of units. No ending zero is
// written, so the caller has to use the count.
std::size_t copyCFStringUTF16Prefix(const std::string& text, UniChar* out, std::size_t maxUnits, std::size_t* copied) {
  std::size_t n = 0;
  if (out) {
    // Whole characters only: a pair is never split at the limit.
    for (std::size_t i = 0; i < text.size() && n < maxUnits;) {
      unsigned char c = UInt8(text[i]);
      // Byte length of the next character, taken from its lead byte; a byte that cannot start a
      // sequence is taken alone.
      std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
      HFSUniStr255 units;
      HFSNameFromUTF8(std::string_view(text).substr(i, len), &units);
      // "a" followed by an emoji, with room for 2 units, copies the "a" and stops, since 1 + 2
      // exceeds 2; the result is 1. A piece that converts to nothing also ends the copy, as the
      // loop could not go on sensibly past it.
      if (units.length == 0 || n + units.length > maxUnits) break;
      std::memcpy(out + n, units.unicode, units.length * sizeof(UniChar));
      n += units.length;
      i += len;
    }
  }
  if (copied) *copied = n;
  return n;
}

void replaceStringTail(std::string* text, std::size_t count, const std::string& tail) {
  if (!text) return;
  // With a count of 0 nothing is removed and the tail is simply appended.
  if (count) {
    // Characters are code points: continuation bytes go with their lead byte.
    std::size_t cut = text->size();
    // Takes off count + 1 code points, or all of them if the text has fewer: "abc" with count 1
    // and tail "x" becomes "ax".
    for (std::size_t removed = 0; removed < count + 1 && cut > 0; ++removed) {
      --cut;
      while (cut > 0 && (UInt8((*text)[cut]) & 0xC0) == 0x80) --cut;
    }
    text->resize(cut);
  }
  *text += tail;
}

// The pointer is good only until the handle's block moves or is released, for instance when it is
// resized, so fetch it again after such calls.
Ptr handleData(Handle handle) { return handle ? *handle : nullptr; }

// Keeps the low 16 bits and never fails: 65537 gives 1 and -1 gives 65535.
UInt16 truncateToUInt16(std::int64_t value) { return UInt16(std::uint64_t(value) & 0xFFFF); }

}  // namespace od
