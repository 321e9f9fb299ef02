/*
 * Turns the selection, or the whole layer when nothing is selected, into clipboard data, and puts
 * pasted data back into a document. For TIFF and PNG a scratch document takes over the image
 * record and holds the selected pixels; a format writer saves it to a temporary file, which is
 * then read into memory. Pasting decodes the data first and touches the document only once that
 * has succeeded. The pastes into alpha and green pass through a floating selection that is thrown
 * away at the end, so the order of their steps decides what undo gives back.
 */
#include "Backend/Shared/EditingOperations/ClipboardData.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Backend/Formats/Raster/PNGWriter.h"
#include "Backend/Formats/Save/PICTCreation.h"
#include "Backend/Formats/TIFFFiles/TIFFWriter.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Editing/SelectionCommands.h"
#include "Backend/Shared/Editing/CalculatorKernels.h"
#include "Backend/Shared/ImageOps/FlattenedImage.h"
#include "Backend/Shared/ImageRecord/ODKeptFileChunks.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/Files/TemporaryFiles.h"
#include "Backend/Utils/GlobalLock.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/AVFoundation/MovieAccess.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/ImageIO/CGImageSource.h"
#include "Platform/ImageIO/ImageIO.h"
#include "Platform/ImageIO/ImageIOReading.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {
namespace {

using ContextPtr = CGPtr<CGContext>;
using PathPtr = CGPtr<CGPath>;

// A null context gives null defaults, and the callers then do without stored settings.
ODUserDefaultsStore* defaultsOf(ODBContextManager* context) { return context ? context->stdUserDefaults() : nullptr; }

/// The file's own profile when the open's colour matching took it over (the document then
/// counts as without a profile, and a save in the file's format writes it back), while the
/// document has taken no other since; empty otherwise.
std::string profileMatchedAtOpen(ODDocumentData* document) {
  if (!document || document->bildPtr()->ProfileValid) return {};
  // The comparison of paths is what notices a later change: once the document has been given
  // another profile, its path no longer equals the kept one and the kept profile is ignored.
  const std::shared_ptr<const ODKeptFileChunks> kept = document->keptFileChunks();
  if (!kept || !kept->profileMatchedAtOpen || kept->profileURL.empty() || kept->profileURL != document->profileURL())
    return {};
  return kept->profileURL;
}

/// Sets "ODSaveTIFFCompression" to the choice (1 none, 3 LZW) for its life and then puts
/// back exactly what was stored before, a missing key included.
class TIFFCompressionScope {
 public:
  TIFFCompressionScope(ODUserDefaultsStore* defaults, SInt64 choice) : defaults_(defaults) {
    if (!defaults_) return;
    // The old value has to be read before the choice is written, or the destructor would put the
    // choice back instead.
    saved_ = defaults_->objectForKey(kSaveTIFFCompressionKey);
    defaults_->setInteger(choice, kSaveTIFFCompressionKey);
  }
  ~TIFFCompressionScope() {
    if (defaults_) defaults_->setObject(saved_, kSaveTIFFCompressionKey);
  }
  // A copy would restore the setting a second time, possibly over a value written in between.
  TIFFCompressionScope(const TIFFCompressionScope&) = delete;
  TIFFCompressionScope& operator=(const TIFFCompressionScope&) = delete;

