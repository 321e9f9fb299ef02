/*
 * Turns Qt mouse, drag, drop and clipboard events into calls on the rules object, and the rules'
 * answers back into Qt actions and mime data. A press on a draggable item is kept in press_ until
 * a move turns it into startDrag or a release turns it into a click. On the receiving side
 * dragInfoOf reduces an event to plain data, the rules answer with an operation mask, and
 * acceptOperation writes the matching action on the event. The clipboard commands go through an
 * in-memory pasteboard, filled by readMimeData and written out by mimeDataOf. Fetching camera
 * pictures and running a drag both spin nested event loops, so state is settled before them and
 * checked after.
 */
#include "Browser/Views/ODBrowserViewDragDrop.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QEventLoop>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>

#include "Acquisition/Cameras/ODICAItems.h"
#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Browser/FileOperations/ODTemporaryFileVersion.h"
#include "Browser/Views/ODBrowserView.h"

namespace od {
namespace DD = ODBrowserDragDropRules;

namespace {

/// The one drag picture cell of the process, made on first use.
ODDragIconCell& dragIconCell() {
  // Built by the static's initialiser and never deleted, so no destructor of the cell runs at exit
  // after the application object has gone.
  static ODDragIconCell* cell = [] {
    auto* made = new ODDragIconCell();
    made->setShowTitle(true);
    return made;
  }();
  return *cell;
}

// The reverse of operationsOfActions. Bits other than copy, link and move are dropped, so a mask
// holding none of the three gives no actions, which startDrag takes as nothing to drag.
Qt::DropActions actionsOfOperations(std::uint32_t mask) {
  Qt::DropActions actions;
  if (mask & kODDragOperationCopy) actions |= Qt::CopyAction;
  if (mask & kODDragOperationLink) actions |= Qt::LinkAction;
  if (mask & kODDragOperationMove) actions |= Qt::MoveAction;
  return actions;
}

/// Every format of the mime data under its own name, and its text as plain text.
void readMimeData(const QMimeData* mime, ODMemoryPasteboard& pasteboard) {
  ODPasteboardItems items;
  // Null mime data still reaches writeItems with an empty list, so callers can pass on the
  // clipboard's answer unchecked.
  if (mime) {
    for (const QString& format : mime->formats()) {
      const QByteArray bytes = mime->data(format);
      items.emplace_back(format.toStdString(), ODPasteboardData(bytes.begin(), bytes.end()));
    }
    // Text is added under the pasteboard's own type name only if no format has that name already,
    // which keeps the type from being listed twice. This is how a plain text put on the clipboard
    // by another program reaches the paste rules.
    if (mime->hasText() && !mime->hasFormat(QString::fromLatin1(kODPasteboardTypeString))) {
      const QByteArray text = mime->text().toUtf8();
      items.emplace_back(kODPasteboardTypeString, ODPasteboardData(text.begin(), text.end()));
    }
  }
  pasteboard.writeItems(items);
}

/// The pasteboard's types as formats of new mime data. Files are offered to the file
/// managers as a copy of them too.
QMimeData* mimeDataOf(const ODPasteboard& pasteboard) {
  // The caller gets a bare pointer and must hand it to an owner; here that is
  // QClipboard::setMimeData, which takes it over.
  auto* mime = new QMimeData();
  for (const std::string& type : pasteboard.types()) {
    // A type that is listed but has no data becomes a format with empty bytes rather than being
    // left out.
    const ODPasteboardData data = pasteboard.dataForType(type).value_or(ODPasteboardData());
    mime->setData(QString::fromStdString(type),
                  QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size())));
  }
  const QString copied = QString::fromLatin1(kODCopiedFilesPboardType);
  if (mime->hasFormat(QString::fromLatin1(kODFileNamesPboardType)) && !mime->hasFormat(copied)) {
    QByteArray files("copy");
    for (const QByteArray& line : mime->data(QString::fromLatin1(kODFileNamesPboardType)).split('\n')) {
      const QByteArray uri = line.trimmed();
      if (!uri.isEmpty() && !uri.startsWith('#')) files += '\n' + uri;
    }
    mime->setData(copied, files);
  }
  return mime;
}

}  // namespace

