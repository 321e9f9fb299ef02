/*
 * Shows the folders watched by the image verifier as a tree with status marks, a details popup,
 * and adding, removing and reordering of the first level. The data source is a Qt model over a
 * tree of folder nodes: indexes carry plain node pointers, children are loaded when asked for, and
 * each edit goes to the root node, then to the store, then out as a notification. Two flags,
 * changing_ and answering_, keep the model from answering its own edits and loads with a reset.
 * The view remembers open folders by path across resets, and the pane's buttons act through the
 * view and the model.
 */
#include "Browser/Views/Verifier/ODVerifierTree.h"

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/ImageVerifier/ODLocationsMonitor.h"
#include "Browser/ImageVerifier/ODVerifyController.h"
#include "Browser/Views/ODBrowserViewFileCommands.h"
#include "Browser/Views/Verifier/ODVerifierTreeRules.h"
#include "Extensions/Foundation/ODUnavailableAction.h"
#include "Platform/Foundation/URLBookmarks.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

namespace {

QString verifierText(const char* english) { return QString::fromStdString(getLocalizedString(english)); }

// Remove takes a watched folder off the list: the folders under one go with it.
QString removeReason() { return verifierText("Select a folder of the list's first level first"); }

// The error code form does not throw: a missing or unreadable path simply counts as no folder.
bool isFolderPath(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

/// The marks' glyphs: the OK mark, the error mark and the warning mark.
const QString kOkMark = QStringLiteral("\u2714");
const QString kErrorMark = QStringLiteral("\u2716");
const QString kWarningMark = QStringLiteral("\u26A0");

// Puts the row's marks into words for accessibility. The ok flag also covers a folder without
// stats, so stats decides between the two texts. With texts "2" for damaged and "5" for warnings
// the English result is "2 damaged, 5 warnings".
QString statusSummary(const std::optional<ODFolderStats>& stats) {
  const ODVerifierStatusMarks marks = verifierStatusMarks(stats);
  if (marks.ok) return verifierText(stats ? "No problems" : "Not checked yet");
  QStringList parts;
  if (!marks.corruptedText.empty()) parts << QString::fromStdString(marks.corruptedText) + verifierText(" damaged");
  if (!marks.warningText.empty()) parts << QString::fromStdString(marks.warningText) + verifierText(" warnings");
  return parts.join(QStringLiteral(", "));
}

}  // namespace

// ---- The data source ---------------------------------------------------------------------

ODVerifierTreeDataSource* ODVerifierTreeDataSource::sharedDataSource() {
  // Made on first use and not deleted, so it lasts until the program ends. It is the instance that
  // also drives the locations monitor.
  static ODVerifierTreeDataSource* shared =
      new ODVerifierTreeDataSource(ODImageVerifierDBManager::sharedManager(), &ODFileSystemListener::sharedListener(), true);
  return shared;
}

ODVerifierTreeDataSource::ODVerifierTreeDataSource(ODImageVerifierDBManager* store, ODFileSystemListener* listener,
                                                   bool monitorChanges, QObject* parent)
    : QAbstractItemModel(parent), store_(store), listener_(listener), monitorChanges_(monitorChanges) {
  // The stored folders are loaded before the observers below are registered, so filling the tree
  // sets off no reset.
  root_ = ODVerifierRootFolder::make(store_, listener_);
  std::vector<std::string> stored;
  if (store_)
    for (const auto& bookmark : store_->imageVerifierFolderBookmarks())
      if (auto path = pathByResolvingBookmarkData(bookmark)) stored.push_back(*path);
  changing_ = true;
  root_->setFoldersByPath(stored);
  root_->reloadContentsIfNeeded();
  changing_ = false;
  ODNotificationCenter& center = ODNotificationCenter::defaultCenter();
  const std::weak_ptr<bool> alive = alive_;
  // Listens to this tree's root only. The notification carries plain pointers; they are matched
  // against the current first level to get shared ones, collected first because removeItems()
  // changes the very list being searched.
  tokens_.push_back(center.addObserver(
      kODFSRootFolderChangedNotification,
      [this, alive](const ODNotificationCenter::Notification& n) {
        if (!alive.lock()) return;
        const auto it = n.userInfo.find(kODFSRootFolderRemovedItemsKey);
        // The pointer form of any_cast gives null for a value of another type instead of throwing.
        const auto* gone = it == n.userInfo.end() ? nullptr : std::any_cast<std::vector<ODFileSystemFolder*>>(&it->second);
        if (!gone || !root_->folders()) return;
        ODFileSystemFolder::Folders items;
        for (const auto& node : *root_->folders())
          if (std::find(gone->begin(), gone->end(), node.get()) != gone->end()) items.push_back(node);
        removeItems(items);
      },
      root_.get()));
  // Listens to folders of any sender. It skips the model's own edits (changing_), the loading that
  // rowCount() and hasChildren() cause (answering_), and the root's own notification. Without the
  // second test, a view asking for rows could set off a reset, which makes it ask again.
  tokens_.push_back(center.addObserver(kODFSFolderChangedNotification, [this, alive](const ODNotificationCenter::Notification& n) {
    if (!alive.lock() || changing_ || answering_ || n.sender == root_.get()) return;
    // A folder's subfolders changed on disk: the rows are read again.
    scheduleReset();
  }));
  tokens_.push_back(center.addObserver(
      kODFSFolderStatInfoChangedNotification, [this, alive](const ODNotificationCenter::Notification& n) {
        if (!alive.lock()) return;
        const auto* node = static_cast<const ODFileSystemFolder*>(n.sender);
        // Invalid for a folder of another tree or one hidden by the current setting; then there is
        // no row to repaint.
        const QModelIndex index = indexForFolder(node);
        if (index.isValid()) emit dataChanged(index, index);
        if (ODVerifyInfoPopup* popup = ODVerifyInfoPopup::currentPopup(); popup && popup->folder() == node && node)
          popup->setStatInfo(node->statInfo());
      }));
}

ODVerifierTreeDataSource::~ODVerifierTreeDataSource() {
  *alive_ = false;
  for (const auto token : tokens_) ODNotificationCenter::defaultCenter().removeObserver(token);
}

// Read anew on each call. Row numbers throughout the model count only the folders this setting
// lets through.
bool ODVerifierTreeDataSource::onlyVisible() const {
  return !UserDefaults::standardUserDefaults().boolForKey("ODBrowserShowHiddenFilesAndFolders");
}

// Many changes within one turn of the event loop lead to a single reset. The delay also keeps the
// reset out of whatever call reported the change, which may be in the middle of reading the model.
// The timer is bound to this object, so it does not fire after the object is gone.
void ODVerifierTreeDataSource::scheduleReset() {
  if (resetPending_) return;
  resetPending_ = true;
  QTimer::singleShot(0, this, [this] {
    resetPending_ = false;
    beginResetModel();
    endResetModel();
  });
}

void ODVerifierTreeDataSource::refreshFolderTree() {
  root_->recursiveRefresh();
  scheduleReset();
}

bool ODVerifierTreeDataSource::isTopLevelFolder(const ODFileSystemFolder* folder) const {
  return folder && folder->parent() == root_.get();
}

// The order of the first level is the order that gets saved, which is how a reordering lasts.
std::vector<std::string> ODVerifierTreeDataSource::topLevelPaths() const {
  std::vector<std::string> paths;
  if (root_->folders())
    for (const auto& node : *root_->folders()) paths.push_back(node->url());
  return paths;
}

// Inserts the paths that are folders before the given first-level position and returns how many
// went in. A negative index appends and one past the end is cut back: with three folders, both -1
// and 9 give position 3.
std::size_t ODVerifierTreeDataSource::insertItems(const std::vector<std::string>& paths, long index) {
  const std::size_t count = root_->folders() ? root_->folders()->size() : 0;
  const std::size_t at = index < 0 ? count : std::min(count, std::size_t(index));
  std::size_t expected = 0;
  // Counted in advance because Qt must be told the row range before the rows exist.
  for (const std::string& path : paths) expected += isFolderPath(path);
  if (expected == 0) return 0;
  changing_ = true;
  // The last row is inclusive: two folders inserted at 1 take rows 1 to 2.
  beginInsertRows(QModelIndex(), int(at), int(at + expected) - 1);
  const std::size_t n = root_->insertItemsByPath(paths, at);
  endInsertRows();
  changing_ = false;
  // A folder that went between the test and the insert: the rows are read again.
  if (n != expected) scheduleReset();
  // Nothing went in, so nothing is scanned, saved or announced.
  if (n == 0) return 0;
  if (monitorChanges_) {
    std::vector<std::string> folders;
    for (const std::string& path : paths)
      if (isFolderPath(path)) folders.push_back(path);
    // The folders are scanned, then the checker starts on what was found.
    ODLocationsMonitor::locationsMonitor().restoreLocationsAndRefresh(
        folders, [](const ODChangeRecord&) { ODImageVerifierDriver::shared().arm(0); });
  }
  saveUpdatedFoldersList();
  noteRootFolderDidChange();
  return n;
}

// Removes only nodes of the first level that are in the list now; others, such as subfolders in a
// mixed selection, are ignored. Returns false when none is left to remove or the root refuses.
bool ODVerifierTreeDataSource::removeItems(const ODFileSystemFolder::Folders& items) {
  if (!root_->folders()) return false;
  std::vector<std::pair<std::size_t, std::shared_ptr<ODFileSystemFolder>>> rows;
  const auto& all = *root_->folders();
  for (const auto& item : items) {
    const auto it = std::find(all.begin(), all.end(), item);
    if (item && item->parent() == root_.get() && it != all.end())
      rows.emplace_back(std::size_t(it - all.begin()), item);
  }
  if (rows.empty()) return false;
  // Highest row first: rows 0 and 2 are handed over as 2, 0.
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  // These shared pointers keep the nodes alive after the root lets them go; the popup test and the
  // url() calls below still need them.
  ODFileSystemFolder::Folders mine;
  for (const auto& row : rows) mine.push_back(row.second);
  changing_ = true;
  // The rows may lie apart, so the whole model is reset instead of announcing several ranges. The
  // view puts back the open folders afterwards.
  beginResetModel();
  const bool removed = root_->removeItems(mine);
  endResetModel();
  changing_ = false;
  if (!removed) return false;
  // The popup was given a plain pointer to its folder, so it is closed while the node still
  // exists.
  if (ODVerifyInfoPopup* popup = ODVerifyInfoPopup::currentPopup())
    for (const auto& node : mine)
      if (popup->folder() == node.get()) ODVerifyInfoPopup::hide();
  if (monitorChanges_)
    for (const auto& node : mine) ODLocationsMonitor::locationsMonitor().removeRootLocation(node->url());
  saveUpdatedFoldersList();
  noteRootFolderDidChange();
  return true;
}

// Moves first-level folders to a drop position. The index is the row Qt reports for the drop,
// which is -1 for a drop on the empty area; verifierMoveTarget() turns it into a target from the
// old positions and the old count.
void ODVerifierTreeDataSource::moveItems(const ODFileSystemFolder::Folders& items, long index) {
  if (!root_->folders()) return;
  const auto& all = *root_->folders();
  std::vector<std::size_t> indexes;
  for (const auto& item : items) {
    const auto it = std::find(all.begin(), all.end(), item);
    if (item && item->parent() == root_.get() && it != all.end()) indexes.push_back(std::size_t(it - all.begin()));
  }
  if (indexes.empty()) return;
  const std::size_t target = verifierMoveTarget(indexes, index, all.size());
  changing_ = true;
  beginResetModel();
  root_->moveItemsAtIndexes(indexes, target);
  endResetModel();
  changing_ = false;
  saveUpdatedFoldersList();
  noteRootFolderDidChange();
}

// Without a store the tree still works, but its list is not kept.
void ODVerifierTreeDataSource::saveUpdatedFoldersList() {
  if (!store_) return;
  store_->saveImageVerifierFolders(topLevelPaths());
  store_->drain();
}

void ODVerifierTreeDataSource::noteRootFolderDidChange() {
  // The flag stays up while the notification goes out, so this model's own observer does not take
  // it for a change on disk.
  changing_ = true;
  ODNotificationCenter::defaultCenter().postNotificationName(kODFSFolderChangedNotification, root_.get(),
                                                             {{kODFSFolderKey, static_cast<ODFileSystemFolder*>(root_.get())}});
  changing_ = false;
}

// Turns an index into a shared pointer, so a caller can hold the folder across a reset, which the
// plain pointer inside the index does not allow. Null for an invalid index or one of another
// model.
std::shared_ptr<ODFileSystemFolder> ODVerifierTreeDataSource::folderForIndex(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != this) return nullptr;
  return static_cast<ODFileSystemFolder*>(index.internalPointer())->shared_from_this();
}

