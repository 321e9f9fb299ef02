/*
 * Builds small option dialogs from lists of row descriptions. A row names its key, label, default
 * and the store its value comes from and goes to; ODValueDialog loads the form when constructed,
 * lays it out in buildWindow and saves it in performOk. Dialogs whose rows depend on one another
 * override rowChanged, which gets the key of the row last changed. Rows with an empty store are
 * filled and read by the dialog or its caller. Overrides of performOk settle their own values
 * first and call the base last, because the base saves the form.
 */
#include "Controllers/Dialogs/ODValueDialogs.h"

#include <QDialog>
#include <QFontDatabase>
#include <algorithm>
#include <cmath>
#include <limits>

#include "Controllers/Windows/ODDialogLayout.h"
#include "Backend/BrowserCommands/RatingsAndSidecars.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Controllers/Dialogs/ODCommandDialogStates.h"
#include "Controllers/Dialogs/ODDialogStateSupport.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"

namespace od {

ODValueDialog::ODValueDialog(const char* name, const char* title, std::vector<ODDialogField> rows)
    : ODSizeDialogBase(QString::fromLatin1(name)), title_(title), form_(std::move(rows)) {
  // Loading here rather than in buildWindow lets callers read and set values before a window
  // exists. Subclasses with dependent rows then call rowChanged in their own constructors, where
  // their override is already in force.
  form_.load();
}

void ODValueDialog::setNumber(const std::string& key, double value) {
  // Infinite and NaN values are dropped and the row keeps what it had.
  if (std::isfinite(value)) form_.setValue(key, value);
}

bool ODValueDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(QString::fromUtf8(title_));
  ODDialogLayout layout(window);
  // The form has no callback before this point, so earlier enabling of rows is up to the
  // subclasses. The call is virtual and reaches the subclass's rowChanged.
  form_.build(window, layout, [this] { rowChanged(form_.lastChangedKey()); });
  layout.addButtons(this);
  return true;
}

void ODValueDialog::performOk() {
  // Saved before the base acts on OK, so whatever follows finds the new values in their stores.
  form_.save();
  ODWindowController::performOk();
}

// ---- The dialogs --------------------------------------------------------------------------

namespace {
using F = ODDialogField;
// Values kept in the application's record, as opposed to the user defaults that standard()
// reaches; the same key string in the two names two different values.
ODFieldStore record(const char* key) { return ODFieldStore::recordProperty(key); }
ODFieldStore standard(const char* key, double registered = 0) { return ODFieldStore::userDefault(key, registered); }
// An empty store: nothing is remembered for the row, and its value has to be set by the dialog or
// its caller.
const ODFieldStore kCallerSets{};
}  // namespace

// The two rows are kept in different places: the colour in the record, the limit in the user
// defaults.
ODPictureColorColorizeDialog::ODPictureColorColorizeDialog()
    : ODValueDialog("ODPictureColorColorizeDialog", "Colorize",
                    {F::colourRow("colorizeRec", "Colour:", ODFieldStore::recordColour("colorizeRec")),
                     F::checkRow("ODColorizeLimitColorRange", "Limit the colour range", false,
                                 standard("ODColorizeLimitColorRange"))}) {}
std::unique_ptr<ODPictureColorColorizeDialog> ODPictureColorColorizeDialog::pictureColorColorizeDialog() {
  return std::make_unique<ODPictureColorColorizeDialog>();
}

ODRotateDialog::ODRotateDialog(std::int64_t bitsPerPixel)
    : ODValueDialog("ODRotateDialog", "Rotate",
                    {F::numberRow("rotationAngle", "Angle (º):", -360, 360, 0, 5, record("rotationAngle")),
                     F::choiceRow("rotationAlgorithm", "Method:", {"Drawing", "Pixel Mapping"}, 0,
                                  record("rotationAlgorithm")),
                     F::checkRow("rotationUseErrorCorrection", "Smooth", false, record("rotationUseErrorCorrection")),
                     F::checkRow("rotationShouldAddAlpha", "Add alpha channel", false,
                                 record("rotationShouldAddAlpha")),
                     F::checkRow("rotationUseAutoCrop", "Crop automatically (up to ±45º)", false,
                                 record("rotationUseAutoCrop")),
                     F::checkRow("rotationUseKeepProportions", "Keep proportions", false,
                                 record("rotationUseKeepProportions"))}),
      bitsPerPixel_(bitsPerPixel) {
  // Applies the stored method to the dependent rows at once; without this they would stay enabled
  // until the user changed the method.
  rowChanged("rotationAlgorithm");
}
void ODRotateDialog::rowChanged(const std::string& key) {
  // Only the method switches other rows, so changes to the angle or the check boxes end here.
  if (key != "rotationAlgorithm") return;
  editableForm().setRowEnabled("rotationUseErrorCorrection", isSmoothingEnabled());
  editableForm().setRowEnabled("rotationShouldAddAlpha", isAddAlphaEnabled());
}
std::unique_ptr<ODRotateDialog> ODRotateDialog::rotateDialogForDocumentData(
    ODImageDocumentDataBridge* documentData) {
  // Without a document the depth is passed as 0.
  return std::make_unique<ODRotateDialog>(documentData ? std::int64_t(documentData->bitsPerPixel()) : 0);
}

