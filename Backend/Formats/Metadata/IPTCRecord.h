// The IPTC record: an image's descriptive metadata in memory (the IPTC-IIM texts, the
// IPTC Core creator-contact texts, rating and colour label, copyright marking, a
// raw-development crop, face regions and carried Photoshop image resources), and the
// operations every metadata reader, writer and editor uses on it.
//
// Values are sized blocks (SizedBlock.h) holding the value's bytes with no terminator;
// a null pointer is the absent value. A list is a block of kIPTCListCapacity value
// pointers plus a count of the entries in use. The record owns everything it points
// to: replacing a value releases the old one and freeIPTCRecord releases all of them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;

/// One IPTC value: a sized block of value bytes (no terminator), null when absent.
using IPTCValue = char*;

/// The most entries of a list (keywords, supplemental categories): more than a photo
/// carries (a file with 1,200 keywords keeps them all), a bound for hostile ones. The
/// pointer block grows with the list.
inline constexpr SInt32 kIPTCListCapacity = 4096;
inline constexpr int kIPTCOtherDatasetCount = 256;  // record-2 datasets by number
inline constexpr int kIPTCMaxFaces = 256;           // face regions
inline constexpr int kIPTCMaxResources = 256;       // carried image resources
/// The buffer getIPTCFieldText writes into: the longest field text and its NUL.
inline constexpr std::size_t kIPTCFieldTextBufferSize = 40001;
/// The working buffer of joined lists and re-encoded values, terminator included.
inline constexpr std::size_t kIPTCWorkBufferSize = 10240;

struct T_IPTCRecS {
  IPTCValue caption;              // IIM 2:120
  IPTCValue captionWriter;        // IIM 2:122
  IPTCValue headline;             // IIM 2:105
  IPTCValue specialInstructions;  // IIM 2:40
  IPTCValue byLine;               // IIM 2:80
  IPTCValue byLineTitle;          // IIM 2:85
  IPTCValue credit;               // IIM 2:110
  IPTCValue source;               // IIM 2:115
  IPTCValue objectName;           // IIM 2:5
  IPTCValue dateCreated;          // IIM 2:55, YYYYMMDD
  IPTCValue city;                 // IIM 2:90
  IPTCValue state;                // IIM 2:95
  IPTCValue country;              // IIM 2:101
  IPTCValue reference;            // IIM 2:103
  IPTCValue category;             // IIM 2:15
  IPTCValue* subCategories;       // IIM 2:20
  SInt32 subCategoryCount;
  SInt32 urgency;  // IIM 2:10, 0-9; -1 none
  IPTCValue* keywords;  // IIM 2:25
  SInt32 keywordCount;
  IPTCValue copyright;  // IIM 2:116
  IPTCValue url;        // web statement of rights
  SInt16 reserved16;
  SInt32 rating;  // 0 none, 1-5
  Str31 label;    // colour-label name
  IPTCValue* people;  // IIM 2:118
  SInt32 peopleCount;
  IPTCValue event;     // IIM 2:22
  IPTCValue status;    // IIM 2:7
  IPTCValue location;  // IIM 2:92
  SInt32 rawSettingsNotApplied;
  IPTCValue contactCity;
  IPTCValue contactCountry;
  IPTCValue contactExtendedAddress;
  IPTCValue contactPostalCode;
  IPTCValue contactRegion;
  IPTCValue contactEMail;
  IPTCValue contactPhone;
  IPTCValue contactURL;
  SInt32 copyrightStatus;  // 0 not stated, 1 not marked, 2 marked
  IPTCValue rightsUsageTerms;
  IPTCValue otherDatasets[kIPTCOtherDatasetCount];  // 2:00 (the record version) kept as read
  // The datasets of the records other than 2 (the envelope record 1 but its coded
  // character set, the news-photo and object-data records), headers included, in the
  // order read: the writer puts them back around record 2.
  IPTCValue otherRecords;
  SInt64 hasCrop;
  double cropLeft, cropTop, cropRight, cropBottom;  // fractions of the image
  double cropReserved;
  SInt64 faceCount;
  char* faceNames[kIPTCMaxFaces];  // sized blocks holding NUL-terminated names
  double faceLeft[kIPTCMaxFaces];
  double faceTop[kIPTCMaxFaces];
  double faceWidth[kIPTCMaxFaces];
  double faceHeight[kIPTCMaxFaces];
  SInt64 resourceCount;
  Str255 resourceNames[kIPTCMaxResources];
  SInt16 resourceIDs[kIPTCMaxResources];
  SInt64 resourceLengths[kIPTCMaxResources];
  void* resourceData[kIPTCMaxResources];  // sized blocks
  // Set when a list read into the record held more entries than kIPTCListCapacity: the
  // record keeps only the first ones, so writing it back would lose the rest unseen.
  // Not part of any stored form; a copy of the record carries it.
  bool listOverCapacity;
};

// ---- Field indexes ----------------------------------------------------------------

