/*
 * Asks the user for the options that a convert-and-modify action needs before it runs, and keeps
 * the answers in the shared parameter record. The dispatcher at the end turns an action and a
 * format type into a dialog kind, runs the dialog, panel or registered runner for it, and returns
 * false when the run should not go on. Dialogs built on the common base load their members from
 * the record when shown, change those members while the user edits, and write them back on OK, so
 * a cancelled dialog leaves the record as it was. The two file panels have no such members and
 * store their answer as soon as a usable path is chosen. The dialog for naming saved settings
 * stands apart: it holds a name and does not touch the record.
 */
#include "Batch/Dialogs/ODActionOptionDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <map>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Batch/Dialogs/ODCatalogOptionsDialog.h"
#include "Batch/Dialogs/ODConvertAndModifyListDialogs.h"
#include "Batch/Dialogs/ODConvertAndModifyRenameDialog.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Controllers/Dialogs/ODDialogStateSupport.h"
#include "Controllers/Dialogs/ODSizeDialogs.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"
#include "Controllers/Windows/ODDialogLayout.h"
#include "Platform/CarbonCore/Files.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {
namespace {

// What the save dialog's OK button waits for.
QString typeSettingsName() { return QObject::tr("Type a file name without a slash first"); }

}  // namespace

// ---- The family's base -----------------------------------------------------------------------

void ODActionOptionDialogBase::prepareToShow() {
  ODWindowController::prepareToShow();
  // Without a record the loader is skipped and the dialog shows the values its members already
  // have.
  if (record()) setValuesFromGlobals();
}

// The members go into the record before the base class finishes the OK, so a caller that sees the
// dialog confirmed already finds the new settings there.
void ODActionOptionDialogBase::performOk() {
  if (record()) setGlobalsFromValues();
  ODWindowController::performOk();
}

// May be null. The two methods above test it before they call a subclass's load or store, which is
// why those overrides may use it without a test of their own.
ODUserDefaultsBridge* ODActionOptionDialogBase::record() { return ODDialogState::recordDefaults(); }

// Both fraction settings are zero, so numbers are shown whole; the limits are also read back by
// wholeNumberField to clamp what was typed.
std::unique_ptr<ODNumberFormatter> wholeNumberFormatter(double minimum, double maximum) {
  auto formatter = std::make_unique<ODNumberFormatter>();
  formatter->setMinValue(minimum);
  formatter->setMaxValue(maximum);
  formatter->setFractionDigits(0);
  formatter->setMaximumFractionDigits(0);
  return formatter;
}

// The field keeps a pointer to the formatter, not a copy, so the formatter has to outlive the
// field. The store callback runs when an edit ends, not on each key and not after setText, so code
// that fills the field must set the matching member itself.
QLineEdit* wholeNumberField(QWidget* parent, const ODNumberFormatter& formatter, std::function<void(std::int64_t)> store) {
  auto* field = new QLineEdit(parent);
  const ODNumberFormatter* f = &formatter;
  QObject::connect(field, &QLineEdit::editingFinished, field, [field, f, store] {
    PropertyValue value;
    std::string error;
    // Text that is not a number leaves both the field and the stored value alone; the last good
    // value stays in force.
    if (!f->getObjectValue(&value, field->text().toStdString(), &error)) return;
    const double* r = value.asReal();
    const std::int64_t* i = value.asInteger();
    const double v = r ? *r : i ? double(*i) : 0;
    // Clamped first, then rounded, half away from zero. With limits 1 and 200 a parsed 250 becomes
    // 200, and 2.5 becomes 3.
    const std::int64_t whole = std::int64_t(std::llround(std::min(std::max(v, f->minValue()), f->maxValue())));
    // Shows the number that is really stored, which can differ from what was typed.
    field->setText(QString::number(whole));
    store(whole);
  });
  return field;
}