// Each action is tested as a bit, so a set maps to a set: copy and move together give a mask with
// both and without link. An empty set gives kODDragOperationNone.
std::uint32_t ODBrowserViewDragDrop::operationsOfActions(Qt::DropActions actions) {
  std::uint32_t mask = kODDragOperationNone;
  if (actions & Qt::CopyAction) mask |= kODDragOperationCopy;
  if (actions & Qt::LinkAction) mask |= kODDragOperationLink;
  if (actions & Qt::MoveAction) mask |= kODDragOperationMove;
  return mask;
}


// The view is held by reference here and given to the rules as well, so it must outlive this
// object.
ODBrowserViewDragDrop::ODBrowserViewDragDrop(ODBrowserView& view) : view_(view), rules_(view) {}

// ---- Mouse ---------------------------------------------------------------------------------

bool ODBrowserViewDragDrop::mousePress(const QMouseEvent& event) {
  // Any new press, of whatever button, ends a press still waiting, so at most one is pending.
  press_.reset();
  if (event.button() != Qt::LeftButton) return false;
  const QPoint at = event.position().toPoint();
  const std::int64_t index = view_.indexAtViewportPoint(at);
  if (!rules_.canBeginDraggingAtIndex(index)) return false;
  // The modifiers are kept as they were at the press; mouseRelease decides by these and not by the
  // keys held when the button comes up.
  press_ = Press{at, index, event.modifiers()};
  return true;
}

// The event is taken as long as a press is pending, even while the pointer has not moved far
// enough. The distance is the sum of both axes: with a start distance of 10, a move by (6, 3)
// still waits and one by (6, 4) starts the drag.
bool ODBrowserViewDragDrop::mouseMove(const QMouseEvent& event) {
  if (!press_) return false;
  // A move without the left button means the release was not seen here; the stale press is dropped
  // so that it cannot start a drag later.
  if (!(event.buttons() & Qt::LeftButton)) {
    press_.reset();
    return false;
  }
  if ((event.position().toPoint() - press_->at).manhattanLength() < QApplication::startDragDistance()) return true;
  const std::int64_t index = press_->index;
  // Cleared before startDrag, whose nested event loops can deliver further mouse events to this
  // object; with the press still set, one of them could start a second drag.
  press_.reset();
  startDrag(index);
  return true;
}

bool ODBrowserViewDragDrop::mouseRelease(const QMouseEvent&, bool alone) {
  if (!press_) return false;
  // Released within the drag distance: the press was a click.
  const Press press = *press_;
  press_.reset();
  // With Ctrl or Shift held at the press the other items stay selected, since the click then
  // extends or toggles the selection instead of replacing it.
  if (alone && !(press.modifiers & (Qt::ControlModifier | Qt::ShiftModifier))) {
    const ODItem::Ptr clicked = view_.itemAtIndex(press.index);
    bool changed = false;
    for (const ODItem::Ptr& item : view_.selectedItemsInOrder())
      if (item != clicked) item->setSelected(false), changed = true;
    if (changed) view_.viewport()->update();
  }
  // The click itself goes through the view's own selection call, with the Ctrl and Shift state of
  // the press as its two flags.
  view_.selectItemAtIndex(press.index, press.modifiers & Qt::ControlModifier, press.modifiers & Qt::ShiftModifier);
  return true;
}

// ---- Drag source ---------------------------------------------------------------------------

