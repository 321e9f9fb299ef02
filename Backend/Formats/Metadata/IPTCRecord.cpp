/*
 * Creates, frees, copies, compares and converts IPTC records, whose values are sized blocks: the
 * byte count comes from the block, not from a terminator. Tables of member pointers map field
 * indexes and copy-preference indexes to members; freeing, copying and conversion loop over them,
 * so a new member has to be entered in the tables that concern it. Setters free the old block
 * before they store the new one. For writing back, iptcFieldStates turns fields into comparable
 * strings, and iptcRecordToWrite and settleIPTCRecord use the differences to put unchanged fields
 * back to the file's own values.
 */
#include "Backend/Formats/Metadata/IPTCRecord.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/DateConversions.h"
#include "Backend/Utils/FoundationDates.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODDateExtension.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringConversions.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {
namespace {

constexpr SInt32 kDateNotParseableMessage = 69;
constexpr std::size_t kListEntryCut = 255;  // bytes of one list entry in a field text
constexpr std::size_t kDateTextCut = 255;   // bytes of a date value that are read

// The length is the size of the block, so value must be a sized block and not a plain C string; it
// may hold NUL bytes. Null gives an empty view. The view ends with the block: it must not be used
// after the value was freed or replaced.
std::string_view valueBytes(const char* value) {
  return value ? std::string_view(value, std::size_t(getSizedBlockSize(value))) : std::string_view();
}

// ---- Field tables ------------------------------------------------------------------

using TextMember = IPTCValue T_IPTCRecS::*;

// The text fields by IPTC field index; null where the index names something else.
constexpr TextMember kTextFieldByIndex[37] = {
    &T_IPTCRecS::caption,
    &T_IPTCRecS::captionWriter,
    &T_IPTCRecS::headline,
    &T_IPTCRecS::specialInstructions,
    &T_IPTCRecS::byLine,
    &T_IPTCRecS::byLineTitle,
    &T_IPTCRecS::credit,
    &T_IPTCRecS::source,
    &T_IPTCRecS::objectName,
    &T_IPTCRecS::dateCreated,
    &T_IPTCRecS::city,
    &T_IPTCRecS::state,
    &T_IPTCRecS::country,
    &T_IPTCRecS::reference,
    &T_IPTCRecS::category,
    nullptr,  // 15 subCategories
    nullptr,  // 16 urgency
    nullptr,  // 17 keywords
    &T_IPTCRecS::copyright,
    &T_IPTCRecS::url,
    nullptr,  // 20 rating
    nullptr,  // 21 label
    &T_IPTCRecS::event,
    nullptr,  // 23 people
    &T_IPTCRecS::status,
    &T_IPTCRecS::location,
    nullptr,  // 26 rawSettingsNotApplied
    &T_IPTCRecS::contactCity,
    &T_IPTCRecS::contactCountry,
    &T_IPTCRecS::contactExtendedAddress,
    &T_IPTCRecS::contactPostalCode,
    &T_IPTCRecS::contactRegion,
    &T_IPTCRecS::contactEMail,
    &T_IPTCRecS::contactPhone,
    &T_IPTCRecS::contactURL,
    nullptr,  // 35 copyrightStatus
    &T_IPTCRecS::rightsUsageTerms,
};

// Pairs a list with its count, since the two must be freed, copied and grown together.
struct ListMembers {
  IPTCValue* T_IPTCRecS::*list;
  SInt32 T_IPTCRecS::*count;
};
constexpr ListMembers kSubCategories{&T_IPTCRecS::subCategories, &T_IPTCRecS::subCategoryCount};
constexpr ListMembers kKeywords{&T_IPTCRecS::keywords, &T_IPTCRecS::keywordCount};
constexpr ListMembers kPeople{&T_IPTCRecS::people, &T_IPTCRecS::peopleCount};
// Freeing, copying and conversion to UTF-8 loop over this table; a list missing here would leak
// with its record.
constexpr ListMembers kLists[] = {kSubCategories, kKeywords, kPeople};

// The texts copyIPTCRecord takes: the IIM set and the creator contact.
constexpr TextMember kCopiedTexts[] = {
    &T_IPTCRecS::caption,      &T_IPTCRecS::captionWriter,   &T_IPTCRecS::headline,
    &T_IPTCRecS::specialInstructions, &T_IPTCRecS::byLine,   &T_IPTCRecS::byLineTitle,
    &T_IPTCRecS::credit,       &T_IPTCRecS::source,          &T_IPTCRecS::objectName,
    &T_IPTCRecS::dateCreated,  &T_IPTCRecS::city,            &T_IPTCRecS::state,
    &T_IPTCRecS::country,      &T_IPTCRecS::reference,       &T_IPTCRecS::category,
    &T_IPTCRecS::copyright,    &T_IPTCRecS::url,             &T_IPTCRecS::event,
    &T_IPTCRecS::status,       &T_IPTCRecS::location,        &T_IPTCRecS::contactCity,
    &T_IPTCRecS::contactCountry, &T_IPTCRecS::contactExtendedAddress, &T_IPTCRecS::contactPostalCode,
    &T_IPTCRecS::contactRegion, &T_IPTCRecS::contactEMail,   &T_IPTCRecS::contactPhone,
    &T_IPTCRecS::contactURL,
};

// Copy-preference index -> field: a text, a list, or the urgency.
struct PreferenceField {
  // At most one of the two is set; both null select the urgency. The order differs from that of
  // the IPTC field indexes: 4 is the keywords here and the by-line there, so the two kinds of
  // index cannot be exchanged.
  TextMember text;
  const ListMembers* list;
};
constexpr PreferenceField kFieldsByPreference[32] = {
    {&T_IPTCRecS::caption, nullptr},
    {&T_IPTCRecS::captionWriter, nullptr},
    {&T_IPTCRecS::headline, nullptr},
    {&T_IPTCRecS::specialInstructions, nullptr},
    {nullptr, &kKeywords},
    {&T_IPTCRecS::category, nullptr},
    {nullptr, &kSubCategories},
    {nullptr, nullptr},  // 7 urgency
    {&T_IPTCRecS::byLine, nullptr},
    {&T_IPTCRecS::byLineTitle, nullptr},
    {&T_IPTCRecS::credit, nullptr},
    {&T_IPTCRecS::source, nullptr},
    {&T_IPTCRecS::objectName, nullptr},
    {&T_IPTCRecS::dateCreated, nullptr},
    {&T_IPTCRecS::city, nullptr},
    {&T_IPTCRecS::state, nullptr},
    {&T_IPTCRecS::country, nullptr},
    {&T_IPTCRecS::reference, nullptr},
    {&T_IPTCRecS::copyright, nullptr},
    {&T_IPTCRecS::url, nullptr},
    {&T_IPTCRecS::event, nullptr},
    {nullptr, &kPeople},
    {&T_IPTCRecS::status, nullptr},
    {&T_IPTCRecS::location, nullptr},
    {&T_IPTCRecS::contactCity, nullptr},
    {&T_IPTCRecS::contactCountry, nullptr},
    {&T_IPTCRecS::contactExtendedAddress, nullptr},
    {&T_IPTCRecS::contactPostalCode, nullptr},
    {&T_IPTCRecS::contactRegion, nullptr},
    {&T_IPTCRecS::contactEMail, nullptr},
    {&T_IPTCRecS::contactPhone, nullptr},
    {&T_IPTCRecS::contactURL, nullptr},
};

// ---- Text helpers -----------------------------------------------------------------

// The system encoding of the core's older texts (FileReferences.h).
constexpr const char* kSystemCharset = "macintosh";

// Bytes as text: UTF-8 when valid, else in the system encoding.
std::string textOfBytes(std::string_view bytes) {
  // Validity is tested first because nearly any bytes decode in a single-byte encoding: C3 A9
  // would come out as two wrong characters instead of é. Bytes that cannot be decoded give an
  // empty text.
  if (bytes.empty() || isValidUTF8(bytes)) return std::string(bytes);
  return decodeInCharset(bytes, kSystemCharset).value_or(std::string());
}

bool isBlank(char c) { return c == ' '; }
// True for an empty view as well, which lets shouldFillIPTCField treat a missing value like one of
// blanks. Only 0x20 counts, neither tabs nor the wide spaces below.
bool allBlanks(std::string_view s) { return std::all_of(s.begin(), s.end(), isBlank); }

// Space separators trimmed from list pieces: blanks, tabs, no-break spaces and the
// other Unicode space separators.
constexpr std::string_view kWideSpaces[] = {"\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
                                            "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
                                            "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
                                            "\xE2\x80\x8A", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

// The byte length of a space character at the start (or the end) of t, else 0.
std::size_t spaceLength(std::string_view t, bool atEnd) {
  // The result is a count of bytes, not of characters: 1 for a blank, 2 for C2 A0, 3 for E3 80 80.
  // trimSpaces takes off just that many, so no part of a character is left behind.
  if (t.empty()) return 0;
  const char c = atEnd ? t.back() : t.front();
  if (c == ' ' || c == '\t') return 1;
  for (std::string_view w : kWideSpaces)
    if (atEnd ? t.ends_with(w) : t.starts_with(w)) return w.size();
  return 0;
}

// Repeats at each end until no space is found, so mixed runs go too: a tab, a blank and a no-break
// space before "sun" take off 1, 1 and 2 bytes. The result is a view into s, empty when s holds
// nothing but spaces.
std::string_view trimSpaces(std::string_view s) {
  while (std::size_t n = spaceLength(s, false)) s.remove_prefix(n);
  while (std::size_t n = spaceLength(s, true)) s.remove_suffix(n);
  return s;
}

// Copies text into buffer at offset, cut so that it and the NUL fit; answers the new
// offset. The cut falls between whole characters.
std::size_t appendCut(char* buffer, std::size_t bufferSize, std::size_t offset, std::string_view text) {
  // With a size of 10 and an offset of 9 only the place of the NUL is left. The test also keeps
  // the unsigned subtraction below from wrapping when the size is 0.
  if (offset + 1 >= bufferSize) return offset;
  const std::size_t n = utf8PrefixLength(text, bufferSize - 1 - offset);
  std::memcpy(buffer + offset, text.data(), n);
  buffer[offset + n] = 0;
  return offset + n;
}

// Frees the values but not the array, which may be a member of the record itself; freeIPTCList
// releases its pointer block separately.
void freeValueArray(char** values, int count) {
  for (int i = 0; i < count; ++i) freeSizedBlock(&values[i]);
}

// The preference element of a copy-preference index: non-zero leaves the field alone.
bool leftAloneByPreference(ODBContextManager* context, int index) {
  // Without a context the shared one is asked. When no parameters can be had, no field is left
  // alone and the copy goes ahead.
  ODBContextManager* ctx = context ? context : ODBContextManager::sharedInstance();
  const T_ParameterRec* p = ctx ? ctx->paramPtr() : nullptr;
  return p && getParamIptcArr(p, index) != 0;
}

bool allowSpaceInLists() {
  ODUserDefaultsStore* defaults = ODBContextManager::sharedInstance()->stdUserDefaults();
  return defaults && defaults->boolForKey("ODAllowSpaceForIPTCList");
}

}  // namespace

// Converts all of bytes or nothing: nullopt when ICU cannot open the charset or meets a sequence
// that it cannot map.
std::optional<std::string> decodeInCharset(std::string_view bytes, const char* charset) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(charset, &status);
  if (U_FAILURE(status)) return std::nullopt;
  // By default ICU puts a substitute character for a bad sequence and reports success. Stopping
  // makes the failure visible, so that convertIPTCValueToUTF8 can go on to its next charset.
  ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  icu::UnicodeString text(bytes.data(), int32_t(bytes.size()), converter, status);
  // Closed before the status is looked at, so a failed conversion does not leak the converter.
  ucnv_close(converter);
  if (U_FAILURE(status)) return std::nullopt;
  std::string out;
  text.toUTF8String(out);
  return out;
}

