/*
 * Encodes an IPTC record as a block of IIM datasets and stores it in a file's resource fork or as
 * a file of its own. buildIPTCDataFromRecord makes the block for both routes, using the append
 * functions for single datasets and putting back the datasets kept from reading.
 * writeIPTCResourcesToFile adds the block, caption and keywords as resources under the global
 * resource fork lock and then sets the file's dates again. saveIPTCRecordToFile writes either the
 * block or an XMP packet to the data fork. A preference decides whether texts keep their bytes or
 * are converted to a single-byte charset.
 */
#include "Backend/Formats/Metadata/IPTCWriter.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/GlobalLock.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

constexpr OSType kANPAType = FOUR_CHAR_CODE("ANPA");
constexpr OSType kTextType = FOUR_CHAR_CODE("TEXT");
constexpr OSType kStringListType = FOUR_CHAR_CODE("STR#");
constexpr OSType kIPTCFileType = FOUR_CHAR_CODE("8BFI");
constexpr SInt16 kANPAResourceID = 10000;
// Caption and keyword list share this ID. A resource is identified by type and ID together, so
// TEXT 128 and STR# 128 do not collide.
constexpr SInt16 kTextResourceID = 128;
constexpr std::size_t kStringListEntryMaxBytes = 255;

ODBContextManager* writerContextOrShared(ODBContextManager* context) {
  return context ? context : ODBContextManager::sharedInstance();
}

// Kind 0 leaves texts as they are, 1 converts them to Mac OS Roman and any other value to
// Windows-1252. Without a context or a store the answer is 0.
SInt64 exportConversionKind(ODBContextManager* context) {
  ODBContextManager* ctx = writerContextOrShared(context);
  ODUserDefaultsStore* defaults = ctx ? ctx->stdUserDefaults() : nullptr;
  return defaults ? defaults->integerForKey("ODIPTCExportConversionKind") : 0;
}

// UTF-8 text in an ICU charset; none when a character has no byte there.
std::optional<std::string> encodeInCharset(std::string_view text, const char* charset) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(charset, &status);
  if (U_FAILURE(status)) return std::nullopt;
  // By default ICU writes a substitute for a character the charset lacks. The stop callback turns
  // that into an error, so the caller gets no result instead of altered text.
  ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
  // A single-byte charset needs no more bytes than there are UTF-16 units.
  std::string out(std::size_t(unicode.length()) + 1, '\0');
  // The capacity includes one byte for a terminator, while the returned length does not count it;
  // the resize below drops it. "é" is two UTF-8 bytes but one UTF-16 unit, and so one byte here.
  const int32_t written = unicode.extract(out.data(), int32_t(out.size()), converter, status);
  // The converter is closed before the status is looked at, so that it is released on failure too.
  ucnv_close(converter);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(std::size_t(written));
  return out;
}

// The length comes from the sized block, so zero bytes inside a value survive. The view is valid
// only as long as the block is. Absent and empty values look alike here.
std::string_view bytesOf(const char* value) {
  return value ? std::string_view(value, std::size_t(getSizedBlockSize(value))) : std::string_view();
}

// The fields of which at least one must hold a value for a block to be made.
bool hasBlockValues(const T_IPTCRecS* r) {
  // Presence is tested, not length: a value of zero bytes still counts. An urgency alone does not
  // lead to a block.
  for (const IPTCValue v : {r->caption, r->captionWriter, r->headline, r->specialInstructions, r->byLine, r->credit,
                            r->source, r->objectName, r->dateCreated, r->city, r->state, r->country, r->reference,
                            r->category, r->copyright, r->event, r->status, r->location})
    if (v) return true;
  return (r->keywords && r->keywordCount > 0) || (r->people && r->peopleCount > 0);
}

// The view points into the record's otherRecords value, so these entries must not outlive it.
// Keeping the header with the value lets a dataset be written back byte for byte.
struct KeptDataset {
  UInt8 record;
  UInt8 dataset;
  std::string_view bytes;  // header and value
};