// Finds the row of a node without searching the tree: for folder B inside first-level A the chain
// is B, A, and it is walked backwards, A first. The result is invalid for the root, for a node
// outside this tree, and when any folder on the way is hidden.
QModelIndex ODVerifierTreeDataSource::indexForFolder(const ODFileSystemFolder* folder) const {
  if (!folder || folder == root_.get()) return {};
  // The chain up to the root, then down through the rows shown.
  std::vector<const ODFileSystemFolder*> chain;
  for (const ODFileSystemFolder* f = folder; f && f != root_.get(); f = f->parent()) chain.push_back(f);
  if (chain.empty() || chain.back()->parent() != root_.get()) return {};
  QModelIndex index;
  const ODFileSystemFolder* parent = root_.get();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const ODFileSystemFolder::Folders shown = parent->foldersOnlyVisible(onlyVisible());
    const auto found = std::find_if(shown.begin(), shown.end(), [&](const auto& f) { return f.get() == *it; });
    if (found == shown.end()) return {};
    // Written with this-> because the local variable hides the method of the same name.
    index = this->index(int(found - shown.begin()), 0, index);
    parent = *it;
  }
  return index;
}

// The index stores a plain node pointer and owns nothing; the folder tree keeps the node alive. An
// invalid parent stands for the root, which has no index of its own.
QModelIndex ODVerifierTreeDataSource::index(int row, int column, const QModelIndex& parent) const {
  if (row < 0 || column != 0) return {};
  ODFileSystemFolder* folder = parent.isValid() ? static_cast<ODFileSystemFolder*>(parent.internalPointer()) : root_.get();
  const std::shared_ptr<ODFileSystemFolder> child = folder->folderAtIndex(row, onlyVisible());
  return child ? createIndex(row, column, child.get()) : QModelIndex();
}

