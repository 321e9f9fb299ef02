// The canvas of an image window, without its widget: the state of the view that shows
// one open image at the window's zoom, its link to the document data and to the window,
// the view's size, the conversions between view points and image pixels, the two image
// caches, the knobs, the selection's bounds and redraw areas, the slices, the pin and
// the recorded clicks.
//
// Axes: the view is not flipped (y grows upward, as in the image, whose row 0 is the
// bottom row) except while a text is edited. "Top" means the larger y.
//
// Links: the document data is held weakly (the document owns it), and so are the
// delegate (the window) and the host (the widget). Every other object is owned.
// Observers hear "size", "contentImage" and "selectedText" around their changes.
// Main thread only.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Shared/ImageRecord/ODText.h"
#include "Backend/Utils/KeyValueObserving.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/DataBridge/ODSlice.h"
#include "Platform/CoreImage/CoreImage.h"
#include "Platform/Quartz/CoreGraphics.h"
#include "Views/ImageViews/ODBaseImageView.h"
#include "Views/ImageViews/ODImageViewDelegate.h"
#include "Views/ImageViews/ODImageViewFieldEditor.h"
#include "Views/ImageViews/ODImageViewHost.h"
#include "Views/ImageViews/ODImageViewSupport.h"
#include "Views/ImageViews/ODKnob.h"
#include "Views/ImageViews/ODSelectionGeometry.h"

namespace od {

class ODBezierPath;
class ODBitmapLayer;
class ODImageView;
struct ODScaledCacheMemory;

/// A mouse, wheel or gesture event as the widget hands it on. Option is the Alt key and
/// Command the Control key of the keyboard; a wheel notch is a delta of three lines.
struct ODImageViewEvent {
  CGPoint locationInWindow{};
  /// 2 for the second press of a double-click.
  int clickCount = 1;
  bool option = false, command = false, shift = false, control = false;
  double deltaX = 0, deltaY = 0;  // wheel lines or swipe steps; positive is up or left
  double magnification = 0;       // pinch gestures
  /// The pen's pressure in 0...1 where a tablet sends one; a mouse presses with 1.
  float pressure = 1.0f;
};

/// The routine that follows a mouse-down until its mouse-up: the widget hands it every
/// drag and the up event (there is no nested event loop).
enum class ODImageViewTracker {
  none,
  hand,
  rotation,
  redEyePro,
  unskew,
  whitePoint,
  coreImageFilter,
  layerTransform,
  text,
  selection,
  penAndEraser,
  eyedropper,
  oneClick,
  line,
  zoom,
  shape,
  stamp,
  caliper,
  smudge,
  slice,
  brush,
  crossHair,
};

/// flagsChanged: a modifier key went down or up while the button is held.
enum class ODImageViewTrackingPhase { down, dragged, flagsChanged, up };

/// One positional parameter of the previewed filter: a point (X, Y, and a Z carried
/// along) or, with four numbers, a rectangle (X, Y, width, height), in the current
/// layer's coordinates. Entries are shared between the view and its caller.
struct ODFilterVectorEntry {
  CIVector value;
  bool isAffineTransform = false;
};
/// The positional parameters by the filter's parameter key, in the caller's order.
using ODFilterVectors = std::vector<std::pair<std::string, std::shared_ptr<ODFilterVectorEntry>>>;

/// What one drawing reads at its start (nothing of it is kept between drawings).
struct ODImageViewDrawing {
  CGContextRef ctx = nullptr;
  CGRect dirtyRect{};    // R, view points
  CGRect imageBounds{};  // B, view points
  std::int32_t kind = 0;
  double fx = 0, fy = 0, scale = 1;
  bool filterPreview = false;
  /// The filter preview clipped to a selection (its overlays run in a restricted form).
  bool filterWithSelection = false;
};

/// One overlay step of the drawing, in the order they are drawn. A step without a
/// routine belongs to a tool that draws nothing yet.
struct ODImageViewOverlayStage {
  int step;
  bool inPlainDrawing;
  bool inFilterPreviewWithSelection;
  void (ODImageView::*draw)(const ODImageViewDrawing&);
};

class ODImageView : public ODKeyValueObservable, public ODTextImageView, public ODBaseImageView {
 public:
  // What the text objects it shows measure their flipped space with.
  double textImageBoundsHeight() const override { return imageViewBounds().size.height; }
  double textDisplayYFactor() const override { return displayYFactor(); }
  /// The view with its creation values (no document data, no delegate); the host may be
  /// null (a view outside any window) and is held weakly.
  explicit ODImageView(std::weak_ptr<ODImageViewHost> host = {});
  ~ODImageView() override;
  ODImageView(const ODImageView&) = delete;
  ODImageView& operator=(const ODImageView&) = delete;

  // ---- Life cycle and links ---------------------------------------------------------
  std::shared_ptr<ODImageDocumentDataBridge> imageData() const { return imageData_.lock(); }
  /// Nothing when it is the data already shown; otherwise the old data's state goes
  /// (cleanup) and the new data's tool, selection and slices come in.
  void setImageData(const std::shared_ptr<ODImageDocumentDataBridge>& data);
  /// The whole image changed: both caches go and the view is sized again.
  void reloadImage();
  void cleanup();
  void setHost(std::weak_ptr<ODImageViewHost> host) { host_ = std::move(host); }
  /// The backing scale changed.
  void viewDidChangeBackingProperties() { invalidateSize(); }

  std::shared_ptr<ODImageViewDelegate> delegate() const { return delegate_.lock(); }
  /// Asks the delegate once for each of its abilities.
  void setDelegate(const std::shared_ptr<ODImageViewDelegate>& delegate);
  /// The delegate when it has the ability, else null (a zoom needs both of its abilities).
  ODImageViewDelegate* delegateFor(ODImageViewAbility ability) const;
  bool delegateResponds(ODImageViewAbility ability) const;

  // ---- Geometry ---------------------------------------------------------------------
  double scaleFactor() const;
  /// View points per image pixel; 0 without document data.
  double displayXFactor() const;
  double displayYFactor() const;
  /// "ODGradientFrame", read on every call: the image sits one point inside the view.
  static bool hasMargins();
  /// The view's frame in its superview, which invalidateSize sets, and its bounds.
  CGRect frame() const { return frame_; }
  CGRect bounds() const override;
  /// The part of the bounds the scroll view shows (the bounds without a host).
  CGRect visibleRect() const override;
  CGRect imageViewBounds() const;
  void invalidateSize();
  bool hasVerticalScroll() const override;
  bool hasHorizontalScroll() const override;
  /// The host scrolls (nothing without one).
  void scrollToPoint(CGPoint p) override;
  ODKeyValueObservable& baseViewObservable() override { return *this; }
  /// The anchor of the next size change (view point), (-1, -1) for none.
  CGPoint zoomPoint() const { return zoomPoint_; }
  void setZoomPoint(CGPoint p) { zoomPoint_ = p; }

  // ---- Conversions ------------------------------------------------------------------
  static CGPoint roundedViewPoint(CGPoint p);
  CGPoint viewPointFromWindowPoint(CGPoint p) const;
  static CGPoint correctViewPoint(CGPoint p);
  CGPoint imagePointFromViewPoint(CGPoint p) const;
  CGPoint imagePointFromViewPointForShapes(CGPoint p) const;
  CGPoint imagePointRoundedFromViewPoint(CGPoint p) const;
  CGPoint imagePointFromViewPointWithoutRound(CGPoint p) const;
  CGPoint imagePointWithoutLimitFromViewPoint(CGPoint p) const;
  CGPoint imagePointRoundedWithoutLimitFromViewPoint(CGPoint p) const;
  CGPoint imagePointWithoutLimitFromViewPointNotRounded(CGPoint p) const;
  CGPoint viewPointFromImagePoint(CGPoint p) const;
  CGPoint imagePointUnderMouse() const;
  CGRect viewRectFromImageRect(CGRect r) const;
  CGRect imageRectRoundedWithoutLimitFromViewRect(CGRect r) const;
  CGRect imageRectFromViewRectWithoutRounding(CGRect r) const;
  CGAffineTransform viewTransform() const;
  /// Null for a null or empty path; else a new path in view coordinates.
  CGPathRef copyViewPathWithoutLimitForImagePath(CGPathRef imagePath) const;
  CGPathRef copyViewPathForImagePath(CGPathRef imagePath) const { return copyViewPathWithoutLimitForImagePath(imagePath); }
  /// The same with every point rounded down to whole view points.
  CGPathRef copyIntegralViewPathWithoutLimitForImagePath(CGPathRef imagePath) const;

