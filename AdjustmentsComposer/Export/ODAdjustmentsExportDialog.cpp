/*
 * Runs the export dialog and the sheet that edits a single custom preset. One index ties
 * everything together: 1 is the None preset, which the embedded editor changes in place, and from
 * 2 on it is a custom preset at position index minus 2, shown only as a description. The
 * constructor loads the presets, builds the window and then applies the stored index; later
 * changes of selection go through setCurrentPresetIndex, which refreshes the pop-up, the menu and
 * the layout. Managing and editing work on copies in sheets whose end handlers put the results
 * into customPresets_. The dialog stores its presets and index in prepareToClose, after taking
 * over what the editor holds.
 */
#include "AdjustmentsComposer/Export/ODAdjustmentsExportDialog.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "Batch/Dialogs/ODBatchEditorDialogs.h"
#include "Controllers/Windows/ODDialogLayout.h"
#include "Extensions/Foundation/ODUnavailableAction.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

// ---- The custom preset's editor ----------------------------------------------------------------

ODExportPresetEditDialog::ODExportPresetEditDialog(std::shared_ptr<ODAdjustmentsExportPreset> preset, QObject* parent)
    : ODWindowController(QStringLiteral("ODExportPresetEditDialog"), parent), preset_(std::move(preset)) {
  // Builds the window at once, because prepareToShow, prepareToClose and performOk use
  // presetEditor_, which exists only after buildWindow.
  window();
}

std::unique_ptr<ODExportPresetEditDialog> ODExportPresetEditDialog::presetEditorDialog(
    std::shared_ptr<ODAdjustmentsExportPreset> preset) {
  return std::make_unique<ODExportPresetEditDialog>(std::move(preset));
}

bool ODExportPresetEditDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(tr("Edit Export Preset"));
  ODDialogLayout layout(window);
  presetEditor_ = new ODAdjustmentsExportPresetEditorViewController(window);
  // Custom presets are told apart by name in the menu, so the name can be edited here; the export
  // dialog's embedded editor does not ask for it.
  presetEditor_->setShowsName(true);
  presetEditor_->setPreset(preset_);
  layout.column()->addWidget(presetEditor_, 1);
  layout.addButtons(this);
  window->adjustSize();
  return true;
}

void ODExportPresetEditDialog::prepareToShow() {
  presetEditor_->prepareToShow();
  ODWindowController::prepareToShow();
}

void ODExportPresetEditDialog::prepareToClose() { presetEditor_->prepareToClose(); }

// The editor's values are moved into the preset before the base class ends the sheet, because the
// end handler then takes preset() as the result. Cancelling skips this step.
void ODExportPresetEditDialog::performOk() {
  presetEditor_->updatePreset();
  ODWindowController::performOk();
}

// ---- The export dialog -------------------------------------------------------------------------

ODAdjustmentsExportDialog::ODAdjustmentsExportDialog(std::string srcFolderURL, QObject* parent)
    : ODWindowController(QStringLiteral("ODAdjustmentsExportDialog"), parent), srcFolderURL_(std::move(srcFolderURL)) {
  nonePreset_ = ODAdjustmentsExportPreset::loadPresetNamed(ODAdjustmentsExportPreset::kDefaultPresetFile);
  // Without a usable stored file None starts from the preset's defaults, with the source folder as
  // its folder.
  if (!nonePreset_) {
    nonePreset_ = std::make_shared<ODAdjustmentsExportPreset>();
    nonePreset_->name = tr("None").toStdString();
    nonePreset_->dstFolderUrl = srcFolderURL_;
  }
  customPresets_ = ODAdjustmentsExportPreset::loadCustomPresets();
  // Has to come after nonePreset_ is set, since buildWindow hands that preset to the embedded
  // editor.
  window();
  const std::int64_t stored = UserDefaults::standardUserDefaults().integerForKey(kCurrentPresetKey);
  currentPresetIndex_ = 0;  // so that the stored index (None too) lays the dialog out
  // An index that no longer fits the list becomes None: with three custom presets a stored 4 is
  // kept, while 5 turns into 1.
  setCurrentPresetIndex(ODExportPresetIndex::validStoredIndex(stored, customPresets_.size()));
}

