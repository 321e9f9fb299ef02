/*
 * Builds documents by other means than the plain opening of a file: blank pages, QR codes, bitmaps
 * handed over by callers, masks, thumbnails, selections, dithered copies, frame sheets, merged
 * folders, comparisons and split channels. The usual path checks the arguments, draws into a
 * bitmap context held by a ContextPtr, makes it the layer's image with takeImage, fills in the
 * T_BildRecS record, calls setColorModeFromDepth and ends with finish. Depth and palette belong in
 * the record before those last two calls, which get the document to work from. A call that returns
 * false can leave its target partly filled.
 */
#include "Backend/Utils/RowBands.h"
#include "Backend/Formats/Creation/DocumentCreation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Backend/Formats/Intake/MovieFiles.h"
#include "Backend/Formats/JPEGFiles/JPEGReader.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Formats/Open/MovieDocuments.h"
#include "Backend/Formats/Pipeline/DocumentColorConversion.h"
#include "Backend/Formats/Pipeline/FolderFileList.h"
#include "Backend/Formats/Pipeline/PipelineHelpers.h"
#include "Backend/Formats/Pipeline/PostLoadFinishing.h"
#include "Backend/Formats/SaveRoutine/SavePaths.h"
#include "Backend/Shared/Editing/CalculatorKernels.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Editing/LayerCompositing.h"
#include "Backend/Shared/Editing/ODSelectionRegion.h"
#include "Backend/Shared/Editing/ReadyToDraw.h"
#include "Backend/Shared/Entries/ColourModeEntries.h"
#include "Backend/Shared/ImageOps/ColourDepth.h"
#include "Backend/Shared/ImageOps/FlattenedImage.h"
#include "Backend/Shared/Entries/DocumentAccessors.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Palette/Dithering.h"
#include "Backend/Shared/Palette/QREncoder.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ParameterRecFields.h"
#include "Backend/Formats/Codec/PasteboardImport.h"
#include "Backend/Formats/Codec/RawPixelImport.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringConversions.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/GlobalLock.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Backend/Utils/StringLists/StringLists.h"
#include "Platform/AVFoundation/MovieAccess.h"
#include "Platform/CarbonCore/DateTimeUtils.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

using ContextPtr = CGPtr<CGContext>;

// The report mode given to loaders and error reports here; duplicateDocumentByDitherMatrix passes
// 0 instead, so that its messages are shown.
constexpr int kReportQuiet = 1;
constexpr SInt32 kOrderedDitherLabel = 523;
constexpr SInt32 kComparedLabel = 626;
constexpr SInt32 kCompareRefusedMessage = 78;
// The height in pixels at which mergeAllFramesIntoDocument starts to drop rows of frames, far
// below kLargestSide (1,048,576).
constexpr SInt64 kTallestFrameSheet = 32000;
// The one block length createDocumentFromFLIRData accepts. 160 x 120 samples of 2 bytes take
// 38,400 bytes and, from offset 552, end at 38,952, inside the 42,270 bytes of the block.
constexpr SInt32 kFLIRBlockBytes = 42270;
constexpr SInt64 kFLIRWidth = 160, kFLIRHeight = 120, kFLIRSamplesAt = 552;
/// Sides beyond this are refused before any memory is asked for.
constexpr SInt64 kLargestSide = 1 << 20;

/// Finishes a document made here: quietly, with the given source length, no valid
/// file reference and no profile merge.
bool finish(ODBContextManager* context, ODDocumentData* document, SInt64 sourceLength) {
  return finishLoadedDocument(context, document, sourceLength, false, kReportQuiet, false);
}

SInt64 imageByteCount(ODDocumentData* document) { return SInt64(getCurrentImageByteCount(document)); }

/// The context becomes the image of the document's current layer, with its size.
void takeImage(ODDocumentData* document, CGContextRef image) {
  // The size is read from the context itself, so record and image cannot disagree. The reference
  // passed in stays the caller's: where a ContextPtr holds it, that pointer releases it when the
  // caller returns.
  setCurrentImageContext(document, image);
  setImageDimensions(document, SInt64(CGBitmapContextGetWidth(image)), SInt64(CGBitmapContextGetHeight(image)));
}

/// The last part of the document's name.
std::string fileNameOf(ODDocumentData* document) { return leafOf(document->fileURL()); }

// Also applied to sides that were computed as products. Two sides that pass are at most 2^20 each,
// so an area is at most 2^40 pixels and byte counts stay far inside 64 bits.
bool sensibleSide(SInt64 side) { return side > 0 && side <= kLargestSide; }

/// The depths a document can have: palette indices, 16-bit grey, 8- and 16-bit RGB.
bool knownDocumentDepth(SInt32 depth) {
  switch (depth) {
    case 1: case 2: case 4: case 8: case 16: case 32: case 64: return true;
    default: return false;
  }
}

}  // namespace

// Kinds 0 and 1 give the same system table. The array needs room for 256 entries whatever the
// depth is, because kinds 3 and 4 do not look at the depth.
void loadNewDocumentPalette(SInt32 depth, SInt32 kind, RGBColor* palette) {
  if (!palette) return;
  switch (kind) {
    case 0:
    case 1:
      loadSystemPalette(depth, palette);
      break;
    case 2:
      loadSystemGrayPalette(depth, palette);
      break;
    // When the table cannot be loaded, entries 216 to 255 are left alone as well, so the old
    // palette is not half cleared.
    case 3:
      // The web table: 216 colours, the rest black.
      if (loadResourceColorTable("netscape.clut", 216, palette))
        std::fill(palette + 216, palette + 256, RGBColor{0, 0, 0});
      break;
    case 4:
      loadResourceColorTable("windows", 256, palette);
      break;
    case 5:
      loadPalmPalette(palette);
      break;
    default:
      break;  // the palette stays as it was
  }
}

namespace {

/// A bitmap of the image drawn from the context (the caller releases it).
CGImageRef imageOf(CGContextRef context) { return context ? CGBitmapContextCreateImage(context) : nullptr; }

/// The 8-bit grey copy's record: the source's size and resolution, the grey ramp.
void prepareGreyCopy(ODDocumentData* source, ODDocumentData* target, CGContextRef grey) {
  // The document's name and the call of finish are left to the caller, which adds its own suffix
  // to the source's name first.
  T_BildRecS* r = target->bildPtr();
  takeImage(target, grey);
  r->BitsProPixel = 8;
  fillGrayPalette(r->Palette, 8, false);
  r->Xdpi = source->bildPtr()->Xdpi;
  r->Ydpi = source->bildPtr()->Ydpi;
  setColorModeFromDepth(target);
}

/// A new grey 8-bit context of the source's current image size, filled with the value.
ContextPtr greyCopyContext(ODDocumentData* source, UInt8 fill) {
  // An empty pointer means that there is no image or that the context could not be made; both
  // callers return false on it before they touch the target.
  CGContextRef image = getCurrentImageContext(source);
  if (!image) return ContextPtr();
  ContextPtr grey(ODQCreateGrayBitmapContext(CGBitmapContextGetWidth(image), CGBitmapContextGetHeight(image), 8));
  // A grey sample of 8 bits is one byte, so a plain memset gives each pixel the value.
  if (grey) std::memset(CGBitmapContextGetData(grey.get()), fill, ODQGetBitmapContextDataSize(grey.get()));
  return grey;
}

}  // namespace

// ---- Blank images and QR codes ------------------------------------------------------------

