/*
 * Shows a collage page as a graphics scene, with one item for each element of the stack and an
 * overlay above them for outlines, knobs and mouse input. The overlay passes clicks, in page
 * coordinates, to its delegate, which the layout controller of the current type supplies; the
 * elements take no clicks themselves. Changes come back through observers on the collage and its
 * elements, which rebuild, move or redraw the items. The page measures y upward from its bottom
 * and the scene downward from its top, so points crossing between them go through the conversion
 * methods of the canvas.
 */
#include "CollageMaker/Views/ODCollageCanvasView.h"
#include "Extensions/Foundation/ODUserImageReader.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "Backend/Utils/ODQContexts.h"
#include "CollageMaker/Controllers/ODCollageLayoutFreestyleController.h"
#include "CollageMaker/Controllers/ODCollageLayoutMosaicController.h"
#include "CollageMaker/PicturePackage/Window/ODPicturePackageImageListView.h"
#include "Extensions/Foundation/ODUnavailableAction.h"
#include "Extensions/Graphics/ODQtGraphics.h"

namespace od {

namespace {

// The faint outline of an empty slide: one point at 72 ppi, wider as the page is finer.
double placeholderLineWidth(const ODCollage& collage) { return double(collage.resolution()) / 72; }

}  // namespace

const QImage& holderPhotoImage() {
  // Our own placeholder art, drawn once: a framed landscape with a sun.
  static const QImage image = [] {
    QImage picture(64, 48, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without this fill the art would stand on noise.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 200), 2));
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawRoundedRect(QRectF(2, 2, 60, 44), 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(QPointF(44, 15), 5, 5);
    p.drawPolygon(QPolygonF({QPointF(8, 40), QPointF(24, 20), QPointF(34, 32), QPointF(40, 26), QPointF(56, 40)}));
    return picture;
  }();
  return image;
}

// ---- Previews ---------------------------------------------------------------------------

const ODCollagePreviewCache::Preview& ODCollagePreviewCache::previewForPath(const std::string& path) {
  auto found = previews_.find(path);
  if (found != previews_.end()) return found->second;
  Preview preview;
  if (slideImages_) {
    // The method returns a reference, so a picture still on its way needs an empty preview that
    // outlives the call. It is not put into previews_, and the next call asks the cache again.
    static const Preview none;
    bool flipped = false;
    CGPtr<CGImage> picture = slideImages_->createCGImageForSlideImageURL(path, &flipped);
    // Not kept until it came: the cache says when the preview is there.
    if (!picture) return none;
    preview.image = imageWithCGImage(picture.get());
    // The cache's previews have their rows bottom up, as Quartz draws them.
    if (flipped) preview.image = preview.image.mirrored(false, true);
    // Here the full size is that of the picture the cache delivered, not one read from the file.
    preview.fullSize = preview.image.size();
    return previews_.emplace(path, std::move(preview)).first->second;
  }
  ODUserImageReader file(path);
  QImageReader& reader = file.reader();
  // The orientation stored in the file is applied after decoding, so size() and the scaled size
  // below are in the file's unturned orientation. The limit is the same for both sides and so
  // holds after a quarter turn too.
  reader.setAutoTransform(true);
  const QSize full = reader.size();
  if (full.isValid() && full.width() > 0 && full.height() > 0) {
    preview.fullSize = full;
    // Only a preview is decoded: camera-size pictures are read at a fraction of their size.
    if (std::max(full.width(), full.height()) > kMaximumSide)
      reader.setScaledSize(full.scaled(kMaximumSide, kMaximumSide, Qt::KeepAspectRatio));
    preview.image = reader.read();
    // A failed decode is made to look like a file without a known size: null image, empty size.
    if (preview.image.isNull()) preview.fullSize = {};
  }
  // Failures are kept too, as an entry with a null image, so an unreadable file is not opened
  // again at each paint.
  return previews_.emplace(path, std::move(preview)).first->second;
}

// With a slide image cache the request goes straight to it, and it sets the flip flag. Otherwise
// the picture comes from the preview, whose rows are already top down, so the flag is cleared
// before anything can return. An unreadable file gives an empty pointer.
CGPtr<CGImage> ODCollagePreviewCache::createCGImageForSlideImageURL(const std::string& path, bool* imageIsFlipped) {
  if (slideImages_) return slideImages_->createCGImageForSlideImageURL(path, imageIsFlipped);
  if (imageIsFlipped) *imageIsFlipped = false;
  const Preview& preview = previewForPath(path);
  if (preview.image.isNull()) return CGPtr<CGImage>();
  return CGPtr<CGImage>(newCGImageFromQImage(preview.image));
}

