/*
 * Gives tables and outlines a dark look and supplies the delegates that draw their rows. The dark
 * views set palettes and style sheets when they are built, with fallback colours where a look
 * colour or picture is absent. In the outline view a left press on a check box goes straight to
 * the cell, which writes the model and then emits a signal; the cell's editorEvent does the same
 * for views that pass presses on. Drawing, hit testing and editing in that cell build on one
 * split, 18 points in. The image cells place the title first, shorten it for a colour label, and
 * then fit the image.
 */
#include "Views/Kit/Drawn/ODDrawnTables.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <set>

#include "Extensions/Graphics/ODQtGraphics.h"
#include "Extensions/GraphicsCore/ODColorExtensions.h"
#include "Views/Kit/Drawn/ODDrawnPainter.h"

namespace od {

namespace {

QColor tableLookColor(const ODColorRef& color, QColor fallback) { return color ? toQColor(*color) : fallback; }

// The colour of a picture's middle, for rows filled with it.
QColor pictureColor(const char* name, QColor fallback) {
  const ODKitImage& image = drawnImage(name);
  if (image.isNull()) return fallback;
  // Integer halves pick the pixel: a picture 4 by 24 is read at (2, 12). One pixel speaks for the
  // whole picture, so a patterned one would give whatever colour lies there.
  return image.scale1.pixelColor(image.scale1.width() / 2, image.scale1.height() / 2);
}

// Sets colours for the plain rows, the alternate rows, the selection and the text. The palette is
// copied, changed and set back whole, so roles not named here keep their values.
void setDarkPalette(QAbstractItemView* view, QColor base, QColor alternate, QColor highlight) {
  QPalette palette = view->palette();
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::Window, base);
  palette.setColor(QPalette::AlternateBase, alternate);
  palette.setColor(QPalette::Highlight, highlight);
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::Text, Qt::white);
  view->setPalette(palette);
  view->setAlternatingRowColors(true);
  // No focus frame around the current cell.
  view->setStyleSheet(QStringLiteral("QAbstractItemView { outline: 0; }"));
}

}  // namespace

// ---- ODTableView -----------------------------------------------------------------------------

ODTableView::ODTableView(QWidget* parent) : QTableView(parent) {
  setSelectionBehavior(QAbstractItemView::SelectRows);
}

// The set drops repeats and sorts: with whole rows selected, each column of a row brings its own
// index, so rows 3 and 1 of a two-column table come as four indexes and leave as {1, 3}. Without a
// model there is no selection model and the result is empty.
std::vector<int> ODTableView::selectedRowIndexes() const {
  std::set<int> rows;
  if (selectionModel())
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) rows.insert(index.row());
  return std::vector<int>(rows.begin(), rows.end());
}

// The rows are removed by the callback, not here; a true result means the view has to reload. The
// callback also runs with an empty list when nothing is selected, and without a callback nothing
// happens.
void ODTableView::removeAction() {
  if (!removeRowsWithIndexes) return;
  if (removeRowsWithIndexes(this, selectedRowIndexes())) reloadData();
}

void ODTableView::reloadData() {
  // A reset drops the selection, open editors and the scroll position. The signal comes after it,
  // so listeners that restore any of these work on the fresh view.
  reset();
  emit dataReloaded();
}

void ODTableView::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  // An event without text gives 0, which matches neither code below. The codes 8 and 127 are
  // backspace and delete in ASCII, so a key that carries one of them as text counts even when its
  // key code is another.
  const char16_t first = text.isEmpty() ? 0 : text.toUpper().at(0).unicode();
  const bool deletes = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete || first == 8 ||
                       first == 127;
  if (!deletes) return QTableView::keyPressEvent(event);
  // The base class does not see a deleting key, so it starts no edit or keyboard search with it.
  removeAction();
}

