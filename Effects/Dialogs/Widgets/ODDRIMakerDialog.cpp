/*
 * Merges several exposures of a scene into one picture, with a live preview. Each candidate
 * document is copied at the base picture's size, the copies are ordered by brightness with the
 * base in front, and the rest are aligned to it; small preview copies and thumbnails are made from
 * the aligned ones. images() does this work on first use and keeps the entries until the display
 * scale changes. A change of threshold, luminance or response therefore only merges the small
 * copies again, while newResultContext() merges the full-size ones with the same three values.
 */
#include "Effects/Dialogs/Widgets/ODDRIMakerDialog.h"

#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <cmath>
#include <map>

#include "Backend/Shared/Editing/ExposureKernels.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/Windows/ODDialogLayout.h"
#include "Effects/Dialogs/Widgets/ODCurveDialogs.h"
#include "Effects/Dialogs/States/ODExposureMergeRules.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Extensions/GraphicsCore/ODImageExtensions.h"
#include "Views/Kit/ODImagePreviewView.h"

namespace od {
namespace {

// In points; pixel sizes are this times the backing scale, so 144 at a scale of 2.
constexpr int kThumbnailSide = 72;

// One shared empty entry, so that objectValue() can return a reference even for a cell with no
// image.
const ODTitledImage& emptyTitledImage() {
  static const ODTitledImage empty;
  return empty;
}

}  // namespace

ODDRIMakerDialog::ODDRIMakerDialog() : ODWindowController(QStringLiteral("ODDRIMakerDialog")) {}

ODDRIMakerDialog::~ODDRIMakerDialog() = default;

// Before the window is built there is no preview_, so the data is only kept; prepareToShow()
// starts the preview then.
void ODDRIMakerDialog::setImageData(std::shared_ptr<ODImageDocumentDataBridge> data) {
  if (data == imageData_) return;
  if (imageData_ && preview_) stopPreviewMode();
  imageData_ = std::move(data);
  if (imageData_ && preview_) startPreviewMode();
}

// The three setters can be called before the window exists: updatePreview() returns at once
// without a preview view, and buildWindow() puts the kept value into its box.
void ODDRIMakerDialog::setThreshold(std::int32_t value) {
  threshold_ = value;
  updatePreview();
}
void ODDRIMakerDialog::setLuminance(std::int32_t value) {
  luminance_ = value;
  updatePreview();
}
void ODDRIMakerDialog::setResponse(std::int32_t value) {
  response_ = value;
  updatePreview();
}

bool ODDRIMakerDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(tr("Merge Exposures"));
  ODDialogLayout layout(window);
  table_ = new QTableWidget(0, kColumns);
  table_->setObjectName(QStringLiteral("exposures"));
  table_->horizontalHeader()->setVisible(false);
  table_->verticalHeader()->setVisible(false);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setIconSize(QSize(kThumbnailSide, kThumbnailSide));
  table_->verticalHeader()->setDefaultSectionSize(kThumbnailSide + 4);
  table_->horizontalHeader()->setDefaultSectionSize(kThumbnailSide + 4);
  // Room for two rows of thumbnails; further rows are reached by scrolling.
  table_->setFixedSize(kColumns * (kThumbnailSide + 4) + 4, 2 * (kThumbnailSide + 4) + 4);
  layout.addRow({}, table_);
  preview_ = new ODImagePreviewView;
  preview_->setObjectName(QStringLiteral("preview"));
  preview_->setFixedSize(400, 300);
  layout.addRow({}, preview_);
  progress_ = new QProgressBar;
  // A range of 0 to 1 at value 0 is the idle bar; startPreviewMode() switches to 0 to 0, which Qt
  // shows as busy.
  progress_->setRange(0, 1);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  layout.addRow({}, progress_);
  const auto box = [&](const QString& label, int maximum, std::int32_t value, void (ODDRIMakerDialog::*set)(std::int32_t)) {
    auto* spin = new QSpinBox;
    spin->setRange(0, maximum);
    spin->setValue(value);
    spin->setAccessibleName(label);
    // Without keyboard tracking, typing 250 calls the setter once when the entry is finished, not
    // for 2, 25 and 250, each of which would cost a merge.
    spin->setKeyboardTracking(false);
    // Connected after setValue(), so filling in the starting value doesn't set off a merge.
    connect(spin, qOverload<int>(&QSpinBox::valueChanged), this, [this, set](int v) { (this->*set)(v); });
    layout.addRow(label + QStringLiteral(":"), spin);
    return spin;
  };
  thresholdBox_ = box(tr("Threshold"), 1000, threshold_, &ODDRIMakerDialog::setThreshold);
  luminanceBox_ = box(tr("Luminance"), 5000, luminance_, &ODDRIMakerDialog::setLuminance);
  responseBox_ = box(tr("Response"), 1000, response_, &ODDRIMakerDialog::setResponse);
  note_ = layout.addText({});
  note_->setObjectName(QStringLiteral("leftOut"));
  note_->setWordWrap(true);
  layout.addButtons(this);
  return true;
}

