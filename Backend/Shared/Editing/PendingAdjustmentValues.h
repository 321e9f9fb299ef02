// The pending values of the adjustment panel, kept in the image record while the user
// moves the sliders (curVal in the stored order brightness, sharpness, contrast,
// levels, saturation, rotation, gamma; curShadows; curHighlights; showGrid). The
// setters store without checks, side effects or undo; the view shows the values by
// compositing the current layer through them (LayerCompositing.h).
#pragma once

#include "Backend/Shared/ImageRecord/ODDocumentData.h"

namespace od {

class ODBContextManager;

inline constexpr SInt16 kUndoActionAdjust = 72;

SInt32 getDocAdjustBrightness(ODDocumentData* document);
void setDocAdjustBrightness(ODDocumentData* document, SInt32 value);
SInt32 getDocAdjustSharpness(ODDocumentData* document);
void setDocAdjustSharpness(ODDocumentData* document, SInt32 value);
SInt32 getDocAdjustContrast(ODDocumentData* document);
void setDocAdjustContrast(ODDocumentData* document, SInt32 value);
SInt32 getDocAdjustLevels(ODDocumentData* document);
void setDocAdjustLevels(ODDocumentData* document, SInt32 value);
SInt32 getDocAdjustSaturation(ODDocumentData* document);
void setDocAdjustSaturation(ODDocumentData* document, SInt32 value);
SInt32 getDocAdjustRotate(ODDocumentData* document);
void setDocAdjustRotate(ODDocumentData* document, SInt32 value);
SInt32 getDocAdjustGamma(ODDocumentData* document);
void setDocAdjustGamma(ODDocumentData* document, SInt32 value);
double getDocAdjustShadows(ODDocumentData* document);
void setDocAdjustShadows(ODDocumentData* document, double value);
double getDocAdjustHighlights(ODDocumentData* document);
void setDocAdjustHighlights(ODDocumentData* document, double value);
bool getDocShowGridWhileAdjustRotate(ODDocumentData* document);
void setDocShowGridWhileAdjustRotate(ODDocumentData* document, bool value);

/// Readies a document for adjusting: records the "Adjust" step, then turns an image
/// below 32 bits per pixel into RGB (64 bits for 16-bit components, else 32 bits;
/// indexed pixels through the palette) and sets the colour mode to RGB.
void prepareDocToAdjust(ODBContextManager* context, ODDocumentData* document);

}  // namespace od
