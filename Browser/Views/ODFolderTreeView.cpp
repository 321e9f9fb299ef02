/*
 * Shows the folders of an ODItemDataSource as a tree with optional count columns. The model turns
 * items into indexes through a cache of visible rows per folder, and the view keeps the tree's
 * selection and the data source's current item in step in both directions. The flags
 * selectingCurrent_, resetting_ and updatingColumns_ mark changes the program makes itself, so
 * that the handlers do not take them for the user's. A reload resets the whole model and then
 * opens the remembered folders again. Drops are first reduced to one operation for a row and then
 * handed to the actions controller.
 */
#include "Browser/Views/ODFolderTreeView.h"

#include <QKeyEvent>

#include <algorithm>

#include <QDragEnterEvent>
#include <QCursor>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QUrl>

#include <sys/stat.h>

#include "Browser/FileOperations/ODBrowserAction.h"
#include "Browser/FileOperations/ODBrowserFileOperationAction.h"
#include "Browser/FileSystemModel/BaseModel/ODFolderItem.h"
#include "Browser/FileSystemModel/BaseModel/ODRootFolderItem.h"
#include "Browser/FileSystemModel/ODFileOperation.h"
#include "Browser/Views/ODBrowserDisplayModeProvider.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/UserDefaultsObservation.h"