void ODTableView::focusOutEvent(QFocusEvent* event) {
  // Another view taking the keyboard clears the selection; a menu opening over the
  // table or its window going to the background does not.
  if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason && selectionModel())
    selectionModel()->clearSelection();
  // The base class gets the event whether or not the selection was cleared.
  QTableView::focusOutEvent(event);
}

// ---- The dark looks -------------------------------------------------------------------------

ODGrayTableView::ODGrayTableView(QWidget* parent) : QTableView(parent) {
  QPalette palette = this->palette();
  // Only the selection colour differs from the palette the view already has.
  palette.setColor(QPalette::Highlight, tableLookColor(toolSelectedColor(), QColor(70, 110, 160)));
  setPalette(palette);
}

ODGrayTransparentTableView::ODGrayTransparentTableView(QWidget* parent) : QTableView(parent) {
  setDarkPalette(this, pictureColor("FileListCenter", Qt::black), pictureColor("GrayTransparentTable", QColor(20, 20, 20)),
                 QColor(128, 128, 128));
  // The view behind the rows stays black; the rows take the two pictures' colours.
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::black);
  setPalette(palette);
  setGridStyle(Qt::SolidLine);
  // This sheet replaces the one setDarkPalette set, so it has to repeat the outline rule or the
  // focus frame would return.
  setStyleSheet(QStringLiteral("QTableView { outline: 0; gridline-color: #555555; }"));
}

ODGrayTransparentOutlineView::ODGrayTransparentOutlineView(QWidget* parent) : QTreeView(parent) {
  setDarkPalette(this, tableLookColor(grayContentBackgroundColor(), QColor(50, 50, 50)),
                 tableLookColor(grayAlternateContentBackgroundColor(), QColor(56, 56, 56)),
                 tableLookColor(toolSelectedColor(), QColor(70, 110, 160)));
}

// The row of the open editor, or -1 when none is open. It counts within the row's parent, so in a
// tree it does not name a row by itself; drawRow only asks whether it is negative.
int ODGrayTransparentOutlineView::editedRow() const {
  if (state() != QAbstractItemView::EditingState) return -1;
  return currentIndex().isValid() ? currentIndex().row() : -1;
}

void ODGrayTransparentOutlineView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
  QStyleOptionViewItem row = option;
  // While a row is edited the selection shows no colour.
  if (editedRow() >= 0) row.palette.setColor(QPalette::Highlight, Qt::transparent);
  QTreeView::drawRow(painter, row, index);
}

// Replaces Qt's branch drawing altogether: rows without children get nothing, and no connecting
// lines appear.
void ODGrayTransparentOutlineView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
  if (!model() || !model()->hasChildren(index)) return;
  const ODKitImage& arrow = drawnImage(isExpanded(index) ? "GrayArrow_Expanded" : "GrayArrow_Collapsed");
  const double indent = indentation();
  // The rectangle spans the indentation of all levels, and the arrow belongs in the last one.
  // QRect::right() is one less than the true edge, hence the + 1: with x 0, width 40 and an
  // indentation of 20, the slot runs from 20 to 40, and an arrow 10 wide starts at 25.
  const QRectF slot(rect.right() + 1 - indent, rect.y(), indent, rect.height());
  drawDrawnImage(*painter, arrow,
                 QRectF(slot.x() + (slot.width() - arrow.size.width()) / 2,
                        slot.y() + (slot.height() - arrow.size.height()) / 2, arrow.size.width(), arrow.size.height()));
}

void ODGrayTransparentOutlineView::mousePressEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  // Other delegates give null here, and their presses take the normal way.
  auto* cell = index.isValid() ? qobject_cast<ODGrayEditableCheckboxCell*>(itemDelegateForIndex(index)) : nullptr;
  if (cell && event->button() == Qt::LeftButton && ODGrayEditableCheckboxCell::hitsCheckbox(event->position(), visualRect(index))) {
    // Returning without the base class leaves the selection and current row as they were and opens
    // no editor, so a check box can be toggled without selecting its row.
    cell->trackCheckbox(model(), index);
    return;
  }
  QTreeView::mousePressEvent(event);
}

