#include "Backend/BrowserCommands/IPTCDictionaries.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "Backend/BrowserCommands/FileMetadataEdit.h"
#include "Backend/BrowserCommands/RatingsAndSidecars.h"
#include "Backend/Formats/JPEGFiles/JPEGMetadataInsertion.h"
#include "Backend/Formats/Metadata/EXIFParser.h"
#include "Backend/Formats/Metadata/IPTCReader.h"
#include "Backend/Formats/Metadata/IPTCWriter.h"
#include "Backend/Formats/MetadataFiles/FileProbes.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringConversions.h"
#include "Metadata/GPS/GPSTags.h"

namespace od {
namespace {

constexpr std::size_t kLongestListEntry = 255;
constexpr std::size_t kGPSDataBytes = 16;
constexpr std::size_t kEXIFHeaderBytes = 6;

struct TextKey {
  const char* key;
  IPTCValue T_IPTCRecS::*field;
};

constexpr TextKey kTextKeys[] = {
    {"Caption", &T_IPTCRecS::caption},
    {"CaptionWriter", &T_IPTCRecS::captionWriter},
    {"Headline", &T_IPTCRecS::headline},
    {"SpecialInstructions", &T_IPTCRecS::specialInstructions},
    {"ByLine", &T_IPTCRecS::byLine},
    {"ByLineTitle", &T_IPTCRecS::byLineTitle},
    {"Credit", &T_IPTCRecS::credit},
    {"Source", &T_IPTCRecS::source},
    {"ObjectName", &T_IPTCRecS::objectName},
    {"DateCreated", &T_IPTCRecS::dateCreated},
    {"City", &T_IPTCRecS::city},
    {"State", &T_IPTCRecS::state},
    {"Country", &T_IPTCRecS::country},
    {"Reference", &T_IPTCRecS::reference},
    {"Category", &T_IPTCRecS::category},
    {"Copyright", &T_IPTCRecS::copyright},
    {"URL", &T_IPTCRecS::url},
    {"Status", &T_IPTCRecS::status},
    {"Location", &T_IPTCRecS::location},
    {"Event", &T_IPTCRecS::event},
    {"RightsUsageTerms", &T_IPTCRecS::rightsUsageTerms},
    {"ContactCity", &T_IPTCRecS::contactCity},
    {"ContactCountry", &T_IPTCRecS::contactCountry},
    {"ContactExtendedAddress", &T_IPTCRecS::contactExtendedAddress},
    {"ContactPostalCode", &T_IPTCRecS::contactPostalCode},
    {"ContactRegion", &T_IPTCRecS::contactRegion},
    {"ContactEMail", &T_IPTCRecS::contactEMail},
    {"ContactPhone", &T_IPTCRecS::contactPhone},
    {"ContactURL", &T_IPTCRecS::contactURL},
};

struct ListKey {
  const char* key;
  IPTCValue* T_IPTCRecS::*list;
  SInt32 T_IPTCRecS::*count;
};

constexpr ListKey kListKeys[] = {
    {"SubCategory", &T_IPTCRecS::subCategories, &T_IPTCRecS::subCategoryCount},
    {"Keywords", &T_IPTCRecS::keywords, &T_IPTCRecS::keywordCount},
    {"People", &T_IPTCRecS::people, &T_IPTCRecS::peopleCount},
};

std::size_t valueSize(const char* value) { return value ? std::size_t(getSizedBlockSize(value)) : 0; }

/// The number a text begins with (blanks skipped, a sign allowed); 0 for none.
SInt32 leadingNumber(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  long value = 0;
  std::from_chars(text.data() + i, text.data() + text.size(), value);
  return SInt32(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

std::optional<MetadataData> handleBytes(Handle h) {
  std::optional<MetadataData> data;
  if (h && GetHandleSize(h) > 0) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(*h);
    data = MetadataData(bytes, bytes + GetHandleSize(h));
  }
  if (h) DisposeHandle(h);
  return data;
}

/// The EXIF record of a segment payload ("Exif", two zeros, the TIFF structure).
EXIFStructRec* parseEXIFPayload(const std::uint8_t* data, std::size_t length) {
  if (!data || length <= kEXIFHeaderBytes || std::memcmp(data, "Exif\0\0", kEXIFHeaderBytes) != 0) return nullptr;
  EXIFStructRec* record = nullptr;
  parseEXIFBlock(data + kEXIFHeaderBytes, SInt64(length - kEXIFHeaderBytes), 0, 0, 0, &record);
  return record;
}

}  // namespace

const std::vector<std::string>& iptcDictionaryKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> k;
    for (const TextKey& t : kTextKeys) k.emplace_back(t.key);
    for (const ListKey& l : kListKeys) k.emplace_back(l.key);
    k.emplace_back("Urgency");
    k.emplace_back("CopyrightStatus");
    return k;
  }();
  return keys;
}