std::unique_ptr<ODAdjustmentsExportDialog> ODAdjustmentsExportDialog::adjustmentsExportDialog(std::string srcFolderURL) {
  return std::make_unique<ODAdjustmentsExportDialog>(std::move(srcFolderURL));
}

bool ODAdjustmentsExportDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(tr("Export"));
  ODDialogLayout layout(window);
  presetPopUp_ = new QPushButton(window);
  presetPopUp_->setObjectName(QStringLiteral("presetPopUp"));
  presetMenu_ = new QMenu(presetPopUp_);
  presetMenu_->setObjectName(QStringLiteral("presetMenu"));
  presetPopUp_->setMenu(presetMenu_);
  layout.addRow(tr("Preset:"), presetPopUp_);
  QAction* none = presetMenu_->addAction(tr("None"));
  none->setCheckable(true);
  none->setData(int(ODExportPresetIndex::kNone));
  connect(none, &QAction::triggered, this, [this] { selectPreset(int(ODExportPresetIndex::kNone)); });
  // This separator also marks a place: updatePresetsMenu inserts the custom presets in front of
  // the first separator, right after None.
  presetMenu_->addSeparator();
  QAction* manage = presetMenu_->addAction(tr("Manage Presets\u2026"));
  manage->setData(int(kManageTag));
  connect(manage, &QAction::triggered, this, [this] { managePresets(); });
  editAction_ = presetMenu_->addAction(tr("Edit Preset\u2026"));
  editAction_->setData(int(kEditTag));
  connect(editAction_, &QAction::triggered, this, [this] { editCustomPreset(); });
  QAction* restore = presetMenu_->addAction(tr("Restore Defaults"));
  restore->setData(int(kRestoreTag));
  connect(restore, &QAction::triggered, this, [this] { restoreToDefaults(); });
  // Brings the entries up to date each time the menu opens. Edit is for custom presets only, as
  // None is edited in the dialog itself.
  connect(presetMenu_, &QMenu::aboutToShow, this, [this] {
    updatePresetsMenu();
    validateWithReason(editAction_, !isNonePresetSelected(), tr("Choose a preset first: None has no settings to edit"));
  });

  infoBox_ = new QGroupBox(tr("Preset Settings"), window);
  infoBox_->setObjectName(QStringLiteral("infoBox"));
  auto* infoLayout = new QVBoxLayout(infoBox_);
  infoText_ = new QLabel(infoBox_);
  infoText_->setObjectName(QStringLiteral("presetDescription"));
  infoText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  infoLayout->addWidget(infoText_);
  layout.column()->addWidget(infoBox_);
  editorContainer_ = new QWidget(window);
  editorContainer_->setObjectName(QStringLiteral("editorContainer"));
  auto* editorLayout = new QVBoxLayout(editorContainer_);
  editorLayout->setContentsMargins(0, 0, 0, 0);
  presetEditor_ = new ODAdjustmentsExportPresetEditorViewController(editorContainer_);
  presetEditor_->setPreset(nonePreset_);
  editorLayout->addWidget(presetEditor_);
  layout.column()->addWidget(editorContainer_, 1);
  // Starts in the state that fits None, with the editor showing, so that adjustSize does not count
  // the height of both parts.
  infoBox_->setVisible(false);
  layout.addButtons(this);
  window->adjustSize();
  return true;
}

// An index that names no custom preset yields None. The constructor always sets that one, so the
// result is not null.
std::shared_ptr<ODAdjustmentsExportPreset> ODAdjustmentsExportDialog::currentPreset() const {
  if (const auto at = ODExportPresetIndex::customPosition(currentPresetIndex_, customPresets_.size()))
    return customPresets_[*at];
  return nonePreset_;
}

void ODAdjustmentsExportDialog::setCurrentPresetIndex(std::int64_t index) {
  // Because an unchanged index does nothing here, code that has replaced the list under the same
  // index first sets currentPresetIndex_ to 0, which stands for no preset.
  if (index == currentPresetIndex_) return;
  currentPresetIndex_ = index;
  const auto preset = currentPreset();
  if (presetPopUp_) presetPopUp_->setText(QString::fromStdString(preset ? preset->name : std::string()));
  updatePresetsMenu();
  layoutForSelection(true);
}