// ---- Field indexes ----------------------------------------------------------------

IPTCValue* iptcTextFieldForIndex(T_IPTCRecS* rec, int index) {
  // Null also answers for a list, a number or the label, not just for an index outside 0 to 36.
  // Callers rely on this: they try the text first and go on to the list and number cases when they
  // get null.
  if (!rec || index < 0 || index > 36 || !kTextFieldByIndex[index]) return nullptr;
  return &(rec->*kTextFieldByIndex[index]);
}

const IPTCValue* iptcTextFieldForIndex(const T_IPTCRecS* rec, int index) {
  // The other overload only forms an address and writes nothing; the return type brings the const
  // back.
  return iptcTextFieldForIndex(const_cast<T_IPTCRecS*>(rec), index);
}

// Hands out the addresses of the members themselves, so a caller can replace the list and its
// count in place. When the answer is false, *list and *count have not been set.
bool iptcListFieldForIndex(T_IPTCRecS* rec, int index, IPTCValue*** list, SInt32** count) {
  const ListMembers* m = index == kIPTCSubCategories ? &kSubCategories
                         : index == kIPTCKeywords    ? &kKeywords
                         : index == kIPTCPeople      ? &kPeople
                                                     : nullptr;
  if (!rec || !m) return false;
  *list = &(rec->*(m->list));
  *count = &(rec->*(m->count));
  return true;
}