ODRotationLiveOptionsDialog::ODRotationLiveOptionsDialog()
    : ODValueDialog("ODRotationLiveOptionsDialog", "Live Rotation Options",
                    {F::checkRow("isLiveGridDisplay", "Show grid", true, record("isLiveGridDisplay")),
                     F::numberRow("liveGridDistance", "Grid distance:", 4, 200, 20, 0, record("liveGridDistance")),
                     F::colourRow("liveGridColor", "Grid colour:", ODFieldStore::recordColour("liveGridColor"))}) {}
std::unique_ptr<ODRotationLiveOptionsDialog> ODRotationLiveOptionsDialog::rotationLiveOptionsDialog() {
  return std::make_unique<ODRotationLiveOptionsDialog>();
}

ODGridOptionsDialog::ODGridOptionsDialog()
    : ODValueDialog("ODGridDialog", "Grid Options",
                    {F::checkRow("isGridDisplay", "Show grid", false, record("isGridDisplay")),
                     F::colourRow("gridColor", "Colour:", ODFieldStore::recordColour("gridColor")),
                     F::choiceRow("gridDisplayMode", "Drawn:", {"Normal", "Difference", "Luminosity"}, 0,
                                  record("gridDisplayMode")),
                     F::numberRow("gridDistanceX", "Horizontal distance:", 2, 256, 0, 0, record("gridDistanceX")),
                     F::numberRow("gridDistanceY", "Vertical distance:", 2, 256, 0, 0, record("gridDistanceY"))}) {}
std::unique_ptr<ODGridOptionsDialog> ODGridOptionsDialog::gridOptionsDialog() {
  return std::make_unique<ODGridOptionsDialog>();
}


// Row keys and record keys are the same strings here, so renaming one of them in only one place
// parts the row from its stored value.
ODTrimOptionDialog::ODTrimOptionDialog()
    : ODValueDialog("ODTrimOptionsDialog", "Trim Options",
                    {F::numberRow("trimTolerance", "Tolerance:", 0, 255, 0, 0, record("trimTolerance")),
                     F::checkRow("isTrimTop", "Top", false, record("isTrimTop")),
                     F::checkRow("isTrimBottom", "Bottom", false, record("isTrimBottom")),
                     F::checkRow("isTrimLeft", "Left", false, record("isTrimLeft")),
                     F::checkRow("isTrimRight", "Right", false, record("isTrimRight")),
                     F::checkRow("useTrimFirstColor", "Trim the first colour too", false, record("useTrimFirstColor")),
                     F::checkRow("useTrimSecondColor", "Trim the second colour too", false, record("useTrimSecondColor")),
                     F::colourRow("trimFirstColor", "First colour:", ODFieldStore::recordColour("trimFirstColor")),
                     F::colourRow("trimSecondColor", "Second colour:", ODFieldStore::recordColour("trimSecondColor")),
                     F::checkRow("isTrimAllTransparentParts", "Trim all transparent parts", false,
                                 record("isTrimAllTransparentParts"))}) {}
std::unique_ptr<ODTrimOptionDialog> ODTrimOptionDialog::trimOptionDialog() {
  return std::make_unique<ODTrimOptionDialog>();
}

// The offsets have empty stores, so a new dialog starts at 0 and the last expansion is not
// repeated by accident.
ODExpandContractSelectionDialog::ODExpandContractSelectionDialog()
    : ODValueDialog("ODExpandContractSelectionDialog", "Expand or Contract Selection",
                    {F::numberRow("xOffset", "Horizontal (pixels):", -100, 100, 0, 0, {}),
                     F::numberRow("yOffset", "Vertical (pixels):", -100, 100, 0, 0, {})}) {}
