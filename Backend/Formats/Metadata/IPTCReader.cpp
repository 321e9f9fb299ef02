#include "Backend/Formats/Metadata/IPTCReader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/TIFF/PhotoshopResources.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/GlobalLock.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

// Bytes of the extended length field above which a dataset is taken as damaged: four
// bytes already reach past any block a 32-bit length can describe.
constexpr UInt32 kMaxExtendedLengthBytes = 4;
// A list entry holds at most this many bytes (the Str255 of the list editors).
constexpr std::size_t kListEntryMaxBytes = 255;

ODBContextManager* contextOrShared(ODBContextManager* context) {
  return context ? context : ODBContextManager::sharedInstance();
}

const T_ParameterRec* parametersOf(ODBContextManager* context) {
  ODBContextManager* ctx = contextOrShared(context);
  return ctx ? ctx->paramPtr() : nullptr;
}

bool convertsFromLatin1(ODBContextManager* context) {
  const T_ParameterRec* p = parametersOf(context);
  return p && getParamIPTCImportConversionKind(p) != 0;
}

// The value as it is stored, always UTF-8 and converted once: as read in a block
// marked UTF-8; from Windows Latin-1 when the preference asks for it; else as read when
// it is valid UTF-8 and from Windows Latin-1 (the set IIM blocks without a character-set
// record are written in) when it is not.
std::string storedForm(ODBContextManager* context, std::string_view bytes, bool utf8) {
  if (utf8) return std::string(bytes);
  if (!convertsFromLatin1(context) && isValidUTF8(bytes)) return std::string(bytes);
  if (std::optional<std::string> text = decodeInCharset(bytes, "windows-1252"); text && !text->empty()) return *text;
  return std::string(bytes);
}

// Values that leave a field alone: empty, starting with NUL, or control bytes and
// blanks only.
bool isIgnorableValue(std::string_view bytes) {
  if (bytes.empty() || bytes.front() == 0) return true;
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return UInt8(c) <= 0x20; });
}

std::string_view valueAt(const UInt8* buffer, const SInt64* position, SInt64 length) {
  if (!buffer || !position || *position < 0 || length <= 0) return {};
  return std::string_view(reinterpret_cast<const char*>(buffer) + *position, std::size_t(length));
}

using TextMember = IPTCValue T_IPTCRecS::*;

// Record-2 datasets that fill a text field.
TextMember textFieldOfDataset(UInt8 dataset) {
  switch (dataset) {
    case 5: return &T_IPTCRecS::objectName;
    case 7: return &T_IPTCRecS::status;
    case 15: return &T_IPTCRecS::category;
    case 22: return &T_IPTCRecS::event;
    case 40: return &T_IPTCRecS::specialInstructions;
    case 55: return &T_IPTCRecS::dateCreated;
    case 80: return &T_IPTCRecS::byLine;
    case 85: return &T_IPTCRecS::byLineTitle;
    case 90: return &T_IPTCRecS::city;
    case 92: return &T_IPTCRecS::location;
    case 95: return &T_IPTCRecS::state;
    case 101: return &T_IPTCRecS::country;
    case 103: return &T_IPTCRecS::reference;
    case 105: return &T_IPTCRecS::headline;
    case 110: return &T_IPTCRecS::credit;
    case 115: return &T_IPTCRecS::source;
    case 116: return &T_IPTCRecS::copyright;
    case 120: return &T_IPTCRecS::caption;
    case 122: return &T_IPTCRecS::captionWriter;
    default: return nullptr;
  }
}

struct ReadModes {
  bool keepExisting;
  bool fillEmpty;
};