QLineEdit* ODActionOptionDialogBase::numberField(QWidget* parent, double minimum, double maximum,
                                                 std::function<void(std::int64_t)> store) {
  // The dialog owns the formatters through pointers, so their addresses stay the same when a later
  // field makes the vector grow. The fields built earlier depend on that.
  formatters_.push_back(wholeNumberFormatter(minimum, maximum));
  return wholeNumberField(parent, *formatters_.back(), std::move(store));
}

namespace {

std::int64_t recordInteger(const char* key) { return ODDialogState::recordInteger(key); }
void setRecord(const char* key, std::int64_t v) { ODDialogState::setRecordValue(key, PropertyValue(v)); }

// Call this last in buildWindow: the window takes its size from the rows present at that moment,
// with the buttons at the bottom.
QDialogButtonBox* finish(ODDialogLayout& layout, ODWindowController* controller, QDialog* window) {
  QDialogButtonBox* b = layout.addButtons(controller);
  window->adjustSize();
  return b;
}

}  // namespace

// ---- Concatenation ------------------------------------------------------------------------------

ODConvertAndModifyConcatDialog::ODConvertAndModifyConcatDialog()
    : ODActionOptionDialogBase(QStringLiteral("ODConvertAndModifyConcatDialog")) {
  // Called from this constructor and not from the base's: during base construction a virtual call
  // would not reach this class's buildWindow. The load method uses the widgets without a null
  // check, so they must exist before the dialog is shown.
  window();
}
std::unique_ptr<ODConvertAndModifyConcatDialog> ODConvertAndModifyConcatDialog::convertAndModifyConcatDialog() {
  return std::make_unique<ODConvertAndModifyConcatDialog>();
}

bool ODConvertAndModifyConcatDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(tr("Concatenate"));
  ODDialogLayout layout(window);
  auto* group = new QButtonGroup(window);
  const char* titles[] = {"Horizontal and vertical", "Horizontal only", "Vertical only"};
  // The loop index is the button's id and also the kind kept in the record: 0 for both directions,
  // 1 for horizontal, 2 for vertical. Reordering the titles would change the meaning of stored
  // settings.
  for (int tag = 0; tag < 3; ++tag) {
    kinds_[tag] = new QRadioButton(tr(titles[tag]), window);
    group->addButton(kinds_[tag], tag);
    layout.addRow(tag == 0 ? tr("Kind:") : QString(), kinds_[tag]);
  }
  // idClicked comes from a user's click and not from setChecked, so setKind can set the buttons
  // without calling itself again.
  connect(group, &QButtonGroup::idClicked, this, [this](int tag) { setKind(tag); });
  rows_ = numberField(window, 1, 200, [this](std::int64_t v) { imagesPerRow = std::uint64_t(v); });
  columns_ = numberField(window, 1, 200, [this](std::int64_t v) { imagesPerColumn = std::uint64_t(v); });
  layout.addRow(tr("Images per row:"), rows_);
  layout.addRow(tr("Images per column:"), columns_);
  lineOrderBox_ = layout.addCheckBox(tr("Line by line"));
  resizeBox_ = layout.addCheckBox(tr("Resize the images to one size"));
  connect(lineOrderBox_, &QCheckBox::toggled, this, [this](bool on) { lineOrder = on; });
  connect(resizeBox_, &QCheckBox::toggled, this, [this](bool on) { resize = on; });
  finish(layout, this, window);
  // Gives the buttons and the two number fields a consistent state before any record is loaded. It
  // needs rows_ and columns_, so it comes after they are made.
  setKind(0);
  return true;
}

