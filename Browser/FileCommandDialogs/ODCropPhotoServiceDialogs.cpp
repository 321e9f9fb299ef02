/*
 * Three dialogs for cropping: the settings, a small sheet for the ratio, and a preview that steps
 * through pairs of source and destination files. The settings dialog and the sheet copy stored
 * values into their fields in prepareToShow and write them back in performOk. The preview loads a
 * picture, keeps its crop rectangle in cropRect_ as the view, the ratio or the landscape switch
 * changes it, and writes the file when the user applies. A null documentData_ marks a source that
 * could not be opened, which applyCurrent treats differently. The last picture applied leads to
 * endRun, which reports the files that need mention and closes the preview.
 */
#include "Browser/FileCommandDialogs/ODCropPhotoServiceDialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Browser/FileCommandDialogs/ODSideSpinBox.h"
#include "Browser/FileCommands/CommandPreferences.h"
#include "Browser/Views/ODBrowserViewFileCommands.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {

namespace {

QString cropText(const char* english) { return QString::fromStdString(getLocalizedString(english)); }

// Null when there is no context manager. The settings dialog then keeps its fields as they are on
// loading, and on OK stores only the folder and its kind.
T_ParameterRec* cropRecord() {
  ODBContextManager* context = ODBContextManager::sharedInstance();
  return context ? context->paramPtr() : nullptr;
}

// The folder kind lives in the user defaults and not in the parameter record: 0 for the shown
// folder, 1 for another folder.
constexpr const char* kCropFolderKindKey = "ODPhotoServiceCropFolderKind";

// The buttons only end the dialog; storing is left to whoever sees the result and calls performOk.
void addOkCancelButtons(QDialog& dialog, QBoxLayout* layout) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
}

// The label is used twice, for the form row and as the accessible name. The dialog is the parent
// and owns the field, so the returned pointer must not be deleted.
ODSideSpinBox* addSideField(QDialog& dialog, QFormLayout* form, const char* label, int low, int high) {
  auto* field = new ODSideSpinBox(low, high, &dialog);
  field->setAccessibleName(cropText(label));
  form->addRow(cropText(label), field);
  return field;
}

}  // namespace

// ---- Settings ----------------------------------------------------------------------------

std::unique_ptr<ODCropPhotoServiceDialog> ODCropPhotoServiceDialog::cropPhotoServiceDialog(ODCropFolderStore store,
                                                                                         QWidget* host) {
  return std::make_unique<ODCropPhotoServiceDialog>(std::move(store), host);
}

