/*
 * Keeps an EXIF record as one flat table of entries, found by a linear search for section and tag;
 * where a pair occurs twice, the first entry answers. A value of up to four bytes can sit in the
 * entry itself, longer ones in a data block that the entry owns and whose numbers are big-endian.
 * Lookups hand out pointers to those blocks without copying them, so they last only until the
 * entry is changed or removed. Inserting and removing shift the entries behind, which makes
 * indices and entry pointers taken earlier stale.
 */
#include "Backend/Formats/Metadata/EXIFRecord.h"

#include <cstdio>
#include <cstring>

#include "Backend/Utils/ByteStreams.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {
namespace {

constexpr UInt16 kOrientationTag = 274;

bool matches(const EXIFRec& e, UInt16 section, UInt16 tag) { return e.section == section && e.tag == tag; }

// Gives -1 for a null record as well as for no match. The index-based functions ignore negative
// indices, so callers can pass the result straight on.
SInt64 firstMatch(const EXIFStructRec* r, UInt16 section, UInt16 tag) {
  if (!r) return -1;
  for (SInt64 i = 0; i < r->entryCount; ++i)
    if (matches(r->entries[i], section, tag)) return i;
  return -1;
}

// n counts down only on entries of the section, because the && skips the decrement for others.
// With n = 1 the first hit lowers it to 0 and the second is returned.
SInt64 nthInSection(const EXIFStructRec* r, UInt16 section, SInt64 n) {
  if (!r || n < 0) return -1;
  for (SInt64 i = 0; i < r->entryCount; ++i)
    if (r->entries[i].section == section && n-- == 0) return i;
  return -1;
}

// The length is cleared together with the block because readers such as getEXIFEntryRational go by
// it when choosing between the data and the inline value.
void releaseData(EXIFRec& e) {
  disposeSizedBlock(&e.data);
  e.dataLength = 0;
}

/// Opens a free slot at index (entries from there move up one place) and returns it
/// cleared; null when the table is full. A full table refuses the entry: writing past
/// the 512 slots would overrun the record.
EXIFRec* openSlot(EXIFStructRec* r, SInt64 index) {
  // An index equal to the count is allowed and means appending; the move below then covers zero
  // entries.
  if (!r || r->entryCount >= kEXIFMaxEntries || index < 0 || index > r->entryCount) return nullptr;
  std::memmove(&r->entries[index + 1], &r->entries[index], std::size_t(r->entryCount - index) * sizeof(EXIFRec));
  r->entryCount += 1;
  EXIFRec& e = r->entries[index];
  // After the move this slot still holds a bitwise copy of the entry now at index + 1, data
  // pointer included. Without clearing it, two entries would own one block and it would be freed
  // twice.
  e = EXIFRec{};
  return &e;
}

// Adds the entry without looking for an existing one, so it can create duplicates. The parameters
// give value before count, but the initialiser needs count first.
EXIFRec* appendSlot(EXIFStructRec* r, UInt16 section, UInt16 tag, UInt16 type, UInt64 value, UInt64 count) {
  EXIFRec* e = openSlot(r, r ? r->entryCount : 0);
  if (e) *e = EXIFRec{tag, type, count, value, 0, nullptr, section, 0};
  return e;
}

/// A new data block holding the big-endian 32-bit numbers.
void attachBigEndianLongs(EXIFRec& e, const SInt64* numbers, int n) {
  releaseData(e);
  e.data = static_cast<UInt8*>(newSizedBlock(UInt64(n) * 4));
  if (!e.data) return;
  SInt64 pos = 0;
  for (int i = 0; i < n; ++i) writeTiffLong(0, e.data, &pos, long(numbers[i]));
  e.dataLength = UInt64(n) * 4;
}

/// Replaces the data block by a copy of the bytes, plus extra zero bytes.
bool attachCopy(EXIFRec& e, const void* bytes, UInt64 length, UInt64 extra) {
  UInt8* block = static_cast<UInt8*>(newSizedBlock(length + extra));
  if (!block) return false;
  if (length) std::memcpy(block, bytes, length);
  releaseData(e);
  e.data = block;
  return true;
}

/// The index-th 32-bit number of the data block (big-endian there), 0 past its end.
/// Signed types read signed, the others unsigned.
SInt64 dataNumber(const EXIFRec& e, UInt64 index) {
  // Number 1 occupies bytes 4 to 7 and so needs a length of at least 8.
  if (!e.data || (index + 1) * 4 > e.dataLength) return 0;
  SInt64 pos = SInt64(index * 4);
  const SInt32 raw = readTiffLong(0, e.data, &pos);
  const bool isSigned = e.type == kEXIFTypeSRational || e.type == kEXIFTypeSLong;
  // The step through UInt32 stops sign extension: the bytes FF FF FF FF read as 4294967295 in an
  // unsigned rational and as -1 in a signed one.
  return isSigned ? SInt64(raw) : SInt64(UInt32(raw));
}

void rationalPairs(const EXIFRec& e, SInt64* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = dataNumber(e, UInt64(i));
}

// n is zero-based, so 1 asks for the second orientation entry. The record must not be null here;
// both callers check it first.
SInt64 nthOrientationIndex(const EXIFStructRec* r, UInt16 section, int n) {
  int seen = 0;
  for (SInt64 i = 0; i < r->entryCount; ++i)
    if (matches(r->entries[i], section, kOrientationTag) && seen++ == n) return i;
  return -1;
}

// Returns false and leaves *out alone when the value or its reference is missing, a denominator is
// 0 or the letter is neither of the two expected.
bool readGPSCoordinate(const EXIFStructRec* r, UInt16 valueTag, UInt16 refTag, char positive, char negative,
                       double* out) {
  SInt64 v[6];
  if (!getEXIFRationalTriple(r, kEXIFSectionGPS, valueTag, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5])) return false;
  // Missing seconds still pass, because getEXIFRationalTriple has already turned a zero third
  // denominator into 0/1. Missing degrees or minutes fail here.
  if (v[1] == 0 || v[3] == 0 || v[5] == 0) return false;
  UInt64 ref = 0;
  if (!getEXIFEntryValue(r, kEXIFSectionGPS, refTag, &ref)) return false;
  // 52/1, 30/1 and 3600/100 give 52 + 0.5 + 0.01 = 52.51 degrees.
  const double degrees = double(v[0]) / double(v[1]) + double(v[2]) / double(v[3]) / 60.0 +
                         double(v[4]) / double(v[5]) / 3600.0;
  // The reference is short inline text with its first character in the lowest byte: "N" and its
  // NUL are 0x4E.
  const char c = char(ref & 0xFF);
  if (c == positive) *out = degrees;
  else if (c == negative) *out = -degrees;
  else return false;
  return true;
}

}  // namespace