// Used both for a click and for loading, so the buttons, the stored kind and the state of the
// number fields change together.
void ODConvertAndModifyConcatDialog::setKind(std::int64_t kind) {
  kind_ = kind;
  for (int tag = 0; tag < 3; ++tag)
    if (kinds_[tag]) {
      kinds_[tag]->setAutoExclusive(false);
      kinds_[tag]->setChecked(kind == tag);
      kinds_[tag]->setAutoExclusive(true);
    }
  // Rows and columns both count only for the horizontal-and-vertical kind.
  validateWithReason(rows_, isHorizontalAndVerticalKind() || kind == 1,
                     tr("Choose a kind that splits into rows first"));
  // Kind 0 turns on both fields, kind 1 the rows alone and kind 2 the columns alone. The text is
  // the reason given while the field is off.
  validateWithReason(columns_, isHorizontalAndVerticalKind() || kind == 2,
                     tr("Choose a kind that splits into columns first"));
}

void ODConvertAndModifyConcatDialog::setValuesFromGlobals() {
  // Through setKind rather than a plain assignment, so that the buttons and the two fields follow
  // the loaded kind.
  setKind(recordInteger("convertAndModifyConcatKind"));
  imagesPerRow = std::uint64_t(recordInteger("convertAndModifyConcatImagesPerRow"));
  imagesPerColumn = std::uint64_t(recordInteger("convertAndModifyConcatImagesPerColumn"));
  lineOrder = recordInteger("convertAndModifyConcatLineOrder") != 0;
  // This one setting lives in the standard defaults and not in the record, and counts as on when
  // it was never stored.
  resize = ODDialogState::boolDefault("ODConcatResize", true);
  // setText does not run the store callbacks, hence the members are set above as well. The limits
  // of 1 to 200 act when an edit ends, not on this load.
  rows_->setText(QString::number(imagesPerRow));
  columns_->setText(QString::number(imagesPerColumn));
  lineOrderBox_->setChecked(lineOrder);
  resizeBox_->setChecked(resize);
}

void ODConvertAndModifyConcatDialog::setGlobalsFromValues() {
  setRecord("convertAndModifyConcatKind", kind_);
  setRecord("convertAndModifyConcatImagesPerRow", std::int64_t(imagesPerRow));
  setRecord("convertAndModifyConcatImagesPerColumn", std::int64_t(imagesPerColumn));
  setRecord("convertAndModifyConcatLineOrder", lineOrder ? 1 : 0);
  // Goes to the same place it is read from; without a defaults store the choice lasts only as long
  // as this dialog.
  if (ODUserDefaultsStore* d = ODDialogState::standardDefaults()) d->setBool(resize, "ODConcatResize");
}

// ---- Line endings --------------------------------------------------------------------------------

ODConvertAndModifyConvertLineEndingsDialog::ODConvertAndModifyConvertLineEndingsDialog()
    : ODActionOptionDialogBase(QStringLiteral("ODConvertAndModifyConvertLineEndingsDialog")) {
  window();
}
std::unique_ptr<ODConvertAndModifyConvertLineEndingsDialog>
ODConvertAndModifyConvertLineEndingsDialog::convertAndModifyConvertLineEndingsDialog() {
  return std::make_unique<ODConvertAndModifyConvertLineEndingsDialog>();
}

bool ODConvertAndModifyConvertLineEndingsDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(tr("Convert Line Endings"));
  ODDialogLayout layout(window);
  auto* group = new QButtonGroup(window);
  const char* titles[] = {"Carriage return (classic Mac OS)", "Line feed (Unix)", "Carriage return and line feed (Windows)"};
  // The button ids 0, 1 and 2 are the values written to the record, so the order of the titles is
  // fixed.
  for (int tag = 0; tag < 3; ++tag) {
    buttons_[tag] = new QRadioButton(tr(titles[tag]), window);
    group->addButton(buttons_[tag], tag);
    layout.addRow(tag == 0 ? tr("Line endings:") : QString(), buttons_[tag]);
  }
  connect(group, &QButtonGroup::idClicked, this, [this](int tag) { lineEndings = tag; });
  finish(layout, this, window);
  return true;
}

