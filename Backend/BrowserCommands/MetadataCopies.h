// The browser's commands that copy one metadata value of a file into another place of
// the same file: the IPTC headline into the title, the file name into a chosen IPTC
// field, the capture date between EXIF, IPTC and XMP, the Windows EXIF texts and the
// Finder comment into the IPTC record, a DESCRIPT.ION list into the captions of the
// files it names, EXIF values into the caption by a template, EXIF and IPTC into the
// XMP, and the JPEG comment and the caption into each other; and the writing of an
// IPTC record edited in the file-information dialog.
//
// Each takes one file, reads its metadata afresh and writes it once (the file replaced
// whole through a temporary). Missing metadata means nothing is written and nothing is
// reported; write errors are reported with the file's name.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
struct EXIFStructRec;

/// The longest Finder comment taken into the caption.
inline constexpr std::size_t kLongestCaptionFromFinderComment = 2048;

// Each copy below answers its write's error: noErr when written, and when the file holds
// nothing to copy (it is then left as it was).

/// The IPTC field the file name goes to.
enum class FileNameField : int { objectName = 0, caption = 1, endOfCaption = 2, reference = 3, headline = 4 };

/// ObjectName becomes the Headline (files with a record and a headline; others are left
/// as they were, kExifToolUnchanged).
OSErr copyIPTCHeadlineToTitle(ODBContextManager* context, FSRef file);
/// Caption becomes the ObjectName (files with a record and an object name; others are
/// left as they were, kExifToolUnchanged).
OSErr copyIPTCTitleToCaption(ODBContextManager* context, FSRef file);
/// The file name without its extension into the field of the kind (a record made when
/// missing); kind 2 appends it to the caption after a carriage return. Other kinds
/// write the record unchanged.
OSErr copyFileNameToIPTCField(ODBContextManager* context, int kind, FSRef file);
/// The Reference of a JPEG or TIFF file (kind 3), at most 255 bytes; the file is not
/// renamed. Empty for other kinds and files without one.
std::string copyIPTCFieldToFileName(ODBContextManager* context, int kind, FSRef file);
/// The name a file takes from its IPTC reference: the reference as a name of one folder
/// (separators, control characters and NUL become "_"; leading dots and blanks and
/// trailing blanks go) followed by the extension of the file's current name. Empty when
/// nothing of the reference is left.
std::string fileNameFromIPTCReference(const std::string& reference, const std::string& currentName);
/// DateCreated from the EXIF capture date of a JPEG or TIFF file (the time dropped);
/// the EXIF values also go into the XMP. A file without an EXIF date is left as it was
/// (kExifToolUnchanged).
OSErr copyEXIFDateToIPTCDate(ODBContextManager* context, FSRef file);
/// The EXIF and XMP dates from an IPTC DateCreated of eight digits, at the time and zone
/// of TimeCreated; without it at the EXIF's own time of day and offset, else at 12:00:00
/// with no offset. Other dates write nothing. 0, or the tool's error (reported).
SInt16 copyIPTCDateToEXIFDate(ODBContextManager* context, FSRef file);
/// The EXIF and XMP dates from the parsed XMP's xmp:CreateDate (attribute or element)
/// when it has the full form YYYY-MM-DDTHH:MM:SS, with the zone that follows it (none
/// leaves no EXIF offset). 0, or the tool's error (reported).
SInt16 copyXMPCreateDateToEXIFDate(ODBContextManager* context, FSRef file);
/// The IPTC texts from the EXIF description, artist, copyright and Windows entries of a
/// JPEG or TIFF file, replacing what they name.
OSErr copyMicrosoftTagsToIPTC(ODBContextManager* context, FSRef file);
/// The caption from the Finder comment (at most 2,048 bytes).
OSErr copySpotlightCommentToIPTCCaption(ODBContextManager* context, FSRef file);
/// The keywords replaced by the words of the Finder comment.
OSErr copySpotlightCommentToIPTCKeywords(ODBContextManager* context, FSRef file);
/// The words of a comment: split at "," and ";", blanks trimmed at both ends, at most
/// 255 bytes each, empty words skipped, at most 1,000.
std::vector<std::string> splitCommentIntoKeywords(std::string_view comment);
/// All metadata rewritten from itself by ExifTool.
SInt16 rebuildFileMetadata(ODBContextManager* context, FSRef file);
/// The Panasonic country, state and city into IPTC and XMP (through ExifTool).
SInt16 copyPanasonicTagsToIPTC(FSRef file);

