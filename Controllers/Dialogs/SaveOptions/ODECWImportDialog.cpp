/*
 * Lets the user choose which part of a wavelet image to read and at what reduction. ask gives a
 * new dialog the picture's size and level, prepareToShow starts with the whole picture, and OK
 * copies the choice out. The fields and the mouse rectangle only propose edges; the setters clamp
 * them, then areaChanged brings the preview, the memory text and the fields into line. The image
 * size must be set before the window is shown, because the area and its limits come from it.
 */
#include "Controllers/Dialogs/SaveOptions/ODECWImportDialog.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cstring>

#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"
#include "Controllers/Windows/ODDialogLayout.h"
#include "Effects/Entries/ODEffectsBridge.h"

namespace od {
namespace {

// The levels offered: full size down to 1:256.
constexpr int kLevels = 9;
constexpr int kPreviewWidth = 360, kPreviewHeight = 270;

// Spin boxes hold int, so an edge of 3000000000 is shown as 2147483647 and does not wrap.
int fieldValue(std::int64_t v) { return int(std::clamp<std::int64_t>(v, 0, INT_MAX)); }

}  // namespace

ODECWImportDialog::ODECWImportDialog(const FSRef* file, OSType fileFormat)
    : ODWindowController(QStringLiteral("ODECWImportDialog")), fileFormat_(fileFormat) {
  // The dialog keeps a copy, so the caller's reference need not outlive the call; with null,
  // fileRef_ stays zeroed.
  if (file) std::memcpy(&fileRef_, file, sizeof fileRef_);
  recalculateMemory();
}

ODECWImportDialog::~ODECWImportDialog() {
  // The view refers back to this object as its delegate and may still exist here; if it has
  // already gone, the QPointer reads null.
  if (previewView_) previewView_->setDelegate(nullptr);
}

std::unique_ptr<ODECWImportDialog> ODECWImportDialog::ECWImportDialogWithFile(const FSRef* file, OSType fileFormat) {
  return std::make_unique<ODECWImportDialog>(file, fileFormat);
}

// A picture has at least one pixel each way: the area's ranges stay non-empty.
void ODECWImportDialog::setImageWidth(std::int64_t width) { imageWidth_ = std::max<std::int64_t>(1, width); }
void ODECWImportDialog::setImageHeight(std::int64_t height) { imageHeight_ = std::max<std::int64_t>(1, height); }

ODWaveletAreaRanges ODECWImportDialog::ranges() const {
  return waveletAreaRanges(left_, right_, top_, bottom_, imageWidth_, imageHeight_);
}

void ODECWImportDialog::setLeft(std::int64_t value) {
  const ODIntegerRange r = ranges().left;
  // std::clamp must not get a low limit above the high one. If the range came reversed, say 5 to
  // 3, left would settle on the minimum, 5.
  value = std::clamp(value, r.minimum, std::max(r.minimum, r.maximum));
  if (value == left_) return;
  left_ = value;
  areaChanged();
}

void ODECWImportDialog::setRight(std::int64_t value) {
  const ODIntegerRange r = ranges().right;
  // Here a reversed range settles on the maximum instead: 5 to 3 gives 3.
  value = std::clamp(value, std::min(r.minimum, r.maximum), r.maximum);
  if (value == right_) return;
  right_ = value;
  areaChanged();
}

void ODECWImportDialog::setTop(std::int64_t value) {
  const ODIntegerRange r = ranges().top;
  value = std::clamp(value, r.minimum, std::max(r.minimum, r.maximum));
  if (value == top_) return;
  top_ = value;
  areaChanged();
}

void ODECWImportDialog::setBottom(std::int64_t value) {
  const ODIntegerRange r = ranges().bottom;
  value = std::clamp(value, std::min(r.minimum, r.maximum), r.maximum);
  if (value == bottom_) return;
  bottom_ = value;
  areaChanged();
}

// The edges change together, since moving an area from 0–10 to 50–60 edge by edge would stop left
// short of the old right.
void ODECWImportDialog::setArea(std::int64_t left, std::int64_t right, std::int64_t top, std::int64_t bottom) {
  left = std::clamp<std::int64_t>(left, 0, imageWidth_ - 1);
  // Left is settled first and right is then held beyond it: in a picture 100 wide, 120 and 130
  // become 99 and 100.
  right = std::clamp<std::int64_t>(right, left + 1, imageWidth_);
  top = std::clamp<std::int64_t>(top, 0, imageHeight_ - 1);
  bottom = std::clamp<std::int64_t>(bottom, top + 1, imageHeight_);
  if (left == left_ && right == right_ && top == top_ && bottom == bottom_) return;
  left_ = left;
  right_ = right;
  top_ = top;
  bottom_ = bottom;
  areaChanged();
}

void ODECWImportDialog::areaChanged() {
  setupPreviewCropRect();
  recalculateMemory();
  showValues();
}

void ODECWImportDialog::setDownsample(int level) {
  level = std::clamp(level, 0, kLevels - 1);
  if (level == downsample_) return;
  downsample_ = level;
  // The area counts full-size pixels at each level, so the preview rectangle needs no change.
  recalculateMemory();
  showValues();
}

void ODECWImportDialog::full() { setArea(0, imageWidth_, 0, imageHeight_); }

void ODECWImportDialog::cropPreviewViewDidChangeCropRect(ODCropImagePreviewView&, CGRect cropRect) {
  std::int64_t left = 0, right = 0, top = 0, bottom = 0;
  cropPreviewAreaOfRect(cropRect, &left, &right, &top, &bottom);
  setArea(left, right, top, bottom);
}

void ODECWImportDialog::setupPreviewCropRect() {
  if (!previewView_) return;
  previewView_->setCropRect(CGRectMake(double(left_), double(top_), double(right_ - left_), double(bottom_ - top_)));
}

void ODECWImportDialog::recalculateMemory() {
  // setIsGrayscale does not call this, so the flag must be set before the next change of area or
  // level, or before the window is shown.
  memoryUsage_ = waveletMemoryText(waveletImportMemoryMB(left_, right_, top_, bottom_, downsample_, isGrayscale_));
  if (memoryLabel_) memoryLabel_->setText(QString::fromStdString(memoryUsage_));
}

void ODECWImportDialog::showValues() {
  if (!leftField_) return;
  const ODWaveletAreaRanges r = ranges();
  const auto show = [](QSpinBox* field, const ODIntegerRange& range, std::int64_t value) {
    // Without the blocker, setRange or setValue could report a change and call a setter while
    // other fields still show old values.
    const QSignalBlocker quiet(field);
    // The range comes first because setValue is held to it: a new spin box ends at 99, and a right
    // edge of 5000 would show as 99.
    field->setRange(fieldValue(range.minimum), fieldValue(std::max(range.minimum, range.maximum)));
    field->setValue(fieldValue(value));
  };
  show(leftField_, r.left, left_);
  show(rightField_, r.right, right_);
  show(topField_, r.top, top_);
  show(bottomField_, r.bottom, bottom_);
  const QSignalBlocker quiet(levelPopUp_);
  levelPopUp_->setCurrentIndex(downsample_);
}

bool ODECWImportDialog::buildWindow(QDialog* window) {
  ODDialogLayout layout(window);
  previewView_ = new ODCropImagePreviewView(window);
  previewView_->setFixedSize(kPreviewWidth, kPreviewHeight);
  previewView_->setAccessibleName(localizedText("Preview"));
  layout.column()->insertWidget(0, previewView_, 0, Qt::AlignHCenter);
  const auto field = [&](const char* title) {
    auto* box = new QSpinBox(window);
    box->setAccessibleName(localizedText(title));
    layout.addRow(localizedText(title) + QLatin1Char(':'), box);
    return box;
  };
  leftField_ = field("Left");
  rightField_ = field("Right");
  topField_ = field("Top");
  bottomField_ = field("Bottom");
  auto* fullButton = new QPushButton(localizedText("Full"), window);
  layout.addRow(QString(), fullButton);
  levelPopUp_ = new QComboBox(window);
  levelPopUp_->setAccessibleName(localizedText("Scale"));
  // The item's index is the level itself, from 0 for 1:1 to 8 for 1:256; setDownsample and
  // showValues depend on that.
  for (int d = 0; d < kLevels; ++d) levelPopUp_->addItem(QStringLiteral("1:%1").arg(1 << d));
  layout.addRow(localizedText("Scale:"), levelPopUp_);
  memoryLabel_ = new QLabel(window);
  memoryLabel_->setAccessibleName(localizedText("Memory"));
  layout.addRow(localizedText("Memory needed:"), memoryLabel_);
  layout.addButtons(this);

  QObject::connect(leftField_, &QSpinBox::valueChanged, this, [this](int v) { setLeft(v); });
  QObject::connect(rightField_, &QSpinBox::valueChanged, this, [this](int v) { setRight(v); });
  QObject::connect(topField_, &QSpinBox::valueChanged, this, [this](int v) { setTop(v); });
  QObject::connect(bottomField_, &QSpinBox::valueChanged, this, [this](int v) { setBottom(v); });
  QObject::connect(fullButton, &QPushButton::clicked, this, [this] { full(); });
  // Connected after the items are added: the first one added selects index 0, and its signal would
  // put a level set earlier back to 0.
  QObject::connect(levelPopUp_, &QComboBox::currentIndexChanged, this, [this](int i) { setDownsample(i); });
  return true;
}

void ODECWImportDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  const bool ecw = fileFormat_ == kODECWFileType;
  if (previewView_) {
    if (!ecw) {
      const CGRect bounds = CGRectMake(0, 0, previewView_->width(), previewView_->height());
      if (CGImageRef preview = ODEffectsBridge::copyMrSIDPreviewForFile(&fileRef_, bounds)) {
        previewView_->setImageSize(CGSizeMake(double(imageWidth_), double(imageHeight_)));
        previewView_->setImage(preview);
        CGImageRelease(preview);
      }
    }
    previewView_->setDelegate(this);
  }
  if (window())
    window()->setWindowTitle(ecw ? localizedText("Define ECW Import Area and Scale")
                                 : localizedText("Define mrSID Import Area and Scale"));
  // The whole picture to start with; the fields take their ranges from it.
  left_ = 0;
  right_ = imageWidth_;
  top_ = 0;
  bottom_ = imageHeight_;
  // Called directly because setArea returns early when the area is already whole, as with a
  // picture of 1 by 1 pixel, and the fields would then keep their default ranges.
  areaChanged();
}

