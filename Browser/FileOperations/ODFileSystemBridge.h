// The interface side's bridge to the file system: paths to the file references the core
// takes, the file lists of batches, slide shows, catalogues and prints gathered from
// chosen files and folders (depth, kind, hidden-item, alias, extension, RAW, rating and
// sidecar filters), the text-file filter, the browser's EXIF and file date commands,
// and alias files (symbolic links). Class methods only; no state; callable from any
// thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Backend/Utils/FoundationDates.h"
#include "Platform/CarbonCore/Files.h"

namespace od {

class ODFileSystemBridge {
 public:
  // ---- Conversions ----
  /// The reference of an existing item; all zero bytes when nothing is at the path.
  static FSRef convertFilePathToFSRef(const std::string& path);
  /// Fills the parent folder's reference and answers the last component; none when the
  /// parent's reference cannot be made. The item itself need not exist.
  static std::optional<std::string> convertFilePathToFileNameAndParentRef(const std::string& path, FSRef* parent);
  /// YES when the reference was made; with create a missing item is made first (an
  /// empty file, else the whole path as folders).
  static bool convertPathToFSRef(const std::string& path, FSRef* ref, bool createIfNotExist);

  // ---- File lists ----
  /// Appends the chosen paths that pass the tests, and the contents of chosen folders
  /// down to depth levels, to filePaths (never cleared). Extensions in the filter are
  /// upper case without the dot ("*" admits all; empty admits all); a minimum rating of
  /// 0 turns the rating filter off. With keepDanglingLinks a link inside a chosen folder
  /// that leads nowhere is listed as itself, for a reader that names it by its kind.
  static void prepareFilesFromPaths(const std::vector<std::string>& paths, std::vector<std::string>* filePaths,
                                    long depth, bool foldersOnly, bool foldersAndFiles = true,
                                    bool ignoreSidecarFiles = false, long minimumRating = 0,
                                    const std::vector<std::string>& extensionFilter = {}, bool showRAWs = true,
                                    bool resolveFileAliases = true, bool keepDanglingLinks = false);
  /// Walks one folder with the same settings; a negative depth adds nothing.
  static void addFilesFromFolder(const std::string& folder, std::vector<std::string>* filePaths, long depth,
                                 bool foldersOnly, bool foldersAndFiles = true, bool ignoreSidecarFiles = false,
                                 long minimumRating = 0, const std::vector<std::string>& extensionFilter = {},
                                 bool showRAWs = true, bool resolveFileAliases = true);
  /// Removes the sidecars (.jpg .JPG .xmp .XMP .thm .THM) of the RAW files and movies the
  /// list also holds.
  static void filterSidecarFiles(std::vector<std::string>* filePaths);
  /// Keeps only the entries whose contents read as text.
  static void removeNonTextFilesFromFilePaths(std::vector<std::string>* filePaths);
  /// Whether the file's contents read as text: UTF-16 with a byte-order mark, or bytes of
  /// UTF-8 or of a single-byte character set (no NUL, no control character that no text
  /// uses), as the text conversions read code page 437 and Mac OS Roman files.
  static bool fileContentsAreText(const std::string& path);

  // ---- Date setters over the metadata engine ----
  /// *dated (when given): whether a date was found in the file and set.
  static bool doSetJPEGFileDateDependingOnEXIF(const std::string& path, std::optional<Date> createDate,
                                               std::optional<Date> modDate, bool onlySetCreation,
                                               bool* dated = nullptr);
  static long setEXIFDateToCreationDate(const std::string& path);
  static bool doSetEXIFDate(const std::string& path, long counter, Date exifDate, long incrementSecs);
  static bool doSetEXIFDateFromFileName(const std::string& path, const std::string& matchString);
  static bool doSetEXIFDateFromGPSDate(const std::string& path);

  // ---- Alias files ----
  /// Writes a symbolic link at aliasPath to the target (to what the target points to
  /// when it is itself a link); never replaces an item. YES when the link was written.
  static bool makeAliasToPath(const std::string& target, const std::string& aliasPath, bool withCustomIcon);
};

}  // namespace od
