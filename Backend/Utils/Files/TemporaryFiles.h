// The application's temporary folder and the unique names made in it. The folder is
// the private one of SaveFiles.h (made on first use in each process with mode 0700), so no other
// user can see, guess or plant the names in it; names that are handed out are also
// claimed by creating the item exclusively, so two callers never get the same one.
#pragma once

#include <optional>
#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// The temporary folder's path; empty when it cannot be made.
std::string getAppTempFolderURL();
/// Deletes the temporary folder with everything in it (undo steps, parked files); for
/// the end of the run. Links inside are removed, never followed. Nothing can be made in
/// the old folder afterwards; a later use makes a new one. fnfErr when there is none.
OSErr deleteAppTempFolder();
/// The temporary folder's reference: fnfErr when it has none.
OSErr getTempFolderRef(FSRef* folderRef);
/// The first name "base n.extension" (n = 1, 2, ...) free in the temporary folder,
/// claimed there as a new empty file; *folderRef receives the folder. None when the
/// folder cannot be reached.
std::optional<std::string> makeUniqueTempName(const std::string& base, const std::string& extension,
                                              FSRef* folderRef);
/// A new item in the folder named prefix + 13 random characters + suffix, created
/// exclusively (an empty file, or a folder with isDirectory); its path, or none when
/// the path would not fit 1024 bytes or no free name is found.
std::optional<std::string> makeUniqueTempURL(bool isDirectory, const std::string& folder, const std::string& prefix,
                                             const std::string& suffix);
/// makeUniqueTempURL in the temporary folder.
std::optional<std::string> makeUniqueAppTempURL(bool isDirectory, const std::string& prefix, const std::string& suffix);
/// Copies the source file into the folder under its own name. An item of that name
/// there is first renamed with ".DeleteMe" appended, removed after a good copy and
/// renamed back after a failed one. False when the source is missing or the copy fails.
bool copyFileIntoFolderReplacing(const FSRef* source, const FSRef* folder);

/// A file of ours that is removed when its holder goes, whatever way the scope ends:
/// the next temporary name with the extension in the private temporary folder
/// (prepareTempFile; ready is false and path empty when none could be had), or, made
/// empty, a path the caller sets.
struct ODTemporaryFile {
  FSRef folder{};
  std::string name;
  std::string path;
  bool ready = false;
  ODTemporaryFile() = default;
  explicit ODTemporaryFile(const std::string& extension);
  ~ODTemporaryFile();
  ODTemporaryFile(const ODTemporaryFile&) = delete;
  ODTemporaryFile& operator=(const ODTemporaryFile&) = delete;
};

}  // namespace od