namespace od {

namespace {

// A path that cannot be examined counts as lying on another device, so a drop without keys does
// not choose a move for it.
bool sameDevice(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

// A null item gives null, so callers can pass a missing parent straight in.
ODFolderItem* asFolder(ODItem* item) { return dynamic_cast<ODFolderItem*>(item); }

}  // namespace

// Keys decide before the files and the source's permissions are looked at: Control with Alt links,
// Control alone moves, Alt alone copies. Without keys a move needs every file on the folder's
// device; with two files here and one elsewhere the answer is copy, if the source allows it, else
// none.
ODFolderTreeDrop folderTreeDropOperation(bool folderAllowsAdd, bool control, bool alt,
                                         const std::vector<std::string>& files, const std::string& folder,
                                         bool sourceAllowsMove, bool sourceAllowsCopy) {
  if (!folderAllowsAdd) return ODFolderTreeDrop::none;
  if (control || alt) return control && alt ? ODFolderTreeDrop::link : control ? ODFolderTreeDrop::move : ODFolderTreeDrop::copy;
  if (files.empty()) return ODFolderTreeDrop::none;
  bool allOnFolderDevice = true;
  // The && stops examining files once one is found on another device.
  for (const std::string& file : files) allOnFolderDevice = allOnFolderDevice && sameDevice(file, folder);
  if (sourceAllowsMove && allOnFolderDevice) return ODFolderTreeDrop::move;
  if (sourceAllowsCopy) return ODFolderTreeDrop::copy;
  return ODFolderTreeDrop::none;
}

// True means that an action was handed to the controller, not that the files have arrived. Move
// and copy get the list passed through itemsWithoutXMP, while links are made for the list as it
// came.
bool performFolderTreeDrop(ODFolderTreeDrop operation, const std::vector<std::string>& files,
                           const std::string& folder) {
  if (files.empty()) return false;
  ODBrowserFileOperationAction::Ptr action;
  switch (operation) {
    case ODFolderTreeDrop::move:
      action = ODBrowserFileOperationAction::actionMoveFiles(ODFileOperation::itemsWithoutXMP(files), folder, false);
      break;
    case ODFolderTreeDrop::link:
      action = ODBrowserFileOperationAction::actionMakeAliasesForFiles(files, folder, false);
      break;
    case ODFolderTreeDrop::copy:
      action = ODBrowserFileOperationAction::actionCopyFilesWithXMP(ODFileOperation::itemsWithoutXMP(files), folder, false);
      break;
    case ODFolderTreeDrop::none:
      return false;
  }
  if (!action) return false;
  ODBrowserActionsController::sharedController()->performAction(action);
  return true;
}

// ---- Model --------------------------------------------------------------------------------

ODFolderTreeModel::ODFolderTreeModel(ODItemDataSource::Ptr dataSource, QObject* parent)
    : QAbstractItemModel(parent), dataSource_(std::move(dataSource)) {}

// An invalid index stands for the root item, which has no row of its own. The cast holds because
// indexOf stores an ODItem pointer; storing a derived pointer there would break it, since the
// index keeps a bare void pointer.
ODItem* ODFolderTreeModel::folderOf(const QModelIndex& index) const {
  return index.isValid() ? static_cast<ODItem*>(index.internalPointer()) : dataSource_->rootItem().get();
}

ODItem::Ptr ODFolderTreeModel::itemForIndex(const QModelIndex& index) const {
  ODItem* item = folderOf(index);
  return item ? item->shared_from_this() : nullptr;
}

// Rows are rebuilt when the folder's list is another one or the visibility setting has changed; a
// folder without a list is not taken from the cache. Hidden children get no row: of A, B (hidden)
// and C, A is row 0 and C is row 1. The reference points into rows_, so it must not be kept across
// reloadAtItem.
const ODFolderTreeModel::Rows& ODFolderTreeModel::rowsOf(ODFolderItem& folder) const {
  const ODFolderItem::List list = folder.folders();
  const bool onlyVisible = ODItem::checkItemsVisibility();
  Rows& rows = rows_[&folder];
  if (rows.list && rows.list == list && rows.onlyVisible == onlyVisible) return rows;
  rows.list = list;
  rows.onlyVisible = onlyVisible;
  rows.items.clear();
  rows.rowOf.clear();
  if (list)
    for (const ODItem::Ptr& child : *list)
      if (!onlyVisible || child->isVisible()) {
        rows.rowOf.emplace(child.get(), int(rows.items.size()));
        rows.items.push_back(child);
      }
  return rows;
}

// An invalid index has two meanings here: the root itself, or an item without a row because its
// parent is no folder or the item is not among the visible children.
QModelIndex ODFolderTreeModel::indexForItem(const ODItem::Ptr& item, int column) const {
  if (!item || item == dataSource_->rootItem()) return {};
  ODItem::Ptr parent = item->parent();
  ODFolderItem* folder = asFolder(parent.get());
  if (!folder) return {};
  const Rows& rows = rowsOf(*folder);
  const auto at = rows.rowOf.find(item.get());
  return at == rows.rowOf.end() ? QModelIndex() : indexOf(at->second, column, item);
}

QModelIndex ODFolderTreeModel::indexOf(int row, int column, const ODItem::Ptr& item) const {
  // Records the item whose bare address goes into the index; the record stays until the next
  // reset.
  handedOut_.try_emplace(item.get(), item);
  return createIndex(row, column, item.get());
}

// Resets everything whichever item is given. The caches are cleared between begin and end, because
// views ask for rows again as soon as the reset ends and must not be served from the old ones.
void ODFolderTreeModel::reloadAtItem(const ODItem::Ptr&) {
  beginResetModel();
  handedOut_.clear();
  rows_.clear();
  endResetModel();
}

// Announces the name column alone, and nothing for an item without a row.
void ODFolderTreeModel::itemChanged(const ODItem::Ptr& item) {
  const QModelIndex first = indexForItem(item, 0);
  if (first.isValid()) emit dataChanged(first, first);
}

QModelIndex ODFolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
  ODFolderItem* folder = asFolder(folderOf(parent));
  if (!folder || row < 0 || column < 0 || column > 2) return {};
  const Rows& rows = rowsOf(*folder);
  return std::size_t(row) < rows.items.size() ? indexOf(row, column, rows.items[std::size_t(row)]) : QModelIndex();
}

// An item directly below the root gets an invalid parent, which is how Qt expects a top-level row
// to answer.
QModelIndex ODFolderTreeModel::parent(const QModelIndex& index) const {
  if (!index.isValid()) return {};
  ODItem* item = folderOf(index);
  return indexForItem(item ? item->parent() : nullptr);
}

int ODFolderTreeModel::rowCount(const QModelIndex& parent) const {
  // By Qt's convention the first column alone has children; the count columns answer 0.
  if (parent.column() > 0) return 0;
  ODFolderItem* folder = asFolder(folderOf(parent));
  if (!folder) return 0;
  // Brings the contents up to date before counting, since rowsOf merely mirrors the list it finds.
  folder->reloadContentsIfNeeded();
  return int(rowsOf(*folder).items.size());
}

int ODFolderTreeModel::columnCount(const QModelIndex&) const { return 3; }

// Unless the setting asks for a check, a folder below the root claims children without looking, so
// drawing its triangle does not need its contents. An empty folder can therefore show a triangle.
bool ODFolderTreeModel::hasChildren(const QModelIndex& parent) const {
  ODItem* item = folderOf(parent);
  ODFolderItem* folder = asFolder(item);
  if (!folder) return false;
  if (!parent.isValid()) return rowCount(parent) > 0;
  if (UserDefaults::standardUserDefaults().boolForKey("ODBrowserCheckFolderForSubfolders"))
    return folder->hasFoldersOnlyVisible(ODItem::checkItemsVisibility());
  return true;
}

QVariant ODFolderTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return section == 0 ? tr("Name") : section == 1 ? tr("Folders") : tr("Files");
}