ODCropPhotoServiceDialog::ODCropPhotoServiceDialog(ODCropFolderStore store, QWidget* host)
    : QDialog(host), store_(std::move(store)) {
  setWindowTitle(cropText("Crop for Photo Service"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  cropAStepper_ = addSideField(*this, form, "Ratio, first side", int(kCropSideMin), int(kCropSideMax));
  cropBStepper_ = addSideField(*this, form, "Ratio, second side", int(kCropSideMin), int(kCropSideMax));
  cropShrinkStepper_ = addSideField(*this, form, "Shrink after cropping (%)", 0, 40);
  jpegQualityStepper_ = addSideField(*this, form, "JPEG quality", 60, 100);
  resolutionStepper_ = new QDoubleSpinBox(this);
  resolutionStepper_->setRange(0, 10000);
  resolutionStepper_->setDecimals(1);
  // Without tracking, valueChanged waits until the entry is finished: typing 300 sends 300, not 3,
  // 30 and 300.
  resolutionStepper_->setKeyboardTracking(false);
  resolutionStepper_->setAccessibleName(cropText("Resolution (pixels per inch)"));
  changeResolution_ = new QCheckBox(cropText("Change the resolution to"), this);
  form->addRow(changeResolution_, resolutionStepper_);
  for (ODSideSpinBox* stepper : {cropAStepper_, cropBStepper_, cropShrinkStepper_, jpegQualityStepper_})
    connect(stepper, &QSpinBox::valueChanged, this, [this, stepper] { stepStepper(stepper); });
  connect(resolutionStepper_, &QDoubleSpinBox::valueChanged, this, [this] { stepStepper(resolutionStepper_); });
  keepFormat_ = new QCheckBox(cropText("Keep the file format (else JPEG)"), this);
  noMetadata_ = new QCheckBox(cropText("Write no metadata"), this);
  lossless_ = new QCheckBox(cropText("Crop JPEG files losslessly"), this);
  subfolders_ = new QCheckBox(cropText("Include subfolders"), this);
  copyUnknown_ = new QCheckBox(cropText("Copy files that cannot be opened"), this);
  for (QCheckBox* box : {keepFormat_, noMetadata_, lossless_, subfolders_, copyUnknown_}) form->addRow(box);
  shownFolder_ = new QRadioButton(cropText("Into \"Cropped Images\" in the shown folder"), this);
  otherFolder_ = new QRadioButton(cropText("Into another folder"), this);
  // The group makes the two buttons exclusive, although one of them sits in a nested row.
  auto* kinds = new QButtonGroup(this);
  kinds->addButton(shownFolder_);
  kinds->addButton(otherFolder_);
  form->addRow(shownFolder_);
  auto* other = new QHBoxLayout;
  other->addWidget(otherFolder_);
  auto* choose = new QPushButton(cropText("Choose\u2026"), this);
  other->addWidget(choose);
  form->addRow(other);
  folderLabel_ = new QLabel(this);
  form->addRow(folderLabel_);
  connect(choose, &QPushButton::clicked, this, [this] { chooseFolder(); });
  // One click toggles both buttons, one on and one off; only the one going on sets the kind, so
  // the kind is set once.
  connect(shownFolder_, &QRadioButton::toggled, this, [this](bool on) {
    if (on) setCropFolderKind(0);
  });
  connect(otherFolder_, &QRadioButton::toggled, this, [this](bool on) {
    if (on) setCropFolderKind(1);
  });
  addOkCancelButtons(*this, layout);
}

// Fills the fields from the record, then the folder, then the limits. It has to run before the
// dialog is shown, since the constructor reads no stored values.
void ODCropPhotoServiceDialog::prepareToShow() {
  if (const T_ParameterRec* record = cropRecord()) {
    setCropA(long(record->cropA));
    setCropB(long(record->cropB));
    setCropShrink(long(record->cropShrink));
    setCropPercent(long(record->cropPercent));
    // Shown rounded to one decimal, as it is stored back.
    setCropResolution(ODNumberFormatter::roundValue(double(record->cropResolution) / 65536.0, 1));
    changeResolution_->setChecked(record->cropChangeResolution != 0);
    keepFormat_->setChecked(record->cropFormat == 1);
    noMetadata_->setChecked(record->cropNoMetadata != 0);
    lossless_->setChecked(record->cropJPEGLossless != 0);
    subfolders_->setChecked(record->cropIncludeSubfolders != 0);
    copyUnknown_->setChecked(record->cropCopyUnknown != 0);
  }
  // A stored value other than 1 falls back to 0, the shown folder.
  setCropFolderKind(long(commands::defaultInteger(kCropFolderKindKey)) == 1 ? 1 : 0);
  // Comes after the kind, because setting kind 0 empties the folder. Without a reader in store_
  // the folder already held stays.
  if (cropFolderKind_ == 1) setCropFolder(store_.folder ? store_.folder() : folder_);
  // Sets up a formatter in one call. The last argument is the number of decimals: 0 for whole
  // numbers, 1 for the resolution.
  const auto limit = [](ODNumberFormatter& formatter, double low, double high, std::uint64_t digits) {
    formatter.setMinValue(low);
    formatter.setMaxValue(high);
    formatter.setFractionDigits(digits);
  };
  // One formatter serves both sides of the ratio, so they have the same limits.
  limit(cropABFormatter_, double(kCropSideMin), double(kCropSideMax), 0);
  limit(cropShrinkFormatter_, 0, 40, 0);
  limit(cropPercentFormatter_, 60, 100, 0);
  limit(cropResolutionFormatter_, 0, 10000, 1);
  // The fields take typed values within the formatters' limits (a value beyond one is
  // brought to it as the field commits).
  const std::pair<ODSideSpinBox*, const ODNumberFormatter*> limited[] = {{cropAStepper_, &cropABFormatter_},
                                                                         {cropBStepper_, &cropABFormatter_},
                                                                         {cropShrinkStepper_, &cropShrinkFormatter_},
                                                                         {jpegQualityStepper_, &cropPercentFormatter_}};
  for (const auto& [stepper, formatter] : limited)
    stepper->setRange(int(formatter->minValue()), int(formatter->maxValue()));
  // The resolution has a double spin box and so is limited apart from the whole-number fields in
  // the loop above.
  resolutionStepper_->setRange(cropResolutionFormatter_.minValue(), cropResolutionFormatter_.maxValue());
  resolutionStepper_->setDecimals(int(cropResolutionFormatter_.fractionDigits()));
}

namespace {

/// The setting and its stepper (quietly: the stepper's own change comes the other way).
void setWithStepper(long* setting, QSpinBox* stepper, long value) {
  *setting = value;
  // Without the blocker a clamped value would come back through stepStepper and replace the
  // setting just made.
  const QSignalBlocker quiet(stepper);
  // The stepper shows the value within its range while the setting keeps it as given: a shrink of
  // 45 shows as 40, stays 45 in cropShrink_ and is brought to 40 in performOk. Clamping as long
  // before the cast also keeps a huge value from being cut by int.
  stepper->setValue(int(std::clamp<long>(value, stepper->minimum(), stepper->maximum())));
}

}  // namespace

void ODCropPhotoServiceDialog::setCropA(long value) { setWithStepper(&cropA_, cropAStepper_, value); }
void ODCropPhotoServiceDialog::setCropB(long value) { setWithStepper(&cropB_, cropBStepper_, value); }
void ODCropPhotoServiceDialog::setCropShrink(long value) { setWithStepper(&cropShrink_, cropShrinkStepper_, value); }
void ODCropPhotoServiceDialog::setCropPercent(long value) { setWithStepper(&cropPercent_, jpegQualityStepper_, value); }

// The spin box limits and rounds what it shows, while cropResolution_ keeps the value given. The
// blocker stops the shown value from coming back through stepStepper.
void ODCropPhotoServiceDialog::setCropResolution(double value) {
  cropResolution_ = value;
  const QSignalBlocker quiet(resolutionStepper_);
  resolutionStepper_->setValue(value);
}

// The way back from the fields: a change by the user goes into the matching member. The sender is
// found by comparing pointers, and one that matches no field changes nothing. A new stepper needs
// a branch here, or its edits never reach its member.
void ODCropPhotoServiceDialog::stepStepper(QAbstractSpinBox* sender) {
  if (sender == resolutionStepper_)
    cropResolution_ = resolutionStepper_->value();
  else if (sender == jpegQualityStepper_)
    cropPercent_ = jpegQualityStepper_->value();
  else if (sender == cropAStepper_)
    cropA_ = cropAStepper_->value();
  else if (sender == cropBStepper_)
    cropB_ = cropBStepper_->value();
  else if (sender == cropShrinkStepper_)
    cropShrink_ = cropShrinkStepper_->value();
}

// Kind 0 also empties the folder, so a caller that wants another folder must not set kind 0 after
// naming it. For kind 1 the folder is left alone.
void ODCropPhotoServiceDialog::setCropFolderKind(long kind) {
  cropFolderKind_ = kind;
  if (kind == 0) setCropFolder(std::string());
  showFolder();
}

void ODCropPhotoServiceDialog::setCropFolder(const std::string& folder) {
  folder_ = folder;
  showFolder();
}

void ODCropPhotoServiceDialog::showFolder() {
  // Checking one button unchecks the other, so both are blocked; otherwise their toggled signals
  // would call setCropFolderKind, which leads back here.
  const QSignalBlocker quietShown(shownFolder_);
  const QSignalBlocker quietOther(otherFolder_);
  (cropFolderKind_ == 1 ? otherFolder_ : shownFolder_)->setChecked(true);
  folderLabel_->setText(QString::fromStdString(folder_));
}

std::string ODCropPhotoServiceDialog::cropFolder() const { return folder_; }

// The child widgets are deleted later, by the base class; their handlers use members that no
// longer exist by then, so the connections are cut first.
ODCropPhotoServiceDialog::~ODCropPhotoServiceDialog() { disconnectChildrenFrom(this); }

bool ODCropPhotoServiceDialog::cropIncludeSubfolders() const { return subfolders_->isChecked(); }

// A cancelled panel changes neither the folder nor the kind. A chosen folder also selects the
// "another folder" button, so the user need not click it first.
void ODCropPhotoServiceDialog::chooseFolder() {
  if (const std::optional<std::string> folder =
          chooseFolderInPanel(getLocalizedString("Select a Folder : Ordalith"), folder_, this)) {
    setCropFolder(*folder);
    setCropFolderKind(1);
  }
}

void ODCropPhotoServiceDialog::performOk() {
  // A field still being typed in commits first (through its stepper).
  for (ODSideSpinBox* field : {cropAStepper_, cropBStepper_, cropShrinkStepper_, jpegQualityStepper_})
    field->interpretText();
  // Commits a typed resolution into cropResolution_ through valueChanged before it is read below.
  resolutionStepper_->interpretText();
  if (T_ParameterRec* record = cropRecord()) {
    // The members can hold values outside the limits, as the setters keep what they are given, so
    // they are limited again on the way into the record.
    record->cropA = clampedCropSide(cropA_);
    record->cropB = clampedCropSide(cropB_);
    record->cropShrink = std::clamp(cropShrink_, 0L, 40L);
    record->cropPercent = std::clamp(cropPercent_, 60L, 100L);
    // The record holds the resolution as a fixed-point number with 16 fraction bits: 72.5 is
    // stored as 4751360. The upper limit of 10000 gives 655360000, which still fits in 32 bits.
    record->cropResolution = SInt32(std::llround(cropResolution_ * 65536.0));
    record->cropChangeResolution = changeResolution_->isChecked() ? 1 : 0;
    // Stored as 1 for keeping the format and 0 for JPEG; prepareToShow checks the box for exactly
    // 1.
    record->cropFormat = keepFormat_->isChecked() ? 1 : 0;
    record->cropNoMetadata = noMetadata_->isChecked() ? 1 : 0;
    record->cropJPEGLossless = lossless_->isChecked() ? 1 : 0;
    record->cropIncludeSubfolders = subfolders_->isChecked() ? 1 : 0;
    record->cropCopyUnknown = copyUnknown_->isChecked() ? 1 : 0;
  }
  // With kind 0 the folder is empty, so a folder stored earlier is replaced by an empty one.
  if (store_.setFolder) store_.setFolder(folder_);
  // Without a folder the shown folder's "Cropped Images" stands.
  const long kind = folder_.empty() ? 0 : cropFolderKind_;
  if (ODUserDefaultsStore* defaults = commands::standardDefaults())
    defaults->setObject(PropertyValue(std::int64_t(kind)), kCropFolderKindKey);
}

// The order matters: the stored values are loaded before the user sees the fields, and cancelling
// returns before anything is written.
bool ODCropPhotoServiceDialog::runModalForHostWindow() {
  prepareToShow();
  if (exec() != QDialog::Accepted) return false;
  performOk();
  return true;
}

// ---- The ratio sheet -----------------------------------------------------------------------

std::unique_ptr<ODCropPhotoServiceChangeRatioDialog>
ODCropPhotoServiceChangeRatioDialog::cropPhotoServiceChangeRatioDialog(QWidget* host) {
  return std::make_unique<ODCropPhotoServiceChangeRatioDialog>(host);
}

ODCropPhotoServiceChangeRatioDialog::ODCropPhotoServiceChangeRatioDialog(QWidget* host) : QDialog(host) {
  setWindowTitle(cropText("Change Ratio"));
  // Blocks the window the sheet belongs to, not the whole application.
  setWindowModality(Qt::WindowModal);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  cropAStepper_ = addSideField(*this, form, "First side", int(kCropSideMin), int(kCropSideMax));
  cropBStepper_ = addSideField(*this, form, "Second side", int(kCropSideMin), int(kCropSideMax));
  // Edits pass through setCropA and setCropB, so user changes and changes from code take the same
  // path.
  connect(cropAStepper_, &QSpinBox::valueChanged, this, [this] { stepStepper(cropAStepper_); });
  connect(cropBStepper_, &QSpinBox::valueChanged, this, [this] { stepStepper(cropBStepper_); });
  addOkCancelButtons(*this, layout);
}

// Needed for the same reason as in the settings dialog: the steppers outlive the members their
// handlers write to.
ODCropPhotoServiceChangeRatioDialog::~ODCropPhotoServiceChangeRatioDialog() { disconnectChildrenFrom(this); }

// cropA_ keeps the value as given while the stepper shows it limited; performOk limits the member
// too. The blocker keeps the limited value from overwriting cropA_ before that.
void ODCropPhotoServiceChangeRatioDialog::setCropA(long a) {
  cropA_ = a;
  const QSignalBlocker quiet(cropAStepper_);
  cropAStepper_->setValue(int(clampedCropSide(a)));
}

void ODCropPhotoServiceChangeRatioDialog::setCropB(long b) {
  cropB_ = b;
  const QSignalBlocker quiet(cropBStepper_);
  cropBStepper_->setValue(int(clampedCropSide(b)));
}

void ODCropPhotoServiceChangeRatioDialog::stepStepper(ODSideSpinBox* sender) {
  if (sender == cropAStepper_)
    setCropA(sender->value());
  else if (sender == cropBStepper_)
    setCropB(sender->value());
}

// Reads the stored ratio, the same one that performOk and the preview write.
void ODCropPhotoServiceChangeRatioDialog::prepareToShow() {
  const auto [a, b] = storedCropRatio();
  setCropA(a);
  setCropB(b);
}

void ODCropPhotoServiceChangeRatioDialog::performOk() {
  // Both fields commit their text before the members are read, or a number still being typed would
  // be lost. The members are then limited in place, so cropA() and cropB() give the stored values
  // afterwards.
  cropAStepper_->interpretText();
  cropBStepper_->interpretText();
  cropA_ = clampedCropSide(cropA_);
  cropB_ = clampedCropSide(cropB_);
  storeCropRatio(cropA_, cropB_);
}

// ---- The preview -------------------------------------------------------------------------

std::unique_ptr<ODCropPhotoServicePreviewDialog> ODCropPhotoServicePreviewDialog::cropPhotoServicePreviewDialogWithSrcFiles(
    std::vector<std::string> srcFiles, std::vector<std::string> dstFiles, QWidget* host) {
  return std::make_unique<ODCropPhotoServicePreviewDialog>(std::move(srcFiles), std::move(dstFiles), host);
}

// The sequence is as long as the shorter list, so one index is valid in both: five sources and
// four destinations give four pairs. Its length is read from the members, because the parameters
// have been moved from.
ODCropPhotoServicePreviewDialog::ODCropPhotoServicePreviewDialog(std::vector<std::string> srcFiles,
                                                                 std::vector<std::string> dstFiles, QWidget* host)
    : QDialog(host),
      srcFiles_(std::move(srcFiles)),
      dstFiles_(std::move(dstFiles)),
      sequence_(std::min(srcFiles_.size(), dstFiles_.size())) {
  setWindowTitle(cropText("Crop Preview"));
  auto* layout = new QVBoxLayout(this);
  preview_ = new ODCropImagePreviewView(this);
  preview_->setMinimumSize(480, 360);
  preview_->setAccessibleName(cropText("Crop preview"));
  layout->addWidget(preview_, 1);
  auto* controls = new QHBoxLayout;
  ratioPopUp_ = new QComboBox(this);
  ratioPopUp_->setAccessibleName(cropText("Ratio"));
  // The tag is stored as item data, since an entry's position shifts when a custom ratio is put on
  // top.
  for (int tag = 1; tag <= 5; ++tag)
    ratioPopUp_->addItem(
        QString::fromStdString(customRatioTitle(cropAFromAspectRatioTag(tag), cropBFromAspectRatioTag(tag))), tag);
  controls->addWidget(ratioPopUp_);
  auto* changeRatioButton = new QPushButton(cropText("Other Ratio\u2026"), this);
  controls->addWidget(changeRatioButton);
  landscapeSwitch_ = new QCheckBox(cropText("Landscape"), this);
  controls->addWidget(landscapeSwitch_);
  controls->addStretch(1);
  layout->addLayout(controls);
  info_ = new QLabel(this);
  layout->addWidget(info_);
  auto* buttons = new QHBoxLayout;
  previous_ = new QPushButton(cropText("Previous"), this);
  next_ = new QPushButton(cropText("Next"), this);
  auto* applyAllButton = new QPushButton(cropText("Apply All"), this);
  auto* apply = new QPushButton(cropText("Apply"), this);
  auto* close = new QPushButton(cropText("Close"), this);
  // Return applies the current picture and goes on to the next one.
  apply->setDefault(true);
  for (QPushButton* b : {previous_, next_, applyAllButton, apply, close}) buttons->addWidget(b);
  layout->addLayout(buttons);
  connect(previous_, &QPushButton::clicked, this, [this] { previousButton(); });
  connect(next_, &QPushButton::clicked, this, [this] { nextButton(); });
  connect(apply, &QPushButton::clicked, this, [this] { applyNext(); });
  connect(applyAllButton, &QPushButton::clicked, this, [this] { applyAll(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(changeRatioButton, &QPushButton::clicked, this, [this] { changeRatio(); });
  // activated and, below, clicked come from the user only, so setting the index or the check mark
  // from code does not start these handlers.
  connect(ratioPopUp_, &QComboBox::activated, this,
          [this](int index) { setAspectRatio(ratioPopUp_->itemData(index).toInt()); });
  connect(landscapeSwitch_, &QCheckBox::clicked, this, [this](bool on) { setIsCropLandscape(on); });
}

ODCropPhotoServicePreviewDialog::~ODCropPhotoServicePreviewDialog() { disconnectChildrenFrom(this); }

// The picture is loaded first, so that setCropA finds one to fit the rectangle to. The landscape
// state is cleared last, once the ratio has settled.
void ODCropPhotoServicePreviewDialog::prepareToShow() {
  loadCurrentSource();
  if (documentData_) preview_->setDelegate(this);
  const auto [a, b] = storedCropRatio();
  setCropA(a, b, true);
  setAspectRatio(aspectRatioTagFromCrop(cropB_, cropA_));
  landscape_.reset();
  updateControls();
}

// The result of exec is not used: files are written as the buttons are pressed, so closing the
// preview early keeps what has been applied.
void ODCropPhotoServicePreviewDialog::runModalForHostWindow() {
  prepareToShow();
  exec();
}

void ODCropPhotoServicePreviewDialog::loadCurrentSource() {
  // Cleared before the attempt, so the data of the picture before is not taken for that of the new
  // one.
  documentData_.reset();
  if (sequence_.index() >= sequence_.numberOfImages()) return;
  CGRect crop{};
  CGContextRef context = nullptr;
  // The picture is asked for at the view's present size, not at that of the file.
  const CGRect bounds = CGRectMake(0, 0, preview_->width(), preview_->height());
  documentData_ =
      ODBrowserBridge::documentDataForBrowserCropWithFile(srcFiles_[sequence_.index()], bounds, &crop, &context);
  if (!context) return;  // the view keeps its picture and rectangle
  CGImageRef image = CGBitmapContextCreateImage(context);
  // The context handed back belongs to this method; it is released before the image is checked, so
  // that both ways out free it.
  CGContextRelease(context);
  if (!image) return;
  preview_->setImageSize(CGSizeMake(double(CGImageGetWidth(image)), double(CGImageGetHeight(image))));
  preview_->setImage(image);
  // Gives up the reference made by CGBitmapContextCreateImage.
  CGImageRelease(image);
  // The rectangle is worked out within imageRect(), which depends on the picture, so the picture
  // is set first. It replaces any rectangle from the picture before.
  ODBrowserBridge::browserGetCropRect(&cropRect_, preview_->imageRect());
  preview_->setCropRect(cropRect_);
}

// Sets the ratio and fits a new rectangle to it, dropping one drawn by hand. The ratio is stored
// at once, so closing the preview does not undo it.
void ODCropPhotoServicePreviewDialog::setCropA(long a, long b, bool isInitial) {
  // Reordered before the pair is kept, so the members, the stored ratio and the view's proportions
  // all use the same order.
  if (isInitial) std::tie(a, b) = longerSideFirst(a, b);
  cropA_ = a;
  cropB_ = b;
  // Stored before browserGetCropRect is called, which is passed a picture rectangle but no ratio.
  storeCropRatio(a, b);
  // Without a picture only the ratio and the controls change; there is nothing to fit a rectangle
  // to.
  if (preview_->image()) {
    const CGRect image = preview_->imageRect();
    ODBrowserBridge::browserGetCropRect(&cropRect_, image);
    preview_->setCropRect(cropRect_);
    preview_->setProportionSize(cropProportionSize(cropA_, cropB_, image.size.width, image.size.height));
  }
  updateControls();
}

// Tags 1 to 5 are the fixed ratios and 0 is a custom one. A custom entry is taken out and, for tag
// 0, made anew with the current sides, so there is at most one. The tag and not the index is
// passed in because the removal shifts positions: with a custom entry tag 2 sits at index 3,
// without it at index 1.
void ODCropPhotoServicePreviewDialog::setAspectRatio(long tag) {
  const QSignalBlocker quiet(ratioPopUp_);
  // A custom entry sits above a separator at the top: it goes first.
  if (ratioPopUp_->count() > 1 && ratioPopUp_->itemData(1).isNull() && ratioPopUp_->itemText(1).isEmpty()) {
    // The separator goes first; removing index 0 before it would move the separator to 0 and make
    // index 1 a fixed ratio.
    ratioPopUp_->removeItem(1);
    ratioPopUp_->removeItem(0);
  }
  if (tag == 0) {
    // Both are inserted at 0, the separator first, so the custom entry ends up above it.
    ratioPopUp_->insertSeparator(0);
    ratioPopUp_->insertItem(0, QString::fromStdString(customRatioTitle(cropA_, cropB_)), 0);
  }
  aspectRatio_ = tag;
  ratioPopUp_->setCurrentIndex(ratioPopUp_->findData(int(tag)));
  // A fixed ratio also sets the sides and a fresh rectangle, so the landscape state of the old one
  // no longer applies. Tag 0 leaves the sides alone, as its title was made from them.
  if (tag >= 1 && tag <= 5) {
    setCropA(cropAFromAspectRatioTag(int(tag)), cropBFromAspectRatioTag(int(tag)), true);
    landscape_.reset();
  }
}

// The titles in their order in the pop-up. A separator counts as an item with an empty title, so a
// custom ratio gives seven titles instead of five.
std::vector<std::string> ODCropPhotoServicePreviewDialog::ratioTitles() const {
  std::vector<std::string> titles;
  for (int i = 0; i < ratioPopUp_->count(); ++i) titles.push_back(ratioPopUp_->itemText(i).toStdString());
  return titles;
}

// The value from the check box is not used: the change is worked out by landscape_ from the
// current rectangle. updateControls then sets the box from isCropLandscape(), so it shows the
// actual state even when there was no picture to change.
void ODCropPhotoServicePreviewDialog::setIsCropLandscape(bool) {
  if (preview_->image()) {
    const CGRect image = preview_->imageRect();
    cropRect_ = landscape_.switchRect(cropRect_, [image](CGRect current) {
      // A quarter turn about the centre, fitted into the picture keeping its ratio.
      CGRect turned = CGRectMake(std::round(current.origin.x - (current.size.height - current.size.width) / 2),
                                 std::round(current.origin.y - (current.size.width - current.size.height) / 2),
                                 std::round(current.size.width), std::round(current.size.height));
      ODBrowserBridge::browserGetChangedCropRect(&turned, image);
      return turned;
    });
    preview_->setCropRect(cropRect_);
    preview_->setProportionSize(cropProportionSize(cropA_, cropB_, image.size.width, image.size.height));
  }
  updateControls();
}

// Called when the view's rectangle changes. It is only recorded here for applyCurrent and not set
// on the view again, which already has it.
void ODCropPhotoServicePreviewDialog::cropPreviewViewDidChangeCropRect(ODCropImagePreviewView&, CGRect cropRect) {
  cropRect_ = cropRect;
  updateControls();
}

// Brings the info line, the two step buttons and the landscape switch up to date; methods that
// change the position, the ratio or the rectangle end with it or are followed by it.
void ODCropPhotoServicePreviewDialog::updateControls() {
  std::string text = sequence_.infoString();
  // The note is about the picture applied last and so stands beside the next one's position. It
  // stays until another picture is applied.
  if (!note_.empty()) text += "  " + note_;
  info_->setText(QString::fromStdString(text));
  validateWithReason(previous_, enabledPreviousButton(), tr("This is the first picture"));
  validateWithReason(next_, enabledNextButton(), tr("This is the last picture"));
  const QSignalBlocker quiet(landscapeSwitch_);
  landscapeSwitch_->setChecked(isCropLandscape());
}

// Writes the current pair without moving on; applyNext and applyAll do the stepping. An index past
// the end, as with empty lists, writes nothing.
void ODCropPhotoServicePreviewDialog::applyCurrent() {
  const std::size_t i = sequence_.index();
  if (i >= sequence_.numberOfImages()) return;
  const std::string& source = srcFiles_[i];
  const std::string& destination = dstFiles_[i];
  // The destination's folder is prepared before the bridge writes into it.
  makeFolderIfNeedForFile(destination);
  const bool written = ODBrowserBridge::browserCropApplyForDocumetData(
      documentData_, preview_->imageRect(), cropRect_, source, destination, documentData_ == nullptr, names_.get());
  note_.clear();
  if (!documentData_) {
    // Said where the user looks, and listed again at the end of the run.
    const std::string name = std::filesystem::path(source).filename().string();
    // For a source that could not be opened, success means that it was copied as it is: it goes
    // into the list shown at the end. A failed copy gets only the note.
    if (written) {
      sequence_.noteCopiedUncropped(source);
      note_ = copiedUncroppedText(name);
    } else {
      // The translated text marks the name's place with %@, filled in by hand: for a.jpg the
      // English text reads "a.jpg could not be opened; it was skipped." A text without the mark is
      // shown as it stands.
      note_ = getLocalizedString("%@ could not be opened; it was skipped.");
      if (const std::size_t at = note_.find("%@"); at != std::string::npos) note_.replace(at, 2, name);
    }
  }
}

// Applies first and moves after, so the last picture is written before endRun closes the preview.
void ODCropPhotoServicePreviewDialog::applyNext() {
  applyCurrent();
  if (sequence_.advance()) {
    loadCurrentSource();
    updateControls();
  } else {
    endRun();
  }
}

// Starts at the current picture, not the first, so pictures passed over with Next are not written.
// With nothing to do it goes straight to endRun.
void ODCropPhotoServicePreviewDialog::applyAll() {
  while (sequence_.index() < sequence_.numberOfImages()) {
    applyCurrent();
    if (!sequence_.advance()) break;
    loadCurrentSource();
    updateControls();
    if (documentData_) {
      // Each picture stays in sight for a moment while the run goes on.
      preview_->repaint();
      // repaint draws at once, while update would wait for the event loop, which does not run
      // during this loop.
      info_->repaint();
      // Only pictures that opened are paused for: 20 of them, run from the first, pause 19 times,
      // about 9.5 seconds in all.
      QThread::msleep(500);
    }
  }
  endRun();
}

// Moves without writing, so the crop of the picture left behind is not applied; coming back fits a
// new rectangle to it.
void ODCropPhotoServicePreviewDialog::previousButton() {
  documentData_.reset();
  if (sequence_.previous()) loadCurrentSource();
  updateControls();
}

void ODCropPhotoServicePreviewDialog::nextButton() {
  documentData_.reset();
  if (sequence_.next()) loadCurrentSource();
  updateControls();
}

// open returns at once and the result comes later through finished, so the sheet is kept in a
// member. After OK performOk runs before ratioSheetDidEnd, which thus reads sides already limited.
void ODCropPhotoServicePreviewDialog::changeRatio() {
  changeRatioDialog_ = ODCropPhotoServiceChangeRatioDialog::cropPhotoServiceChangeRatioDialog(this);
  changeRatioDialog_->prepareToShow();
  ODCropPhotoServiceChangeRatioDialog* sheet = changeRatioDialog_.get();
  connect(sheet, &QDialog::finished, this, [this, sheet](int result) {
    if (result == QDialog::Accepted) sheet->performOk();
    ratioSheetDidEnd(result == QDialog::Accepted ? 1 : 0);
  });
  sheet->open();
}

void ODCropPhotoServicePreviewDialog::ratioSheetDidEnd(int returnCode) {
  if (returnCode == 1 && changeRatioDialog_)
    setCropA(changeRatioDialog_->cropA(), changeRatioDialog_->cropB(), true);
  // Runs after a cancel too: the pop-up then goes back from whatever was chosen to the ratio in
  // force.
  setAspectRatio(aspectRatioTagFromCrop(cropB_, cropA_));
  // This runs inside the sheet's own finished signal, so the sheet must not be deleted here and
  // now. Its ownership is given up and the deletion left to the event loop.
  if (changeRatioDialog_) changeRatioDialog_.release()->deleteLater();
}

void ODCropPhotoServicePreviewDialog::showRunNotice(QWidget* host, const std::string& leftOut,
                                                    const std::vector<std::string>& copied) {
  // No box appears for a run with nothing to report.
  if (leftOut.empty() && copied.empty()) return;
  QString text = QString::fromStdString(leftOut);
  if (!copied.empty()) {
    if (!text.isEmpty()) text += QLatin1Char('\n');
    text += cropText("These files could not be opened; they were copied uncropped:") + QLatin1Char('\n');
    for (const std::string& path : copied) text += QString::fromStdString(path) + QLatin1Char('\n');
  }
  // The preview closes at once: the list stays over the browser until it is read.
  auto* box = new QMessageBox(QMessageBox::Information, cropText("Crop for Photo Service"), text, QMessageBox::Ok, host);
  // open does not wait for an answer, so no code is left to delete the box; it deletes itself when
  // closed.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

// Ends the run with one combined report: the files copied earlier come first in the list, then
// those of this run.
void ODCropPhotoServicePreviewDialog::endRun() {
  std::vector<std::string> copied = copiedBefore_;
  copied.insert(copied.end(), sequence_.copiedUncropped().begin(), sequence_.copiedUncropped().end());
  std::string notice = leftOutNotice_;
  // The two notices are joined by one space, and only when both have text.
  if (const std::string taken = names_->notice(); !taken.empty()) notice += (notice.empty() ? "" : " ") + taken;
  // The box belongs to the preview's parent and not to the preview, as accept closes the preview
  // right after.
  showRunNotice(parentWidget(), notice, copied);
  accept();
}

}  // namespace od
