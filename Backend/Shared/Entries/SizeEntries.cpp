/*
 * Changes the depth, resolution, canvas, size or position of a document's layers on behalf of the
 * size commands. Most entries check their arguments, choose between an operation for a plain
 * single-layer picture and one for layers, and pass the work on; the scaling into frames and the
 * one-pixel shifts are carried out here. Where a step is registered here, it comes before the
 * pixels, positions or resolution are touched, because it has to capture the old state.
 * computeScreenFit and computeFrameRect do the placement arithmetic without a document, in
 * top-left coordinates, and the callers that draw or move layers turn y over for Quartz.
 */
#include "Backend/Shared/Entries/SizeEntries.h"

#include <algorithm>
#include <cmath>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/ImageOps/CanvasSize.h"
#include "Backend/Shared/ImageOps/ColourDepth.h"
#include "Backend/Shared/ImageOps/CropAndMargins.h"
#include "Backend/Shared/ImageOps/DocumentScaling.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {

namespace {

using ContextPtr = CGPtr<CGContext>;

// State flags of the steps recorded here.
constexpr SInt16 kFlagsPixelsAndSlices = kUndoPixels | kUndoPixelsAndSlices;                    // 6
// For changes that reach every layer. Without the all-layers bit (38 - 6 = 32) a step is meant for
// the current image only.
constexpr SInt16 kFlagsEveryLayer = kUndoPixels | kUndoPixelsAndSlices | kUndoAllLayers;        // 38

// Reads one preference through its getter. Without a context or a parameter record the answer is
// 0, so callers must treat 0 as a valid setting: scaleImageToSize, for one, then changes only the
// resolution.
SInt32 paramInt(ODBContextManager* context, SInt32 (*getter)(const T_ParameterRec*)) {
  T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  return p ? getter(p) : 0;
}

}  // namespace

// Registers no step itself; the undo flag is handed to the operation, and its result is returned
// unchanged.
bool convertLayerColorDepth(ODBContextManager* context, ODDocumentData* document, SInt64 depth, bool gray,
                            bool normal, bool undo) {
  return changeCurrentImageDepth(context, document, depth, gray, normal, undo);
}

bool convertAllLayersColorDepth(ODBContextManager* context, ODDocumentData* document, SInt64 depth, bool gray,
                                bool normal, bool undo) {
  return changeAllLayersDepth(context, document, depth, gray, normal, undo);
}

// The step is registered before the two ways part, so it is there even when the resampling then
// returns false. Resampling touches all layers and needs the wide flags; storing two numbers does
// not.
bool changeDocResolution(ODBContextManager* context, ODDocumentData* document, bool resample, double xDpi,
                         double yDpi) {
  if (!document) return false;
  registerUndoStep(context, document, kUndoActionResolution, resample ? kFlagsEveryLayer : kFlagsPixelsAndSlices,
                   true);
  if (resample) return resampleLayeredDocumentToResolution(context, document, true, 0, false, xDpi, yDpi);
  T_BildRecS* r = document->bildPtr();
  r->Xdpi = xDpi;
  r->Ydpi = yDpi;
  markDocumentChanged(document);
  return true;
}

// There is no way to store the resolution alone here, and since just the current image changes,
// the narrower step flags are enough.
bool changeDocResolutionForBatch(ODBContextManager* context, ODDocumentData* document, double xDpi, double yDpi) {
  if (!document) return false;
  registerUndoStep(context, document, kUndoActionResolution, kFlagsPixelsAndSlices, true);
  return resampleDocumentToResolution(context, document, true, 1, false, xDpi, yDpi);
}

void changeDocCanvasSize(ODBContextManager* context, ODDocumentData* document, SInt64 width, SInt64 height,
                         SInt32 position, RGBColor colour, bool useTransparent) {
  if (!document) return;
  // RGBColor channels run from 0 to 65535 and Quartz components from 0 to 1, so 65535 becomes 1.0.
  // The colour is owned here and released on return, after the chosen operation has used it.
  CGPtr<CGColor> fill(CGColorCreateGenericRGB(colour.red / 65535.0, colour.green / 65535.0, colour.blue / 65535.0, 1));
  if (isPlainSingleLayer(document))
    changeCanvasSizeWithAnchor(context, width, height, position, fill.get(), useTransparent, document, true);
  else
    changeLayeredCanvasSizeWithAnchor(context, width, height, position, fill.get(), useTransparent, document, true);
}