  // ---- Caches -----------------------------------------------------------------------
  /// The image-size cache, not retained for the caller.
  CGImageRef contentImage() override { return cachedImage(); }
  /// The image-size cache, built on demand over the ready-to-draw bitmap's own pixels.
  CGImageRef cachedImage();
  /// The backing-size cache, built on demand with the quality of the first request after
  /// a clear. It holds the visible part of the image area and a margin around it; the
  /// part it holds is cachedScaledImageRect.
  CGImageRef cachedScaledImageWithInterpolation(CGInterpolationQuality quality);
  /// The backing pixels of the whole scaled image area that the scaled cache holds
  /// (origin bottom-left of the image area); empty without a cache.
  CGRect cachedScaledImageRect() const { return scaledRect_; }
  /// The backing pixel size of the whole image area.
  CGSize scaledImageAreaSize() const;
  void clearCachedImage();
  void clearCachedScaledImage();
  /// After a stroke's press: when the document now shows another picture than `before`
  /// (a composed one for the stroke's overlay), the caches made from the old one go.
  void dropCachesOfReplacedPicture(CGContextRef before);
  /// Whether the next drawing at this zoom shows the last zoom's reduced cache stretched
  /// over the picture (the new zoom's own cache is reduced by the drawing after it).
  bool drawsZoomStandIn() const { return bool(standInImage_); }
  void invalidateCachedImage();
  void updateCachedImageForImageRect(CGRect rect);
  CGRect imageUpdateRectForImagePoints(CGPoint p, CGPoint q, double pressure) const;
  CGRect viewUpdateRectFromImageUpdateRect(CGRect rect) const;
  void invalidateImageForImagePoints(CGPoint p, CGPoint q, double pressure = 1.0);
  /// Marks the part of the rectangle inside the view for redrawing.
  void setNeedsDisplayInRect(CGRect rect);
  void setNeedsDisplay();
  std::int64_t eraserToolPointSize() const;
  CGSize eraserToolSize() const;
  /// The image as the view shows it for the adjustment previews; the flags are ignored
  /// (always with alpha, transparency and profile). The caller releases it.
  CGImageRef copyScaledLayerImage(bool alpha, bool transparency, bool profile);
  bool updateImageFlag() const { return updateImageFlag_; }

  // ---- Knobs ------------------------------------------------------------------------
  static CGRect knobRectAtViewPoint(CGPoint p);
  ODKnob knobUnderPoint(CGPoint p);
  static ODKnob knobAtViewPointForViewRect(CGPoint p, CGRect r);
  ODKnob knobAtViewPointForLayer(CGPoint p, const ODBitmapLayer* layer) const;
  /// The corner knob of the text's unrotated rectangle under the view point, or none.
  ODKnob knobAtViewPointForText(CGPoint p, const ODText& text) const;
  static std::vector<CGPoint> knobPointsForFrameRect(CGRect r, bool addMiddlePoints);
  static ODKnob knobFromKnobIndex(std::size_t index);
  static std::vector<CGPoint> getKnobPointsForRect(CGRect r, bool withMiddleKnobs);
  void drawKnobAtViewPoint(CGContextRef c, CGImageRef knob, CGPoint p) const;
  void drawKnobAtImagePoint(CGContextRef c, CGImageRef knob, CGPoint p) const;
  void invalidateKnobOfSizeAtViewPoint(CGSize size, CGPoint p);
  void invalidateKnobOfSizeAtImagePoint(CGSize size, CGPoint p);
  void drawKnobsForRect(CGContextRef c, CGRect viewRect, CGImageRef knob, bool withMiddleKnobs) const;
  void drawKnobsForImageRect(CGContextRef c, CGRect imageRect, CGImageRef knob, bool withMiddleKnobs) const;
  void drawKnobsForViewRect(CGContextRef c, CGRect viewRect) const;
  void drawKnobsForImageRect(CGContextRef c, CGRect imageRect) const;
  void drawWhiteKnobsForImageRect(CGContextRef c, CGRect imageRect) const;
  void drawKnobsForLayer(CGContextRef c, const std::vector<CGPoint>& layerPoints, const ODBitmapLayer* layer) const;
  void invalidateKnobsForLayer(const std::vector<CGPoint>& layerPoints, const ODBitmapLayer* layer);
  void drawKnobsForPolygon(CGContextRef c) const;
  void drawKnobsForSlice(CGContextRef c, CGRect viewRect) const;
  void drawFilterPointsForLayerPoint(CGContextRef c, CGPoint layerPoint) const;
  void drawFilterPointsForLayerRect(CGContextRef c, CGRect layerRect) const;
  static CGRect resizeImageRect(CGRect r, CGPoint offset, ODKnob* knob, bool normalizeRect);
  static ODKnob adoptKnobToScale(ODKnob knob, CGPoint scale);
  static ODKnob adoptKnobToAngle(ODKnob knob, double radians);
  static ODKnob adoptKnobToScaleAndAngle(ODKnob knob, CGPoint scale, double radians) {
    return adoptKnobToAngle(adoptKnobToScale(knob, scale), radians);
  }
  /// The layer's point in view coordinates (the current layer's space to the image).
  CGPoint viewPointFromLayerPoint(CGPoint p) const;
  CGRect viewRectFromLayerRect(CGRect r) const;

  // ---- Layer coordinates and undoable layer changes -----------------------------------
  // Image to the current layer's own pixel space and back (the point itself without a
  // current layer). The view-point forms limit and round the image point first, as the
  // image conversions of the same names do; the layer point may then lie outside the
  // layer and need not be whole.
  CGPoint layerPointFromImagePoint(CGPoint p) const;
  CGPoint imagePointFromLayerPoint(CGPoint p) const;
  CGPoint layerPointFromViewPoint(CGPoint p) const;
  CGPoint layerPointFromViewPointWithoutRound(CGPoint p) const;
  CGPoint layerPointRoundedFromViewPoint(CGPoint p) const;
  CGPoint layerPointWithoutLimitFromViewPointNotRounded(CGPoint p) const;
  CGPoint layerPointWithoutLimitFromViewPoint(CGPoint p) const;
  CGPoint layerPointRoundedWithoutLimitFromViewPoint(CGPoint p) const;
  /// Sets the layer's position and scale (x and y factors) with undo "Scale Layer"; the
  /// undo runs the same change with the values swapped, and so registers its redo.
  void scaleLayer(const std::shared_ptr<ODBitmapLayer>& layer, CGPoint fromPosition, CGSize fromScale,
                  CGPoint toPosition, CGSize toScale);
  /// Sets the layer's angle (radians) with undo "Rotate Layer", the same way.
  void rotateLayer(const std::shared_ptr<ODBitmapLayer>& layer, double fromAngle, double toAngle);
  /// Moves each layer from its old to its new position in one undo step of the document.
  void moveLayers(const std::vector<std::shared_ptr<ODBitmapLayer>>& layers, const std::vector<CGPoint>& from,
                  const std::vector<CGPoint>& to);

  // ---- Selection --------------------------------------------------------------------
  CGPathRef selectionShape() const { return selectionShape_.get(); }
  /// Adopts a copy of the document's outline (null: no selection) and forgets the bounds.
  void setSelectionShape(CGPathRef shape);
  CGRect selectionShapeBounds();
  CGRect selectionViewShapeBounds();
  CGRect rotatedSelectionViewShapeBounds() const;
  bool selectedShapeContainsRect(CGRect r) const;
  /// The rectangle (image pixels) touches the selection: their bounding boxes meet and the
  /// selection holds the rectangle's centre or one of its corners (even-odd).
  bool selectionTouchesRect(CGRect r) const;
  bool hasSelectionShape() const;
  void redrawSelectionShape();
  void redrawSelectionWhileMoving();
  void redrawSelectionShapeRotated();
  void removeTemporarySelection();
  void drawSelectionRotationControlForViewRect(CGContextRef c, CGRect viewRect, bool withKnob) const;
  void drawSelectionRotateIndicator(CGContextRef c);
  CGPathRef selectionPath() const { return selectionPath_.get(); }
  void setSelectionPath(CGPathRef path) { selectionPath_ = imageViewRetainedPath(path); }
  CGPathRef rotatedPath() const { return rotatedPath_.get(); }
  void setRotatedPath(CGPathRef path) { rotatedPath_ = imageViewRetainedPath(path); }
  const std::optional<CGAffineTransform>& selectionTransform() const { return selectionTransform_; }
  void setSelectionTransform(std::optional<CGAffineTransform> t) { selectionTransform_ = t; }
  CGRect selectionShapeBoundsForMoving() const { return selectionShapeBoundsForMoving_; }
  void setSelectionShapeBoundsForMoving(CGRect r) { selectionShapeBoundsForMoving_ = r; }
  CGPoint mouseMovePolygonPoint() const { return mouseMovePolygonPoint_; }
  void setMouseMovePolygonPoint(CGPoint p) { mouseMovePolygonPoint_ = p; }