ODCollageElementPtr ODCollagePreviewCache::elementAtLocation(CGPoint canvasPoint) {
  return finder_ ? finder_(canvasPoint) : nullptr;
}

void fillCollageContextMenu(QMenu& menu, const std::vector<ODCollageMenuEntry>& entries) {
  for (const ODCollageMenuEntry& entry : entries) {
    QAction* item = menu.addAction(QString::fromStdString(entry.title));
    validateWithReason(item, entry.enabled, QString::fromStdString(entry.why));
    // The loop variable is a reference into the vector, so the pointer difference is the entry's
    // index: the third entry stores 2. popUpContextMenu uses it to find the action again, which
    // needs the same, unchanged list.
    item->setData(int(&entry - entries.data()));
  }
}

void ODCollagePreviewCache::popUpContextMenu(const std::vector<ODCollageMenuEntry>& entries) {
  if (entries.empty()) return;
  QMenu menu;
  fillCollageContextMenu(menu, entries);
  // exec waits in its own event loop until the menu closes and answers null when it is dismissed,
  // so entries must stay alive until then. The action runs after the menu is gone.
  QAction* chosen = menu.exec(QCursor::pos());
  if (!chosen) return;
  const ODCollageMenuEntry& entry = entries[std::size_t(chosen->data().toInt())];
  if (entry.action) entry.action();
}

// Keeps the order of the drag and skips what is not a readable picture, so a mixed drag still
// gives its pictures. canRead looks for a known format and does not decode the whole file.
std::vector<std::string> droppedImageFiles(const QMimeData* data) {
  std::vector<std::string> files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const QFileInfo info(url.toLocalFile());
    if (info.exists() && !info.isDir() && ODUserImageReader(info.absoluteFilePath().toStdString()).reader().canRead())
      files.push_back(info.absoluteFilePath().toStdString());
  }
  return files;
}

// URLs that are not local are passed over, but the first local file decides alone: a drag of a
// text file followed by a picture gives an empty string here, while droppedImageFiles would give
// the picture.
std::string firstDroppedImageFile(const QMimeData* data) {
  if (!data || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const QFileInfo info(url.toLocalFile());
    if (!info.exists() || info.isDir()) return {};
    // Only the first file counts; it must be a picture the preview reader knows.
    if (ODUserImageReader(info.absoluteFilePath().toStdString()).reader().canRead())
      return info.absoluteFilePath().toStdString();
    return {};
  }
  return {};
}

// ---- Element items ----------------------------------------------------------------------

ODCollageElementView::ODCollageElementView(ODCollageCanvasView& canvas, ODCollageElementPtr element)
    : canvas_(canvas), element_(std::move(element)) {
  // The overlay handles the clicks. A right click it ignores must not be caught by an element
  // underneath on its way to the view.
  setAcceptedMouseButtons(Qt::NoButton);
  // A move or a turn places the item again; a new size draws it anew.
  observe("location", [this] { followElement(); });
  // Observers report later changes only, so the first size and place are taken here.
  followElement();
}

// The callbacks capture this item, so they have to go before it does. The observed objects are
// held as raw pointers, which element_ still keeps alive at this point.
ODCollageElementView::~ODCollageElementView() {
  for (const auto& [object, token] : observations_) object->removeObserver(token);
}

void ODCollageElementView::observe(const char* key, std::function<void()> changed) {
  observations_.emplace_back(element_.get(),
                             element_->addObserver(key, [changed = std::move(changed)](const std::string&, KeyValueChange c) {
                               // Observers are called before and after a change; before it the
                               // element still has its old values.
                               if (c == KeyValueChange::didChange) changed();
                             }));
}

void ODCollageElementView::setZOrderIndex(std::size_t index) {
  zOrderIndex_ = index;
  setZValue(double(index));
}

// Places the item by its centre. On a page 800 high, an element at (100, 100) of 200 x 150 has its
// centre at (200, 175), which is (200, 625) in the scene. Only a new size discards the drawn
// picture; a move or a turn keeps it.
void ODCollageElementView::followElement() {
  const CGRect b = element_->bounds();
  const QSizeF size(b.size.width, b.size.height);
  if (size != size_) {
    // Must come before size_ changes: the scene needs the old boundingRect, which is computed from
    // size_, to clear the place the item leaves.
    prepareGeometryChange();
    size_ = size;
    invalidateContent();
  }
  setPos(canvas_.scenePointFromPagePoint({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2}));
  // Counter-clockwise on the page is clockwise in the scene's downward y.
  setRotation(-element_->rotationAngle());
}

void ODCollageElementView::updateCacheSize() {
  // The next paint draws the picture again only when its shown size changed.
  update();
}

void ODCollageElementView::invalidateContent() {
  cache_ = QImage();
  update();
}

