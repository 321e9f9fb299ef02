// Pictures made by filters outside the core (the named filters, automatic enhancement,
// automatic red eye, plug-ins) brought back into the document: the document is made
// able to hold them (32 or 64 bits per pixel, an alpha channel when the filter made
// transparency), the picture is drawn into a filter bitmap in the target's colour space,
// copied into the target (the floating selection, else the current layer) clipped to
// the selection by the even-odd rule, and its alpha written as the target's inverted
// alpha.
#pragma once

#include <memory>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
class ODNamedFilter;
class ODSelectionRegion;

inline constexpr SInt16 kUndoActionPlugIn = 34;
inline constexpr SInt16 kUndoActionAutoEnhancement = 123;
/// The state flags of a filter result's step: palette, pixels, slices, everything.
inline constexpr SInt16 kFilterResultUndoFlags = 15;

/// A bitmap of the size in the colour space for a target of bitsPerPixel: with alpha,
/// 8-bit ARGB premultiplied up to 32 bits per pixel and 16-bit RGBA premultiplied
/// (little-endian) above; without alpha the skip layouts, filled white. The caller
/// releases it; null when it cannot be made.
CGContextRef ODQCreateFilterBitmapContext(std::size_t width, std::size_t height, std::size_t bitsPerPixel,
                                          CGColorSpaceRef space, bool withAlpha);

/// The output image (drawn over the input when useInputAsBackground) written into the
/// document through a bitmap of the target's size with alpha. With undo, step 34
/// ("Plug-in"). False when nothing was written.
bool applyCoreImageFilterToDoc(ODBContextManager* context, ODDocumentData* document, CGImageRef inputImage,
                               CGImageRef outputImage, bool useInputAsBackground, const ODSelectionRegion* region,
                               bool undo);
/// The image written into the document through a bitmap of its own size; an alpha
/// channel is added first when the document has none and addAlpha is set. With undo,
/// the step of actionCode. False when nothing was written.
bool applyFilteredImageToDoc(ODBContextManager* context, ODDocumentData* document, CGImageRef image,
                             const ODSelectionRegion* region, bool undo, SInt16 actionCode, bool addAlpha);
/// The common last step: the bitmap's colours into the target (clipped to the region,
/// or to the floating selection's own outline) and the inverse of its alpha into the
/// target's alpha or selection mask. A premultiplied bitmap is unpremultiplied in place.
void writeFilterBitmapToDoc(ODDocumentData* document, CGContextRef bitmap, const ODSelectionRegion* region);

/// The named filters applied one after the other to the current layer's picture (each
/// takes the previous output), the last output written as the step of actionCode (with
/// undo when asked). False, changing nothing, for an empty chain or a filter that fails.
bool applyFilterChainToDoc(ODBContextManager* context, ODDocumentData* document,
                           const std::vector<std::shared_ptr<ODNamedFilter>>& filters, bool undo = false,
                           SInt16 actionCode = kUndoActionAutoEnhancement);
/// Automatic enhancement: the tone, vibrance and red-eye repairs the picture needs,
/// chained, as step "Auto Enhancement" (the batch's automatic correction runs it without
/// undo). When the picture needs none the answer is false and the document stays as it
/// was, with no undo step.
bool autoEnhanceDoc(ODBContextManager* context, ODDocumentData* document, bool undo = false);
/// Automatic red-eye removal: the red eyes found by colour repaired, as step "Red Eye".
/// False, changing nothing and recording nothing, when none is found.
bool autoRedEyeDoc(ODBContextManager* context, ODDocumentData* document, bool undo = true);

}  // namespace od