std::unique_ptr<ODExpandContractSelectionDialog> ODExpandContractSelectionDialog::expandContractSelectionDialog() {
  return std::make_unique<ODExpandContractSelectionDialog>();
}


// The 50 goes to the row and to its store alike; change both together, or the size shown would
// depend on which of them supplies it.
ODCreateFullSlicedImageDialog::ODCreateFullSlicedImageDialog()
    : ODValueDialog("ODCreateFullSlicedImageDialog", "Cover with Slices",
                    {F::numberRow("width", "Slice width:", 5, 32000, 50, 0, standard("ODSaveOptionWidthOfSlice", 50)),
                     F::numberRow("height", "Slice height:", 5, 32000, 50, 0,
                                  standard("ODSaveOptionHeightOfSlice", 50))}) {}
std::unique_ptr<ODCreateFullSlicedImageDialog> ODCreateFullSlicedImageDialog::createFullSlicedImageDialog() {
  return std::make_unique<ODCreateFullSlicedImageDialog>();
}

namespace {

// The raw value is returned so that a caller can tell a key never stored from one stored as 0.
PropertyValue standardObject(const char* key) { return UserDefaults::standardUserDefaults().objectForKey(key); }

std::optional<std::string> standardText(const char* key) {
  const PropertyValue v = standardObject(key);
  // A stored value that is not a string counts as none.
  if (const std::string* s = v.asString()) return *s;
  return std::nullopt;
}

std::vector<QString> qtTitles(const std::vector<std::string>& names) {
  std::vector<QString> titles;
  titles.reserve(names.size());
  for (const std::string& n : names) titles.push_back(QString::fromStdString(n));
  return titles;
}

std::vector<std::string> mailBatches() {
  // The entry for no batch comes first, so index 0 means none and the files count from 1: with
  // files A and B, B is index 2.
  std::vector<std::string> list{localizedText(std::string_view("No Batch"))};
  for (std::string& name : listBatchFileNames()) list.push_back(std::move(name));
  return list;
}

std::vector<std::string> fontFamilies() {
  std::vector<std::string> families;
  // The order of this list is the order of the font menu, and a menu choice is an index into it.
  for (const QString& f : QFontDatabase::families()) families.push_back(f.toStdString());
  return families;
}

// The fallback family wherever a stored font is missing from the system.
std::string userFontFamily() { return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toStdString(); }

// The program choice: the numbers of programs this system lacks show as the desktop's
// mail program and stay stored while the user keeps it.
ODFieldStore mailApplicationStore() {
  ODFieldStore store;
  store.read = []() -> std::optional<double> {
    const PropertyValue v = standardObject("browser email software");
    // The null test is needed because only a key never stored should mean the desktop's program; a
    // stored number goes on to the rules as it is.
    const std::int64_t stored = v.isNull() ? ODSendMailRules::kDesktopMailProgram
                                           : UserDefaults::standardUserDefaults().integerForKey("browser email software");
    return double(ODSendMailRules::shownMailApplication(stored));
  };
  store.write = [](double v) {
    // The stored number is read again when saving, not kept from loading, so the rules see the
    // value as it stands when it is about to be replaced.
    const std::int64_t stored = UserDefaults::standardUserDefaults().integerForKey("browser email software");
    UserDefaults::standardUserDefaults().setInteger(ODSendMailRules::storedMailApplication(std::int64_t(v), stored),
                                                    "browser email software");
  };
  return store;
}

// A choice among names stored as the chosen name.
ODFieldStore namedChoiceStore(std::function<double()> read, std::function<void(double)> write) {
  ODFieldStore store;
  // The reader returns a plain number, so the optional is never empty; a reader passed in has to
  // do its own falling back.
  store.read = [read]() -> std::optional<double> { return read(); };
  store.write = std::move(write);
  return store;
}

// A font menu over the families, stored as the chosen family's name; a stored family the
// system lacks (or none) shows the user font's family.
ODDialogField fontFamilyRow(const char* rowKey, const char* label, const char* defaultsKey,
                            const std::vector<std::string>& families) {
  // Both lambdas copy the families, since the store outlives the caller's list. The defaults key
  // is copied only as a pointer, so it must be a string that stays alive, such as a literal.
  return F::choiceRow(rowKey, label, qtTitles(families), 0,
                      namedChoiceStore(
                          [families, defaultsKey] {
                            const std::string family =
                                ODSendMailRules::fontFamily(standardText(defaultsKey), families, userFontFamily());
                            const auto at = std::find(families.begin(), families.end(), family);
                            // A family still not in the list shows the first entry rather than an
                            // index past the end.
                            return at == families.end() ? 0.0 : double(at - families.begin());
                          },
                          [families, defaultsKey](double v) {
                            // An index outside the list writes nothing and the stored name stays:
                            // with three families 0 to 2 are stored, 3 is ignored. An empty list
                            // therefore never overwrites the name.
                            if (v >= 0 && std::size_t(v) < families.size())
                              UserDefaults::standardUserDefaults().setObject(PropertyValue(families[std::size_t(v)]),
                                                                             defaultsKey);
                          }));
}

}  // namespace