QModelIndex ODVerifierTreeDataSource::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  ODFileSystemFolder* parent = static_cast<ODFileSystemFolder*>(child.internalPointer())->parent();
  // First-level folders have an invalid parent, as Qt expects of top rows. A parent that is itself
  // cut off from the tree gets the same answer.
  if (!parent || parent == root_.get() || !parent->parent()) return {};
  // The parent's row is its place among its own siblings, so the search goes through the
  // grandparent's visible folders.
  const ODFileSystemFolder::Folders shown = parent->parent()->foldersOnlyVisible(onlyVisible());
  const auto found = std::find_if(shown.begin(), shown.end(), [&](const auto& f) { return f.get() == parent; });
  return found == shown.end() ? QModelIndex() : createIndex(int(found - shown.begin()), 0, parent);
}

// Asking for the count is what loads a folder's children. The answering_ flag is up meanwhile, so
// notifications from that load are not taken as changes on disk.
int ODVerifierTreeDataSource::rowCount(const QModelIndex& parent) const {
  if (parent.column() > 0) return 0;
  ODFileSystemFolder* folder = parent.isValid() ? static_cast<ODFileSystemFolder*>(parent.internalPointer()) : root_.get();
  answering_ = true;
  folder->reloadContentsIfNeeded();
  answering_ = false;
  return int(folder->numberOfFoldersOnlyVisible(onlyVisible()));
}