// ---- Life cycle -------------------------------------------------------------------------

void createEXIFStructIfNeeded(EXIFStructRec** record) {
  // An existing record is left as it is, so this may be called before every use.
  if (!record || *record) return;
  *record = static_cast<EXIFStructRec*>(newSizedBlock(sizeof(EXIFStructRec)));
}

void freeEXIFStruct(EXIFStructRec** record) {
  if (!record || !*record) return;
  EXIFStructRec* r = *record;
  // The second bound keeps the loop inside the table even if the count were larger than it.
  for (SInt64 i = 0; i < r->entryCount && i < kEXIFMaxEntries; ++i) disposeSizedBlock(&r->entries[i].data);
  disposeSizedBlock(record);
}

// *out is overwritten, not freed, so it must not hold the last pointer to another record. The
// caller owns the copy.
void copyEXIFStruct(EXIFStructRec** out, const EXIFStructRec* source) {
  if (!out) return;
  *out = nullptr;
  if (!source) return;
  auto* copy = static_cast<EXIFStructRec*>(newSizedBlock(sizeof(EXIFStructRec)));
  if (!copy) return;
  // For a moment the copy points at the source's data blocks; the loop below must replace or clear
  // every one of these pointers before the copy can be freed.
  std::memcpy(copy, source, sizeof(EXIFStructRec));
  // Slots past the count may hold stale pointers of the source: the copy owns none.
  for (SInt64 i = 0; i < kEXIFMaxEntries; ++i) {
    EXIFRec& e = copy->entries[i];
    if (i >= copy->entryCount) {
      e.data = nullptr;
    } else if (e.data) {
      e.data = static_cast<UInt8*>(duplicateSizedBlock(e.data));
      // If a block cannot be duplicated, the entry stays with its type, count and inline value but
      // without data.
      if (!e.data) e.dataLength = 0;
    }
  }
  *out = copy;
}

