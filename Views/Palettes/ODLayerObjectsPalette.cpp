/*
 * Shows a document's layers as a table and turns clicks, drags and menu choices on it into named
 * commands. ODLayerArrayController is the table model: it observes the document data and its
 * layers, and passes their changes on as model resets or dataChanged. The table uses the
 * controller's selection model, so selecting rows also sets the document's current layer.
 * ODLayerTableView handles mouse and drag events, ODLayerTextCell draws and edits the names, and
 * ODLayerObjectsPalette builds the widgets and sends commands through the callbacks in the
 * controller's actions. Renaming is the exception and goes straight to the layer. Rows appear only
 * once setLayerArrayController has attached a controller that has document data.
 */
#include "Views/Palettes/ODLayerObjectsPalette.h"

#include "Extensions/Foundation/ODUnavailableAction.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>

#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Views/Kit/ODKitSupport.h"
#include "Views/Palettes/ODLayerSettingsPopup.h"

namespace od {

namespace {

// Also sets the thumbnail column's width, 44 + 4 = 48, and leaves 2 points above and below the 40
// point icons.
constexpr int kLayerRowHeight = 44;
constexpr int kLayerIconColumnWidth = 26;

// A named image of the resources, else one drawn here, made once.
QPixmap layerPaletteImage(const char* name, bool selected, int kind) {
  // A named resource wins; selected and kind matter only for the drawn fallback.
  const ODKitImage& named = kitImageNamed(name);
  if (!named.isNull()) return QPixmap::fromImage(named.scale1);
  QPixmap pixmap(18, 18);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink = selected ? Qt::white : QColor(60, 60, 60);
  p.setPen(QPen(ink, 1.4));
  // The 4 by 4 board of 3.5 point squares spans 2 to 16, the same 14 by 14 area the outline
  // frames; the ink then covers its left half.
  if (kind == 0) {
    // Opacity: a half-filled square over a checkerboard.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        p.fillRect(QRectF(2 + x * 3.5, 2 + y * 3.5, 3.5, 3.5), (x + y) % 2 ? QColor(200, 200, 200) : QColor(255, 255, 255));
    p.fillRect(QRectF(2, 2, 7, 14), ink);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(2, 2, 14, 14));
  } else {
    // Visibility: an eye, open or closed.
    QPainterPath eye;
    // The upper lid runs between the corners (2, 9) and (16, 9). A quadratic curve gets halfway to
    // its control point, so the top of the lid is at y 5, not 1.
    eye.moveTo(2, 9);
    eye.quadTo(9, 1, 16, 9);
    // Kind 1 adds the lower lid and a pupil. The remaining kind leaves just the upper lid, which
    // reads as a closed eye.
    if (kind == 1) {
      eye.quadTo(9, 17, 2, 9);
      p.drawPath(eye);
      p.setBrush(ink);
      p.drawEllipse(QPointF(9, 9), 2.6, 2.6);
    } else {
      p.drawPath(eye);
    }
  }
  return pixmap;
}

// The process id separates running programs and the counter separates controllers within one, so
// the third controller of process 812 gets "812-3". acceptDrop compares this token to refuse rows
// that came from another list.
std::string newDragToken() {
  static std::atomic<unsigned long> counter{0};
  return std::to_string(QCoreApplication::applicationPid()) + "-" + std::to_string(++counter);
}

}  // namespace

// ---- The layer array controller ------------------------------------------------------------

ODLayerArrayController::ODLayerArrayController(QObject* parent)
    : QAbstractTableModel(parent), selection_(new QItemSelectionModel(this, this)), dragToken_(newDragToken()) {
  // During a reset the row numbers may not match the document's list, so the current layer index
  // is left alone while resetting_ is set. The signal goes out either way.
  connect(selection_, &QItemSelectionModel::selectionChanged, this, [this] {
    // The first selected row is the layer that painting and effects change.
    const ODLayerRows rows = selectionIndexes();
    if (auto data = data_.lock(); data && !rows.empty() && !resetting_) data->setCurrentLayerIndex(rows.front());
    emit derivedPropertiesChanged();
  });
}

// The document data and the layers are held weakly and may outlive this model, so the observers
// are taken off whichever of them still exist.
ODLayerArrayController::~ODLayerArrayController() {
  dropLayerObservers();
  if (auto data = data_.lock()) {
    data->removeObserver(layersToken_);
    data->removeObserver(useLayersToken_);
  }
}