QVariant ODFolderTreeModel::data(const QModelIndex& index, int role) const {
  ODItem* item = folderOf(index);
  if (!index.isValid() || !item) return {};
  if (role == Qt::DisplayRole && index.column() > 0) {
    ODFolderItem* folder = asFolder(item);
    if (!folder) return {};
    // An unloaded folder starts loading; its count shows once the load reports.
    folder->reloadContentsAsyncIfNeeded();
    const bool visible = ODItem::checkItemsVisibility();
    return qlonglong(index.column() == 1 ? folder->numberOfFoldersOnlyVisible(visible)
                                         : folder->numberOfFilesOnlyVisible(visible));
  }
  if (role == Qt::DisplayRole) {
    // A volume without a name (the root file system) shows its place.
    const std::string name = item->displayName();
    return QString::fromStdString(name.empty() ? item->path() : name);
  }
  // A folder the program may not read is named so (its listing was refused, so it shows
  // no contents); the answer is the item's own, read with its listing off this thread.
  const bool unreadable = asFolder(item) && !item->isLogical() && item->fileId() && !item->canBeRead();
  if (role == Qt::ToolTipRole)
    return QString::fromStdString(unreadable ? item->path() + "\n" + kODFolderTreeUnreadableDescription : item->path());
  if (role == Qt::AccessibleDescriptionRole && index.column() == 0) {
    const ODBrowserOutlineViewProgressCell* cell = item->treeViewDataCell();
    // Loading goes before unreadable: while the indicator turns, that is what assistive tools are
    // told.
    if (cell && cell->displaysProgress()) return tr(kODFolderTreeLoadingDescription);
    return unreadable ? tr(kODFolderTreeUnreadableDescription) : QString();
  }
  return {};
}

// The side is the cell's height less 4, held between 8 and 16. A cell 20 high gets a side of 16
// placed 2 below its top; one 10 high gets 8, not 6.
QRect ODFolderTreeProgressDelegate::indicatorRect(const QRect& cell) {
  const int side = std::max(8, std::min(16, cell.height() - 4));
  return QRect(cell.right() - side - 2, cell.top() + (cell.height() - side) / 2, side, side);
}

void ODFolderTreeProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
  const auto* model = qobject_cast<const ODFolderTreeModel*>(index.model());
  const ODItem::Ptr item = model ? model->itemForIndex(index) : nullptr;
  ODBrowserOutlineViewProgressCell* cell = item && index.column() == 0 ? item->treeViewDataCell() : nullptr;
  // The count columns and items without a progress cell are drawn by the base class unchanged.
  if (!cell) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  QStyleOptionViewItem text(option);
  switch (cell->lineBreakMode()) {
    case ODLineBreakMode::truncatingTail: text.textElideMode = Qt::ElideRight; break;
    case ODLineBreakMode::truncatingMiddle: text.textElideMode = Qt::ElideMiddle; break;
    case ODLineBreakMode::wordWrapping: text.textElideMode = Qt::ElideNone; break;
  }
  const bool spinning = cell->displaysProgress();
  const QRect spot = indicatorRect(option.rect);
  // The name gives the indicator its room while it spins.
  if (spinning) text.rect.setRight(spot.left() - 2);
  QStyledItemDelegate::paint(painter, text, index);
  if (!spinning) return;
  // Twelve spokes, the brightest one turning a step every 80 ms.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->translate(QRectF(spot).center());
  // At 1000 ms the step is 12 % 12 = 0, so a full turn takes 960 ms.
  const int step = int((clock_.elapsed() / 80) % 12);
  const qreal outer = spot.width() / 2.0, inner = outer * 0.45;
  QColor colour = option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text);
  for (int i = 0; i < 12; ++i) {
    // Fades by the distance behind the bright spoke: distance 0 gives alpha 1, distance 1 gives
    // 0.15 + 0.85 * 11 / 16, about 0.73, and distance 11 about 0.20. Adding 12 keeps the remainder
    // from going negative when i is larger than step.
    colour.setAlphaF(0.15 + 0.85 * ((12 + step - i) % 12 == 0 ? 1.0 : (12.0 - (12 + step - i) % 12) / 16.0));
    painter->setPen(QPen(colour, std::max(1.5, outer / 4), Qt::SolidLine, Qt::RoundCap));
    painter->drawLine(QPointF(0, -inner), QPointF(0, -outer));
    // The painter stands at the indicator's centre, so twelve turns of 30 degrees go once round.
    painter->rotate(30);
  }
  painter->restore();
}

// Logical folders get neither flag: they cannot be dragged, nor dropped onto. The empty area keeps
// the base class's flags.
Qt::ItemFlags ODFolderTreeModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractItemModel::flags(index);
  if (!index.isValid()) return flags;
  ODItem* item = folderOf(index);
  if (item && !item->isLogical()) flags |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
  return flags;
}

QStringList ODFolderTreeModel::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

QMimeData* ODFolderTreeModel::mimeData(const QModelIndexList& indexes) const {
  QList<QUrl> urls;
  for (const QModelIndex& index : indexes) {
    // A selected row brings one index per visible column; taking the first column alone keeps a
    // path from being listed twice.
    if (index.column() != 0) continue;
    ODItem* item = folderOf(index);
    // A drag with a folder that is no place on disk (a logical folder) is refused whole.
    if (!item || (item->isLogical() && !item->isICA())) return nullptr;
    urls << QUrl::fromLocalFile(QString::fromStdString(item->path()));
  }
  auto* data = new QMimeData;
  data->setUrls(urls);
  return data;
}

