// The collage canvas in Qt: a graphics view whose scene is the page (one scene unit one
// page pixel), with an item per element drawn from a preview of its picture, rotated
// about its centre, and the control item on top: a transparent overlay that hands the
// mouse to the active layout controller and draws its outlines and knobs.
//
// The model is unflipped (y upward); the scene is Qt's (y downward): a page point (x, y)
// is the scene point (x, page height - y).
#pragma once

#include <QGraphicsObject>
#include <QGraphicsView>
#include <QImage>
#include <QMimeData>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "CollageMaker/Composition/ODCollageSlideImageCache.h"
#include "CollageMaker/Controllers/ODCollageLayoutController.h"
#include "CollageMaker/Document/ODCollage.h"

class QMenu;

namespace od {

/// The previews the canvas draws slides from: each file read once, scaled down to at most
/// kMaximumSide pixels on its longer side (the picture's own size is kept for the crop).
/// With a slide image cache (the collage window's) the pictures come from it instead: its
/// previews load away from the main thread, and it follows renamed and deleted files.
class ODCollagePreviewCache : public ODCollageLayoutControllerDelegate {
 public:
  static constexpr int kMaximumSide = 1024;
  struct Preview {
    QImage image;
    QSize fullSize;
  };
  /// The preview of the file; a null image for files that are no readable picture (or,
  /// with a slide image cache, whose preview has not arrived yet).
  const Preview& previewForPath(const std::string& path);
  void setSlideImageCache(std::shared_ptr<ODCollageSlideImageCache> cache) { slideImages_ = std::move(cache); }
  const std::shared_ptr<ODCollageSlideImageCache>& slideImageCache() const { return slideImages_; }
  /// The file's picture changed (its preview arrived): drawn anew from the cache.
  void forget(const std::string& path) { previews_.erase(path); }
  CGPtr<CGImage> createCGImageForSlideImageURL(const std::string& path, bool* imageIsFlipped) override;
  ODCollageElementPtr elementAtLocation(CGPoint canvasPoint) override;
  /// The entries as a context menu at the mouse pointer.
  void popUpContextMenu(const std::vector<ODCollageMenuEntry>& entries) override;
  void setElementFinder(std::function<ODCollageElementPtr(CGPoint)> finder) { finder_ = std::move(finder); }

 private:
  std::map<std::string, Preview> previews_;
  std::function<ODCollageElementPtr(CGPoint)> finder_;
  std::shared_ptr<ODCollageSlideImageCache> slideImages_;
};

class ODCollageCanvasView;

/// One element on the canvas: it follows the element's location and angle (a move or a
/// turn places it again without drawing it), and redraws when its size changes. The
/// selections and controllers read and change the element through it.
class ODCollageElementView : public QGraphicsObject {
 public:
  ODCollageElementView(ODCollageCanvasView& canvas, ODCollageElementPtr element);
  ~ODCollageElementView() override;
  const ODCollageElementPtr& collageElement() const { return element_; }
  ODCollageCanvasView& canvas() const { return canvas_; }

  // What the selections read and set (the model changes; the view follows it).
  CGRect elementBounds() const { return element_ ? element_->bounds() : CGRect{}; }
  void setElementBounds(CGRect bounds) { element_->setLocationWithBounds(bounds, element_->rotationAngle()); }
  double elementRotationAngle() const { return element_ ? element_->rotationAngle() : 0; }
  void setElementRotationAngle(double angle) { element_->setLocationWithBounds(element_->bounds(), angle); }
  ODElementLocation elementLocation() const { return element_ ? element_->location() : ODElementLocation{}; }
  void setElementLocation(const ODElementLocation& location) { element_->setLocation(location); }
  /// The element's place in the stacking order (later ones drawn over earlier ones).
  std::size_t zOrderIndex() const { return zOrderIndex_; }
  void setZOrderIndex(std::size_t index);

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
  /// Place and angle from the model.
  void followElement();
  /// The canvas's scale changed: the drawing follows at the next paint.
  void updateCacheSize();
  /// The content changed (picture, border): drawn anew at the next paint.
  void invalidateContent();
  /// How often the item drew itself (a move does not redraw it).
  int paintCount() const { return paintCount_; }

 protected:
  void observe(const char* key, std::function<void()> changed);
  /// The element's own drawing in the item's frame (elements other than slides have none).
  virtual void drawContent(QPainter* painter) { (void)painter; }
  ODCollageCanvasView& canvas_;
  ODCollageElementPtr element_;
  QSizeF size_;
  int paintCount_ = 0;

 private:
  std::vector<std::pair<ODKeyValueObservable*, ODKeyValueObservable::Token>> observations_;
  std::size_t zOrderIndex_ = 0;
  QImage cache_;
};

/// The view of a slide: its picture (cropped to the slide) or the placeholder inside the
/// collage's active border, and the picture files dropped on it.
class ODCollageSlideCarrierView : public ODCollageElementView {
 public:
  ODCollageSlideCarrierView(ODCollageCanvasView& canvas, ODCollageSlidePtr slide);
  const ODCollageSlidePtr& slide() const { return slide_; }
  /// The rectangle the active border leaves for the picture, in the view's frame.
  QRectF imageFrame() const;

 protected:
  void drawContent(QPainter* painter) override;
  void dragEnterEvent(QGraphicsSceneDragDropEvent* event) override;
  void dropEvent(QGraphicsSceneDragDropEvent* event) override;

