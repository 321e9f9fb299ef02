// File Manager stand-in: file references, catalogue information, Finder information
// and forks on a POSIX file system.
//
// FSRef: 80 bytes, trivially copyable, all zero for "no item", as the core's records
// expect (they are byte-copied and stored in Handles). A non-zero reference holds
// the number of an entry in a process-wide table of absolute, normalised paths
// (the same path always gets the same number, so equal references are equal
// bytes). Entries are never dropped: a reference stays readable for the life of the
// process, as the core's references do. A reference names a path, not an inode: an
// operation that renames or moves an item hands back the new reference.
//
// Finder information (type, creator, flags, location; plus the 16 bytes of extended
// information) is kept as 32 big-endian bytes in the extended attribute
// "user.com.apple.FinderInfo"; where the file system refuses attributes it is
// skipped quietly. Resource forks are read from an AppleDouble "._name" file beside
// the item, from a "user.com.apple.ResourceFork" attribute, or from the "__MACOSX"
// folder an unpacked archive leaves in a parent folder; a written resource fork goes
// into the "._name" file. An empty resource fork is never written, so an ordinary
// save makes no "._" file. Creation dates cannot be set on Linux; the birth time is
// reported where the file system has one, else the modification time.
// An item is locked (the "locked" node flag) when it carries the immutable attribute or,
// a link aside, its owner may not write it: setting the flag takes the write permissions
// away, since only the superuser may set the attribute.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Platform/CarbonCore/DateTimeUtils.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "Platform/CarbonCore/MacTypes.h"

struct statx;

namespace od {

struct FSRef {
  UInt8 hidden[80];
};
static_assert(sizeof(FSRef) == 80);

using FSVolumeRefNum = SInt16;
using FSIORefNum = SInt32;
using TextEncoding = UInt32;
using FSCatalogInfoBitmap = UInt32;

/// Finder information of a file (folders use the same 16 bytes).
struct FileInfo {
  OSType fileType;
  OSType fileCreator;
  UInt16 finderFlags;
  Point location;
  UInt16 reservedField;
};

enum : FSCatalogInfoBitmap {
  kFSCatInfoNone = 0,
  kFSCatInfoTextEncoding = 0x00000001,
  kFSCatInfoNodeFlags = 0x00000002,
  kFSCatInfoVolume = 0x00000004,
  kFSCatInfoParentDirID = 0x00000008,
  kFSCatInfoNodeID = 0x00000010,
  kFSCatInfoCreateDate = 0x00000020,
  kFSCatInfoContentMod = 0x00000040,
  kFSCatInfoAttrMod = 0x00000080,
  kFSCatInfoAccessDate = 0x00000100,
  kFSCatInfoBackupDate = 0x00000200,
  kFSCatInfoPermissions = 0x00000400,
  kFSCatInfoFinderInfo = 0x00000800,
  kFSCatInfoFinderXInfo = 0x00001000,
  kFSCatInfoValence = 0x00002000,
  kFSCatInfoDataSizes = 0x00004000,
  kFSCatInfoRsrcSizes = 0x00008000,
  kFSCatInfoUserPrivs = 0x00020000,
  /// What FSSetCatalogInfo can change.
  kFSCatInfoSettableInfo = kFSCatInfoTextEncoding | kFSCatInfoNodeFlags | kFSCatInfoCreateDate |
                           kFSCatInfoContentMod | kFSCatInfoAttrMod | kFSCatInfoAccessDate |
                           kFSCatInfoBackupDate | kFSCatInfoPermissions | kFSCatInfoFinderInfo |
                           kFSCatInfoFinderXInfo,
  kFSCatInfoGettableInfo = 0x0003FFFF,
};

enum : UInt16 {
  kFSNodeLockedMask = 0x0001,
  kFSNodeIsDirectoryMask = 0x0010,
};

/// Finder flag bits.
enum : UInt16 {
  kColor = 0x000E,
  kHasBeenInited = 0x0100,
  kHasCustomIcon = 0x0400,
  kIsStationery = 0x0800,
  kNameLocked = 0x1000,
  kIsInvisible = 0x4000,
  kIsAlias = 0x8000,
};

struct FSCatalogInfo {
  UInt16 nodeFlags;
  FSVolumeRefNum volume;
  UInt32 parentDirID;
  UInt32 nodeID;
  UInt8 sharingFlags;
  UInt8 userPrivileges;
  UTCDateTime createDate;
  UTCDateTime contentModDate;
  UTCDateTime attributeModDate;
  UTCDateTime accessDate;
  UTCDateTime backupDate;
  /// [0] owner id, [1] group id, [2] mode bits, [3] 0.
  UInt32 permissions[4];
  FileInfo finderInfo;
  UInt8 extFinderInfo[16];
  UInt32 valence;
  UInt64 dataLogicalSize;
  UInt64 dataPhysicalSize;
  UInt64 rsrcLogicalSize;
  UInt64 rsrcPhysicalSize;
  TextEncoding textEncodingHint;
};

/// Fork access permissions and positioning modes.
enum : SInt8 { fsCurPerm = 0, fsRdPerm = 1, fsWrPerm = 2, fsRdWrPerm = 3 };
enum : UInt16 { fsAtMark = 0, fsFromStart = 1, fsFromLEOF = 2, fsFromMark = 3, noCacheMask = 0x0020 };

/// The text-encoding hint "unknown".
inline constexpr TextEncoding kTextEncodingUnknown = 0xFFFF;
/// Node ID reported for the root folder "/".
inline constexpr UInt32 fsRtDirID = 2;

// ---- References and paths ------------------------------------------------------

/// Reference for an existing item at an absolute path (relative paths are taken
/// from the working folder; "." and ".." are folded, symbolic links are not
/// followed). fnfErr when nothing is there.
OSErr FSRefFromPOSIXPath(std::string_view path, FSRef* ref, bool* isDirectory = nullptr);
/// The same, for a path that need not exist yet (the parent's reference of a new item).
OSErr FSRefFromPOSIXPathUnchecked(std::string_view path, FSRef* ref);
/// The absolute path a reference names; empty for a zero or unknown reference.
std::string POSIXPathOfFSRef(const FSRef* ref);
/// True for an all-zero reference.
bool FSRefIsNull(const FSRef* ref);
/// The entries of the table that holds the paths references cannot hold themselves, and
/// the bytes of their paths in bytes (when given): what the references made so far cost.
std::size_t FSRefPathTableSize(std::size_t* bytes = nullptr);

/// Path forms of the File Manager calls: UTF-8 C strings.
OSErr FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory);
/// paramErr without buffer; -2110 (buffer too small) when the path does not fit.
OSErr FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize);