void changeDocMargins(ODBContextManager* context, ODDocumentData* document, SInt32 top, SInt32 bottom, SInt32 left,
                      SInt32 right) {
  // Leaving early with four zeros keeps an empty step out of the undo list.
  if (!document || (top == 0 && bottom == 0 && left == 0 && right == 0)) return;
  T_BildRecS* r = document->bildPtr();
  // The background colour is saved here and written back at the end, so it is the same after the
  // call whatever the margin operation does to it.
  const RGBColor background = r->HFarbe;
  if (isPlainSingleLayer(document))
    changeCanvasMargins(context, document, top, bottom, left, right, true, false, false, 0, true);
  else
    changeLayeredCanvasMargins(context, document, top, bottom, left, right, true, false, false, 0);
  r->HFarbe = background;
}

// No step is registered here when the pixels are scaled; that is left to the scaling operation.
// The resolution is written last, so the caller's values stand even if the scaling has set its
// own.
void scaleImageToSize(ODBContextManager* context, ODDocumentData* document, SInt64 oldWidth, SInt64 oldHeight,
                      SInt64 newWidth, SInt64 newHeight, double xResolution, double yResolution) {
  if (!document || oldWidth <= 0 || oldHeight <= 0 || newWidth <= 0 || newHeight <= 0) return;
  T_BildRecS* r = document->bildPtr();
  // Only the value 1 scales the pixels; 0 or missing preferences lead to the other branch.
  if (paramInt(context, getParamScalePicture) == 1) {
    // The factors come from the sizes the caller passes, not from the document: 400 to 200 gives
    // 0.5. The two sides are independent, so the proportions may change.
    const double fx = double(newWidth) / double(oldWidth), fy = double(newHeight) / double(oldHeight);
    const SInt32 algorithm = paramInt(context, getParamScalingAlgorithm);
    const bool gammaAware = paramInt(context, getParamUsesGammaAware) != 0;
    // The film test has to come first, since a film may also count as plain or layered, which is
    // passed on as the last argument.
    if (isFrameAnimationFilm(document))
      scaleFilmDocument(context, document, 0, 0, false, true, fx, fy, standardUserDefaultFlag(context, "ODScaleMovie"),
                        0, !isPlainSingleLayer(document));
    else if (isPlainSingleLayer(document))
      scaleDocumentImage(context, document, 0, 0, false, true, fx, fy, 0, algorithm, gammaAware);
    else
      scaleLayeredDocument(context, document, 0, 0, false, true, fx, fy, 0, algorithm, gammaAware);
    markDocumentChanged(document);
  } else {
    markDocumentChanged(document);
    // The resolution is still the old one at this point, which is what the step must keep; it is
    // overwritten just below.
    registerUndoStep(context, document, kUndoActionScale, kUndoPixelsAndSlices, true);
  }
  r->Xdpi = xResolution;
  r->Ydpi = yResolution;
}

void scaleToPixelCount(ODBContextManager* context, ODDocumentData* document) {
  if (!document) return;
  const double count = paramInt(context, getParamScalePixelCount);
  const SInt32 algorithm = paramInt(context, getParamScalingAlgorithm);
  // Unlike in scaleImageToSize, a film takes the same path as a plain picture here.
  if (isPlainSingleLayer(document) || isFrameAnimationFilm(document))
    scaleDocumentToPixelCount(context, document, count, true, algorithm);
  else
    scaleLayeredDocumentToPixelCount(context, document, count, true, algorithm);
  markDocumentChanged(document);
}

PixelRect computeScreenFit(SInt64 width, SInt64 height, double screenWidth, double screenHeight) {
  // Fractions of a screen pixel are dropped, so a side below 1 counts as no screen.
  const SInt64 sw = SInt64(screenWidth), sh = SInt64(screenHeight);
  // Handing back the picture's own size makes scaleToScreen see no difference and do nothing.
  if (width <= 0 || height <= 0 || sw <= 0 || sh <= 0) return PixelRect{0, 0, width, height};
  const PixelRect screen{0, 0, sw, sh};
  PixelRect fitted = fitRectInto(width, height, screen);
  // fitRectInto never enlarges, so a picture smaller than the screen on both sides is grown here
  // until one side touches. For 400 x 300 on 1000 x 800 the ratio is min(2.5, 2.67) = 2.5, giving
  // 1000 x 750 with 25 rows free above and below.
  if (fitted.width < sw && fitted.height < sh) {
    const double ratio = std::min(double(sw) / double(fitted.width), double(sh) / double(fitted.height));
    // The limit to the screen's side guards against a product that rounds up past it.
    const SInt64 w = std::min<SInt64>(sw, std::llround(double(fitted.width) * ratio));
    const SInt64 h = std::min<SInt64>(sh, std::llround(double(fitted.height) * ratio));
    fitted = PixelRect{(sw - w) / 2, (sh - h) / 2, w, h};
  }
  return fitted;
}

