/*
 * Builds the form that edits one shared export preset and keeps the controls and the preset in
 * step. Destination, folder, format, format options and the web switch are written to the preset
 * as the user changes them, while the name and the scale settings reach it only through
 * updatePreset, so a host calls that before it reads or stores the preset. In the other direction
 * setPreset loads the scale settings and then refreshes the remaining controls through
 * prepareToShow. The checked item of the format menu is what the Options button and its dialog
 * work from.
 */
#include "AdjustmentsComposer/Export/ODAdjustmentsExportPresetEditorViewController.h"

#include <unistd.h>

#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "Backend/Formats/Save/ODSaveTypesCollection.h"
#include "Batch/Views/ODScaleBatchView.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialogsHelper.h"
#include "Extensions/Foundation/ODUnavailableAction.h"
#include "Views/Kit/Drawn/ODPathPopUp.h"

namespace od {

bool isValidExportFolder(const std::string& path) {
  std::error_code ec;
  // The error_code overload makes a missing or unreadable path a plain false instead of an
  // exception. Both access bits are needed, since creating a file in a directory takes write and
  // search permission. A relative path such as "exports" already fails at the slash test.
  return !path.empty() && path.front() == '/' && std::filesystem::is_directory(path, ec) &&
         access(path.c_str(), W_OK | X_OK) == 0;
}

QString writePermissionDescription() {
  return QObject::tr("The folder cannot be used because you don't have write permission.");
}

QString writePermissionRecoverySuggestion() {
  return QObject::tr("To view or change permissions, select the item in the file manager and open its properties.");
}

// Cancelling, or accepting with nothing selected, ends the loop and gives nullopt. The panel stays
// the caller's; the same one is run again after each refusal.
std::optional<std::string> runWritableFolderPanel(QFileDialog* panel, QWidget* parent) {
  while (panel->exec() == QDialog::Accepted && !panel->selectedFiles().isEmpty()) {
    const std::string chosen = panel->selectedFiles().front().toStdString();
    if (isValidExportFolder(chosen)) return chosen;
    QMessageBox refusal(QMessageBox::Warning, panel->windowTitle(), writePermissionDescription(), QMessageBox::Ok,
                        parent ? parent : panel);
    refusal.setObjectName(QStringLiteral("folderRefusedAlert"));
    refusal.setInformativeText(writePermissionRecoverySuggestion());
    refusal.exec();
  }
  return std::nullopt;
}

std::unique_ptr<ODAdjustmentsExportPresetEditorViewController>
ODAdjustmentsExportPresetEditorViewController::presetEidtorView() {
  return std::make_unique<ODAdjustmentsExportPresetEditorViewController>();
}

ODAdjustmentsExportPresetEditorViewController::ODAdjustmentsExportPresetEditorViewController(QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("ODAdjustmentsExportPresetEditorViewController"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* form = new QFormLayout;
  column->addLayout(form);
  name_ = new QLineEdit(this);
  name_->setAccessibleName(tr("Preset Name"));
  form->addRow(tr("Name:"), name_);
  // The label that addRow made is kept because hiding the field alone would leave "Name:" standing
  // in the form. setShowsName therefore has to run after this assignment.
  nameRow_ = form->labelForField(name_);
  setShowsName(false);

  folderType_ = new QComboBox(this);
  folderType_->setAccessibleName(tr("Destination"));
  // The item data, not the row, is the value stored in dstFolderType; updateFolderControls looks
  // the row up by it.
  folderType_->addItem(tr("Same as Source"), 0);
  folderType_->addItem(tr("Folder"), 1);
  folderType_->addItem(tr("Select Later"), 2);
  form->addRow(tr("Destination:"), folderType_);
  // activated comes only from a user's choice, so the setCurrentIndex in updateFolderControls
  // never writes back into the preset.
  connect(folderType_, &QComboBox::activated, this, [this](int index) {
    if (!preset_) return;
    preset_->dstFolderType = folderType_->itemData(index).toULongLong();
    updateFolderControls();
  });
  pathPopUp_ = new ODPathPopUp(this);
  pathPopUp_->setAccessibleName(tr("Destination Folder"));
  ODPathPopUpCell* cell = pathPopUp_->popupCell();
  cell->setShowChooseMenuItem(true);
  cell->setShowPathComponentsMenuItems(true);
  cell->willShowOpenPanel = [](ODPathPopUpCell*, QFileDialog* panel, std::vector<std::string>*) {
    panel->setWindowTitle(tr("Select a Folder: Export"));
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly, true);
    panel->setOption(QFileDialog::ReadOnly, false);
  };
  // The pop-up's chooser runs through the writable-folder loop, so a folder without write
  // permission is turned down before the panel returns a path.
  cell->runChooser = [this](QFileDialog* panel) { return runWritableFolderPanel(panel, this); };
  cell->didChangePath = [this](ODPathPopUpCell*, const std::optional<std::string>& path) { pathPopUpDidChangePath(path); };
  form->addRow(QString(), pathPopUp_);

  auto* formatRow = new QWidget(this);
  auto* formatLayout = new QHBoxLayout(formatRow);
  formatLayout->setContentsMargins(0, 0, 0, 0);
  formatPopUp_ = new QPushButton(formatRow);
  formatMenu_ = new QMenu(formatPopUp_);
  formatMenu_->setObjectName(QStringLiteral("formatMenu"));
  formatPopUp_->setMenu(formatMenu_);
  optionsButton_ = new QPushButton(tr("Options\u2026"), formatRow);
  optionsButton_->setAutoDefault(false);
  formatLayout->addWidget(formatPopUp_, 1);
  formatLayout->addWidget(optionsButton_);
  form->addRow(tr("Format:"), formatRow);
  connect(optionsButton_, &QPushButton::clicked, this, [this] { formatOptions(); });
  // Runs whenever the checked format may have changed. The button is judged by the checked item,
  // so the check mark has to be moved before the signal is emitted.
  connect(this, &ODAdjustmentsExportPresetEditorViewController::hasOptionsDialogChanged, this,
          [this] { validateWithReason(optionsButton_, hasOptionsDialog(), tr("This format has no options")); });

  wwwReady_ = new QCheckBox(tr("Ready for Web"), this);
  form->addRow(QString(), wwwReady_);
  connect(wwwReady_, &QCheckBox::toggled, this, [this](bool on) {
    if (preset_) preset_->wwwReady = on;
  });

  scaleBatchViewContainer_ = new QWidget(this);
  scaleBatchViewContainer_->setObjectName(QStringLiteral("scaleBatchViewContainer"));
  auto* scaleLayout = new QVBoxLayout(scaleBatchViewContainer_);
  scaleLayout->setContentsMargins(0, 0, 0, 0);
  column->addWidget(scaleBatchViewContainer_, 1);
  std::unique_ptr<ODBatchController> made = ODBatchController::batchControllerNamed(ODScaleBatchController::kClassName);
  // Ownership stays with made until the cast has succeeded, then passes to the member. If the cast
  // fails, made deletes the object and both the scale controller and its view stay null, which is
  // why the later methods test the controller.
  if (auto* scale = dynamic_cast<ODScaleBatchController*>(made.get())) {
    made.release();
    scaleBatchViewController_.reset(scale);
    auto* view = new ODScaleBatchView(*scaleBatchViewController_, scaleBatchViewContainer_);
    view->unitsMenu()->setAccessibleName(tr("Units"));
    view->widthField()->setAccessibleName(tr("Width"));
    view->heightField()->setAccessibleName(tr("Height"));
    scaleView_ = view;
    scaleLayout->addWidget(scaleView_);
  }
}

// Qt deletes child widgets in the base class destructor, which runs after the members are gone.
// Left to that, the view would outlive the controller it refers to; deleting it here also takes it
// out of its parent, so it is not deleted twice.
ODAdjustmentsExportPresetEditorViewController::~ODAdjustmentsExportPresetEditorViewController() {
  // The scale view goes before the controller it shows.
  delete scaleView_;
}

void ODAdjustmentsExportPresetEditorViewController::setShowsName(bool shows) {
  name_->setVisible(shows);
  if (nameRow_) nameRow_->setVisible(shows);
}

// Compares pointers, not contents: after changing the same preset from outside, call
// presetBatchesDidChange and prepareToShow instead. Name and scale edits still in the controls are
// not saved to the previous preset, so call updatePreset before switching.
void ODAdjustmentsExportPresetEditorViewController::setPreset(std::shared_ptr<ODAdjustmentsExportPreset> preset) {
  if (preset == preset_) return;
  preset_ = std::move(preset);
  presetBatchesDidChange();
  prepareToShow();
}

void ODAdjustmentsExportPresetEditorViewController::presetBatchesDidChange() {
  if (!preset_ || preset_->batches.empty() || !scaleBatchViewController_) return;
  scaleBatchViewController_->setBatchProperties(preset_->batches.front());
}

void ODAdjustmentsExportPresetEditorViewController::prepareToShow() {
  if (!preset_) return;
  name_->setText(QString::fromStdString(preset_->name));
  // Loading the value is not an edit, so the toggled handler is held back until this method
  // returns.
  const QSignalBlocker quiet(wwwReady_);
  wwwReady_->setChecked(preset_->wwwReady);
  updatePathPopUp();
  validateFilterPopup();
}

void ODAdjustmentsExportPresetEditorViewController::updatePreset() {
  if (!preset_) return;
  // A visible field may clear the name, but a hidden, empty one must not wipe it. isVisible is
  // also false while the window itself is hidden, and then an emptied field leaves the stored name
  // as it was.
  if (name_->isVisible() || !name_->text().isEmpty()) preset_->name = name_->text().toStdString();
  if (!scaleBatchViewController_) return;
  const ODOrderedDictionary properties = *scaleBatchViewController_->batchProperties();
  // Only the first batch belongs to the scale view; later elements keep their place and contents.
  if (preset_->batches.empty())
    preset_->batches.push_back(properties);
  else
    preset_->batches.front() = properties;
}

// Being checkable is what marks an action as a format: the loops over the menu use it to pass over
// the separator and "Show All". The data carries the save type that is later written to the
// preset.
QAction* ODAdjustmentsExportPresetEditorViewController::addFormatItem(const QString& title, int tag) {
  QAction* item = formatMenu_->addAction(title);
  item->setCheckable(true);
  item->setData(tag);
  connect(item, &QAction::triggered, this, [this, item] { setConvertAndModifyFormat(item); });
  return item;
}

// Takes the list by value because it sorts in place. Names that differ only in case count as equal
// and keep the order they came in.
void ODAdjustmentsExportPresetEditorViewController::addSortedFormatItems(std::vector<std::pair<QString, int>> formats) {
  // The formats by name, as every format list shows them.
  std::stable_sort(formats.begin(), formats.end(), [](const auto& a, const auto& b) {
    return QString::compare(a.first, b.first, Qt::CaseInsensitive) < 0;
  });
  for (const auto& [title, type] : formats) addFormatItem(title, type);
}

// Rebuilding starts from the short list each time, so prepareToShow also undoes an earlier "Show
// All". A type without a name in the catalogue is left out.
void ODAdjustmentsExportPresetEditorViewController::validateFilterPopup() {
  formatMenu_->clear();
  const ODSaveTypesCollection& catalogue = ODSaveTypesCollection::sharedCollection();
  std::vector<std::pair<QString, int>> shown;
  for (int type : kShortFormats) {
    const ODOrderedDictionary* entry = catalogue.dictionaryForFormatType(type);
    const PropertyValue* name = entry ? entry->objectForKey("Name") : nullptr;
    if (!name || !name->asString()) continue;
    shown.emplace_back(QString::fromStdString(*name->asString()), type);
  }
  addSortedFormatItems(shown);
  formatMenu_->addSeparator();
  QAction* all = formatMenu_->addAction(tr("Show All"));
  connect(all, &QAction::triggered, this, [this] { showAllFormats(); });
  selectFormatItem();
}

// The full list has no "Show All" item of its own and stays until validateFilterPopup runs again.
void ODAdjustmentsExportPresetEditorViewController::showAllFormats() {
  formatMenu_->clear();
  const ODSaveTypesCollection& catalogue = ODSaveTypesCollection::sharedCollection();
  std::vector<std::pair<QString, int>> shown;
  for (std::int32_t type : catalogue.formatTypes()) {
    const std::string name = catalogue.formatNameForFormatType(type);
    if (!name.empty()) shown.emplace_back(QString::fromStdString(name), type);
  }
  addSortedFormatItems(shown);
  selectFormatItem();
}

// Checks at most one item, the first whose type matches, and does not run the format handler,
// since setChecked does not emit triggered. With no match selectedFormatItem returns null, which
// also turns the Options button off.
void ODAdjustmentsExportPresetEditorViewController::selectFormatItem() {
  QAction* found = nullptr;
  for (QAction* item : formatMenu_->actions()) {
    if (!item->isCheckable()) continue;
    const bool chosen = preset_ && !found && item->data().toInt() == preset_->dstFormatType;
    item->setChecked(chosen);
    if (chosen) found = item;
  }
  // A format outside the list shows its catalogue name with no item checked.
  if (found)
    formatPopUp_->setText(found->text());
  else if (preset_)
    formatPopUp_->setText(
        QString::fromStdString(ODSaveTypesCollection::sharedCollection().formatNameForFormatType(preset_->dstFormatType)));
  emit hasOptionsDialogChanged();
}

QAction* ODAdjustmentsExportPresetEditorViewController::selectedFormatItem() const {
  for (QAction* item : formatMenu_->actions())
    if (item->isCheckable() && item->isChecked()) return item;
  return nullptr;
}

void ODAdjustmentsExportPresetEditorViewController::setConvertAndModifyFormat(QAction* item) {
  if (!preset_ || !item) return;
  // The menu has no exclusive action group, so the other marks are cleared by hand. Choosing the
  // item that is already checked toggles it off first; the setChecked(true) below puts the mark
  // back.
  for (QAction* other : formatMenu_->actions())
    if (other->isCheckable()) other->setChecked(false);
  preset_->setDstFormatType(item->data().toInt());
  item->setChecked(true);
  formatPopUp_->setText(item->text());
  emit hasOptionsDialogChanged();
}

bool ODAdjustmentsExportPresetEditorViewController::hasOptionsDialog() const {
  const QAction* item = selectedFormatItem();
  return item && ODSaveOptionsDialogsHelper::hasOptionDialogForSaveFormatInConvertAndModify(item->data().toInt());
}

void ODAdjustmentsExportPresetEditorViewController::formatOptions() {
  const QAction* item = selectedFormatItem();
  if (!item || !preset_) return;
  // The dialog edits a separate dictionary, which replaces the preset's options only when the call
  // returns true; otherwise the preset is untouched.
  auto options = std::make_shared<ODOrderedDictionary>(preset_->dstFormatOptions);
  if (ODSaveOptionsDialogsHelper::runOptionDialogIfNeedForWindow(window(), nullptr, item->data().toInt(), true, false,
                                                                 dictionaryOptionsStorage(options)))
    preset_->dstFormatOptions = *options;
}

void ODAdjustmentsExportPresetEditorViewController::updatePathPopUp() {
  if (!preset_) return;
  // An empty string in the preset stands for no folder, which the pop-up takes as nullopt;
  // pathPopUpDidChangePath maps it back.
  pathPopUp_->setPath(preset_->dstFolderUrl.empty() ? std::nullopt : std::optional<std::string>(preset_->dstFolderUrl));
  updateFolderControls();
}

void ODAdjustmentsExportPresetEditorViewController::updateFolderControls() {
  if (!preset_) return;
  // A stored type above 2 is shown as "Select Later" without changing the preset: 5 is looked up
  // as 2, and the preset keeps 5 until the user picks an entry.
  const int index = folderType_->findData(QVariant::fromValue<qulonglong>(preset_->dstFolderType <= 2 ? preset_->dstFolderType : 2));
  folderType_->setCurrentIndex(index < 0 ? 2 : index);
  validateWithReason(pathPopUp_, preset_->dstFolderUrlIsEnabled(), tr("Choose Folder as the destination first"));
}

void ODAdjustmentsExportPresetEditorViewController::pathPopUpDidChangePath(const std::optional<std::string>& path) {
  if (!preset_) return;
  preset_->dstFolderUrl = path.value_or("");
}

}  // namespace od
