// The file manager's questions that the browser and the information panes ask about a
// file: whether it is shown (the invisible system folders, dot and percent names, the
// Finder's invisible flag, the user's extension allow and ignore lists), whether it is a
// raw camera file, its Finder label, and a dictionary of what the panes show about it.
//
// Finder information (flags, type, creator, label) is the 32-byte attribute the platform
// layer keeps; on a file system without extended attributes its keys are left out of
// the dictionaries. An alias is a symbolic link; a package is a folder the system shows
// as one item (an application bundle or a folder with a bundle's Contents).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Foundation/PropertyValue.h"

namespace od {

/// Keys of the file-information dictionaries.
inline constexpr const char* kODFileIsAlias = "kODFileIsAlias";
inline constexpr const char* kODIsFileKey = "kODIsFileKey";
inline constexpr const char* kODFileSystemFileNumber = "ODFileSystemFileNumber";
inline constexpr const char* kODFileSystemNumber = "ODFileSystemNumber";
inline constexpr const char* kODFileIsLocked = "kODFileIsLocked";
inline constexpr const char* kODFileIsBundleKey = "kODFileIsBundleKey";
inline constexpr const char* kODFileLabelColorKey = "kODFileLabelColorKey";
inline constexpr const char* kODFileIsVisibleKey = "kODFileIsVisibleKey";
inline constexpr const char* kODFileHasCustomIconKey = "kODFileHasCustomIconKey";
inline constexpr const char* kODFileTypeKey = "kODFileTypeKey";
inline constexpr const char* kODFileCreatorKey = "kODFileCreatorKey";
inline constexpr const char* kODForkSizeKey = "kODForkSizeKey";
inline constexpr const char* kODFileSizeKey = "kODFileSizeKey";
inline constexpr const char* kODFileCreationDateKey = "kODFileCreationDateKey";
inline constexpr const char* kODFileModificationDateKey = "kODFileModificationDateKey";
inline constexpr const char* kODFileAttributeModificationDate = "ODFileAttributeModificationDate";
inline constexpr const char* kODFileUrlForVolume = "kODFileUrlForVolume";
inline constexpr const char* kODFileCanBeRead = "kODFileCanBeRead";
inline constexpr const char* kODFileCanBeWritten = "kODFileCanBeWritten";
inline constexpr const char* kODFileCanBeRemoved = "kODFileCanBeRemoved";

/// Values by key: booleans, numbers, dates (PropertyDate) and paths (strings).
using ODFileInformation = std::map<std::string, PropertyValue>;

/// The date under key, in seconds since 1 January 2001; none when the dictionary has none.
inline std::optional<double> fileInformationDate(const ODFileInformation& info, const char* key) {
  auto it = info.find(key);
  if (it == info.end() || !it->second.asDate()) return std::nullopt;
  return it->second.asDate()->secondsSinceReferenceDate;
}

/// The system folders that are never shown, as whole paths ("/usr" but not "/usr/local").
const std::set<std::string>& invisibleList();

/// The extension of the path's last component is one of the raw camera extensions,
/// compared as it is (IMG_1.CR2 is raw, IMG_1.cr2 is not).
bool isAdcrawFileAtPath(const std::string& path);
inline bool isAdcrawFileAtURL(const std::string& path) { return isAdcrawFileAtPath(path); }

/// Whether the user default "ODBrowserAllowList" (or "ODBrowserIgnoreList"), split at
/// blanks, holds the extension in any case; NO for an empty extension.
bool allowListContainsExtension(const std::string& extension);
bool ignoreListContainsExtension(const std::string& extension);

/// The browser's test for paths: a non-empty allow list hides every other extension of
/// a file; otherwise the ignore list hides its extensions.
bool isFileVisibleAtPath(const std::string& path);
/// The test for URLs: the allow list only exempts extensions from the ignore list;
/// folders are filtered only while "ODBrowserFilterFolders" is on.
bool isFileVisibleAtURL(const std::string& path);
/// Visible by name and Finder flag alone, folders included.
bool isFileVisibleAtPathWithNoFilter(const std::string& path);

/// Everything the panes show about the item (see the keys above). With resolveAlias a
/// symbolic link is described by its target; the access keys are always set.
ODFileInformation fileInformationAtPath(const std::string& path, bool resolveAlias);
/// Fork sizes and Finder information in one read: folders get the custom-icon key,
/// files also type and creator; both get the two size keys.
ODFileInformation legacyFileInformationAtURL(const std::string& path);

/// One reading of an entry: what fileInformationAtPath (without resolving),
/// legacyFileInformationAtURL and isFileVisibleAtURL answer of it, read with one
/// status call, one read of its Finder attribute and (for a file) one of its resource
/// fork attribute.
struct ODFileEntry {
  /// The entry exists (its own status could be read, links not followed).
  bool reachable = false;
  bool directory = false;
  bool alias = false;
  std::uint64_t device = 0, fileNumber = 0;
  /// The data size of a regular file (0 for others) and the resource fork's size.
  std::uint64_t fileSize = 0, forkSize = 0;
  /// The dates, the lock and the volume were read (the extended status answered).
  bool described = false;
  std::optional<double> creationDate, modificationDate, attributeModificationDate;
  bool locked = false;
  std::string volume;
  /// The file system keeps Finder information there: the label and the custom-icon
  /// flag below were read from it.
  bool finderKnown = false;
  std::int64_t labelColor = 0;
  bool hasCustomIcon = false;
  bool canBeRead = false, canBeWritten = false, canBeRemoved = false;
  /// The browser shows the entry (isFileVisibleAtURL); and would with no name lists
  /// (isFileVisibleAtPathWithNoFilter: neither hidden by its name nor marked invisible).
  bool visible = false, visibleWithNoFilter = false;
};

/// What one listing of a folder tells the readings of its entries, so that what is
/// the same for every entry is asked once: the folder's volume and device, whether its
/// entries may be removed, the list defaults of the visibility test, and the sidecars
/// ("._" companions, "__MACOSX" folders) that exist. An entry not directly in the folder
/// is read as fileEntryAtPath reads it.
class ODFolderListing {
 public:
  /// named: the folder's path as its entries are named; names: the listing's entries.
  ODFolderListing(const std::string& named, const std::vector<std::string>& names);
  ~ODFolderListing();
  ODFolderListing(const ODFolderListing&) = delete;
  ODFolderListing& operator=(const ODFolderListing&) = delete;
  ODFileEntry entryAtPath(const std::string& path) const;
  /// What the listing read once (its own source file's).
  struct Shared;