// Both lists are fetched once and handed on, so the menus and the lists kept for reading the
// choice have the same order.
ODSendMailDialog::ODSendMailDialog() : ODSendMailDialog(mailBatches(), fontFamilies()) {}

// The rows copy the lists before the members take them over by move; this holds because a base
// class is initialised before members. Where a choice row ends in a list of numbers, these are the
// values of its titles in order: 1600 x 1200 is 6 and Full Size is 5. Moving a title means moving
// its number too.
ODSendMailDialog::ODSendMailDialog(std::vector<std::string> batches, std::vector<std::string> families)
    : ODValueDialog(
          "ODSendMailDialog", "Send by E-mail",
          {F::textRow("messageRecipient", "To:", ODFieldStore::userDefaultText("ODMailRecipient")),
           F::textRow("messageSubject", "Subject:", ODFieldStore::userDefaultText("ODMailSubject")),
           F::textRow("messageText", "Message:", ODFieldStore::userDefaultText("ODMailContent")),
           // The desktop's mail program (xdg-email), or none: the pictures stay in a folder
           // on the desktop.
           F::choiceRow("mailApplication", "Send with:", {"The Desktop's Mail Program", "None (Keep on the Desktop)"}, 1,
                        mailApplicationStore(), {1, 12}),
           F::choiceRow("attachmentImageSize", "Largest size:",
                        {"320 x 240", "640 x 480", "800 x 600", "1280 x 960", "1600 x 1200", "Full Size"}, 4,
                        standard("browser email size", 4), {1, 2, 3, 4, 6, 5}),
           F::numberRow("attachmentImageQuality", "JPEG quality:", 40, 99, 90, 0, standard("browser email quality", 90)),
           F::checkRow("isDeleteAllMetadata", "Remove all metadata", false,
                       standard("browser email delete all metadata")),
           F::checkRow("isAddName", "Print the file name under the picture", false, standard("browser email add name")),
           fontFamilyRow("filenameFont", "Font of the name:", "ODMailFontFamilyName", families),
           F::numberRow("filenameFontSize", "Size of the name:", 9, 288, 12, 0, standard("browser email font size", 12)),
           F::checkRow("isMarkImages", "Mark the pictures with red diagonals", false,
                       standard("browser email mark images")),
           F::checkRow("isAlwaysOnDesktop", "Always keep the pictures in a desktop folder", false,
                       standard("browser email temp to desktop")),
           F::choiceRow("selectedBatch", "Batch:", qtTitles(batches), 0,
                        namedChoiceStore(
                            [batches] {
                              // The batch is stored by name and looked up again on loading, so
                              // added or removed batch files do not shift the choice to another
                              // one.
                              return double(ODSendMailRules::batchIndex(standardText("ODEMailBatch").value_or(""), batches));
                            },
                            [batches](double v) {
                              // The captured list is the one the menu was made from, so the index
                              // turns back into the name the user saw.
                              UserDefaults::standardUserDefaults().setObject(
                                  PropertyValue(ODSendMailRules::storedBatch(int(v), batches)), "ODEMailBatch");
                            }))}),
      batches_(std::move(batches)),
      families_(std::move(families)) {
  // With no families the list gets the user font, so index 0 still names a font.
  if (families_.empty()) families_.push_back(userFontFamily());
}