namespace {

// A maximum of 0 with a null name marks an index that has no IIM maximum here. The entries of the
// table follow the IPTC field indexes, as those of kTextFieldByIndex do, and the two have to be
// changed together.
struct IIMField {
  std::size_t maximum;
  const char* name;
};

// The maxima of IIM version 4 by IPTC field index (a list's for each entry).
constexpr IIMField kIIMFields[37] = {
    {2000, "caption"},                  // 2:120
    {32, "caption writer"},             // 2:122
    {256, "headline"},                  // 2:105
    {256, "special instructions"},      // 2:40
    {32, "by-line"},                    // 2:80
    {32, "by-line title"},              // 2:85
    {32, "credit"},                     // 2:110
    {32, "source"},                     // 2:115
    {64, "object name"},                // 2:05
    {8, "date created"},                // 2:55
    {32, "city"},                       // 2:90
    {32, "province or state"},          // 2:95
    {64, "country"},                    // 2:101
    {32, "transmission reference"},     // 2:103
    {3, "category"},                    // 2:15
    {32, "supplemental category"},      // 2:20
    {1, "urgency"},                     // 2:10
    {64, "keyword"},                    // 2:25
    {128, "copyright notice"},          // 2:116
    {0, nullptr},                       // 19 rights URL
    {0, nullptr},                       // 20 rating
    {0, nullptr},                       // 21 label
    {32, "event"},                      // 2:22
    {128, "person"},                    // 2:118
    {64, "status"},                     // 2:07
    {32, "location"},                   // 2:92
    {0, nullptr}, {0, nullptr}, {0, nullptr}, {0, nullptr}, {0, nullptr}, {0, nullptr},
    {0, nullptr}, {0, nullptr}, {0, nullptr}, {0, nullptr}, {0, nullptr},
};

}  // namespace

// Index 14, the category, gives 3. A 0 comes back both for a field without a maximum, such as 20,
// and for an index out of range, so it must not be taken for a limit of no bytes.
std::size_t iimFieldMaximumBytes(int index) { return index >= 0 && index <= 36 ? kIIMFields[index].maximum : 0; }
const char* iimFieldName(int index) { return index >= 0 && index <= 36 ? kIIMFields[index].name : nullptr; }

// ---- Creation, freeing, copying ---------------------------------------------------

void createIPTCRecordIfNeeded(T_IPTCRecS** rec) {
  // An existing record is kept as it is, so this can be called before each use. When the
  // allocation fails *rec stays null, which is why callers test it again afterwards.
  if (!rec || *rec) return;
  auto* made = static_cast<T_IPTCRecS*>(allocateSizedBlock(sizeof(T_IPTCRecS)));
  if (!made) return;
  // 0 is an urgency that a dataset can carry, so "none" needs a value of its own.
  made->urgency = -1;
  *rec = made;
}

void freeIPTCList(IPTCValue** list, SInt32* count) {
  if (!list || !count) return;
  // The count is brought into range before it bounds the loop. The entries go first, since they
  // can no longer be reached once the pointer block is freed.
  if (*list) freeValueArray(*list, std::clamp<SInt32>(*count, 0, kIPTCListCapacity));
  freeSizedBlock(list);
  *count = 0;
}

void freeIPTCRecord(T_IPTCRecS** rec) {
  if (!rec || !*rec) return;
  T_IPTCRecS* r = *rec;
  // A text member that the index table lacks would not be freed here.
  for (TextMember m : kTextFieldByIndex)
    if (m) freeSizedBlock(&(r->*m));
  for (const ListMembers& l : kLists) freeIPTCList(&(r->*(l.list)), &(r->*(l.count)));
  freeValueArray(r->otherDatasets, kIPTCOtherDatasetCount);
  freeSizedBlock(&r->otherRecords);
  // Every slot is freed, not just those below the counts: a copy by preference may
  // leave blocks beyond a shorter count.
  freeValueArray(r->faceNames, kIPTCMaxFaces);
  for (void*& data : r->resourceData) freeSizedBlock(&data);
  // The record goes last, because the members above are reached through it.
  freeSizedBlock(rec);
}

void copyIPTCValue(const char* src, IPTCValue* dst) {
  if (!dst) return;
  // The old block is freed first, so src must not be the block that *dst holds. With a null src
  // the field is left without a value.
  freeSizedBlock(dst);
  if (src) *dst = static_cast<IPTCValue>(duplicateSizedBlock(src));
}

