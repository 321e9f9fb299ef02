#include "Controllers/ImageWindow/ODImageWindowSpecialModeEntry.h"

#include "Controllers/ImageWindow/ODImageWindowFilterMode.h"

#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Controllers/Dialogs/ODDialogStateSupport.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Views/ImageViews/ODImageView.h"

namespace od {

namespace {

// The undo manager the window had before the layer transform goes back to the
// document and its data.
void restoreSavedUndoManager(ODImageDocumentWindowController& window) {
  if (!window.undoManagerSaved) return;
  if (ODImageDocument* document = window.state().document()) document->setUndoManager(window.undoManagerSaved);
  if (auto data = window.state().imageDocumentData()) data->setUndoManager(window.undoManagerSaved);
  window.undoManagerSaved.reset();
}

}  // namespace

bool startSpecialModeWithKind(ODImageDocumentWindowController& window, std::int32_t kind) {
  ODImageWindowState& state = window.state();
  if (!state.imageDocumentData() || state.isSpecialModeTurnedOn() || window.isBusy()) return false;
  state.filmStopPlaying();
  // The state announces the mode; the window shows the mode's title bar on it.
  state.setSpecialToolKind(kind);
  return true;
}

void cancelSpecialMode(ODImageDocumentWindowController& window) {
  ODImageWindowState& state = window.state();
  auto data = state.imageDocumentData();
  if (!data || !state.isSpecialModeTurnedOn()) return;
  // The image-filter mode takes its panel away first; it then ends the mode here.
  if (data->specialToolKind() == 9 && imageFiltersModeIsOn(window)) {
    endCIFilterMode(window);
    return;
  }
  if (data->specialToolKind() == 11) {
    if (std::shared_ptr<ODBitmapLayer> layer = data->currentLayer()) {
      layer->setAngle(0);
      layer->setScale(CGSizeMake(1, 1));
      layer->setAnchorPoint(CGPointMake(0, 0));
      layer->setPosition(window.layerPositionSaved);
    }
    restoreSavedUndoManager(window);
  }
  state.setSpecialToolKind(0);
  if (auto view = window.imageView()) view->setNeedsDisplay();
}

CGPoint innerThirdUnskewPoint(std::int64_t w, std::int64_t h, int i) {
  const double x1 = double(w / 3), x2 = double(2 * (w / 3));
  const double y1 = double(h / 3), y2 = double(2 * (h / 3));
  switch (i) {
    case 0: return CGPointMake(x1, y1);
    case 1: return CGPointMake(x2, y1);
    case 2: return CGPointMake(x2, y2);
    default: return CGPointMake(x1, y2);
  }
}

std::vector<CGPoint> unskewStartPoints(const std::vector<CGPoint>& stored, std::int64_t w, std::int64_t h,
                                       bool alwaysReset) {
  std::vector<CGPoint> points(4);
  for (int i = 0; i < 4; ++i) {
    const bool has = std::size_t(i) < stored.size();
    const CGPoint p = has ? stored[std::size_t(i)] : CGPoint{};
    const bool inside = has && p.x > 0 && p.x < double(w) && p.y > 0 && p.y < double(h);
    points[std::size_t(i)] = inside && !alwaysReset ? p : innerThirdUnskewPoint(w, h, i);
  }
  return points;
}

bool unskew(ODImageDocumentWindowController& window) {
  if (!startSpecialModeWithKind(window, 5)) return false;
  auto data = window.state().imageDocumentData();
  const ODUserDefaultsBridge* prefs = ODUserDefaultsBridge::sharedUserDefaults();
  const std::vector<CGPoint> stored = prefs ? prefs->lastUnskewPoints() : std::vector<CGPoint>();
  const bool alwaysReset = ODDialogState::boolDefault("ODAlwaysResetUnskewCoordinates", true);
  if (auto view = window.imageView())
    view->setSpecialModePoints(unskewStartPoints(stored, data->imageWidth(), data->imageHeight(), alwaysReset));
  return true;
}

bool whiteCorrection(ODImageDocumentWindowController& window) { return startSpecialModeWithKind(window, 8); }

bool transformLayer(ODImageDocumentWindowController& window) {
  if (!startSpecialModeWithKind(window, 11)) return false;
  transformLayerModePrepare(window);
  return true;
}

void resetUnskewPoints(ODImageDocumentWindowController& window, bool corners) {
  auto data = window.state().imageDocumentData();
  auto view = window.imageView();
  if (!data || !view) return;
  const std::int64_t w = data->imageWidth(), h = data->imageHeight();
  std::vector<CGPoint> points;
  if (corners)
    points = {CGPointMake(0, 0), CGPointMake(double(w), 0), CGPointMake(double(w), double(h)),
              CGPointMake(0, double(h))};
  else
    for (int i = 0; i < 4; ++i) points.push_back(innerThirdUnskewPoint(w, h, i));
  view->setSpecialModePoints(points);
}

void transformLayerModePrepare(ODImageDocumentWindowController& window) {
  auto data = window.state().imageDocumentData();
  ODImageDocument* document = window.state().document();
  if (!data || !document) return;
  std::shared_ptr<ODBitmapLayer> layer = data->currentLayer();
  // The steps of the transform are undone within the mode, apart from the history.
  if (!window.undoManagerSaved) window.undoManagerSaved = document->undoManagerRef();
  auto own = std::make_shared<ODUndoManager>();
  document->setUndoManager(own);
  data->setUndoManager(own);
  window.layerPositionSaved = layer ? layer->position() : CGPoint{};
  const CGRect frame = layer ? layer->frame() : CGRect{};
  if (layer) {
    layer->setPosition(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)));
    layer->setAnchorPoint(CGPointMake(0.5, 0.5));
  }
  window.layerPositionOriginal = layer ? layer->position() : CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame));
}

}  // namespace od
