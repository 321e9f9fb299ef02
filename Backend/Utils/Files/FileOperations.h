// Deleting (with retries for busy files), the Trash, exchanging, moving and copying
// files with both forks.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Platform/CarbonCore/Files.h"

namespace od {

/// Up to ten attempts while the item is busy, then the Trash.
OSErr deleteFSRef(const FSRef* ref);
OSErr deleteNamedChild(const FSRef* folder, const std::string& name);
OSErr deleteNamedChildNoRetry(const FSRef* folder, const std::string& name);
/// Moves the item into the Trash of its file system (the freedesktop.org layout:
/// files/ and info/*.trashinfo), under "name n" (n = 2..21, the name cut to 27
/// characters when longer than 28) when the name is taken. Never deletes: dirNFErr
/// when there is no Trash, the move's error when it fails. The item's place in the
/// Trash goes to *trashedPath when given.
OSErr moveFSRefToTrash(const FSRef* ref, std::string* trashedPath = nullptr);
/// The "files" folders of the Trashes that exist on the file system holding the path:
/// the home Trash when it lies there, then $top/.Trash/$uid and $top/.Trash-$uid.
/// Nothing is made; none when the path cannot be reached.
std::vector<std::string> trashFoldersOfVolume(const std::string& path);
/// After an item was taken back out of the Trash (nothing lies at trashedPath any
/// more), removes its description (<trash>/info/<name>.trashinfo), so that the Trash
/// keeps no entry for an item that is gone. Nothing for a path that lies in none of the
/// Trashes of its volume, or while the item is still there.
void forgetTrashEntry(const std::string& trashedPath);
/// The OSErr of an errno value (0 for 0, ioErr for an input/output error and values
/// without a closer code).
OSErr osErrFromErrno(int errnoValue);
/// The OSErr of a replacement's refusal (openReplacement, ReplacingFile): a locked file
/// is named so, as every writer names it; any other value as osErrFromErrno.
OSErr osErrFromReplacementError(int errnoValue);

/// Reads up to n bytes, fewer only at the end of the file (a read cut short by a signal
/// goes on); -1 on a read error.
ssize_t readUpTo(int fd, char* p, std::size_t n);
/// Deletes a folder's contents / the folder. Symbolic links are deleted as links,
/// never followed.
OSErr deleteFolderContents(const FSRef* folder);
OSErr deleteFolder(const FSRef* folder);
/// Called for each item of a folder walk: whether the folder changed while it was
/// read, the level (1 for the folder's direct items), the catalogue information
/// asked for (node flags always), the reference, the legacy FSSpec record (always
/// null here), the name when asked for, and the user data. True stops the walk.
using IterateFilterProc = bool (*)(bool containerChanged, UInt32 level, const FSCatalogInfo* info, const FSRef* ref,
                                   const void* fsSpec, const HFSUniStr255* name, void* userData);
/// Walks a folder depth first, items of each folder in name order. A folder is
/// entered when maxLevels is 0 or its level is below maxLevels; symbolic links are
/// never followed, and a folder that may not be read is passed over. paramErr
/// without a callback.
OSErr iterateFolder(const FSRef* folder, UInt32 maxLevels, FSCatalogInfoBitmap whichInfo, bool wantSpec,
                    bool wantName, IterateFilterProc filter, void* userData);
/// The folder's direct items as 80-byte references in a new Handle.
OSErr listFolderItems(const FSRef* folder, Handle* items, SInt64* count, bool* changed);
/// Calls the block with each item's name, reference and catalogue information.
OSErr enumerateFolderContents(FSCatalogInfoBitmap which,
                              const std::function<void(const std::string&, const FSRef*, const FSCatalogInfo*)>& block,
                              const FSRef* folder);

/// Swaps the contents of two files: afterwards each name holds the other's data and
/// resource fork and keeps its own Finder information and permissions. Done in one
/// step where the file system can, else by renames that are undone on failure.
OSErr exchangeObjectsWithFallback(const FSRef* source, const FSRef* destination, FSRef* newSource,
                                  FSRef* newDestination);
OSErr exchangeFSRefObjects(FSRef* a, FSRef* b);
/// Moves into a folder of the same volume, optionally under a new name.
OSErr moveAndRenameFSRef(const FSRef* ref, const FSRef* destination, UniCharCount nameLength, const UniChar* name,
                         TextEncoding hint, FSRef* out);
/// Eight upper-case hexadecimal digits of the seed, the first free in both folders.
OSErr makeUniqueHexName(UInt32* seed, const FSRef* folder1, const FSRef* folder2, HFSUniStr255* name);
/// The running seed's starting value.
inline constexpr UInt32 kUniqueHexSeed = 0x4F44A000;

struct ODCopyOptions {
  FSRef source;
  FSRef destinationFolder;
  OSType creator;
  OSType type;
  bool overwrite;
  bool copyResourceFork;
  bool progress;
  ProgressReporter* progressRecord;
  bool keepSourceName;
};

/// The size of the copy block.
inline constexpr UInt32 kCopyBlockSize = 102400;

/// Copies a file with its forks into the destination folder under the target name.
/// The copy is written beside the target and renamed over it, so a failed copy
/// leaves an existing target as it was.
bool copyFileWithForks(ODBContextManager* context, void* batchRun, const std::string& targetName, FSRef* outTarget,
                       UInt64 dataSize, UInt64 rsrcSize, const ODCopyOptions* options);
/// A file of a batch's file list, as the flat copy needs it.
struct ODBatchFileEntry {
  FSVolumeRefNum volume;
  UInt32 directoryID;
  /// The file's name as a Pascal string (UTF-8, else the system encoding).
  Str255 name;
  OSType creator;
  OSType type;
  UInt64 dataSize;
  UInt64 rsrcSize;
};

/// The number a flat copy's name starts with: the digits found in the source's path
/// relative to the batch's root folder (from its second character; the first run of
/// digits, or none when a slash comes before any digit), padded with leading zeros
/// to at least digits characters.
std::string flatCopyNumber(const std::string& relativePath, long digits);
/// Copies a listed file (aliases and links resolved) into the destination folder
/// under "<number><add-to-name text><name>", never replacing an item there: it is
/// copied under the next temporary name, given the source's dates and then renamed.
/// Without copyResource the resource fork stays behind; a file with nothing to copy
/// is passed over (true) unless copyEmpty is set. Without a root folder the number is
/// empty. The copy's reference goes to *outTarget.
bool copyListedFileFlat(ODBContextManager* context, const ODBatchFileEntry* entry, FSRef* outTarget,
                        bool copyResource, bool copyEmpty, const FSRef* rootFolder, const FSRef* destinationFolder);
/// Whether the item has a resource fork or a custom icon that the removal takes away
/// (never for an alias).
bool fileHasResourceForkToRemove(const FSRef* ref);
/// Removes the item's resource fork (nothing for an alias): true when the item has
/// none afterwards.
bool deleteResourceForkOfFile(ODBContextManager* context, const FSRef* ref);
/// The text of a removal that failed: the file named, with why it may not be changed
/// (locked or immutable) where that is the reason.
std::string resourceForkNotRemovedText(const std::string& path);
/// The text of a removal that found nothing to remove: the file left as it was.
std::string noResourceForkText(const std::string& path);
void unlockFSRef(const FSRef* ref);

/// Moves a file or folder into a folder and hands back its new reference. A
/// same-named item in the folder is replaced only when replaceExisting is set;
/// otherwise the move fails with dupFNErr and nothing changes. Across file systems
/// the file or folder is copied (links as links), the copy compared with the source
/// and put in place, and only then the source deleted; a failure leaves the source
/// and no copy.
OSErr moveObjectIntoFolder(const FSRef* source, const FSRef* destinationFolder, FSRef* out,
                           bool replaceExisting = false);

/// The move within one file system that moveObjectIntoFolder tries first
/// (FSMoveObject). Tests put in one that answers diffVolErr to take the road across
/// file systems on one; null puts FSMoveObject back.
using MoveObjectFunction = OSErr (*)(const FSRef* source, const FSRef* destinationFolder, FSRef* moved);
void setMoveObjectFunctionForTesting(MoveObjectFunction move);

}  // namespace od