QRectF ODCollageElementView::boundingRect() const {
  // Centred on the item's origin, so that setPos gives the centre and setRotation turns the
  // element about it.
  return {-size_.width() / 2, -size_.height() / 2, size_.width(), size_.height()};
}

void ODCollageElementView::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  // Drawn once into a picture at the size the item is shown: a move or a turn only places
  // that picture again; a new size, picture or border draws it anew.
  if (size_.isEmpty()) return;
  // Device pixels per page unit: at a surface scale of 0.5 on a display of ratio 2 it is 1, and a
  // 200 x 150 element gets a 200 x 150 picture. The lower limit keeps the scale above zero.
  const double scale = std::max(canvas_.surfaceScale(), 0.001) * canvas_.devicePixelRatioF();
  const QSize shown(std::max(1, int(std::ceil(size_.width() * scale))), std::max(1, int(std::ceil(size_.height() * scale))));
  // An invalidated cache_ has size 0 x 0 and shown is at least 1 x 1, so dropping the picture is
  // enough to have it drawn anew here.
  if (cache_.size() != shown) {
    cache_ = QImage(shown, QImage::Format_ARGB32_Premultiplied);
    cache_.fill(Qt::transparent);
    // Lives in this block only, so painting on cache_ has ended before the picture is drawn below.
    QPainter content(&cache_);
    content.setRenderHint(QPainter::Antialiasing);
    // The pixel size was rounded up, so the factors come from it and not from scale; the content
    // then reaches the picture's edges exactly. The shift after it is in page units and puts the
    // origin at the centre, where drawContent expects it.
    content.scale(shown.width() / size_.width(), shown.height() / size_.height());
    content.translate(size_.width() / 2, size_.height() / 2);
    ++paintCount_;
    drawContent(&content);
  }
  painter->save();
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawImage(boundingRect(), cache_);
  painter->restore();
}

ODCollageSlideCarrierView::ODCollageSlideCarrierView(ODCollageCanvasView& canvas, ODCollageSlidePtr slide)
    : ODCollageElementView(canvas, slide), slide_(std::move(slide)) {
  setAcceptDrops(true);
  // A new picture in the slide leaves its size and place as they were, so followElement would not
  // notice it.
  observe("slideImageChanged", [this] { invalidateContent(); });
}

// The part of the slide left for the picture inside the active border, in the item's own centred
// coordinates; an empty rectangle without a border.
QRectF ODCollageSlideCarrierView::imageFrame() const {
  ODCollageSlideBorderPtr border = canvas_.collage()->activeBorder();
  if (!border) return {};
  const QRectF rect = boundingRect();
  const CGRect r = border->imageRectForSlideRect({{rect.x(), rect.y()}, {rect.width(), rect.height()}});
  return {r.origin.x, r.origin.y, r.size.width, r.size.height};
}

