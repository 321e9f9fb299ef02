/*
 * Shows a picture's text objects in a table and lets the user tick, select, reorder, delete and
 * flatten them. The model holds no rows of its own: it reads the palette's list at each call, so a
 * change to the list must be followed by a reload. A reload is a full model reset and drops the
 * selection, which the callers then restore. Visibility and order are changed here, while
 * deleting, flattening and selecting go out as action names through send. A flag marks selections
 * made by the code, so that these are not sent as the user's.
 */
#include "Views/Palettes/ODTextObjectsPalette.h"

#include <QAbstractTableModel>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <charconv>

#include "Extensions/Foundation/ODUnavailableAction.h"
#include "Backend/Shared/ImageRecord/ODText.h"
#include "Platform/Foundation/AttributedString.h"
#include "Views/Palettes/ODTextObjectsRules.h"

namespace od {

namespace {

// Reads the row number before the first line break: "3\n" gives 3. An empty first line, trailing
// characters as in "3x" and a negative number give none.
std::optional<std::int64_t> firstCarriedRow(const QMimeData* mime) {
  if (!mime || !mime->hasFormat(QString::fromLatin1(ODTextObjectsPalette::kTextIndexesMimeType))) return std::nullopt;
  const QByteArray bytes = mime->data(QString::fromLatin1(ODTextObjectsPalette::kTextIndexesMimeType));
  const QByteArray first = bytes.left(bytes.indexOf('\n') < 0 ? bytes.size() : bytes.indexOf('\n'));
  // 19 digits are the most a positive 64-bit number can have, and longer text is refused before it
  // is parsed.
  if (first.isEmpty() || first.size() > 19) return std::nullopt;
  std::int64_t value = -1;
  const auto [end, error] = std::from_chars(first.constData(), first.constData() + first.size(), value);
  if (error != std::errc() || end != first.constData() + first.size() || value < 0) return std::nullopt;
  return value;
}

// The table takes row drags only from itself, and only between rows.
class ODTextObjectsTable final : public QTableView {
 public:
  explicit ODTextObjectsTable(QWidget* parent) : QTableView(parent) {}

 protected:
  bool fromHere(const QDropEvent* event) const {
    return event->source() == this &&
           event->mimeData()->hasFormat(QString::fromLatin1(ODTextObjectsPalette::kTextIndexesMimeType));
  }
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (!fromHere(event)) return event->ignore();
    QTableView::dragEnterEvent(event);
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    if (!fromHere(event)) return event->ignore();
    QTableView::dragMoveEvent(event);
    // The base class works out the indicator position while handling the move, so it must run
    // first. The event it may have accepted is then refused over the middle of a row.
    if (dropIndicatorPosition() == QAbstractItemView::OnItem) event->ignore();
  }
  void dropEvent(QDropEvent* event) override {
    if (!fromHere(event)) return event->ignore();
    QTableView::dropEvent(event);
  }
};

}  // namespace

// A flat table with two columns, the visibility check box and the text, over the list the palette
// currently has.
class ODTextObjectsModel final : public QAbstractTableModel {
 public:
  explicit ODTextObjectsModel(ODTextObjectsPalette* palette) : QAbstractTableModel(palette), palette_(palette) {}