// Offers the three actions alike; which one a drop performs is settled per row by
// folderTreeDropOperation.
Qt::DropActions ODFolderTreeModel::supportedDragActions() const {
  return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

Qt::DropActions ODFolderTreeModel::supportedDropActions() const {
  return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

// ---- Header -------------------------------------------------------------------------------

bool ODFolderTreeHeaderCell::isDark() { return ODBrowserDisplayModeProvider::displayMode() == 1; }

// The light mode is left to Qt. In the dark mode the parts are painted over one another, so their
// order counts: gradient, pressed highlight, lines, separator and last the title.
void ODFolderTreeHeaderCell::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  if (!isDark()) {
    QHeaderView::paintSection(painter, rect, logicalIndex);
    return;
  }
  // A 1-point line at the bottom and at the top, a 1-point separator at the right; the
  // interior and the separator's column under a dark gradient.
  const QRectF f(rect);
  // For a section of 100 x 24 at the origin the bottom line is at y 23, the top line at y 0, the
  // gradient between them is 22 high, and the separator takes x 99, leaving an interior 99 wide.
  const QRectF bottom(f.left(), f.bottom() - 1, f.width(), 1);
  const QRectF rest(f.left(), f.top(), f.width(), f.height() - 1);
  const QRectF top(rest.left(), rest.top(), rest.width(), 1);
  const QRectF below(rest.left(), rest.top() + 1, rest.width(), rest.height() - 1);
  const QRectF right(below.right() - 1, below.top(), 1, below.height());
  const QRectF interior(below.left(), below.top(), below.width() - 1, below.height());
  const auto grey = [](double w) { return QColor::fromRgbF(float(w), float(w), float(w)); };
  const auto white = [](double w) { return ODColor::colorWithCalibratedWhite(w, 1); };
  constexpr double darkGray = 1.0 / 3.0;
  // Runs from a white of 0.333 down to 0.4 of that, about 0.133.
  const ODGradient fill{white(darkGray), white(darkGray * (1 - 0.6))};
  painter->save();
  painter->fillRect(below, toQLinearGradient(fill, below, 90));
  // The press is worked out from the mouse, as paintSection is told only the section and its
  // rectangle. It shows on the section that carries the sort indicator, while the left button is
  // down over it.
  const bool pressed = logicalIndex == sortIndicatorSection() && sectionsClickable() &&
                       (QGuiApplication::mouseButtons() & Qt::LeftButton) &&
                       rect.contains(mapFromGlobal(QCursor::pos()));
  if (pressed) painter->fillRect(interior, palette().color(QPalette::Highlight));
  painter->fillRect(bottom, grey(0.13));
  painter->fillRect(top, grey(0.5));
  const QRectF separator = right.adjusted(0, 2, 0, -2);
  painter->fillRect(separator, toQLinearGradient(ODGradient{white(0.13), white(0.13 * (1 - 0.3))}, separator, 90));
  painter->setPen(Qt::white);
  painter->setFont(font());
  const QVariant title = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole) : QVariant();
  // The title is inset by 4 on both sides, hence the 8 taken off the width it is elided to.
  painter->drawText(interior.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                    fontMetrics().elidedText(title.toString(), Qt::ElideRight, int(interior.width()) - 8));
  painter->restore();
}

// ---- View ---------------------------------------------------------------------------------