void ODCollageSlideCarrierView::drawContent(QPainter* painter) {
  // The item's frame is unflipped like the page: y upward inside it.
  const QRectF rect = boundingRect();
  const ODCollageSlidePtr& slide = slide_;
  const ODCollage& collage = *canvas_.collage();
  ODCollageSlideBorderPtr border = collage.activeBorder();
  const QRectF target = imageFrame();
  // The layers go from back to front: grey backing, picture or placeholder, border band, and the
  // outline of an empty slide.
  painter->save();
  painter->fillRect(rect, QColor::fromRgbF(0.7, 0.7, 0.7, 0.5));
  const bool hasImage = slide->imageRL() != nullptr;
  // Null for a slide without a picture or with an empty path. A slide whose preview has not come
  // or cannot be read has a picture all the same, so it shows the grey backing and not the
  // placeholder.
  const ODCollagePreviewCache::Preview* preview =
      hasImage && !slide->imageRL()->url().empty() ? &canvas_.previews().previewForPath(slide->imageRL()->url()) : nullptr;
  if (preview && !preview->image.isNull()) {
    // The crop (image units, y from the bottom), then its centred part of the slide's ratio.
    const QImage& image = preview->image;
    // The crop is in fractions of the image with y from the bottom, while QImage counts rows from
    // the top. A crop at y 0.1 with height 0.6 of an image 1000 high starts at row (1 - 0.1 - 0.6)
    // x 1000 = 300 and is 600 high.
    const CGRect crop = slide->cropLocation().bounds;
    QRectF source(crop.origin.x * image.width(), (1 - crop.origin.y - crop.size.height) * image.height(),
                  crop.size.width * image.width(), crop.size.height * image.height());
    const double slideRatio = target.height() > 0 ? target.width() / target.height() : 1;
    // Cuts the longer way equally on both sides so that the picture fills the frame without being
    // stretched. For a square frame, a source of 400 x 300 loses 50 left and 50 right; one of 300
    // x 400 loses 50 at the top and 50 at the bottom.
    if (source.height() > 0 && source.width() / source.height() > slideRatio) {
      const double w = source.height() * slideRatio;
      source.adjust((source.width() - w) / 2, 0, -(source.width() - w) / 2, 0);
    } else if (source.width() > 0) {
      const double h = source.width() / slideRatio;
      source.adjust(0, (source.height() - h) / 2, 0, -(source.height() - h) / 2);
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, image, source);
  } else if (!hasImage) {
    // The placeholder at the page's resolution, only where it fits whole.
    const QImage& holder = holderPhotoImage();
    // The art counts as 64 x 48 points at 72 ppi: on a page of 300 ppi it is drawn about 267 x 200
    // page units large.
    const double scale = double(collage.resolution()) / 72;
    const QSizeF drawn(holder.width() * scale, holder.height() * scale);
    if (target.width() >= drawn.width() && target.height() >= drawn.height())
      painter->drawImage(QRectF(target.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), holder);
  }
  if (border && border->type() == kODCollageBorderSolidColor) {
    // The cast is unchecked and relies on the type tested just above.
    auto solid = std::static_pointer_cast<ODCollageSlideSolidColorBorder>(border);
    if (solid->color()) {
      // A path fills by the odd-even rule unless told otherwise, so with one rectangle inside the
      // other just the band between them is painted and the picture stays uncovered.
      QPainterPath band;
      band.addRect(rect);
      band.addRect(target);
      const auto& c = *solid->color();
      // Colours of the white spaces carry a single value in white, used here for all three
      // channels; the others are read as red, green and blue.
      const bool grey = c.space == ArchivedColor::Space::calibratedWhite || c.space == ArchivedColor::Space::deviceWhite;
      painter->fillPath(band, grey ? QColor::fromRgbF(c.white, c.white, c.white, c.alpha)
                                   : QColor::fromRgbF(c.red, c.green, c.blue, c.alpha));
    }
  }
  if (!hasImage) {
    painter->setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.2), placeholderLineWidth(collage)));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect);
  }
  painter->restore();
}

void ODCollageSlideCarrierView::dragEnterEvent(QGraphicsSceneDragDropEvent* event) {
  // The overlay above does not accept drops, so the scene offers the drag to the slide under the
  // pointer. An ignored enter means the drop will not come to this slide.
  if (firstDroppedImageFile(event->mimeData()).empty()) return event->ignore();
  acceptDroppedPicturesAsCopy(event);
}

void ODCollageSlideCarrierView::dropEvent(QGraphicsSceneDragDropEvent* event) {
  const ODCollageSlidePtr& slide = slide_;
  const std::string file = firstDroppedImageFile(event->mimeData());
  if (!slide || file.empty()) {
    event->ignore();
    return;
  }
  // The slide is changed only once the source has agreed to a copy or a link.
  if (acceptDroppedPicturesAsCopy(event)) canvas_.addImageWithPathForSlide(file, slide);
}

// ---- Control view ---------------------------------------------------------------------

ODCollageControlView::ODCollageControlView(ODCollageCanvasView& canvas) : canvas_(canvas) {
  setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
  // Moves with no button held arrive as hover events, and the delegate hears of them through
  // hoverMoveEvent.
  setAcceptHoverEvents(true);
  // Over every element.
  setZValue(1e9);
}

QRectF ODCollageControlView::boundingRect() const { return area_; }

// The covered area is found with the view's current transform, so this has to run again after the
// transform or the viewport size changes; fitPage does so.
void ODCollageControlView::pageChanged() {
  // The outlines and knobs are drawn wherever the view shows, the page's margins too (a
  // slide's rotate knob stands above it, a slide may be dragged past the page's edge):
  // the overlay covers the whole view, so that each of its repaints clears what it drew.
  const QRectF shown = canvas_.mapToScene(canvas_.viewport()->rect()).boundingRect();
  const QRectF area = shown.united(canvas_.sceneRect());
  if (area == area_) return;
  // The scene must hear of the change while area_, and with it boundingRect, still has the old
  // value.
  prepareGeometryChange();
  area_ = area;
}

CGPoint ODCollageControlView::surfacePointFromCanvasPoint(CGPoint canvasPoint) const {
  return canvas_.surfacePointFromCanvasPoint(canvasPoint);
}

CGPoint ODCollageControlView::canvasPointFromSurfacePoint(CGPoint surfacePoint) const {
  return canvas_.canvasPointFromSurfacePoint(surfacePoint);
}

double ODCollageControlView::surfaceScale() const { return canvas_.surfaceScale(); }