// ---- Lookups ------------------------------------------------------------------------------

void getEXIFEntryDataAt(const EXIFStructRec* record, SInt64 index, UInt64* length, UInt8** data, UInt16* type) {
  *length = 0;
  *data = nullptr;
  // For an index outside the table, length and data come back zero but *type keeps what the caller
  // had in it.
  if (!record || index < 0 || index >= record->entryCount) return;
  const EXIFRec& e = record->entries[index];
  *length = e.dataLength;
  *data = e.data;
  *type = e.type;
}

void findEXIFEntryData(const EXIFStructRec* record, UInt16 section, UInt16 tag, UInt64* length, UInt8** data,
                       UInt16* type) {
  getEXIFEntryDataAt(record, firstMatch(record, section, tag), length, data, type);
}

void getNthEXIFEntryDataInSection(UInt16 section, const EXIFStructRec* record, SInt64 n, UInt64* length,
                                  UInt8** data, UInt16* type) {
  getEXIFEntryDataAt(record, nthInSection(record, section, n), length, data, type);
}

void getNthEXIFEntryInSection(UInt16 section, const EXIFStructRec* record, SInt64 n, UInt16* tag, UInt16* type,
                              UInt64* count, UInt64* value) {
  const SInt64 i = nthInSection(record, section, n);
  // The four outputs stay untouched when the section has fewer than n + 1 entries, so callers
  // should set them beforehand.
  if (i < 0) return;
  const EXIFRec& e = record->entries[i];
  *tag = e.tag;
  *type = e.type;
  *count = e.count;
  *value = e.value;
}

// Leaves *index on the hit, and the caller has to step past it before searching on. Without a hit
// the index ends at the entry count.
int findNextEXIFEntryWithTag(SInt64* index, UInt16 tag, UInt16* section, const EXIFStructRec* record) {
  if (!record) return 0;
  if (*index < 0) *index = 0;
  for (; *index < record->entryCount; ++*index) {
    if (record->entries[*index].tag == tag) {
      *section = record->entries[*index].section;
      return 1;
    }
  }
  return 0;
}

int hasEXIFEntry(const EXIFStructRec* record, UInt16 section, UInt16 tag) {
  return firstMatch(record, section, tag) >= 0 ? 1 : 0;
}

SInt64 countEXIFEntriesInSection(UInt16 section, const EXIFStructRec* record) {
  if (!record) return 0;
  SInt64 n = 0;
  for (SInt64 i = 0; i < record->entryCount; ++i) n += record->entries[i].section == section;
  return n;
}

int getEXIFEntryValue(const EXIFStructRec* record, UInt16 section, UInt16 tag, UInt64* value) {
  const SInt64 i = firstMatch(record, section, tag);
  if (i < 0) return 0;
  *value = record->entries[i].value;
  return 1;
}

