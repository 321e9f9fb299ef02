// Reading a TIFF file held in memory into an open document: the header, the page to open,
// the directory, the choice between the own strip and tile decoders and the platform
// reader, and the finishing of the image (bit order, inversion, resolution, alpha,
// GeoTIFF position, profile, and the file kinds with their own habits: JBI, LSM,
// intensity maps, scanned negatives).
#pragma once

#include <string>
#include <string_view>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct ProgressReporter;
struct SubImageState;
struct DetectionRequest;

/// Messages of the reader.
inline constexpr SInt32 kTIFFBadTagsMessage = 136;
inline constexpr SInt32 kTIFFSamplesPerPixelMessage = 53;
inline constexpr SInt32 kTIFFMissingTagsMessage = 40;
inline constexpr SInt32 kTIFFUnknownCompressionMessage = 13;
inline constexpr SInt32 kTIFFSecondAlphaMessage = 139;

/// Reads one page of the TIFF in data (length bytes; the bytes may be rewritten by the
/// decoders, never beyond the length). fileName names the file in messages and gives the
/// extension ("TIF" when empty); file (may be null) is the file itself. With preview set
/// an embedded thumbnail may be read instead. *messageShown (may be null) is set once the
/// reader told the user about this file. True when the image was read.
bool readTIFFImage(ODBContextManager* context, ODDocumentData* document, UInt8* data, SInt64 length,
                   const FSRef* file, const std::string& fileName, SInt16 reportMode, ProgressReporter* progress,
                   bool preview, SInt32 previewWidth, SInt32 previewHeight, SubImageState* subImage,
                   UInt8* messageShown);

/// Walks the directory chain from firstOffset, counts the pages and chooses the one to
/// open (setting Seiten and AktSeite for a multi-page file). *readToLast is set when the
/// last page (a thumbnail) is to be read for a preview. A wide file is a BigTIFF.
SInt32 preScanTIFFPages(ODBContextManager* context, ODDocumentData* document, const UInt8* data, SInt64 firstOffset,
                        bool littleEndian, SInt64 length, SInt16 mode, bool* readToLast, bool preview,
                        SInt32 previewWidth, SInt32 previewHeight, SubImageState* subImage, bool wide = false);

/// Picks the page of a multi-page file by the preference multipageOpenKindTIFF (0 ask the
/// sub-image state, 1 first, 2 middle, 3 last, 4 the page multipageOpenPage); the count
/// becomes 1 for the kinds 1 to 4.
void choosePageToOpen(ODBContextManager* context, SInt32* pageCount, SInt32* pageIndex, SInt16 mode,
                      SubImageState* subImage);

/// EXIF text entries of the first directory from the comment's keys.
void fillEXIFFromCommentKeys(ODDocumentData* document);

/// The channels of an LSM image side by side (2 or 3 panels).
void splitLSMChannels(ODDocumentData* document, SInt32 channelCount);

/// The extension of a file name in upper case; empty without one.
std::string upperCaseExtension(const std::string& fileName);
/// Stores the text (at most 255 bytes) as a format name (a Str255).
void setFormatNameText(UInt8* formatName, std::string_view text);

/// A CMYK world (ink amounts in bytes 0 to 3) becomes the image context byte for byte:
/// the first byte holds cyan, not a filler to be set opaque as the general hand-over does.
void commitCMYKODGWorldToCurrentLayer(ODDocumentData* document);

/// The reader in the form format detection and the open dispatch call it.
bool readTIFFImageRequest(DetectionRequest& request);

/// The compressions the own strip decoders take (every other one libtiff decodes goes to
/// the platform reader; one neither knows is refused with kTIFFUnknownCompressionMessage).
bool ownTIFFDecoderTakes(SInt32 compression);

}  // namespace od
