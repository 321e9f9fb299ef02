#include "Controllers/App/ODMetadataFileCommands.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <memory>
#include <set>
#include <thread>
#include <utility>

#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Utils/Files/OutputNames.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Browser/Caches/ODFileSystemListener.h"
#include "Controllers/App/ODAlertDialog.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Metadata/Dialogs/ODDownloadGeonamesDialog.h"
#include "Metadata/Dialogs/ODMetadataEditorEntries.h"
#include "Metadata/Dialogs/TrackDialogs.h"
#include "Metadata/GPS/KMLExport.h"
#include "Metadata/GPS/ODGPSBridge.h"
#include "Metadata/GPS/PlaceTables.h"
#include "Metadata/GPS/TrackMatching.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

QString trackText(const char* english) { return QString::fromStdString(getLocalizedString(english)); }

std::string folderOfFile(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

void refreshBrowserFolders(const std::set<std::string>& folders) {
  for (const std::string& folder : folders) ODFileSystemListener::sharedListener().noteFolderChanged(folder);
}

/// The files among the paths (folders left out).
std::vector<std::string> regularFilesOf(const std::vector<std::string>& paths) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const std::string& p : paths)
    if (std::filesystem::is_regular_file(p, ec)) files.push_back(p);
  return files;
}

/// One spelling of a file's path for comparisons (links and "." resolved where it exists).
std::string comparablePath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : canonical.string();
}

/// Not while a worker job owns the picture or a mode of its window works on it: both
/// hold on to the image that reading the file would replace.
bool mayReadFileAgain(ODDocument& document) {
  if (auto* image = dynamic_cast<ODImageDocument*>(&document))
    if (image->documentData() && image->documentData()->isBusy()) return false;
  for (const ODWindowControllerPtr& w : document.windowControllers())
    if (auto* window = dynamic_cast<ODImageDocumentWindowController*>(w.get()))
      if (window->state().isSpecialModeTurnedOn()) return false;
  return true;
}

}  // namespace

std::optional<std::string> exportDestinationPanel(QWidget* host, const std::string& suggested, const char* extension) {
  QFileDialog panel(host, QString(), QString::fromStdString(suggested),
                    QStringLiteral("*.") + QString::fromLatin1(extension));
  panel.setOption(QFileDialog::DontUseNativeDialog);
  panel.setAcceptMode(QFileDialog::AcceptSave);
  panel.setDefaultSuffix(QString::fromLatin1(extension));
  panel.selectFile(QString::fromStdString(suggested));
  if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
  return panel.selectedFiles().front().toStdString();
}

void noteMetadataFilesChanged(const std::vector<std::string>& files) {
  std::set<std::string> folders, changed;
  for (const std::string& f : files) {
    folders.insert(folderOfFile(f));
    changed.insert(comparablePath(f));
  }
  refreshBrowserFolders(folders);
  // An open image of a changed file holds the metadata it was opened with: without
  // changes of its own it reads the file again, else a later save would write the old
  // metadata back over what the command wrote. An image with unsaved changes keeps them.
  auto* controller = ODDocumentController::sharedDocumentController();
  if (!controller) return;
  const std::vector<ODDocumentPtr> documents = controller->documents();  // a revert may change the list
  for (const ODDocumentPtr& document : documents) {
    if (!document || document->fileURL().empty() || document->isDocumentEdited()) continue;
    if (!changed.count(comparablePath(document->fileURL()))) continue;
    if (!mayReadFileAgain(*document)) continue;
    ODError error;
    document->revertToContentsOfURL(document->fileURL(), document->fileType(), &error);
  }
}

std::vector<std::string> editEXIFOfFiles(const std::vector<std::string>& paths, QWidget* host) {
  const std::vector<std::string> files = regularFilesOf(paths);
  if (files.empty()) return {};
  const std::optional<std::vector<ODExifToolProperty>> changes = runEXIFEditorForFile(files.front(), host);
  if (!changes || changes->empty()) return {};
  std::vector<std::string> written;
  for (const std::string& file : files)
    if (ODBrowserBridge::browserChangeEXIF(file, *changes)) written.push_back(file);
  return written;
}

std::vector<std::string> addOrEditGPSPositionOfFiles(const std::vector<std::string>& paths, QWidget* host) {
  if (paths.empty()) return {};
  // The start: the last map position, then what the first file holds.
  UserDefaults& d = UserDefaults::standardUserDefaults();
  ODGPSDialogPosition preset;
  preset.latitude = d.doubleForKey("ODMapLatitude") * (d.integerForKey("ODMapLatitudeDirection") == 1 ? -1 : 1);
  preset.longitude = d.doubleForKey("ODMapLongitude") * (d.integerForKey("ODMapLongitudeDirection") == 1 ? -1 : 1);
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
  const std::optional<ODGPSDialogPosition> p = runEditGPSExtendedDialog(preset, host);
  if (!p) return {};
  bool overwriteAll = false;
  std::vector<std::string> written;
  for (const std::string& path : paths)
    if (ODGPSBridge::setGPSExtendedForFileAtPath(path, p->latitude, p->longitude, p->altitude, p->shouldSetAltitude,
                                                 p->distance, p->bearing, p->direction, p->pitch, p->roll,
                                                 p->shouldSetExtendedInfo, &overwriteAll, false))
      written.push_back(path);
  return written;
}

