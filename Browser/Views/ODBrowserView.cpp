/*
 * Shows items as a grid of equal cells, filled row by row from the left, and handles their
 * painting, selection, scrolling, menus and tool tips. Two kinds of coordinates run through the
 * code: viewport points, as mouse events bring them, and content points, which add the vertical
 * scroll value. Painting, hit-testing, the scroll range and the preview requests take their
 * geometry from cellSize() and columns(), so they agree with each other. After a change of item
 * count, cell size or width, updateScrollBars must run before the visible range is worked out.
 * Mouse presses are offered to the drag helper first and become a selection if it declines.
 */
#include "Browser/Views/ODBrowserView.h"

#include "Extensions/Foundation/ODUnavailableAction.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "Browser/Views/ODBrowserViewDragDrop.h"
#include "Browser/Views/ODTitleEditorView.h"
#include "Extensions/Graphics/ODQtGraphics.h"

namespace od {

// The background is a function and not a colour, because paintEvent asks for it at each paint and
// so follows a colour that changes later.
ODBrowserView::ODBrowserView(std::string name, ODColorRef (*background)(), QStackedWidget* stack)
    : name_(std::move(name)), background_(background), stack_(stack) {
  setFrameShape(QFrame::NoFrame);
  setMinimumSize(0, 0);
  setFocusPolicy(Qt::StrongFocus);
  // Tracking is set on the viewport, which receives the mouse events, so moves arrive even with no
  // button held.
  viewport()->setMouseTracking(true);
  verticalScrollBar()->setSingleStep(16);
  cell_.setShowRating(true);
  dragDrop_ = std::make_unique<ODBrowserViewDragDrop>(*this);
  viewport()->setAcceptDrops(true);
  installBrowserViewAccessibility();
}

ODBrowserView::~ODBrowserView() {
  // The editor outlives this part of the view (the viewport deletes it): it must not
  // report to a view that is going.
  if (editor_) {
    editor_->setCommandHandler({});
    editor_->setDidEndEditingHandler({});
  }
}

// The order matters: the scroll range is computed from the new item count, and the previews to
// request depend on the scroll position that the new range allows.
void ODBrowserView::reloadData() {
  reloadItems();
  updateScrollBars();
  viewport()->update();
  validateVisiblePreviewImages();
}

// Hiding leaves the stack as it is; the page changes when another view is made visible.
void ODBrowserView::setViewVisible(bool visible) {
  if (stack_ && visible) stack_->setCurrentWidget(this);
  setVisibleInContainer(visible);
}

void ODBrowserView::setIconSize(QSizeF size) {
  // The wish is kept apart from the size in use, because resizeEvent calls resetIconSize again
  // without a new wish.
  preferredIconSize_ = size;
  resetIconSize();
  updateScrollBars();
  viewport()->update();
}

double ODBrowserView::backingScaleFactor() const {
  const QWidget* top = window();
  return top ? top->devicePixelRatioF() : 1.0;
}

QSizeF ODBrowserView::cellSize() { return cell_.cellSizeForImageSize(iconSize()); }

int ODBrowserView::columns() {
  const double w = cellSize().width();
  // Whole cells that fit, but at least one: a viewport 500 wide with cells 120 wide gives 4
  // columns, and one 100 wide still gives 1. Callers divide by the result, so it must not be 0.
  return w > 0 ? std::max(1, int(double(viewport()->width()) / w)) : 1;
}

// Gives the cell in content coordinates, before scrolling, and an empty rectangle for an invalid
// index. With 4 columns and cells of 120 by 140, index 6 is column 2 of row 1, so its corner is at
// 240, 140. The const_cast is there because cellSize() and columns() are not const.
QRectF ODBrowserView::rectForItemWithIndex(std::int64_t index) const {
  auto& self = const_cast<ODBrowserView&>(*this);
  if (!ODBrowserViewRules::indexIsValid(index, ODBrowserViewCore::numberOfItems())) return {};
  const QSizeF size = self.cellSize();
  const int cols = self.columns();
  return {double(index % cols) * size.width(), double(index / cols) * size.height(), size.width(), size.height()};
}

std::int64_t ODBrowserView::indexAtViewportPoint(QPoint p) const {
  auto& self = const_cast<ODBrowserView&>(*this);
  const QSizeF size = self.cellSize();
  // Negative points are refused first, since the conversion to an integer rounds towards zero and
  // would put x = -5 in column 0. The size check also prevents a division by zero.
  if (size.isEmpty() || p.x() < 0 || p.y() < 0) return kODBrowserNotFound;
  const int cols = self.columns();
  const double y = double(p.y() + verticalScrollBar()->value());
  const auto column = std::int64_t(double(p.x()) / size.width());
  // The strip to the right of the last full column belongs to no item. Without this test, with 4
  // columns, a point in column 4 of row 0 would hit index 4, the first item of the next row.
  if (column >= cols) return kODBrowserNotFound;
  const std::int64_t index = std::int64_t(y / size.height()) * cols + column;
  return ODBrowserViewRules::indexIsValid(index, ODBrowserViewCore::numberOfItems()) ? index : kODBrowserNotFound;
}

void ODBrowserView::updateScrollBars() {
  const QSizeF size = cellSize();
  const std::int64_t n = ODBrowserViewCore::numberOfItems();
  const int cols = columns();
  // Rounds the row count up: 9 items in 4 columns give (9 + 3) / 4 = 3 rows, and no items give 0.
  // With rows 140 high and a viewport 300 high, the scroll maximum is 420 - 300 = 120.
  const double height = double((n + cols - 1) / cols) * size.height();
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(height)) - viewport()->height()));
}

