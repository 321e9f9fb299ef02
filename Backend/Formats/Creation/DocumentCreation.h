// The routines that make new images in memory for the loader bridge: blank images,
// QR codes, images and bitmaps handed over, the clipboard, alpha masks, copies of a selection, dithered duplicates, the image calculator, the
// concatenation of open images, the frames of an animation on one sheet and the
// channels of an image as images of their own.
//
// Each fills the given new document (size, depth, palette, resolution, the image
// context of its layer, its name) and finishes it as a loaded document, quietly; the
// result is that finishing's answer. A missing context fails the operation.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Backend/Formats/Codec/PasteboardImport.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
class ODSelectionRegion;

/// A blank image of the depth: up to 8 bits the standard colour table of the depth
/// (palette kind 0 or 1), the grey table (2), or the colour tables "netscape.clut",
/// "windows" and "palm" of the resources (3, 4, 5; a missing table leaves the palette
/// as it was); grey contexts below 32 bits. Transparent: an alpha context that is all
/// transparent. A context that cannot be made is reported (code 0) and fails.
bool createNewDocument(ODBContextManager* context, ODDocumentData* document, SInt32 depth, SInt32 paletteKind,
                       SInt64 width, SInt64 height, double resolution, bool transparent);
/// The colour table of a new image of up to 8 bits by its kind (as createNewDocument
/// chooses it); a kind above 5 or a missing table leaves the palette as it was.
void loadNewDocumentPalette(SInt32 depth, SInt32 kind, RGBColor* palette);
/// The same with the new-image defaults ("ODDefaultBitsProPixel", "ODDefaultPalette",
/// "ODDefaultWidth", "ODDefaultHeight", "ODDefaultResolution", "ODTransparentBackground").
bool createNewDocumentFromDefaults(ODBContextManager* context, ODDocumentData* document);

/// The text (UTF-8) as a QR code at error correction H in the smallest version that
/// holds it, every module scale x scale pixels, black on white, 32 bits per pixel.
/// False, quietly, for a text no code holds or a scale below 1.
bool createDocumentFromQRCodeText(ODBContextManager* context, ODDocumentData* document, const std::string& text,
                                  SInt64 scale);

/// The image as a new picture: drawn into a bitmap of its own that createDocumentFromContext takes.
bool createDocumentFromImage(ODBContextManager* context, CGImageRef image, const std::string& name, SInt64 xDpi,
                             SInt64 yDpi, ODDocumentData* document);
/// A copy of the bitmap as the picture (an alpha that varies becomes the alpha context),
/// its depth and size, the resolutions, named name; up to 8 bits the grey ramp.
bool createDocumentFromContext(ODBContextManager* context, CGContextRef bitmap, const std::string& name, SInt64 xDpi,
                               SInt64 yDpi, ODDocumentData* document);
/// The bitmap itself (not a copy) as the picture; up to 8 bits the palette's 2^depth
/// entries, or the grey ramp without one. The name is left as it is. False for a depth
/// no document has.
bool createDocumentFromContextWithPalette(ODBContextManager* context, CGContextRef bitmap, SInt64 xDpi, SInt64 yDpi,
                                          const RGBColor* palette, ODDocumentData* document);
/// The clipboard's picture (the representation of imageDatas the user chose, shaped by
/// the region and placed by the rectangle) as a new document.
bool createDocumentFromClipboard(ODBContextManager* context, ODDocumentData* document,
                                 const PasteboardDictionary& imageDatas, const ODSelectionRegion* region,
                                 CGRect placement);

/// A grey picture of the master's alpha (8 or 16 bits, the master's resolution), white
/// for opaque unless "ODShowAlphaWhiteAsTransparent" is on. False without alpha; a mask
/// that cannot be made is reported (code -1).
bool createAlphaMaskDocument(ODBContextManager* context, ODDocumentData* master, ODDocumentData* target);

/// A preview of the file of about width x height, quietly, progress to the reporter.
bool loadDocumentPreview(ODBContextManager* context, std::shared_ptr<ODDocumentData>* document, const FSRef& file,
                         const void* loadOptions, SInt32 width, SInt32 height, ProgressReporter* progress);
/// The preview road's progress reporter, made and ended here.
ProgressReporter* createPreviewProgressReporter(ProgressCallback callback, void* callbackContext);
void finishPreviewProgressReporter(ProgressReporter** reporter);
/// A custom icon and preview for the file: false while this system has no maker of them.
bool makeFilePreview(ODBContextManager* context, const FSRef* file);

