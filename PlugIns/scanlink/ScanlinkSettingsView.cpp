/*
 * Shows a scanner's SANE options as form controls, reads single pages into images, and lets a drag
 * on a preview picture choose the scan area. Control values go to the device through applySettings
 * and come back through reloadFromDevice, so the form shows what the device accepted. A preview
 * changes some options for a while, has FrameReader read a page, then puts the options back. The
 * blocking SANE calls of that read run on a second thread while runBesideEvents keeps the calling
 * thread's events going, which is how a cancel gets through. A drag can be turned into an area
 * only after a preview has filled bed_.
 */
#include "PlugIns/scanlink/ScanlinkSettingsView.h"

#include <unistd.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QRubberBand>
#include <QLabel>
#include <QPixmap>
#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "PlugIns/scanlink/ScanlinkDevice.h"
#include "PlugIns/scanlink/ScanlinkProtocol.h"

namespace od::scanlink {

namespace {

// Left, top, right, bottom: area_, bed_ and the kept values use the same index, so i < 2 means a
// near edge and the others a far one.
const char* const kAreaOptions[4] = {"tl-x", "tl-y", "br-x", "br-y"};

// Without choices or a current value the box is disabled with the reason. A value that is not
// among the choices leaves the first one selected.
void fillStrings(QComboBox* box, const std::vector<std::string>& choices, const std::optional<std::string>& value) {
  box->clear();
  for (const std::string& c : choices) box->addItem(QString::fromStdString(c));
  if (value) box->setCurrentText(QString::fromStdString(*value));
  validateWithReason(box, !choices.empty() && value.has_value(),
                     QObject::tr("The scanner does not offer this setting"));
}

}  // namespace

// The reason goes into the accessible description as well as the tooltip, so that a screen reader
// can tell it; enabling clears both.
void validateWithReason(QWidget* control, bool enabled, const QString& why) {
  if (!control) return;
  control->setEnabled(enabled);
  control->setToolTip(enabled ? QString() : why);
  control->setAccessibleDescription(enabled ? QString() : why);
}

namespace {

// The image stays null, which is what the callers test to tell a failed frame from a read one.
ScannedFrame failed(std::string why) {
  ScannedFrame out;
  out.error = std::move(why);
  return out;
}

}  // namespace

// Half the physical memory, at most 32 GiB: a 16 GiB machine allows 8 GiB. When sysconf cannot
// tell, 4 GiB is assumed, which allows 2 GiB.
std::uint64_t scannedFrameByteBudget() {
  const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
  const std::uint64_t physical = pages > 0 && size > 0 ? std::uint64_t(pages) * std::uint64_t(size) : (1ull << 32);
  return std::min<std::uint64_t>(physical / 2, 1ull << 35);
}

// Expects sane_start to have succeeded, and blocks until the page is in. rowDone runs on the
// calling thread after each complete row. An error part-way drops the rows already read, and
// ending the scan with sane_cancel is left to the caller.
ScannedFrame readScannedFrame(ScanlinkDevice& device, std::uint64_t maxBytes,
                              const std::function<void(std::uint64_t rows, std::uint64_t lines)>& rowDone) {
  SANE_Parameters p{};
  if (!device.handle || sane_get_parameters(device.handle, &p) != SANE_STATUS_GOOD)
    return failed("The scanner did not describe its page");
  if (p.format == SANE_FRAME_RED || p.format == SANE_FRAME_GREEN || p.format == SANE_FRAME_BLUE)
    return failed(kThreePassRefusal);
  const bool rgb = p.format == SANE_FRAME_RGB;
  if ((!rgb && p.format != SANE_FRAME_GRAY) || (p.depth != 1 && p.depth != 8 && p.depth != 16) || (rgb && p.depth == 1))
    return failed("The scanner delivers a kind of page this program cannot read");
  // Every figure comes from the device: the page, its rows and the image they make
  // must fit the budget before anything is allocated.
  const std::uint64_t width = p.pixels_per_line > 0 ? std::uint64_t(p.pixels_per_line) : 0;
  // SANE reports -1 lines when the length is unknown; that becomes 0 here and is refused below.
  const std::uint64_t lines = p.lines > 0 ? std::uint64_t(p.lines) : 0;
  const std::uint64_t samples = rgb ? 3 : 1;
  // The least a row can take, rounded up to whole bytes: 2550 one-bit pixels need 319. The device
  // may pad its rows beyond this but not fall short of it.
  const std::uint64_t needed = (width * samples * std::uint64_t(p.depth) + 7) / 8;
  const std::uint64_t rowBytes = p.bytes_per_line > 0 ? std::uint64_t(p.bytes_per_line) : 0;
  // A row in the QImage can be larger than the device's: 16-bit colour gains a fourth channel, so
  // 2550 pixels grow from 15300 to 20400 bytes.
  const std::uint64_t imageRow = p.depth == 1 ? (width + 7) / 8 : width * (p.depth == 16 ? (rgb ? 8 : 2) : samples);
  // Dividing the budget by the lines avoids a product that could overflow. With 64 MiB and 3300
  // lines a row may take 20335 bytes, so the 20400 above would be refused. The limit of 1048576 on
  // each side also keeps the casts to int in range.
  if (width == 0 || lines == 0 || width > (1u << 20) || lines > (1u << 20) || rowBytes < needed ||
      rowBytes > maxBytes / lines || imageRow > maxBytes / lines)
    return failed(kPageTooLargeRefusal);
  const QImage::Format format = p.depth == 1    ? QImage::Format_Mono
                                : p.depth == 8  ? (rgb ? QImage::Format_RGB888 : QImage::Format_Grayscale8)
                                                : (rgb ? QImage::Format_RGBX64 : QImage::Format_Grayscale16);
  QImage image(int(width), int(lines), format);
  if (image.isNull()) return failed(kPageTooLargeRefusal);
  // In SANE's one-bit frames a set bit is black, hence white at index 0.
  if (p.depth == 1) image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
  std::vector<std::uint8_t> row(rowBytes);
  for (std::uint64_t y = 0; y < lines; ++y) {
    std::size_t got = 0;
    // sane_read may deliver fewer bytes than asked for, so reads repeat until the row is full.
    while (got < row.size()) {
      SANE_Int n = 0;
      const SANE_Status status =
          sane_read(device.handle, row.data() + got, SANE_Int(std::min<std::size_t>(row.size() - got, 1 << 30)), &n);
      // The count comes from the backend; clamping it keeps got within the row buffer.
      if (n > 0) got += std::min<std::size_t>(std::size_t(n), row.size() - got);
      // The end of the frame is an error only while the row is short; when it arrives together
      // with the row's last bytes, the row counts.
      if (status == SANE_STATUS_EOF && got < row.size()) return failed("The scanner ended the page early");
      if (status == SANE_STATUS_CANCELLED) {
        ScannedFrame stopped = failed("The scan was cancelled");
        stopped.cancelled = true;
        return stopped;
      }
      if (status != SANE_STATUS_GOOD && status != SANE_STATUS_EOF)
        return failed(std::string("The scanner reported an error: ") + sane_strstatus(status));
    }
    uchar* out = image.scanLine(int(y));
    if (p.depth == 16 && rgb) {
      const auto* in = reinterpret_cast<const std::uint8_t*>(row.data());
      auto* px = reinterpret_cast<std::uint16_t*>(out);
      // RGBX64 holds four 16-bit channels to the device's three, so each 6-byte pixel is spread
      // over 8 bytes and the spare channel filled with its maximum.
      for (std::uint64_t x = 0; x < width; ++x, in += 6, px += 4) {
        std::memcpy(px, in, 6);
        px[3] = 0xFFFF;
      }
    } else {
      // Copies the image's row length, not the device's, which leaves out any padding at the row's
      // end.
      std::memcpy(out, row.data(), std::size_t(imageRow));
    }
    if (rowDone) rowDone(y + 1, lines);
  }
  ScannedFrame frame;
  frame.image = std::move(image);
  return frame;
}

// Runs work on a second thread and returns only once it has ended; meanwhile this thread handles
// events, so work must not touch widgets. Without an application there are no events to serve, and
// work runs directly.
void runBesideEvents(const std::function<void()>& work, const std::function<void()>& stop) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    work();
    return;
  }
  QEventLoop loop;
  // The queued quit may be delivered after this function has returned; the pointer is null by then
  // and the call does nothing.
  QPointer<QEventLoop> waiting(&loop);
  std::atomic<bool> running{true};
  std::thread reader([&work, &running, waiting, app] {
    work();
    running = false;
    QMetaObject::invokeMethod(
        app,
        [waiting] {
          if (waiting) waiting->quit();
        },
        Qt::QueuedConnection);
  });
  // If work ends between this test and exec, the quit is already queued and ends the loop as soon
  // as it starts.
  if (running) loop.exec();
  // The loop can also end early, for instance when the application quits. Asking work to stop
  // keeps the join from waiting for the rest of the page.
  if (running && stop) stop();
  reader.join();
}

