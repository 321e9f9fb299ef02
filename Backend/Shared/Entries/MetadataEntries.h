// The metadata of an open image as the document bridge reads and changes it: the
// comment, the parsed EXIF record and its formatted lines, the XMP packet and object,
// the ExifTool text, the IPTC record field by field (created on the first change, never
// by reading), the raw-development crop and face regions kept in it, and the image as
// text (EXIF lines, a comparison line, its file path, time code, data URLs).
//
// The records themselves (parsing, formatting, writing) belong to the metadata engine;
// these entries read and replace them in the image record.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/Quartz/CoreGraphics.h"

struct EXIFStructRec;

namespace od {

class ODBContextManager;
class ODXMPMetaData;
struct XMPMetaObject;

// ---- Comment --------------------------------------------------------------------------

/// The comment's bytes as UTF-8 (a byte-order mark dropped), read in the system
/// encoding when they are not UTF-8; none without a comment.
std::optional<std::string> copyDocComment(ODDocumentData* document);
/// Replaces the comment by the text's UTF-8 bytes; none removes it.
void setDocComment(ODDocumentData* document, const std::optional<std::string>& text);
bool hasDocSpotlightComment(ODDocumentData* document);

// ---- EXIF -----------------------------------------------------------------------------

/// Stores the record pointer; the old one is not freed (the GPS writers pass a record
/// they changed in place or that replaces the old one they freed).
void setDocEXIFData(ODDocumentData* document, EXIFStructRec* exif);
SInt64 getDocEXIFCount(ODDocumentData* document);
/// The line is a section heading (its name begins "--").
bool isDocEXIFSectionAtIndex(ODDocumentData* document, SInt64 index);
SInt64 getDocEXIFTagAtIndex(ODDocumentData* document, SInt64 index);
SInt64 getDocEXIFSectionTagAtIndex(ODDocumentData* document, SInt64 index);
std::optional<std::string> copyDocEXIFValueAtIndex(ODDocumentData* document, SInt64 index);
std::optional<std::string> copyDocEXIFDescriptionAtIndex(ODDocumentData* document, SInt64 index);
/// Name and value of the first line with the tag; none when the text is empty (an
/// empty value is a single blank).
std::optional<std::string> copyDocEXIFNameForTag(ODDocumentData* document, UInt16 tag);
std::optional<std::string> copyDocEXIFValueForTag(ODDocumentData* document, UInt16 tag);

// ---- XMP ------------------------------------------------------------------------------

XMPMetaObject* getDocXMPObject(ODDocumentData* document);
/// A wrapper of the record's XMP object, parsed from the packet when there is none yet,
/// or made empty with create; none when no object results. The record keeps the object.
std::unique_ptr<ODXMPMetaData> getDocXMPMetaData(ODDocumentData* document, bool create);
/// Replaces the record's packet by its XMP object serialised; nothing without an object
/// or when it does not serialise (the old packet stays).
void storeDocXMPObjectInPacket(ODDocumentData* document);
/// Writes the IPTC fields into the XMP object (made when missing) and replaces the
/// packet by the newly serialised one.
void syncDocIPTCToXMP(ODDocumentData* document);
/// The packet with line feeds turned into carriage returns; none without packet.
std::optional<std::string> copyDocXMPString(ODDocumentData* document);

/// ExifTool's text of the document's file (else of the file it was read from), run
/// once per document; none without text.
std::optional<std::string> copyDocExifToolInfo(ODDocumentData* document);

/// The information texts of the palette and of the full list.
std::string getDocInfoForKey(ODBContextManager* context, ODDocumentData* document, int key);
/// Drops the ExifTool text read for the document, so that the next request runs
/// ExifTool again (after the EXIF data changed).
void invalidateDocExifToolInfo(ODDocumentData* document);
std::string getDocFullInfoForKey(ODBContextManager* context, ODDocumentData* document, int key, bool nameFlag);

// ---- IPTC record ----------------------------------------------------------------------

/// The record, created (zeroed, urgency -1) when missing; none when memory ran out.
T_IPTCRecS* ensureDocIPTCRecord(ODDocumentData* document);
T_IPTCRecS* getDocIPTCRecord(ODDocumentData* document);
void createDocIPTCRecord(ODDocumentData* document);
void disposeDocIPTCRecord(ODDocumentData* document);
/// 0 without record.
SInt32 getDocRating(ODDocumentData* document);
/// False when no record could be made.
bool setDocRating(ODDocumentData* document, SInt32 rating);

/// A text, list (15 subcategories, 17 keywords, 23 people: "; "-joined) or date field
/// (9: the medium date style, empty for a short or zero date) by its field index; none
/// without record or for an index that is none of these.
std::optional<std::string> getDocIPTCField(ODDocumentData* document, int index);
/// Sets a text field (its UTF-8 bytes up to a zero byte, kept whole however long), a
/// list (split at ";", and at blanks with "ODAllowSpaceForIPTCList"; trimmed, empty
/// entries dropped) or the date (a date text of the user's locale).
void setDocIPTCField(ODBContextManager* context, ODDocumentData* document, int index, std::string_view text);
/// The entries of a list field (15, 17 or 23) one by one; none without record or for
/// another index.
std::optional<std::vector<std::string>> getDocIPTCListEntries(ODDocumentData* document, int index);
/// Replaces a list field's entries, each taken whole; false (the list as it was) for
/// another index or more entries than a list holds.
bool setDocIPTCListEntries(ODDocumentData* document, int index, const std::vector<std::string>& entries);

// One getter and one setter per field, over the field-index entries above: the getters
// answer none without a record, the setters make it. The lists (keywords, people,
// supplemental categories) and the date follow the index entries' rules.
std::optional<std::string> getDocIPTCCaption(ODDocumentData* document);
void setDocIPTCCaption(ODBContextManager* context, ODDocumentData* document, std::string_view text);
std::optional<std::string> getDocIPTCCaptionWriter(ODDocumentData* document);
void setDocIPTCCaptionWriter(ODBContextManager* context, ODDocumentData* document, std::string_view text);
std::optional<std::string> getDocIPTCHeadline(ODDocumentData* document);
void setDocIPTCHeadline(ODBContextManager* context, ODDocumentData* document, std::string_view text);
std::optional<std::string> getDocIPTCObjectName(ODDocumentData* document);
void setDocIPTCObjectName(ODBContextManager* context, ODDocumentData* document, std::string_view text);
std::optional<std::string> getDocIPTCEvent(ODDocumentData* document);
void setDocIPTCEvent(ODBContextManager* context, ODDocumentData* document, std::string_view text);
std::optional<std::string> getDocIPTCKeywords(ODDocumentData* document);
void setDocIPTCKeywords(ODBContextManager* context, ODDocumentData* document, std::string_view text);
std::optional<std::string> getDocIPTCPeople(ODDocumentData* document);
void setDocIPTCPeople(ODBContextManager* context, ODDocumentData* document, std::string_view text);
std::optional<std::string> getDocIPTCCategory(ODDocumentData* document);
void setDocIPTCCategory(ODBContextManager* context, ODDocumentData* document, std::string_view text);
std::optional<std::string> getDocIPTCSupplementalCategories(ODDocumentData* document);
void setDocIPTCSupplementalCategories(ODBContextManager* context, ODDocumentData* document, std::string_view text);
std::optional<std::string> getDocIPTCByline(ODDocumentData* document);
void setDocIPTCByline(ODBContextManager* context, ODDocumentData* document, std::string_view text);
std::optional<std::string> getDocIPTCBylineTitle(ODDocumentData* document);
void setDocIPTCBylineTitle(ODBContextManager* context, ODDocumentData* document, std::string_view text);
std::optional<std::string> getDocIPTCCredit(ODDocumentData* document);
void setDocIPTCCredit(ODBContextManager* context, ODDocumentData* document, std::string_view text);
std::optional<std::string> getDocIPTCSource(ODDocumentData* document);
void setDocIPTCSource(ODBContextManager* context, ODDocumentData* document, std::string_view text);
std::optional<std::string> getDocIPTCEditStatus(ODDocumentData* document);
void setDocIPTCEditStatus(ODBContextManager* context, ODDocumentData* document, std::string_view text);
std::optional<std::string> getDocIPTCSpecialInstructions(ODDocumentData* document);
void setDocIPTCSpecialInstructions(ODBContextManager* context, ODDocumentData* document, std::string_view text);
std::optional<std::string> getDocIPTCDateCreated(ODDocumentData* document);
void setDocIPTCDateCreated(ODBContextManager* context, ODDocumentData* document, std::string_view text);
std::optional<std::string> getDocIPTCCity(ODDocumentData* document);
void setDocIPTCCity(ODBContextManager* context, ODDocumentData* document, std::string_view text);
std::optional<std::string> getDocIPTCProvinceState(ODDocumentData* document);
void setDocIPTCProvinceState(ODBContextManager* context, ODDocumentData* document, std::string_view text);
std::optional<std::string> getDocIPTCCountry(ODDocumentData* document);
void setDocIPTCCountry(ODBContextManager* context, ODDocumentData* document, std::string_view text);
std::optional<std::string> getDocIPTCReference(ODDocumentData* document);
void setDocIPTCReference(ODBContextManager* context, ODDocumentData* document, std::string_view text);
std::optional<std::string> getDocIPTCLocation(ODDocumentData* document);
void setDocIPTCLocation(ODBContextManager* context, ODDocumentData* document, std::string_view text);
std::optional<std::string> getDocIPTCCopyright(ODDocumentData* document);
void setDocIPTCCopyright(ODBContextManager* context, ODDocumentData* document, std::string_view text);
std::optional<std::string> getDocIPTCURL(ODDocumentData* document);
void setDocIPTCURL(ODBContextManager* context, ODDocumentData* document, std::string_view text);
std::optional<std::string> getDocIPTCRightsUsageTerms(ODDocumentData* document);
void setDocIPTCRightsUsageTerms(ODBContextManager* context, ODDocumentData* document, std::string_view text);
std::optional<std::string> getDocIPTCContactCity(ODDocumentData* document);
void setDocIPTCContactCity(ODBContextManager* context, ODDocumentData* document, std::string_view text);
std::optional<std::string> getDocIPTCContactCountry(ODDocumentData* document);
void setDocIPTCContactCountry(ODBContextManager* context, ODDocumentData* document, std::string_view text);
std::optional<std::string> getDocIPTCContactExtendedAddress(ODDocumentData* document);
void setDocIPTCContactExtendedAddress(ODBContextManager* context, ODDocumentData* document, std::string_view text);
std::optional<std::string> getDocIPTCContactPostalCode(ODDocumentData* document);
void setDocIPTCContactPostalCode(ODBContextManager* context, ODDocumentData* document, std::string_view text);
std::optional<std::string> getDocIPTCContactRegion(ODDocumentData* document);
void setDocIPTCContactRegion(ODBContextManager* context, ODDocumentData* document, std::string_view text);
std::optional<std::string> getDocIPTCContactEMail(ODDocumentData* document);
void setDocIPTCContactEMail(ODBContextManager* context, ODDocumentData* document, std::string_view text);
std::optional<std::string> getDocIPTCContactPhone(ODDocumentData* document);
void setDocIPTCContactPhone(ODBContextManager* context, ODDocumentData* document, std::string_view text);
std::optional<std::string> getDocIPTCContactURL(ODDocumentData* document);
void setDocIPTCContactURL(ODBContextManager* context, ODDocumentData* document, std::string_view text);
/// Urgency: 0 without record, -1 for none.
SInt32 getDocIPTCUrgency(ODDocumentData* document);
void setDocIPTCUrgency(ODDocumentData* document, SInt32 urgency);
/// Copyright status: 1 public domain, 2 copyrighted, anything else 0 (unknown).
SInt32 getDocIPTCCopyrightStatus(ODDocumentData* document);
void setDocIPTCCopyrightStatus(ODDocumentData* document, SInt32 status);

/// Fills the record from an IPTC file (an XMP packet when it begins "<?", else IIM).
void loadDocIPTCFromFile(ODBContextManager* context, ODDocumentData* document, const FSRef* file);
/// Writes the record as a file of type '8BFI': IIM bytes (asIIM) or an XMP packet. An
/// existing file is replaced only by a complete new one.
OSErr saveDocIPTCToFile(ODBContextManager* context, ODDocumentData* document, const FSRef* file, bool asIIM);
/// Non-empty IIM data replaces the record; empty data changes nothing.
void pasteDocIPTCData(ODBContextManager* context, ODDocumentData* document, const std::vector<UInt8>& data);
/// The record as IIM bytes; none without a record (or one that makes no block).
std::optional<std::vector<UInt8>> copyDocIPTCData(ODBContextManager* context, ODDocumentData* document);

// ---- Organiser crop and faces ---------------------------------------------------------

bool hasUnappliedOrganiserXMP(ODDocumentData* document);
bool hasUnappliedOrganiserCrop(ODDocumentData* document);
/// The unapplied crop in pixels (fractions clamped into 0-1, left/top never past
/// right/bottom); the whole image without one.
void getOrganiserCrop(ODDocumentData* document, SInt64* left, SInt64* top, SInt64* right, SInt64* bottom);
SInt64 getOrganiserFaceCount(ODDocumentData* document);
/// The face region's rectangle (fractions) and name; false, outputs untouched and the
/// name none, for an index out of range.
bool getOrganiserFace(ODDocumentData* document, SInt64 index, double* left, double* top, double* width,
                      double* height, std::optional<std::string>* name);

// ---- The image as text ----------------------------------------------------------------

/// One "name<TAB>value" line per EXIF entry; none without EXIF.
std::optional<std::string> getEXIFText(ODDocumentData* document);
/// "name (WxH, depth)" or "(WxH, depth)" as a Pascal string.
void getCompareFileInfo(ODDocumentData* document, StringPtr out, bool withName);
/// The file's path with its folders separated by colons (classic style, no leading
/// separator) or, with windowsStyle, by backslashes from the root ("\home\a.jpg");
/// "invalid path" for a document without a file or a file that is gone.
std::string getDocFilePathText(ODDocumentData* document, bool windowsStyle);
/// The same notations of an existing file's absolute path, whatever document holds it
/// (a movie's document keeps no file reference); "invalid path" for another path.
std::string filePathText(const std::string& path, bool windowsStyle);
void getSMPTETimeCode(ODDocumentData* document, StringPtr out);
void getSMPTEUserBits(ODDocumentData* document, StringPtr out);
/// The picture (the selection when there is one) reduced to 48 x 48 black and white and
/// compressed as X-Face text; none when the encoder is missing or refuses it.
std::optional<std::string> getXFaceText(ODBContextManager* context, ODDocumentData* document);
/// "data:image/<type>;base64,..." of the picture (the selection's pixels when there is
/// a selection, else the current layer) written by the format's writer with the save
/// settings; lines of 80 characters end in CR LF. None when writing fails.
std::optional<std::string> getDataURLForJPEG(ODBContextManager* context, ODDocumentData* document);
std::optional<std::string> getDataURLForPNG(ODBContextManager* context, ODDocumentData* document);
std::optional<std::string> getDataURLForGIF(ODBContextManager* context, ODDocumentData* document);

// ---- Save for web ----------------------------------------------------------------------
// The web image of a bitmap context: a temporary document holds the context as its
// picture; "ODWWWEmbedXMPIPTC" lends it the source's XMP and IPTC, "ODWWWEmbedEXIF" its
// EXIF, and without "ODWWWMergeColorProfile" it takes the source's profile. "ODWWWFormat"
// 0 writes JPEG ("ODWWWJPEGQuality", "ODWWWJPEGProgressive"), 1 PNG ("ODWWWPNGMode" other than 0
// quantises to a palette of "ODWWWPNGQuality"). The source keeps its own records.

/// Writes the web image into a temporary file: its byte length into *outLength and the
/// decoded file into *image (the previous image released). False, both left, when the
/// file cannot be written or read back.
bool calculateWebPreview(ODBContextManager* context, ODDocumentData* source, CGContextRef picture,
                                  CGImageRef* image, SInt64* outLength);
/// Asks for the destination (the source's name with ".jpg" or ".png") through the
/// save-for-web request and writes the web image there, at 72 dpi with
/// "ODWWWReduceTo72PPI". userCanceledErr when the request is declined or unanswered.
OSErr saveImageForWeb(ODBContextManager* context, ODDocumentData* source, CGContextRef picture);

// ---- The document bridge's names for the entries above ---------------------------------
// The bridge's metadata members reach these entries under these names; each is the
// entry above, with its rules.

inline bool hasDocUnappliedCameraRawSettings(ODDocumentData* document) { return hasUnappliedOrganiserXMP(document); }
inline bool hasDocUnappliedCameraRawCrop(ODDocumentData* document) { return hasUnappliedOrganiserCrop(document); }
inline void getDocCameraRawCropRect(ODDocumentData* document, SInt64* left, SInt64* top, SInt64* right,
                                    SInt64* bottom) {
  getOrganiserCrop(document, left, top, right, bottom);
}
inline SInt64 getDocFaceCount(ODDocumentData* document) { return getOrganiserFaceCount(document); }
inline bool getDocFaceAtIndex(ODDocumentData* document, SInt64 index, double* left, double* top, double* width,
                              double* height, std::optional<std::string>* name) {
  return getOrganiserFace(document, index, left, top, width, height, name);
}
inline void compareInfoText(ODDocumentData* document, StringPtr out, bool withName) {
  getCompareFileInfo(document, out, withName);
}
inline std::optional<std::string> copyDocEXIFText(ODDocumentData* document) { return getEXIFText(document); }
inline std::optional<std::string> copyDocXFaceText(ODBContextManager* context, ODDocumentData* document) {
  return getXFaceText(context, document);
}
inline std::optional<std::string> copyDocDataURIJPEG(ODBContextManager* context, ODDocumentData* document) {
  return getDataURLForJPEG(context, document);
}
inline std::optional<std::string> copyDocDataURIPNG(ODBContextManager* context, ODDocumentData* document) {
  return getDataURLForPNG(context, document);
}
inline std::optional<std::string> copyDocDataURIGIF(ODBContextManager* context, ODDocumentData* document) {
  return getDataURLForGIF(context, document);
}
/// Style 0 is the classic colon-separated path, any other the Windows style.
inline std::string copyDocFilePathText(ODDocumentData* document, SInt64 style) {
  return getDocFilePathText(document, style != 0);
}
inline void getDocSMPTETimeCode(ODDocumentData* document, StringPtr out) { getSMPTETimeCode(document, out); }
inline void getDocSMPTEUserBits(ODDocumentData* document, StringPtr out) { getSMPTEUserBits(document, out); }
inline void pasteIPTCDataIntoDoc(ODBContextManager* context, ODDocumentData* document,
                                 const std::vector<UInt8>& data) {
  pasteDocIPTCData(context, document, data);
}

}  // namespace od
