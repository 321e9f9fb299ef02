// Creating the files the core writes, the private temporary folder, and the names
// the core invents for new files.
#pragma once

#include <functional>
#include <string>

#include "Backend/Utils/Files/FileServices.h"
#include "Platform/CarbonCore/Files.h"

namespace od {

/// The application's creator code.
inline constexpr OSType kApplicationCreator = FOUR_CHAR_CODE("ODLT");

/// The creator a new file gets: 'ODLT' follows the user's creator choice, any other
/// code stays. For writers whose library creates the file itself.
OSType chosenSaveCreator(ODBContextManager* context, OSType requested);
/// Creates the file the caller writes through the returned fork (read and write).
/// A same-named file is replaced only when the fork is closed after every write
/// worked: the bytes go to a new file in the same folder that is then renamed over
/// the old one, so a failed save leaves the old file as it was (FSAbandonFork drops
/// the new bytes on purpose). The creator 'ODLT' follows the user's creator choice.
/// Failures are reported by the mode; outRef receives the final name's reference.
bool createAndOpenSaveFile(ODBContextManager* context, const std::string& name, OSType creator, OSType type,
                           FSIORefNum* fork, bool withResourceMap, const FSRef* parent, int reportMode,
                           FSRef* outRef = nullptr);
/// Writes the bytes to a new file in the private temporary folder (next temporary
/// name, created exclusively): -1 when it cannot be created, the write error when
/// the bytes could not be written (the file is removed), else the close result.
OSErr writeDataToTempFile(ODBContextManager* context, const void* data, UInt32 length, const std::string& extension,
                          FSRef* outRef, int reportMode);
/// Writes a new file; true only when the bytes were written. A name that already
/// exists is left untouched and gives false (nothing was written).
bool writeDataToNewFile(ODBContextManager* context, const std::string& name, const void* data, UInt32 length,
                        const FSRef* folder, OSType type, OSType creator);
bool openDataForkReportingError(ODBContextManager* context, FSIORefNum* fork, int reportMode, const FSRef* file);

/// "od_<n>_tmp" with ".extension" when one is given; n counts from 0 per process.
std::string makeTempFileName(const std::string& extension);
/// The same as a Pascal string of at most 63 bytes (64-byte buffer).
void makeTempFileNameStr63(unsigned char* out64, const std::string& extension);
/// The path itself when free, else "base n.ext" for the first free n from 1.
std::string makeUniqueFileURL(const std::string& path);
std::string makeUniqueFilePath(const std::string& path);
/// The name when free in the folder, else "base_n.ext" from n = 2 (the point is
/// written even for an empty extension).
std::string makeUniqueFileNameInFolder(const std::string& name, const FSRef* folder);
/// The same for a folder path. A name counts as present when anything is there (a
/// dangling link too) or when `taken` says so: names a run has already given out.
std::string makeUniqueFileNameInFolderPath(const std::string& name, const std::string& folder,
                                           const std::function<bool(const std::string&)>& taken = {});
/// The name without what would hide it or be lost from it: its leading dots and blanks
/// and its trailing blanks. Empty when nothing else is left.
std::string withoutHiddenNameMarks(const std::string& name);
/// A process-unique text followed by "_" and the suffix.
std::string makeGloballyUniqueName(const std::string& suffix);
/// Splits a file name into base and extension (the text after the last point that
/// is not the first character).
void splitFileName(const std::string& name, std::string* base, std::string* ext);
/// "Tmp_<ticks>_<random>.<extension>" with the system tick count (60 per second) and
/// eight random hexadecimal digits, never the same twice in a process, apart from
/// other processes' and free in the folder when one is given.
std::string makeTickTempName(const FSRef* folder, const std::string& extension);
/// When the name exists in the folder: hfsName becomes the first free of the name
/// and "base_3.ext", "base_4.ext", ...; name becomes the temporary "Tmp_<ticks>_<random>.ext".
void makeNumberedNameForExisting(const FSRef* folder, std::string* name, bool* found, HFSUniStr255* hfsName);
bool isNamedChildPresent(const FSRef* folder, const HFSUniStr255* name);
/// Logs the failure and keeps both versions on the desktop for the user, each in a new
/// file under its name or the first free numbered form of it ("name 1.ext", ...):
/// nothing there is replaced and no link is followed.
void saveFailedWriteDataToDesktop(const std::string& message, OSErr error, long written, long expected,
                                  const std::string& fileName, const void* oldData, long oldLength,
                                  const void* newData, long newLength);

/// The private temporary folder: made on first use in each process with mkdtemp
/// (mode 0700) under $TMPDIR or /tmp; empty when it cannot be made.
std::string makeTemporaryFolderPath();
/// Deletes the temporary folders of this user's earlier runs that ended without
/// removing them (a crash, kill -9): those whose owner no longer holds their lock.
/// Folders of running programs, and this process's own, stay. The count deleted.
int sweepAbandonedTemporaryFolders();
/// Hands this process's temporary folder over for deletion and forgets it: the next
/// makeTemporaryFolderPath makes a new one. Empty when there is none.
std::string releaseTemporaryFolder();
/// The next temporary name and the temporary folder's reference; an existing file
/// of that name there is deleted.
OSErr prepareTempFile(const std::string& extension, FSRef* folder, std::string* name);

}  // namespace od
