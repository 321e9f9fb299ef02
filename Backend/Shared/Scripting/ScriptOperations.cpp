#include "Backend/Shared/Scripting/ScriptOperations.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <tuple>
#include <sys/stat.h>

#include "Backend/BrowserCommands/FileMetadataEdit.h"
#include "Backend/BrowserCommands/FileRotation.h"
#include "Backend/BrowserCommands/RatingsAndSidecars.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/JPEGFiles/LosslessJPEG.h"
#include "Backend/Formats/Metadata/EXIFText.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/MetadataFiles/FileMetadataBlocks.h"
#include "Backend/Formats/MetadataFiles/MetadataWriting.h"
#include "Backend/Formats/TIFFFiles/DPXHeaderInfo.h"
#include "Backend/Shared/Batch/BatchFiles.h"
#include "Backend/Shared/EditingOperations/ClipboardData.h"
#include "Backend/Shared/Batch/BatchRecords.h"
#include "Backend/Shared/Batch/BatchRunEntries.h"
#include "Backend/Shared/ImageOps/PerspectiveUnskew.h"
#include "Backend/Shared/ImageRecord/ImageRecordTypes.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/Files/FileEditLock.h"
#include "Platform/CarbonCore/PathKinds.h"
#include "Backend/Utils/Files/FileMapping.h"
#include "Backend/Utils/Pasteboard/ODPasteboard.h"
#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringConversions.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

void beginScriptOperation(ODBContextManager* context) {
  if (!context) return;
  context->setScriptActive(true);
  context->setScriptResultStr(std::string());
  context->setScriptFehler(0);
}

void beginSharedScriptOperation() { beginScriptOperation(ODBContextManager::sharedInstance()); }

SInt16 endScriptOperation(ODBContextManager* context, SInt16 code) {
  if (!context) return code;
  context->setScriptActive(false);
  return context->scriptFehler ? context->scriptFehler : code;
}

SInt16 endSharedScriptOperation(SInt16 code) { return endScriptOperation(ODBContextManager::sharedInstance(), code); }

std::string scriptResultText(ODBContextManager* context) { return context ? context->scriptResultStr : std::string(); }

std::string sharedScriptResultText() { return scriptResultText(ODBContextManager::sharedInstance()); }

std::string cutUTF8Text(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  // Step back over continuation bytes to the lead byte of the cut character; that
  // character is dropped whole unless it ends exactly at the limit.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

bool makeFSRefFromPath(const std::string& path, FSRef* out) {
  if (path.empty() || !out) return false;
  return FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), out, nullptr) == noErr;
}

namespace {

constexpr int kListDateCreated = 9;
constexpr int kListUrgency = 16;

/// The text fields of the IPTC list by index; null at the list and number indices.
IPTCValue* textFieldOfListIndex(T_IPTCRecS* r, int index) {
  switch (index) {
    case 0: return &r->caption;
    case 1: return &r->captionWriter;
    case 2: return &r->headline;
    case 3: return &r->specialInstructions;
    case 4: return &r->byLine;
    case 5: return &r->byLineTitle;
    case 6: return &r->credit;
    case 7: return &r->source;
    case 8: return &r->objectName;
    case 9: return &r->dateCreated;
    case 10: return &r->city;
    case 11: return &r->state;
    case 12: return &r->country;
    case 13: return &r->reference;
    case 14: return &r->category;
    case 18: return &r->copyright;
    case 19: return &r->url;
    case 20: return &r->event;
    case 22: return &r->status;
    case 23: return &r->location;
    case 24: return &r->contactCity;
    case 25: return &r->contactCountry;
    case 26: return &r->contactExtendedAddress;
    case 27: return &r->contactPostalCode;
    case 28: return &r->contactRegion;
    case 29: return &r->contactEMail;
    case 30: return &r->contactPhone;
    case 31: return &r->contactURL;
    case 33: return &r->rightsUsageTerms;
    default: return nullptr;
  }
}

bool listFieldOfListIndex(T_IPTCRecS* r, int index, IPTCValue*** list, SInt32** count) {
  switch (index) {
    case 15: *list = &r->subCategories; *count = &r->subCategoryCount; return true;
    case 17: *list = &r->keywords; *count = &r->keywordCount; return true;
    case 21: *list = &r->people; *count = &r->peopleCount; return true;
    default: return false;
  }
}

/// The IPTC field index of a list index (the field iimFieldMaximumBytes knows).
int fieldIndexOfListIndex(int index) {
  switch (index) {
    case 20: return kIPTCEvent;
    case 21: return kIPTCPeople;
    case 22: return kIPTCStatus;
    case 23: return kIPTCLocation;
    default: return index <= 19 ? index : -1;
  }
}

/// The record's field (kIPTCCaption...) that an entry of the script's list sets.
int recordFieldOfListIndex(int index) {
  if (index <= 19) return index;
  if (index <= 23) return index + 2;       // event, people, status, location
  if (index <= 31) return index + 3;       // the contact fields
  return index == 32 ? kIPTCCopyrightStatus : index == 33 ? kIPTCRightsUsageTerms : -1;
}

SInt32* numberFieldOfListIndex(T_IPTCRecS* r, int index) {
  if (index == 16) return &r->urgency;
  if (index == 32) return &r->copyrightStatus;
  return nullptr;
}

/// The leading decimal digits (an optional sign first); 0 when there are none.
SInt32 leadingInteger(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;  // saturate rather than overflow
  }
  return SInt32(negative ? -value : value);
}

