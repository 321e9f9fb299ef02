/*
 * Gives the rest of the program its way into a document's layers, bitmap contexts, sizes and
 * colour spaces, and turns the pixel worlds readers leave in the record into layer contexts.
 * Accessors for the current layer go through getLayerList, which creates a background layer on
 * first use, and then getCurrentLayer. A layer's transparency is kept apart from its colours in a
 * grey context that is inverted: 0 is opaque, full value transparent. Contexts from get functions
 * are borrowed, while create, copy and retain functions give the caller a reference to release. A
 * reader fills the record's world and palette first, then calls a commit function, which consumes
 * the world.
 */
#include "Backend/Shared/ImageRecord/LayerAccessors.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {
namespace {

/// The standard grey ramp of the depth, black first or white first.
bool isStandardGrayPalette(const RGBColor* palette, SInt64 depth) {
  // Depths outside 1 to 8 have no palette ramp, so a 0 or a 24 from the record is turned away
  // before the cast and the comparison.
  if (depth < 1 || depth > 8) return false;
  return isGrayRampPalette(palette, SInt32(depth), false) || isGrayRampPalette(palette, SInt32(depth), true);
}

using ContextPtr = CGPtr<CGContext>;
using ImagePtr = CGPtr<CGImage>;
using SpacePtr = CGPtr<CGColorSpace>;

/// Largest colour profile read from a document's profile file.
constexpr std::streamsize kMaxProfileBytes = 64 << 20;

/// Stores context in *slot with one reference, releasing the one it replaces; nothing
/// when it is the context already stored.
void replaceRetained(CGContextRef* slot, CGContextRef context) {
  if (*slot == context) return;
  // Null is allowed on both sides: a null context just empties the slot, and an empty slot has
  // nothing to release.
  if (context) CGContextRetain(context);
  if (*slot) CGContextRelease(*slot);
  *slot = context;
}

// Spaces that are neither grey nor CMYK, an indexed one for example, count as RGB here.
int colorModelOf(CGContextRef context) {
  switch (CGColorSpaceGetModel(CGBitmapContextGetColorSpace(context))) {
    case kCGColorSpaceModelMonochrome: return kODQModelGray;
    case kCGColorSpaceModelCMYK: return kODQModelCMYK;
    default: return kODQModelRGB;
  }
}

// Steps by the context's own bytes per row, which may include padding, so width times pixel size
// must not be used instead. Neither y nor the data pointer is checked; the caller must pass a row
// that exists.
UInt8* contextRow(CGContextRef context, std::size_t y) {
  return static_cast<UInt8*>(CGBitmapContextGetData(context)) + y * CGBitmapContextGetBytesPerRow(context);
}

/// Whether every pixel's first byte is 0 or 255 and equal to the first pixel's: then
/// the alpha carries nothing worth keeping.
bool firstBytesUniform(const UInt8* base, std::size_t rowBytes, std::size_t width, std::size_t height) {
  // An empty image counts as uniform, and returning here also keeps base[0] from being read when
  // there is no first pixel.
  if (width == 0 || height == 0) return true;
  const UInt8 first = base[0];
  // A constant value between the ends is real transparency: an image whose first bytes are all 128
  // is half transparent throughout, so it must be kept.
  if (first != 0 && first != 255) return false;
  for (std::size_t y = 0; y < height; ++y) {
    const UInt8* row = base + y * rowBytes;
    for (std::size_t x = 0; x < width; ++x)
      if (row[4 * x] != first) return false;
  }
  return true;
}

/// An 8-bit grey context of the given size holding 255 minus each pixel's first byte.
CGContextRef createInvertedFirstByteContext(const UInt8* base, std::size_t rowBytes, std::size_t width,
                                            std::size_t height) {
  // The caller owns the returned context. An opaque pixel with first byte 255 becomes 0, and one
  // with 64 becomes 191, which is the inverted form the layers keep.
  CGContextRef gray = ODQCreateGrayBitmapContext(width, height, 8);
  if (!gray) return nullptr;
  for (std::size_t y = 0; y < height; ++y) {
    const UInt8* s = base + y * rowBytes;
    UInt8* d = contextRow(gray, y);
    for (std::size_t x = 0; x < width; ++x) d[x] = UInt8(255 - s[4 * x]);
  }
  return gray;
}

// Writes the two sizes only when it returns true. The later casts of width, height and rowBytes to
// unsigned types rely on these tests, as a negative value would turn into a huge one.
bool worldSize(const ODGWorld* world, std::size_t* width, std::size_t* height) {
  if (!world || !world->pixels || world->width <= 0 || world->height <= 0 || world->rowBytes <= 0) return false;
  *width = std::size_t(world->width);
  *height = std::size_t(world->height);
  return true;
}

/// The alpha context a reader's world gives the layer, or null when it gives none.
CGContextRef createAlphaFromODGWorld(const ODGWorld* world, bool onlyWhenAlphaMatters) {
  std::size_t w = 0, h = 0;
  if (!worldSize(world, &w, &h)) return nullptr;
  const std::size_t rowBytes = std::size_t(world->rowBytes);
  if (world->bitsPerPixel == 64) {
    // Each pixel takes 8 bytes here; with shorter rows the loop would read into the next row and
    // past the last one.
    if (rowBytes < w * 8) return nullptr;
    CGContextRef gray = ODQCreateGrayBitmapContext(w, h, 16);
    if (!gray) return nullptr;
    for (std::size_t y = 0; y < h; ++y) {
      const UInt8* s = world->pixels + y * rowBytes;
      UInt8* d = contextRow(gray, y);
      for (std::size_t x = 0; x < w; ++x) {
        // The fourth component, stored least significant byte first like the other
        // three (reading it high byte first would swap the bytes of true 16-bit alpha).
        const unsigned alpha = unsigned(s[8 * x + 6]) | unsigned(s[8 * x + 7]) << 8;
        // Example: an alpha of 0xC000 is stored as 00 C0, its inverse is 0x3FFF, and that is
        // written as FF 3F.
        const unsigned inverted = 0xFFFFu - alpha;
        d[2 * x] = UInt8(inverted & 0xFF);  // grey 16 contexts are little-endian
        d[2 * x + 1] = UInt8(inverted >> 8);
      }
    }
    return gray;
  }
  if (world->bitsPerPixel == 32) {
    if (rowBytes < w * 4) return nullptr;
    // This test reads single first bytes at a step of 4, so it fits 32-bit worlds only. A null
    // result tells the caller to leave the layer's alpha as it is.
    if (onlyWhenAlphaMatters && firstBytesUniform(world->pixels, rowBytes, w, h)) return nullptr;
    return createInvertedFirstByteContext(world->pixels, rowBytes, w, h);
  }
  // The remaining depths are not read for an alpha component.
  return nullptr;
}

// entries must be 1 to 256, the size of the table. Palette components are 16 bits wide and only
// their high byte goes into the table, so 0xFFFF becomes 255.
CGColorSpaceRef createIndexedSpace(const RGBColor* palette, std::size_t entries) {
  UInt8 table[3 * 256];
  for (std::size_t i = 0; i < entries; ++i) {
    table[3 * i] = UInt8(palette[i].red >> 8);
    table[3 * i + 1] = UInt8(palette[i].green >> 8);
    table[3 * i + 2] = UInt8(palette[i].blue >> 8);
  }
  SpacePtr base(CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB));
  // Core Graphics wants the last valid index, not the count: a 4-bit palette has 16 entries and
  // passes 15.
  return CGColorSpaceCreateIndexed(base.get(), entries - 1, table);
}

// True when entry i is the grey level i, black first. Only then is an index itself a grey value,
// so that the pixels can be read as plain grey without a look-up.
bool isIdentityRamp(const RGBColor* palette) {
  for (unsigned i = 0; i < 256; ++i)
    if ((palette[i].red >> 8) != i || (palette[i].green >> 8) != i || (palette[i].blue >> 8) != i) return false;
  return true;
}

/// The frame's own palette when it has a whole one, else the record's.
const RGBColor* framePalette(const T_FrameRecS& frame, const T_BildRecS* record) {
  // A block holding fewer than kPaletteEntries colours is passed over, since users of the result
  // index it as a whole palette. The null test must come before the size is asked for.
  if (frame.FramePalettePtr && getSizedBlockSize(frame.FramePalettePtr) >= sizeof(RGBColor) * kPaletteEntries)
    return frame.FramePalettePtr;
  return record->Palette;
}

T_FrameRecS* frameAt(ODDocumentData* document, SInt64 index) {
  if (!document) return nullptr;
  // A document without a film gives null just as a bad index does, so callers need a single test.
  T_FilmRecS* film = document->bildPtr()->FilmPtr;
  // Indices come from the record and from files: never past the table.
  if (!film || index < 0 || index >= kFilmFrameCapacity) return nullptr;
  return &film->BildArr[index];
}

