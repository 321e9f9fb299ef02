/*
 * Keeps each picture's full path in its cell's Qt::UserRole data; listing, duplicate checks and
 * drag-out read it from there, while the text shows just the file name. Incoming drags are
 * filtered to existing local files, taken as a copy or a link, and handed to the dropped callback
 * with a row. The drop itself adds no cell: cells are appended by insertNewOnly, and the delete
 * keys call removeSelected instead of touching the cells.
 */
#include "CollageMaker/PicturePackage/Window/ODPicturePackageImageListView.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

#include <filesystem>
#include <set>
#include <system_error>

#include "Backend/Utils/StringLists/Localization.h"

namespace od {

std::vector<std::string> picturePackageDroppedFiles(const QMimeData* mime) {
  std::vector<std::string> paths;
  if (!mime || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls()) {
    if (!url.isLocalFile()) continue;
    const std::string path = url.toLocalFile().toStdString();
    std::error_code ec;
    // The error_code form answers false instead of throwing for a path that cannot be examined, so
    // one bad file is skipped and the others are kept.
    if (std::filesystem::is_regular_file(path, ec)) paths.push_back(path);
  }
  return paths;
}

ODPicturePackageImageListView::ODPicturePackageImageListView(QWidget* parent) : QListWidget(parent) {
  setViewMode(QListView::IconMode);
  // The icon is 88 x 72 in a cell of 100 x 100, which leaves room under it for the file name.
  setIconSize({kCell - 12, kCell - 28});
  setGridSize({kCell, kCell});
  setResizeMode(QListView::Adjust);
  setMovement(QListView::Static);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setDragEnabled(true);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setEditTriggers(QAbstractItemView::NoEditTriggers);  // names are never edited
  // Two columns of cells with 7-point insets.
  setFixedWidth(2 * kCell + 14 + 4);
  setAccessibleName(QString::fromStdString(getLocalizedString("Images")));
}

std::vector<std::string> ODPicturePackageImageListView::paths() const {
  std::vector<std::string> list;
  for (int i = 0; i < count(); ++i) list.push_back(item(i)->data(Qt::UserRole).toString().toStdString());
  return list;
}

std::vector<std::string> ODPicturePackageImageListView::selectedPaths() const {
  std::vector<std::string> list;
  for (int i = 0; i < count(); ++i)
    if (item(i)->isSelected()) list.push_back(item(i)->data(Qt::UserRole).toString().toStdString());
  return list;
}

// The set starts with the held paths and grows with the added ones, so repeats inside the argument
// are dropped too: with a held, the list b, a, b adds b once. Paths are compared as plain strings.
std::vector<std::string> ODPicturePackageImageListView::insertNewOnly(
    const std::vector<std::string>& paths, const std::function<QImage(const std::string&)>& preview) {
  const std::vector<std::string> held = this->paths();
  std::set<std::string> known(held.begin(), held.end());
  std::vector<std::string> added;
  for (const std::string& path : paths) {
    if (path.empty() || !known.insert(path).second) continue;
    // Built with the list as its parent, the item appends itself; no addItem is needed.
    auto* cell = new QListWidgetItem(QFileInfo(QString::fromStdString(path)).fileName(), this);
    cell->setData(Qt::UserRole, QString::fromStdString(path));
    if (preview) {
      const QImage image = preview(path);
      if (!image.isNull())
        cell->setIcon(QIcon(QPixmap::fromImage(image.scaled(iconSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation))));
    }
    added.push_back(path);
  }
  return added;
}

// The delete keys are used up even with no callback set. Escape is used up only while something is
// selected, otherwise it goes on to the base class.
void ODPicturePackageImageListView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
    if (removeSelected) removeSelected();
    return;
  }
  if (event->key() == Qt::Key_Escape && !selectedItems().isEmpty()) {
    clearSelection();
    return;
  }
  QListWidget::keyPressEvent(event);
}

// The caller takes ownership of the returned object.
QMimeData* ODPicturePackageImageListView::mimeData(const QList<QListWidgetItem*>& items) const {
  auto* mime = new QMimeData;
  QList<QUrl> urls;
  for (const QListWidgetItem* item : items) urls << QUrl::fromLocalFile(item->data(Qt::UserRole).toString());
  mime->setUrls(urls);
  return mime;
}

void ODPicturePackageImageListView::dragEnterEvent(QDragEnterEvent* event) {
  // A drag from the list itself is refused: the list is not reordered by drags.
  if (event->source() == this || picturePackageDroppedFiles(event->mimeData()).empty()) {
    event->ignore();
    return;
  }
  acceptDroppedPicturesAsCopy(event);
}

// Qt sends moves only after the enter was accepted, so the files are not examined again at each
// step.
void ODPicturePackageImageListView::dragMoveEvent(QDragMoveEvent* event) {
  if (event->source() == this) return event->ignore();
  acceptDroppedPicturesAsCopy(event);
}

void ODPicturePackageImageListView::dropEvent(QDropEvent* event) {
  const std::vector<std::string> paths = picturePackageDroppedFiles(event->mimeData());
  if (paths.empty() || event->source() == this) return event->ignore();
  const QListWidgetItem* under = itemAt(event->position().toPoint());
  // A drop on a cell gives that cell's row; a drop on free space gives count(), the place after
  // the last cell.
  const int index = under ? row(under) : count();
  if (acceptDroppedPicturesAsCopy(event) && dropped) dropped(paths, index);
}

}  // namespace od