/// The date created of a list in its stored form YYYYMMDD: eight digits, or a year,
/// month and day joined by '-', ':' or '.'; the empty text clears it. None for any
/// other text, the year 0000 or a day the month does not have (30 February, 29 February
/// of a year that is no leap year), which no IIM reader could take.
std::optional<std::string> listDateCreated(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const std::string trimmed = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  std::string digits;
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    const char c = trimmed[i];
    if (c >= '0' && c <= '9') digits.push_back(c);
    else if ((c == '-' || c == ':' || c == '.') && (i == 4 || i == 7) && trimmed.size() == 10) continue;
    else return std::nullopt;
  }
  if (digits.size() != 8) return std::nullopt;
  const int year = std::stoi(digits.substr(0, 4));
  const int month = std::stoi(digits.substr(4, 2));
  const int day = std::stoi(digits.substr(6, 2));
  // The days of the month, 29 February in leap years of the Gregorian calendar only.
  static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The calendar has no year 0000.
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1] || (month == 2 && day == 29 && !leap))
    return std::nullopt;
  return digits;
}

/// Frees the record, the packet and the XMP object on every way out.
struct MetadataHolder {
  T_IPTCRecS* iptc = nullptr;
  Handle packet = nullptr;
  XMPMetaObject* xmp = nullptr;
  OSType container = 0;
  ~MetadataHolder() {
    freeIPTCRecord(&iptc);
    if (packet) DisposeHandle(packet);
    releaseXMPObject(&xmp);
  }
};

/// The file holds a whole JPEG stream: markers from SOI walked by their lengths to the
/// first scan, and an end-of-image marker somewhere after it. A cut file is turned by
/// the codec with its missing rows made up; a script turn leaves such a file alone.
bool isCompleteJPEGStream(const unsigned char* bytes, std::size_t size) {
  if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return false;
  std::size_t at = 2;
  while (at + 4 <= size) {
    if (bytes[at] != 0xFF) return false;
    const unsigned char marker = bytes[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    const std::size_t length = (std::size_t(bytes[at + 2]) << 8) | bytes[at + 3];
    if (length < 2 || at + 2 + length > size) return false;
    at += 2 + length;
    if (marker == 0xDA) break;  // the first scan's header
  }
  // The end marker is looked for from the end: a whole stream ends with it, or with a
  // few bytes of padding after it.
  for (std::size_t i = size - 1; i > at; --i)
    if (bytes[i - 1] == 0xFF && bytes[i] == 0xD9) return true;
  return false;
}

/// The file holds a whole JPEG stream (the file mapped, not copied).
bool isCompleteJPEGFile(const std::string& path) {
  const void* mapped = nullptr;
  std::size_t length = 0;
  int fd = -1;
  if (mapFileReadOnly(path.c_str(), &mapped, &length, &fd) != 0) return false;
  const bool complete = isCompleteJPEGStream(static_cast<const unsigned char*>(mapped), length);
  unmapFile(&mapped, length, fd);
  return complete;
}

/// The entries of a list field as texts (an entry that is not UTF-8 as its bytes).
std::vector<std::string> listEntriesOf(const IPTCValue* entries, SInt32 count) {
  std::vector<std::string> texts;
  if (!entries) return texts;
  texts.reserve(std::size_t(std::max<SInt32>(count, 0)));
  for (SInt32 i = 0; i < count; ++i) texts.push_back(entries[i] ? stringFromIPTCValue(entries[i]) : std::string());
  return texts;
}

/// The script's 34 entries of a record (of none: the empty record's).
std::vector<std::string> scriptIPTCListOfRecord(T_IPTCRecS* record);

}  // namespace