void handleApplicationDataset(ODBContextManager* context, T_IPTCRecS* rec, UInt8 dataset, const UInt8* block,
                              SInt64 valuePosition, SInt64 valueLength, bool utf8, ReadModes modes) {
  if (TextMember member = textFieldOfDataset(dataset)) {
    IPTCValue* field = &(rec->*member);
    if (*field && modes.keepExisting) {
      if (modes.fillEmpty &&
          shouldFillIPTCField(*field, block + valuePosition, std::size_t(valueLength)))
        copyIPTCDatasetValue(context, block, &valuePosition, valueLength, field, utf8);
      return;
    }
    copyIPTCDatasetValue(context, block, &valuePosition, valueLength, field, utf8);
    return;
  }
  switch (dataset) {
    case 0:
      return;
    case 10:
      // Only a digit is an urgency; any other byte would give a value outside 0-9 that
      // the writer and the editors cannot show.
      if (valueLength > 0 && block[valuePosition] >= '0' && block[valuePosition] <= '9')
        rec->urgency = block[valuePosition] - '0';
      return;
    case 20:
      if (!addUniqueIPTCListValue(context, block, &valuePosition, valueLength, &rec->subCategories,
                                  &rec->subCategoryCount, utf8))
        rec->listOverCapacity = true;
      return;
    case 25:
      if (!addUniqueIPTCListValue(context, block, &valuePosition, valueLength, &rec->keywords, &rec->keywordCount,
                                  utf8))
        rec->listOverCapacity = true;
      return;
    case 118:
      if (!addUniqueIPTCListValue(context, block, &valuePosition, valueLength, &rec->people, &rec->peopleCount,
                                  utf8))
        rec->listOverCapacity = true;
      return;
    default:
      copyIPTCDatasetValue(context, block, &valuePosition, valueLength, &rec->otherDatasets[dataset], utf8);
      return;
  }
}

}  // namespace

void copyIPTCDatasetValue(ODBContextManager* context, const UInt8* buffer, const SInt64* position, SInt64 length,
                          IPTCValue* field, bool utf8) {
  if (!field) return;
  const std::string_view bytes = valueAt(buffer, position, length);
  if (isIgnorableValue(bytes)) return;
  const std::string stored = storedForm(context, bytes, utf8);
  IPTCValue value = static_cast<IPTCValue>(allocateSizedBlock(stored.size()));
  if (!value) return;  // a value that cannot be had is skipped; the old one stays
  std::memcpy(value, stored.data(), stored.size());
  freeSizedBlock(field);
  *field = value;
}

bool appendIPTCListValue(ODBContextManager* context, const UInt8* buffer, const SInt64* position, SInt64 length,
                         IPTCValue** list, SInt32* count, bool utf8) {
  if (!list || !count) return true;
  IPTCValue entry = nullptr;
  copyIPTCDatasetValue(context, buffer, position, length, &entry, utf8);
  if (!entry) return true;
  const bool full = *count >= kIPTCListCapacity;
  if (!full) appendIPTCListEntry(list, count, entry, std::size_t(getSizedBlockSize(entry)));
  freeSizedBlock(&entry);
  return !full;
}

bool addUniqueIPTCListValue(ODBContextManager* context, const UInt8* buffer, const SInt64* position, SInt64 length,
                            IPTCValue** list, SInt32* count, bool utf8) {
  if (!list || !count) return true;
  const std::string_view bytes = valueAt(buffer, position, length);
  if (isIgnorableValue(bytes)) return true;
  // The entry's text, converted here once (as every value is) and stored unconverted,
  // so that the duplicate test sees stored bytes.
  std::string text = storedForm(context, bytes, utf8);
  // The UTF-8 form may outgrow the entry: it is cut on a character boundary.
  text.resize(utf8PrefixLength(text, kListEntryMaxBytes));
  if (isIgnorableValue(text)) return true;
  for (SInt32 i = 0; i < *count && *list; ++i) {
    const char* entry = (*list)[i];
    if (entry && getSizedBlockSize(entry) == text.size() && std::memcmp(entry, text.data(), text.size()) == 0)
      return true;
  }
  const SInt64 start = 0;
  return appendIPTCListValue(context, reinterpret_cast<const UInt8*>(text.data()), &start, SInt64(text.size()), list, count,
                      true);
}

