/*
 * Lists the SANE scanners in a window, opens the selected one and writes each page it reads as a
 * numbered PNG in the downloads folder. Selecting a row opens the device; a scan then loops over
 * reading a frame, writing it and posting its path to the host. A read lets the user cancel or
 * close meanwhile, so busy_ keeps a second scan or another device out until the first has ended.
 * Closing during a read only sets closeAsked_ and cancels; the host hears of it after the read.
 * The host may destroy the controller while handling a post.
 */
#include "PlugIns/capturepane/ODICAScannerWindowController.h"
#include <sys/statvfs.h>
#include <cerrno>
#include <system_error>

#include <sane/sane.h>

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "PlugIns/scanlink/ScanlinkDevice.h"
#include "PlugIns/scanlink/ScanlinkSettingsView.h"

namespace od::capturepane {

// Only types naming a camera are refused, in upper or lower case: "Video Camera" fails, while
// "flatbed scanner" and an empty type pass.
bool isScannerType(const std::string& type) {
  std::string lower(type);
  // The unsigned char parameter matters: std::tolower is undefined for the negative values a plain
  // char can hold.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return lower.find("camera") == std::string::npos && lower.find("webcam") == std::string::npos;
}

ODICAScannerWindow::ODICAScannerWindow(ODICAScannerWindowController& owner) : owner_(owner) {}

// The event is accepted even during a read, so the window disappears at once while the controller
// delays its notice to the host.
void ODICAScannerWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  owner_.windowWillClose();
}

// Reached from the close itself, from the end of a view's read and from the end of scan();
// whichever finds no read running posts the notice.
void ODICAScannerWindowController::closeIfAsked() {
  if (!closeAsked_ || reading()) return;
  // Cleared before the post, so one close gives one notice, and because the host may destroy the
  // controller inside it: no member may be touched afterwards.
  closeAsked_ = false;
  // The object is passed as the protocol pointer the factory returned. A plain this could have
  // another address, as the class has a QObject base too, and the host could not match it.
  if (host_.post)
    host_.post(kWindowWillCloseNotification, static_cast<const ScannerWindowControllerProtocol*>(this), {});
}

ODICAScannerWindowController::ODICAScannerWindowController(const CapturepaneHost& host) : host_(host) {}

// The order counts: the view lets go of the device before it is destroyed, and the device goes
// before the SANE session its handle belongs to. The session is ended only if this controller
// began one.
ODICAScannerWindowController::~ODICAScannerWindowController() {
  if (scannerView_) scannerView_->setDevice(nullptr);
  device_.reset();
  delete window_.data();
  if (saneReady_) scanlink::endSaneSession(host_.saneSessions);
}

// The folder is not checked here; scan() creates it when needed. This may run before the window is
// built, since updateControls() skips missing widgets.
void ODICAScannerWindowController::setDownloadsDirectory(const std::string& folder) {
  downloadsDirectory_ = folder;
  updateControls();
}

void ODICAScannerWindowController::showWindow() {
  // Shown again before a cancelled page's read has ended: the window stays.
  closeAsked_ = false;
  if (!window_) awakeFromNib();
  window_->show();
  window_->raise();
  window_->activateWindow();
}