void ODConvertAndModifyConvertLineEndingsDialog::setValuesFromGlobals() {
  lineEndings = recordInteger("convertAndModifyConvertLineEndings");
  // A record value outside 0 to 2 would index past the buttons. It checks none of them, and is
  // written back unchanged on OK unless the user clicks one.
  if (lineEndings >= 0 && lineEndings < 3) buttons_[lineEndings]->setChecked(true);
}
void ODConvertAndModifyConvertLineEndingsDialog::setGlobalsFromValues() {
  setRecord("convertAndModifyConvertLineEndings", lineEndings);
}

// ---- Metadata removal ----------------------------------------------------------------------------

ODConvertAndModifyRemoveMetadataDialog::ODConvertAndModifyRemoveMetadataDialog()
    : ODActionOptionDialogBase(QStringLiteral("ODConvertAndModifyRemoveMetadataDialog")) {
  window();
}
std::unique_ptr<ODConvertAndModifyRemoveMetadataDialog>
ODConvertAndModifyRemoveMetadataDialog::convertAndModifyRemoveMetadataDialog() {
  return std::make_unique<ODConvertAndModifyRemoveMetadataDialog>();
}

// Parallel to flags() and to the titles in buildWindow: one index means the same kind of metadata
// in all three. Index 5, for example, is convertAndModifyRemoveEOI, removeEOI and "Data after the
// end of the image". A new kind has to go in at the same position in each.
const std::vector<std::string>& ODConvertAndModifyRemoveMetadataDialog::flagKeys() {
  static const std::vector<std::string> keys = {
      "convertAndModifyRemoveEXIF",    "convertAndModifyRemoveXMP",   "convertAndModifyRemoveIPTC",
      "convertAndModifyRemoveICC",     "convertAndModifyRemoveComment", "convertAndModifyRemoveEOI",
      "convertAndModifyRemoveAPP14",   "convertAndModifyRemoveJFIFHeader", "convertAndModifyRemoveOtherApp"};
  return keys;
}

bool ODConvertAndModifyRemoveMetadataDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(tr("Remove Metadata"));
  ODDialogLayout layout(window);
  const char* titles[] = {"EXIF",     "XMP",  "IPTC",  "ICC profile", "Comments", "Data after the end of the image",
                          "APP14 segment", "JFIF header", "Other application segments"};
  const std::vector<bool*> fields = flags();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    boxes_.push_back(layout.addCheckBox(tr(titles[i])));
    // The pointer itself is captured by value because the vector is local to this method. It
    // points at a member of this dialog, so it stays valid as long as the dialog does.
    connect(boxes_.back(), &QCheckBox::toggled, this, [field = fields[i]](bool on) { *field = on; });
  }
  finish(layout, this, window);
  return true;
}

// Lets the build, load and store loops handle the flags by index; the pointers refer to this
// object's own members.
std::vector<bool*> ODConvertAndModifyRemoveMetadataDialog::flags() {
  return {&removeEXIF, &removeXMP,   &removeIPTC,       &removeICC,     &removeComment,
          &removeEOI,  &removeAPP14, &removeJFIFHeader, &removeOtherApp};
}

void ODConvertAndModifyRemoveMetadataDialog::setValuesFromGlobals() {
  const std::vector<bool*> fields = flags();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    *fields[i] = recordInteger(flagKeys()[i].c_str()) != 0;
    // If this changes the box, its toggled handler writes the same value into the member again,
    // which does no harm.
    boxes_[i]->setChecked(*fields[i]);
  }
}
// Besides the nine flags, OK also turns off the IPTC verification setting, whichever boxes are
// ticked and even when none is.
void ODConvertAndModifyRemoveMetadataDialog::setGlobalsFromValues() {
  const std::vector<bool*> fields = flags();
  for (std::size_t i = 0; i < fields.size(); ++i) setRecord(flagKeys()[i].c_str(), *fields[i] ? 1 : 0);
  // Metadata taken out cannot be verified afterwards.
  setRecord("convertAndModifyVerifyIPTC", 0);
}

// ---- One number ------------------------------------------------------------------------------------