bool createNewDocument(ODBContextManager* context, ODDocumentData* document, SInt32 depth, SInt32 paletteKind,
                       SInt64 width, SInt64 height, double resolution, bool transparent) {
  if (!document) return false;
  // A depth the record cannot hold or a size no picture may have is refused before
  // anything of that size is asked for.
  if (!knownDocumentDepth(depth) || width < 1 || height < 1 ||
      pictureBytesWithinBudget(width, height, depth, readerMemoryCeiling()) < 0) {
    reportFileError(context, 0, "", kReportQuiet);
    return false;
  }
  T_BildRecS* r = document->bildPtr();
  r->BitsProPixel = depth;
  // The palette kind matters for depths up to 8; deeper documents skip it and keep the palette the
  // record already has.
  if (depth <= 8) loadNewDocumentPalette(depth, paletteKind, r->Palette);
  r->Xdpi = r->Ydpi = resolution;
  document->setFileURL("");
  // Depths below 32 ask for a single-channel context, the palette depths included: there a sample
  // is an index, and the colours come from the record's palette.
  ContextPtr image(createBitmapContextForDepth(std::size_t(width), std::size_t(height), std::size_t(depth),
                                               depth < 32 ? kDepthContextGray : 0));
  if (!image) {
    reportFileError(context, 0, "", kReportQuiet);
    return false;
  }
  if (depth < 32) {
    // A new image is white.
    std::memset(CGBitmapContextGetData(image.get()), 0xFF, ODQGetBitmapContextDataSize(image.get()));
  } else {
    CGContextSetRGBFillColor(image.get(), 1, 1, 1, 1);
    CGContextFillRect(image.get(), ODQGetBitmapContextBounds(image.get()));
  }
  takeImage(document, image.get());
  // This works on the document's current layer, so the image has to be in place before it.
  if (transparent) makeCurrentLayerTransparent(document);
  setColorModeFromDepth(document);
  return finish(context, document, 0);
}

bool createNewDocumentFromDefaults(ODBContextManager* context, ODDocumentData* document) {
  // The values are passed on unchecked, because createNewDocument does the checking: a depth or a
  // side that reads as 0 gives false there instead of an empty document.
  return createNewDocument(context, document, SInt32(standardUserDefaultInteger(context, "ODDefaultBitsProPixel")),
                           SInt32(standardUserDefaultInteger(context, "ODDefaultPalette")),
                           standardUserDefaultInteger(context, "ODDefaultWidth"), standardUserDefaultInteger(context, "ODDefaultHeight"),
                           double(standardUserDefaultInteger(context, "ODDefaultResolution")),
                           standardUserDefaultInteger(context, "ODTransparentBackground") != 0);
}

bool createDocumentFromQRCodeText(ODBContextManager* context, ODDocumentData* document, const std::string& text,
                                  SInt64 scale) {
  // Texts longer than kQROutputBytes are refused here, ahead of the narrowing of the length to
  // SInt32 in the call below.
  if (!document || text.empty() || scale < 1 || text.size() > kQROutputBytes) return false;
  std::vector<UInt8> modules(kQROutputBytes);
  const SInt32 size = encodeQRCode(3, 0, reinterpret_cast<const UInt8*>(text.data()), SInt32(text.size()),
                                   modules.data());
  if (size <= 0) return false;
  // The side in pixels: a code of 21 modules at scale 10 is 210 wide. The scale is capped before
  // the multiplication so that a huge one cannot overflow; for a code of two or more modules a
  // capped scale still gives a side above kLargestSide, which sensibleSide refuses.
  const SInt64 side = SInt64(size) * std::min(scale, kLargestSide);
  T_BildRecS* r = document->bildPtr();
  r->BitsProPixel = 32;
  r->Xdpi = 72.0;
  r->Ydpi = 72.2;
  document->setFileURL("");
  ContextPtr image(sensibleSide(side) ? createBitmapContextForDepth(std::size_t(side), std::size_t(side), 32, 0)
                                      : nullptr);
  if (!image) {
    reportFileError(context, 0, "", kReportQuiet);
    return false;
  }
  auto* base = static_cast<UInt8*>(CGBitmapContextGetData(image.get()));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(image.get());
  for (SInt64 y = 0; y < side; ++y) {
    UInt8* row = base + std::size_t(y) * rowBytes;
    const SInt64 moduleRow = y / scale;
    for (SInt64 x = 0; x < side; ++x) {
      // The modules are packed bits, row after row without padding, highest bit first, and a set
      // bit is black. With size 21 and scale 10, pixel x = 35, y = 12 lies in module column 3 of
      // row 1: bit 21 + 3 = 24, so byte 3 and mask 0x80.
      const SInt64 bit = moduleRow * size + x / scale;
      const UInt8 value = (modules[std::size_t(bit >> 3)] & (0x80 >> (bit & 7))) ? 0 : 255;
      // The colours of an xRGB pixel are bytes 1 to 3; byte 0 is no colour and is left as it is.
      row[4 * x + 1] = row[4 * x + 2] = row[4 * x + 3] = value;
    }
  }
  takeImage(document, image.get());
  setColorModeFromDepth(document);
  return finish(context, document, 0);
}

// ---- From images, bitmaps and the clipboard -------------------------------------------

bool createDocumentFromImage(ODBContextManager* context, CGImageRef image, const std::string& name, SInt64 xDpi,
                             SInt64 yDpi, ODDocumentData* document) {
  // A temporary bitmap is enough here: createDocumentFromContext duplicates it, so its release on
  // return does not pull the pixels from under the document.
  ContextPtr bitmap(image ? ODQCreateBitmapContextFromImage(image) : nullptr);
  if (!bitmap) return false;
  return createDocumentFromContext(context, bitmap.get(), name, xDpi, yDpi, document);
}

bool createDocumentFromContext(ODBContextManager* context, CGContextRef bitmap, const std::string& name, SInt64 xDpi,
                               SInt64 yDpi, ODDocumentData* document) {
  if (!bitmap || !document) return false;
  // The layer keeps its own copy: an alpha that varies becomes the alpha context.
  ContextPtr copy(ODQDuplicateBitmapContext(bitmap));
  if (!copy) return false;
  setCurrentContextsFromBitmap(document, copy.get(), true, true);
  // The image is asked of the document again instead of using copy, since the call above may split
  // an alpha off into a context of its own. Size and depth below then describe the image the layer
  // really has.
  CGContextRef image = getCurrentImageContext(document);
  if (!image) return false;
  T_BildRecS* r = document->bildPtr();
  setImageDimensions(document, SInt64(CGBitmapContextGetWidth(image)), SInt64(CGBitmapContextGetHeight(image)));
  r->BitsProPixel = SInt64(CGBitmapContextGetBitsPerPixel(image));
  if (r->BitsProPixel <= 8) fillGrayPalette(r->Palette, SInt32(r->BitsProPixel), false);
  r->Xdpi = double(xDpi);
  r->Ydpi = double(yDpi);
  document->setFileURL(name);
  setColorModeFromDepth(document);
  // No file stands behind this document, so the byte count of its image serves as the source
  // length.
  return finish(context, document, imageByteCount(document));
}