ODFolderTreeView::ODFolderTreeView(ODItemDataSource::Ptr dataSource, QWidget* parent)
    : QTreeView(parent), dataSource_(std::move(dataSource)), model_(new ODFolderTreeModel(dataSource_, this)) {
  setHeader(new ODFolderTreeHeaderCell(this));
  setModel(model_);
  setHeaderHidden(true);
  setFrameShape(QFrame::NoFrame);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // A double click on a row opens or closes its folder; the selection follows the
  // clicks as single ones.
  setExpandsOnDoubleClick(true);
  dragExpand_.setSingleShot(true);
  dragExpand_.setInterval(kDragExpandDelay);
  connect(&dragExpand_, &QTimer::timeout, this, [this] {
    if (dragExpandIndex_.isValid()) expand(dragExpandIndex_);
  });
  // The selection model belongs to the model set above, so this connection has to come after
  // setModel.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { selectionDidChange(); });
  header()->setStretchLastSection(false);
  // Stored widths are put back before the resize signal is connected, and under updatingColumns_
  // besides, so that restoring them does not write them out again.
  updateColumns(true);
  connect(header(), &QHeaderView::sectionResized, this, [this] { columnDidResize(); });
  // The tokens are kept for the destructor: the callbacks capture this and must not outlive the
  // view.
  for (const char* key : {kShowFoldersCountKey, kShowFilesCountKey})
    defaultsTokens_.push_back(addUserDefaultsObserver(UserDefaults::standardUserDefaults(), key,
                                                      [this](const std::string&) { updateColumns(false); }));
  connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) { itemDidCollapse(index); });
  // Remembers open folders by address with a pointer that is locked before use, so a reload can
  // open them again and skip those that no longer exist.
  connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
    if (ODItem::Ptr folder = model_->itemForIndex(index)) expanded_[folder.get()] = folder;
  });
  // Between these two signals the selection and collapse handlers leave the current folder alone,
  // as whatever changes then comes from the reset and not from the user.
  connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { resetting_ = true; });
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { resetting_ = false; });
  // The view does not take ownership of a delegate through this call; the parent passed here
  // deletes it.
  setItemDelegateForColumn(0, new ODFolderTreeProgressDelegate(this));
  spinner_.setInterval(80);
  // The timer ends itself once no row in sight shows progress. The repaint comes after that test,
  // so the last tick also wipes the indicator away. The interval equals the delegate's step of 80
  // ms.
  connect(&spinner_, &QTimer::timeout, this, [this] {
    if (!anyVisibleRowShowsProgress()) spinner_.stop();
    viewport()->update();
  });
  // The observer holds a guarded pointer and not this, because a notification may arrive from
  // another thread and its call may run later.
  QPointer<ODFolderTreeView> guard(this);
  progressObserver_ = ODNotificationCenter::defaultCenter().addObserver(
      kODBrowserOutlineViewProgressCellDidChangeNotification, ODNotificationCenter::Observer([guard](const std::string&, ODNotificationCenter::Sender) {
        // A cell may switch off the main thread: the view hears of it on its own.
        if (QObject* view = guard.data())
          QMetaObject::invokeMethod(view, [guard] {
            // Tested again because time may have passed between posting this call and running it.
            if (guard) guard->progressCellsDidChange();
          });
      }));
}

ODFolderTreeView::~ODFolderTreeView() {
  ODNotificationCenter::defaultCenter().removeObserver(progressObserver_);
  for (std::uint64_t token : defaultsTokens_) removeUserDefaultsObserver(token);
}

// Walks from the row at the top edge down to the bottom of the viewport, so the cost follows the
// rows on screen and not the size of the tree. An empty tree answers false.
bool ODFolderTreeView::anyVisibleRowShowsProgress() const {
  for (QModelIndex at = indexAt(QPoint(0, 0)); at.isValid(); at = indexBelow(at)) {
    if (visualRect(at).top() > viewport()->height()) break;
    const ODItem::Ptr item = model_->itemForIndex(at);
    if (const ODBrowserOutlineViewProgressCell* cell = item ? item->treeViewDataCell() : nullptr;
        cell && cell->displaysProgress())
      return true;
  }
  return false;
}

void ODFolderTreeView::progressCellsDidChange() {
  // Starting a running timer again would restart its interval, and frequent notifications could
  // then hold the spinner still. Stopping is left to the timer's own handler.
  if (anyVisibleRowShowsProgress() && !spinner_.isActive()) spinner_.start();
  // The rows in sight are read again, so that assistive tools learn of the change.
  for (QModelIndex at = indexAt(QPoint(0, 0)); at.isValid(); at = indexBelow(at)) {
    if (visualRect(at).top() > viewport()->height()) break;
    // Names the one role that changed, so that listeners need not read the others again.
    emit model_->dataChanged(at, at, {Qt::AccessibleDescriptionRole});
  }
  viewport()->update();
}

// The initial call restores stored widths, which apply when a count is shown; a width never stored
// leaves the column as it is. Later calls, made when a setting changes, adapt the name column
// alone.
void ODFolderTreeView::updateColumns(bool initial) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  const bool folders = defaults.boolForKey(kShowFoldersCountKey);
  const bool files = defaults.boolForKey(kShowFilesCountKey);
  const bool counts = folders || files;
  // Keeps columnDidResize from storing the widths set below as if the user had dragged them.
  updatingColumns_ = true;
  setColumnHidden(1, !folders);
  setColumnHidden(2, !files);
  setHeaderHidden(!counts);
  // The name alone fills the tree's width; with counts the columns scroll.
  setHorizontalScrollBarPolicy(counts ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  const std::pair<int, const char*> widths[] = {{0, kImageWidthKey}, {1, kFoldersWidthKey}, {2, kFilesWidthKey}};
  if (initial) {
    for (const auto& [column, key] : widths)
      if (counts && !defaults.objectForKey(key).isNull()) setColumnWidth(column, int(defaults.integerForKey(key)));
    if (!counts) setColumnWidth(0, width() - 20);
  } else {
    setColumnWidth(0, imageColumnWidthForCounts(columnWidth(0), counts, width()));
  }
  updatingColumns_ = false;
}

void ODFolderTreeView::resizeEvent(QResizeEvent* event) {
  QTreeView::resizeEvent(event);
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  // Without counts the name column follows the tree's width at each resize; with them the user's
  // widths stay.
  if (!defaults.boolForKey(kShowFoldersCountKey) && !defaults.boolForKey(kShowFilesCountKey)) {
    updatingColumns_ = true;
    setColumnWidth(0, width() - 20);
    updatingColumns_ = false;
  }
}