std::string ODSendMailDialog::filenameFont() const {
  // Negative values are raised to 0 before the cast, as turning a negative double into an unsigned
  // integer is undefined. A NaN becomes 0 too, because std::max returns its first argument then.
  const auto i = std::size_t(std::max(0.0, number("filenameFont")));
  return i < families_.size() ? families_[i] : userFontFamily();
}

std::string ODSendMailDialog::selectedBatch() const {
  // The same rule as the row's store uses, so the name given to the caller is the one that is
  // saved.
  return ODSendMailRules::storedBatch(int(number("selectedBatch")), batches_);
}

std::unique_ptr<ODSendMailDialog> ODSendMailDialog::sendMailDialog() { return std::make_unique<ODSendMailDialog>(); }

// Corner and stamp have no numbers of their own: their value is the position in the list, so
// Bottom Left is 1. Reordering the titles would change the meaning of stored settings.
ODInsertDateTimeOptionsDialog::ODInsertDateTimeOptionsDialog()
    : ODValueDialog(
          "ODInsertDateTimeOptionsDialog", "Date Stamp Options",
          {fontFamilyRow("fontName", "Font:", "ODInsertDateTimeFontName", fontFamilies()),
           F::numberRow("size", "Size (points):", 0, 255, 12, 0, standard("edit insert size", 12)),
           F::choiceRow("position", "Corner:", {"Top Left", "Bottom Left", "Top Right", "Bottom Right"}, 1,
                        standard("edit insert position", 1)),
           F::numberRow("offsetX", "Horizontal offset:", 0, 32000, 20, 0, standard("edit insert xoffset", 20)),
           F::numberRow("offsetY", "Vertical offset:", 0, 32000, 20, 0, standard("edit insert yoffset", 20)),
           F::choiceRow("kind", "Stamp:", {"Date", "Date and Time"}, 0, standard("edit insert kind", 0))}) {}
std::unique_ptr<ODInsertDateTimeOptionsDialog> ODInsertDateTimeOptionsDialog::insertDateTimeOptionsDialog() {
  return std::make_unique<ODInsertDateTimeOptionsDialog>();
}

// The name has no store, so it does not carry over from one renaming to the next; the caller sets
// it and reads it.
ODRenameDialog::ODRenameDialog()
    : ODValueDialog("ODRenameDialog", "Rename", {F::textRow("filename", "New name:", {})}) {}
std::unique_ptr<ODRenameDialog> ODRenameDialog::renameDialog() { return std::make_unique<ODRenameDialog>(); }

// The range is plain text as typed and is not remembered; this class does no parsing of it.
ODExportPDFPageRange::ODExportPDFPageRange()
    : ODValueDialog("ODExportPDFPageRange", "Export Page Range", {F::textRow("pageRange", "Pages:", {})}) {}
std::unique_ptr<ODExportPDFPageRange> ODExportPDFPageRange::exportPDFPageRangeDialog() {
  return std::make_unique<ODExportPDFPageRange>();
}

// The alignment numbers skip 1 and 2: None is 0, top is 3 and absbottom is 11. The value read is
// this number, not the position in the menu.
ODCopyAsHTMLOptionsDialog::ODCopyAsHTMLOptionsDialog()
    : ODValueDialog("ODCopyAsHTMLOptionsDialog", "Copy as HTML Options",
                    {F::textRow("ODHTMLCopyPathStr", "Path before the file name:", ODFieldStore::userDefaultText("ODHTMLCopyPathStr")),
                     F::choiceRow("htmlCopyALIGN", "Align:",
                                  {"None", "top", "middle", "bottom", "left", "right", "absmiddle", "texttop",
                                   "baseline", "absbottom"},
                                  0, record("htmlCopyALIGN"), {0, 3, 4, 5, 6, 7, 8, 9, 10, 11}),
                     F::checkRow("htmlCopyBorderAktiv", "Border", false, record("htmlCopyBorderAktiv")),
                     F::numberRow("htmlCopyBorderValue", "Border width:", 0, 32767, 0, 0, record("htmlCopyBorderValue")),
                     F::numberRow("htmlCopyHSpace", "Horizontal space:", 0, 32767, 0, 0, record("htmlCopyHSpace")),
                     F::numberRow("htmlCopyVSpace", "Vertical space:", 0, 32767, 0, 0, record("htmlCopyVSpace"))}) {
  // Sets the width row from the stored border switch before the user touches anything.
  rowChanged("htmlCopyBorderAktiv");
}
void ODCopyAsHTMLOptionsDialog::rowChanged(const std::string& key) {
  // The border's width matters only with a border.
  if (key == "htmlCopyBorderAktiv") editableForm().setRowEnabled("htmlCopyBorderValue", enableBorderValue());
}
std::unique_ptr<ODCopyAsHTMLOptionsDialog> ODCopyAsHTMLOptionsDialog::HTMLOptionsForCopingDialog() {
  return std::make_unique<ODCopyAsHTMLOptionsDialog>();
}

