/*
 * Edits one entry at a time of the 256-entry font table held in the preferences record. The base
 * class keeps the number and the family on display. A new number runs showFontEntry, which carries
 * the entry's family from the record to the display, while a new family is carried the other way,
 * into the entry of the current number. showFontEntry calls the base class's setValue directly, so
 * refreshing the display does not count as a choice. The number therefore has to be set before the
 * family.
 */
#include "Controllers/Preferences/ODPreferencesFormatPanes.h"

#include <QFileDialog>
#include <QFontComboBox>
#include <QFontDatabase>

#include <algorithm>
#include <cmath>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/UserDefaults/GEMFontTable.h"
#include "Controllers/Preferences/Rules/ODTemporaryUserDefaults.h"

namespace od {
namespace {

constexpr const char* kGEMPaneClass = "ODPreferencesOpenFormatGEMMetafileContainer";

// A real is limited to a thousand million either way before the cast, which keeps the conversion
// in range, and its fraction is cut: 7.9 gives 7. Infinity, NaN and values that are no number give
// 0.
std::int64_t gemPaneInteger(const PropertyValue& v) {
  if (const std::int64_t* i = v.asInteger()) return *i;
  if (const double* d = v.asReal()) return std::isfinite(*d) ? std::int64_t(std::clamp(*d, -1.0e9, 1.0e9)) : 0;
  return 0;
}

// The family a GEM font number shows when its entry names none: the system font's.
std::string gemPaneSystemFamily() { return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toStdString(); }

}  // namespace

ODGEMMetafilePane::ODGEMMetafilePane() : ODTablePreferencesContainer(*paneDescription(kGEMPaneClass)) {}

// Null while the pane has no parent dialog or no shared bridge; the callers test for that. The
// result is the bridge's own record, so a write through it changes the table directly.
T_ParameterRec* ODGEMMetafilePane::record() const {
  ODUserDefaultsBridge* shared = parentDialog() ? stores().shared : nullptr;
  return shared ? shared->paramPtr() : nullptr;
}

void ODGEMMetafilePane::showFontEntry() {
  const T_ParameterRec* r = record();
  // The clamp keeps the index inside the table: 300 would read entry 255 and -1 entry 0.
  const std::int64_t number = std::clamp<std::int64_t>(gemPaneInteger(values().at("fontNumber")), 0, 255);
  std::string family = r ? gemFontFamilyForReference(r->fontTransferGEM[number], stores().store) : std::string();
  if (family.empty()) family = gemPaneSystemFamily();
  // Shown only: the entry changes when the user chooses a family.
  ODTablePreferencesContainer::setValue("fontName", PropertyValue(family));
}

void ODGEMMetafilePane::setValue(const std::string& property, const PropertyValue& value) {
  // Comes first because both branches read the value back from values() in the form the base class
  // kept.
  ODTablePreferencesContainer::setValue(property, value);
  if (property == "fontNumber") {
    showFontEntry();
  } else if (property == "fontName") {
    T_ParameterRec* r = record();
    const std::string* shown = values().at("fontName").asString();
    if (!r || !shown || shown->empty()) return;
    // A menu names a family two foundries share with the foundry ("P052 [urw]"); the
    // table keeps the family, which is what text drawing looks up.
    std::string family = *shown;
    // In "P052 [urw]" the match is at position 4, so "P052" is left. Without the closing bracket
    // at the end the name stays whole.
    if (const std::size_t foundry = family.rfind(" ["); foundry != std::string::npos && family.back() == ']')
      family.erase(foundry);
    const std::int64_t number = std::clamp<std::int64_t>(gemPaneInteger(values().at("fontNumber")), 0, 255);
    // A reference of 0 is not written, so the entry keeps what it held.
    if (const std::int16_t reference = gemFontReferenceForFamily(family, stores().store))
      r->fontTransferGEM[number] = reference;
  }
}

void ODGEMMetafilePane::loadView(QWidget* view) {
  ODTablePreferencesContainer::loadView(view);
  // A pop-up of the installed families: typing picks one by its first letters.
  if (auto* families = qobject_cast<QFontComboBox*>(controlFor("fontName"))) families->setEditable(false);
  showFontEntry();
}

void ODGEMMetafilePane::restoreToLastValues() {
  ODTablePreferencesContainer::restoreToLastValues();
  showFontEntry();
}

void ODGEMMetafilePane::restoreToDefaults() {
  // The table stays as it is; the pane goes back to number 0 and shows its entry.
  ODTablePreferencesContainer::restoreToDefaults();
  showFontEntry();
}

bool ODGEMMetafilePane::loadTable(const std::string& path) {
  T_ParameterRec* r = record();
  // A failed read returns before the display is refreshed.
  if (!r || readGEMFontTableFile(ODBContextManager::sharedInstance(), r, path, 0) != 0) return false;
  showFontEntry();
  return true;
}

bool ODGEMMetafilePane::saveTable(const std::string& path) {
  const T_ParameterRec* r = record();
  return r && writeGEMFontTableFile(ODBContextManager::sharedInstance(), r, path, 0) == 0;
}

// A chooser that is set replaces the file panel. An empty path means the panel was cancelled, and
// then nothing is read or written.
void ODGEMMetafilePane::performAction(const std::string& identifier) {
  QWidget* window = isViewLoaded() ? view()->window() : nullptr;
  if (identifier == "openConversion") {
    std::optional<std::string> path;
    if (openChooser) {
      path = openChooser();
    } else {
      const QString chosen = QFileDialog::getOpenFileName(window, QStringLiteral("Load Table"), QString(),
                                                          QStringLiteral("GEM font tables (*)"));
      if (!chosen.isEmpty()) path = chosen.toStdString();
    }
    if (path) loadTable(*path);
  } else if (identifier == "saveConversion") {
    std::optional<std::string> path;
    if (saveChooser) {
      path = saveChooser();
    } else {
      const QString chosen = QFileDialog::getSaveFileName(window, QStringLiteral("Save Table"),
                                                          QStringLiteral("Conversion table"));
      if (!chosen.isEmpty()) path = chosen.toStdString();
    }
    if (path) saveTable(*path);
  }
}

void addFormatPaneFactories(std::map<std::string, ODPreferencesContainer::Factory>& factories) {
  factories[kGEMPaneClass] = [] { return std::make_unique<ODGEMMetafilePane>(); };
}

}  // namespace od