QImage ODBrowserViewDragDrop::dragImageAtIndex(std::int64_t index) const {
  QImage image(dragImageWidth(), dragImageHeight(), QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels; without the fill, whatever the cell leaves unpainted would
  // show as noise around the picture.
  image.fill(Qt::transparent);
  ODDragIconCell& cell = dragIconCell();
  cell.setPreviewImage(view_.previewImageAtIndex(index));
  // The number is that of the whole selection, while the picture is only that of the item under
  // the pointer.
  cell.setNumberOfItems(std::int64_t(view_.selectedItemsInOrder().size()));
  {
    // The inner block ends the painter before the image is handed out.
    QPainter painter(&image);
    cell.drawWithFrame(painter, QRectF(0, 0, dragImageWidth(), dragImageHeight()));
  }
  // The cell is shared and lives as long as the process, so the preview is taken out again rather
  // than left in it after the drag.
  cell.setPreviewImage(nullptr);
  return image;
}

QPoint ODBrowserViewDragDrop::dragImageHotSpot() const {
  const QPointF centre = ODBrowserCellGeometry::imageRect(QRectF(0, 0, dragImageWidth(), dragImageHeight())).center();
  return QPointF(dragImageWidth() - centre.x(), centre.y()).toPoint();
}

namespace {

/// The selected camera pictures fetched as they are on the card (no renaming, no
/// processing) into a new folder of this run's temporary folder in the cache, which no
/// one removes while the program runs (a drop target may read a file long after the
/// drop) and a later run sweeps. Waits for the camera, the interface going on meanwhile.
/// Answers the files in order, or none, with the folder removed and the first picture
/// that failed named, when one could not be fetched.
std::optional<std::vector<std::string>> downloadForDrag(const std::vector<std::shared_ptr<ODICAFileItem>>& pictures,
                                                        std::string& failed) {
  // The list must not be empty, because the failure path below names pictures.front(); startDrag
  // returns before the call when there are no pictures.
  failed.clear();
  const std::string run = ODTemporaryFileVersion::runFolder();
  // mkdtemp overwrites the six X in the string itself, so from here on folder holds the path of
  // the folder really made.
  std::string folder = run.empty() ? std::string() : run + "/Dragged-XXXXXX";
  if (folder.empty() || !::mkdtemp(folder.data())) {
    failed = pictures.front()->cameraFileName();
    return std::nullopt;
  }
  // One slot per picture, filled by index, so the result keeps the order of the pictures whatever
  // order the downloads finish in. The completions share ownership of the state.
  struct State {
    std::size_t pending = 0;
    std::vector<std::optional<std::string>> saved;
  };
  auto state = std::make_shared<State>();
  state->saved.resize(pictures.size());
  QEventLoop loop;
  std::set<std::string> names;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const auto camera = pictures[i]->camera();
    // A picture skipped here, or below when its folder cannot be made, is not counted as pending.
    // Its slot stays empty, and the last loop reports it as failed.
    if (!camera || !camera->device()) continue;
    // Two pictures of one name (from two folders of the card) each keep it, in folders apart.
    std::string into = folder;
    // The first picture of a name goes straight into the folder, a later one into a subfolder
    // named by its index: if pictures 0 and 2 share a name, the second of them is saved under "2"
    // in the folder.
    if (!names.insert(pictures[i]->cameraFileName()).second) {
      into = folder + "/" + std::to_string(i);
      std::error_code ec;
      if (!std::filesystem::create_directory(into, ec)) continue;
    }
    // Counted before the request is made, so that a completion called at once, within
    // requestDownload, finds its own request in the count.
    ++state->pending;
    camera->device()->requestDownload(pictures[i]->item(), into, pictures[i]->cameraFileName(), false,
                                      [state, i, &loop](const std::optional<std::string>& saved, const std::string&) {
                                        state->saved[i] = saved;
                                        if (--state->pending == 0) loop.quit();
                                      });
  }
  // If the completions have all run already, the quit came before the loop started and would be
  // lost; entering exec then would wait for ever.
  if (state->pending) {
    // Every request ends with its completion, so the loop outlives them all.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // User events are handled during this wait too, so the window may be gone on return; the
    // caller guards against that with a QPointer.
    loop.exec();
    QApplication::restoreOverrideCursor();
  }
  std::vector<std::string> files;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    // One missing picture fails the whole drag: the folder goes with the pictures already fetched.
    // The name reported is the first in the list's order, not the first to fail in time.
    if (!state->saved[i]) {
      failed = pictures[i]->cameraFileName();
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
      return std::nullopt;
    }
    files.push_back(*state->saved[i]);
  }
  return files;
}

}  // namespace