// Setting the same data again does nothing, so the selection survives. Otherwise the whole
// exchange happens inside one model reset: the old observers go while data_ still leads to the old
// document, then the new ones are added.
void ODLayerArrayController::setDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data) {
  if (data == data_.lock()) return;
  beginResetModel();
  dropLayerObservers();
  if (auto old = data_.lock()) {
    old->removeObserver(layersToken_);
    old->removeObserver(useLayersToken_);
  }
  layersToken_ = useLayersToken_ = 0;
  data_ = data;
  if (data) {
    // The callbacks hold a QPointer, so a notification that comes after this model is gone does
    // nothing.
    QPointer<ODLayerArrayController> self = this;
    // A list change arrives as a pair: willChange opens the model reset and didChange closes it.
    layersToken_ = data->addObserver("layers", [self](const std::string&, KeyValueChange change) {
      if (!self) return;
      if (change == KeyValueChange::willChange) self->layersWillChange();
      else self->layersDidChange();
    });
    // Only the icon cells are announced as changed, as the layers themselves are the same. The
    // rowCount test keeps an empty list from asking for row -1.
    useLayersToken_ = data->addObserver("useLayers", [self](const std::string&, KeyValueChange change) {
      if (self && change == KeyValueChange::didChange && self->rowCount() > 0)
        emit self->dataChanged(self->index(0, visibleColumn), self->index(self->rowCount() - 1, opacityColumn));
    });
  }
  observeLayers();
  endResetModel();
  // The reset has emptied the selection, so it is set again from the document. This must follow
  // endResetModel, since views and the selection model take up the new rows only then.
  if (data && data->countOfLayers() > 0) setSelectionIndexes({std::size_t(data->currentLayerIndex())});
  emit derivedPropertiesChanged();
}

void ODLayerArrayController::setTableView(QTableView* table) { table_ = table; }