void ODBrowserView::invalidateItemWithIndex(std::int64_t index) {
  const QRectF r = rectForItemWithIndex(index);
  // The cell rectangle is moved into viewport coordinates, and toAlignedRect rounds outwards so
  // that cells with fractional edges are repainted whole.
  if (!r.isEmpty()) viewport()->update(r.translated(0, -verticalScrollBar()->value()).toAlignedRect());
}

void ODBrowserView::setNeedsDisplay() { viewport()->update(); }

void ODBrowserView::notifySelectionDidChange() {
  // Any number of cells may have changed, so the whole viewport is repainted. The installed
  // callback runs before the base class is told.
  viewport()->update();
  if (selectionChanged_) selectionChanged_();
  ODBrowserViewCore::notifySelectionDidChange();
}

ODItem::Ptr ODBrowserView::itemAtLocation(QPointF p) const {
  // Takes a content point, while indexAtViewportPoint adds the scroll value itself, so it is taken
  // off here first.
  const QPointF inViewport = p - QPointF(0, verticalScrollBar()->value());
  return itemAtIndex(indexAtViewportPoint(inViewport.toPoint()));
}

void ODBrowserView::selectItem(const ODItem::Ptr& item, bool extend) {
  if (!extend) {
    // Replacing the selection goes through selectItemAtIndex and so moves the anchor for a later
    // Shift click. Extending below leaves the anchor alone, and does nothing for a null or already
    // selected item.
    selectItemAtIndex(indexOfItem(item), false, false);
  } else if (item && !item->isSelected()) {
    item->setSelected(true);
    notifySelectionDidChange();
  }
}

void ODBrowserView::deselectAll() { selectItemAtIndex(kODBrowserNotFound, false, false); }

// Turns a vertical band in content coordinates into a half-open index range covering whole rows.
// With rows 140 high, 4 columns and 11 items, the band 150 to 450 touches rows 1 to 3, so the
// range is 4 to 16, cut to 11. A bottom edge exactly on a row boundary takes in the next row too.
std::pair<std::int64_t, std::int64_t> ODBrowserView::itemRangeInBand(double top, double bottom) {
  const QSizeF size = cellSize();
  const std::int64_t n = ODBrowserViewCore::numberOfItems();
  if (n == 0 || size.isEmpty() || bottom < top) return {0, 0};
  const int cols = columns();
  const auto firstRow = std::int64_t(std::max(0.0, top) / size.height());
  const auto lastRow = std::int64_t(std::max(0.0, bottom) / size.height());
  return {std::min(n, firstRow * cols), std::min(n, (lastRow + 1) * cols)};
}