void ODBrowserViewDragDrop::startDrag(std::int64_t index) {
  // A camera's pictures travel as their item URLs, which a drop on a folder of the
  // program downloads, and as files fetched before the drag for any other program.
  if (const std::vector<std::string> camera = rules_.cameraDragList(); !camera.empty()) {
    std::vector<std::shared_ptr<ODICAFileItem>> pictures;
    for (const ODItem::Ptr& item : rules_.ICAList())
      if (auto picture = std::dynamic_pointer_cast<ODICAFileItem>(item)) pictures.push_back(std::move(picture));
    if (pictures.empty()) return;
    // The QPointer becomes null if the viewport is destroyed during the download. It is checked
    // before view_ or any other member is used again, since this object may have gone with the
    // window.
    const QPointer<QWidget> viewport = view_.viewport();
    std::string failed;
    const auto files = downloadForDrag(pictures, failed);
    if (!viewport) return;  // the window closed while the camera was read
    if (!files) {
      auto* box = new QMessageBox(
          QMessageBox::Warning, QString(),
          QObject::tr("The picture \u201c%1\u201d could not be read from the camera, so the pictures were not dragged.")
              .arg(QString::fromStdString(failed)),
          QMessageBox::Ok, viewport->window());
      // The box is shown without blocking and deletes itself when closed, so nothing here has to
      // keep the pointer.
      box->setAttribute(Qt::WA_DeleteOnClose);
      box->setWindowModality(Qt::NonModal);
      box->show();
      return;
    }
    // Released while the camera was read: there is nothing left to drop.
    if (!(QApplication::mouseButtons() & Qt::LeftButton)) return;
    auto* mime = new QMimeData();
    // One item URL to a line, each ended by a newline; dragInfoOf splits at the newlines again and
    // skips the empty last piece.
    std::string list;
    for (const std::string& url : camera) list += url + "\n";
    mime->setData(QString::fromLatin1(kODItemsPboardType), QByteArray::fromStdString(list));
    QList<QUrl> urls;
    for (const std::string& path : *files) urls << QUrl::fromLocalFile(QString::fromStdString(path));
    mime->setUrls(urls);
    auto* drag = new QDrag(view_.viewport());
    drag->setMimeData(mime);
    drag->setPixmap(QPixmap::fromImage(dragImageAtIndex(index)));
    drag->setHotSpot(dragImageHotSpot());
    // Copy is the only action offered for camera pictures, whatever sourceLimit_ allows.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    return;
  }
  const std::vector<std::string> files = rules_.dragList();
  // The rules say what the selection permits and sourceLimit_ what the view permits; only actions
  // in both are offered. Copy and move under a limit of copy leave copy, and an empty result means
  // no drag.
  const Qt::DropActions actions = actionsOfOperations(rules_.sourceOperationMask(false)) & sourceLimit_;
  if (files.empty() || !actions) return;
  auto* mime = new QMimeData();
  QList<QUrl> urls;
  for (const std::string& path : files) urls << QUrl::fromLocalFile(QString::fromStdString(path));
  mime->setUrls(urls);
  auto* drag = new QDrag(view_.viewport());
  drag->setMimeData(mime);
  drag->setPixmap(QPixmap::fromImage(dragImageAtIndex(index)));
  drag->setHotSpot(dragImageHotSpot());
  // Move is proposed whenever it is offered. exec returns the action the drag ended with,
  // Qt::IgnoreAction if nothing took the drop, and that is passed on as it is.
  const Qt::DropAction result = drag->exec(actions, actions & Qt::MoveAction ? Qt::MoveAction : Qt::CopyAction);
  if (dragFinished_) dragFinished_(result);
}

// ---- Drop target ---------------------------------------------------------------------------

