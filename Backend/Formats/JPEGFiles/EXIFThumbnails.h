// The EXIF record of a picture being saved as JPEG: its fields made to describe the saved
// pixels (size, upright orientation, resolution), the TIFF-structure tags taken out, and a
// fresh thumbnail rendered from the picture, either in the DCF frame of 160 x 120 pixels
// (black margins) or fitted into 200 x 200.
#pragma once

#include <string>
#include <string_view>

#include "Backend/Formats/Metadata/EXIFWriter.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
class ODUserDefaultsStore;
struct EXIFStructRec;

/// The box of a DCF thumbnail and the box an ordinary thumbnail is fitted into.
inline constexpr SInt64 kDCFThumbnailWidth = 160;
inline constexpr SInt64 kDCFThumbnailHeight = 120;
inline constexpr SInt64 kEXIFThumbnailBox = 200;

/// The context's pixels as a JPEG stream (the image encoder's default quality) in a new
/// SizedBlock, its length in *outLength; null and 0 when it cannot be encoded.
void* ODQEncodeContextAsJPEG(CGContextRef context, SInt64* outLength);

/// Whether the EXIF record holds a thumbnail (an IFD1 with its picture): a writer makes
/// a new thumbnail only in its place, never one the file did not hold.
bool exifHoldsThumbnail(const EXIFStructRec* record);

/// Renders the thumbnail of imageContext. Every output is cleared first. With
/// updateFields the document's EXIF record gets the picture's ImageWidth, ImageLength,
/// Orientation 1, ResolutionUnit inch and X/YResolution (only entries that exist are
/// changed); without a record nothing happens at all. Without embedPreview no thumbnail
/// is made. outData receives a new SizedBlock holding JPEG bytes (null when no thumbnail
/// context could be made), outWidth and outHeight the thumbnail's size.
void makeEXIFThumbnail(CGContextRef imageContext, void** outData, SInt64* outLength, SInt64* outWidth,
                       SInt64* outHeight, ODDocumentData* documentData, bool updateFields, bool dcfPreview,
                       bool embedPreview);

/// The APP1 payload ("Exif", two zero bytes, TIFF data) of the document's EXIF record
/// prepared for a saved picture of width x height: duplicate entries removed (path names
/// the file in their log lines), the pixel dimensions set when asked, the TIFF-structure
/// tags removed and a new thumbnail as the user defaults "ODSaveOptionJPEGDCFPreview" and
/// "ODSaveOptionJPEGEmbed_EXIF_Preview" ask. A new SizedBlock, its length in *outLength;
/// null (and 0) without a record or when the block cannot be built; null with the length
/// it needs when it outgrows maxLength (exifBlockOutgrows). A comment given becomes the
/// user comment where the record has none and user comments are saved (the record is
/// left without it).
UInt8* buildEXIFBlockForSaving(ODDocumentData* documentData, CGContextRef imageContext, SInt64 width, SInt64 height,
                               bool updatePixelDimensions, bool saveMakerNote, bool saveUserComment,
                               bool storeBehindDirectory, SInt64* outLength, const std::string& path,
                               ODUserDefaultsStore* defaults, SInt64 maxLength = kEXIFBlockMaxLength,
                               std::string_view comment = {});

/// Makes the thumbnail of the JPEG file fileRef (decoded reduced, as stored, without
/// turning it by its orientation) and writes it as a new temporary JPEG file, whose
/// reference goes to outFileRef. -1 when the file cannot be read as a picture, else the
/// file system's result.
OSErr writeEXIFThumbnailFileForJPEG(ODBContextManager* context, FSRef* outFileRef, FSRef fileRef);

}  // namespace od