ScannedFrame FrameReader::read(ScanlinkDevice& device, std::uint64_t maxBytes,
                               const std::function<void(std::uint64_t rows, std::uint64_t lines)>& progress) {
  if (reading()) return failed("The scanner is busy");
  // Reset before device_ is set: cancel does nothing while device_ is null, so no cancel meant for
  // this read can be wiped out here.
  cancelled_ = false;
  rows_ = lines_ = 0;
  device_ = &device;
  // The timer fires on the calling thread and picks up the counts the reader thread stores, so
  // progress may update widgets.
  QTimer ticks;
  if (progress) {
    QObject::connect(&ticks, &QTimer::timeout, [this, &progress] { progress(rows_.load(), lines_.load()); });
    ticks.start(100);
  }
  ScannedFrame frame;
  runBesideEvents(
      [&] {
        // A cancel can arrive before the thread gets this far; the scan is then not started at
        // all.
        if (cancelled_) return;
        const SANE_Status started = sane_start(device.handle);
        // An empty feeder sets this flag and also gets the error text below, so a caller can tell
        // it from other failures.
        if (started == SANE_STATUS_NO_DOCS) frame.noDocuments = true;
        if (cancelled_ || started == SANE_STATUS_CANCELLED) return;
        if (started != SANE_STATUS_GOOD) {
          frame.error = std::string("The scan could not start: ") + sane_strstatus(started);
          return;
        }
        frame = readScannedFrame(device, maxBytes, [this](std::uint64_t rows, std::uint64_t lines) {
          rows_ = rows;
          lines_ = lines;
        });
      },
      [this] { cancel(); });
  ticks.stop();
  // From here on a late cancel finds no device and leaves the scanner alone.
  device_ = nullptr;
  // A cancel outranks whatever the read brought back, even a complete image.
  if (cancelled_) {
    frame.image = QImage();
    frame.cancelled = true;
    frame.error = "The scan was cancelled";
  }
  // The last tick may have come before the last rows, so a finished page reports its full count
  // once more.
  if (progress && !frame.image.isNull()) progress(lines_.load(), lines_.load());
  return frame;
}