// Turns a scene point into the page coordinates the delegate works in. The click count is 1 for a
// press, drag or release, 2 for a double click and 0 for a hover; Shift is read from the keyboard
// at the moment of the call.
ODCollageMouseEvent ODCollageControlView::eventAt(QPointF scenePoint, int clicks) const {
  const bool shift = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
  return {canvas_.pagePointFromScenePoint(scenePoint), clicks, shift};
}

void ODCollageControlView::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  // Focus brings the delete keys to the canvas's keyPressEvent.
  canvas_.setFocus();
  if (event->button() == Qt::RightButton) {
    // Unhandled, the click goes on to the view's own handling.
    if (!delegate_ || !delegate_->handleRightMouseDown(eventAt(event->scenePos(), 1))) event->ignore();
    return;
  }
  // The left press is left accepted, which makes this item the mouse grabber: the moves and the
  // release that follow come here too, wherever the pointer goes.
  if (delegate_) delegate_->handleMouseDown(eventAt(event->scenePos(), 1));
}

// Qt sends the second press of a double click here and not to mousePressEvent, so the delegate
// first gets a press with count 1 and then one with count 2.
void ODCollageControlView::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
  if (event->button() == Qt::LeftButton && delegate_) delegate_->handleMouseDown(eventAt(event->scenePos(), 2));
}

void ODCollageControlView::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
  if (delegate_ && (event->buttons() & Qt::LeftButton)) delegate_->handleMouseDragged(eventAt(event->scenePos(), 1));
  // A drag may shift outlines and knobs anywhere in the view, so the whole overlay is repainted.
  update();
}

void ODCollageControlView::hoverMoveEvent(QGraphicsSceneHoverEvent* event) {
  if (delegate_) delegate_->handleMouseMoved(eventAt(event->scenePos(), 0));
}

void ODCollageControlView::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
  if (event->button() == Qt::LeftButton && delegate_) delegate_->handleMouseUp(eventAt(event->scenePos(), 1));
  update();
}

void ODCollageControlView::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  if (!delegate_) return;
  // The outlines are in the surface's points: drawn without the scene's transform.
  painter->save();
  // From here on units are view points, so lines and knobs keep their size at any page scale.
  painter->resetTransform();
  const double height = canvas_.viewport()->height();
  for (const ODCollageSelectionPtr& selection : delegate_->selections()) {
    const ODElementLocation& l = selection->location();
    QTransform t;
    // Builds a frame with its origin at the outline's lower left corner and y upward. In a view
    // 600 high, unturned bounds at (100, 200) of 80 x 40 have their centre at (140, 380) from the
    // top; the origin then lands at (100, 400) and the upper right corner at (180, 360). The turn
    // stands between the two shifts so that it goes round the centre.
    t.translate(l.bounds.origin.x + l.bounds.size.width / 2, height - (l.bounds.origin.y + l.bounds.size.height / 2));
    t.rotate(-l.angle);
    t.translate(-l.bounds.size.width / 2, l.bounds.size.height / 2);
    t.scale(1, -1);
    painter->setTransform(t);
    const QRectF r(0, 0, l.bounds.size.width, l.bounds.size.height);
    if (selection->style() == ODCollageSelectionStyle::highlight) {
      painter->setPen(QPen(Qt::blue, 2));
    } else {
      QPen pen(Qt::black, 1);
      pen.setDashPattern({4, 4});
      painter->setPen(pen);
    }
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(r);
    for (const ODCollageSelectionKnob& knob : selection->knobs()) {
      painter->setPen(QPen(Qt::white, 1));
      // Black is for square knobs of a selection that asks for it; round ones stay blue.
      painter->setBrush(selection->blackKnobs() && knob.shape() == ODCollageSelectionKnob::Shape::square ? Qt::black : Qt::blue);
      const CGRect f = knob.frame();
      const QRectF k(f.origin.x, f.origin.y, f.size.width, f.size.height);
      if (knob.shape() == ODCollageSelectionKnob::Shape::circle) {
        // In this frame y = height is the top edge, so the stem rises from its middle to the
        // rotate knob.
        painter->drawLine(QPointF(r.width() / 2, r.height()), QPointF(r.width() / 2, r.height() + kODCollageRotateKnobDistance));
        painter->drawEllipse(k);
      } else {
        painter->drawRect(k);
      }
    }
  }
  painter->restore();
}

// ---- Canvas -----------------------------------------------------------------------------