// The datasets of a record's otherRecords block, as its reader gathered them (each one
// whole, so its lengths hold); a damaged rest is left out.
std::vector<KeptDataset> keptDatasets(const char* value) {
  std::vector<KeptDataset> out;
  const std::string_view all = bytesOf(value);
  std::size_t at = 0;
  // A header needs five bytes: the 0x1C marker, record, dataset and two length bytes. Anything
  // shorter, or without the marker, ends the walk and keeps what was found so far.
  while (at + 5 <= all.size() && UInt8(all[at]) == 0x1C) {
    std::size_t header = 5;
    std::uint64_t length = UInt8(all[at + 3]) << 8 | UInt8(all[at + 4]);
    // A set top bit means the other 15 bits count the length bytes that follow. With 80 04 00 01
    // 00 00, four bytes follow, the header grows to 9 and the value is 65,536 bytes long.
    if (length & 0x8000) {
      const std::size_t lengthBytes = std::size_t(length & 0x7FFF);
      // The bound of four keeps the length within 32 bits, and the second test keeps the loop
      // below from reading past the end.
      if (lengthBytes > 4 || at + 5 + lengthBytes > all.size()) break;
      length = 0;
      for (std::size_t i = 0; i < lengthBytes; ++i) length = length << 8 | UInt8(all[at + 5 + i]);
      header += lengthBytes;
    }
    // The header is known to fit by now, so the subtraction cannot wrap, whereas adding an
    // unchecked length to the position would be harder to bound.
    if (length > all.size() - at - header) break;
    out.push_back({UInt8(all[at + 1]), UInt8(all[at + 2]), all.substr(at, header + std::size_t(length))});
    at += header + std::size_t(length);
  }
  return out;
}

void appendList(std::vector<UInt8>* block, UInt8 dataset, const IPTCValue* list, SInt32 count, SInt64 kind) {
  if (!list) return;
  // The count is capped at the list capacity even if the record claims more. Empty entries are
  // skipped by appendIIMTextDataset.
  for (SInt32 i = 0; i < count && i < kIPTCListCapacity; ++i) appendIIMTextDataset(block, dataset, list[i], kind);
}

OSErr addResource(ResourceMapFile* file, bool removeOld, OSType type, SInt16 id, const void* data, std::size_t size) {
  // The old resource has to go before one with the same type and ID is added. The result is not
  // looked at, so having nothing to remove does not stop the write.
  if (removeOld) removeResourceFromMapFile(file, type, id);
  return addResourceToMapFile(file, type, id, std::string(), data, size);
}

OSErr writeResources(const T_IPTCRecS* rec, bool removeOld, const FSRef* target,
                     const void* block) {
  ResourceMapFile* file = nullptr;
  OSErr e = openResourceMapFile(target, fsRdWrPerm, &file);
  // A failed open is taken as a missing resource fork: one is added, with the file's own creator
  // and type passed along, and the open is tried once more.
  if (e != noErr) {
    FileInfo info{};
    getFSRefFinderInfo(target, &info);
    addResourceForkToFile(target, info.fileCreator, info.fileType);
    e = openResourceMapFile(target, fsRdWrPerm, &file);
    if (e != noErr) return e;
  }
  // The block comes first, and the caption is added only if that worked.
  e = addResource(file, removeOld, kANPAType, kANPAResourceID, block, std::size_t(getSizedBlockSize(block)));
  if (e == noErr && rec->caption)
    e = addResource(file, removeOld, kTextType, kTextResourceID, rec->caption,
                    std::size_t(getSizedBlockSize(rec->caption)));
  if (rec->keywordCount > 0 && rec->keywords) {
    if (Handle list = makeStringListResource(rec->keywords, rec->keywordCount)) {
      const OSErr listError =
          addResource(file, removeOld, kStringListType, kTextResourceID, *list, std::size_t(GetHandleSize(list)));
      // The first error is the one reported; a later one does not replace it.
      if (e == noErr) e = listError;
      DisposeHandle(list);
    }
  }
  // Once the map file is open, every path comes through here. A close error counts only when
  // nothing failed before it.
  const OSErr closed = closeResourceMapFile(&file);
  return e != noErr ? e : closed;
}

}  // namespace

