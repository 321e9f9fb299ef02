/*
 * Shows the window options and keeps them in a state object until OK stores them. buildWindow()
 * creates the controls and connects them; prepareToShow() loads the state, fills the format menu
 * and copies the values into the controls. An edit goes from a control into the state, and in most
 * cases refresh() then redraws everything from it, enabling dependent controls or giving the
 * reason why they are off. The refreshing_ flag keeps that redraw from being taken for user input.
 */
#include "Controllers/Dialogs/ODOptionsDialog.h"

#include <QCheckBox>
#include <algorithm>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialogsHelper.h"
#include "Controllers/Windows/ODDialogLayout.h"
#include "Views/Kit/Drawn/ODPathPopUp.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {

ODOptionsDialog::ODOptionsDialog(ODWindowOptionsState::FolderStore folder)
    : ODWindowController(QStringLiteral("ODOptionsDialog")), state_(std::move(folder)) {}

std::unique_ptr<ODOptionsDialog> ODOptionsDialog::optionsDialog(ODWindowOptionsState::FolderStore folder) {
  return std::make_unique<ODOptionsDialog>(std::move(folder));
}

// The button needs a real format: nothing selected, a separator (tag 0) and the entry that expands
// the menu all answer false before the helper is asked.
bool ODOptionsDialog::enabledOptionsButton() const {
  if (!formatPopUp_ || formatPopUp_->currentIndex() < 0) return false;
  const int tag = formatPopUp_->currentData().toInt();
  if (tag == 0 || tag == ODWindowOptionsState::kShowAllFormatsTag) return false;
  return ODSaveOptionsDialogsHelper::hasOptionDialogForSaveFormat(tag);
}

void ODOptionsDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  // Loading must come before fillFormats() and refresh(), as both read the state to choose what is
  // selected.
  state_.load();
  if (saveToPopUp_) {
    ODPathPopUpCell* cell = saveToPopUp_->popupCell();
    cell->setShowChooseMenuItem(true);
    cell->setShowRootMenuItem(false);
    cell->setShowNoneMenuItem(false);
    cell->setShowPathComponentsMenuItems(true);
    saveToPopUp_->setPath(state_.saveToPath());
  }
  fillFormats(false);
  refresh();
}

// Rebuilds the menu in its short or full form and selects the state's format again. Clearing the
// box loses its selection, so the format has to come from the state.
void ODOptionsDialog::fillFormats(bool all) {
  if (!formatPopUp_) return;
  const auto items = ODWindowOptionsState::formatMenuItems(all);
  {
    // Clearing and adding entries changes the current index several times; the blocker holds those
    // signals back until the block ends and the final choice stands.
    const QSignalBlocker quiet(formatPopUp_);
    formatPopUp_->clear();
    for (const auto& item : items) {
      // An untitled entry with tag 0 becomes a separator. It carries no data, so reading its tag
      // later gives 0, the value the other methods test for.
      if (item.tag == 0 && item.title.empty())
        formatPopUp_->insertSeparator(formatPopUp_->count());
      else
        formatPopUp_->addItem(QString::fromStdString(item.title), item.tag);
    }
    // findData() returns -1 when the format is not in this menu; the first entry is then selected,
    // or none if the menu is empty.
    const int at = formatPopUp_->findData(int(state_.fileFormat()));
    formatPopUp_->setCurrentIndex(at >= 0 ? at : (formatPopUp_->count() > 0 ? 0 : -1));
  }
  // The state gets the same list the box now shows, after the selection is settled.
  state_.followFormatMenu(items);
}

