/*
 * Builds three settings dialogs around curve editors: the colour curves, the centre brightness
 * curve with its own preview picture, and a brightness curve with a strength. The editors and
 * ODCurvesBridge share the stored curves, so loading a file writes the store first and then has
 * the editor check the points out again. An editor's update callback leads to updateImagePreview,
 * which refreshes the preview. On cancel each dialog reverts its editor before it calls the base
 * class. The centre brightness dialog also owns two bitmap contexts, which live from prepareToShow
 * to prepareToClose.
 */
#include "Effects/Dialogs/Widgets/ODCurveDialogs.h"

#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Effects/Dialogs/States/ODCurveDialogRules.h"
#include "Effects/ODCurvesBridge.h"
#include "Extensions/GraphicsCore/ODImageExtensions.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Views/Kit/ODImagePreviewView.h"

namespace od {
namespace {

// The four colour curves, the centre brightness curve and the brightness curve in files.
constexpr int kColourCurvesKind = 0;
constexpr int kSingleCurveKind = 1;
constexpr int kBrightnessCurveKind = 2;

ODSettingsDialog::Definition curveDialogDefinition(QString name, QString title, std::string notification,
                                                   std::string showPreviewKey) {
  ODSettingsDialog::Definition d;
  d.windowName = std::move(name);
  d.title = std::move(title);
  d.notification = std::move(notification);
  d.showPreviewKey = std::move(showPreviewKey);
  return d;
}

// Reset, Save... and Load... in a row: reset as given, the others with the file the user
// chooses over the dialog's window (nothing when the choice is cancelled).
QWidget* curveButtons(ODWindowController* dialog, QWidget* parent, std::function<void()> reset,
                      std::function<void(const std::string&)> save, std::function<void(const std::string&)> load) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  const auto add = [&](const QString& title, const char* name, std::function<void()> action) {
    auto* button = new QPushButton(title, row);
    button->setObjectName(QString::fromLatin1(name));
    // Buttons in a QDialog are auto-default unless told otherwise, and Return pressed in a field
    // could then click one of these.
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, row, std::move(action));
    layout->addWidget(button);
  };
  const auto withFile = [dialog](bool forSaving, std::function<void(const std::string&)> use) {
    // The file is asked for at click time, not when the row is built. The dialog is held as a
    // plain pointer, so it must outlive the row's buttons.
    return [dialog, forSaving, use = std::move(use)] {
      const QString path = chooseCurvesFile(dialog->window(), forSaving);
      if (!path.isEmpty()) use(path.toStdString());
    };
  };
  add(QObject::tr("Reset"), "reset", std::move(reset));
  add(QObject::tr("Save..."), "save", withFile(true, std::move(save)));
  add(QObject::tr("Load..."), "load", withFile(false, std::move(load)));
  layout->addStretch();
  return row;
}

}  // namespace

