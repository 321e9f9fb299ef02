// The side bar's table of favourite folders over the container's links list: a click
// shows the folder, folders dropped between rows are inserted there, a row dragged out
// leaves the list at once (dropped back it is inserted again), and the Remove command
// of its context menu takes the selected row away. The list is shared by every window
// through the stored preference; each table reloads when it changes.
#pragma once

#include <QListWidget>

#include <functional>
#include <string>
#include <vector>

#include "Browser/Controllers/ODBrowserCommands.h"

namespace od {

class ODFavouritesTableView : public QListWidget {
  Q_OBJECT

 public:
  /// The drag type of rows: the paths as lines.
  static constexpr const char* kLinksPboardType = "application/x-od-links";

  ODFavouritesTableView(ODBrowserLinks& links, std::function<void(const std::string&)> showFolder,
                        QWidget* parent = nullptr);
  /// Rows from the list as it stands.
  void reloadData();
  /// The selected row's favourite leaves the list.
  void removeSelectedFavorite();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void startDrag(Qt::DropActions actions) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  /// The row a drop at the point goes before, or -1 when the point is on a row.
  int dropRow(const QPoint& point) const;
  static std::vector<std::string> pathsOf(const QMimeData* data);

  ODBrowserLinks& links_;
  std::function<void(const std::string&)> showFolder_;
  bool reloading_ = false;
};

}  // namespace od
