/*
 * Keeps the format chosen in a save panel in step with the typed name, the document and the
 * preferences. The preference lastSaveFileTypeIndex is the one place where the format lives: the
 * setters write it, and an observer registered in setupForSavePanel passes the change on, so
 * nothing here calls formatDidChange directly. The selection mode and the last text seen are kept
 * in the object. setupForSavePanel has to run before the listener hears of format changes, and the
 * document is held weakly, so it may be gone when asked for.
 */
#include "Controllers/App/ODSaveAccessoryController.h"

#include <algorithm>
#include <filesystem>

#include "Backend/Formats/Pipeline/FormatIndices.h"
#include "Backend/Formats/Save/ODSaveTypesCollection.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/LoadSave/ODSaverBridge.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialogsHelper.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsExternalDialog.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

ODUserDefaultsBridge* bridge() { return ODUserDefaultsBridge::sharedUserDefaults(); }

std::string extensionOf(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  // A leading dot marks a hidden name, not an extension, and a slash after the last dot means the
  // dot belongs to a folder: "a.b/c" gives nothing, "x.tar.gz" gives "gz".
  if (dot == std::string::npos || dot == 0 || name.find('/', dot) != std::string::npos) return {};
  return name.substr(dot + 1);
}

std::string lowered(std::string s) {
  // tolower is defined for the values of unsigned char and EOF only, so a negative char, as in
  // UTF-8 text, has to be cast first.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string webReady(const std::string& name) { return ODSaverBridge::fileNameReadyForWeb(name).value_or(""); }

// The save panel's last "Save Selection Only" choice.
constexpr const char* kSaveSelectionOnlyKey = "ODSaveSelectionOnly";

}  // namespace

ODSaveAccessoryController::ODSaveAccessoryController(std::shared_ptr<ODImageDocumentDataBridge> documentData,
                                                     Listener listener)
    : documentData_(documentData), listener_(std::move(listener)) {}

ODSaveAccessoryController::~ODSaveAccessoryController() {
  // The observers capture this, so they must be gone before the object is.
  if (ODUserDefaultsBridge* b = bridge())
    for (std::uint64_t token : observers_) b->removeObserver(token);
}

int ODSaveAccessoryController::formatType() const {
  return bridge() ? int(bridge()->integerForKey("lastSaveFileTypeIndex")) : 0;
}

void ODSaveAccessoryController::setFormatType(int formatType) {
  if (bridge()) bridge()->setValueForKey(PropertyValue(std::int64_t(formatType)), "lastSaveFileTypeIndex");
}

void ODSaveAccessoryController::applyNativeFormatRules(int formatType) {
  if (formatType != kODNativeDocumentFormatIndex) return;
  saveSelectionMode_ = 2;
  setMergeProfileIntoImage(false);
  setSaveAllPages(false);
}

void ODSaveAccessoryController::setSaveSelectionMode(std::int32_t mode) {
  saveSelectionMode_ = mode;
  // Only a choice of 1 or 3 is stored; the 2 of the native format leaves the remembered tick
  // alone.
  if (mode == 1 || mode == 3) UserDefaults::standardUserDefaults().setBool(mode == 1, kSaveSelectionOnlyKey);
}

