/*
 * Carries the current parameter record, the batch list and the older keyword list between memory
 * and a preference domain. The table kParameterPreferenceKeys drives both directions: each entry
 * names a key, the field's offset in the record and its kind, and saveKey and loadKey switch on
 * that kind, so a change to one must be matched in the other. Storing compares the record and the
 * archived batch list with the snapshot in StoredRecord, then writes the keys; saveParameterRecord
 * synchronizes the domain afterwards. Loading needs a current record that already holds its
 * defaults, and it leaves the snapshot alone, so the first store afterwards writes everything.
 */
#include "Backend/Shared/Preferences/ParameterRecPreferences.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <type_traits>
#include <vector>
#include <string>
#include <string_view>

#include "Backend/Shared/Preferences/BatchList.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/PreferenceStorage.h"
#include "Backend/Shared/Preferences/PreferenceValues.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/Preferences.h"
#include "Platform/Foundation/URLBookmarks.h"

namespace od {
namespace {

using PascalKey = std::array<unsigned char, 256>;

// Builds a length byte followed by the characters: "batch 12" becomes 8 and then its eight bytes.
// A key longer than 255 bytes is cut, since the length must fit in one byte.
PascalKey pascalKey(std::string_view key) {
  PascalKey p{};
  const std::size_t n = std::min<std::size_t>(key.size(), 255);
  p[0] = UInt8(n);
  std::memcpy(p.data() + 1, key.data(), n);
  return p;
}

// Copies n bytes between the record and its stored form, whose numbers of `unit`
// bytes are little-endian (the same swap serves both directions).
void copyLittleEndian(std::uint8_t* to, const std::uint8_t* from, std::size_t n, std::size_t unit) {
  if constexpr (std::endian::native == std::endian::little) {
    (void)unit;
    std::memcpy(to, from, n);
  } else {
    // Whole units are reversed and a remainder is copied as it is: with n = 10 and unit = 4, bytes
    // 0-3 and 4-7 are swapped and the last two copied. A unit of 0 or 1 skips the loop, which
    // would not end for 0.
    std::size_t i = 0;
    if (unit > 1)
      for (; i + unit <= n; i += unit)
        for (std::size_t b = 0; b < unit; ++b)
          to[i + b] = from[i + unit - 1 - b];
    std::memcpy(to + i, from + i, n - i);
  }
}

// T must be the type of the field at that offset; callers choose it by the entry's kind. Going
// through memcpy avoids reading the bytes through a pointer of an unrelated type.
template <class T>
T fieldValue(const T_ParameterRec* rec, std::size_t offset) {
  T v;
  std::memcpy(&v, reinterpret_cast<const std::uint8_t*>(rec) + offset, sizeof v);
  return v;
}

template <class T>
void setFieldValue(T_ParameterRec* rec, std::size_t offset, T v) {
  std::memcpy(reinterpret_cast<std::uint8_t*>(rec) + offset, &v, sizeof v);
}

std::uint8_t* fieldBytes(T_ParameterRec* rec, std::size_t offset) {
  return reinterpret_cast<std::uint8_t*>(rec) + offset;
}

// Only entries marked with suffix take it, so "abc" becomes "abc i386" for those and stays "abc"
// for the others.
std::string fullKey(const ParameterPreferenceKey& k, const char* suffix) {
  std::string key = k.key;
  if (k.suffix && suffix)
    key += suffix;
  return key;
}

void saveKey(const T_ParameterRec* rec, const ParameterPreferenceKey& k, const std::string& key, const char* domain) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(rec) + k.offset;
  switch (k.kind) {
    case PreferenceValueKind::integer64:
      writePreferenceInteger(key, fieldValue<SInt64>(rec, k.offset), domain);
      break;
    case PreferenceValueKind::integer16:
      writePreferenceInteger(key, fieldValue<SInt16>(rec, k.offset), domain);
      break;
    case PreferenceValueKind::integer8:
      writePreferenceInteger(key, fieldValue<SInt8>(rec, k.offset), domain);
      break;
    case PreferenceValueKind::flag8:
      writePreferenceFlag(key, fieldValue<UInt8>(rec, k.offset), domain);
      break;
    case PreferenceValueKind::fixed:
      writePreferenceFixed(key, fieldValue<Fixed>(rec, k.offset), domain);
      break;
    case PreferenceValueKind::real:
      writePreferenceDouble(key, fieldValue<double>(rec, k.offset), domain);
      break;
    case PreferenceValueKind::color:
      writePreferenceColor(key, fieldValue<RGBColor>(rec, k.offset), domain);
      break;
    case PreferenceValueKind::fourCharCode:
      writePreferenceFourCharCode(key, fieldValue<UInt32>(rec, k.offset), domain);
      break;
    case PreferenceValueKind::pascalString:
      writePreferencePascalString(key, bytes, domain);
      break;
    case PreferenceValueKind::block: {
      // The swap goes into a buffer of its own, so the record keeps its native byte order.
      std::vector<std::uint8_t> stored(k.length);
      copyLittleEndian(stored.data(), bytes, k.length, k.unit);
      writePreferenceData(key, stored.size(), stored.data(), domain);
      break;
    }
    case PreferenceValueKind::fileURL: {
      // Only a URL that gives a bookmark replaces the stored one.
      const ParameterURLRef url = fieldValue<ParameterURLRef>(rec, k.offset);
      if (!url)
        break;
      if (auto bookmark = bookmarkDataForPath(*url))
        writePreferenceData(key, bookmark->size(), bookmark->data(), domain);
      break;
    }
  }
}

// Numeric kinds start from the field's present value and let the read overwrite it, which is how a
// default survives an absent key.
void loadKey(T_ParameterRec* rec, const ParameterPreferenceKey& k, const std::string& key, const char* domain) {
  const PascalKey pkey = pascalKey(key);
  // Whether a number is stored (a value of another type counts as absent); if so,
  // *out takes it.
  auto storedInteger = [&](SInt64* out) {
    const PropertyValue v = domain ? copyAppPreferenceValue(key, domain) : PropertyValue();
    if (!v.asInteger() && !v.asReal() && !v.asBool())
      return false;
    pascalKeyGetLong(pkey.data(), out, domain);
    return true;
  };
  switch (k.kind) {
    case PreferenceValueKind::integer64: {
      SInt64 v = fieldValue<SInt64>(rec, k.offset);
      pascalKeyGetLong(pkey.data(), &v, domain);
      setFieldValue(rec, k.offset, v);
      break;
    }
    case PreferenceValueKind::integer16: {
      SInt64 v = fieldValue<SInt16>(rec, k.offset);
      if (storedInteger(&v))
        setFieldValue(rec, k.offset, SInt16(UInt16(UInt64(v))));
      break;
    }
    case PreferenceValueKind::integer8: {
      SInt64 v = fieldValue<SInt8>(rec, k.offset);
      if (storedInteger(&v))
        setFieldValue(rec, k.offset, SInt8(UInt8(UInt64(v))));
      break;
    }
    case PreferenceValueKind::flag8: {
      SInt64 v = fieldValue<UInt8>(rec, k.offset);
      if (storedInteger(&v))
        setFieldValue(rec, k.offset, UInt8(v != 0 ? 1 : 0));
      break;
    }
    case PreferenceValueKind::fixed: {
      Fixed v = fieldValue<Fixed>(rec, k.offset);
      readPreferenceFixed(key, &v, domain);
      setFieldValue(rec, k.offset, v);
      break;
    }
    case PreferenceValueKind::real: {
      double v = fieldValue<double>(rec, k.offset);
      pascalKeyGetDouble(pkey.data(), &v, domain);
      setFieldValue(rec, k.offset, v);
      break;
    }
    case PreferenceValueKind::color: {
      RGBColor v = fieldValue<RGBColor>(rec, k.offset);
      readPreferenceColor(key, &v, domain);
      setFieldValue(rec, k.offset, v);
      break;
    }
    case PreferenceValueKind::fourCharCode: {
      UInt32 v = fieldValue<UInt32>(rec, k.offset);
      readPreferenceFourCharCode(key, &v, domain);
      setFieldValue(rec, k.offset, v);
      break;
    }
    case PreferenceValueKind::pascalString: {
      // Absent, the field becomes empty. A text whose UTF-8 form is longer than 255
      // bytes is cut at a character boundary rather than dropped.
      std::string text = readPreferenceString(key, domain);
      // The limit of 255 keeps the length in the field's first byte, and the field needs room for
      // that byte and the text. Bytes behind the new text keep their old content.
      const std::size_t n = utf8PrefixLength(text, 255);
      std::uint8_t* field = fieldBytes(rec, k.offset);
      field[0] = UInt8(n);
      std::memcpy(field + 1, text.data(), n);
      break;
    }
    case PreferenceValueKind::block: {
      std::vector<std::uint8_t> stored(k.length);
      const std::size_t n = pascalKeyGetData(pkey.data(), stored.size(), stored.data(), domain);
      // Only the n bytes read are copied, so a shorter stored block leaves the rest of the field
      // as it was.
      copyLittleEndian(fieldBytes(rec, k.offset), stored.data(), n, k.unit);
      break;
    }
    case PreferenceValueKind::fileURL: {
      if (!preferenceKeyExists(key, domain))
        break;
      std::vector<std::uint8_t> bookmark(pascalKeyGetDataLength(pkey.data(), domain));
      pascalKeyGetData(pkey.data(), bookmark.size(), bookmark.data(), domain);
      auto path = pathByResolvingBookmarkData(bookmark);
      auto* member = reinterpret_cast<ParameterURLRef*>(fieldBytes(rec, k.offset));
      // A bookmark that no longer resolves gives an empty path, which clears the member. The call
      // swaps the URL under the record lock, so a thread copying the current record never reads a
      // freed one.
      setParameterURLMember(member, path ? *path : std::string());
      break;
    }
  }
}

std::string olderBatchKey(long index) { return "batch " + std::to_string(index); }

// The older form of the batch list: one action record per numbered key, up to the
// first index without data.
BatchList importOlderBatches(const char* domain) {
  // A record with another version is skipped without ending the import; only a missing or empty
  // key does that.
  BatchList batches;
  for (long index = 0;; ++index) {
    const PascalKey key = pascalKey(olderBatchKey(index));
    const std::size_t length = pascalKeyGetDataLength(key.data(), domain);
    if (length == 0)
      break;
    auto* record = new (std::nothrow) T_AktionenRecS;
    if (!record)
      break;  // the batches imported so far form the list
    // A stored record shorter than the struct leaves the remaining fields zero, and active stays 1
    // when the data does not reach it.
    std::memset(record, 0, sizeof *record);
    record->active = 1;
    pascalKeyGetData(key.data(), sizeof *record, record, domain);
    if (record->version == 0 || record->version == 1) {
      record->next = 0;
      auto batch = ODOldFashionedBatch::create();
      // The record is deleted at the end of this pass, so the batch must not go on using the
      // pointer.
      batch->setActionData(record);
      batches.push_back(std::move(batch));
    }
    delete record;
  }
  return batches;
}

std::mutex gKeywordHandlerLock;
// Returns a reference to the one shared handler, so callers must hold gKeywordHandlerLock while
// they use it. The static is created on first call and is empty until a handler is set.
std::function<void()>& keywordHandler() {
  static std::function<void()> handler;
  return handler;
}

// The result is used without a null check, so the shared context must have its user defaults
// before a load or store runs.
ODUserDefaultsStore* standardDefaults() { return ODBContextManager::sharedInstance()->stdUserDefaults(); }

}  // namespace

