#include "Scripting/ODApplicationScripting.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Platform/CarbonCore/PathKinds.h"
#include "Scripting/ODScriptArguments.h"

namespace od {
namespace {
namespace as {

bool isFolder(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 ? std::string("/") : slash == std::string::npos ? std::string() : path.substr(0, slash);
}

/// Why the value names no existing folder or file that can be read (the text names it);
/// empty when it does. A pipe, a device or an empty file is refused by its status:
/// showing or printing it would read it, and a pipe would hold the program.
QString missingItemText(const QVariant& value, const std::optional<std::string>& path) {
  if (!path) return notAFileURIText(value);
  if (isFolder(*path)) return {};
  const std::string problem = inputFileProblem(*path);
  if (problem.empty()) return {};
  return QString::fromStdString(inputFileProblemText(*path, problem));
}

/// The paths of the items of a list of file URIs that name an existing file or folder.
/// An item that does not, or an empty list, is the command's error, naming it; the items
/// that do are still served. None for a value that is no list.
std::optional<std::vector<std::string>> existingItemsOf(ODScriptCommand& c) {
  const std::optional<QStringList> uris = listOfParameter(c.directParameter());
  if (!uris || uris->isEmpty()) {
    c.setScriptError(kScriptErrorCantGetFile, QStringLiteral("No file or folder was given: the list is empty."));
    return std::nullopt;
  }
  std::vector<std::string> paths;
  bool refused = false;
  for (const QString& uri : *uris) {
    const std::optional<std::string> path = pathOfFileURI(uri, false);
    if (const QString why = missingItemText(uri, path); !why.isEmpty()) {
      if (!refused) c.setScriptError(kScriptErrorCantGetFile, why);
      refused = true;
      continue;
    }
    if (!isFilePackageAtPath(*path)) paths.push_back(*path);
  }
  return paths;
}

/// While a question of the program waits for the user, -1713 naming it (and what waits)
/// on the command, and true: nothing that opens a window runs.
bool refusedWhileAQuestionWaits(ODScriptCommand& c, const ODScriptApplication& app, const char* what) {
  if (!app.hasModalWindow()) return false;
  c.setScriptError(kScriptErrorTaskInProgress, questionWaitsText(QLatin1String(what)));
  return true;
}

QVariant slideshow(ODScriptCommand& c, ODScriptApplication& app) {
  const std::optional<std::vector<std::string>> items = existingItemsOf(c);
  if (!items) return {};
  const std::vector<std::string>& paths = *items;
  if (paths.empty()) return {};
  app.activate();
  // Random only when "withSort" is given and false.
  const QVariantMap& arguments = c.evaluatedArguments();
  const bool random = arguments.contains(QStringLiteral("withSort")) && !arguments.value(QStringLiteral("withSort")).toBool();
  app.startSlideShow(paths, random);
  return {};
}

QVariant stopSlideshow(ODScriptCommand&, ODScriptApplication& app) {
  app.stopSlideShow();
  return {};
}

QVariant slideshowIsRunning(ODScriptCommand&, ODScriptApplication& app) { return app.isSlideShowRunning(); }

QVariant remoteSlideshow(ODScriptCommand& c, ODScriptApplication& app) {
  switch (c.directParameter().toLongLong()) {
    case 0: app.pausePlaySlide(); break;
    case 1: app.nextSlide(); break;
    case 2: app.previousSlide(); break;
    case 3:
      if (app.isSlideShowRunning()) app.stopSlideShow();
      // Continuing shows the slide show's window again.
      else if (app.canContinueSlideShow() && !refusedWhileAQuestionWaits(c, app, "RemoteSlideshow"))
        app.continueSlideShow();
      break;
    default: break;
  }
  return {};
}

QVariant openInBrowser(ODScriptCommand& c, ODScriptApplication& app) {
  const std::optional<std::vector<std::string>> paths = existingItemsOf(c);
  if (!paths) return {};
  for (const auto& [folder, file] : scriptBrowsersForPaths(*paths))
    app.openBrowser(folder, file);
  return {};
}

/// The paths of a list of file URIs where every item must name an existing file; none
/// (and the command's error) otherwise.
std::optional<std::vector<std::string>> inputFilesOf(ODScriptCommand& c) {
  const std::optional<QStringList> uris = listOfParameter(c.directParameter());
  std::vector<std::string> paths;
  QString why = QStringLiteral("No file was given: the list is empty.");
  if (uris)
    for (const QString& uri : *uris) {
      const std::optional<std::string> path = inputFileOfURI(uri, &why);
      if (!path) {
        paths.clear();
        break;
      }
      paths.push_back(*path);
    }
  if (paths.empty()) {
    c.setScriptError(kScriptErrorCantGetFile, why);
    return std::nullopt;
  }
  return paths;
}

/// The files (not folders) of the direct parameter that exist; none, with the command's
/// error, when there are none, or while a question of the program waits for the user
/// (a window opened then would be turned away).
std::optional<std::vector<std::string>> filesToOpen(ODScriptCommand& c, const ODScriptApplication& app) {
  std::optional<std::vector<std::string>> items = existingItemsOf(c);
  if (!items) return std::nullopt;
  if (app.hasModalWindow()) {
    c.setScriptError(kScriptErrorTaskInProgress, QStringLiteral("A question of the program waits for the user; the "
                                                                "files can be opened once it is answered."));
    return std::nullopt;
  }
  std::vector<std::string> paths;
  // A folder is passed over; a file that cannot be read (a pipe, a device, an empty
  // file) is named in the error, told by its status before anything opens it.
  for (const std::string& path : *items) {
    if (isFolder(path)) continue;
    if (const std::string problem = inputFileProblem(path); !problem.empty()) {
      if (!c.scriptErrorNumber())
        c.setScriptError(kScriptErrorCantGetFile, QString::fromStdString(inputFileProblemText(path, problem)));
      continue;
    }
    paths.push_back(path);
  }
  if (paths.empty()) {
    if (!c.scriptErrorNumber())
      c.setScriptError(kScriptErrorCantGetFile, QStringLiteral("No file to open was given: only folders."));
    return std::nullopt;
  }
  return paths;
}

QVariant openFiles(ODScriptCommand& c, ODScriptApplication& app) {
  const std::optional<std::vector<std::string>> paths = filesToOpen(c, app);
  if (!paths) return {};
  app.activate();
  // Opened within the call as a script's operation: nothing is asked (the stored import
  // settings apply), and a failure is the caller's answer rather than an alert.
  QString text;
  if (const int error = app.openFilesSilently(*paths, &text)) c.setScriptError(error, text);
  return {};
}

/// A finished handler that gives the suspended command the job's outcome as its answer.
ODScriptApplication::Finished resumingWithOutcome(ODScriptCommand& c) {
  ODScriptCommand* command = &c;
  return [command](int error, const QString& text) {
    if (error) command->setScriptError(error, text);
    command->resumeExecutionWithResult({});
  };
}

// The answer waits for the rename dialog (and the rename it starts) to end.
QVariant renameFilesWithDialog(ODScriptCommand& c, ODScriptApplication& app) {
  const std::optional<std::vector<std::string>> paths = inputFilesOf(c);
  if (!paths) return {};
  c.suspendExecution();
  app.renameFilesWithDialog(*paths, resumingWithOutcome(c));
  return {};
}

// Files, the folder the results go below, and a batch file (empty for none).
QVariant quickConvertFiles(ODScriptCommand& c, ODScriptApplication& app) {
  const std::optional<std::vector<std::string>> paths = inputFilesOf(c);
  if (!paths) return {};
  const QVariantMap& arguments = c.evaluatedArguments();
  const std::optional<std::string> folder = pathOfFileURI(arguments.value(QStringLiteral("inFolder")));
  if (!folder || !isFolder(*folder)) {
    c.setScriptError(-43, QStringLiteral("The destination folder (\"inFolder\") was not found."));
    return {};
  }
  // No batch (an empty text) is the plain conversion; a batch named must be a file that
  // can be read, or nothing is converted.
  std::optional<std::string> batch;
  if (const QVariant named = arguments.value(QStringLiteral("batch")); !named.toString().isEmpty()) {
    QString why;
    batch = inputFileOfURI(named, &why);
    if (!batch) {
      c.setScriptError(-43, QStringLiteral("The batch file (\"batch\"): ") + why);
      return {};
    }
  }
  if (app.isConverting()) {
    c.setScriptError(kScriptErrorTaskInProgress, QStringLiteral("Task is already in progress"));
    return {};
  }
  // A job with batches also waits for no dialog to be open (one waiting for the user is
  // no task).
  if (batch && app.hasModalWindow()) {
    c.setScriptError(kScriptErrorTaskInProgress, QStringLiteral("A dialog of the program waits for the user; the "
                                                                "conversion can run once it is closed."));
    return {};
  }
  // The answer waits for the end of the job and carries its error.
  c.suspendExecution();
  std::string reason;
  if (!app.quickConvertFiles(*paths, *folder, batch, &reason, resumingWithOutcome(c))) {
    c.setScriptError(-50, QString::fromStdString(reason.empty() ? std::string("The conversion could not start") : reason));
    c.resumeExecutionWithResult({});
  }
  return {};
}

QVariant printFolder(ODScriptCommand& c, ODScriptApplication& app) {
  const std::optional<std::string> path = pathOfFileURI(c.directParameter(), false);
  if (const QString why = missingItemText(c.directParameter(), path); !why.isEmpty()) {
    c.setScriptError(-43, why);
    return {};
  }
  if (isFilePackageAtPath(*path)) return {};
  const QVariantMap& arguments = c.evaluatedArguments();
  const QString key = QStringLiteral("showsPrintPanel");
  app.printPaths({*path}, !arguments.contains(key) || arguments.value(key).toBool());
  return {};
}

QVariant newImageFromClipboard(ODScriptCommand& c, ODScriptApplication& app) {
  int error = 0;
  QString text;
  const QString window = app.newImageFromClipboard(&error, &text);
  // A failure names no window: a script must not take another document for the new one.
  if (error) return c.setScriptError(error, text), QString();
  return window;
}

/// A folder is shown; a file's folder is shown with the file selected. A path that names
/// nothing is refused, naming it.
QVariant showInBrowser(ODScriptCommand& c, ODScriptApplication& app) {
  const std::optional<std::string> path = pathOfFileURI(c.directParameter(), false);
  if (const QString why = missingItemText(c.directParameter(), path); !why.isEmpty()) {
    c.setScriptError(-43, why);
    return {};
  }
  struct stat st{};
  const bool isFile = ::stat(path->c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  const std::string shown = isFile ? parentOf(*path) : *path;
  if (shown.empty() || isFilePackageAtPath(shown)) return {};
  app.showInBrowser(shown, isFile ? std::optional<std::string>(*path) : std::nullopt);
  return {};
}

QVariant openURL(ODScriptCommand& c, ODScriptApplication& app) {
  const std::optional<QUrl> url = scriptDownloadURL(c.directParameter().toString());
  if (!url) {
    c.setScriptError(kScriptErrorBadValue, QStringLiteral("Only http, https and ftp URLs can be downloaded"));
    return {};
  }
  // The answer waits for the download and the open, and carries their failure.
  c.suspendExecution();
  app.downloadURL(*url, resumingWithOutcome(c));
  return {};
}

QVariant silentOpen(ODScriptCommand& c, ODScriptApplication& app) {
  const std::optional<std::vector<std::string>> paths = filesToOpen(c, app);
  if (!paths) return {};
  QString text;
  if (const int error = app.openFilesSilently(*paths, &text)) c.setScriptError(error, text);
  return {};
}

/// The search starts from "searchFolder" when it names something (a file: its folder),
/// unless that is a package; the browser keeps its folder otherwise.
QVariant searchWithSpotlight(ODScriptCommand& c, ODScriptApplication& app) {
  const QVariantMap& arguments = c.evaluatedArguments();
  const QVariant named = arguments.value(QStringLiteral("searchFolder"));
  std::optional<std::string> folder = pathOfFileURI(named, false);
  // A folder given must exist: a search of nowhere is refused, naming it.
  if (!named.toString().isEmpty()) {
    if (const QString why = missingItemText(named, folder); !why.isEmpty()) {
      c.setScriptError(-43, why);
      return {};
    }
  }
  struct stat st{};
  if (folder && ::stat(folder->c_str(), &st) != 0) folder.reset();
  if (folder && !S_ISDIR(st.st_mode)) folder = parentOf(*folder);
  if (folder && (folder->empty() || isFilePackageAtPath(*folder))) folder.reset();
  app.searchInBrowser(c.directParameter().toString(), folder, arguments.value(QStringLiteral("searchThisMac")).toBool());
  return {};
}

QVariant twainAcquire(ODScriptCommand& c, ODScriptApplication& app) {
  if (!app.canAcquire()) {
    c.setScriptError(kScriptErrorNoSuchObject, QStringLiteral("Scanner acquisition is not available"));
    return {};
  }
  // The answer waits for the search for a scanner: a script never meets the chooser
  // that says none was found, it hears so.
  c.suspendExecution();
  app.acquire(resumingWithOutcome(c));
  return {};
}

}  // namespace as
}  // namespace

std::vector<std::string> scriptPathsOfParameter(const QVariant& value) {
  std::vector<std::string> paths;
  const std::optional<QStringList> uris = listOfParameter(value);
  if (!uris) return paths;
  for (const QString& uri : *uris) {
    const std::optional<std::string> path = pathOfFileURI(uri);
    if (path && !isFilePackageAtPath(*path)) paths.push_back(*path);
  }
  return paths;
}

std::map<std::string, std::optional<std::string>> scriptBrowsersForPaths(const std::vector<std::string>& paths) {
  std::map<std::string, std::optional<std::string>> browsers;
  for (const std::string& path : paths) {
    if (isFilePackageAtPath(path)) continue;
    if (as::isFolder(path)) {
      browsers.try_emplace(path, std::nullopt);
      continue;
    }
    const std::string parent = as::parentOf(path);
    if (parent.empty() || isFilePackageAtPath(parent)) continue;
    // The first file of a folder is the one selected; a folder named itself before
    // takes its first file too.
    auto [it, added] = browsers.try_emplace(parent, path);
    if (!added && !it->second) it->second = path;
  }
  return browsers;
}

std::optional<QUrl> scriptDownloadURL(const QString& text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("ftp"))
    return std::nullopt;
  return url;
}

const std::vector<ODApplicationScriptMethod>& applicationScriptMethods() {
  using A = ODScriptAnswer;
  static const std::vector<ODApplicationScriptMethod> methods = [] {
    std::vector<ODApplicationScriptMethod> m = {
        {"Slideshow", "asb", {"", "withSort"}, A::none, as::slideshow, kOpensWindows},
        {"StopSlideshow", "", {}, A::none, as::stopSlideshow},
        {"SlideshowIsRunning", "", {}, A::flag, as::slideshowIsRunning},
        {"RemoteSlideshow", "i", {""}, A::none, as::remoteSlideshow},
        {"OpenInBrowser", "as", {""}, A::none, as::openInBrowser, kOpensWindows},
        {"Open", "as", {""}, A::none, as::openFiles, kOpensWindows},
        {"RenameFilesWithDialog", "as", {""}, A::none, as::renameFilesWithDialog, kOpensWindows},
        {"QuickConvertFiles", "asss", {"", "inFolder", "batch"}, A::none, as::quickConvertFiles},
        {"TWAINacquire", "", {}, A::none, as::twainAcquire, kOpensWindows},
        {"PrintFolder", "sb", {"", "showsPrintPanel"}, A::none, as::printFolder, kOpensWindows},
        {"NewImageFromClipboard", "", {}, A::text, as::newImageFromClipboard, kOpensWindows},
        {"Browser", "s", {""}, A::none, as::showInBrowser, kOpensWindows},
        {"OpenURL", "s", {""}, A::none, as::openURL, kOpensWindows},
        {"SilentOpen", "as", {""}, A::none, as::silentOpen, kOpensWindows},
        {"SearchWithSpotlight", "ssb", {"", "searchFolder", "searchThisMac"}, A::none, as::searchWithSpotlight, kOpensWindows},
    };
    std::sort(m.begin(), m.end(), [](const auto& a, const auto& b) { return std::strcmp(a.name, b.name) < 0; });
    return m;
  }();
  return methods;
}

QVariant runApplicationScriptMethod(const ODApplicationScriptMethod& method, ODScriptCommand& command,
                                    ODScriptApplication& application) {
  if (refuseScriptValue(command, {scriptArgumentRefusal(ODScriptFamily::application, method.name, command)}))
    return scriptRefusedAnswer(method.answer, command.scriptErrorNumber());
  // A script never meets a modal window, and a window it opens never meets one either.
  if (method.opensWindows && as::refusedWhileAQuestionWaits(command, application, method.name))
    return scriptRefusedAnswer(method.answer, command.scriptErrorNumber());
  return method.handler(command, application);
}

const ODApplicationScriptMethod* findApplicationScriptMethod(const QString& name) {
  const QByteArray key = name.toLatin1();
  for (const ODApplicationScriptMethod& method : applicationScriptMethods())
    if (key == method.name) return &method;
  return nullptr;
}

QString questionWaitsText(const QString& what) {
  return QStringLiteral("A question of the program waits for the user; %1 can run once it is answered.").arg(what);
}

}  // namespace od