 private:
  std::unique_ptr<Shared> shared_;
};

/// The entry read on its own, every sidecar place probed.
ODFileEntry fileEntryAtPath(const std::string& path);

/// The Finder label 0..7; 0 when the item cannot be read.
long labelAtPath(const std::string& path);
/// Writes (label & 7) into the label bits of the item's Finder flags.
void setLabelForPath(long label, const std::string& path);

/// The item exists and is a package.
bool isFilePackageAtPath(const std::string& path);
/// The item is a symbolic link.
bool isFileAliasAtPath(const std::string& path);
/// The item carries the immutable attribute.
bool isFileImmutableAtPath(const std::string& path);
/// Nothing marks a file busy here: always NO.
bool isFileBusyAtPath(const std::string& path);
/// The path with every symbolic link resolved (the path itself when it cannot be).
std::string resolvedPath(const std::string& path);
inline std::string resolvedPath(const std::string& path, bool /*doMount*/) { return resolvedPath(path); }

/// The mount point of the file system that holds the path ("/" when none is found).
std::string volumePathForPath(const std::string& path);
/// The path is the folder or lies inside it (whole components only: "/home/ann" is not
/// inside "/home/an").
bool isPathInsideFolder(const std::string& path, const std::string& folder);
/// The file system at the path is reached over a network (NFS, SMB, network FUSE mounts).
bool isNetworkFileSystemAtPath(const std::string& path);

}  // namespace od
