/*
 * Shows six stored switches and a choice between the entire image and the selection. A click on a
 * check box writes straight to the shared preferences, while the radio buttons change only a
 * member of the dialog. The refresh step carries state the other way, from preferences, document
 * and selection mode to the widgets, with signals blocked so that it does not pass for a click. It
 * runs before each showing and whenever the selection mode is set.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsExternalDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/Windows/ODDialogLayout.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {
namespace {

// The bridge's keys of the six settings, in the order of the check boxes.
constexpr const char* kSettingKeys[6] = {
    "split",       "setFormatFromExtension", "saveReadyForWeb", "makeFileNameReadyForWeb", "mergeProfileIntoImage",
    "saveAllPages"};
// The index ties everything together: keys, titles, check boxes, the values in refresh() and the
// enum must share one order, or a box would show or write another setting.
constexpr const char* kSettingTitles[6] = {"Split Image into Segments",      "Format from Extension",
                                           "Save Ready for the Web",         "Make File Name Ready for the Web",
                                           "Merge Color Profile into Image", "Save All Pages"};

// The selection mode of the choice "entire image", which keeps the choice enabled.
constexpr std::int64_t kWholeImageMode = 3;

void setSetting(int i, bool on) { setSavePanelSetting(ODSavePanelSetting(i), on); }

QString localized(const char* text) { return QString::fromStdString(getLocalizedString(text)); }

}  // namespace

// Without a bridge the answer is false, and any stored number other than 0 counts as on.
bool savePanelSetting(ODSavePanelSetting which) {
  ODUserDefaultsBridge* bridge = ODUserDefaultsBridge::sharedUserDefaults();
  return bridge && bridge->integerForKey(kSettingKeys[int(which)]) != 0;
}

void setSavePanelSetting(ODSavePanelSetting which, bool on) {
  if (ODUserDefaultsBridge* bridge = ODUserDefaultsBridge::sharedUserDefaults())
    bridge->setValueForKey(PropertyValue(std::int64_t(on ? 1 : 0)), kSettingKeys[int(which)]);
}

bool isSplitAvailableForDocument(ODImageDocumentDataBridge* document) {
  return document && !document->isMultipageFile() && !document->isFilmFile() && !document->is3D();
}

// This query can write: with split stored as 1 and a film or no document given, it stores 0 and
// returns false. The setting then stays off for later documents too, until someone switches it on
// again.
bool splitSettingForDocument(ODImageDocumentDataBridge* document) {
  if (!isSplitAvailableForDocument(document) && savePanelSetting(ODSavePanelSetting::split))
    setSavePanelSetting(ODSavePanelSetting::split, false);
  return savePanelSetting(ODSavePanelSetting::split);
}

ODSaveOptionsExternalDialog::ODSaveOptionsExternalDialog()
    : ODWindowController(QStringLiteral("ODSaveOptionsExternalDialog")) {}

std::shared_ptr<ODSaveOptionsExternalDialog> ODSaveOptionsExternalDialog::saveOptionsExternalDialog() {
  return std::make_shared<ODSaveOptionsExternalDialog>();
}

// May be called before the window is built: refresh() then returns early, and prepareToShow()
// shows the stored mode later.
void ODSaveOptionsExternalDialog::setSelectionMode(std::int64_t mode) {
  selectionMode_ = mode;
  refresh();
}

void ODSaveOptionsExternalDialog::splitOptions() {
  // The split dialog belongs to the image window's dialogs; until it exists its button
  // stays disabled and this does nothing.
}

bool ODSaveOptionsExternalDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(localized("Options"));
  ODDialogLayout layout(window);
  for (int i = 0; i < 6; ++i) {
    boxes_[i] = layout.addCheckBox(localized(kSettingTitles[i]));
    // The index is captured by value because the lambda outlives the loop.
    QObject::connect(boxes_[i], &QCheckBox::toggled, this, [i](bool on) { setSetting(i, on); });
  }
  splitButton_ = new QPushButton(localized("Split Options\u2026"), window);
  validateWithReason(splitButton_, false, localized("Split options are not available in this version"));
  QObject::connect(splitButton_, &QPushButton::clicked, this, [this] { splitOptions(); });
  layout.addRow(QString(), splitButton_);
  auto* row = new QWidget(window);
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  wholeImage_ = new QRadioButton(localized("Entire Image"), row);
  selectionOnly_ = new QRadioButton(localized("Selection Only"), row);
  auto* group = new QButtonGroup(row);
  group->addButton(wholeImage_);
  group->addButton(selectionOnly_);
  rowLayout->addWidget(wholeImage_);
  rowLayout->addWidget(selectionOnly_);
  // One connection serves both buttons, because the group is exclusive: choosing the entire image
  // unchecks this button, so the slot runs with false and stores 3. Storing 0 instead would
  // disable both buttons at the next refresh.
  QObject::connect(selectionOnly_, &QRadioButton::toggled, this,
                   [this](bool on) { selectionMode_ = on ? 1 : kWholeImageMode; });
  layout.addRow(localized("Save:"), row);
  layout.addButtons(this);
  return true;
}

void ODSaveOptionsExternalDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  refresh();
}

void ODSaveOptionsExternalDialog::refresh() {
  if (!isWindowLoaded() || !boxes_[0]) return;
  const bool values[6] = {
      split(),       formatFromExtension(), saveReadyForWeb(), makeFileNameReadyForWeb(), mergeProfileIntoImage(),
      saveAllPages()};
  for (int i = 0; i < 6; ++i) {
    // Without the blocker, showing a stored value would fire toggled and write it back to the
    // preferences.
    const QSignalBlocker quiet(boxes_[i]);
    boxes_[i]->setChecked(values[i]);
  }
  validateWithReason(boxes_[0], splitAvailable(),
                     localized("Only a picture of one page, not a movie or 3D, can be split"));
  const QSignalBlocker quietWhole(wholeImage_), quietSelection(selectionOnly_);
  const QString selectFirst = localized("Select part of the picture first");
  validateWithReason(wholeImage_, canSaveSelection(), selectFirst);
  validateWithReason(selectionOnly_, canSaveSelection(), selectFirst);
  selectionOnly_->setChecked(selectionMode_ == 1);
  // This call also clears the other button: Qt ignores unchecking the checked button of an
  // exclusive group, so going from mode 1 to 0 takes effect only here. The blocked signals keep
  // the mode at 0, where the slot would have made it 3.
  wholeImage_->setChecked(selectionMode_ != 1);
}

}  // namespace od