// ---- The editable check box cell ------------------------------------------------------------

ODGrayEditableCheckboxCell::ODGrayEditableCheckboxCell(QObject* parent) : QStyledItemDelegate(parent) {}
ODGrayEditableCheckboxCell::~ODGrayEditableCheckboxCell() = default;

// The box strip starts one point above the cell and ends at its bottom: bounds of 100 by 20 at (0,
// 10) give (0, 9) with size 18 by 21. Its width of 18 must match the offset in titleRectForBounds,
// or box and title would overlap or part.
QRectF ODGrayEditableCheckboxCell::checkboxRectForBounds(const QRectF& r) {
  return QRectF(r.x(), r.y() - 1, 18, r.height() + 1);
}

QRectF ODGrayEditableCheckboxCell::titleRectForBounds(const QRectF& r) {
  return QRectF(r.x() + 18, r.y(), r.width() - 18, r.height());
}

bool ODGrayEditableCheckboxCell::hitsCheckbox(QPointF point, const QRect& cellRect) {
  // Its right and bottom edges belong to the title: 18 points in, the title begins.
  const QRectF box = checkboxRectForBounds(QRectF(cellRect));
  // In a cell that starts at x 0, a press at 17.5 hits the box and one at 18 does not.
  return point.x() >= box.left() && point.x() < box.right() && point.y() >= box.top() && point.y() < box.bottom();
}

void ODGrayEditableCheckboxCell::trackCheckbox(QAbstractItemModel* model, const QModelIndex& index) {
  // Both flags are needed, the same test paint uses to draw the box as enabled.
  if (!model || !(index.flags() & Qt::ItemIsUserCheckable) || !(index.flags() & Qt::ItemIsEnabled)) return;
  const auto old = Qt::CheckState(index.data(Qt::CheckStateRole).toInt());
  // A partly checked box becomes checked, as an unchecked one does; only a checked box becomes
  // unchecked.
  const Qt::CheckState next = old == Qt::Checked ? Qt::Unchecked : Qt::Checked;
  // A model that refuses the value keeps its state, and checkAction is not emitted.
  if (!model->setData(index, int(next), Qt::CheckStateRole)) return;
  emit checkAction(index, next);
}

bool ODGrayEditableCheckboxCell::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) {
  // The box is this cell's own: Qt's check indicator handling, which would toggle the
  // state from a press near the title, never runs.
  const auto type = event->type();
  // Key events also come back unhandled, so the space bar does not toggle the box as it would with
  // the base delegate.
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
    return false;
  const auto* mouse = static_cast<QMouseEvent*>(event);
  if (!hitsCheckbox(mouse->position(), option.rect)) return false;
  // Views that pass presses on: the press toggles, the rest of the click does nothing more.
  if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) trackCheckbox(model, index);
  // True tells the view the event is used up, so a double click in the box does not open the
  // title's editor.
  return true;
}

