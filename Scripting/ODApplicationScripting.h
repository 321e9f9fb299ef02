// The script commands of the application object that are about no one window: the
// slide show (start, stop, state and remote control), opening files as documents or in
// new browsers, renaming files through the rename dialog, the quick conversion of files
// by a batch file, printing a folder, a new image from the clipboard, showing a path in
// the browser or searching there, downloading a URL, and scanner acquisition. The rules live here without an interface toolkit: a handler
// takes the script command and the application as an ODScriptApplication, which the
// program implements over its slide show and browsers and tests implement as a record.
// Main thread only.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QUrl>

#include "Scripting/ODScriptCommand.h"
#include "Scripting/ODWindowScripting.h"

namespace od {

class ODScriptApplication {
 public:
  virtual ~ODScriptApplication() = default;
  virtual void activate() {}
  /// Starts a slide show of the paths (files and folders) in sorted or random order.
  virtual void startSlideShow(const std::vector<std::string>& /*paths*/, bool /*random*/) {}
  virtual void stopSlideShow() {}
  virtual bool isSlideShowRunning() const { return false; }
  virtual void pausePlaySlide() {}
  virtual void nextSlide() {}
  virtual void previousSlide() {}
  virtual bool canContinueSlideShow() const { return false; }
  virtual void continueSlideShow() {}
  /// A new browser at the folder with the file (a full path) selected when given.
  virtual void openBrowser(const std::string& /*folder*/, const std::optional<std::string>& /*file*/) {}
  /// Opens each file as a document.
  virtual void openFiles(const std::vector<std::string>& /*paths*/) {}
  /// Hears the end of a job a command waits for: 0 or the error and its text.
  using Finished = std::function<void(int error, const QString& text)>;
  /// The rename dialog over the files, then their rename in the background; finished
  /// hears, once the dialog has ended, whether the rename started (0), had nothing to
  /// do (0) or met another job of the progress listener (-1713).
  virtual void renameFilesWithDialog(const std::vector<std::string>& /*paths*/, Finished finished) {
    finished(0, {});
  }
  /// Whether a quick conversion (or another job of the progress listener) runs now.
  virtual bool isConverting() const { return false; }
  /// Whether a modal window (a dialog, a panel) is open.
  virtual bool hasModalWindow() const { return false; }
  /// Runs the batch file over the files in the background (none, or one whose batches
  /// cannot be read: the plain conversion to the chosen format), writing into the
  /// user's destination for converted files; false, with the reason, when it could not
  /// start. Once started, finished hears the job's end (0 or the error and its text).
  virtual bool quickConvertFiles(const std::vector<std::string>& /*paths*/, const std::string& /*folder*/,
                                 const std::optional<std::string>& /*batch*/, std::string* /*reason*/,
                                 Finished /*finished*/) {
    return false;
  }
  /// Prints the files of the paths (folders expanded) through the file-queue print.
  virtual void printPaths(const std::vector<std::string>& /*paths*/, bool /*showPrintPanel*/) {}
  /// A new image document from the clipboard inside a script operation: the error it
  /// ended with (0 for none) and its text; the answer names the new document's window.
  /// A clipboard without a picture makes none: an error with its text, no window.
  virtual QString newImageFromClipboard(int* error, QString* text) {
    *error = 0;
    text->clear();
    return {};
  }
  /// The browser for actions shown at the folder, the file (a full path) selected when given.
  virtual void showInBrowser(const std::string& /*folder*/, const std::optional<std::string>& /*file*/) {}
  /// Downloads the URL (http, https or ftp) into the download folder and opens it; finished
  /// hears how that ended (the failure's number and text, nothing shown to the user).
  virtual void downloadURL(const QUrl& /*url*/, Finished finished) {
    if (finished) finished(0, {});
  }
  /// Opens the files as documents inside a script operation, alerts held back: the error
  /// it ended with (0 for none), with its text.
  virtual int openFilesSilently(const std::vector<std::string>& /*paths*/, QString* /*text*/) { return 0; }
  /// The browser for actions shown, at the folder when given, searching for the term
  /// there or everywhere.
  virtual void searchInBrowser(const QString& /*term*/, const std::optional<std::string>& /*folder*/,
                               bool /*everywhere*/) {}
  /// Whether a scanner can be reached at all.
  virtual bool canAcquire() const { return false; }
  /// Starts the scanner's acquisition once a scanner is found, told without a window:
  /// finished hears 0 as the scan starts, or the failure naming why none can (no scanner
  /// found), and then nothing opens.
  virtual void acquire(Finished finished) { finished(0, {}); }
};

/// One method of the application object, in the shape of the window methods.
struct ODApplicationScriptMethod {
  const char* name;
  const char* signature;
  std::vector<const char*> keys;
  ODScriptAnswer answer;
  QVariant (*handler)(ODScriptCommand& command, ODScriptApplication& application);
  /// The method opens a window (a browser, a document, the slide show, a dialog or
  /// panel): while a question of the program waits for the user it answers -1713 saying
  /// so, and opens nothing, as a window opened then would be turned away or stacked
  /// under the question.
  bool opensWindows = false;
};

/// Marks a method of the table as one that opens a window.
inline constexpr bool kOpensWindows = true;

const std::vector<ODApplicationScriptMethod>& applicationScriptMethods();
/// The method's handler on the command once its arguments passed their rules; a refused
/// value is answered without it.
QVariant runApplicationScriptMethod(const ODApplicationScriptMethod& method, ODScriptCommand& command,
                                    ODScriptApplication& application);
const ODApplicationScriptMethod* findApplicationScriptMethod(const QString& name);

/// The paths of a direct parameter of file URIs (a list, or one URI as a list of one),
/// in order, leaving out those that name nothing and the packages.
std::vector<std::string> scriptPathsOfParameter(const QVariant& value);
/// The browsers that open-in-browser makes of the paths: one per folder, by folder,
/// with the first file of that folder given (none for a folder named itself).
std::map<std::string, std::optional<std::string>> scriptBrowsersForPaths(const std::vector<std::string>& paths);

/// The URL a script hands over for downloading: UTF-8 text, strictly parsed, of the
/// schemes http, https and ftp only; none otherwise.
std::optional<QUrl> scriptDownloadURL(const QString& text);

/// The refusal of a script's call that would open a window while a question of the program
/// waits for the user (answered -1713): what waits named.
QString questionWaitsText(const QString& what);

}  // namespace od
