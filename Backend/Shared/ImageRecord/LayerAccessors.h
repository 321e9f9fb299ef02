// How the core reaches a document's pixels and geometry: the layer list and the current
// layer, its image and alpha contexts, the CMYK, floating-selection and film-frame
// contexts, and the hand-over of a reader's ODGWorld into the current layer.
//
// Contexts returned by get accessors are not retained for the caller; set accessors
// retain what they store and release what they replace; contexts and images returned by
// create and copy operations belong to the caller. Alpha contexts hold inverted alpha:
// 255 (65535 for 16 bits) fully transparent, 0 fully opaque. A null document gives
// null, 0 or false and changes nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"

namespace od {

// ---- Layer list and current layer -------------------------------------------------------

/// The layer list, created with one visible "Background Layer" (opacity 1, blend mode 0)
/// when missing; creating it sets currentLayer to 0.
ODLayerList* getLayerList(ODDocumentData* document);
/// The layer at currentLayer; null when currentLayer lies outside the list.
ODBitmapLayer* getCurrentLayer(ODDocumentData* document);
UInt64 getCurrentLayerIndex(ODDocumentData* document);
/// Sets currentLayer only when index is below the layer count.
void setCurrentLayerIndex(ODDocumentData* document, UInt64 index);
/// The current layer's layer-to-image transform; all zero without a layer.
CGAffineTransform getCurrentLayerTransform(ODDocumentData* document);
/// More than one layer in an existing list (does not create the list).
bool hasMultipleLayers(ODDocumentData* document);
ODBitmapLayer* findLayerByName(ODDocumentData* document, std::string_view name);
/// No layer list, or one visible layer without overlay placed exactly over the image.
bool isPlainSingleLayer(ODDocumentData* document);
/// isPlainSingleLayer but for the layer's overlay, which may be there.
bool isPlainSingleLayerBesidesOverlay(ODDocumentData* document);
bool getUseLayers(ODDocumentData* document);
void setUseLayers(ODDocumentData* document, bool flag);
/// The text objects, created empty when missing.
ODTextList* getTextObjectList(ODDocumentData* document);
SInt64 getEditedTextIndex(ODDocumentData* document);
void setEditedTextIndex(ODDocumentData* document, SInt64 index);

// ---- Contexts ---------------------------------------------------------------------------

CGContextRef getCurrentImageContext(ODDocumentData* document);
void setCurrentImageContext(ODDocumentData* document, CGContextRef context);
CGContextRef getCurrentAlphaContext(ODDocumentData* document);
void setCurrentAlphaContext(ODDocumentData* document, CGContextRef context);
/// The image context with one more reference, for the caller to release.
CGContextRef retainCurrentImageContext(ODDocumentData* document);
/// A context with its own copy of the image pixels; null without an image context.
CGContextRef copyCurrentImageContext(ODDocumentData* document);
/// As copyCurrentImageContext; with an alpha context, a premultiplied-first copy whose
/// first byte of every pixel is the straight alpha (255 minus the alpha context's value).
CGContextRef copyCurrentImageWithAlpha(ODDocumentData* document);
CGImageRef createImageFromCurrentContext(ODDocumentData* document);
CGImageRef createImageFromCurrentAlpha(ODDocumentData* document);
/// An image of a fresh copy of the whole image context.
CGImageRef createImageSnapshot(ODDocumentData* document);
/// The image context's image; with an alpha context, the image masked by it.
CGImageRef createCompositeImage(ODDocumentData* document);

CGContextRef getCMYKContext(ODDocumentData* document);
void setCMYKContext(ODDocumentData* document, CGContextRef context);
CGContextRef getSelectionContext(ODDocumentData* document);
void setSelectionContext(ODDocumentData* document, CGContextRef context);
CGContextRef getSelectionMaskContext(ODDocumentData* document);
void setSelectionMaskContext(ODDocumentData* document, CGContextRef context);
/// A set selection context means a floating selection exists.
bool hasSelectionContext(ODDocumentData* document);
bool hasSelectionMaskContext(ODDocumentData* document);
/// The frame's context; null without a frame table or for an index outside it.
CGContextRef getFilmFrameContext(ODDocumentData* document, SInt64 index);
/// Nothing without a frame table or for an index outside it.
void setFilmFrameContext(ODDocumentData* document, SInt64 index, CGContextRef context);

/// A new context matching the document: the current image context's depth and colour
/// model, else one made from BitsProPixel and the palette; with alpha when asked.
CGContextRef createContextLikeDocument(ODDocumentData* document, std::size_t width, std::size_t height,
                                       bool withAlpha);
/// A white (fully transparent) grey context of the image size becomes the alpha context.
void makeCurrentLayerTransparent(ODDocumentData* document);
/// Writes the alpha context's straight alpha into the 32 or 64-bit image context's
/// alpha component.
void mergeAlphaIntoImageContext(ODDocumentData* document);
/// Puts a bitmap into the current layer: a context with alpha is split into an opaque
/// copy (the image context) and, with keepAlpha (and with onlyWhenAlphaMatters only when
/// its alpha values are not all 0 or all the maximum), an inverted-alpha context (the
/// alpha context, else none); a context without alpha becomes the image context itself.
void setCurrentContextsFromBitmap(ODDocumentData* document, CGContextRef context, bool keepAlpha,
                                  bool onlyWhenAlphaMatters);
/// The alpha context becomes the inverse of the image context's own alpha.
void replaceAlphaFromImageContext(ODDocumentData* document);
/// When the image context's alpha varies: replaceAlphaFromImageContext, true.
bool splitAlphaFromImageContext(ODDocumentData* document);
/// From a 32-bit alpha-first context, an 8-bit context of 255 minus each pixel's first
/// byte becomes the alpha context; with onlyWhenAlphaMatters nothing happens when every
/// first byte is 0 or 255 and equal to the first pixel's.
void setCurrentAlphaFromARGBContext(ODDocumentData* document, bool onlyWhenAlphaMatters, CGContextRef context);

// ---- Geometry ---------------------------------------------------------------------------

SInt64 getImageWidth(ODDocumentData* document);
SInt64 getImageHeight(ODDocumentData* document);
void getImageDimensions(ODDocumentData* document, SInt64* width, SInt64* height);
CGSize getImageSizeAsDoubles(ODDocumentData* document);
CGRect getImageRect(ODDocumentData* document);
/// Stores Breite and Hoehe; returns the record.
T_BildRecS* setImageDimensions(ODDocumentData* document, SInt64 width, SInt64 height);
/// The image context's bits per component; without one from BitsProPixel (32 gives 8,
/// above 32 gives 16, below 32 the value itself).
std::size_t getImageBitsPerComponent(ODDocumentData* document);
std::size_t getCurrentImageBitsPerPixel(ODDocumentData* document);
std::size_t getCurrentImageByteCount(ODDocumentData* document);
/// Hoehe × Breite × BitsProPixel / 8 (0 for negative values).
UInt64 getRecordImageByteCount(ODDocumentData* document);
/// The data size of every layer's contexts (the alpha counted for grey layers); with
/// uncompressed, also the plain size of the layers' components.
UInt64 getLayersMemoryUsage(ODDocumentData* document, UInt64* uncompressed);
/// Grey image context; without one, the palette is a grey ramp for min(BitsProPixel, 8).
bool isDocumentGray(ODDocumentData* document);
/// With useProfile and a valid profile (ProfileValid, above 16 bits) a space from the
/// profile file at profileURL (null when it cannot be made); otherwise generic grey for
/// a grey document, else generic RGB.
CGColorSpaceRef createDocumentColorSpace(ODDocumentData* document, bool useProfile);
/// The document's RGB (CMYK) profile location; ProfileValid (CMYKProfileValid) then
/// says whether one is set.
void setDocumentProfileURL(ODDocumentData* document, const std::string& url);
void setDocumentCMYKProfileURL(ODDocumentData* document, const std::string& url);
/// Replaces *image by a copy in the document's colour space when one results.
void convertImageToDocumentColorSpace(ODDocumentData* document, CGImageRef* image, bool useProfile);


// ---- Selection queries ------------------------------------------------------------------

bool hasSelectionRegion(ODDocumentData* document);
bool isSelectionRectangular(ODDocumentData* document);
/// The region's bounds; the zero rectangle without one.
CGRect getSelectionBounds(ODDocumentData* document);
CGSize getSelectionSize(ODDocumentData* document);

// ---- Reader hand-over -------------------------------------------------------------------

/// Draws BildODGWorldPtr into a new image context like the document (made the current
/// image context); with hasAlpha also builds the alpha context from the world (32-bit:
/// 255 minus byte 0, skipped with onlyWhenAlphaMatters when every byte 0 is 0 or 255 and
/// equal to the first; 64-bit: the complement of the fourth component). A transparent
/// palette entry is made unique first. Frees the world and clears the pointer. Returns 0.
int commitODGWorldToCurrentLayer(ODDocumentData* document, bool hasAlpha, bool onlyWhenAlphaMatters);
/// Hands BildODGWorldPtr, a world of 24-bit RGB rows (red, green, blue bytes), to a new
/// image context like the document without widening them: the context's pixels are made
/// only when something first reads or draws them, then as the 32-bit world (0, R, G, B)
/// would have given them. A writer that stores the rows as they are takes them with
/// `deferredRGBRowsOfContext` and no pixel of the context is ever made. A document whose
/// layer is not 8-bit RGB gets its pixels at once. Clears the pointer (the context owns
/// the world from then on). Returns 0.
int commitRGBRowsODGWorldToCurrentLayer(ODDocumentData* document);
/// Gives the document a new image context of width x height like the document whose
/// rows the fill makes in order (CGBitmapContextSetRowFill) and makes it current, for a
/// reader of 8-bit RGB: true when done. False (the fill not taken, nothing changed)
/// when the document's layer is not 8-bit xRGB.
bool setCurrentImageFromRowFill(ODDocumentData* document, std::size_t width, std::size_t height,
                                CGBitmapContextRowFill fill, void (*release)(void*), void* info);
/// The 24-bit RGB rows the context has still to be filled from, or null once they are
/// made (or for any other context).
const ODGWorld* deferredRGBRowsOfContext(CGContextRef context);
/// The same with the 16-bit mode: gray16 (mode 1) draws 16-bit worlds as 16-bit grey,
/// false (mode 0) as big-endian x-5-5-5 RGB, a colour picture unless BitsProPixel is 16.
int commitODGWorldToCurrentLayerWithMode(ODDocumentData* document, bool hasAlpha, bool onlyWhenAlphaMatters,
                                         bool gray16);
/// drawODGWorldWithOptions without alpha and with 16-bit worlds as grey.
void drawODGWorldIntoContext(const ODGWorld* world, const RGBColor* palette, CGContextRef context);
/// Draws the world at (0, 0, width, height) into the context, by its depth: 1, 2, 4 and
/// 8 bits as indexed colour through the palette (8 bits as grey when the palette is the
/// identity ramp), 16 bits as grey (gray16) or 5-5-5 RGB, 32 bits as RGB (byte 0 as
/// straight alpha with withAlpha, else skipped), 64 bits as 16-bit little-endian RGB
/// (the fourth component as premultiplied alpha with withAlpha, else skipped).
void drawODGWorldWithOptions(const ODGWorld* world, const RGBColor* palette, bool withAlpha, CGContextRef context,
                             bool gray16);
/// Two new contexts of the world's size: for a 32-bit world an xRGB context of bytes
/// 1 to 3 and a grey 8 context of byte 0 unchanged; for a 64-bit world an RGBx 16 and a
/// grey 16 context, left empty. Both outputs stay null for other depths.
void splitODGWorldIntoLayerContexts(const ODGWorld* world, CGContextRef* image, CGContextRef* alpha);
/// Each pixel of an 8-bit world (other depths: index 0) as alpha 255 (0 for the
/// transparent index) and the palette colour's high bytes into a 32-bit context.
void renderIndexedODGWorldToARGB(const ODGWorld* world, const RGBColor* palette, CGContextRef context,
                                 SInt32 transparentIndex);
/// Makes the frame's context from the world (through its own palette or the record's).
void setFilmFrameFromODGWorld(ODDocumentData* document, SInt64 index, const ODGWorld* world);
/// Gives the transparent entry random colours (components 1 to 254, × 257) until no other
/// of the 2^depth entries shares its colour; true when it changed the entry.
bool ensureUniqueTransparentColor(RGBColor* palette, SInt32* index, SInt64 depth);

}  // namespace od