// Requests previews for the rows in sight and not for the whole folder. It therefore has to run
// again whenever other cells may come into view, as after a reload, a resize or a scroll.
void ODBrowserView::validateVisiblePreviewImages() {
  const double top = verticalScrollBar()->value();
  const auto [first, end] = itemRangeInBand(top, top + viewport()->height());
  std::vector<ODItem::Ptr> shown;
  for (std::int64_t i = first; i < end; ++i)
    if (auto item = itemAtIndex(i)) shown.push_back(std::move(item));
  if (!shown.empty()) validateItems(shown);
}

void ODBrowserView::validateFrameSize() {
  ODBrowserViewCore::validateFrameSize();
  updateScrollBars();
}

// Command toggles one item and wins if Shift is held too. Shift selects exactly the range between
// the anchor and the index; without an anchor it acts as a plain click. A plain click selects the
// item alone, and an index without an item clears both the selection and the anchor.
bool ODBrowserView::selectItemAtIndex(std::int64_t index, bool command, bool shift) {
  // Compared with the selection afterwards, so listeners hear of real changes only; a click on the
  // item already selected alone stays silent.
  const auto before = selectedItemsInOrder();
  const auto item = itemAtIndex(index);
  if (command && item) {
    item->setSelected(!item->isSelected());
    anchor_ = index;
  } else if (shift && item && anchor_ != kODBrowserNotFound) {
    // The anchor stays put in this branch. With the anchor at 2, Shift on 5 selects 2 to 5, and
    // Shift on 0 afterwards selects 0 to 2.
    const auto [lo, hi] = std::minmax(anchor_, index);
    for (std::int64_t i = 0; i < ODBrowserViewCore::numberOfItems(); ++i)
      if (auto it = itemAtIndex(i)) it->setSelected(i >= lo && i <= hi);
  } else {
    for (const auto& it : allItems()) it->setSelected(false);
    if (item) item->setSelected(true);
    anchor_ = item ? index : kODBrowserNotFound;
  }
  const bool changed = selectedItemsInOrder() != before;
  if (changed) notifySelectionDidChange();
  return changed;
}

void ODBrowserView::selectItemAlone(const ODItem::Ptr& item) {
  const std::int64_t index = indexOfItem(item);
  selectItemAtIndex(index, false, false);
  const QRectF r = rectForItemWithIndex(index);
  // Brings the item's row to the top of the viewport where it can. For rows near the end the clamp
  // stops at the scroll maximum: a row at 280 with a maximum of 120 scrolls to 120.
  if (!r.isEmpty()) verticalScrollBar()->setValue(std::clamp(int(r.y()), 0, verticalScrollBar()->maximum()));
}

void ODBrowserView::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  const ODColorRef colour = background_ ? background_() : nullptr;
  // Filled before the painter is translated, because the event's rectangle is in viewport
  // coordinates.
  p.fillRect(event->rect(), colour ? toQColor(*colour) : QColor(Qt::white));
  const int scroll = verticalScrollBar()->value();
  // Only the cells that meet the exposed rectangle.
  const QRect exposed = event->rect().translated(0, scroll);
  const auto [first, end] = itemRangeInBand(exposed.top(), exposed.bottom());
  if (first >= end) return;
  cell_.setToolTipHost(this);
  cell_.setControlViewIsKey(hasFocus());
  // From here on content coordinates can be drawn directly, so rectForItemWithIndex is used
  // without correction.
  p.translate(0, -scroll);
  for (std::int64_t index = first; index < end; ++index) {
    const auto item = itemAtIndex(index);
    if (!item) continue;
    // One cell object draws all the items in turn, so whatever differs between items must be set
    // again before each drawWithFrame; a value left out would carry over from the item before.
    cell_.setPreviewImage(previewImageAtIndex(index));
    // The highlighted item is drawn as selected, while its own selection state stays untouched.
    cell_.setSelected(item->isSelected() || index == highlightedIndex());
    cell_.setItemIndex(std::uint64_t(index));
    cell_.setIndex(0);
    cell_.drawWithFrame(p, rectForItemWithIndex(index));
  }
  // Keeps the shared cell from holding on to the last item's preview between paints.
  cell_.setPreviewImage(nullptr);
}