std::int64_t ODECWImportDialog::ask(const FSRef* file, OSType fileType, std::int64_t width, std::int64_t height,
                                    bool isGrayscale, std::int64_t* downsample, std::int64_t* left,
                                    std::int64_t* right, std::int64_t* top, std::int64_t* bottom) {
  const auto dialog = ECWImportDialogWithFile(file, fileType);
  dialog->setImageWidth(width);
  dialog->setImageHeight(height);
  dialog->setIsGrayscale(isGrayscale);
  // Callers count from 1: 3 becomes level 2, read at 1:4, and goes back as 3. A null pointer gives
  // level 0.
  dialog->setDownsample(int(std::clamp<std::int64_t>((downsample ? *downsample : 1) - 1, 0, kLevels - 1)));
  if (!dialog->runModalForHostWindow(nullptr)) {
    ODNotificationCenter::defaultCenter().postNotificationName("ODImportDialogWasCanceledNotification");
    return 2;
  }
  // Reached only on OK; after Cancel the caller's variables stay as they were.
  if (downsample) *downsample = dialog->downsample() + 1;
  if (left) *left = dialog->left();
  if (right) *right = dialog->right();
  if (top) *top = dialog->top();
  if (bottom) *bottom = dialog->bottom();
  return 1;
}

}  // namespace od