void scaleToScreen(ODBContextManager* context, ODDocumentData* document) {
  if (!document) return;
  double screenWidth = 0, screenHeight = 0;
  hostServices().screenSize(&screenWidth, &screenHeight);
  // Without a screen there is nothing to fit to: scaling to a zero rectangle would
  // leave no picture at all.
  if (!(screenWidth >= 1 && screenHeight >= 1)) return;
  const SInt64 w = getImageWidth(document), h = getImageHeight(document);
  const PixelRect fitted = computeScreenFit(w, h, screenWidth, screenHeight);
  // An equal size returns before anything is recorded, so repeating the command adds no step.
  if (fitted.width == w && fitted.height == h) return;
  scaleDocument(context, document, fitted.width, fitted.height, true, 0, 0, 0);
}

void burnInDisplayZoom(ODBContextManager* context, ODDocumentData* document, bool recordUndo) {
  applyDisplayScaleToLayers(context, document, recordUndo);
}

PixelRect computeFrameRect(SInt64 width, SInt64 height, SInt64 frameWidth, SInt64 frameHeight, bool fit) {
  if (fit) return fitRectInto(width, height, PixelRect{0, 0, frameWidth, frameHeight});
  // An empty picture gets the whole frame; without this the ratio would divide by zero.
  if (width <= 0 || height <= 0) return PixelRect{0, 0, frameWidth, frameHeight};
  const double ratio = double(height) / double(width);
  // Filling starts from the full frame width. If the height that follows is too small, the frame
  // height decides instead: 3000 x 1000 into 1920 x 1080 gives a height of 640, so the width
  // becomes 3240.
  SInt64 w1 = frameWidth, h1 = std::llround(double(frameWidth) * ratio);
  if (h1 < frameHeight) {
    w1 = std::llround(double(frameHeight) / ratio);
    h1 = frameHeight;
  }
  // Offsets are zero or negative when filling. Division truncates towards zero, so an odd overhang
  // is uneven by one: -5 / 2 is -2, which cuts 2 on the left and 3 on the right.
  return PixelRect{(frameWidth - w1) / 2, (frameHeight - h1) / 2, w1, h1};
}

void scaleFlatImageToFrame(ODBContextManager* context, ODDocumentData* document, SInt64 width, SInt64 height,
                           bool fit) {
  if (!document || width <= 0 || height <= 0) return;
  const SInt64 w = getImageWidth(document), h = getImageHeight(document);
  if (w == width && h == height) return;
  // Decides both whether the new frame carries alpha and whether it is split off again when the
  // frame is stored.
  const bool hadAlpha = getCurrentAlphaContext(document) != nullptr;
  ContextPtr frame(createContextLikeDocument(document, std::size_t(width), std::size_t(height), hadAlpha));
  CGPtr<CGImage> picture(createCompositeImage(document));
  // Both the frame and the composite must exist before the step is registered, so running out of
  // memory leaves the document and its undo list as they were.
  if (!frame || !picture) return;
  registerUndoStep(context, document, kUndoActionScale, kFlagsPixelsAndSlices, true);
  // Only fitting can leave bare margins; filling covers every pixel of the frame.
  if (fit) fillContextWithColor(frame.get(), document->bildPtr()->HFarbe);
  const PixelRect place = computeFrameRect(w, h, width, height, fit);
  // Turns the top-left placement into Quartz's bottom-left one. In a frame 109 high, a picture 114
  // high at y -2 lands at 109 + 2 - 114 = -3.
  const CGRect rect = CGRectMake(double(place.x), double(height - place.y - place.height), double(place.width),
                                 double(place.height));
  ODQDrawImageClipped(picture.get(), frame.get(), nullptr, rect);
  setCurrentContextsFromBitmap(document, frame.get(), hadAlpha, false);
  // The recorded size must follow the new contexts, or later readers would work with the old width
  // and height.
  setImageDimensions(document, width, height);
  markDocumentChanged(document);
}