// Builds the window once and lists the devices only then, so a scanner plugged in later does not
// appear. If SANE does not start, the window still opens with an empty list.
void ODICAScannerWindowController::awakeFromNib() {
  if (window_) return;
  if (!saneReady_) {
    saneReady_ = scanlink::beginSaneSession(host_.saneSessions);
    if (!saneReady_) scannerDeviceViewDidEncounterError("SANE could not be started");
  }
  devices_.clear();
  // SANE owns this null-terminated list and may reuse it at the next query, so the strings are
  // copied out. SANE_FALSE asks for network devices as well as local ones.
  const SANE_Device** list = nullptr;
  if (saneReady_ && sane_get_devices(&list, SANE_FALSE) == SANE_STATUS_GOOD && list)
    for (std::size_t i = 0; list[i] && devices_.size() < 1024; ++i) {
      const SANE_Device* d = list[i];
      // A device without a name cannot be opened; the other fields may be null and become empty
      // strings.
      if (!d->name) continue;
      CaptureDevice device{d->name, d->vendor ? d->vendor : "", d->model ? d->model : "", d->type ? d->type : ""};
      if (isScannerType(device.type)) devices_.push_back(std::move(device));
    }

  window_ = new ODICAScannerWindow(*this);
  window_->setWindowTitle(tr("Scan to Files"));
  auto* layout = new QHBoxLayout(window_);
  browserView_ = new QListWidget(window_);
  browserView_->setAccessibleName(tr("Scanners"));
  browserView_->setMinimumWidth(200);
  // Rows are added in the order of devices_, because the selection handler uses the row number as
  // an index into it.
  for (const CaptureDevice& d : devices_) {
    auto* item = new QListWidgetItem(QString::fromStdString(d.model + " (" + d.name + ")"), browserView_);
    item->setToolTip(QString::fromStdString(d.vendor + " " + d.type));
  }
  layout->addWidget(browserView_);
  auto* right = new QVBoxLayout;
  scannerView_ = new scanlink::ScanlinkSettingsView(nullptr, window_);
  right->addWidget(scannerView_);
  auto* buttons = new QHBoxLayout;
  previewButton_ = new QPushButton(tr("Preview"), window_);
  scanButton_ = new QPushButton(tr("Scan"), window_);
  scanButton_->setDefault(true);
  buttons->addWidget(previewButton_);
  buttons->addWidget(scanButton_);
  buttons->addStretch();
  // Shown while a page or preview is read, with its progress; the read stops within a moment.
  cancelButton_ = new QPushButton(tr("Cancel"), window_);
  cancelButton_->setVisible(false);
  buttons->addWidget(cancelButton_);
  right->addLayout(buttons);
  progress_ = new QProgressBar(window_);
  progress_->setAccessibleName(tr("Scan progress"));
  progress_->setRange(0, 100);
  progress_->setVisible(false);
  right->addWidget(progress_);
  connect(cancelButton_, &QPushButton::clicked, this, [this] { cancelReading(); });
  // This also ends a preview's read, so a close asked for while it ran is carried out here.
  connect(scannerView_, &scanlink::ScanlinkSettingsView::readingChanged, this, [this](bool reading) {
    setReading(reading);
    if (!reading) closeIfAsked();
  });
  connect(scannerView_, &scanlink::ScanlinkSettingsView::readingProgress, this,
          [this](std::uint64_t rows, std::uint64_t lines) { setProgress(rows, lines); });
  // Where the files go, and the way to change it; its text is its accessible name.
  auto* destinationRow = new QHBoxLayout;
  destination_ = new QLabel(window_);
  destination_->setWordWrap(true);
  chooseButton_ = new QPushButton(tr("Choose\u2026"), window_);
  destinationRow->addWidget(destination_, 1);
  destinationRow->addWidget(chooseButton_);
  right->addLayout(destinationRow);
  connect(chooseButton_, &QPushButton::clicked, this, [this] { chooseDownloadsDirectory(); });
  // Its text is its accessible name: where the last file went, or why nothing did.
  status_ = new QLabel(window_);
  status_->setWordWrap(true);
  right->addWidget(status_);
  layout->addLayout(right);
  // Connected before the first row is chosen below, since that choice is what opens the first
  // scanner. The row is -1 when nothing is selected.
  connect(browserView_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0 && std::size_t(row) < devices_.size()) deviceBrowserSelectionDidChange(devices_[std::size_t(row)]);
  });
  connect(previewButton_, &QPushButton::clicked, this, [this] {
    // The guard covers clicks that arrive while a preview or scan is still inside its call.
    if (busy_) return;
    busy_ = true;
    scannerView_->preview();
    busy_ = false;
  });
  connect(scanButton_, &QPushButton::clicked, this, [this] { scan(); });
  // The browser starts on its first scanner, which the scanner view then shows.
  if (!devices_.empty()) browserView_->setCurrentRow(0);
  if (devices_.empty()) status_->setText(tr("No scanner was found."));
  updateControls();
}

