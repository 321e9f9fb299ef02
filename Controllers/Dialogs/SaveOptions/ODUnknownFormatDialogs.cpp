/*
 * Runs two modal questions, one after a file could not be recognised and one about how to read its
 * bytes as raw pixels. Each static ask builds a dialog, hands it borrowed data, runs it and turns
 * the outcome into a number, posting the cancel notification when nothing is to be imported. In
 * the raw dialog the settings struct sits between the user defaults and the controls: it is loaded
 * on showing, copied into the controls, read back on each change and stored on OK. A flag mutes
 * the change handler while code moves the controls.
 */
#include "Controllers/Dialogs/SaveOptions/ODUnknownFormatDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "Backend/Formats/Codec/RawPixelImport.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Controllers/Dialogs/SaveOptions/ODImportDialogRules.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"
#include "Platform/Quartz/CoreGraphics.h"
#include "Views/Kit/ODImagePreviewView.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {
namespace {

// Posted by both ask functions when the question ends without an import.
constexpr const char* kImportCanceled = "ODImportDialogWasCanceledNotification";
// Upper limit of the width, height and header fields alike. Larger stored or guessed values are
// clamped for display, and the clamped number is what the controls give back.
constexpr int kRawFieldMaximum = 32000;

// Null when there is no context manager; storedInteger then yields its fallback and store() writes
// nothing.
ODUserDefaultsStore* rawSettingsStore() {
  ODBContextManager* context = ODBContextManager::sharedInstance();
  return context ? context->stdUserDefaults() : nullptr;
}

// Tests for the object first, so that a stored 0 is told apart from a missing key: a stored width
// of 0 comes back as 0, a missing one as the fallback 512.
std::int64_t storedInteger(const ODUserDefaultsStore* d, const char* key, std::int64_t fallback) {
  return d && !d->objectForKey(key).isNull() ? d->integerForKey(key) : fallback;
}

// The position of a title in the list is the number kept in the settings, so reordering or
// inserting titles changes the meaning of values already stored.
QComboBox* choices(QWidget* parent, const QString& name, std::initializer_list<const char*> titles) {
  auto* box = new QComboBox(parent);
  box->setAccessibleName(name);
  for (const char* t : titles) box->addItem(localizedText(t));
  return box;
}

QSpinBox* numberField(QWidget* parent, const QString& name) {
  auto* field = new QSpinBox(parent);
  field->setAccessibleName(name);
  field->setRange(0, kRawFieldMaximum);
  // Without keyboard tracking the value changes when the entry is confirmed or loses focus, so
  // typing 1024 does not develop previews for 1, 10 and 102 on the way. takeControls makes up for
  // an entry still pending.
  field->setKeyboardTracking(false);
  return field;
}

}  // namespace

// ---- The dump ----

ODUnknownFileFormatView::ODUnknownFileFormatView(QWidget* parent) : QWidget(parent) {
  setAccessibleName(localizedText("First bytes of the file"));
}

void ODUnknownFileFormatView::setData(const std::uint8_t* data, std::int64_t length) {
  data_ = data;
  // Null data or a negative length becomes length 0, so paintEvent's loop never runs and never
  // touches the pointer.
  length_ = data ? std::max<std::int64_t>(length, 0) : 0;
  update();
}

QSize ODUnknownFileFormatView::sizeHint() const {
  // The width is the left edge of the last hex column plus 280 pixels for that column and the
  // characters beside it. The height is 20 rows of 16 pixels plus 14, which makes 334.
  return QSize(int(unknownFormatHexX(kDumpBytesPerRow - 1)) + 150 + 130, kDumpRows * 16 + 14);
}

