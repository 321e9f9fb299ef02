/*
 * Shows and edits an image's IPTC record, and saves it to or loads it from template files.
 * ODFileInfoState copies the record into its own values, keeps a second copy of what was shown,
 * and writes back only what differs between the two. Widgets send the user's edits to the state,
 * and refreshFields() copies the state back into the widgets. The kFields table ties a field's
 * index to its name and its record accessors, so its order must agree with the constants used as
 * indexes. OK and saving to a file both put the edits into the record first, whereas opening a
 * file replaces the record and reloads the values.
 */
#include "Metadata/Dialogs/ODEditFileInfoDialog.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "Backend/Formats/Metadata/IPTCReader.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/Windows/ODDialogLayout.h"
#include "Metadata/GPS/ODGPSBridge.h"
#include "Extensions/Foundation/ODUnavailableAction.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {

namespace {

QString infoText(const char* text) { return QString::fromStdString(getLocalizedString(text)); }

using Bridge = ODImageDocumentDataBridge;
using Getter = std::optional<std::string> (*)(Bridge&);
using Setter = void (*)(Bridge&, const std::string&);

// One row of the field table. The accessors are plain function pointers, so the lambdas in the
// table must not capture anything. The name also serves as the object name of the field's line
// edit.
struct FieldAccess {
  const char* name;
  Getter get;
  Setter set;
};

// The text fields with their record accessors, in the table's order.
const FieldAccess kFields[ODFileInfoState::kFieldCount] = {
    {"caption", [](Bridge& b) { return b.getIPTCPtrCaptionUTF8(); },
     [](Bridge& b, const std::string& t) { b.setIPTCPtrCaptionUTF8(t); }},
    {"captionWriter", [](Bridge& b) { return b.getIPTCPtrCaptionWriterUTF8(); },
     [](Bridge& b, const std::string& t) { b.setIPTCPtrCaptionWriterUTF8(t); }},
    {"headline", [](Bridge& b) { return b.getIPTCPtrHeadlineUTF8(); },
     [](Bridge& b, const std::string& t) { b.setIPTCPtrHeadlineUTF8(t); }},
    {"title", [](Bridge& b) { return b.getIPTCPtrObjectNameUTF8(); },
     [](Bridge& b, const std::string& t) { b.setIPTCPtrObjectNameUTF8(t); }},
    {"event", [](Bridge& b) { return b.getIPTCPtrEventUTF8(); },
     [](Bridge& b, const std::string& t) { b.setIPTCPtrEventUTF8(t); }},
    {"keywords", [](Bridge& b) { return b.getIPTCPtrKeywords(); },
     [](Bridge& b, const std::string& t) { b.setIPTCPtrKeywords(t); }},
    {"people", [](Bridge& b) { return b.getIPTCPtrPeople(); },
     [](Bridge& b, const std::string& t) { b.setIPTCPtrPeople(t); }},
    {"category", [](Bridge& b) { return b.getIPTCPtrCategory(); },
     [](Bridge& b, const std::string& t) { b.setIPTCPtrCategory(t); }},
    {"supplementalCategories", [](Bridge& b) { return b.getIPTCPtrSubCategory(); },
     [](Bridge& b, const std::string& t) { b.setIPTCPtrSubCategory(t); }},
    {"byline", [](Bridge& b) { return b.getIPTCPtrByLine(); },
     [](Bridge& b, const std::string& t) { b.setIPTCPtrByLine(t); }},
    {"bylineTitle", [](Bridge& b) { return b.getIPTCPtrByLineTitle(); },
     [](Bridge& b, const std::string& t) { b.setIPTCPtrByLineTitle(t); }},
    {"credit", [](Bridge& b) { return b.getIPTCPtrCredit(); },
     [](Bridge& b, const std::string& t) { b.setIPTCPtrCredit(t); }},
    {"source", [](Bridge& b) { return b.getIPTCPtrSource(); },
     [](Bridge& b, const std::string& t) { b.setIPTCPtrSource(t); }},
    {"status", [](Bridge& b) { return b.getIPTCPtrStatus(); },
     [](Bridge& b, const std::string& t) { b.setIPTCPtrStatus(t); }},
    {"specialInstr", [](Bridge& b) { return b.getIPTCPtrSpecialInstructions(); },
     [](Bridge& b, const std::string& t) { b.setIPTCPtrSpecialInstructions(t); }},
    {"dateCreated", [](Bridge& b) { return b.getIPTCPtrDateCreated(); },
     [](Bridge& b, const std::string& t) { b.setIPTCPtrDateCreated(t); }},
    {"city", [](Bridge& b) { return b.getIPTCPtrCity(); },
     [](Bridge& b, const std::string& t) { b.setIPTCPtrCity(t); }},
    {"provinceState", [](Bridge& b) { return b.getIPTCPtrState(); },
     [](Bridge& b, const std::string& t) { b.setIPTCPtrState(t); }},
    {"country", [](Bridge& b) { return b.getIPTCPtrCountry(); },
     [](Bridge& b, const std::string& t) { b.setIPTCPtrCountry(t); }},
    {"reference", [](Bridge& b) { return b.getIPTCPtrReference(); },
     [](Bridge& b, const std::string& t) { b.setIPTCPtrReference(t); }},
    {"location", [](Bridge& b) { return b.getIPTCPtrLocation(); },
     [](Bridge& b, const std::string& t) { b.setIPTCPtrLocation(t); }},
    {"copyright", [](Bridge& b) { return b.getIPTCPtrCopyright(); },
     [](Bridge& b, const std::string& t) { b.setIPTCPtrCopyright(t); }},
    {"url", [](Bridge& b) { return b.getIPTCPtrURL(); }, [](Bridge& b, const std::string& t) { b.setIPTCPtrURL(t); }},
    {"rightsUsageTerms", [](Bridge& b) { return b.getIPTCPtrRightsUsageTerms(); },
     [](Bridge& b, const std::string& t) { b.setIPTCPtrRightsUsageTerms(t); }},
    {"contactCity", [](Bridge& b) { return b.getIPTCPtrContactCity(); },
     [](Bridge& b, const std::string& t) { b.setIPTCPtrContactCity(t); }},
    {"contactCountry", [](Bridge& b) { return b.getIPTCPtrContactCountry(); },
     [](Bridge& b, const std::string& t) { b.setIPTCPtrContactCountry(t); }},
    {"contactExtendedAddress", [](Bridge& b) { return b.getIPTCPtrContactExtendedAddress(); },
     [](Bridge& b, const std::string& t) { b.setIPTCPtrContactExtendedAddress(t); }},
    {"contactPostalCode", [](Bridge& b) { return b.getIPTCPtrContactPostalCode(); },
     [](Bridge& b, const std::string& t) { b.setIPTCPtrContactPostalCode(t); }},
    {"contactRegion", [](Bridge& b) { return b.getIPTCPtrContactRegion(); },
     [](Bridge& b, const std::string& t) { b.setIPTCPtrContactRegion(t); }},
    {"contactEMail", [](Bridge& b) { return b.getIPTCPtrContactEMail(); },
     [](Bridge& b, const std::string& t) { b.setIPTCPtrContactEMail(t); }},
    {"contactPhone", [](Bridge& b) { return b.getIPTCPtrContactPhone(); },
     [](Bridge& b, const std::string& t) { b.setIPTCPtrContactPhone(t); }},
    {"contactURL", [](Bridge& b) { return b.getIPTCPtrContactURL(); },
     [](Bridge& b, const std::string& t) { b.setIPTCPtrContactURL(t); }},
};

// The standard defaults as the core reads them (the IPTC lists split by the same key).
ODUserDefaultsStore* standardDefaults() { return ODBContextManager::sharedInstance()->stdUserDefaults(); }

// Asked anew for each count and title, so a changed preference is picked up without restarting.
// Without defaults only the semicolon separates.
bool allowSpaceForList() {
  ODUserDefaultsStore* defaults = standardDefaults();
  return defaults && defaults->boolForKey("ODAllowSpaceForIPTCList");
}

// The size test comes first so that the start position cannot fall before the beginning of the
// text. The casts are needed because tolower() is undefined for negative char values, which bytes
// of UTF-8 text can have. "TRIP.XMP" ends with ".xmp" here.
bool endsWithIgnoringCase(const std::string& text, const std::string& end) {
  return text.size() >= end.size() &&
         std::equal(end.begin(), end.end(), text.end() - std::ptrdiff_t(end.size()), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

// An index outside the table gives an empty name instead of reading past its end.
const char* ODFileInfoState::fieldName(int field) {
  return field >= 0 && field < kFieldCount ? kFields[field].name : "";
}

ODFileInfoState::ODFileInfoState(const std::shared_ptr<ODImageDocumentDataBridge>& data, std::string fileURL)
    : data_(data), fileURL_(std::move(fileURL)) {
  // An image without a record gets one created here, before the fields are read or written.
  if (data && !data->iptcPtr()) data->createIPTCPtr();
}

// Counts the separators and adds one for a last entry that has none after it. "a;b;c" has two
// separators and an open end, so 3; "a;b;" has two and a closed end, so 2.
std::int64_t ODFileInfoState::countKeywords(const std::string& text, bool spaceSeparates) {
  if (text.empty()) return 0;
  const auto separates = [spaceSeparates](char c) { return c == ';' || (spaceSeparates && c == ' '); };
  std::int64_t count = std::count_if(text.begin(), text.end(), separates);
  if (!separates(text.back())) ++count;
  return count;
}

// Typing, loading, Today and geotagging all set their texts through here, which is what keeps the
// keyword count in step. An index outside the table is ignored.
void ODFileInfoState::setValue(int field, const std::string& text) {
  if (field < 0 || field >= kFieldCount) return;
  values_[field] = text;
  if (field != keywords) return;
  const std::int64_t count = countKeywords(text, allowSpaceForList());
  // Observers hear only of real changes: typing more letters into the same keyword leaves the
  // count and the label alone.
  if (count == keywordsCount_) return;
  willChangeValueForKey("keywordsCount");
  keywordsCount_ = count;
  didChangeValueForKey("keywordsCount");
}

// Uses the same preference as the count in setValue(), so the title names the separators that are
// actually counted.
std::string ODFileInfoState::keywordsTitle() {
  return getLocalizedString(allowSpaceForList() ? "Keywords (separated by semicolon or space):"
                                                : "Keywords (separated by semicolon):");
}

bool ODFileInfoState::inverseGeotaggingAvailable() const {
  const auto d = data();
  return d && d->isGPSAvailable();
}

// The tab number is stored one higher than the index, matching performOk(): a stored 3 opens tab
// 2. Without a defaults object, 0 is used and -1 is passed on.
void ODFileInfoState::prepareToShow() {
  iptcPtrToData();
  std::int64_t stored = 0;
  if (ODUserDefaultsBridge* defaults = ODUserDefaultsBridge::sharedUserDefaults())
    stored = defaults->integerForKey("iptcTabIndex");
  setTabIndex(stored - 1);
}

// Puts the edits into the record, then remembers the open tab for the next time the dialog is
// shown.
void ODFileInfoState::performOk() {
  iptcPtrFromData();
  if (ODUserDefaultsBridge* defaults = ODUserDefaultsBridge::sharedUserDefaults())
    defaults->setValueForKey(PropertyValue(std::int64_t(tabIndex_ + 1)), "iptcTabIndex");
}

// Loads the record into the state and takes the snapshot that iptcPtrFromData() later compares
// with. Without an image all values stay as they are.
void ODFileInfoState::iptcPtrToData() {
  const auto d = data();
  if (!d) return;
  // In the table's order: the texts, with priority after the supplemental
  // categories and the copyright status after the address.
  for (int f = 0; f < kFieldCount; ++f) {
    // A field the record lacks is shown as empty text. Going through setValue() also brings the
    // keyword count up to date.
    setValue(f, kFields[f].get(*d).value_or(std::string()));
    if (f == supplementalCategories) {
      const std::int32_t urgency = d->getIPTCPtrUrgency();
      // A record without a priority reports -1, which becomes 10, the value behind the menu's "No"
      // item. Other numbers pass through, so 5 stays 5 and shows as "Normal".
      priority_ = urgency == -1 ? 10 : urgency;
    }
    if (f == url) copyrightStatus_ = d->getIPTCPtrCopyrightStatus();
  }
  // The snapshot has to be taken after the loop, once the loaded values are complete; taken
  // earlier, loaded fields would look like edits and be written back.
  shown_ = values_;
  shownPriority_ = priority_;
  shownCopyrightStatus_ = copyrightStatus_;
  // Notes that the record holds a date for which no text came back. The field is then empty both
  // now and in the snapshot, so comparing texts would miss it; this flag makes the next write-back
  // set the date field all the same.
  dateUnshown_ = values_[dateCreated].empty() && d->iptcPtr() && d->iptcPtr()->dateCreated;
}

// Compares each value with the snapshot and calls the setter only for those that differ, so
// changing the city leaves the keywords in the record alone.
void ODFileInfoState::iptcPtrFromData() {
  const auto d = data();
  if (!d) return;
  // Only the fields changed since they were shown are written back: one left alone keeps
  // the record's value as it stands (a keyword holding a semicolon stays one keyword).
  bool changed = false;
  for (int f = 0; f < kFieldCount; ++f) {
    if (values_[f] != shown_[f] || (f == dateCreated && dateUnshown_)) {
      kFields[f].set(*d, values_[f]);
      changed = true;
    }
    if (f == supplementalCategories && priority_ != shownPriority_) {
      d->setIPTCPtrUrgency(priority_);
      changed = true;
    }
    if (f == url && copyrightStatus_ != shownCopyrightStatus_) {
      d->setIPTCPtrCopyrightStatus(copyrightStatus_);
      changed = true;
    }
  }
  // An unparseable date was reported and left empty: the field shows what was
  // stored.
  values_[dateCreated] = d->getIPTCPtrDateCreated().value_or(std::string());
  // The written values become the new snapshot, so a save followed by OK without further typing
  // writes nothing a second time and does not report another edit.
  shown_ = values_;
  shownPriority_ = priority_;
  shownCopyrightStatus_ = copyrightStatus_;
  dateUnshown_ = false;
  // The XMP mirrors follow what was typed, and the picture counts as edited.
  if (changed) d->iptcEdited();
}

// Asks the record and not the typed values, so text that has not been written back yet does not
// count. A field counts as present only if its text is not empty, and without an image none does.
std::array<bool, ODFileInfoState::kFieldCount> ODFileInfoState::presentFields() const {
  std::array<bool, kFieldCount> present{};
  if (const auto d = data())
    for (int f = 0; f < kFieldCount; ++f) present[std::size_t(f)] = !kFields[f].get(*d).value_or(std::string()).empty();
  return present;
}

bool ODFileInfoState::hasRecord() const {
  const auto d = data();
  return d && d->iptcPtr();
}

std::string ODFileInfoState::iptcFolder() { return getSupportFolderURL(18); }

// Format 0 stands for XMP and any other number for IPTC. A different extension is not replaced:
// "photo.jpg" becomes "photo.jpg.xmp" with format 0.
std::string ODFileInfoState::savePathForChosenPath(const std::string& chosen, std::int64_t format) {
  const std::string extension = format != 0 ? ".iptc" : ".xmp";
  // A name that already carries the extension keeps it once ("trip.xmp", not
  // "trip.xmp.xmp").
  return endsWithIgnoringCase(chosen, extension) ? chosen : chosen + extension;
}

// The file type is tested first, so a folder named "old.xmp" is not taken for a template. The
// error_code form makes a path that cannot be examined give false instead of throwing.
bool ODFileInfoState::isTemplateFile(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  if (endsWithIgnoringCase(path, ".xmp") || endsWithIgnoringCase(path, ".iptc")) return true;
  // Reached only when the extension has not settled the matter: a file with another name still
  // counts when its Finder type code matches. The code is looked at only after both calls have
  // succeeded.
  FSRef ref;
  FileInfo info{};
  return FSRefFromPOSIXPath(path, &ref) == noErr && getFSRefFinderInfo(&ref, &info) == noErr &&
         info.fileType == FOUR_CHAR_CODE("8BFI");
}

// Gives paramErr without an image or a path, otherwise the result of iptcSave(). The path may
// still lack its extension, which is added here.
std::int32_t ODFileInfoState::saveToChosenPath(const std::string& chosen) {
  const auto d = data();
  if (!d || chosen.empty()) return paramErr;
  // The panel's format menu has already written its choice to the defaults, so it is read from
  // there. The same number decides both the extension and the format passed to iptcSave(), which
  // keeps the two in agreement.
  const std::int64_t format = ODSaveIPTCAccessoryController::iptcFormat();
  const std::string path = savePathForChosenPath(chosen, format);
  // The reference needs a file: a new name gets an empty one first.
  std::error_code ignored;
  // An existing file is not opened here, since opening it for output would empty it before the
  // save itself starts.
  if (!std::filesystem::exists(path, ignored)) std::ofstream(path, std::ios::binary);
  // Has to come before the save, so that the file holds what is typed in the fields at this moment
  // and not the record as it was loaded.
  iptcPtrFromData();
  return d->iptcSave(path, format != 0);
}

// Returns true once the fields have been reloaded and need redrawing. False means that the record
// and the typed values are as they were before.
bool ODFileInfoState::openFile(const std::string& path) {
  const auto d = data();
  if (!d || path.empty()) return false;
  // Only the head is read to judge the file; a packet with a document type is
  // refused before the record is touched.
  UserFileInput in(path, std::ios::binary);
  if (!in) return false;
  std::vector<UInt8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The size test keeps the two byte reads in range. Only content starting with "<?" goes through
  // the document type test; other content goes straight on to loading.
  if (bytes.size() >= 2 && bytes[0] == '<' && bytes[1] == '?' &&
      xmpPacketDeclaresDocumentType(bytes.data(), bytes.size()))
    return false;
  // The old record is given up only after the checks, so a refused file costs nothing. Reloading
  // the values afterwards also renews the snapshot, so what came from the file is not mistaken for
  // typed edits.
  d->disposeBildIPTCPtr();
  d->iptcLoad(path);
  iptcPtrToData();
  return true;
}

// Takes the local calendar day and passes it through an IPTC date and back to text, so the field
// gets the same form as a date converted for display.
void ODFileInfoState::today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char digits[48];
  // tm_year counts from 1900 and tm_mon from 0, hence the two additions; the remainder keeps the
  // year to four digits. A tm_year of 99, tm_mon of 0 and tm_mday of 7 give "19990107".
  std::snprintf(digits, sizeof digits, "%04d%02d%02d", (local.tm_year + 1900) % 10000, local.tm_mon + 1, local.tm_mday);
  IPTCValue date = nullptr;
  setIPTCValueFromString(&date, digits);
  setValue(dateCreated, displayStringFromIPTCDate(date));
  // The date block belongs to this method and must be freed, but not before the display text has
  // been made from it.
  freeSizedBlock(&date);
}

// Fills in the places found for the image's position. When the lookup fails nothing changes, and a
// part that comes back empty keeps the text already in its field. Only the state changes here; the
// record follows on OK or save.
void ODFileInfoState::inverseGeotagging() {
  const auto d = data();
  if (!d) return;
  std::string foundCity, foundCountry, foundLocation;
  if (!ODGPSBridge::reverseGeotagForEXIFPtr(d->exifDataPtr(), &foundCity, &foundCountry, &foundLocation)) return;
  if (!foundCity.empty()) setValue(city, foundCity);
  if (!foundCountry.empty()) setValue(country, foundCountry);
  if (!foundLocation.empty()) setValue(location, foundLocation);
}

// ---- The save panel's accessory
// -------------------------------------------------------

ODSaveIPTCAccessoryController::ODSaveIPTCAccessoryController(QFileDialog* panel) : QObject(panel) {
  // The format row is added to the dialog's own Qt layout, which a native panel does not offer, so
  // Qt's version must be selected before the layout is used.
  panel->setOption(QFileDialog::DontUseNativeDialog, true);
  menu_ = new QComboBox(panel);
  menu_->setObjectName(QStringLiteral("iptcFormat"));
  menu_->addItem(infoText("XMP"), 0);
  menu_->addItem(infoText("IPTC-IIM"), 1);
  // The stored format is selected before the signal is connected, so that setting up the menu does
  // not write to the defaults. Item positions equal the format numbers, which lets the handler
  // pass the index on directly.
  menu_->setCurrentIndex(iptcFormat() != 0 ? 1 : 0);
  connect(menu_, &QComboBox::currentIndexChanged, this, [](int index) { setIptcFormat(index); });
  // The row goes below the existing ones. When the layout is not a grid, neither the label nor the
  // menu is placed in it.
  if (auto* grid = qobject_cast<QGridLayout*>(panel->layout())) {
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(infoText("Format:"), panel), row, 0);
    grid->addWidget(menu_, row, 1);
  }
}

// Without defaults the answer is 0, which is XMP.
std::int64_t ODSaveIPTCAccessoryController::iptcFormat() {
  ODUserDefaultsStore* defaults = standardDefaults();
  return defaults ? defaults->integerForKey("ODIPTCSaveFormat") : 0;
}

// Called as soon as the menu changes, so the chosen format is kept even when the panel is then
// cancelled.
void ODSaveIPTCAccessoryController::setIptcFormat(std::int64_t format) {
  if (ODUserDefaultsStore* defaults = standardDefaults()) defaults->setInteger(format, "ODIPTCSaveFormat");
}

// ---- The dialog
// -----------------------------------------------------------------------

std::unique_ptr<ODEditFileInfoDialog> ODEditFileInfoDialog::editFileInfoDialogWithData(
    const std::shared_ptr<ODImageDocumentDataBridge>& data, const std::string& fileURL) {
  return std::make_unique<ODEditFileInfoDialog>(data, fileURL);
}

ODEditFileInfoDialog::ODEditFileInfoDialog(const std::shared_ptr<ODImageDocumentDataBridge>& data,
                                           const std::string& fileURL, QObject* parent)
    : ODWindowController(QStringLiteral("ODEditFileInfoDialog"), parent), state_(data, fileURL) {
  // The default panels sit behind replaceable functions; save() and open() call whatever is set at
  // that time. window() is looked up only when a panel opens.
  chooseSavePath = [this](const std::string& folder) { return runIPTCSavePanel(window(), folder); };
  chooseOpenPath = [this](const std::string& folder) { return runIPTCOpenPanel(window(), folder); };
  // Updates the label after the count has changed, not on the notice before it. The label exists
  // only once the window is built, so a change that comes earlier is passed over; refreshFields()
  // sets the number later.
  state_.addObserver("keywordsCount", [this](const std::string&, KeyValueChange change) {
    if (change == KeyValueChange::didChange && keywordsCountLabel_)
      keywordsCountLabel_->setText(QString::number(state_.keywordsCount()));
  });
}

ODEditFileInfoDialog::~ODEditFileInfoDialog() = default;

std::optional<std::string> ODEditFileInfoDialog::runIPTCSavePanel(QWidget* host, const std::string& folder) {
  QFileDialog panel(host, infoText("Save"), QString::fromStdString(folder));
  panel.setAcceptMode(QFileDialog::AcceptSave);
  // The accessory is a child of the panel and also a local object. Declared after the panel, it is
  // destroyed first and leaves the panel's children by itself; in the reverse order the panel
  // would try to delete an object on the stack.
  ODSaveIPTCAccessoryController accessory(&panel);
  if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
  return panel.selectedFiles().front().toStdString();
}

namespace {

/// The open panel's list: folders to go through, and the files that are templates.
class ODTemplateFilesFilter : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;