bool createDocumentFromContextWithPalette(ODBContextManager* context, CGContextRef bitmap, SInt64 xDpi, SInt64 yDpi,
                                          const RGBColor* palette, ODDocumentData* document) {
  if (!bitmap || !document) return false;
  const std::size_t depth = CGBitmapContextGetBitsPerPixel(bitmap);
  // Tested before takeImage, so that a depth no document can have, such as 24, leaves the document
  // unchanged.
  if (!knownDocumentDepth(SInt32(depth))) return false;
  takeImage(document, bitmap);  // the context itself, not a copy
  T_BildRecS* r = document->bildPtr();
  r->BitsProPixel = SInt64(depth);
  if (depth <= 8) {
    // A given palette must hold 2^depth entries: 2 at 1 bit, 16 at 4 bits, 256 at 8 bits. Entries
    // beyond that keep what the record had.
    if (palette) std::copy(palette, palette + (std::size_t(1) << depth), r->Palette);
    else fillGrayPalette(r->Palette, SInt32(depth), false);
  }
  r->Xdpi = double(xDpi);
  r->Ydpi = double(yDpi);
  setColorModeFromDepth(document);
  // The name is not set on this path, unlike in createDocumentFromContext, so a name the caller
  // gave the document stays.
  return finish(context, document, 0);
}

bool createDocumentFromClipboard(ODBContextManager* context, ODDocumentData* document,
                                 const PasteboardDictionary& imageDatas, const ODSelectionRegion* region,
                                 CGRect placement) {
  if (!document) return false;
  // The answer of the pasteboard reader is passed straight back; this path makes no call of finish
  // itself.
  return readPasteboardImageData(context, document, imageDatas, region, 0, 0, placement, true, nullptr, 0, 0);
}

// ---- The alpha mask of an image -----------------------------------------------------------

bool createAlphaMaskDocument(ODBContextManager* context, ODDocumentData* master, ODDocumentData* target) {
  if (!master || !target || !getCurrentAlphaContext(master)) return false;
  // This changes the master: its floating selection is ended before the alpha is read, so that the
  // mask shows the settled layer.
  endFloatingSelection(context, master, true);
  syncMaskDocumentFromMasterAlpha(context, master, target);
  CGContextRef image = getCurrentImageContext(target);
  // A mask is a grey picture of up to 16 bits. A deeper image could not be described by the grey
  // ramp set below, so it is reported and refused.
  if (!image || CGBitmapContextGetBitsPerPixel(image) > 16) {
    reportFileError(context, -1, "", kReportQuiet);
    return false;
  }
  T_BildRecS* r = target->bildPtr();
  r->BitsProPixel = SInt64(CGBitmapContextGetBitsPerPixel(image));
  fillGrayPalette(r->Palette, 8, false);
  r->Xdpi = master->bildPtr()->Xdpi;
  r->Ydpi = master->bildPtr()->Ydpi;
  target->setFileURL("");
  setColorModeFromDepth(target);
  return finish(context, target, 0);
}

// ---- Previews, file previews, acquire plug-ins -----------------------------------------------

bool loadDocumentPreview(ODBContextManager* context, std::shared_ptr<ODDocumentData>* document, const FSRef& file,
                         const void* loadOptions, SInt32 width, SInt32 height, ProgressReporter* progress) {
  return openDocumentByFormatIndex(context, 1, document, false, false, file, kReportQuiet, loadOptions, true, width,
                                   height, nullptr, nullptr, progress, 1);
}

// Pairs with finishPreviewProgressReporter: a reporter made here has to be ended there.
ProgressReporter* createPreviewProgressReporter(ProgressCallback callback, void* callbackContext) {
  return createProgressReporter(callback, callbackContext);
}

void finishPreviewProgressReporter(ProgressReporter** reporter) { finishProgressReporter(reporter); }

bool makeFilePreview(ODBContextManager*, const FSRef*) {
  // Custom icons and previews of files are made by the file-preview maker, which this
  // system does not have yet.
  return false;
}

// ---- From embedded pictures -------------------------------------------------------------------

bool createDocumentFromEXIFThumbnail(ODBContextManager* context, ODDocumentData* source, ODDocumentData* target) {
  if (!source || !target) return false;
  const UInt8* data = nullptr;
  UInt64 length = 0;
  // readJPEGImage takes a 32-bit signed length, so a longer thumbnail is refused rather than cast
  // to a negative number.
  if (!getDocEXIFThumbnailData(source, &data, &length) || length > UInt64(INT32_MAX)) return false;
  if (!readJPEGImage(context, target, data, SInt32(length), nullptr, FOUR_CHAR_CODE("JPEG"), 0, false, 0,
                     kReportQuiet, 0, false, 0, 0))
    return false;
  return finish(context, target, SInt64(length));
}

bool createDocumentFromFLIRData(ODBContextManager* context, ODDocumentData* source, ODDocumentData* target) {
  if (!source || !target) return false;
  const T_BildRecS* s = source->bildPtr();
  // The recorded length and the size of the memory block are separate facts, so both are tested:
  // the importer is told that 42,270 bytes are there and reads by that number.
  if (!s->flirDataPtr || s->flirDataLen != kFLIRBlockBytes ||
      getSizedBlockSize(s->flirDataPtr) < UInt64(kFLIRBlockBytes))
    return false;
  // The thermal samples have no picture header that a reader could parse, so size, sample format,
  // byte order and start are spelled out and the general raw importer does the reading.
  RawImportParameters thermal;
  thermal.width = kFLIRWidth;
  thermal.height = kFLIRHeight;
  thermal.colorMode = kRawColorGray;
  thermal.mode = kRawGrayUnsigned16;
  thermal.byteOrder = kRawByteOrderLittleEndian;
  thermal.offset = kFLIRSamplesAt;
  if (!importRawPixelData(context, target, FOUR_CHAR_CODE("FLIR"), static_cast<const UInt8*>(s->flirDataPtr),
                          kFLIRBlockBytes, thermal, kReportQuiet))
    return false;
  T_BildRecS* r = target->bildPtr();
  // Verfahren is a Pascal string, with its length in the first byte, hence the conversion.
  cToPascalString("FLIR", r->Verfahren);
  target->setFileURL("FLIR");
  setColorModeFromDepth(target);
  return finish(context, target, kFLIRBlockBytes);
}

// ---- From a selection ------------------------------------------------------------------------

bool createDocumentFromSelection(ODBContextManager* context, ODDocumentData* source, ODDocumentData* target) {
  if (!source || !target) return false;
  CGContextRef image = nullptr, alpha = nullptr;
  // Both contexts go into owning pointers before the first test, so they are released on each
  // return, also when just one of them was made.
  copySelectionContexts(context, source, &image, &alpha, nullptr);
  ContextPtr selectionImage(image), selectionAlpha(alpha);
  auto region = copySelectionRegion(source);
  if (!image || !region) return false;
  const std::size_t w = CGBitmapContextGetWidth(image), h = CGBitmapContextGetHeight(image);
  T_BildRecS* r = target->bildPtr();
  const T_BildRecS* s = source->bildPtr();
  r->BitsProPixel = s->BitsProPixel;
  r->Xdpi = s->Xdpi;
  r->Ydpi = s->Ydpi;
  std::copy(std::begin(s->Palette), std::end(s->Palette), r->Palette);
  r->SpecGueltig = 0;
  // The pixels are taken from the source, so the copy needs the source's profile, and the flag
  // that goes with it, for its colours to look the same.
  setDocumentProfileURL(target, source->profileURL());
  r->ProfileValid = s->ProfileValid;
  ContextPtr page(createContextLikeDocument(source, w, h, false));
  if (!page) return false;
  const CGRect whole = CGRectMake(0, 0, double(w), double(h));
  // The page is made white first, because the copy below fills only the area inside the outline.
  // For an oval selection the corners of the rectangle stay white.
  if (CGBitmapContextGetBitsPerPixel(page.get()) < 32) {
    std::memset(CGBitmapContextGetData(page.get()), 0xFF, ODQGetBitmapContextDataSize(page.get()));
  } else {
    CGContextSetRGBFillColor(page.get(), 1, 1, 1, 1);
    CGContextFillRect(page.get(), whole);
  }
  // The outline, moved to start at the origin, cuts the selected pixels out.
  const CGRect bounds = region->bounds();
  // A selection that starts at (40, 25) is moved by (-40, -25). The selection image and the page
  // start at (0, 0), so without the shift the outline would cut out the wrong area or miss the
  // picture.
  region->offset(-bounds.origin.x, -bounds.origin.y);
  CGPtr<CGPath> outline(region->newCGPath());
  ODQCopyContextRect(image, page.get(), outline.get(), whole, whole);
  takeImage(target, page.get());
  r->Format = FOUR_CHAR_CODE("PICT");
  r->FilmTyp = FOUR_CHAR_CODE("    ");
  target->setFileURL("");
  setColorModeFromDepth(target);
  return finish(context, target, 0);
}

