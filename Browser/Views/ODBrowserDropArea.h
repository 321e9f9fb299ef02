// The drop area under the item views: an icon view over a drop folder of its own that
// collects items dropped on it (files stay where they are; files trashed or deleted leave
// it), and the commands of its
// context menu: moving, copying and copying with an index all its items to a folder the
// user picks (undoable), saving its items to a text file and putting them back from one,
// and taking the selected items out of it.
#pragma once

#include <QObject>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Browser/FileSystemModel/DataSource/ODItemDataSource.h"

class QMenu;
class QWidget;

namespace od {

class ODDropView;
class ODDropFolderItem;
class ODBrowserViewDelegate;
class ODBrowserFileOperationAction;

/// The save panel of a saved selection ("txt", proposed "selection.txt"): the chosen
/// path, or none when cancelled.
std::optional<std::string> chooseSavedSelectionToWrite(QWidget* parent);
/// The open panel "Select a Saved Selection" of one "txt" file: the chosen path, or none.
std::optional<std::string> chooseSavedSelectionToRead(QWidget* parent);

class ODBrowserDropArea : public QObject {
  Q_OBJECT

 public:
  /// The view (owned by its Qt parent once placed) over a data source of its own.
  explicit ODBrowserDropArea(QWidget* window);
  ~ODBrowserDropArea() override;

  ODDropView* view() const { return view_; }
  const ODItemDataSource::Ptr& dataSource() const { return source_; }
  /// The 0-based position of the path's entry; kODBrowserNotFound when it has none.
  std::int64_t indexOfPath(const std::string& path) const;
  /// The items' paths in the view's order.
  std::vector<std::string> paths() const;
  /// The paths come first, in their order; items already there move instead of
  /// appearing twice. Paths that cannot be reached are left out.
  void insertPaths(const std::vector<std::string>& paths);
  /// The paths replace the contents.
  void setPaths(const std::vector<std::string>& paths);
  /// The paths go in at the index, in their order; entries already there move. True
  /// when the drop area changed.
  bool insertPathsAt(const std::vector<std::string>& paths, std::size_t index);
  /// Takes the selected items out of the drop area; nothing changes on disk.
  void removeSelectedItems();
  /// Told after every change of the contents.
  void setContentsDidChange(std::function<void()> handler) { changed_ = std::move(handler); }

  // The context menu's commands (the folder panels have no title of their own).
  void moveTo();
  void copyTo();
  void copyWithIndexTo();
  void saveSelection();
  void openSelection();

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  /// The items to the folder the user picks, through the action of that kind.
  void toFolderInPanel(std::shared_ptr<ODBrowserFileOperationAction> (*make)(const std::vector<std::string>&, const std::string&, bool));
  /// The items as a copy list: the paths of real files and folders only.
  std::vector<std::string> copyList() const;
  ODItemDataSource::Ptr source_;
  std::shared_ptr<ODDropFolderItem> folder_;
  ODDropView* view_ = nullptr;
  // The paths the drag over the strip would insert, and whether it began in the strip.
  std::vector<std::string> dragContent_;
  bool dragLocal_ = false;
  QWidget* window_ = nullptr;
  std::function<void()> changed_;
};

}  // namespace od
