// The freestyle layout's controller: one selected element with four corner knobs and the
// rotate knob; a drag inside the outline moves the element, on a corner knob resizes it
// (minimum 10 x 10, Shift keeps the ratio, the opposite corner stays) and on the rotate
// knob turns it towards the mouse (Shift: multiples of 45 degrees). Each drag is one undo
// step ("Move", "Resize", "Rotate") from the mouse-down location; a click records none.
// A right click on an element offers "Move Up", "Move Down", "Bring To Top" and
// "Bring To Bottom" for it. A double click inside the selection on a slide with a picture
// enters crop-define mode; leaving it selects the element again.
#pragma once

#include <optional>

#include "CollageMaker/Composition/ODCollageFreestyleRules.h"
#include "CollageMaker/Controllers/ODCollageDocumentEditingHost.h"
#include "CollageMaker/Controllers/ODCollageLayoutController.h"

namespace od {

class ODCollageLayoutFreestyleController : public ODCollageLayoutController {
 public:
  ODCollageLayoutFreestyleController(ODCollageControlSurface* surface, std::weak_ptr<ODCollage> collage);
  ~ODCollageLayoutFreestyleController() override;

  ODCollageElementPtr selectedElement() const override { return selected_; }
  /// Selects the element (none deselects); an element not in the stack changes nothing.
  void setSelectedElement(const ODCollageElementPtr& element) override;
  void removeVisualization() override;
  void stopCropDefineMode() override;
  std::vector<ODCollageSelectionPtr> selections() const override;

  void handleMouseDown(const ODCollageMouseEvent& event) override;
  void handleMouseDragged(const ODCollageMouseEvent& event) override;
  void handleMouseUp(const ODCollageMouseEvent& event) override;
  bool handleRightMouseDown(const ODCollageMouseEvent& event) override;

  /// The context menu's entries for the element at the stack index, enabled by its place.
  std::vector<ODCollageMenuEntry> arrangeMenuForIndex(std::size_t index);
  ODCollageFreestyleArranger& arranger() { return arranger_; }

 private:
  void select(const ODCollageElementPtr& element);
  bool selectionContainsPoint(CGPoint canvasPoint) const;
  std::optional<std::size_t> indexOfElement(const ODCollageElementPtr& element) const;

  ODCollageDocumentEditingHost host_;
  ODCollageFreestyleArranger arranger_;
  ODCollageElementPtr selected_;
  ODCollageSelectionPtr selection_;
  ODKeyValueObservable::Token locationObservation_ = 0;
  ODCollageElementPtr selectedBackup_;
  // The drag under way: the knob (0 none, 1-4 corners, 5 rotate), the mouse-down
  // location, the start point and whether anything moved.
  bool tracking_ = false;
  std::int64_t knob_ = 0;
  ODElementLocation originalLocation_{};
  CGPoint trackStart_{};
  bool changed_ = false;
};

}  // namespace od