// ---- Dithered duplicates ------------------------------------------------------------------

bool duplicateDocumentByErrorDiffusion(ODBContextManager* context, ODDocumentData* source, ODDocumentData* target,
                                       bool floydSteinberg) {
  if (!source || !target) return false;
  ContextPtr grey(greyCopyContext(source, 0xFF));
  if (!grey) return false;
  CGContextRef image = getCurrentImageContext(source);
  // The dither reads the source and writes the grey context. The target is first touched after it
  // has succeeded, so a failure leaves it as it was.
  if (!ditherContextToBlackWhite(context, image, SInt64(CGBitmapContextGetWidth(image)),
                                 SInt64(CGBitmapContextGetHeight(image)), grey.get(), floydSteinberg))
    return false;
  prepareGreyCopy(source, target, grey.get());
  target->setFileURL(fileNameOf(source) + (floydSteinberg ? " (Floyd-Steinberg)" : " (Atkinson)"));
  return finish(context, target, imageByteCount(target));
}

bool duplicateDocumentByDitherMatrix(ODBContextManager* context, ODDocumentData* source, ODDocumentData* target,
                                     SInt32 cellSize) {
  if (!source || !target) return false;
  // The matrix the user chose last ("ditherMatrixKind"); the kernel knows kinds 1 to 3
  // only, so an unset kind draws rows rather than failing.
  ODUserDefaultsBridge* preferences = context ? context->userDefaults() : nullptr;
  // Without a context or preferences the kind reads as 0, which the range test below turns into
  // rows, as it does a stored number above the last kind.
  std::int64_t kind = preferences ? preferences->integerForKey("ditherMatrixKind") : 0;
  if (kind < kCellKindRows || kind > kCellKindTableFile) kind = kCellKindRows;
  // The cells make a new picture, finished as a loaded one with its messages shown.
  return ditherToMatrixCells(context, source, target, cellSize, false, SInt32(kind)) != 0 &&
         finishLoadedDocument(context, target, 0, false, 0, false);
}

bool duplicateDocumentByOrderedDither(ODBContextManager* context, ODDocumentData* source, ODDocumentData* target,
                                      SInt32 kind) {
  if (!source || !target || (kind != 2 && kind != 4 && kind != 6)) return false;
  // White, with the pixels darker than their cell's threshold set to 1 (black but one).
  ContextPtr grey(greyCopyContext(source, 0xFF));
  if (!grey) return false;
  CGContextRef image = getCurrentImageContext(source);
  const SInt64 width = SInt64(CGBitmapContextGetWidth(image));
  void* row = nullptr;
  // The kernel needs one row of width bytes to work in. No owning pointer holds this buffer, so it
  // is freed before err is looked at; a return placed between the two calls would leak it.
  if (!allocateWorkBuffer(context, &row, width, 1)) return false;
  const OSErr err = orderedDitherToContext(image, width, SInt64(CGBitmapContextGetHeight(image)), kind, grey.get(),
                                           static_cast<UInt8*>(row), 0, nullptr);
  freeWorkBuffer(&row);
  if (err != noErr) return false;
  prepareGreyCopy(source, target, grey.get());
  target->setFileURL(fileNameOf(source) + getGeneralLabel(kOrderedDitherLabel));
  return finish(context, target, imageByteCount(target));
}

// ---- Image calculator and concatenation ------------------------------------------------------

bool createImageCalculatorDocument(ODBContextManager* context, ODDocumentData* target, ODDocumentData* first,
                                   ODDocumentData* second) {
  if (!target || !first || !second) return false;
  ContextPtr a(createFlattenedLayersContext(context, first, false, false));
  ContextPtr b(createFlattenedLayersContext(context, second, false, false));
  if (!a || !b) return false;
  // The deeper picture decides the sample width: 8 bits with 16 bits gives 16. One colour picture
  // is enough to make the result RGB. All three contexts are then made alike, so the operation
  // meets samples of the same kind at the same place.
  const std::size_t bpc = std::max(CGBitmapContextGetBitsPerComponent(a.get()),
                                   CGBitmapContextGetBitsPerComponent(b.get())) > 8 ? 16 : 8;
  const bool grey = ODQIsBitmapContextGray(a.get()) && ODQIsBitmapContextGray(b.get());
  // The first picture alone gives the size; the second is drawn into the same rectangle below and
  // is stretched to it when its own size differs.
  const std::size_t w = CGBitmapContextGetWidth(a.get()), h = CGBitmapContextGetHeight(a.get());
  const auto make = [&] {
    return ContextPtr(grey ? ODQCreateGrayBitmapContext(w, h, bpc)
                           : ODQCreateBitmapContextForColorModel(w, h, 4 * bpc, kODQModelRGB, false));
  };
  ContextPtr one = make(), two = make(), result = make();
  if (!one || !two || !result) return false;
  const CGRect whole = CGRectMake(0, 0, double(w), double(h));
  CGPtr<CGImage> firstImage(imageOf(a.get())), secondImage(imageOf(b.get()));
  if (!firstImage || !secondImage) return false;
  ODQDrawImageInBands(one.get(), firstImage.get(), whole);
  ODQDrawImageInBands(two.get(), secondImage.get(), whole);
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  const int mode = p ? getParamImageCalculatorMode(p) : 1;
  // Factor and offset go to the kernel as whole thousandths: 1.5 becomes 1500 and 0.25 becomes
  // 250. Without parameters the call runs with mode 1, factor 1000 and offset 0.
  const auto factor = std::int64_t(std::lround((p ? getParamImageCalculatorMultiFactor(p) : 1.0) * 1000));
  const auto offset = std::int64_t(std::lround((p ? getParamImageCalculatorPlusFactor(p) : 0.0) * 1000));
  if (!combineContextsByOperation(one.get(), two.get(), result.get(), mode, factor, offset)) return false;
  T_BildRecS* r = target->bildPtr();
  takeImage(target, result.get());
  // Grey has one component a pixel, so 8 or 16 bits. RGB is stored with a fourth component and
  // takes 32 or 64 bits.
  r->BitsProPixel = SInt64(grey ? bpc : 4 * bpc);
  fillGrayPalette(r->Palette, 8, false);
  setColorModeFromDepth(target);
  return finish(context, target, imageByteCount(target));
}

