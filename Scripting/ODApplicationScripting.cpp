#include "Scripting/ODApplicationScripting.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Backend/Utils/Files/ODFileManagerExtensions.h"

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

QVariant slideshow(ODScriptCommand& c, ODScriptApplication& app) {
  const std::vector<std::string> paths = scriptPathsOfParameter(c.directParameter());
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
      else if (app.canContinueSlideShow()) app.continueSlideShow();
      break;
    default: break;
  }
  return {};
}

QVariant openInBrowser(ODScriptCommand& c, ODScriptApplication& app) {
  for (const auto& [folder, file] : scriptBrowsersForPaths(scriptPathsOfParameter(c.directParameter())))
    app.openBrowser(folder, file);
  return {};
}

/// The paths of a list of file URIs where every item must name an existing file; none
/// (and the command's error) otherwise.
std::optional<std::vector<std::string>> inputFilesOf(ODScriptCommand& c) {
  const std::optional<QStringList> uris = listOfParameter(c.directParameter());
  std::vector<std::string> paths;
  if (uris)
    for (const QString& uri : *uris) {
      const std::optional<std::string> path = pathOfFileURI(uri);
      if (!path || isFolder(*path)) {
        paths.clear();
        break;
      }
      paths.push_back(*path);
    }
  if (paths.empty()) {
    c.setScriptError(kScriptErrorCantGetFile, QStringLiteral("Can't get input file."));
    return std::nullopt;
  }
  return paths;
}

QVariant openFiles(ODScriptCommand& c, ODScriptApplication& app) {
  std::vector<std::string> paths = scriptPathsOfParameter(c.directParameter());
  paths.erase(std::remove_if(paths.begin(), paths.end(), isFolder), paths.end());
  if (paths.empty()) {
    c.setScriptError(kScriptErrorCantGetFile, QLatin1String(kScriptCantGetFileText));
    return {};
  }
  app.activate();
  app.openFiles(paths);
  return {};
}

QVariant renameFilesWithDialog(ODScriptCommand& c, ODScriptApplication& app) {
  if (const std::optional<std::vector<std::string>> paths = inputFilesOf(c)) app.renameFilesWithDialog(*paths);
  return {};
}

// Files, the folder the results go below, and a batch file (empty for none).
QVariant quickConvertFiles(ODScriptCommand& c, ODScriptApplication& app) {
  const std::optional<std::vector<std::string>> paths = inputFilesOf(c);
  if (!paths) return {};
  const QVariantMap& arguments = c.evaluatedArguments();
  const std::optional<std::string> folder = pathOfFileURI(arguments.value(QStringLiteral("inFolder")));
  if (!folder || !isFolder(*folder)) {
    std::fprintf(stderr, "[OD] AppleScript error: quick convert file command: source folder not found\n");
    c.setScriptError(-43, QStringLiteral("source folder not found"));
    return {};
  }
  std::optional<std::string> batch;
  const QString batchURI = arguments.value(QStringLiteral("batch")).toString();
  if (!batchURI.isEmpty()) {
    batch = pathOfFileURI(batchURI);
    if (!batch || isFolder(*batch)) {
      c.setScriptError(kScriptErrorCantGetFile, QStringLiteral("Can't get batch file."));
      return {};
    }
  }
  if (app.isConverting()) {
    c.setScriptError(-50, QStringLiteral("Task is already in progress"));
    return {};
  }
  std::string reason;
  if (!app.quickConvertFiles(*paths, *folder, batch, &reason))
    c.setScriptError(-50, QString::fromStdString(reason.empty() ? std::string("The conversion could not start") : reason));
  return {};
}

QVariant twainAcquire(ODScriptCommand& c, ODScriptApplication& app) {
  if (!app.canAcquire()) {
    c.setScriptError(kScriptErrorNoSuchObject, QStringLiteral("Scanner acquisition is not available"));
    return {};
  }
  app.acquire();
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

const std::vector<ODApplicationScriptMethod>& applicationScriptMethods() {
  using A = ODScriptAnswer;
  static const std::vector<ODApplicationScriptMethod> methods = [] {
    std::vector<ODApplicationScriptMethod> m = {
        {"Slideshow", "asb", {"", "withSort"}, A::none, as::slideshow},
        {"StopSlideshow", "", {}, A::none, as::stopSlideshow},
        {"SlideshowIsRunning", "", {}, A::flag, as::slideshowIsRunning},
        {"RemoteSlideshow", "i", {""}, A::none, as::remoteSlideshow},
        {"OpenInBrowser", "as", {""}, A::none, as::openInBrowser},
        {"Open", "as", {""}, A::none, as::openFiles},
        {"RenameFilesWithDialog", "as", {""}, A::none, as::renameFilesWithDialog},
        {"QuickConvertFiles", "asss", {"", "inFolder", "batch"}, A::none, as::quickConvertFiles},
        {"TWAINacquire", "", {}, A::none, as::twainAcquire},
    };
    std::sort(m.begin(), m.end(), [](const auto& a, const auto& b) { return std::strcmp(a.name, b.name) < 0; });
    return m;
  }();
  return methods;
}

const ODApplicationScriptMethod* findApplicationScriptMethod(const QString& name) {
  const QByteArray key = name.toLatin1();
  for (const ODApplicationScriptMethod& method : applicationScriptMethods())
    if (key == method.name) return &method;
  return nullptr;
}

}  // namespace od