// Returns whether the entry exists, so a null buffer makes it a plain test. Only the data block is
// copied: a text kept inline gives an empty string.
int getEXIFEntryBytes(const EXIFStructRec* record, UInt16 section, UInt16 tag, char* buffer,
                      std::size_t bufferSize) {
  const SInt64 i = firstMatch(record, section, tag);
  if (i < 0) return 0;
  if (!buffer || bufferSize == 0) return 1;
  const EXIFRec& e = record->entries[i];
  // The caller's buffer bounds the copy: data blocks run to 50,000 bytes while
  // callers pass small text buffers.
  std::size_t n = e.data ? std::size_t(e.dataLength) : 0;
  // One byte stays reserved for the NUL, so a buffer of 8 takes at most 7 bytes.
  if (n > bufferSize - 1) n = bufferSize - 1;
  if (n) std::memcpy(buffer, e.data, n);
  buffer[n] = '\0';
  return 1;
}

int getEXIFEntryRational(const EXIFStructRec* record, UInt16 section, UInt16 tag, SInt64* numerator,
                         SInt64* denominator) {
  *numerator = 0;
  *denominator = 0;
  const SInt64 i = firstMatch(record, section, tag);
  if (i < 0) return 0;
  const EXIFRec& e = record->entries[i];
  // An entry without room for two numbers is taken as a whole number: an inline value of 50
  // becomes 50/1.
  if (e.dataLength < 8 || !e.data) {
    *numerator = SInt64(e.value);
    *denominator = 1;
  } else {
    *numerator = dataNumber(e, 0);
    *denominator = dataNumber(e, 1);
  }
  return 1;
}

int getEXIFRationalTriple(const EXIFStructRec* record, UInt16 section, UInt16 tag, SInt64* n1, SInt64* d1,
                          SInt64* n2, SInt64* d2, SInt64* n3, SInt64* d3) {
  *n1 = 0;
  *d1 = 0;
  // When the entry is missing, only the first pair has been zeroed; the other four outputs keep
  // their old contents.
  const SInt64 i = firstMatch(record, section, tag);
  if (i < 0) return 0;
  // Only the numbers the data block holds are read; a short block (one rational, say)
  // leaves the rest 0 instead of reading past its end.
  SInt64 v[6];
  rationalPairs(record->entries[i], v, 6);
  *n1 = v[0];
  *d1 = v[1];
  *n2 = v[2];
  *d2 = v[3];
  *n3 = v[4];
  *d3 = v[5];
  // A block of 16 bytes holds degrees and minutes only; the seconds then become 0/1, so that
  // dividing by the denominator works.
  if (*d3 == 0) {
    *n3 = 0;
    *d3 = 1;
  }
  return 1;
}

int getEXIFGPSPosition(const EXIFStructRec* record, double* latitude, double* longitude) {
  // Both coordinates are read into locals first, so the caller gets the pair or nothing.
  double lat = 0, lon = 0;
  if (!readGPSCoordinate(record, 2, 1, 'N', 'S', &lat) || !readGPSCoordinate(record, 4, 3, 'E', 'W', &lon)) return 0;
  *latitude = lat;
  *longitude = lon;
  return 1;
}

// ---- Changes ------------------------------------------------------------------------------

void setEXIFEntry(EXIFStructRec* record, UInt16 section, UInt16 tag, UInt16 type, UInt64 value, UInt64 count) {
  if (!record) return;
  const SInt64 m = firstMatch(record, section, tag);
  // An existing entry keeps its place and its data block; only type, value and count change.
  // setEXIFEntryInlineValue is the variant that also drops the block.
  if (m >= 0) {
    EXIFRec& e = record->entries[m];
    e.type = type;
    e.value = value;
    e.count = count;
    return;
  }
  SInt64 i = 0;
  // Finds the first entry that sorts behind the new one by section, then tag. Entries added by the
  // append functions may stand out of order, and the search stops at the first larger one all the
  // same.
  while (i < record->entryCount && (record->entries[i].section < section ||
                                    (record->entries[i].section == section && record->entries[i].tag < tag)))
    ++i;
  if (EXIFRec* e = openSlot(record, i)) *e = EXIFRec{tag, type, count, value, 0, nullptr, section, 0};
}

