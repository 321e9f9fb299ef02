// Reading GIF files ("GIF87a", "GIF89a") and the deflate variant "JIF99a": the first
// image becomes the document's image, further images the frames of a GIF film, with
// transparency, delays, disposal, the "NETSCAPE2.0" loop count and comments.
//
// Two readers: readGIFImage decodes through the platform's image input (giflib) and is
// tried first; decodeGIFImage parses the file itself with our own LZW decoder.
#pragma once

#include <string>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
class ODUserDefaultsStore;
struct DetectionRequest;

/// Frames a film read here holds at most: the first image and 4,095 further ones, as
/// many as a document's film table holds (kMaxFilmFrames). Within that count a film is
/// limited by its memory budget alone.
inline constexpr SInt32 kGIFMaxFilmFrames = 4096;
/// Largest width × height of one image.
inline constexpr SInt64 kGIFMaxPixelCount = SInt64(1) << 28;
/// The most bytes the full-canvas frames of one film may take together, whatever its
/// data: 1 GiB, some 130 distinct frames of a 1920 × 1080 canvas or thousands of small
/// ones, so that one film cannot take the machine's memory (a frame that changes
/// nothing shares the canvas before and costs none). Below it the data's own budget
/// (decodeBudgetForData) holds a small file that announces thousands of frames on a
/// large canvas.
///
/// Both readers keep the frames of a longer film that fit and report the film as
/// shortened (reportShortenedFilm): the window shows them with the notice, and a
/// conversion refuses the file rather than pass the short film off as whole.
inline constexpr SInt64 kGIFMaxFilmBytes = SInt64(1) << 30;

/// Reads through the platform's image input: every image as a full-canvas frame with its
/// delay, the loop count. The options key "ODLoadOnlyFirstFrame", when present, decides
/// whether only the first image is read, else firstImageOnly does. False, without a
/// message, for other signatures than "GIF87a" and "GIF89a" or data it cannot read. A
/// film longer than the frames kept is reported as shortened as in a batch (report mode 1);
/// the open road's reader reports it by the request's mode.
bool readGIFImage(ODDocumentData* document, const UInt8* bytes, SInt64 length, const std::string& fileName,
                  const ODUserDefaultsStore* options, bool firstImageOnly);

/// Parses and decodes the file itself. mode is the alert mode (4: browser preview); in
/// preview mode with the preview flag and a preview of at most 512 × 512 only the first
/// image is read. True when the first image was read. A film longer than the frames
/// kept is reported as shortened, by mode.
bool decodeGIFImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                    int mode, bool previewFlag, SInt32 previewWidth, SInt32 previewHeight);

/// Advances *cursor over data sub-blocks until it rests on a zero length byte (which the
/// caller steps over); false when the data ends first (*cursor is then length).
bool skipGIFSubBlocks(const UInt8* bytes, SInt64 length, SInt64* cursor);

/// The application identifier and authentication code of an XMP application extension.
inline constexpr char kGIFXMPApplication[] = "XMP DataXMP";
/// The first bytes of the 258-byte trailer after an XMP packet (1, then 255 down to 0,
/// then the terminator).
inline constexpr UInt8 kGIFXMPTrailerStart[] = {0x01, 0xFF, 0xFE, 0xFD, 0xFC};

/// Puts rows decoded in the four interlace passes (rows 0, 8, 16, ...; 4, 12, ...;
/// 2, 6, ...; 1, 3, ...) in order. byteCount is height × rowBytes. True.
bool deinterlaceGIFRows(UInt8* pixels, SInt64 rowBytes, SInt64 height, SInt64 byteCount);

/// For a "JIF99a" film whose frames all have a delay of 0 (with the preference
/// gIFItsAGif on): the frames drawn over each other become one RGB still image.
void flattenJIFFramesToStill(ODBContextManager* context, ODDocumentData* document);

/// The readers in the form detection and the open dispatch call them.
bool readGIFImageRequest(DetectionRequest& request);
bool decodeGIFImageRequest(DetectionRequest& request);

/// Registers both readers with format detection under their probe-chain rows.
void registerGIFProbeReaders();

}  // namespace od