std::string scriptIPTCListText(const std::vector<std::string>& entries) {
  std::string text;
  for (const std::string& entry : entries) {
    for (const char c : entry) {
      if (c == ';' || c == ',' || c == '\\') text += '\\';
      text += c;
    }
    text += ';';
  }
  return text;
}

std::vector<std::string> scriptIPTCListEntries(const std::string& text) {
  std::vector<std::string> entries;
  std::string entry;
  // An escaped character is never a blank, so trimming keeps it.
  const auto finish = [&] {
    const std::size_t first = entry.find_first_not_of(" \t");
    if (first != std::string::npos) entries.push_back(entry.substr(first, entry.find_last_not_of(" \t") - first + 1));
    entry.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size() && (text[i + 1] == ';' || text[i + 1] == ',' || text[i + 1] == '\\')) {
      entry += text[++i];
    } else if (c == ';' || c == ',') {
      finish();
    } else {
      entry += c;
    }
  }
  finish();
  return entries;
}

std::optional<std::string> scriptIPTCDateCreated(const std::string& text) { return listDateCreated(text); }

std::optional<std::string> scriptIPTCFieldTooLongText(int fieldIndex, std::string_view text) {
  const std::size_t maximum = iimFieldMaximumBytes(fieldIndex);
  if (maximum == 0 || text.size() <= maximum) return std::nullopt;
  const bool list = fieldIndex == kIPTCSubCategories || fieldIndex == kIPTCKeywords || fieldIndex == kIPTCPeople;
  return std::string(list ? "An entry of the " : "The ") + iimFieldName(fieldIndex) + (list ? " list" : "") +
         " is longer than its IPTC field holds (" + std::to_string(text.size()) + " bytes, at most " +
         std::to_string(maximum) + "); nothing was written";
}

namespace {

std::vector<std::string> scriptIPTCListOfRecord(T_IPTCRecS* record) {
  std::vector<std::string> list;
  list.reserve(kScriptIPTCListCount);
  for (int index = 0; index < kScriptIPTCListCount; ++index) {
    if (!record) {
      list.emplace_back(index == 16 ? "-1" : index == 32 ? "0" : "");
      continue;
    }
    IPTCValue** entries = nullptr;
    SInt32* count = nullptr;
    if (IPTCValue* text = textFieldOfListIndex(record, index))
      list.push_back(stringFromIPTCValue(*text));
    else if (listFieldOfListIndex(record, index, &entries, &count))
      list.push_back(scriptIPTCListText(listEntriesOf(*entries, *count)));
    else
      list.push_back(std::to_string(*numberFieldOfListIndex(record, index)));
  }
  return list;
}

/// The entry given for a field says what the file's answer for it says: a list the same
/// entries, a number the same number, a text the same bytes.
bool sameAsAnswered(int index, const std::string& given, const std::string& answered) {
  if (index == 15 || index == 17 || index == 21) return scriptIPTCListEntries(given) == scriptIPTCListEntries(answered);
  if (index == kListUrgency || index == 32) {
    const bool blank = given.find_first_not_of(" \t") == std::string::npos;
    return blank ? answered == "-1" && index == kListUrgency : leadingInteger(given) == leadingInteger(answered);
  }
  return given == answered;
}

}  // namespace