ODCollageCanvasView::ODCollageCanvasView(std::shared_ptr<ODCollage> collage, QWidget* parent)
    : QGraphicsView(parent), collage_(std::move(collage)) {
  // The scene is a child of the view and is deleted by the base class, after this class's own
  // members are gone.
  setScene(new QGraphicsScene(this));
  setAcceptDrops(true);
  setAccessibleName(tr("Collage Canvas"));
  setRenderHint(QPainter::Antialiasing);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  setFrameShape(QFrame::NoFrame);
  setTransformationAnchor(QGraphicsView::AnchorViewCenter);
  previews_.setElementFinder([this](CGPoint p) -> ODCollageElementPtr {
    // The topmost element under the point: the last of the stack drawn over the others.
    const QPointF scenePoint = scenePointFromPagePoint(p);
    // items_ runs from bottom to top like the stack, so the search goes backwards. mapFromScene
    // undoes the item's turn: a rotated element is hit by its own rectangle, not by the upright
    // box around it.
    for (auto it = items_.rbegin(); it != items_.rend(); ++it)
      if ((*it)->contains((*it)->mapFromScene(scenePoint))) return (*it)->collageElement();
    return nullptr;
  });
  // Comes before the controllers, which are built on it.
  controlView_ = new ODCollageControlView(*this);
  scene()->addItem(controlView_);
  freestyleController_ = std::make_unique<ODCollageLayoutFreestyleController>(controlView_, collage_);
  mosaicController_ = std::make_unique<ODCollageLayoutMosaicController>(controlView_, collage_);
  gridController_ = std::make_unique<ODCollageLayoutController>(controlView_, collage_);
  for (ODCollageLayoutController* c : {freestyleController_.get(), mosaicController_.get(), gridController_.get()})
    c->setDelegate(&previews_);
  activateLayoutController();
  observations_.emplace_back(collage_.get(), collage_->addObserver("activeLayoutType", [this](const std::string&, KeyValueChange c) {
    // Before the change the outgoing controller takes its outlines away; after it the controller
    // of the new type takes over the overlay.
    if (c == KeyValueChange::willChange) {
      if (controller()) controller()->removeVisualization();
    } else {
      activateLayoutController();
    }
  }));
  for (const char* key : {"elementStack", "pageSize"})
    observations_.emplace_back(collage_.get(), collage_->addObserver(key, [this, key = std::string(key)](const std::string&, KeyValueChange c) {
      if (c != KeyValueChange::didChange) return;
      if (key == "pageSize") {
        // Rebuilds the items itself, so the stack's branch below is not needed for a new page
        // size.
        pageChanged();
        return;
      }
      rebuildElementItems();
      // Follows the rebuild, when the items of removed elements no longer exist.
      if (previews_.slideImageCache()) previews_.slideImageCache()->cleanupUnusedCollagePreviewImages();
    }));
  for (const char* key : {"activeCanvasBackgroundType", "useBorder", "selectedBorderType"})
    observations_.emplace_back(collage_.get(), collage_->addObserver(key, [this](const std::string&, KeyValueChange c) {
      if (c == KeyValueChange::didChange) {
        // The border is drawn into each slide's cached picture and decides the picture's frame, so
        // the pictures are dropped; a plain repaint would show them as they were.
        for (ODCollageElementView* item : items_) item->invalidateContent();
        resetCachedContent();
        scene()->update();
        viewport()->update();
      }
    }));
  // Builds the first items and fits the page, since the observers above report later changes only.
  pageChanged();
}

// The order matters. Observers go first, so that no change calls into a view being taken down; the
// overlay lets go of its delegate before the controllers are destroyed. The items are deleted here
// because they refer to this canvas, and the scene would otherwise delete them after the canvas's
// members are gone.
ODCollageCanvasView::~ODCollageCanvasView() {
  for (const auto& [object, token] : observations_) object->removeObserver(token);
  controlView_->setDelegate(nullptr);
  freestyleController_.reset();
  mosaicController_.reset();
  gridController_.reset();
  for (ODCollageElementView* item : items_) delete item;
  items_.clear();
}

// The scene rectangle is set first, as the overlay's area and the fit are taken from it. The items
// are built anew because their scene y is counted from the page height: a taller page shifts
// elements whose page coordinates stayed the same.
void ODCollageCanvasView::pageChanged() {
  const CGSize page = collage_->pageSize();
  scene()->setSceneRect(0, 0, page.width, page.height);
  controlView_->pageChanged();
  rebuildElementItems();
  fitPage();
}

ODCollageLayoutController* ODCollageCanvasView::layoutControllerByLayoutType(std::int64_t type) const {
  switch (type) {
    case kODCollageLayoutFreestyle: return freestyleController_.get();
    case kODCollageLayoutMosaic: return mosaicController_.get();
    case kODCollageLayoutGrid: return gridController_.get();
    default: return nullptr;
  }
}