/// The IPTC field index of getIPTCFieldText and storeXMPTextInIPTCField.
enum IPTCFieldIndex : int {
  kIPTCCaption = 0,
  kIPTCCaptionWriter = 1,
  kIPTCHeadline = 2,
  kIPTCSpecialInstructions = 3,
  kIPTCByLine = 4,
  kIPTCByLineTitle = 5,
  kIPTCCredit = 6,
  kIPTCSource = 7,
  kIPTCObjectName = 8,
  kIPTCDateCreated = 9,
  kIPTCCity = 10,
  kIPTCState = 11,
  kIPTCCountry = 12,
  kIPTCReference = 13,
  kIPTCCategory = 14,
  kIPTCSubCategories = 15,
  kIPTCUrgency = 16,
  kIPTCKeywords = 17,
  kIPTCCopyright = 18,
  kIPTCURL = 19,
  kIPTCRating = 20,
  kIPTCLabel = 21,
  kIPTCEvent = 22,
  kIPTCPeople = 23,
  kIPTCStatus = 24,
  kIPTCLocation = 25,
  kIPTCRawSettingsNotApplied = 26,
  kIPTCContactCity = 27,
  kIPTCContactCountry = 28,
  kIPTCContactExtendedAddress = 29,
  kIPTCContactPostalCode = 30,
  kIPTCContactRegion = 31,
  kIPTCContactEMail = 32,
  kIPTCContactPhone = 33,
  kIPTCContactURL = 34,
  kIPTCCopyrightStatus = 35,
  kIPTCRightsUsageTerms = 36,
};

/// The text field of an IPTC field index (a field holding one value), or null for the
/// lists, the numbers, the label and indexes outside 0-36.
IPTCValue* iptcTextFieldForIndex(T_IPTCRecS* rec, int index);
const IPTCValue* iptcTextFieldForIndex(const T_IPTCRecS* rec, int index);
/// The list and its count of index 15, 17 or 23; false for any other index.
bool iptcListFieldForIndex(T_IPTCRecS* rec, int index, IPTCValue*** list, SInt32** count);

/// The most bytes the IIM lets a field's dataset hold (for a list, each entry), and the
/// field's name; 0 and null for the fields with no IIM dataset (rights URL, rating,
/// label, raw settings, contact, marking, usage terms) and indexes outside 0-36.
std::size_t iimFieldMaximumBytes(int index);
const char* iimFieldName(int index);

// ---- Creation, freeing, copying ---------------------------------------------------

/// A zeroed record with urgency -1 when *rec is null; an existing record stays as it
/// is; nothing happens when memory runs out.
void createIPTCRecordIfNeeded(T_IPTCRecS** rec);
/// Frees every value, list, other dataset, face name and carried resource, then the
/// record, and sets *rec to null. A null pointer is allowed.
void freeIPTCRecord(T_IPTCRecS** rec);
/// Frees the entries below *count and the pointer block; *list null, *count 0.
void freeIPTCList(IPTCValue** list, SInt32* count);
/// *dst becomes null, then, for a source, a new record with copies of the IIM texts,
/// the contact texts, the three lists, the urgency, the other datasets and records and
/// listOverCapacity; everything else zero.
void copyIPTCRecord(T_IPTCRecS** dst, const T_IPTCRecS* src);
/// The same with everything else the record holds too: the urgency, rating, label,
/// rights status, crop, faces and carried resources.
void cloneIPTCRecord(T_IPTCRecS** dst, const T_IPTCRecS* src);
/// Releases *dst and stores a copy of src (nothing for a null source).
void copyIPTCValue(const char* src, IPTCValue* dst);
/// Frees *dst; for a source list a new list with copies of the entries below srcCount
/// (an absent entry becomes an empty value, at most kIPTCListCapacity entries).
void copyIPTCList(const IPTCValue* src, IPTCValue** dst, SInt32 srcCount, SInt32* dstCount);
/// Copies the fields the preference elements allow (iptcArrElement: 0 = copy), then
/// rating, label and the carried resources; a null source clears the allowed fields.
void copyIPTCFieldsByPreference(ODBContextManager* context, const T_IPTCRecS* src, T_IPTCRecS* dst);

// ---- Values and lists as text -----------------------------------------------------

/// Releases *value and stores a copy of the bytes; an empty text gives an empty value.
/// Leaves the value absent when a block cannot be had.
void setIPTCValueFromBytes(IPTCValue* value, const void* bytes, std::size_t length);
/// The value's text: UTF-8, else the system encoding (Mac OS Roman); empty for null.
std::string stringFromIPTCValue(const char* value);
/// Releases the old value and stores the string's bytes; a string whose bytes and
/// terminator do not fit kIPTCWorkBufferSize is cut after the last whole character
/// that fits.
void setIPTCValueFromString(IPTCValue* value, std::string_view text);
/// Appends a copy of the bytes as the list's last entry, creating the pointer block on
/// the first append. False, and nothing appended, when the list is full or memory
/// runs out.
bool appendIPTCListEntry(IPTCValue** list, SInt32* count, const void* bytes, std::size_t length);
/// The non-null entries joined with "; ", cut to kIPTCWorkBufferSize - 1 bytes.
std::string stringFromIPTCList(const IPTCValue* const* list, SInt32 count);
/// Rebuilds the list from the text: split at ';' (and at blanks with the defaults key
/// "ODAllowSpaceForIPTCList"), trimmed, empty pieces dropped, at most
/// kIPTCListCapacity entries. maxEntryLength is not used.
void setIPTCListFromString(IPTCValue** list, SInt32* count, long maxEntryLength, std::string_view text);