  // ---- Selection tools: geometry (image pixels) -------------------------------------
  /// The rectangle the selection tool's two points span (the ellipse's under tool 4),
  /// both points snapped to the grid while it is active.
  CGRect selectionRectWithInitialPoint(CGPoint initial, CGPoint point, bool shift, bool isLossless);
  /// The temporary selection resized by dragging the knob from start to finish; the knob
  /// may be renumbered after a flip.
  void resizeKnob(ODKnob* knob, CGPoint start, CGPoint finish, bool shift, bool isLossless);
  /// The outline's moved rectangle follows the pointer (grab offset: the grab point minus
  /// the outline's origin); the document hears of it when the drag ends.
  void moveSelectionWithStartPoint(CGPoint grabOffset, CGPoint finish, bool constrain, CGPoint constrainPoint);
  /// The selected pixels follow the pointer.
  void moveSelectionContentWithStartPoint(CGPoint grabOffset, CGPoint finish, bool constrain, CGPoint constrainPoint,
                                          bool eraseContent);
  /// One arrow-key step (0 left, 1 right, 2 up, 3 down) of the selection or its content.
  void moveSelectionContentForDirection(std::int32_t direction, std::int64_t step);
  /// One border (0 minX, 1 maxX, 2 minY, 3 maxY) moves by the signed step.
  void moveBorderOfSelection(std::int32_t border, std::int64_t step);
  /// The angle (degrees, one decimal, 0 to 359.9) a rotation of the selection shows now.
  double selectionRotationAngle() const { return selectionDrag_.angle; }

  /// The picture a drag of the selection shows: the selected pixels as the view shows
  /// them, at 0.7 opacity, the size of the selection's view bounds at the backing scale
  /// (less for a huge one); null without a selection. The caller releases it.
  CGImageRef newSelectionDragImage(double scale);

  // ---- Zoom, line, shape and cross-hair tools -----------------------------------------
  /// The shape tools' rectangle from the start to the end point (image pixels): pixel
  /// corners (or the start pixel's centre when drawing from the centre), the grid, equal
  /// sides anchored at the start, and the image's edges with "clipToVisibleArea". The
  /// line width does not change it.
  CGRect rectForShapeWithStartPoint(CGPoint start, CGPoint end, double lineWidth, bool hasEqualSides) const;
  /// The inner corner radii of a rounded outline t wide: the larger radius shrinks by t,
  /// the other keeps the proportion.
  static CGSize roundedOutlineInnerRadii(double xr, double yr, double t);
  /// What the tools show while the button is held (null, or (0, 0) points, otherwise):
  /// the shape's preview and the line's and the cross-hair's points (image pixels).
  CGPathRef shapePreviewPath() const { return shapePath.get(); }
  std::array<CGPoint, 2> linePoints() const { return {startLinePoint, endLinePoint}; }
  std::array<CGPoint, 2> crossHairPoints() const { return {crossHairCenterPoint, crossHairEndPoint}; }

  // ---- Cursors ----------------------------------------------------------------------
  /// What a press at the view point would do, as a cursor (an empty name: unchanged).
  ODImageViewCursor cursorForViewPoint(CGPoint p, bool command);
  /// The knob's resize cursor (the plus form when extended); empty for no knob of 1 to 12.
  static ODImageViewCursor cursorForKnob(ODKnob knob, bool extended = false);
  static ODImageViewCursor cursorForRotationForKnob(ODKnob knob);
  /// The rotation cursor of the 45-degree sector the angle (degrees) falls in.
  static ODImageViewCursor cursorForRotationAtAngle(double degrees);
  /// The outline of the diameter (image pixels), the one-dot cursor when it is wider or
  /// higher than the visible part.
  ODImageViewCursor stampToolCursorForDiameter(double diameter) const;

  // ---- Special modes ------------------------------------------------------------------
  /// The unskew corners (image pixels): the view keeps its own copy, so handing it the
  /// points it already holds changes nothing; the next Option-click sets the first one.
  void setSpecialModePoints(const std::vector<CGPoint>& points);
  const std::vector<CGPoint>& getSpecialModePoints() const { return specialModePoints; }
  /// The red eye's ellipse while it is drawn (image pixels), else null.
  CGPathRef redEyeEllipsePath() const { return redEyePath.get(); }
  std::array<CGPoint, 2> rotationLinePoints() const { return {startRotationPoint, endRotationPoint}; }

  // ---- Selection timer and tool tip ---------------------------------------------------
  /// One tick of the half-second timer: with a selection in the key window, the dash
  /// phase shared by every view advances by 0.5 (0 after 10) and the outline is redrawn.
  void selectionTimerDidFire();
  static double selectionDashPhase();
  /// The part of the view (view points) whose tool tip explains the selection; empty
  /// without a selection.
  CGRect selectionToolTipRect() const { return selectionToolTipRect_; }
  /// The tool tip at the view point: the selection's commands over the selection while
  /// "ODShowToolTips" is on, else nothing.
  std::string toolTipAtViewPoint(CGPoint p) const;
  static const std::string& selectionToolTipText();

  // ---- Composition guides, guide lines, grid and labels -----------------------------
  // Each draws into c at the moment of the call, in the coordinates current then. The
  // "current colour" is the context's fill and stroke colour.
  /// Strokes the closed path (x0, y0)-(x1, y1) 0.8 wide in the stroke colour; the first
  /// value is not used.
  static void drawLineWithTransparency(CGContextRef c, double transparency, double x0, double y0, double x1,
                                       double y1);
  /// One quarter circle of the spiral inside the rectangle (quarter 0 to 3; any other
  /// draws no arc), then the rectangle's outline 0.2 wide.
  static void drawArcIntoRect(CGContextRef c, CGRect r, std::int64_t quarter);
  /// The golden spiral inside the rectangle, down to parts one pixel wide or high.
  static void drawFibonacci(CGContextRef c, CGRect r, std::int64_t depth);
  /// The composition guide "ODCropGoldenRatio" chooses, in "ODSeletionGoldenRatioColor";
  /// afterwards the colour is black and the line width 1 (unless the mode is 0).
  static void drawGoldenRatioForRect(CGContextRef c, CGRect r);
  /// The guide over the selection's bounds, through the selection and view transforms.
  void drawGoldenRatioForSelection(CGContextRef c);
  /// Every guide line of "ODVirtualSettings", whole, one device pixel wide, in
  /// "ODVirtualColor"; the rectangle is not used.
  void drawVirtualLines(CGContextRef c, CGRect updateRect) const;
  /// The pixel grid over the part r of the view: every dx image pixels from the left
  /// edge, every dy from the top edge. Display mode 0 source-atop at 0.6, 1 difference,
  /// 2 luminosity; dash pattern 1 dashes 1 on, 1 off. A distance below 1 draws no lines
  /// in its direction.
  void drawGridForUpdateRect(CGContextRef c, CGRect r, std::int64_t distanceX, std::int64_t distanceY,
                             CGColorRef gridColor, std::int64_t displayMode, std::int64_t dashPattern) const;
  /// One line of text in Geneva (or the nearest face) at the size, its baseline origin at
  /// (x, y), filled with the context's fill colour.
  static void drawNSString(const std::string& text, double x, double y, double size, CGContextRef c);

  // ---- Drawing -----------------------------------------------------------------------
  /// Paints the dirty rectangle (view points) into ctx, whose user space is the view's:
  /// the background, the picture in one of three modes (plain, effect preview, filter
  /// preview) and the overlays in their fixed order. Drawing never changes the document.
  void drawRect(CGContextRef ctx, CGRect dirtyRect);
  /// Paints the part dirty (view points) of the view into a buffer of 8-bit RGB pixels
  /// with a fourth byte skipped (rows top first) that shows the view's part shown at
  /// the backing scale: the widget's paint, without a toolkit.
  void drawIntoBuffer(void* pixels, std::size_t width, std::size_t height, std::size_t bytesPerRow, double scale,
                      CGRect shown, CGRect dirty);
  /// The quality "ODDisplayInterpolation" asks for (0 none, 1 low, 2 medium, 3 high,
  /// any other value the default).
  static CGInterpolationQuality displayInterpolationQuality();
  /// The overlay steps in drawing order with the modes they run in.
  static const std::vector<ODImageViewOverlayStage>& overlayStages();
  /// The context's user space moved to the image's origin and scaled to image pixels.
  static void enterImageSpace(CGContextRef c, const ODImageViewDrawing& d);
  // Overlay steps drawn here: the pixel grid, the grids, the guide lines.
  void drawPixelGridStage(const ODImageViewDrawing& d);
  void drawGridStage(const ODImageViewDrawing& d);
  void drawVirtualLinesStage(const ODImageViewDrawing& d);
  // Overlay steps of the tools: the stamp source's cross, the frame of a layer being
  // moved, the current layer's knobs, the caliper rule, the pin, the zoom rectangle.
  void drawStampSourceStage(const ODImageViewDrawing& d);
  void drawMovingLayerStage(const ODImageViewDrawing& d);
  void drawLayerKnobsStage(const ODImageViewDrawing& d);
  void drawCaliperRuleStage(const ODImageViewDrawing& d);
  void drawPinStage(const ODImageViewDrawing& d);
  void drawZoomRectangleStage(const ODImageViewDrawing& d);
  // The previews of the shape, line and crosshair tools; the selection being made, the
  // document's selection with its knobs and rotation handle, the selection being turned,
  // the darkened outside; the slices; the texts and the selected text's frame; the stereo
  // marks, the face regions and the marks of the special modes.
  void drawShapePreviewStage(const ODImageViewDrawing& d);
  void drawLinePreviewStage(const ODImageViewDrawing& d);
  void drawCrossHairPreviewStage(const ODImageViewDrawing& d);
  void drawSelectionOutlineStage(const ODImageViewDrawing& d);
  void drawSelectionShapeStage(const ODImageViewDrawing& d);
  void drawRotatedSelectionStage(const ODImageViewDrawing& d);
  void drawUnselectedAreaStage(const ODImageViewDrawing& d);
  void drawSlicesStage(const ODImageViewDrawing& d);
  void drawTextObjectsStage(const ODImageViewDrawing& d);
  void drawTextFrameStage(const ODImageViewDrawing& d);
  void drawStereoMarksStage(const ODImageViewDrawing& d);
  void drawFaceRegionsStage(const ODImageViewDrawing& d);
  void drawSpecialModeMarksStage(const ODImageViewDrawing& d);
  /// An unskew corner's label: x, the row from the top, and the corner's number.
  static std::string unskewPointLabel(CGPoint imagePoint, std::size_t index, double imageHeight);
  /// The temporary selection in view points (with the polygon's pointer, an empty path
  /// when it has no point yet); null when there is nothing to show.
  CGPathRef copySelectionOutlineViewPath() const;
  /// The committed selection on whole view points, null without one; the offset of its
  /// move (view points) while it is moved.
  CGPathRef copySelectionShapeViewPath(CGPoint* moveOffset) const;
  /// The live rotation: the line the user drags, in image pixels.
  void setRotationPoints(CGPoint start, CGPoint end) {
    startRotationPoint = start;
    endRotationPoint = end;
  }

