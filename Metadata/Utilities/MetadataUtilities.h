// Small metadata functions the commands of other parts share: XMP values stored into the
// IPTC record, keyword texts split into keyword lists, the resolution recorded in a JPEG
// changed without re-encoding it, a running number put in front of a file's name, and
// the backend's list of open documents.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

/// Stores one XMP value into the record's field for the index (0-36; the record is
/// created when null). Values wrapped in double quotes, or holding runs of three, are
/// unquoted first; photoshop:DateCreated keeps its CCYYMMDD; the lists are replaced
/// whole; a text field that holds a value is overwritten only with the overwrite flag or
/// when the old value is blank. An empty value changes nothing; mode has no effect.
void storeXMPValueInIPTCRecord(ODBContextManager* context, T_IPTCRecS** record, int index, const char* text,
                               std::size_t length, bool overwrite, SInt32 mode);
/// Sets the crop flag and the four crop fractions.
void setIPTCCropFromXMP(T_IPTCRecS** record, double left, double top, double right, double bottom);
/// Appends a named region while fewer than 256 are stored.
void addIPTCRegionFromXMP(T_IPTCRecS** record, const char* name, double left, double top, double width,
                          double height);

/// A new list of the pieces of the text between "," and ";", each cut to 255 bytes of
/// valid UTF-8 (an invalid piece is dropped) and stripped of blanks at both ends; empty
/// pieces are left out; at most kIPTCListCapacity entries.
void splitTextIntoKeywords(IPTCValue** list, SInt32* count, const char* text, std::size_t length);
/// A new list of the pieces between ",", stripped of blanks and tabs at both ends;
/// empty pieces are left out; at most kIPTCListCapacity entries.
void splitCommaListIntoKeywords(IPTCValue** list, SInt32* count, const std::string& text);

/// Sets the JFIF resolution of a JPEG file to the whole number of dots per inch (a JFIF
/// segment is put in after the start when there is none); the file is replaced whole.
/// 0, or the error (the file unchanged).
OSErr setJFIFResolutionInFile(const FSRef* file, long dotsPerInch);
/// The resolution (16.16 fixed point, dots per inch) into the JFIF segment and, when the
/// record's browserResModifyKind is 1, into the EXIF resolution tags and the XMP tiff:
/// resolution of the file too. Answers the first write's error (fBsyErr for a file another
/// program holds past the wait); later steps are not tried after one fails.
OSErr setJPEGResolutionKeepingMetadata(ODBContextManager* context, const FSRef* file, Fixed resolution);

/// Renames the file to "NNNN name": one more than the largest number any visible file
/// of its folder begins with (1 when none does), at least four digits. Another item
/// of the new name is never replaced; the file is left as it was then.
void prefixFileNameWithNextNumber(FSRef* file);

/// The backend's list of open documents (held weakly, safe from any thread).
void registerOpenDocument(const std::shared_ptr<ODDocumentData>& document);
void unregisterOpenDocument(const ODDocumentData* document);

}  // namespace od