// Each entry is duplicated, so the two lists share no block. The old list is freed first, hence
// src must not be the list in *dst. A null src leaves an empty list with a count of 0.
void copyIPTCList(const IPTCValue* src, IPTCValue** dst, SInt32 srcCount, SInt32* dstCount) {
  if (!dst || !dstCount) return;
  freeIPTCList(dst, dstCount);
  if (!src) return;
  // A source with a pointer block but no entries still gets a block of one slot, so the copy has a
  // pointer block too. Null entries turn into empty values in the copy.
  const SInt32 n = std::clamp<SInt32>(srcCount, 0, kIPTCListCapacity);
  *dst = static_cast<IPTCValue*>(allocateSizedBlock(sizeof(IPTCValue) * std::size_t(std::max<SInt32>(n, 1))));
  if (!*dst) return;
  for (SInt32 i = 0; i < n; ++i)
    (*dst)[i] = static_cast<IPTCValue>(src[i] ? duplicateSizedBlock(src[i]) : allocateSizedBlock(0));
  *dstCount = n;
}

// *dst is overwritten without being freed, so it must not own a record on entry. It stays null
// without a source or when the allocation fails. Rating, label, crop, faces and carried resources
// are not taken here; cloneIPTCRecord adds them.
void copyIPTCRecord(T_IPTCRecS** dst, const T_IPTCRecS* src) {
  if (!dst) return;
  *dst = nullptr;
  if (!src) return;
  createIPTCRecordIfNeeded(dst);
  if (!*dst) return;
  for (TextMember m : kCopiedTexts) copyIPTCValue(src->*m, &((*dst)->*m));
  for (const ListMembers& l : kLists) copyIPTCList(src->*(l.list), &((*dst)->*(l.list)), src->*(l.count), &((*dst)->*(l.count)));
  // The datasets no field shows (the time created, the envelope) go with the copy: a
  // copy written back must not lose them.
  for (int n = 0; n < kIPTCOtherDatasetCount; ++n) copyIPTCValue(src->otherDatasets[n], &(*dst)->otherDatasets[n]);
  copyIPTCValue(src->otherRecords, &(*dst)->otherRecords);
  // The urgency (2:10) is a dataset of the block like the texts: a copy that fell back to
  // "none" would write the file's urgency away.
  (*dst)->urgency = src->urgency;
  (*dst)->listOverCapacity = src->listOverCapacity;
}

// Lets copyIPTCRecord make the record, so the same rule holds for *dst, and then adds the numbers,
// the label, the crop, the faces and the resources. Names and resource data are duplicated, so
// either record can be freed without the other.
void cloneIPTCRecord(T_IPTCRecS** dst, const T_IPTCRecS* src) {
  copyIPTCRecord(dst, src);
  if (!dst || !*dst || !src) return;
  T_IPTCRecS* d = *dst;
  d->urgency = src->urgency;
  d->reserved16 = src->reserved16;
  d->rating = src->rating;
  std::memcpy(d->label, src->label, sizeof d->label);
  d->rawSettingsNotApplied = src->rawSettingsNotApplied;
  d->copyrightStatus = src->copyrightStatus;
  d->hasCrop = src->hasCrop;
  d->cropLeft = src->cropLeft;
  d->cropTop = src->cropTop;
  d->cropRight = src->cropRight;
  d->cropBottom = src->cropBottom;
  d->cropReserved = src->cropReserved;
  // The count bounds fixed arrays, so it is brought into their range before the loop, and the copy
  // gets the clamped count instead of the raw one. The resources below are handled the same way.
  const SInt64 faces = std::clamp<SInt64>(src->faceCount, 0, kIPTCMaxFaces);
  for (SInt64 i = 0; i < faces; ++i) {
    d->faceNames[i] = src->faceNames[i] ? static_cast<char*>(duplicateSizedBlock(src->faceNames[i])) : nullptr;
    d->faceLeft[i] = src->faceLeft[i];
    d->faceTop[i] = src->faceTop[i];
    d->faceWidth[i] = src->faceWidth[i];
    d->faceHeight[i] = src->faceHeight[i];
  }
  d->faceCount = faces;
  const SInt64 resources = std::clamp<SInt64>(src->resourceCount, 0, kIPTCMaxResources);
  for (SInt64 i = 0; i < resources; ++i) {
    // Copies the length byte and all 255 places for characters, whatever the length of the name.
    std::memcpy(d->resourceNames[i], src->resourceNames[i], sizeof(Str255));
    d->resourceIDs[i] = src->resourceIDs[i];
    d->resourceLengths[i] = src->resourceLengths[i];
    d->resourceData[i] = src->resourceData[i] ? duplicateSizedBlock(src->resourceData[i]) : nullptr;
  }
  d->resourceCount = resources;
}