/// The bits per pixel and colour model of the contexts made like the document: those of
/// the current image, or without one those the record's depth and palette give.
bool documentContextModel(ODDocumentData* document, std::size_t* bitsPerPixel, int* model) {
  if (!document) return false;
  // The image context wins over the record, whose depth may describe the file rather than the
  // layer. Asking for it creates the background layer when the document has none yet.
  if (CGContextRef image = getCurrentImageContext(document)) {
    *bitsPerPixel = CGBitmapContextGetBitsPerPixel(image);
    *model = colorModelOf(image);
    return true;
  }
  const T_BildRecS* r = document->bildPtr();
  // Contexts are not made below 8 bits: a record depth of 1, 4 or even 0 asks for 8, while 24
  // stays 24. The palette test that follows still uses the record's own depth, as a 4-bit ramp has
  // 16 entries and not 256.
  const SInt64 depth = r->BitsProPixel >= 9 ? r->BitsProPixel : 8;
  // Only palette depths can be grey by their palette; 16 bits are always grey.
  const bool gray = depth == 16 || (r->BitsProPixel <= 8 && isStandardGrayPalette(r->Palette, r->BitsProPixel));
  // Nothing is written to the outputs on this path, so callers must test the result before they
  // use them.
  if (depth > 64) return false;
  *bitsPerPixel = std::size_t(depth);
  *model = gray ? kODQModelGray : kODQModelRGB;
  return true;
}

}  // namespace

// ---- Layer list and current layer -------------------------------------------------------

ODLayerList* getLayerList(ODDocumentData* document) {
  if (!document) return nullptr;
  // The list is built once, on first request, with one visible, fully opaque layer, and the
  // current index is set to 0 to point at it. Functions that look like plain queries can therefore
  // change the document through this call. The returned pointer is borrowed from the document.
  if (!document->layers()) {
    auto background = std::make_shared<ODBitmapLayer>();
    background->setName(getLocalizedString("Background Layer"));
    background->setOpacity(1.0);
    background->setBlendMode(0);
    background->setVisible(true);
    document->setLayers(std::make_shared<ODLayerList>(ODLayerList{std::move(background)}));
    document->bildPtr()->currentLayer = 0;
  }
  return document->layers().get();
}

ODBitmapLayer* getCurrentLayer(ODDocumentData* document) {
  ODLayerList* list = getLayerList(document);
  if (!list) return nullptr;
  // The index sits in the record apart from the list, so it can outlast layers that were removed;
  // an index past the end gives null instead of a read outside the list.
  const UInt64 index = document->bildPtr()->currentLayer;
  return index < list->size() ? (*list)[index].get() : nullptr;
}

UInt64 getCurrentLayerIndex(ODDocumentData* document) { return document ? document->bildPtr()->currentLayer : 0; }

// An index outside the list is ignored and the current layer stays the same; the caller gets no
// sign of it. Through getLayerList this too may create the background layer.
void setCurrentLayerIndex(ODDocumentData* document, UInt64 index) {
  ODLayerList* list = getLayerList(document);
  if (list && index < list->size()) document->bildPtr()->currentLayer = index;
}

CGAffineTransform getCurrentLayerTransform(ODDocumentData* document) {
  ODBitmapLayer* layer = getCurrentLayer(document);
  // Without a layer the result is the all-zero matrix, not the identity. It maps every point to
  // the origin and has no inverse, so callers that invert it must reckon with that.
  return layer ? layer->layerToImageTransform() : CGAffineTransform{0, 0, 0, 0, 0, 0};
}

// Looks at the list directly, so that asking does not create one.
bool hasMultipleLayers(ODDocumentData* document) {
  return document && document->layers() && document->layers()->size() > 1;
}

ODBitmapLayer* findLayerByName(ODDocumentData* document, std::string_view name) {
  ODLayerList* list = getLayerList(document);
  if (!list) return nullptr;
  // The first layer with the name wins, so later duplicates cannot be reached this way. Empty
  // entries are skipped. The pointer is borrowed from the list.
  for (const auto& layer : *list)
    if (layer && layer->name() == name) return layer.get();
  return nullptr;
}

bool isPlainSingleLayerBesidesOverlay(ODDocumentData* document) {
  if (!document) return false;
  // No list yet means the document still stands for the single plain layer that getLayerList would
  // create, so the answer is true and nothing is created for it.
  if (!document->layers()) return true;
  if (document->layers()->size() != 1) return false;
  const ODBitmapLayer* layer = document->layers()->front().get();
  if (!layer) return false;
  const T_BildRecS* r = document->bildPtr();
  // The comparisons are exact. A 640 by 480 document needs bounds of 640 by 480, scale 1 by 1,
  // angle 0 and the frame (0, 0, 640, 480); a layer moved by half a pixel is no longer plain.
  const CGFloat w = CGFloat(r->Breite), h = CGFloat(r->Hoehe);
  const CGRect bounds = layer->bounds();
  return layer->visible() && bounds.size.width == w && bounds.size.height == h && layer->scale() == CGSize{1, 1} &&
         layer->angle() == 0 && layer->frame() == CGRectMake(0, 0, w, h);
}

bool isPlainSingleLayer(ODDocumentData* document) {
  if (!isPlainSingleLayerBesidesOverlay(document)) return false;
  // front() can be followed without a test because the call above has already turned away an empty
  // list and an empty first entry.
  return !document->layers() || !document->layers()->front()->overlay();
}

bool getUseLayers(ODDocumentData* document) { return document && document->bildPtr()->useLayers != 0; }

void setUseLayers(ODDocumentData* document, bool flag) {
  if (document) document->bildPtr()->useLayers = flag ? 1 : 0;
}

ODTextList* getTextObjectList(ODDocumentData* document) {
  if (!document) return nullptr;
  // Like the layer list, the text list is created when first asked for, so only a missing document
  // gives null.
  if (!document->textObjects()) document->setTextObjects(std::make_shared<ODTextList>());
  return document->textObjects().get();
}

// -1 stands for no document; 0 would be a usable index.
SInt64 getEditedTextIndex(ODDocumentData* document) { return document ? document->bildPtr()->editedTextIndex : -1; }

void setEditedTextIndex(ODDocumentData* document, SInt64 index) {
  // The value is stored unchecked, so code that reads it back must test it against the text list.
  if (document) document->bildPtr()->editedTextIndex = index;
}

// ---- Contexts ---------------------------------------------------------------------------

CGContextRef getCurrentImageContext(ODDocumentData* document) {
  ODBitmapLayer* layer = getCurrentLayer(document);
  return layer ? layer->imageContext() : nullptr;
}

// With no current layer the call does nothing. Callers in this code drop their own reference right
// afterwards, so they count on the layer holding one.
void setCurrentImageContext(ODDocumentData* document, CGContextRef context) {
  if (ODBitmapLayer* layer = getCurrentLayer(document)) layer->setImageContext(context);
}

CGContextRef getCurrentAlphaContext(ODDocumentData* document) {
  ODBitmapLayer* layer = getCurrentLayer(document);
  // Null is an ordinary result: the functions that combine image and alpha treat a layer without
  // an alpha context as opaque.
  return layer ? layer->imageAlphaContext() : nullptr;
}

void setCurrentAlphaContext(ODDocumentData* document, CGContextRef context) {
  if (ODBitmapLayer* layer = getCurrentLayer(document)) layer->setImageAlphaContext(context);
}

// The result is the layer's own context with one more reference, so drawing into it changes the
// layer. copyCurrentImageContext gives separate pixels instead.
CGContextRef retainCurrentImageContext(ODDocumentData* document) {
  CGContextRef context = getCurrentImageContext(document);
  return context ? CGContextRetain(context) : nullptr;
}

CGContextRef copyCurrentImageContext(ODDocumentData* document) {
  CGContextRef context = getCurrentImageContext(document);
  return context ? ODQDuplicateBitmapContext(context) : nullptr;
}

CGContextRef copyCurrentImageWithAlpha(ODDocumentData* document) {
  CGContextRef image = getCurrentImageContext(document);
  if (!image) return nullptr;
  CGContextRef alpha = getCurrentAlphaContext(document);
  // The layout of the result depends on the layer: without alpha it is that of the image, with
  // alpha it is ARGB. Callers must ask the context for its format and not assume it.
  if (!alpha) return ODQDuplicateBitmapContext(image);
  CGContextRef copy = ODQDuplicateBitmapContextAsARGB(image);
  // The mask comes first here, while ODQWriteInvertedMaskIntoAlpha, used by
  // mergeAlphaIntoImageContext, takes the image first. Both parameters are contexts, so the
  // compiler does not notice a swap.
  if (copy) ODQWriteInvertedMaskIntoAlphaFirst(alpha, copy);
  return copy;
}

