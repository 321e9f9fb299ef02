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
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Utils/KeyValueObserving.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/DataBridge/ODSlice.h"
#include "Platform/Quartz/CoreGraphics.h"
#include "Views/ImageViews/ODImageViewDelegate.h"
#include "Views/ImageViews/ODImageViewHost.h"
#include "Views/ImageViews/ODImageViewSupport.h"
#include "Views/ImageViews/ODKnob.h"

namespace od {

class ODBitmapLayer;

class ODImageView : public ODKeyValueObservable {
 public:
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
  CGRect bounds() const;
  /// The part of the bounds the scroll view shows (the bounds without a host).
  CGRect visibleRect() const;
  CGRect imageViewBounds() const;
  void invalidateSize();
  bool hasVerticalScroll() const;
  bool hasHorizontalScroll() const;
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
  CGImageRef contentImage() { return cachedImage(); }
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

  // ---- Selection --------------------------------------------------------------------
  CGPathRef selectionShape() const { return selectionShape_.get(); }
  /// Adopts a copy of the document's outline (null: no selection) and forgets the bounds.
  void setSelectionShape(CGPathRef shape);
  CGRect selectionShapeBounds();
  CGRect selectionViewShapeBounds();
  CGRect rotatedSelectionViewShapeBounds() const;
  bool selectedShapeContainsRect(CGRect r) const;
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
  void updateSliceForResizing();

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

  // ---- Texts ------------------------------------------------------------------------
  std::int64_t selectedTextIndex() const { return selectedTextIndex_; }
  bool isDrawingText() const { return isDrawingText_; }
  void setDrawingText(bool on) { isDrawingText_ = on; }
  /// The view reports itself flipped only while a text is edited.
  bool isFlipped() const { return isDrawingText_; }

 protected:
  // Steps whose owners come later; the defaults do nothing.
  virtual void setupTrackingArea() {}
  virtual void setupCurrentCursorForViewPoint(CGPoint) {}
  virtual void updateSelectionToolTip() {}
  virtual void cleanupTextsAndRemoveTextObjects(bool) {}
  /// The new data's texts: observed, undoable through the document, linked to the view.
  virtual void adoptTextsOfImageData() {}
  virtual void removePointerPath() {}
  virtual void updatePointerPath() {}
  virtual void documentDataCurrentToolDidChange(std::int32_t /*previousTool*/) {}

 private:
  std::shared_ptr<ODImageViewHost> host() const { return host_.lock(); }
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
  double imageWidth() const;
  double imageHeight() const;

  // Whether the view is still there, for work queued or registered elsewhere.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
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
  CGInterpolationQuality scaledQuality_ = kCGInterpolationDefault;
  bool scaledQualityFixed_ = false;
  bool updateImageFlag_ = false;
  CGRect imageUpdateRect{};

  // Core Image filter preview.
  CGPtr<CGImage> originalFilterImage;
  CGPtr<CGImage> outputFilterImage;
  CGPtr<CGImage> originalScaledFilterImage;
  CGPtr<CGImage> outputScaledFilterImage;
  bool useOriginalImageAsBackground = false;
  std::vector<std::pair<std::string, std::vector<double>>> filterVectors;

  // Selection.
  CGPtr<CGPath> selectionPath_;
  CGPtr<CGPath> selectionShape_;
  CGRect selectionShapeBounds_{};
  CGRect selectionShapeBoundsForMoving_{};
  bool updateSelectionTimer = false;
  CGPoint mouseMovePolygonPoint_{-1, -1};
  bool mouseIsInPolygonKnob = false;
  CGPtr<CGImage> temporarySelectedImage;
  std::optional<CGAffineTransform> selectionTransform_;
  // Effect preview (all null outside it).
  void releaseFullScreenPreview();
  CGPtr<CGContext> screenBufferBitmap_;
  CGPtr<CGContext> screenMask_;
  CGPtr<CGImage> screenImage_;
  CGPtr<CGImage> screenImageBefore_;
  CGPtr<CGImage> screenImageAfter_;
  CGPtr<CGPath> rotatedPath_;
  CGPoint startRotationPoint{};
  CGPoint endRotationPoint{};
  std::int64_t selectionToolTipTag = 0;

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
