/*
 * Shows the favourite folders as a one-column list and turns clicks, drags and the context menu
 * into calls on the links object. A row number doubles as an index into linksArray(), so each
 * change made here is followed by reloadData, which rebuilds all the rows. Dragging a row removes
 * its link first; a drop back onto the table adds it again through dropEvent, the same way folders
 * from outside come in.
 */
#include "Browser/Views/ODFavouritesTableView.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMenu>
#include <QLabel>
#include <QMimeData>
#include <QPropertyAnimation>
#include <QUrl>

#include "Backend/Utils/StringLists/Localization.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {

ODFavouritesTableView::ODFavouritesTableView(ODBrowserLinks& links, std::function<void(const std::string&)> showFolder,
                                             QWidget* parent)
    : QListWidget(parent), links_(links), showFolder_(std::move(showFolder)) {
  setObjectName(QStringLiteral("ODLinksTable"));
  setAccessibleName(QString::fromStdString(getLocalizedString("Favorites")));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  connect(this, &QListWidget::itemSelectionChanged, this, [this] {
    // Clearing and refilling the list can change the selection; without this check a reload could
    // open a folder by itself.
    if (reloading_) return;
    const int row = currentRow();
    const std::vector<std::string>& list = links_.linksArray();
    // A row can stay current after its selection is gone, so both are checked before the folder is
    // shown.
    if (row >= 0 && std::size_t(row) < list.size() && !selectedItems().isEmpty()) showFolder_(list[std::size_t(row)]);
  });
  reloadData();
}

void ODFavouritesTableView::reloadData() {
  reloading_ = true;
  clear();
  // Made on the first reload and shared by all later ones.
  static QFileIconProvider icons;
  // A stored folder that no longer exists still shows, by its stored path's name.
  for (const std::string& path : links_.linksArray()) {
    const QString p = QString::fromStdString(path);
    auto* row = new QListWidgetItem(QString::fromStdString(displayNameOfPath(path)), this);
    row->setToolTip(p);
    if (QFileInfo::exists(p)) row->setIcon(icons.icon(QFileInfo(p)));
    // The row's text is only a display name; the full path travels with the item here.
    row->setData(Qt::UserRole, p);
  }
  reloading_ = false;
}

void ODFavouritesTableView::removeSelectedFavorite() {
  const int row = currentRow();
  if (row < 0 || selectedItems().isEmpty()) return;
  links_.removeLinksAtIndexes({std::size_t(row)});
  reloadData();
}

// URLs take precedence over the table's own format, and those that are not local files are
// skipped. The own format is UTF-8 with one path per line, so "/a\n/b" gives two paths. Null data
// gives an empty list.
std::vector<std::string> ODFavouritesTableView::pathsOf(const QMimeData* data) {
  std::vector<std::string> paths;
  if (!data) return paths;
  if (data->hasUrls()) {
    for (const QUrl& url : data->urls())
      if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  } else if (data->hasFormat(kLinksPboardType)) {
    for (const QString& line : QString::fromUtf8(data->data(kLinksPboardType)).split('\n', Qt::SkipEmptyParts))
      paths.push_back(line.toStdString());
  }
  return paths;
}

// Answers the index to insert at, from 0 to count(), or -1 when the point is on a row rather than
// between two.
int ODFavouritesTableView::dropRow(const QPoint& point) const {
  const QModelIndex index = indexAt(point);
  if (!index.isValid()) return count();  // below the last row: between rows, at the end
  const QRect r = visualRect(index);
  // The outer quarters of a row are between rows; its middle is onto it.
  if (point.y() < r.top() + r.height() / 4) return index.row();
  // For a row with top 40 and height 20, QRect's bottom is 59: y below 45 inserts before the row,
  // y from 54 on after it, and 45 to 53 is onto it.
  if (point.y() >= r.bottom() - r.height() / 4) return index.row() + 1;
  return -1;
}

void ODFavouritesTableView::dragEnterEvent(QDragEnterEvent* event) {
  // Only the kind of data is judged here, since the position can still change; dragMoveEvent
  // decides place by place.
  if (event->mimeData()->hasUrls() || event->mimeData()->hasFormat(kLinksPboardType))
    event->acceptProposedAction();
  else
    event->ignore();
}