// selectedRows counts a row only if all its columns are selected, and promises no order. Sorting
// makes front() the topmost selected row, which the callers rely on.
ODLayerRows ODLayerArrayController::selectionIndexes() const {
  ODLayerRows rows;
  for (const QModelIndex& i : selection_->selectedRows()) rows.push_back(std::size_t(i.row()));
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Replaces the selection with whole rows, as selectionIndexes needs. Rows past the end are dropped
// one by one: {1, 9} with three layers selects row 1. An empty list clears the selection.
void ODLayerArrayController::setSelectionIndexes(const ODLayerRows& rows) {
  QItemSelection chosen;
  for (const std::size_t r : rows)
    if (r < layerCount()) chosen.select(index(int(r), 0), index(int(r), kColumnCount - 1));
  selection_->select(chosen, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // NoUpdate moves the current cell without touching the selection just made. The name column is
  // chosen because it is the one the edit key can open.
  if (!rows.empty() && rows.front() < layerCount())
    selection_->setCurrentIndex(index(int(rows.front()), stringColumn), QItemSelectionModel::NoUpdate);
}

// Returns null without data or past the end. A negative row cast to size_t becomes a huge number,
// so the same test refuses it.
std::shared_ptr<ODBitmapLayer> ODLayerArrayController::layerAtRow(std::size_t row) const {
  auto data = data_.lock();
  if (!data || row >= data->countOfLayers()) return nullptr;
  return data->objectInLayersAtIndex(row);
}

// The count is asked of the document each time and not cached, so it follows the document even in
// the middle of a change.
std::size_t ODLayerArrayController::layerCount() const {
  auto data = data_.lock();
  return data ? std::size_t(data->countOfLayers()) : 0;
}

// Has one entry per row, so positions match row numbers; a missing layer counts as hidden.
std::vector<bool> ODLayerArrayController::visibleLayers() const {
  std::vector<bool> visible;
  for (std::size_t i = 0, n = layerCount(); i < n; ++i) {
    auto layer = layerAtRow(i);
    visible.push_back(layer && layer->visible());
  }
  return visible;
}

bool ODLayerArrayController::useLayers() const {
  auto data = data_.lock();
  return data && data->useLayers();
}

// Runs while the rows still name the old layers. The selection is remembered as layers, because
// the same row number may mean another layer afterwards. A second willChange before didChange is
// ignored, since beginResetModel and endResetModel must come in pairs.
void ODLayerArrayController::layersWillChange() {
  if (resetting_) return;
  resetting_ = true;
  selectedBefore_.clear();
  for (const std::size_t r : selectionIndexes())
    if (auto layer = layerAtRow(r)) selectedBefore_.push_back(layer);
  beginResetModel();
}

void ODLayerArrayController::layersDidChange() {
  // A didChange that had no willChange before it still gets a complete reset.
  if (!resetting_) beginResetModel();
  dropLayerObservers();
  // The old list has to be taken out first: observeLayers clears and refills shownLayers_.
  std::vector<std::weak_ptr<ODBitmapLayer>> before = std::move(shownLayers_);
  observeLayers();
  endResetModel();
  // Must be cleared before the selection is set below, or the selection handler would not pass the
  // new first row on to the document.
  resetting_ = false;
  // Layers that came into the list are selected; else the selected ones that stay; else
  // the current layer.
  auto among = [](const std::vector<std::weak_ptr<ODBitmapLayer>>& list, const ODBitmapLayer* layer) {
    return std::any_of(list.begin(), list.end(), [layer](const auto& w) { return w.lock().get() == layer; });
  };
  // Take layers A and B with B selected. If C is inserted on top, C was not shown before, so
  // inserted is {0} and C gets selected. If A is deleted instead, inserted is empty and B is kept,
  // now at row 0.
  ODLayerRows inserted, kept;
  for (std::size_t r = 0, n = layerCount(); r < n; ++r) {
    const ODBitmapLayer* layer = layerAtRow(r).get();
    if (!among(before, layer)) inserted.push_back(r);
    else if (among(selectedBefore_, layer)) kept.push_back(r);
  }
  selectedBefore_.clear();
  // If no row was shown before, the list was replaced, and selecting every layer would be wrong;
  // the current layer is used. A list that was empty before keeps its new rows as inserted.
  if (inserted.size() == layerCount() && !before.empty()) inserted.clear();  // a new list altogether
  if (!inserted.empty()) setSelectionIndexes(inserted);
  else if (!kept.empty()) setSelectionIndexes(kept);
  else if (auto data = data_.lock(); data && data->countOfLayers() > 0)
    setSelectionIndexes({std::size_t(data->currentLayerIndex())});
  emit derivedPropertiesChanged();
}

// Adds to layerTokens_ without clearing it, so dropLayerObservers must run first or the layers
// would be observed twice.
void ODLayerArrayController::observeLayers() {
  shownLayers_.clear();
  QPointer<ODLayerArrayController> self = this;
  for (std::size_t r = 0, n = layerCount(); r < n; ++r) {
    std::shared_ptr<ODBitmapLayer> layer = layerAtRow(r);
    if (!layer) continue;
    shownLayers_.push_back(layer);
    // The raw pointer serves only to tell layers apart and is never followed. Capturing the shared
    // pointer would make the layer's own observer keep it alive.
    const ODBitmapLayer* raw = layer.get();
    for (const char* key : {"name", "visible", "opacity", "previewImage"}) {
      const bool preview = std::string_view(key) == "previewImage";
      layerTokens_.emplace_back(layer, layer->addObserver(key, [self, raw, preview](const std::string&, KeyValueChange c) {
        if (self && c == KeyValueChange::didChange) self->layerRowChanged(raw, preview);
      }));
    }
  }
}

// The tokens are paired with weak pointers: a layer that is already gone took its observers with
// it and needs no removal.
void ODLayerArrayController::dropLayerObservers() {
  for (auto& [weak, token] : layerTokens_)
    if (auto layer = weak.lock()) layer->removeObserver(token);
  layerTokens_.clear();
}

// Finds the row by the layer's identity, since a row number stored in the observer would go stale.
// A new preview redraws just the thumbnail, while a change of name, visibility or opacity redraws
// the row and also tells the palette.
void ODLayerArrayController::layerRowChanged(const ODBitmapLayer* layer, bool preview) {
  for (std::size_t r = 0; r < shownLayers_.size(); ++r)
    if (shownLayers_[r].lock().get() == layer) {
      const int row = int(r);
      emit dataChanged(index(row, preview ? imageColumn : visibleColumn), index(row, imageColumn));
      if (!preview) emit derivedPropertiesChanged();
      return;
    }
}

// The list is flat: rows have no children, so a valid parent gives 0 here and in columnCount.
int ODLayerArrayController::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(layerCount());
}

int ODLayerArrayController::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant ODLayerArrayController::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  std::shared_ptr<ODBitmapLayer> layer = layerAtRow(std::size_t(index.row()));
  if (!layer) return {};
  // The icon columns have a second set of images for selected rows, so the picture depends on the
  // selection as well as on the layer.
  const bool selected = selection_->isRowSelected(index.row(), QModelIndex());
  switch (index.column()) {
    case visibleColumn:
      if (role == Qt::DecorationRole) {
        if (layer->visible())
          return selected ? ODLayerObjectsPalette::visibleSelectedLayerImage() : ODLayerObjectsPalette::visibleLayerImage();
        return selected ? ODLayerObjectsPalette::hiddenSelectedLayerImage() : ODLayerObjectsPalette::hiddenLayerImage();
      }
      if (role == Qt::AccessibleTextRole) return layer->visible() ? tr("Visible") : tr("Hidden");
      if (role == Qt::ToolTipRole) return layer->visible() ? tr("Hide Layer") : tr("Show Layer");
      break;
    case opacityColumn:
      if (role == Qt::DecorationRole)
        return selected ? ODLayerObjectsPalette::transparencySelectedImage() : ODLayerObjectsPalette::transparencyImage();
      // The opacity is a fraction, so 0.5 is read out as 50 %.
      if (role == Qt::AccessibleTextRole) return tr("Opacity %1 %").arg(qRound(layer->opacity() * 100));
      if (role == Qt::ToolTipRole) return tr("Opacity");
      break;
    case stringColumn:
      if (role == Qt::DisplayRole || role == Qt::EditRole) return QString::fromStdString(layer->name());
      break;
    case imageColumn:
      if (role == Qt::DecorationRole) {
        const ODLayerPreviewImage& preview = layer->previewImage();
        // A layer without a preview shows an empty cell.
        if (!preview.representation1x) return {};
        CGPtr<CGImage> image(CGBitmapContextCreateImage(preview.representation1x.get()));
        return QPixmap::fromImage(imageWithCGImage(image.get()));
      }
      if (role == Qt::AccessibleTextRole) return tr("Thumbnail of %1").arg(QString::fromStdString(layer->name()));
      break;
    default:
      break;
  }
  // Reached by roles that the columns above leave unanswered. Names are still drawn on the left,
  // because ODLayerTextCell sets its own alignment.
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
  return {};
}

