// JPEG file commands that change files on disk without decoding and re-encoding their
// pictures: lossless turns and mirrors (with the EXIF orientation set upright and a new
// thumbnail), lossless crops (optionally carrying the document's metadata into the
// result), removal of metadata segments, extraction of the EXIF thumbnail into a file of
// its own, and a quick read of a file's header.
//
// A file is only ever replaced whole: new bytes go into a temporary beside it that is
// renamed over it once complete, so a failure leaves the file as it was.
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
class ODUserDefaultsStore;

/// angle: 90, 180, 270, -1 (mirror left-right), -2 (mirror top-bottom), -3 (transverse),
/// -4 (transpose). The
/// transform's result (-1) with the file untouched, else the write's error. The
/// creation date and, with keepsFileDateAfterChangeOfMetadata, the modification date
/// are set back; the EXIF orientation becomes 1 with a thumbnail of the turned picture.
/// With onlyPerfect, a transform that would trim the picture's partial edge blocks
/// (jpegtran's -perfect rule) is not made: kLosslessTurnWouldTrim, the file untouched.
OSErr rotateJPEGFileLossless(ODBContextManager* context, const FSRef* file, int angle, bool onlyPerfect = false);
inline constexpr OSErr kLosslessTurnWouldTrim = -2;
/// Why a lossless turn that answered err was not made, as the end of a sentence naming
/// the file; empty for noErr. Every road that turns without asking refuses by it.
std::string losslessTurnFailureReason(OSErr err);
/// Crops the source into fileName in the folder (the document's selection when a
/// document is given, else x, y, width, height; fromBottom measures y from the bottom
/// edge). A crop onto the source itself replaces it whole only when it succeeded. True
/// on success; *outFile receives the result.
bool cropJPEGFileLossless(ODBContextManager* context, ODDocumentData* document, const std::string& fileName,
                          FSRef* outFile, ODUserDefaultsStore* defaults, int messageMode, FSRef source,
                          FSRef folder, int x, int y, int width, int height, bool fromBottom);
bool cropJPEGFileLosslessWithDefaults(ODBContextManager* context, ODDocumentData* document,
                                      const std::string& fileName, FSRef* outFile, int messageMode, FSRef source,
                                      FSRef folder, int x, int y, int width, int height, bool fromBottom);
/// Replaces the metadata segments of a freshly cropped file by the document's comment,
/// IPTC, ICC profile, EXIF and XMP as the save settings ask. 0 or the status reported.
OSErr restoreMetadataAfterLosslessCrop(ODBContextManager* context, ODDocumentData* document,
                                       CGContextRef thumbnailContext, int messageMode, const FSRef* file,
                                       ODUserDefaultsStore* defaults);
/// Writes the source without the selected segments as fileName in the folder; a result
/// in another place takes the source's name when that is free there. 0 or the
/// rewrite's failure code. With unchanged given, a source that is its own output and holds
/// none of the selected segments is not written, and *unchanged is set.
OSErr stripJPEGMetadata(const std::string& fileName, SInt64 reserved, bool removeEXIF, bool removeIPTC,
                        bool removeICC, bool removeComment, FSRef source, FSRef folder, bool removeAfterEOI,
                        bool verifyIPTC, bool removeXMP, bool removeAPP14, bool removeJFIF, bool removeOtherApp,
                        bool* unchanged = nullptr);
/// The EXIF thumbnail (IFD1 tag 513) as name.jpg in the destination folder, with the
/// source's dates. Files without a thumbnail give nothing; so does a destination that
/// is the source's own folder or already holds a file of that name (never replaced).
void extractEXIFThumbnailToFile(ODBContextManager* context, const FSRef* file, const FSRef* destinationFolder);
/// The name of an extracted thumbnail: the extension after the last dot replaced by
/// "jpg", or ".jpg" appended when there is no dot after the first character.
std::string thumbnailFileNameFor(const std::string& sourceName);
/// Width, height and component count of the file's first frame; true when read.
bool readJPEGFileHeaderInfo(const FSRef* file, int* width, int* height, int* components, int* reserved);

}  // namespace od