namespace {

// The datasets of one block read into the record; the datasets of other records than 2
// are gathered whole into *otherRecords.
void readDatasets(ODBContextManager* context, const UInt8* buffer, SInt64 length, T_IPTCRecS* rec, ReadModes modes,
                  std::string* otherRecords) {
  bool utf8 = false;
  SInt64 position = 0;
  for (;;) {
    if (position + 5 > length || buffer[position] != 0x1C) return;
    const UInt8 record = buffer[position + 1];
    const UInt8 dataset = buffer[position + 2];
    UInt64 valueLength = UInt64(buffer[position + 3]) << 8 | buffer[position + 4];
    SInt64 valuePosition = position + 5;
    if (valueLength & 0x8000) {
      // Extended dataset: the low 15 bits count the length bytes that follow.
      const UInt32 lengthBytes = UInt32(valueLength & 0x7FFF);
      if (lengthBytes > kMaxExtendedLengthBytes || valuePosition + SInt64(lengthBytes) > length) return;
      valueLength = 0;
      for (UInt32 i = 0; i < lengthBytes; ++i) valueLength = valueLength << 8 | buffer[valuePosition + i];
      valuePosition += lengthBytes;
    }
    if (valueLength > UInt64(length - valuePosition)) return;
    const SInt64 valueEnd = valuePosition + SInt64(valueLength);
    if (record == 1 && dataset == 90) {
      // The writer marks the character set of what it writes itself.
      if (valueLength == 3 && std::memcmp(buffer + valuePosition, "\x1B%G", 3) == 0) utf8 = true;
    } else if (record == 2 && dataset == 0) {
      // The record version is binary (its first byte is 0): kept as read.
      if (valueLength == 2 && (!rec->otherDatasets[0] || !modes.keepExisting))
        setIPTCValueFromBytes(&rec->otherDatasets[0], buffer + valuePosition, 2);
    } else if (record == 2) {
      handleApplicationDataset(context, rec, dataset, buffer, valuePosition, SInt64(valueLength), utf8, modes);
    } else {
      otherRecords->append(reinterpret_cast<const char*>(buffer + position), std::size_t(valueEnd - position));
    }
    position = valueEnd;
    if (position + 5 >= length) return;
  }
}

}  // namespace

void parseIPTCDatasetsIntoRecord(ODBContextManager* context, const UInt8* buffer, SInt64 length, T_IPTCRecS** rec,
                                 const char* /*label*/, SInt32 fillEmpty, SInt32 overwrite, SInt32 overwriteKind) {
  if (!rec) return;
  createIPTCRecordIfNeeded(rec);
  if (!*rec || !buffer || length <= 5) return;
  const ReadModes modes{overwriteKind != 1 && overwrite == 0, overwriteKind != 2 && fillEmpty != 0};
  std::string otherRecords;
  readDatasets(context, buffer, length, *rec, modes, &otherRecords);
  if (!otherRecords.empty() && (!(*rec)->otherRecords || !modes.keepExisting))
    setIPTCValueFromBytes(&(*rec)->otherRecords, otherRecords.data(), otherRecords.size());
}

void parseIPTCData(ODBContextManager* context, const UInt8* buffer, SInt64 length, T_IPTCRecS** rec) {
  parseIPTCDatasetsIntoRecord(context, buffer, length, rec, nullptr, 0, 0, 0);
}

void parseTIFFIPTCBlocks(ODBContextManager* context, const UInt8* iptc, SInt64 iptcLength, const UInt8* resources,
                         SInt64 resourcesLength, T_IPTCRecS** record) {
  if (!record) return;
  if (!iptc) iptcLength = 0;
  const UInt8* held = nullptr;
  SInt64 heldLength = 0;
  findPhotoshopResource(resources, resourcesLength, 1028, &held, &heldLength);
  if (heldLength > iptcLength)
    parseIPTCData(context, held, heldLength, record);
  else if (iptcLength > 0)
    parseIPTCData(context, iptc, iptcLength, record);
  const UInt8* url = nullptr;
  SInt64 urlLength = 0;
  if (findPhotoshopResource(resources, resourcesLength, 1035, &url, &urlLength) && urlLength > 0) {
    createIPTCRecordIfNeeded(record);
    if (*record) setIPTCValueFromBytes(&(*record)->url, url, std::size_t(urlLength));
  }
}

