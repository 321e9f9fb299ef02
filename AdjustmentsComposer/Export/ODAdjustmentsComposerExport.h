// The composer's export of the selected images (or the shown one) with their stored
// adjustments applied: the export dialog's preset chooses the destination, the format
// with its options and the scaling; the run goes through the convert-and-modify engine
// on the progress window's thread, and a desktop notice tells of its end unless the user
// stopped it. The global save options are the preset's and the export defaults for the
// length of the run, and are put back when the run has ended.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Batch/Editor/ODExportPresets.h"
#include "Platform/Foundation/OrderedDictionary.h"

class QWidget;

namespace od {

class ODAdjustmentsComposerWindowController;

class ODAdjustmentsComposerExport {
 public:
  /// The convert-and-modify settings laid over the global options during an export.
  static const ODOrderedDictionary& defaultExportOptions();
  /// A folder the export can write into: an existing directory the user may write.
  static bool isValidUrl(const std::string& path);
  /// Where a preset sends the files: type 1 its folder, type 0 the strip's folder,
  /// otherwise none (asked for when exporting). An unusable folder is none as well.
  static std::optional<std::string> destinationForPreset(const ODAdjustmentsExportPreset& preset,
                                                         const std::string& sourceFolder);
  /// The files to export: the strip's selected files, else the shown picture's.
  static std::vector<std::string> exportPaths(const std::vector<std::string>& selected, const std::string& shown);
  /// The run's parameters: the format and the web-ready flag.
  static ODOrderedDictionary convertParameters(const ODAdjustmentsExportPreset& preset);
  /// Selected files in "<folder>" have been exported.
  static QString noticeText(const std::string& sourceFolder);

  /// The export command: unsaved adjustments first, then the dialog, the destination,
  /// the same-folder question, the format's options and the run.
  static void exportSelectedItems(ODAdjustmentsComposerWindowController& composer);

  /// The run itself: the options laid over the global ones, the engine on the progress
  /// window's thread, then the options put back and the notice unless stopped.
  static void runExport(QWidget* composer, const std::string& sourceFolder,
                        const std::shared_ptr<ODAdjustmentsExportPreset>& preset, std::string destination,
                        std::vector<std::string> paths);

  /// The folder panel "Select a Folder: Export" (tests answer it); none when cancelled.
  using FolderPanel = std::function<std::optional<std::string>(QWidget* host, const std::string& start)>;
  static void setFolderPanel(FolderPanel panel);
  /// The notice sender (the desktop's notification service unless replaced).
  using Notifier = std::function<void(const QString& title, const QString& text)>;
  static void setNotifier(Notifier notifier);
  /// The last run's end, for tests: stopped, and whether a notice was sent.
  static std::optional<bool> lastRunStopped();

  /// Adds the Export… button to every composer window and installs the presets' format
  /// option rules. Called once by the interface at start.
  static void installAdjustmentsExport();
};

}  // namespace od
