/*
 * Edits a list of effect presets through a table and shows the effects of the selected preset
 * beside it. The list in editing_ is the model: each command changes it first, then
 * reloadPresets() rebuilds the table and reloadEffects() the second list and the button states.
 * Table rows and list indexes must therefore match at all times, and reloading_ silences the
 * table's signals during a rebuild. A drag carries row numbers as an archived index set, and the
 * drop hands them to the dialog through moveRows. Nothing reaches the store before performOk().
 */
#include "AdjustmentsComposer/Window/ODEffectUserPresetsManagerDialog.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>

#include "Controllers/Windows/ODDialogLayout.h"
#include "Extensions/Foundation/ODUnavailableAction.h"
#include "Platform/Foundation/KeyedArchiveFiltering.h"

namespace od {

ODEffectPresetsTableView::ODEffectPresetsTableView(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::InternalMove);
  setDefaultDropAction(Qt::MoveAction);
}

// Offering only this type keeps the list widget's standard item data out of the drag, so a drop
// always has to be read by draggedRows().
QStringList ODEffectPresetsTableView::mimeTypes() const {
  return {QString::fromLatin1(ODEffectUserPresetsManagerDialog::kPasteboardType)};
}

// The items can come in any order, so their rows are sorted first and neighbours are then joined
// into ranges. Rows 4, 0 and 1 become the ranges {0, 2} and {4, 1}, each a location and a length.
QMimeData* ODEffectPresetsTableView::mimeData(const QList<QListWidgetItem*>& items) const {
  std::vector<std::uint64_t> rows;
  for (QListWidgetItem* item : items)
    if (const int r = row(item); r >= 0) rows.push_back(std::uint64_t(r));
  std::sort(rows.begin(), rows.end());
  ArchivedIndexSet set;
  for (std::uint64_t r : rows) {
    // The row extends the last range only when it is the one right after that range's end.
    if (!set.ranges.empty() && set.ranges.back().location + set.ranges.back().length == r)
      ++set.ranges.back().length;
    else
      set.ranges.push_back({r, 1});
  }
  const std::vector<std::uint8_t> bytes = KeyedArchiver::archivedDataWithRootObject(set);
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(ODEffectUserPresetsManagerDialog::kPasteboardType),
                QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
  return data;
}

// No result means the data could not be read as rows of this table; an empty index set gives an
// empty vector instead, which dropEvent() turns away separately.
std::optional<std::vector<std::size_t>> ODEffectPresetsTableView::draggedRows(const QMimeData* data) const {
  if (!data) return std::nullopt;
  const QByteArray raw = data->data(QString::fromLatin1(ODEffectUserPresetsManagerDialog::kPasteboardType));
  const std::vector<std::uint8_t> bytes(raw.begin(), raw.end());
  auto set = std::dynamic_pointer_cast<ArchivedIndexSet>(unarchiveObjectOfClasses(bytes, {"NSIndexSet", "NSObject"}));
  if (!set) return std::nullopt;
  std::vector<std::size_t> rows;
  const std::uint64_t count = std::uint64_t(this->count());
  // The length is compared with count - location because a sum could wrap. With 3 rows, the range
  // {1, 2^64 - 1} would add up to 0 and seem to fit, whereas here its length is compared with 2.
  // The location test comes first so that the subtraction cannot go below zero. One bad range
  // rejects the whole set.
  for (const ArchivedIndexSet::Range& r : set->ranges) {
    // Every index must name a row of this table; the ranges' lengths are not trusted.
    if (r.location >= count || r.length > count - r.location) return std::nullopt;
    for (std::uint64_t i = 0; i < r.length; ++i) rows.push_back(std::size_t(r.location + i));
  }
  return rows;
}

