#include "Browser/Views/ODBrowserDropArea.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QApplication>
#include <QCursor>
#include <QUrl>

#include <algorithm>
#include <set>
#include <sys/stat.h>

#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/Controllers/ODBrowserDropAreaSelection.h"
#include "Browser/FileOperations/ODBrowserAction.h"
#include "Browser/FileOperations/ODBrowserFileOperationAction.h"
#include "Browser/FileSystemModel/BaseModel/ODDropFolderItem.h"
#include "Browser/Views/ODBrowserDisplayModeProvider.h"
#include "Browser/Views/ODBrowserViewFileCommands.h"
#include "Browser/Views/ODBrowserViewDragDrop.h"
#include "Browser/Views/ODDropView.h"
#include "Browser/Views/ODDropViewRules.h"

namespace od {

namespace {

QString dropText(const char* english) { return QString::fromStdString(getLocalizedString(english)); }

/// The local files a drag or a drop carries.
std::vector<std::string> localPathsOf(const QMimeData* mime) {
  std::vector<std::string> paths;
  if (!mime || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile() && !url.toLocalFile().isEmpty()) paths.push_back(url.toLocalFile().toStdString());
  return paths;
}

/// Existing files that are no folders (a FIFO or a device is looked at, never opened).
std::vector<std::string> existingFiles(std::vector<std::string> paths) {
  std::erase_if(paths, [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode);
  });
  return paths;
}

}  // namespace

ODBrowserDropArea::ODBrowserDropArea(QWidget* window)
    : QObject(window), source_(ODItemDataSource::make()), window_(window) {
  folder_ = ODDropFolderItem::make(source_->rootItem());
  source_->setCurrentItem(folder_);
  // The strip shows the entries in the order the user gave them, the order its numbers
  // count.
  source_->setSortMode(kODSortByPhotoApplicationOrder);
  view_ = new ODDropView;
  view_->setAccessibleName(dropText("Drop Area"));
  view_->setDataSource(source_);
  // The view is the one the drop area's list reloads (the window owns it).
  source_->setCurrentView(std::shared_ptr<ODItemDataSourceView>(view_, [](ODItemDataSourceView*) {}));
  // Drops add items; the view's own drop rules would copy files into a folder.
  view_->setAcceptDrops(true);
  view_->setRemoveSelection([this] { removeSelectedItems(); });
  // Other programs are offered copies and links only: a file manager takes a move as
  // leave to move (or trash) the user's file. Inside the strip a drag still moves entries.
  view_->dragDrop().setSourceActionsLimit(Qt::CopyAction | Qt::LinkAction);
  view_->dragDrop().setDragFinished([this](Qt::DropAction action) {
    const bool outside = action == Qt::IgnoreAction && !QApplication::widgetAt(QCursor::pos());
    if (ODDropViewRules::removesDraggedEntries(kODDragOperationNone, outside)) removeSelectedItems();
  });
  view_->installEventFilter(this);
  view_->viewport()->installEventFilter(this);
}

ODBrowserDropArea::~ODBrowserDropArea() {
  if (view_) view_->removeEventFilter(this);
}

std::int64_t ODBrowserDropArea::indexOfPath(const std::string& path) const {
  const ODItem::Ptr entry = folder_->entryWithPath(path);
  const std::size_t index = entry ? folder_->indexOfItem(entry) : ODDropFolderItem::kNotFound;
  return index == ODDropFolderItem::kNotFound ? kODBrowserNotFound : std::int64_t(index);
}

std::vector<std::string> ODBrowserDropArea::paths() const {
  std::vector<std::string> list;
  if (const ODItemDataSource::Items items = source_->sortedItems())
    for (const ODItem::Ptr& item : *items)
      if (item) list.push_back(item->url());
  return list;
}

void ODBrowserDropArea::setPaths(const std::vector<std::string>& paths) {
  const std::vector<ODItem::Ptr> old = folder_->allItems();
  if (!old.empty()) folder_->removeItems(old);
  folder_->insertItemsWithPathes(paths, 0);
  if (changed_) changed_();
}

void ODBrowserDropArea::insertPaths(const std::vector<std::string>& added) {
  // At the front, in their order; items already collected move there instead of
  // appearing twice.
  std::vector<std::string> list;
  std::set<std::string> seen;
  for (const std::string& path : added)
    if (seen.insert(path).second) list.push_back(path);
  folder_->insertItemsWithPathes(list, 0);
  if (changed_) changed_();
  if (!added.empty())
    if (const ODItem::Ptr first = source_->browserViewObjectForKey(added.front())) view_->selectItemAlone(first);
}

bool ODBrowserDropArea::insertPathsAt(const std::vector<std::string>& added, std::size_t index) {
  if (added.empty() || !folder_->insertItemsWithPathes(added, index)) return false;
  if (changed_) changed_();
  view_->scrollToItemAtIndex(std::int64_t(std::min(index, folder_->count() - 1)));
  return true;
}

void ODBrowserDropArea::removeSelectedItems() {
  const std::vector<ODItem::Ptr> selected = view_->selectedItems();
  if (selected.empty()) return;
  folder_->removeItems(selected);
  if (changed_) changed_();
}

std::vector<std::string> ODBrowserDropArea::copyList() const {
  std::vector<std::string> list;
  if (const ODItemDataSource::Items items = source_->sortedItems())
    for (const ODItem::Ptr& item : *items)
      if (item && !item->isLogical() && !item->isICA()) list.push_back(item->url());
  return list;
}

