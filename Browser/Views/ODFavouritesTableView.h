// The side bar's table of favourite folders over the container's links list: a click
// shows the folder, folders dropped between rows are inserted there, a row dragged out
// leaves the list at once (dropped back it is inserted again), and the Remove command
// of its context menu takes the selected row away. A row dropped outside the table
// fades out where the pointer let it go. The list is shared by every window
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
  /// Whether the global point lies on the table.
  bool isMouseInView(const QPoint& global) const;
  /// The picture of a dropped-away item fading out over a short time, centred on the
  /// global point; the window deletes itself when the fade ends.
  static QWidget* showDisappearingItem(const QPoint& global, const QPixmap& picture);
  /// How long the fade lasts.
  static constexpr int kDisappearingMilliseconds = 300;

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