// Draws in three passes: the row's background over the whole cell, the title in its own part, then
// the check box on top. The style would otherwise lay out text and check mark in its own way.
void ODGrayEditableCheckboxCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
  QStyleOptionViewItem title = option;
  initStyleOption(&title, index);
  // Without this the style would draw a second check mark and push the title aside.
  title.features &= ~QStyleOptionViewItem::HasCheckIndicator;
  // The row's background across the whole cell, the title in its part.
  QStyleOptionViewItem background = title;
  background.text.clear();
  background.icon = QIcon();
  const QWidget* view = option.widget;
  QStyle* style = view ? view->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &background, painter, view);
  title.rect = titleRectForBounds(QRectF(option.rect)).toRect();
  // The background pass has already painted brush and selection. Both are taken off the title so
  // it does not paint them again over its part.
  title.backgroundBrush = Qt::NoBrush;
  title.state &= ~QStyle::State_Selected;
  // With the selected state gone the style would use the plain text colour, so the colour for a
  // selected row is put in by hand.
  title.palette.setColor(QPalette::Text, option.palette.color(option.state & QStyle::State_Selected
                                                                  ? QPalette::HighlightedText
                                                                  : QPalette::Text));
  style->drawControl(QStyle::CE_ItemViewItem, &title, painter, view);

  ODButtonState box;
  box.enabled = (index.flags() & Qt::ItemIsUserCheckable) && (index.flags() & Qt::ItemIsEnabled);
  const int value = index.data(Qt::CheckStateRole).toInt();
  // The cell's states are 1 for checked, -1 for partly checked and 0 for unchecked, which differ
  // from Qt's values.
  box.state = value == Qt::Checked ? 1 : value == Qt::PartiallyChecked ? -1 : 0;
  box.size = size_;
  painter->save();
  checkbox_.drawWithFrame(*painter, checkboxRectForBounds(QRectF(option.rect)), box, QString());
  painter->restore();
}

QWidget* ODGrayEditableCheckboxCell::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                                  const QModelIndex& index) const {
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  // An opaque editor in the usual text colours over the dark row (a style sheet, as the
  // dark views' own sheet reaches their editors too).
  editor->setPalette(QApplication::palette());
  editor->setStyleSheet(QStringLiteral("background-color: palette(base); color: palette(text);"));
  // Only line edits are adjusted; editors of other kinds keep their frame and margins.
  if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    line->setFrame(false);
    line->setTextMargins(0, 1, 0, 1);
  }
  return editor;
}

void ODGrayEditableCheckboxCell::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                      const QModelIndex&) const {
  // The editor covers the title and leaves the box in sight, one point higher than the title's
  // rectangle: a cell of 100 by 20 at (0, 10) gets an editor of 82 by 20 at (18, 9).
  editor->setGeometry(titleRectForBounds(QRectF(option.rect)).translated(0, -1).toRect());
}

// ---- The image cells ------------------------------------------------------------------------

ODImageCell::ODImageCell(QObject* parent) : QStyledItemDelegate(parent) {}

// A strip of height t along the bottom, 4 points in at each side, whether or not there is an
// image: a frame of 100 by 120 with t 20 gives (4, 100) and size 92 by 20.
QRectF ODImageCell::rectForTitle(double t, const QRectF& f, bool) const {
  return QRectF(f.x() + 4, f.y() + f.height() - t, f.width() - 8, t);
}

// Fits the image into the space above the title, keeping its proportions and enlarging small
// images too. In a frame of 100 by 120 with a title 20 high, a is 100. An image of 200 by 100
// needs only e = 50 at full width, so it lands at (0, 25) as 100 by 50; one of 50 by 100 would
// need 200, so the height limits it to 50 by 100 at (25, 0).
QRectF ODImageCell::imageRectInFrame(const QRectF& f, const QRectF& title, QSizeF image) const {
  // An image without width or height would make the divisions below meaningless.
  if (image.isEmpty()) return QRectF();
  const double a = f.height() - title.height();
  const double r = image.width() / image.height();
  const double e = f.width() / r;
  if (a > e) return QRectF(f.x(), f.y() + (a - e) * 0.5, f.width(), e);
  return QRectF(f.x() + (f.width() - r * a) * 0.5, f.y(), r * a, a);
}

// The title stands beside the image, centred in height: in a frame 20 high at the origin, a title
// 16 high starts at (24, 2) with an image and at (4, 2) without.
QRectF ODOutlineViewCell::rectForTitle(double t, const QRectF& f, bool hasImage) const {
  return QRectF(hasImage ? f.x() + f.height() + 4 : f.x() + 4, f.y() + (f.height() - t) * 0.5, f.width() - f.height(),
                t);
}

