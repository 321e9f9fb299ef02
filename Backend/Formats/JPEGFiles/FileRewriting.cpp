/*
 * Reads a data fork into memory in one go and writes new contents in pieces through a replacement
 * fork. Both stop at the first error, and a transfer shorter than asked for counts as one even
 * when the call itself reports success.
 */
#include "Backend/Formats/JPEGFiles/FileRewriting.h"

#include <new>

#include "Backend/Utils/Files/FileReferences.h"
#include "Platform/CarbonCore/MacErrors.h"

namespace od {

OSErr replaceFileDataKeepingForks(const FSRef* file, const void* bytes, std::size_t length, OSType creator,
                                  OSType type) {
  FSRef parent{};
  if (const OSErr err = getParentFSRef(file, &parent)) return err;
  FileInfo info{};
  getFSRefFinderInfo(file, &info);
  if (creator) info.fileCreator = creator;
  if (type) info.fileType = type;
  FSIORefNum fork = 0;
  FSRef target{};
  // The new bytes go to a temporary beside the file that is renamed over it when the
  // fork closes after complete writes; the "._" companion (the resource fork) is named
  // after the file and stays with it.
  if (const OSErr err = FSCreateReplacementFork(&parent, getNameStringOfFSRef(file), &info, &fork, &target))
    return err;
  const auto* p = static_cast<const UInt8*>(bytes);
  std::size_t done = 0;
  OSErr err = noErr;
  while (!err && done < length) {
    // The count of a write is 32 bits wide, so longer data goes in pieces of at most 1 GiB; 2.5
    // GiB takes three writes. With length 0 the loop is skipped and the file becomes empty.
    const UInt32 chunk = UInt32(std::min<std::size_t>(length - done, 1u << 30));
    UInt32 written = 0;
    err = FSWriteFork(fork, fsAtMark, 0, chunk, p + done, &written);
    if (!err && written != chunk) err = ioErr;
    done += written;
  }
  if (err) {
    FSAbandonFork(fork);
    return err;
  }
  return FSCloseFork(fork);
}

OSErr readWholeFileData(const FSRef* file, std::vector<UInt8>* out, std::uint64_t limit, std::uint64_t spare) {
  FSIORefNum fork = 0;
  if (const OSErr err = openDataFork(file, 1, &fork)) return err;
  SInt64 size = 0;
  OSErr err = queryForkLength(fork, &size);
  // The second bound holds whatever limit the caller gives, because the size is narrowed to 32
  // bits for the read.
  if (!err && (size < 0 || std::uint64_t(size) > limit || size > SInt64(UINT32_MAX))) err = memFullErr;
  if (!err) {
    try {
      // Reserving before resizing makes one allocation cover both the data and the spare room.
      out->reserve(std::size_t(size) + std::size_t(spare));
      out->resize(std::size_t(size));
    } catch (const std::bad_alloc&) {
      err = memFullErr;
    }
  }
  if (!err && size) {
    UInt32 count = 0;
    err = FSReadFork(fork, fsFromStart, 0, UInt32(size), out->data(), &count);
    if (!err && count != UInt32(size)) err = eofErr;
  }
  closeFork(fork);
  return err;
}

}  // namespace od