ODConvertAndModifyNumberDialog::ODConvertAndModifyNumberDialog(QString name, std::string recordKey, QString label,
                                                               double minimum, double maximum)
    : ODActionOptionDialogBase(std::move(name)), key_(std::move(recordKey)), label_(std::move(label)), min_(minimum),
      max_(maximum) {
  // buildWindow reads the label and the limits, so this must stay in the body, after the members
  // are initialised.
  window();
}

bool ODConvertAndModifyNumberDialog::buildWindow(QDialog* window) {
  ODDialogLayout layout(window);
  field_ = numberField(window, min_, max_, [this](std::int64_t v) { value = v; });
  layout.addRow(label_, field_);
  finish(layout, this, window);
  return true;
}

// One class serves several actions: the key given at construction decides which record value is
// loaded here and stored on OK.
void ODConvertAndModifyNumberDialog::setValuesFromGlobals() {
  value = recordInteger(key_.c_str());
  field_->setText(QString::number(value));
}
void ODConvertAndModifyNumberDialog::setGlobalsFromValues() { setRecord(key_.c_str(), value); }

// Supplies only the key, the label and the limits 1 to 100; the object returned is the general
// number dialog, not one of this class.
std::unique_ptr<ODConvertAndModifyNumberDialog> ODConvertAndModifyMergeFilesDialog::convertAndModifyMergeFilesDialog() {
  return std::make_unique<ODConvertAndModifyNumberDialog>("ODConvertAndModifyMergeFilesDialog", "convertAndModifyMergeCount",
                                                          QObject::tr("Files merged into one:"), 1, 100);
}
std::unique_ptr<ODConvertAndModifyNumberDialog>
ODConvertAndModifyChangeTIFFOffsetDialog::convertAndModifyChangeTIFFOffsetDialog() {
  return std::make_unique<ODConvertAndModifyNumberDialog>("ODConvertAndModifyChangeTIFFOffsetDialog",
                                                          "convertAndModifyChangeTIFFOffset", QObject::tr("Offset:"), 0,
                                                          32000);
}

// ---- Creator ------------------------------------------------------------------------------------------

ODConvertAndModifyChangeCreatorDialog::ODConvertAndModifyChangeCreatorDialog()
    : ODActionOptionDialogBase(QStringLiteral("ODConvertAndModifyChangeCreatorDialog")) {
  window();
}
std::unique_ptr<ODConvertAndModifyChangeCreatorDialog>
ODConvertAndModifyChangeCreatorDialog::convertAndModifyChangeCreatorDialog() {
  return std::make_unique<ODConvertAndModifyChangeCreatorDialog>();
}

bool ODConvertAndModifyChangeCreatorDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(tr("Change Creator"));
  ODDialogLayout layout(window);
  field_ = new QLineEdit(window);
  field_->setObjectName("_creatorField");
  layout.addRow(tr("Creator:"), field_);
  // textEdited reports the user's typing but not setText, so loading the field does not come back
  // through the handler.
  connect(field_, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });
  finish(layout, this, window);
  return true;
}

// Passes the typed text through setCreator and shows what creator_ then holds, so the field and
// the value to be stored cannot drift apart.
void ODConvertAndModifyChangeCreatorDialog::controlTextDidChange() {
  // Read before setText, which moves the cursor to the end; without this, typing in the middle of
  // the text would throw the caret to the end after each key.
  const int caret = field_->cursorPosition();
  setCreator(field_->text().toStdString());
  const QString text = QString::fromStdString(creator_);
  const QSignalBlocker block(field_);
  field_->setText(text);
  // The caret is fitted to the new text, which may be shorter than the typed one. The max with 0
  // keeps a negative position from turning into a huge unsigned number.
  field_->setCursorPosition(int(limitedCaret(std::size_t(std::max(caret, 0)), std::size_t(text.size()))));
}

