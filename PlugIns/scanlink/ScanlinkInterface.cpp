#include "PlugIns/scanlink/ScanlinkInterface.h"

#include <sane/sane.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QEventLoop>
#include <QPointer>
#include <QThread>

#include "PlugIns/scanlink/ScanlinkDevice.h"
#include "PlugIns/scanlink/ScanlinkSettingsView.h"
#include "PlugIns/scanlink/ScanlinkWindows.h"

namespace od::scanlink {

namespace {

constexpr const char* kLastDataSourceKey = "ScanlinkInterfaceLastDataSource";
// One buffer serves the whole transfer; a row longer than it widens it once.
constexpr std::size_t kBlockBufferSize = 64 * 1024;

std::string stringOf(const TWStr32& s) {
  const std::size_t n = std::min<std::size_t>(s[0], 31);
  return std::string(reinterpret_cast<const char*>(s.data() + 1), n);
}

std::string rowText(const ScanlinkIdentity& source) { return ScanlinkSourceWindowController::rowText(source); }

}  // namespace

bool twstrequals(const std::uint8_t* a, const std::uint8_t* b) {
  if (!a || !b || a[0] != b[0]) return false;
  return std::memcmp(a, b, std::size_t(a[0]) + 1) == 0;
}

void twcstrtopstr32(const char* cString, std::uint8_t* out) {
  if (!out) return;
  const std::size_t n = cString ? std::min<std::size_t>(std::strlen(cString), 31) : 0;
  out[0] = std::uint8_t(n);
  if (n) std::memcpy(out + 1, cString, n);
}

ScanlinkIdentityRecord applicationIdentityRecord() {
  ScanlinkIdentityRecord r;
  r.id = 0;
  r.majorNum = 8;
  r.minorNum = 0;
  r.language = 13;  // TWLG_USA
  r.country = 1;    // TWCY_USA
  twcstrtopstr32("8.x", r.info.data());
  r.protocolMajor = 1;
  r.protocolMinor = 9;
  r.supportedGroups = 3;  // control and image
  twcstrtopstr32("Quenbright Software GmbH", r.manufacturer.data());
  twcstrtopstr32("Scan-Bridge", r.productFamily.data());
  twcstrtopstr32("Ordalith", r.productName.data());
  return r;
}

ScanlinkIdentity::ScanlinkIdentity(const ScanlinkIdentityRecord& record, std::string deviceName)
    : record_(record), deviceName_(std::move(deviceName)) {}

std::string ScanlinkIdentity::manufacturer() const { return stringOf(record_.manufacturer); }
std::string ScanlinkIdentity::productFamily() const { return stringOf(record_.productFamily); }
std::string ScanlinkIdentity::productName() const { return stringOf(record_.productName); }

namespace {
std::atomic<std::int64_t> gPageSettleMilliseconds{50};
constexpr std::size_t kMostRowBytes = std::size_t(16) << 20;
}  // namespace

void setScanlinkPageSettleTime(std::chrono::milliseconds time) { gPageSettleMilliseconds.store(time.count()); }

bool ScanlinkIdentity::operator==(const ScanlinkIdentity& other) const {
  if (this == &other) return true;
  const ScanlinkIdentityRecord& a = record_;
  const ScanlinkIdentityRecord& b = other.record_;
  return a.id == b.id && a.protocolMajor == b.protocolMajor && a.protocolMinor == b.protocolMinor &&
         a.supportedGroups == b.supportedGroups && twstrequals(a.manufacturer.data(), b.manufacturer.data()) &&
         twstrequals(a.productFamily.data(), b.productFamily.data()) &&
         twstrequals(a.productName.data(), b.productName.data());
}

// The page being received: SANE's parameters and how far its rows have come.
struct ScanlinkInterface::Page {
  SANE_Parameters parameters{};
  std::size_t bytesPerRow = 0;
  std::size_t rowsDone = 0;
  std::size_t filled = 0;  // bytes of a partial row kept at the buffer's start
  bool lineart = false;
  bool settled = false;  // the pause before the read that ends a whole page was taken
};

ScanlinkInterface::ScanlinkInterface(const ScanlinkHost& host) : host_(host) {}

ScanlinkInterface::~ScanlinkInterface() {
  if (window_) {
    delete window_.release();
  }
  device_.reset();
  if (dsmOpened_) endSaneSession(host_.saneSessions);
}

void ScanlinkInterface::post(const std::string& name, Info info) {
  if (!host_.post) return;
  // The reader thread's notifications reach the host on the main thread, in order.
  if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread()) {
    const ScanlinkHost* host = &host_;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [host, name, info] { host->post(name, info); }, Qt::QueuedConnection);
    return;
  }
  host_.post(name, std::move(info));
}

