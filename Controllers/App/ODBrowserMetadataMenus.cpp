#include "Controllers/App/ODBrowserMetadataMenus.h"

#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>

#include <filesystem>
#include <functional>
#include <set>

#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Browser/Caches/ODFileSystemListener.h"
#include "Browser/Views/ODBrowserWindow.h"
#include "Controllers/App/ODAlertDialog.h"
#include "Metadata/Dialogs/ODDownloadGeonamesDialog.h"
#include "Metadata/Dialogs/ODMetadataEditorEntries.h"
#include "Metadata/Dialogs/TrackDialogs.h"
#include "Metadata/GPS/ODGPSBridge.h"
#include "Metadata/GPS/PlaceTables.h"
#include "Metadata/GPS/TrackMatching.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

QString text(const char* english) { return QString::fromStdString(getLocalizedString(english)); }

std::string parentOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

/// The browser's refresh of the folders whose files a command changed, once each.
void refreshFolders(const std::set<std::string>& folders) {
  for (const std::string& folder : folders) ODFileSystemListener::sharedListener().noteFolderChanged(folder);
}

void refreshParents(const std::vector<std::string>& paths) {
  std::set<std::string> folders;
  for (const std::string& p : paths) folders.insert(parentOf(p));
  refreshFolders(folders);
}

void tell(const std::string& message) {
  ODAlertRequest request;
  request.message = message;
  ODAlertDialog::runAlert(request);
}

/// The files among the paths (folders left out).
std::vector<std::string> filesOf(const std::vector<std::string>& paths) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const std::string& p : paths)
    if (std::filesystem::is_regular_file(p, ec)) files.push_back(p);
  return files;
}

void editEXIF(ODBrowserWindow& window) {
  const std::vector<std::string> files = filesOf(window.selectedPaths());
  if (files.empty()) return;
  const std::optional<std::vector<ODExifToolProperty>> changes = runEXIFEditorForFile(files.front(), &window);
  if (!changes || changes->empty()) return;
  for (const std::string& file : files) ODBrowserBridge::browserChangeEXIF(file, *changes);
  refreshParents(files);
}

void addOrEditGPSPosition(ODBrowserWindow& window) {
  const std::vector<std::string> paths = window.selectedPaths();
  if (paths.empty()) return;
  // The start: the last map position, then what the first file holds.
  UserDefaults& d = UserDefaults::standardUserDefaults();
  ODGPSDialogPosition preset;
  const auto mapPosition = [&] {
    preset.latitude = d.doubleForKey("ODMapLatitude") * (d.integerForKey("ODMapLatitudeDirection") == 1 ? -1 : 1);
    preset.longitude = d.doubleForKey("ODMapLongitude") * (d.integerForKey("ODMapLongitudeDirection") == 1 ? -1 : 1);
  };
  mapPosition();
  GPSDetails details;
  details.altitude = 20;
  details.distance = 100;
  if (ODGPSBridge::getFullGPSFromFileAtPath(paths.front(), &details)) {
    preset.latitude = details.latitude;
    preset.longitude = details.longitude;
  }
  preset.shouldSetAltitude = details.altitudeValid;
  preset.altitude = details.altitude;
  preset.shouldSetExtendedInfo = details.googleExtensionsValid;
  preset.distance = details.distance;
  preset.bearing = details.bearing;
  preset.direction = details.direction;
  preset.pitch = details.pitch;
  preset.roll = details.roll;
  const std::optional<ODGPSDialogPosition> p = runEditGPSExtendedDialog(preset, &window);
  if (!p) return;
  bool overwriteAll = false;
  std::set<std::string> changed;
  for (const std::string& path : paths)
    if (ODGPSBridge::setGPSExtendedForFileAtPath(path, p->latitude, p->longitude, p->altitude, p->shouldSetAltitude,
                                                 p->distance, p->bearing, p->direction, p->pitch, p->roll,
                                                 p->shouldSetExtendedInfo, &overwriteAll, false))
      changed.insert(parentOf(path));
  refreshFolders(changed);
}