// Takes what follows the last dot: "a.b.jpeg" gives "JPEG", while a name without a dot or ending
// in one gives "".
std::string upperCaseExtensionOfFile(const FSRef* file) {
  const std::string name = getNameStringOfFSRef(file);
  const std::size_t dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  // Only ASCII letters change, so the result does not depend on the C locale and the bytes of
  // multi-byte characters stay intact.
  for (char& c : ext)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return ext;
}

bool keepsFileDateAfterMetadataChange(ODBContextManager* context) {
  const FileServices& services = fileServices();
  // The service is a hook that may be unset; then the answer is false.
  return services.keepsFileDateAfterChangeOfMetadata && services.keepsFileDateAfterChangeOfMetadata(context);
}

void appendIIMDataset(std::vector<UInt8>* block, UInt8 dataset, std::string_view value) {
  // Too long a value is left out whole, not cut. An empty one is written, as a header with length
  // 0; the text variant below filters those out beforehand.
  if (!block || value.size() > kIIMMaxValueBytes) return;
  if (value.size() <= kIIMMaxShortValueBytes) {
    // Every dataset made here belongs to record 2. Dataset 10 with the value "5" becomes 1C 02 0A
    // 00 01 35.
    const UInt8 header[5] = {0x1C, 2, dataset, UInt8(value.size() >> 8), UInt8(value.size())};
    block->insert(block->end(), header, header + 5);
  } else {
    // The extended form: the top bit of the length marks it, the rest counts the four
    // big-endian length bytes that follow.
    const auto n = std::uint32_t(value.size());
    // A value of 40,000 bytes has the length bytes 00 00 9C 40 after 80 04.
    const UInt8 header[9] = {0x1C,         2,             dataset,      0x80, 0x04, UInt8(n >> 24),
                             UInt8(n >> 16), UInt8(n >> 8), UInt8(n)};
    block->insert(block->end(), header, header + 9);
  }
  block->insert(block->end(), value.begin(), value.end());
}

void appendIIMTextDataset(std::vector<UInt8>* block, UInt8 dataset, const char* value, SInt64 exportKind) {
  const std::string_view text = bytesOf(value);
  if (text.empty() || text.size() > kIIMMaxValueBytes) return;
  // Bytes that are not valid UTF-8 cannot be converted from it, so they go out unchanged whatever
  // the kind.
  if (exportKind == 0 || !isValidUTF8(text)) {
    appendIIMDataset(block, dataset, text);
    return;
  }
  const std::optional<std::string> converted = encodeInCharset(text, exportKind == 1 ? "macintosh" : "windows-1252");
  appendIIMDataset(block, dataset, converted ? std::string_view(*converted) : std::string_view());
}