void setDictionaryStringFromBlock(const char* value, IPTCDictionary* dictionary, const std::string& key) {
  if (!dictionary || valueSize(value) == 0) return;
  std::string text(value, valueSize(value));
  // A text that is no UTF-8 makes no string: it is left out.
  if (isValidUTF8(text)) (*dictionary)[key] = std::move(text);
}

void setDictionaryIntegerString(long value, IPTCDictionary* dictionary, const std::string& key) {
  if (dictionary) (*dictionary)[key] = std::to_string(value);
}

void setDictionaryJoinedList(const IPTCValue* list, SInt32 count, IPTCDictionary* dictionary, const std::string& key) {
  if (!dictionary) return;
  std::string joined;
  for (SInt32 i = 0; list && i < count; ++i) joined += std::string(list[i] ? list[i] : "", valueSize(list[i])) + ";";
  (*dictionary)[key] = joined;
}

void setIPTCFieldFromDictionary(IPTCValue* field, const IPTCDictionary& dictionary, const std::string& key) {
  if (!field) return;
  freeSizedBlock(field);
  const auto it = dictionary.find(key);
  if (it != dictionary.end() && !it->second.empty()) setIPTCValueFromBytes(field, it->second.data(), it->second.size());
}

void setIPTCListFromDictionary(ODBContextManager* context, IPTCValue** list, SInt32* count,
                               const IPTCDictionary& dictionary, const std::string& key) {
  const auto it = dictionary.find(key);
  if (it == dictionary.end()) return;
  splitKeywordText(context, list, count, it->second.data(), it->second.size());
}

bool getIntFromDictionary(const IPTCDictionary& dictionary, const std::string& key, SInt32* value) {
  const auto it = dictionary.find(key);
  if (it == dictionary.end()) return false;
  if (value) *value = leadingNumber(it->second);
  return true;
}

IPTCDictionary createDictionaryFromIPTCRecord(const T_IPTCRecS* record) {
  IPTCDictionary dictionary;
  if (!record) return dictionary;
  for (const TextKey& t : kTextKeys) setDictionaryStringFromBlock(record->*t.field, &dictionary, t.key);
  setDictionaryIntegerString(record->urgency, &dictionary, "Urgency");
  setDictionaryIntegerString(record->copyrightStatus, &dictionary, "CopyrightStatus");
  for (const ListKey& l : kListKeys) setDictionaryJoinedList(record->*l.list, record->*l.count, &dictionary, l.key);
  return dictionary;
}

T_IPTCRecS* createIPTCRecordFromDictionary(ODBContextManager* context, const IPTCDictionary& dictionary) {
  T_IPTCRecS* record = nullptr;
  createIPTCRecordIfNeeded(&record);
  if (!record) return nullptr;
  for (const TextKey& t : kTextKeys) setIPTCFieldFromDictionary(&(record->*t.field), dictionary, t.key);
  getIntFromDictionary(dictionary, "Urgency", &record->urgency);
  getIntFromDictionary(dictionary, "CopyrightStatus", &record->copyrightStatus);
  for (const ListKey& l : kListKeys)
    setIPTCListFromDictionary(context, &(record->*l.list), &(record->*l.count), dictionary, l.key);
  return record;
}

void disposeIPTCRecord(T_IPTCRecS** record) { freeIPTCRecord(record); }

int copyIPTCValueToCString(const char* value, char* buffer) {
  const std::size_t n = valueSize(value);
  if (!buffer || n == 0 || n > kLongestIPTCCString) return 0;
  std::memcpy(buffer, value, n);
  buffer[n] = '\0';
  return 1;
}