// Renaming is the only edit made through the model. No dataChanged is emitted here, as the redraw
// relies on the "name" observer from observeLayers.
bool ODLayerArrayController::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || index.column() != stringColumn) return false;
  std::shared_ptr<ODBitmapLayer> layer = layerAtRow(std::size_t(index.row()));
  if (!layer) return false;
  std::string name = value.toString().toStdString();
  // An empty name keeps the old one; an unchanged one is no edit (no undo step).
  layer->validateName(&name);
  if (name != layer->name()) layer->setName(name);
  return true;
}

// Rows can be dragged but are not drop targets themselves. The invalid index stands for the list
// as a whole, which does take drops.
Qt::ItemFlags ODLayerArrayController::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
  if (index.column() == stringColumn) f |= Qt::ItemIsEditable;
  return f;
}

// The payload carries row numbers with this controller's token, not the layers, so it means
// something only to this controller. The caller takes over the returned object.
QMimeData* ODLayerArrayController::mimeDataForRows(const ODLayerRows& rows) const {
  auto* mime = new QMimeData;
  mime->setData(QString::fromLatin1(kLayerIndexesMimeType), QByteArray::fromStdString(encodeLayerDrag(dragToken_, rows)));
  return mime;
}

bool ODLayerArrayController::acceptDrop(const QMimeData* mime, long row) {
  if (!mime || !mime->hasFormat(QString::fromLatin1(kLayerIndexesMimeType))) return false;
  const QByteArray payload = mime->data(QString::fromLatin1(kLayerIndexesMimeType));
  const std::optional<ODLayerDrag> drag =
      decodeLayerDrag(std::string_view(payload.constData(), std::size_t(payload.size())), layerCount());
  // Only this controller's own drag, with rows of the list as it stands.
  if (!drag || drag->sourceToken != dragToken_) return false;
  // The row is a gap: 0 lies above the first layer and layerCount() below the last, and a negative
  // one is taken as 0. This model reorders nothing itself; the action does the move.
  if (actions_.moveLayersToRow) actions_.moveLayersToRow(drag->rows, row < 0 ? 0 : row);
  return true;
}

// ---- The name cell ----------------------------------------------------------------------------

QRect ODLayerTextCell::textRectForBounds(const QRect& bounds, int textHeight) {
  // Centres a line of text: 44 high bounds with 16 high text give an inset of 14 and a height of
  // 16. An odd difference rounds the inset down, so 17 high text gets 13 and a height of 18.
  const int inset = (bounds.height() - textHeight) / 2;
  return QRect(bounds.x(), bounds.y() + inset, bounds.width(), bounds.height() - 2 * inset);
}

// The style draws the cell first, with its text removed, so that the selection background looks
// native. The name is then drawn twice on top, first as the shadow and then as the text that
// covers it.
void ODLayerTextCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem background = option;
  initStyleOption(&background, index);
  background.text.clear();
  // An option may come without a widget; the application's style then stands in.
  QStyle* style = background.widget ? background.widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &background, painter, background.widget);

  const QString name = index.data(Qt::DisplayRole).toString();
  const bool light = textShouldBeLight(option.state & QStyle::State_Selected, isEditing_);
  const QRect text = textRectForBounds(option.rect.adjusted(4, 0, -4, 0), option.fontMetrics.height());
  const QString shown = option.fontMetrics.elidedText(name, Qt::ElideRight, text.width());
  painter->save();
  painter->setFont(option.font);
  // The shadow: dark and one point down under light text, light and one point up under dark.
  painter->setPen(light ? QColor(0, 0, 0, 128) : QColor(255, 255, 255, 128));
  painter->drawText(text.translated(0, light ? 1 : -1), Qt::AlignLeft | Qt::AlignVCenter, shown);
  painter->setPen(light ? Qt::white : Qt::black);
  painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, shown);
  painter->restore();
}