std::vector<std::string> scriptGetFileIPTCList(ODBContextManager* context, const std::string& path,
                                               SInt16* error) {
  MetadataHolder m;
  FSRef file{};
  if (makeFSRefFromPath(path, &file))
    readFileIPTCAndXMP(context, &file, &m.iptc, &m.packet, &m.xmp, &m.container, true, false);
  createIPTCRecordIfNeeded(&m.iptc);
  if (error) *error = 0;
  // A cut list is answered with its first entries and a failure saying so: a script
  // that wrote it back would lose the rest.
  if (m.iptc && m.iptc->listOverCapacity) {
    if (error) *error = kListOverCapacityErr;
    if (context) context->setScriptResultStr("The file " + path + " " + kListCutOnReadReason + ".");
  }
  return scriptIPTCListOfRecord(m.iptc);
}

bool scriptSetFileIPTCList(ODBContextManager* context, const std::string& path, const std::vector<std::string>& list,
                           SInt16* error, bool* leftAsItWas) {
  if (leftAsItWas) *leftAsItWas = false;
  if (list.size() < std::size_t(kScriptIPTCListMinimumToWrite)) {
    if (error) *error = paramErr;
    return false;
  }
  // Entries with no IIM form are refused before the file is read: an urgency beyond
  // 0-9 was dropped and a date of other text written as no reader takes it, while the
  // call answered success.
  const auto refuse = [&](const char* text) {
    if (context) context->setScriptResultStr(text);
    if (error) *error = paramErr;
    return false;
  };
  // The fields named after a "keep" entry past the 34 keep the file's value, whatever
  // their entry says: a caller changing some fields sends only those, and the file is
  // read and written in one step here, so that no other writer's change comes between.
  std::array<bool, kScriptIPTCListCount> kept{};
  if (list.size() > std::size_t(kScriptIPTCListCount) && list[kScriptIPTCListCount] == kScriptIPTCKeepEntry)
    for (std::size_t i = kScriptIPTCListCount + 1; i < list.size(); ++i) {
      const std::size_t digits = list[i].find_first_not_of("0123456789");
      const SInt32 index = leadingInteger(list[i]);
      if (list[i].empty() || digits != std::string::npos || index >= kScriptIPTCListCount)
        return refuse(kScriptIPTCKeepText);
      kept[std::size_t(index)] = true;
    }
  std::optional<std::string> date;
  if (list.size() > std::size_t(kListDateCreated) && !kept[kListDateCreated]) {
    date = listDateCreated(list[kListDateCreated]);
    if (!date) return refuse(kScriptIPTCDateText);
  }
  if (list.size() > std::size_t(kListUrgency) && !kept[kListUrgency] &&
      list[kListUrgency].find_first_not_of(" \t") != std::string::npos) {
    // A whole number: text that merely starts with one (or none at all, read as 0, a
    // reserved urgency) is refused.
    const std::string& given = list[kListUrgency];
    const std::size_t first = given.find_first_not_of(" \t");
    const std::string trimmed = given.substr(first, given.find_last_not_of(" \t") - first + 1);
    const SInt32 urgency = leadingInteger(trimmed);
    if (trimmed != std::to_string(urgency) || urgency < -1 || urgency > 9) return refuse(kScriptIPTCUrgencyText);
  }
  // Lists and texts longer than a field takes are refused whole: a cut list or text
  // was written while the call answered success.
  const std::size_t reach = std::min<std::size_t>(list.size(), kScriptIPTCListCount);
  std::vector<std::vector<std::string>> lists(reach);
  std::string tooLong;
  for (std::size_t i = 0; i < reach; ++i) {
    if (kept[i]) continue;
    const int field = fieldIndexOfListIndex(int(i));
    if (i == 15 || i == 17 || i == 21) {
      lists[i] = scriptIPTCListEntries(list[i]);
      if (lists[i].size() > std::size_t(kIPTCListCapacity)) return refuse(kScriptIPTCTooManyEntriesText);
      for (const std::string& entry : lists[i]) {
        if (entry.size() > kScriptIPTCEntryLimit) return refuse(kScriptIPTCEntryTooLongText);
        if (std::optional<std::string> text = scriptIPTCFieldTooLongText(field, entry)) return refuse(text->c_str());
      }
    } else if (i != 16 && i != 32 && list[i].size() > kScriptIPTCTextLimit) {
      return refuse(kScriptIPTCTextTooLongText);
    } else if (i != 9 && i != 16 && i != 32) {
      if (std::optional<std::string> text = scriptIPTCFieldTooLongText(field, list[i])) return refuse(text->c_str());
    }
  }
  FSRef file{};
  if (!makeFSRefFromPath(path, &file)) {
    if (error) *error = fnfErr;
    return true;
  }
  // Another process writing the file's metadata the same way waits until this one has
  // written, and then reads what it wrote.
  const FileEditLock lock(path);
  // Another program holding the file: said at once, never waited for on the main thread.
  if (lock.busy()) {
    if (error) *error = fBsyErr;
    if (context) context->setScriptResultStr(fileInUseText(path));
    return true;
  }
  // What the path names now: a file replaced while the lock was awaited (by a named pipe,
  // a folder, nothing) is no file to write into.
  if (!lock.locked()) {
    const std::string problem = inputFileProblem(path);
    if (context)
      context->setScriptResultStr(inputFileProblemText(path, problem.empty() ? "it cannot be locked for writing" : problem));
    if (error) *error = fnfErr;
    return true;
  }
  // Each block as the file holds it: where the IPTC and the XMP say different things,
  // the fields not asked keep what each of them says.
  MetadataHolder m;
  readFileIPTCAndXMP(context, &file, &m.iptc, &m.packet, &m.xmp, &m.container, false, false, false);
  // A format with no place for IPTC and XMP (GIF, BMP, PPM, JPEG 2000…) would be left as it
  // was while the call answered success.
  if (!metadataContainerHoldsXMP(m.container, upperExtensionOfPath(path))) {
    if (context)
      context->setScriptResultStr("The file \"" + path + "\" cannot hold IPTC or XMP (" +
                                  metadataRefusalReason(path, upperExtensionOfPath(path)) + "); it is left as it was.");
    if (error) *error = paramErr;
    return true;
  }
  // Writing back what GetFileIptc answered changes nothing: a field given as the file's
  // answer for it (where the blocks disagree, the XMP's value) is one nobody asked to
  // change, and each block keeps what it says.
  {
    MetadataHolder answered;
    readFileIPTCAndXMP(context, &file, &answered.iptc, &answered.packet, &answered.xmp, &answered.container, true,
                       false);
    const std::vector<std::string> answer = scriptIPTCListOfRecord(answered.iptc);
    for (std::size_t i = 0; i < reach; ++i)
      if (!kept[i] && sameAsAnswered(int(i), list[i], answer[i])) kept[i] = true;
  }
  // Nothing asked to change: the file stays as it is, byte for byte (a rewrite would only
  // stamp the writer's toolkit on its XMP and reorder its blocks).
  if (std::all_of(kept.begin(), kept.begin() + std::ptrdiff_t(reach), [](bool k) { return k; })) {
    if (error) *error = 0;
    if (leftAsItWas) *leftAsItWas = true;
    return true;
  }
  // A file with XMP alone starts its IPTC block from what the XMP says.
  if (!m.iptc && m.xmp && m.packet)
    fillIPTCRecordFromXMP(context, m.xmp, &m.iptc, 2, 0, *m.packet, std::size_t(GetHandleSize(m.packet)));
  if (!m.xmp) m.xmp = makeEmptyXMPObject();
  createIPTCRecordIfNeeded(&m.iptc);
  if (!m.iptc) {
    if (error) *error = memFullErr;
    return true;
  }
  std::array<bool, kIPTCRightsUsageTerms + 1> asked{};
  for (std::size_t i = 0; i < reach; ++i)
    if (const int field = recordFieldOfListIndex(int(i)); !kept[i] && field >= 0) asked[std::size_t(field)] = true;
  for (std::size_t i = 0; i < reach; ++i) {
    if (kept[i]) continue;
    const int index = int(i);
    IPTCValue** entries = nullptr;
    SInt32* count = nullptr;
    if (IPTCValue* text = textFieldOfListIndex(m.iptc, index)) {
      const std::string& bytes = index == kListDateCreated ? *date : list[i];
      setIPTCValueFromBytes(text, bytes.data(), bytes.size());
    } else if (listFieldOfListIndex(m.iptc, index, &entries, &count)) {
      freeIPTCList(entries, count);
      for (const std::string& entry : lists[i])
        if (!appendIPTCListEntry(entries, count, entry.data(), entry.size())) {
          if (error) *error = memFullErr;
          return true;
        }
    } else {
      // An urgency left empty stays "none": 0 is a reserved urgency, no choice of the caller's.
      const bool blank = list[i].find_first_not_of(" \t") == std::string::npos;
      *numberFieldOfListIndex(m.iptc, index) = index == 16 && blank ? -1 : leadingInteger(list[i]);
    }
  }
  storeIPTCRecordInXMP(&m.xmp, m.iptc, &m.packet, [&asked](int field) {
    return field >= 0 && std::size_t(field) < asked.size() && asked[std::size_t(field)];
  });
  const std::string extension = upperExtensionOfPath(path);
  const OSErr err = writeMetadataToFile(context, m.container, extension.c_str(), m.iptc, m.packet, 1, &file);
  // The writers refuse a block larger than the file's one metadata segment holds (a
  // JPEG's is 64 KB), the file left as it was; the script learns why.
  if (err == paramErr && context && context->scriptResultStr.empty())
    context->setScriptResultStr(kScriptIPTCTooLargeText);
  if (err == kListOverCapacityErr && context) context->setScriptResultStr(fileErrorMessage(err, path));
  if (error) *error = err;
  return true;
}