void ODUnknownFileFormatView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  painter.setPen(QColor(128, 128, 128));
  // A one-pixel outline is drawn just outside the right and bottom of its rectangle, so the
  // rectangle shrinks by 1 to keep those two edges inside the widget.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  // The system's fixed font at 11 points keeps the columns of characters straight.
  static const QFont font = [] {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(11);
    return f;
  }();
  painter.setFont(font);
  painter.setPen(Qt::black);
  const QRect inset = rect().adjusted(5, 5, -5, -5);
  const int ascent = painter.fontMetrics().ascent();
  // At most 20 × 16 = 320 bytes are drawn; a shorter file ends the dump early.
  const std::int64_t shown = std::min<std::int64_t>(length_, kDumpRows * kDumpBytesPerRow);
  for (std::int64_t i = 0; i < shown; ++i) {
    // Byte 35, for example, falls in row 2 at column 3, and its baseline lies 32 pixels below that
    // of the first row. The ascent is added because drawText takes the baseline, not the top of
    // the text.
    const int row = int(i / kDumpBytesPerRow), n = int(i % kDumpBytesPerRow);
    const int y = inset.top() + 16 * row + ascent;
    const std::uint8_t b = data_[i];
    static const char digits[] = "0123456789ABCDEF";
    // The high four bits pick the first digit and the low four the second: 0x4A gives "4" and "A",
    // and the character column shows "J".
    const char hex[3] = {digits[b >> 4], digits[b & 15], 0};
    painter.drawText(QPointF(inset.left() + unknownFormatHexX(n), y), QString::fromLatin1(hex));
    // Printable ASCII is shown as it is; control bytes, 0x7F and everything above become a dot, so
    // each byte keeps exactly one character cell.
    const QChar c = (b >= 0x20 && b < 0x7F) ? QChar(b) : QChar('.');
    painter.drawText(QPointF(unknownFormatCharX(n, inset.right()), y), QString(c));
  }
}

// ---- Unknown format ----

ODUnknownFileFormatDialog::ODUnknownFileFormatDialog()
    : ODWindowController(QStringLiteral("ODUnknownFileFormatDialog")) {}

std::unique_ptr<ODUnknownFileFormatDialog> ODUnknownFileFormatDialog::unknownFileFormatDialog() {
  return std::make_unique<ODUnknownFileFormatDialog>();
}

// May be called before or after the window is built: the values are kept for buildWindow and
// prepareToShow, and an existing view gets them at once. The bytes stay the caller's.
void ODUnknownFileFormatDialog::setData(const std::uint8_t* data, std::int64_t length) {
  data_ = data;
  length_ = length;
  if (view_) view_->setData(data, length);
}

QString ODUnknownFileFormatDialog::brokenFileText(const std::string& fileName) {
  QString text = localizedText(
      "The file \"%@\" is broken, the format is unknown or it isn't a graphic file. So, Ordalith can't open it.");
  return text.replace(QStringLiteral("%@"), QString::fromStdString(unknownFormatShortenedName(fileName)));
}

bool ODUnknownFileFormatDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(localizedText("Unknown File Format"));
  auto* column = new QVBoxLayout(window);
  fileBrokenLabel_ = new QLabel(window);
  fileBrokenLabel_->setWordWrap(true);
  fileBrokenLabel_->setObjectName(QStringLiteral("fileBrokenLabel"));
  column->addWidget(fileBrokenLabel_);
  view_ = new ODUnknownFileFormatView(window);
  view_->setMinimumSize(view_->sizeHint());
  view_->setData(data_, length_);
  column->addWidget(view_);
  auto* buttons = new QDialogButtonBox(window);
  // The raw import button takes the reject role and runs cancelClick, so in this dialog the cancel
  // path means "import as raw data", while OK means leaving the file alone.
  QPushButton* raw = buttons->addButton(localizedText("Import as Raw Data\u2026"), QDialogButtonBox::RejectRole);
  QPushButton* ok = buttons->addButton(localizedText("OK"), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, this, [this] { okClick(); });
  QObject::connect(raw, &QPushButton::clicked, this, [this] { cancelClick(); });
  column->addWidget(buttons);
  return true;
}

void ODUnknownFileFormatDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  if (fileBrokenLabel_) fileBrokenLabel_->setText(brokenFileText(fileName_));
  if (view_) view_->setData(data_, length_);
  // Clears the answer of an earlier showing, so that a dialog shown again and left with OK does
  // not still report a raw import.
  rawImport_ = false;
}

void ODUnknownFileFormatDialog::performCancel() {
  ODWindowController::performCancel();
  // Records the choice that ask reads through isRawImport once the modal run is over.
  rawImport_ = true;
}

// The name and the bytes are set before the run because prepareToShow fills the label and the dump
// from them. The bytes must stay valid until this returns.
std::int64_t ODUnknownFileFormatDialog::ask(const std::string& fileName, const std::uint8_t* data,
                                            std::int64_t length) {
  const auto dialog = unknownFileFormatDialog();
  dialog->setFileName(fileName);
  dialog->setData(data, length);
  dialog->runModalForHostWindow(nullptr);
  // Going on to a raw import is not a cancellation, so this way out returns before the
  // notification is posted.
  if (dialog->isRawImport()) return 5;
  ODNotificationCenter::defaultCenter().postNotificationName(kImportCanceled);
  return 1;
}