void ODAdjustmentsExportDialog::layoutForSelection(bool) {
  if (!infoBox_ || !editorContainer_) return;
  QDialog* dialog = window();
  updateInfo();
  const bool none = isNonePresetSelected();
  // Leaves the window's size alone when the right part is already showing, for example on going
  // from one custom preset to another. isHidden is used because isVisible is false for both parts
  // until the dialog itself is on screen.
  if (none == infoBox_->isHidden() && none == !editorContainer_->isHidden()) return;
  // The window grows or shrinks by the difference of the two parts; its top edge stays.
  const int editorHeight = editorContainer_->sizeHint().height();
  const int infoHeight = infoBox_->sizeHint().height();
  // Taken before the parts are switched, so the new height is reckoned from the size the user
  // sees.
  const QRect frame = dialog->geometry();
  infoBox_->setVisible(!none);
  editorContainer_->setVisible(none);
  // With an editor 300 high and an info box of 100, choosing None adds 200 and choosing a custom
  // preset takes 200 away.
  const int delta = none ? editorHeight - infoHeight : infoHeight - editorHeight;
  dialog->setMinimumHeight(0);
  // A dialog on screen keeps its place and width and gets no lower than its contents need; one not
  // yet shown is simply fitted to its contents.
  if (dialog->isVisible())
    dialog->setGeometry(frame.x(), frame.y(), frame.width(), std::max(dialog->minimumSizeHint().height(), frame.height() + delta));
  else
    dialog->adjustSize();
}

void ODAdjustmentsExportDialog::updateInfo() {
  if (!infoText_) return;
  const auto preset = currentPreset();
  infoText_->setText(preset && !isNonePresetSelected() ? QString::fromStdString(preset->description()) : QString());
}

// Replaces the custom entries by the present list and leaves None and the commands standing. It
// can be called at any time and as often as needed.
void ODAdjustmentsExportDialog::updatePresetsMenu() {
  if (!presetMenu_) return;
  QAction* none = nullptr;
  QAction* after = nullptr;
  // actions() returns a list of its own, so entries can be removed from the menu inside the loop.
  for (QAction* item : presetMenu_->actions()) {
    const int tag = item->data().toInt();
    if (item->isSeparator()) {
      if (!after) after = item;
      continue;
    }
    // Tags from 2 on are custom presets; the commands have negative tags and None has 1. Deletion
    // is put off because a click on one of these entries can lead here while its triggered signal
    // is still being delivered.
    if (tag >= 2) {
      presetMenu_->removeAction(item);
      item->deleteLater();
    } else if (tag == ODExportPresetIndex::kNone) {
      none = item;
    }
  }
  for (std::size_t i = 0; i < customPresets_.size(); ++i) {
    auto* item = new QAction(QString::fromStdString(customPresets_[i]->name), presetMenu_);
    const int tag = int(i) + 2;
    item->setData(tag);
    item->setCheckable(true);
    connect(item, &QAction::triggered, this, [this, tag] { selectPreset(tag); });
    presetMenu_->insertAction(after, item);
  }
  // A click on the entry already chosen toggles its mark off without changing the index, so the
  // marks are set from the index and not left to the actions.
  for (QAction* item : presetMenu_->actions())
    if (item->isCheckable()) item->setChecked(item->data().toInt() == currentPresetIndex_);
  if (none) none->setText(QString::fromStdString(nonePreset_->name));
  if (const auto preset = currentPreset(); presetPopUp_)
    presetPopUp_->setText(QString::fromStdString(preset ? preset->name : std::string()));
}