std::optional<std::string> scriptGetDocEXIFTag(const T_BildRecS* image, SInt64 tag, bool withDescription,
                                               SInt16* error) {
  if (!image) {
    if (error) *error = -1728;  // no such object
    return std::nullopt;
  }
  if (error) *error = 0;
  const EXIFStructRec* record = image->EXIFDataPtr;
  if (!record) return std::string("requested EXIF tag not available");
  const UInt16 wanted = UInt16(tag & 0xFFFF);
  for (SInt64 i = 0; i < getEXIFTextCount(record); ++i) {
    if (UInt16(getEXIFTextTagAt(record, i)) != wanted) continue;
    const std::string name = copyEXIFTextNameAt(record, i).value_or(std::string());
    std::string value = copyEXIFTextValueAt(record, i).value_or(std::string());
    std::string text = withDescription ? name + ": " + value : (value.empty() ? std::string(" ") : value);
    return cutUTF8Text(text, 255);
  }
  return std::string();
}

std::optional<std::string> scriptGetDocEXIFText(const T_BildRecS* image, SInt16* error) {
  if (!image) {
    if (error) *error = -1728;  // no such object
    return std::nullopt;
  }
  const EXIFStructRec* record = image->EXIFDataPtr;
  const SInt64 count = record ? getEXIFTextCount(record) : 0;
  if (count <= 0) return std::string("the file contains no exif data");
  std::string text;
  for (SInt64 i = 0; i < count; ++i)
    text += copyEXIFTextNameAt(record, i).value_or(std::string()) + '\t' +
            copyEXIFTextValueAt(record, i).value_or(std::string()) + '\r';
  return text;
}