void setEXIFEntryValue(EXIFStructRec* record, UInt16 section, UInt16 tag, UInt64 value) {
  const SInt64 i = firstMatch(record, section, tag);
  if (i >= 0) record->entries[i].value = value;
}

void setEXIFEntryInlineValue(EXIFStructRec* record, UInt16 section, UInt16 tag, UInt16 type, UInt64 value) {
  const SInt64 i = firstMatch(record, section, tag);
  if (i < 0) return;
  EXIFRec& e = record->entries[i];
  e.type = type;
  e.value = value;
  e.count = 1;
  // With the old block left in place, readers that prefer data would still return the former
  // value.
  releaseData(e);
}

void setEXIFEntryRationalData(EXIFStructRec* record, UInt16 section, UInt16 tag, UInt16 type, SInt64 numerator,
                              SInt64 denominator) {
  if (!record) return;
  for (SInt64 i = 0; i < record->entryCount; ++i) {
    EXIFRec& e = record->entries[i];
    // The type is part of the test, so the search goes on past an entry of the same tag with
    // another type. The first 8 bytes are overwritten in place; nothing is created or resized.
    if (matches(e, section, tag) && e.type == type && e.dataLength >= 8 && e.data) {
      SInt64 pos = 0;
      writeTiffLong(0, e.data, &pos, long(numerator));
      writeTiffLong(0, e.data, &pos, long(denominator));
      return;
    }
  }
}

namespace {
/// The first match, or a new entry appended at the end; null when the table is full.
EXIFRec* matchOrAppend(EXIFStructRec* r, UInt16 section, UInt16 tag) {
  const SInt64 i = firstMatch(r, section, tag);
  return i >= 0 ? &r->entries[i] : appendSlot(r, section, tag, 0, 0, 0);
}

void storeRationals(EXIFStructRec* r, UInt16 section, UInt16 tag, const SInt64* numbers, int n) {
  EXIFRec* e = r ? matchOrAppend(r, section, tag) : nullptr;
  if (!e) return;
  e->type = kEXIFTypeRational;
  // The count is in rationals, not numbers: 6 numbers make a count of 3 and 24 bytes of data.
  e->count = UInt64(n / 2);
  attachBigEndianLongs(*e, numbers, n);
}
}  // namespace

void setEXIFEntryRational(EXIFStructRec* record, UInt16 section, UInt16 tag, SInt64 numerator,
                          SInt64 denominator) {
  const SInt64 v[2] = {numerator, denominator};
  storeRationals(record, section, tag, v, 2);
}

void setEXIFRationalTriple(EXIFStructRec* record, UInt16 section, UInt16 tag, SInt64 n1, SInt64 d1, SInt64 n2,
                           SInt64 d2, SInt64 n3, SInt64 d3) {
  const SInt64 v[6] = {n1, d1, n2, d2, n3, d3};
  storeRationals(record, section, tag, v, 6);
}

void setEXIFEntryBytes(EXIFStructRec* record, UInt16 section, UInt16 tag, UInt16 type, const void* bytes,
                       UInt64 length) {
  if (!record || (!bytes && length)) return;
  SInt64 i = firstMatch(record, section, tag);
  if (i < 0) {
    setEXIFEntry(record, section, tag, type, 0, length);
    // The new entry went to its sorted place, not the end, so its index has to be looked up.
    i = firstMatch(record, section, tag);
    if (i < 0) return;  // the table is full
  }
  EXIFRec& e = record->entries[i];
  const UInt8* b = static_cast<const UInt8*>(bytes);
  if (length <= 4) {
    e.value = 0;
    // Packs the first byte lowest, as the parser does for inline text: "abc" with its NUL becomes
    // 0x00636261.
    for (UInt64 k = 0; k < length; ++k) e.value |= UInt64(b[k]) << (8 * k);
    // A short value lives inline only; an old data block would still answer readers.
    releaseData(e);
  } else {
    if (!attachCopy(e, bytes, length, 1)) return;
    // The block has one zero byte to spare, counted only when the text does not end in a NUL
    // already: "abcde" gets length 6, "abcd" with its NUL stays at 5.
    if (b[length - 1] != 0) length += 1;
    e.dataLength = length;
  }
  e.type = type;
  e.count = length;
}

