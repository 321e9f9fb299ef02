// The image window's Adjust mode: an adjustment panel in the side pane right of the
// canvas, sliding in and out over 0.25 s like the image-filter mode's browser. The panel
// previews its adjustments on the canvas; the mode's Apply, Reset and Last Values go to
// it, and the window asks before a change of picture or a close would lose what the
// panel has not applied. The window grows into the room on its right once the pane is
// in, where the picture or the pane would not fit beside each other.
//
// The panels themselves are made elsewhere: their maker is registered here, and until
// one is the mode cannot start (its command is not offered).
#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace od {

class ODImageDocumentDataBridge;
class ODImageDocumentWindowController;
class ODImageView;

/// What the Adjust mode asks of the panel it hosts.
class ODAdjustmentViewContainer {
 public:
  virtual ~ODAdjustmentViewContainer() = default;
  /// The panel's widget, put into the side pane (the pane owns it from then on).
  virtual QWidget* view() = 0;
  /// Shows or hides the panel's current inner view.
  virtual void prepareToShow() = 0;
  virtual void prepareToClose() = 0;
  /// The picture the panel adjusts; given again when the window's picture is replaced.
  virtual void setDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data) = 0;
  /// Applies the panel's adjustments to the picture (one undo step).
  virtual void applyNow() = 0;
  /// The panel's settings back to where they started; the last used settings.
  virtual void reset() = 0;
  virtual void lastValues() = 0;
  /// Whether the panel holds adjustments not yet applied.
  virtual bool hasChangesToApply() const = 0;

  /// Makes a panel for the canvas; none when no maker is registered.
  using Maker = std::function<std::unique_ptr<ODAdjustmentViewContainer>(ODImageView* canvas)>;
  static void setMaker(Maker maker);
  static bool hasMaker();
  static std::unique_ptr<ODAdjustmentViewContainer> adjustmentWithImageView(ODImageView* canvas);
};

/// The user default of the Adjust pane's width (points, at least 300 in use).
inline constexpr const char kAdjustPaneWidthKey[] = "CDefaultBrightnessContrastContainerWidth";

/// The Adjust command: the selection removed, then the mode started.
bool showAdjustPalette(ODImageDocumentWindowController& window);
/// Starts the mode (kind 10) with its panel sliding in; false, nothing changed, while
/// another mode runs or no panel can be made.
bool startBrightnessContrastMode(ODImageDocumentWindowController& window);
/// Leaves the mode: the pane's width kept, the document's change and undo given back at
/// once (kind -1), the pane sliding out, the mode ending when it is out (at once while the
/// window's mode animations are off).
void endBrightnessContrastMode(ODImageDocumentWindowController& window);
/// The running mode's panel; null while no Adjust mode runs or its pane slides out.
ODAdjustmentViewContainer* brightnessContrastViewContainer(ODImageDocumentWindowController& window);

}  // namespace od