void removeGPSPosition(ODBrowserWindow& window) {
  bool answer = false;
  std::set<std::string> changed;
  for (const std::string& path : window.selectedPaths()) {
    if (ODGPSBridge::removeGPSFromFileAtPath(path, &answer)) changed.insert(parentOf(path));
    if (!answer) break;  // the user declined
  }
  refreshFolders(changed);
}

void reverseGeotag(ODBrowserWindow& window) {
  const std::vector<std::string> paths = window.selectedPaths();
  std::optional<std::string> table = geonamesTablePath();
  if (!table) {
    ODAlertRequest ask;
    ask.message = getLocalizedString("Reverse geotagging requires a datafile with the geonames.");
    ask.defaultButton = getLocalizedString("Download…");
    ask.alternateButton = getLocalizedString("Cancel");
    if (ODAlertDialog::runAlert(ask) != kODAlertDefaultReturn) return;
    if (!ODDownloadGeonamesDialog::newDownloadGeonamesDialog()->runModalForHostWindow(&window)) return;
    table = geonamesTablePath();
    if (!table) {
      tell(getLocalizedString("Sorry, reverse geotagging is not possible. Because the geonames data is not found."));
      return;
    }
  }
  ODGPSBridge::readGeotablesFromPath(*table);
  for (const std::string& path : paths) ODGPSBridge::reverseGeotagForPath(path);
  refreshParents(paths);
}

void openTrack(ODBrowserWindow& window) {
  QStringList patterns;
  for (const std::string& type : ODGPXWindowController::supportedFileTypes())
    patterns << QStringLiteral("*.") + QString::fromStdString(type);
  const QStringList files = QFileDialog::getOpenFileNames(
      &window, text("Open GPS Track"), QString(), text("GPS tracks") + " (" + patterns.join(' ') + ")", nullptr,
      QFileDialog::DontUseNativeDialog);
  if (files.isEmpty()) return;
  std::vector<std::string> paths;
  for (const QString& f : files) paths.push_back(f.toStdString());
  // The reader tells the user itself when a file cannot be read.
  if (!ODGPXWindowController::sharedInstance()->readFromURLs(paths)) return;
  ODGPXWindow::sharedInstance()->reloadData();
  ODGPXWindow::sharedInstance()->runModalForHostWindow(&window);
}

void showTrack(ODBrowserWindow& window) {
  ODGPXWindow::sharedInstance()->reloadData();
  ODGPXWindow::sharedInstance()->runModalForHostWindow(&window);
}

bool hasTrack() {
  const std::shared_ptr<ODGPXWindowController> track = ODGPXWindowController::sharedInstanceIfExists();
  return track && track->hasGPXData();
}

void applyTrack(ODBrowserWindow& window, bool interpolate) {
  const std::shared_ptr<ODGPXWindowController> track = ODGPXWindowController::sharedInstanceIfExists();
  if (!track || !track->hasGPXData()) return;
  const std::vector<std::string> paths = window.selectedPaths();
  ODTimeZoneWindow zone;
  if (!zone.runForHost(&window)) return;
  const TrackApplyResult result = applyTrackToFiles(track->GPXData(), paths, zone.timeIntervalFromGMT(), interpolate);
  refreshFolders(result.changedFolders);
  char message[256];
  std::snprintf(message, sizeof message, getLocalizedString("The gps position was set in %d of %d files.").c_str(),
                result.set, result.processed);
  tell(message);
}

/// The export's destination from a save panel: the suggested name, the one extension.
std::optional<std::string> exportDestination(ODBrowserWindow& window, const std::string& suggested,
                                             const char* extension) {
  QFileDialog panel(&window, QString(), QString::fromStdString(suggested),
                    QStringLiteral("*.") + QString::fromLatin1(extension));
  panel.setOption(QFileDialog::DontUseNativeDialog);
  panel.setAcceptMode(QFileDialog::AcceptSave);
  panel.setDefaultSuffix(QString::fromLatin1(extension));
  panel.selectFile(QString::fromStdString(suggested));
  if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
  return panel.selectedFiles().front().toStdString();
}