bool createConcatenatedDocument(ODBContextManager* context, const std::vector<ODDocumentData*>& documents,
                                SInt64 cellWidth, SInt64 cellHeight, SInt64 mode, ODDocumentData* target) {
  // The cell sides are tested before they are multiplied by the count, which keeps the products
  // well inside 64 bits; the sides of the whole sheet are then tested on their own.
  if (!target || documents.empty() || !sensibleSide(cellWidth) || !sensibleSide(cellHeight)) return false;
  const SInt64 count = SInt64(documents.size());
  // Mode 0 puts the cells side by side and any other mode stacks them: three cells of 200 x 100
  // give a sheet of 600 x 100 or of 200 x 300.
  const SInt64 width = mode == 0 ? count * cellWidth : cellWidth;
  const SInt64 height = mode == 0 ? cellHeight : count * cellHeight;
  if (!sensibleSide(width) || !sensibleSide(height)) return false;
  ContextPtr sheet(ODQCreateBitmapContextForColorModel(std::size_t(width), std::size_t(height), 32, kODQModelRGB,
                                                       false));
  if (!sheet) return false;
  CGContextSetRGBFillColor(sheet.get(), 1, 1, 1, 1);
  CGContextFillRect(sheet.get(), ODQGetBitmapContextBounds(sheet.get()));
  for (SInt64 k = 0; k < count; ++k) {
    ContextPtr flat(documents[std::size_t(k)]
                        ? createFlattenedLayersContext(context, documents[std::size_t(k)], false, false)
                        : nullptr);
    CGPtr<CGImage> picture(imageOf(flat.get()));
    // A null document, or one that cannot be flattened, leaves its cell white. The others keep
    // their places, because a position is computed from k and not from the number drawn so far.
    if (!picture) continue;
    const double w = double(CGImageGetWidth(picture.get())), h = double(CGImageGetHeight(picture.get()));
    // Pictures are shrunk to fit but not enlarged, since 1.0 caps the scale. 400 x 100 in a cell
    // of 200 x 200 gives 0.5, hence 200 x 50, centred with 75 pixels free above and below.
    const double scale = std::min({1.0, double(cellWidth) / w, double(cellHeight) / h});
    const double fw = std::floor(w * scale), fh = std::floor(h * scale);
    const double cellX = mode == 0 ? double(k * cellWidth) : 0, cellY = mode == 0 ? 0 : double(k * cellHeight);
    const CGRect at = CGRectMake(cellX + std::floor((double(cellWidth) - fw) / 2),
                                 cellY + std::floor((double(cellHeight) - fh) / 2), fw, fh);
    ODQDrawImageInBands(sheet.get(), picture.get(), at);
  }
  T_BildRecS* r = target->bildPtr();
  takeImage(target, sheet.get());
  r->BitsProPixel = 32;
  target->setFileURL("Concat Result");
  setColorModeFromDepth(target);
  return finish(context, target, imageByteCount(target));
}

// ---- Frames on one sheet ----------------------------------------------------------------------

bool mergeAllFramesIntoDocument(ODBContextManager* context, ODDocumentData* source, ODDocumentData* target) {
  if (!source || !target) return false;
  Movie* movie = source->movie() ? source->movie()->movie() : nullptr;
  SInt64 frames = getDocFilmFrameCount(source);
  // For a movie the count of its video samples replaces the film count; without one the frames
  // come from the document's own film contexts.
  if (movie) frames = countMovieVideoSamples(source->movie().get());
  CGContextRef current = getCurrentImageContext(source);
  if (frames <= 0 || !current) return false;
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  // A frames-per-row setting below 1 (unset or damaged) counts as one frame per row.
  const SInt64 columns = std::max<SInt64>(1, p ? SInt64(getParamFramesPerRowToMerge(p)) : 1);
  // The current image gives the cell size for the whole sheet; a frame of another size is drawn to
  // fill the same cell.
  const SInt64 frameWidth = SInt64(CGBitmapContextGetWidth(current));
  const SInt64 frameHeight = SInt64(CGBitmapContextGetHeight(current));
  if (frameHeight <= 0) return false;
  // The full rows alone: 10 frames in 4 columns give 2, and rowsUsed below adds the partly filled
  // third. When the full rows are too tall, the frame count is cut to whole rows: with frames 1000
  // pixels high, 32 rows remain, so 128 frames in 4 columns.
  SInt64 rows = frames / columns;
  if (frameHeight * rows > kTallestFrameSheet) {
    rows = kTallestFrameSheet / frameHeight;
    frames = rows * columns;
  }
  const SInt64 rowsUsed = rows + (frames % columns != 0 ? 1 : 0);
  const SInt64 width = columns * frameWidth, height = rowsUsed * frameHeight;
  // When a frame taller than 32,000 pixels has cut the rows to 0, the height is 0 too and the call
  // ends here.
  if (!sensibleSide(width) || !sensibleSide(height)) return false;
  ContextPtr sheet(createContextLikeDocument(source, std::size_t(width), std::size_t(height), false));
  if (!sheet) return false;
  MovieTime time{0, kMovieTimeScale, 0};
  for (SInt64 k = 0; k < frames; ++k) {
    CGPtr<CGImage> frame;
    if (movie) {
      // The movie steps on frame by frame; the document shows the frame last drawn.
      {
        // The inner braces give the movie lock back before renderMovieFrameAtTime runs. It is
        // taken again for the step to the next frame, so other users of the lock can get in
        // between.
        ODGlobalLockScope lock(ODGlobalLock::movieLock());
        frame = CGPtr<CGImage>(movie->copyFrameImageAtTime(time));
      }
      renderMovieFrameAtTime(source, time);
      ODGlobalLockScope lock(ODGlobalLock::movieLock());
      time = nextMovieFrameTime(movie, time);
      movie->setCurrentTime(time);
    } else {
      frame = CGPtr<CGImage>(imageOf(getDocFilmFrameContext(source, k)));
    }
    // A frame that cannot be read leaves its cell undrawn. The movie time has already moved on at
    // this point, so the later frames stay in step with their cells.
    if (!frame) continue;
    // Quartz measures y from the bottom edge: with 3 rows of 100 pixels, row 0 is drawn at y = 200
    // and row 2 at y = 0.
    const SInt64 row = k / columns, column = k % columns;
    // Rows from the top: the first row's top edge is the sheet's.
    const CGRect at = CGRectMake(double(column * frameWidth), double(height - (row + 1) * frameHeight),
                                 double(frameWidth), double(frameHeight));
    ODQDrawImageInBands(sheet.get(), frame.get(), at);
  }
  T_BildRecS* r = target->bildPtr();
  const T_BildRecS* s = source->bildPtr();
  takeImage(target, sheet.get());
  r->BitsProPixel = s->BitsProPixel;
  std::copy(std::begin(s->Palette), std::end(s->Palette), r->Palette);
  r->Xdpi = s->Xdpi;
  r->Ydpi = s->Ydpi;
  setColorModeFromDepth(target);
  return finish(context, target, imageByteCount(target));
}

// ---- A folder merged into one image -----------------------------------------------------------