/// The data fork's name (empty) and the resource fork's name.
void FSGetDataForkName(HFSUniStr255* name);
void FSGetResourceForkName(HFSUniStr255* name);

/// UTF-8 text to an HFS name, cut at 255 UTF-16 units (never inside a pair).
void HFSNameFromUTF8(std::string_view text, HFSUniStr255* name);
/// UTF-16 units to UTF-8 (unpaired surrogates become U+FFFD).
std::string UTF8FromUniChars(const UniChar* units, std::size_t count);

// ---- Catalogue -----------------------------------------------------------------

/// Within its scope the calling thread reads each "._" companion, and each archive's
/// "__MACOSX" member, at most once: the steps that read one file's catalogue
/// information again and again (listing it, then opening it) then probe its companions
/// once instead of at every call. For phases that only read; any change this layer makes
/// to a companion, or a rename or removal through it, forgets what was read. Scopes nest
/// (the outermost one keeps the reads).
class ScopedCompanionReads {
 public:
  ScopedCompanionReads();
  ~ScopedCompanionReads();
  ScopedCompanionReads(const ScopedCompanionReads&) = delete;
  ScopedCompanionReads& operator=(const ScopedCompanionReads&) = delete;

 private:
  bool outermost_;
};

/// The item carries the immutable attribute (read without following a link).
bool isItemImmutable(const std::string& path);
/// The item is locked: the immutable attribute, or, a link aside, no write permission for
/// its owner. A missing item is not locked.
bool isItemLocked(const std::string& path);
/// The same from what statx read of the item without following a link (its mode and its
/// attributes).
bool isItemLocked(const struct ::statx& sx);

/// Reads what whichInfo asks for, the item's name and its parent's reference (each
/// output optional). fnfErr for a missing item, errFSBadFSRef for a null reference.
OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* info,
                       HFSUniStr255* outName, void* fsSpec, FSRef* parentRef);
/// Writes the settable parts whichInfo names. Finder information is skipped
/// quietly where the file system has no extended attributes; the creation date
/// cannot be set and is ignored.
OSErr FSSetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* info);
/// 0 for the same item, diffVolErr (-1303) on different volumes, else -1420.
OSErr FSCompareFSRefs(const FSRef* a, const FSRef* b);

