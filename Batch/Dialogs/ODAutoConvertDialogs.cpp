/*
 * Puts the automatic conversion of watched folders on screen: a manager window for the preset
 * list, a window-modal editor for one preset, and a log window. Presets are edited as copies. The
 * manager holds its own list, the editor gets a copy of one entry, and a change reaches the shared
 * store and a running monitor when savePresetList is called. The monitor reports starting and
 * stopping through an observer, which moves the manager's switch. The free functions at the top
 * install the monitor's hooks and pass it the stored presets at launch or finish it at quit. The
 * batch table subclass turns row drags into index payloads that the editor applies to the preset.
 */
#include "Batch/Dialogs/ODAutoConvertDialogs.h"

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDialogButtonBox>
#include <QDrag>
#include <QDropEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "Backend/Formats/Save/ODSaveTypesCollection.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Shared/Preferences/BatchList.h"
#include "Browser/FileOperations/Palette/ODFileOperationsPaletteWindow.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Batch/AutoConvert/ODAutoConvertLocationsMonitor.h"
#include "Batch/AutoConvert/ODAutoConvertProgressListener.h"
#include "Batch/Dialogs/ODBatchEditorDialogs.h"
#include "Batch/Editor/ODBatchListLayout.h"
#include "Batch/ODConvertAndModifyBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialogsHelper.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {
namespace {

QString autoConvertText(const char* english) { return QString::fromStdString(getLocalizedString(english)); }
QString selectAutoConvertFunction() { return autoConvertText("Select a function first"); }
QString formatWithoutOptions() { return autoConvertText("Choose a format with options first"); }

// Localizes the pattern first and then replaces the first "%@" with the value. With the value
// "a.odaction", "The batch file %@ could not be read." becomes "The batch file a.odaction could
// not be read."; a translation without the mark is returned as it is.
QString fillInName(const char* format, const std::string& value) {
  std::string text = getLocalizedString(format);
  if (const std::size_t at = text.find("%@"); at != std::string::npos) text.replace(at, 2, value);
  return QString::fromStdString(text);
}

/// The catalogue's name and the description of a function's dictionary.
std::pair<QString, QString> functionTexts(const ODOrderedDictionary& properties) {
  // A temporary batch is built just to ask it for its texts, and the dictionary itself is not
  // changed. A missing name or description becomes an empty string, so the table cells can be
  // filled without a check.
  auto batch = ODBatch::componentWithName(std::nullopt);
  batch->setProperties(properties);
  const std::optional<std::string> name = batch->name();
  const std::optional<ODBatchDescription> description = batch->batchDescription();
  return {QString::fromStdString(name.value_or(std::string())),
          QString::fromStdString(description ? description->text() : std::string())};
}

/// The logind idle inhibitor: held while the descriptor it hands out stays open.
std::function<void()> beginIdleInhibitor(const std::string& reason) {
  // Returns the function that ends the inhibition, or an empty one when the system bus, the login
  // manager or the call fails, so the result has to be tested before it is called. Failure is not
  // reported here.
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return nullptr;
  QDBusInterface manager(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                         QStringLiteral("org.freedesktop.login1.Manager"), bus);
  if (!manager.isValid()) return nullptr;
  QDBusReply<QDBusUnixFileDescriptor> reply =
      manager.call(QStringLiteral("Inhibit"), QStringLiteral("idle"), QStringLiteral("Ordalith"),
                   QString::fromStdString(reason), QStringLiteral("block"));
  if (!reply.isValid() || !reply.value().isValid()) return nullptr;
  // The reply object owns its descriptor and closes it when it goes away at the end of this
  // function. The duplicate keeps the inhibition alive beyond that.
  const int fd = ::dup(reply.value().fileDescriptor());
  if (fd < 0) return nullptr;
  // Has to be called exactly once. Dropping it uncalled leaves the descriptor open and the
  // inhibition in force, and a second call could close an unrelated descriptor that has since been
  // given the same number.
  return [fd] { ::close(fd); };
}

// The informative text is dereferenced, so a caller with nothing to add passes "" and not a null
// pointer.
void autoConvertAlert(QWidget* host, const char* message, const char* informative) {
  ODAlertRequest alert;
  alert.message = getLocalizedString(message);
  if (*informative) alert.informative = getLocalizedString(informative);
  alert.hostWindow = host;
  interfaceServices().alert(alert);
}

/// The editor's function table: the selected rows drag as their index set and drop
/// only between rows, where the editor moves them.
class AutoConvertBatchesTable final : public QTableWidget {
 public:
  using Drop = std::function<void(const std::vector<std::uint8_t>&, int)>;
  // Starts with no rows and three columns. With overwrite mode off the view draws its drop
  // indicator between rows, which matches the gap that dropEvent works out.
  AutoConvertBatchesTable(Drop drop, QWidget* parent) : QTableWidget(0, 3, parent), drop_(std::move(drop)) {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setDragDropOverwriteMode(false);
    setDropIndicatorShown(true);
  }