ODBrowserDragInfo ODBrowserViewDragDrop::dragInfoOf(const QDropEvent& event) const {
  // The file names type is noted for any URLs, but only local ones give a path: a dragged web
  // address yields the type with no paths. Camera items are kept in a list of their own beside the
  // types.
  ODBrowserDragInfo info;
  const QMimeData* mime = event.mimeData();
  if (mime) {
    if (mime->hasUrls()) {
      info.types.emplace_back(kODFileNamesPboardType);
      for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) info.paths.push_back(url.toLocalFile().toStdString());
    }
    if (mime->hasFormat(QString::fromLatin1(kODItemsPboardType))) {
      const QList<QByteArray> lines = mime->data(QString::fromLatin1(kODItemsPboardType)).split('\n');
      for (const QByteArray& line : lines)
        if (!line.trimmed().isEmpty()) info.cameraItems.push_back(line.trimmed().toStdString());
    }
    if (mime->hasFormat(QString::fromLatin1(kODDroppedFilesPboardType)))
      info.types.emplace_back(kODDroppedFilesPboardType);
    if (mime->hasText()) {
      info.types.emplace_back(kODPasteboardTypeString);
      info.text = mime->text().toStdString();
    }
  }
  const Qt::KeyboardModifiers mods = event.modifiers();
  info.command = mods & Qt::ControlModifier;
  info.option = mods & Qt::AltModifier;
  // What the source offers is turned into a mask first and then narrowed by the keys held, so the
  // rules see one mask that already respects both.
  info.sourceMask = DD::maskForModifiers(operationsOfActions(event.possibleActions()), info.command, info.option,
                                        mods & Qt::MetaModifier);
  // The source is null for a drag from another program. Drags started here have the viewport as
  // their source; the view itself is accepted as well.
  info.fromThisView = event.source() && (event.source() == view_.viewport() || event.source() == &view_);
  return info;
}

bool ODBrowserViewDragDrop::acceptOperation(QDropEvent& event, std::uint32_t operation) {
  const Qt::DropActions possible = event.possibleActions();
  // When a mask has several bits, move goes before link and link before copy. If the source does
  // not offer the chosen action, the first it does offer of copy, move and link stands in: move
  // wanted with copy and link offered sets copy. An operation without any of these bits stays at
  // ignore and is refused.
  Qt::DropAction action = Qt::IgnoreAction;
  if (operation & kODDragOperationMove) action = Qt::MoveAction;
  else if (operation & kODDragOperationLink) action = Qt::LinkAction;
  else if (operation & kODDragOperationCopy) action = Qt::CopyAction;
  // A text drop changes the target only: any action the source offers will do.
  if (operation == kODDragOperationGeneric || (action != Qt::IgnoreAction && !(possible & action)))
    for (Qt::DropAction a : {Qt::CopyAction, Qt::MoveAction, Qt::LinkAction})
      if (possible & a) {
        action = a;
        break;
      }
  if (action == Qt::IgnoreAction || !(possible & action)) {
    event.ignore();
    return false;
  }
  event.setDropAction(action);
  event.accept();
  return true;
}

void ODBrowserViewDragDrop::dragEnter(QDragEnterEvent& event) {
  const ODBrowserDragInfo info = dragInfoOf(event);
  const auto types = DD::draggedTypes(rules_.droppedItemMakesRoot());
  // Only the kinds of data are looked at here, not the place: camera items, or at least one type
  // among those the rules register for. Otherwise the enter event is ignored and Qt sends no moves
  // for this drag.
  const bool offered = !info.cameraItems.empty() || std::any_of(info.types.begin(), info.types.end(), [&](const std::string& t) {
    return std::find(types.begin(), types.end(), t) != types.end();
  });
  if (!offered) {
    event.ignore();
    return;
  }
  // Accepted so that the moves follow, even where this first point takes nothing.
  const std::uint32_t operation =
      rules_.draggingUpdated(info, view_.indexAtViewportPoint(event.position().toPoint()));
  if (!acceptOperation(event, operation)) {
    event.setDropAction(Qt::IgnoreAction);
    event.accept();
  }
}

// The operation is worked out afresh at each move from the event's own keys and position, so
// pressing or releasing a key during the drag changes the action shown.
void ODBrowserViewDragDrop::dragMove(QDragMoveEvent& event) {
  const ODBrowserDragInfo info = dragInfoOf(event);
  acceptOperation(event, rules_.draggingUpdated(info, view_.indexAtViewportPoint(event.position().toPoint())));
}