// Closes the old device before opening the new one. If opening fails, deviceName_ stays empty, so
// selecting the same scanner again makes a new attempt.
void ODICAScannerWindowController::deviceBrowserSelectionDidChange(const CaptureDevice& device) {
  // The device being read stays until its page has ended.
  if (!isScannerType(device.type) || device.name == deviceName_ || busy_ || reading()) return;
  if (scannerView_) scannerView_->setDevice(nullptr);
  device_.reset();
  deviceName_.clear();
  SANE_Handle handle = nullptr;
  // Without a session sane_open is not called, and the invalid status leads into the same error
  // path.
  const SANE_Status status = saneReady_ ? sane_open(device.name.c_str(), &handle) : SANE_STATUS_INVAL;
  if (status != SANE_STATUS_GOOD || !handle) {
    scannerDeviceViewDidEncounterError(device.name + " could not be opened (" + sane_strstatus(status) + ")");
  } else {
    device_ = std::make_unique<scanlink::ScanlinkDevice>(handle);
    scanlink::applyOptionOverrides(*device_);
    deviceName_ = device.name;
  }
  // After a failed open this passes null, which leaves the view without a device.
  if (scannerView_) scannerView_->setDevice(device_.get());
  updateControls();
}

// The log gets the error even before the window exists; the status label shows it once there is
// one.
void ODICAScannerWindowController::scannerDeviceViewDidEncounterError(const std::string& error) {
  if (host_.log) host_.log("IKScannerDeviceView did encounter error: " + error);
  if (status_) status_->setText(QString::fromStdString(error));
}

// Data without a path is left out, giving an empty info. scan() passes no data, so its notice
// carries the path only. The post is synchronous, and the caller must expect the controller to be
// gone after it.
void ODICAScannerWindowController::scannerDeviceViewDidScanToURL(const std::string* url,
                                                                 const std::vector<std::uint8_t>* data) {
  Info info;
  if (url) {
    info["url"] = *url;
    if (data) info["data"] = *data;
  }
  if (host_.post)
    host_.post(kDidScanToURLNotification, static_cast<const ScannerWindowControllerProtocol*>(this), std::move(info));
}

void ODICAScannerWindowController::windowWillClose() {
  // A page being read is stopped first, and nothing of it is written; the host lets the
  // controller go once the read has ended.
  closeAsked_ = true;
  cancelReading();
  // With no read running this posts at once. Otherwise it does nothing, and the end of the read
  // calls it again.
  closeIfAsked();
}

// Pages are read by reader_ and previews by the view, so both are told to stop. This only asks:
// scan() still runs on to its own cleanup.
void ODICAScannerWindowController::cancelReading() {
  reader_.cancel();
  if (scannerView_) scannerView_->cancelReading();
}

// Locks whatever could change the device or folder during a read, giving the reason on each
// control, and shows Cancel and the progress bar instead.
void ODICAScannerWindowController::setReading(bool reading) {
  if (!window_) return;
  const QString scanning = tr("Wait for the scan to end");
  scanlink::validateWithReason(scannerView_, !reading, scanning);
  scanlink::validateWithReason(browserView_, !reading, scanning);
  scanlink::validateWithReason(chooseButton_, !reading, scanning);
  cancelButton_->setVisible(reading);
  progress_->setVisible(reading);
  if (reading) {
    progress_->setValue(0);
    status_->setText(tr("Scanning\u2026"));
    scanlink::validateWithReason(scanButton_, false, scanning);
    scanlink::validateWithReason(previewButton_, false, scanning);
  } else {
    // Scan and Preview are not simply enabled again: whether they may be depends on the device and
    // the folder.
    updateControls();
  }
}