bool ODVerifierTreeDataSource::hasChildren(const QModelIndex& parent) const {
  // The first level is already loaded by the constructor, so only real folders need the load
  // below.
  if (!parent.isValid()) return root_->numberOfFoldersOnlyVisible(onlyVisible()) > 0;
  auto* folder = static_cast<ODFileSystemFolder*>(parent.internalPointer());
  answering_ = true;
  folder->reloadContentsIfNeeded();
  answering_ = false;
  return folder->hasFoldersOnlyVisible(onlyVisible());
}

QVariant ODVerifierTreeDataSource::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const auto* folder = static_cast<const ODFileSystemFolder*>(index.internalPointer());
  switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(folder->displayName());
    case Qt::ToolTipRole: return QString::fromStdString(folder->url());
    case Qt::AccessibleDescriptionRole: return statusSummary(folder->statInfo());
    default: return {};
  }
}

Qt::ItemFlags ODVerifierTreeDataSource::flags(const QModelIndex& index) const {
  // The invalid index stands for the space between and below the top rows. Only there are drops
  // allowed; folders themselves lack the flag, so Qt offers no drop onto them.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (isTopLevelFolder(static_cast<const ODFileSystemFolder*>(index.internalPointer()))) f |= Qt::ItemIsDragEnabled;
  return f;
}

QStringList ODVerifierTreeDataSource::mimeTypes() const {
  return {QString::fromLatin1(kODVerifierLinksPboardType), QStringLiteral("text/uri-list")};
}

// The mime data is only an empty marker; the dragged folders themselves wait in draggedItems_
// until dragEnded(). Without a first-level folder the result is null, and startDrag() then starts
// nothing.
QMimeData* ODVerifierTreeDataSource::mimeData(const QModelIndexList& indexes) const {
  draggedItems_.clear();
  for (const QModelIndex& index : indexes)
    if (auto folder = folderForIndex(index); folder && isTopLevelFolder(folder.get())) draggedItems_.push_back(folder);
  if (draggedItems_.empty()) return nullptr;
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kODVerifierLinksPboardType), QByteArray());
  return data;
}

// Both parts are needed: the marker alone could come from another tree, and remembered items alone
// do not show that this data belongs to them.
bool ODVerifierTreeDataSource::dragIsLocalReorder(const QMimeData* data) const {
  return data && !draggedItems_.empty() && data->hasFormat(QString::fromLatin1(kODVerifierLinksPboardType));
}