// isEditing_ stays set until destroyEditor and influences the text colour in paint. It is one flag
// for the whole delegate, not one for each row.
QWidget* ODLayerTextCell::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  isEditing_ = true;
  auto* editor = new QLineEdit(parent);
  editor->setAccessibleName(tr("Layer Name"));
  editor->setFrame(false);
  (void)option;
  (void)index;
  return editor;
}

void ODLayerTextCell::destroyEditor(QWidget* editor, const QModelIndex& index) const {
  isEditing_ = false;
  QStyledItemDelegate::destroyEditor(editor, index);
}

// Uses the same centring as paint, but with the field's preferred height, so the name stays on its
// line when editing starts.
void ODLayerTextCell::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const {
  editor->setGeometry(textRectForBounds(option.rect.adjusted(2, 0, -2, 0), editor->sizeHint().height()));
}

// ---- The table --------------------------------------------------------------------------------

namespace {

// The palette's table: clicks on an enabled visibility or opacity cell act without
// selecting the row; rows drag as the controller's private type, dropped between rows of
// this table only.
class ODLayerTableView final : public QTableView {
 public:
  explicit ODLayerTableView(ODLayerObjectsPalette* palette) : QTableView(palette), palette_(palette) {}

 protected:
  // Asked afresh each time, because the palette's controller can be replaced or be null during
  // this table's life.
  ODLayerArrayController* controller() const { return palette_->layerArrayController(); }

  // Sets hit only when it returns true. With layers switched off it returns false, so a click on
  // an icon falls through to ordinary row selection.
  bool buttonCellAt(const QPoint& pos, QModelIndex* hit) const {
    const QModelIndex i = indexAt(pos);
    ODLayerArrayController* c = controller();
    if (!i.isValid() || !c || !c->useLayers()) return false;
    if (i.column() != ODLayerArrayController::visibleColumn && i.column() != ODLayerArrayController::opacityColumn)
      return false;
    *hit = i;
    return true;
  }

  void mousePressEvent(QMouseEvent* event) override {
    QModelIndex hit;
    if (event->button() == Qt::LeftButton && buttonCellAt(event->position().toPoint(), &hit)) {
      if (hit.column() == ODLayerArrayController::visibleColumn) {
        // The eye is Layer > Show Layer or Hide Layer for its row: the image window's
        // undoable command, never a change of the layer behind the document's back.
        if (const auto& perform = controller()->actions().perform)
          perform("hideShowLayers:", ODLayerRows{std::size_t(hit.row())});
      } else {
        palette_->showOpacityPopup(hit.row());
      }
      event->accept();
      return;
    }
    // A right click leaves the selection to the context menu's target-row rule.
    if (event->button() == Qt::RightButton) {
      // The menu still opens, since Qt sends the context menu event separately from the press.
      event->accept();
      return;
    }
    QTableView::mousePressEvent(event);
  }

  // Qt delivers the second press of a double click here and not to mousePressEvent. Swallowing it
  // means that a double click on the eye toggles the layer once.
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    QModelIndex hit;
    if (buttonCellAt(event->position().toPoint(), &hit)) {
      event->accept();
      return;
    }
    QTableView::mouseDoubleClickEvent(event);
  }

  void startDrag(Qt::DropActions) override {
    ODLayerArrayController* c = controller();
    if (!c) return;
    const ODLayerRows rows = c->selectionIndexes();
    if (rows.empty()) return;
    // Making this table the drag's source is what lets acceptsDrag recognise its own rows. The
    // drag carries the whole selection, though its picture shows just the topmost selected row.
    auto* drag = new QDrag(this);
    drag->setMimeData(c->mimeDataForRows(rows));
    const QRect first = visualRect(c->index(int(rows.front()), ODLayerArrayController::stringColumn));
    drag->setPixmap(viewport()->grab(QRect(0, first.y(), viewport()->width(), first.height())));
    // Blocks until the drag ends. The result can be ignored, because dropEvent has by then asked
    // for the move. The base class would instead remove the dragged rows from the model after a
    // move.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
  }

  bool acceptsDrag(const QDropEvent* event) const {
    return event->source() == this && event->mimeData()->hasFormat(QString::fromLatin1(kLayerIndexesMimeType));
  }

  // The gap a drop point falls into: before the row under it, or after it in its lower half.
  long dropRowAt(const QPoint& pos) const {
    // With a 44 high row at y 0 the centre is 21, so a point at y 20 gives gap 0 and one at y 30
    // gives gap 1. Below the last row the gap is the layer count.
    const QModelIndex i = indexAt(pos);
    if (!i.isValid()) return controller() ? long(controller()->layerCount()) : 0;
    const QRect r = visualRect(i);
    return pos.y() < r.center().y() ? i.row() : i.row() + 1;
  }