 protected:
  QStringList mimeTypes() const override { return {QString::fromLatin1(kODBatchIndexesPBoardType)}; }
  QMimeData* mimeData(const QList<QTableWidgetItem*>& items) const override {
    // Whole rows are selected, so a row turns up once for each of its cells: selecting row 2
    // pushes 2, 2, 2 before the payload is built.
    std::vector<long> rows;
    for (const QTableWidgetItem* item : items)
      if (item) rows.push_back(item->row());
    const std::vector<std::uint8_t> bytes = batchRowsPayload(rows);
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kODBatchIndexesPBoardType),
                  QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    return data;
  }
  // The drop moves the rows itself: whatever the drag's answer, the view must not
  // remove the dragged rows as it does after a move.
  void startDrag(Qt::DropActions) override {
    // Replaces the base version, which would delete the selected rows once the drag had ended as a
    // move. By the time exec returns, the preset may already be reordered and the table refilled,
    // so nothing is touched afterwards.
    const QList<QTableWidgetItem*> items = selectedItems();
    if (items.isEmpty()) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(mimeData(items));
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
  }
  // A drag offers a copy beside the move only so that the drop can answer it: the
  // editor moved the rows itself.
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
  void dragEnterEvent(QDragEnterEvent* event) override {
    // The base class runs first for its own drag state. Its verdict is then overruled for this
    // payload type, so that moves over the table are delivered.
    QTableWidget::dragEnterEvent(event);
    if (event->mimeData()->hasFormat(QString::fromLatin1(kODBatchIndexesPBoardType))) event->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    // The base class still scrolls at the edges and places the drop indicator, but it may refuse
    // some positions. Accepting afterwards keeps every point of the table a valid target for this
    // payload.
    QTableWidget::dragMoveEvent(event);
    if (event->mimeData()->hasFormat(QString::fromLatin1(kODBatchIndexesPBoardType))) {
      event->setDropAction(Qt::MoveAction);
      event->accept();
    }
  }
  void dropEvent(QDropEvent* event) override {
    // The base dropEvent is not called, since it would insert the data into the table model
    // itself. Its tidying up therefore has to be done here: stop the edge scrolling, leave the
    // dragging state and repaint to remove the indicator.
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
    const QString type = QString::fromLatin1(kODBatchIndexesPBoardType);
    if (!event->mimeData()->hasFormat(type)) {
      event->ignore();
      return;
    }
    const QByteArray bytes = event->mimeData()->data(type);
    // The gap is measured before the callback runs, while the rows are still in the order the user
    // saw when letting go.
    drop_(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), gapAt(event->position().toPoint()));
    event->setDropAction(Qt::CopyAction);
    event->accept();
  }

 private:
  /// The gap between rows nearest to the point: above a row in its upper half, below it
  /// in its lower half, after the last row beneath them all.
  int gapAt(const QPoint& position) const {
    // A row drawn from y 30 to 59 has its centre at 44: a drop at 40 answers that row's own
    // number, one at 50 the number after it. Where there is no row, a point above the table gives
    // 0 and any other the row count, so the answer runs from 0 to the row count inclusive.
    const int row = rowAt(position.y());
    if (row < 0) return position.y() < 0 ? 0 : rowCount();
    const QRect rect = visualRect(model()->index(row, 0));
    return position.y() < rect.center().y() ? row : row + 1;
  }

  // Gets the raw payload bytes and the gap. The table never reorders its own items; the callback
  // changes the preset's list and refills the table from it.
  Drop drop_;
};

}  // namespace

void installAutoConvertInterface() {
  // Both hooks fill the dictionary they are handed in place, the first with initial defaults and
  // the second with added ones. They capture nothing, so they can be kept for the life of the
  // process.
  setAutoConvertFormatOptions(
      {[](ODOrderedDictionary& options, int format) { ODSaveOptionsDialogsHelper::setInitialDefaultsToOptions(options, format); },
       [](ODOrderedDictionary& options, int format) { ODSaveOptionsDialogsHelper::addDefaultsToOptions(&options, format); }});
  setAutoConvertActivity({beginIdleInhibitor});
  // A watched folder's failure waits for nobody: it is in the log window and told once
  // as a desktop notice.
  ODAutoConvertLocationsMonitor::locationsMonitor().setFailureNotifier(
      [](const std::string& file, const std::string& what) {
        sendDesktopNotification(getLocalizedString("Auto Convert"),
                                file + "\n" + what);
      });
}

// Passes the store's list straight to the monitor. The ODAutoConvertEnabled default is not read
// here, unlike in restoredStore.
void startAutoConvertAtLaunch() {
  ODAutoConvertLocationsMonitor::locationsMonitor().updateWithPresets(ODAutoConvertPresetsManager::sharedManager().presetList());
}

void ODAutoConvertPresetsManagerDialog::restoredStore() {
  // The manager works on copies, so later edits in the window do not alter the store's presets
  // until they are saved. The store must already hold the restored list when this runs;
  // showManager calls it after reloadIfRestored has answered true.
  presetList_ = copyPresetList(ODAutoConvertPresetsManager::sharedManager().presetList());
  reloadList();
  // The watched folders of the restored list convert again (while the switch is on: the
  // defaults that stood in for the list may have watched nothing).
  ODAutoConvertLocationsMonitor& monitor = ODAutoConvertLocationsMonitor::locationsMonitor();
  if (monitor.started() || UserDefaults::standardUserDefaults().boolForKey("ODAutoConvertEnabled"))
    monitor.updateWithPresets(presetList_);
}

// Leaves the ODAutoConvertEnabled default as it was, whereas switching off in the manager window
// also writes it. Quitting therefore does not count as the user turning the feature off.
void stopAutoConvertAtQuit() { ODAutoConvertLocationsMonitor::locationsMonitor().finishProcessing(); }

// ---- The log window ------------------------------------------------------------------------

ODAutoConvertProgressController& ODAutoConvertProgressController::sharedController() {
  // Created on first use and never deleted, so the log observer that captures the window stays
  // valid, and no widget is destroyed during static destruction, after the application object may
  // be gone.
  static ODAutoConvertProgressController* controller = new ODAutoConvertProgressController;  // process lifetime
  return *controller;
}

