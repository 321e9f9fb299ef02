// The services the core asks of whoever hosts it (the interface, the command line,
// the tests). The core never calls an interface toolkit: it calls these hooks, which
// the host installs once at start. The defaults answer quietly (first button, no
// dialog, run inline, no undo, no progress), which is what headless runs want.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace od {

class ODProgressWindowController;

struct HostAlert {
  std::string message;
  std::string informative;
  /// Button titles; the first is the default. Empty means a single "OK".
  std::vector<std::string> buttons;
  bool critical = false;
};

struct HostServices {
  /// Shows an alert and answers the index of the chosen button (0 = first).
  std::function<int(const HostAlert&)> alert;
  /// Asks the interface to run a named external dialog with a parameter text;
  /// answers the dialog's result code (0 = cancelled or not shown).
  std::function<int(const std::string& dialog, const std::string& parameter)> dialogRequest;
  /// Runs work on the main thread and waits for it.
  std::function<void(const std::function<void()>&)> runOnMain;
  /// Registers an undoable change: the inverse action and its menu name.
  std::function<void(std::function<void()> undo, const std::string& actionName)> registerUndo;
  /// Reports progress of a long job: a percentage 0-100 or a status text; answers
  /// true when the user asked to stop.
  std::function<bool(int percent, const std::string& status)> progress;
  /// Keyboard modifier flags held right now (0 when there is no keyboard).
  std::function<unsigned()> modifierFlags;
  /// Size of the main screen in points (0 x 0 headless).
  std::function<void(double* width, double* height)> screenSize;
  /// Shows a note with a "show next time" box (ticked at first); answers whether
  /// the box is still ticked, that is whether the user wants to see the note again.
  std::function<bool(const std::string& message)> noteAlert;
  /// One diagnostic line (without the "[OD]" prefix); default: standard error. Called
  /// from any thread; the installed sink is handed one line at a time.
  std::function<void(const std::string& line)> log;
  /// Opens an address in the user's web browser (or the application for its scheme);
  /// default: the address is written to the log.
  std::function<void(const std::string& url)> openURL;

  // Long jobs (ODProgressListener.h).
  /// Queues work for the main thread and returns at once; default: runs it at once
  /// on the calling thread (headless there is no main loop to queue it on).
  std::function<void(std::function<void()> work)> postToMain;
  /// Lets the main thread deliver the work queued for it while a caller waits there
  /// for a job; default: nothing.
  std::function<void()> processMainEvents;
  /// Shows the progress window of a job, application-modal: returns when
  /// closeProgressWindow ends the session. Default: nothing shows, returns at once.
  std::function<void(const std::shared_ptr<ODProgressWindowController>& window)> runProgressWindow;
  /// Ends the window's modal session and orders it out; default: nothing.
  std::function<void(const std::shared_ptr<ODProgressWindowController>& window)> closeProgressWindow;
  /// Waits for a long run made on another thread (a plug-in module's) until done()
  /// answers true: the windows paint and answer meanwhile, their input held back; a
  /// progress sheet titled so, showing percent(), comes after a moment with a Cancel
  /// button; Cancel or Escape calls stop() once. done() and percent() are asked every few
  /// hundredths of a second. Default: asks done() until it answers true.
  std::function<void(const std::string& title, const std::function<int()>& percent, const std::function<bool()>& done,
                     const std::function<void()>& stop)>
      waitForRun;
  /// Begins a user-initiated system activity that still lets the system sleep when
  /// idle; answers a token for endActivity, 0 for none (the default).
  std::function<std::uint64_t(const std::string& reason)> beginActivity;
  std::function<void(std::uint64_t token)> endActivity;

  /// The batch engine's file-exists question about the existing item at path, asked
  /// on the main thread: 1 skip, 2 stop (also when dismissed), 3 replace, 4 replace
  /// all, 5 skip all, 10 rename to the name typed into *typedName, 11 rename all.
  /// Default: 2, as a dismissed question (headless nobody can answer).
  std::function<int(const std::string& path, std::string* typedName)> fileExistsDialog;
  /// The file operations' question about an item in the way: the existing item at
  /// existingPath, the incoming one at incomingPath. 1 keep the existing item, 2 cancel,
  /// 3 replace, 4 replace all, 5 keep all, 6 delete the incoming item and 12 delete all
  /// incoming (offered only with allowDeleteNew), 7 rename all automatically, 10 rename
  /// to the name typed into *typedName, 11 rename all. Default: 1, keep.
  std::function<int(const std::string& existingPath, const std::string& incomingPath, bool allowDeleteNew,
                    std::string* typedName)>
      fileOperationExistsDialog;
  /// An alert with a check box under its buttons (such as "Apply to all"): answers the
  /// index of the chosen button and leaves the box's state in *checked. quietAnswer is
  /// the answer when nobody can be asked (the default, and while messages are switched
  /// off), for questions whose first button would do harm; the box stays unticked then.
  std::function<int(const HostAlert& alert, const std::string& checkboxTitle, bool* checked, int quietAnswer)>
      alertWithCheckbox;
  /// Plays the user's alert sound; default: nothing.
  std::function<void()> playAlertSound;
  /// Makes the file (its file URI) the desktop picture; false with the reason (in the
  /// user's words) when no desktop service took it. Default: false.
  std::function<bool(const std::string& fileURI, std::string* reason)> setDesktopPicture;
  /// The desktop picture's file URI now; empty when it is not known. Default: empty.
  std::function<std::string()> currentDesktopPicture;
};

/// The installed services; every member is callable (missing ones fall back to the
/// quiet defaults).
const HostServices& hostServices();
/// Installs the host's services; members left empty keep their quiet defaults.
void installHostServices(HostServices services);
/// Puts the quiet defaults back (tests).
void resetHostServices();

/// While a job runs off the main thread the alerts it would raise are not shown:
/// alert answers its first button (0) and noteAlert "show again" (true), unasked.
void disableShowingMessages();
void enableShowingMessages();
bool isShowingMessagesDisabled();

/// While one lives, the alerts the calling thread raises (also through runOnMain) are
/// not shown: each is answered as with messages switched off and its text goes to the
/// log. A load that a background worker asks for (the verifier, a filter) judges a file
/// without stopping behind a window.
class QuietAlertsOnThisThread {
 public:
  QuietAlertsOnThisThread();
  ~QuietAlertsOnThisThread();
  QuietAlertsOnThisThread(const QuietAlertsOnThisThread&) = delete;
  QuietAlertsOnThisThread& operator=(const QuietAlertsOnThisThread&) = delete;
  /// Whether the calling thread's alerts are quiet now.
  static bool active();
};

}  // namespace od