CGImageRef createImageFromCurrentContext(ODDocumentData* document) {
  // The layer's alpha plays no part in this image; createCompositeImage is the one that combines
  // the two.
  CGContextRef context = getCurrentImageContext(document);
  return context ? CGBitmapContextCreateImage(context) : nullptr;
}

CGImageRef createImageFromCurrentAlpha(ODDocumentData* document) {
  CGContextRef context = getCurrentAlphaContext(document);
  return context ? CGBitmapContextCreateImage(context) : nullptr;
}

CGImageRef createImageSnapshot(ODDocumentData* document) {
  CGContextRef context = getCurrentImageContext(document);
  if (!context) return nullptr;
  // The image is made from a private duplicate that nobody draws into afterwards, so later changes
  // to the layer cannot reach it. The duplicate itself is released on return.
  ContextPtr fresh(ODQDuplicateBitmapContext(context));
  return fresh ? CGBitmapContextCreateImage(fresh.get()) : nullptr;
}

CGImageRef createCompositeImage(ODDocumentData* document) {
  CGContextRef image = getCurrentImageContext(document);
  if (!image) return nullptr;
  CGContextRef alpha = getCurrentAlphaContext(document);
  if (!alpha) return CGBitmapContextCreateImage(image);
  ContextPtr composite(ODQCreateMaskedAlphaCopyOfContext(image, alpha));
  // When the masked copy cannot be made the result is null, not the image without its
  // transparency.
  return composite ? CGBitmapContextCreateImage(composite.get()) : nullptr;
}

CGContextRef getCMYKContext(ODDocumentData* document) { return document ? document->bildPtr()->CMYKContext : nullptr; }

void setCMYKContext(ODDocumentData* document, CGContextRef context) {
  if (!document) return;
  replaceRetained(&document->bildPtr()->CMYKContext, context);
  // Runs on every assignment, even of null or of the context already stored. Code that has just
  // computed the plates must therefore mark them current after this call, not before it.
  document->setCMYKPlatesCurrent(false);
}

CGContextRef getSelectionContext(ODDocumentData* document) {
  return document ? document->bildPtr()->selectionContext : nullptr;
}

// The record takes its own reference, so the caller still has to release the one it holds. Passing
// null clears the selection context.
void setSelectionContext(ODDocumentData* document, CGContextRef context) {
  if (document) replaceRetained(&document->bildPtr()->selectionContext, context);
}

CGContextRef getSelectionMaskContext(ODDocumentData* document) {
  return document ? document->bildPtr()->selectionMaskContext : nullptr;
}

void setSelectionMaskContext(ODDocumentData* document, CGContextRef context) {
  if (document) replaceRetained(&document->bildPtr()->selectionMaskContext, context);
}

bool hasSelectionContext(ODDocumentData* document) { return getSelectionContext(document) != nullptr; }

bool hasSelectionMaskContext(ODDocumentData* document) { return getSelectionMaskContext(document) != nullptr; }

CGContextRef getFilmFrameContext(ODDocumentData* document, SInt64 index) {
  T_FrameRecS* frame = frameAt(document, index);
  return frame ? frame->frameContext : nullptr;
}

void setFilmFrameContext(ODDocumentData* document, SInt64 index, CGContextRef context) {
  // An index outside the film, or a document without one, is ignored.
  if (T_FrameRecS* frame = frameAt(document, index)) replaceRetained(&frame->frameContext, context);
}

CGContextRef createContextLikeDocument(ODDocumentData* document, std::size_t width, std::size_t height,
                                       bool withAlpha) {
  std::size_t bitsPerPixel = 0;
  int model = kODQModelRGB;
  // Fails for a missing document or a record depth above 64. In a document with an image, the new
  // context takes that image's depth and colour model, whatever the record says.
  if (!documentContextModel(document, &bitsPerPixel, &model)) return nullptr;
  return ODQCreateBitmapContextForColorModel(width, height, bitsPerPixel, model, withAlpha);
}

void makeCurrentLayerTransparent(ODDocumentData* document) {
  if (!document) return;
  const T_BildRecS* r = document->bildPtr();
  // The record starts out with sizes a file may have set; zero or negative ones must not reach the
  // unsigned casts below.
  if (r->Breite <= 0 || r->Hoehe <= 0) return;
  // The mask gets the image's component depth, so that the alpha of a 16-bit image is not cut down
  // to 8 bits.
  ContextPtr alpha(ODQCreateGrayBitmapContext(std::size_t(r->Breite), std::size_t(r->Hoehe),
                                              getImageBitsPerComponent(document)));
  if (!alpha) return;
  // In the inverted mask the full value means transparent. Filling bytes with 0xFF gives 255 at 8
  // bits and 0xFFFF at 16 bits in either byte order, and the padding at the row ends may be
  // overwritten freely.
  std::memset(CGBitmapContextGetData(alpha.get()), 0xFF,
              CGBitmapContextGetBytesPerRow(alpha.get()) * CGBitmapContextGetHeight(alpha.get()));
  setCurrentAlphaContext(document, alpha.get());
}

void mergeAlphaIntoImageContext(ODDocumentData* document) {
  CGContextRef alpha = getCurrentAlphaContext(document);
  CGContextRef image = getCurrentImageContext(document);
  // The mask is written into the image's own alpha channel; the separate alpha context stays set
  // on the layer.
  if (alpha && image) ODQWriteInvertedMaskIntoAlpha(image, alpha);
}

void setCurrentContextsFromBitmap(ODDocumentData* document, CGContextRef context, bool keepAlpha,
                                  bool onlyWhenAlphaMatters) {
  if (!document || !context) return;
  // A context without an alpha channel becomes the layer's image as it is, shared and not copied.
  // The layer's separate alpha context is not touched on this path.
  if (!ODQHasBitmapContextAlpha(context)) {
    setCurrentImageContext(document, context);
    return;
  }
  CGContextRef color = nullptr, alpha = nullptr;
  // When the split fails the layer keeps both of its old contexts, as nothing has been assigned
  // yet.
  if (!ODQSplitAlphaContext(context, &color, &alpha, keepAlpha, onlyWhenAlphaMatters)) return;
  // The split hands over references. These holders release them at the end, after the layer has
  // been given both contexts.
  ContextPtr colorHeld(color), alphaHeld(alpha);
  setCurrentImageContext(document, color);
  // Passed on even when null, so that an alpha from the former image is not left lying over the
  // new colours.
  setCurrentAlphaContext(document, alpha);
}

void replaceAlphaFromImageContext(ODDocumentData* document) {
  CGContextRef image = getCurrentImageContext(document);
  if (!image) return;
  ContextPtr alpha(ODQCreateInvertedAlphaContext(image));
  // If the mask cannot be created the layer keeps the alpha it had.
  if (alpha) setCurrentAlphaContext(document, alpha.get());
}

bool splitAlphaFromImageContext(ODDocumentData* document) {
  CGContextRef image = getCurrentImageContext(document);
  // An image whose alpha does not vary gives false and leaves the layer's alpha context alone, so
  // a uniform channel does not cost a mask of its own.
  if (!image || !ODQHasVaryingAlpha(image)) return false;
  replaceAlphaFromImageContext(document);
  return true;
}

void setCurrentAlphaFromARGBContext(ODDocumentData* document, bool onlyWhenAlphaMatters, CGContextRef context) {
  // The alpha is taken from the first byte of each 4-byte pixel, so the caller must pass a context
  // that stores alpha first. Only the pixel and component sizes are tested here, not that order.
  if (!document || !context || CGBitmapContextGetBitsPerPixel(context) != 32 ||
      CGBitmapContextGetBitsPerComponent(context) != 8)
    return;
  const std::size_t w = CGBitmapContextGetWidth(context), h = CGBitmapContextGetHeight(context);
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context);
  const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(context));
  if (!base) return;
  // A first byte that is 0 throughout or 255 throughout leaves the layer's present alpha in place.
  if (onlyWhenAlphaMatters && firstBytesUniform(base, rowBytes, w, h)) return;
  ContextPtr gray(createInvertedFirstByteContext(base, rowBytes, w, h));
  if (gray) setCurrentAlphaContext(document, gray.get());
}

// ---- Geometry ---------------------------------------------------------------------------

SInt64 getImageWidth(ODDocumentData* document) { return document ? document->bildPtr()->Breite : 0; }

SInt64 getImageHeight(ODDocumentData* document) { return document ? document->bildPtr()->Hoehe : 0; }

void getImageDimensions(ODDocumentData* document, SInt64* width, SInt64* height) {
  // Either pointer may be null when the caller wants just one of the sizes. Without a document
  // both come out as 0.
  if (width) *width = getImageWidth(document);
  if (height) *height = getImageHeight(document);
}

CGSize getImageSizeAsDoubles(ODDocumentData* document) {
  return CGSize{CGFloat(getImageWidth(document)), CGFloat(getImageHeight(document))};
}