void ODSaveAccessoryController::setupForSavePanel() {
  auto document = documentData_.lock();
  // Over a selection the tick starts as the user left it last time (the whole picture
  // until they chose otherwise): a selection alone never makes the save a part of it.
  if (document && document->selectedRegion())
    saveSelectionMode_ = UserDefaults::standardUserDefaults().boolForKey(kSaveSelectionOnlyKey) ? 1 : 3;
  // The document's own format, unless the last chosen one is wanted or it has none.
  SInt16 ownFormat = 0;
  if (document) formatIndexForFileType(document->docData()->bildPtr()->Format, &ownFormat);
  // With 26 stored and an own format of 3, the panel starts at 3; with the last-format switch on,
  // or an own format of 0, it starts at 26.
  int initial = formatType();
  if (!UserDefaults::standardUserDefaults().boolForKey("ODShouldUseLastSelectedFormatForSave") && ownFormat != 0)
    initial = ownFormat;
  // Set before the observers exist, so the listener is not told of the starting format and the
  // panel has to ask formatType for it.
  setFormatType(initial);
  applyNativeFormatRules(initial);
  if (ODUserDefaultsBridge* b = bridge()) {
    observers_.push_back(b->addObserver("lastSaveFileTypeIndex", [this](const std::string&, KeyValueChange change) {
      if (change == KeyValueChange::didChange && listener_.formatDidChange) listener_.formatDidChange(formatType());
    }));
    observers_.push_back(b->addObserver("setFormatFromExtension", [this](const std::string&, KeyValueChange change) {
      if (change != KeyValueChange::didChange || !formatFromExtension()) return;
      const int typed = ODSaveTypesCollection::sharedCollection().formatTypeForFormatExtension(
          extensionOf(listener_.nameField ? listener_.nameField() : nameFieldString_));
      if (typed != 0 && typed != formatType() && ODSaveTypesCollection::sharedCollection().isSaveFileTypeActive(typed))
        setFormatType(typed);
    }));
    observers_.push_back(b->addObserver("makeFileNameReadyForWeb", [this](const std::string&, KeyValueChange change) {
      if (change == KeyValueChange::didChange && makeFileNameReadyForWeb() && listener_.setNameField &&
          listener_.nameField)
        listener_.setNameField(webReady(listener_.nameField()));
    }));
  }
  // The observer above reacts to changes only; a switch that is already on is applied here.
  if (makeFileNameReadyForWeb() && listener_.setNameField && listener_.nameField)
    listener_.setNameField(webReady(listener_.nameField()));
}

std::vector<std::string> ODSaveAccessoryController::allowedFileTypes(int formatType) {
  const ODSaveTypesCollection& table = ODSaveTypesCollection::sharedCollection();
  std::vector<std::string> types;
  if (auto preferred = table.formatExtensionForFormatType(formatType)) types.push_back(lowered(*preferred));
  for (const std::string& e : table.formatExtensionsForFormatType(formatType))
    if (std::find(types.begin(), types.end(), lowered(e)) == types.end()) types.push_back(lowered(e));
  return types;
}

std::string ODSaveAccessoryController::nameWithoutFormatExtension(const std::string& name) {
  // Only an extension a save format knows is cut: "Holiday.2024" keeps its ".2024",
  // which is part of the name rather than a type, and gets the format's after it.
  const std::string extension = extensionOf(name);
  // With "scan.tiffs" the extension has five characters and the name is kept whole; "photo.jpeg"
  // passes, and 10 - 4 - 1 leaves the five of "photo".
  if (extension.empty() || extension.size() > 4) return name;
  if (ODSaveTypesCollection::sharedCollection().formatTypeForFormatExtension(extension) == 0) return name;
  return name.substr(0, name.size() - extension.size() - 1);
}

void ODSaveAccessoryController::formatDidChanged(int formatType) {
  // The rules come first because writing the preference notifies the listener, which then finds
  // the switches already adjusted.
  applyNativeFormatRules(formatType);
  setFormatType(formatType);
}

void ODSaveAccessoryController::showAllFormats() {
  showsAllFormats_ = true;
  if (listener_.showAllFormats) listener_.showAllFormats();
}

void ODSaveAccessoryController::controlTextDidChange(const std::string& name) {
  nameFieldString_ = name;
  if (!formatFromExtension()) return;
  const std::string extension = extensionOf(name);
  if (extension.empty()) return;
  const ODSaveTypesCollection& table = ODSaveTypesCollection::sharedCollection();
  const int typed = table.formatTypeForFormatExtension(extension);
  if (typed == 0 || typed == formatType()) return;
  // Showing all formats comes before choosing, so that the pop-up has an entry for the format when
  // the listener is told of it.
  if (!table.isSaveFileTypeActive(typed) && !showsAllFormats_) showAllFormats();
  formatDidChanged(typed);
}

void ODSaveAccessoryController::nameFieldDidSettle(const std::string& name) {
  // Text already looked at is skipped, so a format picked in the pop-up after the pause is not
  // overturned when the same name is accepted.
  if (name != nameFieldString_) controlTextDidChange(name);
}

std::string ODSaveAccessoryController::confirmedName(const std::string& name) const {
  return makeFileNameReadyForWeb() ? webReady(name) : name;
}

bool ODSaveAccessoryController::enabledOptionsButton(int tag) {
  return ODSaveOptionsDialogsHelper::hasOptionDialogForSaveFormat(tag);
}

bool ODSaveAccessoryController::enabledSplitCheck(int tag) {
  return ODSaveOptionsDialogsHelper::hasSplitForSaveFormat(tag);
}

}  // namespace od