void ODConvertAndModifyChangeCreatorDialog::setValuesFromGlobals() {
  setCreator(getParamConvertAndModifyChangeCreator(record()->paramPtr()));
  field_->setText(QString::fromStdString(creator_));
}
void ODConvertAndModifyChangeCreatorDialog::setGlobalsFromValues() {
  setParamConvertAndModifyChangeCreator(record()->paramPtr(), creator_);
}

// ---- PICS -------------------------------------------------------------------------------------------------

ODConvertAndModifyPICSDialog::ODConvertAndModifyPICSDialog()
    : ODActionOptionDialogBase(QStringLiteral("ODConvertAndModifyPICSDialog")) {
  window();
}
std::unique_ptr<ODConvertAndModifyPICSDialog> ODConvertAndModifyPICSDialog::convertAndModifyPICSDialog() {
  return std::make_unique<ODConvertAndModifyPICSDialog>();
}
bool ODConvertAndModifyPICSDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(tr("PICS"));
  ODDialogLayout layout(window);
  box_ = layout.addCheckBox(tr("Make one PICS file of all source files"));
  connect(box_, &QCheckBox::toggled, this, [this](bool on) { options = on ? 1 : 0; });
  finish(layout, this, window);
  return true;
}
void ODConvertAndModifyPICSDialog::setValuesFromGlobals() {
  options = recordInteger("createPICSFileFromSource");
  // Any value but 0 ticks the box. If that changes the box, the handler sets options to 1, so a
  // record value of 2 loaded into an unticked box is written back as 1.
  box_->setChecked(options != 0);
}
void ODConvertAndModifyPICSDialog::setGlobalsFromValues() { setRecord("createPICSFileFromSource", options); }

// ---- Save settings as ------------------------------------------------------------------------------------

ODSimpleSaveSettingsAsDialog::ODSimpleSaveSettingsAsDialog()
    : ODWindowController(QStringLiteral("ODSimpleSaveSettingsAsDialog")) {
  window();
}
std::unique_ptr<ODSimpleSaveSettingsAsDialog> ODSimpleSaveSettingsAsDialog::simpleSaveSettingsAsDialog() {
  return std::make_unique<ODSimpleSaveSettingsAsDialog>();
}
bool ODSimpleSaveSettingsAsDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(tr("Save Settings As"));
  ODDialogLayout layout(window);
  field_ = new QLineEdit(window);
  layout.addRow(tr("Name:"), field_);
  refused_ = new QLabel(tr("A name may not hold \"/\" nor start with \".\"."), window);
  refused_->setObjectName("_refusedName");
  refused_->hide();
  layout.addRow(QString(), refused_);
  QDialogButtonBox* buttons = finish(layout, this, window);
  // The OK button is found by its role, not by its text or position, because the text may be
  // translated and the order depends on the platform.
  for (QAbstractButton* b : buttons->buttons())
    if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) ok_ = qobject_cast<QPushButton*>(b);
  // Needed here because setFileName returns early when the name is unchanged: an empty field would
  // otherwise never switch the button off.
  validateWithReason(ok_, false, typeSettingsName());
  connect(field_, &QLineEdit::textChanged, this, [this](const QString& t) {
    // An empty field counts as no name at all, which keeps OK off without showing the refusal.
    setFileName(t.isEmpty() ? std::nullopt : std::optional<QString>(t));
  });
  return true;
}
// "a.b" passes; "a/b" and ".a" are refused, and so is a missing name.
bool ODSimpleSaveSettingsAsDialog::enabledOKButton() const {
  return fileName_ && !fileName_->contains('/') && !fileName_->startsWith('.');
}

void ODSimpleSaveSettingsAsDialog::setFileName(std::optional<QString> name) {
  if (name == fileName_) return;
  fileName_ = std::move(name);
  validateWithReason(ok_, enabledOKButton(), typeSettingsName());
  // The explanation appears only for a name that was typed and refused, not for an empty field.
  if (refused_) refused_->setVisible(fileName_ && !enabledOKButton());
}