ODAddBorderDialog::ODAddBorderDialog()
    : ODValueDialog("ODAddBorderDialog", "Add Border",
                    {F::numberRow("borderSize", "Size (pixels):", 1, 100, 0, 0, record("borderSize")),
                     F::choiceRow("borderKind", "Kind:",
                                  {"On the picture", "Around the picture", "Half around the picture"}, 0,
                                  record("borderKind"))}) {}
std::unique_ptr<ODAddBorderDialog> ODAddBorderDialog::addBorderDialog() { return std::make_unique<ODAddBorderDialog>(); }

// Both position rows begin with the range 0 to 0, and stay there until setImageWidth and
// setImageHeight give the largest offsets. The positions have no store because one of two stored
// pairs applies, chosen by the check box; loadPosition and performOk handle that.
ODPastePICTAtPositionDialog::ODPastePICTAtPositionDialog()
    : ODValueDialog("ODPastePICTAtPositionDialog", "Paste at Position",
                    {F::checkRow("copyOffset", "At the position of the copied area", false, record("suggestCopyPos")),
                     F::numberRow("xPosition", "Horizontal position:", 0, 0, 0, 0, kCallerSets),
                     F::numberRow("yPosition", "Vertical position:", 0, 0, 0, 0, kCallerSets)}) {
  loadPosition();
}
std::unique_ptr<ODPastePICTAtPositionDialog> ODPastePICTAtPositionDialog::pastePICTAtPositionDialog() {
  return std::make_unique<ODPastePICTAtPositionDialog>();
}
void ODPastePICTAtPositionDialog::setImageWidth(std::int64_t largestOffset) {
  // A negative largest offset becomes 0, so -20 leaves 0 as the only position.
  setRange("xPosition", 0, double(std::max<std::int64_t>(0, largestOffset)));
  // Loaded again because the earlier load met the old range, at first 0 to 0. Both positions are
  // refilled from the record, so call this before the user edits them.
  loadPosition();
}
void ODPastePICTAtPositionDialog::setImageHeight(std::int64_t largestOffset) {
  setRange("yPosition", 0, double(std::max<std::int64_t>(0, largestOffset)));
  loadPosition();
}
void ODPastePICTAtPositionDialog::loadPosition() {
  // The check box picks the pair to read: the copied area's position or the one last used for
  // pasting.
  const bool copy = copyOffset();
  setNumber("xPosition", double(ODDialogState::recordInteger(copy ? "pasteXOrgPosition" : "pasteXPosition")));
  setNumber("yPosition", double(ODDialogState::recordInteger(copy ? "pasteYOrgPosition" : "pasteYPosition")));
}
void ODPastePICTAtPositionDialog::setCopyOffset(bool on) {
  setNumber("copyOffset", on ? 1 : 0);
  // Called directly, so the positions follow whether or not setNumber reports the change to
  // rowChanged.
  loadPosition();
}
void ODPastePICTAtPositionDialog::rowChanged(const std::string& key) {
  // Ticking or clearing the box replaces both positions by the other stored pair.
  if (key == "copyOffset") loadPosition();
}
void ODPastePICTAtPositionDialog::performOk() {
  const bool copy = copyOffset();
  ODDialogState::setRecordValue("suggestCopyPos", PropertyValue(std::int64_t(copy ? 1 : 0)));
  // Only the pair now in use is written; the other keeps its values for when the box is switched
  // again.
  ODDialogState::setRecordValue(copy ? "pasteXOrgPosition" : "pasteXPosition", PropertyValue(xPosition()));
  ODDialogState::setRecordValue(copy ? "pasteYOrgPosition" : "pasteYPosition", PropertyValue(yPosition()));
  ODValueDialog::performOk();
}