  void dragEnterEvent(QDragEnterEvent* event) override {
    if (!acceptsDrag(event)) {
      event->ignore();
      return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
  }

  void dragMoveEvent(QDragMoveEvent* event) override {
    if (!acceptsDrag(event)) {
      event->ignore();
      return;
    }
    // Kept for paintEvent, which draws the marker; hence the update of the viewport.
    dropRow_ = dropRowAt(event->position().toPoint());
    viewport()->update();
    event->setDropAction(Qt::MoveAction);
    event->accept();
  }

  void dragLeaveEvent(QDragLeaveEvent* event) override {
    dropRow_ = -1;
    viewport()->update();
    event->accept();
  }

  void dropEvent(QDropEvent* event) override {
    // The gap is worked out from the drop point itself, and the marker is cleared before the
    // checks, so it goes away even if the drop is refused.
    const long row = dropRowAt(event->position().toPoint());
    dropRow_ = -1;
    viewport()->update();
    ODLayerArrayController* c = controller();
    if (!acceptsDrag(event) || !c || !c->acceptDrop(event->mimeData(), row)) {
      event->ignore();
      return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
  }

  void paintEvent(QPaintEvent* event) override {
    QTableView::paintEvent(event);
    if (dropRow_ < 0) return;
    // The gap the rows would drop into.
    QPainter p(viewport());
    // Gap 3 of three unscrolled 44 high rows has no row of its own, so the line goes below the
    // last one, at 88 + 44 = 132. The clamp covers a list that shrank during the drag, and an
    // empty list gets the line at the top.
    const int count = model() ? model()->rowCount() : 0;
    int y = 0;
    if (count > 0) {
      const long row = std::min<long>(dropRow_, count);
      y = row < count ? rowViewportPosition(int(row)) : rowViewportPosition(count - 1) + rowHeight(count - 1);
    }
    p.setPen(QPen(palette().color(QPalette::Highlight), 2));
    p.drawLine(0, y, viewport()->width(), y);
  }

 private:
  ODLayerObjectsPalette* palette_;
  long dropRow_ = -1;
};

}  // namespace

// ---- The palette ------------------------------------------------------------------------------

const QPixmap& ODLayerObjectsPalette::transparencyImage() {
  // Each of these six images is made at its first use, not at program start, because a QPixmap
  // needs the application object to exist. The returned reference stays valid from then on.
  static const QPixmap image = layerPaletteImage("LayerTransparency", false, 0);
  return image;
}
const QPixmap& ODLayerObjectsPalette::transparencySelectedImage() {
  static const QPixmap image = layerPaletteImage("LayerTransparency_selected", true, 0);
  return image;
}
const QPixmap& ODLayerObjectsPalette::visibleLayerImage() {
  static const QPixmap image = layerPaletteImage("Show_Layer_norm", false, 1);
  return image;
}
const QPixmap& ODLayerObjectsPalette::hiddenLayerImage() {
  static const QPixmap image = layerPaletteImage("Hide_Layer_norm", false, 2);
  return image;
}
const QPixmap& ODLayerObjectsPalette::visibleSelectedLayerImage() {
  static const QPixmap image = layerPaletteImage("Show_Layer_select", true, 1);
  return image;
}
const QPixmap& ODLayerObjectsPalette::hiddenSelectedLayerImage() {
  static const QPixmap image = layerPaletteImage("Hide_Layer_select", true, 2);
  return image;
}

ODLayerObjectsPalette::ODLayerObjectsPalette() : ODPalette("ODLayerObjectsPalette") {
  setObjectName(QStringLiteral("ODLayerObjectsPalette"));
  setWindowTitle(tr("Layers"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 4);
  column->setSpacing(2);
  auto* table = new ODLayerTableView(this);
  table_ = table;
  table_->setObjectName(QStringLiteral("layerTable"));
  table_->setAccessibleName(tr("Layers"));
  table_->horizontalHeader()->hide();
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setDefaultSectionSize(kLayerRowHeight);
  table_->setShowGrid(false);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // These triggers apply to the whole table, but flags() makes only the name column editable.
  table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  table_->setDragEnabled(true);
  table_->setAcceptDrops(true);
  table_->setDragDropMode(QAbstractItemView::DragDrop);
  // Qt's own marker is off because ODLayerTableView draws the gap in its paintEvent.
  table_->setDropIndicatorShown(false);
  table_->setContextMenuPolicy(Qt::CustomContextMenu);
  table_->setIconSize(QSize(40, 40));
  textCell_ = new ODLayerTextCell(table_);
  table_->setItemDelegateForColumn(ODLayerArrayController::stringColumn, textCell_);
  column->addWidget(table_, 1);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(6, 0, 6, 0);
  addCell_ = new QToolButton(this);
  addCell_->setText(QStringLiteral("+"));
  addCell_->setToolTip(tr("New Layer"));
  addCell_->setAccessibleName(tr("New Layer"));
  addCell_->setAutoRaise(true);
  // Without focus of its own, the button leaves the keyboard focus where it was when clicked.
  addCell_->setFocusPolicy(Qt::NoFocus);
  deleteCell_ = new QToolButton(this);
  deleteCell_->setText(QStringLiteral("\u2212"));
  deleteCell_->setToolTip(tr("Delete Layer"));
  deleteCell_->setAccessibleName(tr("Delete Layer"));
  deleteCell_->setAutoRaise(true);
  deleteCell_->setFocusPolicy(Qt::NoFocus);
  buttons->addWidget(addCell_);
  buttons->addWidget(deleteCell_);
  buttons->addStretch(1);
  column->addLayout(buttons);

  connect(addCell_, &QToolButton::clicked, this, [this] { performLayerAction("insertNewLayer:"); });
  connect(deleteCell_, &QToolButton::clicked, this, [this] { performLayerAction("deleteLayers:"); });
  connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    const QModelIndex i = table_->indexAt(pos);
    // A click below the rows gives -1, so the menu opens with no clicked row.
    QMenu* menu = contextMenuForRow(i.isValid() ? i.row() : -1);
    menu->exec(table_->viewport()->mapToGlobal(pos));
    delete menu;
    // exec returns when the menu has closed. Until this reset the clicked row has a say in
    // selectionIndexes; afterwards the button commands go by the selection again.
    clickedRow_ = -1;
  });
  // Undo here: the typing while a name is edited (the field's own), else the document's.
  auto* undo = new QShortcut(QKeySequence::Undo, this);
  connect(undo, &QShortcut::activated, this, [this] {
    if (controller_ && controller_->actions().undo) controller_->actions().undo();
  });
  // The default size applies only if no frame was stored, so the user's own size is kept.
  if (!hasStoredFrame()) resize(240, 300);
  updateButtons();
}