// Walks the preference indexes and skips each field whose element is non-zero. Without a source
// the fields that are not skipped are cleared, while rating, label and resources stay as they are.
// dst is changed in place and keeps its other members, such as otherRecords.
void copyIPTCFieldsByPreference(ODBContextManager* context, const T_IPTCRecS* src, T_IPTCRecS* dst) {
  if (!dst) return;
  for (int index = 0; index < 32; ++index) {
    if (leftAloneByPreference(context, index)) continue;
    const PreferenceField& f = kFieldsByPreference[index];
    if (f.text) {
      if (src) copyIPTCValue(src->*(f.text), &(dst->*(f.text)));
      else freeSizedBlock(&(dst->*(f.text)));
    } else if (f.list) {
      if (src) copyIPTCList(src->*(f.list->list), &(dst->*(f.list->list)), src->*(f.list->count), &(dst->*(f.list->count)));
      else freeIPTCList(&(dst->*(f.list->list)), &(dst->*(f.list->count)));
    } else {
      dst->urgency = src ? src->urgency : -1;  // cleared: no urgency
    }
  }
  // The two XMP-only rights fields have the next two elements.
  if (!leftAloneByPreference(context, 32)) dst->copyrightStatus = src ? src->copyrightStatus : 0;
  if (!leftAloneByPreference(context, 33)) {
    if (src) copyIPTCValue(src->rightsUsageTerms, &dst->rightsUsageTerms);
    else freeSizedBlock(&dst->rightsUsageTerms);
  }
  if (!src) return;
  // Rating and label have no preference element here and are taken whenever there is a source.
  dst->rating = src->rating;
  std::memcpy(dst->label, src->label, sizeof dst->label);
  // A source without resources leaves those of dst in place. With 2 copied over 5 the count falls
  // to 2, while slots 2 to 4 keep their blocks until a later resource takes the slot or
  // freeIPTCRecord releases them.
  if (src->resourceCount > 0) {
    const SInt64 n = std::min<SInt64>(src->resourceCount, kIPTCMaxResources);
    dst->resourceCount = n;
    for (SInt64 i = 0; i < n; ++i) {
      std::memcpy(dst->resourceNames[i], src->resourceNames[i], sizeof(Str255));
      dst->resourceIDs[i] = src->resourceIDs[i];
      dst->resourceLengths[i] = src->resourceLengths[i];
      freeSizedBlock(&dst->resourceData[i]);
      dst->resourceData[i] = duplicateSizedBlock(src->resourceData[i]);
    }
  }
}

// ---- Values and lists as text -----------------------------------------------------

void setIPTCValueFromBytes(IPTCValue* value, const void* bytes, std::size_t length) {
  // A length of 0 makes an empty but present value, which iptcFieldStates tells apart from a
  // missing one. bytes must not point into the old value, because that is freed before the copy is
  // made.
  if (!value) return;
  freeSizedBlock(value);
  *value = static_cast<IPTCValue>(allocateSizedBlock(length));
  if (*value && length) std::memcpy(*value, bytes, length);
}

std::string stringFromIPTCValue(const char* value) { return textOfBytes(valueBytes(value)); }

void setIPTCValueFromString(IPTCValue* value, std::string_view text) {
  if (!value) return;
  // text must not view the value being replaced, as its block is gone before text is read.
  freeSizedBlock(value);
  // Text and terminator must fit the working buffer: a longer text is cut after the
  // last whole character that fits.
  text = text.substr(0, utf8PrefixLength(text, kIPTCWorkBufferSize - 1));
  setIPTCValueFromBytes(value, text.data(), text.size());
}

bool appendIPTCListEntry(IPTCValue** list, SInt32* count, const void* bytes, std::size_t length) {
  if (!list || !count) return false;
  // A list holds at most kIPTCListCapacity entries; its pointer block doubles when full
  // (a file with 1,200 keywords keeps them all).
  if (*count < 0 || *count >= kIPTCListCapacity) return false;
  // The number of slots is not stored but follows from the size of the pointer block. A list from
  // copyIPTCList has no spare slot: one with 3 entries grows to 16 slots at the next append, one
  // with 20 to 40. The 1,200 keywords, appended one by one, end in 2,048 slots.
  const std::uint64_t slots = *list ? getSizedBlockSize(*list) / sizeof(IPTCValue) : 0;
  if (std::uint64_t(*count) >= slots) {
    resizeSizedBlock(list, sizeof(IPTCValue) * std::max<std::uint64_t>(16, slots * 2));
    // Without the pointer block no entry can be reached, so the count must not promise any.
    if (!*list) {
      *count = 0;
      return false;
    }
  }
  // The entry is made before the count moves, so a failed allocation leaves the entries as they
  // were.
  IPTCValue entry = nullptr;
  setIPTCValueFromBytes(&entry, bytes, length);
  if (!entry) return false;
  (*list)[(*count)++] = entry;
  return true;
}

std::string stringFromIPTCList(const IPTCValue* const* list, SInt32 count) {
  std::string joined;
  if (!list || !*list) return joined;
  const SInt32 n = std::clamp<SInt32>(count, 0, kIPTCListCapacity);
  // Follows what was written rather than i, because null entries are skipped: with a null first
  // entry, a test of i would start the text with a separator.
  bool first = true;
  // Joining ends once the text has filled the working buffer, since further entries would be cut
  // off below anyway.
  for (SInt32 i = 0; i < n && joined.size() < kIPTCWorkBufferSize; ++i) {
    const char* entry = (*list)[i];
    if (!entry) continue;
    if (!first) joined += "; ";
    joined += valueBytes(entry);
    first = false;
  }
  // The join's working buffer holds kIPTCWorkBufferSize bytes with the terminator: a
  // longer text is cut there, between whole characters.
  joined.resize(utf8PrefixLength(joined, kIPTCWorkBufferSize - 1));
  return textOfBytes(joined);
}

// Replaces the whole list. "sun; blue sky;;" gives "sun" and "blue sky", or "sun", "blue" and
// "sky" when ODAllowSpaceForIPTCList makes blanks separate as well. Pieces of spaces are dropped,
// but duplicates are kept. text must not view an entry of the old list, which is freed first.
void setIPTCListFromString(IPTCValue** list, SInt32* count, long /*maxEntryLength*/, std::string_view text) {
  if (!list || !count) return;
  freeIPTCList(list, count);
  const bool spaces = allowSpaceInLists();
  std::size_t start = 0;
  // The <= gives an empty text, or one that ends in a separator, a last pass with an empty piece,
  // which is dropped. start then moves past the size and the loop ends.
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() && text[end] != ';' && !(spaces && text[end] == ' ')) ++end;
    const std::string_view piece = trimSpaces(text.substr(start, end - start));
    // A refused entry ends the reading: when the list is full, the remaining pieces would be
    // refused too.
    if (!piece.empty() && !appendIPTCListEntry(list, count, piece.data(), piece.size())) break;
    start = end + 1;
  }
}

// ---- Dates ------------------------------------------------------------------------