const ScanlinkIdentity& ScanlinkInterface::appIdentity() {
  if (!appIdentity_) appIdentity_.emplace(applicationIdentityRecord());
  return *appIdentity_;
}

bool ScanlinkInterface::openDataSourceManager() {
  if (dsmOpened_) return true;
  dsmOpened_ = beginSaneSession(host_.saneSessions);
  return dsmOpened_;
}

bool ScanlinkInterface::closeDataSourceManager() {
  if (!dsmOpened_) return false;
  dsmOpened_ = false;
  endSaneSession(host_.saneSessions);
  return true;
}

// SANE has no callbacks of its own: the settings window hands its messages to
// processMessage directly, so the registration always holds.
bool ScanlinkInterface::registerCallback() {
  callbacksAvailable_ = true;
  return true;
}

bool ScanlinkInterface::openDataSource() {
  if (dsOpened_ || !dsmOpened_ || !source_) return false;
  SANE_Handle handle = nullptr;
  if (sane_open(source_->deviceName().c_str(), &handle) != SANE_STATUS_GOOD || !handle) return false;
  device_ = std::make_unique<ScanlinkDevice>(handle);
  applyOptionOverrides(*device_);
  dsOpened_ = true;
  return true;
}

bool ScanlinkInterface::closeDataSource() {
  if (!dsOpened_) return false;
  if (frameStarted_ || page_) sane_cancel(device_->handle);
  frameStarted_ = false;
  page_.reset();
  device_.reset();
  dsOpened_ = false;
  return true;
}

bool ScanlinkInterface::enableDataSource() {
  if (dsEnabled_ || !dsOpened_ || !device_) return false;
  window_ = std::make_unique<ScanlinkScanWindow>(*this, *device_, source_ ? source_->productName() : std::string());
  window_->show();
  dsEnabled_ = true;
  return true;
}

bool ScanlinkInterface::disableDataSource() {
  if (!dsEnabled_) return false;
  if (window_) {
    // The window may be the one whose button led here: it goes once its event is over.
    ScanlinkScanWindow* w = window_.release();
    w->hide();
    w->deleteLater();
  }
  dsEnabled_ = false;
  return true;
}

std::string ScanlinkInterface::lastSelectedSourceName() const {
  return host_.readString ? host_.readString(kLastDataSourceKey) : std::string();
}

void ScanlinkInterface::setLastSelectedSourceName(const std::string* name) {
  if (host_.writeString) host_.writeString(kLastDataSourceKey, name);
}

std::vector<ScanlinkIdentity> ScanlinkInterface::listSources() {
  std::vector<ScanlinkIdentity> out;
  if (!dsmOpened_) return out;
  const SANE_Device** devices = nullptr;
  if (sane_get_devices(&devices, SANE_FALSE) != SANE_STATUS_GOOD || !devices) return out;
  for (std::uint32_t i = 0; devices[i] && out.size() < 1024; ++i) {
    const SANE_Device* d = devices[i];
    if (!d->name) continue;
    ScanlinkIdentityRecord r;
    r.id = i + 1;
    r.protocolMajor = 2;
    r.supportedGroups = 3;
    twcstrtopstr32(d->vendor, r.manufacturer.data());
    twcstrtopstr32(d->type, r.productFamily.data());
    twcstrtopstr32(d->model, r.productName.data());
    out.emplace_back(r, d->name);
  }
  return out;
}

bool ScanlinkInterface::selectDataSource(const std::string& name) {
  source_.reset();
  if (name.empty()) return false;
  const std::vector<ScanlinkIdentity> sources = listSources();
  for (const ScanlinkIdentity& s : sources)
    if (s.deviceName() == name) {
      source_ = s;
      return true;
    }
  for (const ScanlinkIdentity& s : sources)
    if (s.productName() == name) {
      source_ = s;
      return true;
    }
  // A device name the manager does not list (a network scanner, one unplugged) is
  // still tried by name: opening it decides.
  if (name.find(':') != std::string::npos) {
    ScanlinkIdentityRecord r;
    twcstrtopstr32(name.c_str(), r.productName.data());
    source_.emplace(r, name);
    return true;
  }
  return false;
}