void ODAdjustmentsExportDialog::managePresets() {
  presetsManager_ = ODExportPresetsManagerDialog::presetsManagerDialog();
  std::vector<std::shared_ptr<ODAdjustmentsExportPreset>> copies;
  // The manager gets copies, so nothing done in its sheet shows in this dialog before the sheet
  // ends.
  for (const auto& p : customPresets_) copies.push_back(p->copy());
  presetsManager_->setPresets(std::move(copies));
  // The template is the current preset. If that is None, its latest settings may still be only in
  // the editor's controls and are fetched first.
  if (isNonePresetSelected()) presetEditor_->updatePreset();
  presetsManager_->setTemplatePreset(currentPreset());
  presetsManager_->beginSheetForHostWindow(window(), this, [this](ODWindowController*, long, void*) {
    // The pointer is empty once the end has been handled, so a second call does nothing.
    if (!presetsManager_) return;
    customPresets_ = presetsManager_->presets().presets;
    // Read before the manager is given up below. A row of -1 means that nothing is selected and is
    // passed on as no position.
    const int row = presetsManager_->presetsController()->currentRow();
    const std::int64_t index = ODExportPresetIndex::indexAfterManaging(
        row < 0 ? std::nullopt : std::optional<std::size_t>(std::size_t(row)), customPresets_.size());
    // The handler is called on behalf of the manager, so the object is deleted later from the
    // event loop and not while it is still in use.
    presetsManager_.release()->deleteLater();
    // The same index may now stand for a different preset, so 0 makes the next call refresh
    // everything even when the number is unchanged.
    currentPresetIndex_ = 0;
    setCurrentPresetIndex(index);
  }, nullptr);
}

void ODAdjustmentsExportDialog::editCustomPreset() {
  const auto at = ODExportPresetIndex::customPosition(currentPresetIndex_, customPresets_.size());
  if (!at) return;
  customPresetEditor_ = ODExportPresetEditDialog::presetEditorDialog(customPresets_[*at]->copy());
  customPresetEditor_->beginSheetForHostWindow(window(), this, [this, position = *at](ODWindowController*, long code, void*) {
    if (!customPresetEditor_) return;
    // Only OK replaces the preset by the edited copy; after Cancel the original stands as it was.
    // The position is checked again against the list as it is when the sheet ends.
    if (code == kODReturnCodeOK && position < customPresets_.size()) customPresets_[position] = customPresetEditor_->preset();
    customPresetEditor_.release()->deleteLater();
    // The edited preset may have a new name for the menu and new settings for the description,
    // though the index is the same.
    updatePresetsMenu();
    updateInfo();
  }, nullptr);
}

void ODAdjustmentsExportDialog::restoreToDefaults() {
  // The name is kept across the reset, so that the entry in the menu and the pop-up does not
  // change.
  const std::string name = nonePreset_->name;
  nonePreset_->restoreToDefaults();
  nonePreset_->name = name;
  // Makes the editor take up the new batches; otherwise its old scale values would go back into
  // the preset at the next updatePreset.
  presetEditor_->presetBatchesDidChange();
  presetEditor_->prepareToShow();
}

void ODAdjustmentsExportDialog::prepareToShow() {
  presetEditor_->prepareToShow();
  updatePresetsMenu();
  ODWindowController::prepareToShow();
}

void ODAdjustmentsExportDialog::prepareToClose() {
  UserDefaults::standardUserDefaults().setInteger(currentPresetIndex_, kCurrentPresetKey);
  // Must come before the storing below, or the last changes made in the editor would be missing
  // from None's file.
  presetEditor_->updatePreset();
  presetEditor_->prepareToClose();
  std::vector<std::string> failures;
  std::string error;
  // None is written only when it is the selected preset, while the custom list is stored on every
  // closing. One failure does not keep the other store from being tried, and both messages are
  // collected.
  if (isNonePresetSelected() && !nonePreset_->storeWithName(ODAdjustmentsExportPreset::kDefaultPresetFile, &error))
    failures.push_back(error);
  if (!ODAdjustmentsExportPreset::storeCustomPresets(customPresets_, &error)) failures.push_back(error);
  lastStoreError_.clear();
  for (const std::string& f : failures) lastStoreError_ += (lastStoreError_.isEmpty() ? "" : "\n") + QString::fromStdString(f);
  if (!failures.empty()) {
    // Shown on the composer once the dialog has gone, without holding up the export.
    auto* alert = new QMessageBox(QMessageBox::Warning, tr("Export"), tr("The export presets could not be saved."),
                                  QMessageBox::Ok, hostWindow());
    alert->setObjectName(QStringLiteral("exportPresetsSaveFailedAlert"));
    alert->setInformativeText(lastStoreError_);
    // Nothing keeps a pointer to the alert, so it deletes itself when the user closes it.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
  }
  ODWindowController::prepareToClose();
}

}  // namespace od