void ODBrowserView::resizeEvent(QResizeEvent* event) {
  // The icon size comes first, as the scroll range depends on the cell size. The name editor and
  // the previews follow once the new layout and scroll position are settled.
  resetIconSize();
  QAbstractScrollArea::resizeEvent(event);
  updateScrollBars();
  refitNameEditor();
  validateVisiblePreviewImages();
}

void ODBrowserView::scrollContentsBy(int dx, int dy) {
  // The name editor moves with the text it edits; the shown pixels move along, and only
  // the strip the scroll uncovers is painted again.
  if (editor_ && editingItemIndex_ != kODBrowserNotFound) editor_->moveFrameBy(QPointF(dx, dy));
  viewport()->scroll(dx, dy);
  // Qt calls this after the scroll bar has its new value, so the visible range is already the new
  // one.
  validateVisiblePreviewImages();
}

bool ODBrowserView::event(QEvent* event) {
  // The event arrives after the parent has changed, so a null parent means the view was taken out.
  // A move to another parent does not count as a removal.
  if (event->type() == QEvent::ParentChange && !parentWidget()) viewWasRemovedFromSuperview();
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
  if (event->type() == QEvent::DevicePixelRatioChange) {
    // The base class handles the change first; then the visible previews are checked again, as the
    // same icon size now covers a different number of pixels.
    const bool handled = QAbstractScrollArea::event(event);
    validateVisiblePreviewImages();
    return handled;
  }
#endif
  return QAbstractScrollArea::event(event);
}

void ODBrowserView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  becomeFirstResponder();
}

void ODBrowserView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  resignFirstResponder();
}

// Builds the menu recursively from the entries and leaves out the hidden ones together with their
// submenus. The separator test comes before the submenu test, so a separator's other fields are
// ignored.
void ODBrowserView::fillMenu(QMenu& menu, const ODBrowserMenu& entries,
                             const std::function<void(const ODBrowserMenuEntry&)>& run) {
  for (const auto& entry : entries) {
    if (entry.hidden) continue;
    if (entry.separator) {
      menu.addSeparator();
    } else if (!entry.submenu.empty()) {
      QMenu* sub = menu.addMenu(QString::fromStdString(entry.title));
      // A disabled submenu without a reason of its own gets a general one, whereas a plain entry
      // below passes its reason on even when empty.
      validateWithReason(sub->menuAction(), entry.enabled,
                         entry.why.empty() ? tr("Select files in the browser first") : QString::fromStdString(entry.why));
      fillMenu(*sub, entry.submenu, run);
    } else {
      QAction* action = menu.addAction(QString::fromStdString(entry.title));
      action->setObjectName(QString::fromStdString(entry.action));
      action->setData(QVariant::fromValue(qint64(entry.tag)));
      validateWithReason(action, entry.enabled, QString::fromStdString(entry.why));
      // Both run and entry are captured by copy, so the action does not depend on the caller's
      // list staying alive. With the menu as context, the connection ends when the menu is
      // destroyed.
      QObject::connect(action, &QAction::triggered, &menu, [run, entry] { run(entry); });
    }
  }
}

// The result tells whether the command was carried out. Commands whose helper reports nothing
// count as done, and the others pass on the helper's answer.
bool ODBrowserView::performItemCommand(Command command, const std::string& path) {
  switch (command) {
    case Command::moveToEnclosingFolder:
      fileCommands_.moveToEnclosingFolder();
      return true;
    case Command::editName: {
      const std::vector<ODItem::Ptr> selection = selectedItemsInOrder();
      // With several items selected, the first one in view order gets the editor; an empty
      // selection gives false.
      return !selection.empty() && startNameEditingForItem(selection.front());
    }
    case Command::moveTo:
      return fileCommands_.moveSelectedItemsToPath(path, false);
    case Command::copyTo:
      return fileCommands_.copySelectedItemsToPath(path, false);
    case Command::aliasTo:
      return fileCommands_.makeAliasesToSelectedItemAtPath(path, false);
    case Command::refresh:
      fileCommands_.refreshList();
      return true;
    case Command::toggleQuickLook:
      toggleQuickLook();
      return true;
    case Command::moveMainArea:
      fileCommands_.moveMainAreaToIfSelected();
      return true;
    case Command::copyMainArea:
      fileCommands_.copyMainAreaToIfSelected();
      return true;
    case Command::removeFromView:
      return false;  // the drop area's own view takes its items out
  }
  return false;
}