// The result is a gap, counted from 0 to count(), so below the last item it is count(). For row 2
// at y 80 with a height of 40 the margin is 10: y 80 to 89 gives 2, y 109 to 119 gives 3, and the
// middle gives none. The margin is at least 2 pixels, so very low rows keep their gaps.
std::optional<std::int64_t> ODEffectPresetsTableView::dropRow(QDropEvent* event) const {
  const QPoint at = event->position().toPoint();
  const QModelIndex index = indexAt(at);
  if (!index.isValid()) return count();
  const QRect rect = visualRect(index);
  // The upper and lower quarters of a row are the gaps above and below it.
  const int margin = std::max(2, rect.height() / 4);
  if (at.y() < rect.top() + margin) return index.row();
  if (at.y() >= rect.bottom() - margin) return index.row() + 1;
  return std::nullopt;
}

void ODEffectPresetsTableView::dragMoveEvent(QDragMoveEvent* event) {
  // The base class does its own drag handling and may accept the event, so the refusal has to come
  // after it.
  QListWidget::dragMoveEvent(event);
  if (!ODEffectPresetsEditing::validateDrop(event->source() == this, dropRow(event).has_value())) event->ignore();
}

// The base class is deliberately not called, since it would move the items itself. The ignore
// action also matters to the drag's source: after a move action the view would remove the dragged
// rows, which the dialog has by then already rearranged.
void ODEffectPresetsTableView::dropEvent(QDropEvent* event) {
  const std::optional<std::int64_t> row = dropRow(event);
  if (!ODEffectPresetsEditing::validateDrop(event->source() == this, row.has_value())) {
    event->ignore();
    return;
  }
  const std::optional<std::vector<std::size_t>> rows = draggedRows(event->mimeData());
  if (!rows || rows->empty()) {
    event->ignore();
    return;
  }
  // The view itself moves nothing: the dialog's list moves and the table is refilled.
  event->setDropAction(Qt::IgnoreAction);
  event->accept();
  if (moveRows) moveRows(*rows, *row);
}

ODEffectUserPresetsManagerDialog::ODEffectUserPresetsManagerDialog(QObject* parent)
    : ODWindowController(QStringLiteral("ODEffectUserPresetsManagerDialog"), parent) {
  // Asking for the window here puts the table in place before the dialog is shown, as presets can
  // be added to a dialog that is not yet open.
  window();
}

std::unique_ptr<ODEffectUserPresetsManagerDialog> ODEffectUserPresetsManagerDialog::presetsManagerDialog() {
  return std::make_unique<ODEffectUserPresetsManagerDialog>();
}

// The final reload needs both lists and the buttons to exist, because it ends by setting the
// buttons' states.
bool ODEffectUserPresetsManagerDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(tr("Effect Presets"));
  ODDialogLayout layout(window);
  auto* row = new QHBoxLayout;
  presetsTableView_ = new ODEffectPresetsTableView(window);
  presetsTableView_->setObjectName(QStringLiteral("presetsTableView"));
  presetsTableView_->setAccessibleName(tr("Presets"));
  presetsTableView_->setMinimumSize(220, 240);
  presetsTableView_->moveRows = [this](std::vector<std::size_t> rows, std::int64_t to) {
    return movePresetsAtIndexes(std::move(rows), to);
  };
  row->addWidget(presetsTableView_);
  presetEffectsController_ = new QListWidget(window);
  presetEffectsController_->setObjectName(QStringLiteral("presetEffects"));
  presetEffectsController_->setAccessibleName(tr("Effects"));
  presetEffectsController_->setMinimumSize(200, 240);
  row->addWidget(presetEffectsController_);
  layout.column()->addLayout(row);
  auto* buttons = new QHBoxLayout;
  duplicateButton_ = new QPushButton(tr("Duplicate"), window);
  deleteButton_ = new QPushButton(tr("Delete"), window);
  auto* reset = new QPushButton(tr("Reset to Factory Defaults"), window);
  removeEffectButton_ = new QPushButton(tr("Remove Effect"), window);
  for (QPushButton* b : {duplicateButton_, deleteButton_, reset, removeEffectButton_}) {
    // Push buttons in a dialog are auto-default unless told otherwise, and Return could then press
    // one of these commands.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  layout.column()->addLayout(buttons);
  connect(duplicateButton_, &QPushButton::clicked, this, [this] { duplicatePreset(); });
  connect(deleteButton_, &QPushButton::clicked, this, [this] { deletePresets(); });
  connect(reset, &QPushButton::clicked, this, [this] { resetToFactoryDefaults(); });
  connect(removeEffectButton_, &QPushButton::clicked, this, [this] { removeEffect(); });
  connect(presetsTableView_, &QListWidget::itemSelectionChanged, this, [this] {
    // During a rebuild the table's rows and the list do not match yet; reloadPresets() calls
    // reloadEffects() itself once they do.
    if (!reloading_) reloadEffects();
  });
  // A name typed in the table goes straight into the edited preset, found by its row. Setting up
  // items during a rebuild must not count as such an edit.
  connect(presetsTableView_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (reloading_) return;
    const int r = presetsTableView_->row(item);
    auto& list = editing_.presetList();
    if (r >= 0 && std::size_t(r) < list.size()) list[std::size_t(r)]->setName(item->text().toStdString());
  });
  connect(presetEffectsController_, &QListWidget::itemSelectionChanged, this,
          [this] { updateRemoveEffect(); });
  layout.addButtons(this);
  window->adjustSize();
  reloadPresets(-1);
  return true;
}