/// The sidecar files one listing of a folder shows: which of its entries have a "._"
/// companion beside them, and which folders from it upward (the folder itself is level
/// 0, at most 16 levels) hold a "__MACOSX" folder that an unpacked archive left. With
/// it the Finder information and resource fork of many entries of one folder are read
/// without asking the disk, per entry and per place, for sidecars that are not there.
class FSFolderSidecars {
 public:
  /// From the folder's path and the names its listing holds.
  FSFolderSidecars(std::string_view folder, const std::vector<std::string>& names);
  /// The normalised path of the folder.
  const std::string& folder() const { return folder_; }
  bool hasCompanion(const std::string& name) const { return companions_.count(name) != 0; }
  bool hasArchiveFolderAtLevel(int level) const { return level >= 0 && level < 32 && (archiveLevels_ >> level) & 1; }
  bool hasArchiveFolders() const { return archiveLevels_ != 0; }

 private:
  std::string folder_;
  std::unordered_set<std::string> companions_;
  UInt32 archiveLevels_ = 0;
};

/// What FSGetCatalogInfo answers for kFSCatInfoFinderInfo and kFSCatInfoRsrcSizes, read
/// for an entry whose lstat the caller already has: the Finder information, the
/// resource fork's logical size, and whether the file system keeps the Finder
/// attribute there (NO only where it refuses extended attributes). sidecars, the
/// listing of the entry's folder, may be null: every place is then probed.
struct FSListedEntryInfo {
  FileInfo finderInfo{};
  UInt64 rsrcLogicalSize = 0;
  bool attributesKept = true;
};
/// folder and name, when the caller has the entry's folder open: the entry named relative
/// to it, which spares the kernel a walk of the whole path where it can.
void FSGetListedEntryInfo(const std::string& path, const struct stat& st, const FSFolderSidecars* sidecars,
                          FSListedEntryInfo* info, int folder = -1, const char* name = nullptr);

/// The named child of a folder: fnfErr when missing, dirNFErr when the parent is no
/// folder, bdNamErr for an empty name, "." or "..", or a name with a slash.
OSErr FSMakeFSRefUnicode(const FSRef* parent, UniCharCount nameLength, const UniChar* name,
                         TextEncoding hint, FSRef* newRef);

// ---- Creating, renaming, moving, deleting --------------------------------------

/// New empty file (dupFNErr when the name is taken), with the catalogue
/// information whichInfo names (only Finder information and permissions apply).
OSErr FSCreateFileUnicode(const FSRef* parent, UniCharCount nameLength, const UniChar* name,
                          FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* info, FSRef* newRef);
OSErr FSCreateDirectoryUnicode(const FSRef* parent, UniCharCount nameLength, const UniChar* name,
                               FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* info, FSRef* newRef,
                               UInt32* newDirID);
/// Renames in place; dupFNErr when another item has the name. The item's "._"
/// companion is renamed with it.
OSErr FSRenameUnicode(const FSRef* ref, UniCharCount nameLength, const UniChar* name, TextEncoding hint,
                      FSRef* newRef);
/// Moves into another folder of the same volume (diffVolErr otherwise), keeping
/// the name; dupFNErr when the folder holds an item of that name.
OSErr FSMoveObject(const FSRef* ref, const FSRef* destDirectory, FSRef* newRef);
/// Deletes a file or an empty folder (and a file's "._" companion): fLckdErr for a
/// locked item, fBsyErr for a folder that is not empty or an item in use.
OSErr FSDeleteObject(const FSRef* ref);
/// Swaps two files in one step where the file system can (their data and resource
/// forks change places; each name keeps its Finder information and permissions).
/// unimpErr where the file system cannot; the caller then falls back.
OSErr FSExchangeObjects(const FSRef* a, const FSRef* b);

/// Puts a finished file in the place of target (an existing file, or a new name) in
/// one rename, flushed to disk before and after (placeWrittenFile). The writer's word
/// is not trusted: written must be a regular file that holds data in its data fork
/// or its resource fork. It takes the permissions of the file it replaces. Its "._"
/// companion becomes the target's, and without one the target's goes: what the old
/// file had beside it never passes to the new one by accident. fnfErr (no written
/// file), notAFileErr (not a regular file), ioErr (no data), dupFNErr (the target is
/// a folder), fLckdErr (a locked target); the target is untouched then.
OSErr FSPlaceWrittenFile(const FSRef* written, const FSRef* target);

// ---- Forks ---------------------------------------------------------------------

