// The browser's commands that change one kind of data in a file: the comment (as the
// JPEG comment segment or the GIF comment, and as the 'TEXT' 29876 resource of the
// file's resource fork), the colour profile of a JPEG or TIFF file, finding and
// replacing text in the IPTC fields, the JPEG preview a camera raw file carries, and the
// recognition of camera raw and movie files by their extension.
#pragma once

#include <string>
#include <vector>

#include "Backend/Formats/Codec/RawPixelImport.h"
#include "Backend/Formats/Further/CameraRawReader.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class MadeOutputNames;

/// The resource that holds a file's comment.
inline constexpr OSType kCommentResourceType = FOUR_CHAR_CODE("TEXT");
inline constexpr SInt16 kCommentResourceID = 29876;

/// The JPEG (else TIFF) preview embedded in a camera raw file, taken out by the raw
/// decoder. In place it becomes "<name>.thumb.jpg" (or ".thumb.tiff") beside the raw
/// file, written once it is complete; an item already holding the name (unless it holds
/// the same preview) is left as it was and the preview takes a free name from names (the
/// run's, so two raw files of one stem get two previews). Otherwise it stays in the
/// private temporary folder for the caller to move. *extracted receives its reference
/// (cleared on failure). True when a preview was extracted.
bool extractJPEGFromRAWFile(FSRef* extracted, bool inPlace, FSRef raw, MadeOutputNames* names = nullptr);

/// The raw import dialog's preview: the record's data read with the dialog's settings into
/// a new document, whose image context (retained; the caller releases it) and bounds come
/// back. False when the data cannot be read that way.
bool reloadRawImportPreview(ODBContextManager* context, const RawImportRecord& record,
                            const RawImportParameters& settings, CGContextRef* outContext, CGRect* outRect);
/// The size of the record's data in bytes: the Guess button takes the height from it.
SInt64 getRawImportDataSize(const RawImportRecord& record);

/// Sets the whole comment: a JPEG's comment segments, a GIF's comment extension; the resource
/// too when "ODSaveOptionAddResourceFork" is on, and for every other file type. True when
/// it was written; a path that names no regular file (a pipe, a socket, a device) gets
/// nothing, not even a resource companion beside it.
bool changeCommentOfFile(ODBContextManager* context, OSType fileType, const std::string& comment, FSRef file);
/// The comment as the 'TEXT' 29876 resource (a resource fork made when missing). 0 or
/// the error (reported).
OSErr writeTextResourceComment(ODBContextManager* context, const std::string& comment, FSRef file);

/// The whole profile file; empty when it cannot be read or is larger than the limit.
std::vector<UInt8> readProfileFileData(const FSRef* profile);
/// The profile embedded into a JPEG (by extension or Finder type) or TIFF file; its
/// dates are set back and its custom icon and preview made anew. False for other files
/// and failures (the file is unchanged).
bool embedProfileInFile(ODBContextManager* context, const std::vector<UInt8>& profile, FSRef file);

/// Every occurrence of find in the text replaced, scanning on behind each replacement;
/// *count grows by the replacements. True when the text changed.
bool findReplaceInIPTCText(std::string* text, const std::string& find, const std::string& replace, int* count);
/// The same over the IPTC fields of a JPEG or TIFF file, written back when changed.
/// Answers the write's error; noErr when written or when nothing was found.
OSErr findReplaceIPTCOfFile(ODBContextManager* context, const std::string& find, const std::string& replace,
                            int* count, FSRef file);

}  // namespace od
