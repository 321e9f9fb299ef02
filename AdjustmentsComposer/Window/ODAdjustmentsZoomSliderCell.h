// The composer's zoom slider cell: the zoom slider's drawing with the composer's own
// pictures (light pieces on the dark window).
#pragma once

#include "Views/Kit/Drawn/ODDrawnThreePart.h"

namespace od {

class ODAdjustmentsZoomSliderCell : public ODZoomSliderCell {
 public:
  const ODKitImage& startCapImage() const override { return drawnImage("Zoom_slider_L_Digital"); }
  const ODKitImage& endCapImage() const override { return drawnImage("Zoom_slider_R_Digital"); }
  const ODKitImage& centerFillImage() const override { return drawnImage("Zoom_slider_center_Digital"); }
  const ODKitImage& normalKnobImage() const override { return drawnImage("Zoom_slider_toddler_Digital"); }
  const ODKitImage& highlightedKnobImage() const override {
    return drawnImage("Zoom_slider_toddler_pressed_Digital");
  }
};

}  // namespace od