// Called while read is waiting, from the thread that handles events. The flag is set first so that
// the reader sees it when sane_cancel makes its blocked call return. This does not wait for the
// read to end.
void FrameReader::cancel() {
  ScanlinkDevice* device = device_.load();
  if (!device) return;
  cancelled_ = true;
  sane_cancel(device->handle);
}

ScanlinkSettingsView::ScanlinkSettingsView(ScanlinkDevice* device, QWidget* parent)
    : QWidget(parent), device_(device) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* form = new QFormLayout;
  auto named = [](QWidget* w, const QString& name) {
    w->setAccessibleName(name);
    return w;
  };
  mode_ = new QComboBox(this);
  depth_ = new QComboBox(this);
  source_ = new QComboBox(this);
  resolution_ = new QDoubleSpinBox(this);
  resolution_->setDecimals(0);
  resolution_->setSuffix(tr(" dpi"));
  form->addRow(tr("Mode:"), named(mode_, tr("Mode")));
  form->addRow(tr("Depth:"), named(depth_, tr("Depth")));
  form->addRow(tr("Resolution:"), named(resolution_, tr("Resolution")));
  form->addRow(tr("Source:"), named(source_, tr("Source")));
  const QString areaNames[4] = {tr("Left"), tr("Top"), tr("Right"), tr("Bottom")};
  for (int i = 0; i < 4; ++i) {
    area_[i] = new QDoubleSpinBox(this);
    area_[i]->setDecimals(1);
    area_[i]->setSuffix(tr(" mm"));
    form->addRow(areaNames[i] + ":", named(area_[i], areaNames[i]));
  }
  layout->addLayout(form);
  previewImage_ = new QLabel(this);
  previewImage_->setAccessibleName(tr("Preview"));
  previewImage_->setMinimumSize(160, 200);
  previewImage_->setAlignment(Qt::AlignCenter);
  // Mouse events on the label come to eventFilter, which turns them into a selection.
  previewImage_->installEventFilter(this);
  layout->addWidget(previewImage_);
  // A new mode may change the depths and other options the device offers. What was
  // typed goes to the device first, so that the reload shows it again (or what the
  // device made of it in the new mode) instead of the values from before.
  connect(mode_, &QComboBox::textActivated, this, [this](const QString& mode) {
    if (device_) {
      applySettings();
      device_->setString("mode", mode.toStdString());
    }
    reloadFromDevice();
  });
  // textActivated reports only the user's own choice, so refilling the boxes in reloadFromDevice
  // does not lead back here.
  connect(source_, &QComboBox::textActivated, this, [this](const QString& source) {
    if (device_) {
      applySettings();
      device_->setString("source", source.toStdString());
    }
    reloadFromDevice();
  });
  reloadFromDevice();
}