// ---- Dates ------------------------------------------------------------------------

/// The YYYYMMDD value in the user's medium date style; empty for a null, short or
/// zero date.
std::string displayStringFromIPTCDate(const char* value);
/// Sets the date from a date text of the user's locale; a text that is no date reports
/// message 69 (mode reportMode) and leaves the date absent.
void setIPTCDateFromString(ODBContextManager* context, IPTCValue* date, std::string_view text, SInt16 reportMode);
/// The same with the text's first 255 bytes and mode 0.
void setIPTCDateCreatedFromString(ODBContextManager* context, IPTCValue* date, std::string_view text);

// ---- Field text by index, re-encoding, resources -----------------------------------

/// The field's text as a NUL-terminated string in buffer (bufferSize bytes, normally
/// kIPTCFieldTextBufferSize); 1 when the field holds a value, else 0 and an empty
/// buffer. Never writes past bufferSize: longer list texts are cut there.
int getIPTCFieldText(const T_IPTCRecS* rec, int index, char* buffer,
                     std::size_t bufferSize = kIPTCFieldTextBufferSize);
/// One text for each field 0-36 (a list's entries kept apart, the date created with its
/// time created) that differs exactly where the fields differ: which fields a change
/// touched is the indexes whose texts differ before and after it.
std::vector<std::string> iptcFieldStates(const T_IPTCRecS* rec);
/// Field index of src into dst: a text, a list entry by entry, a number or the label;
/// the date created with its time created.
void copyIPTCField(const T_IPTCRecS* src, T_IPTCRecS* dst, int index);

/// A record's IPTC as its file held it, for a later write that changes only the fields
/// changed since: the file's own IPTC block (as the block says, before the XMP filled the
/// record; null when the file had none, or once settled) and the record's field states
/// as read (or as last settled). fileHadNone: the file held no IPTC block (own is then an
/// empty record), so that a write with no field changed writes none.
struct IPTCAsRead {
  T_IPTCRecS* own = nullptr;
  std::vector<std::string> states;
  bool fileHadNone = false;
  IPTCAsRead() = default;
  ~IPTCAsRead();
  IPTCAsRead(const IPTCAsRead&) = delete;
  IPTCAsRead& operator=(const IPTCAsRead&) = delete;
};
/// The fields of *record changed since the states as read, by field index. Where the
/// file's own block is kept, every other field of *record becomes the block's (its
/// XMP-filled values dropped; a cut list stays marked), and the own block is let go. The
/// states become the record's now, so that the next settle finds only what changed
/// after this one.
std::vector<bool> settleIPTCRecord(T_IPTCRecS** record, IPTCAsRead* asRead);
/// What a write of record takes by the same rule, nothing taken or changed: a new record,
/// the file's own block with the fields changed since the states as read (a copy of
/// record once settled), or null where the file had no block and no field changed.
/// *changed: the fields changed, by field index.
T_IPTCRecS* iptcRecordToWrite(const T_IPTCRecS* record, const IPTCAsRead& asRead, std::vector<bool>* changed);
/// The bytes decoded in an ICU charset, as UTF-8; none when a byte sequence is not
/// valid in it.
std::optional<std::string> decodeInCharset(std::string_view bytes, const char* charset);
/// Re-encodes a value that is not UTF-8 from the system encoding, Windows Latin-1 or
/// Mac OS Roman into UTF-8; valid UTF-8 and undecodable bytes stay as they are.
void convertIPTCValueToUTF8(IPTCValue* value);
/// convertIPTCValueToUTF8 of every text field and every list entry.
void convertIPTCRecordToUTF8(T_IPTCRecS** rec);
/// Creates the record when absent and, while fewer than kIPTCMaxResources are carried,
/// appends ID, name, length and a copy of the data.
void addCarriedImageResource(SInt16 resourceID, ConstStr255Param name, const void* data, SInt64 length,
                             T_IPTCRecS** rec);
/// True when rawSettingsNotApplied and hasCrop are both set.
bool hasUnappliedCrop(const T_IPTCRecS* rec);

/// The merge test of the readers: 1 when the new bytes are not empty or all blanks and
/// the current value is absent, empty or all blanks; else 0.
int shouldFillIPTCField(const char* current, const void* bytes, std::size_t length);

}  // namespace od