void* buildIPTCDataFromRecord(ODBContextManager* context, const T_IPTCRecS* record) {
  // Null means there is nothing to write. Otherwise the result is a sized block that the caller
  // has to free.
  if (!record || !hasBlockValues(record)) return nullptr;
  // The record gains the category the supplemental categories need (the caller's record
  // is always a heap record of createIPTCRecordIfNeeded).
  if (!record->category && record->subCategories && record->subCategoryCount > 0)
    setIPTCValueFromBytes(&const_cast<T_IPTCRecS*>(record)->category, "NON", 3);
  const T_IPTCRecS& r = *record;
  const SInt64 kind = exportConversionKind(context);

  // The block grows with its datasets: lists of up to 1,000 entries, and texts of any
  // length read, do not fit any fixed working buffer.
  std::vector<UInt8> block;
  block.reserve(4096);
  // The records read with the block come back in their place: the envelope's datasets
  // around the character set this writer marks, the later records after record 2.
  const std::vector<KeptDataset> kept = keptDatasets(r.otherRecords);
  const auto putKept = [&](auto wanted) {
    for (const KeptDataset& d : kept)
      if (wanted(d)) block.insert(block.end(), d.bytes.begin(), d.bytes.end());
  };
  putKept([](const KeptDataset& d) { return d.record < 1 || (d.record == 1 && d.dataset < 90); });
  // The character set marker is written for kind 0 only, where texts are not converted. A kept
  // dataset 90 of record 1 passes neither the filter above nor the one below, so the block cannot
  // end up with two markers.
  if (kind == 0) block.insert(block.end(), {0x1C, 0x01, 0x5A, 0x00, 0x03, 0x1B, 0x25, 0x47});
  putKept([](const KeptDataset& d) { return d.record == 1 && d.dataset > 90; });
  const std::string_view version = bytesOf(r.otherDatasets[0]);
  // The version is two binary bytes, so it goes through the raw function and not through text
  // conversion. A value of any other length is replaced by the fixed dataset with value 00 02.
  if (version.size() == 2) appendIIMDataset(&block, 0, version);
  else block.insert(block.end(), {0x1C, 0x02, 0x00, 0x00, 0x02, 0x00, 0x02});
  const struct {
    UInt8 dataset;
    IPTCValue value;
  } texts[] = {{120, r.caption},  {122, r.captionWriter}, {105, r.headline}, {40, r.specialInstructions},
               {80, r.byLine},    {85, r.byLineTitle},    {110, r.credit},   {115, r.source},
               {5, r.objectName}, {55, r.dateCreated},    {90, r.city},      {95, r.state},
               {101, r.country},  {103, r.reference},     {22, r.event},     {7, r.status},
               {92, r.location},  {15, r.category}};
  // The table's order is the order in the block. Category stands last so that the supplemental
  // categories, dataset 20, come straight after it. Absent and empty values add nothing.
  for (const auto& t : texts) appendIIMTextDataset(&block, t.dataset, t.value, kind);
  if (r.category && r.subCategoryCount > 0) appendList(&block, 20, r.subCategories, r.subCategoryCount, kind);
  // One digit; values outside 0-9 have no IIM form.
  if (r.urgency >= 0 && r.urgency <= 9) {
    const char digit = char('0' + r.urgency);
    appendIIMDataset(&block, 10, std::string_view(&digit, 1));
  }
  appendList(&block, 25, r.keywords, r.keywordCount, kind);
  appendList(&block, 118, r.people, r.peopleCount, kind);
  appendIIMTextDataset(&block, 116, r.copyright, kind);
  // A time created is the time of the date created: without the date it is no time of
  // anything, and goes with it.
  const bool dated = !bytesOf(r.dateCreated).empty();
  // Counting starts at 1 because entry 0, the version, is already written at the head of record 2.
  for (int n = 1; n < kIPTCOtherDatasetCount; ++n)
    if (n != 60 || dated) appendIIMTextDataset(&block, UInt8(n), r.otherDatasets[n], kind);
  // Kept datasets of record 2 itself match none of the three filters, since this function builds
  // that record from the fields.
  putKept([](const KeptDataset& d) { return d.record > 2; });

  // The version dataset is always written, so the size is never 0 here.
  void* out = allocateSizedBlock(block.size());
  if (out) std::memcpy(out, block.data(), block.size());
  return out;
}

Handle makeStringListResource(const IPTCValue* list, SInt32 count) {
  if (count < 0) count = 0;
  if (count > kIPTCListCapacity) count = kIPTCListCapacity;
  // The body is a big-endian count and then Pascal strings: "a" and "bc" give 00 02 01 61 02 62
  // 63.
  std::vector<UInt8> body = {UInt8(count >> 8), UInt8(count)};
  for (SInt32 i = 0; i < count; ++i) {
    // An absent entry becomes a string of length 0 instead of being skipped, because the count is
    // already written and must match the strings that follow.
    std::string_view entry = list ? bytesOf(list[i]) : std::string_view();
    // A Pascal string holds 255 bytes; a longer keyword is cut where a character ends.
    if (entry.size() > kStringListEntryMaxBytes)
      entry = entry.substr(0, isValidUTF8(entry) ? utf8PrefixLength(entry, kStringListEntryMaxBytes)
                                                 : kStringListEntryMaxBytes);
    body.push_back(UInt8(entry.size()));
    body.insert(body.end(), entry.begin(), entry.end());
  }
  // The caller owns the handle and disposes of it; it is null when memory runs out.
  Handle h = NewHandle(Size(body.size()));
  if (h) std::memcpy(*h, body.data(), body.size());
  return h;
}