ODAutoConvertProgressController::ODAutoConvertProgressController() : QWidget(nullptr, Qt::Window) {
  setObjectName(QStringLiteral("ODAutoConvertProgressWindow"));
  setWindowTitle(autoConvertText("Auto Convert Log"));
  auto* layout = new QVBoxLayout(this);
  logView_ = new QPlainTextEdit(this);
  logView_->setObjectName(QStringLiteral("ODAutoConvertLogView"));
  logView_->setReadOnly(true);
  layout->addWidget(logView_);
  auto* clear = new QPushButton(autoConvertText("Clear"), this);
  layout->addWidget(clear, 0, Qt::AlignRight);
  // Clears the shared log and not the view. The view's text changes through the observer set
  // below.
  connect(clear, &QPushButton::clicked, this, [] { ODAutoConvertLog::sharedLog().clearLog(); });
  resize(560, 320);
  // This local name hides QWidget::show for the rest of the constructor, so the show() call at the
  // end fills the text and does not open the window. The window is opened by showLog.
  const auto show = [this] {
    logView_->setPlainText(QString::fromStdString(ODAutoConvertLog::sharedLog().text()));
    // Replacing the whole text puts the view back at the top, so it is scrolled to the end again
    // to keep the latest lines in sight.
    logView_->verticalScrollBar()->setValue(logView_->verticalScrollBar()->maximum());
  };
  // The observer is set before the first fill, which then brings in whatever was logged before the
  // window existed.
  ODAutoConvertLog::sharedLog().setObserver(show);
  show();
}

void ODAutoConvertProgressController::showLog() {
  // A window that is already open may lie behind others, so it is raised and activated in either
  // case.
  if (!isVisible()) show();
  raise();
  activateWindow();
}

// ---- The preset editor -----------------------------------------------------------------------