void ODCollageCanvasView::activateLayoutController() {
  // A type without a controller leaves the overlay with no delegate: it draws nothing and passes
  // no clicks on.
  if (ODCollageLayoutController* c = layoutControllerByLayoutType(collage_->activeLayoutType())) c->activate();
  else controlView_->setDelegate(nullptr);
  controlView_->update();
}

void ODCollageCanvasView::addImageWithPathForSlide(const std::string& path, const ODCollageSlidePtr& slide) {
  if (path.empty() || !slide) return;
  // Called ahead of the check below, so the callback also hears of a file the slide already shows.
  if (imageAddedToSlide) imageAddedToSlide(path);
  // The same file again changes nothing (no step).
  if (slide->imageRL() && slide->imageRL()->url() == path) return;
  collage_->replaceImageRL(slide->imageRL(), ODCollageResourceLocation::locationWithURL(path), slide);
}

// Works once; later calls return at the first line. The drawn pictures are dropped so that the
// next paint asks for its previews through the cache.
void ODCollageCanvasView::useSlideImageCache() {
  if (previews_.slideImageCache()) return;
  previews_.setSlideImageCache(ODCollageSlideImageCache::make(*this));
  for (ODCollageElementView* item : items_) item->invalidateContent();
}

CGPtr<CGImage> ODCollageCanvasView::imagesListPreviewImageForPath(const std::string& path) {
  return listThumbnail ? listThumbnail(path) : CGPtr<CGImage>();
}

CGSize ODCollageCanvasView::screenPixelSize() {
  const QScreen* shown = screen();
  if (!shown) return {};
  // Turns logical into physical pixels: 1440 x 900 at a ratio of 2 gives 2880 x 1800. Without a
  // screen the answer is 0 x 0.
  const QSize size = shown->size() * shown->devicePixelRatio();
  return {double(size.width()), double(size.height())};
}

void ODCollageCanvasView::redisplayViewsShowingPath(const std::string& path) {
  // The kept preview has to go first, or the repaint would show it again.
  previews_.forget(path);
  for (ODCollageElementView* item : items_) {
    auto slide = std::dynamic_pointer_cast<ODCollageSlide>(item->collageElement());
    // No early exit: the same file may stand in several slides.
    if (slide && slide->imageRL() && slide->imageRL()->url() == path) item->invalidateContent();
  }
  resetCachedContent();
  viewport()->update();
}

// Throws all items away and makes one for each element, slides with their own kind. The
// controller's outlines are removed first, while the items still exist.
void ODCollageCanvasView::rebuildElementItems() {
  if (controller()) controller()->removeVisualization();
  // Deleting a graphics item also takes it out of the scene.
  for (ODCollageElementView* item : items_) delete item;
  items_.clear();
  for (const ODCollageElementPtr& element : collage_->elementStack()) {
    if (!element) continue;
    auto slide = std::dynamic_pointer_cast<ODCollageSlide>(element);
    ODCollageElementView* item = slide ? new ODCollageSlideCarrierView(*this, slide) : new ODCollageElementView(*this, element);
    // The index is the place in items_, so a null entry of the stack leaves no gap in the order.
    item->setZOrderIndex(items_.size());
    scene()->addItem(item);
    items_.push_back(item);
  }
}

double ODCollageCanvasView::pageScaleForRoom(CGSize page, QSizeF room) {
  // Written as a negation so that a NaN side is refused along with zero and negative ones.
  if (!(page.width > 0) || !(page.height > 0)) return 0;
  // The longer side's margins are kept; the other side keeps at least as much (a page
  // too wide for a short view is limited by its height instead).
  const double width = room.width() - 2 * kPageMargin, height = room.height() - 2 * kPageMargin;
  if (width <= 0 || height <= 0) return 0;
  // The smaller factor lets both sides fit: a page of 800 x 600 in 400 x 400 left by the margins
  // gives min(0.5, 0.67) = 0.5. Zero tells fitPage that there is no room, and it then keeps the
  // old transform.
  return std::min(width / page.width, height / page.height);
}

void ODCollageCanvasView::fitPage() {
  // The whole page, as large as the margins allow, centred.
  const QRectF page = sceneRect();
  const QSize room = viewport()->size();
  if (page.isEmpty() || room.isEmpty()) return;
  const double scale = pageScaleForRoom({page.width(), page.height()}, QSizeF(room));
  if (scale <= 0) return;
  // Replaces the transform instead of multiplying it, so repeated fits do not add up.
  setTransform(QTransform::fromScale(scale, scale));
  centerOn(page.center());
  // Needs the new transform. The overlay then covers the view as it is now shown, and the items
  // compare their cached pictures with the new scale at the next paint.
  controlView_->pageChanged();
  for (ODCollageElementView* item : items_) item->updateCacheSize();
}