// ---- The dispatcher --------------------------------------------------------------------------------------

namespace {

// Created on first use, so a registration during static initialisation finds it ready, and
// deliberately not destroyed, so it outlasts other static objects at exit.
std::map<ODActionOptionDialog, ODConvertAndModifyOptionsDialogsHelper::Runner>& runners() {
  static auto* table = new std::map<ODActionOptionDialog, ODConvertAndModifyOptionsDialogsHelper::Runner>;
  return *table;
}

// The dialog is destroyed on return. That loses nothing, since an OK has already put the values in
// the record. A null dialog counts as not confirmed.
template <class Dialog>
bool runDialog(std::unique_ptr<Dialog> dialog, QWidget* host) {
  return dialog && dialog->runModalForHostWindow(host);
}

bool runMasterFilePanel() {
  const std::optional<ODOpenPanelAnswer> answer = interfaceServices().openPanel();
  // Exactly one file is needed; a cancelled panel or a choice of several stops the action.
  if (!answer || answer->paths.size() != 1) return false;
  FSRef ref{};
  Boolean isFolder = false;
  const std::string& path = answer->paths.front();
  // The record takes a file reference and not a path, so the file must exist for the conversion to
  // succeed. A folder is refused here too.
  if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, &isFolder) != noErr || isFolder) return false;
  ODUserDefaultsBridge* bridge = ODDialogState::recordDefaults();
  if (!bridge || !bridge->paramPtr()) return false;
  setParamConvertAndModifyRepairTIFFMaster(bridge->paramPtr(), &ref);
  return true;
}

bool runColorTablePanel(QWidget* host) {
  ODSavePanelRequest request;
  request.title = QObject::tr("Save Color Table").toStdString();
  request.suggestedName = QObject::tr("Color Table").toStdString();
  request.hostWindow = host;
  const std::optional<ODSavePanelAnswer> answer = interfaceServices().savePanel(request);
  // A cancelled panel or an empty path leaves the record's earlier file in place and stops the
  // action.
  if (!answer || answer->path.empty()) return false;
  ODUserDefaultsBridge* bridge = ODDialogState::recordDefaults();
  if (!bridge || !bridge->paramPtr()) return false;
  setParamConvertAndModifyCalculateSuperpaletteFile(bridge->paramPtr(), answer->path);
  return true;
}

// Called for two kinds only; whatever is not copyFlat gets the dialog for several PDFs.
bool runDigitsDialog(ODActionOptionDialog kind, QWidget* host) {
  const std::unique_ptr<ODConvertAndModifyDigitsDialog> dialog =
      kind == ODActionOptionDialog::copyFlat ? ODConvertAndModifyDigitsDialog::convertAndModifyCopyFlatDialog()
                                             : ODConvertAndModifyDigitsDialog::convertAndModifyCreateMultiplePDFDialog();
  return dialog->runModalForHostWindow(host);
}

}  // namespace

// A second registration for the same kind replaces the first. A runner takes effect only for kinds
// without a case of their own in runOptionDialogIfNeedForWindow.
void ODConvertAndModifyOptionsDialogsHelper::registerDialog(ODActionOptionDialog dialog, Runner runner) {
  runners()[dialog] = std::move(runner);
}

// The kinds listed here must match the cases of runOptionDialogIfNeedForWindow. A kind listed here
// without a case there and without a runner would reach an empty function at the end of that
// method, and calling it throws.
bool ODConvertAndModifyOptionsDialogsHelper::isActionAvailable(std::int32_t action, std::int32_t formatType) {
  using D = ODActionOptionDialog;
  switch (const D d = optionDialogForAction(action, formatType)) {
    case D::none: case D::pics: case D::concat: case D::split: case D::convertLineEndings: case D::removeMetadata:
    case D::mergeFiles: case D::masterFilePanel: case D::colorTablePanel: case D::changeCreator: case D::changeTIFFOffset:
      return true;
    case D::copyFlat: case D::createMultiplePDF: case D::multiscale: case D::multicopy: case D::losslessJPEGCropping:
    case D::rename:
    case D::catalogHTML: case D::catalogPicture: case D::multicrop: case D::multicollage:
      return true;
    default:
      // Other kinds become available once a runner is registered for them, so the answer can
      // change while the program runs.
      return runners().count(d) != 0;
  }
}