std::string displayStringFromIPTCDate(const char* value) {
  const std::string_view bytes = valueBytes(value);
  // The eight characters of YYYYMMDD must be there, as the reads below index up to position 7
  // without a further test.
  if (bytes.size() < 8) return {};
  const std::string_view t = bytes.substr(0, kDateTextCut);
  // Stops at the first character that is not a digit. "20240315" gives 2024, 3 and 15;
  // "2024-03-15" gives month 0, because position 4 holds the dash, and so ends in an empty result.
  auto number = [&](std::size_t from, std::size_t len) {
    int v = 0;
    for (std::size_t i = from; i < from + len && t[i] >= '0' && t[i] <= '9'; ++i) v = v * 10 + (t[i] - '0');
    return v;
  };
  const int year = number(0, 4), month = number(4, 2), day = number(6, 2);
  // A part of zero, as in 20240000, names no calendar day; nothing is shown rather than a date
  // that the conversion made up.
  if (!year || !month || !day) return {};
  LongDateRec rec{};
  rec.year = SInt16(year);
  rec.month = SInt16(month);
  rec.day = SInt16(day);
  // The time of day does not show, since the formatter below is given no time style.
  rec.hour = rec.minute = rec.second = 1;
  SInt64 seconds = 0;
  ODQConvertLongDateRecToLongSeconds(&rec, &seconds);
  DateFormatter formatter;
  formatter.setDateStyle(DateFormatter::Style::mediumStyle);
  formatter.setTimeStyle(DateFormatter::Style::none);
  return formatter.stringFromDate(dateWithTimeIntervalSince1904(double(seconds)));
}

void setIPTCDateFromString(ODBContextManager* context, IPTCValue* date, std::string_view text, SInt16 reportMode) {
  if (!date) return;
  // Freed before the text is parsed, so an empty text and one that cannot be parsed both leave the
  // field without a date; only the second is reported.
  freeSizedBlock(date);
  if (text.empty()) return;
  LongDateRec rec{};
  if (parseDateString(text, &rec)) {
    char digits[32];
    // Padded with zeros to the eight digits that displayStringFromIPTCDate reads: 5 March 2024
    // becomes 20240305.
    std::snprintf(digits, sizeof digits, "%04hi%02hi%02hi", rec.year, rec.month, rec.day);
    setIPTCValueFromBytes(date, digits, std::strlen(digits));
    return;
  }
  ODBContextManager* ctx = context ? context : ODBContextManager::sharedInstance();
  reportNumberedMessage(*ctx, kDateNotParseableMessage, "", "", reportMode);
}

void setIPTCDateCreatedFromString(ODBContextManager* context, IPTCValue* date, std::string_view text) {
  // The cut is a copy of its own, so text may even view the old date, which setIPTCDateFromString
  // frees before it parses.
  const std::string cut(text.substr(0, utf8PrefixLength(text, kDateTextCut)));
  setIPTCDateFromString(context, date, cut, 0);
}

// ---- Field text by index ----------------------------------------------------------

int getIPTCFieldText(const T_IPTCRecS* rec, int index, char* buffer, std::size_t bufferSize) {
  if (!buffer || bufferSize == 0) return 0;
  // Cleared before anything can fail, so on a result of 0 the buffer reads as an empty string. A
  // result of 1 means that the field was reported.
  buffer[0] = 0;
  if (!rec) return 0;
  if (const IPTCValue* field = iptcTextFieldForIndex(rec, index)) {
    const std::string_view bytes = valueBytes(*field);
    // A value beyond the field text size is not reported at all. One that is merely longer than
    // the caller's buffer is cut by appendCut.
    if (bytes.empty() || bytes.size() > kIPTCFieldTextBufferSize - 1) return 0;
    appendCut(buffer, bufferSize, 0, bytes);
    // Eight characters are taken for YYYYMMDD: 20240315 becomes 2024-03-15, which is ten
    // characters and the NUL, so a buffer of ten bytes keeps what fits without dashes. The text is
    // built in dashed first because source and target would overlap.
    if (index == kIPTCDateCreated && std::strlen(buffer) == 8 && bufferSize > 10) {
      char dashed[11];
      std::snprintf(dashed, sizeof dashed, "%.4s-%.2s-%.2s", buffer, buffer + 4, buffer + 6);
      std::memcpy(buffer, dashed, sizeof dashed);
    }
    return 1;
  }
  switch (index) {
    case kIPTCSubCategories:
    case kIPTCKeywords:
    case kIPTCPeople: {
      IPTCValue** list = nullptr;
      SInt32* count = nullptr;
      iptcListFieldForIndex(const_cast<T_IPTCRecS*>(rec), index, &list, &count);
      if (!*list || *count < 1) return 0;
      const SInt32 n = std::min<SInt32>(*count, kIPTCListCapacity);
      std::size_t offset = 0;
      for (SInt32 i = 0; i < n; ++i) {
        // The separator is part of the piece, so from the second entry on it uses up one of the
        // 255 bytes.
        std::string piece = i ? ";" : "";
        piece += valueBytes((*list)[i]).substr(0, kListEntryCut);
        // Each piece is cut to 255 bytes; the whole text stops at the buffer's end.
        piece.resize(utf8PrefixLength(piece, kListEntryCut));
        offset = appendCut(buffer, bufferSize, offset, piece);
      }
      return 1;
    }
    case kIPTCUrgency:
      // Urgencies 1 to 9 are reported; 0 and -1 (none) are not.
      if (rec->urgency < 1 || rec->urgency > 9 || bufferSize < 2) return 0;
      buffer[0] = char('0' + rec->urgency);
      buffer[1] = 0;
      return 1;
    case kIPTCRating:
      if (rec->rating < 1 || rec->rating > 5 || bufferSize < 2) return 0;
      buffer[0] = char('0' + rec->rating);
      buffer[1] = 0;
      return 1;
    case kIPTCLabel: {
      // Byte 0 of the label is its length and the text starts at byte 1. The length is bounded by
      // the array, so a wrong length byte cannot lead past its end.
      const std::size_t n = std::min<std::size_t>(rec->label[0], sizeof rec->label - 1);
      if (n == 0) return 0;
      appendCut(buffer, bufferSize, 0, std::string_view(reinterpret_cast<const char*>(rec->label + 1), n));
      return 1;
    }
    case kIPTCCopyrightStatus:
      // 1 is reported as "False" and 2 as "True"; with other values there is no text.
      if (rec->copyrightStatus != 1 && rec->copyrightStatus != 2) return 0;
      appendCut(buffer, bufferSize, 0, rec->copyrightStatus == 2 ? "True" : "False");
      return 1;
    default:
      return 0;
  }
}