bool ODVerifierTreeDataSource::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                               const QModelIndex& parent) const {
  // Only between top-level rows: a drop onto a folder is refused.
  if (parent.isValid() || !data) return false;
  if (dragIsLocalReorder(data)) return true;
  if (data->hasUrls()) {
    // One local folder among the URLs is enough to accept; dropMimeData() sorts out the rest.
    for (const QUrl& url : data->urls())
      if (url.isLocalFile() && isFolderPath(url.toLocalFile().toStdString())) return true;
    return false;
  }
  return true;
}

bool ODVerifierTreeDataSource::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                            const QModelIndex& parent) {
  if (!canDropMimeData(data, action, row, column, parent)) return false;
  if (data->hasUrls()) {
    std::vector<std::string> kept;
    const std::vector<std::string> watched = topLevelPaths();
    for (const QUrl& url : data->urls()) {
      if (!url.isLocalFile()) continue;
      const std::string path = url.toLocalFile().toStdString();
      // Leaves out folders already in the list, repeated within this drop, or, when the monitor is
      // in use, already watched by it.
      const bool known = std::find(watched.begin(), watched.end(), path) != watched.end() ||
                         std::find(kept.begin(), kept.end(), path) != kept.end() ||
                         (monitorChanges_ && ODLocationsMonitor::locationsMonitor().isWatchingLocation(path));
      if (isFolderPath(path) && !known) kept.push_back(path);
    }
    if (!kept.empty()) insertItems(kept, row);
    // The drop counts as taken even when every folder was known already, so nothing was inserted.
    return true;
  }
  if (dragIsLocalReorder(data)) {
    const ODFileSystemFolder::Folders dragged = draggedItems_;
    moveItems(dragged, row);
    return true;
  }
  return false;
}

void ODVerifierTreeDataSource::dragEnded(bool removal) {
  // Copied before clearing, so a removal still has its folders. The clearing happens on each call,
  // because leftover items would make dragIsLocalReorder() take a later drag for this one.
  const ODFileSystemFolder::Folders dragged = draggedItems_;
  draggedItems_.clear();
  if (removal) removeItems(dragged);
}

// ---- The popup ---------------------------------------------------------------------------

namespace {

// A QPointer, because the popup deletes itself on close; the reference then reads as null instead
// of dangling.
QPointer<ODVerifyInfoPopup>& currentVerifyPopup() {
  static QPointer<ODVerifyInfoPopup> popup;
  return popup;
}
// Up while hide() runs. Closing the popup changes the active window, which leads back into
// changeEvent(); with the flag up, currentPopup() reads as null there and a nested hide() returns
// at once.
bool hidingVerifyPopup = false;
/// The balloon's transparent margin around its lines.
constexpr int kBalloonMargin = 12;

}  // namespace