bool ScanlinkInterface::userSelectDataSource() {
  source_.reset();
  std::vector<ScanlinkIdentity> sources = listSources();
  ScanlinkSourceWindowController chooser(sources, lastSelectedSourceName());
  chooser.setSearch([this] { return listSources(); });
  if (chooser.runModal() != 1) return false;
  if (const ScanlinkIdentity* chosen = chooser.selectedDataSource()) source_ = *chosen;
  Info info;
  if (source_) {
    const std::string name = source_->deviceName();
    setLastSelectedSourceName(&name);
    info["dataSource"] = name;
  } else {
    setLastSelectedSourceName(nullptr);
  }
  post(kDidSelectDataSource, std::move(info));
  return source_.has_value();
}

bool ScanlinkInterface::twainSelectDataSource() {
  if (!openDataSourceManager()) return false;
  return userSelectDataSource();
}

bool ScanlinkInterface::twainAcquire(const std::string& sourceName, bool withCallbacks) {
  bool ok = openDataSourceManager();
  if (ok && !selectDataSource(sourceName)) ok = userSelectDataSource();
  if (ok && !openDataSource()) {
    // The scanner used last may be switched off or gone: the user hears so and may
    // choose another.
    QMessageBox ask(QMessageBox::Warning, QObject::tr("Scanner"),
                    QObject::tr("The scanner \u201C%1\u201D cannot be opened.")
                        .arg(QString::fromStdString(source_ ? rowText(*source_) : sourceName)));
    ask.setInformativeText(QObject::tr("It may be switched off, disconnected or in use."));
    QPushButton* choose = ask.addButton(QObject::tr("Select Scanner\u2026"), QMessageBox::AcceptRole);
    ask.addButton(QMessageBox::Cancel);
    ask.setDefaultButton(choose);
    ask.exec();
    ok = ask.clickedButton() == choose && userSelectDataSource() && openDataSource();
  }
  if (ok && withCallbacks && !registerCallback()) {
    if (host_.log) host_.log("[OD] Scanner driver do not support TWAIN 2.0 callbacks; fallback to old calling");
    callbacksAvailable_ = false;
  }
  ok = ok && enableDataSource();
  if (!ok) finish();
  return ok;
}

bool ScanlinkInterface::twainFindsAScanner(const std::string& sourceName) {
  if (!openDataSourceManager()) return false;
  return !sourceName.empty() || !listSources().empty();
}

bool ScanlinkInterface::twainEndSession() {
  if (!window_) return false;
  window_->doneScanning();
  return true;
}

void ScanlinkInterface::processMessage(std::uint16_t message) {
  if (message == kMsgXferReady) {
    transferData();
    finish();
  } else if (message == kMsgCloseDSReq || message == kMsgCloseDSOK) {
    finish();
  }
}

void ScanlinkInterface::finish() {
  disableDataSource();
  closeDataSource();
  closeDataSourceManager();
}

bool ScanlinkInterface::startTransfer() {
  if (!device_) return false;
  buffer_.assign(kBlockBufferSize, 0);
  pagesScanned_ = 0;
  post(kDataCaptureWillStart);
  return true;
}

bool ScanlinkInterface::readParameters() {
  if (!device_) return false;
  if (!frameStarted_) {
    noteResolution();
    if (sane_start(device_->handle) != SANE_STATUS_GOOD) return false;
  }
  frameStarted_ = true;
  auto page = std::make_unique<Page>();
  if (sane_get_parameters(device_->handle, &page->parameters) != SANE_STATUS_GOOD) return false;
  const SANE_Parameters& p = page->parameters;
  if (p.format == SANE_FRAME_RED || p.format == SANE_FRAME_GREEN || p.format == SANE_FRAME_BLUE) {
    if (host_.alert) host_.alert(kThreePassRefusal);
    return false;
  }
  if (p.format != SANE_FRAME_GRAY && p.format != SANE_FRAME_RGB) return false;
  if (p.pixels_per_line < 1 || p.lines < 1 || p.bytes_per_line < 1 || (p.depth != 1 && p.depth != 8 && p.depth != 16))
    return false;
  const std::size_t samples = p.format == SANE_FRAME_RGB ? 3 : 1;
  const std::size_t needed = (std::size_t(p.pixels_per_line) * samples * std::size_t(p.depth) + 7) / 8;
  // A row is what its pixels need, and a scanner's widest (1.5 m at 2,400 dpi, 16-bit
  // colour) is some 850 KB: a claimed row beyond 16 MB is refused before its buffer is made.
  if (std::size_t(p.bytes_per_line) < needed || std::size_t(p.bytes_per_line) > kMostRowBytes) return false;
  page->bytesPerRow = std::size_t(p.bytes_per_line);
  page->lineart = p.depth == 1;
  if (buffer_.size() < page->bytesPerRow) buffer_.assign(page->bytesPerRow, 0);
  page_ = std::move(page);
  return true;
}