void ODFolderTreeView::columnDidResize() {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  // Stores widths for drags of the user while a count is shown. The width that merely fills the
  // tree is not stored, or it would replace the chosen one.
  if (updatingColumns_ || !(defaults.boolForKey(kShowFoldersCountKey) || defaults.boolForKey(kShowFilesCountKey))) return;
  defaults.setInteger(columnWidth(0), kImageWidthKey);
  defaults.setInteger(columnWidth(1), kFoldersWidthKey);
  defaults.setInteger(columnWidth(2), kFilesWidthKey);
}

// Without counts a tree 220 wide gives a column of 200. With counts the present width stays,
// except that exactly 500 becomes 150.
int ODFolderTreeView::imageColumnWidthForCounts(int width, bool countShown, int treeWidth) {
  if (!countShown) return treeWidth - 20;
  return width == 500 ? 150 : width;
}

void ODFolderTreeView::selectionDidChange() {
  // A selection the tree loses while its rows are read anew (or one made empty by any
  // other cause) says nothing about where the user wants to be: the browser stays on
  // its folder and the tree selects it again once its rows are back.
  if (selectingCurrent_ || resetting_) return;
  const QModelIndexList selected = selectionModel()->selectedRows();
  if (selected.isEmpty()) return;
  scrollTo(selected.front());
  // Makes the selected row's folder the browser's current one. expandToItem goes the other way and
  // sets selectingCurrent_, which keeps the two from answering each other.
  if (ODItem::Ptr item = model_->itemForIndex(selected.front())) dataSource_->setCurrentItem(item);
}

// When the current folder lies inside the one being closed, the closed folder becomes current, so
// that the selection does not sit in a hidden row: with a/b/c current, closing a moves to a.
// Closing a folder elsewhere changes nothing.
void ODFolderTreeView::itemDidCollapse(const QModelIndex& index) {
  // Forgets this folder alone; subfolders that were open inside it stay recorded and are opened
  // again by a reload.
  expanded_.erase(model_->itemForIndex(index).get());
  if (resetting_) return;
  ODItem::Ptr collapsed = model_->itemForIndex(index);
  for (ODItem::Ptr at = dataSource_->currentItem(); at; at = at->parent())
    if (at == collapsed) {
      dataSource_->setCurrentItem(collapsed);
      return;
    }
}

void ODFolderTreeView::reloadOutlineViewAtItem(const ODItem::Ptr& item) {
  // The reset closes every folder: the ones open before open again when they are still
  // in the tree (parents before their subfolders, so each finds its row), then the way
  // down to the current folder.
  std::vector<std::pair<std::size_t, ODItem::Ptr>> open;
  // Locks the folders before the reset and holds them to the end, with their number of ancestors
  // as depth. Sorted by it, a folder of depth 1 opens before its subfolder of depth 2.
  for (const auto& [address, weak] : expanded_)
    if (ODItem::Ptr folder = weak.lock()) {
      std::size_t depth = 0;
      for (ODItem::Ptr at = folder->parent(); at; at = at->parent()) ++depth;
      open.emplace_back(depth, std::move(folder));
    }
  std::sort(open.begin(), open.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  selectingCurrent_ = true;
  model_->reloadAtItem(item);
  // Has to come before the loop: each expand reports through the expanded signal, which fills the
  // map anew. Folders that have left the tree drop out this way.
  expanded_.clear();
  for (const auto& [depth, folder] : open)
    if (const QModelIndex at = model_->indexForItem(folder); at.isValid()) expand(at);
  selectingCurrent_ = false;
  // The root has no row to open or select, so it is passed over.
  if (ODItem::Ptr current = dataSource_->currentItem(); current && current != dataSource_->rootItem())
    expandToItem(current);
}

// The single-row path needs an item that has a row; null, the root or a request for the children
// leads to the full reload.
void ODFolderTreeView::reloadItem(const ODItem::Ptr& item, bool reloadChildren) {
  // A folder's own row (its triangle once its subfolders were looked for) is read again
  // alone: reading the whole tree anew for each of a large folder's subfolders stalled
  // the window for minutes.
  if (!reloadChildren && item && item != dataSource_->rootItem()) {
    model_->itemChanged(item);
    return;
  }
  reloadOutlineViewAtItem(item);
}

// Opens the way to the given item, then selects the row of the data source's current item. Callers
// therefore set the current item first if the two are to agree.
void ODFolderTreeView::expandToItem(const ODItem::Ptr& item) {
  std::vector<ODItem::Ptr> ancestors;
  // Stops short of the root, which has no parent and no row. For a/b/c this collects b, a, and the
  // reversed loop opens a before b.
  for (ODItem::Ptr at = item ? item->parent() : nullptr; at && at->parent(); at = at->parent()) ancestors.push_back(at);
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) expand(model_->indexForItem(*it));
  const QModelIndex current = model_->indexForItem(dataSource_->currentItem());
  selectingCurrent_ = true;
  if (current.isValid()) {
    // The keyboard's place is the shown folder's row too: a key moves on from there,
    // never from the tree's first row ("/").
    selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(current);
  } else {
    // The current folder has no row, being hidden for instance: no selection is shown rather than
    // an old one.
    selectionModel()->clearSelection();
  }
  selectingCurrent_ = false;
}