CGRect getImageRect(ODDocumentData* document) {
  return CGRectMake(0, 0, CGFloat(getImageWidth(document)), CGFloat(getImageHeight(document)));
}

// Changes just the two numbers in the record. Existing contexts keep their size, so the caller has
// to replace them to match; until then isPlainSingleLayer, which compares layer and record, can
// answer false.
T_BildRecS* setImageDimensions(ODDocumentData* document, SInt64 width, SInt64 height) {
  if (!document) return nullptr;
  T_BildRecS* r = document->bildPtr();
  r->Breite = width;
  r->Hoehe = height;
  return r;
}

std::size_t getImageBitsPerComponent(ODDocumentData* document) {
  if (!document) return 0;
  // The image context decides once there is one; the record's depth is only a stand-by for a
  // document without an image.
  if (CGContextRef image = getCurrentImageContext(document)) return CGBitmapContextGetBitsPerComponent(image);
  const SInt64 bits = document->bildPtr()->BitsProPixel;
  // The record stores bits per pixel: 32 is taken as four components of 8, anything deeper as
  // components of 16. Palette depths and 16-bit grey have a single component, so the depth is
  // already the answer.
  if (bits == 32) return 8;
  if (bits > 32) return 16;
  return bits > 0 ? std::size_t(bits) : 0;
}

std::size_t getCurrentImageBitsPerPixel(ODDocumentData* document) {
  CGContextRef image = getCurrentImageContext(document);
  return image ? CGBitmapContextGetBitsPerPixel(image) : 0;
}

std::size_t getCurrentImageByteCount(ODDocumentData* document) {
  CGContextRef image = getCurrentImageContext(document);
  // Counts whole rows with their padding, so the result can exceed width times height times pixel
  // size.
  return image ? CGBitmapContextGetBytesPerRow(image) * CGBitmapContextGetHeight(image) : 0;
}

UInt64 getRecordImageByteCount(ODDocumentData* document) {
  if (!document) return 0;
  const T_BildRecS* r = document->bildPtr();
  // The factors are cast to unsigned below, where a negative size from the record would become
  // enormous.
  if (r->Hoehe <= 0 || r->Breite <= 0 || r->BitsProPixel <= 0) return 0;
  // The product is taken in 64 bits: 40000 by 30000 pixels at 32 bits are 4,800,000,000 bytes,
  // more than a 32-bit number can hold.
  return UInt64(r->Hoehe) * UInt64(r->Breite) * UInt64(r->BitsProPixel / 8);
}

UInt64 getLayersMemoryUsage(ODDocumentData* document, UInt64* uncompressed) {
  UInt64 used = 0, plain = 0;
  // Reads the list directly and so does not create a background layer merely to measure it.
  if (document && document->layers()) {
    for (const auto& layer : *document->layers()) {
      CGContextRef image = layer ? layer->imageContext() : nullptr;
      if (!image) continue;
      CGContextRef alpha = layer->imageAlphaContext();
      const bool gray = ODQIsBitmapContextGray(image);
      used += ODQGetBitmapContextDataSize(image);
      if (alpha && gray) used += ODQGetBitmapContextDataSize(alpha);
      // The uncompressed figure counts colour components, not the unused byte of an xRGB pixel. An
      // 8-bit RGB layer of 100 by 100 comes to 3 x 10,000 = 30,000 bytes, and with an alpha
      // context to 4 x 10,000 = 40,000.
      const UInt64 components =
          CGColorSpaceGetNumberOfComponents(CGBitmapContextGetColorSpace(image)) + (alpha && !gray ? 1 : 0);
      // Rounds up to whole bytes: 5 bits take 1 byte, 16 bits take 2.
      const UInt64 bytesPerComponent = (CGBitmapContextGetBitsPerComponent(image) + 7) / 8;
      plain += components * bytesPerComponent * CGBitmapContextGetWidth(image) * CGBitmapContextGetHeight(image);
    }
  }
  if (uncompressed) *uncompressed = plain;
  return used;
}

bool isDocumentGray(ODDocumentData* document) {
  if (!document) return false;
  if (CGContextRef image = getCurrentImageContext(document)) return ODQIsBitmapContextGray(image);
  const SInt64 bits = document->bildPtr()->BitsProPixel;
  // The palette holds at most 256 colours, so deeper records are tested against the 8-bit ramp. A
  // depth of 0 or less gives false.
  return isStandardGrayPalette(document->bildPtr()->Palette, std::min<SInt64>(bits, 8));
}

CGColorSpaceRef createDocumentColorSpace(ODDocumentData* document, bool useProfile) {
  if (!document) return nullptr;
  const T_BildRecS* r = document->bildPtr();
  // The profile is used only above 16 bits per pixel. Palette and 16-bit documents get a generic
  // space below even when a profile is set.
  if (useProfile && r->ProfileValid && r->BitsProPixel > 16) {
    // The buffer is the file's own length, checked against the limit before anything is
    // allocated: a profile of a few kilobytes costs a few kilobytes on every repaint.
    UserFileInput in(document->profileURL(), std::ios::binary | std::ios::ate);
    // A profile that cannot be read gives null and does not fall back to a generic space.
    // convertImageToDocumentColorSpace then leaves its image as it is.
    if (!in) return nullptr;
    // The stream was opened at its end, so the position is the file's length. A failed tellg gives
    // -1, which the next test turns away together with an empty file.
    const std::streamoff length = in.tellg();
    if (length <= 0 || length > kMaxProfileBytes) return nullptr;
    in.seekg(0);
    std::vector<std::uint8_t> data(static_cast<std::size_t>(length));
    in.read(reinterpret_cast<char*>(data.data()), length);
    // A file that shrank since its length was taken gives what it still holds.
    data.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return data.empty() ? nullptr : CGColorSpaceCreateWithICCData(data.data(), data.size());
  }
  return CGColorSpaceCreateWithName(isDocumentGray(document) ? kCGColorSpaceGenericGray : kCGColorSpaceGenericRGB);
}

void convertImageToDocumentColorSpace(ODDocumentData* document, CGImageRef* image, bool useProfile) {
  if (!image || !*image) return;
  SpacePtr space(createDocumentColorSpace(document, useProfile));
  if (!space) return;
  // Gives the same pixel values a new colour space; no colours are recalculated. It yields null
  // when the space does not suit the image, for example a grey image with an RGB profile, and the
  // image is then kept.
  CGImageRef copy = CGImageCreateCopyWithColorSpace(*image, space.get());
  if (!copy) return;
  // The caller's reference to the old image is used up here, and the caller owns the copy instead.
  // Any other pointer to the old image needs a reference of its own.
  CGImageRelease(*image);
  *image = copy;
}

// ---- Selection queries ------------------------------------------------------------------

bool hasSelectionRegion(ODDocumentData* document) { return document && document->selectionRegion(); }

bool isSelectionRectangular(ODDocumentData* document) {
  return hasSelectionRegion(document) && document->selectionRegion()->isRectangle();
}

CGRect getSelectionBounds(ODDocumentData* document) {
  // Without a region the bounds are the zero rectangle, and getSelectionSize accordingly gives 0
  // by 0. Callers that must tell no selection from an empty one should ask hasSelectionRegion.
  return hasSelectionRegion(document) ? document->selectionRegion()->bounds() : CGRectZero;
}

CGSize getSelectionSize(ODDocumentData* document) { return getSelectionBounds(document).size; }

// ---- Reader hand-over -------------------------------------------------------------------

bool ensureUniqueTransparentColor(RGBColor* palette, SInt32* index, SInt64 depth) {
  if (!palette || !index || depth < 1) return false;
  // A palette has at most 256 entries: depth 4 gives 16, and depth 24 still gives 256.
  const SInt32 entries = SInt32(1) << std::min<SInt64>(depth, 8);
  // The index comes from the file: outside the palette there is nothing to make unique.
  if (*index < 0 || *index >= entries) return false;
  // One generator per thread, seeded once, so concurrent readers do not share its state.
  thread_local std::minstd_rand random{std::random_device{}()};
  // Leaving out 0 and 255 means that a replacement can be neither pure black nor pure white.
  std::uniform_int_distribution<unsigned> component(1, 254);
  bool changed = false;
  // Draws a new colour until no other entry equals it. At most 255 others compete with 254 x 254 x
  // 254 candidates, so one round nearly always does. Only the transparent entry changes; the entry
  // that shared its colour keeps it.
  for (;;) {
    const RGBColor mine = palette[*index];
    bool shared = false;
    for (SInt32 i = 0; i < entries && !shared; ++i) shared = i != *index && palette[i] == mine;
    if (!shared) return changed;
    // Multiplying by 257 repeats the byte in both halves: 0x12 becomes 0x1212. The high byte that
    // later code takes from the palette is then exactly the number drawn.
    palette[*index] = RGBColor{UInt16(component(random) * 257), UInt16(component(random) * 257),
                               UInt16(component(random) * 257)};
    changed = true;
  }
}

