// The editing logic behind the collage canvas, without a toolkit. The control view (a
// transparent overlay on the canvas) hands every mouse event to the active layout
// controller, which decides what it means for the layout, changes the collage's model
// objects, records each change as one undo step on the collage's undo manager and keeps
// the outlines it shows (ODCollageSelection) in step with the model.
//
// This base class is the grid layout's controller and what the freestyle and mosaic
// controllers derive from. It gives them:
//   - the collage, the control surface and the delegate (the collage window);
//   - the highlight outline of one element (the element under a context menu);
//   - the undoable removal and re-insertion of an element, and the Delete command;
//   - crop-define mode: a double click on a slide with an image (whose size is known)
//     shows the whole picture's outline with four black corner knobs; dragging inside it
//     moves the picture in the slide, dragging a knob scales it; the picture always
//     covers the slide's image rectangle and keeps its aspect ratio; one undo step
//     ("Crop Move", "Crop Resize") at mouse-up, none without a drag.
//
// A subclass overrides the mouse handlers (calling the base for what it does not
// handle), selectedElement / setSelectedElement when its layout has a selection,
// removeVisualization to drop its own outlines, and selections() to add them.
//
// Events carry canvas coordinates (page units, y upward); the surface converts between
// them and its own points. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CollageMaker/Controllers/ODCollageSelection.h"
#include "CollageMaker/Document/ODCollage.h"
#include "CollageMaker/Model/ODCollageImageFetcher.h"

namespace od {

/// A mouse event as the control view hands it on.
struct ODCollageMouseEvent {
  /// In canvas coordinates (page units, y upward).
  CGPoint location{};
  int clickCount = 1;
  /// The Shift key was held (keeps a resize's ratio, snaps a turn to 45 degrees).
  bool shift = false;
};

/// One item of a controller's context menu: the window shows the list as a menu.
struct ODCollageMenuEntry {
  std::string title;
  bool enabled = true;
  std::function<void()> action;
  /// Why a disabled entry is: which state would enable it.
  std::string why;
};

/// What the controller asks of the collage window: the pictures (only their sizes count)
/// and the topmost element under a canvas point.
class ODCollageLayoutControllerDelegate : public ODCollageImageFetcher {
 public:
  virtual ODCollageElementPtr elementAtLocation(CGPoint canvasPoint) = 0;
  /// Shows the entries as a context menu at the mouse and returns when it closed, after
  /// the chosen entry's action ran. Without a window nothing is shown.
  virtual void popUpContextMenu(const std::vector<ODCollageMenuEntry>& entries) { (void)entries; }
};

class ODCollageLayoutController;

/// The control view as the controller sees it.
class ODCollageControlSurface {
 public:
  virtual ~ODCollageControlSurface() = default;
  /// The controller that receives the mouse from now on (null for none).
  virtual void setDelegate(ODCollageLayoutController* controller) = 0;
  /// A canvas point in the surface's points (y upward), and back.
  virtual CGPoint surfacePointFromCanvasPoint(CGPoint canvasPoint) const = 0;
  virtual CGPoint canvasPointFromSurfacePoint(CGPoint surfacePoint) const = 0;
  /// Points per page unit.
  virtual double surfaceScale() const = 0;
  /// The outlines changed: the surface draws the controller's selections() again.
  virtual void selectionsChanged() = 0;
};

class ODCollageLayoutController {
 public:
  /// Keeps the three weakly (the window owns them); does nothing else.
  ODCollageLayoutController(ODCollageControlSurface* surface, std::weak_ptr<ODCollage> collage);
  virtual ~ODCollageLayoutController();
  ODCollageLayoutController(const ODCollageLayoutController&) = delete;
  ODCollageLayoutController& operator=(const ODCollageLayoutController&) = delete;

  ODCollageControlSurface* controlView() const { return surface_; }
  std::shared_ptr<ODCollage> collage() const { return collage_.lock(); }
  ODCollageLayoutControllerDelegate* delegate() const { return delegate_; }
  void setDelegate(ODCollageLayoutControllerDelegate* delegate) { delegate_ = delegate; }

  /// Makes this controller the control view's delegate.
  void activate();
  /// Ends crop-define mode; subclasses also drop their own outlines. The window calls it
  /// before another layout becomes active and before it rebuilds the element views.
  virtual void removeVisualization();
  /// After each layout pass of the control view: the outlines follow the model.
  virtual void updateLayout();

  // Mouse (the base: a double click on a slide with an image enters crop-define mode;
  // in that mode every event goes to the crop handlers).
  virtual void handleMouseDown(const ODCollageMouseEvent& event);
  virtual void handleMouseDragged(const ODCollageMouseEvent& event);
  virtual void handleMouseUp(const ODCollageMouseEvent& event);
  virtual void handleMouseMoved(const ODCollageMouseEvent& event);
  /// Whether the click was handled; the base answers false (the view's own handling).
  virtual bool handleRightMouseDown(const ODCollageMouseEvent& event);