namespace {

// An unskew size: the stored value, or the fallback when it is below 1.
ODFieldStore unskewSizeStore(const char* key, std::int64_t fallback) {
  // Begins as an ordinary record store and replaces only the reading, so saving still goes to the
  // record. With a fallback of 400 a stored 0 reads as 400, while 250 stays 250.
  ODFieldStore store = record(key);
  store.read = [key, fallback]() -> std::optional<double> {
    return double(unskewSize(ODDialogState::recordInteger(key), fallback));
  };
  return store;
}

}  // namespace

ODUnskewDialog::ODUnskewDialog()
    : ODValueDialog("ODUnskewDialog", "Unskew",
                    {F::choiceRow("unskewKind", "Size of the result:", {"As Marked", "As Given Below"}, 0,
                                  record("unskewKind")),
                     F::numberRow("unskewWidth", "Width (pixels):", 10, 32000, 400, 0, unskewSizeStore("unskewWidth", 400)),
                     F::numberRow("unskewHeight", "Height (pixels):", 10, 32000, 600, 0,
                                  unskewSizeStore("unskewHeight", 600)),
                     F::checkRow("unskewShouldApplyForCompleteImage", "Straighten the whole picture", false,
                                 record("unskewShouldApplyForCompleteImage"))}) {}

void ODUnskewDialog::setKind(std::int64_t kind) {
  // setNumber fills only the row; the explicit rowChanged brings the size fields and their
  // enabling into line with the new kind.
  setNumber("unskewKind", double(kind));
  rowChanged("unskewKind");
}

void ODUnskewDialog::setMarkedSize(std::optional<std::pair<std::int64_t, std::int64_t>> size) {
  // Passing no size while a marked one is shown puts the given size back into the fields.
  marked_ = size;
  showSizeOfKind();
}

void ODUnskewDialog::prepareToShow() {
  ODValueDialog::prepareToShow();
  // The constructor does not call rowChanged, so this is where the fields first follow the stored
  // kind if nobody called setKind.
  rowChanged("unskewKind");
}

void ODUnskewDialog::performOk() {
  // The marked size was only shown: the given one is what stays stored.
  if (given_) {
    // These lines must come before the base saves, or the marked size would overwrite the stored
    // one. With the second kind given_ is empty and the typed size is saved as it stands.
    setNumber("unskewWidth", given_->first);
    setNumber("unskewHeight", given_->second);
    given_.reset();
  }
  ODValueDialog::performOk();
}

void ODUnskewDialog::showSizeOfKind() {
  // given_ also serves as the sign that the fields now show the marked size. With 400 x 600 stored
  // and 600 x 400 marked, the first kind shows 600 and 400 and keeps the stored pair in given_;
  // the second kind puts 400 and 600 back and empties it.
  const bool asMarked = kind() == 0 && marked_;
  // Without the test of given_, a second call would keep the marked size as the given one and lose
  // the latter.
  if (asMarked && !given_) {
    // Read before the next two lines overwrite the fields.
    given_ = std::pair<double, double>{number("unskewWidth"), number("unskewHeight")};
    setNumber("unskewWidth", double(marked_->first));
    setNumber("unskewHeight", double(marked_->second));
  } else if (!asMarked && given_) {
    setNumber("unskewWidth", given_->first);
    setNumber("unskewHeight", given_->second);
    given_.reset();
  }
}

void ODUnskewDialog::rowChanged(const std::string& key) {
  // Width and height changes, including those showSizeOfKind makes itself, end here.
  if (key != "unskewKind") return;
  // A 600 x 400 marking showed "400" and "600", the stored size of the other kind.
  showSizeOfKind();
  editableForm().setRowEnabled("unskewWidth", enabledWidth());
  editableForm().setRowEnabled("unskewHeight", enabledWidth());
}

ODDefineUnitDialog::ODDefineUnitDialog(std::shared_ptr<ODImageDocumentDataBridge> data, std::int64_t pixelLength)
    : ODValueDialog("ODDefineUnitDialog", "Define Unit",
                    {F::numberRow("userLength", "Length:", 0, double(std::numeric_limits<float>::max()), 0, 2,
                                  kCallerSets),
                     F::checkRow("ODCaliperRulerUseAsDefault", "Use as default", false,
                                 standard("ODCaliperRulerUseAsDefault"))}),
      data_(data),
      pixelLength_(pixelLength) {
  // The length offered is what the current scale gives for the measured pixels: a scale of 0.5 and
  // 40 pixels show 20. Without a document the length stays at 0.
  if (data) {
    unit_ = data->caliperRuleUnit();
    setNumber("userLength", data->caliperRuleUserUnitScale() * double(pixelLength));
  }
}

