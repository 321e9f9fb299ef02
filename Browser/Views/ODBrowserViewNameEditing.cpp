// Name editing of the browser's item views: the one field editor over the edited item's
// title, and committing its text as the file's new name.
#include <QScrollBar>

#include <cmath>
#include <filesystem>

#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Backend/Utils/HostServices.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/FileOperations/ODBrowserItemActions.h"
#include "Browser/FileSystemModel/BaseModel/ODFolderItem.h"
#include "Browser/FileSystemModel/FileOperationTexts.h"
#include "Browser/Views/ODBrowserView.h"
#include "Browser/Views/ODTitleEditorView.h"

namespace od {

namespace {

// The sidecar of a file: the same path with the extension "xmp".
std::string xmpSidecarPath(const std::string& path) { return deletingPathExtension(path) + ".xmp"; }

bool performRename(const std::string& from, const std::string& to) {
  return ODBrowserActionsController::sharedController()->performAction(
      ODBrowserRenameItemAction::actionWithOldLocation(from, to));
}

// Whether another entry already bears the path (a change of case only is the same entry).
bool pathTakenByAnother(const std::string& from, const std::string& to) {
  std::error_code ec;
  if (from == to || !std::filesystem::exists(std::filesystem::symlink_status(to, ec))) return false;
  return !std::filesystem::equivalent(from, to, ec);
}

}  // namespace

ODTitleEditorView* ODBrowserView::currentEditor() {
  if (!editor_) {
    editor_ = new ODTitleEditorView(viewport());
    editor_->hide();
    editor_->setCommandHandler([this](ODTitleEditorCommand c) { return editorCommand(int(c)); });
    editor_->setDidEndEditingHandler([this] { stopNameEditing(); });
  }
  return editor_;
}

QRectF ODBrowserView::editTitleRectForItemWithIndex(std::int64_t index) {
  const QRectF frame = rectForItemWithIndex(index);
  cell_.setPreviewImage(previewImageAtIndex(index));
  const QRectF title = ODBrowserCellGeometry::titleRect(frame, cell_.titleSizeForFrameWidth(frame.width()));
  cell_.setPreviewImage(nullptr);
  return title.translated(0, 1);
}

double ODBrowserView::documentHeight() const {
  return double(verticalScrollBar()->maximum() + viewport()->height());
}

QRectF ODBrowserView::editorFrameForTitleRect(const QRectF& title) const {
  const QPointF scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
  return title.adjusted(-2, -2, 2, 2).translated(-scroll);
}

bool ODBrowserView::startNameEditingForItem(const ODItem::Ptr& item) {
  return startNameEditingForItemAtIndex(item ? indexOfItem(item) : kODBrowserNotFound);
}

bool ODBrowserView::startNameEditingForItemAtIndex(std::int64_t index) {
  if (index == kODBrowserNotFound || editingItemIndex_ != kODBrowserNotFound) return false;
  const ODItem::Ptr item = itemAtIndex(index);
  if (!item || !item->canBeRenamed()) return false;
  editingItemIndex_ = index;
  if (continueNameEditingForItem(item)) return true;
  cancelNameEditing();
  return false;
}

bool ODBrowserView::continueNameEditingForItem(const ODItem::Ptr& item) {
  ODTitleEditorView* editor = currentEditor();
  const QString name = QString::fromStdString(item->fileName());
  editor->setEditText(name, editTitleFont(), Qt::black);
  // The name without its extension is selected, so typing keeps the file's type.
  const QString extension = QString::fromStdString(pathExtension(item->fileName()));
  editor->setSelectedRange(0, extension.isEmpty() ? int(name.size()) : int(name.size() - extension.size() - 1));
  const QRectF title = editTitleRectForItemWithIndex(editingItemIndex_);
  editor->setTextAlignment(editTitleAlignment());
  editor->setMinSize(QSizeF(0, title.height() - 1));
  editor->setMaxSize(QSizeF(title.width() - 4, documentHeight() - 4));
  editor->setFrame(editorFrameForTitleRect(title));
  editor->setTextContainerInset(QSizeF(2, 2));
  editor->sizeToFit();
  editor->show();
  editor->raise();
  editor->setFocus(Qt::OtherFocusReason);
  viewport()->update();
  // The window's focus widget: it takes the keys as soon as the window is active.
  return editor->isVisible() && window()->focusWidget() == editor;
}

void ODBrowserView::refitNameEditor() {
  if (editingItemIndex_ == kODBrowserNotFound || !editor_) return;
  const QRectF title = editTitleRectForItemWithIndex(editingItemIndex_);
  editor_->setMaxSize(QSizeF(title.width() - 4, documentHeight() - 4));
  editor_->setFrame(editorFrameForTitleRect(title));
  editor_->sizeToFit();
}

bool ODBrowserView::editorCommand(int command) {
  switch (ODTitleEditorCommand(command)) {
    case ODTitleEditorCommand::cancelOperation:
      cancelNameEditing();
      return true;
    case ODTitleEditorCommand::insertNewline:
      stopNameEditing();
      return true;
    case ODTitleEditorCommand::insertTab: {
      stopNameEditing();
      // The next item is selected, not edited.
      const std::int64_t first = firstSelectedItem();
      // Through selectItem, which every view announces (an icon view's click routine leaves
      // that to its caller).
      if (first != kODBrowserNotFound)
        if (const auto next = itemAtIndex(first + 1)) selectItem(next, false);
      return true;
    }
  }
  return false;
}

void ODBrowserView::stopNameEditing() {
  if (editingItemIndex_ == kODBrowserNotFound) return;
  const std::int64_t index = editingItemIndex_;
  // The edit is over before anything else happens: a rename that reloads the view or a
  // focus change below must not commit a second time.
  editingItemIndex_ = kODBrowserNotFound;
  QString text = editor_->editText();
  // A slash separates folders on disk; in a name it stands for the colon it shows as.
  text.replace('/', ':');
  const std::string name = text.toStdString();
  // "." and ".." would address the folder itself or its parent: no such rename is made.
  const bool usable = !name.empty() && name != "." && name != "..";
  if (const ODItem::Ptr item = usable ? itemAtIndex(index) : nullptr) {
    if (ODUserDefaults::integerForKey("ODBrowserEditFilenameSelectionBehaviour", 0) == 1) {
      if (const ODItem::Ptr next = itemAtIndex(index + 1)) {
        item->setSelected(false);
        next->setSelected(true);
      }
    }
    const std::string oldPath = item->url();
    const std::string newPath = appendPathComponent(parentPath(oldPath), name);
    // The sidecar goes first and keeps its base name equal to the file's. A new name
    // another file already has renames neither, so the two never part.
    const std::string sidecar = xmpSidecarPath(oldPath);
    std::error_code ec;
    if (pathTakenByAnother(oldPath, newPath)) {
      // Said once the edit has ended (an alert now would take the focus the edit is
      // leaving through): the name stays the old one, and the user knows why.
      performOnMainThread([name] {
        HostAlert alert;
        alert.message = localizedFormat("The name \u201C%@\u201D is already taken. Please choose a different name.",
                                        {name});
        alert.buttons = {localized("OK")};
        hostServices().alert(alert);
      });
    } else {
      if (sidecar != oldPath && std::filesystem::is_regular_file(sidecar, ec))
        performRename(sidecar, xmpSidecarPath(newPath));
      performRename(oldPath, newPath);
    }
  }
  setFocus(Qt::OtherFocusReason);
  editor_->hide();
  viewport()->update();
}

void ODBrowserView::cancelNameEditing() {
  if (editingItemIndex_ == kODBrowserNotFound) return;
  editingItemIndex_ = kODBrowserNotFound;
  if (editor_) {
    editor_->clearFocus();
    editor_->hide();
  }
  viewport()->update();
}

std::optional<std::string> ODBrowserView::makeNewFolder() {
  stopNameEditing();
  const ODItem::Ptr root = rootItem();
  const std::optional<std::string> made = fileCommands_.makeNewFolder();
  if (!root || !made) return std::nullopt;
  const std::string path = *made;
  const std::string key = appendPathComponent(root->url(), std::filesystem::path(path).filename().string());
  const ODItemDataSource::Ptr source = dataSource();
  ODItem::Ptr item = source ? source->browserViewObjectForKey(key) : nullptr;
  if (!item) {
    // The folder's own reload has not seen the new entry yet: read the folder again now.
    if (auto shown = std::dynamic_pointer_cast<ODFolderItem>(root)) shown->refresh();
    if (source) source->refreshItems();
    reloadData();
    item = source ? source->browserViewObjectForKey(key) : nullptr;
  }
  if (item) {
    denyAutoScroll();
    selectItem(item, false);
    startNameEditingForItem(item);
    allowAutoScroll();
  }
  return path;
}

}  // namespace od