ODLayerObjectsPalette::~ODLayerObjectsPalette() { ODLayerSettingsPopup::hide(); }

// Null detaches the palette. The popup is hidden first, since it may still show a layer of the old
// controller, and the old connections are cut before the new controller is stored.
void ODLayerObjectsPalette::setLayerArrayController(ODLayerArrayController* controller) {
  if (controller == controller_) return;
  ODLayerSettingsPopup::hide();
  if (controller_) {
    controller_->setTableView(nullptr);
    disconnect(derivedConnection_);
    disconnect(resetConnection_);
  }
  controller_ = controller;
  table_->setModel(controller);
  if (controller) {
    // setModel gives the table a selection model of its own. It is replaced by the controller's,
    // so both see the same selection, and must be deleted here because Qt leaves a replaced
    // selection model to the caller.
    QItemSelectionModel* own = table_->selectionModel();
    table_->setSelectionModel(controller->selectionModel());
    if (own && own != controller->selectionModel()) own->deleteLater();
    controller->setTableView(table_);
    derivedConnection_ = connect(controller, &ODLayerArrayController::derivedPropertiesChanged, this, [this] {
      updateButtons();
      table_->viewport()->update();
    });
    // Needs the model in place, as a header section must exist before its resize mode can be set.
    // It runs again after each model reset, when the header sets up its sections anew. The name
    // column takes the width that is left.
    auto columns = [this] {
      table_->setColumnWidth(ODLayerArrayController::visibleColumn, kLayerIconColumnWidth);
      table_->setColumnWidth(ODLayerArrayController::opacityColumn, kLayerIconColumnWidth);
      table_->setColumnWidth(ODLayerArrayController::imageColumn, kLayerRowHeight + 4);
      table_->horizontalHeader()->setSectionResizeMode(ODLayerArrayController::stringColumn, QHeaderView::Stretch);
    };
    columns();
    resetConnection_ = connect(controller, &QAbstractItemModel::modelReset, this, columns);
  }
  updateButtons();
}

// clickedRow_ is -1 unless a context menu has been built for a row, so ordinarily the selection
// alone is handed to layerTargetRows.
ODLayerRows ODLayerObjectsPalette::selectionIndexes() const {
  if (!controller_) return {};
  return layerTargetRows(clickedRow_, controller_->selectionIndexes());
}

// Returns the command's own result, and also false when there is no controller or no perform
// callback.
bool ODLayerObjectsPalette::performLayerAction(const std::string& action) {
  if (!controller_ || !controller_->actions().perform) return false;
  QPointer<ODLayerArrayController> keep = controller_;
  return keep->actions().perform(action, selectionIndexes());
}

