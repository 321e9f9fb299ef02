// The mosaic layout's controller: the divider under the mouse shows as a bar; dragging it
// moves the divider within 5 % to 95 % of its zone, one "Divider Position" step per drag
// (none for a click). A right click on a cell offers "Divide Vertically" (the cells side
// by side), "Divide Horizontally" (one above the other) and "Remove"; each is one undo
// step over both the zone tree and the element stack.
#pragma once

#include <optional>

#include "CollageMaker/Composition/ODCollageMosaicRules.h"
#include "CollageMaker/Controllers/ODCollageDocumentEditingHost.h"
#include "CollageMaker/Controllers/ODCollageLayoutController.h"

namespace od {

class ODCollageLayoutMosaicController : public ODCollageLayoutController {
 public:
  ODCollageLayoutMosaicController(ODCollageControlSurface* surface, std::weak_ptr<ODCollage> collage);

  void removeVisualization() override;
  std::vector<ODCollageSelectionPtr> selections() const override;

  void handleMouseDown(const ODCollageMouseEvent& event) override;
  void handleMouseDragged(const ODCollageMouseEvent& event) override;
  void handleMouseUp(const ODCollageMouseEvent& event) override;
  void handleMouseMoved(const ODCollageMouseEvent& event) override;
  bool handleRightMouseDown(const ODCollageMouseEvent& event) override;

  /// The context menu's entries for the cell at the index.
  std::vector<ODCollageMenuEntry> cellMenuForIndex(std::size_t index);
  ODCollageMosaicEditor& editor() { return editor_; }
  /// The divider the mouse is over (or drags), if any.
  ODMosaicSplitZone* trackingZone() const { return trackingZone_; }

 private:
  void trackDividerAt(CGPoint point);

  ODCollageDocumentEditingHost host_;
  ODCollageMosaicEditor editor_;
  ODMosaicSplitZone* trackingZone_ = nullptr;
  CGRect trackingZoneBounds_{};
  CGRect trackingBar_{};
  bool dragging_ = false;
  CGPoint cursorStartLocation_{};
  double dividerStartValue_ = 0;
  bool dividerMovedFlag_ = false;
};

}  // namespace od