// Makes one string for each field index, meant for comparison and not for display. List entries
// carry their length: "ab" and "c" give 2:ab1:c, while "a" and "bc" give 1:a2:bc, though the
// joined letters agree. Indexes without a case of their own keep an empty state.
std::vector<std::string> iptcFieldStates(const T_IPTCRecS* rec) {
  std::vector<std::string> states(std::size_t(kIPTCRightsUsageTerms) + 1);
  if (!rec) return states;
  for (int index = 0; index <= kIPTCRightsUsageTerms; ++index) {
    std::string& state = states[std::size_t(index)];
    IPTCValue** list = nullptr;
    SInt32* count = nullptr;
    if (const IPTCValue* field = iptcTextFieldForIndex(rec, index)) {
      // The first character tells a missing value ("-") from an empty one ("t"), which have the
      // same bytes.
      state = std::string(1, *field ? 't' : '-') + std::string(valueBytes(*field));
    } else if (iptcListFieldForIndex(const_cast<T_IPTCRecS*>(rec), index, &list, &count)) {
      // Every entry whole and apart: a change inside an entry, or of where one ends, shows.
      for (SInt32 i = 0; *list && i < *count; ++i) state += std::to_string(valueBytes((*list)[i]).size()) + ':' +
                                                            std::string(valueBytes((*list)[i]));
    } else {
      switch (index) {
        case kIPTCUrgency: state = std::to_string(rec->urgency); break;
        case kIPTCRating: state = std::to_string(rec->rating); break;
        // The whole array is taken with its length byte, so bytes beyond the label's end take part
        // in the comparison too.
        case kIPTCLabel: state.assign(reinterpret_cast<const char*>(rec->label), sizeof rec->label); break;
        case kIPTCRawSettingsNotApplied: state = std::to_string(rec->rawSettingsNotApplied); break;
        case kIPTCCopyrightStatus: state = std::to_string(rec->copyrightStatus); break;
        default: break;
      }
    }
  }
  // The time created goes with the date created.
  states[kIPTCDateCreated] += '|' + std::string(valueBytes(rec->otherDatasets[60]));
  return states;
}

// Copies one field by its index and leaves the rest of dst alone. The branches follow those of
// iptcFieldStates: what counts towards the state of a field has to be copied here, or an unchanged
// field put back would still differ.
void copyIPTCField(const T_IPTCRecS* src, T_IPTCRecS* dst, int index) {
  if (!src || !dst) return;
  IPTCValue** from = nullptr;
  IPTCValue** to = nullptr;
  SInt32* fromCount = nullptr;
  SInt32* toCount = nullptr;
  if (const IPTCValue* field = iptcTextFieldForIndex(src, index)) {
    copyIPTCValue(*field, iptcTextFieldForIndex(dst, index));
    // 2:60 is part of the date's state, so it travels with the date; a null one in src also
    // removes that of dst.
    if (index == kIPTCDateCreated) copyIPTCValue(src->otherDatasets[60], &dst->otherDatasets[60]);
  } else if (iptcListFieldForIndex(const_cast<T_IPTCRecS*>(src), index, &from, &fromCount) &&
             iptcListFieldForIndex(dst, index, &to, &toCount)) {
    copyIPTCList(*from, to, *fromCount, toCount);
  } else {
    switch (index) {
      case kIPTCUrgency: dst->urgency = src->urgency; break;
      case kIPTCRating: dst->rating = src->rating; break;
      case kIPTCLabel: std::memcpy(dst->label, src->label, sizeof dst->label); break;
      case kIPTCRawSettingsNotApplied: dst->rawSettingsNotApplied = src->rawSettingsNotApplied; break;
      case kIPTCCopyrightStatus: dst->copyrightStatus = src->copyrightStatus; break;
      default: break;
    }
  }
}

// own may be null by now, as settleIPTCRecord frees it once its values are in the record;
// freeIPTCRecord accepts that.
IPTCAsRead::~IPTCAsRead() { freeIPTCRecord(&own); }

namespace {

std::vector<bool> fieldsChangedSince(const T_IPTCRecS* record, const IPTCAsRead& asRead) {
  // No record is the empty one, as the states as read take it.
  T_IPTCRecS* empty = nullptr;
  if (!record) createIPTCRecordIfNeeded(&empty);
  const std::vector<std::string> now = iptcFieldStates(record ? record : empty);
  freeIPTCRecord(&empty);
  std::vector<bool> changed(now.size());
  // A field without a state as read counts as changed, so an asRead that was never filled marks
  // them all.
  for (std::size_t i = 0; i < now.size(); ++i) changed[i] = i >= asRead.states.size() || now[i] != asRead.states[i];
  return changed;
}

bool anyField(const std::vector<bool>& fields) { return std::find(fields.begin(), fields.end(), true) != fields.end(); }

}  // namespace