bool scaleLayersToFrame(ODBContextManager* context, ODDocumentData* document, SInt64 width, SInt64 height, bool fit) {
  if (!document || width <= 0 || height <= 0) return false;
  const SInt64 w = getImageWidth(document), h = getImageHeight(document);
  // A picture without area is refused here because its sides are divisors below.
  if ((w == width && h == height) || w <= 0 || h <= 0) return false;
  const PixelRect place = computeFrameRect(w, h, width, height, fit);
  registerUndoStep(context, document, kUndoActionScale, kFlagsEveryLayer, true);
  // One pair of factors serves all layers, so they keep their arrangement to one another.
  const double sx = double(place.width) / double(w), sy = double(place.height) / double(h);
  // The placement in Quartz coordinates of the new canvas (y from the bottom).
  const double offsetX = double(place.x), offsetY = double(height - place.y - place.height);
  for (const auto& layer : *getLayerList(document)) {
    CGContextRef image = layer->imageContext();
    if (!image) continue;
    CGContextRef alpha = layer->imageAlphaContext();
    // A thin layer must not vanish: 3 pixels at a factor of 0.1 round to 0 and are kept at 1.
    const SInt64 nw = std::max<SInt64>(1, std::llround(double(CGBitmapContextGetWidth(image)) * sx));
    const SInt64 nh = std::max<SInt64>(1, std::llround(double(CGBitmapContextGetHeight(image)) * sy));
    const bool gray = ODQIsBitmapContextGray(image);
    // An RGB target takes the layer's alpha along in its own pixels, and the split below separates
    // it again. A grey target is made without alpha.
    const bool withAlpha = alpha && !gray;
    ContextPtr scaled(ODQCreateBitmapContextForColorModel(std::size_t(nw), std::size_t(nh),
                                                          CGBitmapContextGetBitsPerPixel(image),
                                                          gray ? kODQModelGray : kODQModelRGB, withAlpha));
    if (!scaled) continue;  // this layer stays as it is
    ODQDrawContextThroughMask(image, alpha, scaled.get(), nullptr, CGRectMake(0, 0, double(nw), double(nh)));
    CGContextRef colour = nullptr, newAlpha = nullptr;
    // A failed split leaves this layer's contexts and position untouched, and the loop goes on
    // with the next.
    if (!ODQSplitAlphaContext(scaled.get(), &colour, &newAlpha, alpha != nullptr, false)) continue;
    layer->setImageContext(colour);
    layer->setImageAlphaContext(newAlpha);
    // The references from the split are given up here, so the layer has to hold its own. The alpha
    // may be null, which CGContextRelease accepts.
    CGContextRelease(colour);
    CGContextRelease(newAlpha);
    const CGPoint p = layer->position();
    // Positions scale with the picture and then move with its placement: x 100 at a factor of 0.5
    // with an offset of 240 becomes 290. This comes after the contexts are replaced, so a skipped
    // layer does not move.
    layer->setPosition(CGPointMake(p.x * sx + offsetX, p.y * sy + offsetY));
  }
  setImageDimensions(document, width, height);
  markDocumentChanged(document);
  return true;
}

void scaleLayersToFrameAt72Dpi(ODBContextManager* context, ODDocumentData* document, SInt64 width, SInt64 height,
                               bool fit) {
  if (!document) return;
  // One step: the scale's own step keeps the resolution as well; without a scale the
  // resolution is the step.
  if (!scaleLayersToFrame(context, document, width, height, fit)) {
    // False also covers a frame or picture without area, so the resolution becomes 72 in those
    // cases too.
    changeDocResolution(context, document, false, 72, 72);
    return;
  }
  T_BildRecS* r = document->bildPtr();
  r->Xdpi = 72;
  r->Ydpi = 72;
}

void scaleDocTo1080p(ODBContextManager* context, ODDocumentData* document, bool fit) {
  if (isPlainSingleLayer(document))
    scaleFlatImageToFrame(context, document, 1920, 1080, fit);
  else
    scaleLayersToFrame(context, document, 1920, 1080, fit);
}

void shiftFlatImageByPixel(ODBContextManager* context, ODDocumentData* document, SInt32 direction) {
  if (!document) return;
  registerUndoStep(context, document, kUndoActionShift, kUndoPixels, true);
  // Picture and alpha must roll by the same amount, or the transparency would no longer lie over
  // its pixels.
  shiftContextPixelsInPlace(getCurrentImageContext(document), direction);
  shiftContextPixelsInPlace(getCurrentAlphaContext(document), direction);
  markDocumentChanged(document);
}

void shiftCurrentLayerByPixel(ODBContextManager* context, ODDocumentData* document, SInt32 direction) {
  if (!document) return;
  registerUndoStep(context, document, kUndoActionShift, kUndoAllLayers, true);
  ODBitmapLayer* layer = getCurrentLayer(document);
  if (!layer) return;
  CGPoint p = layer->position();
  switch (direction) {
    case kShiftLeft: p.x -= 1; break;
    case kShiftRight: p.x += 1; break;
    // Layer positions count y from the bottom, so up adds and down subtracts.
    case kShiftUp: p.y += 1; break;
    case kShiftDown: p.y -= 1; break;
    // An unknown direction writes the same position back, yet the document is still marked as
    // changed.
    default: break;
  }
  layer->setPosition(p);
  markDocumentChanged(document);
}

}  // namespace od
