/*
 * Builds, orders and frees the linked list of files and folders that a batch run works through.
 * buildBatchFileList looks up each path, drops what the ignore list or the auto convert check
 * rules out, and lets insertBatchFileListEntry allocate and link the rest. Sorting comes after all
 * entries are linked, and the numbering per folder after that, because it depends on the final
 * order. An entry stores volume, parent folder ID and name instead of a path;
 * makeFSRefOfBatchEntry turns these back into a file reference. The list owns its entries until
 * one of the free functions releases them.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Shared/Batch/BatchRecords.h"
#include "Backend/Shared/Preferences/NameComparisons.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {
namespace {

// The cast matters: std::toupper is undefined for negative values, which bytes of UTF-8 names are
// where char is signed.
std::string upperASCII(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Text of blanks only gives an empty string. Past that check a last non-blank character is sure to
// exist, so the length below cannot go wrong.
std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

/// The ignore list: upper-cased, trimmed, split at every single blank (two blanks in
/// a row give an empty item, which matches names without an extension).
std::vector<std::string> ignoreList(ODBContextManager* context) {
  std::vector<std::string> items;
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  if (!defaults) return items;
  const PropertyValue value = defaults->objectForKey("ODBrowserIgnoreList");
  const std::string* text = value.asString();
  if (!text) return items;
  // Trimming before the split keeps blanks at the ends from making empty items: " tmp  xmp "
  // becomes "TMP  XMP" and then TMP, an empty item and XMP.
  const std::string list = trimmed(upperASCII(*text));
  // Without this return the loop would add one empty item for a blank preference, and names
  // without an extension would be ignored.
  if (list.empty()) return items;
  std::size_t start = 0;
  for (;;) {
    const std::size_t blank = list.find(' ', start);
    items.push_back(list.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
    if (blank == std::string::npos) break;
    start = blank + 1;
  }
  return items;
}

// Returns the part after the last dot: "a.tar.gz" gives "gz". "README", "name." and ".profile" all
// give an empty string, the last because a leading dot starts a hidden name.
std::string pathExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

/// Auto convert waits for a file that is still being written: two retries a second
/// apart, then the file is left for a later run.
bool becameWritable(const std::string& path) {
  // Blocks the calling thread for up to two seconds per file; the third failed attempt ends the
  // loop without another wait.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (::access(path.c_str(), W_OK) == 0) return true;
    if (attempt == 2) break;
    hostServices().log("Autoconvert: file " + path + " is not writeable - waiting 1 second and retry");
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  hostServices().log("Autoconvert: file " + path + " is not writeable - will ignored at the moment");
  return false;
}

// Kinds not listed here keep the order in which the paths were given. The date order of the HTML
// catalogue is also applied only inside the sorting step this opens.
bool isSortedKind(int kind) {
  switch (kind) {
    case 1: case 5: case 6: case 7: case 13: case 29: case 42: case 60:
      return true;
    default:
      return false;
  }
}

int compareEntries(ODBContextManager* context, const T_BatchFileRecS* a, const T_BatchFileRecS* b) {
  return compareBatchNames(context, a->sortKey, b->sortKey, stringWithPascalString(a->sourceName),
                           stringWithPascalString(b->sourceName));
}

}  // namespace

int compareBatchNames(ODBContextManager* context, SInt32 keyA, SInt32 keyB, const std::string& nameA,
                      const std::string& nameB) {
  // The key outranks the name: -5 goes before 0 whatever the names are. Comparing instead of
  // subtracting avoids overflow for keys far apart.
  if (keyA != keyB) return keyA < keyB ? -1 : 1;
  return compareStringsWithSortingPreference(context, nameA, nameB);
}

// Leaves 20 zero bytes when the file has no EXIF data or no date, so callers can compare the
// result as a string without a further check.
void readBatchEXIFDateString(const FSRef* file, char out20[20]) {
  std::memset(out20, 0, 20);
  EXIFStructRec* exif = nullptr;
  readEXIFFromFile(file, &exif);
  if (!exif) return;
  // Tried in order of preference, by the EXIF standard: original capture, digitizing, then last
  // change. The first tag with non-empty text wins, and the search index starts at 0 again for
  // each tag.
  for (UInt16 tag : {UInt16(36867), UInt16(36868), UInt16(306)}) {
    SInt64 index = 0;
    UInt16 section = 0;
    char text[20] = {};
    if (findNextEXIFEntryWithTag(&index, tag, &section, exif) && getEXIFEntryBytes(exif, section, tag, text, 20) &&
        text[0]) {
      std::memcpy(out20, text, 20);
      // A full date such as "2019:05:05 08:00:00" takes 19 characters, so the last byte is left
      // for the terminator even if the entry held more.
      out20[19] = 0;
      break;
    }
  }
  freeEXIFStruct(&exif);
}

OSErr makeFSRefOfBatchEntry(const T_BatchFileRecS* entry, FSRef* out) {
  if (!entry || !out) return paramErr;
  // Cleared before the name check, so a caller that gets bdNamErr does not keep an old reference.
  clearFSRef(out);
  // An empty name would name the parent folder, never the item.
  if (entry->sourceName[0] == 0) return bdNamErr;
  return makeFSRefFromDirIDAndName(entry->volume, entry->parentDirID, entry->sourceName, out);
}

// Links one new entry, either at its sorted place or at the end. A refused name or a failed
// allocation returns without a result code and leaves the list, the counters and fileAdded as they
// were.
void insertBatchFileListEntry(ODBContextManager* context, T_MehrfachKonvertRecS* record, SInt16 kind,
                              const std::string& name, FSVolumeRefNum volume, UInt32 parentDirID, UInt32 nodeID,
                              const HFSUniStr255* uniName, SInt16 reserved1, SInt16 reserved2, UInt32 dataSize,
                              UInt32 rsrcSize, OSType creator, OSType fileType, UInt32 creationDate,
                              T_BatchFileRecS** head, UInt8* fileAdded, UInt8 sortedInsert, T_BatchFileRecS** tail,
                              SInt32 sortKey) {
  if (!head) return;
  // A name longer than 255 UTF-8 bytes does not fit the entry; an empty name there
  // would locate the parent folder and the run would work on the folder instead.
  if (name.empty() || name.size() > 255) {
    hostServices().log("Batch: the name \"" + name + "\" does not fit a file list entry - skipped");
    return;
  }
  // Must be released with freeSizedBlock, as freeBatchFileList does.
  auto* entry = static_cast<T_BatchFileRecS*>(allocateSizedBlock(sizeof(T_BatchFileRecS)));
  if (!entry) return;
  // This is the entry's own kind, 1 for a folder and 0 for a file as the list builder sets it, not
  // the kind of the batch.
  entry->kind = kind;
  getStr255(name, entry->sourceName);
  if (uniName) {
    entry->uniName = *uniName;
    if (!getStr255(createCFStringFromHFSUniStr(uniName), entry->targetName))
      std::memcpy(entry->targetName, entry->sourceName, sizeof(Str255));
  } else {
    HFSNameFromUTF8(name, &entry->uniName);
    std::memcpy(entry->targetName, entry->sourceName, sizeof(Str255));
  }
  entry->volume = volume;
  entry->parentDirID = parentDirID;
  entry->nodeID = nodeID;
  entry->creationDate = creationDate;
  entry->dataSize = dataSize;
  entry->rsrcSize = rsrcSize;
  entry->creator = creator;
  entry->fileType = fileType;
  entry->reserved1 = reserved1;
  entry->reserved2 = reserved2;
  entry->sortKey = sortKey;
  entry->next = nullptr;

  if (!*head) {
    *head = entry;
  } else if (sortedInsert) {
    // Only a strictly smaller entry replaces the head; one equal to the head goes behind it.
    if (compareEntries(context, entry, *head) < 0) {
      entry->next = *head;
      *head = entry;
    } else {
      // Stops at the first entry that is not smaller than the new one. Inserting b into a, c gives
      // a, b, c; a duplicate of a later entry lands in front of it.
      T_BatchFileRecS* before = *head;
      while (before->next && compareEntries(context, entry, before->next) > 0) before = before->next;
      entry->next = before->next;
      before->next = entry;
    }
  } else {
    // With a known tail, appending needs no walk through the list. The tail has to be the real
    // last entry, because its next pointer is overwritten below.
    T_BatchFileRecS* last = tail ? *tail : nullptr;
    if (!last) {
      last = *head;
      while (last->next) last = last->next;
    }
    last->next = entry;
  }
  if (!sortedInsert && tail) *tail = entry;

  if (kind == 1) {
    if (record) ++record->foldersCount;
  } else {
    if (record) ++record->filesCount;
    // Only ever set to 1, so the caller has to clear it before the call.
    if (fileAdded) *fileAdded = 1;
  }
}

// Appends to whatever *head already holds and returns true even when paths were skipped. Both
// counts are only reset to zero, since the inserts below get no record to count in.
bool buildBatchFileList(ODBContextManager* context, const std::vector<std::string>& paths, T_BatchFileRecS** head,
                        int kind, SInt32* filesCount, SInt32* foldersCount, UInt8 autoConvert) {
  if (filesCount) *filesCount = 0;
  if (foldersCount) *foldersCount = 0;
  if (!head) return true;
  const std::vector<std::string> ignore = kind == kBatchKindFindDamaged ? std::vector<std::string>() : ignoreList(context);
  T_BatchFileRecS* tail = *head;
  while (tail && tail->next) tail = tail->next;

  for (const std::string& path : paths) {
    FSRef ref;
    if (path.empty()) continue;
    if (FSRefFromPOSIXPath(path, &ref) != noErr) {
      // An entry that reaches no file (a link that leads nowhere) is named in the run's
      // report, never passed over in silence.
      struct stat entry {};
      // lstat does not follow links, so it succeeds for a dangling link and fails for a path that
      // does not exist, which is skipped without a message.
      if (context && ::lstat(path.c_str(), &entry) == 0)
        reportMessageByMode(*context,
                            "The file " + std::filesystem::path(path).filename().string() + " " + entryKindReason(path),
                            kReportToBatch);
      continue;
    }
    FSCatalogInfo info{};
    HFSUniStr255 uniName{};
    const FSCatalogInfoBitmap which = kFSCatInfoNodeFlags | kFSCatInfoVolume | kFSCatInfoParentDirID |
                                      kFSCatInfoNodeID | kFSCatInfoFinderInfo | kFSCatInfoDataSizes |
                                      kFSCatInfoRsrcSizes;
    if (FSGetCatalogInfo(&ref, which, &info, &uniName, nullptr, nullptr) != noErr) continue;
    const std::string name = createCFStringFromHFSUniStr(&uniName);
    const std::string extension = upperASCII(pathExtension(name));
    UInt32 created = 0, modified = 0;
    getFSRefDatesInSeconds(&ref, &created, &modified);
    // Checked before the wait below, so an ignored file never holds up an auto convert run.
    if (std::find(ignore.begin(), ignore.end(), extension) != ignore.end()) continue;
    if (autoConvert && !becameWritable(path)) continue;
    const bool folder = (info.nodeFlags & kFSNodeIsDirectoryMask) != 0;
    // Appended unsorted with the running tail; a sorted insert per file would walk the list each
    // time, while one sort at the end does the job.
    insertBatchFileListEntry(context, nullptr, folder ? 1 : 0, name, info.volume, info.parentDirID, info.nodeID,
                             &uniName, 0, -1, UInt32(info.dataLogicalSize), UInt32(info.rsrcLogicalSize),
                             info.finderInfo.fileCreator, info.finderInfo.fileType, created, head, nullptr, 0, &tail,
                             0);
  }

  if (isSortedKind(kind) && *head && (*head)->next) {
    std::vector<T_BatchFileRecS*> entries;
    for (T_BatchFileRecS* e = *head; e; e = e->next) entries.push_back(e);
    ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
    const bool byDate = kind == kBatchKindHTMLCatalog && defaults && defaults->integerForKey("kODCatalogSorting") == 1;
    if (byDate) {
      for (T_BatchFileRecS* e : entries) {
        FSRef file;
        // Dates are read once per entry before sorting, because the comparison runs many times per
        // entry and would otherwise open the files again and again.
        if (makeFSRefOfBatchEntry(e, &file) == noErr) readBatchEXIFDateString(&file, e->exifDate);
      }
    }
    std::sort(entries.begin(), entries.end(), [&](const T_BatchFileRecS* a, const T_BatchFileRecS* b) {
      if (byDate) {
        // The zero-padded "YYYY:MM:DD HH:MM:SS" form sorts by time when compared as text, and an
        // empty date sorts before any other. Equal dates fall through to key and name.
        const int c = strcasecmp(a->exifDate, b->exifDate);
        if (c != 0) return c < 0;
      }
      return compareEntries(context, a, b) < 0;
    });
    // Every next pointer is written anew, and the last one is cleared below; an old link left
    // there could turn the list into a loop.
    for (std::size_t i = 0; i + 1 < entries.size(); ++i) entries[i]->next = entries[i + 1];
    entries.back()->next = nullptr;
    *head = entries.front();
  }

  if (kind == kBatchKindFirstOfFolder) {
    SInt64 files = 0, folders = 0;
    UInt32 parent = 0;
    bool first = true;
    for (T_BatchFileRecS* e = *head; e; e = e->next) {
      // Counting restarts whenever the parent differs from the previous entry's, not once per
      // folder: parents a, b, a, a number their files 0, 0, 0, 1. Files and folders count
      // separately.
      if (first || e->parentDirID != parent) files = folders = 0;
      first = false;
      parent = e->parentDirID;
      if (e->kind == 1)
        e->folderIndex = folders++;
      else
        e->fileIndex = files++;
    }
  }
  return true;
}

void freeBatchFileList(T_BatchFileRecS* head) {
  while (head) {
    // Read before the block is freed, as the entry is gone afterwards.
    T_BatchFileRecS* next = head->next;
    freeSizedBlock(&head);
    head = next;
  }
}

// Clearing the caller's pointer makes a second call harmless and lets the same variable start a
// new list.
void freeBatchFileListAndClear(T_BatchFileRecS** head) {
  if (!head) return;
  freeBatchFileList(*head);
  *head = nullptr;
}

}  // namespace od
