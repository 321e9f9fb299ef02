#include "Backend/Shared/Batch/BatchFiles.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Backend/Shared/Batch/ActionRecords.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/Foundation/KeyedArchive.h"

namespace od {
namespace {

/// Batch files hold a few kilobytes per function; a data fork beyond this is no batch
/// file and is not read whole.
constexpr UInt32 kMaxBatchArchiveBytes = 16u << 20;
constexpr SInt16 kFirstLegacyResourceID = 128;

/// The objects of a keyed archive whose root is an array; nothing for any other data.
std::optional<BatchList> batchesOfArchive(const std::uint8_t* bytes, std::size_t length) {
  if (!bytes || length == 0) return std::nullopt;
  return unarchiveBatchArray(std::vector<std::uint8_t>(bytes, bytes + length));
}

void swap16(UInt8* b) { std::swap(b[0], b[1]); }
void swap32(UInt8* b) {
  std::swap(b[0], b[3]);
  std::swap(b[1], b[2]);
}

/// The legacy header fields (the eight int16 at 0, two int32 at 16, twelve int16 at 24
/// and fifty int32 at 48) turned from big-endian; the parameter area stays as it is.
void swapLegacyRecordHeader(T_AktionenRecS* record) {
  auto* b = reinterpret_cast<UInt8*>(record);
  for (std::size_t at = 0; at < 16; at += 2) swap16(b + at);
  for (std::size_t at = 16; at < 24; at += 4) swap32(b + at);
  for (std::size_t at = 24; at < 48; at += 2) swap16(b + at);
  for (std::size_t at = 48; at < 248; at += 4) swap32(b + at);
}

/// The records of the 'AKTI' resources 128, 129, ... up to the first missing ID.
BatchList batchesOfResourceMap(ODBContextManager* context, const ResourceForkMap* map) {
  BatchList batches;
  bool tooNew = false;
  for (SInt32 id = kFirstLegacyResourceID; id <= 32767; ++id) {
    Handle resource = getResourceFromMap(map, kBatchFileType, SInt16(id));
    if (!resource) break;
    T_AktionenRecS record;
    std::memset(&record, 0, sizeof record);
    record.active = 1;
    const std::size_t n = std::min<std::size_t>(std::size_t(GetHandleSize(resource)), sizeof record);
    if (n > 0 && *resource) std::memcpy(&record, *resource, n);
    DisposeHandle(resource);
    record.next = 0;
    if (record.version > 1 || record.version < 0) swapLegacyRecordHeader(&record);
    if (record.version > 1 || record.version < 0) {
      tooNew = true;
      continue;
    }
    std::shared_ptr<ODOldFashionedBatch> batch = ODOldFashionedBatch::create();
    batch->setActionData(&record);
    if (batch->actionData()) batches.push_back(std::move(batch));
  }
  if (tooNew && context) reportNumberedMessage(*context, 43, "", "", kReportByAlert);
  return batches;
}

/// Why the bytes of a file that no reading took are no batch: a property list archive
/// whose end is missing (an XML one without its closing tag, a binary one whose trailer
/// points past the data) is cut short; any other is damaged.
std::string unreadableBatchReason(const std::uint8_t* bytes, std::size_t length) {
  const std::string_view data(reinterpret_cast<const char*>(bytes), bytes ? length : 0);
  bool cut = false;
  if (data.substr(0, 8) == "bplist00") {
    // The 32-byte trailer: five unused zero bytes, the sort version, the sizes of an
    // offset and of an object reference (1 to 8), then three counts, the last where the
    // offset table begins. A cut file's last 32 bytes are no such trailer.
    cut = length < 40;
    if (!cut) {
      const std::uint8_t* trailer = bytes + length - 32;
      std::uint64_t table = 0;
      for (int i = 24; i < 32; ++i) table = (table << 8) | trailer[i];
      cut = trailer[0] || trailer[1] || trailer[2] || trailer[3] || trailer[4] || trailer[6] < 1 || trailer[6] > 8 ||
            trailer[7] < 1 || trailer[7] > 8 || table < 8 || table >= length - 32;
    }
  } else if (data.substr(0, 5) == "<?xml" || data.substr(0, 6) == "<plist") {
    cut = data.find("</plist>") == std::string_view::npos;
  } else if (length == 0) {
    return "it is empty";
  }
  return cut ? "it is cut short: its data end before its saved functions do"
             : "it is damaged: its saved functions can't be read";
}

void reportUnreadableBatch(ODBContextManager* context, const std::string& name, const std::uint8_t* bytes,
                           std::size_t length) {
  if (!context) return;
  reportMessageByMode(*context,
                      "The batch file \"" + name + "\" can't be read: " + unreadableBatchReason(bytes, length) + ".",
                      kReportByAlert);
}

}  // namespace

std::optional<BatchList> loadBatchActionsFromBytes(ODBContextManager* context, const std::uint8_t* bytes,
                                                   std::size_t length, const std::string& displayName) {
  if (std::optional<BatchList> archived = batchesOfArchive(bytes, length)) return archived;
  if (!bytes || length == 0 || length > kMaxBatchArchiveBytes) {
    reportFileError(context, eofErr, displayName, kReportByAlert);
    return std::nullopt;
  }
  void* block = newSizedBlock(length);
  if (!block) return std::nullopt;
  std::memcpy(block, bytes, length);
  ResourceForkMap* map = nullptr;
  // The map takes the block over (and frees it when it refuses the bytes).
  const OSErr error = parseResourceForkBlock(block, UInt32(length), &map, false, false);
  if (error != noErr || !map) {
    reportFileError(context, error != noErr ? error : OSErr(mapReadErr), displayName, kReportByAlert);
    return std::nullopt;
  }
  BatchList batches = batchesOfResourceMap(context, map);
  disposeResourceForkMap(&map);
  return batches;
}

std::optional<BatchList> loadBatchActions(ODBContextManager* context, const std::string& path) {
  FSRef file{};
  if (path.empty() || FSRefFromPOSIXPath(path, &file) != noErr) {
    reportFileError(context, fnfErr, getNameStringOfFSRef(&file), kReportByAlert);
    return std::nullopt;
  }
  void* block = nullptr;
  UInt32 length = 0;
  std::vector<std::uint8_t> data;
  if (readDataForkPrefix(&file, &block, &length, kMaxBatchArchiveBytes) == noErr && block) {
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    std::optional<BatchList> archived = batchesOfArchive(bytes, length);
    if (!archived) data.assign(bytes, bytes + length);
    freeSizedBlockRaw(&block);
    if (archived) return archived;
  }
  if (block) freeSizedBlockRaw(&block);

  // The legacy form: the records are in the resource fork.
  ResourceForkMap* map = nullptr;
  const OSErr error = parseResourceForkMap(&file, &map, false, false);
  if (error != noErr || !map) {
    // Said as a batch file's fault, not as a picture's size or a bare error number.
    reportUnreadableBatch(context, getNameStringOfFSRef(&file), data.data(), data.size());
    return std::nullopt;
  }
  BatchList batches = batchesOfResourceMap(context, map);
  disposeResourceForkMap(&map);
  return batches;
}

}  // namespace od