// ---- Raw settings ----

ODRawImportSettings ODRawImportSettings::stored() {
  const ODUserDefaultsStore* d = rawSettingsStore();
  ODRawImportSettings s;
  s.width = storedInteger(d, "importRawWidth", s.width);
  s.height = storedInteger(d, "importRawHeight", s.height);
  s.offset = storedInteger(d, "importRawOffset", s.offset);
  s.colorMode = int(storedInteger(d, "importRawColorMode", s.colorMode));
  s.grayscaleMode = int(storedInteger(d, "importRawGrayscaleMode", s.grayscaleMode));
  s.directMode = int(storedInteger(d, "importRawDirectMode", s.directMode));
  // The key names do not always follow the field names: colorSubMode lives under
  // "importRawDirectSubMode" here and in store(), and the two lists must stay in step.
  s.colorSubMode = int(storedInteger(d, "importRawDirectSubMode", s.colorSubMode));
  s.interlaced = storedInteger(d, "importRawDirectInterlaced", 0) != 0;
  s.numberFormat = int(storedInteger(d, "importRawNumberFormat", s.numberFormat));
  s.blackIs00 = storedInteger(d, "rawBlackIs00", 1) != 0;
  s.importFrames = storedInteger(d, "rawImportFrames", 0) != 0;
  s.showPreview = storedInteger(d, "showRawImportPreview", 1) != 0;
  s.importDeepGray = storedInteger(d, "ODRAWImportDeepGray", 1) != 0;
  s.direct16BitMode = int(storedInteger(d, "ODRAWImportDirect16BitMode", 0));
  return s;
}

// Writes all the settings, including those whose controls are disabled for the chosen kind, so the
// colour choices survive an import in grey and the other way round.
void ODRawImportSettings::store() const {
  ODUserDefaultsStore* d = rawSettingsStore();
  if (!d) return;
  d->setInteger(width, "importRawWidth");
  d->setInteger(height, "importRawHeight");
  d->setInteger(offset, "importRawOffset");
  d->setInteger(colorMode, "importRawColorMode");
  d->setInteger(grayscaleMode, "importRawGrayscaleMode");
  d->setInteger(directMode, "importRawDirectMode");
  d->setInteger(colorSubMode, "importRawDirectSubMode");
  d->setInteger(interlaced ? 1 : 0, "importRawDirectInterlaced");
  d->setInteger(numberFormat, "importRawNumberFormat");
  d->setInteger(blackIs00 ? 1 : 0, "rawBlackIs00");
  d->setInteger(importFrames ? 1 : 0, "rawImportFrames");
  d->setInteger(showPreview ? 1 : 0, "showRawImportPreview");
  d->setBool(importDeepGray, "ODRAWImportDeepGray");
  d->setInteger(direct16BitMode, "ODRAWImportDirect16BitMode");
}

// ---- Raw import ----

ODUnknownRawImportDialog::ODUnknownRawImportDialog()
    : ODWindowController(QStringLiteral("ODUnknownRawImportDialog")) {}

ODUnknownRawImportDialog::~ODUnknownRawImportDialog() = default;

std::unique_ptr<ODUnknownRawImportDialog> ODUnknownRawImportDialog::unknownRawImportDialog() {
  return std::make_unique<ODUnknownRawImportDialog>();
}