void ODCollageCanvasView::resizeEvent(QResizeEvent* event) {
  QGraphicsView::resizeEvent(event);
  fitPage();
}

QPointF ODCollageCanvasView::scenePointFromPagePoint(CGPoint point) const {
  // Turns y over: on a page 600 high, page y 100 is scene y 500. The same subtraction leads back
  // in pagePointFromScenePoint.
  return {point.x, collage_->pageSize().height - point.y};
}

CGPoint ODCollageCanvasView::pagePointFromScenePoint(QPointF point) const {
  return {point.x(), collage_->pageSize().height - point.y()};
}

// A surface point is a view point with y counted from the viewport's bottom. mapFromScene rounds
// to whole view points, so the result has no fractions.
CGPoint ODCollageCanvasView::surfacePointFromCanvasPoint(CGPoint canvasPoint) const {
  const QPointF v = mapFromScene(scenePointFromPagePoint(canvasPoint));
  return {v.x(), viewport()->height() - v.y()};
}

CGPoint ODCollageCanvasView::canvasPointFromSurfacePoint(CGPoint surfacePoint) const {
  // mapToScene takes whole view points, hence the rounding. At a scale of 0.5 one step in the view
  // is 2 page units.
  const QPointF s = mapToScene(QPoint(int(std::lround(surfacePoint.x)), int(std::lround(viewport()->height() - surfacePoint.y))));
  return pagePointFromScenePoint(s);
}

void ODCollageCanvasView::drawBackground(QPainter* painter, const QRectF&) {
  painter->fillRect(painter->viewport(), palette().window());
  const QRectF page = sceneRect();
  // The model's background drawn through Quartz at the view's size, then shown.
  const double scale = std::max(transform().m11(), 0.01);
  // The bitmap has the size the page is shown at: a page of 1000 x 800 at 0.5 needs 500 x 400
  // pixels. At least one pixel each way keeps the context's size above zero.
  const int w = std::max(1, int(std::ceil(page.width() * scale))), h = std::max(1, int(std::ceil(page.height() * scale)));
  ODCollageCanvasBackgroundPtr background = collage_->activeCanvasBackground();
  if (!background) {
    painter->fillRect(page, Qt::white);
    return;
  }
  CGPtr<CGContext> context(ODQCreateARGBBitmapContext(std::size_t(w), std::size_t(h)));
  if (!context) return;
  // previews_ is passed along as the source for pictures the background may need.
  background->drawBackgroundInRect(context.get(), CGRectMake(0, 0, w, h), &previews_);
  CGPtr<CGImage> image(CGBitmapContextCreateImage(context.get()));
  painter->drawImage(page, imageWithCGImage(image.get()));
}

void ODCollageCanvasView::keyPressEvent(QKeyEvent* event) {
  // With no controller the delete keys go on to the base class like other keys.
  if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && controller()) {
    controller()->deleteSelectedElement();
    return;
  }
  QGraphicsView::keyPressEvent(event);
}

void ODCollageCanvasView::dragEnterEvent(QDragEnterEvent* event) {
  // Folders and missing files are refused at once: no highlight, no drop.
  if (firstDroppedImageFile(event->mimeData()).empty()) {
    event->ignore();
    return;
  }
  // The base class passes the drag to the scene and sets the event by what the item under the
  // pointer answers. Accepting after it keeps the drag alive beside the slides as well, where no
  // item takes it.
  QGraphicsView::dragEnterEvent(event);
  acceptDroppedPicturesAsCopy(event);
}

void ODCollageCanvasView::dragMoveEvent(QDragMoveEvent* event) {
  // As on entering, the base class goes first, and its refusal over free page is then replaced.
  QGraphicsView::dragMoveEvent(event);
  if (!firstDroppedImageFile(event->mimeData()).empty()) acceptDroppedPicturesAsCopy(event);
}

void ODCollageCanvasView::dropEvent(QDropEvent* event) {
  // On a slide the slide takes the first picture; beside the slides every picture is
  // added to the collage.
  const CGPoint page = pagePointFromScenePoint(mapToScene(event->position().toPoint()));
  // Casting the null pointer of an empty spot gives null, so free page and elements that are not
  // slides lead to the callback. Without a callback the base class gets the drop wherever it
  // lands.
  if (std::dynamic_pointer_cast<ODCollageSlide>(previews_.elementAtLocation(page)) || !imagesDroppedOnPage) {
    QGraphicsView::dropEvent(event);
    return;
  }
  const std::vector<std::string> paths = droppedImageFiles(event->mimeData());
  if (paths.empty()) return event->ignore();
  // The pictures are handed on only when the source offers a copy or a link.
  if (acceptDroppedPicturesAsCopy(event)) imagesDroppedOnPage(paths);
}

}  // namespace od