namespace {

// One row of a folder merge: step -1 takes the samples, 0 adds them, 1 keeps the larger,
// 2 the smaller, 3 to 5 combine bitwise (and, or, exclusive or).
template <class Sample>
void mergeSamples(std::uint32_t* sum, std::size_t count, int step, Sample sample) {
  // Each step has its own loop, so the choice is made once a row and not once a sample. The
  // callable gives sample i widened to 32 bits, which lets one template serve both depths. The
  // exclusive or sits in default, and the caller lets no kind above 5 through.
  switch (step) {
    case -1: for (std::size_t i = 0; i < count; ++i) sum[i] = sample(i); break;
    case 0: for (std::size_t i = 0; i < count; ++i) sum[i] += sample(i); break;
    case 1: for (std::size_t i = 0; i < count; ++i) sum[i] = std::max(sum[i], sample(i)); break;
    case 2: for (std::size_t i = 0; i < count; ++i) sum[i] = std::min(sum[i], sample(i)); break;
    case 3: for (std::size_t i = 0; i < count; ++i) sum[i] &= sample(i); break;
    case 4: for (std::size_t i = 0; i < count; ++i) sum[i] |= sample(i); break;
    default: for (std::size_t i = 0; i < count; ++i) sum[i] ^= sample(i); break;
  }
}

}  // namespace

bool createMergedFolderDocument(ODBContextManager* context, ODDocumentData* target, ProgressCallback callback,
                                void* callbackContext, SInt32 kind, const FSRef* folder) {
  if (!target || kind < 0 || kind > 5) return false;
  ProgressReporter* reporter = callback && callbackContext ? createProgressReporter(callback, callbackContext) : nullptr;
  SInt32 folders = 0, last = -1;
  ODFolderFileEntry* list =
      folder ? listFolderFiles(context, false, kFolderSortByName, false, 1, folder, false, &folders, &last) : nullptr;
  // 32-bit sums: a mean of up to 65,536 pictures of 16-bit samples fits.
  std::vector<std::uint32_t> sums;
  SInt64 width = 0, height = 0, merged = 0;
  bool sixteen = false;
  SInt32 index = 0;
  // The stop at 65,536 pictures keeps the sums of the mean in range: 65,536 x 65,535 =
  // 4,294,901,760, just below 2^32. Files that are skipped do not count, since merged grows only
  // after a picture has been folded in.
  for (ODFolderFileEntry* entry = list; entry && merged < 65536; entry = entry->next, ++index) {
    // With last = 3 the first entry reports 25 and the fourth 100. The product is formed in 64
    // bits, so a long list cannot overflow it.
    reportProgressValue(reporter, SInt32(SInt64(index + 1) * 100 / (SInt64(last) + 1)));
    std::shared_ptr<ODDocumentData> document;
    if (!openDocumentFromFile(context, 1, &document, true, false, entry->fileRef, kReportQuiet, nullptr, false, 0, 0,
                              nullptr, nullptr, 0) ||
        !document)
      continue;
    // Read before the conversion, so that a grey picture with 16-bit samples goes to 64 bits a
    // pixel and does not lose its low bytes in a 32-bit one.
    const bool wide = getImageBitsPerComponent(document.get()) == 16;
    if (document->bildPtr()->BitsProPixel < 32 &&
        !convertCurrentImageDepth(context, document.get(), wide ? 64 : 32, false, false, 0))
      continue;
    CGContextRef image = getCurrentImageContext(document.get());
    const std::size_t bpp = image ? CGBitmapContextGetBitsPerPixel(image) : 0;
    if (bpp != 32 && bpp != 64) continue;
    const SInt64 w = SInt64(CGBitmapContextGetWidth(image)), h = SInt64(CGBitmapContextGetHeight(image));
    // The first usable picture fixes the size, and later ones of another size are passed over
    // rather than scaled. The limit of 2^26 pixels times 4 sums of 4 bytes is 2^30 bytes. A first
    // picture beyond it ends the whole merge, and the call returns false.
    if (merged == 0) {
      // Four 32-bit sums per pixel: refused beyond 1 GiB rather than asked of the system.
      if (w <= 0 || h <= 0 || w * h > (SInt64(1) << 26)) break;
      try {
        sums.assign(std::size_t(w * h * 4), 0);
      } catch (const std::bad_alloc&) {
        break;
      }
      width = w, height = h;
    } else if (w != width || h != height) {
      continue;
    }
    sixteen = sixteen || bpp == 64;
    const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(image);
    const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(image));
    // The first picture is taken as it is (the sums start at zero for the mean); each
    // later one is folded in, band by band on the pool, one loop per kind and depth.
    const int step = merged == 0 && kind != 0 ? -1 : kind;
    const std::size_t samples = std::size_t(w) * 4;
    // Each band touches just its own rows of sums, which lets the bands run at the same time
    // without a lock.
    forRowBands(std::size_t(h), samples, [&](std::size_t first, std::size_t end) {
      for (std::size_t y = first; y < end; ++y) {
        const UInt8* row = base + y * rowBytes;
        std::uint32_t* sum = sums.data() + y * samples;
        // 8-bit samples are moved into the high byte so that both depths are summed on one scale:
        // 200 counts as 51,200 of 65,535.
        if (bpp == 32)
          mergeSamples(sum, samples, step, [row](std::size_t i) { return std::uint32_t(row[i]) << 8; });
        else
          mergeSamples(sum, samples, step, [row](std::size_t i) {
            UInt16 s16;
            // Copying the two bytes works at any alignment and keeps the machine's byte order, the
            // same way the result is written further down.
            std::memcpy(&s16, row + 2 * i, 2);
            return std::uint32_t(s16);
          });
      }
    });
    ++merged;
  }
  // The loop leaves with break or continue and has no return, so that list and reporter are
  // released here on each path. A return added inside it would leak both.
  freeFolderFileList(&list, &last);
  finishProgressReporter(&reporter);
  if (merged == 0) return false;
  T_BildRecS* r = target->bildPtr();
  // One 16-bit picture among the files is enough for a 64-bit result. Depth and size are set
  // before createContextLikeDocument, which takes the target as its model.
  r->BitsProPixel = sixteen ? 64 : 32;
  setImageDimensions(target, width, height);
  target->setFileURL("");
  ContextPtr result(createContextLikeDocument(target, std::size_t(width), std::size_t(height), false));
  if (!result) return false;
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(result.get());
  auto* base = static_cast<UInt8*>(CGBitmapContextGetData(result.get()));
  const std::size_t samples = std::size_t(width) * 4;
  forRowBands(std::size_t(height), samples, [&](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y) {
      UInt8* row = base + y * rowBytes;
      const std::uint32_t* sum = sums.data() + y * samples;
      for (std::size_t i = 0; i < samples; ++i) {
        // For the mean, 8-bit samples 200, 100 and 0 were summed as 51,200 + 25,600 + 0 = 76,800;
        // divided by 3 that is 25,600, whose high byte is 100. The other kinds need no division,
        // as their values do not leave 16 bits.
        const auto v = UInt16(kind == 0 ? sum[i] / std::uint32_t(merged) : sum[i] & 0xFFFF);
        if (sixteen) std::memcpy(row + 2 * i, &v, 2);
        else row[i] = UInt8(v >> 8);
      }
    }
  });
  takeImage(target, result.get());
  setColorModeFromDepth(target);
  return finish(context, target, imageByteCount(target));
}

// ---- Movies ---------------------------------------------------------------------------------------