// Blocks in exec until the user decides and returns an empty string on cancel, which curveButtons
// takes as nothing to do.
QString chooseCurvesFile(QWidget* parent, bool forSaving) {
  QFileDialog dialog(parent);
  dialog.setWindowModality(Qt::WindowModal);
  dialog.setNameFilter(QObject::tr("Curves (*.curve)"));
  if (forSaving) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Added by Qt when the typed name has no suffix, so "warm" is saved as "warm.curve".
    dialog.setDefaultSuffix(QStringLiteral("curve"));
    dialog.selectFile(QObject::tr("Untitled") + QStringLiteral(".curve"));
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

void watchBackingScale(ODWindowController* dialog, QWidget* measured, std::function<void(double)> changed) {
  QPointer<QWidget> widget = measured;
  // Waits for the next turn of the event loop, because a dialog has no windowHandle until its
  // native window exists and prepareToShow may run before that. With the dialog as context, the
  // call is dropped if the dialog is destroyed first.
  QTimer::singleShot(0, dialog, [dialog, widget, changed = std::move(changed)] {
    QDialog* w = dialog->isWindowLoaded() ? dialog->window() : nullptr;
    if (!w || !widget || !w->windowHandle() || w->property("odWatchesScale").toBool()) return;
    // Marks the window as watched, so showing the same dialog again does not add a second
    // connection and run changed twice for one move.
    w->setProperty("odWatchesScale", true);
    // The last known ratio is shared by successive calls of the handler, so each move is compared
    // with the screen before it and not with the first one.
    auto scale = std::make_shared<double>(widget->devicePixelRatioF());
    QObject::connect(w->windowHandle(), &QWindow::screenChanged, dialog, [widget, scale, changed](QScreen*) {
      if (!widget) return;
      const double now = widget->devicePixelRatioF();
      // A move between two screens of equal ratio needs no new preview.
      if (now == *scale) return;
      const double old = *scale;
      *scale = now;
      changed(old);
    });
  });
}

// ---- Curves ------------------------------------------------------------------------------

ODCurvesDialog::ODCurvesDialog()
    : ODSettingsDialog(curveDialogDefinition("ODCurvesDialog", tr("Curves"), "ODCurvesDidChange",
                                             "ODCurvesShowPreview")) {}

bool ODCurvesDialog::hideChannels() const {
  // True without a document and for pictures below 32 bits per pixel: an 8-bit picture hides the
  // channel list, a 32-bit one shows it.
  const auto& data = imageData();
  return !data || data->bitsPerPixel() < 32;
}

QWidget* ODCurvesDialog::buildExtraView(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  channel_ = new QComboBox(box);
  channel_->setObjectName(QStringLiteral("channel"));
  // The position in this list is passed on as the curve index, so the order of the titles must
  // stay that of the curves: RGB is 0 and Blue is 3.
  for (const char* title : {"RGB", "Red", "Green", "Blue"}) channel_->addItem(tr(title));
  column->addWidget(channel_);
  curves_ = new ODCurvesView(box);
  curves_->setObjectName(QStringLiteral("curves"));
  curves_->setAccessibleName(tr("Curve editor"));
  curves_->state().didUpdate = [this] { updateImagePreview(); };
  // QComboBox sends activated for a choice by the user, not for an index set from code.
  connect(channel_, qOverload<int>(&QComboBox::activated), curves_,
          [this](int index) { curves_->state().setCurrentCurveIndex(index); });
  column->addWidget(curves_);
  column->addWidget(curveButtons(
      this, box, [this] { resetCurves(); }, [this](const std::string& path) { saveCurvesToPath(path); },
      [this](const std::string& path) { loadCurvesFromPath(path); }));
  return box;
}

void ODCurvesDialog::prepareToShow() {
  ODSettingsDialog::prepareToShow();
  // Takes a copy of all four curves before the user can edit them; performCancel writes these
  // back.
  for (int c = 0; c < 4; ++c) opened_[std::size_t(c)] = ODCurvesBridge::pointsOfCurve(c);
  if (curves_) {
    // The editor holds the document weakly, so its histogram callback does not keep a closed
    // document alive; once the document is gone the callback leaves the arrays as they are.
    std::weak_ptr<ODImageDocumentDataBridge> weak = imageData();
    curves_->state().histogramSource = [weak](ODCurvesViewState::Histogram& l, ODCurvesViewState::Histogram& r,
                                              ODCurvesViewState::Histogram& g, ODCurvesViewState::Histogram& b) {
      auto data = weak.lock();
      if (!data) return;
      std::array<std::array<std::int32_t, 256>, 4> counts{};
      data->calculateFullHistogram(counts[0].data(), counts[1].data(), counts[2].data(), counts[3].data());
      for (std::size_t i = 0; i < 256; ++i) {
        // Negative counts become 0 before the cast to unsigned, where -1 would turn into
        // 4294967295 and dwarf every other bar.
        l[i] = std::uint32_t(std::max(0, counts[0][i]));
        r[i] = std::uint32_t(std::max(0, counts[1][i]));
        g[i] = std::uint32_t(std::max(0, counts[2][i]));
        b[i] = std::uint32_t(std::max(0, counts[3][i]));
      }
    };
    curves_->state().updateHistograms();
    curves_->state().checkoutPoints();
    curves_->update();
  }
  if (channel_) channel_->setVisible(!hideChannels());
  updateImagePreview();
}

void ODCurvesDialog::resetCurves() {
  if (curves_) curves_->state().reset();
}

bool ODCurvesDialog::saveCurvesToPath(const std::string& path) const {
  return ODCurvesBridge::saveCurvesToURL(path, kColourCurvesKind);
}

void ODCurvesDialog::loadCurvesFromPath(const std::string& path) {
  ODCurvesBridge::loadCurvesFromURL(path, kColourCurvesKind);
  if (!curves_) return;
  // The bridge has already put the loaded curves into the store. The editor must read them before
  // it submits, or it would submit the points it held before the load.
  curves_->state().checkoutPoints();
  curves_->state().submitChanges();
  curves_->update();
}

// The opened_ curves stay empty until prepareToShow has run, and the check on the first one keeps
// a cancel before that from storing empty curves. The copies are written after revert so that they
// have the last word.
void ODCurvesDialog::performCancel() {
  if (curves_) curves_->state().revert();
  // The editor's revert restores the curve it showed first (into all four when that was
  // the master curve): the four curves as the dialog found them go back as well.
  if (!opened_[0].empty())
    for (int c = 0; c < 4; ++c) ODCurvesBridge::setPointsOfCurve(c, opened_[std::size_t(c)]);
  ODSettingsDialog::performCancel();
}

// ---- Centre brightness ----------------------------------------------------------------------

ODCenterBrightnessCorrectionDialog::ODCenterBrightnessCorrectionDialog()
    : ODSettingsDialog(curveDialogDefinition("ODCenterBrightnessCorrectionDialog",
                                             tr("Centre Brightness Correction"), std::string(), std::string())) {}

// Covers a dialog destroyed without prepareToClose, when both contexts may still be held.
ODCenterBrightnessCorrectionDialog::~ODCenterBrightnessCorrectionDialog() {
  CGContextRelease(buffer_);
  CGContextRelease(shown_);
}

QWidget* ODCenterBrightnessCorrectionDialog::buildExtraView(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* grid = new QVBoxLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  auto* views = new QHBoxLayout;
  curve_ = new ODCenterBrightnessCurveView(box);
  curve_->setObjectName(QStringLiteral("curve"));
  curve_->setAccessibleName(tr("Centre brightness curve"));
  curve_->state().didUpdate = [this] { updateImagePreview(); };
  preview_ = new ODImagePreviewView(box);
  preview_->setObjectName(QStringLiteral("preview"));
  // The same size as the curve editor beside it. startPreviewMode derives the preview's pixel
  // bounds from this size.
  preview_->setFixedSize(265, 265);
  preview_->setAccessibleName(tr("Preview"));
  views->addWidget(curve_);
  views->addWidget(preview_);
  grid->addLayout(views);
  grid->addWidget(curveButtons(
      this, box, [this] { resetCurves(); }, [this](const std::string& path) { saveCurvesToPath(path); },
      [this](const std::string& path) { loadCurvesFromPath(path); }));
  return box;
}

double ODCenterBrightnessCorrectionDialog::backingScale() const {
  // Falls back to 1 before the view is built or if the ratio is not positive, so the pixel bounds
  // never become zero through the scale.
  if (!preview_) return 1;
  const double r = preview_->devicePixelRatioF();
  return r > 0 ? r : 1;
}

void ODCenterBrightnessCorrectionDialog::prepareToShow() {
  ODSettingsDialog::prepareToShow();
  restartPreviewMode();
  if (preview_) watchBackingScale(this, preview_, [this](double old) { backingScaleDidChange(old); });
}

// Makes buffer_, the uncorrected picture scaled to the preview. It leaves buffer_ unchanged
// without a document, view or image, or when the computed size is empty; restartPreviewMode has
// cleared it by then, so the preview stays blank.
void ODCenterBrightnessCorrectionDialog::startPreviewMode() {
  const auto& data = imageData();
  if (!data || !preview_) return;
  CGImageRef image = data->copyCGImageWithAlpha(true, true, false);
  if (!image) return;
  scale_ = backingScale();
  const double imageWidth = double(CGImageGetWidth(image)), imageHeight = double(CGImageGetHeight(image));
  // Bounds are in device pixels: 265 points at ratio 2 give 530, which keeps the preview sharp on
  // dense screens.
  const double boundsWidth = preview_->width() * scale_, boundsHeight = preview_->height() * scale_;
  const ODPixelSize size = centreBrightnessPreviewSize(imageWidth, imageHeight, boundsWidth, boundsHeight);
  if (size.width > 0) {
    const CGRect rect = CGRectMake(0, 0, size.width, size.height);
    // Interpolates as soon as the bounds exceed the picture in one direction. At bounds of 265, a
    // 200 x 1000 picture gets high quality because 265 > 200, while a 1000 x 800 one gets none.
    const CGInterpolationQuality quality = boundsWidth > imageWidth || boundsHeight > imageHeight
                                               ? kCGInterpolationHigh
                                               : kCGInterpolationNone;
    CGContextRelease(buffer_);
    buffer_ = newScreenContextFromCGImage(image, rect, rect, quality, 32);
  }
  CGImageRelease(image);
}

// Starts again from the untouched buffer_ on every edit and corrects only the copy in shown_.
// Correcting buffer_ itself would pile each curve on top of the last.
void ODCenterBrightnessCorrectionDialog::updateImagePreview() {
  if (!buffer_ || !preview_) return;
  // The copy is kept from one edit to the next and dropped only when its size no longer matches
  // the buffer.
  if (shown_ && (CGBitmapContextGetWidth(shown_) != CGBitmapContextGetWidth(buffer_) ||
                 CGBitmapContextGetHeight(shown_) != CGBitmapContextGetHeight(buffer_))) {
    CGContextRelease(shown_);
    shown_ = nullptr;
  }
  copyContext(buffer_, &shown_, 32);
  if (!shown_) return;
  applyCenterBrightnessCorrectionToContext(shown_);
  // Matching to the document's profile comes after the correction, so the curve works on the
  // picture's unmatched values.
  if (const auto& data = imageData()) matchContext(nullptr, shown_, data->profileURL(), data->isProfileValid());
  CGImageRef image = CGBitmapContextCreateImage(shown_);
  preview_->setImage(image);
  CGImageRelease(image);
}

void ODCenterBrightnessCorrectionDialog::stopPreviewMode() {
  CGContextRelease(buffer_);
  CGContextRelease(shown_);
  // With both pointers null, updateImagePreview returns at once for late curve edits, and the
  // destructor cannot release the same contexts twice.
  buffer_ = shown_ = nullptr;
  if (preview_) preview_->setImage(nullptr);
}

void ODCenterBrightnessCorrectionDialog::restartPreviewMode() {
  if (!preview_) return;
  // Stopping first frees the old contexts and blanks the view, so a start that makes no buffer
  // cannot leave an outdated picture on show.
  stopPreviewMode();
  startPreviewMode();
  updateImagePreview();
}

void ODCenterBrightnessCorrectionDialog::backingScaleDidChange(double oldScale) {
  // The buffer was sized for the old ratio; going from 1 to 2 raises the bounds from 265 to 530
  // pixels, so it has to be made again from the document.
  if (backingScale() != oldScale) restartPreviewMode();
}

void ODCenterBrightnessCorrectionDialog::resetCurves() {
  if (curve_) curve_->state().reset();
}

bool ODCenterBrightnessCorrectionDialog::saveCurvesToPath(const std::string& path) const {
  return ODCurvesBridge::saveCurvesToURL(path, kSingleCurveKind);
}

void ODCenterBrightnessCorrectionDialog::loadCurvesFromPath(const std::string& path) {
  ODCurvesBridge::loadCurvesFromURL(path, kSingleCurveKind);
  // Before the editor is built the store alone takes the loaded curve.
  if (!curve_) return;
  curve_->state().checkoutPoints();
  curve_->state().submitChanges();
}

void ODCenterBrightnessCorrectionDialog::prepareToClose() {
  ODSettingsDialog::prepareToClose();
  // The contexts are not kept while the dialog is closed; prepareToShow makes new ones from the
  // document as it is then.
  stopPreviewMode();
}

void ODCenterBrightnessCorrectionDialog::performCancel() {
  if (curve_) curve_->state().revert();
  ODSettingsDialog::performCancel();
}

// ---- Brightness with curve --------------------------------------------------------------------

ODBrightnessWithCurveDialog::ODBrightnessWithCurveDialog()
    : ODSettingsDialog(curveDialogDefinition("ODBrightnessWithCurveDialog", tr("Brightness with Curve"),
                                             "ODBrightnessCurveDidChange", "ODCurvesShowPreview")) {}

QWidget* ODBrightnessWithCurveDialog::buildExtraView(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  auto* views = new QHBoxLayout;
  source_ = new ODSourceCurveView(box);
  source_->setObjectName(QStringLiteral("sourceCurve"));
  source_->setAccessibleName(tr("Source curve"));
  // The result view reads the points again before the update is posted, so both curves agree by
  // the time anyone reacts.
  source_->curveViewDidUpdate = [this] {
    if (result_) result_->checkoutPoints();
    updateImagePreview();
  };
  result_ = new ODResultCurveView(box);
  result_->setObjectName(QStringLiteral("resultCurve"));
  result_->setBrightness(brightness_);
  views->addWidget(source_);
  views->addWidget(result_);
  column->addLayout(views);
  auto* strength = new QHBoxLayout;
  slider_ = new QSlider(Qt::Horizontal, box);
  slider_->setObjectName(QStringLiteral("brightness"));
  slider_->setRange(-100, 100);
  // Set before valueChanged is connected below, so building the view neither stores a strength nor
  // posts an update.
  slider_->setValue(int(brightness_));
  field_ = new QLineEdit(QString::number(brightness_), box);
  field_->setObjectName(QStringLiteral("brightnessField"));
  field_->setAccessibleName(tr("Strength"));
  // Digits, a sign and a decimal point may be typed; what is not a whole number in the
  // range is refused when the edit ends (an integer validator would drop the point of
  // "1.5" alone and take 15).
  field_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-+]?\\d{0,3}([.,]\\d*)?")), field_));
  field_->setMaximumWidth(60);
  connect(slider_, &QSlider::valueChanged, this, [this](int v) { setBrightness(v); });
  connect(field_, &QLineEdit::editingFinished, this, [this] {
    bool ok = false;
    // Whole numbers are clamped, so 250 becomes 100; "1.5" or an empty field fails to convert and
    // leaves the strength alone.
    const int v = field_->text().toInt(&ok);
    if (ok) setBrightness(std::clamp(v, -100, 100));
    // Needed even after a successful conversion: at strength 100, typing 250 clamps to 100,
    // setBrightness sees no change and returns, and the field would go on showing 250.
    field_->setText(QString::number(brightness_));
  });
  strength->addWidget(new QLabel(tr("Strength:"), box));
  strength->addWidget(slider_);
  strength->addWidget(field_);
  column->addLayout(strength);
  column->addWidget(curveButtons(
      this, box, [this] { resetCurve(); }, [this](const std::string& path) { saveCurveToPath(path); },
      [this](const std::string& path) { loadCurveFromPath(path); }));
  return box;
}