double ODDRIMakerDialog::backingScale() const {
  const double r = preview_ ? preview_->devicePixelRatioF() : 1;
  return r > 0 ? r : 1;
}

void ODDRIMakerDialog::prepareToShow() {
  // The timer is bound to this, so the call is dropped if the dialog is destroyed first.
  ODWindowController::prepareToShow();
  // The window goes on screen before the copies are made.
  if (imageData_ && preview_) QTimer::singleShot(0, this, [this] { startPreviewMode(); });
  if (preview_) watchBackingScale(this, preview_, [this](double old) { backingScaleDidChange(old); });
}

// Builds nothing while there is no window, because the preview's size is needed. The reference
// stays good, but its entries go when the scale changes, so don't hold on to them across the event
// loop.
const std::vector<std::unique_ptr<ODTitledImage>>& ODDRIMakerDialog::images() {
  if (!built_ && preview_) buildImages();
  return images_;
}

void ODDRIMakerDialog::buildImages() {
  if (!imageData_) return;
  // Set only once there is a picture, so a call without one tries again later; set even if no
  // entry results, so an empty outcome isn't worked out on every call.
  built_ = true;
  images_.clear();
  leftOut_.clear();
  const std::int64_t W = imageData_->imageWidth(), H = imageData_->imageHeight();
  std::unique_ptr<ODTitledImage> base;
  std::vector<std::unique_ptr<ODTitledImage>> others;
  // Keyed by the entry's address, which holds while the unique_ptrs move from one vector to
  // another, since the entries themselves stay in place on the heap.
  std::map<const ODTitledImage*, RGBColor> transparent;  // documents with a transparent colour
  for (const Candidate& c : candidates_) {
    if (!c.data || c.data->movie()) continue;
    CGImageRef canvas = c.data->copyCanvasCGImageApplyProfile(false);
    // The sizes are checked before the cast, as a negative one would become a huge std::size_t.
    CGContextRef working =
        canvas && W > 0 && H > 0 ? newExposureWorkingContext(canvas, std::size_t(W), std::size_t(H)) : nullptr;
    CGImageRelease(canvas);
    if (!working) {
      // Not enough memory for a copy at the base's size: it takes no part, and is named.
      leftOut_.push_back(c.title);
      continue;
    }
    auto entry = std::make_unique<ODTitledImage>();
    entry->setWorkingContext(working);
    // The entry goes on using the context, so it must hold a reference of its own by now; this
    // gives up the one from creation.
    CGContextRelease(working);
    entry->setMedianBrightness(computeMeanExposureLuminance(entry->workingContext()));
    entry->setTitle(c.title);
    entry->setURL(c.url);
    entry->setDocumentData(c.data->docData());
    if (const auto key = c.data->transparentColor()) transparent.emplace(entry.get(), *key);
    // Only the first candidate with the dialog's own data becomes the base; a second one with the
    // same data counts as a further exposure.
    if (c.data == imageData_ && !base)
      base = std::move(entry);
    else
      others.push_back(std::move(entry));
  }
  std::vector<double> brightness;
  for (const auto& e : others) brightness.push_back(e->medianBrightness());
  // The order is a list of indices into others: {2, 0, 1} would put others[2] first. Each index
  // may come up only once, because its entry is moved out and leaves null behind.
  for (std::size_t i : exposureMergeOrder(brightness, brightness.size())) images_.push_back(std::move(others[i]));
  if (base) {
    images_.insert(images_.begin(), std::move(base));
    // Hand-held brackets rarely line up: each further exposure is moved onto the base.
    for (std::size_t i = 1; i < images_.size(); ++i)
      alignExposure(images_[0]->workingContext(), images_[i]->workingContext());
  }

  const double scale = backingScale();
  // The preview is sized in device pixels: its 400 by 300 points give a box of 800 by 600 at a
  // scale of 2.
  const ODPixelSize previewSize =
      exposurePreviewSize(double(W), double(H), preview_->width() * scale, preview_->height() * scale);
  const CGSize box = CGSizeMake(kThumbnailSide * scale, kThumbnailSide * scale);
  for (const auto& e : images_) {
    CGContextRef small = newExposurePreviewContext(e->workingContext(), previewSize);
    e->setPreviewContext(small);
    CGContextRelease(small);
    const auto key = transparent.find(e.get());
    CGImageRef image = newExposureThumbnailSource(e->previewContext(), key == transparent.end() ? nullptr : &key->second);
    CGImageRef thumbnail = image ? newCGImageFromCGImage(image, box, kCGInterpolationHigh, false) : nullptr;
    if (thumbnail) {
      QImage shown = imageWithCGImage(thumbnail);
      // Tells Qt that the thumbnail's pixels are device pixels; at a scale of 2 the 144-pixel box
      // then shows as 72 points.
      shown.setDevicePixelRatio(scale);
      e->setImage(shown);
    }
    CGImageRelease(thumbnail);
    CGImageRelease(image);
  }
  fillTable();
  if (note_)
    note_->setText(leftOut_.empty() ? QString()
                                    : tr("Left out (not enough memory for a copy at the picture's size): %1")
                                          .arg(QStringList(leftOut_.begin(), leftOut_.end()).join(QStringLiteral(", "))));
}

