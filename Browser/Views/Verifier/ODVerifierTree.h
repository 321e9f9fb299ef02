// The browser's "Image Verification" tab: the tree of the folders the image verifier
// watches, each row with its status marks. Folders are added by dropping them on the
// tree (or with "Add…"), reordered by dragging them within it, and removed with the
// delete keys, "Remove", or by dragging them out of the tree and holding them outside
// for more than a second. The status marks open a popup with the folder's counts. Every
// change of the list updates the rows, the locations monitor and the stored list together.
#pragma once

#include <QAbstractItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QWidget>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Browser/ImageVerifier/ODVerifierFolders.h"

class QLabel;
class QPushButton;

namespace od {

/// The drag type of the tree's own folders (its data is empty; the folders are kept here).
inline constexpr const char* kODVerifierLinksPboardType = "application/x-od-verifier-links";

class ODVerifierTreeDataSource : public QAbstractItemModel {
  Q_OBJECT

 public:
  /// The one data source of the process, over the verifier's store.
  static ODVerifierTreeDataSource* sharedDataSource();
  /// A data source over a store and listener of its own (the stored folders are read
  /// from the store and written back to it); monitorChanges: the locations monitor is told.
  ODVerifierTreeDataSource(ODImageVerifierDBManager* store, ODFileSystemListener* listener, bool monitorChanges,
                           QObject* parent = nullptr);
  ~ODVerifierTreeDataSource() override;

  const std::shared_ptr<ODVerifierRootFolder>& rootItem() const { return root_; }
  void refreshFolderTree();
  bool isTopLevelFolder(const ODFileSystemFolder* folder) const;
  /// Inserts the folders among the paths at the index (-1: the end); how many.
  std::size_t insertItems(const std::vector<std::string>& paths, long index);
  /// Removes the top-level folders among the items; whether any went.
  bool removeItems(const ODFileSystemFolder::Folders& items);
  void moveItems(const ODFileSystemFolder::Folders& items, long index);
  void saveUpdatedFoldersList();
  void noteRootFolderDidChange();
  /// The top-level folders' paths in row order.
  std::vector<std::string> topLevelPaths() const;

  std::shared_ptr<ODFileSystemFolder> folderForIndex(const QModelIndex& index) const;
  QModelIndex indexForFolder(const ODFileSystemFolder* folder) const;

  // The model.
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& = {}) const override { return 1; }
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Drags and drops.
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
  Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;
  bool dragIsLocalReorder(const QMimeData* data) const;
  /// The end of a drag that began in the tree: the dragged folders go when it was a removal.
  void dragEnded(bool removal);

 private:
  bool onlyVisible() const;
  void scheduleReset();
  ODImageVerifierDBManager* store_;
  ODFileSystemListener* listener_;
  bool monitorChanges_;
  std::shared_ptr<ODVerifierRootFolder> root_;
  mutable ODFileSystemFolder::Folders draggedItems_;
  mutable bool answering_ = false;
  bool changing_ = false;
  bool resetPending_ = false;
  std::vector<ODNotificationCenter::Token> tokens_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

/// The frameless popup with a folder's six counts; one at a time.
class ODVerifyInfoPopup : public QWidget {
  Q_OBJECT

 public:
  /// Hides the current popup and makes a new one, the current one.
  static ODVerifyInfoPopup* verifyInfoPopup();
  static ODVerifyInfoPopup* currentPopup();
  ~ODVerifyInfoPopup() override;
  void setStatInfo(const std::optional<ODFolderStats>& stats);
  /// Shows it beside the row's rectangle (global coordinates).
  void showNearRect(const QRect& row, bool atLeft);
  bool arrowAtLeft() const { return anchorX_ < 0.5; }
  const ODFileSystemFolder* folder() const { return folder_; }
  void setFolder(const ODFileSystemFolder* folder) { folder_ = folder; }
  static void hide();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  ODVerifyInfoPopup();
  bool wasActive_ = false;
  QLabel* lines_[6] = {};
  double anchorX_ = 0;
  const ODFileSystemFolder* folder_ = nullptr;
};

/// The tree view: the delete keys, the status marks' clicks and drags out of the tree.
class ODVerifierFolderTreeView : public QTreeView {
  Q_OBJECT

 public:
  explicit ODVerifierFolderTreeView(ODVerifierTreeDataSource* source, QWidget* parent = nullptr);
  void removeAction();
  /// The status marks' area of a row (view coordinates).
  QRect statusRect(const QModelIndex& index) const;
  void showInfoPopup(const QModelIndex& index);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void startDrag(Qt::DropActions actions) override;

 private:
  ODVerifierTreeDataSource* source_;
  std::vector<std::string> expanded_;
};

/// The row: the folder's name and, at the right, its status marks.
class ODVerifyTableCellView : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  /// The width of the marks of the statistics.
  static int statusWidth(const QFontMetrics& metrics, const std::optional<ODFolderStats>& stats);
};

/// The tab: the tree with "Add…" and "Remove" below it.
class ODVerifierTreePane : public QWidget {
  Q_OBJECT

 public:
  explicit ODVerifierTreePane(ODVerifierTreeDataSource* source = nullptr, QWidget* parent = nullptr);
  ODVerifierFolderTreeView* tree() const { return tree_; }

 private:
  ODVerifierTreeDataSource* source_;
  ODVerifierFolderTreeView* tree_;
  QPushButton* remove_;
};

}  // namespace od