void saveParameterRecordKeys(const T_ParameterRec* rec, const char* domain, const char* suffix) {
  if (!rec)
    return;
  writePreferenceInteger("universal prefs valid", 1, domain);
  for (const ParameterPreferenceKey& k : kParameterPreferenceKeys)
    saveKey(rec, k, fullKey(k, suffix), domain);
}

void loadParameterRecordKeys(T_ParameterRec* rec, const char* domain, const char* suffix, bool* valid) {
  if (valid) {
    // Starting from 0 makes an absent marker read as not valid. The marker is read even when rec
    // is null.
    SInt64 v = 0;
    pascalKeyGetLong(pascalKey("universal prefs valid").data(), &v, domain);
    *valid = v != 0;
  }
  if (!rec)
    return;
  for (const ParameterPreferenceKey& k : kParameterPreferenceKeys)
    loadKey(rec, k, fullKey(k, suffix), domain);
}

namespace {

// What was last put into the domain: the record's bytes and the batch list's archive
// (none while the batch list is not kept).
struct StoredRecord {
  std::mutex lock;
  std::vector<std::uint8_t> record;
  std::optional<std::vector<std::uint8_t>> batches;
  // False until the first store, so that an unfilled snapshot is never taken for an unchanged
  // record.
  bool any = false;
};
StoredRecord& storedRecord() {
  static StoredRecord* stored = new StoredRecord;  // kept for the process, usable at its end
  return *stored;
}

// Puts the record and the batch list into the domain (the file is not written); with
// onlyChanged, nothing when both are as they were last put there.
bool storeParameterRecord(bool onlyChanged) {
  T_ParameterRec* rec = currentParameterRecord();
  if (!rec)
    return false;
  static_assert(std::is_trivially_copyable_v<T_ParameterRec>);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(rec);
  std::vector<std::uint8_t> record(bytes, bytes + sizeof(T_ParameterRec));
  // Stays empty while the user default is set. Empty differs from any archive, so switching that
  // default also counts as a change.
  std::optional<std::vector<std::uint8_t>> batches;
  if (!standardDefaults()->boolForKey("ODConvertAndModifyRemoveBatchAfterQuit"))
    batches = archiveBatchList(copyBatchList());
  StoredRecord& stored = storedRecord();
  {
    // The lock covers only the comparison and the new snapshot. If the key writes below were
    // inside it, an observer that stored again on the same thread would lock the mutex twice.
    std::lock_guard guard(stored.lock);
    if (onlyChanged && stored.any && stored.record == record && stored.batches == batches)
      return false;
    stored.record = record;
    stored.batches = batches;
    stored.any = true;
  }
  saveParameterRecordKeys(rec, kPreferenceDomain, kPreferenceBlockSuffix);
  if (batches) {
    writePreferenceData("batches", batches->size(), batches->data(), kPreferenceDomain);
    // Runs after "batches" is written, and stops at the first missing number: with "batch 0" to
    // "batch 2" present, it makes three passes.
    for (long index = 0; preferenceKeyExists(olderBatchKey(index), kPreferenceDomain); ++index)
      writePreferenceData(olderBatchKey(index), 0, nullptr, kPreferenceDomain);
  }
  return true;
}

}  // namespace