 private:
  ODCollageSlidePtr slide_;
};

/// The placeholder picture of empty slides ("Holder-photo"), 64 by 48 points.
const QImage& holderPhotoImage();

/// The files of a drop that are picture files, in drop order (folders and missing files
/// refused), and the first of them.
std::vector<std::string> droppedImageFiles(const QMimeData* data);
std::string firstDroppedImageFile(const QMimeData* data);

/// A controller's context menu entries as the items of the menu, each disabled one with
/// its reason.
void fillCollageContextMenu(QMenu& menu, const std::vector<ODCollageMenuEntry>& entries);

/// The transparent overlay over the page: it hands every mouse event to its delegate,
/// the active layout controller, and draws the controller's outlines and knobs on top
/// (in the view's points, whatever the page's scale).
class ODCollageControlView : public QGraphicsObject, public ODCollageControlSurface {
 public:
  explicit ODCollageControlView(ODCollageCanvasView& canvas);
  ODCollageLayoutController* delegate() const { return delegate_; }

  // ODCollageControlSurface
  void setDelegate(ODCollageLayoutController* controller) override { delegate_ = controller; }
  CGPoint surfacePointFromCanvasPoint(CGPoint canvasPoint) const override;
  CGPoint canvasPointFromSurfacePoint(CGPoint surfacePoint) const override;
  double surfaceScale() const override;
  void selectionsChanged() override { update(); }

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
  /// The page or the view's scale changed: the overlay covers the view again.
  void pageChanged();

 protected:
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
  void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;

 private:
  ODCollageMouseEvent eventAt(QPointF scenePoint, int clicks) const;
  ODCollageCanvasView& canvas_;
  ODCollageLayoutController* delegate_ = nullptr;
  QRectF area_;
};

class ODCollageCanvasView : public QGraphicsView, public ODCollageSlideImageCacheHost {
 public:
  explicit ODCollageCanvasView(std::shared_ptr<ODCollage> collage, QWidget* parent = nullptr);
  ~ODCollageCanvasView() override;

  const std::shared_ptr<ODCollage>& collage() const { return collage_; }
  ODCollagePreviewCache& previews() { return previews_; }
  /// The active layout controller (the control view's delegate).
  ODCollageLayoutController* controller() const { return controlView_->delegate(); }
  /// The element items, in stack order.
  const std::vector<ODCollageElementView*>& elementItems() const { return items_; }
  /// Builds the items again from the element stack.
  void rebuildElementItems();
  /// The whole page in the view, 15 points from the view's edges on the side that limits
  /// it (left and right for a landscape page in a roomy view, top and bottom for a
  /// portrait or square one) and centred on the other.
  void fitPage();
  static constexpr double kPageMargin = 15;
  /// The view points per page pixel that fit a page into a view of that size.
  static double pageScaleForRoom(CGSize page, QSizeF room);

  /// A page point as a scene point and back.
  QPointF scenePointFromPagePoint(CGPoint point) const;
  CGPoint pagePointFromScenePoint(QPointF point) const;

  ODCollageControlView* controlView() const { return controlView_; }
  /// The controller of a layout type (0 freestyle, 1 mosaic, 2 grid); none for others.
  ODCollageLayoutController* layoutControllerByLayoutType(std::int64_t type) const;

  /// A picture dropped on a slide (the slide takes it unless it shows that file already),
  /// and pictures dropped on the page beside the slides: the window adds them to its
  /// list and to the collage. Without a window a page drop changes nothing.
  void addImageWithPathForSlide(const std::string& path, const ODCollageSlidePtr& slide);
  std::function<void(const std::string& path)> imageAddedToSlide;
  /// The pictures come from a slide image cache of the canvas's own from now on.
  void useSlideImageCache();

  // ODCollageSlideImageCacheHost
  CGPtr<CGImage> imagesListPreviewImageForPath(const std::string& path) override;
  CGSize screenPixelSize() override;
  void redisplayViewsShowingPath(const std::string& path) override;
  ODCollageCanvasBackgroundPtr activeCanvasBackground() override { return collage_->activeCanvasBackground(); }
  ODCollageElementStack elementStack() override { return collage_->elementStack(); }
  std::function<void(const std::vector<std::string>& paths)> imagesDroppedOnPage;
  /// The image list's thumbnail of a file, shown until the cache's preview arrives.
  std::function<CGPtr<CGImage>(const std::string& path)> listThumbnail;
  /// A page point in the view's points (y upward), and back; points per page pixel.
  CGPoint surfacePointFromCanvasPoint(CGPoint canvasPoint) const;
  CGPoint canvasPointFromSurfacePoint(CGPoint surfacePoint) const;
  double surfaceScale() const { return transform().m11(); }

 protected:
  void drawBackground(QPainter* painter, const QRectF& rect) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void pageChanged();
  /// The controller of the collage's active layout takes the mouse.
  void activateLayoutController();

  std::shared_ptr<ODCollage> collage_;
  ODCollagePreviewCache previews_;
  std::unique_ptr<ODCollageLayoutController> freestyleController_;
  std::unique_ptr<ODCollageLayoutController> mosaicController_;
  std::unique_ptr<ODCollageLayoutController> gridController_;
  ODCollageControlView* controlView_;
  std::vector<ODCollageElementView*> items_;
  std::vector<std::pair<ODKeyValueObservable*, ODKeyValueObservable::Token>> observations_;
};

}  // namespace od
