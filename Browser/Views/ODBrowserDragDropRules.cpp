/*
 * Decides what a drag, drop, copy or paste in the browser may do and starts the work for it. The
 * DD functions are rules without a view: they turn items, masks, paths and pasteboard bytes into
 * answers. ODBrowserDragDrop applies them to its view, where the highlighted index is the state
 * that ties a drop together: draggingUpdated() sets it, and targetItem(), dragOperation() and
 * performDragOperation() read it. An update therefore has to precede the drop for the target to
 * match the pointer. File work goes as an action to the shared actions controller, dropped text to
 * the default operation queue.
 */
#include "Browser/Views/ODBrowserDragDropRules.h"

#include <sys/stat.h>

#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Backend/Utils/ODStringExtension.h"
#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Browser/FileCommands/ODFileCommandActions.h"
#include "Browser/FileOperations/ODBrowserFileOperationAction.h"
#include "Browser/FileOperations/ODFileOperationKinds.h"
#include "Browser/FileSystemModel/ODFileOperationQueue.h"

namespace od {
namespace DD = ODBrowserDragDropRules;

namespace {

// Delete is left out on purpose of the local set: sourceOperationMask() adds it only for a drag
// that is not local.
constexpr std::uint32_t kAllLocal = kODDragOperationCopy | kODDragOperationLink | kODDragOperationMove;

/// The path's components with the root folder as the first ("/a/b" -> "/", "a", "b").
std::vector<std::string> pathComponents(const std::string& path) {
  // Empty parts are skipped, so "//a//b/" also gives "/", "a", "b". The root counts as a
  // component, which the index in isSamePlace() relies on.
  std::vector<std::string> parts;
  if (!path.empty() && path.front() == '/') parts.emplace_back("/");
  std::size_t start = 0;
  while (start < path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

/// The device of the path or of its nearest existing parent; none when nothing exists.
std::optional<dev_t> deviceOf(std::string path) {
  // Climbs towards the root until stat succeeds: for "/x/new/file" it tries that path, then
  // "/x/new", "/x" and "/". A failing "/" becomes the empty string, which ends the loop; a
  // relative path ends it when no slash is left.
  while (!path.empty()) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return st.st_dev;
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) break;
    path = slash == 0 ? (path == "/" ? std::string() : std::string("/")) : path.substr(0, slash);
  }
  return std::nullopt;
}

void writeItem(ODPasteboard& pasteboard, const char* type, const ODPasteboardData& data) {
  pasteboard.writeItems({{type, data}});
}

ODPasteboardData bytesOf(const std::string& text) { return ODPasteboardData(text.begin(), text.end()); }

// A null action answers false without reaching the controller, so callers can pass on what a maker
// returns unchecked.
bool perform(const ODBrowserFileOperationAction::Ptr& action) {
  return action && ODBrowserActionsController::sharedController()->performAction(action);
}

}  // namespace

// ---- Rules ---------------------------------------------------------------------------------

std::vector<std::string> DD::draggedTypes(bool droppedItemMakesRoot) {
  if (droppedItemMakesRoot) return {kODFileNamesPboardType};
  // The order is the order of preference: firstOfferedType() takes the first of these that a drag
  // offers, so file names win over text when it carries both.
  return {kODFileNamesPboardType, kODDroppedFilesPboardType, kODPasteboardTypeString};
}

// The root decides the starting set and each selected item can only take bits away, so the result
// is what all of them allow. With a removable root, a local drag of one item that cannot be moved
// and one that cannot be aliased leaves copy alone. An empty selection keeps the starting set, and
// a null root counts as one that allows no removal.
std::uint32_t DD::sourceOperationMask(const ODItem::Ptr& root, const std::vector<ODItem::Ptr>& selected, bool local) {
  std::uint32_t mask = kODDragOperationCopy | kODDragOperationLink;
  if (root && root->allowRemove()) mask = local ? kAllLocal : kAllLocal | kODDragOperationDelete;
  for (const auto& item : selected) {
    if (!item->canBeAliased()) mask &= ~std::uint32_t(kODDragOperationLink);
    if (!item->canBeCopied()) mask &= ~std::uint32_t(kODDragOperationCopy);
    if (!item->canBeMoved()) mask &= ~std::uint32_t(kODDragOperationMove | kODDragOperationDelete);
    if (mask == kODDragOperationNone) return kODDragOperationNone;
  }
  return mask;
}

// Option with command asks for a link, option alone for a copy, control for a link; command alone
// restricts nothing. A wish the source does not offer is dropped rather than refusing the drag:
// control on a mask of copy and move gives an empty intersection, so copy and move come back
// unchanged.
std::uint32_t DD::maskForModifiers(std::uint32_t mask, bool command, bool option, bool control) {
  std::uint32_t allowed = ~0u;
  if (option && command) allowed = kODDragOperationLink;
  else if (option) allowed = kODDragOperationCopy;
  else if (control) allowed = kODDragOperationLink;
  const std::uint32_t restricted = mask & allowed;
  return restricted ? restricted : mask;
}

// When both paths have at least three components, the root included, the third decides and the
// disk is not asked: "/Volumes/A/x" and "/Volumes/A/y/z" both give "A". Otherwise the devices are
// compared, and a path without a device is never the same place as another.
bool DD::isSamePlace(const std::string& a, const std::string& b) {
  const auto pa = pathComponents(a), pb = pathComponents(b);
  if (pa.size() >= 3 && pb.size() >= 3) return pa[2] == pb[2];
  const auto da = deviceOf(a), db = deviceOf(b);
  return da && db && *da == *db;
}

// Dropped text is written into the file's metadata, so the target must be a file that can be
// changed, not a folder that takes files.
bool DD::acceptsText(const ODItem::Ptr& item) {
  return item && item->isFile() && item->canBeWritten() && !item->isLocked();
}

// Latitude first, then longitude, eight bytes each with the lowest byte first. Shifting the bits
// gives that order on every host. A latitude of 1.0 has the bits 0x3FF0000000000000, so bytes 0 to
// 5 are 0, byte 6 is 0xF0 and byte 7 is 0x3F.
ODPasteboardData DD::gpsBytes(double latitude, double longitude) {
  ODPasteboardData bytes(16);
  for (int i = 0; i < 2; ++i) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, i == 0 ? &latitude : &longitude, 8);
    for (int b = 0; b < 8; ++b) bytes[std::size_t(i * 8 + b)] = std::uint8_t(bits >> (8 * b));
  }
  return bytes;
}