namespace {

/// How a world's bytes read as an image (the table of drawODGWorldWithOptions).
struct WorldImageFormat {
  // The defaults describe a 32-bit pixel of four 8-bit components; describeODGWorldImage changes
  // only what differs.
  std::size_t bitsPerComponent = 8;
  std::size_t bitsPerPixel = 32;
  CGBitmapInfo info = kCGImageAlphaNone;
  SpacePtr space;
};

bool describeODGWorldImage(const ODGWorld* world, const RGBColor* palette, bool withAlpha, bool gray16,
                           WorldImageFormat* f) {
  const SInt64 depth = world->bitsPerPixel;
  if (depth == 1 || depth == 2 || depth == 4 || depth == 8) {
    // Indices mean nothing without colours. The palette must hold an entry for each index of the
    // depth, so 256 at 8 bits.
    if (!palette) return false;
    f->bitsPerComponent = f->bitsPerPixel = std::size_t(depth);
    // Described as plain grey, such a world can match a grey layer in planInPlaceConversion and
    // hand its buffer over. An indexed space would fail the colour model test there.
    if (depth == 8 && isIdentityRamp(palette))
      f->space = SpacePtr(CGColorSpaceCreateWithName(kCGColorSpaceGenericGray));
    else
      f->space = SpacePtr(createIndexedSpace(palette, std::size_t(1) << depth));
  } else if (depth == 16 && gray16) {
    f->bitsPerComponent = f->bitsPerPixel = 16;  // most significant byte first
    f->space = SpacePtr(CGColorSpaceCreateWithName(kCGColorSpaceGenericGray));
  } else if (depth == 16) {
    // One unused bit and three components of 5 bits make up the 16.
    f->bitsPerComponent = 5;
    f->bitsPerPixel = 16;
    f->info = kCGImageAlphaNoneSkipFirst;
    f->space = SpacePtr(CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB));
  } else if (depth == 64) {
    f->bitsPerComponent = 16;
    f->bitsPerPixel = 64;
    // 64-bit pixels have their fourth component last and little-endian samples. With alpha they
    // are read as premultiplied, unlike the 32-bit worlds below.
    f->info = kCGBitmapByteOrder16Little | (withAlpha ? kCGImageAlphaPremultipliedLast : kCGImageAlphaNoneSkipLast);
    f->space = SpacePtr(CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB));
  } else {
    // The first byte counts as alpha only at exactly 32 bits and only on request; otherwise it is
    // skipped and the pixels are opaque.
    f->info = depth == 32 && withAlpha ? kCGImageAlphaFirst : kCGImageAlphaNoneSkipFirst;
    f->space = SpacePtr(CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB));
  }
  return f->space.get() != nullptr;
}

/// An image over the world's own bytes, valid while the world keeps them; null when the
/// rows cannot hold the pixels the format says.
CGImageRef createImageOverODGWorld(const ODGWorld* world, const WorldImageFormat& f) {
  const std::size_t rowBytes = std::size_t(world->rowBytes), h = std::size_t(world->height);
  // The provider copies nothing and has no release function, so the world stays the owner. It must
  // keep its pixels until the image has been drawn and released.
  CGPtr<CGDataProvider> provider(CGDataProviderCreateWithData(nullptr, world->pixels, rowBytes * h, nullptr));
  return CGImageCreate(std::size_t(world->width), h, f.bitsPerComponent, f.bitsPerPixel, rowBytes, f.space.get(),
                       f.info, provider.get(), nullptr, false, kCGRenderingIntentDefault);
}

/// What turns a world's buffer into a context's in place: the rows closed up to the
/// context's row bytes, 16-bit samples swapped to the context's byte order, and the
/// unused component set to all ones as drawing sets it.
struct InPlaceConversion {
  std::size_t rowBytes = 0;  // the context's
  std::size_t pixelBytes = 0;
  bool swap16 = false;
  int unusedComponent = -1;  // -1: none
  std::size_t componentBytes = 0;
};

/// Whether the world's image stores its pixels as a context of the kind does, but for
/// what an InPlaceConversion sets right; then *conversion says how.
bool planInPlaceConversion(const ODGWorld* world, const WorldImageFormat& f, const ODQBitmapKind& kind, int model,
                           InPlaceConversion* conversion) {
  const CGColorSpaceModel spaceModel = CGColorSpaceGetModel(f.space.get());
  // Only grey and RGB can be taken over. Indexed and CMYK spaces match neither line and go the
  // drawing way.
  const bool sameModel = (model == kODQModelGray && spaceModel == kCGColorSpaceModelMonochrome) ||
                         (model == kODQModelRGB && spaceModel == kCGColorSpaceModelRGB);
  if (!sameModel || f.bitsPerComponent != kind.bitsPerComponent || f.bitsPerPixel != kind.bitsPerPixel ||
      (f.bitsPerComponent != 8 && f.bitsPerComponent != 16))
    return false;
  const CGBitmapInfo alpha = f.info & kCGBitmapAlphaInfoMask;
  // The alpha component must have the same place and meaning on both sides, as the conversion does
  // not move components within a pixel.
  if (alpha != (kind.info & kCGBitmapAlphaInfoMask)) return false;
  const CGBitmapInfo order = f.info & kCGBitmapByteOrderMask, kindOrder = kind.info & kCGBitmapByteOrderMask;
  const auto little = [](CGBitmapInfo o) { return o == kCGBitmapByteOrder16Little; };
  // A difference in byte order can be mended only for 16-bit samples and only when exactly one
  // side is little-endian. A grey world with the high byte first going into a little-endian
  // context is such a case.
  if (order != kindOrder && (f.bitsPerComponent != 16 || little(order) == little(kindOrder))) return false;
  InPlaceConversion c;
  c.pixelBytes = kind.bitsPerPixel / 8;
  c.rowBytes = std::size_t(world->width) * c.pixelBytes;
  // Rows can be closed up but not spread out. Three 4-byte pixels need 12 bytes, so a world with
  // 16 bytes per row will do and one with 8 will not.
  if (SInt64(c.rowBytes) > world->rowBytes) return false;
  c.swap16 = f.bitsPerComponent == 16 && order != kindOrder;
  c.componentBytes = kind.bitsPerComponent / 8;
  // The index of the component to fill with ones: 0 when it is skipped first, and 64 / 16 - 1 = 3
  // for 64-bit pixels that skip the last. Formats with real alpha are refused, since the layer's
  // image is opaque.
  if (alpha == kCGImageAlphaNoneSkipFirst)
    c.unusedComponent = 0;
  else if (alpha == kCGImageAlphaNoneSkipLast)
    c.unusedComponent = int(kind.bitsPerPixel / kind.bitsPerComponent) - 1;
  else if (alpha != kCGImageAlphaNone)
    return false;
  // convertRowsInPlace fills the unused component through 32-bit and 64-bit words, so other pixel
  // sizes cannot be handled.
  if (c.unusedComponent >= 0 && c.pixelBytes != 4 && c.pixelBytes != 8) return false;
  *conversion = c;
  return true;
}

template <typename Pixel>
void orIntoPixels(UInt8* row, std::size_t count, Pixel bits) {
  for (std::size_t i = 0; i < count; ++i, row += sizeof(Pixel)) {
    Pixel p;
    // Copying through a local works at any address, even where a row does not start on a multiple
    // of the pixel size.
    std::memcpy(&p, row, sizeof p);
    // The mask has ones only in the unused component, so the colours pass unchanged.
    p |= bits;
    std::memcpy(row, &p, sizeof p);
  }
}

template <typename Pixel>
Pixel unusedComponentBits(const InPlaceConversion& c) {
  UInt8 bytes[sizeof(Pixel)] = {};
  // The mask is laid out in memory order and only then read as a number, which makes it right on
  // machines of either byte order. For 8-bit xRGB the bytes are FF 00 00 00.
  std::memset(bytes + std::size_t(c.unusedComponent) * c.componentBytes, 0xFF, c.componentBytes);
  Pixel bits;
  std::memcpy(&bits, bytes, sizeof bits);
  return bits;
}