// A frameless tool window rather than a menu-like popup: it takes the keyboard, and
// accessibility lists it with the program's windows. It goes when it loses the focus.
ODVerifyInfoPopup::ODVerifyInfoPopup() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint) {
  // The popup has no parent, so closing it is what frees it.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("ODVerifyInfoPopup"));
  setAccessibleName(verifierText("Verification Details"));
  setWindowTitle(verifierText("Verification Details"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kBalloonMargin + 8, kBalloonMargin + 4, kBalloonMargin + 8, kBalloonMargin + 4);
  // One label for each line of verifyInfoLines(); setStatInfo() relies on there being six. The
  // last two are indented under the line before them.
  for (int i = 0; i < 6; ++i) {
    lines_[i] = new QLabel(this);
    if (i >= 4) lines_[i]->setIndent(12);
    layout->addWidget(lines_[i]);
  }
  setStatInfo(std::nullopt);
}

ODVerifyInfoPopup::~ODVerifyInfoPopup() = default;

// Closes the previous popup first, so one is current at a time. The new one is not shown yet: the
// caller sets its folder and figures and then places it.
ODVerifyInfoPopup* ODVerifyInfoPopup::verifyInfoPopup() {
  hide();
  auto* popup = new ODVerifyInfoPopup;
  currentVerifyPopup() = popup;
  return popup;
}

ODVerifyInfoPopup* ODVerifyInfoPopup::currentPopup() { return hidingVerifyPopup ? nullptr : currentVerifyPopup().data(); }

// Static, and it hides QWidget's own hide(): a plain hide() inside this class closes and so
// deletes the current popup.
void ODVerifyInfoPopup::hide() {
  if (hidingVerifyPopup) return;
  hidingVerifyPopup = true;
  if (ODVerifyInfoPopup* popup = currentVerifyPopup().data()) popup->close();
  currentVerifyPopup() = nullptr;
  hidingVerifyPopup = false;
}

void ODVerifyInfoPopup::setStatInfo(const std::optional<ODFolderStats>& stats) {
  const std::vector<std::string> lines = verifyInfoLines(stats);
  for (int i = 0; i < 6; ++i) lines_[i]->setText(QString::fromStdString(lines[std::size_t(i)]));
  // The new text may be wider or narrower, and the balloon is drawn to the widget's size.
  adjustSize();
}

void ODVerifyInfoPopup::showNearRect(const QRect& row, bool atLeft) {
  // The placement below works with width() and height(), so the size has to be final first.
  adjustSize();
  // Uses the screen under the middle of the row, so the popup opens beside its row on a system
  // with several screens. If Qt knows no screen at all, a square of 65536 pixels stands in and
  // hardly limits the place.
  QScreen* screen = QGuiApplication::screenAt(row.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect s = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 16, 1 << 16);
  const ODPopupPlacement p = placeVerifyPopupTopDown({double(row.x()), double(row.y()), double(row.width()), double(row.height())},
                                                     width(), height(), {double(s.x()), double(s.y()), double(s.width()), double(s.height())},
                                                     kBalloonMargin, atLeft);
  anchorX_ = p.anchorX;
  move(int(p.x), int(p.y));
  show();
  raise();
  // The popup has to become active once, because changeEvent() closes it only when it loses an
  // activation it has had.
  activateWindow();
}

// wasActive_ keeps activation changes during opening from closing the popup before it had the
// focus. The test against currentPopup() keeps a popup that is being replaced from closing its
// successor. The close waits for the next turn of the event loop, since it deletes the widget this
// event is being delivered to.
void ODVerifyInfoPopup::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Like a balloon: a click elsewhere, which takes the focus away, closes it.
  if (event->type() == QEvent::ActivationChange && wasActive_ && !isActiveWindow() && currentPopup() == this)
    QTimer::singleShot(0, [] { hide(); });
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) wasActive_ = true;
}

void ODVerifyInfoPopup::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    hide();
    return;
  }
  QWidget::keyPressEvent(event);
}

void ODVerifyInfoPopup::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Base));
  painter.setRenderHint(QPainter::Antialiasing);
  // The balloon is inset by 12 pixels on each side; the arrow uses that margin on the left.
  const QRectF balloon = QRectF(rect()).adjusted(kBalloonMargin, kBalloonMargin, -kBalloonMargin, -kBalloonMargin);
  QPainterPath path;
  path.addRoundedRect(balloon, 8, 8);
  if (arrowAtLeft()) {
    // The arrow points at the row from the balloon's left side, at two thirds of its height from the bottom.
    const double y = height() * (1 - kVerifyPopupArrowProportion);
    QPolygonF arrow;
    // The tip touches the widget's edge at x = 0. The base reaches one pixel into the balloon, so
    // that the two shapes overlap and simplified() can merge them into one outline with no line
    // across the joint.
    arrow << QPointF(balloon.left() + 1, y - 8) << QPointF(0, y) << QPointF(balloon.left() + 1, y + 8);
    path.addPolygon(arrow);
    path.setFillRule(Qt::WindingFill);
  }
  painter.setPen(QPen(palette().color(QPalette::Mid), 1));
  painter.setBrush(palette().color(QPalette::Window));
  painter.drawPath(path.simplified());
}

// ---- The cells ---------------------------------------------------------------------------

int ODVerifyTableCellView::statusWidth(const QFontMetrics& m, const std::optional<ODFolderStats>& stats) {
  // These widths must match the steps in paint(), because the name is cut off here and
  // statusRect() takes clicks here. With a glyph 12 wide and a count 7 wide, a single warning
  // needs 5 + (12 + 5 + 2 + 7) + 5 = 36 pixels, and the OK mark 12 + 10 = 22. An unchecked folder
  // keeps the OK width although no mark is drawn for it.
  const ODVerifierStatusMarks marks = verifierStatusMarks(stats);
  if (marks.ok) return m.horizontalAdvance(kOkMark) + 10;
  int width = 5;
  if (!marks.warningText.empty())
    width += m.horizontalAdvance(kWarningMark) + 5 + 2 + m.horizontalAdvance(QString::fromStdString(marks.warningText));
  if (!marks.corruptedText.empty())
    width += m.horizontalAdvance(kErrorMark) + 5 + 2 + m.horizontalAdvance(QString::fromStdString(marks.corruptedText));
  return width + 5;
}

