#include "Browser/Views/ODBrowserDropArea.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <set>

#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/Controllers/ODBrowserDropAreaSelection.h"
#include "Browser/FileOperations/ODBrowserAction.h"
#include "Browser/FileOperations/ODBrowserFileOperationAction.h"
#include "Browser/FileSystemModel/BaseModel/ODDropFolderItem.h"
#include "Browser/Views/ODBrowserDisplayModeProvider.h"
#include "Browser/Views/ODBrowserViewFileCommands.h"
#include "Browser/Views/ODIconView.h"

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

/// The drop only collects: a link where the source offers one, else a copy (the source
/// never takes that as leave to delete).
Qt::DropAction collectAction(const QDropEvent& event) {
  return event.possibleActions() & Qt::LinkAction ? Qt::LinkAction : Qt::CopyAction;
}

}  // namespace

ODBrowserDropArea::ODBrowserDropArea(QWidget* window)
    : QObject(window), source_(ODItemDataSource::make()), window_(window) {
  folder_ = ODDropFolderItem::make(source_->rootItem());
  source_->setCurrentItem(folder_);
  view_ = new ODIconView("ODDropView", &ODBrowserDisplayModeProvider::dropAreaColor);
  view_->setAccessibleName(dropText("Drop Area"));
  view_->setDataSource(source_);
  // The view is the one the drop area's list reloads (the window owns it).
  source_->setCurrentView(std::shared_ptr<ODItemDataSourceView>(view_, [](ODItemDataSourceView*) {}));
  // Drops add items; the view's own drop rules would copy files into a folder.
  view_->setAcceptDrops(true);
  view_->installEventFilter(this);
  view_->viewport()->installEventFilter(this);
}

ODBrowserDropArea::~ODBrowserDropArea() {
  if (view_) view_->removeEventFilter(this);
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
      if (localPathsOf(drag->mimeData()).empty() || drag->source() == view_ || drag->source() == view_->viewport()) {
        drag->ignore();
      } else {
        drag->setDropAction(collectAction(*drag));
        drag->accept();
      }
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const std::vector<std::string> dropped = localPathsOf(drop->mimeData());
      if (dropped.empty()) return true;
      drop->setDropAction(collectAction(*drop));
      drop->accept();
      insertPaths(dropped);
      return true;
    }
    default:
      return QObject::eventFilter(watched, event);
  }
}

}  // namespace od
