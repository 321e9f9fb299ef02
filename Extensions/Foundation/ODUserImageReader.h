#pragma once

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <string>

namespace od {

/// A picture reader over a user's file opened through the one open of users' files: a
/// named pipe, a device or a socket among them is refused before it is opened, so that
/// the thread asking (the main thread, for a preview's size) never waits on it. A file
/// refused leaves the reader without a device: its size is invalid and it reads nothing.
class ODUserImageReader {
 public:
  explicit ODUserImageReader(const std::string& path);
  ODUserImageReader(const ODUserImageReader&) = delete;
  ODUserImageReader& operator=(const ODUserImageReader&) = delete;

  QImageReader& reader() { return reader_; }
  bool opened() const { return file_.isOpen(); }

 private:
  QFile file_;  // before the reader, which is let go first
  QImageReader reader_;
};

/// The picture of a user's file read through ODUserImageReader, where a QImage made
/// from the path would open it itself: null for a file refused (a named pipe, a device,
/// a socket, a folder) or one no image plug-in reads.
QImage readUserImage(const std::string& path);

}  // namespace od
