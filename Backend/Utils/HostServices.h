// The services the core asks of whoever hosts it (the interface, the command line,
// the tests). The core never calls an interface toolkit: it calls these hooks, which
// the host installs once at start. The defaults answer quietly (first button, no
// dialog, run inline, no undo, no progress), which is what headless runs want.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace od {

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
  /// One diagnostic line (without the "[OD]" prefix); default: standard error.
  std::function<void(const std::string& line)> log;
  /// Opens an address in the user's web browser (or the application for its scheme);
  /// default: the address is written to the log.
  std::function<void(const std::string& url)> openURL;
};

/// The installed services; every member is callable (missing ones fall back to the
/// quiet defaults).
const HostServices& hostServices();
/// Installs the host's services; members left empty keep their quiet defaults.
void installHostServices(HostServices services);
/// Puts the quiet defaults back (tests).
void resetHostServices();

}  // namespace od