void ODOptionsDialog::refresh() {
  if (!isWindowLoaded()) return;
  // setChecked() and setCurrentIndex() emit signals when they change something. Without the flag
  // the handlers would write half-refreshed values into the state and call refresh() again from
  // inside itself.
  refreshing_ = true;
  nextAndPrevious_->setChecked(state_.isNextAndPreviousSaveFile());
  location_->setCurrentIndex(int(state_.saveLocations()));
  // 3 is the fourth entry of the location box, the only one that uses the folder pop-up.
  const bool chosenFolder = state_.saveLocations() == 3;
  validateWithReason(saveToPopUp_, chosenFolder, QObject::tr("Choose \"Into the chosen folder\" first"));
  keepOriginal_->setChecked(state_.keepOriginalFileFormatIfPossible());
  changeLabel_->setChecked(state_.isChangeFileLabel());
  // Labels count from 1, box entries from 0. A stored 0 is shown as label 1, entry 0, and a stored
  // 9 as label 7, entry 6; the state itself is not altered.
  label_->setCurrentIndex(std::clamp(int(state_.fileLabel()), 1, 7) - 1);
  validateWithReason(label_, state_.isChangeFileLabel(), QObject::tr("Turn on \"Give the saved file a label\" first"));
  deleteAndNext_->setChecked(state_.deleteAndNextDelete());
  applyDefault_->setChecked(state_.applyDefaultDisplayBehaviour());
  showGrid_->setChecked(state_.isShowGrid());
  cropWhite_->setChecked(state_.isCropWhiteAreas());
  keepProportions_->setChecked(state_.isKeepProportions());
  validateWithReason(keepProportions_, state_.isCropWhiteAreas(),
                     QObject::tr("Turn on \"Fine rotation crops the empty corners\" first"));
  if (ok_) validateWithReason(ok_, state_.enabledOKButton(), QObject::tr("Choose a folder first"));
  if (options_) validateWithReason(options_, enabledOptionsButton(), QObject::tr("Choose a format that has options first"));
  refreshing_ = false;
}

// The expanding entry is a command, not a format: it refills the menu and leaves the chosen format
// as it was. A tag of 0 is not stored either, but the controls are still refreshed.
void ODOptionsDialog::formatDidChanged() {
  if (!formatPopUp_ || formatPopUp_->currentIndex() < 0) return;
  const int tag = formatPopUp_->currentData().toInt();
  if (tag == ODWindowOptionsState::kShowAllFormatsTag) {
    showAllFormats();
    return;
  }
  if (tag != 0) state_.setFileFormat(tag);
  refresh();
}

void ODOptionsDialog::showAllFormats() {
  // The full list is rebuilt around the format in the state, so the expanding entry does not stay
  // selected.
  fillFormats(true);
  refresh();
}

void ODOptionsDialog::options() {
  if (!formatPopUp_ || formatPopUp_->currentIndex() < 0) return;
  const int tag = formatPopUp_->currentData().toInt();
  // The same tags are refused here as in enabledOptionsButton(), so the method holds by itself
  // when called without the button.
  if (tag == 0 || tag == ODWindowOptionsState::kShowAllFormatsTag) return;
  ODSaveOptionsDialogsHelper::runOptionDialogIfNeedForWindow(window(), nullptr, tag, true, false);
}

void ODOptionsDialog::performOk() {
  // The folder is read from the pop-up once more, so that store() writes what is shown; the base
  // class finishes only after the values are stored.
  if (saveToPopUp_) state_.setSaveToPath(saveToPopUp_->path());
  state_.store();
  ODWindowController::performOk();
}