// Returns a new record that the caller has to free, and leaves record itself alone. The result is
// null without a record, and also when the file had no block and no field was changed, so an
// untouched file gives nothing to write. changedOut is filled in either case.
T_IPTCRecS* iptcRecordToWrite(const T_IPTCRecS* record, const IPTCAsRead& asRead, std::vector<bool>* changedOut) {
  std::vector<bool> changed = fieldsChangedSince(record, asRead);
  T_IPTCRecS* written = nullptr;
  if (record && !(asRead.fileHadNone && !anyField(changed))) {
    // The record as it is (its crop, faces and resources with it), each field nobody
    // changed as the file's own block says it.
    cloneIPTCRecord(&written, record);
    if (written && asRead.own) {
      // i is the field index, because iptcFieldStates makes its states in index order.
      for (std::size_t i = 0; i < changed.size(); ++i)
        if (!changed[i]) copyIPTCField(asRead.own, written, int(i));
      // The flag is kept when either record has it, since the lists written may come from either.
      written->listOverCapacity = written->listOverCapacity || asRead.own->listOverCapacity;
    }
  }
  if (changedOut) *changedOut = std::move(changed);
  return written;
}

std::vector<bool> settleIPTCRecord(T_IPTCRecS** record, IPTCAsRead* asRead) {
  if (!record || !asRead) return {};
  // Worked out first, against the old states; once asRead->states is replaced at the end, the
  // edits can no longer be told.
  const std::vector<bool> changed = fieldsChangedSince(*record, *asRead);
  // A file without a block of its own gets one once a field is changed.
  asRead->fileHadNone = asRead->fileHadNone && !anyField(changed);
  if (asRead->own && *record) {
    // Each field nobody changed as the file's own block says it; what the record holds
    // beyond the fields (its crop, faces, resources) stays the record's.
    for (std::size_t i = 0; i < changed.size(); ++i)
      if (!changed[i]) copyIPTCField(asRead->own, *record, int(i));
    (*record)->listOverCapacity = (*record)->listOverCapacity || asRead->own->listOverCapacity;
    // What was needed of own is in the record now, and the next comparison starts from the states
    // taken below.
    freeIPTCRecord(&asRead->own);
  }
  // Taken after the unchanged fields were put back, so that these replacements do not count as
  // edits the next time.
  asRead->states = iptcFieldStates(*record);
  return changed;
}

// ---- Re-encoding ------------------------------------------------------------------

void convertIPTCValueToUTF8(IPTCValue* value) {
  if (!value || !*value) return;
  const std::string_view bytes = valueBytes(*value);
  // Valid UTF-8, which includes plain ASCII, is left alone, so a second run over a converted value
  // changes nothing.
  if (bytes.empty() || isValidUTF8(bytes)) return;
  std::optional<std::string> text;
  for (const char* charset : {kSystemCharset, "windows-1252", "macintosh"})
    if ((text = decodeInCharset(bytes, charset))) break;
  // A value that no charset decodes, or whose UTF-8 form and terminator exceed the working buffer,
  // keeps its old bytes. Conversion lengthens a text: a byte above 7F takes two or three bytes in
  // UTF-8.
  if (!text || text->size() + 1 > kIPTCWorkBufferSize) return;
  // bytes views the block that this call frees and must not be used after it; text owns its
  // characters.
  setIPTCValueFromBytes(value, text->data(), text->size());
}

// Covers the text fields and the list entries. otherDatasets and otherRecords keep their bytes as
// read, and the label is not touched.
void convertIPTCRecordToUTF8(T_IPTCRecS** rec) {
  if (!rec || !*rec) return;
  T_IPTCRecS* r = *rec;
  for (TextMember m : kTextFieldByIndex)
    if (m) convertIPTCValueToUTF8(&(r->*m));
  for (const ListMembers& l : kLists) {
    IPTCValue* list = r->*(l.list);
    if (!list) continue;
    const SInt32 n = std::clamp<SInt32>(r->*(l.count), 0, kIPTCListCapacity);
    for (SInt32 i = 0; i < n; ++i) convertIPTCValueToUTF8(&list[i]);
  }
}

// ---- Carried resources, crop, merge test -------------------------------------------

void addCarriedImageResource(SInt16 resourceID, ConstStr255Param name, const void* data, SInt64 length,
                             T_IPTCRecS** rec) {
  createIPTCRecordIfNeeded(rec);
  if (!rec || !*rec) return;
  T_IPTCRecS* r = *rec;
  // A resource beyond kIPTCMaxResources is left out without a sign to the caller.
  if (r->resourceCount < 0 || r->resourceCount >= kIPTCMaxResources) return;
  const SInt64 i = r->resourceCount;
  // Null data or a length not above 0 is stored as an empty resource, not refused.
  const std::size_t n = length > 0 && data ? std::size_t(length) : 0;
  // The copy is made before a slot is touched, so a failed allocation leaves the resources and
  // their count as they were.
  void* copy = allocateSizedBlock(n);
  if (!copy) return;
  if (n) std::memcpy(copy, data, n);
  // The slot behind the count may still own a block, left by a copy by preference that lowered the
  // count; without this it would leak.
  freeSizedBlock(&r->resourceData[i]);
  r->resourceData[i] = copy;
  r->resourceIDs[i] = resourceID;
  r->resourceLengths[i] = SInt64(n);
  std::memset(r->resourceNames[i], 0, sizeof(Str255));
  // The length byte is copied with the characters: a name of 3 takes 4 bytes, the longest takes
  // 256 and just fills Str255.
  if (name) std::memcpy(r->resourceNames[i], name, std::size_t(name[0]) + 1);
  r->resourceCount = i + 1;
}

bool hasUnappliedCrop(const T_IPTCRecS* rec) { return rec && rec->rawSettingsNotApplied && rec->hasCrop; }

// Answers 1 when the incoming value has something to show and the current one does not. "New" goes
// over null or "  " but not over "Old", and "   " goes over nothing. current must be a sized block
// or null, while bytes may be plain memory.
int shouldFillIPTCField(const char* current, const void* bytes, std::size_t length) {
  const std::string_view incoming(static_cast<const char*>(bytes), bytes ? length : 0);
  if (incoming.empty() || allBlanks(incoming)) return 0;
  return allBlanks(valueBytes(current)) ? 1 : 0;
}

}  // namespace od