// Eight decimals and no space after the comma: 48.5 and 9.25 give "48.50000000,9.25000000".
std::string DD::gpsText(double latitude, double longitude) {
  char text[96];
  std::snprintf(text, sizeof text, "%.8lf,%.8lf", latitude, longitude);
  return text;
}

// The binary form wins, but only at exactly 16 bytes, the length gpsBytes() makes. Otherwise
// coordinates found by getGPSFromPasteboard() are packed into the same form, so callers see one
// layout.
std::optional<ODPasteboardData> DD::gpsDataForPaste(const ODPasteboard& pasteboard) {
  if (auto data = GPSData(pasteboard); data && data->size() == 16) return data;
  double latitude = 0, longitude = 0;
  if (getGPSFromPasteboard(pasteboard, &latitude, &longitude)) return gpsBytes(latitude, longitude);
  return std::nullopt;
}

std::string DD::uriListOfPaths(const std::vector<std::string>& paths) {
  std::string list;
  for (const std::string& path : paths)
    list += QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded().toStdString() + "\r\n";
  return list;
}

std::vector<std::string> DD::pathsOfURIList(const std::string& list) {
  std::vector<std::string> paths;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    std::string line = list.substr(start, end - start);
    // Advances before the line is judged, so the continue below cannot loop on a skipped line.
    // After a last line without a break, start lies past the end and the loop stops.
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    // Lines starting with # are comments in a URI list. URLs that are not local files are dropped
    // without notice, so the result can be shorter than the list, or empty.
    if (line.empty() || line.front() == '#') continue;
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(line));
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  }
  return paths;
}

// ---- Source --------------------------------------------------------------------------------

std::vector<std::string> ODBrowserDragDrop::fileList() const {
  std::vector<std::string> paths;
  for (const auto& item : view_.selectedItemsInOrder())
    if (!item->isLogical() && !item->isICA()) paths.push_back(item->url());
  return paths;
}

std::vector<ODItem::Ptr> ODBrowserDragDrop::ICAList() const {
  std::vector<ODItem::Ptr> items;
  for (const auto& item : view_.selectedItemsInOrder())
    if (item->isICA()) items.push_back(item);
  return items;
}

std::vector<ODItem::Ptr> ODBrowserDragDrop::serviceItemsList() const {
  std::vector<ODItem::Ptr> items;
  for (const auto& item : view_.selectedItemsInOrder())
    if (item->isService() && item->canBeCopied()) items.push_back(item);
  return items;
}

std::vector<std::string> ODBrowserDragDrop::cameraDragList() const {
  // Folders are left out here although ICAList() keeps them, so copy() can take a camera folder
  // that a drag does not carry.
  std::vector<std::string> urls;
  for (const auto& item : ICAList())
    if (!item->isFolder()) urls.push_back(item->url());
  return urls;
}