// The one way in for slider, field and callers. It clamps, stops if nothing changed, then brings
// the result view, slider and field into step before a single update goes out.
void ODBrightnessWithCurveDialog::setBrightness(std::int64_t brightness) {
  brightness = std::clamp<std::int64_t>(brightness, -100, 100);
  if (brightness == brightness_) return;
  brightness_ = brightness;
  if (result_) result_->setBrightness(brightness_);
  if (slider_) {
    // Without the block, moving the slider from here would send valueChanged and enter
    // setBrightness again.
    const QSignalBlocker block(slider_);
    slider_->setValue(int(brightness_));
  }
  if (field_) field_->setText(QString::number(brightness_));
  updateImagePreview();
}

void ODBrightnessWithCurveDialog::updateImagePreview() const {
  // Stored before the post, so whoever answers it by reading this default finds the new strength.
  UserDefaults::standardUserDefaults().setInteger(brightness_, "ODBrightnessWithCurveFactor");
  post();
}

void ODBrightnessWithCurveDialog::prepareToShow() {
  ODSettingsDialog::prepareToShow();
  // Posts once on opening, so the picture takes on the current curve and strength before the first
  // edit.
  updateImagePreview();
}

// Resets the curve and leaves the strength as it is. The result view has to read the points again,
// since it draws from the curve that source_ has just changed.
void ODBrightnessWithCurveDialog::resetCurve() {
  if (source_) source_->reset();
  if (result_) result_->checkoutPoints();
  updateImagePreview();
}

bool ODBrightnessWithCurveDialog::saveCurveToPath(const std::string& path) const {
  // Hands over the path and the kind of curve; the strength is not passed along.
  return ODCurvesBridge::saveCurvesToURL(path, kBrightnessCurveKind);
}

void ODBrightnessWithCurveDialog::loadCurveFromPath(const std::string& path) {
  ODCurvesBridge::loadCurvesFromURL(path, kBrightnessCurveKind);
  if (source_) {
    // Same order as in the other dialogs: read the loaded points, then submit them. The result
    // view follows once the source curve is settled.
    source_->checkoutPoints();
    source_->submitChanges();
  }
  if (result_) result_->checkoutPoints();
  updateImagePreview();
}

void ODBrightnessWithCurveDialog::performCancel() {
  if (source_) source_->revert();
  // The result view would otherwise still show the cancelled curve.
  if (result_) result_->checkoutPoints();
  ODSettingsDialog::performCancel();
}

}  // namespace od
