#pragma once

#include <QFile>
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

}  // namespace od
