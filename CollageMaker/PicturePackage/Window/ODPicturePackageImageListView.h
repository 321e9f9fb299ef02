// The list of gathered pictures that the picture package and the collage windows share:
// icon cells with the file names, several selected at once, dragged out as file URLs;
// the delete keys remove the selected pictures, Escape clears the selection, files
// dropped between the cells are handed on with the row they landed at.
#pragma once

#include <QListWidget>

#include <functional>
#include <string>
#include <vector>

class QMimeData;

namespace od {

/// The files of a drag: local paths that exist and are not folders.
std::vector<std::string> picturePackageDroppedFiles(const QMimeData* mime);

/// Accepts a drag or drop of pictures as a copy (else a link): the windows only refer to
/// the files, and a source told they were moved may delete them. False, the event
/// ignored, when the source offers neither.
template <class Event>
bool acceptDroppedPicturesAsCopy(Event* event) {
  const Qt::DropActions offered = event->possibleActions();
  const Qt::DropAction action = (offered & Qt::CopyAction) ? Qt::CopyAction
                                : (offered & Qt::LinkAction) ? Qt::LinkAction
                                                             : Qt::IgnoreAction;
  if (action == Qt::IgnoreAction) {
    event->ignore();
    return false;
  }
  event->setDropAction(action);
  event->accept();
  return true;
}

class ODPicturePackageImageListView : public QListWidget {
 public:
  /// The side of a cell, in points.
  static constexpr int kCell = 100;
  std::function<void()> removeSelected;
  std::function<void(const std::vector<std::string>&, int)> dropped;

  explicit ODPicturePackageImageListView(QWidget* parent);
  /// The paths of the cells, in order, and of the selected cells.
  std::vector<std::string> paths() const;
  std::vector<std::string> selectedPaths() const;
  /// Appends a cell for each path the list does not hold yet (its name, and its icon
  /// when the image is given); answers the paths it added.
  std::vector<std::string> insertNewOnly(const std::vector<std::string>& paths,
                                         const std::function<QImage(const std::string&)>& preview = {});

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

}  // namespace od
