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
#include <map>
#include <memory>
#include <string>

#include "CollageMaker/Controllers/ODCollageLayoutController.h"
#include "CollageMaker/Document/ODCollage.h"

namespace od {

/// The previews the canvas draws slides from: each file read once, scaled down to at most
/// kMaximumSide pixels on its longer side (the picture's own size is kept for the crop).
class ODCollagePreviewCache : public ODCollageLayoutControllerDelegate {
 public:
  static constexpr int kMaximumSide = 1024;
  struct Preview {
    QImage image;
    QSize fullSize;
  };
  /// The preview of the file; a null image for files that are no readable picture.
  const Preview& previewForPath(const std::string& path);
  CGPtr<CGImage> createCGImageForSlideImageURL(const std::string& path, bool* imageIsFlipped) override;
  ODCollageElementPtr elementAtLocation(CGPoint canvasPoint) override;
  void setElementFinder(std::function<ODCollageElementPtr(CGPoint)> finder) { finder_ = std::move(finder); }

 private:
  std::map<std::string, Preview> previews_;
  std::function<ODCollageElementPtr(CGPoint)> finder_;
};

class ODCollageCanvasView;

/// One element on the canvas: it follows the element's location and angle, and redraws
/// when its size or its picture changes.
class ODCollageElementItem : public QGraphicsObject {
 public:
  ODCollageElementItem(ODCollageCanvasView& canvas, ODCollageElementPtr element);
  ~ODCollageElementItem() override;
  const ODCollageElementPtr& collageElement() const { return element_; }
  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
  /// Place and angle from the model.
  void followElement();
  /// The drawing cache at the size the canvas shows the item.
  void updateCacheSize();
  /// How often the item drew itself (a move does not redraw it).
  int paintCount() const { return paintCount_; }

 protected:
  void dragEnterEvent(QGraphicsSceneDragDropEvent* event) override;
  void dropEvent(QGraphicsSceneDragDropEvent* event) override;

 private:
  ODCollageCanvasView& canvas_;
  ODCollageElementPtr element_;
  std::vector<std::pair<ODKeyValueObservable*, ODKeyValueObservable::Token>> observations_;
  QSizeF size_;
  int paintCount_ = 0;
};

/// The placeholder picture of empty slides ("Holder-photo"), 64 by 48 points.
const QImage& holderPhotoImage();

/// The first file of a drop that is a picture file (folders and missing files refused).
std::string firstDroppedImageFile(const QMimeData* data);

class ODCollageCanvasView : public QGraphicsView, public ODCollageControlSurface {
 public:
  explicit ODCollageCanvasView(std::shared_ptr<ODCollage> collage, QWidget* parent = nullptr);
  ~ODCollageCanvasView() override;

  const std::shared_ptr<ODCollage>& collage() const { return collage_; }
  ODCollagePreviewCache& previews() { return previews_; }
  ODCollageLayoutController* controller() const { return active_; }
  /// The element items, in stack order.
  const std::vector<ODCollageElementItem*>& elementItems() const { return items_; }
  /// Builds the items again from the element stack.
  void rebuildElementItems();
  /// The whole page in the view.
  void fitPage();

  /// A page point as a scene point and back.
  QPointF scenePointFromPagePoint(CGPoint point) const;
  CGPoint pagePointFromScenePoint(QPointF point) const;

  // ODCollageControlSurface
  void setDelegate(ODCollageLayoutController* controller) override { active_ = controller; }
  CGPoint surfacePointFromCanvasPoint(CGPoint canvasPoint) const override;
  CGPoint canvasPointFromSurfacePoint(CGPoint surfacePoint) const override;
  double surfaceScale() const override { return transform().m11(); }
  void selectionsChanged() override;

 protected:
  void drawBackground(QPainter* painter, const QRectF& rect) override;
  void drawForeground(QPainter* painter, const QRectF& rect) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  ODCollageMouseEvent eventAt(QPoint viewPoint, int clicks) const;
  void pageChanged();

  std::shared_ptr<ODCollage> collage_;
  ODCollagePreviewCache previews_;
  std::unique_ptr<ODCollageLayoutController> controller_;
  ODCollageLayoutController* active_ = nullptr;
  std::vector<ODCollageElementItem*> items_;
  std::vector<std::pair<ODKeyValueObservable*, ODKeyValueObservable::Token>> observations_;
};

}  // namespace od
