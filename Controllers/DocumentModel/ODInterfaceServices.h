// What the document model asks of the person in front of the screen and of the desktop:
// questions with up to three buttons, the save and open panels, error messages, whether
// a modal window runs, handing files to other programs, and the desktop's standard
// folders. The application installs the Qt forms at launch; the defaults answer quietly
// (the default button, cancelled panels, errors to the log, no standard folders), so
// that the model runs headless, links no interface toolkit, and tests can script every
// answer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace od {

class ODDocumentWindowController;

class ODImageDocumentDataBridge;

/// The answers of a question, as the document model's callbacks take them.
inline constexpr int kODAlertDefaultReturn = 1;
inline constexpr int kODAlertAlternateReturn = 0;
inline constexpr int kODAlertOtherReturn = -1;

struct ODAlertRequest {
  /// The window's title; most alerts have none.
  std::string title;
  std::string message;
  std::string informative;
  /// Default, alternate and other button; an empty title leaves the button out.
  std::string defaultButton = "OK";
  std::string alternateButton;
  std::string otherButton;
  /// The window the question belongs to (a sheet there); null for none.
  void* hostWindow = nullptr;
  /// A check box under the texts (such as "Do not show this message again"), shown when
  /// it has a title: it starts as *checked says and leaves its state there.
  std::string checkboxTitle;
  bool* checked = nullptr;
  /// A view shown between the texts and the buttons (a widget of the interface); the
  /// alert borrows it and gives it back to its parent when it ends.
  void* accessoryView = nullptr;
  /// The answer when the question is closed without a button (Escape, the title bar);
  /// unset, its Cancel button's, else the alert's own rule.
  std::optional<int> closedAnswer;
};

/// An error as the document model reports it.
struct ODError {
  std::string domain;
  std::int64_t code = 0;
  std::string localizedDescription;
  std::string recoverySuggestion;
  std::vector<std::string> recoveryOptions;
};

inline constexpr const char* kNSCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr std::int64_t kNSFileReadUnknownError = 256;
inline constexpr std::int64_t kNSFileWriteUnknownError = 512;
inline constexpr std::int64_t kNSUserCancelledError = 3072;

/// The user cancelled: nothing to tell.
inline bool isCancellation(const ODError& error) {
  return error.domain == kNSCocoaErrorDomain && error.code == kNSUserCancelledError;
}

struct ODSavePanelRequest {
  std::string title;
  /// The folder to start in; empty for the panel's own choice.
  std::string directory;
  std::string suggestedName;
  /// The save-format index offered first.
  int formatIndex = 0;
  void* hostWindow = nullptr;
  /// The document being saved (its format, selection and kind steer the accessory).
  std::shared_ptr<ODImageDocumentDataBridge> documentData;
};

struct ODSavePanelAnswer {
  std::string path;
  /// The save-format index chosen.
  int formatIndex = 0;
  /// 1 saves only the selection, 2 the whole image by force, else as the options said.
  int saveSelectionMode = 0;
};

struct ODOpenPanelAnswer {
  std::vector<std::string> paths;
  /// 1 recognises the format from the file.
  int formatIndex = 1;
};

/// The desktop's standard folders the document model offers as first choices.
enum class ODStandardFolder { desktop, pictures };

struct ODInterfaceServices {
  /// Asks and answers kODAlertDefaultReturn, kODAlertAlternateReturn or
  /// kODAlertOtherReturn.
  std::function<int(const ODAlertRequest&)> alert;
  /// None when the user cancelled.
  std::function<std::optional<ODSavePanelAnswer>(const ODSavePanelRequest&)> savePanel;
  std::function<std::optional<ODOpenPanelAnswer>()> openPanel;
  /// Shows the error (never called for a cancellation).
  std::function<void(const ODError&)> presentError;
  /// Whether a modal window (a dialog or a panel) runs right now.
  std::function<bool()> hasModalWindow;
  /// Opens a file with the user's default program for it.
  std::function<void(const std::string& path)> openWithDefaultApplication;
  /// Starts a program directly (no shell) with the arguments; false when it could
  /// not be started.
  std::function<bool(const std::string& program, const std::vector<std::string>& arguments)> startProgram;
  /// How a watched program ended: its exit status (-1 when it crashed) and the end of
  /// what it wrote to its error output.
  using ProgramFinished = std::function<void(int exitStatus, const std::string& errorOutput)>;
  /// Starts the program like startProgram and tells, on the main thread, how it ended.
  /// The default starts it unwatched.
  std::function<bool(const std::string& program, const std::vector<std::string>& arguments, ProgramFinished finished)>
      startWatchedProgram;
  /// Starts a program the user hands a file to (the words of its command, the program
  /// first) so that it outlives this one, and returns at once; failed runs later, on the
  /// main thread, when it did not start. The default is startEditorProgram.
  std::function<void(const std::vector<std::string>& words, std::function<void(const std::string& reason)> failed)>
      startEditor;
  /// The user's folder of the kind; empty when the desktop names none.
  std::function<std::string(ODStandardFolder)> standardFolder;
  /// Runs the align dialog on two pinned image windows (window 1 is laid under window 2).
  std::function<void(const std::shared_ptr<ODDocumentWindowController>&,
                     const std::shared_ptr<ODDocumentWindowController>&)> alignImages;
  /// Shows the resources dialog over the file's resource fork to open some of its
  /// images; false when nothing was shown (the default).
  std::function<bool(const std::string& path)> showResourcesDialog;
  /// Runs the batch functions' remove-metadata dialog without a host window; true when
  /// confirmed (its choices are then in the preferences). The default cancels.
  std::function<bool()> runRemoveMetadataDialog;
  /// Brings the application in front of the other programs' windows.
  std::function<void()> activateApplication;
  /// The launch's first-steps dialog, carrying out the user's choice. The interface
  /// shows it once the launch has restored its windows, and only when none came back.
  std::function<void()> runFirstStepsDialog;
  /// The launch's help window, on the same terms; the user's "do not show again" turns
  /// "ODShowHelpDialog" off.
  std::function<void()> runLaunchHelpDialog;
  /// Brings the photo services' accounts window (Window > Accounts…) to the front.
  std::function<void()> showPhotoServicesAccountsManager;
  /// Shows the folder in the browser that takes commands (the front one, else a new
  /// one), the file selected in it, and brings its window to the front.
  std::function<void(const std::string& folder, const std::string& file)> showInBrowser;
  /// Tells the user something that needs no answer, in a window that holds nothing up
  /// (a launch's file or folder that does not exist). The default writes it to the error
  /// output.
  std::function<void(const std::string& title, const std::string& message)> showNotice;
};

/// The installed services; every member is callable.
const ODInterfaceServices& interfaceServices();
/// Members left empty keep the quiet defaults.
void installInterfaceServices(ODInterfaceServices services);
void resetInterfaceServices();

}  // namespace od