OSErr writeIPTCResourcesToFile(ODBContextManager* context, const T_IPTCRecS* rec, bool removeOld, bool enabled,
                               const FSRef* file) {
  if (!file) return paramErr;
  FSRef target = *file;
  SInt64 folderFlag = 0;
  resolveAliasOrSymlink(file, &target, &folderFlag, 0);
  const std::string ext = upperCaseExtensionOfFile(&target);
  // For these extensions the call succeeds without touching the file.
  if (ext == "TIF" || ext == "JPG" || ext == "PNG") return noErr;
  UInt32 created = 0, modified = 0;
  // The dates must be read before the write, which would otherwise change them.
  getFSRefDatesInSeconds(&target, &created, &modified);

  OSErr e = noErr;
  {
    // The lock covers both building the block and writing the fork, and is released at the end of
    // this scope, before the dates are set.
    ODGlobalLockScope lock(ODGlobalLock::resoureForkOperationLock());
    void* block = buildIPTCDataFromRecord(context, rec);
    // With enabled false the block is still built, and only the write is left out.
    if (block && enabled) e = writeResources(rec, removeOld, &target, block);
    freeSizedBlock(&block);
  }
  // This runs after a failed write too, since the fork may already have been changed by then.
  setFSRefDatesFromSeconds(&target, created, modified, keepsFileDateAfterMetadataChange(context));
  return e;
}

OSErr saveIPTCRecordToFile(ODBContextManager* context, T_IPTCRecS** rec, bool asIIM, const FSRef* destination) {
  if (!rec || !destination) return paramErr;
  const std::string path = POSIXPathOfFSRef(destination);
  const std::size_t slash = path.rfind('/');
  // A path without a slash, or ending in one, has no file name and is refused.
  if (slash == std::string::npos || slash + 1 >= path.size()) return paramErr;
  FSRef folder;
  // For "/a" the slash is at index 0 and the part before it is empty, so the root has to be named
  // explicitly; "/tmp/a" gives "/tmp".
  OSErr e = FSRefFromPOSIXPath(slash == 0 ? std::string("/") : path.substr(0, slash), &folder);
  if (e != noErr) return e;

  // What goes into the data fork, made before the file so that nothing is replaced
  // when there is nothing to write.
  std::string data;
  if (asIIM) {
    void* block = buildIPTCDataFromRecord(context, *rec);
    // The bytes are copied so that the block can be freed at once. A null block leaves the data
    // empty, which is refused below.
    data.assign(bytesOf(static_cast<const char*>(block)));
    freeSizedBlock(&block);
  } else {
    // A packet of the record alone: the mirror makes it, with every field the record has.
    XMPMetaObject* xmp = nullptr;
    Handle packet = nullptr;
    storeIPTCRecordInXMP(&xmp, *rec, &packet);
    if (packet) data.assign(*packet, std::size_t(GetHandleSize(packet)));
    if (packet) DisposeHandle(packet);
    releaseXMPObject(&xmp);
  }
  if (data.empty()) return paramErr;

  FSIORefNum fork = 0;
  if (!createAndOpenSaveFile(writerContextOrShared(context), path.substr(slash + 1), kApplicationCreator, kIPTCFileType,
                             &fork, true, &folder, 0))
    return ioErr;
  UInt32 written = 0;
  e = FSWriteFork(fork, fsFromStart, 0, UInt32(data.size()), data.data(), &written);
  // A write that reports success but stores fewer bytes counts as a failure, so a partial file is
  // not kept.
  if (e == noErr && written != data.size()) e = ioErr;
  if (e != noErr) {
    // The old file stays as it was.
    FSAbandonFork(fork);
    return e;
  }
  // Closing is the last step of the save, so its error becomes the result.
  return FSCloseFork(fork);
}

}  // namespace od