void ODICAScannerWindowController::setProgress(std::uint64_t rows, std::uint64_t lines) {
  // Rows beyond the expected count are capped, so the bar stops at 100: 300 of 1200 rows give 25,
  // and 1250 of 1200 give 100. With lines at 0 the height is unknown and the bar stays put.
  if (progress_ && lines > 0) progress_->setValue(int(std::min(rows, lines) * 100 / lines));
}

void ODICAScannerWindowController::chooseDownloadsDirectory() {
  const QString chosen =
      QFileDialog::getExistingDirectory(window_, tr("Choose a Folder"), QString::fromStdString(downloadsDirectory_));
  // An empty answer means the dialog was cancelled; the old folder stays and nothing is posted.
  if (chosen.isEmpty()) return;
  setDownloadsDirectory(chosen.toStdString());
  // Only the user's own choice is posted. A folder set by the host through setDownloadsDirectory()
  // is not echoed back to it.
  if (host_.post)
    host_.post(kDidChooseDownloadsFolderNotification, static_cast<const ScannerWindowControllerProtocol*>(this),
               {{"folder", downloadsDirectory_}});
}

// Derives the controls from device_ and downloadsDirectory_, so it has to run after either
// changes. Scan needs both, Preview only the device; a missing scanner is named before a missing
// folder.
void ODICAScannerWindowController::updateControls() {
  if (destination_)
    destination_->setText(downloadsDirectory_.empty()
                              ? tr("No folder for the scanned files is chosen.")
                              : tr("Save to: %1").arg(QDir::toNativeSeparators(QString::fromStdString(downloadsDirectory_))));
  if (!scanButton_) return;
  const QString chooseScanner = tr("Choose a scanner first");
  scanlink::validateWithReason(scanButton_, device_ != nullptr && !downloadsDirectory_.empty(),
                               !device_ ? chooseScanner : tr("Choose a folder first"));
  scanlink::validateWithReason(previewButton_, device_ != nullptr, chooseScanner);
}

// Takes the lowest free number, so gaps are filled: beside "Scan 1.png" and "Scan 3.png" the next
// file is "Scan 2.png".
std::string ODICAScannerWindowController::nextFileName() const {
  const QDir folder(QString::fromStdString(downloadsDirectory_));
  for (int n = 1;; ++n) {
    const QString name = QStringLiteral("Scan %1.png").arg(n);
    if (!QFileInfo::exists(folder.filePath(name))) return folder.filePath(name).toStdString();
  }
}

bool ODICAScannerWindowController::writeFrame(const QImage& frame, std::int64_t dpi, std::string* path,
                                              std::string* error) {
  QImage image(frame);
  if (dpi > 0) {
    // PNG stores dots per metre: 300 dpi is 300 / 0.0254 = 11811.02, rounded to 11811. A dpi of 0
    // means unknown and leaves the image's own value.
    image.setDotsPerMeterX(int(std::lround(double(dpi) / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(double(dpi) / 0.0254)));
  }
  *path = nextFileName();
  // Written whole under a temporary name, then put in place.
  QSaveFile file(QString::fromStdString(*path));
  // Cleared so that a value found after a failure does not stem from some earlier call; it is
  // saved first thing below, before other calls can change it.
  errno = 0;
  if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
    const int failure = errno;
    QString reason = file.error() == QFileDevice::NoError ? QString() : file.errorString();
    // The image writer's failure leaves the file's error unset: a disk without room for
    // the page is named as such, else the system's reason.
    struct statvfs disk {};
    // When errno does not tell, free space below a quarter of the raw pixels plus 64 KiB counts as
    // full. An A4 page of 2480 by 3508 pixels at 3 bytes is 26099520 bytes, so the limit is
    // 6590416.
    const bool full = failure == ENOSPC || failure == EDQUOT ||
                      (::statvfs(downloadsDirectory_.c_str(), &disk) == 0 &&
                       std::uint64_t(disk.f_bavail) * disk.f_frsize < std::uint64_t(image.sizeInBytes()) / 4 + 65536);
    if (full)
      reason = tr("the disk is full");
    else if (reason.isEmpty() || reason == QLatin1String("Unknown error"))
      reason = failure ? QString::fromStdString(std::generic_category().message(failure)) : tr("the file could not be written");
    *error = *path + " could not be written (" + reason.toStdString() + ")";
    return false;
  }
  return true;
}