void ScanlinkSettingsView::setDevice(ScanlinkDevice* device) {
  // The device being read stays until its frame has ended.
  if (reader_.reading()) return;
  device_ = device;
  // With no picture, eventFilter ignores drags until the new device has been previewed.
  previewImage_->clear();
  reloadFromDevice();
}

void ScanlinkSettingsView::reloadFromDevice() {
  // Stands in when there is no device, so the same steps serve both cases.
  static ScanlinkDevice none(nullptr);
  ScanlinkDevice& device = device_ ? *device_ : none;
  fillStrings(mode_, device.stringChoices("mode"), device.stringValue("mode"));
  fillStrings(source_, device.stringChoices("source"), device.stringValue("source"));
  depth_->clear();
  for (double d : device.numberChoices("depth")) depth_->addItem(QString::number(d, 'f', 0));
  // Formatted just as the choices were, since the entry is found by its text: 8.0 must read "8" in
  // both.
  if (auto d = device.numberValue("depth")) depth_->setCurrentText(QString::number(*d, 'f', 0));
  const QString notOffered = tr("The scanner does not offer this setting");
  validateWithReason(depth_, device.isActive("depth") && depth_->count() > 0, notOffered);
  auto number = [&device, &notOffered](QDoubleSpinBox* box, const char* name) {
    const auto range = device.numberRange(name);
    const auto value = device.numberValue(name);
    validateWithReason(box, range && value, notOffered);
    // The range goes first because a spin box clamps to the range it has: 300 dpi would be cut to
    // the default maximum.
    if (range) box->setRange(range->first, range->second);
    if (value) box->setValue(*value);
  };
  number(resolution_, "resolution");
  for (int i = 0; i < 4; ++i) number(area_[i], kAreaOptions[i]);
}

// Sends only what the device offers. Mode and source go before the numbers, since they can change
// which options are available. A child of a disabled widget counts as disabled too, so nothing is
// sent while a preview has the view disabled.
void ScanlinkSettingsView::applySettings() {
  if (!device_) return;
  if (mode_->isEnabled()) device_->setString("mode", mode_->currentText().toStdString());
  if (source_->isEnabled()) device_->setString("source", source_->currentText().toStdString());
  if (depth_->isEnabled()) device_->setNumber("depth", depth_->currentText().toDouble());
  if (resolution_->isEnabled()) device_->setNumber("resolution", resolution_->value());
  for (int i = 0; i < 4; ++i)
    if (area_[i]->isEnabled()) device_->setNumber(kAreaOptions[i], area_[i]->value());
}