ODAutoConvertPresetEditDialog::ODAutoConvertPresetEditDialog(std::shared_ptr<ODAutoConvertPreset> preset,
                                                             QWidget* parent)
    : QDialog(parent), preset_(std::move(preset)) {
  // Folders, format, format options and batch functions are written to the preset as soon as they
  // change, while the name and the check boxes are read in accept. Cancel can therefore only
  // discard the edits if the caller passes a copy, as openEditor does. The preset must not be
  // null, because the fields are filled from it at once.
  setObjectName(QStringLiteral("ODAutoConvertPresetEditDialog"));
  setWindowTitle(autoConvertText("Edit Auto Convert Preset"));
  setWindowModality(Qt::WindowModal);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  name_ = new QLineEdit(QString::fromStdString(preset_->name()), this);
  form->addRow(autoConvertText("Name:"), name_);
  // Builds one folder row and stores its label through the pointer. The helper captures by
  // reference because it is used only inside this constructor, but the click handler outlives it
  // and so copies the source flag.
  const auto folderRow = [&](const char* title, bool source, QLabel** label) {
    auto* row = new QHBoxLayout;
    *label = new QLabel(this);
    (*label)->setMinimumWidth(260);
    auto* choose = new QPushButton(autoConvertText("Choose\u2026"), this);
    choose->setObjectName(source ? QStringLiteral("ODChooseSourceFolder") : QStringLiteral("ODChooseDestinationFolder"));
    row->addWidget(*label, 1);
    row->addWidget(choose);
    form->addRow(autoConvertText(title), row);
    connect(choose, &QPushButton::clicked, this, [this, source] {
      QFileDialog panel(this, source ? autoConvertText("Watched Folder") : autoConvertText("Destination Folder"));
      panel.setOption(QFileDialog::DontUseNativeDialog, true);
      panel.setFileMode(QFileDialog::Directory);
      panel.setOption(QFileDialog::ShowDirsOnly, true);
      const std::string current = source ? preset_->srcFolderUrl() : preset_->dstFolderUrl();
      if (!current.empty()) panel.setDirectory(QString::fromStdString(current));
      // Marks the label whose folder is being picked for as long as the panel is open. It is reset
      // before the early return, so a cancelled panel leaves no mark behind.
      activePathPopUp = source ? srcPathPopUp : dstPathPopUp;
      const bool chosen = panel.exec() == QDialog::Accepted && !panel.selectedFiles().isEmpty();
      activePathPopUp = nullptr;
      if (!chosen) return;
      // The choice may still be refused. In that case chooseFolder has shown the alert, and the
      // preset and label keep the old folder.
      chooseFolder(source, panel.selectedFiles().front().toStdString());
    });
  };
  folderRow("Watched Folder:", true, &srcPathPopUp);
  folderRow("Destination Folder:", false, &dstPathPopUp);
  auto* formatRow = new QHBoxLayout;
  format_ = new QComboBox(this);
  format_->setObjectName(QStringLiteral("ODAutoConvertFormat"));
  options_ = new QPushButton(autoConvertText("Options\u2026"), this);
  formatRow->addWidget(format_, 1);
  formatRow->addWidget(options_);
  form->addRow(autoConvertText("Format:"), formatRow);
  layout->addLayout(form);
  active_ = new QCheckBox(autoConvertText("Watch this folder"), this);
  active_->setChecked(preset_->active());
  layout->addWidget(active_);
  wwwReady_ = new QCheckBox(autoConvertText("WWW Ready"), this);
  wwwReady_->setChecked(preset_->wwwReady());
  removeProcessed_ = new QCheckBox(autoConvertText("Delete processed files"), this);
  removeProcessed_->setChecked(preset_->removeProcessed());
  useBatches_ = new QCheckBox(autoConvertText("Apply batch functions"), this);
  useBatches_->setChecked(preset_->useBatches());
  layout->addWidget(wwwReady_);
  layout->addWidget(removeProcessed_);
  layout->addWidget(useBatches_);

  table_ = new AutoConvertBatchesTable(
      [this](const std::vector<std::uint8_t>& payload, int row) { moveBatchFunctions(payload, row); }, this);
  table_->setObjectName(QStringLiteral("ODAutoConvertBatchesTable"));
  table_->setHorizontalHeaderLabels({autoConvertText("Active"), autoConvertText("Function"), autoConvertText("Settings")});
  table_->horizontalHeader()->setStretchLastSection(true);
  // Removal relies on this: selectedRows lists only rows that are selected in full, so selecting
  // single cells would leave it empty.
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Texts cannot be edited in place, which leaves the double click free to open the function's
  // editor. The check box in the first column still reacts to clicks.
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  layout->addWidget(table_, 1);
  auto* functions = new QHBoxLayout;
  addBatchButton = new QPushButton(autoConvertText("Add Function\u2026"), this);
  addBatchButton->setObjectName(QStringLiteral("addBatchButton"));
  deleteBatch_ = new QPushButton(autoConvertText("Remove"), this);
  deleteBatch_->setObjectName(QStringLiteral("deleteBatchButton"));
  // The batch files: open and replace (tag 0), open and append (tag 1), save.
  modifyBatchesPopUp = new QToolButton(this);
  modifyBatchesPopUp->setObjectName(QStringLiteral("modifyBatchesPopUp"));
  modifyBatchesPopUp->setText(autoConvertText("Batch"));
  modifyBatchesPopUp->setPopupMode(QToolButton::InstantPopup);
  auto* batchMenu = new QMenu(modifyBatchesPopUp);
  for (const auto& [title, tag] : {std::pair{"Open\u2026", 0}, std::pair{"Append\u2026", 1}}) {
    QAction* item = batchMenu->addAction(autoConvertText(title));
    item->setData(tag);
    // Tag 0 passes true and replaces the list, tag 1 passes false and appends. The tag is copied
    // into the handler because the loop variable is gone when the item is triggered.
    connect(item, &QAction::triggered, this, [this, tag = tag] { openBatchFile(tag == 0); });
  }
  connect(batchMenu->addAction(autoConvertText("Save\u2026")), &QAction::triggered, this,
          [this] { saveBatchFunctions(); });
  modifyBatchesPopUp->setMenu(batchMenu);
  functions->addWidget(addBatchButton);
  functions->addWidget(deleteBatch_);
  functions->addWidget(modifyBatchesPopUp);
  functions->addStretch(1);
  layout->addLayout(functions);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);

  // The slot is virtual, so OK reaches this class's accept, which stores the name and the check
  // boxes before the dialog closes.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(addBatchButton, &QPushButton::clicked, this, [this] { addBatchFunction(); });
  connect(deleteBatch_, &QPushButton::clicked, this, [this] { removeBatchFunctions(); });
  connect(options_, &QPushButton::clicked, this, [this] { formatOptions(); });
  connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) { editBatchFunction(row, column); });
  connect(table_, &QTableWidget::itemSelectionChanged, this,
          [this] {
            validateWithReason(deleteBatch_, !table_->selectionModel()->selectedRows().isEmpty(),
                               selectAutoConvertFunction());
          });
  connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // The first column's box switches the function on and off.
    if (item->column() != 0 || item->row() >= int(preset_->batches().size())) return;
    // Stored as the number 1 or 0, the form that reloadTable compares with when it sets the box
    // again.
    preset_->batches()[std::size_t(item->row())].setObject(PropertyValue(item->checkState() == Qt::Checked ? 1 : 0),
                                                          "active");
  });
  // The activated signal comes from the user's choice and not from setCurrentIndex, so
  // rebuildFormats can refill the box without coming back here.
  connect(format_, &QComboBox::activated, this, [this](int index) {
    const int type = format_->itemData(index).toInt();
    // The "Show All" entry carries -1 in place of a format type. Choosing it fills the list with
    // every named format, and the preset's format stays unchanged and is selected again.
    if (type < 0) {
      rebuildFormats(true);
      return;
    }
    preset_->setDstFormatType(type);
    validateWithReason(options_, ODSaveOptionsDialogsHelper::hasOptionDialogForSaveFormatInConvertAndModify(type),
                       formatWithoutOptions());
  });
  // The first fill comes last because these methods use widgets made above: rebuildFormats updates
  // the options button and reloadTable the Remove button.
  updateFolders();
  rebuildFormats(false);
  reloadTable();
  resize(620, 520);
}

void ODAutoConvertPresetEditDialog::updateFolders() {
  srcPathPopUp->setText(QString::fromStdString(preset_->srcFolderUrl()));
  dstPathPopUp->setText(QString::fromStdString(preset_->dstFolderUrl()));
}