void ODBrowserView::setContextMenuFiller(std::function<void(QMenu&)> filler) { contextMenuFiller_ = std::move(filler); }

void ODBrowserView::contextMenuEvent(QContextMenuEvent* event) {
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  // The viewport's events reach the scroll area in viewport coordinates.
  const QPointF logical = QPointF(event->pos()) + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
  const auto entries = menuForEvent(logical, ODBrowserPasteboardState::general());
  // Past this line either a filler is set or entries has a value, which is what permits the
  // dereference below.
  if (!entries && !contextMenuFiller_) return;
  QMenu menu(this);
  // A filler replaces the standard entries altogether instead of adding to them.
  if (contextMenuFiller_)
    contextMenuFiller_(menu);
  else
    fillMenu(menu, *entries, [this](const ODBrowserMenuEntry& e) { performMenuAction(e.action, e.tag); });
  // exec returns once the menu has closed, so the menu can live on the stack. An empty menu is not
  // opened.
  if (!menu.isEmpty()) menu.exec(event->globalPos());
}

void ODBrowserView::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  // A press the drag helper takes must not reach the selection, or starting a drag could undo a
  // selection of several items.
  if (dragDrop_->mousePress(*event)) return;
  const auto mods = event->modifiers();
  // A press outside the cells gives kODBrowserNotFound, which without modifiers clears the
  // selection.
  selectItemAtIndex(indexAtViewportPoint(event->position().toPoint()), mods & Qt::ControlModifier,
                    mods & Qt::ShiftModifier);
}

void ODBrowserView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragDrop_->mouseMove(*event)) QAbstractScrollArea::mouseMoveEvent(event);
}
void ODBrowserView::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragDrop_->mouseRelease(*event)) QAbstractScrollArea::mouseReleaseEvent(event);
}
void ODBrowserView::dragEnterEvent(QDragEnterEvent* event) { dragDrop_->dragEnter(*event); }
void ODBrowserView::dragMoveEvent(QDragMoveEvent* event) { dragDrop_->dragMove(*event); }
void ODBrowserView::dragLeaveEvent(QDragLeaveEvent*) { dragDrop_->dragLeave(); }
void ODBrowserView::dropEvent(QDropEvent* event) { dragDrop_->drop(*event); }

bool ODBrowserView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QPointF logical = help->pos() + QPointF(0, verticalScrollBar()->value());
    const std::string text = toolTipAt(logical);
    // An empty text hides the tip explicitly, so the one from the previous item does not linger
    // over an empty place.
    if (text.empty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), QString::fromStdString(text), viewport());
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

namespace {
// The pair is shared by all browser views: first holds the new-folder dialog, second the rename
// dialog. As a static inside a function it is built on first use, so it does not depend on the
// order in which globals are initialised.
std::pair<ODBrowserView::FolderDialogRunner, ODBrowserView::FolderDialogRunner>& folderDialogRunners() {
  static std::pair<ODBrowserView::FolderDialogRunner, ODBrowserView::FolderDialogRunner> runners;
  return runners;
}
}  // namespace

// Replaces both runners at once. An empty function switches its dialog off, since the two run
// functions below test before they call.
void ODBrowserView::setFolderDialogRunners(FolderDialogRunner newFolderWithSelection, FolderDialogRunner renameFolder) {
  folderDialogRunners() = {std::move(newFolderWithSelection), std::move(renameFolder)};
}

void ODBrowserView::runNewFolderWithSelection(ODBrowserView& view) {
  if (folderDialogRunners().first) folderDialogRunners().first(view);
}

void ODBrowserView::runRenameFolder(ODBrowserView& view) {
  if (folderDialogRunners().second) folderDialogRunners().second(view);
}

}  // namespace od