void convertRowsInPlace(UInt8* base, std::size_t worldRowBytes, std::size_t height, const InPlaceConversion& c) {
  const std::size_t width = c.rowBytes / c.pixelBytes;
  // Zero means there is nothing to fill. A pixel has one size, so at most one of the two masks is
  // set.
  const auto bits32 = c.pixelBytes == 4 && c.unusedComponent >= 0 ? unusedComponentBits<std::uint32_t>(c) : std::uint32_t{0};
  const auto bits64 = c.pixelBytes == 8 && c.unusedComponent >= 0 ? unusedComponentBits<std::uint64_t>(c) : std::uint64_t{0};
  const auto convertRow = [&](UInt8* row) {
    if (c.swap16) {
      // Exchanges the bytes of each 16-bit sample. The unused component may be swapped as well,
      // because it is overwritten with ones afterwards.
      for (std::size_t i = 0; i + 1 < c.rowBytes; i += 2) std::swap(row[i], row[i + 1]);
    }
    if (bits32) orIntoPixels(row, width, bits32);
    if (bits64) orIntoPixels(row, width, bits64);
  };
  if (worldRowBytes == c.rowBytes) {
    // Rows that stay where they are convert on their own, in bands over the cores.
    forRowBands(height, c.rowBytes, [&](std::size_t first, std::size_t end) {
      for (std::size_t y = first; y < end; ++y) convertRow(base + y * c.rowBytes);
    });
    return;
  }
  // This has to run from the top down and on one thread. With 16 bytes per world row and 12 in the
  // context, row 1 moves from 16 to 12 and ends at 24, before row 2 begins at 32. In another order
  // a row could overwrite one not yet moved. Source and target may overlap, hence memmove.
  for (std::size_t y = 0; y < height; ++y) {
    UInt8* row = base + y * c.rowBytes;
    // Later rows move toward the start; each lands on bytes already read.
    if (y > 0) std::memmove(row, base + y * worldRowBytes, c.rowBytes);
    convertRow(row);
  }
}

// Matches the release callback's signature, so that a buffer taken from a world is freed by the
// world's own function.
void releaseODGWorldPixels(void*, void* data) { freeODGWorldPixels(data); }

/// One row of indices of Depth bits (packed most significant bits first) looked up in a
/// table of pixels of Bytes bytes, the pixels stored one after another from out.
template <unsigned Depth, std::size_t Bytes>
void lookUpIndexRow(const UInt8* indices, std::size_t width, const UInt8* table, std::size_t, UInt8* out) {
  if constexpr (Depth == 8) {
    for (std::size_t x = 0; x < width; ++x, out += Bytes) std::memcpy(out, table + Bytes * indices[x], Bytes);
  } else {
    // At depth 2 a byte holds 4 indices and the mask is 3.
    constexpr unsigned perByte = 8 / Depth, mask = (1u << Depth) - 1;
    std::size_t x = 0;
    for (; x + perByte <= width; x += perByte) {
      const unsigned packed = *indices++;
      // k = 1 picks the topmost bits. At depth 2 the byte 0xB4 is 10 11 01 00 and gives the
      // indices 2, 3, 1 and 0.
      for (unsigned k = 1; k <= perByte; ++k, out += Bytes)
        std::memcpy(out, table + Bytes * ((packed >> (8 - Depth * k)) & mask), Bytes);
    }
    // What is left is less than a byte of pixels: 5 pixels at depth 2 are one full byte and one
    // pixel of the next. The byte is read only if pixels remain, so a row that ends on a byte
    // boundary is not read past its end.
    const unsigned packed = x < width ? *indices : 0;
    for (unsigned k = 1; x < width; ++x, ++k, out += Bytes)
      std::memcpy(out, table + Bytes * ((packed >> (8 - Depth * k)) & mask), Bytes);
  }
}

/// The same for pixels of any other whole number of bytes.
void lookUpIndexRowOfAnySize(const UInt8* indices, std::size_t width, std::size_t depth, const UInt8* table,
                             std::size_t pixelBytes, UInt8* out) {
  const unsigned mask = (1u << depth) - 1;
  for (std::size_t x = 0; x < width; ++x, out += pixelBytes) {
    // At depth 4, pixel 3 starts at bit 12: byte 1, shifted right by 8 - 4 - 4 = 0, which is the
    // low half.
    const unsigned index = (indices[x * depth / 8] >> (8 - depth - x * depth % 8)) & mask;
    std::memcpy(out, table + pixelBytes * index, pixelBytes);
  }
}

using IndexRowLookUp = void (*)(const UInt8*, std::size_t, const UInt8*, std::size_t, UInt8*);

// The listed sizes get loops whose copy length is known when compiling, so each copy can become a
// plain move. The rest share the general loop; the lambda captures nothing, as Depth is a template
// argument, and so converts to a function pointer.
template <unsigned Depth>
IndexRowLookUp lookUpRowOfDepth(std::size_t pixelBytes) {
  switch (pixelBytes) {
    case 1: return lookUpIndexRow<Depth, 1>;
    case 2: return lookUpIndexRow<Depth, 2>;
    case 3: return lookUpIndexRow<Depth, 3>;
    case 4: return lookUpIndexRow<Depth, 4>;
    case 6: return lookUpIndexRow<Depth, 6>;
    case 8: return lookUpIndexRow<Depth, 8>;
    default:
      return [](const UInt8* indices, std::size_t width, const UInt8* table, std::size_t bytes, UInt8* out) {
        lookUpIndexRowOfAnySize(indices, width, Depth, table, bytes, out);
      };
  }
}

/// The row look-up for indices of depth bits (1, 2, 4 or 8) and pixels of pixelBytes.
IndexRowLookUp lookUpRowFor(std::size_t depth, std::size_t pixelBytes) {
  // Anything but 1, 2 and 4 is treated as 8, so the caller must have checked the depth, as
  // drawIndexedWorldThroughTable does.
  switch (depth) {
    case 1: return lookUpRowOfDepth<1>(pixelBytes);
    case 2: return lookUpRowOfDepth<2>(pixelBytes);
    case 4: return lookUpRowOfDepth<4>(pixelBytes);
    default: return lookUpRowOfDepth<8>(pixelBytes);
  }
}

/// An indexed world (1, 2, 4 or 8 bits) drawn into a context through a table: every index
/// is drawn once, through the same drawing the whole image would go through, and each
/// row is then looked up in that table straight into the context's row. Drawing at the
/// image's own size maps pixels one to one, so the bytes equal those of drawing the whole
/// image, at a fraction of the time. False when the context's pixels are not whole bytes
/// or the table cannot be drawn.
bool drawIndexedWorldThroughTable(const ODGWorld* world, const WorldImageFormat& f, CGContextRef context) {
  // The division rounds down, which is why the remainder is tested separately just below.
  const std::size_t depth = f.bitsPerPixel, pixelBytes = CGBitmapContextGetBitsPerPixel(context) / 8;
  if (f.bitsPerComponent != depth || (depth != 1 && depth != 2 && depth != 4 && depth != 8) ||
      CGBitmapContextGetBitsPerPixel(context) % 8 != 0 || pixelBytes == 0 || pixelBytes > 8)
    return false;
  const std::size_t entries = std::size_t(1) << depth;
  // Every index once, packed most significant bits first as the world packs them.
  std::vector<UInt8> indices((entries * depth + 7) / 8, 0);
  // At depth 4 this gives the 8 bytes 01 23 45 67 89 AB CD EF, one strip of 16 pixels in which
  // pixel i has index i.
  for (std::size_t i = 0; i < entries; ++i)
    indices[i * depth / 8] |= UInt8(i << (8 - depth - i * depth % 8));
  // The strip reads straight from the vector, which is declared earlier and so is destroyed after
  // both the provider and the image.
  CGPtr<CGDataProvider> provider(CGDataProviderCreateWithData(nullptr, indices.data(), indices.size(), nullptr));
  ImagePtr strip(CGImageCreate(entries, 1, depth, depth, indices.size(), f.space.get(), f.info, provider.get(),
                               nullptr, false, kCGRenderingIntentDefault));
  // The table is made like the target context, so its pixels already have the target's byte layout
  // and can be copied without further conversion.
  ContextPtr tableContext(ODQCreateBitmapContextLike(context, entries, 1));
  // The look-up copies pixelBytes from the table for each pixel, so a table with any other pixel
  // size would give wrong colours.
  if (!strip || !tableContext || CGBitmapContextGetBitsPerPixel(tableContext.get()) != pixelBytes * 8) return false;
  CGContextDrawImage(tableContext.get(), CGRectMake(0, 0, CGFloat(entries), 1), strip.get());
  const auto* table = static_cast<const UInt8*>(CGBitmapContextGetData(tableContext.get()));
  auto* base = static_cast<UInt8*>(CGBitmapContextGetData(context));
  if (!table || !base) return false;
  // The context must be at least as wide and high as the world, as rows are written without
  // clipping. One caller creates it at that size and the other compares the sizes first.
  const std::size_t w = std::size_t(world->width), h = std::size_t(world->height);
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context);
  const auto lookUp = lookUpRowFor(depth, pixelBytes);
  for (std::size_t y = 0; y < h; ++y)
    lookUp(world->pixels + y * std::size_t(world->rowBytes), w, table, pixelBytes, base + y * rowBytes);
  return true;
}