void scriptCopyDocumentToPasteboard(ODBContextManager* context, ODDocumentData* document) {
  if (!document) return;
  std::optional<PasteboardBytes> region, rect, icc;
  getSelectionPasteboardData(context, document, &region, &rect, &icc, nullptr, nullptr, false, nullptr);
  const std::optional<PasteboardBytes> tiff = createSelectionTIFFRepresentation(context, document, false, true);
  // Without a picture the pasteboard keeps what it holds.
  if (!tiff) return;
  ODPasteboardItems items;
  items.emplace_back(kODPasteboardTypeTIFF, *tiff);
  items.emplace_back(kODRegionPasteboardType, region.value_or(PasteboardBytes()));
  items.emplace_back(kODRectPasteboardType, rect.value_or(PasteboardBytes()));
  if (icc) items.emplace_back(kODPasteboardTypeICC, *icc);
  generalPasteboard()->writeItems(items);
}

SInt16 scriptUnskewDocument(ODBContextManager* context, ODDocumentData* document, const int (&points)[8],
                            bool* changed) {
  if (changed) *changed = false;
  beginScriptOperation(context);
  T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  if (p && document) {
    // The size comes from the points; the kind stays chosen afterwards.
    setParamUnskewKind(p, 0);
    T_BildRecS* r = document->bildPtr();
    r->SonderPktAnz = 4;
    for (int i = 0; i < 4; ++i) {
      r->SonderArr[i].v = SInt16(std::clamp(points[2 * i + 1], -32768, 32767));
      r->SonderArr[i].h = SInt16(std::clamp(points[2 * i], -32768, 32767));
    }
    const bool done = unskewDocument(context, document, true, nullptr);
    if (changed) *changed = done;
  }
  return endScriptOperation(context, 0);
}