// True means the action may go on, either because it needs no options or because the user
// confirmed them; false means stop. The selected files matter only to the rename dialog and to
// registered runners.
bool ODConvertAndModifyOptionsDialogsHelper::runOptionDialogIfNeedForWindow(QWidget* window, std::int32_t action,
                                                                           const std::vector<std::string>& selectedFiles,
                                                                           std::int32_t formatType) {
  using D = ODActionOptionDialog;
  const D d = optionDialogForAction(action, formatType);
  switch (d) {
    case D::none: return true;
    case D::pics: return runDialog(ODConvertAndModifyPICSDialog::convertAndModifyPICSDialog(), window);
    case D::concat: return runDialog(ODConvertAndModifyConcatDialog::convertAndModifyConcatDialog(), window);
    case D::split: return runDialog(ODSplitDialog::splitDialog(), window);
    case D::convertLineEndings:
      return runDialog(ODConvertAndModifyConvertLineEndingsDialog::convertAndModifyConvertLineEndingsDialog(), window);
    case D::removeMetadata:
      return runDialog(ODConvertAndModifyRemoveMetadataDialog::convertAndModifyRemoveMetadataDialog(), window);
    case D::mergeFiles: return runDialog(ODConvertAndModifyMergeFilesDialog::convertAndModifyMergeFilesDialog(), window);
    case D::changeTIFFOffset:
      return runDialog(ODConvertAndModifyChangeTIFFOffsetDialog::convertAndModifyChangeTIFFOffsetDialog(), window);
    case D::changeCreator:
      return runDialog(ODConvertAndModifyChangeCreatorDialog::convertAndModifyChangeCreatorDialog(), window);
    case D::multiscale:
      return runDialog(ODConvertAndModifyMultiscaleDialog::convertAndModifyMultiscaleDialog(), window);
    case D::multicopy:
      return runDialog(ODConvertAndModifyMulticopyDialog::convertAndModifyMulticopyDialog(), window);
    case D::losslessJPEGCropping:
      return runDialog(ODConvertAndModifyLosslessJPEGCroppingDialog::convertAndModifyLosslessJPEGCroppingDialog(), window);
    case D::copyFlat: case D::createMultiplePDF: return runDigitsDialog(d, window);
    case D::catalogHTML:
      return runDialog(ODConvertAndModifyCatalogHTMLDialog::convertAndModifyCatalogHTMLDialog(), window);
    case D::catalogPicture:
      return runDialog(ODConvertAndModifyCatalogPictureDialog::convertAndModifyCatalogPictureDialog(), window);
    case D::masterFilePanel: return runMasterFilePanel();
    case D::colorTablePanel: return runColorTablePanel(window);
    case D::rename: return ODConvertAndModifyRenameDialog::runForFiles(window, selectedFiles);
    case D::multicrop:
      return runDialog(ODConvertAndModifyMulticropDialog::convertAndModifyMulticropDialog(), window);
    case D::multicollage:
      return runDialog(ODConvertAndModifyMulticollageDialog::convertAndModifyMulticollageDialog(), window);
    default: break;
  }
  // Tested before the table is indexed, because operator[] would add an empty runner for an
  // unknown kind, and isActionAvailable would then count it as present.
  if (!isActionAvailable(action, formatType)) {
    ODAlertRequest request;
    request.message = QObject::tr("The options of this action are not available yet.").toStdString();
    request.hostWindow = window;
    interfaceServices().alert(request);
    return false;
  }
  return runners()[d](window, selectedFiles);
}

}  // namespace od