void createKML(ODBrowserWindow& window) {
  const std::vector<std::string> paths = window.selectedPaths();
  if (paths.empty()) return;
  const std::filesystem::path folder = std::filesystem::path(paths.front()).parent_path();
  const std::optional<std::string> destination =
      exportDestination(window, (folder / (folder.filename().string() + ".kml")).string(), "kml");
  if (!destination) return;
  ODGPSBridge::createSingleKMLForPaths(paths, *destination);
  refreshFolders({parentOf(*destination)});
}

void createKMLBesideEachImage(ODBrowserWindow& window) {
  const std::vector<std::string> files = filesOf(window.selectedPaths());
  for (const std::string& file : files) ODGPSBridge::createKMLFileForPath(file);
  refreshParents(files);
}

void createGPX(ODBrowserWindow& window) {
  const std::vector<std::string> paths = window.selectedPaths();
  if (paths.empty()) return;
  const std::filesystem::path folder = std::filesystem::path(paths.front()).parent_path();
  const std::optional<std::string> destination =
      exportDestination(window, (folder / (getLocalizedString("track") + ".gpx")).string(), "gpx");
  if (!destination) return;
  ODGPSBridge::createGPXFileForPaths(paths, *destination);
  refreshFolders({parentOf(*destination)});
}

/// What a command needs to be enabled: a selection, a selection and a loaded track, a
/// loaded track, nothing.
enum class Needs { selection, track, loadedTrack, always };

struct Command {
  const char* title;
  const char* action;
  Needs needs;
  std::function<void(ODBrowserWindow&)> run;
};

/// Titles carry the desktop's keyboard mnemonics (the letter after "&").
void addMenu(ODBrowserWindow& window, QMenuBar* bar, const char* title, const std::vector<Command>& commands) {
  QMenu* menu = bar->addMenu(text(title));
  std::vector<std::pair<QAction*, Needs>> items;
  for (const Command& c : commands) {
    if (!c.title) {
      menu->addSeparator();
      continue;
    }
    QAction* item = menu->addAction(text(c.title));
    item->setData(QString::fromLatin1(c.action));
    QObject::connect(item, &QAction::triggered, &window, [&window, run = c.run] { run(window); });
    items.emplace_back(item, c.needs);
  }
  // Commands over the selection need one; the track's commands need a loaded track too.
  QObject::connect(menu, &QMenu::aboutToShow, &window, [&window, items] {
    const bool selected = !window.selectedPaths().empty(), track = hasTrack();
    for (const auto& [item, needs] : items)
      item->setEnabled(needs == Needs::always || (needs == Needs::selection && selected) ||
                       (needs == Needs::track && selected && track) || (needs == Needs::loadedTrack && track));
  });
}

}  // namespace

void installBrowserMetadataMenus() {
  ODBrowserWindow::setMenuExtender([](ODBrowserWindow& window, QMenuBar* bar) {
    addMenu(window, bar, "E&XIF",
            {{"&EXIF Editor…", "exifEditor:", Needs::selection, editEXIF},
             {"Create KML File beside Each &Image", "createKMLFile:", Needs::selection, createKMLBesideEachImage},
             {"Export &KML File…", "createKMLFile:", Needs::selection, createKML},
             {"Export GP&X File…", "createGPXFile:", Needs::selection, createGPX}});
    addMenu(window, bar, "&GPS",
            {{"&Add or Edit GPS Position…", "addOrEditGPSPosition:", Needs::selection, addOrEditGPSPosition},
             {"&Remove GPS Position", "removeGPSPosition:", Needs::selection, removeGPSPosition},
             {"Re&verse Geotag", "reverseGeotag:", Needs::selection, reverseGeotag},
             {nullptr, nullptr, Needs::always, nullptr},
             {"&Open GPS Track…", "openGPXFile:", Needs::always, openTrack},
             {"&Show GPS Track", "showGPXWindow:", Needs::loadedTrack, [](ODBrowserWindow& w) {
                if (hasTrack()) showTrack(w);
              }},
             {"Apply &Track", "applyGPXData:", Needs::track, [](ODBrowserWindow& w) { applyTrack(w, true); }},
             {"Apply Track &without Interpolation", "applyGPXDataWithoutInterpolation:", Needs::track,
              [](ODBrowserWindow& w) { applyTrack(w, false); }}});
  });
}

}  // namespace od
