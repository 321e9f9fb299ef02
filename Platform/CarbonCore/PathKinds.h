// What a path names, told from its status alone. Nothing here opens the path: opening
// a named pipe or a device waits for a writer that may never come, so every reader
// asks here first, on any thread that someone waits for.
#pragma once

#include <cstdio>
#include <string>

namespace od {

/// Why the path cannot be read as a file of data: empty when it names a regular file
/// (a symbolic link followed) that holds at least one byte and may be read. Otherwise
/// the reason in words, for a text that names the file: "it does not exist", "it is a
/// symbolic link to \"...\", which does not exist", "it is a loop of symbolic links",
/// "it is a folder", "it is a named pipe (FIFO)", "it is a device", "it is a socket",
/// "it is empty (0 bytes)", "it cannot be read (Permission denied)", "it is not an
/// absolute path".
std::string inputFileProblem(const std::string& path);

/// Why a file of this status (st_mode) is not read as data: empty for a regular file,
/// else "it is a folder", "it is a named pipe (FIFO)", "it is a device", "it is a
/// socket", "it is a symbolic link" (a link not followed) or "it is not a regular file".
std::string fileKindProblem(unsigned mode);

/// The one open of a user's file for reading (or for changing it in place), on every
/// thread: the path's status is looked at first and anything but a regular file is
/// refused before it is opened; the open itself does not wait (O_NONBLOCK, cleared
/// once the descriptor is known to be a regular file: a FIFO that took a file's place
/// between the look and the open is refused too). flags are O_RDONLY, O_WRONLY or
/// O_RDWR, with O_NOFOLLOW where a link is not followed; O_CLOEXEC and O_NOCTTY are
/// always added, O_CREAT never belongs here (a writer makes its files through the
/// replacing writer). The descriptor, or -1 with errno set (ENXIO for a FIFO, socket or
/// device, EISDIR for a folder) and *problem, when given, the reason in words.
int openUserFile(const std::string& path, int flags, std::string* problem = nullptr);

/// openUserFile as a stdio stream, for reading ("rb") or changing in place ("r+b");
/// null, errno set, for anything but a regular file.
std::FILE* openUserFileStream(const std::string& path, const char* mode);

/// Up to limit bytes from the start of a user's file, opened through openUserFile:
/// empty for anything but a regular file (or a file that cannot be read).
std::string readUserFileHead(const std::string& path, std::size_t limit);

/// A user's file held open through openUserFile, for a library that opens only a path
/// it is given (LibRaw, GDAL): name() is "/proc/self/fd/N", which opens the regular
/// file already held, so the library neither waits on a named pipe nor meets another
/// file put in its place. The descriptor is closed with the object.
class UserFileName {
 public:
  explicit UserFileName(const std::string& path, std::string* problem = nullptr);
  ~UserFileName();
  UserFileName(const UserFileName&) = delete;
  UserFileName& operator=(const UserFileName&) = delete;

  explicit operator bool() const { return fd_ >= 0; }
  /// Empty when the file was refused.
  const std::string& name() const { return name_; }

 private:
  int fd_ = -1;
  std::string name_;
};

/// The text of a refusal: the file named, and the reason.
std::string inputFileProblemText(const std::string& path, const std::string& problem);

/// Why a writer may not put a file at path: empty when nothing is there yet, or a
/// regular file is (a symbolic link to one is written through). Otherwise the kind in
/// words, as inputFileProblem names it: "it is a named pipe (FIFO)", "it is a device",
/// "it is a socket", "it is a folder", "it is a symbolic link to \"...\", which does not
/// exist", "it is a loop of symbolic links"; and "it is locked (its owner may not write
/// it)" for a locked file (isItemLocked), which no writer replaces. Nothing is opened.
std::string outputFileProblem(const std::string& path);

/// The text of a refused destination: the file named, and the reason.
std::string outputFileProblemText(const std::string& path, const std::string& problem);

/// The file a writer replaces for path: the path itself, or, where it is a symbolic
/// link, the file the link leads to (every link followed), so that the picture changes
/// and the link stays a link. Empty when the link leads nowhere (dangling or a loop).
std::string writeThroughPath(const std::string& path);

/// The two paths name one file (links followed; both must exist).
bool isSameFile(const std::string& a, const std::string& b);

/// Why a run that reads source may not write destination: empty when it may. A
/// destination that is the source itself (under any name, through a link or a hard
/// link) is refused, as every road that writes a file asks before it writes.
std::string destinationOverSourceProblem(const std::string& destination, const std::string& source);

}  // namespace od
