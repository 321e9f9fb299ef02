/*
 * Drives a two-colour dialog in which slot 0 of colours_ and indexes_ is the search side and slot
 * 1 the replacement. prepareToShow() loads both slots and the tolerance from the parameter record,
 * and performOk() writes them back under the same keys. The transparency choice takes another
 * path: it lives in the user defaults and is written as soon as the box is toggled, without
 * waiting for OK.
 */
#include "Controllers/Dialogs/ODFindAndReplaceColorsDialog.h"

#include <QDialog>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/Windows/ODDialogLayout.h"
#include "Effects/Dialogs/States/ODPaletteChoiceRules.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {
namespace {

using FindReplaceChoice = ODPaletteChoiceRules;

// Packs the components as three integers in the order red, green, blue, so 255, 128, 0 is stored
// as [255, 128, 0].
PropertyValue colourValue(RGBColor c) {
  return PropertyValue(PropertyValue::Array{PropertyValue(std::int64_t(c.red)), PropertyValue(std::int64_t(c.green)),
                                            PropertyValue(std::int64_t(c.blue))});
}

}  // namespace

// The zero indexes and empty colours are only starting values; prepareToShow() replaces them when
// there is a record. Transparency needs both conditions: 24 bits fail even with alpha, and 32 bits
// fail without it.
ODEditFindAndReplaceColorsDialog::ODEditFindAndReplaceColorsDialog(ODImageDocumentDataBridge& data)
    : ODTwoColourWellsDialog({QStringLiteral("ODEditFindAndReplaceColorsDialog"), tr("Find and Replace Colours"),
                              tr("Find"), tr("Replace with"), QStringLiteral("searchColorWell"),
                              QStringLiteral("replaceColorWell")},
                             data.bitsPerPixel(), 0, 0, RGBColor{}, RGBColor{}, data.colorPalette()),
      transparencyAvailable_(data.bitsPerPixel() >= 32 && data.hasAlpha()) {}

std::string ODEditFindAndReplaceColorsDialog::searchColorIndexString() const {
  return FindReplaceChoice::indexText(indexes_[0], bitsPerPixel());
}
std::string ODEditFindAndReplaceColorsDialog::replaceColorIndexString() const {
  return FindReplaceChoice::indexText(indexes_[1], bitsPerPixel());
}

// Returns the stored setting whatever the picture's depth; replaceWithTransparencyAvailable()
// answers that separately.
bool ODEditFindAndReplaceColorsDialog::replaceWithTransparency() const {
  return UserDefaults::standardUserDefaults().boolForKey("ODFindAndReplaceColorsWithTransparency");
}

void ODEditFindAndReplaceColorsDialog::setReplaceWithTransparency(bool on) {
  UserDefaults::standardUserDefaults().setBool(on, "ODFindAndReplaceColorsWithTransparency");
  // Setting the box emits toggled, which calls this method again; the comparison ends that second
  // call, since the box already matches.
  if (transparency_ && transparency_->isChecked() != on) transparency_->setChecked(on);
}

// Palette pictures choose from the colour table, so only the others open the panel on the current
// well.
bool ODEditFindAndReplaceColorsDialog::panelOpensOnCurrentWell() const {
  return !FindReplaceChoice::isPaletteDisplay(bitsPerPixel());
}

void ODEditFindAndReplaceColorsDialog::addRows(ODDialogLayout& layout, QDialog* window) {
  searchIndexLabel_ = new QLabel(window);
  searchIndexLabel_->setObjectName(QStringLiteral("searchColorIndex"));
  replaceIndexLabel_ = new QLabel(window);
  replaceIndexLabel_->setObjectName(QStringLiteral("replaceColorIndex"));
  layout.addRow(tr("Find:"), searchIndexLabel_);
  layout.addRow(tr("Replace with:"), replaceIndexLabel_);
  transparency_ = layout.addCheckBox(tr("Replace with transparency"));
  transparency_->setObjectName(QStringLiteral("replaceWithTransparency"));
  validateWithReason(transparency_, transparencyAvailable_,
                     tr("Only a picture with an alpha channel, 32 bits per pixel, has transparency"));
  // Connected after the box is set up, so later changes, by the user or by setChecked(), reach the
  // user defaults.
  connect(transparency_, &QCheckBox::toggled, this, [this](bool on) { setReplaceWithTransparency(on); });
}

// The labels are missing until addRows() has run, and the QPointers turn null once the window
// deletes them, hence the tests.
void ODEditFindAndReplaceColorsDialog::coloursDidChange() {
  if (searchIndexLabel_) searchIndexLabel_->setText(QString::fromStdString(searchColorIndexString()));
  if (replaceIndexLabel_) replaceIndexLabel_->setText(QString::fromStdString(replaceColorIndexString()));
}

// Without a record, the colours, indexes and tolerance stay as they were. The loading comes before
// startShowing() so that it runs with the restored values.
void ODEditFindAndReplaceColorsDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  if (ODUserDefaultsBridge* record = ODUserDefaultsBridge::sharedUserDefaults()) {
    // The last use's choices: the colours for deep images, the indexes for palette ones.
    colours_ = {record->colorForKey("colorRGBFrom"), record->colorForKey("colorRGBTo")};
    indexes_ = {record->integerForKey("colorRGBIndexFrom"), record->integerForKey("colorRGBIndexTo")};
    setTolerance(record->integerForKey("findAndReplaceTolerance"));
  }
  startShowing();
  // A stored "on" must not tick the box for a picture that cannot hold transparency, so
  // availability is combined with it here.
  if (transparency_) transparency_->setChecked(transparencyAvailable_ && replaceWithTransparency());
  hideGridForDeepImage(8);
}

void ODEditFindAndReplaceColorsDialog::performOk() {
  if (ODUserDefaultsBridge* record = ODUserDefaultsBridge::sharedUserDefaults()) {
    // The tolerance is clamped on its way into the record. Both colours and indexes are written
    // whatever the depth, and all of it before the base class handles OK.
    record->setValueForKey(PropertyValue(FindReplaceChoice::clampTolerance(tolerance())), "findAndReplaceTolerance");
    record->setValueForKey(colourValue(colours_[0]), "colorRGBFrom");
    record->setValueForKey(PropertyValue(indexes_[0]), "colorRGBIndexFrom");
    record->setValueForKey(colourValue(colours_[1]), "colorRGBTo");
    record->setValueForKey(PropertyValue(indexes_[1]), "colorRGBIndexTo");
  }
  ODWindowController::performOk();
}

}  // namespace od