int joinIPTCListIntoCString(const IPTCValue* list, SInt32 count, char* buffer) {
  if (!list || count < 1 || !buffer) return 0;
  std::string joined;
  for (SInt32 i = 0; i < count; ++i) {
    const std::string entry(list[i] ? list[i] : "", std::min(valueSize(list[i]), kLongestListEntry));
    std::string piece = joined.empty() ? entry : ";" + entry;
    if (!joined.empty() && piece.size() > kLongestListEntry) piece.resize(kLongestListEntry);
    joined += piece;
  }
  std::memcpy(buffer, joined.data(), joined.size());
  buffer[joined.size()] = '\0';
  return 1;
}

std::optional<MetadataData> createIPTCDataOfFile(ODBContextManager* context, FSRef file) {
  MetadataEdit edit(context, file);
  if (!edit.existing()) return std::nullopt;
  void* block = buildIPTCDataFromRecord(context, edit.existing());
  std::optional<MetadataData> data;
  if (block) {
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    data = MetadataData(bytes, bytes + getSizedBlockSize(block));
  }
  freeSizedBlock(&block);
  return data;
}

std::optional<MetadataData> createEXIFDataOfFile(FSRef file) {
  Handle segment = nullptr;
  readJPEGEXIFSegment(&file, &segment);
  return handleBytes(segment);
}

std::optional<MetadataData> createEXIFGPSDataOfFile(FSRef file) {
  std::optional<MetadataData> data = createEXIFDataOfFile(file);
  if (!data) return std::nullopt;
  EXIFStructRec* record = parseEXIFPayload(data->data(), data->size());
  double latitude = 0, longitude = 0;
  const bool position = record && getEXIFGPSPosition(record, &latitude, &longitude);
  freeEXIFStruct(&record);
  return position ? data : std::nullopt;
}

bool isPastableEXIFData(const std::uint8_t* data, std::size_t length) {
  if (length > kJPEGMaxSegmentPayload) return false;
  EXIFStructRec* record = parseEXIFPayload(data, length);
  const bool parsed = record != nullptr;
  freeEXIFStruct(&record);
  return parsed;
}

OSErr pasteIPTCIntoFile(ODBContextManager* context, const MetadataData& data, FSRef file) {
  if (data.empty()) return paramErr;
  T_IPTCRecS* pasted = nullptr;
  parseIPTCData(context, data.data(), SInt64(data.size()), &pasted);
  if (!pasted) return paramErr;
  OSErr err = noErr;
  {
    MetadataEdit edit(context, file);
    err = edit.storeAndWriteRecord(pasted, 0, false);
  }
  freeIPTCRecord(&pasted);
  return err;
}

OSErr pasteEXIFIntoFile(ODBContextManager* context, const MetadataData& exif, const MetadataData& gps,
                        UInt8* overwrite, FSRef file) {
  OSErr result = noErr;
  if (!exif.empty() && isPastableEXIFData(exif.data(), exif.size())) {
    MetadataEdit edit(context, file);
    if (edit.container() == kMetadataContainerJPEG) {
      // Never written under another program's lock.
      const OSErr err = edit.heldElsewhere()
                            ? OSErr(fBsyErr)
                            : insertMetadataIntoJPEGFile(context, nullptr, false, nullptr, false, nullptr,
                                                         edit.fileRef(), 0, false, exif.data(), exif.size(), nullptr,
                                                         false, FOUR_CHAR_CODE("JPEG"));
      if (err && err != fBsyErr) reportFileError(context, err, getNameStringOfFSRef(edit.fileRef()), 0);
      result = err;
    }
  }
  if (gps.size() != kGPSDataBytes || result == fBsyErr) return result;
  GPSWriteValues values;
  std::memcpy(&values.latitude, gps.data(), sizeof(double));
  std::memcpy(&values.longitude, gps.data() + sizeof(double), sizeof(double));
  if (!(values.latitude >= -90 && values.latitude <= 90 && values.longitude >= -180 && values.longitude <= 180))
    return result;
  GPSOverwriteQuestion question;
  question.askBeforeOverwrite = !(overwrite && *overwrite);
  question.offerOverwriteAll = true;
  question.overwriteAllChosen = overwrite;
  // The position's failure is told by its own alert; it is answered all the same.
  const SInt16 placed = writeGPSToFile(context, values, question, &file, false);
  return result != noErr ? result : OSErr(placed);
}

}  // namespace od