void saveParameterRecord() {
  if (!currentParameterRecord())
    return;
  storeParameterRecord(false);
  synchronizeAppPreferences(kPreferenceDomain);
}

bool storeChangedParameterRecord() { return storeParameterRecord(true); }

void loadParameterRecord() {
  T_ParameterRec* rec = currentParameterRecord();
  if (!rec)
    return;
  addPreferenceSuite(true, kPreferenceDomain);
  bool valid = false;
  loadParameterRecordKeys(rec, kPreferenceDomain, kPreferenceBlockSuffix, &valid);
  // Comes after the keys are read, so it corrects a stored value as well as a default: 1 becomes
  // 3, while 2 stays.
  if (rec->scalingAlgorithm <= 1)
    rec->scalingAlgorithm = 3;

  const PascalKey batchesKey = pascalKey("batches");
  // A length of 0 stands for both an absent and an empty archive, and either leads to the older
  // records. The list in memory is replaced in both branches, even by an empty one.
  std::vector<std::uint8_t> archive(pascalKeyGetDataLength(batchesKey.data(), kPreferenceDomain));
  if (!archive.empty()) {
    pascalKeyGetData(batchesKey.data(), archive.size(), archive.data(), kPreferenceDomain);
    replaceBatchList(unarchiveBatchList(archive));
  } else {
    replaceBatchList(importOlderBatches(kPreferenceDomain));
  }

  const PascalKey keywordsKey = pascalKey("keywords 3 levels");
  std::vector<std::uint8_t> keywords(pascalKeyGetDataLength(keywordsKey.data(), kPreferenceDomain));
  // The older key is left in place; it is the existence of "ODKeywords" that keeps a later start
  // from migrating again and overwriting newer keywords.
  if (!keywords.empty() && standardDefaults()->objectForKey("ODKeywords").isNull()) {
    pascalKeyGetData(keywordsKey.data(), keywords.size(), keywords.data(), kPreferenceDomain);
    migrateKeywordList(keywords.data(), keywords.size());
  }
}

void migrateKeywordList(const std::uint8_t* data, std::size_t length) {
  const PropertyValue list(parseOlderKeywordList(data, length));
  // Stored before the handler runs, because the handler reloads from this key.
  standardDefaults()->setObject(PropertyValue(KeyedArchiver::archivedDataWithRootValue(list)), "ODKeywords");
  std::function<void()> handler;
  {
    std::lock_guard lock(gKeywordHandlerLock);
    // The handler is copied under the lock and called outside it, so it may itself call
    // setKeywordStoreReloadHandler without a deadlock.
    handler = keywordHandler();
  }
  if (handler)
    handler();
}

void setKeywordStoreReloadHandler(std::function<void()> handler) {
  std::lock_guard lock(gKeywordHandlerLock);
  // An empty function removes the handler, and later migrations then notify nobody.
  keywordHandler() = std::move(handler);
}

}  // namespace od
