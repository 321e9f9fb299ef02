// The browser's copy of a file into a folder the way a copy should look: both forks,
// the label, the comment, the alias flag, the dates and the THM and XMP sidecars, with
// a byte counter, a progress reporter and a cancel flag; a move instead where source
// and folder lie on one file system. Beside it the list of relative paths an upload of
// a selection sends.
//
// An existing item of the target name is replaced only by a complete copy: the bytes go
// into a temporary in the folder first, so a failed or cancelled copy leaves the old
// item as it was and no partial file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODUserDefaultsStore;
struct ProgressReporter;
struct T_SavePrefsRecS;

/// The block size of the fork copies.
inline constexpr std::size_t kFileCopyBlockBytes = 102400;

struct FileCopyRequest {
  FSRef destinationFolder{};
  /// The name the copy is made under.
  std::string targetName;
  /// Receives the new item's reference (may be null).
  FSRef* outRef = nullptr;
  /// The name the new item gets at the end, when given.
  std::optional<std::string> newName;
  FSRef source{};
  /// Given to a created file.
  OSType creator = 0, type = 0;
  /// Read before each block; the progress callback may set it (may be null).
  UInt8* cancel = nullptr;
  /// Grows by every block twice (read, written); progress is counter x 100 / total
  /// when the total is above 0.
  SInt64* byteCounter = nullptr;
  SInt64 byteTotal = 0;
  bool copyResourceFork = false;
  bool moveIfPossible = false;
  ProgressReporter* progress = nullptr;
  /// Without a new name the item keeps the source's own name.
  bool useSourceName = false;
  /// The THM and XMP sidecars go along.
  bool sidecars = false;
  int alertKind = 0;
  T_SavePrefsRecS* savePrefs = nullptr;
  ODUserDefaultsStore* defaults = nullptr;
};

/// A plain copy of the source as the name in the folder with the source's type and
/// creator (its Finder information read into the request), the context's save settings
/// and defaults; false when the Finder information cannot be read.
bool makeFileCopyRequest(ODBContextManager* context, FSRef source, FSRef folder, const std::string& name,
                         FileCopyRequest* request);

/// True when the item was moved or copied without error (also after a cancel, which
/// leaves no new file). Errors are reported with the source's name (reading) or the
/// target's (writing). In a folder named like the "Sort folder" label the new item is
/// numbered once.
bool copyFileWithMetadata(ODBContextManager* context, const FileCopyRequest& request);

/// The Finder's alias bit of the file.
bool isFinderAliasFile(const FSRef* file);
OSErr setFinderAliasFlag(const FSRef* file);
/// Gives a file of a sort folder the next number in front of its name ("0013 name").
void numberFileInSortFolder(FSRef* file);

/// The relative paths an upload of the selection sends: a file its name, a folder its
/// name and "/" followed by every visible item below it ("name/sub/" for a folder,
/// "name/sub" for a file). Paths that do not exist are left out.
std::vector<std::string> collectUploadPaths(const std::vector<std::string>& paths);
/// The FTP upload of the selection (the paths' names relative to the first one's
/// folder); true when it started. It is sent by the uploader the application installs;
/// without one (the command line) nothing is sent.
bool uploadFilesByFTP(ODBContextManager* context, const std::vector<std::string>& paths);
using FTPUploadHandler = std::function<bool(const std::vector<std::string>& paths)>;
void setFTPUploadHandler(FTPUploadHandler handler);

}  // namespace od