void ODAutoConvertPresetEditDialog::rebuildFormats(bool all) {
  const ODSaveTypesCollection& formats = ODSaveTypesCollection::sharedCollection();
  format_->clear();
  std::vector<std::pair<QString, std::int32_t>> shown;
  for (std::int32_t type : formats.formatTypes()) {
    // The short list holds the active formats plus the preset's own. Without that exception, a
    // preset whose format was switched off later could not show its current choice.
    if (!all && !formats.isSaveFileTypeActive(type) && type != preset_->dstFormatType()) continue;
    const std::string name = formats.formatNameForFormatType(type);
    if (!name.empty()) shown.emplace_back(QString::fromStdString(name), type);
  }
  // The formats by name, as every format list shows them.
  std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) {
    // Case is ignored, so "png" and "PNG" count as equal, and the stable sort keeps such names in
    // the collection's order.
    return QString::compare(a.first, b.first, Qt::CaseInsensitive) < 0;
  });
  for (const auto& [name, type] : shown) format_->addItem(name, type);
  // Added after the sort so that it stays at the end whatever its translation.
  if (!all) format_->addItem(autoConvertText("Show All"), -1);
  const int current = format_->findData(preset_->dstFormatType());
  if (current >= 0) format_->setCurrentIndex(current);
  validateWithReason(options_,
                     ODSaveOptionsDialogsHelper::hasOptionDialogForSaveFormatInConvertAndModify(preset_->dstFormatType()),
                     formatWithoutOptions());
}

void ODAutoConvertPresetEditDialog::reloadTable() {
  // Filling the cells would otherwise emit itemChanged and write the boxes back into the preset.
  // The blocker also holds back itemSelectionChanged, which is why the Remove button is brought up
  // to date by hand at the end.
  const QSignalBlocker blocker(table_);
  table_->setRowCount(int(preset_->batches().size()));
  for (std::size_t row = 0; row < preset_->batches().size(); ++row) {
    const ODOrderedDictionary& properties = preset_->batches()[row];
    auto* active = new QTableWidgetItem;
    active->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    const PropertyValue* on = properties.objectForKey("active");
    // Only a stored 1 shows as checked; a function without the key appears switched off.
    active->setCheckState(on && *on == PropertyValue(1) ? Qt::Checked : Qt::Unchecked);
    table_->setItem(int(row), 0, active);
    // Both texts are worked out afresh from the properties at every reload. The stored
    // "batchDescription" entry is not what the table shows.
    const auto [name, description] = functionTexts(properties);
    table_->setItem(int(row), 1, new QTableWidgetItem(name));
    table_->setItem(int(row), 2, new QTableWidgetItem(description));
  }
  validateWithReason(deleteBatch_, !table_->selectionModel()->selectedRows().isEmpty(), selectAutoConvertFunction());
}

bool ODAutoConvertPresetEditDialog::chooseFolder(bool source, const std::string& path) {
  // Only the destination is tested for use as a target. A refusal leaves the preset as it was, and
  // the caller gets false.
  if (!source && !ODAutoConvertLocationsMonitor::isValidUrl(path)) {
    autoConvertAlert(this, "The folder cannot be used because you don't have write permission.",
                     "To view or change permissions, select the item in the file manager and choose File > Get Info.");
    return false;
  }
  // The new path is paired with the folder already stored for the other side, so the check below
  // gives the same result whichever folder is picked first.
  const std::string watched = source ? path : preset_->srcFolderUrl();
  const std::string destination = source ? preset_->dstFolderUrl() : path;
  // Converted files written there would land in the very folder being watched. With /in watched,
  // both /in and /in/out are refused as destinations, while watching /in/sub with the destination
  // /in is allowed. As long as one side is empty there is nothing to compare and the choice
  // passes.
  if (!watched.empty() && !destination.empty() && isSameOrInsideFolder(destination, watched)) {
    autoConvertAlert(this, "The destination must not lie inside the watched folder.", "");
    return false;
  }
  if (source)
    preset_->setSrcFolderUrl(path);
  else
    preset_->setDstFolderUrl(path);
  updateFolders();
  return true;
}

void ODAutoConvertPresetEditDialog::addBatchFunction() {
  std::unique_ptr<ODAddBatchFunctionDialog> dialog = ODAddBatchFunctionDialog::addBatchFunctionDialog();
  if (!dialog->runModalForHostWindow(this)) return;
  const auto properties = dialog->batchesProperties();
  const auto descriptions = dialog->batchesDescriptions();
  // Properties and descriptions are parallel lists matched by index. An entry without properties
  // is skipped, and one without a description is still added, just without that key.
  for (std::size_t i = 0; i < properties.size(); ++i) {
    if (!properties[i]) continue;
    ODOrderedDictionary function = *properties[i];
    if (i < descriptions.size() && descriptions[i]) function.setObject(PropertyValue(descriptions[i]->text()), "batchDescription");
    preset_->batches().push_back(std::move(function));
  }
  // Functions added are meant to be applied.
  if (!properties.empty()) {
    // The preset and the box have to change together: accept copies the box into the preset, so an
    // unticked box would undo the setting on OK.
    preset_->setUseBatches(true);
    useBatches_->setChecked(true);
  }
  reloadTable();
}

void ODAutoConvertPresetEditDialog::editBatchFunction(int row, int column) {
  // Column 0 is left out because clicks there belong to the check box.
  if (row < 0 || column == 0 || row >= int(preset_->batches().size())) return;
  std::unique_ptr<ODEditBatchFunctionDialog> dialog = ODEditBatchFunctionDialog::editBatchFunctionDialog();
  dialog->setBatchProperties(preset_->batches()[std::size_t(row)]);
  if (!dialog->runModalForHostWindow(this)) return;
  if (const auto properties = dialog->batchProperties()) {
    ODOrderedDictionary function = *properties;
    if (const auto description = dialog->batchDescription())
      function.setObject(PropertyValue(description->text()), "batchDescription");
    // The dialog's dictionary replaces the old one as a whole. Nothing is merged, so a key the
    // dialog does not return is no longer in the function.
    preset_->batches()[std::size_t(row)] = std::move(function);
  }
  reloadTable();
}

