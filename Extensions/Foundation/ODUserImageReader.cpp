/*
 * Opens a user's file through openUserFile and hands the descriptor to the QFile that the image
 * reader draws from.
 */
#include "Extensions/Foundation/ODUserImageReader.h"

#include <fcntl.h>
#include <unistd.h>

#include "Platform/CarbonCore/PathKinds.h"

namespace od {

ODUserImageReader::ODUserImageReader(const std::string& path) {
  const int fd = path.empty() ? -1 : openUserFile(path, O_RDONLY);
  if (fd < 0) return;
  // With AutoCloseHandle, file_ closes the descriptor once this succeeds; on failure it is closed
  // by hand.
  if (!file_.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return;
  }
  reader_.setDevice(&file_);
}

QImage readUserImage(const std::string& path) {
  ODUserImageReader file(path);
  return file.opened() ? file.reader().read() : QImage();
}

}  // namespace od
