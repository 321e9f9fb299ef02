// Images from the pasteboard: the interface collects the pasteboard's representations
// into one dictionary; here one is chosen and read with its format's reader, then it
// becomes a new document, is pasted as a floating selection, or is pasted into the
// selection. Raw pixel rows of our own pasteboard type are read directly.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Backend/Formats/Codec/CodecFrame.h"
#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"

namespace od {

class ODSelectionRegion;

/// Representation keys by index: 0 "PICTData", 1 "PDFData", 2 "PNGData", 3 "TIFFData",
/// 4 "ICNSData", 5 "PixBData", 6 "RowBData".
using PasteboardDictionary = ODPasteboardDictionary;
extern const char* const kPasteboardKeys[7];

/// A new image (the caller releases it) of the general pasteboard's TIFF data, or of its
/// PNG data when there is no TIFF; null when there is neither or it cannot be decoded.
CGImageRef copyPasteboardCGImage();

/// The import dialog's "use the last selection" switch: one flag for the process.
void setUseLastPasteboardSelection(bool on);
bool useLastPasteboardSelection();

/// The dialog request of a clipboard holding several kinds: "ODClipboardImportDialog"
/// with the kinds present as "key=length" in index order, comma-separated
/// ("PDFData=5120,TIFFData=70312"). It answers 1 for OK (the kind stored as the last
/// clipboard type is read), 2 for Cancel, 0 when no dialog can be shown.
inline constexpr const char* kClipboardImportDialogRequest = "ODClipboardImportDialog";

/// The representation to read (0 to 4), or -1 when the user cancelled the dialog (see
/// kClipboardImportDialogRequest).
SInt32 choosePasteboardImageType(ODBContextManager* context, const PasteboardDictionary& dictionary);

/// Reads "PixBData" (alpha first, colours premultiplied) of width × height pixels into
/// the document, un-premultiplied. Row bytes from "RowBData" (4 bytes, host order),
/// else the data's size over the height; rows shorter than 4 × width or reaching past
/// the data are declined. With newDocument the load is finished as "ARGB".
bool readPixelBufferData(ODBContextManager* context, ODDocumentData* document, const std::vector<UInt8>& pixels,
                         const std::vector<UInt8>& rowBytes, bool newDocument, CGRect rect);

/// Where a pasted w × h image lands in a W × H target (origin bottom left).
CGPoint pastePlacement(SInt64 targetWidth, SInt64 targetHeight, SInt64 width, SInt64 height, SInt32 dropX,
                       SInt32 dropY, bool intoTopLeft, bool rectGiven, SInt32 horizontalKind, SInt32 verticalKind);

/// Reads the pasteboard into document (raw pixels when the rectangle is not empty,
/// else the chosen representation). With newDocument the load is finished there;
/// otherwise the image is pasted into target as a floating selection at the drop
/// point or placement (outline, when given, shapes the selection).
bool readPasteboardImageData(ODBContextManager* context, ODDocumentData* document,
                             const PasteboardDictionary& dictionary, const ODSelectionRegion* outline, SInt32 dropX,
                             SInt32 dropY, CGRect rect, bool newDocument, ODDocumentData* target,
                             SInt32 horizontalKind, SInt32 verticalKind);
/// The reading half of readPasteboardImageData: raw pixels when the rectangle is not
/// empty, else the chosen representation (its index in *index, the temporary file of
/// PNG and TIFF in *temporaryPath). No other document changes.
bool decodePasteboardImageData(ODBContextManager* context, ODDocumentData* document,
                               const PasteboardDictionary& dictionary, CGRect rect, SInt32* index,
                               std::string* temporaryPath);
/// The placing half: the image decoded into document pasted into target as a floating
/// selection, as readPasteboardImageData does.
bool placePasteboardImage(ODBContextManager* context, ODDocumentData* document, const ODSelectionRegion* outline,
                          SInt32 dropX, SInt32 dropY, CGRect rect, ODDocumentData* target, SInt32 horizontalKind,
                          SInt32 verticalKind);
/// The placing half of pasteIntoSelection, for an image already decoded into read.
bool pasteDecodedImageIntoSelection(ODBContextManager* context, ODDocumentData* read, ODDocumentData* target,
                                    SInt32 fit);
/// The reading part of pasteIntoSelection: the chosen representation into document.
bool readPasteboardDataIntoDocument(ODBContextManager* context, ODDocumentData* document,
                                    const PasteboardDictionary& dictionary);
/// The pasteboard's image into target's selection: fitted and centred with fit 1,
/// stretched otherwise.
bool pasteIntoSelection(ODBContextManager* context, ODDocumentData* target, const PasteboardDictionary& dictionary,
                        SInt32 fit);

}  // namespace od