void ODAutoConvertPresetEditDialog::removeBatchFunctions() {
  std::vector<int> rows;
  for (const QModelIndex& index : table_->selectionModel()->selectedRows()) rows.push_back(index.row());
  // Erasing from the highest row down keeps the remaining numbers right. For rows 1 and 3, erasing
  // 1 first would move the old row 3 to place 2, and the next erase would hit the old row 4.
  std::sort(rows.rbegin(), rows.rend());
  for (int row : rows)
    if (row < int(preset_->batches().size())) preset_->batches().erase(preset_->batches().begin() + row);
  // The table keeps its selection by position, so without this, functions that moved up could
  // appear selected. The reload then disables Remove.
  table_->clearSelection();
  reloadTable();
}

void ODAutoConvertPresetEditDialog::moveBatchFunctions(const std::vector<std::uint8_t>& payload, int row) {
  if (row < 0) return;
  std::vector<ODOrderedDictionary>& batches = preset_->batches();
  // The payload is decoded against the current number of functions; if that gives no rows, the
  // drop is ignored and the list stays as it is.
  const auto dragged = rowsFromBatchRowsPayload(payload, batches.size());
  if (!dragged) return;
  // The row is a gap in the list as it stood before the move, not an index in the result. The
  // answer is used as the first place of the moved block, and no answer means there is nothing to
  // refresh.
  const std::optional<std::size_t> at = moveDroppedRows(batches, *dragged, std::size_t(row));
  if (!at) return;
  reloadTable();
  // Selects the moved functions at their new places, so they can be dragged on at once. Two rows
  // that land at 3 select rows 3 and 4 across all columns.
  const QItemSelection moved(table_->model()->index(int(*at), 0),
                             table_->model()->index(int(*at + dragged->size() - 1), table_->columnCount() - 1));
  table_->selectionModel()->select(moved, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool ODAutoConvertPresetEditDialog::openBatchFunctions(const std::string& file, bool replace) {
  // Read first: a file that cannot be read leaves the list as it is.
  const std::optional<BatchList> loaded = ODConvertAndModifyBridge::readBatchesFromFile(file);
  if (!loaded) {
    ODAlertRequest alert;
    alert.message = fillInName("The batch file %@ could not be read.", file).toStdString();
    alert.hostWindow = this;
    interfaceServices().alert(alert);
    return false;
  }
  // Replacing empties the list first, and appending keeps it; both then add the loaded functions
  // at the end in file order. Entries that are null or have no properties are passed over.
  if (replace) preset_->batches().clear();
  for (const auto& batch : *loaded)
    if (batch)
      if (const auto properties = batch->properties()) preset_->batches().push_back(*properties);
  reloadTable();
  return true;
}

void ODAutoConvertPresetEditDialog::openBatchFile(bool replace) {
  QFileDialog panel(this, autoConvertText("Open"));
  panel.setOption(QFileDialog::DontUseNativeDialog, true);
  panel.setFileMode(QFileDialog::ExistingFile);
  panel.setNameFilter(autoConvertText("Batch files") + QStringLiteral(" (*.odaction)"));
  // The save panel opens in the same folder, so batches saved from this editor are at hand here.
  panel.setDirectory(QString::fromStdString(getSupportFolderURL(8)));
  if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
  openBatchFunctions(panel.selectedFiles().front().toStdString(), replace);
}

void ODAutoConvertPresetEditDialog::saveBatchFunctions() {
  QFileDialog panel(this, autoConvertText("Save"));
  panel.setOption(QFileDialog::DontUseNativeDialog, true);
  panel.setAcceptMode(QFileDialog::AcceptSave);
  panel.setNameFilter(autoConvertText("Batch files") + QStringLiteral(" (*.odaction)"));
  // A name typed without an extension gets this one: "Batch" is saved as "Batch.odaction", which
  // the name filter of the open panel then lists.
  panel.setDefaultSuffix(QStringLiteral("odaction"));
  panel.setDirectory(QString::fromStdString(getSupportFolderURL(8)));
  panel.selectFile(autoConvertText("Batch"));
  if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
  const std::string file = panel.selectedFiles().front().toStdString();
  // An empty string means the file was written; anything else is the message to show. The preset's
  // list is not changed in either case.
  if (const std::string failure = ODConvertAndModifyBridge::saveBatchesToFile(preset_->batches(), &file);
      !failure.empty()) {
    HostAlert alert;
    alert.message = failure;
    hostServices().alert(alert);
  }
}

void ODAutoConvertPresetEditDialog::formatOptions() {
  // The option dialog works on a copy of the stored options, shared with the storage object that
  // reads and writes it. The copy goes back into the preset only when the dialog answers true, so
  // a cancelled dialog changes nothing.
  auto options = std::make_shared<ODOrderedDictionary>(preset_->dstFormatOptions());
  if (ODSaveOptionsDialogsHelper::runOptionDialogIfNeedForWindow(this, nullptr, preset_->dstFormatType(), true, false,
                                                                 dictionaryOptionsStorage(options)))
    preset_->setDstFormatOptions(*options);
}

void ODAutoConvertPresetEditDialog::accept() {
  preset_->setName(name_->text().toStdString());
  preset_->setActive(active_->isChecked());
  preset_->setWwwReady(wwwReady_->isChecked());
  preset_->setRemoveProcessed(removeProcessed_->isChecked());
  preset_->setUseBatches(useBatches_->isChecked());
  // Has to come last. It closes the dialog and emits finished, and the manager's handler takes the
  // preset at that moment, so fields stored later would miss the save.
  QDialog::accept();
}

// ---- The preset manager ------------------------------------------------------------------------

ODAutoConvertPresetsManagerDialog& ODAutoConvertPresetsManagerDialog::sharedDialog() {
  // Never deleted, so the monitor's started observer, which captures this window, does not outlive
  // it.
  static ODAutoConvertPresetsManagerDialog* dialog = new ODAutoConvertPresetsManagerDialog;  // process lifetime
  return *dialog;
}

ODAutoConvertPresetsManagerDialog::ODAutoConvertPresetsManagerDialog() : QWidget(nullptr, Qt::Window) {
  setObjectName(QStringLiteral("ODAutoConvertPresetsManagerDialog"));
  setWindowTitle(autoConvertText("Auto Convert"));
  presetList_ = copyPresetList(ODAutoConvertPresetsManager::sharedManager().presetList());
  auto* layout = new QVBoxLayout(this);
  enableAutoConvertButton = new QCheckBox(autoConvertText("Convert files put into the watched folders"), this);
  enableAutoConvertButton->setObjectName(QStringLiteral("ODAutoConvertSwitch"));
  layout->addWidget(enableAutoConvertButton);
  table_ = new QTableWidget(0, 3, this);
  table_->setObjectName(QStringLiteral("ODAutoConvertPresets"));
  table_->setHorizontalHeaderLabels({autoConvertText("Active"), autoConvertText("Name"), autoConvertText("Summary")});
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->verticalHeader()->hide();
  // Applies in effect to the name column: the cells of the other two are created without the
  // editable flag.
  table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  layout->addWidget(table_, 1);
  auto* buttons = new QHBoxLayout;
  // Makes a button, gives it an object name and adds it to the row in call order. The action is
  // moved into the handler because this helper's own arguments end with the call.
  const auto button = [&](const QString& title, const char* name, std::function<void()> action) {
    auto* b = new QPushButton(title, this);
    b->setObjectName(QString::fromLatin1(name));
    buttons->addWidget(b);
    connect(b, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    return b;
  };
  button(QStringLiteral("+"), "ODAddPreset", [this] { addNewPreset(); });
  button(autoConvertText("Duplicate"), "ODDuplicatePreset", [this] { duplicatePreset(); });
  button(autoConvertText("Edit\u2026"), "ODEditPreset", [this] { editPreset(); });
  button(QStringLiteral("\u2212"), "ODRemovePreset", [this] { removePreset(); });
  buttons->addStretch(1);
  button(autoConvertText("Reset to Predefined"), "ODResetPresets", [this] { resetToPredefinedSet(); });
  button(autoConvertText("View Log"), "ODViewLog", [this] { viewLog(); });
  layout->addLayout(buttons);
  status_ = new QLabel(this);
  layout->addWidget(status_);

  // Listens to clicked and not to toggled, because setChecked does not emit clicked. When
  // followMonitor moves the switch, it therefore does not start or stop the monitor again.
  connect(enableAutoConvertButton, &QCheckBox::clicked, this, [this](bool on) { enableAutoConvert(on); });
  connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // While reloadList fills the table, each new cell emits itemChanged. Without the flag, every
    // reload would rename or switch presets from half-filled rows and save the list again and
    // again.
    if (reloading_ || item->row() >= int(presetList_.size())) return;
    ODAutoConvertPreset& preset = *presetList_[std::size_t(item->row())];
    if (item->column() == 0)
      preset.setActive(item->checkState() == Qt::Checked);
    else if (item->column() == 1)
      preset.setName(item->text().toStdString());
    else
      return;
    // An edit in the table is stored at once; this window has no OK step.
    savePresetList();
  });
  ODAutoConvertLocationsMonitor::locationsMonitor().setStartedObserver([this](bool started) {
    // The monitor may report from another thread, and widgets may be touched only on the main one,
    // so the change is handed over with the state copied.
    performOnMainThread([this, started] { followMonitor(started); });
  });
  enableAutoConvertButton->setChecked(ODAutoConvertLocationsMonitor::locationsMonitor().started());
  reloadList();
  resize(640, 360);
}

void ODAutoConvertPresetsManagerDialog::followMonitor(bool started) { enableAutoConvertButton->setChecked(started); }

bool ODAutoConvertPresetsManagerDialog::autoConvertEnabled() const {
  // Answers whether the monitor is running now, which can differ from the stored
  // ODAutoConvertEnabled default.
  return ODAutoConvertLocationsMonitor::locationsMonitor().started();
}

void ODAutoConvertPresetsManagerDialog::showManager() {
  // A list that was set aside and that the user put back since is the one shown.
  if (ODAutoConvertPresetsManager::sharedManager().reloadIfRestored()) restoredStore();
  if (!isVisible()) show();
  raise();
  activateWindow();
}

void ODAutoConvertPresetsManagerDialog::reloadList() {
  reloading_ = true;
  table_->setRowCount(int(presetList_.size()));
  for (std::size_t row = 0; row < presetList_.size(); ++row) {
    const ODAutoConvertPreset& preset = *presetList_[row];
    auto* active = new QTableWidgetItem;
    active->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    active->setCheckState(preset.active() ? Qt::Checked : Qt::Unchecked);
    table_->setItem(int(row), 0, active);
    table_->setItem(int(row), 1, new QTableWidgetItem(QString::fromStdString(preset.name())));
    // The description can span several lines, but a table row shows one: "A" and "B" on separate
    // lines become "A; B".
    auto* summary = new QTableWidgetItem(QString::fromStdString(preset.description()).replace('\n', QStringLiteral("; ")));
    summary->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    table_->setItem(int(row), 2, summary);
  }
  reloading_ = false;
}

int ODAutoConvertPresetsManagerDialog::selectedRow() const {
  const QModelIndexList rows = table_->selectionModel()->selectedRows();
  // Gives -1 when nothing is selected; callers must test for it before they index the list.
  return rows.isEmpty() ? -1 : rows.front().row();
}

void ODAutoConvertPresetsManagerDialog::savePresetList() {
  ODAutoConvertPresetsManager& store = ODAutoConvertPresetsManager::sharedManager();
  // Hands the store its own copies, so that edits made here afterwards do not reach it before the
  // next save. The order matters: the store takes the list, writes it, and only then is its answer
  // used.
  store.setPresetList(copyPresetList(presetList_));
  saveError_ = store.savePresets();
  // A store that was not written keeps its own list (one the user put back is read again).
  if (!saveError_.empty()) {
    // After a failed write the window falls back to the list the store holds, so the table, the
    // store and the monitor updated below agree on the same presets.
    presetList_ = copyPresetList(store.presetList());
    reloadList();
  }
  // A watch that runs takes the edited presets for its next file.
  ODAutoConvertLocationsMonitor& monitor = ODAutoConvertLocationsMonitor::locationsMonitor();
  if (monitor.started()) monitor.updateWithPresets(presetList_);
  // Set after success too, when the error is empty, so an earlier message disappears.
  status_->setText(QString::fromStdString(saveError_));
  if (!saveError_.empty()) {
    ODAlertRequest alert;
    alert.message = saveError_;
    alert.hostWindow = this;
    interfaceServices().alert(alert);
  }
}

std::string ODAutoConvertPresetsManagerDialog::nextPresetName() const {
  return uniquePresetNameForName(presetList_, "AutoConvert");
}

void ODAutoConvertPresetsManagerDialog::addNewPreset() {
  auto preset = std::make_shared<ODAutoConvertPreset>();
  preset->setName(nextPresetName());
  // The preset joins the list before its editor opens, because openEditor works by row. Cancelling
  // the editor therefore keeps the new preset with its default values.
  presetList_.push_back(preset);
  reloadList();
  table_->selectRow(int(presetList_.size()) - 1);
  openEditor(int(presetList_.size()) - 1);
}

void ODAutoConvertPresetsManagerDialog::duplicatePreset() {
  const int row = selectedRow();
  if (row < 0) return;
  auto copy = presetList_[std::size_t(row)]->copy();
  copy->setName(presetList_[std::size_t(row)]->name() + getLocalizedString(" copy"));
  // The duplicate has the same watched folder as the original, so it starts switched off and does
  // not watch that folder as well until the user turns it on.
  copy->setActive(false);
  presetList_.push_back(copy);
  reloadList();
  table_->selectRow(int(presetList_.size()) - 1);
  openEditor(int(presetList_.size()) - 1);
}

void ODAutoConvertPresetsManagerDialog::editPreset() {
  const int row = selectedRow();
  if (row >= 0) openEditor(row);
}

void ODAutoConvertPresetsManagerDialog::openEditor(int row) {
  // The editor changes its preset directly, so it gets a copy, and the list entry stays untouched
  // unless OK is pressed. The row must be a valid index; callers check it or have just added the
  // entry.
  auto* customPresetEditor = new ODAutoConvertPresetEditDialog(presetList_[std::size_t(row)]->copy(), this);
  customPresetEditor->setAttribute(Qt::WA_DeleteOnClose);
  auto* editor = customPresetEditor;
  connect(editor, &QDialog::finished, this, [this, editor, row](int code) {
    // The dialog is open while the event loop runs, and the list may have been replaced by a
    // shorter one in the meantime, so the row is checked again before it is written.
    if (code == QDialog::Accepted && row < int(presetList_.size())) presetList_[std::size_t(row)] = editor->preset();
    // A preset added or duplicated just before stays when its editor is cancelled.
    reloadList();
    table_->selectRow(row);
    // Runs after Cancel as well, which is what stores a preset that was added or duplicated just
    // before.
    savePresetList();
  });
  editor->open();
}

void ODAutoConvertPresetsManagerDialog::removePreset() {
  const int row = selectedRow();
  if (row < 0) return;
  presetList_.erase(presetList_.begin() + row);
  reloadList();
  savePresetList();
}

void ODAutoConvertPresetsManagerDialog::resetToPredefinedSet() {
  // If the predefined presets cannot be loaded, the list becomes empty. The result replaces the
  // user's presets and is saved straight away, without a question.
  presetList_ = ODAutoConvertPresetsManager::unarchivePredefinedPresets().value_or(ODAutoConvertPresetList());
  reloadList();
  savePresetList();
}

void ODAutoConvertPresetsManagerDialog::viewLog() { ODAutoConvertProgressController::sharedController().showLog(); }

void ODAutoConvertPresetsManagerDialog::enableAutoConvert(bool on) {
  // The wish is stored before the monitor acts, so it is kept even if the monitor does not start.
  // The switch itself then follows the monitor's own report.
  UserDefaults::standardUserDefaults().setBool(on, "ODAutoConvertEnabled");
  ODAutoConvertLocationsMonitor& monitor = ODAutoConvertLocationsMonitor::locationsMonitor();
  if (on) {
    // Each switching on begins with an empty log; switching off leaves the log in place to be
    // read.
    ODAutoConvertLog::sharedLog().clearLog();
    monitor.updateWithPresets(presetList_);
  } else {
    monitor.finishProcessing();
  }
}

}  // namespace od