void parseIPTCDataOverwriting(ODBContextManager* context, const UInt8* buffer, SInt64 length, T_IPTCRecS** rec) {
  parseIPTCDatasetsIntoRecord(context, buffer, length, rec, nullptr, 0, 1, 0);
}

void readIPTCFromANPAResource(ODBContextManager* context, T_IPTCRecS** rec, const FSRef* file) {
  ODBContextManager* ctx = contextOrShared(context);
  if (!rec || !file || !standardUserDefaultFlag(ctx, "ODCheckAnpaResource")) return;
  FSRef target = *file;
  SInt64 folderFlag = 0;
  resolveAliasOrSymlink(file, &target, &folderFlag, 0);
  const T_ParameterRec* p = parametersOf(ctx);
  const SInt32 fillEmpty = p && getParamIPTCResourceOverwriteKind(p) == 0 ? 1 : 0;
  const SInt32 overwrite = p && getParamIPTCResourceOverwritesDatafork(p) != 0 ? 1 : 0;

  ODGlobalLockScope lock(ODGlobalLock::resoureForkOperationLock());
  ResourceForkMap* map = nullptr;
  if (parseResourceForkMap(&target, &map, standardUserDefaultFlag(ctx, "ODUseVerboseConsole"), false) != noErr ||
      !map)
    return;
  if (Handle resource = getIndexedResourceFromMap(map, FOUR_CHAR_CODE("ANPA"), 1)) {
    parseIPTCDatasetsIntoRecord(ctx, reinterpret_cast<const UInt8*>(*resource), GetHandleSize(resource), rec,
                                nullptr, fillEmpty, overwrite, 0);
    DisposeHandle(resource);
  }
  disposeResourceForkMap(&map);
}

bool xmpPacketDeclaresDocumentType(const UInt8* bytes, std::size_t length) {
  static constexpr char kDoctype[] = "<!doctype";
  constexpr std::size_t n = sizeof kDoctype - 1;
  for (std::size_t i = 0; bytes && i + n <= length; ++i) {
    std::size_t k = 0;
    while (k < n && std::tolower(bytes[i + k]) == kDoctype[k]) ++k;
    if (k == n) return true;
  }
  return false;
}

void loadIPTCRecordFromFile(ODBContextManager* context, T_IPTCRecS** rec, const FSRef* file) {
  if (!rec || !file) return;
  void* block = nullptr;
  UInt32 length = 0;
  if (readWholeDataFork(file, &block, &length) != noErr || !block) return;
  const auto* bytes = static_cast<const UInt8*>(block);
  if (length >= 2 && bytes[0] == '<' && bytes[1] == '?') {
    // No entity of a document type declaration is ever expanded: the packet is refused.
    if (xmpPacketDeclaresDocumentType(bytes, length)) {
      freeSizedBlock(&block);
      return;
    }
    XMPMetaObject* xmp = makeXMPObjectFromPacket(bytes, length);
    if (xmp) fillIPTCRecordFromXMP(context, xmp, rec, 0, 0, bytes, length);
    releaseXMPObject(&xmp);
  } else {
    parseIPTCDatasetsIntoRecord(context, bytes, length, rec, nullptr, 1, 0, 0);
  }
  freeSizedBlock(&block);
}

namespace {
thread_local int openPictureScopes = 0;
}  // namespace

ScopedMetadataOfOpenPicture::ScopedMetadataOfOpenPicture() { ++openPictureScopes; }
ScopedMetadataOfOpenPicture::~ScopedMetadataOfOpenPicture() { --openPictureScopes; }

bool shouldCheckExtensionForMetadata(ODBContextManager* context) {
  if (openPictureScopes > 0) return false;
  return !context || standardUserDefaultFlag(context, "ODGetIPTCCheckExtension");
}

}  // namespace od