// The item must be selected because a drag carries the whole selection, not just the item under
// the pointer. A selection with nothing to carry starts no drag.
bool ODBrowserDragDrop::canBeginDraggingAtIndex(std::int64_t index) const {
  const auto item = view_.itemAtIndex(index);
  return item && item->isSelected() && (!dragList().empty() || !cameraDragList().empty());
}

std::uint32_t ODBrowserDragDrop::sourceOperationMask(bool local) const {
  return DD::sourceOperationMask(view_.rootItem(), view_.selectedItemsInOrder(), local);
}

// ---- Target --------------------------------------------------------------------------------

ODItem::Ptr ODBrowserDragDrop::targetItem() const {
  // A highlighted index that no longer has an item falls back to the root, as no highlight does.
  // The result is null when there is no root either.
  const std::int64_t highlighted = view_.highlightedIndex();
  if (highlighted != kODBrowserNotFound)
    if (auto item = view_.itemAtIndex(highlighted)) return item;
  return view_.rootItem();
}

std::string ODBrowserDragDrop::firstOfferedType(const ODBrowserDragInfo& drag) const {
  for (const std::string& type : DD::draggedTypes(droppedItemMakesRoot_))
    if (std::find(drag.types.begin(), drag.types.end(), type) != drag.types.end()) return type;
  return {};
}

std::uint32_t ODBrowserDragDrop::dragOperation(const ODBrowserDragInfo& drag) const {
  // Where a drop changes the root, nothing is transferred: move is simply the answer that accepts
  // the drag, given before target and types are looked at.
  if (droppedItemMakesRoot_) return kODDragOperationMove;
  const auto target = targetItem();
  if (!target) return kODDragOperationNone;
  // A camera's pictures are copied (downloaded) into a folder that takes files.
  if (!drag.cameraItems.empty())
    return target->allowAdd() && !target->isLogical() && !target->isICA() ? kODDragOperationCopy : kODDragOperationNone;
  const std::string type = firstOfferedType(drag);
  if (type.empty()) return kODDragOperationNone;
  // Text is judged before allowAdd() because its target is a file, and allowAdd() is the test for
  // targets that receive files.
  if (type == kODPasteboardTypeString) return DD::acceptsText(target) ? kODDragOperationGeneric : kODDragOperationNone;
  if (!target->allowAdd()) return kODDragOperationNone;
  const std::uint32_t mask = drag.sourceMask;
  // A move is preferred whenever the source offers it. A drag from this view needs a highlighted
  // item, since without one the target is the root that already shows the files; a drag from
  // elsewhere over the same empty area moves into the root.
  if (mask & kODDragOperationMove) {
    if (!drag.fromThisView) return kODDragOperationMove;
    return view_.highlightedIndex() != kODBrowserNotFound ? kODDragOperationMove : kODDragOperationNone;
  }
  if (drag.option && drag.command) return kODDragOperationLink;
  if (mask & (kODDragOperationCopy | kODDragOperationGeneric)) return kODDragOperationCopy;
  if (mask & kODDragOperationLink) return kODDragOperationLink;
  return kODDragOperationNone;
}

std::uint32_t ODBrowserDragDrop::draggingUpdated(const ODBrowserDragInfo& drag, std::int64_t indexUnderPointer) {
  if (droppedItemMakesRoot_) return kODDragOperationMove;
  const auto item = view_.itemAtIndex(indexUnderPointer);
  // An item is highlighted only if it can take the drop; over any other item the root becomes the
  // target. A selected item is passed over in a drag from this view, so a folder cannot be dropped
  // into itself.
  std::int64_t highlight = kODBrowserNotFound;
  if (item) {
    if (!drag.cameraItems.empty()) {
      if (item->allowAdd() && !item->isLogical() && !item->isICA()) highlight = indexUnderPointer;
    } else if (firstOfferedType(drag) == kODPasteboardTypeString) {
      if (DD::acceptsText(item)) highlight = indexUnderPointer;
    } else if (item->allowAdd() && !(drag.fromThisView && item->isSelected())) {
      highlight = indexUnderPointer;
    }
  }
  // Must come before dragOperation(), which finds its target through this highlight; in the other
  // order it would answer for the item of the previous update.
  view_.setHighlightedIndex(highlight);
  return dragOperation(drag);
}