// Creates the controls first and connects their change signals last, so filling the lists and
// setting the ranges does not reach the handler. The row layout puts the form on the left and
// gives the preview the spare width.
bool ODUnknownRawImportDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(localizedText("Import Raw Data"));
  auto* row = new QHBoxLayout(window);
  auto* form = new QFormLayout;
  row->addLayout(form);
  width_ = numberField(window, localizedText("Width"));
  height_ = numberField(window, localizedText("Height"));
  offset_ = numberField(window, localizedText("Header"));
  auto* sizeRow = new QHBoxLayout;
  sizeRow->addWidget(height_);
  auto* guess = new QPushButton(localizedText("Guess"), window);
  sizeRow->addWidget(guess);
  form->addRow(localizedText("Width:"), width_);
  form->addRow(localizedText("Height:"), sizeRow);
  form->addRow(localizedText("Header (bytes):"), offset_);
  colorMode_ = choices(window, localizedText("Kind"), {"Greyscale", "Colour"});
  form->addRow(localizedText("Kind:"), colorMode_);
  // Ten titles, numbered 0 to 9; the default 3 is "8 Bits". showSettings clamps to the same range,
  // so a new title needs the limit there raised too.
  grayscaleMode_ = choices(window, localizedText("Grey depth"),
                           {"1 Bit", "2 Bits", "4 Bits", "8 Bits", "16 Bits Unsigned", "16 Bits Signed",
                            "32 Bits Signed", "32 Bits Integer", "32 Bits Floating Point",
                            "64 Bits Floating Point"});
  form->addRow(localizedText("Grey depth:"), grayscaleMode_);
  directMode_ = choices(window, localizedText("Colour depth"), {"16 Bits per Pixel", "24 or 32 Bits per Pixel"});
  form->addRow(localizedText("Colour depth:"), directMode_);
  // Six titles, numbered 0 to 5, matched by the clamp in showSettings.
  colorSubMode_ = choices(window, localizedText("Channels"),
                          {"RGB", "BGR", "ARGB", "BGRA", "Mosaic, Red First", "Mosaic, Green First"});
  form->addRow(localizedText("Channels:"), colorSubMode_);
  direct16BitMode_ = choices(window, localizedText("16-bit layout"), {"4-4-4-4 with Alpha", "5-5-5"});
  form->addRow(localizedText("16-bit layout:"), direct16BitMode_);
  numberFormat_ = choices(window, localizedText("Byte order"), {"Big-Endian", "Little-Endian"});
  form->addRow(localizedText("Byte order:"), numberFormat_);
  interlaced_ = new QCheckBox(localizedText("Interleaved Channels"), window);
  blackIs00_ = new QCheckBox(localizedText("0 Is Black"), window);
  importFrames_ = new QCheckBox(localizedText("Several Images as Frames"), window);
  importDeepGray_ = new QCheckBox(localizedText("Keep Deep Grey at 16 Bits"), window);
  showPreview_ = new QCheckBox(localizedText("Show Preview"), window);
  for (QCheckBox* box : {interlaced_.data(), blackIs00_.data(), importFrames_.data(), importDeepGray_.data(),
                         showPreview_.data()})
    form->addRow(QString(), box);
  note_ = new QLabel(window);
  note_->setWordWrap(true);
  note_->setAccessibleName(localizedText("Note"));
  form->addRow(QString(), note_);
  auto* buttons = new QDialogButtonBox(window);
  QPushButton* cancel = buttons->addButton(localizedText("Cancel"), QDialogButtonBox::RejectRole);
  QPushButton* ok = buttons->addButton(localizedText("OK"), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  form->addRow(buttons);

  preview_ = new ODImagePreviewView(window);
  preview_->setMinimumSize(256, 256);
  preview_->setAccessibleName(localizedText("Preview"));
  row->addWidget(preview_, 1);

  // The controls are read before okClick because performOk stores settings_ and does not look at
  // the controls itself. Guess likewise needs the current width, header and depth.
  QObject::connect(ok, &QPushButton::clicked, this, [this] {
    takeControls();
    okClick();
  });
  QObject::connect(cancel, &QPushButton::clicked, this, [this] { cancelClick(); });
  QObject::connect(guess, &QPushButton::clicked, this, [this] {
    takeControls();
    guessPressed();
  });
  // Shared by every field, list and switch. It must do nothing while updating_ is set, or
  // showSettings, having moved just the first control, would have the old values of the others
  // copied over the settings it is showing.
  const auto changed = [this] {
    if (updating_) return;
    const ODRawImportSettings before = settings_;
    takeControls();
    // True when none of the twelve compared settings differs. Deep grey and frames are left out
    // because the preview does not use them. A new setting that affects the preview has to join
    // this comparison, or changing it leaves the old picture standing.
    const bool onlyKept = [&] {
      ODRawImportSettings a = before, b = settings_;
      a.importDeepGray = b.importDeepGray;
      a.importFrames = b.importFrames;
      return a.width == b.width && a.height == b.height && a.offset == b.offset && a.colorMode == b.colorMode &&
             a.grayscaleMode == b.grayscaleMode && a.directMode == b.directMode && a.colorSubMode == b.colorSubMode &&
             a.interlaced == b.interlaced && a.numberFormat == b.numberFormat && a.blackIs00 == b.blackIs00 &&
             a.showPreview == b.showPreview && a.direct16BitMode == b.direct16BitMode;
    }();
    updateEnabled();
    if (!onlyKept) reloadRawPreview();
  };
  for (QSpinBox* f : {width_.data(), height_.data(), offset_.data()})
    QObject::connect(f, &QSpinBox::valueChanged, this, changed);
  for (QComboBox* c : {colorMode_.data(), grayscaleMode_.data(), directMode_.data(), colorSubMode_.data(),
                       numberFormat_.data(), direct16BitMode_.data()})
    QObject::connect(c, &QComboBox::currentIndexChanged, this, changed);
  for (QCheckBox* b : {interlaced_.data(), blackIs00_.data(), importFrames_.data(), importDeepGray_.data(),
                       showPreview_.data()})
    QObject::connect(b, &QCheckBox::toggled, this, changed);
  return true;
}

