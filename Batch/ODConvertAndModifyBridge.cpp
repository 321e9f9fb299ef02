/*
 * Takes requests for batch runs, exports, batch files and renames and passes them to the backend.
 * A run starts with its file list: the chosen paths are expanded to a folder depth read from the
 * user defaults, then filtered, and an empty list ends the call with false before any runner is
 * called. Most functions work on the shared context, while fileListOfRun and one
 * convertAndModifyImagesAtPaths take the context from the caller. The syntax checks stand apart:
 * they only read the batch list and start nothing.
 */
#include "Batch/ODConvertAndModifyBridge.h"

#include <cstring>
#include <filesystem>

#include <algorithm>
#include <cmath>

#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Shared/Batch/BatchFiles.h"
#include "Backend/Shared/Batch/BatchRunEntries.h"
#include "Backend/Shared/Batch/RenameEngine.h"
#include "Backend/Shared/Batch/RenameSettingsFiles.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Batch/ODBatchDescriptions.h"
#include "Browser/FileOperations/ODFileSystemBridge.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/Foundation/KeyedArchive.h"

namespace od {
namespace {

// These codes repeat the kAction values of the condition controllers and must stay equal to them,
// or the syntax checks would no longer recognise the functions.
constexpr std::int64_t kIf = 18, kElse = 27, kEndIf = 28, kDoNotExport = 29, kStop = 30;
constexpr std::int32_t kRenameAction = 36, kFolderPDFAction = 53;
constexpr long kDefaultFoldersDepth = 3;

/// Seconds from 1 January 1904 to 1 January 2001.
constexpr double kSeconds1904To2001 = 3061152000.0;

// An entry without "active" counts as switched off, and the syntax checks pass over it.
bool isActive(const ODOrderedDictionary& d) { return integerEntry(d, "active", 0) != 0; }
std::int64_t actionOf(const ODOrderedDictionary& d) { return integerEntry(d, "action", 0); }

ODBContextManager* sharedContext() { return ODBContextManager::sharedInstance(); }

/// The folder depth of a run's list: "ODConvertAndModifyFoldersDepth" (3 when unset);
/// a rename stays in the chosen folders unless "ODRenameSubFolders" (on when unset).
long foldersDepth(const ODUserDefaultsStore* defaults, std::int32_t action) {
  long depth = kDefaultFoldersDepth;
  if (defaults) {
    const PropertyValue stored = defaults->objectForKey("ODConvertAndModifyFoldersDepth");
    // The null test above tells an unset key from a stored 0. The value is limited before it is
    // narrowed to long: 5000 becomes 1000 and -7 becomes -1.
    if (!stored.isNull()) depth = long(std::clamp<std::int64_t>(defaults->integerForKey("ODConvertAndModifyFoldersDepth"), -1, 1000));
  }
  if (action == kRenameAction) {
    const PropertyValue sub = defaults ? defaults->objectForKey("ODRenameSubFolders") : PropertyValue();
    // Without a defaults store "sub" is null, so the first half of the condition keeps the null
    // pointer from being used.
    if (!sub.isNull() && !defaults->boolForKey("ODRenameSubFolders")) depth = 0;
  }
  return depth;
}

ODUserDefaultsStore* standardDefaults(ODBContextManager* context) {
  // Without a context there is no store, and foldersDepth then falls back to 3.
  return context ? context->stdUserDefaults() : nullptr;
}

/// The list of a run, its action's own flags and the text-file filter applied.
std::vector<std::string> fileListForAction(const std::vector<std::string>& paths, std::int32_t action, long depth,
                                           long minimumRating, const std::vector<std::string>& filter,
                                           bool showRAWs) {
  std::vector<std::string> files;
  const bool rename = action == kRenameAction;
  // A rename renames the chosen entry itself: a link is renamed as a link, never the file
  // it reaches (which may stand in another folder, and have other links to it).
  ODFileSystemBridge::prepareFilesFromPaths(paths, &files, depth, action == kFolderPDFAction, rename, rename,
                                            minimumRating, filter, showRAWs, !rename);
  // Works on the finished list and may leave it empty, in which case convertAndModifyImagesAtPaths
  // starts no run.
  if (action == 9 || action == 10) ODFileSystemBridge::removeNonTextFilesFromFilePaths(&files);
  return files;
}

/// A run parameter read only when it has the expected type: a filter that is not an
/// array of strings is no filter, a rating that is not a number is 0.
std::vector<std::string> extensionFilterOf(const ODOrderedDictionary* parameters) {
  const PropertyValue* value = parameters ? parameters->objectForKey("ODPrepareFilesExtensionFilter") : nullptr;
  const PropertyValue::Array* array = value ? value->asArray() : nullptr;
  if (!array) return {};
  std::vector<std::string> filter;
  for (const PropertyValue& item : *array) {
    const std::string* s = item.asString();
    // One item of another type drops the whole filter, not just that item: a list of "jpg" and 5
    // filters nothing.
    if (!s) return {};
    filter.push_back(*s);
  }
  return filter;
}

long minimumRatingOf(const ODOrderedDictionary* parameters) {
  const PropertyValue* value = parameters ? parameters->objectForKey("ODPrepareFilesMinimumRating") : nullptr;
  // The null test also covers missing parameters, so the dereference below is reached only with a
  // dictionary. A rating of 9 is then limited to 5, and -2 to 0.
  if (!value || !(value->asInteger() || value->asReal())) return 0;
  return long(std::clamp<std::int64_t>(integerEntry(*parameters, "ODPrepareFilesMinimumRating", 0), 0, 5));
}

bool showRAWsOf(const ODOrderedDictionary* parameters) {
  const PropertyValue* value = parameters ? parameters->objectForKey("ODPrepareFilesShowRawFiles") : nullptr;
  // RAW files are shown unless a boolean or number says 0. The string "0" has the wrong type and
  // leaves them shown.
  if (!value || !(value->asBool() || value->asInteger() || value->asReal())) return true;
  return integerEntry(*parameters, "ODPrepareFilesShowRawFiles", 1) != 0;
}

/// A file URL's path; a plain path as it stands.
std::string pathOfFile(const std::string& file) {
  // Searching backwards from position 0 can match only at the very start, so this is a plain
  // prefix test.
  if (file.rfind("file://", 0) == 0) return ArchivedURL::pathFromFileURLString(file);
  return file;
}

}  // namespace

// Checks one If block; startIndex is the entry after the If. *endIndex receives the place where
// the scan ended, whether valid or not. *stop is only ever set to true, so the caller must start
// it at false; both pointers may be null. For If, If, EndIf, EndIf, started at 1, the nested call
// ends at 2, the scan goes on at 3 and ends there as valid.
bool ODConvertAndModifyBridge::isValidIfSyntaxOfBatches(const std::vector<ODOrderedDictionary>& batches,
                                                        std::size_t startIndex, std::size_t* endIndex, bool* stop) {
  std::size_t ended = startIndex;
  bool valid = false;
  // An If that is the last entry gives a startIndex equal to the size; the scan is skipped and the
  // block is invalid.
  if (startIndex < batches.size()) {
    bool sawElse = false;
    std::size_t i = startIndex;
    for (;; ++i) {
      if (i >= batches.size()) {
        ended = batches.size();
        valid = false;  // no EndIf
        break;
      }
      const ODOrderedDictionary& function = batches[i];
      if (!isActive(function)) continue;
      const std::int64_t action = actionOf(function);
      // Either function settles the answer at once: what follows is not looked at, so an If
      // followed by an active Stop is valid without an EndIf.
      if (action == kDoNotExport || action == kStop) {
        if (stop) *stop = true;
        ended = i;
        valid = true;
        break;
      }
      if (action == kEndIf) {
        ended = i;
        valid = true;
        break;
      }
      if (action == kElse) {
        // A second Else on the same level is an error. A nested If has its own flag, because it is
        // checked by its own call.
        if (sawElse) {
          ended = i;
          valid = false;
          break;
        }
        sawElse = true;
      } else if (action == kIf) {
        std::size_t nestedEnd = i;
        bool nestedStop = false;
        if (!isValidIfSyntaxOfBatches(batches, i + 1, &nestedEnd, &nestedStop)) {
          // Hands the inner place of failure outward, so the outermost caller learns where the
          // scan broke off.
          ended = nestedEnd;
          valid = false;
          break;
        }
        // A stop inside the nested block ends the outer blocks as well, each passing it on to its
        // own caller.
        if (nestedStop) {
          if (stop) *stop = true;
          ended = nestedEnd;
          valid = true;
          break;
        }
        i = nestedEnd;  // resumes after the nested EndIf
      }
    }
  }
  if (endIndex) *endIndex = ended;
  return valid;
}

// Checks a whole list, where only If, Do not export and Stop matter on the outer level; an empty
// list is valid. For If, Else, EndIf, If the first block ends at 2, the loop goes on at 3, and the
// last If has nothing behind it, so the result is false.
bool ODConvertAndModifyBridge::isValidSyntaxOfBatches(const std::vector<ODOrderedDictionary>& batches) {
  for (std::size_t i = 0; i < batches.size(); ++i) {
    if (!isActive(batches[i])) continue;
    const std::int64_t action = actionOf(batches[i]);
    if (action == kDoNotExport || action == kStop) return true;
    if (action == kIf) {
      std::size_t end = i;
      bool stop = false;
      if (!isValidIfSyntaxOfBatches(batches, i + 1, &end, &stop)) return false;
      if (stop) return true;
      // "end" is the matching EndIf, and the loop's own step moves past it.
      i = end;
    }
  }
  return true;
}

std::vector<std::string> ODConvertAndModifyBridge::prepareFileList(const std::vector<std::string>& paths,
                                                                   std::int32_t action) {
  // Rating 0, no filter and RAW files shown are the same values that fileListOfRun uses when it
  // gets no parameters.
  return fileListForAction(paths, action, foldersDepth(standardDefaults(sharedContext()), action), 0, {}, true);
}

std::vector<std::string> ODConvertAndModifyBridge::fileListOfRun(const std::vector<std::string>& paths,
                                                                 std::int32_t action,
                                                                 const ODOrderedDictionary* parameters,
                                                                 ODBContextManager* context) {
  return fileListForAction(paths, action, foldersDepth(standardDefaults(context), action),
                           minimumRatingOf(parameters), extensionFilterOf(parameters), showRAWsOf(parameters));
}

bool ODConvertAndModifyBridge::convertAndModifyImagesAtPaths(
    const std::vector<std::string>& paths, const std::string* fromFolder, const std::string* toFolder,
    const std::vector<ODOrderedDictionary>* batches, bool applyXMPAdjustments, std::int32_t action,
    const ODOrderedDictionary* parameters, ProgressCallback callback, void* callbackContext,
    ODBContextManager* context) {
  // Declared outside the inner braces so that the list outlives the guard, which is gone before
  // the run starts.
  std::vector<std::string> files;
  {
    const ScopedCompanionReads companions;
    files = fileListOfRun(paths, action, parameters, context);
  }
  // False means that nothing was started; true says that the run was called, not that each file
  // succeeded.
  if (files.empty()) return false;
  // The run reads a copy of the parameters, so the caller's dictionary stays untouched. This
  // object lives on the stack and is valid only until the function returns.
  ODDictionaryUserDefaults runParameters(parameters ? std::make_shared<ODOrderedDictionary>(*parameters) : nullptr);
  runConvertAndModifyBatch(context, files, fromFolder, toFolder, batches, action, &runParameters, callback,
                           callbackContext, applyXMPAdjustments ? 1 : 0);
  return true;
}

bool ODConvertAndModifyBridge::convertAndModifyImagesAtPaths(
    const std::vector<std::string>& paths, const std::string* fromFolder, const std::string* toFolder,
    const std::vector<ODOrderedDictionary>* batches, bool applyXMPAdjustments, std::int32_t action,
    const ODOrderedDictionary* parameters, ProgressCallback callback, void* callbackContext) {
  return convertAndModifyImagesAtPaths(paths, fromFolder, toFolder, batches, applyXMPAdjustments, action, parameters,
                                       callback, callbackContext, sharedContext());
}

namespace {

std::vector<std::string> plainFileList(const std::vector<std::string>& paths, long extraDepth) {
  std::vector<std::string> files;
  // Action 0 is not the rename action, so "ODRenameSubFolders" has no influence here.
  const long depth = foldersDepth(standardDefaults(sharedContext()), 0) + extraDepth;
  ODFileSystemBridge::prepareFilesFromPaths(paths, &files, depth, false, false);
  return files;
}

}  // namespace

bool ODConvertAndModifyBridge::quickConvertImagesAtPaths(const std::vector<std::string>& paths,
                                                         const std::string* toFolder) {
  const std::vector<std::string> files = plainFileList(paths, 0);
  if (files.empty()) return false;
  runQuickConvert(sharedContext(), files, toFolder);
  return true;
}

bool ODConvertAndModifyBridge::catalogImagesAtPaths(const std::vector<std::string>& paths,
                                                    const std::string* toFolder, std::int64_t kind,
                                                    ProgressCallback callback, void* callbackContext,
                                                    bool isFromBrowser) {
  // Outside the browser the folders are followed one level deeper: 4 instead of 3 with the default
  // depth.
  const std::vector<std::string> files = plainFileList(paths, isFromBrowser ? 0 : 1);
  if (files.empty()) return false;
  // A kind other than 1 is passed on as 0.
  runCatalogBatch(sharedContext(), files, toFolder, kind == 1 ? 1 : 0, callback, callbackContext);
  return true;
}

bool ODConvertAndModifyBridge::exportIPTCOfImagesAtPaths(const std::vector<std::string>& paths,
                                                         const std::string* fromFolder, const std::string* toFolder,
                                                         std::string* notice) {
  // A row only for a picture read whole, each file once; the rest are named in the notice.
  // The entries that reach one file are told by their own names, before links are followed.
  LeftOutFiles leftOut;
  // The calls work from the inside out: the names are taken before links are followed, repeated
  // files are sorted out into leftOut, and only then are folders expanded.
  const std::vector<std::string> files =
      plainFileList(distinctSelectionFiles(SelectionLinks::filesBeforeLinks(paths), &leftOut), 0);
  // Adds to the same leftOut as the step above, so the notice can be read only after both.
  const std::vector<std::string> pictures =
      files.empty() ? files : wholeSelectionPictures(sharedContext(), files, &leftOut);
  // Stays empty when no export runs, which the notice below uses to tell whether there is a name
  // to report.
  std::string written;
  if (!pictures.empty()) runIPTCTextExport(sharedContext(), pictures, fromFolder, toFolder, &written);
  if (notice) {
    *notice = leftOut.notice();
    // A name of its own beside an earlier report is said, so that the user finds it.
    const std::string name = std::filesystem::path(written).filename().string();
    // Only a name other than the usual localized one is mentioned. The sentence goes in front of
    // the list of files left out, with an empty line between them if there is such a list.
    if (!written.empty() && name != getLocalizedString("metadata.txt"))
      *notice = "The IPTC texts were written to " + name + "." + (notice->empty() ? "" : "\n\n" + *notice);
  }
  return !pictures.empty();
}

BatchList ODConvertAndModifyBridge::batches() { return currentBatchList(); }

void ODConvertAndModifyBridge::setBatches(const std::vector<ODOrderedDictionary>& batches) {
  setCurrentBatchList(batches);
}

// The result is the message for the user; an empty string means that there is nothing to report.
std::string ODConvertAndModifyBridge::saveBatchesToFile(const std::vector<ODOrderedDictionary>& batches,
                                                        const std::string* file) {
  if (!file) return {};
  const std::string path = pathOfFile(*file);
  int error = 0;
  // A message is made only when the save failed and left an error number for strerror; "error"
  // starts at 0 to make that test possible.
  if (path.empty() || saveBatchFile(batches, path, &error) || error == 0) return {};
  const std::filesystem::path p(path);
  return "The batch file \"" + p.filename().string() + "\" could not be saved in the folder \"" +
         p.parent_path().string() + "\": " + std::strerror(error) + ".";
}

// Only a null file gives no value. An empty path or a file that cannot be loaded gives an empty
// list; readBatchesFromFile keeps that case apart by returning no value.
std::optional<BatchList> ODConvertAndModifyBridge::loadBatchesFromFile(const std::string* file) {
  if (!file) return std::nullopt;
  const std::string path = pathOfFile(*file);
  if (path.empty()) return BatchList();
  return loadBatchFile(sharedContext(), path).value_or(BatchList());
}

std::optional<BatchList> ODConvertAndModifyBridge::readBatchesFromFile(const std::string& file) {
  const std::string path = pathOfFile(file);
  if (path.empty()) return std::nullopt;
  return loadBatchFile(sharedContext(), path);
}

// Moves a time counted from 2001 to the 1904 count and accepts it only if it fits 32 unsigned
// bits: 0 becomes 3061152000, and the largest whole second accepted is 1233815295.
std::optional<UInt32> ODConvertAndModifyBridge::secondsSince1904(double absoluteTime) {
  // NaN has to be caught here, since it would pass both comparisons below and its conversion to an
  // integer is undefined.
  if (!std::isfinite(absoluteTime)) return std::nullopt;
  // Rounds down before the range test, so half a second before 1904 becomes -1 and is refused
  // instead of turning into 0.
  const double seconds = std::floor(absoluteTime + kSeconds1904To2001);
  if (seconds < 0 || seconds > 4294967295.0) return std::nullopt;
  return UInt32(seconds);
}

// Previews one new name. The index and the "last" pointers carry the numbering from one file to
// the next, so the caller passes the same variables for each file. A null pointer is read as 0 and
// not written. A date out of range or a path that cannot be converted returns early and leaves the
// caller's values as they were.
std::optional<std::string> ODConvertAndModifyBridge::doRenameFile(
    const std::string& fileName, double creationDate, std::int64_t* index, const std::string& filePath,
    std::int64_t* lastYear, std::int64_t* lastMonth, std::int64_t* lastDay, std::int64_t* lastHour,
    std::int64_t* lastMinute, std::int64_t* lastSecond, std::int64_t* lastFolder, std::int64_t fileIndex,
    std::int64_t fileCount) {
  const std::optional<UInt32> date = secondsSince1904(creationDate);
  if (!date) return std::nullopt;
  // A preview only looks: a missing file is not made to name it.
  FSRef file{};
  if (!ODFileSystemBridge::convertPathToFSRef(filePath, &file, false)) return std::nullopt;
  RenameRunState state;
  const auto in = [](const std::int64_t* v) { return v ? *v : 0; };
  state.counter = in(index);
  state.lastYear = in(lastYear);
  state.lastMonth = in(lastMonth);
  state.lastDay = in(lastDay);
  state.lastHour = in(lastHour);
  state.lastMinute = in(lastMinute);
  state.lastSecond = in(lastSecond);
  state.lastFolder = in(lastFolder);
  std::string name = previewNewName(sharedContext(), fileName, *date, &file, &state, fileIndex, fileCount);
  const auto out = [](std::int64_t* v, std::int64_t value) {
    if (v) *v = value;
  };
  // The values are copied back only after previewNewName, which gets the state by pointer and can
  // advance it.
  out(index, state.counter);
  out(lastYear, state.lastYear);
  out(lastMonth, state.lastMonth);
  out(lastDay, state.lastDay);
  out(lastHour, state.lastHour);
  out(lastMinute, state.lastMinute);
  out(lastSecond, state.lastSecond);
  out(lastFolder, state.lastFolder);
  return name;
}

std::vector<std::string> ODConvertAndModifyBridge::buildRenameSettingsFileList() {
  // A list that could not be read looks the same to the caller as an empty one.
  return listRenameSettingsFiles().value_or(std::vector<std::string>());
}
void ODConvertAndModifyBridge::deleteSetting(const std::string& name) { deleteRenameSettingsFile(name); }
void ODConvertAndModifyBridge::saveAsSettings(const std::string& name) {
  saveRenameSettingsFile(sharedContext(), name);
}
void ODConvertAndModifyBridge::loadRenameSettings(const std::string& name) {
  loadRenameSettingsFile(sharedContext(), name);
}

}  // namespace od