bool createAnimationFromMovie(ODBContextManager* context, ODDocumentData* source, ODDocumentData* target) {
  if (!source || !target || !source->movie() || !source->movie()->movie()) return false;
  Movie* movie = source->movie()->movie();
  const SInt64 width = movie->width(), height = movie->height();
  if (!sensibleSide(width) || !sensibleSide(height)) return false;
  T_BildRecS* r = target->bildPtr();
  r->BitsProPixel = 32;
  setImageDimensions(target, width, height);
  ContextPtr image(ODQCreateBitmapContextForColorModel(std::size_t(width), std::size_t(height), 32, kODQModelRGB,
                                                       false));
  // No table is asked for when the image could not be made, so the one test below covers both
  // failures and nothing is left over.
  T_FilmRecS* table = image ? allocateFilmTable() : nullptr;
  if (!table) return false;
  takeImage(target, image.get());
  // setFilmFrameContext below is given the target and an index but not the table, so the table has
  // to hang in the record before the loop starts.
  r->FilmPtr = table;
  r->FilmTyp = FOUR_CHAR_CODE("GIFf");
  table->Tempo = 60;
  const CGRect whole = CGRectMake(0, 0, double(width), double(height));
  SInt64 frames = 0;
  {
    // Held from the count to the last frame, so other users of the movie lock cannot move the
    // movie while its frames are being read.
    ODGlobalLockScope lock(ODGlobalLock::movieLock());
    MovieTime time{0, kMovieTimeScale, 0};
    // The frame table holds a fixed number of frames; a longer movie gives its first.
    frames = std::min<SInt64>(movie->videoSampleCount(), kFilmFrameCapacity);
    r->FilmBilderAnz = SInt32(frames);
    for (SInt64 k = 0; k < frames; ++k) {
      CGPtr<CGImage> picture(movie->copyFrameImageAtTime(time));
      ContextPtr frame(ODQCreateBitmapContextForColorModel(std::size_t(width), std::size_t(height), 32,
                                                           kODQModelRGB, false));
      if (frame && picture) ODQDrawImageInBands(frame.get(), picture.get(), whole);
      // The document was given this context above, before anything was drawn in it; the first
      // frame becomes the picture it shows.
      if (k == 0 && picture) ODQDrawImageInBands(image.get(), picture.get(), whole);
      // A frame whose picture could not be read still gets its record, so the entries match the
      // count stored in FilmBilderAnz.
      T_FrameRecS& record = table->BildArr[k];
      setFilmFrameContext(target, k, frame.get());
      record.FrameRect = LongRectangleS{0, 0, SInt32(width), SInt32(height)};
      record.FrameBitsProPixel = 32;
      record.Gueltig = 1;
      time = nextMovieFrameTime(movie, time);
    }
  }
  for (SInt64 k = 0; k < frames; ++k) table->BildArr[k].DelayZeit = 60;
  r->DelayZeit = 60;
  target->setFileURL(fileNameOf(source) + " (Animation)");
  setColorModeFromDepth(target);
  return finish(context, target, imageByteCount(target));
}

// ---- Comparison picture ------------------------------------------------------------------------

namespace {

/// 30 R + 59 G + 11 B over 100, of 8-bit parts of a palette colour.
int paletteLuminance(const RGBColor& c) { return (c.red / 256 * 30 + c.green / 256 * 59 + c.blue / 256 * 11) / 100; }

/// The difference d = factor x |a - b| shown as d / 100 up to the ceiling.
inline unsigned shownDifference(int a, int b, std::int64_t factor, unsigned top) {
  // The factor is in hundredths, so 100 shows the plain difference. For |a - b| = 30 a factor of
  // 250 gives d = 7500, shown as 75; a factor of 1000 gives 30,000, which is past 255 x 100 and is
  // shown as 255. The comparison is made in 64 bits before the value is narrowed.
  const std::int64_t d = factor * std::abs(a - b);
  return d < std::int64_t(top) * 100 ? unsigned(d / 100) : top;
}

/// Compares the two contexts pixel by pixel into result (same size and layout as the
/// first for depths of 16 bits and more; 8-bit indices for the palette depths).
void compareImageContexts(CGContextRef first, CGContextRef second, CGContextRef result, const RGBColor* palette1,
                          const RGBColor* palette2, std::int64_t factor) {
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(first);
  const std::size_t w = CGBitmapContextGetWidth(first), h = CGBitmapContextGetHeight(first);
  const std::size_t rb1 = CGBitmapContextGetBytesPerRow(first), rb2 = CGBitmapContextGetBytesPerRow(second);
  const std::size_t rbr = CGBitmapContextGetBytesPerRow(result);
  const auto* b1 = static_cast<const UInt8*>(CGBitmapContextGetData(first));
  const auto* b2 = static_cast<const UInt8*>(CGBitmapContextGetData(second));
  auto* br = static_cast<UInt8*>(CGBitmapContextGetData(result));
  // 16 bits a pixel can be one grey sample or three packed colours of 5 bits, and only the bits
  // per component tell the two apart.
  const bool greySixteen = bpp == 16 && CGBitmapContextGetBitsPerComponent(first) == 16;
  for (std::size_t y = 0; y < h; ++y) {
    const UInt8* r1 = b1 + y * rb1;
    const UInt8* r2 = b2 + y * rb2;
    UInt8* out = br + y * rbr;
    if (bpp <= 8) {
      // Pixels fill a byte from its high bits down. At 2 bits a pixel, perByte is 4 and the mask
      // is 3, so pixel 5 lies in byte 1 with a shift of 2 x (4 - 1 - 1) = 4.
      const unsigned perByte = 8 / unsigned(bpp), mask = (1u << bpp) - 1;
      for (std::size_t x = 0; x < w; ++x) {
        const unsigned shift = unsigned(bpp) * (perByte - 1 - unsigned(x % perByte));
        // The indices are looked up, each in its own picture's palette, and brightness is
        // compared. The same index can therefore differ, and different indices can count as equal.
        const unsigned i1 = (r1[x / perByte] >> shift) & mask, i2 = (r2[x / perByte] >> shift) & mask;
        // Index 255 - d / 100 of a white-to-black ramp (0 past the ceiling): the grey
        // picture holds the level that index shows, so equal pixels are black here too.
        out[x] = UInt8(shownDifference(paletteLuminance(palette1[i1]), paletteLuminance(palette2[i2]), factor, 255));
      }
    } else if (greySixteen) {
      for (std::size_t x = 0; x < w; ++x) {
        UInt16 a, b;
        std::memcpy(&a, r1 + 2 * x, 2);
        std::memcpy(&b, r2 + 2 * x, 2);
        const auto v = UInt16(shownDifference(a, b, factor, 65535));
        std::memcpy(out + 2 * x, &v, 2);
      }
    } else if (bpp == 16) {
      for (std::size_t x = 0; x < w; ++x) {
        UInt16 a, b;
        std::memcpy(&a, r1 + 2 * x, 2);
        std::memcpy(&b, r2 + 2 * x, 2);
        unsigned v = 0;
        // The three colours sit at bits 10, 5 and 0. Each difference is capped at 31, so it cannot
        // spill into the field beside it.
        for (int shift : {10, 5, 0})
          v |= shownDifference((a >> shift) & 31, (b >> shift) & 31, factor, 31) << shift;
        const auto packed = UInt16(v);
        std::memcpy(out + 2 * x, &packed, 2);
      }
    } else if (bpp == 32) {
      // The colours are bytes 1 to 3 here, while the 64-bit layout below has them first, at
      // components 0 to 2. The fourth component is not compared, and its place in the result is
      // not written.
      for (std::size_t x = 0; x < w; ++x)
        for (std::size_t c = 1; c < 4; ++c)
          out[4 * x + c] = UInt8(shownDifference(r1[4 * x + c], r2[4 * x + c], factor, 255));
    } else if (bpp == 64) {
      for (std::size_t x = 0; x < w; ++x)
        for (std::size_t c = 0; c < 3; ++c) {
          UInt16 a, b;
          std::memcpy(&a, r1 + 8 * x + 2 * c, 2);
          std::memcpy(&b, r2 + 8 * x + 2 * c, 2);
          const auto v = UInt16(shownDifference(a, b, factor, 65535));
          std::memcpy(out + 8 * x + 2 * c, &v, 2);
        }
    }
  }
}

}  // namespace