  // ---- Filter preview -----------------------------------------------------------------
  const CIImageRef& originalFilterImage() const { return originalFilterImage_; }
  const CIImageRef& outputFilterImage() const { return outputFilterImage_; }
  const CIImageRef& originalScaledFilterImage() const { return originalScaledFilterImage_; }
  const CIImageRef& outputScaledFilterImage() const { return outputScaledFilterImage_; }
  bool useOriginalImageAsBackground() const { return useOriginalImageAsBackground_; }
  /// A new input (by identity) clears the output and redraws; the same input changes nothing.
  void setOriginalFilterImage(CIImageRef image);
  void setOriginalScaledFilterImage(CIImageRef image);
  /// A new output (by identity) is stored with the flag and redraws; the same output
  /// changes nothing, the flag included.
  void setOutputFilterImage(CIImageRef image, bool useOriginalAsBackground);
  void setOutputScaledFilterImage(CIImageRef image, bool useOriginalAsBackground);
  const ODFilterVectors& filterVectors() const { return filterVectors_; }
  /// Another list than the one set last: a copy of the list (the entries stay shared) and
  /// a redraw.
  void setFilterVectors(const std::shared_ptr<const ODFilterVectors>& vectors);
  /// The value of the key's entry (none: nothing changes); redraws in every case.
  void setFilterVector(const CIVector& vector, const std::string& key);
  /// The filter's result over the current layer's bounds; the caller releases it.
  CGImageRef newFilterOutputImage();
  /// Null without an output. 16-bit pictures render in RGBA16, others in ARGB8 with the
  /// colour space of the content image, grey pictures in the context's default format;
  /// with the flag, the output over the input at the input's size.
  CGImageRef newFilterOutputImageWithInputImage(const CIImage* input, const CIImage* output, bool useImageAsBackground);

  // ---- Effect preview over the visible area ----------------------------------------
  /// Copies the visible part of the current layer at backing resolution, with its mask
  /// and the layers in front and behind composited, and shows it instead of the picture.
  void startFullScreenPreviewMode();
  void stopFullScreenPreviewMode();
  bool isInFullScreenPreviewMode() const { return bool(screenImage_); }
  /// Runs the effect on a fresh copy of the preview buffer (never the buffer itself) and
  /// shows the result; redraws in every case.
  void applyFullScreenPreviewEffect(const std::function<void(CGContextRef)>& effect);
  /// The shown image: the context drawn through the mask, with the document's profile;
  /// none without a context.
  void setScreenPreviewImageWithContext(CGContextRef context, CGContextRef mask);
  CGContextRef screenBufferBitmap() const { return screenBufferBitmap_.get(); }
  CGContextRef screenMask() const { return screenMask_.get(); }
  CGImageRef screenImage() const { return screenImage_.get(); }
  /// The layers behind and in front of the current one; null when there are none.
  CGImageRef screenImageBefore() const { return screenImageBefore_.get(); }
  CGImageRef screenImageAfter() const { return screenImageAfter_.get(); }

  // ---- First ink of a click that changes the whole picture ---------------------------
  /// When the last frame showing such a click's effect ahead of the picture's own redraw
  /// was put on the screen (the host drew it before the click's change ran); the clock's
  /// epoch before the first.
  std::chrono::steady_clock::time_point wholePictureInkPresentedAt() const { return wholePictureInkPresented_; }

  // ---- Slices -----------------------------------------------------------------------
  const std::vector<std::shared_ptr<ODSlice>>& sliceArray() const { return sliceArray_; }
  const std::shared_ptr<ODSlice>& currentSlice() const { return currentSlice_; }
  void setCurrentSlice(const std::shared_ptr<ODSlice>& slice);
  bool hasSlice() const;
  /// Adds the slice with undo ("Slice") to the view and the document; nothing at 400.
  void addSlice(std::shared_ptr<ODSlice> slice);
  /// Removes the slice with undo from the view and the document (taken by value: the
  /// caller's reference may be the current slice, which this clears).
  void removeSlice(std::shared_ptr<ODSlice> slice);
  void addSlices(const std::vector<std::shared_ptr<ODSlice>>& slices);
  void removeCurrentSlice();
  void removeAllSlice();
  void fullSlicedImage(std::int64_t width, std::int64_t height);
  /// The index of the first slice whose rectangle grown by a pixel holds the image point;
  /// -1 for none.
  std::int64_t sliceHitTestAtImagePoint(CGPoint p) const;
  /// The knob of the slice's view rectangle under the view point: its corner squares of 8
  /// and edge bands of 4 points inside the rim; none inside or outside.
  static ODKnob sliceKnobAtViewPointForRect(CGPoint p, CGRect r);
  void updateSliceForResizing();
  /// The pieces of the rectangle that the slices cover, one per slice meeting it, in
  /// list order.
  std::vector<CGRect> intersectionSliceRectForImageRect(CGRect r) const;
  /// Copies the current slice's name and link into the document's slice of its index.
  void synchronizeCurrentSlice();
  /// Makes slice i current and takes it out of the view's and the document's lists while
  /// a gesture moves it.
  void setupCurrentSliceForManagingWithIndex(std::int64_t index);
  /// Gives the managed slice the rectangle and puts it back at the end of both lists.
  void synchronizeManagingSliceWithImageRect(CGRect r);
  /// Where the moved rectangle may stand among the other slices (pushed clear with a
  /// pixel's gap, at most four pushes, clamped to the image); CGRectZero when refused.
  CGRect invalidateSliceForMoving(CGRect r) const;
  CGRect invalidateSliceForMovingAttempts(CGRect r, int attempts) const;
  /// One push of the moved rectangle r out of the intersection i, the slice having stood
  /// at before: the smallest displacement that clears it (both axes on a tie).
  static CGRect invalidateSliceForMovingIntersectionRect(CGRect r, CGRect i, CGRect before);
  /// The rectangle cut back, from the sides away from the anchor, until it meets no slice.
  CGRect invalidateSlice(CGRect r, CGPoint anchor, ODKnob knob) const;
  /// One cut of r against the intersection i; the edge knobs allow their own side only.
  static CGRect invalidateSliceIntersectionRect(CGRect r, CGRect i, CGPoint anchor, ODKnob knob);
  /// The current slice's rectangle with the knob's edges at the image point; a resize
  /// through the opposite edge flips the rectangle and renumbers the knob.
  CGRect resizeSliceWithImagePoint(CGPoint q, ODKnob* knob) const;
  /// Moves the current slice by a pixel: 0 left, 1 right, 2 down, 3 up (image y grows
  /// upward).
  void moveSliceForDirection(int direction);
  /// An arrow key with the slice tool (0 left, 1 right, 2 up, 3 down on the screen): moves
  /// the current slice a pixel; false when the key is not the slice tool's.
  bool moveSliceForArrowKey(int arrow);
  /// The rectangle of the slice being drawn, moved or resized; CGRectZero for none.
  CGRect slicePathBounds() const;

  // ---- Drops ----------------------------------------------------------------------------
  /// A picture dropped on the view: TIFF data (of a picture the drop's reader decoded, or
  /// the view's own selection), its size in pixels, the selection's region and rectangle
  /// when they came along, the drop point (window point) and the modifiers.
  struct Drop {
    std::vector<std::uint8_t> tiff;
    std::int64_t pixelWidth = 0, pixelHeight = 0;
    ODImageDocumentDataBridge::PasteboardData region, rect;
    CGPoint locationInWindow{};
    bool fromThisView = false, option = false, command = false;
  };
  static constexpr int kODDragOperationCopy = 1;
  static constexpr int kODDragOperationMove = 16;
  /// Copy and move inside the program, copy for a drag that leaves it.
  static int draggingSourceOperationMaskForLocal(bool local) {
    return local ? kODDragOperationCopy | kODDragOperationMove : kODDragOperationCopy;
  }
  /// The operation a drag over the view offers, with its cursor.
  int draggingEntered(bool fromThisView, bool option);
  void draggingExited();
  /// Where a drop lands: the view's own selection anywhere (also partly outside), another
  /// picture kept inside the image (x 0 for one wider than the image).
  CGPoint dropTargetPoint(const Drop& drop) const;
  /// Moves or copies the view's own selection, or pastes another picture; false when
  /// there was nothing to drop or the document refused.
  bool performDragOperation(const Drop& drop);