void setEXIFEntryDataForTag(EXIFStructRec* record, UInt16 tag, const void* bytes, UInt64 length, int create) {
  if (!record) return;
  SInt64 index = 0;
  UInt16 section = 0;
  if (create && !findNextEXIFEntryWithTag(&index, tag, &section, record))
    setEXIFEntry(record, kEXIFSectionMain, tag, kEXIFTypeASCII, 0, 0);
  // The search above moved the index, to the entry count if it found nothing, so the second one
  // must start again at 0.
  index = 0;
  if (length < 5 || !bytes || !findNextEXIFEntryWithTag(&index, tag, &section, record)) return;
  EXIFRec& e = record->entries[index];
  if (!attachCopy(e, bytes, length, 0)) return;
  e.dataLength = e.count = length;
}

void setEXIFEntryDataAt(SInt64 index, const void* bytes, UInt64 length, int addNul, EXIFStructRec* record) {
  // Fewer than 5 bytes are refused, since up to 4 belong in the inline value.
  if (!record || index < 0 || index >= record->entryCount || length < 5 || !bytes) return;
  EXIFRec& e = record->entries[index];
  const UInt64 extra = addNul ? 1 : 0;
  if (!attachCopy(e, bytes, length, extra)) return;
  e.dataLength = e.count = length + extra;
}

void appendEXIFEntry(EXIFStructRec* record, UInt16 section, UInt16 tag, UInt16 type, UInt64 value, UInt64 count) {
  appendSlot(record, section, tag, type, value, count);
}

void appendEXIFShort(EXIFStructRec* record, UInt16 section, UInt16 tag, SInt64 number) {
  // The number is cut to 16 bits and sign-extended, so -1 is stored with all 64 bits set and 70000
  // becomes 4464.
  appendSlot(record, section, tag, kEXIFTypeShort, UInt64(SInt64(SInt16(number))), 1);
}

void appendEXIFString(EXIFStructRec* record, UInt16 section, UInt16 tag, const char* text) {
  if (!text) return;
  const UInt64 n = std::strlen(text) + 1;
  EXIFRec* e = appendSlot(record, section, tag, kEXIFTypeASCII, 0, n);
  // Even a text of one character goes to a data block here, unlike in setEXIFEntryBytes. The count
  // includes the NUL.
  if (e && attachCopy(*e, text, n, 0)) e->dataLength = n;
}

void appendEXIFSignedRational(EXIFStructRec* record, UInt16 section, UInt16 tag, SInt64 numerator,
                              SInt64 denominator) {
  EXIFRec* e = appendSlot(record, section, tag, kEXIFTypeSRational, 0, 1);
  const SInt64 v[2] = {numerator, denominator};
  if (e) attachBigEndianLongs(*e, v, 2);
}

void removeEXIFEntryAt(SInt64 index, EXIFStructRec* record) {
  if (!record || index < 0 || index >= record->entryCount) return;
  releaseData(record->entries[index]);
  std::memmove(&record->entries[index], &record->entries[index + 1],
               std::size_t(record->entryCount - index - 1) * sizeof(EXIFRec));
  record->entryCount -= 1;
  // The slot freed at the end still holds a copy of the last entry's data pointer; clearing it
  // leaves each block with one owner.
  record->entries[record->entryCount] = EXIFRec{};
}

void removeEXIFEntry(UInt16 tag, UInt16 section, EXIFStructRec* record) {
  removeEXIFEntryAt(firstMatch(record, section, tag), record);
}

