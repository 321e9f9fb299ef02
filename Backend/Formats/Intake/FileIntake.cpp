/*
 * Takes a file from its reference to a block of bytes for the readers, and moves comments and
 * slices between files and documents. prepareFileForOpen clears the outputs and calls intake,
 * which resolves links, refuses files by name, type or size, reads the data, and starts over on
 * the unpacked file when it finds a transfer encoding. Success does not always bring data: movies
 * and resource-fork pictures return true before the read. Each resource fork is parsed, used and
 * disposed under the same global lock. A block from readDataForOpen has padding behind the file's
 * bytes and belongs to the caller.
 */
#include "Backend/Formats/Intake/FileIntake.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

#include "Backend/Formats/Intake/MovieFiles.h"
#include "Backend/Formats/Intake/TransferDecoding.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/GlobalLock.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/MappedSizedBlock.h"
#include "Backend/Utils/Services/ODUtilities.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {
namespace {

// Files from this size on are mapped instead of read into fresh memory.
constexpr SInt64 kMappedOpenDataThreshold = SInt64(8) << 20;

// Unpacked files nest at most this deep (an encoding inside an encoding ...).
constexpr int kMaxDecodeDepth = 8;

// "scan.tar.gz" gives "GZ"; a name without a dot, or with the dot at its end, gives an empty
// string.
std::string upperExtension(const std::string& name) {
  std::size_t dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

void reportNumbered(ODBContextManager* context, SInt32 number, const std::string& name, int mode) {
  if (context) reportNumberedMessage(*context, number, name, "", SInt16(mode));
}

// 0 means unknown, as sysconf gives -1 for a value it cannot tell. intake then treats any file
// above kLargeFileThreshold as too large, because 0 / 3 is below its size.
std::uint64_t physicalMemory() {
  long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0 ? std::uint64_t(pages) * std::uint64_t(size) : 0;
}

/// A refusal of a file too large for the machine, where nobody is asked.
std::string largeFileText(std::uint64_t fileSize, const std::string& name, std::uint64_t memory) {
  const ODUtilities& u = ODUtilities::sharedUtilities();
  return "The file " + name + " (" + u.bytesInStringLongLong(fileSize, true) +
         ") may exceed the physical installed memory of " + u.bytesInStringLongLong(memory, true) +
         " during opening and decompression; it was not opened.";
}

bool askToOpenLargeFile(std::uint64_t fileSize, const std::string& name, std::uint64_t memory) {
  const ODUtilities& u = ODUtilities::sharedUtilities();
  std::string text =
      "The filesize %@ of the file %@ may exceed your physical installed memory of %@ during opening and "
      "decompression. This may cause a very long delay due swapping of the memory. Do you want to continue with "
      "opening?";
  // The values stand in the order of the placeholders, since each pass fills the first %@ still
  // left: file size, name, memory.
  for (const std::string& part :
       {u.bytesInStringLongLong(fileSize, true), name, u.bytesInStringLongLong(memory, true)}) {
    std::size_t at = text.find("%@");
    if (at != std::string::npos) text.replace(at, 2, part);
  }
  HostAlert alert;
  alert.message = text;
  alert.buttons = {"Cancel", "Continue"};
  int answer = 0;
  hostServices().runOnMain([&] { answer = hostServices().alert(alert); });
  // Cancel is button 0 and answer starts at 0, so only a click on Continue opens the file.
  return answer == 1;
}

// depth counts the unpackings that led here; a nested call checks name, type and size of the
// unpacked file from the start. *length may already hold a size when false is returned, so callers
// go by the result.
bool intake(ODBContextManager* context, SInt32 formatIndex, void** data, SInt64* length, OpenFileHolder* holder,
            FileInfo* finderInfo, int reportMode, bool* resourcePICT, int depth) {
  // 1. Resolve aliases and links.
  std::string name = getNameStringOfFSRef(&holder->ref);
  // The name is read once before resolving, so that a broken alias is reported under its own name,
  // and once more afterwards, because the checks below go by the target's name.
  FSRef target{};
  SInt64 isFolder = 0;
  if (OSErr e = resolveAliasOrSymlink(&holder->ref, &target, &isFolder, 1)) {
    reportFileOpenError(context, e, name, reportMode);
    return false;
  }
  if (isFolder) {
    reportFileError(context, paramErr, name, reportMode);
    return false;
  }
  holder->ref = target;
  name = getNameStringOfFSRef(&holder->ref);

  // 2. Catalogue information.
  FSCatalogInfo info{};
  if (OSErr e = FSGetCatalogInfo(&holder->ref, kFSCatInfoFinderInfo | kFSCatInfoDataSizes | kFSCatInfoRsrcSizes,
                                 &info, nullptr, nullptr, nullptr)) {
    reportFileOpenError(context, e, name, reportMode);
    return false;
  }
  holder->fileType = info.finderInfo.fileType;
  if (finderInfo) *finderInfo = info.finderInfo;
  // Both forks count: a file with an empty data fork may still hold a picture in its resource
  // fork, so only a file with both empty is refused as empty.
  const std::uint64_t dataSize = info.dataLogicalSize, rsrcSize = info.rsrcLogicalSize;
  *length = SInt64(dataSize);

  // 3. Empty files.
  if (dataSize == 0 && rsrcSize == 0) {
    if (reportMode == 0) reportNumbered(context, 145, name, reportMode);
    return false;
  }

  // 4. Early refusals by name and type.
  const std::string ext = upperExtension(name);
  const OSType type = holder->fileType;
  if (ext == "DWG") {
    reportNumbered(context, 278, name, reportMode);
    return false;
  }
  if (ext == "DXF" || ext == "IGS") {
    reportNumbered(context, 279, name, reportMode);
    return false;
  }
  if (type == FOUR_CHAR_CODE("SITD")) {
    reportNumbered(context, 72, name, reportMode);
    return false;
  }
  // These types are refused without a message, unlike the ones above.
  if (type == FOUR_CHAR_CODE("ZIP ") || type == FOUR_CHAR_CODE("osax") || type == FOUR_CHAR_CODE("DBSE"))
    return false;

  // 5. Movies are opened by the load routine as movie documents.
  if (isMovieFile(context, type, &holder->ref)) {
    *length = 0;
    return true;
  }

  // 6. Pictures kept in the resource fork.
  if (formatIndex == 137 || dataSize == 0 || type == FOUR_CHAR_CODE("PICS") ||
      (type == FOUR_CHAR_CODE("SCRN") && rsrcSize > 1024)) {
    ResourceForkMap* map = nullptr;
    bool hasPict = false;
    {
      // The lock covers parsing, counting and disposing of the map, and the inner block releases
      // it before the result is used.
      ODGlobalLockScope lock(ODGlobalLock::resoureForkOperationLock());
      if (parseResourceForkMap(&holder->ref, &map, false, false) == noErr && map)
        hasPict = countResourcesOfType(map, FOUR_CHAR_CODE("PICT")) > 0;
      disposeResourceForkMap(&map);
    }
    if (!hasPict) return false;
    // Only the flag is set: no block is read, and *length still holds the size of the data fork.
    if (resourcePICT) *resourcePICT = true;
    return true;
  }

  // 7. Files too large for the machine.
  if (dataSize > kLargeFileThreshold) {
    std::uint64_t memory = physicalMemory();
    // A file may take up to a third of the memory without a question. With 16 GiB the bound is
    // about 5.3 GiB, so 5 GiB pass and 6 GiB do not. Dividing the memory, not multiplying the file
    // size, cannot overflow.
    if (memory / 3 < dataSize) {
      if (reportMode != 0 && reportMode != 5) return false;
      // A script's call, or work nobody watches, gets no question: it is refused as the
      // question's default (Cancel) would, with the reason as the caller's answer, since
      // nobody is there to watch the machine swap.
      if (context && (context->scriptActive || context->unattended || QuietAlertsOnThisThread::active())) {
        const std::string text = largeFileText(dataSize, name, memory);
        // A script comes first because it reads its answer from the result fields; an unattended
        // run gets the message by report, and a merely quiet thread gets a log line.
        if (context->scriptActive) {
          context->scriptResultStr = text;
          context->scriptFehler = memFullErr;
        } else if (context->unattended) {
          reportMessageByMode(*context, text, kReportByAlert);  // the log and the run's report
        } else {
          hostServices().log(text);
        }
        return false;
      }
      if (!askToOpenLargeFile(dataSize, name, memory)) return false;
    }
  }

  // 8-9. Read the data (only the head of files whose readers work on the file).
  if (ext == "SID" || ext == "ECW") *length = std::min<SInt64>(*length, 1024);
  if (OSErr e = readDataForOpen(context, data, *length, &holder->ref)) {
    reportFileOpenError(context, e, name, reportMode);
    return false;
  }

  // 10. Transfer encodings: start over on the unpacked file.
  FSRef decoded = holder->ref;
  SInt32 count = 0;
  if (decodeTransferEncodings(context, &decoded, static_cast<const UInt8*>(*data), std::size_t(*length),
                              reportMode, &count)) {
    // Released before starting over, because the nested call puts its own block into *data.
    freeSizedBlock(data);
    *length = 0;
    holder->ref = decoded;
    // Starting over needs one file to go on with, so a count above 1 ends here with false. The
    // depth runs from 0 to 8: the call at depth 8 can still open a file but does not start over
    // again, which ends a chain of nested encodings.
    if (count <= 1 && depth < kMaxDecodeDepth && isFSRefValid(&holder->ref))
      return intake(context, formatIndex, data, length, holder, finderInfo, reportMode, resourcePICT, depth + 1);
    return false;
  }
  return true;
}

// The name of a resource, read from the map of the fork bytes (bounds checked): the
// name list entry of the reference with that type and ID; empty when it has none.
std::string resourceNameOf(const ResourceForkMap* map, OSType type, SInt16 id) {
  const UInt8* fork = static_cast<const UInt8*>(map->forkBytes);
  const std::size_t size = map->forkLength;
  // Reads big-endian values; a position outside the fork gives 0 instead of reading past the end,
  // so a damaged map leads to a failed search.
  auto be16 = [&](std::size_t at) -> std::uint32_t { return at + 2 <= size ? fork[at] << 8 | fork[at + 1] : 0; };
  auto be32 = [&](std::size_t at) -> std::uint32_t { return at + 4 <= size ? be16(at) << 16 | be16(at + 2) : 0; };
  if (!fork || size < 16) return {};
  // Bytes 4 to 7 of the fork give the position of the map. Inside it, bytes 24 and 26 hold the
  // offsets of the type list and the name list, both counted from the start of the map.
  std::size_t mapAt = be32(4);
  if (mapAt + 28 > size) return {};
  std::size_t types = mapAt + be16(mapAt + 24), names = mapAt + be16(mapAt + 26);
  // The map stores counts less one: a stored 0 means one type, and 0xFFFF means none, since adding
  // 1 and masking gives 0.
  std::size_t typeCount = (be16(types) + 1) & 0xFFFF;
  for (std::size_t t = 0; t < typeCount; ++t) {
    std::size_t entry = types + 2 + 8 * t;
    if (entry + 8 > size) return {};
    if (be32(entry) != type) continue;
    // The offset of a reference list counts from the type list, not from the map.
    std::size_t refs = types + be16(entry + 6), refCount = (be16(entry + 4) + 1) & 0xFFFF;
    for (std::size_t r = 0; r < refCount; ++r) {
      std::size_t ref = refs + 12 * r;
      if (ref + 12 > size) return {};
      // Resource IDs are signed, so the 16 bits are converted before comparing: 0xFFFF is the ID
      // -1.
      if (SInt16(be16(ref)) != id) continue;
      std::uint32_t nameOffset = be16(ref + 2);
      // 0xFFFF marks a resource without a name.
      if (nameOffset == 0xFFFF) return {};
      std::size_t at = names + nameOffset;
      // A name is one length byte followed by its characters. The position is tested first because
      // the second test already reads that byte. With at = 100 and a length of 5 the fork must
      // have at least 106 bytes.
      if (at >= size || at + 1 + fork[at] > size) return {};
      return std::string(reinterpret_cast<const char*>(fork + at + 1), fork[at]);
    }
  }
  return {};
}

}  // namespace

bool prepareFileForOpen(ODBContextManager* context, SInt32 formatIndex, void** data, SInt64* length,
                        OpenFileHolder* holder, FileInfo* finderInfo, int reportMode, bool* resourcePICT) {
  // finderInfo and resourcePICT may be null, the other outputs may not. The old value of *data is
  // overwritten and not freed, so it must not be a block the caller still needs.
  if (!data || !length || !holder) return false;
  *data = nullptr;
  *length = 0;
  if (finderInfo) *finderInfo = FileInfo{};
  if (resourcePICT) *resourcePICT = false;
  holder->fileType = 0;
  return intake(context, formatIndex, data, length, holder, finderInfo, reportMode, resourcePICT, 0);
}

OSErr readDataForOpen(ODBContextManager*, void** block, SInt64 length, const FSRef* file) {
  if (!block || length < 0) return paramErr;
  *block = nullptr;
  // Readers count in 32 bits: a block beyond that range cannot be handed to them.
  if (std::uint64_t(length) > 0xFFFFFFFFull - kOpenDataPadding) return memFullErr;
  if (length >= kMappedOpenDataThreshold) {
    // A large file is mapped rather than copied: no fresh memory to clear, no copy on
    // this thread, and a reader may give back the pages it is done with.
    const std::string path = POSIXPathOfFSRef(file);
    // Mapping is only a faster way: an empty path, a failed open or a failed mapping falls through
    // to the plain read below.
    const int fd = path.empty() ? -1 : openUserFile(path, O_RDONLY);
    if (fd >= 0) {
      // The descriptor is closed right after this call; a mapping stays valid without it.
      void* mapped = mapFileIntoSizedBlock(fd, std::uint64_t(length), kOpenDataPadding);
      ::close(fd);
      if (mapped) {
        *block = mapped;
        return noErr;
      }
    }
  }
  void* buffer = allocateSizedBlock(std::uint64_t(length) + kOpenDataPadding);
  if (!buffer) return memFullErr;
  // The file fills the block (anything short is an error and frees it); only the
  // padding readers may run into needs clearing.
  std::memset(static_cast<char*>(buffer) + length, 0, kOpenDataPadding);
  FSIORefNum fork = 0;
  OSErr e = openDataFork(file, fsRdPerm, &fork);
  if (!e) {
    UInt32 got = 0;
    e = FSReadFork(fork, fsFromStart, 0, UInt32(length), buffer, &got);
    // The byte count decides, not the code alone: eofErr with the full length is a success, and a
    // short read without an error becomes eofErr.
    if (e == eofErr || (!e && got != UInt32(length))) e = got == UInt32(length) ? OSErr(noErr) : OSErr(eofErr);
    FSCloseFork(fork);
  }
  if (e == paramErr) {
    // The same through the file's path.
    std::string path = POSIXPathOfFSRef(file);
    int fd = openUserFile(path, O_RDONLY);
    e = paramErr;
    if (fd >= 0) {
      std::size_t done = 0;
      // pread may return fewer bytes than asked, so reading goes on at done. A return of 0 means
      // the file is shorter than length, and e then stays paramErr.
      while (done < std::size_t(length)) {
        ssize_t n = ::pread(fd, static_cast<char*>(buffer) + done, std::size_t(length) - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += std::size_t(n);
      }
      ::close(fd);
      if (done == std::size_t(length)) e = noErr;
    }
  }
  // *block is still null here, so after an error the caller has nothing to free.
  if (e) {
    freeSizedBlock(&buffer);
    return e;
  }
  *block = buffer;
  return noErr;
}

void restoreCommentFromResource(ODBContextManager* context, ODDocumentData* document, int reportMode,
                                const FSRef* file) {
  if (!document || reportMode != 0 || !standardUserDefaultFlag(context, "ODCheckAnpaResource")) return;
  T_BildRecS* rec = document->bildPtr();
  // A comment the document already has is kept.
  if (rec->KommentarPtr) return;
  ResourceForkMap* map = nullptr;
  // Held until the function returns, so the map is disposed while the lock is still in force.
  ODGlobalLockScope lock(ODGlobalLock::resoureForkOperationLock());
  if (parseResourceForkMap(file, &map, false, false) != noErr || !map) return;
  if (Handle text = getResourceFromMap(map, FOUR_CHAR_CODE("TEXT"), 29876)) {
    Size size = GetHandleSize(text);
    // The extra byte takes the closing zero, as the resource holds bare text. An empty resource
    // still gives a block of one byte, that is, an empty comment.
    void* block = allocateSizedBlock(std::uint64_t(size) + 1);
    if (block) {
      std::memcpy(block, *text, std::size_t(size));
      static_cast<char*>(block)[size] = 0;
      // The record owns the block from here on; the handle was only the source and is disposed
      // below.
      rec->KommentarPtr = block;
    }
    DisposeHandle(text);
  }
  disposeResourceForkMap(&map);
}

void restoreSlicesFromResources(ODBContextManager* context, ODDocumentData* document, const FSRef* file) {
  if (!document || !standardUserDefaultFlag(context, "ODCheckAnpaResource")) return;
  T_BildRecS* rec = document->bildPtr();
  ResourceForkMap* map = nullptr;
  ODGlobalLockScope lock(ODGlobalLock::resoureForkOperationLock());
  if (parseResourceForkMap(file, &map, false, false) != noErr || !map) return;
  SInt32 count = 0;
  // Slices have consecutive IDs from 128, and the first gap ends the search: with 128, 129 and 131
  // present, two slices are restored. The bound on count keeps the index inside SliceArr.
  for (SInt16 id = 128; id <= 178 && count < kMaxSlices; ++id) {
    Handle rect = getResourceFromMap(map, FOUR_CHAR_CODE("RECT"), id);
    if (!rect) break;
    T_SliceRecS& slice = rec->SliceArr[count];
    // Cleared first because a resource shorter than 8 bytes fills only the front of the rectangle.
    std::memset(&slice.FrameRect, 0, sizeof slice.FrameRect);
    std::memcpy(&slice.FrameRect, *rect, std::min<std::size_t>(8, std::size_t(GetHandleSize(rect))));
    DisposeHandle(rect);
    // The URL of a slice is stored as the name of its RECT resource.
    std::string name = resourceNameOf(map, FOUR_CHAR_CODE("RECT"), id);
    if (slice.URLStr) DisposeHandle(slice.URLStr);
    // The handle is exactly as long as the name and has no closing zero, so its size is the
    // length. A slice without a name gets an empty handle, not the URL of an earlier slice.
    slice.URLStr = NewHandle(Size(name.size()));
    if (slice.URLStr && !name.empty()) std::memcpy(*slice.URLStr, name.data(), name.size());
    ++count;
  }
  // Set even when no RECT was found, which gives 0; if the fork could not be parsed, the old
  // slices stay untouched.
  rec->SliceAnz = count;
  disposeResourceForkMap(&map);
}

OSErr readFinderComment(ODBContextManager* context, const FSRef* file, char* buffer, UInt32* length,
                        UInt32 bufferSize) {
  if (length) *length = 0;
  // With the setting off the result is still noErr, and a length of 0 stands for no comment.
  if (!buffer || !length || !standardUserDefaultFlag(context, "ODSupportSpotlightComment")) return noErr;
  const auto& reader = fileServices().readFinderComment;
  std::string comment = reader ? reader(context, file) : std::string();
  // A comment longer than the buffer is cut and no closing zero is added, so the caller goes by
  // *length: 300 bytes into a buffer of 200 give 200.
  UInt32 n = UInt32(std::min<std::size_t>(comment.size(), bufferSize));
  std::memcpy(buffer, comment.data(), n);
  *length = n;
  return noErr;
}

OSErr writeFinderComment(const FSRef* file, const char* text, UInt32 length) {
  const auto& writer = fileServices().writeFinderComment;
  // A length of 0 writes nothing, so an existing comment is not cleared by an empty text.
  if (length > 0 && text && writer) writer(file, std::string(text, length));
  return noErr;
}

}  // namespace od