  // ---- Pin and recorded clicks ------------------------------------------------------
  void enableSetPin() { setPin = true; }
  bool isSettingPin() const { return setPin; }
  /// The click of the pin (image point, unrounded): sets the pin and ends the pin mode.
  void takePinPoint(CGPoint imagePoint);
  CGPoint pinPoint() const { return pinPoint_; }
  void clearPinPoint();
  void recordMouseClicksStart() { recordMouseClicksEnabled_ = true; }
  void recordMouseClicksStop() { recordMouseClicksEnabled_ = false; }
  bool recordMouseClicksEnabled() const { return recordMouseClicksEnabled_; }
  void recordMouseClicksClear() { recordMouseClicksArr.clear(); }
  std::int64_t recordMouseClicksCount() const { return std::int64_t(recordMouseClicksArr.size() / 2); }
  void recordMouseClicksAddPoint(CGPoint imagePoint);
  /// One "x\ty\n" line per click on the pasteboard.
  void recordMouseClicksCopy();

  // ---- Tools ------------------------------------------------------------------------
  bool isHandTool() const { return isHandTool_; }
  void setHandTool(bool on) { isHandTool_ = on; }
  bool isEyedropperTool() const { return isEyedropperTool_; }
  void setEyedropperTool(bool on) { isEyedropperTool_ = on; }
  bool isZoomOutTool() const { return isZoomOutTool_; }
  void setZoomOutTool(bool on) { isZoomOutTool_ = on; }
  bool isSettingStampSourcePoint() const { return isSettingStampSourcePoint_; }
  void setSettingStampSourcePoint(bool on) { isSettingStampSourcePoint_ = on; }
  /// The document's tool; -1 without document data.
  std::int32_t currentTool() const;
  /// The tool the view dispatches on without a special mode.
  std::int32_t effectiveTool() const;

  // ---- Keyboard and scrolling ---------------------------------------------------------
  /// A key press: its first character ignoring modifiers (arrows and the page keys as
  /// their function-key codes), the modifiers held.
  struct KeyEvent {
    std::uint32_t character = 0;
    bool shift = false, option = false, command = false;
  };
  static constexpr std::uint32_t kUpArrowKey = 0xF700, kDownArrowKey = 0xF701, kLeftArrowKey = 0xF702,
                                 kRightArrowKey = 0xF703, kHomeKey = 0xF729, kEndKey = 0xF72B, kPageUpKey = 0xF72C,
                                 kPageDownKey = 0xF72D;
  /// The view's keys (Space for the hand, the arrows, Home, End and the page keys, 'o'
  /// for the crop guide, Return, Delete, Escape, Command-#); false for a key it leaves to
  /// the next responder (also after an unskew nudge or an Escape it acted on).
  bool keyDown(const KeyEvent& event);
  /// Any key's release ends the hand that Space holds.
  void keyUp();
  /// Option, Shift and Command changed outside a drag: the temporary eyedropper,
  /// zoom-out and stamp-source flags follow; false when the change is left to others.
  bool modifierFlagsChanged(bool option, bool shift, bool command);
  void executeMoveLeft(bool shift);
  void executeMoveRight(bool shift);
  void executeMoveUp(bool shift);
  void executeMoveDown(bool shift);
  /// Whether an arrow key scrolls (rather than moving a selection, a text or a slice).
  bool contentWillBeScrolled() const;
  void scrollToLeftEdge();
  void scrollToRightEdge();
  void scrollToTop();
  void scrollToBottom();
  /// Scroll by the amount (view points, above 0); true when the visible part moved.
  bool scrollUp(float amount);
  bool scrollDown(float amount);
  bool scrollLeft(float amount);
  bool scrollRight(float amount);
  bool scrollPageUp();
  bool scrollPageDown();
  bool scrollPageLeft();
  bool scrollPageRight();
  /// Moves the unskew corner nearest the pointer by (dx, dy) image pixels, within the image.
  void moveUnskewX(double dx, double dy);

  // ---- Mouse routing -------------------------------------------------------------------
  static bool acceptsFirstResponder() { return true; }
  /// Asks the delegate, then starts the tracker of the special mode or the effective tool
  /// (the pin and the click record come first without a special mode).
  void mouseDown(const ODImageViewEvent& event);
  /// Hands the drag to the running tracker, else reports the position.
  void mouseDragged(const ODImageViewEvent& event);
  /// Ends the running tracker, else sets the cursor.
  void mouseUp(const ODImageViewEvent& event);
  void mouseMoved(const ODImageViewEvent& event);
  void mouseEntered(const ODImageViewEvent& event);
  void mouseExited(const ODImageViewEvent& event);
  /// Option and a delta beyond one line zoom about the pointer; answers whether the
  /// widget scrolls as usual (never while Option is held).
  bool scrollWheel(const ODImageViewEvent& event);
  /// The delegate's context menu (a handle the widget understands), or null.
  void* menuForEvent(const ODImageViewEvent& event);
  void magnifyWithEvent(const ODImageViewEvent& event);
  void swipeWithEvent(const ODImageViewEvent& event);
  /// A modifier key went down or up while the button is held: the running tracker hears it.
  void flagsChanged(const ODImageViewEvent& event);
  /// The widget lost the pointer before the release came (its window went inactive, a
  /// popup took the mouse): the running tracker ends as at a release where it last was,
  /// so a stroke is never left open.
  void mouseGrabLost();
  /// Scrolls the least that brings the view point into the visible part (a tracker's drag
  /// beyond the edge).
  void autoscroll(CGPoint viewPoint);
  ODImageViewTracker activeTracker() const { return activeTracker_; }
  bool mouseIsInPolygonKnob() const { return mouseIsInPolygonKnob_; }

  // ---- Texts ------------------------------------------------------------------------
  // The document data's text objects, index 0 the front. Every text in the list points
  // back to the view, takes its undo through the document and is observed (a change
  // repaints it). Inserting and removing are each other's "Text" undo.
  std::int64_t selectedTextIndex() const { return selectedTextIndex_; }
  bool isDrawingText() const { return isDrawingText_; }
  void setDrawingText(bool on) { isDrawingText_ = on; }
  /// The view reports itself flipped only while a text is edited.
  bool isFlipped() const { return isDrawingText_; }
  /// The document data's list (null without data).
  ODTextList* textArray() const;
  /// Refused (false, nothing changes) for an index outside 0...count or a text
  /// already in the list: an undo step can outlive the list it was made for.
  bool insertTextAtIndex(const std::shared_ptr<ODText>& text, std::int64_t index);
  /// Refused (false) for an index outside the list.
  bool removeTextAtIndex(std::int64_t index);
  /// The front-most visible text whose rectangle (bottom raised by 1, right edge in by
  /// 1, grown by 4 view points) holds the image point in its own space; -1 for none.
  std::int64_t textHitTestAtPoint(CGPoint imagePoint) const;
  bool hasEditedText() const { return !CGRectIsEmpty(textRect); }
  /// -1 when nothing is edited or a new text is typed.
  std::int64_t editedTextIndex() const { return hasEditedText() ? selectedTextIndex_ : -1; }
  /// The rectangle (image pixels) of the text being typed; empty outside an edit.
  CGRect editedTextRect() const { return textRect; }
  /// A new, detached text of the field editor's contents; null outside an edit or for
  /// an editor without characters.
  std::shared_ptr<ODText> editedText() const;
  bool hasSelectedText() const;
  std::shared_ptr<ODText> selectedText() const;
  /// Ends an edit, selects the text (nothing for one not in the list) and reports it.
  void setSelectedText(const std::shared_ptr<ODText>& text);
  /// Restyles the selected text over its whole length (its shadow goes); an auto-fit
  /// text is measured anew; an angle (degrees) turns it.
  void setSelectedTextAttributes(const ODTextAttributes& attributes, std::optional<float> angleDegrees = {});
  void removeSelectedText();
  /// Detaches every text (no undo) and empties the list: the window's page change.
  void cleanupTexts() { cleanupTextsAndRemoveTextObjects(true); }
  /// Every text goes, each as its own undo step.
  void removeAllTexts();
  /// Moves every text by whole image pixels (a border added).
  void correctTextElementsPositionWithXY(std::int64_t x, std::int64_t y);
  static CGRect rectWithoutMarginsForText(const ODText* text) { return text ? text->rectWithoutMargins() : CGRectZero; }
  /// The field editor's text changed: the edited rectangle follows its frame.
  void textDidChange();
  /// The field editor resigned: its text is committed (a new text inserted at the
  /// front, an emptied one removed).
  void textDidEndEditing();
  /// 0 left, 1 right, 2 down, 3 up by one image pixel.
  void moveTextForDirection(std::int32_t direction);
  /// The text's frame in view points grown by 4.
  CGRect textDirtyRect(const ODText& text) const;
  /// Knobs at the text-space points, turned with the text.
  void drawKnobsForText(CGContextRef c, const std::vector<CGPoint>& textPoints, const ODText& text) const;
  /// The angle read-out at the window point: the angle in radians, or in degrees.
  void updateAngleWindowPosition(CGPoint windowPoint, double radians);
  void updateAngleWindowPositionInDegrees(CGPoint windowPoint, double degrees);
  /// The read-out's text for degrees: one negative turn added, one decimal, " °".
  static std::string angleReadoutTextForDegrees(double degrees);
  /// The document's field editor for texts (the widget's), created on demand.
  ODImageViewFieldEditor* fieldEditor(bool create) const;
  void cleanupTextsAndRemoveTextObjects(bool removeTextObjects);

