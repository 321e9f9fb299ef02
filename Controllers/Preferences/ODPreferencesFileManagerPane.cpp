/*
 * Lets the user choose watched folders, commands and batch files for the file manager's menu. The
 * pane's own lists are the truth and the widgets only mirror them: an edit changes a list and then
 * calls reloadViews, which rebuilds or updates the widgets under the reloading_ flag so that their
 * signals do not count as new edits. The lists are filled when the pane comes into the window and
 * written to the window's stores when it leaves, so edits reach the stores only at that point.
 * Watched folders pass through the folder access controller, the other two lists through the
 * temporary defaults.
 */
#include "Controllers/Preferences/ODPreferencesFileManagerPane.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "Backend/Shared/UserDefaults/ODAppGroupUserDefaults.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "Controllers/Preferences/Rules/ODTemporaryUserDefaults.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {
namespace {

constexpr int kBatchFolderKind = 8;  // "Actions" in the program's support folder

// Reads a stored number of either kind. A real is clamped before the cast, because converting one
// outside the integer's range is undefined; 5.7 gives 5 and 1e12 gives 1000000000. Infinite
// values, NaN and other types give 0, which matches no command since the ids start at 1.
std::int64_t fileManagerNumber(const PropertyValue& v) {
  if (const std::int64_t* i = v.asInteger()) return *i;
  if (const double* d = v.asReal()) return std::isfinite(*d) ? std::int64_t(std::clamp(*d, -1.0e9, 1.0e9)) : 0;
  return 0;
}

}  // namespace

ODPreferencesFinderSyncGeneralContainer::ODPreferencesFinderSyncGeneralContainer()
    : ODPreferencesContainer("ODPreferencesFinderSyncGeneralContainer") {
  // The ids run from 1 to 6 in order, so command n sits at index n - 1. The rows are made once
  // here, and later only their active flags change.
  for (std::uint64_t id = 1; id <= 6; ++id) commands_.push_back({id, false});
}

// The result of creating the folder is not looked at; the check afterwards decides. It accepts a
// folder that existed before and turns down a plain file of the same name.
std::string ODPreferencesFinderSyncGeneralContainer::batchFolder() {
  std::string error;
  const std::string folder = getSupportFolderURL(kBatchFolderKind, &error);
  if (folder.empty()) return {};
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return std::filesystem::is_directory(folder, ec) ? folder : std::string();
}

// Appends to batches_ without emptying it, so callers clear the list first or the rows would
// appear twice. When there is no folder the list stays as it is.
void ODPreferencesFinderSyncGeneralContainer::updateBatchList() {
  const std::string folder = batchFolder();
  if (folder.empty()) return;
  std::error_code ec;
  std::vector<ODBatchInfo> found;
  // The folder's own entries, subfolders included, hidden ones left out; nothing below.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.') continue;
    // New rows start inactive; restoreToLastValues turns on the stored ones afterwards.
    found.push_back({it->path().string(), name, false});
  }
  // A directory is read in no particular order, so the names are sorted. The comparison goes by
  // character code, which puts capitals first: "Sub folder" comes before "b10.odbatch".
  std::sort(found.begin(), found.end(), [](const ODBatchInfo& a, const ODBatchInfo& b) { return a.displayName < b.displayName; });
  batches_.insert(batches_.end(), found.begin(), found.end());
}

// Rebuilds the three lists from the stores. Without a folder controller the folder list is empty,
// and without a store the two arrays are empty values, so no row becomes active.
void ODPreferencesFinderSyncGeneralContainer::restoreToLastValues() {
  folders_.clear();
  if (ODFolderAccessController* access = folderAccessController())
    folders_ = access->finderSyncFolders().value_or(ODPathList());
  batches_.clear();
  updateBatchList();
  ODTemporaryUserDefaults* store = standardUserDefaults();
  const PropertyValue batches = store ? store->arrayForKey("ODFinderSyncBatches") : PropertyValue();
  const PropertyValue commands = store ? store->arrayForKey("ODFinderSyncCommands") : PropertyValue();
  // The stored names are matched against the files found now. A name whose file is gone matches no
  // row, and so is missing from the list written when the pane leaves.
  for (ODBatchInfo& row : batches_) {
    row.active = false;
    if (const PropertyValue::Array* names = batches.asArray())
      for (const PropertyValue& n : *names)
        if (const std::string* name = n.asString(); name && *name == row.displayName) row.active = true;
  }
  // Ids may be stored as integers or reals, so both 5 and 5.0 turn on command 5. The type check
  // keeps text and other kinds from being read as the number 0.
  for (ODCommandInfo& row : commands_) {
    row.active = false;
    if (const PropertyValue::Array* ids = commands.asArray())
      for (const PropertyValue& n : *ids)
        if ((n.asInteger() || n.asReal()) && fileManagerNumber(n) == std::int64_t(row.commandId)) row.active = true;
  }
  reloadViews();
}

// Reads the stores each time the pane enters the window, so it shows what was last written there.
void ODPreferencesFinderSyncGeneralContainer::containerDidMoveToSuperContainer() { restoreToLastValues(); }