/// Opens the fork the name selects (FSGetDataForkName / FSGetResourceForkName). A
/// symbolic link's data fork holds the link's text (read-only). A resource fork
/// that does not exist opens as a fork of length 0.
OSErr FSOpenFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName, SInt8 permissions,
                 FSIORefNum* forkRefNum);
/// Reads at the position the mode gives; eofErr with a short count at the end.
OSErr FSReadFork(FSIORefNum fork, UInt16 positionMode, SInt64 positionOffset, UInt32 requestCount, void* buffer,
                 UInt32* actualCount);
OSErr FSWriteFork(FSIORefNum fork, UInt16 positionMode, SInt64 positionOffset, UInt32 requestCount,
                  const void* buffer, UInt32* actualCount);
OSErr FSGetForkSize(FSIORefNum fork, SInt64* forkSize);
OSErr FSSetForkSize(FSIORefNum fork, UInt16 positionMode, SInt64 positionOffset);
OSErr FSGetForkPosition(FSIORefNum fork, SInt64* position);
OSErr FSSetForkPosition(FSIORefNum fork, UInt16 positionMode, SInt64 positionOffset);
/// The reference of the file an open fork belongs to (its final name for a
/// replacement fork).
OSErr FSGetForkRef(FSIORefNum fork, FSRef* ref);
/// Closes the fork. A written resource fork is stored in the "._" file; a
/// replacement fork (FSCreateReplacementFork) is renamed over its target unless a
/// write to it failed, in which case it is dropped and the target left as it was.
OSErr FSCloseFork(FSIORefNum fork);
/// Closes a replacement fork without putting it in place (any fork: plain close).
OSErr FSAbandonFork(FSIORefNum fork);
/// Removes the resource fork (the "._" file's fork and the attribute); 0 when
/// there was none.
OSErr FSDeleteFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName);

/// Opens a new, empty data fork for writing that will replace the item of that
/// name in the folder when it is closed. The bytes go to a temporary file (O_EXCL,
/// in the same folder) that takes the old file's permissions and the given Finder
/// information; target receives the reference of the final name.
OSErr FSCreateReplacementFork(const FSRef* parent, std::string_view name, const FileInfo* finderInfo,
                              FSIORefNum* forkRefNum, FSRef* target);

// ---- Volumes and folder IDs ----------------------------------------------------
// A volume is a mounted file system that holds files (disks, network and overlay
// file systems; not the kernel's own), named by a negative reference number; the
// root file system comes first.

using ItemCount = unsigned long;
using FSVolumeInfoBitmap = UInt32;
enum : FSVolumeInfoBitmap {
  kFSVolInfoNone = 0,
  kFSVolInfoBlocks = 0x0020,
  kFSVolInfoSizes = 0x0040,
  kFSVolInfoFlags = 0x0400,
  kFSVolInfoFSInfo = 0x8000,
};
enum : UInt16 { kFSVolFlagHardwareLockedMask = 0x0080, kFSVolFlagSoftwareLockedMask = 0x8000 };

struct FSVolumeInfo {
  UInt32 blockSize;
  UInt32 totalBlocks;
  UInt32 freeBlocks;
  UInt64 totalBytes;
  /// What this user can still write.
  UInt64 freeBytes;
  /// A read-only mount is hardware-locked.
  UInt16 flags;
  /// 0 for every file system here.
  UInt16 filesystemID;
  /// The low 16 bits of the file system's magic number.
  UInt16 signature;
};

/// The volume given, or with volumeIndex above 0 the index-th volume (nsvErr past
/// the last). The name is the mount point's last component ("/" for the root).
OSErr FSGetVolumeInfo(FSVolumeRefNum volume, ItemCount volumeIndex, FSVolumeRefNum* actualVolume,
                      FSVolumeInfoBitmap whichInfo, FSVolumeInfo* info, HFSUniStr255* volumeName, FSRef* rootDirectory);
/// The folder with that node ID on the volume: the root folder (fsRtDirID), or a
/// folder whose ID this process has seen (catalogue information, new folders) and
/// which is still there. fnfErr otherwise.
OSErr FSResolveNodeID(FSVolumeRefNum volume, UInt32 nodeID, FSRef* ref);

/// Current time as a UTC date-time (whole seconds, fraction 0).
UTCDateTime currentUTCDateTime();

/// Undoes the octal escapes (\040 for a blank) of a field of /proc/self/mountinfo.
std::string unescapeMountField(const std::string& field);

}  // namespace od