  // ---- Painting tools -----------------------------------------------------------------
  /// A pen's pressure factor: a tablet's value doubled (half pressure paints at the set
  /// width); exactly 0 and exactly 1 (a mouse) as they are.
  static double penPressure(float pressure);
  /// The brush's pressure: 0 (a device that sends none) counts as 1.
  static double brushPressure(float pressure) { return pressure == 0.0f ? 1.0 : double(pressure); }
  /// The crosshair on the stamp source (view coordinates), null while none is shown.
  CGPathRef stampPointerPath() const { return pointerPath.get(); }
  /// Rebuilds the crosshair as a cross 21 points wide on the pixel centre of the point.
  void movePointerToPoint(CGPoint viewPoint);
  /// Moves a shown crosshair and repaints its old and new place.
  void temporaryMovePointerToPoint(CGPoint viewPoint);
  /// Hides the stamp crosshair.
  virtual void removePointerPath();
  /// Puts the crosshair on the document's stamp source while the stamp is the tool.
  virtual void updatePointerPath();

  /// The zoom tool's rectangle (view coordinates), null while none is dragged.
  CGPathRef zoomRectanglePath() const { return zoomSelectionPath.get(); }
  void setZoomRectanglePath(CGPathRef path) { zoomSelectionPath = imageViewRetainedPath(path); }

  // ---- Layer tools ----------------------------------------------------------------------
  /// The moved layer's frame while a move runs (image pixels).
  CGRect movingLayerBounds() const { return currentLayerBounds; }
  bool isMovingCurrentLayer() const { return isMovingLayer; }
  /// The angle read-out's text: degrees with one decimal and the degree sign, in [0, 360).
  static std::string angleReadoutText(double radians);

  // ---- Measuring tools ------------------------------------------------------------------
  /// Snaps the image point to the grid, which runs from the image's top-left corner.
  /// A grid distance below one pixel snaps nothing on its axis.
  void adaptToGridPoint(CGPoint* p) const;
  /// The rule's rectangle between two image points, square with equal sides (anchored at
  /// the start corner); both points snapped first while the grid is active.
  CGRect rectForCaliperRule(CGPoint start, CGPoint end, bool hasEqualSides) const;
  /// Degrees in [0, 180] between the two angle legs.
  double caliperRuleAngle() const;
  /// In the angle mode, the legs from the preferences (stored top-down), or the defaults
  /// when one lies outside the image.
  void updateCaliperRuleAngleLines();
  /// Appends a line to the image's comment.
  void addComment(const std::string& text);
  CGPoint caliperRuleStartPoint() const { return startCaliperRulePoint; }
  CGPoint caliperRuleEndPoint() const { return endCaliperRulePoint; }
  CGPathRef caliperRuleShape() const { return caliperRulePath.get(); }
  /// Line 1 start and end, line 2 start and end (image pixels, y up).
  std::array<CGPoint, 4> caliperAngleLines() const {
    return {caliperAngleLine1StartPoint, caliperAngleLine1EndPoint, caliperAngleLine2StartPoint, caliperAngleLine2EndPoint};
  }

 protected:
  // Steps whose owners come later; the defaults do nothing.
  virtual void setupTrackingArea() { trackingArea = true; }
  /// Sets the cursor for the view point (in the key window, inside the bounds only).
  virtual void setupCurrentCursorForViewPoint(CGPoint p);
  /// Keeps the selection's tool-tip area on the selection's view bounds.
  virtual void updateSelectionToolTip();
  /// The new data's texts: observed, undoable through the document, linked to the view.
  void adoptTextsOfImageData();
  /// The steps of a tool change: the temporary and the committed selection go (not while
  /// undoing or redoing), and the text selection is parked or restored around the text tool.
  virtual void documentDataCurrentToolDidChange(std::int32_t previousTool);
  /// The texts the view shows: how many, and a redraw of one.
  std::size_t textCount() const;
  void redisplayTextFrame(std::size_t index);
  /// One event of a tracker: its mouse-down, each drag and its mouse-up (view point).
  /// The default runs the tool's tracker; a tracker without a routine ignores it.
  virtual void trackMouse(ODImageViewTracker tracker, ODImageViewTrackingPhase phase, const ODImageViewEvent& event,
                          CGPoint viewPoint);

 private:
  std::shared_ptr<ODImageViewHost> host() const { return host_.lock(); }
  /// An arrow's move of the selection, text or slice, else a scroll by the fractions of
  /// the content size.
  void arrowMove(std::int32_t code, bool shift, double dx, double dy);
  /// Scrolls the visible origin to p; true when the visible part moved.
  bool scrollVisibleOrigin(CGPoint p);
  static bool ODImageView::*responseFlag(int ability);
  void registerObservers();
  void unregisterObservers();
  void documentDataSelectionDidChange();
  void adoptSlice(const std::shared_ptr<ODSlice>& slice);
  void detachSlice(const std::shared_ptr<ODSlice>& slice);
  void sendSetHasSlice();
  std::int64_t dataSliceIndex(const ODSlice* slice) const;
  CGRect visibleScaledRect() const;
  CGImageRef buildScaledCache(CGRect part, CGInterpolationQuality quality);
  /// The scaled cache for drawing: built (or moved) as cachedScaledImageWithInterpolation
  /// does, but a reduced cache is filled only where drawing reaches (fillScaledCache).
  CGImageRef scaledCacheForDrawing(CGInterpolationQuality quality);
  /// Reduces the tiles of the scaled cache that meet `rect` (backing pixels of the part
  /// it holds, origin bottom-left) and are not reduced yet.
  void fillScaledCache(CGRect rect);
  /// Marks the reduced cache's tiles over an image rectangle (sx, sy: cache pixels per
  /// ready-bitmap pixel) as not reduced yet.
  void dropScaledTilesOver(CGRect rect, double sx, double sy);
  double imageWidth() const;
  double imageHeight() const;

  // Whether the view is still there, for work queued or registered elsewhere.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // The view's entry among the views that queued brush updates may name (none until the
  // first), and its release.
  std::size_t brushUpdateSlot_ = SIZE_MAX;
  void releaseBrushUpdateSlot();
  void takeBrushUpdateSlot();
  void serveBrushUpdate();
  CGRect frame_{};

  // Document link and delegate.
  std::weak_ptr<ODImageDocumentDataBridge> imageData_;
  bool hasData_ = false;
  bool hasDelegate_ = false;
  std::weak_ptr<ODImageViewDelegate> delegate_;
  // The delegate's abilities, asked once in setDelegate (one per member of the protocol,
  // in the order of ODImageViewAbility).
  bool delegateRespondsToZoomIn = false, delegateRespondsToZoomOut = false, delegateRespondsToCanZoomIn = false;
  bool delegateRespondsToCanZoomOut = false, delegateRespondsToZoomWithValue = false, delegateRespondsToZoomFactorImageView = false;
  bool delegateRespondsToUpdatePositionWithPoint = false, delegateRespondsToClearPosition = false, delegateRespondsToUpdateSelectionWithSize = false;
  bool delegateRespondsToUpdateColorWithColor = false, delegateRespondsToUpdateCommentWithSize = false, delegateRespondsToUpdateCommentWithAngle = false;
  bool delegateRespondsToSetSelectionModeActiveWithValue = false, delegateRespondsToSetRectangleSelectionWithValue = false, delegateRespondsToAddCommentWithRect = false;
  bool delegateRespondsToAddCommentWithAngle = false, delegateRespondsToSetCurrentSlice = false, delegateRespondsToSetHasSlice = false;
  bool delegateRespondsToPrepareForMouseDown = false, delegateRespondsToProceedWithMouseDown = false, delegateRespondsToBeginTextEditing = false;
  bool delegateRespondsToEndTextEditing = false, delegateRespondsToSelectText = false, delegateRespondsToRemoveAllTexts = false;
  bool delegateRespondsToShowDefineUnitDialog = false, delegateRespondsToApplyRotation = false, delegateRespondsToApplyRemoveRedEyePro = false;
  bool delegateRespondsToCoreImageFilterVectorDidChange = false, delegateRespondsToApplyWhitePoint = false, delegateRespondsToContextMenu = false;
  bool delegateRespondsToNextImage = false, delegateRespondsToPreviousImage = false, delegateRespondsToNextPage = false;
  bool delegateRespondsToPreviousPage = false;
  std::weak_ptr<ODImageViewHost> host_;
  std::vector<ODImageDocumentDataBridge::Token> dataTokens_;

