// Drawing a document's layers into any bitmap context: the ready-to-draw bitmap of the
// view, previews, merged layers and flattened images. Each layer is drawn with its
// visibility, opacity, transform, alpha context and overlay; the document's
// transparent colour can be keyed out, and the pending adjustments of the adjustment
// panel can be applied to the current layer for display only (the stored pixels never
// change).
//
// Layer order: the layer array is drawn from its last element to its first, so element
// 0 lies on top. Rectangles are in image coordinates (Quartz: origin lower left).
#pragma once

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;

/// The pending display adjustments; the defaults are neutral.
struct PendingAdjustments {
  SInt32 brightness = 100;  // percent; offset brightness - 100
  SInt32 contrast = 100;    // percent; factor contrast / 100
  SInt32 saturation = 100;  // percent; factor saturation / 100
  SInt32 sharpness = 0;     // amount of the sharpening matrix
  SInt32 levels = 100;      // percent; gamma of a full-range levels curve
  SInt32 gamma = 100;       // percent
  SInt32 rotation = 100;    // (rotation - 100) / 10 degrees
  double shadows = 0;
  double highlights = 0;
  RGBColor rotationFill{0, 0, 0};  // fills the corners a rotation uncovers
};

/// The document's pending values (curVal, curShadows, curHighlights).
PendingAdjustments pendingAdjustmentsOfDocument(ODDocumentData* document);
/// True when every value is neutral.
bool arePendingAdjustmentsNeutral(const PendingAdjustments& adjustments);

/// Clears the rectangle (drawWithAlpha and a target with alpha) or fills it with the
/// background, then composites the layers into it.
void fillAndCompositeLayers(ODBContextManager* context, CGContextRef target, RGBColor background,
                            const RGBColor* transparentColor, const ODLayerList& layers, bool drawWithAlpha,
                            CGRect rect, SInt64 currentLayerIndex, const PendingAdjustments* adjustments);
/// Draws the visible layers (last element first) into the rectangle of the target:
/// through their alpha contexts with drawWithAlpha, else with the transparent colour
/// keyed out when one is given, else as they are; at each layer's opacity.
void compositeLayersIntoContext(ODBContextManager* context, CGContextRef target, const RGBColor* transparentColor,
                                const ODLayerList& layers, bool drawWithAlpha, SInt64 currentLayerIndex,
                                CGRect rect, const PendingAdjustments* adjustments);
/// A new context of the image size holding the layers flattened over HFarbe: grey for
/// FarbModus below 4, else RGB (with alpha when withAlpha and any layer has alpha).
/// Null for an empty layer array. The caller releases it.
CGContextRef composeLayersIntoNewContext(ODBContextManager* context, ODDocumentData* document,
                                         const ODLayerList& layers, bool withAlpha, const RGBColor* transparentColor,
                                         bool drawTexts);
/// The kind of context composeLayersIntoNewContext makes: size, bits per pixel, colour
/// model and alpha. False for an empty layer array or an empty image.
bool composedLayersContextKind(ODDocumentData* document, const ODLayerList& layers, bool withAlpha,
                               std::size_t* width, std::size_t* height, std::size_t* bitsPerPixel, int* model,
                               bool* alpha);
/// composeLayersIntoNewContext into a context of that kind made by the caller (over pixels
/// kept for the next picture): every pixel of it is written, whatever it held.
void composeLayersIntoContext(ODBContextManager* context, ODDocumentData* document, const ODLayerList& layers,
                              CGContextRef out, const RGBColor* transparentColor, bool drawTexts);
/// A new context of the image size holding all layers of the document composited (with
/// an alpha channel when asked; with the transparent colour keyed out when asked and
/// active). Null without layers. The caller releases it.
CGContextRef createFlattenedLayersContext(ODBContextManager* context, ODDocumentData* document, bool withAlpha,
                                          bool withTransparentColor);
/// The size of a layer image once adjusted: larger than the image when a rotation is
/// pending.
CGSize adjustedLayerSize(CGContextRef image, const PendingAdjustments& adjustments);
/// The part of the adjusted layer inside rect (Quartz coordinates of the adjusted
/// image), made from only the source pixels it depends on (the sharpening's neighbours,
/// the rotation's reach): exactly the pixels applyPendingAdjustmentsToLayerImage gives
/// there. *partImage gets a new context of the part's size; *partAlpha (when asked for
/// and the layer has an alpha context of its size) the alpha over the part, turned with
/// the image or sharing the alpha's pixels. *part (may be null) is the part's rectangle,
/// whole pixels inside the adjusted image. False, with nothing made, for an empty part
/// or one that cannot be made. The caller releases what it gets.
bool newAdjustedLayerPart(CGContextRef image, CGContextRef alpha, const PendingAdjustments& adjustments, CGRect rect,
                          CGContextRef* partImage, CGContextRef* partAlpha, CGRect* part);
/// Frees the buffers the preview keeps from one step for the next (when it ends).
void releaseAdjustedPartBuffers();
/// Replaces the two contexts by adjusted ones. The references passed in are taken
/// over (released when replaced); the caller releases what it gets back. A failed
/// rotation leaves the contexts unrotated.
void applyPendingAdjustmentsToLayerImage(ODBContextManager* context, CGContextRef* image, CGContextRef* alpha,
                                         const PendingAdjustments& adjustments);

}  // namespace od