  // Gives null when there is no list or the row lies outside it, including the -1 that stands for
  // no selection. Callers rely on this in place of range checks of their own.
  std::shared_ptr<ODText> textAt(int row) const {
    auto list = palette_->textArray();
    return list && row >= 0 && row < int(list->size()) ? (*list)[std::size_t(row)] : nullptr;
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    // A valid parent is a cell, and cells have no children in a table.
    if (parent.isValid()) return 0;
    auto list = palette_->textArray();
    return list ? int(list->size()) : 0;
  }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
  QVariant data(const QModelIndex& index, int role) const override {
    auto text = textAt(index.row());
    if (!text) return {};
    if (index.column() == 0 && role == Qt::CheckStateRole) return text->isVisible() ? Qt::Checked : Qt::Unchecked;
    if (index.column() == 1 && (role == Qt::DisplayRole || role == Qt::AccessibleTextRole))
      return text->attributedString() ? QString::fromStdString(text->attributedString()->string) : QString();
    return {};
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == 0 ? QObject::tr("Visible") : QObject::tr("Text");
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    // Just the invalid root index takes drops. Cells do not have the flag, which leaves the gaps
    // between rows as targets.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    if (index.column() == 0) f |= Qt::ItemIsUserCheckable;
    return f;
  }
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (index.column() != 0 || role != Qt::CheckStateRole) return false;
    // Goes through the palette, which also resets the model, restores the selection and reports
    // the change.
    palette_->setTextVisible(index.row(), value.toInt() == Qt::Checked);
    return true;
  }
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
  Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
  QStringList mimeTypes() const override { return {QString::fromLatin1(ODTextObjectsPalette::kTextIndexesMimeType)}; }
  // A selected row arrives as one index for each column, so repeated rows are dropped: both cells
  // of row 2 give the single line "2\n".
  QMimeData* mimeData(const QModelIndexList& indexes) const override {
    std::vector<int> rows;
    for (const QModelIndex& i : indexes)
      if (std::find(rows.begin(), rows.end(), i.row()) == rows.end()) rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    QByteArray bytes;
    for (int r : rows) bytes += QByteArray::number(r) + '\n';
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(ODTextObjectsPalette::kTextIndexesMimeType), bytes);
    return mime;
  }
  // The row is the gap above which to insert, so it may equal the row count for a drop below the
  // last text.
  bool canDropMimeData(const QMimeData* mime, Qt::DropAction action, int row, int, const QModelIndex& parent) const override {
    // Between rows only (the row is -1 for a drop onto a row).
    return action == Qt::MoveAction && !parent.isValid() && row >= 0 && firstCarriedRow(mime).has_value();
  }
  bool dropMimeData(const QMimeData* mime, Qt::DropAction action, int row, int column, const QModelIndex& parent) override {
    // The same test also ensures that the carried row has a value before it is dereferenced below.
    if (!canDropMimeData(mime, action, row, column, parent)) return false;
    palette_->dragTextAtRow(*firstCarriedRow(mime), row);
    // The move is done here; the view must not remove the dragged rows afterwards.
    return false;
  }
  // Resets everything, as the model is not told what changed in the list. The view's selection is
  // lost without a selectionChanged signal, so callers select again and update the buttons
  // themselves.
  void reload() {
    beginResetModel();
    endResetModel();
  }

 private:
  ODTextObjectsPalette* palette_;
};

