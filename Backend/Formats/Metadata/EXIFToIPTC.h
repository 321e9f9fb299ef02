// The descriptive texts cameras and Windows write into EXIF, carried into the IPTC
// record so that the rest of the system sees one set of descriptive fields:
// ImageDescription, Artist and Copyright (ASCII) and the Windows XP tags (UTF-16).
#pragma once

#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;

/// Copies tags 270, 315, 33432 (ASCII) and 40091-40095 (XPTitle, XPComment, XPAuthor,
/// XPKeywords, XPSubject) into caption, byLine, copyright, objectName, caption,
/// captionWriter, keywords (the text split at each ';', each
/// trimmed, empty ones dropped) and headline, in that order; only each tag's first entry
/// counts. A field is written when it is absent or overwrite applies (the preference
/// IPTCResourceOverwriteKind is 1, or the overwrite flag), else only when fill-empty
/// applies (the kind is not 2 and the flag is set) and shouldFillIPTCField agrees. An
/// ASCII text never replaces a longer value. *rec is created once a tag qualifies.
/// Answers whether the EXIF holds a text for any of the tags.
bool copyEXIFTextToIPTCRecord(ODBContextManager* context, const EXIFStructRec* exif, T_IPTCRecS** rec,
                              bool fillEmpty, bool overwrite);

/// The UTF-16 text of an XP tag (little-endian whatever the EXIF block's byte order, its
/// last unit the terminator) as a new SizedBlock of UTF-8 bytes ending with a NUL;
/// *resultLength is the number of bytes before the first NUL. Null for an empty text.
void* decodeWindowsXPTagText(const EXIFStructRec* exif, const UInt8* data, UInt64 length, UInt64* resultLength);

}  // namespace od