// Devices answer no options while they scan: the resolution is read before each start.
void ScanlinkInterface::noteResolution() {
  xResolution_ = yResolution_ = 0;
  if (auto r = device_->numberValue("resolution")) xResolution_ = std::int64_t(std::floor(*r));
  yResolution_ = xResolution_;
  if (auto r = device_->numberValue("y-resolution")) yResolution_ = std::int64_t(std::floor(*r));
}

bool ScanlinkInterface::beginPageTransfer() {
  // A page whose parameters cannot be read ends the transfer: asking again would
  // only ask a device that has already said no.
  if (!readParameters()) {
    page_.reset();
    return false;
  }
  const SANE_Parameters& p = page_->parameters;
  const std::int64_t samples = p.format == SANE_FRAME_RGB ? 3 : 1;
  Info info;
  info["imageWidth"] = std::int64_t(p.pixels_per_line);
  info["imageHeight"] = std::int64_t(p.lines);
  info["bitsPerPixel"] = std::int64_t(p.depth) * samples;
  info["samplesPerPixel"] = samples;
  info["XResolution"] = xResolution_;
  info["YResolution"] = yResolution_;
  // SANE's grey and colour samples grow with the light (chocolate): zero is black.
  info["vanilla"] = std::int64_t(0);
  post(kDataCaptureWillStartPage, std::move(info));
  return true;
}

std::uint16_t ScanlinkInterface::receiveNextDataBlock() {
  if (!page_ || !device_) return kRCFailure;
  Page& page = *page_;
  const std::size_t bpl = page.bytesPerRow;
  for (;;) {
    // Every row of the page is in: the next read only reports the frame's end, and
    // SANE's thread-based backends (sanei_thread) answer it by cancelling their reader
    // asynchronously. A reader cancelled while it still frees its buffer on the way out
    // leaves the allocator's lock taken, and the read then waits for it forever. The
    // reader is given a moment to be gone first; a scanner's page takes seconds.
    if (!page.settled && page.filled == 0 && page.parameters.lines > 0 &&
        page.rowsDone >= std::size_t(page.parameters.lines)) {
      page.settled = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(gPageSettleMilliseconds.load()));
    }
    SANE_Int length = 0;
    const std::size_t room = buffer_.size() - page.filled;
    const SANE_Status status = sane_read(device_->handle, buffer_.data() + page.filled,
                                         SANE_Int(std::min<std::size_t>(room, 0x7FFFFFFF)), &length);
    if (status != SANE_STATUS_GOOD && status != SANE_STATUS_EOF) {
      readFailure_ = int(status);
      return kRCFailure;
    }
    if (length > 0) page.filled += std::min<std::size_t>(std::size_t(length), room);
    const bool last = status == SANE_STATUS_EOF;
    const std::size_t rows = page.filled / bpl;
    if (rows == 0 && !last) {
      if (length <= 0 && room == 0) return kRCFailure;
      continue;
    }
    if (rows > 0) {
      const std::size_t bytes = rows * bpl;
      // SANE's line art sets a bit for black; the page's one-bit rows set it for white.
      if (page.lineart)
        for (std::size_t i = 0; i < bytes; ++i) buffer_[i] = std::uint8_t(~buffer_[i]);
      Info info;
      info["xOffset"] = std::int64_t(0);
      info["yOffset"] = std::int64_t(page.rowsDone);
      info["bytesPerRow"] = std::int64_t(bpl);
      info["bytesWritten"] = std::int64_t(bytes);
      info["rows"] = std::int64_t(rows);
      info["columns"] = std::int64_t(page.parameters.pixels_per_line);
      info["data"] = std::vector<std::uint8_t>(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(bytes));
      page.rowsDone += rows;
      page.filled -= bytes;
      if (page.filled) std::memmove(buffer_.data(), buffer_.data() + bytes, page.filled);
      post(kDataCaptureProgress, std::move(info));
    }
    return last ? kRCXferDone : kRCSuccess;
  }
}

bool ScanlinkInterface::waitForNextPage() {
  return !closing_ && window_ && window_->isVisible() && window_->waitForNextPage();
}

