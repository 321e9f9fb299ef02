// The browser's folder tree: a QTreeView over the item data source's folders, from the
// root's entries down. The model answers the rows from the folder items (their visible
// subfolders; a folder shows a triangle by "ODBrowserCheckFolderForSubfolders"); the view
// makes the selected folder current, follows the current folder, moves the current
// folder up to a collapsed ancestor, drags folders out as "text/uri-list" and takes
// dropped files into a folder by the drop table (move on the same file system, else
// copy; Ctrl moves, Alt copies, both link).
#pragma once

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QElapsedTimer>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <memory>
#include <unordered_map>

#include "Browser/FileSystemModel/DataSource/ODItemDataSource.h"
#include "Browser/Views/ODBrowserControls.h"

namespace od {

/// The drop operations, as drags name them.
enum class ODFolderTreeDrop { none = 0, copy = 1, link = 2, move = 16 };

/// The operation of dropping the files on the folder: none where the folder takes
/// nothing or no files come; Ctrl and Alt choose (both link); otherwise a move when every
/// file lies on the folder's file system and the source allows moves, else a copy when
/// it allows copies.
ODFolderTreeDrop folderTreeDropOperation(bool folderAllowsAdd, bool control, bool alt,
                                         const std::vector<std::string>& files, const std::string& folder,
                                         bool sourceAllowsMove, bool sourceAllowsCopy);

/// Carries the operation out through the browser's undoable file actions: a move, a copy
/// with its XMP side files, or links. False when nothing was started.
bool performFolderTreeDrop(ODFolderTreeDrop operation, const std::vector<std::string>& files,
                           const std::string& folder);

/// The text the folder tree gives assistive tools for a cell that shows progress.
inline constexpr const char* kODFolderTreeLoadingDescription = "Loading";
/// What the folder tree says of a folder the program may not read.
inline constexpr const char* kODFolderTreeUnreadableDescription = "This folder cannot be read: its contents are not shown.";

/// Draws the name cell of a folder with its own tree cell: the name truncated as the cell
/// asks and, while it shows progress, a spinning indicator at the row's end.
class ODFolderTreeProgressDelegate : public ODBrowserOutlineViewCell {
 public:
  explicit ODFolderTreeProgressDelegate(QObject* parent) : ODBrowserOutlineViewCell(parent) { clock_.start(); }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  /// The indicator's square at the end of the cell's rectangle.
  static QRect indicatorRect(const QRect& cell);

 private:
  QElapsedTimer clock_;
};

class ODFolderTreeModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  explicit ODFolderTreeModel(ODItemDataSource::Ptr dataSource, QObject* parent = nullptr);

  ODItem::Ptr itemForIndex(const QModelIndex& index) const;
  QModelIndex indexForItem(const ODItem::Ptr& item, int column = 0) const;
  /// The tree of the item (the root: all) is read anew.
  void reloadAtItem(const ODItem::Ptr& item);
  /// The folder's own row changed (its name, counts or whether it shows a triangle):
  /// only that row is read again, the rest of the tree and its expansion stay.
  void itemChanged(const ODItem::Ptr& item);

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& index) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override;
  Qt::DropActions supportedDropActions() const override;

 private:
  // A folder's rows as the tree shows them, read once for each list of subfolders the
  // folder holds: the tree asks for every row's index and parent again on each layout, and
  // reading a large folder's list (such as /tmp's thousands) for each of them made a
  // layout quadratic.
  struct Rows {
    ODFolderItem::List list;
    bool onlyVisible = false;
    std::vector<ODItem::Ptr> items;
    std::unordered_map<const ODItem*, int> rowOf;
  };
  const Rows& rowsOf(ODFolderItem& folder) const;
  ODItem* folderOf(const QModelIndex& index) const;
  QModelIndex indexOf(int row, int column, const ODItem::Ptr& item) const;
  ODItemDataSource::Ptr dataSource_;
  mutable std::unordered_map<const ODItem*, Rows> rows_;
  // Every folder an index was made for, kept alive until the next reset: the views keep
  // indices (their selection, their paint and hover state) across a reload of a folder's
  // contents, which replaces its items, and an index holds its item's address.
  mutable std::unordered_map<const ODItem*, ODItem::Ptr> handedOut_;
};