 private:
  ODUserDefaultsStore* defaults_;
  PropertyValue saved_;
};

// Nothing is returned when the file cannot be opened or read. An empty file is no failure: it
// gives an engaged result with zero bytes.
std::optional<PasteboardBytes> readWholeFile(const std::string& path) {
  UserFileInput in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // The extra parentheses around the first argument keep this from being parsed as the declaration
  // of a function.
  PasteboardBytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

/// The selection's pixels and inverted alpha (retained for the caller): the floating
/// or selected pixels, else the whole current layer.
void takeSelectionContexts(ODBContextManager* context, ODDocumentData* document, CGContextRef* image,
                           CGContextRef* alpha) {
  *image = *alpha = nullptr;
  if (hasSelectionRegion(document) || hasSelectionContext(document)) {
    copySelectionContexts(context, document, image, alpha);
    return;
  }
  // The layer's contexts are only borrowed from the document, so each is retained. The caller can
  // then release what it gets without knowing which branch supplied it. Either pointer may stay
  // null.
  if (CGContextRef layer = getCurrentImageContext(document)) *image = CGContextRetain(layer);
  if (CGContextRef layerAlpha = getCurrentAlphaContext(document)) *alpha = CGContextRetain(layerAlpha);
}

/// The outline the soft edge follows: the selection's, else the whole image.
std::shared_ptr<ODSelectionRegion> selectionOrWholeImage(ODDocumentData* document) {
  if (auto region = copySelectionRegion(document)) return region;
  auto whole = ODSelectionRegion::initEmptyWithSize(getImageSizeAsDoubles(document));
  if (whole) whole->addRect(getImageRect(document));
  return whole;
}

/// A working copy of the document whose only layer holds the selection's contexts:
/// the document that the selection writers save.
class SelectionDocument {
 public:
  SelectionDocument(ODBContextManager* context, ODDocumentData* document, bool soften) {
    CGContextRef image = nullptr, alpha = nullptr;
    takeSelectionContexts(context, document, &image, &alpha);
    // Both references go into holders at once, so the early return below releases them. Without an
    // image scratch_ stays null, and callers detect that through get().
    image_ = ContextPtr(image);
    ContextPtr alphaHeld(alpha);
    if (!image_) return;
    const std::size_t w = CGBitmapContextGetWidth(image), h = CGBitmapContextGetHeight(image);
    scratch_ = ODDocumentData::create(context);
    copyImageRecord(scratch_.get(), document);
    scratch_->setFileURL(document->fileURL());
    // The record was copied with the source's floating selection in it. That is cleared before the
    // selected pixels become the layer, so the writers find one plain picture.
    setSelectionContext(scratch_.get(), nullptr);
    setSelectionMaskContext(scratch_.get(), nullptr);
    setCurrentImageContext(scratch_.get(), image);
    // The soft edge is made only when the selection brings no alpha of its own; an existing alpha
    // is never overwritten by it.
    if (soften && !alpha) {
      ODUserDefaultsStore* defaults = defaultsOf(context);
      auto outline = selectionOrWholeImage(document);
      if (outline)
        alphaHeld = ContextPtr(createSoftSelectionEdge(*outline, w, h, getImageBitsPerComponent(document),
                                                       defaults ? defaults->integerForKey(kClipboardSoftenAmountKey)
                                                                : 0));
    }
    // Set even when it is null, so that the layer alpha copied with the record, which has the size
    // of the source layer, does not stay with the selected pixels.
    setCurrentAlphaContext(scratch_.get(), alphaHeld.get());
    T_BildRecS* r = scratch_->bildPtr();
    // The mode and the CMYK context change together. The context came with the copied record and
    // does not hold the selection's pixels, so a mode 5 copy drops it and goes on as mode 4.
    if (r->FarbModus == 5) {
      r->FarbModus = 4;
      setCMYKContext(scratch_.get(), nullptr);
    }
    // The copied record still has the source's size. For a selection of 200 x 100 in a picture of
    // 4000 x 3000 it must say 200 x 100, the size of the context now in the layer.
    setImageDimensions(scratch_.get(), SInt64(w), SInt64(h));
  }
  ~SelectionDocument() {
    // The destructor body runs before the members are destroyed, so the copied record is detached
    // while the scratch document still exists.
    if (scratch_) detachImageRecordCopy(scratch_.get());
  }
  // Two owners of one scratch document would detach its record twice.
  SelectionDocument(const SelectionDocument&) = delete;
  SelectionDocument& operator=(const SelectionDocument&) = delete;

  ODDocumentData* get() const { return scratch_.get(); }
  CGContextRef image() const { return image_.get(); }
  SInt64 width() const { return image_ ? SInt64(CGBitmapContextGetWidth(image_.get())) : 0; }
  SInt64 height() const { return image_ ? SInt64(CGBitmapContextGetHeight(image_.get())) : 0; }

 private:
  ContextPtr image_;
  std::shared_ptr<ODDocumentData> scratch_;
};

bool writeSelectionDocumentAsTIFF(ODBContextManager* context, const SelectionDocument& selection,
                                  const FSRef* folder, const std::string& name, bool lzw = false) {
  if (!selection.get()) return false;
  // The writer receives the same defaults in which the choice is set here. The scope lasts until
  // the return expression has been evaluated, so the user's setting comes back after the file is
  // written, on failure too.
  TIFFCompressionScope compression(defaultsOf(context), lzw ? 3 : 1);
  const T_BildRecS* r = selection.get()->bildPtr();
  return writeSingleTIFFFile(context, selection.get(), selection.image(), selection.width(), selection.height(), name,
                             r->Xdpi, r->Ydpi, folder, defaultsOf(context), 0, nullptr, nullptr, nullptr);
}

// Four doubles in the machine's byte order, 32 bytes in all: x and y, here zero, then width and
// height.
PasteboardBytes rectBytes(double width, double height) {
  const double v[4] = {0, 0, width, height};
  PasteboardBytes bytes(sizeof v);
  std::memcpy(bytes.data(), v, sizeof v);
  return bytes;
}

/// An RGB context at the document's depth holding the pasted image, split into its
/// colours and (when the image has varying alpha) inverted alpha.
struct PastedContexts {
  ContextPtr colour;
  ContextPtr alpha;
  bool imageHasAlpha = false;
};

PastedContexts decodePastedImage(ODDocumentData* document, const PasteboardBytes& data,
                                 const ODSelectionRegion* region) {
  PastedContexts out;
  CGPtr<CGImage> image(createImageFromPastedData(data));
  if (!image) return out;
  // The region decides the size and the image fills in a side that is missing or zero. A picture
  // of 400 x 300 pasted over a region of 200 x 100 is therefore scaled to 200 x 100, whatever its
  // proportions.
  CGSize size = region ? region->bounds().size : CGSize{0, 0};
  if (size.width <= 0) size.width = double(CGImageGetWidth(image.get()));
  if (size.height <= 0) size.height = double(CGImageGetHeight(image.get()));
  out.imageHasAlpha = ODQHasImageAlpha(image.get());
  // The drawing context is always RGB, with 32 or 64 bits per pixel. An 8-bit grey document gets
  // 32, and only documents above 32 bits per pixel get 64.
  const std::size_t bpp = document->bildPtr()->BitsProPixel > 32 ? 64 : 32;
  ContextPtr drawn(ODQCreateBitmapContextForColorModel(std::size_t(size.width), std::size_t(size.height), bpp,
                                                       kODQModelRGB, out.imageHasAlpha));
  if (!drawn) return out;
  ODQDrawImageInBands(drawn.get(), image.get(), ODQGetBitmapContextBounds(drawn.get()));
  CGContextRef colour = nullptr, alpha = nullptr;
  // When the split fails colour stays null, as it does after the earlier returns. The callers test
  // colour alone to see whether the decoding worked.
  if (ODQSplitAlphaContext(drawn.get(), &colour, &alpha, out.imageHasAlpha, true)) {
    out.colour = ContextPtr(colour);
    out.alpha = ContextPtr(alpha);
  }
  return out;
}

/// The pasted contexts become the floating selection, over the given region or, without
/// one, over a rectangle of their size centred in the image.
void floatPastedContexts(ODBContextManager* context, ODDocumentData* document, const PastedContexts& pasted,
                         const ODSelectionRegion* region) {
  // Needs a colour context, which the callers have checked. The old region is removed before the
  // new one is added, so that the two cannot join into one selection.
  setSelectionContext(document, pasted.colour.get());
  setSelectionMaskContext(document, pasted.alpha.get());
  document->setSelectionRegion(nullptr);
  if (region && !region->isEmpty()) {
    addRegionToSelection(context, document, *region);
    return;
  }
  const SInt64 w = SInt64(CGBitmapContextGetWidth(pasted.colour.get()));
  const SInt64 h = SInt64(CGBitmapContextGetHeight(pasted.colour.get()));
  const T_BildRecS* r = document->bildPtr();
  // Half of what is left over goes on each side: 400 pixels in a width of 1000 start at 300. A
  // picture wider than the image starts outside it, 1200 in 1000 at -100.
  addRectToSelection(context, document, CGRectMake(double((r->Breite - w) / 2), double((r->Hoehe - h) / 2),
                                                   double(w), double(h)));
}

}  // namespace

// ---- Copy -------------------------------------------------------------------------------------

CGContextRef createSoftSelectionEdge(const ODSelectionRegion& outline, std::size_t width, std::size_t height,
                                     std::size_t bitsPerComponent, SInt64 amount) {
  const SInt64 w = SInt64(width), h = SInt64(height);
  // The ring count is at least 2, but never more than half the shorter side less 1, so the
  // innermost ring keeps a positive size. An amount of 50 on 100 x 40 pixels gives min(50, 19) =
  // 19 rings.
  const SInt64 t = std::min<SInt64>(std::max<SInt64>(amount, 2), std::min(w, h) / 2 - 1);
  // Too small for a single ring: no edge at all. (An edge context left all white would
  // make the whole copy transparent.)
  if (t <= 0) return nullptr;
  CGContextRef edge = ODQCreateGrayBitmapContext(width, height, bitsPerComponent == 16 ? 16 : 8);
  if (!edge) return nullptr;
  // The alpha is inverted, so white stands for transparent. Whatever the rings leave uncovered,
  // such as the corners around an oval, stays out of the copy.
  CGContextSetGrayFillColor(edge, 1, 1);
  CGContextFillRect(edge, ODQGetBitmapContextBounds(edge));
  PathPtr traced(outline.newTracedPath());
  if (!traced) return edge;
  const CGRect b = outline.bounds();
  for (SInt64 i = 0; i < t; ++i) {
    // Ring i: the outline at the origin, scaled to leave i pixels on every side.
    CGAffineTransform m = CGAffineTransformMakeTranslation(-b.origin.x, -b.origin.y);
    // The scaling has to come after the move to the origin, or it would shift the outline as well.
    // With width 100 and i = 10 the factor is 0.8, so 0...100 becomes 0...80 and the last
    // translation makes it 10...90.
    m = CGAffineTransformConcat(m, CGAffineTransformMakeScale(double(w - 2 * i) / double(w),
                                                              double(h - 2 * i) / double(h)));
    m = CGAffineTransformConcat(m, CGAffineTransformMakeTranslation(double(i), double(i)));
    PathPtr ring(CGPathCreateMutable());
    CGPathAddPath(ring.get(), &m, traced.get());
    // The rings are painted from the outside inwards, each covering the inside of the one before.
    // With t = 4 the values are 1, 0.75, 0.5 and 0.25, so the copy grows more opaque toward the
    // middle.
    CGContextSetGrayFillColor(edge, 1.0 - double(i) / double(t), 1);
    CGContextBeginPath(edge);
    CGContextAddPath(edge, ring.get());
    // The even-odd rule keeps the holes of an outline unpainted.
    CGContextEOFillPath(edge);
  }
  return edge;
}

bool writeSelectionAsTIFF(ODBContextManager* context, ODDocumentData* document, bool soften, const FSRef* folder,
                          const std::string& name) {
  if (!document || !folder) return false;
  SelectionDocument selection(context, document, soften);
  return writeSelectionDocumentAsTIFF(context, selection, folder, name);
}

std::optional<PasteboardBytes> createSelectionTIFFRepresentation(ODBContextManager* context,
                                                                 ODDocumentData* document, bool soften, bool lzw) {
  if (!document) return std::nullopt;
  SelectionDocument selection(context, document, soften);
  // Without pixels to copy it ends here, before a temporary file is made.
  if (!selection.get()) return std::nullopt;
  ODTemporaryFile file("tif");
  if (!file.ready || !writeSelectionDocumentAsTIFF(context, selection, &file.folder, file.name, lzw))
    return std::nullopt;
  // The result is built while the temporary file object is still alive; the caller gets the bytes
  // and has no file to look after.
  return readWholeFile(file.path);
}

std::optional<PasteboardBytes> createSelectionPNGRepresentation(ODBContextManager* context,
                                                                ODDocumentData* document) {
  if (!document) return std::nullopt;
  // The PNG form asks for no soft edge, so a selection without alpha is written without one.
  SelectionDocument selection(context, document, false);
  if (!selection.get()) return std::nullopt;
  ODTemporaryFile file("png");
  if (!file.ready ||
      !writePNGImage(context, selection.get(), selection.image(), getCurrentAlphaContext(selection.get()),
                     selection.width(), selection.height(), &file.folder, file.name, 0, nullptr, nullptr, false,
                     false, 0, false))
    return std::nullopt;
  return readWholeFile(file.path);
}

std::optional<PasteboardBytes> createSelectionPICTRepresentation(ODBContextManager* context,
                                                                 ODDocumentData* document, bool useSelection) {
  Handle h = createPICTHandleFromDocument(context, document, useSelection, true);
  if (!h) return std::nullopt;
  // A handle's block may be moved by the memory manager, so the pointer taken from it holds only
  // while it is locked. The bytes are copied out before the handle is disposed of.
  HLock(h);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(*h);
  PasteboardBytes out(bytes, bytes + GetHandleSize(h));
  DisposeHandle(h);
  return out;
}

std::optional<PasteboardBytes> copyDocumentProfileData(ODDocumentData* document) {
  if (!document) return std::nullopt;
  // A valid profile of the document itself comes first. The kept one can only apply when
  // ProfileValid is off, because profileMatchedAtOpen returns an empty path otherwise.
  if (document->bildPtr()->ProfileValid && !document->profileURL().empty()) return readWholeFile(document->profileURL());
  // The file's own profile, kept aside by the open's colour matching.
  const std::string matched = profileMatchedAtOpen(document);
  if (!matched.empty()) return readWholeFile(matched);
  return std::nullopt;
}

int getSelectionPasteboardData(ODBContextManager* context, ODDocumentData* document,
                               std::optional<PasteboardBytes>* regionData, std::optional<PasteboardBytes>* rectData,
                               std::optional<PasteboardBytes>* iccData, std::optional<PasteboardBytes>* tiffData,
                               std::optional<PasteboardBytes>* pngData, bool soften,
                               std::optional<PasteboardBytes>* positionData) {
  // The result is 1 even without a document. What was produced can be told only from the outputs,
  // and a null output pointer means that the form is not wanted.
  if (!document) return 1;
  // The TIFF and PNG outputs are assigned only on success, so a failure leaves the caller's
  // earlier value. The profile below differs: once asked for and enabled in the preferences, it is
  // overwritten even with nothing.
  if (tiffData)
    if (auto tiff = createSelectionTIFFRepresentation(context, document, soften)) *tiffData = std::move(tiff);
  if (pngData)
    if (auto png = createSelectionPNGRepresentation(context, document)) *pngData = std::move(png);
  ODUserDefaultsStore* defaults = defaultsOf(context);
  if (iccData && defaults && defaults->boolForKey(kPICTAddColorProfileKey)) *iccData = copyDocumentProfileData(document);
  auto region = selectionOrWholeImage(document);
  const CGRect rect = region ? region->bounds() : CGRectZero;
  if (regionData && region) {
    PathPtr path(region->newTracedPath());
    *regionData = archivePath(path.get());
  }
  // Only the size is passed on. A selection of 200 x 100 at (50, 30) is stored as 0, 0, 200, 100,
  // and the position output is cleared.
  if (rectData) *rectData = rectBytes(rect.size.width, rect.size.height);
  if (positionData) *positionData = std::nullopt;
  return 1;
}

std::optional<PasteboardBytes> createMovieFrameTIFFData(ODBContextManager* context, ODDocumentData* document) {
  if (!document) return std::nullopt;
  std::optional<PasteboardBytes> data;
  {
    // The lock covers both finding the movie and reading its current frame. The block ends it
    // before the note below is shown, so the lock is not held meanwhile.
    ODGlobalLockScope lock(ODGlobalLock::movieLock());
    Movie* movie = document->movie() ? document->movie()->movie() : nullptr;
    if (!movie) return std::nullopt;
    CGPtr<CGImage> frame(movie->copyFrameImageAtTime(movie->currentTime()));
    if (frame) {
      PasteboardBytes bytes;
      CGImageDestinationRef destination = CGImageDestinationCreateWithData(&bytes, "public.tiff", 1);
      if (destination) {
        CGImageDestinationAddImage(destination, frame.get(), nullptr);
        const bool written = CGImageDestinationFinalize(destination);
        CGImageDestinationRelease(destination);
        // The destination writes into bytes, so they are moved out only after it has been
        // finalized and released. A failed finalize leaves the result empty.
        if (written) data = std::move(bytes);
      }
    }
  }
  if (document->bildPtr()->TransparentAktiv && context) showNumberedNote(*context, 26, "", 0);
  return data;
}

// ---- Paste ------------------------------------------------------------------------------------

std::shared_ptr<ODSelectionRegion> pastedSelectionOutline(const PasteboardBytes* regionData,
                                                          const PasteboardBytes* rectData, ODDocumentData* document) {
  if (!document) return nullptr;
  auto outline = ODSelectionRegion::initWithPasteboard(regionData, rectData, getImageSizeAsDoubles(document));
  // An empty outline is reported as none, so callers need a single test for null.
  if (!outline || outline->isEmpty()) return nullptr;
  return outline;
}

bool pasteImageDataIntoSelection(ODBContextManager* context, ODDocumentData* document,
                                 const PasteboardDictionary& data, SInt32 kind) {
  if (!document) return false;
  auto decoded = ODDocumentData::create(context);
  // The data goes into a separate document first. If it cannot be read, the target is unchanged
  // and its undo history gains no step.
  if (!readPasteboardDataIntoDocument(context, decoded.get(), data)) return false;
  registerUndoStep(context, document, kUndoActionPaste, kUndoPixels, true);
  return pasteDecodedImageIntoSelection(context, decoded.get(), document, kind);
}

bool pasteImageDataIntoDocument(ODBContextManager* context, ODDocumentData* document,
                                const PasteboardDictionary& data, bool isDrag, const ODSelectionRegion* outline,
                                const PasteboardBytes* /*icc: the readers take the profile embedded in the data*/,
                                SInt32 x, SInt32 y, CGRect rect, SInt32 horizontalKind, SInt32 verticalKind) {
  if (!document) return false;
  auto scratch = ODDocumentData::create(context);
  // Decoded before anything is recorded: data that cannot be read leaves no undo step.
  if (!decodePasteboardImageData(context, scratch.get(), data, rect, nullptr, nullptr)) return false;
  registerUndoStep(context, document, isDrag ? kUndoActionDrag : kUndoActionPaste, kUndoPixels, true);
  return placePasteboardImage(context, scratch.get(), outline, x, y, rect, document, horizontalKind, verticalKind);
}

int pasteImageDataIntoAlpha(ODBContextManager* context, ODDocumentData* document, const PasteboardBytes& data,
                            const ODSelectionRegion* region) {
  if (!document) return 0;
  PastedContexts pasted = decodePastedImage(document, data, region);
  if (!pasted.colour) return 0;
  // Ends a selection that was already floating before the paste makes its own, since there is only
  // one selection context and floatPastedContexts would replace it.
  endFloatingSelection(context, document, true);
  // A document without an alpha gets one here. The second test is needed because the toggle may
  // fail to provide it.
  if (!getCurrentAlphaContext(document)) toggleDocAlphaMask(context, document);
  if (!getCurrentAlphaContext(document)) return 0;
  // The pasted picture floats over its region and is then thrown away, which records the
  // "Cut" step. That step is taken before the alpha is written, so that undoing it gives
  // back the alpha channel as it was (with the pasted picture floating) and redoing it
  // writes the paste again.
  floatPastedContexts(context, document, pasted, region);
  endFloatingSelection(context, document, false);
  // Fetched again after the step has been recorded, not carried over from the check above, as the
  // document may hold another context by then.
  CGContextRef alpha = getCurrentAlphaContext(document);
  if (!alpha) return 0;
  const CGRect from = ODQGetBitmapContextBounds(pasted.colour.get());
  // Here the region has set only the size, through the decoding; the place is x 0 and the
  // difference of the heights. An alpha 600 high and a paste 200 high give y = 400.
  const double top = double(CGBitmapContextGetHeight(alpha)) - from.size.height;
  ODQCopyContextRect(pasted.colour.get(), alpha, nullptr, from,
                     CGRectMake(0, top, from.size.width, from.size.height));
  markDocumentChanged(document);
  return 1;
}

int pasteImageDataIntoGreen(ODBContextManager* context, ODDocumentData* document, const PasteboardBytes& data,
                            const ODSelectionRegion* region) {
  if (!document) return 0;
  PastedContexts pasted = decodePastedImage(document, data, region);
  if (!pasted.colour) return 0;
  endFloatingSelection(context, document, true);
  registerUndoStep(context, document, kUndoActionPasteIntoGreen, kUndoPixels, true);
  // The alpha is added after the undo step has been registered, so the step comes before this
  // change too. Documents of 31 bits per pixel or less get none, even when the pasted picture has
  // alpha.
  if (pasted.imageHasAlpha && !getCurrentAlphaContext(document) && document->bildPtr()->BitsProPixel > 31)
    toggleDocAlphaMask(context, document);
  // The picture floats over its region while its luminance goes into the green
  // component; throwing the floating pixels away afterwards records "Cut".
  floatPastedContexts(context, document, pasted, region);
  // This has to stand between floating and ending: the luminance is read from the selection
  // context, which holds the pasted pixels only during that time.
  copyLuminanceIntoGreenChannel(getCurrentImageContext(document), getSelectionContext(document));
  endFloatingSelection(context, document, false);
  markDocumentChanged(document);
  return 1;
}

CGImageRef createImageFromPastedData(const PasteboardBytes& data) {
  static const std::uint8_t kPNG[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // The length is tested first, so that the comparison does not read past the end of short data.
  if (data.size() >= 8 && std::memcmp(data.data(), kPNG, 8) == 0) {
    return ODCreateImageFromPNGData(data.data(), data.size(), std::uint64_t(kMaxPastedImagePixels));
  }
  // Anything that is not PNG must begin like a TIFF, with II for little-endian or MM for
  // big-endian, and have at least the 8 bytes of a TIFF header. All other data gives null without
  // reaching the reader.
  if (data.size() < 8 || !((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M'))) return nullptr;
  ImageIOReadResult result;
  // The reader reports success as 0, but a context is needed as well. The pixel limit is passed on
  // here as in the PNG branch.
  if (readImageWithImageIO(data.data(), SInt64(data.size()), &result, true, false, nullptr, 0, 0, true,
                           kMaxPastedImagePixels) != 0 ||
      !result.context)
    return nullptr;
  // Takes over the reader's context, so it is released on return. The image made from it keeps its
  // own pixels, and the caller has to release that image.
  ContextPtr held(result.context);
  return CGBitmapContextCreateImage(held.get());
}

}  // namespace od