/// The world's pixels as a new context of the layer's layout. A world that stores its
/// pixels as that context would, but for row padding, the byte order of 16-bit samples
/// and the unused component, hands its buffer over: it is set right in place and the
/// context owns it from then on (the world is left without pixels). Any other world is
/// drawn row by row into a new context; no fill first, as the drawing covers every
/// pixel with opaque colour. A world the drawing cannot read gives the blank (white)
/// context it always gave.
CGContextRef createLayerContextFromODGWorld(ODDocumentData* document, ODGWorld* world, const RGBColor* palette,
                                            bool gray16) {
  std::size_t w = 0, h = 0, bitsPerPixel = 0;
  int model = kODQModelRGB;
  ODQBitmapKind kind{};
  // Without a usable size or a layout for the document's model there is no context, and the caller
  // leaves the layer's image alone.
  if (!worldSize(world, &w, &h) || !documentContextModel(document, &bitsPerPixel, &model) ||
      !ODQGetBitmapKindForColorModel(bitsPerPixel, model, false, &kind))
    return nullptr;
  WorldImageFormat format;
  const bool readable = describeODGWorldImage(world, palette, false, gray16, &format);
  InPlaceConversion conversion;
  if (readable && planInPlaceConversion(world, format, kind, model, &conversion)) {
    // The context is laid over the world's buffer with a function to free it. If it cannot be
    // created the world still owns its pixels, and the drawing below works from them.
    CGContextRef context = ODQCreateBitmapContextForColorModelWithData(world->pixels, w, h, bitsPerPixel, model, false,
                                                                       releaseODGWorldPixels, nullptr);
    if (context) {
      // Taking the pixels out of the world leaves the context as their only owner; otherwise
      // disposing of the world later would free them a second time.
      convertRowsInPlace(takeODGWorldPixels(world), std::size_t(world->rowBytes), h, conversion);
      return context;
    }
  }
  ImagePtr image(readable ? createImageOverODGWorld(world, format) : nullptr);
  if (!image) return ODQCreateBitmapContextForColorModel(w, h, bitsPerPixel, model, false);
  CGContextRef context =
      ODQCreateBitmapContextForColorModelWithData(nullptr, w, h, bitsPerPixel, model, false, nullptr, nullptr);
  // Indexed worlds try the table first. When that gives up, the banded drawing covers the same
  // area, so a failed attempt leaves nothing behind.
  if (context && !(format.bitsPerPixel <= 8 && drawIndexedWorldThroughTable(world, format, context)))
    ODQDrawImageInBands(context, image.get(), CGRectMake(0, 0, CGFloat(w), CGFloat(h)));
  return context;
}

}  // namespace

void drawODGWorldWithOptions(const ODGWorld* world, const RGBColor* palette, bool withAlpha, CGContextRef context,
                             bool gray16) {
  std::size_t w = 0, h = 0;
  WorldImageFormat format;
  // With a size, context or palette missing the context stays untouched, and the caller is not
  // told.
  if (!context || !worldSize(world, &w, &h) || !describeODGWorldImage(world, palette, withAlpha, gray16, &format))
    return;
  // An opaque indexed world filling the whole context is looked up through its table: the
  // same bytes as drawing it, without resampling every pixel (a GIF frame of a few bytes
  // may be millions of pixels).
  if (!withAlpha && format.bitsPerPixel <= 8 && CGBitmapContextGetWidth(context) == w &&
      CGBitmapContextGetHeight(context) == h && drawIndexedWorldThroughTable(world, format, context))
    return;
  ImagePtr image(createImageOverODGWorld(world, format));
  // Draws at the world's own size; a context of another size does not make the image scale to fit.
  if (image) ODQDrawImageInBands(context, image.get(), CGRectMake(0, 0, CGFloat(w), CGFloat(h)));
}

// The usual settings: no alpha, and 16-bit worlds read as grey instead of 5 bits per colour.
void drawODGWorldIntoContext(const ODGWorld* world, const RGBColor* palette, CGContextRef context) {
  drawODGWorldWithOptions(world, palette, false, context, true);
}

int commitODGWorldToCurrentLayerWithMode(ODDocumentData* document, bool hasAlpha, bool onlyWhenAlphaMatters,
                                         bool gray16) {
  if (!document) return 0;
  T_BildRecS* r = document->bildPtr();
  // Has to come before the pixels are converted, because the conversion below reads the same
  // palette and must see the changed colour.
  if (r->TransparentAktiv && r->BitsProPixel >= 2 && r->BitsProPixel <= 8) {
    ensureUniqueTransparentColor(r->Palette, &r->TransparentIndex, r->BitsProPixel);
    // The transparent colour is copied after the palette was made unique, so that it belongs to a
    // single index. An index from the file that lies outside the palette leaves the old colour
    // standing.
    if (r->TransparentIndex >= 0 && r->TransparentIndex < kPaletteEntries)
      r->TransparentRGB = r->Palette[r->TransparentIndex];
  }
  ODGWorld* world = r->BildODGWorldPtr;
  std::size_t w = 0, h = 0;
  if (worldSize(world, &w, &h)) {
    // The alpha is read first: handing the pixels over overwrites the bytes it comes from.
    ContextPtr alpha(hasAlpha ? createAlphaFromODGWorld(world, onlyWhenAlphaMatters) : nullptr);
    ContextPtr image(createLayerContextFromODGWorld(document, world, r->Palette, gray16));
    // Image and alpha are set independently: if one could not be made, the layer keeps its old
    // one.
    if (image) setCurrentImageContext(document, image.get());
    if (alpha) setCurrentAlphaContext(document, alpha.get());
  }
  // The world is used up in every case, also when its pixels were handed over or its size was
  // unusable. Callers must not hold on to a pointer to it.
  disposeODGWorld(&r->BildODGWorldPtr);
  return 0;
}

namespace {

/// The layer's xRGB pixels from 24-bit RGB rows, the unused byte 255, in bands over the cores.
void fillLayerFromRGBRows(void* info, void* data, std::size_t rowBytes) {
  const auto* rows = static_cast<const ODGWorld*>(info);
  auto* base = static_cast<UInt8*>(data);
  const std::size_t width = std::size_t(rows->width);
  // The second argument is the number of bytes written per row, four per pixel. Rows do not depend
  // on each other, so the bands can run in any order.
  forRowBands(std::size_t(rows->height), width * 4, [&](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y) {
      const UInt8* p = rows->pixels + y * std::size_t(rows->rowBytes);
      UInt8* q = base + y * rowBytes;
      // The RGB bytes 10 20 30 become 255 10 20 30.
      for (std::size_t x = 0; x < width; ++x, p += 3, q += 4) q[0] = 255, q[1] = p[0], q[2] = p[1], q[3] = p[2];
    }
  });
}

void releaseRGBRows(void* info) {
  auto* rows = static_cast<ODGWorld*>(info);
  // Disposing takes the address of a pointer; the local one serves, as the record's own pointer
  // was cleared when the rows were handed over.
  disposeODGWorld(&rows);
}

}  // namespace

namespace {

/// Whether the document's layer is 8-bit xRGB (the unused byte first, big-endian order).
bool documentLayerIsXRGB(ODDocumentData* document, int* model) {
  std::size_t bitsPerPixel = 0;
  ODQBitmapKind kind{};
  // The fills write the bytes 255, red, green, blue without asking the context, so each part of
  // the layout has to be confirmed. 32 bits alone would not do, as CMYK has them too.
  return documentContextModel(document, &bitsPerPixel, model) && *model == kODQModelRGB && bitsPerPixel == 32 &&
         ODQGetBitmapKindForColorModel(bitsPerPixel, *model, false, &kind) && kind.bitsPerComponent == 8 &&
         kind.bitsPerPixel == 32 && (kind.info & kCGBitmapAlphaInfoMask) == kCGImageAlphaNoneSkipFirst &&
         (kind.info & kCGBitmapByteOrderMask) == kCGBitmapByteOrderDefault;
}

}  // namespace

bool setCurrentImageFromRowFill(ODDocumentData* document, std::size_t width, std::size_t height,
                                CGBitmapContextRowFill fill, void (*release)(void*), void* info) {
  int model = kODQModelRGB;
  // Only an 8-bit xRGB layer can take the fill. False leaves the current image as it was, and the
  // caller has to bring the pixels in another way.
  if (!document || width == 0 || height == 0 || !documentLayerIsXRGB(document, &model)) return false;
  ContextPtr image(ODQCreateBitmapContextForColorModelWithData(nullptr, width, height, 32, model, false, nullptr,
                                                               nullptr));
  // The fill is attached before the layer sees the context, so the layer is not given an image
  // without a source for its pixels.
  if (!image || CGBitmapContextGetBytesPerRow(image.get()) < 4 * width ||
      !CGBitmapContextSetRowFill(image.get(), fill, release, info))
    return false;
  setCurrentImageContext(document, image.get());
  return true;
}

