// The browser's quick conversion without a toolkit: the destination-and-format menu of
// the toolbar's convert pull-down (where converted files go, the save format, and a
// stored batch to run instead of the plain conversion), its title, and the commands
// behind it: choosing, showing all formats, the format's options, defining, editing and
// deleting batch files, and the quick convert of the selection, which always runs on
// the progress listener's worker with a Stop button so the window stays live.
//
// The menu is a list of items the window shows as they stand; the batch engine, the
// dialogs and the desktop notification are behind ODQuickConvertServices, which the
// program installs. Main thread only, but for the job the services' convert runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Utils/OrderedDictionary.h"
#include "Backend/Utils/ProgressReporter.h"

namespace od {

class ODBrowserContainer;

/// One item of the destination-and-format menu.
struct ODConvertMenuItem {
  enum class Kind {
    title, destination, formatOptions, defineBatch, editBatch, deleteBatch, quickConvert, noBatch, batch,
    format, showAllFormats, separator
  };
  Kind kind = Kind::separator;
  std::string title;
  int tag = 0;
  int indentation = 0;
  /// The batch file of a batch item.
  std::string representedPath;
  bool on = false;
};

/// A save format as the format list offers it.
struct ODConvertFormat {
  std::string title;
  int tag = 0;
};

/// One quick conversion as the worker runs it.
struct ODQuickConvertJob {
  std::vector<std::string> paths;
  std::string sourceFolder;
  std::string destinationFolder;
  /// The batch's function list; none for the plain conversion.
  std::optional<std::vector<ODOrderedDictionary>> batches;
  /// "ODConvertAndModifyDestinationFormat" and "ODConvertAndModifyReadyForWeb"; a
  /// script's job also "ODConvertAndModifyScriptedRun".
  ODOrderedDictionary parameters;
  /// A script's job: what went wrong is its answer, never an alert.
  bool scripted = false;
};

/// What a conversion did: whether it converted anything, and what it could not do.
struct ODQuickConvertOutcome {
  bool converted = false;
  std::string problemSummary;
  std::vector<std::string> problems;
  /// Files that could not be converted, and outputs left unwritten because their names
  /// were taken.
  std::size_t failures = 0;
  std::size_t skipped = 0;
};

struct ODQuickConvertServices {
  /// The active save formats (the short list), or every one.
  std::function<std::vector<ODConvertFormat>(bool all)> saveFormats;
  /// The file extension a save format writes; none for none.
  std::function<std::optional<std::string>(int format)> formatExtension;
  std::function<bool(int format)> hasFormatOptionsDialog;
  std::function<void(int format)> runFormatOptions;
  /// A folder chosen in an open panel that starts there; none when cancelled.
  std::function<std::optional<std::string>(const std::string& start)> chooseFolder;
  /// The function list of a batch file; none when it cannot be read as one.
  std::function<std::optional<std::vector<ODOrderedDictionary>>(const std::string& path)> loadBatch;
  /// Writes a batch file; false when it could not be written.
  std::function<bool(const std::vector<ODOrderedDictionary>& batches, const std::string& path)> saveBatch;
  /// The batch editor with that title and OK button, filled with the list; the list
  /// after OK, none when cancelled.
  std::function<std::optional<std::vector<ODOrderedDictionary>>(
      const std::string& title, const std::string& okTitle, const std::vector<ODOrderedDictionary>& batches)>
      editBatches;
  /// The name a new batch is saved under in the folder; its full path, none when cancelled.
  std::function<std::optional<std::string>(const std::string& folder)> chooseBatchFile;
  /// Runs the job's conversion (on the worker thread).
  std::function<ODQuickConvertOutcome(const ODQuickConvertJob& job, ProgressCallback callback, void* callbackContext)>
      convert;
  /// Runs a job on the progress listener with a Stop button; didEnd on the main thread.
  std::function<void(std::function<void(ProgressCallback, void*)> job, std::function<void(bool stopped)> didEnd)>
      runInBackground;
  /// The same without waiting for the job's first report: the caller's event loop runs
  /// on at once (a script's job, whose answer follows its end). Unset: runInBackground.
  std::function<void(std::function<void(ProgressCallback, void*)> job, std::function<void(bool stopped)> didEnd)>
      startInBackground;
  /// A desktop notification.
  std::function<void(const std::string& title, const std::string& subtitle, const std::string& text)> notify;
  /// Tells the watchers of the folder that it changed.
  std::function<void(const std::string& folder)> folderDidChange;
  /// A folder chosen in a panel of that title; none when cancelled.
  std::function<std::optional<std::string>(const std::string& title, const std::string& start)> chooseTitledFolder;
  /// Makes a catalogue (kind 0 HTML, 1 picture) of the files in the folder (on the
  /// worker thread); false when there was nothing to catalogue. *notice gets the run's
  /// one notice naming each file left out with its reason (empty when none was).
  std::function<bool(const std::vector<std::string>& paths, const std::string& destination, int kind,
                     ProgressCallback callback, void* callbackContext, std::string* notice)>
      catalog;
  /// Whether the catalogue kind can be made by this build.
  std::function<bool(int kind)> canCatalog;
  /// Runs the options dialog of the catalogue kind before a catalogue is made; false when
  /// the user cancelled it (no catalogue then).
  std::function<bool(int kind)> catalogOptions;
};
const ODQuickConvertServices& quickConvertServices();
void installQuickConvertServices(ODQuickConvertServices services);

/// The shared progress listener runs one job at a time: true, after telling the user to
/// try again later, while it holds one.
bool tellUserIfProgressListenerIsBusy();

/// The quick conversion of files a script names: the batch file (none: the plain
/// conversion to the chosen format) over the files, on the progress listener's worker,
/// into the user's destination for converted files (see the Quick Convert menu); false,
/// with the reason, when it could not start (also when the destination is chosen in a
/// panel, which a script cannot answer). Nothing is asked: an output whose name is taken
/// is left as it is unless the preferences overwrite. finished (when given) hears the
/// end of a job that started: 0, -128 when it was stopped, -36 with the problems'
/// summary when a file could not be converted, else -48 with the summary and the names
/// when outputs were skipped for names taken.
using ODQuickConvertFinished = std::function<void(int error, const std::string& text)>;
bool quickConvertScriptedFiles(const std::vector<std::string>& paths, const std::string& folder,
                               const std::optional<std::string>& batch, std::string* reason,
                               ODQuickConvertFinished finished = {});

class ODBrowserQuickConvert : public std::enable_shared_from_this<ODBrowserQuickConvert> {
 public:
  /// The fixed head's length (title, destinations, batch commands, no-batch item).
  static constexpr std::size_t kHeadCount = 13;
  static constexpr int kNoBatchTag = -200;
  static constexpr int kBatchTag = -201;
  static constexpr int kShowAllFormatsTag = 93;

