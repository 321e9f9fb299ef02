/*
 * Moves whole files between memory and disk: finished bytes go out through a fork opened by the
 * save road, and a file's contents come back as a vector. The writer closes the fork after success
 * and abandons it when a write fails; an error from either step is reported.
 */
#include "Backend/Formats/CodecServices/SaveFileBytes.h"

#include <algorithm>
#include <cstdio>

#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/SaveFiles.h"

#include "Platform/CarbonCore/PathKinds.h"

namespace od {

bool writeBytesAsSaveFile(ODBContextManager* context, const std::string& name, OSType creator, OSType type,
                          const FSRef* folder, int reportMode, const std::vector<std::uint8_t>& bytes,
                          FSRef* outRef) {
  FSIORefNum fork = 0;
  if (!createAndOpenSaveFile(context, name, creator, type, &fork, false, folder, reportMode, outRef))
    return false;
  std::uint64_t done = 0;
  OSErr e = noErr;
  while (!e && done < bytes.size()) {
    // At most 1 GiB a call, so that the count fits the 32-bit parameter of FSWriteFork.
    const auto piece = static_cast<UInt32>(std::min<std::uint64_t>(bytes.size() - done, 1u << 30));
    UInt32 written = 0;
    e = FSWriteFork(fork, fsAtMark, 0, piece, bytes.data() + done, &written);
    // A short write that brings no error code is turned into ioErr, which ends the loop and
    // abandons the fork.
    if (!e && written != piece)
      e = ioErr;
    done += written;
  }
  if (e) {
    FSAbandonFork(fork);
    reportFileError(context, e, name, reportMode);
    return false;
  }
  e = FSCloseFork(fork);
  if (e) {
    reportFileError(context, e, name, reportMode);
    return false;
  }
  return true;
}

bool readWholeFile(const std::string& path, std::vector<std::uint8_t>* bytes, std::uint64_t limit) {
  bytes->clear();
  std::FILE* f = openUserFileStream(path, "rb");
  if (!f)
    return false;
  bool ok = true;
  std::uint8_t buffer[65536];
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
    if (n == 0)
      break;
    // Tested before the append, so the vector does not grow past limit; a file of exactly limit
    // bytes still passes.
    if (bytes->size() + n > limit) {
      ok = false;
      break;
    }
    bytes->insert(bytes->end(), buffer, buffer + n);
  }
  if (std::ferror(f))
    ok = false;
  std::fclose(f);
  if (!ok)
    bytes->clear();
  return ok;
}

}  // namespace od