// Writes the lists when the pane leaves the window. The folders go through their controller first,
// which does not depend on the defaults store being present.
void ODPreferencesFinderSyncGeneralContainer::containerWillRemoveFromSuperContainer() {
  if (ODFolderAccessController* access = folderAccessController()) access->saveFinderSyncFolders(folders_);
  ODTemporaryUserDefaults* store = standardUserDefaults();
  if (!store) return;
  PropertyValue::Array batches, commands;
  // Rows are written in list order, not in the order they were ticked: commands 5 and then 1 are
  // stored as 1, 5. For a batch the file name is stored, not its path.
  for (const ODBatchInfo& row : batches_)
    if (row.active) batches.emplace_back(row.displayName);
  for (const ODCommandInfo& row : commands_)
    if (row.active) commands.emplace_back(std::int64_t(row.commandId));
  store->setObject(PropertyValue(std::move(batches)), "ODFinderSyncBatches");
  store->setObject(PropertyValue(std::move(commands)), "ODFinderSyncCommands");
}

// Empties the choices in the pane alone; the stores follow when it leaves the window. The batch
// files are listed again because their rows come from the folder, and fresh rows are inactive.
void ODPreferencesFinderSyncGeneralContainer::restoreToDefaults() {
  folders_.clear();
  batches_.clear();
  updateBatchList();
  for (ODCommandInfo& row : commands_) row.active = false;
  reloadViews();
}

// Paths are compared as plain text, so two spellings of the same folder count as different
// entries.
bool ODPreferencesFinderSyncGeneralContainer::addFolder(const std::string& path) {
  if (path.empty() || std::find(folders_.begin(), folders_.end(), path) != folders_.end()) return false;
  folders_.push_back(path);
  reloadViews();
  // reloadViews has just emptied and refilled the list, so the new row is selected afterwards.
  // This also enables the Remove button through currentRowChanged. The list does not exist until
  // the view is loaded.
  if (folderList_) folderList_->setCurrentRow(int(folders_.size()) - 1);
  return true;
}

// Row numbers of the widget are indexes into folders_, as the list is filled in that order. No row
// is selected after the reload, so a second removal needs a new selection.
void ODPreferencesFinderSyncGeneralContainer::removeSelectedFolder() {
  const int row = folderList_ ? folderList_->currentRow() : -1;
  if (row < 0 || std::size_t(row) >= folders_.size()) return;
  folders_.erase(folders_.begin() + row);
  reloadViews();
}

// Tells whether one more row may be turned on: true with nine active rows, false with ten. Rows
// that are already active stay usable whatever the answer.
bool ODPreferencesFinderSyncGeneralContainer::enableAddBatchControl() const {
  return std::size_t(std::count_if(batches_.begin(), batches_.end(), [](const ODBatchInfo& r) { return r.active; })) <
         kMaximumActiveRows;
}

bool ODPreferencesFinderSyncGeneralContainer::enableAddCommandControl() const {
  return std::size_t(std::count_if(commands_.begin(), commands_.end(), [](const ODCommandInfo& r) { return r.active; })) <
         kMaximumActiveRows;
}

void ODPreferencesFinderSyncGeneralContainer::setBatchActive(std::size_t row, bool active) {
  // Nothing happens for a row out of range or one that already has the wanted state, which also
  // spares a rebuild of the views.
  if (row >= batches_.size() || batches_[row].active == active) return;
  if (active && !enableAddBatchControl()) return;  // ten are active already
  batches_[row].active = active;
  reloadViews();
}

// An unknown id changes nothing. Turning a command off is not subject to the limit, and with six
// commands the limit of ten is not reached.
void ODPreferencesFinderSyncGeneralContainer::setCommandActive(std::uint64_t commandId, bool active) {
  for (ODCommandInfo& row : commands_)
    if (row.commandId == commandId && row.active != active && (!active || enableAddCommandControl())) {
      row.active = active;
      reloadViews();
    }
}

void ODPreferencesFinderSyncGeneralContainer::selectAddWatchFolder() {
  std::optional<std::string> chosen;
  // A replaced chooser avoids the modal panel, which lets the pane be driven without a user.
  if (folderChooser) {
    chosen = folderChooser();
  } else {
    const QString folder = QFileDialog::getExistingDirectory(view()->window(),
                                                             QStringLiteral("Select a Folder for the File Manager"));
    // The panel answers with an empty string when it is cancelled, and then no folder is added.
    if (!folder.isEmpty()) chosen = folder.toStdString();
  }
  if (chosen) addFolder(*chosen);
}

