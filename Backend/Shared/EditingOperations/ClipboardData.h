// The core side of copy, paste and drag of image data: the representations of the
// selection that go on the pasteboard (TIFF, optionally with a softened edge, PNG,
// PICT, the document's ICC profile, the archived outline and the selection's size),
// the current frame of a movie document as TIFF, pasting and dropping pasteboard data,
// and pasting an image into the alpha or the green channel of the current layer.
//
// Outputs that may be "nil" are std::optional: nullopt is nil, a null pointer means
// the representation was not asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Formats/Codec/PasteboardImport.h"
#include "Backend/Shared/Editing/ODSelectionRegion.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"

namespace od {

class ODBContextManager;

using PasteboardBytes = std::vector<std::uint8_t>;

inline constexpr SInt16 kUndoActionPasteIntoGreen = 59;
inline constexpr SInt16 kUndoActionPaste = 81;
inline constexpr SInt16 kUndoActionDrag = 88;
inline constexpr const char* kClipboardSoftenAmountKey = "ODClipboardSoftenAmount";
inline constexpr const char* kPICTAddColorProfileKey = "ODSaveOptionPICTAddColorProfile";
inline constexpr const char* kSaveTIFFCompressionKey = "ODSaveTIFFCompression";
/// Pasted images larger than this many pixels are not decoded.
inline constexpr std::int64_t kMaxPastedImagePixels = std::int64_t(1) << 27;

/// Fills the asked outputs (see the file comment); returns 1.
int getSelectionPasteboardData(ODBContextManager* context, ODDocumentData* document,
                               std::optional<PasteboardBytes>* regionData, std::optional<PasteboardBytes>* rectData,
                               std::optional<PasteboardBytes>* iccData, std::optional<PasteboardBytes>* tiffData,
                               std::optional<PasteboardBytes>* pngData, bool soften,
                               std::optional<PasteboardBytes>* positionData);
/// The selection (without one the whole layer) as an uncompressed TIFF file's bytes (LZW
/// compressed with lzw); with soften and no alpha of its own it gets a soft edge.
/// Nullopt on failure.
std::optional<PasteboardBytes> createSelectionTIFFRepresentation(ODBContextManager* context,
                                                                 ODDocumentData* document, bool soften,
                                                                 bool lzw = false);
std::optional<PasteboardBytes> createSelectionPNGRepresentation(ODBContextManager* context,
                                                                ODDocumentData* document);
std::optional<PasteboardBytes> createSelectionPICTRepresentation(ODBContextManager* context,
                                                                 ODDocumentData* document, bool useSelection);
/// The bytes of the profile file when the document has a valid profile, or of the file's
/// own profile when the open's colour matching set it aside (the pixels still hold the
/// file's samples); nullopt otherwise.
std::optional<PasteboardBytes> copyDocumentProfileData(ODDocumentData* document);
/// Writes the selection as an uncompressed TIFF file named name in the folder.
bool writeSelectionAsTIFF(ODBContextManager* context, ODDocumentData* document, bool soften, const FSRef* folder,
                          const std::string& name);
/// The current frame of a movie document as TIFF bytes; nullopt without a movie.
std::optional<PasteboardBytes> createMovieFrameTIFFData(ODBContextManager* context, ODDocumentData* document);

/// The soft edge of a w x h selection as a grey inverted-alpha context (the caller
/// releases it): t = min(max(amount, 2), min(w, h) / 2 - 1) rings from white outside
/// to 1/t inside. Null when t is 0 or less (a selection too small for a ring stays
/// opaque) or when the context cannot be made.
CGContextRef createSoftSelectionEdge(const ODSelectionRegion& outline, std::size_t width, std::size_t height,
                                     std::size_t bitsPerComponent, SInt64 amount);

/// The outline of pasted data over the document: the region representation (a keyed
/// archive of a path) or the 32-byte rectangle. Null when neither gives one or when
/// the data asks for more than the region may hold.
std::shared_ptr<ODSelectionRegion> pastedSelectionOutline(const PasteboardBytes* regionData,
                                                          const PasteboardBytes* rectData, ODDocumentData* document);

/// Decodes first, then records step 81 and pastes into the selection; false (and no
/// undo step) when the data cannot be decoded.
bool pasteImageDataIntoSelection(ODBContextManager* context, ODDocumentData* document,
                                 const PasteboardDictionary& data, SInt32 kind);
/// Paste (step 81) or drop (step 88, isDrag) at (x, y) or aligned by the two codes.
/// The data is decoded before anything is recorded: a failed paste leaves no step.
bool pasteImageDataIntoDocument(ODBContextManager* context, ODDocumentData* document,
                                const PasteboardDictionary& data, bool isDrag, const ODSelectionRegion* outline,
                                const PasteboardBytes* icc, SInt32 x, SInt32 y, CGRect rect, SInt32 horizontalKind,
                                SInt32 verticalKind);
/// The image's grey values into the top-left corner of the current layer's alpha (an
/// alpha context is added when missing); one undo step "Paste". 0 without a change
/// when the data is no image, else 1.
int pasteImageDataIntoAlpha(ODBContextManager* context, ODDocumentData* document, const PasteboardBytes& data,
                            const ODSelectionRegion* region);
/// The image's luminance into the green component of the current layer from its
/// top-left corner (RGB layers only); step 59. 0 without a change when the data is no
/// image, else 1.
int pasteImageDataIntoGreen(ODBContextManager* context, ODDocumentData* document, const PasteboardBytes& data,
                            const ODSelectionRegion* region);

/// The first image of PNG or TIFF bytes; null for anything else or a larger image
/// than kMaxPastedImagePixels. The caller releases it.
CGImageRef createImageFromPastedData(const PasteboardBytes& data);

}  // namespace od