void ODVerifyTableCellView::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* source = qobject_cast<const ODVerifierTreeDataSource*>(index.model());
  const std::shared_ptr<ODFileSystemFolder> folder = source ? source->folderForIndex(index) : nullptr;
  const std::optional<ODFolderStats> stats = folder ? folder->statInfo() : std::nullopt;
  const int marksWidth = statusWidth(option.fontMetrics, stats);
  // The name ends where the marks begin.
  QStyleOptionViewItem name = option;
  // The base class draws the name within this narrower rectangle, so a long name is shortened
  // instead of running under the marks.
  name.rect.setRight(option.rect.right() - marksWidth);
  QStyledItemDelegate::paint(painter, name, index);
  painter->save();
  const ODVerifierStatusMarks marks = verifierStatusMarks(stats);
  const QRect r = option.rect;
  int x = r.right();
  // Places marks from right to left, moving x before each drawing. From a right edge of 200, a
  // glyph 12 wide starts at 200 - 17 = 183 and a count 7 wide at 183 - 9 = 174, so the count
  // stands left of its mark.
  const auto place = [&](const QString& mark, const QColor& colour, const std::string& count) {
    const QFontMetrics& m = option.fontMetrics;
    x -= m.horizontalAdvance(mark) + 5;
    painter->setPen(colour);
    painter->drawText(QRect(x, r.y(), m.horizontalAdvance(mark), r.height()), Qt::AlignVCenter, mark);
    if (count.empty()) return;
    const QString text = QString::fromStdString(count);
    const int w = m.horizontalAdvance(text);
    x -= w + 2;
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(QRect(x, r.y(), w, r.height()), Qt::AlignVCenter, text);
  };
  if (marks.ok) {
    // A folder without stats counts as ok but gets no mark, so it does not look checked.
    if (stats) place(kOkMark, QColor(40, 160, 60), {});
  } else {
    // Drawn first, so the warning ends up at the right edge and the damaged count to its left.
    if (!marks.warningText.empty()) place(kWarningMark, QColor(220, 150, 0), marks.warningText);
    if (!marks.corruptedText.empty()) place(kErrorMark, QColor(210, 40, 40), marks.corruptedText);
  }
  painter->restore();
}

// ---- The view ----------------------------------------------------------------------------

ODVerifierFolderTreeView::ODVerifierFolderTreeView(ODVerifierTreeDataSource* source, QWidget* parent)
    : QTreeView(parent), source_(source) {
  setObjectName(QStringLiteral("ODVerifierTree"));
  setAccessibleName(verifierText("Image Verification Folders"));
  setHeaderHidden(true);
  setModel(source_);
  setItemDelegate(new ODVerifyTableCellView(this));
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::CopyAction);
  // A reset keeps the rows the user had open.
  connect(source_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
    // Paths are kept because indexes do not survive a reset. The walk enters only expanded rows,
    // so a folder left open below a closed one is not remembered.
    expanded_.clear();
    std::vector<QModelIndex> pending{QModelIndex()};
    while (!pending.empty()) {
      const QModelIndex parent = pending.back();
      pending.pop_back();
      for (int row = 0; row < source_->rowCount(parent); ++row) {
        const QModelIndex child = source_->index(row, 0, parent);
        if (isExpanded(child)) {
          if (auto folder = source_->folderForIndex(child)) expanded_.push_back(folder->url());
          pending.push_back(child);
        }
      }
    }
  });
  connect(source_, &QAbstractItemModel::modelReset, this, [this] {
    // Goes from the top down, opening a parent before looking at its children; rowCount() loads
    // them on the way. A remembered path that no longer exists matches nothing and stays unopened.
    std::vector<QModelIndex> pending{QModelIndex()};
    while (!pending.empty()) {
      const QModelIndex parent = pending.back();
      pending.pop_back();
      for (int row = 0; row < source_->rowCount(parent); ++row) {
        const QModelIndex child = source_->index(row, 0, parent);
        const auto folder = source_->folderForIndex(child);
        if (folder && std::find(expanded_.begin(), expanded_.end(), folder->url()) != expanded_.end()) {
          expand(child);
          pending.push_back(child);
        }
      }
    }
  });
}

// Gathers the folders before removing any, since the removal resets the model and with it the
// selection. Selected subfolders are passed on too; removeItems() ignores them.
void ODVerifierFolderTreeView::removeAction() {
  ODFileSystemFolder::Folders folders;
  for (const QModelIndex& index : selectionModel()->selectedRows())
    if (auto folder = source_->folderForIndex(index)) folders.push_back(folder);
  source_->removeItems(folders);
}

void ODVerifierFolderTreeView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
    removeAction();
    return;
  }
  QTreeView::keyPressEvent(event);
}