  // Image caches.
  CGPtr<CGImage> cachedImage_;
  CGPtr<CGImage> cachedScaledImage;
  CGRect scaledRect_{};
  // The reduced cache is filled tile by tile as drawing needs it (true: reduced), into
  // memory kept from one zoom to the next while nothing else holds it.
  CGPtr<CGContext> scaledContext_;
  std::shared_ptr<ODScaledCacheMemory> scaledMemory_;
  /// A context over the kept memory when it is large enough and nothing else holds it,
  /// else over fresh memory (at least reserve bytes) that becomes the kept one; never
  /// cleared. The memory stays while the context or an image over its pixels lives.
  static CGContextRef newContextOnKeptMemory(std::shared_ptr<ODScaledCacheMemory>& kept, std::size_t reserve,
                                             std::size_t width, std::size_t height, std::size_t bitsPerComponent,
                                             std::size_t rowBytes, CGColorSpaceRef space, CGBitmapInfo info);
  /// A context over that memory as it stands (null when it is too small).
  static CGContextRef newContextOnMemory(const std::shared_ptr<ODScaledCacheMemory>& memory, std::size_t width,
                                         std::size_t height, std::size_t bitsPerComponent, std::size_t rowBytes,
                                         CGColorSpaceRef space, CGBitmapInfo info);
  std::vector<bool> scaledTiles_;  // empty: all of it is filled
  // A zoom answers at once: the last zoom's reduced cache, when wholly filled, is drawn
  // stretched over its part of the picture at the new zoom, and the reduction at the new
  // zoom follows in the next pass of the event loop. Any change of the pixels drops it.
  CGPtr<CGImage> standInImage_;
  CGRect standInPart_{};  // its part of the image area, as fractions of the area's size
  bool standInRefineQueued_ = false;
  void keepScaledCacheAsStandIn();
  /// The stand-in and where it goes in view points, when it covers all of the picture
  /// that is visible; else null (and the stand-in is dropped).
  CGImageRef zoomStandIn(CGRect imageBounds, CGRect* into);
  std::size_t scaledTileColumns_ = 0;
  CGSize scaledFull_{};  // the whole scaled area the held part is cut from
  CGInterpolationQuality scaledQuality_ = kCGInterpolationDefault;
  bool scaledQualityFixed_ = false;
  bool updateImageFlag_ = false;
  CGRect readyShown_{};  // the image pixels the ready-to-draw bitmap holds up to date
  CGRect imageUpdateRect{};
  /// Brings the ready-to-draw bitmap up to date for the image pixels needed: once after a
  /// clear, and again when a preview (which composes only what is shown) is scrolled past
  /// the part it holds. True when it was brought up to date again.
  bool ensureReadyToDraw(CGRect needed);
  /// The image pixels the view shows at its zoom (the visible rectangle), with a margin;
  /// the whole image while the picture turns with the rotation tool, or without a viewport.
  CGRect shownImagePixels() const;
  /// The image pixels a part of the scaled cache (backing pixels of the scaled area) is
  /// reduced from, with a margin.
  CGRect imagePixelsOfScaledPart(CGRect part) const;

  // Filter preview.
  CGImageRef plainImage(const ODImageViewDrawing& d, CGRect* into);
  /// The layers first..last (index 0 the top-most) composited through their masks into
  /// the image rectangle of c.
  void compositeLayers(CGContextRef c, std::size_t first, std::size_t last);
  /// The document's flag: grids while the rotation is adjusted in the brightness mode.
  bool showGridWhileAdjustRotate() const;
  void drawPlainImage(const ODImageViewDrawing& d, CGImageRef image, CGRect into);
  /// The filter preview; image is the picture as plain drawing shows it, drawn into
  /// the rectangle outside a selection.
  void drawFilterPreview(ODImageViewDrawing& d, CGImageRef image, CGRect into);
  CIImageRef originalFilterImage_;
  CIImageRef outputFilterImage_;
  CIImageRef originalScaledFilterImage_;
  CIImageRef outputScaledFilterImage_;
  bool useOriginalImageAsBackground_ = false;
  ODFilterVectors filterVectors_;
  std::shared_ptr<const ODFilterVectors> filterVectorsSource_;

  // Selection.
  CGPtr<CGPath> selectionPath_;
  CGPtr<CGPath> selectionShape_;
  CGRect selectionShapeBounds_{};
  CGRect selectionShapeBoundsForMoving_{};
  bool updateSelectionTimer = false;
  CGPoint mouseMovePolygonPoint_{-1, -1};
  bool mouseIsInPolygonKnob_ = false;
  ODImageViewTracker activeTracker_ = ODImageViewTracker::none;
  // The last event a tracker was handed, to end it when the release never comes.
  ODImageViewEvent trackedEvent_{};
  CGPoint trackedViewPoint_{};
  /// The pointer of a tracker's event: a drag scrolls first, then the view point is
  /// converted anew and reported to the delegate (not for modifier changes).
  CGPoint followPointer(ODImageViewTrackingPhase phase, const ODImageViewEvent& event);
  /// Ends the running tracker at once: its release takes the ordinary route.
  void endTracking() { activeTracker_ = ODImageViewTracker::none; }

  // The trackers, one event at a time (the view point of the event).
  void trackMouseForPenAndEraserToolWithEvent(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint);
  void trackMouseForEyedropperToolWithEvent(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint);
  void trackMouseForHandToolWithEvent(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint);
  void trackMouseForStampToolWithEvent(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint);
  void trackMouseForSmudgeToolWithEvent(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint);
  void trackCloneOrSmudgeStroke(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint, bool stamp);
  void trackMouseForOneClickToolWithEvent(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint);
  /// Puts on the screen at once what the click at the view point will do to the whole
  /// picture, computed on the picture as the view shows it; false when the tool has no
  /// such effect or the host cannot draw at once.
  bool presentWholePictureInk(CGPoint viewPoint);
  void trackMouseForBrushToolWithEvent(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint);
  void trackMouseForLayerTransformWithEvent(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint);
  void trackMoveLayerWithEvent(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint);
  void trackScaleLayerWithEvent(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint);
  void trackRotateLayerWithEvent(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint);
  void trackMouseForCaliperRuleToolWithEvent(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint);
  void trackMouseForLineCaliperRuleToolWithEvent(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint);
  void trackMouseForRectangleCaliperRuleToolWithEvent(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint);
  void trackMouseForCaliperRuleAngleMeasureToolWithEvent(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint);
  void trackMouseForContrastMeasuremnt(CGPoint viewPoint);
  /// The colour of the tool (background with Command) to the delegate.
  void reportToolColor(bool background);

  // The state of the running stroke or drag of each tracker.
  struct PenStroke {
    CGPoint previous{};
    double previousPressure = 1.0;
    bool shiftBefore = false;
    bool vertical = false;
  } penStroke_;
  struct StampStroke {
    CGPoint start{};            // image point of the click
    CGPoint offset{};           // brush minus source on screen
    CGPoint previous{}, current{};
    bool remoteSource = false;
  } stampStroke_;
  struct BrushStroke {
    CGPoint previous{};
    double leftOver = 0;
    bool coalescingWas = true;
  } brushStroke_;
  CGPoint handStart_{};
  // 1 move, 2 scale, 3 rotate; 0 none.
  int layerDrag_ = 0;
  struct LayerDrag {
    std::shared_ptr<ODBitmapLayer> layer;
    CGPoint click{}, last{};
    CGRect frame{}, dirty{};
    CGPoint position{}, anchor{};
    CGRect bounds{};
    CGSize scale{1, 1};
    double angle = 0, clickAngle = 0;
    CGAffineTransform toImage{}, toClick{};
    ODKnob knob = kODKnobNone;
  } layerDragState_;
  /// The frame's view rectangle grown by 4 points.
  CGRect layerDirtyRect() const;
  /// A fresh drag of the current layer; NO without one.
  bool beginLayerDrag();
  /// Repaints the union of the last and the present dirty rectangle.
  void repaintLayerDrag();
  // The measuring rule being dragged.
  struct CaliperDrag {
    std::int32_t mode = 0;
    bool shift = false;
    CGPoint current{};
    CGRect area{};              // view points, the last repainted area
    CGRect rect{};              // rectangle rule, image pixels
    CGPoint* grabbed = nullptr; // angle rule
    CGPoint lastPointer{-1, -1};
  } caliper_;
  /// The rule starts at the image point (snapped while the grid is active).
  void beginCaliperRule(CGPoint start, bool shift);
  /// The rule leaves the screen.
  void endCaliperRule();
  void caliperLineStep();
  void caliperRectangleStep();
  /// The rectangle turned top-down and clipped to the image, as the comments report it.
  CGRect caliperReportRect(CGRect r) const;
  /// The crosshair follows a remote stamp stroke by the posted delta.
  void stampSourceTemporarilyMoved(CGPoint delta);
  std::vector<std::uint64_t> notificationTokens_;
  ODImageViewTracker trackerForMouseDown(CGPoint viewPoint);
  CGPtr<CGImage> temporarySelectedImage;
  std::optional<CGAffineTransform> selectionTransform_;
  // Effect preview (all null outside it).
  void releaseFullScreenPreview();
  CGPtr<CGContext> screenBufferBitmap_;
  CGPtr<CGContext> screenMask_;
  /// The memory each effect runs in, refilled from the buffer for every change, and the
  /// memory a result drawn through a soft mask goes to. A result through a plain mask is
  /// turned into the shown layout where the effect left it, so the shown image keeps
  /// one work block while the next change takes the other.
  std::shared_ptr<ODScaledCacheMemory> screenWork_[2];
  std::shared_ptr<ODScaledCacheMemory> screenMaskedMemory_;
  /// Shows the masked result: an image over its pixels, in the document's profile.
  void showScreenPreviewContext(CGContextRef masked);
  /// Every mask sample is wholly shown or wholly hidden (or there is no mask).
  bool screenMaskPlain_ = false;
  CGPtr<CGImage> screenImage_;
  CGPtr<CGImage> screenImageBefore_;
  CGPtr<CGImage> screenImageAfter_;
  CGPtr<CGImage> inkFrame_;
  CGRect inkFrameRect_{};
  std::chrono::steady_clock::time_point wholePictureInkPresented_{};
  CGPtr<CGPath> rotatedPath_;
  CGPoint startRotationPoint{};
  CGPoint endRotationPoint{};
  std::int64_t selectionToolTipTag = 0;
  CGRect selectionToolTipRect_{};
  std::int32_t toolBeforeChange_ = 0;
  // Selection tools: the settings of the geometry, and the grid.
  static bool isGridActive();
  CGPoint gridPoint(CGPoint p) const;
  /// The view point's unrounded, unlimited image point, on the grid while it is active.
  CGPoint unlimitedGridImagePoint(CGPoint v) const;
  ODSelectionRectOptions selectionRectOptions(bool isLossless);