// Rounds up, so a partly filled last row counts: with 5 columns, 6 images give (6 + 4) / 5 = 2
// rows, and no images give 0.
int ODDRIMakerDialog::numberOfRows() const { return int((images_.size() + kColumns - 1) / kColumns); }

// Images run along the rows. The bounds are tested before the element is touched, so a negative
// row or column, or a cell past the last image, gives the empty entry.
const ODTitledImage& ODDRIMakerDialog::objectValue(int row, int column) const {
  const std::size_t i = std::size_t(row) * kColumns + std::size_t(column);
  return row >= 0 && column >= 0 && i < images_.size() ? *images_[i] : emptyTitledImage();
}

void ODDRIMakerDialog::fillTable() {
  if (!table_) return;
  // Deletes the old items, which the table owns, as it will the new ones set below.
  table_->clearContents();
  table_->setRowCount(numberOfRows());
  for (int r = 0; r < numberOfRows(); ++r)
    for (int c = 0; c < kColumns; ++c) {
      const ODTitledImage& e = objectValue(r, c);
      auto* item = new QTableWidgetItem;
      if (!e.image().isNull()) item->setIcon(QIcon(QPixmap::fromImage(e.image())));
      item->setToolTip(e.title());
      // Enabled only, so a cell can be neither selected nor edited.
      item->setFlags(Qt::ItemIsEnabled);
      table_->setItem(r, c, item);
    }
}

void ODDRIMakerDialog::updatePreview() {
  if (!preview_) return;
  ++previewBuilds_;
  // The first call may build all the copies here; later ones find them ready.
  const auto& entries = images();
  std::vector<CGContextRef> contexts;
  for (const auto& e : entries)
    if (e->previewContext()) contexts.push_back(e->previewContext());
  CGContextRef merged = newMergedExposures(contexts, threshold_, luminance_, response_);
  CGImageRef image = merged ? CGBitmapContextCreateImage(merged) : nullptr;
  CGContextRelease(merged);
  // With no merged picture this passes null, which clears the view. The view is given the image
  // before the local reference is released, so it has to keep one of its own.
  preview_->setImage(image);
  CGImageRelease(image);
}

void ODDRIMakerDialog::startPreviewMode() {
  if (!imageData_ || !preview_) return;
  if (progress_) progress_->setRange(0, 0);
  updatePreview();
  if (progress_) progress_->setRange(0, 1);
}

void ODDRIMakerDialog::stopPreviewMode() {
  // Only the picture shown is dropped; the entries stay, so starting again needs just a merge.
  if (preview_) preview_->setImage(nullptr);
}

// The caller owns the context returned and releases it, as updatePreview() does with its small
// one. It may be null.
CGContextRef ODDRIMakerDialog::newResultContext() {
  std::vector<CGContextRef> contexts;
  for (const auto& e : images()) contexts.push_back(e->workingContext());
  return newMergedExposures(contexts, threshold_, luminance_, response_);
}

void ODDRIMakerDialog::backingScaleDidChange(double oldScale) {
  if (backingScale() == oldScale) return;
  // Previews and thumbnails are made for one scale, so all entries are dropped and built again,
  // full-size copies and alignment included. That happens from the event loop, after the current
  // event has been handled.
  images_.clear();
  built_ = false;
  QTimer::singleShot(0, this, [this] { startPreviewMode(); });
}

}  // namespace od