std::optional<std::vector<std::string>> scriptGetFileEXIFLines(const std::string& path) {
  FSRef file{};
  if (!makeFSRefFromPath(path, &file)) return std::nullopt;
  return copyEXIFLinesOfFile(&file, [](const FSRef* f, EXIFStructRec** record) { return readEXIFFromFile(f, record); });
}

std::vector<std::string> scriptGetFileDPXMetadata(ODBContextManager* context, const std::string& path, SInt16* error) {
  if (error) *error = 0;
  std::vector<std::string> texts(3);
  FSRef file{};
  if (!makeFSRefFromPath(path, &file)) return texts;
  Handle lines = nullptr;
  readDPXHeaderInfo(context, &lines, &texts[1], &texts[2], file);
  if (lines) {
    const Size size = GetHandleSize(lines);
    if (size > 0 && *lines) texts[0].assign(*lines, std::size_t(size));
    DisposeHandle(lines);
  }
  return texts;
}

SInt16 scriptTurnJPEGLossless(ODBContextManager* context, const FSRef* file, int angle) {
  beginScriptOperation(context);
  SInt16 code = 0;
  if (angle != 90 && angle != 180 && angle != 270) {
    if (context) context->setScriptResultStr(kScriptAngleNotAllowedText);
    code = -1;
  } else {
    // Held from the read to the write back; never waited for on the main thread.
    const std::optional<FileEditLock> lock = file ? std::optional<FileEditLock>(std::in_place, POSIXPathOfFSRef(file))
                                                  : std::nullopt;
    if (lock && lock->busy()) {
      if (context) context->setScriptResultStr(fileInUseText(POSIXPathOfFSRef(file)));
      return endScriptOperation(context, fBsyErr);
    }
    UInt32 created = 0, modified = 0;
    getFSRefDatesInSeconds(file, &created, &modified);
    if (!file || !isCompleteJPEGFile(POSIXPathOfFSRef(file))) {
      if (context) context->setScriptResultStr(kScriptIncompleteJPEGText);
      return endScriptOperation(context, -1);
    }
    // A turn that cannot be made losslessly is not made: a script is asked nothing, so
    // the answer names the file and why it was left.
    code = rotateJPEGFileLossless(context, file, angle, true);
    if (code == 0) code = setFSRefDatesFromSeconds(file, created, modified, true);
    else if (context && (code == kLosslessTurnWouldTrim || code == -1))
      context->setScriptResultStr("The file \"" + POSIXPathOfFSRef(file) +
                                  "\" was not turned: " + losslessTurnFailureReason(code) + ".");
  }
  return endScriptOperation(context, code);
}