/// The JPEG thumbnail of the source's EXIF data as a picture of its own. False, quietly,
/// without a thumbnail or when it cannot be decoded.
bool createDocumentFromEXIFThumbnail(ODBContextManager* context, ODDocumentData* source, ODDocumentData* target);
/// The thermal picture a FLIR camera embeds (a block of exactly 42,270 bytes): 160 x 120
/// grey 16-bit little-endian samples from byte 552, named "FLIR". False, quietly, for
/// any other block.
bool createDocumentFromFLIRData(ODBContextManager* context, ODDocumentData* source, ODDocumentData* target);

/// The selected part of the source on white, with the source's depth, palette,
/// resolution and profile, named as a pasted picture. False without a selection.
bool createDocumentFromSelection(ODBContextManager* context, ODDocumentData* source, ODDocumentData* target);

/// An 8-bit grey black-and-white copy of the source's current image by error diffusion
/// (the three-neighbour scheme when floydSteinberg is set, else Atkinson's), named after
/// the source with " (Floyd-Steinberg)" or " (Atkinson)".
bool duplicateDocumentByErrorDiffusion(ODBContextManager* context, ODDocumentData* source, ODDocumentData* target,
                                       bool floydSteinberg);
/// The source enlarged into cells of cellSize x cellSize black and white dots by the
/// matrix kind "ditherMatrixKind" (rows when unset), finished as a loaded document.
bool duplicateDocumentByDitherMatrix(ODBContextManager* context, ODDocumentData* source, ODDocumentData* target,
                                     SInt32 cellSize);
/// An 8-bit grey black-and-white copy by the ordered table of kind 2, 4 or 6, named
/// after the source with " (Ordered-Dither)". False for another kind.
bool duplicateDocumentByOrderedDither(ODBContextManager* context, ODDocumentData* source, ODDocumentData* target,
                                      SInt32 kind);

/// The two images (each flattened, the second scaled to the first's size) combined by
/// the image-calculator preferences (mode, multiply and add factors), at the larger
/// depth; grey when both are grey.
bool createImageCalculatorDocument(ODBContextManager* context, ODDocumentData* target, ODDocumentData* first,
                                   ODDocumentData* second);

/// The images side by side (mode 0: count x cell width by cell height) or stacked (any
/// other mode, the first at the bottom), each scaled down to fit its cell without
/// enlarging and centred in it, on white, 32 bits per pixel, named "Concat Result".
bool createConcatenatedDocument(ODBContextManager* context, const std::vector<ODDocumentData*>& documents,
                                SInt64 cellWidth, SInt64 cellHeight, SInt64 mode, ODDocumentData* target);

/// Every frame of the source's animation or movie in rows of "framesPerRowToMerge" frames, top
/// row first, the sheet at most 32,000 pixels high (frames that do not fit are left
/// out); a setting below 1 counts as 1. False for a source without frames.
bool mergeAllFramesIntoDocument(ODBContextManager* context, ODDocumentData* source, ODDocumentData* target);

/// The images of the folder (not its subfolders) merged sample by sample: kind 0
/// average, 1 maximum, 2 minimum, 3 AND, 4 OR, 5 XOR of the 16-bit samples (an 8-bit
/// sample counts as value x 256). The first image that opens fixes the size; images of
/// another size and files that do not open are left out. 64 bits per pixel when any
/// merged image had 16 bits per component, else 32. Progress goes to the callback when
/// it and its context are given. False for a folder without a mergeable image.
bool createMergedFolderDocument(ODBContextManager* context, ODDocumentData* target, ProgressCallback callback,
                                void* callbackContext, SInt32 kind, const FSRef* folder);

/// Every frame of the source's movie as a frame of a 32-bit frame animation of the
/// movie's size (delays of 60), named after the movie with " (Animation)". False for a
/// source without a movie.
bool createAnimationFromMovie(ODBContextManager* context, ODDocumentData* source, ODDocumentData* target);

/// The difference picture of two pictures of equal size and depth: equal pixels black,
/// larger differences lighter by "ODPictureCompareFactor"; named after the first with
/// " (compared)". Pictures that differ in size or depth are reported (message 78) and
/// give false.
bool createComparePictureDocument(ODBContextManager* context, ODDocumentData* first, ODDocumentData* second,
                                  ODDocumentData* target);

/// One grey image per channel (red, green, blue of an RGB image; cyan, magenta, yellow,
/// black otherwise), at the source's bits per component, named "<file> - <channel>";
/// the channels of one split share their ChannelIndex. A channel that does not finish
/// is left out.
std::vector<std::shared_ptr<ODDocumentData>> splitDocumentChannels(ODBContextManager* context,
                                                                   ODDocumentData* source);

}  // namespace od