QModelIndex ODFolderTreeView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  // With no folder selected (the flat view shows no single folder, a selection cleared)
  // a key has no row to move on from: it moves nowhere rather than to the first row,
  // which would show the root file system.
  const QModelIndex current = currentIndex();
  if (!current.isValid() || !selectionModel()->isRowSelected(current.row(), current.parent())) return current;
  return QTreeView::moveCursor(action, modifiers);
}

// Without a selected folder the keys that move through rows go to keysWithoutFolder_, when one is
// set. Other keys, and these when no handler is set, reach the tree, where moveCursor then stays
// put.
void ODFolderTreeView::keyPressEvent(QKeyEvent* event) {
  const QModelIndex current = currentIndex();
  const bool noFolder = !current.isValid() || !selectionModel()->isRowSelected(current.row(), current.parent());
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      if (noFolder && keysWithoutFolder_) {
        keysWithoutFolder_(event);
        return;
      }
      break;
    default:
      break;
  }
  QTreeView::keyPressEvent(event);
}

void ODFolderTreeView::deselectAll() {
  selectingCurrent_ = true;
  // Clears the selection but not the current index. That is why moveCursor and keyPressEvent ask
  // whether the current row is selected and do not rely on a valid index.
  selectionModel()->clearSelection();
  selectingCurrent_ = false;
}

// Counts rows as they are shown, from 0 at the top, by walking down to the item. An item inside a
// closed folder has an index but is not met on the way, so it gives -1.
long ODFolderTreeView::rowForItem(const ODItem::Ptr& item) const {
  const QModelIndex target = model_->indexForItem(item);
  if (!target.isValid()) return -1;
  long row = 0;
  for (QModelIndex at = model_->index(0, 0); at.isValid(); at = indexBelow(at), ++row)
    if (at == target) return row;
  return -1;
}

long ODFolderTreeView::selectedRow() const {
  const QModelIndexList selected = selectionModel()->selectedRows();
  return selected.isEmpty() ? -1 : rowForItem(model_->itemForIndex(selected.front()));
}

ODItem::Ptr ODFolderTreeView::itemAtRow(long row) const {
  QModelIndex at = model_->index(0, 0);
  for (long i = 0; at.isValid() && i < row; ++i) at = indexBelow(at);
  // A row past the end leaves the index invalid. A negative one never enters the loop and would
  // give the first row, hence the test on row.
  return at.isValid() && row >= 0 ? model_->itemForIndex(at) : nullptr;
}

// Writes the folder as soon as the point hits a row with an item, even if the answer is then none;
// otherwise it is left untouched. dragMoveEvent and acceptDrop both ask here, so the cursor and
// the drop follow the same rule.
ODFolderTreeDrop ODFolderTreeView::dropOperationAt(const QPoint& at, const std::vector<std::string>& files,
                                                   Qt::KeyboardModifiers keys, Qt::DropActions allowed,
                                                   std::string* folder) const {
  const QModelIndex index = indexAt(at);
  // Only a drop onto a row has a folder; one between rows has none.
  const QRect rect = visualRect(index);
  // The outermost 2 points at the top and bottom count as between rows. A row from y 40 to 59
  // takes drops from 42 to 57.
  if (!index.isValid() || at.y() < rect.top() + 2 || at.y() > rect.bottom() - 2) return ODFolderTreeDrop::none;
  ODItem::Ptr target = model_->itemForIndex(index);
  if (!target) return ODFolderTreeDrop::none;
  *folder = target->resolvedPath();
  return folderTreeDropOperation(target->allowAdd(), keys & Qt::ControlModifier, keys & Qt::AltModifier, files,
                                 *folder, allowed & Qt::MoveAction, allowed & Qt::CopyAction);
}

bool ODFolderTreeView::acceptDrop(const QPoint& at, const std::vector<std::string>& files, Qt::KeyboardModifiers keys,
                                  Qt::DropActions allowed) {
  std::string folder;
  // The folder goes in by reference, so it is read after dropOperationAt has filled it, whatever
  // the order in which the arguments are evaluated.
  return performFolderTreeDrop(dropOperationAt(at, files, keys, allowed, &folder), files, folder);
}

namespace {
// Links that are no local files are left out. A drag made of nothing else gives an empty list,
// with which performFolderTreeDrop does nothing.
std::vector<std::string> droppedFiles(const QDropEvent* event) {
  std::vector<std::string> files;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
  return files;
}
}  // namespace