ODImageEffectsNamed::Ptr ODEffectUserPresetsManagerDialog::addNewPresetWithEffects(const ODImageEffects& effects) {
  auto preset = editing_.addNewPresetWithEffects(effects);
  reloadPresets(int(editing_.presetList().size()) - 1);
  return preset;
}

// Only a note for prepareToShow(), which acts on it and clears it when the table has a row.
void ODEffectUserPresetsManagerDialog::selectLastPreset() { selectLast_ = true; }

// Selects the last preset if that was asked for, otherwise the first, or none in an empty list.
void ODEffectUserPresetsManagerDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  reloadPresets(selectLast_ ? int(editing_.presetList().size()) - 1 : (editing_.presetList().empty() ? -1 : 0));
  if (selectLast_ && presetsTableView_->count() > 0) {
    selectLast_ = false;
    QListWidgetItem* last = presetsTableView_->item(presetsTableView_->count() - 1);
    // Editing starts once the window is on the screen; the whole name is selected.
    QTimer::singleShot(0, presetsTableView_, [view = presetsTableView_, last] {
      if (view->row(last) >= 0) view->editItem(last);
    });
  }
}

// Gives the topmost selected row, whatever order the rows were selected in, or -1 with no
// selection. Commands for a single preset work on this row when several are selected.
int ODEffectUserPresetsManagerDialog::selectedRow() const {
  const QModelIndexList rows = presetsTableView_->selectionModel()->selectedRows();
  int first = -1;
  for (const QModelIndex& i : rows) first = first < 0 ? i.row() : std::min(first, i.row());
  return first;
}

void ODEffectUserPresetsManagerDialog::duplicatePreset() {
  const int r = selectedRow();
  if (r < 0 || !editing_.duplicatePreset(std::size_t(r))) return;
  reloadPresets(int(editing_.presetList().size()) - 1);
}

// The rows are collected first and removed in one call, since removing them singly would shift the
// rows still to come.
void ODEffectUserPresetsManagerDialog::deletePresets() {
  std::vector<std::size_t> rows;
  for (const QModelIndex& i : presetsTableView_->selectionModel()->selectedRows()) rows.push_back(std::size_t(i.row()));
  if (rows.empty()) return;
  editing_.removePresets(rows);
  reloadPresets(editing_.presetList().empty() ? -1 : 0);
}

void ODEffectUserPresetsManagerDialog::resetToFactoryDefaults() {
  editing_.resetToFactoryDefaults();
  reloadPresets(editing_.presetList().empty() ? -1 : 0);
}

void ODEffectUserPresetsManagerDialog::removeEffect() {
  const int r = selectedRow();
  QListWidgetItem* item = presetEffectsController_->currentItem();
  if (r < 0 || !item) return;
  // The effect is identified by the type stored with its item, so neither its row nor its
  // translated name matters.
  editing_.removeEffect(std::size_t(r), item->data(Qt::UserRole).toUInt());
  reloadEffects();
}