// Qt ends a drag over a widget with either a leave or a drop, not both, so drop calls
// draggingEnded itself.
void ODBrowserViewDragDrop::dragLeave() { rules_.draggingEnded(); }

// The drop's own position is not passed to the rules; they know the place only from the
// draggingUpdated calls of the enter and move events before it. The work runs only if an action
// fits, and draggingEnded comes after it. On failure the event, perhaps accepted already, is
// ignored again to tell the source that nothing was taken.
void ODBrowserViewDragDrop::drop(QDropEvent& event) {
  const ODBrowserDragInfo info = dragInfoOf(event);
  const std::uint32_t operation = rules_.dragOperation(info);
  const bool done = acceptOperation(event, operation) && rules_.performDragOperation(info);
  rules_.draggingEnded();
  if (done) view_.viewport()->update();  // a move may have selected the item after the moved ones
  else event.ignore();
}

// ---- Clipboard -----------------------------------------------------------------------------

bool ODBrowserViewDragDrop::toClipboard(bool (ODBrowserDragDrop::*copier)(ODPasteboard&) const) {
  // The copier fills a pasteboard in memory first, so when it refuses, the clipboard keeps what it
  // had.
  ODMemoryPasteboard pasteboard;
  if (!(rules_.*copier)(pasteboard)) return false;
  QApplication::clipboard()->setMimeData(mimeDataOf(pasteboard));
  return true;
}

bool ODBrowserViewDragDrop::fromClipboard(bool (ODBrowserDragDrop::*paster)(const ODPasteboard&) const) {
  ODMemoryPasteboard pasteboard;
  readMimeData(QApplication::clipboard()->mimeData(), pasteboard);
  return (rules_.*paster)(pasteboard);
}

// Each command only names the member of the rules to run; the answer says whether the rules did
// it, and false means nothing was copied or pasted.
bool ODBrowserViewDragDrop::copy() { return toClipboard(&ODBrowserDragDrop::copy); }
bool ODBrowserViewDragDrop::copyIPTC() { return toClipboard(&ODBrowserDragDrop::copyIPTC); }
bool ODBrowserViewDragDrop::copyEXIF() { return toClipboard(&ODBrowserDragDrop::copyEXIF); }
bool ODBrowserViewDragDrop::copyEXIFGPS() { return toClipboard(&ODBrowserDragDrop::copyEXIFGPS); }
bool ODBrowserViewDragDrop::copyGPS() { return toClipboard(&ODBrowserDragDrop::copyGPS); }
bool ODBrowserViewDragDrop::pasteIPTC() { return fromClipboard(&ODBrowserDragDrop::pasteIPTC); }
bool ODBrowserViewDragDrop::pasteEXIF() { return fromClipboard(&ODBrowserDragDrop::pasteEXIF); }
bool ODBrowserViewDragDrop::pasteGPS() { return fromClipboard(&ODBrowserDragDrop::pasteGPS); }

void ODBrowserViewDragDrop::readClipboard(ODMemoryPasteboard& pasteboard) {
  readMimeData(QApplication::clipboard()->mimeData(), pasteboard);
}

void ODBrowserViewDragDrop::writeClipboard(const ODPasteboard& pasteboard) {
  QApplication::clipboard()->setMimeData(mimeDataOf(pasteboard));
}

// Reads the data and not just the type names, because a position can also stand in plain text:
// "35.68950000,139.69170000" alone on the clipboard makes hasGPS true. File names count under
// either of their two types.
ODBrowserPasteboardState ODBrowserViewDragDrop::clipboardState() {
  ODMemoryPasteboard pasteboard;
  readMimeData(QApplication::clipboard()->mimeData(), pasteboard);
  ODBrowserPasteboardState state;
  for (const std::string& type : pasteboard.types()) state.types.insert(type);
  state.hasFileNames = state.types.count(kODFileNamesPboardType) != 0 || state.types.count(kODCopiedFilesPboardType) != 0;
  state.hasGPS = hasGPSDataInPasteboard(pasteboard);
  return state;
}

}  // namespace od