 protected:
  // Folders stay visible so that the user can move through them. Row and parent refer to the
  // source model, so they are looked up there and not in this proxy. With another kind of source
  // model nothing is filtered out.
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (!files) return true;
    const QModelIndex index = files->index(row, 0, parent);
    return files->isDir(index) || ODFileInfoState::isTemplateFile(files->filePath(index).toStdString());
  }
};

}  // namespace

std::optional<std::string> ODEditFileInfoDialog::runIPTCOpenPanel(QWidget* host, const std::string& folder) {
  QFileDialog panel(host, infoText("Open"), QString::fromStdString(folder));
  // The proxy model set below works only in Qt's own dialog, not in a native one.
  panel.setOption(QFileDialog::DontUseNativeDialog);
  panel.setAcceptMode(QFileDialog::AcceptOpen);
  panel.setFileMode(QFileDialog::ExistingFile);
  // The panel is the filter's parent and deletes it when this method returns.
  panel.setProxyModel(new ODTemplateFilesFilter(&panel));
  if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
  const std::string path = panel.selectedFiles().front().toStdString();
  // A path typed into the panel passes the list's filter: it is checked too.
  if (!ODFileInfoState::isTemplateFile(path)) return std::nullopt;
  return path;
}

// Builds the tabs from a table: each entry becomes a line edit, kept in fields_ under its field
// index. The keywords and date rows get extra widgets, and three of the tabs get an additional
// control below their fields.
bool ODEditFileInfoDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(infoText("File Info"));
  ODDialogLayout layout(window);
  tabView_ = new QTabWidget(window);
  tabView_->setObjectName(QStringLiteral("tabView"));
  layout.column()->insertWidget(0, tabView_);
  struct Tab {
    const char* title;
    std::vector<std::pair<int, const char*>> fields;
  };
  using S = ODFileInfoState;
  // The position in this table is the tab index that performOk() stores, so reordering the tabs
  // changes which one a remembered number opens.
  const std::vector<Tab> tabs = {
      {"Description",
       {{S::title, "Title:"},
        {S::headline, "Headline:"},
        {S::caption, "Caption:"},
        {S::captionWriter, "Caption Writer:"},
        {S::event, "Event:"}}},
      {"Keywords", {{S::keywords, ""}, {S::people, "People:"}}},
      {"Categories", {{S::category, "Category:"}, {S::supplementalCategories, "Supplemental Categories:"}}},
      {"Credits",
       {{S::byline, "Author:"},
        {S::bylineTitle, "Author's Position:"},
        {S::credit, "Credit:"},
        {S::source, "Source:"},
        {S::status, "Status:"},
        {S::specialInstr, "Instructions:"}}},
      {"Origin",
       {{S::dateCreated, "Date Created:"},
        {S::city, "City:"},
        {S::provinceState, "Province/State:"},
        {S::country, "Country:"},
        {S::location, "Location:"},
        {S::reference, "Reference:"}}},
      {"Copyright",
       {{S::copyright, "Copyright Notice:"},
        {S::url, "Copyright Info URL:"},
        {S::rightsUsageTerms, "Rights Usage Terms:"}}},
      {"Contact",
       {{S::contactExtendedAddress, "Address:"},
        {S::contactCity, "City:"},
        {S::contactRegion, "Region:"},
        {S::contactPostalCode, "Postal Code:"},
        {S::contactCountry, "Country:"},
        {S::contactEMail, "E-Mail:"},
        {S::contactPhone, "Phone:"},
        {S::contactURL, "Website:"}}},
  };
  for (const Tab& tab : tabs) {
    auto* page = new QWidget(tabView_);
    auto* form = new QFormLayout(page);
    for (const auto& [index, label] : tab.fields) {
      auto* edit = new QLineEdit(page);
      edit->setObjectName(QString::fromLatin1(ODFileInfoState::fieldName(index)));
      fields_[index] = edit;
      // A plain copy is needed because a structured binding cannot be captured by a lambda in
      // C++17.
      const int field = index;
      // textEdited fires for typing but not for setText(), so refreshFields() does not send its
      // own text back to the state.
      connect(edit, &QLineEdit::textEdited, this,
              [this, field](const QString& text) { state_.setValue(field, text.toStdString()); });
      // The title is left empty here because it depends on a preference; prepareToShow() fills it
      // in each time.
      if (index == S::keywords) {
        keywordsTitle_ = new QLabel(page);
        keywordsTitle_->setObjectName(QStringLiteral("keywordsTitle"));
        keywordsCountLabel_ = new QLabel(QStringLiteral("0"), page);
        keywordsCountLabel_->setObjectName(QStringLiteral("keywordsCount"));
        form->addRow(keywordsTitle_);
        auto* row = new QHBoxLayout;
        row->addWidget(edit, 1);
        row->addWidget(keywordsCountLabel_);
        form->addRow(row);
      } else if (index == S::dateCreated) {
        auto* row = new QHBoxLayout;
        row->addWidget(edit, 1);
        auto* todayButton = new QPushButton(infoText("Today"), page);
        todayButton->setObjectName(QStringLiteral("today"));
        connect(todayButton, &QPushButton::clicked, this, [this] { todayAction(); });
        row->addWidget(todayButton);
        form->addRow(infoText(label), row);
      } else {
        form->addRow(infoText(label), edit);
      }
    }
    // The comparison uses the untranslated title, so it works in any interface language. The
    // conversion to std::string makes it compare text and not addresses.
    if (std::string(tab.title) == "Description") {
      priorityMenu_ = new QComboBox(page);
      priorityMenu_->setObjectName(QStringLiteral("priority"));
      // "No" must stay last, because refreshFields() falls back to the last item for a number the
      // menu lacks.
      const std::pair<const char*, int> priorities[] = {{"High", 1}, {"2", 2}, {"3", 3},   {"4", 4},  {"Normal", 5},
                                                        {"6", 6},    {"7", 7}, {"Low", 8}, {"No", 10}};
      for (const auto& [title, value] : priorities) priorityMenu_->addItem(infoText(title), value);
      // Reads the item's data because position and value differ: "No" is item 8 but means 10. The
      // signal also fires when the menu is set by code, hence the guard.
      connect(priorityMenu_, &QComboBox::currentIndexChanged, this, [this](int) {
        if (!refreshing_) state_.setPriority(priorityMenu_->currentData().toInt());
      });
      form->addRow(infoText("Priority:"), priorityMenu_);
    }
    if (std::string(tab.title) == "Copyright") {
      copyrightStatusMenu_ = new QComboBox(page);
      copyrightStatusMenu_->setObjectName(QStringLiteral("copyrightStatus"));
      copyrightStatusMenu_->addItem(infoText("Unknown"), 0);
      copyrightStatusMenu_->addItem(infoText("Public Domain"), 1);
      copyrightStatusMenu_->addItem(infoText("Copyrighted"), 2);
      // Here position and item data are the same, so the index can be used as the status.
      connect(copyrightStatusMenu_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!refreshing_) state_.setCopyrightStatus(index);
      });
      form->addRow(infoText("Copyright Status:"), copyrightStatusMenu_);
    }
    if (std::string(tab.title) == "Origin") {
      auto* geotag = new QPushButton(infoText("Reverse Geotagging"), page);
      geotag->setObjectName(QStringLiteral("inverseGeotagging"));
      connect(geotag, &QPushButton::clicked, this, [this] { inverseGeotaggingAction(); });
      geotagButton_ = geotag;
      form->addRow(geotag);
    }
    tabView_->addTab(page, infoText(tab.title));
  }
  // Connected after the tabs have been added: the first addTab() already changes the current tab,
  // and that must not overwrite the state's tab index.
  connect(tabView_, &QTabWidget::currentChanged, this, [this](int index) {
    if (!refreshing_) state_.setTabIndex(index);
  });
  auto* fileButtons = new QHBoxLayout;
  auto* saveButton = new QPushButton(infoText("Save…"), window);
  saveButton->setObjectName(QStringLiteral("save"));
  auto* openButton = new QPushButton(infoText("Open…"), window);
  openButton->setObjectName(QStringLiteral("open"));
  connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
  connect(openButton, &QPushButton::clicked, this, [this] { open(); });
  fileButtons->addWidget(saveButton);
  fileButtons->addWidget(openButton);
  fileButtons->addStretch(1);
  layout.column()->addLayout(fileButtons);
  layout.addButtons(this);
  return true;
}