  // Selection tools: the mouse-down and its gestures, one event at a time (the event's
  // view point). The drawing trackers answer at the release whether they drew an area.
  void trackMouseForSelectionToolWithEvent(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint);
  bool trackCreateRectangularSelectionWithEvent(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint);
  bool trackCreateEllipseSelectionWithEvent(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint);
  bool trackCreateLassoSelectionWithEvent(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint);
  void trackSelectionMovingFromStartingPoint(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint, CGPoint start);
  void trackSelectionContentMovingFromStartingPoint(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint,
                                                    CGPoint start, bool eraseContent);
  void trackSelectionRotationWithEvent(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint);
  bool trackCreateBoxSelection(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint, bool ellipse);
  void trackSelectionResize(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint);
  void trackPolygonPoint(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint);
  /// Hands the widget the selection as a picture to drag out; a failed export logs
  /// "[OD] Get TIFF from selection failed" and drags nothing.
  void dragSelectionOut();
  /// Drops the committed outline at once (the document keeps its selection).
  void dropSelectionOutline();
  /// Invalidates the old and the new view bounds of the temporary selection, each grown
  /// by 4 points (the whole view the first time a path has an area).
  void invalidateSelectionPathBounds();
  enum class SelectionGesture { none, rectangle, ellipse, lasso, moveOutline, moveContent, rotate, resize, polygonPoint };
  struct SelectionDrag {
    SelectionGesture gesture = SelectionGesture::none;
    CGPoint start{}, last{}, current{};
    bool shift = false, extend = false, droppedOutline = false, wholeViewDone = false;
    CGRect lastViewBounds{};
    CGRect rect{};
    std::shared_ptr<ODBezierPath> lasso;
    CGPoint grabOffset{};
    bool eraseContent = false, contentStarted = false;
    ODKnob knob = kODKnobNone;
    bool extended = false;
    CGPoint centre{};
    double startAngle = 0, angle = 0;
    std::size_t polygonIndex = 0;
  } selectionDrag_;
  void trackMouseForZoomToolWithEvent(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint);
  void trackMouseForLineToolWithEvent(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint);
  void trackMouseForShapeToolWithEvent(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint);
  void trackMouseForSliceToolWithEvent(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint);
  void trackMouseForCrossHairToolWithEvent(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint);
  // The zoom, line, shape or cross-hair drag that runs.
  struct ToolDrag {
    CGPoint start{}, last{};
    bool shift = false;
    double lineWidth = 0;
    CGRect rect{};
    CGRect dirty{};  // the view area repainted last
  } toolDrag_;
  void trackMouseForRotationWithEvent(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint);
  void trackMouseForUnskewWithEvent(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint);
  void trackMouseForRedEyeProWithEvent(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint);
  void trackMouseForCoreImageFiltersWithEvent(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint);
  void trackMouseForWhitePointWithEvent(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint);
  // The special mode's drag that runs.
  struct SpecialDrag {
    CGPoint start{}, finish{}, pressPosition{};
    CGRect lastRect{};
    std::optional<std::size_t> point;
    std::shared_ptr<ODFilterVectorEntry> entry;
    std::string key;
    ODKnob knob = kODKnobNone;
    CGPoint lastLayerPoint{};
  } specialDrag_;

  // Tool feedback paths.
  CGPtr<CGPath> zoomSelectionPath;
  CGPtr<CGPath> shapePath;
  CGPtr<CGPath> pointerPath;
  CGPtr<CGPath> caliperRulePath;
  CGPtr<CGPath> slicePath;
  CGPtr<CGPath> redEyePath;

  // Slices, and the observations of the slices by the view.
  std::vector<std::shared_ptr<ODSlice>> sliceArray_;
  std::vector<std::pair<const ODSlice*, ODKeyValueObservable::Token>> sliceTokens_;
  std::shared_ptr<ODSlice> currentSlice_;
  // The slice tool's gesture: the press point, the knob, the grab offset, the slice hit
  // (-1 for a new one) and the last rectangle.
  struct SliceDrag {
    CGPoint start{}, last{}, grab{};
    ODKnob knob = kODKnobNone;
    std::int64_t hit = -1;
    CGRect rect = CGRectZero;
    bool active = false;
  } sliceDrag_;

  // Texts. The angle read-out's window and field are the widget's (weak, never created
  // by the view).
  void* angleWindow = nullptr;
  void* angleField = nullptr;
  std::int64_t selectedTextIndex_ = -1;
  std::int64_t lastSelectedTextIndex = -1;
  CGRect textRect{};
  bool isDrawingText_ = false;
  bool isSettingSelectedText = false;
  bool shouldRefreshTextWidthToHeightRatio = false;
  double textWidthToHeightRatio = 0;
  std::vector<std::pair<std::weak_ptr<ODText>, ODKeyValueObservable::Token>> textTokens_;
  void registerObserversForText(const std::shared_ptr<ODText>& text);
  void unregisterObserversForText(const ODText* text);
  /// The selection changes under "selectedText" notices.
  void setSelectedTextIndex(std::int64_t index);
  void setEditedTextRect(CGRect rect);
  std::shared_ptr<ODText> textAtIndex(std::int64_t index) const;
  std::int64_t indexOfText(const ODText* text) const;
  void selectTextForDelegate(const std::shared_ptr<ODText>& text);
  /// Makes the view the first responder, which ends an edit running in the field editor.
  void endTextEditingByResponder();
  void trackMouseForTextToolWithEvent(ODImageViewTrackingPhase, const ODImageViewEvent&, CGPoint);
  void beginTextEditing(CGPoint viewPoint);
  // The press of the text tool that runs: on a text, or a layer move handed on.
  struct TextDrag {
    std::shared_ptr<ODText> text;
    bool movingLayer = false;
    bool autoFit = false, dragged = false, command = false;
    CGRect rect{}, dirty{};
    CGPoint click{}, offset{}, previous{};
    ODKnob knob = kODKnobNone;
  } textDrag_;

  // Points of the tools.
  CGPoint zoomPoint_{-1, -1};
  CGPoint startLinePoint{}, endLinePoint{};
  CGPoint startCaliperRulePoint{}, endCaliperRulePoint{};
  CGPoint crossHairCenterPoint{}, crossHairEndPoint{};
  CGPoint caliperAngleLine1StartPoint{}, caliperAngleLine1EndPoint{};
  CGPoint caliperAngleLine2StartPoint{}, caliperAngleLine2EndPoint{};
  std::vector<CGPoint> specialModePoints;
  std::uint64_t specialModePointIndex = 0;
  CGRect currentLayerBounds{};

  // Tool modes.
  bool isHandTool_ = false;
  bool isSettingStampSourcePoint_ = false;
  bool isZoomOutTool_ = false;
  bool isEyedropperTool_ = false;
  bool isMovingLayer = false;

  // Tracking.
  bool trackingArea = false;

  // Pins and recorded clicks.
  bool recordMouseClicksEnabled_ = false;
  std::vector<std::int64_t> recordMouseClicksArr;
  bool setPin = false;
  CGPoint pinPoint_{-1, -1};
};

}  // namespace od
