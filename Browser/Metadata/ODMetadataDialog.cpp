/*
 * Turns clicks, key presses and drags on two one-column tables into calls on one shared
 * ODMetadataChooserState, then redraws the tables from it. The cells are copies, so a change to
 * the state shows only after a reload. Row numbers handed to the state are positions in its
 * present lists and go stale once those lists change. The tables call back into the dialog that
 * made them, while the dialog reaches its widgets through pointers that stay null until
 * buildWindow has run. The function at the end loads a list from the preferences, runs the dialog
 * over it and stores the confirmed result.
 */
#include "Browser/Metadata/ODMetadataDialog.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

#include "Extensions/Foundation/ODUnavailableAction.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Controllers/Windows/ODDialogLayout.h"
#include "Metadata/Utilities/ODExifHelper.h"

namespace od {

namespace {

// Copies the bytes, so the result outlives the vector. The explicit length matters because archive
// data may contain zero bytes, at which a plain C string would end.
QByteArray toBytes(const std::vector<std::uint8_t>& data) {
  return QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
}

// No value means the drag carries another format. Data that is present but empty comes back as an
// empty vector, which the state refuses later when it decodes it.
std::optional<std::vector<std::uint8_t>> dropData(const QMimeData* mime) {
  const QString type = QString::fromLatin1(kODMetadataInfoPboardType);
  if (!mime || !mime->hasFormat(type)) return std::nullopt;
  const QByteArray bytes = mime->data(type);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace

// ---- Tables ------------------------------------------------------------------------------------

ODMetadataTableView::ODMetadataTableView(ODMetadataDialog& dialog, ODMetadataChooserState::Table table)
    : dialog_(dialog), table_(table) {
  setColumnCount(1);
  setHorizontalHeaderLabels({table == ODMetadataChooserState::Table::chosen ? QObject::tr("Chosen Items")
                                                                             : QObject::tr("Available Items")});
  horizontalHeader()->setStretchLastSection(true);
  verticalHeader()->hide();
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Text typed into a cell would never reach the state, so editing is off.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  // Both tables get the same mode here; which of them takes a drop is decided in the drag handlers
  // below.
  setDragDropMode(QAbstractItemView::DragDrop);
  setObjectName(table == ODMetadataChooserState::Table::chosen ? QStringLiteral("choosenTableView")
                                                               : QStringLiteral("avaliableTableView"));
}

// The selection model gives rows in no promised order, so they are sorted: clicking row 5 and then
// adding row 2 yields {2, 5}.
std::vector<std::size_t> ODMetadataTableView::selectedRowIndexes() const {
  std::vector<std::size_t> rows;
  for (const QModelIndex& i : selectionModel()->selectedRows()) rows.push_back(std::size_t(i.row()));
  std::sort(rows.begin(), rows.end());
  return rows;
}

void ODMetadataTableView::reload() {
  const ODMetadataChooserState& s = dialog_.state();
  // Blocks itemSelectionChanged while the rows are rebuilt, so the dialog does not hear of the
  // cleared selection. That is why reloadTables refreshes the buttons itself.
  const QSignalBlocker block(this);
  clearSelection();
  setRowCount(int(s.numberOfRows(table_)));
  for (int r = 0; r < rowCount(); ++r) {
    // The name column; a code the catalogue lacks shows an empty name.
    auto* cell = new QTableWidgetItem(QString::fromStdString(s.nameForRow(table_, std::size_t(r))));
    cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
    // The table takes ownership of the cell and deletes the one it replaces.
    setItem(r, 0, cell);
  }
}

// The key is accepted even when the dialog refuses the removal, as it does for the available
// table, so it does not travel on to the parent widgets.
void ODMetadataTableView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
    if (dialog_.removeRowsWithIndexes(*this, selectedRowIndexes())) reload();
    event->accept();
    return;
  }
  QTableWidget::keyPressEvent(event);
}

// Replaces Qt's own version, which removes the selected rows from the source after a move. Here
// the result of exec is ignored, since the drop handler has already changed the state and rebuilt
// both tables.
void ODMetadataTableView::startDrag(Qt::DropActions) {
  const std::optional<std::vector<std::uint8_t>> data = dialog_.writeRows(*this, selectedRowIndexes());
  if (!data) return;
  auto* mime = new QMimeData;
  mime->setData(QString::fromLatin1(kODMetadataInfoPboardType), toBytes(*data));
  auto* drag = new QDrag(this);
  drag->setMimeData(mime);
  drag->exec(Qt::MoveAction);
}

// With rows 30 high and row 3 starting at y 90, the margin is 7: y below 97 means before row 3, y
// from 112 on means before row 4, and the stretch between is onto row 3. Space past the last row,
// or an empty table, gives the row count, which appends.
std::pair<std::size_t, ODMetadataChooserState::DropOperation> ODMetadataTableView::dropTarget(
    const QPoint& position) const {
  const QModelIndex index = indexAt(position);
  if (!index.isValid()) return {std::size_t(rowCount()), ODMetadataChooserState::DropOperation::above};
  const QRect r = visualRect(index);
  // The edges of a row are between rows; its middle is onto it.
  const int margin = std::max(2, r.height() / 4);
  if (position.y() < r.top() + margin) return {std::size_t(index.row()), ODMetadataChooserState::DropOperation::above};
  if (position.y() >= r.bottom() - margin)
    return {std::size_t(index.row()) + 1, ODMetadataChooserState::DropOperation::above};
  return {std::size_t(index.row()), ODMetadataChooserState::DropOperation::on};
}

// A table that ignores the enter event gets no move or drop events for that drag, so the available
// table is ruled out here already.
void ODMetadataTableView::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasFormat(QString::fromLatin1(kODMetadataInfoPboardType)) &&
      table_ != ODMetadataChooserState::Table::available)
    event->acceptProposedAction();
  else
    event->ignore();
}