/// The tree's column header: dark with white titles in the browser's dark display mode,
/// the style's own header otherwise.
class ODFolderTreeHeaderCell : public QHeaderView {
 public:
  explicit ODFolderTreeHeaderCell(QWidget* parent = nullptr) : QHeaderView(Qt::Horizontal, parent) {}
  static bool isDark();

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

class ODFolderTreeView : public QTreeView, public ODItemDataSourceFolderTree {
  Q_OBJECT

 public:
  static constexpr const char* kShowFoldersCountKey = "ODBrowserFolderTreeShowFoldersCount";
  static constexpr const char* kShowFilesCountKey = "ODBrowserFolderTreeShowFilesCount";
  static constexpr const char* kImageWidthKey = "ODBrowserFolderTreeWidthImage";
  static constexpr const char* kFoldersWidthKey = "ODBrowserFolderTreeWidthSubFoldersCount";
  static constexpr const char* kFilesWidthKey = "ODBrowserFolderTreeWidthFilesCount";

  /// Columns: the folder's name, its subfolders' and its files' counts (shown by their
  /// keys, with the widths kept while a count shows).
  explicit ODFolderTreeView(ODItemDataSource::Ptr dataSource, QWidget* parent = nullptr);
  ~ODFolderTreeView() override;
  ODFolderTreeModel* folderModel() const { return model_; }

  /// The "image" column's width when a count column comes or goes: exactly 500 becomes 150.
  static int imageColumnWidthForCounts(int width, bool countShown, int treeWidth);

  // What the data source asks of its tree.
  void reloadOutlineViewAtItem(const ODItem::Ptr& item) override;
  void reloadItem(const ODItem::Ptr& item, bool reloadChildren) override;
  void expandToItem(const ODItem::Ptr& item) override;
  void deselectAll() override;
  long rowForItem(const ODItem::Ptr& item) const override;
  /// Files dropped at the point of the view (Ctrl and Alt held as the keys say): into the
  /// folder of the row under it, by the drop table; false for none (between rows, a
  /// folder that takes nothing).
  bool acceptDrop(const QPoint& at, const std::vector<std::string>& files, Qt::KeyboardModifiers keys,
                  Qt::DropActions allowed);
  long selectedRow() const override;
  ODItem::Ptr itemAtRow(long row) const override;
  /// How long a drag rests on a folder's disclosure triangle before the folder opens.
  static constexpr int kDragExpandDelay = 500;
  /// Whether the point lies on the disclosure triangle of a folder that can open.
  bool isOverDisclosureTriangle(const QPoint& at) const;
  /// Where a navigation key goes while no folder row is selected (the flat view shows no
  /// folder of the tree): the window hands it to the item view, which moves in its grid.
  void setKeysWithoutFolder(std::function<void(QKeyEvent*)> handOver) { keysWithoutFolder_ = std::move(handOver); }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  /// The selected row over the display mode's gradient: the active one while the window
  /// is active and the tree has the keyboard, else the inactive one.
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  /// A navigation key moves from the shown folder's row; with no row selected it moves
  /// nowhere in the tree.
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  ODFolderTreeDrop dropOperationAt(const QPoint& at, const std::vector<std::string>& files, Qt::KeyboardModifiers keys,
                                   Qt::DropActions allowed, std::string* folder) const;
  void selectionDidChange();
  void updateColumns(bool initial);
  void columnDidResize();
  void itemDidCollapse(const QModelIndex& index);
  /// Whether a row in sight shows progress; the animation runs only while one does.
  bool anyVisibleRowShowsProgress() const;
  void progressCellsDidChange();

  /// A drag resting on a triangle opens its folder; one passing over the rows opens none.
  void trackDragExpansion(const QPoint& at);

  ODItemDataSource::Ptr dataSource_;
  ODFolderTreeModel* model_;
  QTimer dragExpand_;
  QPersistentModelIndex dragExpandIndex_;
  bool selectingCurrent_ = false;
  // Between the model's announcement of a reset and its end.
  bool resetting_ = false;
  // The folders the user (or the way to the current folder) opened, by address: a
  // reset of the model closes them all, and the reload opens these again.
  std::unordered_map<const ODItem*, std::weak_ptr<ODItem>> expanded_;
  bool updatingColumns_ = false;
  std::vector<std::uint64_t> defaultsTokens_;
  QTimer spinner_;
  ODNotificationCenter::Token progressObserver_ = 0;
  std::function<void(QKeyEvent*)> keysWithoutFolder_;
};

}  // namespace od