void ODFolderTreeView::dragEnterEvent(QDragEnterEvent* event) {
  // Entering needs URLs of any kind; whether a particular row takes them is decided at each move.
  if (event->mimeData()->hasUrls())
    event->acceptProposedAction();
  else
    event->ignore();
}

bool ODFolderTreeView::isOverDisclosureTriangle(const QPoint& at) const {
  const QModelIndex index = indexAt(at);
  // An open folder or one without children has nothing to spring open.
  if (!index.isValid() || isExpanded(index) || !model()->hasChildren(index)) return false;
  // The triangle stands in the indentation just before the row's own rectangle.
  const QRect row = visualRect(index.siblingAtColumn(0));
  // With the row's rectangle starting at 60 and an indentation of 20, x from 40 to 59 is the
  // triangle.
  return at.x() < row.left() && at.x() >= row.left() - indentation();
}

// Starts the wait when the pointer comes onto a closed folder's triangle and calls it off when it
// leaves. The index is persistent, since rows may change before the timer fires.
void ODFolderTreeView::trackDragExpansion(const QPoint& at) {
  if (!isOverDisclosureTriangle(at)) {
    dragExpand_.stop();
    dragExpandIndex_ = QPersistentModelIndex();
    return;
  }
  const QPersistentModelIndex index(indexAt(at).siblingAtColumn(0));
  // Further moves over the same triangle must not restart the wait, or a slightly moving pointer
  // would never open the folder.
  if (index == dragExpandIndex_ && dragExpand_.isActive()) return;
  dragExpandIndex_ = index;
  dragExpand_.start();
}

void ODFolderTreeView::dragLeaveEvent(QDragLeaveEvent* event) {
  // A folder must not spring open after the drag has gone elsewhere.
  dragExpand_.stop();
  QTreeView::dragLeaveEvent(event);
}

void ODFolderTreeView::dragMoveEvent(QDragMoveEvent* event) {
  trackDragExpansion(event->position().toPoint());
  std::string folder;
  const ODFolderTreeDrop operation = dropOperationAt(event->position().toPoint(), droppedFiles(event),
                                                     event->modifiers(), event->possibleActions(), &folder);
  if (operation == ODFolderTreeDrop::none) {
    event->ignore();
    return;
  }
  // Replaces the proposed action by the one the tree worked out, so the cursor shows what would
  // happen over this row.
  event->setDropAction(operation == ODFolderTreeDrop::move   ? Qt::MoveAction
                       : operation == ODFolderTreeDrop::link ? Qt::LinkAction
                                                             : Qt::CopyAction);
  event->accept();
}

void ODFolderTreeView::dropEvent(QDropEvent* event) {
  dragExpand_.stop();
  // The operation is worked out anew from the keys and the position at the moment of release, not
  // taken over from the last move.
  if (acceptDrop(event->position().toPoint(), droppedFiles(event), event->modifiers(), event->possibleActions()))
    event->acceptProposedAction();
  else
    event->ignore();
}

// Paints selected rows with the browser's own gradient in place of the style's selection, in a
// paler or stronger form as the gradients for focus and no focus give it.
void ODFolderTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (!selectionModel() || !selectionModel()->isSelected(index)) {
    QTreeView::drawRow(painter, option, index);
    return;
  }
  const bool active = isActiveWindow() && hasFocus();
  const ODGradientRef gradient = active ? ODBrowserDisplayModeProvider::treeViewSelectionGradient()
                                        : ODBrowserDisplayModeProvider::treeViewInactiveSelectionGradient();
  // Spans the viewport from its left edge, so the gradient also lies under the indentation and
  // beside the last column.
  const QRectF row(0, option.rect.top(), viewport()->width(), option.rect.height());
  painter->fillRect(row, toQLinearGradient(*gradient, row, 90));
  // The row's own drawing without the style's selection, its text in the selected colour.
  QStyleOptionViewItem plain(option);
  // With the selected state left on, the style would paint its own highlight over the gradient.
  plain.state &= ~QStyle::State_Selected;
  plain.palette.setColor(QPalette::Text, option.palette.color(QPalette::HighlightedText));
  QTreeView::drawRow(painter, plain, index);
}

void ODFolderTreeView::focusInEvent(QFocusEvent* event) {
  QTreeView::focusInEvent(event);
  // drawRow picks its gradient by focus, so the selected row has to be painted again over its full
  // width.
  viewport()->update();
}

void ODFolderTreeView::focusOutEvent(QFocusEvent* event) {
  QTreeView::focusOutEvent(event);
  viewport()->update();
}

void ODFolderTreeView::changeEvent(QEvent* event) {
  QTreeView::changeEvent(event);
  // The window's activation changes the gradient as well, even when the focus stays with the tree.
  if (event->type() == QEvent::ActivationChange) viewport()->update();
}

}  // namespace od