std::vector<std::string> removeGPSPositionOfFiles(const std::vector<std::string>& paths) {
  bool answer = false;
  std::vector<std::string> changed;
  for (const std::string& path : paths) {
    if (ODGPSBridge::removeGPSFromFileAtPath(path, &answer)) changed.push_back(path);
    if (!answer) break;  // the user declined
  }
  return changed;
}

std::vector<std::string> reverseGeotagFiles(const std::vector<std::string>& paths, QWidget* host) {
  std::optional<std::string> table = geonamesTablePath();
  if (!table) {
    ODAlertRequest ask;
    ask.message = getLocalizedString("Reverse geotagging requires a datafile with the geonames.");
    ask.defaultButton = getLocalizedString("Download…");
    ask.alternateButton = getLocalizedString("Cancel");
    if (ODAlertDialog::runAlert(ask) != kODAlertDefaultReturn) return {};
    if (!ODDownloadGeonamesDialog::newDownloadGeonamesDialog()->runModalForHostWindow(host)) return {};
    table = geonamesTablePath();
    if (!table) {
      ODAlertDialog::tellUser(getLocalizedString("Sorry, reverse geotagging is not possible. Because the geonames data is not found."));
      return {};
    }
  }
  ODGPSBridge::readGeotablesFromPath(*table);
  for (const std::string& path : paths) ODGPSBridge::reverseGeotagForPath(path);
  return paths;
}

namespace {

/// The one track read running: its worker, and what the worker and the window share.
struct TrackRead {
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> done{0}, total{0};
  TrackReading reading;
  std::thread worker;
};

std::shared_ptr<TrackRead>& runningTrackRead() {
  static std::shared_ptr<TrackRead> running;
  return running;
}

/// Ends the running read, if any: asked to stop, then its worker joined.
void endRunningTrackRead() {
  std::shared_ptr<TrackRead> read = std::exchange(runningTrackRead(), nullptr);
  if (!read) return;
  read->stop = true;
  if (read->worker.joinable()) read->worker.join();
}

}  // namespace

void readGPSTrackInBackground(QWidget* host, std::vector<std::string> paths) {
  endRunningTrackRead();
  auto read = std::make_shared<TrackRead>();
  runningTrackRead() = read;
  // The progress shows at once and answers while the worker reads: Cancel (or Escape)
  // stops the read, and the window stays as it was.
  auto* progress = new QProgressDialog(trackText("Reading the GPS track…"), trackText("Cancel"), 0, 1000, host);
  progress->setWindowTitle(trackText("Reading GPS Track"));
  progress->setAttribute(Qt::WA_DeleteOnClose);
  progress->setWindowModality(Qt::WindowModal);
  progress->setMinimumDuration(0);
  progress->setAutoClose(false);
  progress->setAutoReset(false);
  // The worker's progress goes to the bar itself: a window-modal QProgressDialog's own
  // setValue runs the event loop, which may deliver the read's end, and that deletes the
  // dialog under the call still running in it.
  auto* bar = new QProgressBar;
  progress->setBar(bar);
  progress->setRange(0, 1000);
  progress->setValue(0);
  static bool quitHooked = false;
  if (!quitHooked && QCoreApplication::instance()) {
    quitHooked = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { endRunningTrackRead(); });
  }
  QPointer<QProgressDialog> shown = progress;
  QPointer<QWidget> owner = host;
  QObject::connect(progress, &QProgressDialog::canceled, progress, [read, shown] {
    read->stop = true;
    if (shown) shown->close();
  });
  auto* poll = new QTimer(progress);
  QObject::connect(poll, &QTimer::timeout, progress, [read, bar] {
    const std::uint64_t total = read->total, done = read->done;
    if (total > 0) bar->setValue(int(std::min<std::uint64_t>(1000, done * 1000 / total)));
  });
  poll->start(50);
  read->worker = std::thread([read, shown, owner, paths = std::move(paths)] {
    read->reading = readTrackFiles(paths, [&read = *read](std::uint64_t done, std::uint64_t total) {
      read.done = done;
      read.total = total;
      return !read.stop.load();
    });
    performOnMainThread([read, shown, owner] {
      if (runningTrackRead() != read) return;  // ended meanwhile
      runningTrackRead() = nullptr;
      if (read->worker.joinable()) read->worker.join();
      const bool cancelled = read->stop.load() || read->reading.cancelled;
      // Deleted now, not closed: a close only defers the deletion to this loop, and the
      // track window's own loop below would let the dialog's pending first show put it
      // back on screen over the finished read. It is hidden first, while whole: hidden
      // by its own destructor, its progress bar would be announced to the accessibility
      // bus half destroyed, and a screen reader's query then reads a gone bar.
      if (shown) {
        shown->hide();
        delete shown.data();
      }
      if (cancelled) return;
      // The reader's alerts tell the user when a file cannot be read.
      if (!ODGPXWindowController::sharedInstance()->applyTrackReading(std::move(read->reading))) return;
      showGPSTrack(owner);
    });
  });
}