// The clickable part of a row, in viewport coordinates. It uses the same width as the painting, so
// a row ending at x = 199 with marks 22 wide takes clicks from 177.
QRect ODVerifierFolderTreeView::statusRect(const QModelIndex& index) const {
  const QRect row = visualRect(index);
  const auto folder = source_->folderForIndex(index);
  const int width = ODVerifyTableCellView::statusWidth(fontMetrics(), folder ? folder->statInfo() : std::nullopt);
  return QRect(row.right() - width, row.y(), width, row.height());
}

void ODVerifierFolderTreeView::showInfoPopup(const QModelIndex& index) {
  const auto folder = source_->folderForIndex(index);
  if (!folder) return;
  // This closes the popup of another row first. The folder is set so that later stat changes can
  // find the popup, and the figures go in before it is shown so that it is placed at its final
  // size.
  ODVerifyInfoPopup* popup = ODVerifyInfoPopup::verifyInfoPopup();
  popup->setFolder(folder.get());
  popup->setStatInfo(folder->statInfo());
  const QRect row = visualRect(index);
  // Placement works in screen coordinates, while visualRect() is relative to the viewport.
  popup->showNearRect(QRect(viewport()->mapToGlobal(row.topLeft()), row.size()), false);
}

void ODVerifierFolderTreeView::mousePressEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  // A click on the marks is not passed to the base class, so it opens the details without changing
  // the selection or starting a drag.
  if (index.isValid() && event->button() == Qt::LeftButton && statusRect(index).contains(event->position().toPoint())) {
    showInfoPopup(index);
    return;
  }
  QTreeView::mousePressEvent(event);
}

void ODVerifierFolderTreeView::startDrag(Qt::DropActions) {
  // A mixed selection drags only its first-level folders; the others stay where they are.
  QModelIndexList top;
  for (const QModelIndex& index : selectionModel()->selectedRows())
    if (auto folder = source_->folderForIndex(index); folder && source_->isTopLevelFolder(folder.get())) top << index;
  QMimeData* data = source_->mimeData(top);
  if (!data) return;
  // Taken before exec(), which returns only when the drag is over; a drop back into this tree is
  // handled inside that call, while draggedItems_ is still filled.
  const auto began = std::chrono::steady_clock::now();
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  const Qt::DropAction result = drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  // The cursor is read right after the drag to learn where it was released. Dragging out removes
  // folders only if no target took the drop, so handing them to another program does not take them
  // off the list.
  const bool inside = viewport()->rect().contains(viewport()->mapFromGlobal(QCursor::pos()));
  // Released outside the tree, where nothing took it, after more than a second: a removal.
  source_->dragEnded(result == Qt::IgnoreAction && verifierDragCanRemove(inside, seconds));
}

// ---- The pane ----------------------------------------------------------------------------

ODVerifierTreePane::ODVerifierTreePane(ODVerifierTreeDataSource* source, QWidget* parent)
    : QWidget(parent), source_(source ? source : ODVerifierTreeDataSource::sharedDataSource()) {
  // The pane sets the width: the buttons never hold the window wider than it was.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setMinimumSize(0, 0);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  tree_ = new ODVerifierFolderTreeView(source_, this);
  layout->addWidget(tree_, 1);
  auto* buttons = new QHBoxLayout;
  auto* add = new QPushButton(verifierText("Add\u2026"), this);
  remove_ = new QPushButton(verifierText("Remove"), this);
  // Nothing is selected yet, so the button starts out disabled with its reason.
  validateWithReason(remove_, false, removeReason());
  buttons->addWidget(add);
  buttons->addWidget(remove_);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  connect(add, &QPushButton::clicked, this, [this] {
    const auto folder = chooseFolderInPanel(verifierText("Add Folder to Image Verification").toStdString(), {}, window());
    if (!folder) return;
    // A folder already on the list is passed over without a message. The -1 below appends a new
    // one at the end.
    const std::vector<std::string> watched = source_->topLevelPaths();
    if (std::find(watched.begin(), watched.end(), *folder) == watched.end()) source_->insertItems({*folder}, -1);
  });
  connect(remove_, &QPushButton::clicked, tree_, &ODVerifierFolderTreeView::removeAction);
  // One first-level folder in the selection is enough to enable Remove, as removeItems() skips the
  // rest.
  const auto update = [this] {
    bool any = false;
    for (const QModelIndex& index : tree_->selectionModel()->selectedRows())
      if (auto folder = source_->folderForIndex(index)) any |= source_->isTopLevelFolder(folder.get());
    validateWithReason(remove_, any, removeReason());
  };
  connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this, update);
  // A reset clears the selection without a selectionChanged signal, so the button would otherwise
  // stay enabled with nothing selected.
  connect(source_, &QAbstractItemModel::modelReset, this, update);
}

}  // namespace od