// Returns the number of files written. A flatbed gives one page, a feeder goes on until it is
// empty, cancelled or failing; files already written stay.
int ODICAScannerWindowController::scan() {
  if (busy_) return 0;
  if (!device_) {
    scannerDeviceViewDidEncounterError("No scanner is selected");
    return 0;
  }
  if (downloadsDirectory_.empty()) {
    scannerDeviceViewDidEncounterError("No folder for the scanned files was chosen");
    return 0;
  }
  // The folder chosen once (the Pictures folder at first) may not exist: it is made.
  if (!QDir().mkpath(QString::fromStdString(downloadsDirectory_))) {
    scannerDeviceViewDidEncounterError("The folder " + downloadsDirectory_ + " could not be created");
    return 0;
  }
  busy_ = true;
  // The settings go to the device first, as the feeder choice and the resolution read next depend
  // on them.
  scannerView_->applySettings();
  const bool feeder = device_->feedsDocuments();
  const std::int64_t dpi = std::int64_t(std::floor(device_->numberValue("resolution").value_or(0)));
  int written = 0;
  bool cancelled = false;
  setReading(true);
  for (;;) {
    scanlink::ScannedFrame frame = reader_.read(*device_, scanlink::scannedFrameByteBudget(),
                                                [this](std::uint64_t rows, std::uint64_t lines) { setProgress(rows, lines); });
    // The feeder's end is no failure once a sheet came through.
    if (frame.noDocuments && written > 0) break;
    // closeAsked_ is tested as well, so a page that was completed just as the window closed is
    // dropped too.
    if (frame.cancelled || closeAsked_) {
      cancelled = true;
      break;
    }
    if (frame.image.isNull()) {
      setReading(false);
      scannerDeviceViewDidEncounterError(frame.error);
      break;
    }
    std::string path, error;
    if (!writeFrame(frame.image, dpi, &path, &error)) {
      setReading(false);
      scannerDeviceViewDidEncounterError(error);
      break;
    }
    ++written;
    // The host may destroy the controller while handling the post. The QPointer then turns null,
    // and the function returns its local count without touching a member.
    QPointer<ODICAScannerWindowController> self(this);
    scannerDeviceViewDidScanToURL(&path, nullptr);
    if (!self) return written;
    if (!feeder) break;
  }
  // SANE wants this call after the last page too, not only to break off a scan; it returns the
  // device to idle.
  sane_cancel(device_->handle);
  busy_ = false;
  // With no file written and no cancel, this text is the error just reported, and it is put back
  // below.
  const QString last = status_->text();
  setReading(false);
  if (cancelled)
    status_->setText(written == 0 ? tr("Scan cancelled; no file written")
                                  : tr("Scan cancelled; %1 written").arg(written == 1 ? tr("1 file")
                                                                                       : tr("%1 files").arg(written)));
  else if (written > 0)
    status_->setText(written == 1 ? tr("1 file scanned") : tr("%1 files scanned").arg(written));
  else
    status_->setText(last);
  // Comes last because the host may let the controller go here; after it only the local count is
  // used.
  closeIfAsked();
  return written;
}

}  // namespace od::capturepane