// Moves the presets to the gap numbered row, counted before the move. A refused move returns false
// and leaves the table untouched.
bool ODEffectUserPresetsManagerDialog::movePresetsAtIndexes(std::vector<std::size_t> indexes, std::int64_t row) {
  const std::size_t count = indexes.size();
  if (!editing_.movePresetsAtIndexes(indexes, row)) return false;
  // The moved rows stay selected at their new place.
  std::sort(indexes.begin(), indexes.end());
  const std::vector<std::size_t> to = ODEffectPresetsEditing::destinationIndexes(indexes, row);
  // The moved presets are selected as one block from first. The limit keeps that block inside the
  // list: with 4 presets and 2 moved, first is at most 2.
  const std::size_t first = std::min(to.front(), editing_.presetList().size() - count);
  // Reloading with -1 makes no row current, so only the moved rows end up selected. By then
  // reloading_ is false again, and selecting them fills the effects list through the usual
  // handler.
  reloadPresets(-1);
  for (std::size_t i = 0; i < count; ++i)
    if (QListWidgetItem* item = presetsTableView_->item(int(first + i))) item->setSelected(true);
  return true;
}

// Clearing the table deletes its items, so item pointers from before this call must not be used
// after it. A select outside the table, such as -1, selects nothing, and a preset without a name
// gets an empty row.
void ODEffectUserPresetsManagerDialog::reloadPresets(int select) {
  if (!presetsTableView_) return;
  reloading_ = true;
  presetsTableView_->clear();
  for (const auto& p : editing_.presetList()) {
    auto* item = new QListWidgetItem(QString::fromStdString(p->name().value_or("")));
    item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
    presetsTableView_->addItem(item);
  }
  if (select >= 0 && select < presetsTableView_->count()) presetsTableView_->setCurrentRow(select);
  reloading_ = false;
  reloadEffects();
}

// Shows the effects of the topmost selected preset and sets the buttons that depend on a
// selection. Without a selection the list stays empty and the buttons get the reason they are off.
void ODEffectUserPresetsManagerDialog::reloadEffects() {
  if (!presetEffectsController_) return;
  presetEffectsController_->clear();
  const int r = selectedRow();
  const bool one = r >= 0;
  validateWithReason(duplicateButton_, one, tr("Select a preset first"));
  validateWithReason(deleteButton_, one, tr("Select a preset first"));
  if (one && std::size_t(r) < editing_.presetList().size())
    if (const auto& effects = editing_.presetList()[std::size_t(r)]->effects())
      for (const ODImageEffectPtr& e : effects->effects()) {
        auto* item = new QListWidgetItem(tr(e->name().c_str()));
        // The type travels with the item for removeEffect(), as the text shown is translated.
        item->setData(Qt::UserRole, e->effectType());
        presetEffectsController_->addItem(item);
      }
  updateRemoveEffect();
}

void ODEffectUserPresetsManagerDialog::updateRemoveEffect() {
  validateWithReason(removeEffectButton_, !presetEffectsController_->selectedItems().isEmpty(),
                     tr("Select an effect of the preset first"));
}

// Moving the focus to the table closes an open name editor, which commits its text through
// itemChanged before the list is saved. The error is cleared first, so lastSaveError_ speaks only
// of this attempt.
void ODEffectUserPresetsManagerDialog::performOk() {
  // A name being edited is taken as it stands.
  if (QWidget* editor = presetsTableView_->focusWidget(); editor && editor != presetsTableView_)
    presetsTableView_->setFocus();
  std::string error;
  lastSaveError_.clear();
  if (!editing_.performOk(&error)) {
    lastSaveError_ = QString::fromStdString(error);
    // Shown on the host once this dialog has gone, without waiting for the answer.
    auto* alert = new QMessageBox(QMessageBox::Warning, tr("Effect Presets"), tr("The presets could not be saved."),
                                  QMessageBox::Ok, hostWindow());
    alert->setObjectName(QStringLiteral("presetsSaveFailedAlert"));
    alert->setInformativeText(lastSaveError_);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
  }
  // Reached after a failed save too: the alert is opened without blocking and belongs to the host
  // window, so it does not go away with this dialog.
  ODWindowController::performOk();
}

}  // namespace od
