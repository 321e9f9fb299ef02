// The one door from the convert-and-modify windows, the browser's batch commands and the
// automatic conversions into the batch engine: it gathers a run's file list from the
// chosen paths and the settings that shape it, then calls the engine's entry; it keeps
// the engine's current batch list in step, reads and writes batch files, and checks the
// If, Else and EndIf functions of a list. It keeps no state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Shared/Preferences/BatchList.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Foundation/OrderedDictionary.h"

namespace od {

class ODBContextManager;

class ODConvertAndModifyBridge {
 public:
  /// The If, Else and EndIf functions of the list are well formed (switched-off
  /// functions are passed over; a Do not export or Stop ends the check as valid).
  static bool isValidSyntaxOfBatches(const std::vector<ODOrderedDictionary>& batches);
  /// The block after an If, from startIndex: *endIndex gets where it ended (its EndIf,
  /// a second Else, the stopping function, or the list's length); a Do not export or
  /// Stop inside sets *stop.
  static bool isValidIfSyntaxOfBatches(const std::vector<ODOrderedDictionary>& batches, std::size_t startIndex,
                                       std::size_t* endIndex, bool* stop);

  /// The files an action would process, with the standard user defaults' folder depth
  /// and no rating, extension or RAW filter; starts nothing.
  static std::vector<std::string> prepareFileList(const std::vector<std::string>& paths, std::int32_t action);

  /// The files a run of the window takes: the folder depth of the context's user
  /// defaults, the action's own flags, and the rating, extension and RAW filters of the
  /// run parameters (each read only when it has its type).
  static std::vector<std::string> fileListOfRun(const std::vector<std::string>& paths, std::int32_t action,
                                                const ODOrderedDictionary* parameters, ODBContextManager* context);
  /// A run of the window: false, with nothing started, when no file remains after the
  /// filters; else true once the engine ran. Folders are file URLs or paths.
  static bool convertAndModifyImagesAtPaths(const std::vector<std::string>& paths, const std::string* fromFolder,
                                            const std::string* toFolder,
                                            const std::vector<ODOrderedDictionary>* batches, bool applyXMPAdjustments,
                                            std::int32_t action, const ODOrderedDictionary* parameters,
                                            ProgressCallback callback, void* callbackContext,
                                            ODBContextManager* context);
  /// The same with the shared context manager.
  static bool convertAndModifyImagesAtPaths(const std::vector<std::string>& paths, const std::string* fromFolder,
                                            const std::string* toFolder,
                                            const std::vector<ODOrderedDictionary>* batches, bool applyXMPAdjustments,
                                            std::int32_t action, const ODOrderedDictionary* parameters,
                                            ProgressCallback callback, void* callbackContext);
  static bool quickConvertImagesAtPaths(const std::vector<std::string>& paths, const std::string* toFolder);
  /// kind 0 an HTML catalogue, 1 a picture catalogue; a catalogue started outside the
  /// browser searches one folder level deeper.
  static bool catalogImagesAtPaths(const std::vector<std::string>& paths, const std::string* toFolder,
                                   std::int64_t kind, ProgressCallback callback, void* callbackContext,
                                   bool isFromBrowser);
  /// One row of IPTC text for each picture of the paths that reads whole, each file once;
  /// false when none does. The notice (when given) names the files left out and the
  /// report's name when an earlier one kept "metadata.txt"; empty when there is nothing to say.
  static bool exportIPTCOfImagesAtPaths(const std::vector<std::string>& paths, const std::string* fromFolder,
                                        const std::string* toFolder, std::string* notice = nullptr);

  /// The engine's current batch list, a fresh copy.
  static BatchList batches();
  static void setBatches(const std::vector<ODOrderedDictionary>& batches);
  /// Writes nothing when no entry makes an action record or there is no file. Answers
  /// why a file was not written (naming the file, its folder and the system's reason),
  /// empty when it was or there was nothing to write.
  static std::string saveBatchesToFile(const std::vector<ODOrderedDictionary>& batches, const std::string* file);
  /// None for no file; an empty list for a file that holds no batches.
  static std::optional<BatchList> loadBatchesFromFile(const std::string* file);
  /// The batches of the file; none when it cannot be read as a batch file (an empty
  /// list for a valid file without batches).
  static std::optional<BatchList> readBatchesFromFile(const std::string& file);

  /// The new name of a file in the rename preview; none when the date has no classic
  /// 1904-based count of seconds or nothing is at the path (a preview creates nothing).
  static std::optional<std::string> doRenameFile(const std::string& fileName, double creationDate,
                                                 std::int64_t* index, const std::string& filePath,
                                                 std::int64_t* lastYear, std::int64_t* lastMonth,
                                                 std::int64_t* lastDay, std::int64_t* lastHour,
                                                 std::int64_t* lastMinute, std::int64_t* lastSecond,
                                                 std::int64_t* lastFolder, std::int64_t fileIndex,
                                                 std::int64_t fileCount);
  static std::vector<std::string> buildRenameSettingsFileList();
  static void deleteSetting(const std::string& name);
  static void saveAsSettings(const std::string& name);
  static void loadRenameSettings(const std::string& name);

  /// Seconds since 1904 of an absolute time (seconds since 2001); none outside the
  /// classic unsigned 32-bit count.
  static std::optional<UInt32> secondsSince1904(double absoluteTime);
};

}  // namespace od