// Copies the whole state into the widgets. The flag stays set throughout, because setting a menu
// or the tab fires the same signals as a user's choice.
void ODEditFileInfoDialog::refreshFields() {
  refreshing_ = true;
  for (int f = 0; f < ODFileInfoState::kFieldCount; ++f)
    if (fields_[f]) fields_[f]->setText(QString::fromStdString(state_.value(f)));
  if (keywordsCountLabel_) keywordsCountLabel_->setText(QString::number(state_.keywordsCount()));
  if (priorityMenu_) {
    // A priority without an item, such as 9, shows the last item, "No". The state keeps its
    // number, since the menu's handler is held back during a redraw.
    const int index = priorityMenu_->findData(state_.priority());
    priorityMenu_->setCurrentIndex(index < 0 ? priorityMenu_->count() - 1 : index);
  }
  // A status outside 0 to 2 is shown as the nearest item, while the state keeps its own value.
  if (copyrightStatusMenu_) copyrightStatusMenu_->setCurrentIndex(std::clamp(int(state_.copyrightStatus()), 0, 2));
  // Checked on each redraw, because it depends on whether the image has a GPS position at that
  // time.
  validateWithReason(geotagButton_, state_.inverseGeotaggingAvailable(), tr("Give the picture a GPS position first"));
  if (tabView_) tabView_->setCurrentIndex(int(state_.tabIndex()));
  refreshing_ = false;
}