void ODBrowserDropArea::toFolderInPanel(ODBrowserFileOperationAction::Ptr (*make)(const std::vector<std::string>&,
                                                                      const std::string&, bool)) {
  // The list is taken before the panel shows; the action is undoable.
  const std::vector<std::string> list = copyList();
  if (const auto folder = chooseFolderInPanel({}, {}, window_))
    ODBrowserActionsController::sharedController()->performAction(make(list, *folder, false));
}

void ODBrowserDropArea::moveTo() { toFolderInPanel(&ODBrowserFileOperationAction::actionMoveFiles); }
void ODBrowserDropArea::copyTo() { toFolderInPanel(&ODBrowserFileOperationAction::actionCopyFiles); }
void ODBrowserDropArea::copyWithIndexTo() { toFolderInPanel(&ODBrowserFileOperationAction::actionCopyFilesWithIndex); }

std::optional<std::string> chooseSavedSelectionToWrite(QWidget* parent) {
  QFileDialog panel(parent, dropText("Save Selection"));
  panel.setAcceptMode(QFileDialog::AcceptSave);
  panel.setOption(QFileDialog::DontUseNativeDialog, true);
  panel.setNameFilter(dropText("Text files") + " (*.txt)");
  panel.setDefaultSuffix(QStringLiteral("txt"));
  panel.selectFile(dropText("selection") + ".txt");
  if (!browserViewFileCommandServices().runFolderPanel(panel) || panel.selectedFiles().isEmpty()) return std::nullopt;
  return panel.selectedFiles().front().toStdString();
}

std::optional<std::string> chooseSavedSelectionToRead(QWidget* parent) {
  QFileDialog panel(parent, dropText("Select a Saved Selection"));
  panel.setAcceptMode(QFileDialog::AcceptOpen);
  panel.setFileMode(QFileDialog::ExistingFile);
  panel.setOption(QFileDialog::DontUseNativeDialog, true);
  panel.setNameFilter(dropText("Text files") + " (*.txt)");
  if (!browserViewFileCommandServices().runFolderPanel(panel) || panel.selectedFiles().isEmpty()) return std::nullopt;
  return panel.selectedFiles().front().toStdString();
}

void ODBrowserDropArea::saveSelection() {
  const std::vector<std::string> list = paths();
  if (list.empty()) return;
  const std::optional<std::string> path = chooseSavedSelectionToWrite(window_);
  if (!path) return;
  // Written through a temporary file that replaces the old one only when complete.
  if (!writeSavedSelectionFile(*path, dropAreaSelectionText(list)))
    QMessageBox::warning(window_, QString(),
                         dropText("The selection could not be saved to \u201C%1\u201D.").arg(QString::fromStdString(*path)));
}

void ODBrowserDropArea::openSelection() {
  const std::optional<std::string> path = chooseSavedSelectionToRead(window_);
  if (!path) return;
  // A file that is no saved selection is passed over without a word.
  const std::optional<ODSavedSelection> selection = readSavedSelectionFile(*path);
  if (!selection) return;
  if (!selection->found.empty()) insertPaths(selection->found);
  const std::string message = restoredSelectionMessage(selection->found.size(), selection->stored);
  if (!message.empty()) {
    QMessageBox box(QMessageBox::Warning, QString(), QString::fromStdString(message), QMessageBox::NoButton, window_);
    box.addButton(dropText("OK"), QMessageBox::AcceptRole);
    box.exec();
  }
}

bool ODBrowserDropArea::eventFilter(QObject* watched, QEvent* event) {
  if (watched != view_ && watched != view_->viewport()) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDropEvent*>(event);
      if (event->type() == QEvent::DragEnter) {
        // A drag from the strip reorders what it carries; one from elsewhere brings only
        // files that exist and are no folders.
        dragLocal_ = drag->source() == view_ || drag->source() == view_->viewport();
        dragContent_ = localPathsOf(drag->mimeData());
        if (!dragLocal_) dragContent_ = existingFiles(std::move(dragContent_));
      }
      // The strip's own drags offer no move to other programs; inside it they move.
      const std::uint32_t mask =
          dragLocal_ ? kODDragOperationMove | kODDragOperationCopy : ODBrowserViewDragDrop::operationsOfActions(drag->possibleActions());
      const std::uint32_t operation = ODDropViewRules::dragOperation(mask, !dragContent_.empty(), dragLocal_);
      if (operation == kODDragOperationNone) {
        view_->setDropIndex(kODBrowserNotFound);
        drag->ignore();
      } else {
        view_->setDropIndex(view_->gapForViewportPoint(drag->position().toPoint()));
        // The source is told of a copy either way: it never takes a drop here as leave
        // to delete its files.
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
      }
      return true;
    }
    case QEvent::DragLeave:
      view_->setDropIndex(kODBrowserNotFound);
      return true;
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const std::int64_t index = view_->dropIndex();
      view_->setDropIndex(kODBrowserNotFound);
      const std::vector<std::string> content = std::move(dragContent_);
      dragContent_.clear();
      if (content.empty() || index == kODBrowserNotFound ||
          !insertPathsAt(content, std::size_t(index))) {
        drop->ignore();
        return true;
      }
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      return true;
    }
    default:
      return QObject::eventFilter(watched, event);
  }
}

}  // namespace od