/// The file's own value put into every field of the edited record that the dialog's
/// switches (iptcArr) leave unchanged, with its rating, label and carried resources.
void keepUnchangedIPTCFields(ODBContextManager* context, const T_IPTCRecS* fileRecord, T_IPTCRecS* edited);
/// Writes the record edited in the file-information dialog: kept fields from the file,
/// IPTC resources with "ODIPTCAddANPAResource", then for a JPEG the EXIF description
/// removed ("ODIPTCRemoveEXIFDescription") and the EXIF and XMP segments dropped
/// ("ODIPTCRemoveEXIF", "ODIPTCRemoveXMP"). The record's carried resources are emptied.
/// Nothing for a null record (paramErr). Answers the write's error (noErr when written).
/// With intoPictureOnly a file that is no picture holding metadata (a text, a file cut
/// before its metadata could be read) is left as it was (paramErr), where it would get the
/// record in its resource fork.
OSErr writeEditedIPTCToFile(ODBContextManager* context, T_IPTCRecS* edited, FSRef file, bool intoPictureOnly = false);

/// The caption of a JPEG or TIFF file; its dates are set back after the write.
OSErr setIPTCCaptionOfFile(ODBContextManager* context, const std::string& caption, FSRef file);
/// The same for the file of the name in the folder of the given file, when it exists.
/// Names that could leave the folder ("/" inside, "." or "..") are refused.
OSErr setIPTCCaptionOfNamedFile(ODBContextManager* context, const std::string& name, const std::string& caption,
                                FSRef file);
/// The lines of a description file (a file name and its description each), decoded
/// from Windows Latin-1, else Mac Roman, as UTF-8 pairs. Lines without a description
/// separator are left out.
std::vector<std::pair<std::string, std::string>> parseDescriptionFile(const UInt8* bytes, std::size_t length);
/// The captions of the files that the "DESCRIPT.ION" (else "descript.ion") of the
/// file's folder names; the first error of a file not written is answered, and each
/// file not written is added to failed (its path and error) when given.
OSErr insertDescriptionFileIntoCaptions(ODBContextManager* context, FSRef file,
                                        std::vector<std::pair<std::string, OSErr>>* failed = nullptr);
/// The template with every "&" and hexadecimal tag number replaced by the value text of
/// that EXIF tag ("&" before anything else dropped with the character after it).
std::string fillEXIFCaptionTemplate(const EXIFStructRec* record, std::string_view captionTemplate);
/// The caption of a JPEG or TIFF file from the filled template; its dates kept. A file
/// without EXIF is left alone.
OSErr copyEXIFTagsToCaption(ODBContextManager* context, const std::string& captionTemplate, FSRef file);

/// The EXIF values into the XMP of a JPEG or TIFF file; kExifToolUnchanged, the file
/// not written, when it holds no EXIF.
OSErr copyEXIFToXMPOfFile(ODBContextManager* context, FSRef file);
/// Every IPTC field (with the 'ANPA' resource and the EXIF texts) into the XMP.
/// A file holding neither IPTC nor XMP is left as it was (kExifToolUnchanged).
OSErr copyAllIPTCToXMPOfFile(ODBContextManager* context, FSRef file);
/// The caption of a JPEG from its whole comment; the comment stays.
OSErr copyJPEGCommentToIPTCCaption(ODBContextManager* context, FSRef file);
/// The comment of a JPEG from its caption and a line feed. A file without a caption, or
/// whose comment already reads so, is left as it was (kExifToolUnchanged).
OSErr copyIPTCCaptionToJPEGComment(ODBContextManager* context, FSRef file);

}  // namespace od
