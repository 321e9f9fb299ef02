// The last steps of an open that no reader took: gzip and tar archives are offered
// for unpacking onto the desktop, and a file still unreadable is reported, with a raw
// import offered through the unknown-format dialog.
//
// Archives are unpacked in process (libarchive), never by outside programs: every
// member lands inside the new folder (names with ".." or a leading "/" are refused,
// links and special files are not made), the bytes written are capped, and a damaged
// archive is reported as a failure.
#pragma once

#include <cstdint>
#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;

/// The gzip and tar step. True when the data is gzip data (longer than 99 bytes,
/// beginning 1F 8B), whether or not the user had it unpacked; false otherwise.
bool offerArchiveUnpacking(ODBContextManager* context, const std::string& fileName, const UInt8* data,
                           std::size_t length, const FSRef* file);

/// The last step for a file nobody read: true when the user asked for a raw import
/// in the unknown-format dialog.
bool reportUnreadableFile(ODBContextManager* context, const std::string& fileName, const UInt8* data,
                          std::size_t length);

/// Limits of one unpacking run.
struct ArchiveLimits {
  /// Bytes written for all members together.
  std::uint64_t maxTotalBytes = std::uint64_t(8) << 30;
  std::uint64_t maxMembers = 100000;
};

/// What one unpacking run did.
struct ArchiveResult {
  /// Every member was read and written.
  bool ok = false;
  std::uint64_t filesWritten = 0;
  std::uint64_t bytesWritten = 0;
  /// Members left out: unsafe names, links, special files.
  std::uint64_t membersRefused = 0;
};

/// Unpacks a tar archive (plain or gzip-compressed) or a single gzip-compressed file
/// (named after fileName without its ".gz") into the existing folder. ok is false when
/// the data is no such archive, is damaged, exceeds the limits or when a member was
/// refused; what was written stays inside the folder.
ArchiveResult unpackArchiveIntoFolder(const UInt8* data, std::size_t length, const std::string& folder,
                                      const std::string& fileName, const ArchiveLimits& limits = {});

/// The first free numbered subfolder "1", "2", ... of the folder (made here, created
/// exclusively); empty when none can be made.
std::string makeNumberedSubfolder(const std::string& folder);

}  // namespace od
