#include "Backend/Formats/TIFFFiles/TIFFBatchTools.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "Backend/Formats/TIFF/TIFFWriterRows.h"
#include "Backend/Utils/ByteStreams.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {

namespace {

constexpr int kToolsAlertMode = 1;
constexpr SInt64 kMinimumStreamLength = 200;

struct FileBytes {
  void* block = nullptr;
  UInt32 length = 0;
  ~FileBytes() { freeSizedBlock(&block); }
  const UInt8* data() const { return static_cast<const UInt8*>(block); }
};

/// Creates the file and writes the bytes: the result of the write or the close. A file
/// that cannot be created is reported; then *created is false and the result ioErr.
OSErr writeWholeFile(ODBContextManager* context, const std::string& name, OSType type, const FSRef* folder,
                     const UInt8* bytes, SInt64 count, bool* created = nullptr) {
  FSIORefNum fork = 0;
  const bool made =
      createAndOpenSaveFile(context, name, FOUR_CHAR_CODE("    "), type, &fork, false, folder, kToolsAlertMode);
  if (created) *created = made;
  if (!made) return ioErr;
  UInt32 written = 0;
  const OSErr e = count > 0 ? FSWriteFork(fork, fsAtMark, 0, UInt32(count), bytes, &written) : OSErr(noErr);
  if (e != noErr) {
    FSAbandonFork(fork);  // a file of that name stays as it was
    return e;
  }
  return FSCloseFork(fork);
}

/// The nearest FF D8 at or after from and before the position (going back from it);
/// -1 when there is none.
SInt64 findStartOfImageBefore(const UInt8* data, SInt64 position, SInt64 from) {
  for (SInt64 k = position - 1; k >= std::max<SInt64>(from, 0); --k)
    if (data[k] == 0xFF && data[k + 1] == 0xD8) return k;
  return -1;
}

}  // namespace

OSErr repairTIFFWithMaster(ODBContextManager* context, const FSRef* damaged, const std::string& name,
                           const FSRef* destinationFolder, const FSRef* master) {
  FileBytes damagedBytes, masterBytes;
  if (OSErr e = readWholeDataFork(damaged, &damagedBytes.block, &damagedBytes.length); e != noErr) return e;
  if (OSErr e = readWholeDataFork(master, &masterBytes.block, &masterBytes.length); e != noErr) return e;
  const UInt8* m = masterBytes.data();
  const SInt64 masterLength = masterBytes.length;
  if (!m || masterLength < 8 || !((m[0] == 'M' && m[1] == 'M') || (m[0] == 'I' && m[1] == 'I'))) return -1;
  SInt64 cursor = 4;
  const SInt64 directory = SInt64(UInt32(readTiffLong(m[0] == 'I', m, &cursor)));
  if (directory <= masterLength / 2) return -2;

  // The rebuilt file has the master's length: a damaged file shorter than the master
  // grows (zero-filled) instead of being written past its end.
  std::vector<UInt8> rebuilt;
  try {
    rebuilt.assign(std::size_t(masterLength), 0);
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  if (damagedBytes.block)
    std::memcpy(rebuilt.data(), damagedBytes.data(),
                std::size_t(std::min<SInt64>(damagedBytes.length, masterLength)));
  std::memcpy(rebuilt.data(), m, 8);
  if (directory < masterLength)
    std::memcpy(rebuilt.data() + directory, m + directory, std::size_t(masterLength - directory));
  return writeWholeFile(context, name, FOUR_CHAR_CODE("TIFF"), destinationFolder, rebuilt.data(), masterLength);
}

OSErr extractJFIFStreamsToFiles(ODBContextManager* context, const FSRef* file, const FSRef* destinationFolder,
                                const std::string& name) {
  FileBytes bytes;
  if (OSErr e = readWholeDataFork(file, &bytes.block, &bytes.length); e != noErr || (!bytes.block && bytes.length))
    return memFullErr;
  const UInt8* data = bytes.data();
  const SInt64 length = bytes.length;
  const std::size_t dot = name.rfind('.');
  const std::string base = dot == std::string::npos ? name : name.substr(0, dot);

  OSErr result = noErr;
  long counter = 1;
  SInt64 previousEnd = 0;
  for (SInt64 marker = findJFIFMarker(data, 0, length); marker >= 0;) {
    // The stream starts at the start-of-image marker before its "JFIF", never inside the
    // stream written before it, so that every stream starts further on than the last.
    const SInt64 soi = findStartOfImageBefore(data, marker, previousEnd);
    const SInt64 start = soi >= 0 ? soi : previousEnd;
    // It ends where the next stream starts: the start-of-image marker in front of the
    // next "JFIF" (at least 200 bytes on). A "JFIF" with no such marker in front of it
    // starts no stream; without a next stream the data's end ends it.
    SInt64 end = length;
    for (SInt64 next = findJFIFMarker(data, std::max(start + kMinimumStreamLength, marker + 4), length); next >= 0;
         next = findJFIFMarker(data, next + 4, length)) {
      if (const SInt64 nextStart = findStartOfImageBefore(data, next, start + kMinimumStreamLength);
          nextStart >= 0) {
        end = nextStart;
        break;
      }
    }
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "_%ld.JPG", counter);
    bool created = false;
    const OSErr written = writeWholeFile(context, base + suffix, FOUR_CHAR_CODE("JPEG"), destinationFolder,
                                         data + start, end - start, &created);
    if (created) result = written;  // a file that could not be made is skipped
    ++counter;
    previousEnd = end;
    marker = findJFIFMarker(data, end + 2, length);
  }
  return result;
}

}  // namespace od
