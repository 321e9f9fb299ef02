// The current layer's coordinates and the undoable scale, rotation and move of layers.
#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Views/ImageViews/ODImageView.h"

namespace od {

// Without image data or a current layer the point comes back unchanged, as if layer and image
// space were the same.
CGPoint ODImageView::layerPointFromImagePoint(CGPoint p) const {
  auto data = imageData();
  const std::shared_ptr<ODBitmapLayer> layer = data ? data->currentLayer() : nullptr;
  return layer ? layer->convertPointToLayerSpace(p) : p;
}

CGPoint ODImageView::imagePointFromLayerPoint(CGPoint p) const {
  auto data = imageData();
  const std::shared_ptr<ODBitmapLayer> layer = data ? data->currentLayer() : nullptr;
  return layer ? layer->convertPointFromLayerSpace(p) : p;
}

// This and the view forms below first get the image point, with whatever limit or rounding their
// image counterpart applies, and convert it last. A rounded image point can therefore have
// fractions in a scaled or turned layer.
CGPoint ODImageView::layerPointFromViewPoint(CGPoint p) const {
  return layerPointFromImagePoint(imagePointFromViewPoint(p));
}
CGPoint ODImageView::layerPointFromViewPointWithoutRound(CGPoint p) const {
  return layerPointFromImagePoint(imagePointFromViewPointWithoutRound(p));
}
CGPoint ODImageView::layerPointRoundedFromViewPoint(CGPoint p) const {
  return layerPointFromImagePoint(imagePointRoundedFromViewPoint(p));
}
CGPoint ODImageView::layerPointWithoutLimitFromViewPointNotRounded(CGPoint p) const {
  return layerPointFromImagePoint(imagePointWithoutLimitFromViewPointNotRounded(p));
}
CGPoint ODImageView::layerPointWithoutLimitFromViewPoint(CGPoint p) const {
  return layerPointFromImagePoint(imagePointWithoutLimitFromViewPoint(p));
}
CGPoint ODImageView::layerPointRoundedWithoutLimitFromViewPoint(CGPoint p) const {
  return layerPointFromImagePoint(imagePointRoundedWithoutLimitFromViewPoint(p));
}

// Takes both ends explicitly, so it also works after a drag that has already put the layer at its
// target. Undo calls it with the ends swapped, and that call registers the opposite step, which
// serves as redo. Without an undo manager the change is still applied.
void ODImageView::scaleLayer(const std::shared_ptr<ODBitmapLayer>& layer, CGPoint fromPosition, CGSize fromScale,
                             CGPoint toPosition, CGSize toScale) {
  if (!layer) return;
  auto data = imageData();
  if (auto undo = data ? data->undoManagerRef() : nullptr) {
    // The step captures a bare this and may outlive the view; the weak token turns it into a no-op
    // then. The layer is held by shared pointer.
    std::weak_ptr<bool> alive = alive_;
    undo->registerUndo([this, alive, layer, fromPosition, fromScale, toPosition, toScale] {
      if (!alive.expired()) scaleLayer(layer, toPosition, toScale, fromPosition, fromScale);
    });
    undo->setActionName(getLocalizedString("Scale Layer"));
  }
  layer->setPosition(toPosition);
  layer->setScale(toScale);
}

// Registers its own reverse in the same way as scaleLayer.
void ODImageView::rotateLayer(const std::shared_ptr<ODBitmapLayer>& layer, double fromAngle, double toAngle) {
  if (!layer) return;
  auto data = imageData();
  if (auto undo = data ? data->undoManagerRef() : nullptr) {
    std::weak_ptr<bool> alive = alive_;
    undo->registerUndo([this, alive, layer, fromAngle, toAngle] {
      if (!alive.expired()) rotateLayer(layer, toAngle, fromAngle);
    });
    undo->setActionName(getLocalizedString("Rotate Layer"));
  }
  layer->setAngle(toAngle);
}

// Registers no step and sets no action name here; the caller names it. Without image data nothing
// moves.
void ODImageView::moveLayers(const std::vector<std::shared_ptr<ODBitmapLayer>>& layers,
                             const std::vector<CGPoint>& from, const std::vector<CGPoint>& to) {
  if (auto data = imageData()) data->moveLayers(layers, from, to);
}

}  // namespace od