namespace {

/// What tells an entry of the folder from the one that stood at its name before (a new
/// file, a replaced or a rewritten one, a folder that took a file): whether it is a
/// folder, its identity, length and times.
using FolderEntryState = std::tuple<bool, dev_t, ino_t, off_t, std::int64_t, std::int64_t>;

std::map<std::string, FolderEntryState> folderEntryStates(const std::string& folder) {
  std::map<std::string, FolderEntryState> states;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    struct stat st{};
    const std::string path = entry.path().string();
    if (::stat(path.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) continue;
    states[path] = {S_ISDIR(st.st_mode), st.st_dev, st.st_ino, st.st_size,
                    std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                    std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
  }
  return states;
}

}  // namespace

SInt16 scriptConvertFileWithBatch(ODBContextManager* context, const std::string& source, const std::string& batchFile,
                                  const std::string& destinationFolder, std::vector<std::string>* written) {
  if (written) written->clear();
  struct stat st{};
  FSRef destination{};
  if (!context) return 0;
  // A destination that is no folder takes nothing: said, never answered with success.
  if (::stat(destinationFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
      !makeFSRefFromPath(destinationFolder, &destination)) {
    const std::string kind = outputFileProblem(destinationFolder);
    const std::string why = kind.empty() ? (::lstat(destinationFolder.c_str(), &st) == 0 ? "it is a file, not a folder"
                                                                                          : "it does not exist")
                                         : kind;
    context->setScriptResultStr("The destination folder \"" + destinationFolder + "\" cannot take the converted file: " +
                                why + ".");
    return dirNFErr;
  }
  BatchList batches;
  bool converts = false;
  if (!batchFile.empty()) {
    std::optional<BatchList> loaded = loadBatchFile(context, batchFile);
    // A batch that cannot be read converts nothing: no copy of the source is written in
    // its place, and the answer says so (the reader's own words when it left them).
    if (!loaded) {
      if (sharedScriptResultText().empty())
        context->setScriptResultStr("The batch file \"" + batchFile + "\" cannot be read; nothing was converted.");
      return ioErr;
    }
    batches = std::move(*loaded);
    for (const auto& batch : batches)
      if (batch && batch->action() == 52) converts = true;
  }
  ODUserDefaultsStore* defaults = context->stdUserDefaults();
  static constexpr const char* kKey = "ODConvertAndModifyUseOriginalFormat";
  const PropertyValue remembered = defaults ? defaults->objectForKey(kKey) : PropertyValue();
  if (defaults) defaults->setBool(!converts, kKey);
  // Put back on every way out of the run.
  struct Restore {
    ODUserDefaultsStore* defaults;
    const PropertyValue& value;
    ~Restore() {
      if (defaults) defaults->setObject(value, kKey);
    }
  } restore{defaults, remembered};
  if (::stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return fnfErr;
  T_MehrfachKonvertRecS record{};
  record.QuelleFormatIndex = record.ZielFormatIndex = 1;
  T_BatchFileRecS* head = nullptr;
  // The answer names what the run left in the folder that was not there as it is before:
  // the files it wrote, whatever names the batch gave them.
  const std::map<std::string, FolderEntryState> before = folderEntryStates(destinationFolder);
  buildBatchFileList(context, {source}, &head, kBatchKindConvert, &record.filesCount, &record.foldersCount, 0);
  processBatchFileListForScript(context, &record, batches, &head, kBatchKindConvert, destination, nullptr);
  freeBatchFileListAndClear(&head);
  std::vector<std::string> made;
  bool touched = false;  // a folder of the destination took something too
  for (const auto& [path, state] : folderEntryStates(destinationFolder))
    if (const auto was = before.find(path); was == before.end() || was->second != state) {
      if (std::get<0>(state)) touched = true;
      else made.push_back(path);
    }
  // A run that wrote nothing and said nothing is no success.
  if (made.empty() && !touched && !context->scriptFehler) {
    context->setScriptResultStr("\"" + source + "\" was not converted: nothing was written into \"" +
                                destinationFolder + "\".");
    return ioErr;
  }
  if (written) *written = std::move(made);
  return 0;
}

SInt16 scriptRebuildEXIFPreview(ODBContextManager* context, const FSRef* file) {
  if (!file) return fnfErr;
  // The file's edit lock from the read to the write back; never waited for on the main
  // thread.
  const FileEditLock lock(POSIXPathOfFSRef(file));
  if (lock.busy()) {
    if (context) context->setScriptResultStr(fileInUseText(POSIXPathOfFSRef(file)));
    return fBsyErr;
  }
  const std::string reason = rebuildEXIFPreviewOfJPEG(context, true, *file);
  if (reason.empty()) return 0;
  if (context)
    context->setScriptResultStr("The EXIF preview of \"" + POSIXPathOfFSRef(file) + "\" was not rebuilt: " + reason +
                                ".");
  return -36;
}

SInt16 scriptDeleteResourceFork(ODBContextManager* context, const FSRef* file, bool* leftAsItWas) {
  if (leftAsItWas) *leftAsItWas = false;
  if (!file) return fnfErr;
  const std::string path = POSIXPathOfFSRef(file);
  const FileEditLock lock(path);
  if (lock.busy()) {
    if (context) context->setScriptResultStr(fileInUseText(path));
    return fBsyErr;
  }
  if (!fileHasResourceForkToRemove(file)) {
    if (leftAsItWas) *leftAsItWas = true;
    return 0;
  }
  if (deleteResourceForkOfFile(context, file)) return 0;
  if (context)
    context->setScriptResultStr(resourceForkNotRemovedText(path));
  return wrPermErr;
}

}  // namespace od