void openGPSTrack(QWidget* host) {
  QStringList patterns;
  for (const std::string& type : ODGPXWindowController::supportedFileTypes())
    patterns << QStringLiteral("*.") + QString::fromStdString(type);
  const QStringList files = QFileDialog::getOpenFileNames(
      host, trackText("Open GPS Track"), QString(), trackText("GPS tracks") + " (" + patterns.join(' ') + ")", nullptr,
      QFileDialog::DontUseNativeDialog);
  if (files.isEmpty()) return;
  std::vector<std::string> paths;
  for (const QString& f : files) paths.push_back(f.toStdString());
  readGPSTrackInBackground(host, std::move(paths));
}

void showGPSTrack(QWidget* host) {
  if (!hasGPSTrack()) return;
  ODGPXWindow::sharedInstance()->reloadData();
  ODGPXWindow::sharedInstance()->runModalForHostWindow(host);
}

bool hasGPSTrack() {
  const std::shared_ptr<ODGPXWindowController> track = ODGPXWindowController::sharedInstanceIfExists();
  return track && track->hasGPXData();
}

std::vector<std::string> applyGPSTrackToFiles(const std::vector<std::string>& paths, QWidget* host,
                                              bool interpolate) {
  const std::shared_ptr<ODGPXWindowController> track = ODGPXWindowController::sharedInstanceIfExists();
  if (!track || !track->hasGPXData()) return {};
  ODTimeZoneWindow zone;
  if (!zone.runForHost(host)) return {};
  const TrackApplyResult result =
      applyTrackToFiles(track->GPXData(), paths, zone.timeIntervalFromGMT(), interpolate);
  char message[256];
  std::snprintf(message, sizeof message, getLocalizedString("The gps position was set in %d of %d files.").c_str(),
                result.set, result.processed);
  ODAlertDialog::tellUser(message);
  return result.changedFiles;
}

void createKMLBesideEachFile(const std::vector<std::string>& paths) {
  const std::vector<std::string> files = regularFilesOf(paths);
  std::set<std::string> folders;
  std::size_t placed = 0;
  MadeOutputNames names;
  LeftOutFiles renamed;
  for (const std::string& file : files) {
    // A file without a GPS position gets no KML file: none written is said, not kept quiet.
    double latitude = 0, longitude = 0;
    std::string date;
    if (!getFileGPSPositionAndDate(file, &latitude, &longitude, &date)) continue;
    ++placed;
    ODGPSBridge::createKMLFileForPath(file, &names, &renamed);
    folders.insert(folderOfFile(file));
  }
  refreshBrowserFolders(folders);
  if (!files.empty() && placed == 0)
    ODAlertDialog::tellUser(getLocalizedString("No KML file was written: the picture has no GPS position."));
  else if (!renamed.empty())
    ODAlertDialog::tellUser(getLocalizedString("The KML file took a free name."), renamed.notice());
}

namespace {

/// The name a save panel suggests: one nothing in the folder holds, so that an earlier
/// export, or a link there, is never offered for replacing.
std::string suggestedName(const std::filesystem::path& folder, const std::string& name) {
  return MadeOutputNames().place(folder.string(), name);
}

}  // namespace

void exportKMLOfFiles(const std::vector<std::string>& paths, QWidget* host) {
  if (paths.empty()) return;
  const std::filesystem::path folder = std::filesystem::path(paths.front()).parent_path();
  const std::optional<std::string> destination =
      exportDestinationPanel(host, (folder / suggestedName(folder, folder.filename().string() + ".kml")).string(),
                             "kml");
  if (!destination) return;
  LeftOutFiles leftOut;
  ODGPSBridge::createSingleKMLForPaths(paths, *destination, &leftOut);
  refreshBrowserFolders({folderOfFile(*destination)});
  if (!leftOut.empty())
    ODAlertDialog::tellUser(getLocalizedString("Some files were left out of the KML file."), leftOut.notice());
}

void exportGPXOfFiles(const std::vector<std::string>& paths, QWidget* host) {
  if (paths.empty()) return;
  const std::filesystem::path folder = std::filesystem::path(paths.front()).parent_path();
  const std::optional<std::string> destination =
      exportDestinationPanel(host, (folder / suggestedName(folder, getLocalizedString("track") + ".gpx")).string(),
                             "gpx");
  if (!destination) return;
  LeftOutFiles leftOut;
  ODGPSBridge::createGPXFileForPaths(paths, *destination, &leftOut);
  refreshBrowserFolders({folderOfFile(*destination)});
  if (!leftOut.empty())
    ODAlertDialog::tellUser(getLocalizedString("Some files were left out of the GPX track."), leftOut.notice());
}

}  // namespace od