bool ODBrowserDragDrop::performDragOperation(const ODBrowserDragInfo& drag) {
  const auto target = targetItem();
  // The operation is worked out again at the drop, so a target refused during the drag is refused
  // here too.
  if (!target || dragOperation(drag) == kODDragOperationNone) return false;
  if (!drag.cameraItems.empty()) return dropCameraItems(drag, target);
  const std::string type = firstOfferedType(drag);
  if (type == kODFileNamesPboardType) return dropFiles(drag, target);
  if (type == kODPasteboardTypeString && !droppedItemMakesRoot_) return dropText(drag.text, target);
  return false;
}

bool ODBrowserDragDrop::dropFiles(const ODBrowserDragInfo& drag, const ODItem::Ptr& target) {
  const std::vector<std::string>& paths = drag.paths;
  if (paths.empty()) return false;
  if (droppedItemMakesRoot_) {
    std::string shown = paths.front();
    struct stat st;
    const bool folder = stat(shown.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    // Only a single plain folder is shown itself. A file, a package or several paths show the
    // parent of the first: "/a/b.jpg" gives "/a", and so do "/a/x" and "/a/y" together.
    if (!folder || paths.size() > 1 || isFilePackageAtPath(shown)) shown = std::filesystem::path(shown).parent_path().string();
    if (drag.fromThisView) return false;
    const auto delegate = view_.delegate();
    return delegate && delegate->setCurrentPathForBrowserView(shown, view_);
  }
  const std::string destination = resolvedPath(target->url());
  std::uint32_t operation = dragOperation(drag);
  // A move to another place turns into a copy unless command is held. The first path stands for
  // all: from "/Volumes/A/x.jpg" to "/Volumes/B/in" the third components differ, so the files are
  // copied.
  if (operation == kODDragOperationMove && !DD::isSamePlace(paths.front(), destination) && !drag.command)
    operation = kODDragOperationCopy;
  switch (operation) {
    case kODDragOperationCopy:
      return perform(ODBrowserFileOperationAction::actionCopyFiles(paths, destination, false));
    case kODDragOperationLink:
      return perform(ODBrowserFileOperationAction::actionMakeAliasesForFiles(paths, destination, false));
    case kODDragOperationMove: {
      // The item after the last moved one takes over the selection once they leave.
      const std::set<std::string> dropped(paths.begin(), paths.end());
      // Searched from the end and before the move starts, while the indexes still fit. With items
      // 1 and 3 dropped, last becomes 3 and item 4 is selected; if the last item of the view is
      // dropped, there is no follower and nothing is selected.
      std::int64_t last = kODBrowserNotFound;
      for (std::int64_t i = view_.numberOfItems() - 1; i >= 0 && last == kODBrowserNotFound; --i)
        if (const auto item = view_.itemAtIndex(i); item && dropped.count(item->url())) last = i;
      if (last != kODBrowserNotFound)
        if (const auto follower = view_.itemAtIndex(last + 1)) follower->setSelected(true);
      return perform(ODBrowserFileOperationAction::actionMoveFiles(paths, destination, false));
    }
    default:
      return false;
  }
}

bool ODBrowserDragDrop::dropCameraItems(const ODBrowserDragInfo& drag, const ODItem::Ptr& target) {
  const std::string destination = resolvedPath(target->url());
  if (destination.empty()) return false;
  // The camera's transfer downloads them, undoable as every copy.
  return perform(ODBrowserFileOperationAction::actionWithType(10, drag.cameraItems, destination, false));
}

bool ODBrowserDragDrop::dropText(const std::string& text, const ODItem::Ptr& target) {
  if (text.empty()) return false;
  std::vector<std::string> paths;
  // Text dropped on a selected file applies to the whole selection; on an unselected one, to that
  // file alone.
  if (target->isSelected()) {
    for (const auto& item : view_.selectedItemsInOrder()) paths.push_back(item->url());
  } else {
    paths.push_back(target->url());
  }
  auto& helper = ODFileOperationHelper::sharedInstance();
  ODCommandContext::Ptr context;
  ODFileCommandWorker worker;
  if (text.rfind("\xC2\xA9", 0) == 0) {
    context = ODCommandContext::withEntries({{"ODAddedCopyright", text}});
    worker = helper.addIPTCCopyrightAction();
  } else {
    std::vector<std::string> words = keywords(text);
    // A text ending in punctuation leaves an empty part, which is no keyword.
    words.erase(std::remove(words.begin(), words.end(), std::string()), words.end());
    // Text made of nothing but separators leaves no keyword, so no operation is queued.
    if (words.empty()) return false;
    context = ODCommandContext::withEntries({{"ODAddedKeywords", words}});
    worker = helper.changeIPTCKeywordsAction();
  }
  installFileOperationKinds();
  auto operation = ODInvocationFileOperation::operationInvocationFiles(
      paths, std::make_shared<const ODWorkerInvocation>(helper.invocationForWorker(worker, context)), nullptr,
      getLocalizedString("Keywords"));
  // The worker changes the files where they are, so the operation has no destination to wait for.
  operation->setNeedsDestinationPath(false);
  ODFileOperationQueue::defaultQueue().addFileOperation(operation);
  // True means the operation was handed to the queue; how the writing ends is not reported here.
  return true;
}

// ---- Copy and paste ------------------------------------------------------------------------

bool ODBrowserDragDrop::copy(ODPasteboard& pasteboard) const {
  // Service items come first, then camera items, and files only when there are neither: a
  // selection of one service item and three files copies just the service item. When nothing fits,
  // the pasteboard is left untouched.
  auto items = serviceItemsList();
  if (items.empty()) items = ICAList();
  if (!items.empty()) {
    std::string list;
    for (const auto& item : items) list += item->url() + "\n";
    writeItem(pasteboard, kODItemsPboardType, bytesOf(list));
    return true;
  }
  const auto files = fileList();
  if (files.empty()) return false;
  writeItem(pasteboard, kODFileNamesPboardType, bytesOf(DD::uriListOfPaths(files)));
  return true;
}

bool ODBrowserDragDrop::copyMetadata(ODPasteboard& pasteboard, const char* type,
                                     std::optional<std::vector<std::uint8_t>> (*maker)(const std::string&)) const {
  const auto files = fileList();
  // The pasteboard type stands for the metadata of one file, so several selected files are
  // refused.
  if (files.size() != 1) return false;
  // A file without such metadata still writes an empty block and answers true; pasteIPTC() and
  // pasteEXIF() refuse empty data.
  writeItem(pasteboard, type, maker(files.front()).value_or(ODPasteboardData()));
  return true;
}

bool ODBrowserDragDrop::copyIPTC(ODPasteboard& pasteboard) const {
  return copyMetadata(pasteboard, kODPasteboardTypeIPTC, &ODBrowserBridge::browserCreateDataFromIPTC);
}
bool ODBrowserDragDrop::copyEXIF(ODPasteboard& pasteboard) const {
  return copyMetadata(pasteboard, kODPasteboardTypeEXIF, &ODBrowserBridge::browserCreateDataFromEXIF);
}
bool ODBrowserDragDrop::copyEXIFGPS(ODPasteboard& pasteboard) const {
  // The GPS part travels under the EXIF type, so pasteEXIF() takes it just as it takes a full
  // block.
  return copyMetadata(pasteboard, kODPasteboardTypeEXIF, &ODBrowserBridge::browserCreateDataFromEXIFGPS);
}

bool ODBrowserDragDrop::copyGPS(ODPasteboard& pasteboard) const {
  const auto selected = view_.selectedItemsInOrder();
  if (selected.size() != 1 || !selected.front()->hasGPS()) return false;
  const ODCoordinate c = selected.front()->coordinate();
  // Two forms of the same place are offered: the 16 bytes that gpsDataForPaste() prefers, and text
  // for whatever reads only strings.
  pasteboard.writeItems({{kODPasteboardTypeGPS, DD::gpsBytes(c.latitude, c.longitude)},
                         {kODPasteboardTypeString, bytesOf(DD::gpsText(c.latitude, c.longitude))}});
  return true;
}

bool ODBrowserDragDrop::pasteIPTC(const ODPasteboard& pasteboard) const {
  const auto data = IPTCData(pasteboard);
  const auto files = fileList();
  if (!data || data->empty() || files.empty()) return false;
  return perform(ODFileCommandActions::actionPasteIPTCForFiles(*data, files));
}

bool ODBrowserDragDrop::pasteEXIF(const ODPasteboard& pasteboard) const {
  const auto data = EXIFData(pasteboard);
  const auto files = fileList();
  if (!data || data->empty() || files.empty()) return false;
  return perform(
      ODFileCommandActions::actionPasteEXIFAndGPSForFiles(ODCommandContext::withEntries({{"EXIF Data", *data}}), files));
}

// Uses the same action as pasteEXIF(); the entry name "GPS Data" instead of "EXIF Data" tells it
// what the bytes are. No test for empty data is needed, as gpsDataForPaste() returns 16 bytes or
// nothing.
bool ODBrowserDragDrop::pasteGPS(const ODPasteboard& pasteboard) const {
  const auto data = DD::gpsDataForPaste(pasteboard);
  const auto files = fileList();
  if (!data || files.empty()) return false;
  return perform(
      ODFileCommandActions::actionPasteEXIFAndGPSForFiles(ODCommandContext::withEntries({{"GPS Data", *data}}), files));
}

}  // namespace od