void removeEXIFSection(UInt16 section, EXIFStructRec* record) {
  if (!record) return;
  // Runs backwards because a removal shifts only the entries behind i, and those have been
  // checked.
  for (SInt64 i = record->entryCount - 1; i >= 0; --i)
    if (record->entries[i].section == section) removeEXIFEntryAt(i, record);
}

void removeDuplicateEXIFEntries(EXIFStructRec* record, const char* label) {
  if (!record) return;
  for (SInt64 i = 0; i < record->entryCount; ++i) {
    const UInt16 tag = record->entries[i].tag;
    const UInt16 section = record->entries[i].section;
    for (SInt64 j = i + 1; j < record->entryCount; ++j) {
      // A loop and not a single test, since each removal brings the next entry into slot j. With
      // three equal entries in a row, both later ones go while j stays at 1.
      while (j < record->entryCount && matches(record->entries[j], section, tag)) {
        if (label)
          std::fprintf(stderr, "[OD] %s duplicate EXIF entry %d with subid %d was removed\n", label, int(tag),
                       int(section));
        else
          std::fprintf(stderr, "[OD] Duplicate EXIF entry %d with subid %d was removed\n", int(tag), int(section));
        removeEXIFEntryAt(j, record);
      }
    }
  }
}

bool hasDuplicateOrientationEntries(const EXIFStructRec* record) {
  if (!record) return false;
  return nthOrientationIndex(record, kEXIFSectionMain, 1) >= 0 ||
         nthOrientationIndex(record, kEXIFSectionThumbnail, 1) >= 0;
}

void removeDuplicateOrientationEntries(EXIFStructRec* record) {
  if (!record) return;
  removeEXIFEntryAt(nthOrientationIndex(record, kEXIFSectionMain, 1), record);
  // Searched for after the first removal, which may have shifted the thumbnail's entries. One call
  // removes at most one extra orientation per section.
  removeEXIFEntryAt(nthOrientationIndex(record, kEXIFSectionThumbnail, 1), record);
}

void reduceEXIFRational(SInt64* numerator, SInt64* denominator) {
  // Zero is divisible by 2 without end, so the loops below would not stop if both numbers were 0.
  if (*numerator == 0 || *denominator == 0) return;
  // Takes out the factors 2 and 5 only: 10/1000 becomes 5/500, then 1/100, while 3/9 stays.
  while (*numerator % 2 == 0 && *denominator % 2 == 0) {
    *numerator /= 2;
    *denominator /= 2;
  }
  while (*numerator % 5 == 0 && *denominator % 5 == 0) {
    *numerator /= 5;
    *denominator /= 5;
  }
}

// ---- Small byte utilities -------------------------------------------------------------------

void appendCStringAt(char* buffer, SInt64* position, const char* text) {
  const std::size_t n = std::strlen(text);
  // The NUL is written but not counted in the position, so the next append overwrites it. The
  // buffer needs room for the text and that byte.
  std::memcpy(buffer + *position, text, n + 1);
  *position += SInt64(n);
}

void appendLengthPrefixedBytes(void* buffer, SInt64* position, const unsigned char* pascalText) {
  const std::size_t n = pascalText[0];
  // The length byte itself is not copied and no NUL is added: a 3 followed by "abc" writes three
  // bytes.
  std::memcpy(static_cast<UInt8*>(buffer) + *position, pascalText + 1, n);
  *position += SInt64(n);
}

void readBytesAtCursor(const void* data, ReadCursor* cursor, void* buffer, SInt64 n) {
  // A negative count reads nothing and cannot move the cursor back, but the NUL is still written,
  // so the buffer needs n + 1 bytes. The caller has to make sure the data holds n more bytes.
  if (n < 0) n = 0;
  std::memcpy(buffer, static_cast<const UInt8*>(data) + cursor->position, std::size_t(n));
  static_cast<UInt8*>(buffer)[n] = 0;
  cursor->position += n;
}

UInt8 readByteAtCursor(const void* data, ReadCursor* cursor) {
  return static_cast<const UInt8*>(data)[cursor->position++];
}

}  // namespace od