int commitRGBRowsODGWorldToCurrentLayer(ODDocumentData* document) {
  if (!document) return 0;
  T_BildRecS* r = document->bildPtr();
  ODGWorld* rows = r->BildODGWorldPtr;
  std::size_t w = 0, h = 0;
  int model = kODQModelRGB;
  // Rows must hold 3 bytes per pixel, so 100 pixels need at least 300. A world that does not fit
  // is dropped and the layer stays as it is.
  if (!worldSize(rows, &w, &h) || rows->bitsPerPixel != 24 || rows->rowBytes < SInt64(3 * w)) {
    disposeODGWorld(&r->BildODGWorldPtr);
    return 0;
  }
  const bool xrgb = documentLayerIsXRGB(document, &model);
  if (xrgb) {
    ContextPtr image(ODQCreateBitmapContextForColorModelWithData(nullptr, w, h, 32, model, false, nullptr, nullptr));
    // The fill writes 4 bytes per pixel, so the context's rows are measured first. If the fill is
    // refused, the rows still belong to the record and the slower way below uses them.
    if (image && CGBitmapContextGetBytesPerRow(image.get()) >= 4 * w &&
        CGBitmapContextSetDeferredFill(image.get(), fillLayerFromRGBRows, releaseRGBRows, rows)) {
      // From here the context owns the rows and releases them through releaseRGBRows. Clearing the
      // record's pointer keeps a later dispose from freeing them again.
      r->BildODGWorldPtr = nullptr;
      setCurrentImageContext(document, image.get());
      return 0;
    }
  }
  // Any other layer: the rows widened to the 32-bit world they stand for, handed over
  // the usual way.
  ODGWorld* wide = nullptr;
  // Zero means that the world was created.
  if (createODGWorld(&wide, rows->width, rows->height, 32) == 0) {
    for (std::size_t y = 0; y < h; ++y) {
      const UInt8* p = rows->pixels + y * std::size_t(rows->rowBytes);
      UInt8* q = wide->pixels + y * std::size_t(wide->rowBytes);
      for (std::size_t x = 0; x < w; ++x, p += 3, q += 4) q[0] = 0, q[1] = p[0], q[2] = p[1], q[3] = p[2];
    }
    // The wide world takes the place of the rows in the record, since the commit reads its source
    // from there and disposes of it afterwards.
    disposeODGWorld(&r->BildODGWorldPtr);
    r->BildODGWorldPtr = wide;
    // hasAlpha is false because the first bytes were written as 0 merely to fill the place; read
    // as alpha they would make the whole layer transparent.
    return commitODGWorldToCurrentLayer(document, false, true);
  }
  disposeODGWorld(&r->BildODGWorldPtr);
  return 0;
}

const ODGWorld* deferredRGBRowsOfContext(CGContextRef context) {
  // Passing the fill function asks for the rows of this particular fill, so that the cast meets an
  // ODGWorld and not the info of another one. The rows belong to the context, and the caller must
  // not dispose of them.
  return static_cast<const ODGWorld*>(CGBitmapContextGetDeferredFillInfo(context, fillLayerFromRGBRows));
}

int commitODGWorldToCurrentLayer(ODDocumentData* document, bool hasAlpha, bool onlyWhenAlphaMatters) {
  return commitODGWorldToCurrentLayerWithMode(document, hasAlpha, onlyWhenAlphaMatters, true);
}

void splitODGWorldIntoLayerContexts(const ODGWorld* world, CGContextRef* image, CGContextRef* alpha) {
  // Both outputs are cleared before any test, so after an early return the caller finds null and
  // not an old value.
  if (image) *image = nullptr;
  if (alpha) *alpha = nullptr;
  std::size_t w = 0, h = 0;
  if (!image || !alpha || !worldSize(world, &w, &h)) return;
  const std::size_t rowBytes = std::size_t(world->rowBytes);
  if (world->bitsPerPixel == 32) {
    if (rowBytes < w * 4) return;
    ContextPtr rgb(ODQCreateXRGBBitmapContext(w, h));
    ContextPtr gray(ODQCreateGrayBitmapContext(w, h, 8));
    // The two contexts are handed over together or not at all; if one is missing, its holder
    // releases the other.
    if (!rgb || !gray) return;
    for (std::size_t y = 0; y < h; ++y) {
      const UInt8* s = world->pixels + y * rowBytes;
      UInt8* c = contextRow(rgb.get(), y);
      UInt8* g = contextRow(gray.get(), y);
      for (std::size_t x = 0; x < w; ++x) {
        c[4 * x + 1] = s[4 * x + 1];
        c[4 * x + 2] = s[4 * x + 2];
        c[4 * x + 3] = s[4 * x + 3];
        g[x] = s[4 * x];
      }
    }
    *image = rgb.take();
    *alpha = gray.take();
  } else if (world->bitsPerPixel == 64) {
    ContextPtr rgb(ODQCreateRGB16BitmapContext(w, h, false));
    ContextPtr gray(ODQCreateGrayBitmapContext(w, h, 16));
    if (!rgb || !gray) return;
    *image = rgb.take();
    *alpha = gray.take();
  }
}

void renderIndexedODGWorldToARGB(const ODGWorld* world, const RGBColor* palette, CGContextRef context,
                                 SInt32 transparentIndex) {
  std::size_t w = 0, h = 0;
  if (!palette || !context || !worldSize(world, &w, &h) || CGBitmapContextGetBitsPerPixel(context) != 32 ||
      CGBitmapContextGetBitsPerComponent(context) != 8)
    return;
  UInt8 red[256], green[256], blue[256];
  // Reads 256 entries, so the palette must be that long. The high bytes are taken out once here
  // and not again for each pixel.
  for (int i = 0; i < 256; ++i) {
    red[i] = UInt8(palette[i].red >> 8);
    green[i] = UInt8(palette[i].green >> 8);
    blue[i] = UInt8(palette[i].blue >> 8);
  }
  const bool indexed = world->bitsPerPixel == 8;
  const std::size_t rowBytes = std::size_t(world->rowBytes);
  if (indexed && rowBytes < w) return;
  // A context smaller than the world gets the part that fits; in a larger one the pixels beyond
  // the world stay as they were.
  const std::size_t cw = std::min(w, CGBitmapContextGetWidth(context));
  const std::size_t ch = std::min(h, CGBitmapContextGetHeight(context));
  for (std::size_t y = 0; y < ch; ++y) {
    const UInt8* s = world->pixels + y * rowBytes;
    UInt8* d = contextRow(context, y);
    for (std::size_t x = 0; x < cw; ++x) {
      const unsigned index = indexed ? s[x] : 0;
      UInt8* p = d + 4 * x;
      // Indices run from 0 to 255, so a transparentIndex of -1 matches none and the whole frame is
      // opaque.
      if (SInt32(index) == transparentIndex) {
        // The context holds premultiplied colours: a transparent pixel has none, or it
        // would brighten whatever it is drawn over.
        p[0] = p[1] = p[2] = p[3] = 0;
      } else {
        p[0] = 255;
        p[1] = red[index];
        p[2] = green[index];
        p[3] = blue[index];
      }
    }
  }
}

void setFilmFrameFromODGWorld(ODDocumentData* document, SInt64 index, const ODGWorld* world) {
  T_FrameRecS* frame = frameAt(document, index);
  std::size_t w = 0, h = 0;
  if (!frame || !worldSize(world, &w, &h)) return;
  // A frame may bring its own colours; without a complete palette of its own it shares the
  // record's.
  const RGBColor* palette = framePalette(*frame, document->bildPtr());
  ContextPtr context;
  // Transparent frames need an alpha channel, so they get an ARGB context whatever the document's
  // model is. The others are made like the document and drawn opaque.
  if (frame->FrameTransparentAktiv) {
    context = ContextPtr(ODQCreateARGBBitmapContext(w, h));
    if (context) renderIndexedODGWorldToARGB(world, palette, context.get(), frame->FrameTransparentIndex);
  } else {
    context = ContextPtr(createContextLikeDocument(document, w, h, false));
    if (context) drawODGWorldWithOptions(world, palette, false, context.get(), true);
  }
  // If no context could be created the frame keeps its old one. The frame takes its own reference,
  // and the local holder then gives up the one from creation.
  if (context) setFilmFrameContext(document, index, context.get());
}

void setDocumentProfileURL(ODDocumentData* document, const std::string& url) {
  if (!document) return;
  document->setProfileURL(url);
  // The flag says only that a path has been set; the file is opened later, in
  // createDocumentColorSpace. An empty path sends that function back to the generic spaces.
  document->bildPtr()->ProfileValid = url.empty() ? 0 : 1;
}

void setDocumentCMYKProfileURL(ODDocumentData* document, const std::string& url) {
  if (!document) return;
  // Path and flag change together, as for the document profile, so that a set flag does not go
  // with an empty path.
  document->setCmykProfileURL(url);
  document->bildPtr()->CMYKProfileValid = url.empty() ? 0 : 1;
}

}  // namespace od