ODTextObjectsPalette::ODTextObjectsPalette() : ODPalette(kClassName) {
  setObjectName(QString::fromLatin1(kClassName));
  setWindowTitle(tr("Text Objects"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 6, 8, 6);
  model_ = new ODTextObjectsModel(this);
  tableView_ = new ODTextObjectsTable(this);
  tableView_->setAccessibleName(tr("Text Objects"));
  tableView_->setModel(model_);
  tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
  tableView_->setDragEnabled(true);
  tableView_->setAcceptDrops(true);
  tableView_->setDropIndicatorShown(true);
  tableView_->setDragDropMode(QAbstractItemView::DragDrop);
  tableView_->setDefaultDropAction(Qt::MoveAction);
  tableView_->setDragDropOverwriteMode(false);
  tableView_->verticalHeader()->hide();
  // Must follow setModel: the header has no section 0 until the model supplies its columns.
  tableView_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  tableView_->horizontalHeader()->setStretchLastSection(true);
  column->addWidget(tableView_, 1);
  auto* buttons = new QHBoxLayout;
  deleteButton_ = new QPushButton(tr("Delete"), this);
  flattenButton_ = new QPushButton(tr("Flatten"), this);
  flattenAllButton_ = new QPushButton(tr("Flatten All"), this);
  for (QPushButton* b : {deleteButton_, flattenButton_, flattenAllButton_}) {
    // A click on a button leaves the keyboard focus where it was.
    b->setFocusPolicy(Qt::NoFocus);
    buttons->addWidget(b);
  }
  column->addLayout(buttons);
  connect(deleteButton_, &QPushButton::clicked, this, [this] { send("deleteText:"); });
  connect(flattenButton_, &QPushButton::clicked, this, [this] { send("flattenText:"); });
  connect(flattenAllButton_, &QPushButton::clicked, this, [this] { send("flattenTextObjects:"); });
  // Connected after setModel, which gives the view a new selection model. A connection made
  // earlier would be to the wrong object.
  connect(tableView_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { selectionDidChange(); });
  if (!hasStoredFrame()) resize(260, 220);
  updateButtons();
}

ODTextObjectsPalette::~ODTextObjectsPalette() = default;

// Stores the list and its undo manager without touching the table. The rows follow with
// updateTexts.
void ODTextObjectsPalette::setTextArray(const std::shared_ptr<ODTextList>& texts,
                                        const std::shared_ptr<ODUndoManaging>& undo) {
  textArray_ = texts;
  undo_ = undo;
}

void ODTextObjectsPalette::updateTexts() {
  settingSelectedText_ = true;
  // Read before the reload, which clears the selection. The flag around both steps keeps the
  // renewed selection from being sent as a choice by the user.
  const std::shared_ptr<ODText> kept = selectedText();
  model_->reload();
  if (kept) setSelectedText(kept);
  settingSelectedText_ = false;
  // Needed even when nothing was selected, since the reset emits no selection signal that would
  // update the buttons.
  updateButtons();
}

// Gives -1 without a selection, which textAt turns into a null text.
std::int64_t ODTextObjectsPalette::selectedRow() const {
  const QModelIndexList rows = tableView_->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.front().row();
}

std::shared_ptr<ODText> ODTextObjectsPalette::selectedText() const { return model_->textAt(int(selectedRow())); }

void ODTextObjectsPalette::setSelectedText(const std::shared_ptr<ODText>& text) {
  // The former value is put back instead of false, because updateTexts calls this with the flag
  // already set and still needs it afterwards.
  const bool was = settingSelectedText_;
  settingSelectedText_ = true;
  int row = -1;
  if (auto list = textArray(); list && text)
    for (std::size_t i = 0; i < list->size(); ++i)
      if ((*list)[i] == text) row = int(i);
  // Null, a missing list and a text that is not in the list all clear the selection.
  if (row < 0)
    tableView_->clearSelection();
  else
    tableView_->selectRow(row);
  settingSelectedText_ = was;
  updateButtons();
}

void ODTextObjectsPalette::setDeletingTextEnabled(bool enabled) {
  deletingTextEnabled_ = enabled;
  updateButtons();
}

void ODTextObjectsPalette::setFlatteningTextEnabled(bool enabled) {
  flatteningTextEnabled_ = enabled;
  updateButtons();
}

void ODTextObjectsPalette::updateButtons() {
  auto list = textArray();
  const std::int64_t row = selectedRow();
  const auto text = selectedText();
  // The row is passed on only if it still leads to a text; otherwise the rule gets -1, as with no
  // selection.
  const ODTextObjectsButtons b = textObjectsButtons(deletingTextEnabled_, flatteningTextEnabled_, text ? row : -1,
                                                    text && text->isVisible(), list ? std::int64_t(list->size()) : 0);
  // Each button names the first thing it misses: a picture, the end of the typing, a
  // text, a selected one, a shown one.
  const bool hasTexts = list && !list->empty();
  // The order matters, as the first unmet condition gives the reason. With no texts at all the
  // answer is to add one, not to select one. The last line is left for a selected text in a list
  // that may be edited, which is the case of flattening a hidden one.
  const auto why = [&](bool allowed, bool needsSelection) {
    if (!list) return tr("Open a picture first");
    if (!allowed) return tr("Finish typing the text first");
    if (!hasTexts) return tr("Add a text with the Text tool first");
    if (needsSelection && !text) return tr("Select a text in the list first");
    return tr("Show the selected text first: a hidden text is not flattened");
  };
  validateWithReason(deleteButton_, b.deleteEnabled, why(deletingTextEnabled_, true));
  validateWithReason(flattenButton_, b.flattenEnabled, why(flatteningTextEnabled_, true));
  validateWithReason(flattenAllButton_, b.flattenAllEnabled, why(flatteningTextEnabled_, false));
}

// The buttons follow every change of selection, but the action goes out just for those the code
// did not make itself.
void ODTextObjectsPalette::selectionDidChange() {
  updateButtons();
  if (!settingSelectedText_) send("changeSelectedText:");
}

// The reload drops the selection, so the ticked text is selected afterwards, even if another one
// was selected before. This sends no changeSelectedText:, and changed_ runs last, when the table
// already matches the list.
void ODTextObjectsPalette::setTextVisible(std::int64_t row, bool visible) {
  auto text = model_->textAt(int(row));
  if (!text) return;
  text->setVisible(visible);
  model_->reload();
  setSelectedText(text);
  updateButtons();
  if (changed_) changed_();
}

namespace {

// Moves a text in its own list and registers the move back on that list's undo manager
// (not whatever list the palette shows when the step is undone).
void dragTextInList(const std::shared_ptr<ODTextList>& list, const std::weak_ptr<ODUndoManaging>& undoRef,
                    std::int64_t from, std::int64_t aboveRow, const QPointer<ODTextObjectsPalette>& palette) {
  // The rule turns the gap into list positions and gives nothing for a move that is not to be
  // made. The list and the undo manager then stay untouched.
  const auto drag = textDragAboveRow(from, aboveRow, std::int64_t(list->size()));
  if (!drag) return;
  // A copy of the pointer keeps the text alive between the erase and the insert.
  const std::shared_ptr<ODText> moved = (*list)[std::size_t(drag->from)];
  list->erase(list->begin() + drag->from);
  // The target counts positions after the erase. With A, B, C and a target of 1 for A, the erase
  // leaves B, C and the insert gives B, A, C.
  list->insert(list->begin() + drag->to, moved);
  if (auto undo = undoRef.lock()) {
    // Held weakly, so that an undo step does not keep the texts of a closed picture alive. If the
    // list is gone, the step does nothing.
    std::weak_ptr<ODTextList> weakList = list;
    const std::int64_t undoFrom = drag->undoFrom, undoAbove = drag->undoAboveRow;
    // The way back runs through the same function, so it registers the opposite move in its turn.
    undo->registerUndo([weakList, undoRef, undoFrom, undoAbove, palette] {
      if (auto l = weakList.lock()) dragTextInList(l, undoRef, undoFrom, undoAbove, palette);
    });
  }
  // By the time of an undo the palette may be destroyed or show another picture's list. The list
  // is changed all the same, and just the table update is skipped.
  if (palette && palette->textArray() == list) palette->textsMoved(drag->to);
}

}  // namespace

void ODTextObjectsPalette::dragTextAtRow(std::int64_t from, std::int64_t aboveRow) {
  if (auto list = textArray()) dragTextInList(list, undo_, from, aboveRow, this);
}

// Selects the moved text at its new row. The flag is not set here, so unlike the reselection in
// updateTexts this one is sent as changeSelectedText:.
void ODTextObjectsPalette::textsMoved(std::int64_t selectedRow) {
  model_->reload();
  tableView_->selectRow(int(selectedRow));
  if (changed_) changed_();
}

// The callbacks are cleared before the reload, so nothing is sent while closing. The list goes
// before it too, so the reset leaves an empty table.
void ODTextObjectsPalette::prepareToTerminate() {
  tableView_->setAcceptDrops(false);
  textArray_.reset();
  undo_.reset();
  send_ = nullptr;
  changed_ = nullptr;
  model_->reload();
}

}  // namespace od