// Leaves clickedRow_ set, so the caller must put it back to -1 once the menu is done, and delete
// the menu. The row has to be stored before the targets are asked for, as selectionIndexes reads
// it.
QMenu* ODLayerObjectsPalette::contextMenuForRow(long row) {
  clickedRow_ = row;
  auto* menu = new QMenu(this);
  const struct {
    const char* title;
    const char* action;
  } items[] = {
      {"New Layer", "insertNewLayer:"},
      {"Duplicate Layer", "duplicateLayers:"},
      {"Delete Layer", "deleteLayers:"},
      {"Hide Layer", "hideShowLayers:"},
      {"-", ""},
      {"Bring to Front", "bringLayersToFront:"},
      {"Bring Forward", "bringLayersForward:"},
      {"Send Backward", "sendLayersBackward:"},
      {"Send to Back", "sendLayersToBack:"},
      {"-", ""},
      {"Merge Down", "mergeLayers:"},
      {"Merge Visible", "mergeVisibleLayers:"},
      {"Merge All", "mergeAllLayers:"},
      {"-", ""},
      {"Export All Layers as PNGs\u2026", "exportAllLayersAsPNGs:"},
  };
  const ODLayerRows targets = selectionIndexes();
  for (const auto& item : items) {
    if (std::string_view(item.title) == "-") {
      menu->addSeparator();
      continue;
    }
    QAction* a = menu->addAction(tr(item.title));
    const std::string name = item.action;
    a->setData(QString::fromStdString(name));
    ODLayerArrayActions::ItemState state;
    if (controller_ && controller_->actions().validate) state = controller_->actions().validate(name, targets);
    validateWithReason(a, state.enabled,
                       state.why.empty() ? awaitedStateReason(ODAwaitedState::picture) : tr(state.why.c_str()));
    // The callback can replace the title. The entry listed as Hide Layer depends on this, since
    // its one action both hides and shows.
    if (!state.title.empty()) a->setText(tr(state.title.c_str()));
    // The rows are fixed when the menu opens: the item acts on them.
    connect(a, &QAction::triggered, this, [this, name, targets] {
      QPointer<ODLayerArrayController> c = controller_;
      if (c && c->actions().perform) c->actions().perform(name, targets);
    });
  }
  return menu;
}

void ODLayerObjectsPalette::showOpacityPopup(long row) {
  if (!controller_ || row < 0) return;
  std::shared_ptr<ODBitmapLayer> layer = controller_->layerAtRow(std::size_t(row));
  if (!layer) return;
  // The icon's rectangle: the cell shrunk to the image, centred.
  const QRect cell = table_->visualRect(controller_->index(int(row), ODLayerArrayController::opacityColumn));
  const QSize image = transparencyImage().size();
  // Half the spare space comes off each side: a cell 26 by 44 with an 18 by 18 image loses 4 on
  // the left and right and 13 at the top and bottom.
  const QRect icon = cell.adjusted((cell.width() - image.width()) / 2, (cell.height() - image.height()) / 2,
                                   -(cell.width() - image.width()) / 2, -(cell.height() - image.height()) / 2);
  const QRect global(table_->viewport()->mapToGlobal(icon.topLeft()), icon.size());
  // Held weakly, so the waiting timer does not prolong the undo manager's life. The layer is
  // captured as a shared pointer and stays alive until the popup has it.
  std::weak_ptr<ODUndoManaging> undo;
  if (auto data = controller_->documentData()) undo = data->undoManagerRef();
  // After the click has been handled: a name being edited ends first.
  QPointer<ODLayerObjectsPalette> self = this;
  QTimer::singleShot(0, this, [self, layer, global, undo] {
    if (!self) return;
    // Taking the focus away closes an open name editor and commits its text before the popup
    // appears.
    if (QWidget* focus = self->focusWidget()) focus->clearFocus();
    ODLayerOpacitySettingsPopup* popup = ODLayerOpacitySettingsPopup::layerOpacitySettingsPopup(undo);
    popup->setLayerObject(layer);
    popup->showNearRect(global);
  });
}

// Detaching hides the popup, cuts the signal connections and takes the model out of the table.
void ODLayerObjectsPalette::prepareToTerminate() { setLayerArrayController(nullptr); }

// Runs whenever the controller reports derivedPropertiesChanged. It asks with the controller's own
// selection, so a row clicked for the context menu does not affect the buttons.
void ODLayerObjectsPalette::updateButtons() {
  ODLayerArrayActions::ItemState add, remove;
  if (controller_ && controller_->actions().validate) {
    const ODLayerRows rows = controller_->selectionIndexes();
    add = controller_->actions().validate("insertNewLayer:", rows);
    remove = controller_->actions().validate("deleteLayers:", rows);
  }
  // Without a picture there are no layers to ask: the commands wait for one.
  const auto why = [](const ODLayerArrayActions::ItemState& item) {
    return item.why.empty() ? tr("Open a picture first") : QString::fromStdString(item.why);
  };
  validateWithReason(addCell_, add.enabled, why(add));
  validateWithReason(deleteCell_, remove.enabled, why(remove));
}

}  // namespace od