QRectF ODOutlineViewCell::imageRectInFrame(const QRectF& f, const QRectF&, QSizeF image) const {
  if (image.isEmpty()) return QRectF();
  // The image fits into a square of side s, 2 points in from the left, and the title plays no
  // part. In a frame of 200 by 21, s is 20: a 40 by 20 image becomes 20 by 10 at (2, 5), a 10 by
  // 20 image stays that size at (7, 0).
  const double s = std::min(f.width(), f.height() - 1);
  const double r = image.width() / image.height();
  if (s > s / r) return QRectF(f.x() + 2, f.y() + (s - s / r) * 0.5, s, s / r);
  return QRectF(f.x() + 2 + (s - r * s) * 0.5, f.y(), r * s, s);
}

// Makes room for the label by shortening the caller's title by 18, so it must run before the title
// is drawn. The oval is 10 across, 2 points from the frame's right edge and halfway down the
// frame. A title of 18 or less is left as it is and gets no oval.
QRectF ODImageCell::labelOvalRect(const QRectF& f, QRectF& title) {
  if (title.width() <= 18) return QRectF();
  title.setWidth(title.width() - 18);
  return QRectF(f.x() + f.width() - 12, f.y() + (f.height() - 10) * 0.5, 10, 10);
}

void ODImageCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  // The row's background and selection as the view draws them, without text or icon.
  opt.text.clear();
  opt.icon = QIcon();
  opt.features &= ~QStyleOptionViewItem::HasDecoration;
  const QWidget* view = option.widget;
  QStyle* style = view ? view->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, view);

  const QRectF frame(option.rect);
  const QString title = index.data(Qt::DisplayRole).toString();
  const QVariant decoration = index.data(Qt::DecorationRole);
  QImage image = decoration.value<QImage>();
  // The decoration may be a QImage or a QPixmap; if it yields neither, the image stays null and
  // only the title is drawn.
  if (image.isNull()) image = decoration.value<QPixmap>().toImage();
  const QColor label = index.data(ColorLabelRole).value<QColor>();
  const bool highlighted = option.state & QStyle::State_Selected;
  const bool windowKey = view && view->isActiveWindow();

  painter->save();
  QFont font = option.font;
  const QFontMetricsF metrics(font);
  QRectF titleRect;
  // The height comes from the font's metrics, so a larger font takes more of the frame from the
  // image in ODImageCell.
  if (!title.isEmpty()) titleRect = rectForTitle(metrics.height(), frame, !image.isNull());
  if (label.isValid() && !title.isEmpty()) {
    const QRectF oval = labelOvalRect(frame, titleRect);
    if (!oval.isEmpty()) {
      painter->setRenderHint(QPainter::Antialiasing);
      QPainterPath path;
      path.addEllipse(oval);
      painter->fillPath(path, label);
      // The white ring needs keyboard focus as well as an active window, while the title below
      // turns white without focus.
      const bool focused = highlighted && windowKey && view->hasFocus();
      painter->setPen(QPen(focused ? QColor(Qt::white) : label.darker(125), 1));
      painter->drawPath(path);
    }
  }
  if (!title.isEmpty()) {
    const QColor text = highlighted && windowKey ? QColor(Qt::white) : opt.palette.color(QPalette::Text);
    painter->setPen(text);
    painter->setFont(font);
    // Horizontal alignment comes from the item; vertically the text is always centred in its
    // rectangle.
    const Qt::Alignment align = opt.displayAlignment & Qt::AlignHorizontal_Mask;
    painter->drawText(titleRect, int(align | Qt::AlignVCenter | Qt::TextSingleLine),
                      metrics.elidedText(title, Qt::ElideMiddle, titleRect.width()));
  }
  if (!image.isNull()) {
    // Without a title an empty rectangle is passed, so ODImageCell gives the image the full height
    // of the frame. A label has changed only the title's width, which the image's place does not
    // depend on.
    const QRectF target = imageRectInFrame(frame, title.isEmpty() ? QRectF() : titleRect, image.deviceIndependentSize());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, image);
  }
  painter->restore();
}

}  // namespace od