void ODPreferencesFinderSyncGeneralContainer::loadView(QWidget* view) {
  auto* layout = new QVBoxLayout(view);
  layout->addWidget(new QLabel(QStringLiteral("Watched folders:"), view));
  folderList_ = new QListWidget(view);
  folderList_->setAccessibleName(QStringLiteral("Watched folders"));
  layout->addWidget(folderList_);
  auto* buttons = new QHBoxLayout;
  auto* add = new QPushButton(QStringLiteral("Add…"), view);
  removeButton_ = new QPushButton(QStringLiteral("Remove"), view);
  buttons->addWidget(add);
  buttons->addWidget(removeButton_);
  buttons->addStretch();
  layout->addLayout(buttons);
  connect(add, &QPushButton::clicked, this, [this] { selectAddWatchFolder(); });
  connect(removeButton_, &QPushButton::clicked, this, [this] { removeSelectedFolder(); });
  // The row is -1 when nothing is selected, so the button is off then and its reason tells the
  // user what to do.
  connect(folderList_, &QListWidget::currentRowChanged, this,
          [this](int row) {
            validateWithReason(removeButton_, row >= 0 && std::size_t(row) < folders_.size(),
                               tr("Select a folder in the list first"));
          });

  layout->addWidget(new QLabel(QStringLiteral("Commands in the file manager's menu:"), view));
  // The boxes are stored in the order of commands_, and reloadViews pairs the two by index.
  for (const ODCommandInfo& row : commands_) {
    const std::string name = ODAppGroupUserDefaults::commandNameByCommandId(row.commandId).value_or(std::string());
    auto* box = new QCheckBox(QString::fromStdString(name), view);
    // The id is captured by value because row is a reference that ends with the loop. The flag
    // keeps setChecked in reloadViews from being taken for a click.
    connect(box, &QCheckBox::toggled, this, [this, id = row.commandId](bool on) {
      if (!reloading_) setCommandActive(id, on);
    });
    layout->addWidget(box);
    commandBoxes_.push_back(box);
  }

  layout->addWidget(new QLabel(QStringLiteral("Batches in the file manager's menu (at most 10):"), view));
  batchList_ = new QListWidget(view);
  batchList_->setAccessibleName(QStringLiteral("Batches"));
  layout->addWidget(batchList_);
  connect(batchList_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    // Building the list sets flags and check states, which also emit this signal; without the test
    // the rebuild would call itself.
    if (reloading_) return;
    const int row = batchList_->row(item);
    // The check state is read before the call, since setBatchActive can rebuild the list and
    // delete this item. It must not be used afterwards.
    if (row >= 0) setBatchActive(std::size_t(row), item->checkState() == Qt::Checked);
    reloadViews();  // a refused tick goes back
  });
  // Comes last because it uses the button, the boxes and the batch list as well, while its own
  // guard looks at the folder list only.
  reloadViews();
}

// Does nothing before the view is loaded, so the lists can be filled and changed without any
// widgets.
void ODPreferencesFinderSyncGeneralContainer::reloadViews() {
  if (!folderList_) return;
  reloading_ = true;
  folderList_->clear();
  for (const std::string& path : folders_) {
    const QString p = QString::fromStdString(path);
    // Shows the last part of the path, "Photos" for "/home/x/Photos". A path such as "/" has no
    // such part and is shown whole; the tooltip holds the full path in either case.
    auto* item = new QListWidgetItem(QFileInfo(p).fileName().isEmpty() ? p : QFileInfo(p).fileName(), folderList_);
    item->setToolTip(p);
  }
  // The rebuilt list has no current row, so Remove is disabled until a folder is selected again.
  validateWithReason(removeButton_, folderList_->currentRow() >= 0, tr("Select a folder in the list first"));
  for (std::size_t i = 0; i < commands_.size() && i < commandBoxes_.size(); ++i) {
    commandBoxes_[i]->setChecked(commands_[i].active);
    // At the limit only inactive boxes are disabled. An active one stays usable, otherwise no
    // place could be freed.
    validateWithReason(commandBoxes_[i], commands_[i].active || enableAddCommandControl(),
                       tr("Turn off another command first: at most %1 may be on at once").arg(kMaximumActiveRows));
  }
  // Clearing the list loses the current row, so it is noted here and set again at the end if the
  // list is still long enough. A tick thus leaves the selection where it was.
  const int current = batchList_->currentRow();
  batchList_->clear();
  const bool more = enableAddBatchControl();
  for (const ODBatchInfo& row : batches_) {
    auto* item = new QListWidgetItem(QString::fromStdString(row.displayName), batchList_);
    item->setToolTip(QString::fromStdString(row.path));
    // A row without the enabled flag cannot be ticked. With ten active batches the other rows lose
    // it, while the ten keep it and can be turned off.
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    if (row.active || more) flags |= Qt::ItemIsEnabled;
    item->setFlags(flags);
    item->setCheckState(row.active ? Qt::Checked : Qt::Unchecked);
  }
  if (current >= 0 && current < batchList_->count()) batchList_->setCurrentRow(current);
  reloading_ = false;
}

// Registers the pane under its class name, replacing any factory already stored there. Each call
// of the factory makes a new pane.
void addFileManagerPaneFactory(std::map<std::string, ODPreferencesContainer::Factory>& factories) {
  factories["ODPreferencesFinderSyncGeneralContainer"] = [] {
    return std::make_unique<ODPreferencesFinderSyncGeneralContainer>();
  };
}

}  // namespace od