namespace od {

std::optional<BatchList> loadBatchFile(ODBContextManager* context, const std::string& path) {
  if (path.empty()) return std::nullopt;
  std::optional<BatchList> batches = loadBatchActions(context, path);
  if (batches)
    for (const auto& batch : *batches) syncActionProperties(*batch);
  return batches;
}

std::optional<BatchList> loadRunnableBatchFile(ODBContextManager* context, const std::string& path) {
  std::optional<BatchList> loaded = loadBatchFile(context, path);
  if (!loaded) return std::nullopt;
  // Each object made again from its completed settings, as a conversion makes the
  // functions it runs: an archive that carries a function's settings without its record
  // (written by another program, or by hand) then runs as the same file does in a batch.
  BatchList runnable;
  for (const auto& batch : *loaded)
    if (batch)
      if (const std::shared_ptr<ODOrderedDictionary> properties = batch->properties())
        appendBatchFromProperties(*properties, runnable);
  return runnable;
}

bool isSavedBatchFile(const std::string& path) {
  FSRef file{};
  if (path.empty() || FSRefFromPOSIXPath(path, &file) != noErr) return false;
  FileInfo info{};
  return (getFSRefFinderInfo(&file, &info) == noErr && info.fileType == kBatchFileType) || holdsBatchFunctions(path);
}

bool holdsBatchFunctions(const std::string& path) {
  // No type (copied by cp, an archiver or a file system without extended attributes):
  // a keyed archive of batch functions is a batch file all the same.
  FSRef file{};
  if (path.empty() || FSRefFromPOSIXPath(path, &file) != noErr) return false;
  // A look at the first bytes first: a folder may hold large files of other kinds.
  void* block = nullptr;
  UInt32 length = 0;
  if (readDataForkPrefix(&file, &block, &length, 8) != noErr || !block) {
    if (block) freeSizedBlockRaw(&block);
    return false;
  }
  const std::string head(static_cast<const char*>(block), length);
  freeSizedBlockRaw(&block);
  if (head != "bplist00" && head.rfind("<?xml", 0) != 0 && head.rfind("<plist", 0) != 0) return false;
  bool batch = false;
  if (readDataForkPrefix(&file, &block, &length, kMaxBatchArchiveBytes) == noErr && block) {
    const std::optional<BatchList> archived = batchesOfArchive(static_cast<const std::uint8_t*>(block), length);
    batch = archived && !archived->empty();
  }
  if (block) freeSizedBlockRaw(&block);
  return batch;
}

BatchList makeBatchObjectsFromDictionaries(const std::vector<ODOrderedDictionary>& dictionaries) {
  BatchList batches;
  for (const ODOrderedDictionary& dictionary : dictionaries) appendBatchFromProperties(dictionary, batches);
  return batches;
}

bool saveBatchFile(const std::vector<ODOrderedDictionary>& dictionaries, const std::string& path, int* error) {
  if (error) *error = 0;
  const BatchList batches = makeBatchObjectsFromDictionaries(dictionaries);
  if (batches.empty() || path.empty()) return false;
  const std::vector<std::uint8_t> bytes = archiveBatchList(batches);
  if (bytes.empty()) return false;
  {
    // The failing step's error is taken before the temporary is discarded.
    ReplacingFile file;
    errno = 0;
    if (!file.open(path) || !file.write(bytes.data(), bytes.size()) || !file.commit()) {
      if (error) *error = errno ? errno : EIO;
      return false;
    }
  }
  FSRef file{};
  if (FSRefFromPOSIXPath(path, &file) == noErr) changeFileTypeAndCreator(&file, kApplicationCreator, kBatchFileType);
  return true;
}

BatchList currentBatchList() {
  BatchList batches = copyBatchList();
  for (const auto& batch : batches) syncActionProperties(*batch);
  return batches;
}

void setCurrentBatchList(const std::vector<ODOrderedDictionary>& dictionaries) {
  replaceBatchList(makeBatchObjectsFromDictionaries(dictionaries));
}

}  // namespace od