bool createComparePictureDocument(ODBContextManager* context, ODDocumentData* first, ODDocumentData* second,
                                  ODDocumentData* target) {
  if (!first || !second || !target) return false;
  const T_BildRecS* a = first->bildPtr();
  const T_BildRecS* b = second->bildPtr();
  // Nothing is scaled or converted for a comparison, so size and depth have to match. The bits per
  // component are compared as well, because 16 bits a pixel may be grey in one picture and packed
  // colour in the other.
  if (a->Breite != b->Breite || a->Hoehe != b->Hoehe || a->BitsProPixel != b->BitsProPixel ||
      getImageBitsPerComponent(first) != getImageBitsPerComponent(second)) {
    if (context) reportNumberedMessage(*context, kCompareRefusedMessage, "", "", kReportQuiet);
    return false;
  }
  CGContextRef one = updateReadyToDrawContext(context, first, nullptr);
  CGContextRef two = updateReadyToDrawContext(context, second, nullptr);
  // The contexts ready for drawing are tested again, since they need not have the depth the
  // records name. compareImageContexts walks both with the width, height and depth of the first,
  // so a smaller second one would be read past its end.
  if (!one || !two || CGBitmapContextGetBitsPerPixel(one) != CGBitmapContextGetBitsPerPixel(two) ||
      CGBitmapContextGetWidth(one) != CGBitmapContextGetWidth(two) ||
      CGBitmapContextGetHeight(one) != CGBitmapContextGetHeight(two))
    return false;
  T_BildRecS* r = target->bildPtr();
  const std::size_t readyDepth = CGBitmapContextGetBitsPerPixel(one);
  // Pictures of 1, 2 or 4 bits get an 8-bit result, because a difference in brightness needs more
  // levels than those depths have.
  r->BitsProPixel = readyDepth < 8 ? 8 : SInt64(readyDepth);
  if (r->BitsProPixel <= 8 || isDocGrayImage(first)) fillGrayPalette(r->Palette, 8, true);
  r->Xdpi = a->Xdpi;
  r->Ydpi = a->Ydpi;
  const std::size_t w = CGBitmapContextGetWidth(one), h = CGBitmapContextGetHeight(one);
  setImageDimensions(target, SInt64(w), SInt64(h));
  // The palette depths give 8-bit indices; deeper pictures keep the layout they have.
  ContextPtr result(readyDepth <= 8 ? ODQCreateGrayBitmapContext(w, h, 8) : ODQCreateBitmapContextLike(one, w, h));
  if (!result) return false;
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  // The preference becomes hundredths, as shownDifference expects them: 2.5 is passed as 250.
  // Without a defaults store the factor is 100.
  const auto factor = std::int64_t(std::lround((defaults ? defaults->doubleForKey("ODPictureCompareFactor") : 1.0) * 100));
  compareImageContexts(one, two, result.get(), a->Palette, b->Palette, factor);
  takeImage(target, result.get());
  target->setFileURL(fileNameOf(first) + getGeneralLabel(kComparedLabel));
  setColorModeFromDepth(target);
  return finish(context, target, imageByteCount(target));
}

// ---- Channel split ------------------------------------------------------------------------------

std::vector<std::shared_ptr<ODDocumentData>> splitDocumentChannels(ODBContextManager* context,
                                                                   ODDocumentData* source) {
  std::vector<std::shared_ptr<ODDocumentData>> out;
  if (!source) return out;
  endFloatingSelection(context, source, true);
  const T_BildRecS* s = source->bildPtr();
  // Mode 4 is split as RGB into three channels. Each other mode, grey included, goes through a
  // CMYK context built for the purpose and gives four.
  const bool rgb = s->FarbModus == 4;
  CGContextRef samples = getCurrentImageContext(source);
  if (!rgb) {
    buildDocumentCMYKContext(context, source);
    samples = getCMYKContext(source);
  }
  if (!samples) return out;
  const std::size_t bpc = CGBitmapContextGetBitsPerComponent(samples) > 8 ? 16 : 8;
  const std::size_t pixelBytes = CGBitmapContextGetBitsPerPixel(samples) / 8;
  // The loops below step by four components of equal width, so a pixel must be 4 bytes at 8 bits
  // or 8 bytes at 16 bits. For any other layout the list comes back empty.
  if (pixelBytes != 4 * (bpc / 8)) return out;
  const std::size_t w = CGBitmapContextGetWidth(samples), h = CGBitmapContextGetHeight(samples);
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(samples);
  const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(samples));
  const int channels = rgb ? 3 : 4;
  // Taken once before the loop, so the channels of one split carry the same ChannelIndex and can
  // be matched with each other.
  const SInt32 splitIndex = SInt32(TickCount());
  const std::string name = fileNameOf(source);
  for (int k = 0; k < channels; ++k) {
    ContextPtr grey(ODQCreateGrayBitmapContext(w, h, bpc));
    // A channel without memory, or one that finish refuses, is left out, so the list can be
    // shorter than the number of channels. ChannelKind tells which one a document holds, and its
    // place in the list does not.
    if (!grey) continue;
    auto* to = static_cast<UInt8*>(CGBitmapContextGetData(grey.get()));
    const std::size_t toRowBytes = CGBitmapContextGetBytesPerRow(grey.get());
    // xRGB keeps its colours behind the first byte; CMYK and 16-bit RGB from the first.
    const std::size_t first = rgb && bpc == 8 ? std::size_t(k) + 1 : std::size_t(k);
    for (std::size_t y = 0; y < h; ++y) {
      const UInt8* from = base + y * rowBytes;
      UInt8* row = to + y * toRowBytes;
      if (bpc == 8) {
        for (std::size_t x = 0; x < w; ++x) row[x] = from[4 * x + first];
      } else {
        // A pixel is 8 bytes and a component 2, so for k = 2 the sample is read from byte 4 of
        // each pixel.
        for (std::size_t x = 0; x < w; ++x) std::memcpy(row + 2 * x, from + 8 * x + 2 * first, 2);
      }
    }
    auto channel = ODDocumentData::create(context);
    T_BildRecS* r = channel->bildPtr();
    takeImage(channel.get(), grey.get());
    r->BitsProPixel = SInt64(bpc);
    fillGrayPalette(r->Palette, 8, false);
    r->Xdpi = s->Xdpi;
    r->Ydpi = s->Ydpi;
    r->ChannelIndex = splitIndex;
    // RGB channels are marked 0 to 2 and CMYK channels 10 to 13. The names below are numbered
    // differently, 1 to 3 and 5 to 8.
    r->ChannelKind = rgb ? k : 10 + k;
    channel->setFileURL(name + " - " + getChannelName(rgb ? k + 1 : k + 5).value_or(""));
    setColorModeFromDepth(channel.get());
    if (finish(context, channel.get(), SInt64(w * h))) out.push_back(std::move(channel));
  }
  return out;
}

}  // namespace od