// The window has to exist before the keywords title can be set, and the state must be loaded
// before its values are copied into the widgets.
void ODEditFileInfoDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  window();
  if (keywordsTitle_) keywordsTitle_->setText(QString::fromStdString(ODFileInfoState::keywordsTitle()));
  state_.prepareToShow();
  refreshFields();
}

void ODEditFileInfoDialog::performOk() {
  // The record receives the edits before the base class handles the OK.
  state_.performOk();
  ODWindowController::performOk();
}

// Does nothing without a template folder or a panel function, or when the panel is cancelled.
void ODEditFileInfoDialog::save() {
  const std::string folder = ODFileInfoState::iptcFolder();
  if (folder.empty() || !chooseSavePath) return;
  if (const auto chosen = chooseSavePath(folder)) {
    state_.saveToChosenPath(*chosen);
    // Writing back can change the date field, which is read again from the record, so the widgets
    // are redrawn after a save too.
    refreshFields();
  }
}

// The fields are redrawn only when the file was accepted; after a refusal or a cancelled panel the
// typed text stays as it is.
void ODEditFileInfoDialog::open() {
  const std::string folder = ODFileInfoState::iptcFolder();
  if (folder.empty() || !chooseOpenPath) return;
  if (const auto chosen = chooseOpenPath(folder))
    if (state_.openFile(*chosen)) refreshFields();
}

// The state is changed by code and not by typing, so the line edits have to be brought into line
// afterwards.
void ODEditFileInfoDialog::todayAction() {
  state_.today();
  refreshFields();
}

void ODEditFileInfoDialog::inverseGeotaggingAction() {
  state_.inverseGeotagging();
  refreshFields();
}

// Selects a tab from code. The widget is set from the state's index and not from the tag, so the
// two agree.
void ODEditFileInfoDialog::setIndexButton(int tag) {
  state_.setTabIndex(tag);
  if (tabView_) tabView_->setCurrentIndex(int(state_.tabIndex()));
}

}  // namespace od