void ODUnknownRawImportDialog::showSettings() {
  // The width field stands for all the controls, since buildWindow creates them together; before
  // that there is nothing to fill.
  if (!width_) return;
  updating_ = true;
  const ODRawImportSettings& s = settings_;
  // Clamping changes the display and not settings_: a stored header of 40000 shows as 32000, and
  // becomes 32000 in the settings at the next takeControls.
  width_->setValue(int(std::clamp<std::int64_t>(s.width, 0, kRawFieldMaximum)));
  height_->setValue(int(std::clamp<std::int64_t>(s.height, 0, kRawFieldMaximum)));
  offset_->setValue(int(std::clamp<std::int64_t>(s.offset, 0, kRawFieldMaximum)));
  // The two-way lists show any non-zero number as their second entry.
  colorMode_->setCurrentIndex(s.colorMode ? 1 : 0);
  grayscaleMode_->setCurrentIndex(std::clamp(s.grayscaleMode, 0, 9));
  directMode_->setCurrentIndex(s.directMode ? 1 : 0);
  colorSubMode_->setCurrentIndex(std::clamp(s.colorSubMode, 0, 5));
  direct16BitMode_->setCurrentIndex(s.direct16BitMode ? 1 : 0);
  numberFormat_->setCurrentIndex(s.numberFormat ? 1 : 0);
  interlaced_->setChecked(s.interlaced);
  blackIs00_->setChecked(s.blackIs00);
  importFrames_->setChecked(s.importFrames);
  importDeepGray_->setChecked(s.importDeepGray);
  showPreview_->setChecked(s.showPreview);
  updating_ = false;
  // The change handler was muted above, so the enabled states are brought up to date here. The
  // preview is left to the callers, which reload it once afterwards.
  updateEnabled();
}

void ODUnknownRawImportDialog::takeControls() {
  if (!width_) return;
  ODRawImportSettings& s = settings_;
  // A value typed but not yet confirmed counts.
  for (QSpinBox* f : {width_.data(), height_.data(), offset_.data()}) {
    // interpretText can emit valueChanged, which would run the change handler and enter this
    // function again before the other controls are read; the flag holds it off.
    updating_ = true;
    f->interpretText();
    updating_ = false;
  }
  s.width = width_->value();
  s.height = height_->value();
  s.offset = offset_->value();
  s.colorMode = colorMode_->currentIndex() == 1 ? 1 : 0;
  s.grayscaleMode = grayscaleMode_->currentIndex();
  s.directMode = directMode_->currentIndex();
  s.colorSubMode = colorSubMode_->currentIndex();
  s.direct16BitMode = direct16BitMode_->currentIndex();
  s.numberFormat = numberFormat_->currentIndex();
  s.interlaced = interlaced_->isChecked();
  s.blackIs00 = blackIs00_->isChecked();
  s.importFrames = importFrames_->isChecked();
  s.importDeepGray = importDeepGray_->isChecked();
  s.showPreview = showPreview_->isChecked();
}

// Reads settings_ and not the controls, so it must run after takeControls or after the settings
// are replaced. Disabled controls keep their values.
void ODUnknownRawImportDialog::updateEnabled() {
  if (!width_) return;
  const bool grey = settings_.colorMode == 0;
  const QString chooseGrey = QObject::tr("Choose the Greyscale kind first");
  const QString chooseColour = QObject::tr("Choose the Colour kind first");
  validateWithReason(grayscaleMode_, grey, chooseGrey);
  validateWithReason(importDeepGray_, grey, chooseGrey);
  validateWithReason(blackIs00_, grey, chooseGrey);
  validateWithReason(directMode_, !grey, chooseColour);
  validateWithReason(colorSubMode_, !grey, chooseColour);
  // Two conditions apply here: colour, and 24 or 32 bits per pixel. The reason names the first one
  // still unmet, so in grey the user is sent to the kind before the depth. The 16-bit layout below
  // works the same way with the opposite depth.
  validateWithReason(interlaced_, !grey && settings_.directMode != 0,
                     grey ? chooseColour : QObject::tr("Choose 24 or 32 Bits per Pixel first"));
  validateWithReason(direct16BitMode_, !grey && settings_.directMode == 0,
                     grey ? chooseColour : QObject::tr("Choose 16 Bits per Pixel first"));
}