void ScanlinkSettingsView::preview() {
  if (!device_) return;
  applySettings();
  // Read back after applySettings, so that what is restored later is the value the device really
  // holds.
  const auto resolution = device_->numberValue("resolution");
  const auto range = device_->numberRange("resolution");
  // 30 dpi is enough for a small picture; a device that starts at 75 is previewed at 75.
  if (range) device_->setNumber("resolution", std::max(range->first, std::min(range->second, 30.0)));
  device_->setBool("preview", true);
  // The preview shows the whole bed, so that a drag on it can choose any area.
  double kept[4] = {0, 0, 0, 0};
  bool whole = true;
  for (int i = 0; i < 4; ++i) {
    const auto r = device_->numberRange(kAreaOptions[i]);
    const auto v = device_->numberValue(kAreaOptions[i]);
    whole = whole && r && v;
    if (!r || !v) continue;
    kept[i] = *v;
    bed_[i] = i < 2 ? r->first : r->second;
  }
  // The area is widened only when all four edges have a range and a value; otherwise it stays as
  // set.
  if (whole)
    for (int i = 0; i < 4; ++i) device_->setNumber(kAreaOptions[i], bed_[i]);
  // Events keep running during the read, so the controls are locked against edits until it ends.
  validateWithReason(this, false, tr("Wait for the preview to end"));
  emit readingChanged(true);
  // This view may be destroyed while the read handles events. The pointer tells, and the local
  // device copy serves the call that comes before the check.
  QPointer<ScanlinkSettingsView> self(this);
  ScanlinkDevice* device = device_;
  const ScannedFrame frame = reader_.read(*device, 64u << 20, [self](std::uint64_t rows, std::uint64_t lines) {
    if (self) emit self->readingProgress(rows, lines);
  });
  // SANE wants sane_cancel after a completed frame too; until then the scan counts as open and
  // options may be refused.
  sane_cancel(device->handle);
  if (!self) return;
  validateWithReason(this, true, QString());
  emit readingChanged(false);
  const QImage& image = frame.image;
  device_->setBool("preview", false);
  if (whole)
    for (int i = 0; i < 4; ++i) device_->setNumber(kAreaOptions[i], kept[i]);
  else
    std::fill(std::begin(bed_), std::end(bed_), 0.0);
  if (resolution) device_->setNumber("resolution", *resolution);
  // A failed or cancelled preview leaves the earlier picture in place.
  if (!image.isNull())
    previewImage_->setPixmap(QPixmap::fromImage(image).scaled(previewImage_->size(), Qt::KeepAspectRatio));
}

// Works out where the centred pixmap lies in the label's coordinates: a picture 141 wide in a
// label 160 wide starts at x = 9.
QRect ScanlinkSettingsView::previewPictureRect() const {
  const QPixmap picture = previewImage_->pixmap();
  if (picture.isNull()) return {};
  const QSize size = picture.size();
  const QRect inside = previewImage_->contentsRect();
  return QRect(inside.x() + (inside.width() - size.width()) / 2, inside.y() + (inside.height() - size.height()) / 2,
               size.width(), size.height());
}

// Lets the user draw the scan area on the preview. Events that belong to a drag are consumed;
// others pass on to the label, as do all of them when there is no picture, bed or device.
bool ScanlinkSettingsView::eventFilter(QObject* watched, QEvent* event) {
  if (watched != previewImage_) return QWidget::eventFilter(watched, event);
  const QRect picture = previewPictureRect();
  const bool bedKnown = bed_[2] > bed_[0] && bed_[3] > bed_[1];
  if (picture.isEmpty() || !bedKnown || !device_) return false;
  auto* mouse = dynamic_cast<QMouseEvent*>(event);
  if (!mouse) return false;
  const QPoint at = mouse->position().toPoint();
  if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && picture.contains(at)) {
    dragStart_ = at;
    dragging_ = true;
    if (!band_) band_ = new QRubberBand(QRubberBand::Rectangle, previewImage_);
    band_->setGeometry(QRect(at, QSize()));
    band_->show();
    return true;
  }
  if (!dragging_) return false;
  // Normalizing allows a drag in any direction, and clipping keeps the area on the picture when
  // the pointer leaves it.
  const QRect dragged = QRect(dragStart_, at).normalized().intersected(picture);
  if (event->type() == QEvent::MouseMove) {
    band_->setGeometry(dragged);
    return true;
  }
  if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
    dragging_ = false;
    band_->hide();
    // A click (no area) leaves the area as it was.
    if (dragged.width() < 2 || dragged.height() < 2) return true;
    const double fx0 = double(dragged.left() - picture.left()) / picture.width();
    const double fy0 = double(dragged.top() - picture.top()) / picture.height();
    // QRect::right() is the last pixel inside, so 1 is added to reach the edge. On a picture 100
    // wide over a 216 mm bed, pixels 25 to 74 give 0.25 and 0.75, so 54 and 162 mm.
    const double fx1 = double(dragged.right() + 1 - picture.left()) / picture.width();
    const double fy1 = double(dragged.bottom() + 1 - picture.top()) / picture.height();
    const double w = bed_[2] - bed_[0], h = bed_[3] - bed_[1];
    const double values[4] = {bed_[0] + fx0 * w, bed_[1] + fy0 * h, bed_[0] + fx1 * w, bed_[1] + fy1 * h};
    // Only the controls change here; the device gets the area with the next applySettings.
    for (int i = 0; i < 4; ++i)
      if (area_[i]->isEnabled()) area_[i]->setValue(values[i]);
    return true;
  }
  return false;
}

}  // namespace od::scanlink