bool ODOptionsDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(QObject::tr("Window Options"));
  ODDialogLayout layout(window);
  nextAndPrevious_ = layout.addCheckBox(QObject::tr("Save an edited image before going to the next or previous one"));
  location_ = new QComboBox(window);
  location_->setAccessibleName(QObject::tr("Save to"));
  // The order is part of the stored setting: the entry's index is passed to setSaveLocations().
  // Inserting or moving an entry changes the meaning of saved values and of the test for 3 in
  // refresh().
  location_->addItems({QObject::tr("Overwrite the original file"), QObject::tr("Into the folder \"Modified\""),
                       QObject::tr("Move the original into the folder \"Original\""), QObject::tr("Into the chosen folder")});
  layout.addRow(QObject::tr("Save:"), location_);
  saveToPopUp_ = new ODPathPopUp(window);
  saveToPopUp_->setAccessibleName(QObject::tr("Folder"));
  layout.addRow(QObject::tr("Folder:"), saveToPopUp_);
  auto* formats = new QWidget(window);
  auto* formatRow = new QHBoxLayout(formats);
  formatRow->setContentsMargins(0, 0, 0, 0);
  formatPopUp_ = new QComboBox(formats);
  formatPopUp_->setAccessibleName(QObject::tr("Format"));
  options_ = new QPushButton(QObject::tr("Options…"), formats);
  formatRow->addWidget(formatPopUp_, 1);
  formatRow->addWidget(options_);
  layout.addRow(QObject::tr("Format:"), formats);
  keepOriginal_ = layout.addCheckBox(QObject::tr("Keep the original file format if possible"));
  changeLabel_ = layout.addCheckBox(QObject::tr("Give the saved file a label"));
  label_ = new QComboBox(window);
  label_->setAccessibleName(QObject::tr("Label"));
  // Here too the position counts, stored as index + 1: Grey is 1 and Orange is 7.
  label_->addItems({QObject::tr("Grey"), QObject::tr("Green"), QObject::tr("Purple"), QObject::tr("Blue"),
                    QObject::tr("Yellow"), QObject::tr("Red"), QObject::tr("Orange")});
  layout.addRow(QObject::tr("Label:"), label_);
  deleteAndNext_ = layout.addCheckBox(QObject::tr("Remove and Next Image deletes the file at once (no Trash)"));
  applyDefault_ = layout.addCheckBox(QObject::tr("Show each new image as a freshly opened one (else keep the zoom)"));
  showGrid_ = layout.addCheckBox(QObject::tr("Show the rotation grid while adjusting"));
  cropWhite_ = layout.addCheckBox(QObject::tr("Fine rotation crops the empty corners"));
  keepProportions_ = layout.addCheckBox(QObject::tr("Keep the proportions when cropping"));
  QDialogButtonBox* buttons = layout.addButtons(this);
  // value(0) gives null for an empty list, and the cast gives null for another button type; hence
  // the check on ok_ in refresh().
  ok_ = qobject_cast<QPushButton*>(buttons->buttons().value(0));

  // Connections are made after the boxes are filled, so adding the first entries reaches no
  // handler. activated is sent only for a choice by the user, so this handler needs no refreshing_
  // check.
  QObject::connect(formatPopUp_, &QComboBox::activated, this, [this](int) { formatDidChanged(); });
  QObject::connect(options_, &QPushButton::clicked, this, [this] { options(); });
  // Unlike activated, currentIndexChanged is also sent when the program sets the index, so
  // refreshes are filtered out, as is -1 for no selection.
  QObject::connect(location_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (refreshing_ || i < 0) return;
    state_.setSaveLocations(i);
    refresh();
  });
  // A new folder can change whether OK is allowed, so the controls are refreshed. refresh() never
  // sets the pop-up's path, so this cannot loop.
  saveToPopUp_->popupCell()->didChangePath = [this](ODPathPopUpCell*, const std::optional<std::string>& path) {
    state_.setSaveToPath(path);
    refresh();
  };
  // The panel is limited to choosing directories, and the list of file types is emptied because a
  // folder has none.
  saveToPopUp_->popupCell()->willShowOpenPanel = [](ODPathPopUpCell*, QFileDialog* panel, std::vector<std::string>* types) {
    if (panel) {
      panel->setFileMode(QFileDialog::Directory);
      panel->setOption(QFileDialog::ShowDirsOnly, true);
    }
    if (types) types->clear();
  };
  // Ties a check box to one bool setter of the state through a member pointer. Every toggle
  // refreshes the whole window, since some boxes control others: the label box enables the label
  // list, and the cropping box enables the proportions box.
  const auto bindBox = [this](QCheckBox* box, void (ODWindowOptionsState::*set)(bool)) {
    QObject::connect(box, &QCheckBox::toggled, this, [this, set](bool on) {
      if (refreshing_) return;
      (state_.*set)(on);
      refresh();
    });
  };
  bindBox(nextAndPrevious_, &ODWindowOptionsState::setNextAndPreviousSaveFile);
  bindBox(keepOriginal_, &ODWindowOptionsState::setKeepOriginalFileFormatIfPossible);
  bindBox(changeLabel_, &ODWindowOptionsState::setChangeFileLabel);
  bindBox(deleteAndNext_, &ODWindowOptionsState::setDeleteAndNextDelete);
  bindBox(applyDefault_, &ODWindowOptionsState::setApplyDefaultDisplayBehaviour);
  bindBox(showGrid_, &ODWindowOptionsState::setShowGrid);
  bindBox(cropWhite_, &ODWindowOptionsState::setCropWhiteAreas);
  bindBox(keepProportions_, &ODWindowOptionsState::setKeepProportions);
  QObject::connect(label_, &QComboBox::currentIndexChanged, this, [this](int i) {
    // The label needs no refresh(), because no other control depends on which one is chosen.
    if (!refreshing_ && i >= 0) state_.setFileLabel(i + 1);
  });
  return true;
}

}  // namespace od