void ODUnknownRawImportDialog::setSettings(const ODRawImportSettings& settings) {
  settings_ = settings;
  showSettings();
  reloadRawPreview();
}

QString ODUnknownRawImportDialog::note() const { return note_ ? note_->text() : QString(); }

void ODUnknownRawImportDialog::reloadRawPreview() {
  if (!preview_) return;
  // With the preview switched off or no record set, the old picture is removed and the count stays
  // as it is.
  if (!settings_.showPreview || !record_) {
    preview_->setImage(nullptr);
    return;
  }
  // Counts attempts: a width of 0 or a failed rendering is included.
  ++previewCount_;
  RawImportParameters p;
  p.width = settings_.width;
  p.height = settings_.height;
  p.offset = settings_.offset;
  p.colorMode = settings_.colorMode ? kRawColorDirect : kRawColorGray;
  // One mode field serves both kinds, taken from the colour depth list or the grey depth list
  // according to colorMode.
  p.mode = settings_.colorMode ? settings_.directMode : settings_.grayscaleMode;
  p.subMode = settings_.colorSubMode;
  p.interleaved = settings_.interlaced;
  p.byteOrder = settings_.numberFormat;
  // The preview ignores the frames switch, which is why toggling it does not cause a reload.
  p.frames = false;
  p.direct16BitMode = settings_.direct16BitMode;
  // The setting says that 0 is black and the parameter says that 0 is white, hence the negation.
  p.whiteIsZero = !settings_.blackIs00;
  CGContextRef context = nullptr;
  CGRect rect;
  CGImageRef image = nullptr;
  // A width of 0 skips the rendering. Then, as after a failure, image stays null and the view is
  // cleared.
  if (settings_.width > 0 && renderRawImportPreview(ODBContextManager::sharedInstance(), *record_, p, &context, &rect))
    image = CGBitmapContextCreateImage(context);
  // The image is a snapshot made from the context, so the context can go first. The reference from
  // the create call is given up here after the view has received the image.
  CGContextRelease(context);
  preview_->setImage(image);
  CGImageRelease(image);
}

// Works from settings_, so the button's handler calls takeControls first. Without a record the
// length passed on is 0.
void ODUnknownRawImportDialog::guessPressed() {
  const std::int64_t length = record_ ? rawImportRecordDataSize(*record_) : 0;
  const std::optional<std::int64_t> height =
      rawImportGuessHeight(length, settings_.offset, settings_.width, settings_.colorMode, settings_.grayscaleMode,
                           settings_.directMode, settings_.colorSubMode);
  if (!height) {
    // A row of no whole byte: no height can be guessed, the typed one stays.
    if (note_) note_->setText(localizedText("Enter a width first."));
    return;
  }
  if (note_) note_->clear();
  // A guess above 32000 stays whole in settings_ for the preview below, while the field shows
  // 32000. OK reads the field again, so 32000 is what gets stored.
  settings_.height = *height;
  if (*height > kRawFieldMaximum && note_)
    note_->setText(localizedText("The data would fill more rows than a picture may have."));
  showSettings();
  reloadRawPreview();
}

void ODUnknownRawImportDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  if (note_) note_->clear();
  // Replaces whatever setSettings put in before, so each showing starts from the stored layout and
  // not from an earlier cancelled edit.
  settings_ = ODRawImportSettings::stored();
  showSettings();
  reloadRawPreview();
}

void ODUnknownRawImportDialog::performOk() {
  // The layout reaches the importer through the user defaults, so it is stored on OK alone; Cancel
  // leaves the previous values in place.
  settings_.store();
  ODWindowController::performOk();
}

std::int64_t ODUnknownRawImportDialog::ask(RawImportRecord* record) {
  const auto dialog = unknownRawImportDialog();
  // The record has to be set before the run, because prepareToShow already develops the first
  // preview from it. The dialog merely borrows it.
  dialog->setDicomRecPtr(record);
  // The result says whether to import, not how: on 1 the chosen layout is already in the user
  // defaults.
  if (dialog->runModalForHostWindow(nullptr)) return 1;
  ODNotificationCenter::defaultCenter().postNotificationName(kImportCanceled);
  return 2;
}

}  // namespace od
