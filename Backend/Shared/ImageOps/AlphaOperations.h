// The alpha commands of an open image: the alpha mask shown as the picture, alpha made
// from the transparent colour, from an embedded Photoshop path or from the selection,
// colours premultiplied and unpremultiplied by alpha, the alpha flattened onto the
// background colour and the alpha inverted. All work on the current layer.
//
// Alpha contexts hold inverted alpha: the maximum (255 or 65535) is fully transparent,
// 0 fully opaque; opacity is the maximum minus the stored value.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;

// ---- Kernels ------------------------------------------------------------------------------

/// A new grey mask of the image's size and component depth: the maximum where a pixel
/// has the transparent colour, else 0. 8 bits per pixel compare with index, 16 bits with
/// the red component, 32 bits the high bytes of red, green and blue, 64 bits all three
/// components. Null for other depths or when the mask cannot be made.
CGContextRef createAlphaMaskForTransparentColor(CGContextRef image, SInt32 index, RGBColor color);
/// Writes the maximum into the matching pixels of an existing alpha context.
void markTransparentColorInAlpha(CGContextRef image, CGContextRef alpha, SInt32 index, RGBColor color);
/// The same test on the image's samples nearest to the cells of a width x height grid
/// spread over rect (Quartz coordinates of the image; ODQNearestSampleGrid): one byte per
/// cell, rows from the top, 0xFF where the sample has the colour, else 0. Empty for an
/// empty grid or an image of a depth the test does not take.
std::vector<std::uint8_t> transparentColorAtNearestSamples(CGContextRef image, SInt32 index, RGBColor color,
                                                           CGRect rect, std::size_t width, std::size_t height);
/// The same cells for the whole colour of the image's pixel (x, y) (y up, clamped into
/// the image): on CMYK every ink, where a stored transparent colour holds three.
std::vector<std::uint8_t> colorOfPixelAtNearestSamples(CGContextRef image, SInt32 x, SInt32 y, CGRect rect,
                                                       std::size_t width, std::size_t height);
/// Colours of a 32-bit (8-bit alpha) or 64-bit (16-bit alpha) image divided by opacity,
/// fully transparent pixels white. Nothing for other pairs.
void unpremultiplyContextByAlpha(CGContextRef image, CGContextRef alpha);
/// Colours multiplied by opacity; fully transparent pixels black.
void premultiplyContextByAlpha(CGContextRef image, CGContextRef alpha);

/// A colour that no layer's image holds, by the depth of the last layer's image: at 8
/// bits the first unused grey index of 0 to 254, at other depths random colours. The
/// random search gives up after a bounded number of draws (every colour may be in use)
/// and answers false then.
bool findUnusedColorInLayers(const ODLayerList* layers, RGBColor* color, SInt32* index);
/// The same with the random source given (for reproducible searches).
bool findUnusedColorInLayers(const ODLayerList* layers, RGBColor* color, SInt32* index, std::mt19937& random);

// ---- Commands -------------------------------------------------------------------------------

/// The alpha context drawn as the picture (transparent white, opaque black), then
/// removed. Undo steps 66 (twice: here and in the toggle).
void replaceImageWithAlphaMask(ODBContextManager* context, ODDocumentData* document);
/// Pixels of the transparent colour become transparent alpha (in the existing alpha
/// context, or a new one); the transparent colour is then off. Only for colour images.
void convertTransparentColorToAlpha(ODDocumentData* document);
/// The same for the pixels of the whole colour of the current layer's pixel (x, y) (y
/// up): what a click on that pixel makes transparent, every ink compared on CMYK.
void convertColorOfPixelToAlpha(ODDocumentData* document, SInt32 x, SInt32 y);
/// The embedded path at the index filled opaque on a transparent alpha context. Nothing
/// for an index at or above PathAnz. Undo step 67 unless suppressed.
void createAlphaMaskFromEmbeddedPath(ODBContextManager* context, ODDocumentData* document, SInt32 pathIndex,
                                     bool suppressUndo);
/// Undo step 86 when asked. Nothing unless 32 bits with 8-bit alpha or 64 with 16-bit.
void unpremultiplyLayerByAlpha(ODBContextManager* context, ODDocumentData* document, bool recordUndo);
void premultiplyLayerByAlpha(ODBContextManager* context, ODDocumentData* document, bool recordUndo);
/// The image composed over the background colour HFarbe; the alpha context goes. Undo
/// step 42 when asked.
void flattenAlphaOntoBackground(ODBContextManager* context, ODDocumentData* document, bool recordUndo);
/// Lays an RGB image (32 or 64 bits per pixel, without alpha of its own) onto the colour
/// through its inverted alpha context of the same size, in place; false (nothing done)
/// for any other pair.
bool flattenContextOntoColor(CGContextRef image, CGContextRef alpha, const RGBColor& background);
/// Every byte of the alpha context inverted, only inside the selection when there is
/// one (undo step 17 unless suppressed, also without an alpha context).
void invertDocAlphaMask(ODBContextManager* context, ODDocumentData* document, bool suppressUndo);
/// The selection filled with the transparent colour (a colour no layer uses is chosen
/// when none is active) and made transparent in the alpha; the floating selection is
/// put down and the selection dropped first (undo step 52). False without a selection
/// or when every colour is in use.
bool makeDocSelectionTransparent(ODBContextManager* context, ODDocumentData* document);

}  // namespace od
