// The one road by which ExifTool changes a user's file: ExifTool writes a changed copy
// into a private folder made beside the file (so on the file's own file system), and
// the copy then takes the file's place whole by a rename. Either the whole new file is
// in place or the old one stays as it was; ExifTool never rewrites the file itself.
//
// Creation dates cannot be set on this system: of the file's dates only the
// modification date is put back, and only when the caller asks for it.
#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "Backend/Utils/Services/ToolRunner.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// Results of a run.
inline constexpr SInt16 kExifToolSuccess = 0;
/// Every failure: a folder, no private folder, the command too long, ExifTool failed or
/// reported errors, the replacement failed.
inline constexpr SInt16 kExifToolFailed = -4;
/// ExifTool left the file unchanged (only where the operation judges that marker).
inline constexpr SInt16 kExifToolUnchanged = -5;

/// The longest command, written as one line with the two paths between double quotes.
inline constexpr std::size_t kExifToolCommandLimit = 4095;

/// What ExifTool prints when it refused to write, and when it changed nothing.
inline constexpr const char* kExifToolErrorMarker = "files weren't updated due to errors";
inline constexpr const char* kExifToolUnchangedMarker = "image files unchanged";

/// How a run's output is judged before the copy replaces the file.
enum class ExifToolJudging {
  /// Only the exit status (and whether a copy was written).
  none,
  /// The error marker fails the run too.
  errorMarker,
  /// The error marker fails; the unchanged marker answers kExifToolUnchanged.
  errorAndUnchangedMarkers,
  /// For callers that answer whether the file was changed: the error marker fails; a
  /// summary that counts no updated or created file ("0 image files updated", a file
  /// only copied or unchanged), or without a summary a copy with the original's very
  /// bytes, answers kExifToolUnchanged and the file is left alone.
  changedFile,
};

/// How the copy takes the file's place.
enum class ExifToolReplacement {
  plain,
  /// When the rename is refused, the file goes to the Trash and the copy is copied
  /// into its place (replaceFileKeepingDates).
  trashFallback,
};

struct ExifToolRun {
  ToolArguments arguments;
  bool verbose = false;
  bool keepModificationDate = false;
  ExifToolJudging judging = ExifToolJudging::none;
  ExifToolReplacement replacement = ExifToolReplacement::plain;
  /// Receives the captured text (command, a carriage return, the start of the output)
  /// when given.
  std::string* output = nullptr;
  /// A further step on the written copy before it replaces the file (for operations
  /// that take two runs); false fails the run.
  std::function<bool(const std::string& copyPath)> finishCopy;
};

/// Runs ExifTool with the run's arguments on a copy of the file and puts the copy in
/// the file's place; *file names the new file afterwards (it is left alone on
/// failure). Two runs on the same file never overlap: the later one waits, and so does a
/// run on a file another program holds (FileEditLock), which is left as it was after the
/// wait (fBsyErr). Answers kExifToolSuccess, kExifToolFailed, kExifToolUnchanged or fBsyErr.
SInt16 runExifToolOnCopy(FSRef* file, const ExifToolRun& run);
/// The same for a path (nothing to update).
SInt16 runExifToolOnCopyAtPath(const std::string& path, const ExifToolRun& run);

/// The dates of a file kept across a change: only the modification date, as creation
/// dates cannot be set here.
struct KeptFileDates {
  struct timespec modification{};
};

/// Puts newItem in the place of the file at path. When the rename is refused, the file
/// goes to the Trash and newItem is copied to its place (then removed). The creation
/// date cannot be set here; with keepModificationDate the modification date is set
/// back. *file (when given) names the new file afterwards. 0 or kExifToolFailed; the
/// two failures are logged.
SInt16 replaceFileKeepingDates(const std::string& path, const std::string& newItem, FSRef* file,
                               bool keepModificationDate, const KeptFileDates& dates);

/// Whether the command of kPerlPath with these arguments, written as one line (single
/// blanks, the last quotedPaths arguments between double quotes), keeps to
/// kExifToolCommandLimit.
bool exifToolCommandFits(const ToolArguments& arguments, std::size_t quotedPaths);
/// The ExifTool script that runs are started with: the one set at core start, else the
/// system's ExifTool.
std::string exifToolScriptForRuns();
/// The configuration file among the application's resources (defines GPSPitch and
/// GPSRoll).
std::string exifToolConfigurationPath();
/// The captured output from its first "Error:" on, or all of it without one: the
/// informative text of the alerts that tell a user an ExifTool run failed.
std::string exifToolErrorText(const std::string& captured);

}  // namespace od