void ODFavouritesTableView::dragMoveEvent(QDragMoveEvent* event) {
  const QMimeData* data = event->mimeData();
  // A row dragged from the table carries no URLs, so its list stays empty and validateDrop has
  // only the position to go by.
  const std::vector<std::string> files = data->hasUrls() ? pathsOf(data) : std::vector<std::string>();
  const bool between = dropRow(event->position().toPoint()) >= 0;
  if (ODBrowserLinks::validateDrop(files, between) && (data->hasUrls() || data->hasFormat(kLinksPboardType))) {
    event->setDropAction(Qt::MoveAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void ODFavouritesTableView::dropEvent(QDropEvent* event) {
  const int row = dropRow(event->position().toPoint());
  const std::vector<std::string> paths = pathsOf(event->mimeData());
  // The sign is tested first: -1 cast to std::size_t would become a huge index.
  if (row < 0 || !links_.acceptDrop(paths, std::size_t(row))) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::MoveAction);
  event->accept();
  reloadData();
}

void ODFavouritesTableView::startDrag(Qt::DropActions) {
  const int row = currentRow();
  const std::vector<std::string>& list = links_.linksArray();
  if (row < 0 || std::size_t(row) >= list.size()) return;
  // Copied, because the removal below may change the array that list refers to.
  const std::string path = list[std::size_t(row)];
  auto* data = new QMimeData;
  data->setData(kLinksPboardType, QByteArray::fromStdString(path));
  // Dragging a row takes it out at once; dropped back it goes in again.
  const QListWidgetItem* shown = item(row);
  // The picture has to be taken before reloadData deletes the item. A row without an icon, such as
  // a vanished folder, gets the general folder icon.
  const QPixmap picture = (shown && !shown->icon().isNull() ? shown->icon() : QFileIconProvider().icon(QFileIconProvider::Folder))
                              .pixmap(32, 32);
  links_.removeLinks({path});
  reloadData();
  auto* drag = new QDrag(this);
  // The drag takes ownership of the data.
  drag->setMimeData(data);
  drag->setPixmap(picture);
  // Returns when the drag is over, so a drop back onto this table has already gone through
  // dropEvent and put the favourite in again.
  drag->exec(Qt::MoveAction);
  // Let go outside the table, the favourite goes away before the user's eyes.
  const QPoint released = QCursor::pos();
  if (!isMouseInView(released)) showDisappearingItem(released, picture);
}

bool ODFavouritesTableView::isMouseInView(const QPoint& global) const {
  // One column: any point of the viewport lies on it.
  return viewport()->rect().contains(viewport()->mapFromGlobal(global));
}

// Fades a copy of the picture out at the given screen point. The label has no parent and deletes
// itself on closing, so the returned pointer is good only until the fade ends.
QWidget* ODFavouritesTableView::showDisappearingItem(const QPoint& global, const QPixmap& picture) {
  auto* poof = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
  poof->setAttribute(Qt::WA_TranslucentBackground);
  poof->setAttribute(Qt::WA_ShowWithoutActivating);
  poof->setAttribute(Qt::WA_DeleteOnClose);
  poof->setPixmap(picture);
  poof->adjustSize();
  // Centres the label on the pointer: one of 32 x 32 released at (100, 100) is placed at (84, 84).
  poof->move(global - QPoint(poof->width() / 2, poof->height() / 2));
  poof->show();
  // The label is both target and parent, so the animation is deleted with it.
  auto* fade = new QPropertyAnimation(poof, "windowOpacity", poof);
  fade->setDuration(kDisappearingMilliseconds);
  fade->setStartValue(1.0);
  fade->setEndValue(0.0);
  QObject::connect(fade, &QPropertyAnimation::finished, poof, &QWidget::close);
  fade->start();
  return poof;
}

void ODFavouritesTableView::contextMenuEvent(QContextMenuEvent* event) {
  const QModelIndex index = indexAt(event->pos());
  // removeSelectedFavorite works on the current row, so the row under the pointer has to become
  // current first. If that changes the selection, the handler from the constructor shows the
  // folder as well.
  if (index.isValid()) setCurrentRow(index.row());
  QMenu menu(this);
  QAction* remove = menu.addAction(QString::fromStdString(getLocalizedString("Remove from Favorites")));
  remove->setData(QStringLiteral("removeSelectedFavorite:"));
  // What counts is the row under the pointer: over empty space the entry is not offered, even if a
  // row is still selected.
  validateWithReason(remove, index.isValid(),
                     QString::fromStdString(getLocalizedString("Right-click a favourite first: none is under the pointer")));
  connect(remove, &QAction::triggered, this, &ODFavouritesTableView::removeSelectedFavorite);
  menu.exec(event->globalPos());
}

}  // namespace od