ScanlinkInterface::PageEnd ScanlinkInterface::receivePage() {
  if (!page_ || !device_) return PageEnd::failed;
  cancelRequested_ = false;
  readFailure_ = 0;
  const std::size_t lines = page_->parameters.lines > 0 ? std::size_t(page_->parameters.lines) : 0;
  QPointer<ScanlinkScanWindow> window(window_.get());
  if (window) window->setReading(true);
  reading_ = true;
  std::uint16_t result = kRCSuccess;
  runBesideEvents(
      [this, window, lines, &result] {
        while (result == kRCSuccess && !cancelRequested_) {
          result = receiveNextDataBlock();
          if (window && QCoreApplication::instance()) {
            const std::size_t rows = page_ ? page_->rowsDone : 0;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [window, rows, lines] {
                  if (window) window->setProgress(rows, lines);
                },
                Qt::QueuedConnection);
          }
        }
        reading_ = false;
      },
      [this] { cancelPage(true); });
  // The page's last notifications, queued before the loop ended, are delivered first.
  QCoreApplication::sendPostedEvents(QCoreApplication::instance());
  if (window) window->setReading(false);
  if (cancelRequested_) return PageEnd::cancelled;
  return result == kRCXferDone ? PageEnd::whole : PageEnd::failed;
}

void ScanlinkInterface::cancelPage(bool closing) {
  if (closing) closing_ = true;
  if (!reading_ || !device_) return;
  cancelRequested_ = true;
  // SANE lets a frontend cancel while a read blocks; the read then ends as cancelled.
  sane_cancel(device_->handle);
}

std::string ScanlinkInterface::pageFailureReason() const {
  // The scanner's reason in SANE's words, as a scan to files names it.
  const int status = readFailure_;
  return status ? std::string(kPageFailedReason) + ": " + sane_strstatus(SANE_Status(status))
                : std::string(kPageFailedReason);
}

int ScanlinkInterface::endPageTransfer(PageEnd end) {
  const bool cancelled = end == PageEnd::cancelled, failed = end == PageEnd::failed;
  const std::string reason = failed ? pageFailureReason() : std::string();
  Info info;
  if (cancelled) info["cancelled"] = std::int64_t(1);
  if (failed) {
    info["failed"] = std::int64_t(1);
    info["reason"] = reason;
  }
  post(kDataCaptureDidFinishPage, std::move(info));
  page_.reset();
  if (end == PageEnd::whole) ++pagesScanned_;
  if (window_) window_->setPagesScanned(pagesScanned_, end, reason);
  if (failed && host_.log) host_.log(std::string("[OD] ") + reason);
  lastPending_ = 0;
  if (!device_) return 0;
  if (cancelled || failed) {
    // The feeder's sheets stop with the cancelled or failed one (the user hears of a
    // failure, as the window goes); a flatbed waits for the user. The device answers
    // its options once the frame is cancelled.
    sane_cancel(device_->handle);
    frameStarted_ = false;
    if (device_->feedsDocuments()) {
      if (failed && host_.alert) host_.alert(reason);
    } else if (waitForNextPage()) {
      lastPending_ = -1;
    }
  } else if (device_->feedsDocuments()) {
    // The feeder's next sheet, until it reports that none is left.
    frameStarted_ = false;
    noteResolution();
    const SANE_Status status = sane_start(device_->handle);
    if (status == SANE_STATUS_GOOD) {
      frameStarted_ = true;
      lastPending_ = -1;
    } else {
      sane_cancel(device_->handle);
    }
  } else {
    // A flatbed gives another page while its window stays open and the user asks.
    sane_cancel(device_->handle);
    frameStarted_ = false;
    if (waitForNextPage()) lastPending_ = -1;
  }
  return lastPending_ != 0 ? 1 : 0;
}

void ScanlinkInterface::endTransfer() {
  if (device_ && frameStarted_) sane_cancel(device_->handle);
  frameStarted_ = false;
  page_.reset();
  buffer_.clear();
  buffer_.shrink_to_fit();
  post(kDataCaptureDidFinish);
}

void ScanlinkInterface::transferData() {
  if (transferring_ || !startTransfer()) return;
  transferring_ = true;
  closing_ = false;
  for (;;) {
    if (!beginPageTransfer()) break;
    if (endPageTransfer(receivePage()) == 0) break;
  }
  endTransfer();
  transferring_ = false;
}

}  // namespace od::scanlink
