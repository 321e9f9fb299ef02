// Writing a document as a TIFF file: one directory (with its GPS and EXIF
// sub-directories) over bilevel, grey, palette, RGB, RGBA or CMYK strips in one of six
// compressions, the metadata of the image record in the data area before it, and a frame
// animation as one page per frame.
//
// The file is built beside the target under a temporary name and takes the target's place
// only when every byte was written: a failed or cancelled save leaves an existing file as
// it was and no temporary behind.
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
class ODUserDefaultsStore;
struct ProgressReporter;

/// The Finder type of the files written here.
inline constexpr OSType kTIFFDocumentFileType = FOUR_CHAR_CODE("TIFF");
/// The "ODSaveTIFFCompression" code of Deflate with the horizontal predictor: not one
/// the options offer, kept for rewriting a page that had it (codes the writer does not
/// know give PackBits).
inline constexpr SInt64 kTIFFCompressionDeflateWithPredictor = 107;
/// Set beside "ODSaveTIFFCompression" once the user (the options dialog, a script) has
/// chosen a compression: from then on its "none" is that choice and writes uncompressed.
/// Without it, "none" is the untouched default, and a picture read from a TIFF file keeps
/// the compression of its page.
inline constexpr const char* kTIFFCompressionChosenKey = "ODSaveTIFFCompressionChosen";

/// The options of the TIFF options dialog with its defaults (compression none,
/// little-endian, one strip, WhiteIsZero, every kind of metadata but the document name).
/// The writers use them when they are given no options at all.
void registerDefaultTIFFSaveOptions(ODUserDefaultsStore* options);

/// Writes the image context as the TIFF file `name` in the folder; a frame animation
/// saved interactively (alert mode 0, no selection) becomes one page per frame, the last
/// frame staying current. Options are the "ODSaveTIFF..." keys and "ODTIFFPremultiplied"
/// (a missing key reads as 0 or NO; null options read as the dialog's defaults).
/// Resolutions are in pixels per inch; documentName (may be null) is the text for
/// "ODSaveTIFFEmbedNameAsDescription"; savedFile (may be null) receives the written file.
bool writeTIFFImage(ODBContextManager* context, ODDocumentData* document, CGContextRef image, SInt64 width,
                    SInt64 height, const std::string& name, double horizontalResolution, double verticalResolution,
                    const FSRef* folder, ODUserDefaultsStore* options, int alertMode, ProgressReporter* progress,
                    FSRef* savedFile, const std::string* documentName);

/// Writes one image as a single-directory TIFF file; arguments as writeTIFFImage.
bool writeSingleTIFFFile(ODBContextManager* context, ODDocumentData* document, CGContextRef image, SInt64 width,
                         SInt64 height, const std::string& name, double horizontalResolution,
                         double verticalResolution, const FSRef* folder, ODUserDefaultsStore* options, int alertMode,
                         ProgressReporter* progress, FSRef* savedFile, const std::string* documentName);

/// Appends one 12-byte directory entry at *cursor and counts it: tag, type and count in
/// the file's order; the value field holds a single SHORT followed by 16 zero bits, the
/// characters of ASCII values of at most 4 bytes in order (the value's memory bytes), and
/// anything else as a 32-bit number in the file's order.
void writeTIFFEntryInByteOrder(UInt8* buffer, SInt64* cursor, bool littleEndian, UInt16 tag, SInt16 type,
                               UInt32 count, UInt32 value, SInt32* entryCounter);

/// Appends one Photoshop image resource block ("8BIM", the ID, the Pascal name padded to
/// an even size, the big-endian data length, the data and a pad byte for an odd length).
/// The buffer needs room for 12 + 256 + dataLength bytes.
void writePathResourceBlock(UInt8* buffer, SInt64* cursor, UInt16 resourceID, const unsigned char* pascalName,
                            SInt32 dataLength, const void* data);

/// An ASCII value of an EXIF entry: shorter than 5 bytes it stays the inline value
/// (*countOut = length); otherwise it is copied to *cursor, a NUL added when its last
/// byte is not one, *valueOut its offset and the cursor moved on to an even offset.
void copyEXIFAsciiValue(UInt8* buffer, SInt64* cursor, const UInt8* data, SInt64 length, UInt32 inlineValue,
                        UInt32* valueOut, UInt32* countOut);

}  // namespace od