  explicit ODBrowserQuickConvert(ODBrowserContainer& container);

  /// The batches folder.
  static std::string batchesFolderPath();
  /// The visible files of the batches folder and its subfolders, depth first in name
  /// order; empty for a missing folder.
  static std::vector<std::string> batches();

  const std::vector<ODConvertMenuItem>& destinationAndFormatMenu() const { return menu_; }
  const ODConvertMenuItem* noBatchDestinationAndFormatMenuItem() const;
  std::optional<std::string> currentBatchPath() const;
  void setCurrentBatchPath(const std::optional<std::string>& path);

  /// Rebuilds the format part after the head and the batch items.
  void validateDestinationPopup();
  /// Rebuilds the batch part (the menu opens); a batch file gone means no batch.
  void updateBatchesMenu();
  std::string titleForConvertPullDown() const;
  /// Whether the menu's command may run now.
  bool validateItem(const ODConvertMenuItem& item) const;
  /// Runs the command of the item at that index.
  void perform(std::size_t index);

  void setBatch(std::size_t index);
  void setConvertDestination(int tag);
  void setConvertFormat(int tag);
  void showAllFormats();
  void formatOptions();
  /// Converts the current view's selection with the chosen destination, format and batch.
  void quickConvert();
  void defineBatch();
  void editSelectedBatch();
  void deleteSelectedBatch();
  /// A catalogue (0 HTML, 1 picture) of the selection, or of the shown folder when
  /// nothing is selected, into a folder the user chooses; the browser then shows it.
  void catalog(int kind);
  bool canCatalog(int kind) const;
  /// A conversion has been started and has not ended.
  bool isConverting() const { return converting_; }

 private:
  void retitle();
  /// Drops the format part, keeping the head and the batch items, and begins a new one.
  void startFormatPart();
  void markTag(int tag, bool on);
  void quickConvertDidEnd(bool stopped, const ODQuickConvertOutcome& outcome, const ODQuickConvertJob& job,
                          bool newSubfolder);

  ODBrowserContainer& container_;
  std::vector<ODConvertMenuItem> menu_;
  bool converting_ = false;
};

}  // namespace od