std::string ODDefineUnitDialog::pixelLengthString() const {
  std::string format = localizedText(std::string_view("%d pixel"));
  // Replaced by hand rather than with a printf call, so a translation lacking the mark is shown
  // unchanged instead of being misread. For 12 the untranslated text becomes "12 pixel".
  const std::size_t at = format.find("%d");
  if (at != std::string::npos) format.replace(at, 2, std::to_string(pixelLength_));
  return format;
}

void ODDefineUnitDialog::performOk() {
  // Turns the length back into a scale, the reverse of the constructor's step, once for both the
  // document and the defaults.
  const double scale = caliperScale(userLength(), pixelLength_);
  if (auto data = data_.lock()) {
    data->setCaliperRuleUnit(std::int32_t(unit_));
    data->setCaliperRuleUserUnitScale(scale);
  }
  // Written even when the document has gone in the meantime.
  UserDefaults::standardUserDefaults().setInteger(unit_, "ODCaliperRulerUnit");
  UserDefaults::standardUserDefaults().setDouble(scale, "ODCaliperRulerFactor");
  ODValueDialog::performOk();
}

namespace {
constexpr const char* kCompareFactorKey = "ODPictureCompareFactor";
// Serves both as the row's lower limit and as the floor for a stored factor in prepareToShow.
constexpr double kLeastCompareFactor = 0.1;

// One title per candidate in the same order, so a row's index is also the index into candidates_.
std::vector<QString> compareTitles(const std::vector<ODEditComparePicturesDialog::Candidate>& candidates) {
  std::vector<QString> titles;
  titles.reserve(candidates.size());
  for (const auto& c : candidates) titles.push_back(QString::fromStdString(ODEditComparePicturesDialog::itemTitle(c)));
  return titles;
}
}  // namespace

// The second menu starts on the second picture if there is one, so a comparison begins with two
// different pictures; with one candidate both start at 0. The titles are made before the
// candidates are moved into the member.
ODEditComparePicturesDialog::ODEditComparePicturesDialog(std::vector<Candidate> candidates)
    : ODValueDialog("ODEditComparePicturesDialog", "Compare Pictures",
                    {F::choiceRow("compareFile", "Compare:", compareTitles(candidates), 0, kCallerSets),
                     F::choiceRow("withFile", "With:", compareTitles(candidates), candidates.size() > 1 ? 1 : 0,
                                  kCallerSets),
                     F::numberRow("intensityDiff", "Intensity factor:", kLeastCompareFactor, 10, 1.0, 2,
                                  standard(kCompareFactorKey, 1.0))}),
      candidates_(std::move(candidates)) {}

std::string ODEditComparePicturesDialog::itemTitle(const Candidate& candidate) {
  std::string info = candidate.data ? candidate.data->fileInfoForComparePicturesAddFilename(false) : std::string();
  // The blank is added only with information to follow, so a candidate without data shows its bare
  // name.
  return info.empty() ? candidate.name : candidate.name + " " + info;
}

std::shared_ptr<ODImageDocumentDataBridge> ODEditComparePicturesDialog::chosen(const std::string& key) const {
  const double index = number(key);
  // Written as a negation so that NaN is refused too; the range is checked before the cast to an
  // unsigned index. The result may also be null for a valid index, as a candidate need not have
  // data.
  if (!(index >= 0) || index >= double(candidates_.size())) return nullptr;
  return candidates_[std::size_t(index)].data;
}

void ODEditComparePicturesDialog::prepareToShow() {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  // The negated comparison catches NaN as well as small values. The form was loaded at
  // construction, so a stored 0.05 has to be raised to 0.1 in the defaults and in the form alike.
  if (!(defaults.doubleForKey(kCompareFactorKey) >= kLeastCompareFactor)) {
    defaults.setDouble(kLeastCompareFactor, kCompareFactorKey);
    setIntensityDiff(kLeastCompareFactor);
  }
  ODValueDialog::prepareToShow();
}

// OK needs no such override, since there the row's store saves the factor with the form.
void ODEditComparePicturesDialog::performCancel() {
  // The factor typed is kept even when the comparison is not made.
  UserDefaults::standardUserDefaults().setDouble(intensityDiff(), kCompareFactorKey);
  ODValueDialog::performCancel();
}

}  // namespace od