  // Elements.
  /// None in the base (only the freestyle layout selects); setting is ignored.
  virtual ODCollageElementPtr selectedElement() const { return nullptr; }
  virtual void setSelectedElement(const ODCollageElementPtr& element) { (void)element; }
  /// The Delete command: removes the selected element as one step named "Remove".
  void deleteSelectedElement();
  /// Removes the element at the index (remove) or inserts it there, as one undo step;
  /// the layout's count follows the stack. After a removal the element now at the
  /// index (or the new last one) is selected; an inserted element is selected.
  void slideAtIndex(std::size_t index, const ODCollageElementPtr& element, bool remove);

  const ODCollageElementPtr& highlightedElement() const { return highlightedElement_; }
  /// Outlines the element (none removes the outline).
  void setHighlightedElement(const ODCollageElementPtr& element);

  /// Every outline the surface draws now, in drawing order.
  virtual std::vector<ODCollageSelectionPtr> selections() const;

  // Crop-define mode.
  bool cropDefineMode() const { return cropDefineMode_; }
  const ODCollageSlidePtr& cropDefineSlide() const { return cropDefineSlide_; }
  const ODCollageSelectionPtr& cropDefineSelection() const { return cropDefineSelection_; }
  /// Enters the mode for the slide; false (nothing changed) when the slide has no image
  /// or its picture's size is unknown.
  bool startCropDefineModeForSlide(const ODCollageSlidePtr& slide);
  virtual void stopCropDefineMode();
  /// The outline of the whole picture, following the slide's crop.
  void updateCropDefineSelection();
  std::int64_t trackingKnobID() const { return trackingKnobID_; }

  // Crop geometry (canvas coordinates).
  /// The slide's image rectangle (inside its border), angle 0.
  ODElementLocation slideImageLocation() const;
  /// The pixel size of the element's picture; (0, 0) when unknown.
  CGSize slideImageSize(const ODCollageElementPtr& element) const;
  /// The whole picture's rectangle in the slide's unturned frame for that crop.
  ODElementLocation fullImageLocationWithCropLocation(const ODElementLocation& crop) const;
  /// The same turned with the slide about its image rectangle's centre.
  ODElementLocation fullImageLocationInCanvasWithCropLocation(const ODElementLocation& crop) const;
  static ODElementLocation imageLocationForSlideImageLocation(const ODElementLocation& slideImage,
                                                             const ODElementLocation& crop, CGSize imageSize);
  static ODElementLocation imageLocationForSlideImageLocationInCanvasCoordinates(const ODElementLocation& slideImage,
                                                                                 const ODElementLocation& crop,
                                                                                 CGSize imageSize);
  /// The picture's rectangle moved by a corner drag: the dragged edges stop at the cover
  /// rectangle's, the opposite corner stays, the aspect ratio is kept (the larger size wins).
  static CGRect adjustFullImageBounds(CGRect full, CGPoint delta, std::int64_t sides, CGRect cover);

 protected:
  virtual void handleMouseDownInCropMode(const ODCollageMouseEvent& event);
  virtual void handleCropDefineModeMouseDragged(const ODCollageMouseEvent& event);
  virtual void handleCropDefineModeMouseUp(const ODCollageMouseEvent& event);
  /// The outline's place on the surface for a canvas location.
  ODElementLocation surfaceLocationFromCanvasLocation(const ODElementLocation& location) const;
  void selectionsChanged() const;

 private:
  void setCropDefineSlide(const ODCollageSlidePtr& slide);
  void updateVisualSelection();
  static void applySlideAtIndex(const std::shared_ptr<ODCollage>& collage,
                                const std::weak_ptr<ODCollageLayoutController*>& controller, std::size_t index,
                                const ODCollageElementPtr& element, bool remove);

  ODCollageControlSurface* surface_;
  std::weak_ptr<ODCollage> collage_;
  // Undo steps reach the controller through this while it lives.
  std::shared_ptr<ODCollageLayoutController*> liveness_ = std::make_shared<ODCollageLayoutController*>(this);
  ODCollageLayoutControllerDelegate* delegate_ = nullptr;

  ODCollageElementPtr highlightedElement_;
  ODCollageSelectionPtr visualSelection_;

  bool cropDefineMode_ = false;
  bool cropTracking_ = false;
  ODCollageSlidePtr cropDefineSlide_;
  ODCollageSelectionPtr cropDefineSelection_;
  std::vector<std::pair<ODKeyValueObservable::Token, std::string>> cropObservations_;
  bool slideCropLocationChangedFlag_ = false;
  ODElementLocation originalSlideCropLocation_{};
  CGPoint mouseDownLocation_{};
  std::int64_t trackingKnobID_ = 0;
};

}  // namespace od