// Decided afresh at each move, because the answer changes within a single row: its edges take the
// drop and its middle refuses it.
void ODMetadataTableView::dragMoveEvent(QDragMoveEvent* event) {
  const auto [row, operation] = dropTarget(event->position().toPoint());
  (void)row;
  if (ODMetadataChooserState::validateDrop(table_, operation)) {
    event->setDropAction(Qt::MoveAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void ODMetadataTableView::dropEvent(QDropEvent* event) {
  const auto [row, operation] = dropTarget(event->position().toPoint());
  if (!ODMetadataChooserState::validateDrop(table_, operation)) {
    event->ignore();
    return;
  }
  // The source is null for a drag from another application and a different widget for one from
  // another dialog. Both count as additions, as the remembered row numbers used for a reorder
  // belong to this dialog's state alone.
  const bool fromChosen = event->source() == dialog_.choosenTableView();
  if (dialog_.acceptDrop(*this, dropData(event->mimeData()), row, fromChosen)) {
    event->setDropAction(Qt::CopyAction);  // the source keeps its rows: the lists are rebuilt
    event->accept();
  } else {
    event->ignore();
  }
}

// ---- Dialog ----------------------------------------------------------------------------------------

std::unique_ptr<ODMetadataDialog> ODMetadataDialog::metadataDialog() { return std::make_unique<ODMetadataDialog>(); }

ODMetadataDialog::ODMetadataDialog() : ODWindowController(QStringLiteral("ODMetadataDialog")) {}

ODMetadataDialog::~ODMetadataDialog() = default;

bool ODMetadataDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(tr("Metadata Items"));
  ODDialogLayout layout(window);
  auto* row = new QHBoxLayout;
  // Made without a parent: the widgets get theirs when their row joins the window's layout, and
  // the QPointers turn null once the widgets are destroyed.
  available_ = new ODMetadataTableView(*this, ODMetadataChooserState::Table::available);
  chosen_ = new ODMetadataTableView(*this, ODMetadataChooserState::Table::chosen);
  auto* buttons = new QVBoxLayout;
  add_ = new QPushButton(tr("Add >>"));
  add_->setObjectName(QStringLiteral("addButton"));
  remove_ = new QPushButton(tr("<< Remove"));
  remove_->setObjectName(QStringLiteral("removeButton"));
  // The buttons act on the tables' selections: they never take the keyboard focus.
  add_->setFocusPolicy(Qt::NoFocus);
  remove_->setFocusPolicy(Qt::NoFocus);
  buttons->addStretch();
  buttons->addWidget(add_);
  buttons->addWidget(remove_);
  buttons->addStretch();
  row->addWidget(available_);
  row->addLayout(buttons);
  row->addWidget(chosen_);
  layout.column()->insertLayout(0, row);
  layout.addButtons(this);
  window->resize(620, 420);
  connect(add_, &QPushButton::clicked, this, [this] { addText(); });
  connect(remove_, &QPushButton::clicked, this, [this] { removeText(); });
  connect(available_, &QTableWidget::cellDoubleClicked, this, [this] { addText(); });
  connect(chosen_, &QTableWidget::cellDoubleClicked, this, [this] { removeText(); });
  for (ODMetadataTableView* t : {available_.data(), chosen_.data()})
    connect(t, &QTableWidget::itemSelectionChanged, this, [this, t] { tableViewSelectionDidChange(*t); });
  // Tags set before the tables existed have reached only the state, so the first fill happens
  // here.
  reloadTables();
  return true;
}

void ODMetadataDialog::setChoosenTags(const std::optional<std::vector<long>>& tags) {
  state_.setChoosenTags(tags);
  reloadTables();
}

void ODMetadataDialog::updateAvailableItemsList() {
  state_.updateAvailableItemsList();
  if (available_) available_->reload();
}

// Both tables are rebuilt first, then the buttons are brought up to date by hand, since reload
// clears the selections silently. The null checks let callers set tags before the window is built.
void ODMetadataDialog::reloadTables() {
  if (chosen_) chosen_->reload();
  if (available_) available_->reload();
  if (chosen_) tableViewSelectionDidChange(*chosen_);
  if (available_) tableViewSelectionDidChange(*available_);
}

// The selection must be read before reloadTables, which clears it. A double-click arrives here too
// and adds the whole selection, not just the clicked row.
void ODMetadataDialog::addText() {
  if (!available_ || available_->selectedRowIndexes().empty()) return;
  state_.addRows(available_->selectedRowIndexes());
  reloadTables();
}

void ODMetadataDialog::removeText() {
  if (!chosen_ || chosen_->selectedRowIndexes().empty()) return;
  state_.removeRows(chosen_->selectedRowIndexes());
  reloadTables();
}

bool ODMetadataDialog::isItemsSelectedInChoosenTable() const {
  return chosen_ && !chosen_->selectedRowIndexes().empty();
}

bool ODMetadataDialog::isItemsSelectedInAvaliableTable() const {
  return available_ && !available_->selectedRowIndexes().empty();
}

// Reloads only the other table; true tells the calling table to reload itself.
bool ODMetadataDialog::removeRowsWithIndexes(ODMetadataTableView& table, const std::vector<std::size_t>& rows) {
  if (!state_.deleteRows(table.table(), rows)) return false;
  if (available_) available_->reload();
  tableViewSelectionDidChange(table);
  return true;
}

std::optional<std::vector<std::uint8_t>> ODMetadataDialog::writeRows(ODMetadataTableView& table,
                                                                      const std::vector<std::size_t>& rows) {
  return state_.writeRows(table.table(), rows);
}

bool ODMetadataDialog::acceptDrop(ODMetadataTableView& table, const std::optional<std::vector<std::uint8_t>>& data,
                                  std::size_t row, bool fromChosenTable) {
  // Read before reloadTables clears the selection; otherwise a reorder could not tell whether
  // there had been one to restore.
  const bool hadSelection = chosen_ && !chosen_->selectedRowIndexes().empty();
  std::vector<std::size_t> inserted;
  if (!state_.acceptDrop(table.table(), data, row, fromChosenTable, &inserted)) return false;
  reloadTables();
  if (fromChosenTable && hadSelection && chosen_) {
    for (const std::size_t r : inserted) chosen_->selectRow(int(r));
  }
  return true;
}

// Runs on the user's selection changes and again after reloadTables. The left table drives Add and
// the right one Remove, so a call touches at most one button.
void ODMetadataDialog::tableViewSelectionDidChange(ODMetadataTableView& table) {
  // The buttons follow the tables' selections.
  if (&table == chosen_.data() && remove_)
    validateWithReason(remove_, isItemsSelectedInChoosenTable(), QObject::tr("Select a field in the list on the right first"));
  if (&table == available_.data() && add_)
    validateWithReason(add_, isItemsSelectedInAvaliableTable(), QObject::tr("Select a field in the list on the left first"));
}

// Cancelling leaves the stored list as it was, while confirming an empty list stores an empty
// array. The codes are read from the dialog's state rather than its tables, and the dialog is
// destroyed on return.
bool chooseMetadataItemsForKey(const std::string& key, QWidget* host) {
  ODUserDefaultsStore* defaults = ODBContextManager::sharedInstance()->stdUserDefaults();
  if (!defaults) return false;
  const std::unique_ptr<ODMetadataDialog> dialog = ODMetadataDialog::metadataDialog();
  dialog->setChoosenTags(ODExifHelper::tagListForKey(key));
  if (!dialog->runModalForHostWindow(host)) return false;
  PropertyValue::Array codes;
  for (const long c : dialog->choosenTags()) codes.emplace_back(std::int64_t(c));
  defaults->setObject(PropertyValue(std::move(codes)), key);
  return true;
}

}  // namespace od
