// The IPTC record as a dictionary of texts and back (for the interface's IPTC dialogs),
// a file's IPTC, EXIF and GPS metadata lifted out as data blocks for the browser's copy
// commands, the pasting of such blocks into other files, and two helpers that turn IPTC
// texts into zero-terminated strings.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;

/// Keys ("Caption", "Keywords", "Urgency", ...) to texts; lists are joined with ";".
using IPTCDictionary = std::map<std::string, std::string>;
/// Every key of the dictionary, in the order of the record.
const std::vector<std::string>& iptcDictionaryKeys();

/// Texts that exist, are not empty and are UTF-8, the two numbers in decimal, the three
/// lists always (each entry followed by ";").
IPTCDictionary createDictionaryFromIPTCRecord(const T_IPTCRecS* record);
/// A new record (free it with disposeIPTCRecord): the non-empty texts, the numbers
/// (0 for a text that is no number; missing keys keep urgency -1 and status 0), the
/// lists split at "," and ";". Null when memory runs out.
T_IPTCRecS* createIPTCRecordFromDictionary(ODBContextManager* context, const IPTCDictionary& dictionary);
/// Frees the record with everything it holds; the pointer is cleared.
void disposeIPTCRecord(T_IPTCRecS** record);

void setDictionaryStringFromBlock(const char* value, IPTCDictionary* dictionary, const std::string& key);
void setDictionaryIntegerString(long value, IPTCDictionary* dictionary, const std::string& key);
void setDictionaryJoinedList(const IPTCValue* list, SInt32 count, IPTCDictionary* dictionary, const std::string& key);
void setIPTCFieldFromDictionary(IPTCValue* field, const IPTCDictionary& dictionary, const std::string& key);
void setIPTCListFromDictionary(ODBContextManager* context, IPTCValue** list, SInt32* count,
                               const IPTCDictionary& dictionary, const std::string& key);
/// The number of the key's text (0 for none or no number); false when the key is missing.
bool getIntFromDictionary(const IPTCDictionary& dictionary, const std::string& key, SInt32* value);

/// The longest text copyIPTCValueToCString takes.
inline constexpr std::size_t kLongestIPTCCString = 40000;
/// The bytes and a zero into the buffer (kLongestIPTCCString + 1 bytes); 0 (the buffer
/// untouched) for a missing, empty or longer text.
int copyIPTCValueToCString(const char* value, char* buffer);
/// The entries (each at most 255 bytes) joined with ";" and cut to 255 bytes after each
/// step, then a zero; 0 for a missing list or a count below 1.
int joinIPTCListIntoCString(const IPTCValue* list, SInt32 count, char* buffer);

using MetadataData = std::vector<std::uint8_t>;
/// The IPTC-IIM bytes of the file's record; none without one.
std::optional<MetadataData> createIPTCDataOfFile(ODBContextManager* context, FSRef file);
/// The payload of a JPEG's first "Exif" APP1 segment (from "Exif" on); none otherwise.
std::optional<MetadataData> createEXIFDataOfFile(FSRef file);
/// The same, only when its EXIF holds a GPS latitude and longitude.
std::optional<MetadataData> createEXIFGPSDataOfFile(FSRef file);

/// Whether pasted EXIF data can go into a JPEG: "Exif" and two zeros, a TIFF structure
/// that parses, and no more than one segment's payload.
bool isPastableEXIFData(const std::uint8_t* data, std::size_t length);
/// The file's IPTC replaced as a whole by the pasted IIM data (its XMP keeps its other
/// properties). Data that parses into no record changes nothing (paramErr). Answers the
/// write's error.
OSErr pasteIPTCIntoFile(ODBContextManager* context, const MetadataData& data, FSRef file);
/// Pasted EXIF data (when pastable) becomes the EXIF segment of a JPEG file; GPS data
/// of exactly 16 bytes (latitude, then longitude, two doubles) is written as the
/// position, asking before an existing one is replaced unless *overwrite is set; the
/// answer "all" sets it. Answers the first write's error (fBsyErr for a file another
/// program holds): a file not written never answers noErr.
OSErr pasteEXIFIntoFile(ODBContextManager* context, const MetadataData& exif, const MetadataData& gps,
                        UInt8* overwrite, FSRef file);

}  // namespace od
