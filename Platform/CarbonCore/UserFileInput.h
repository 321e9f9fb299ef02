// A user's file read as a stream: opened through openUserFile (PathKinds.h), so a named
// pipe, a device or a socket is refused before it is opened and the stream is simply
// not good, where a std::ifstream would wait in its open for a writer for ever.
#pragma once

#include <ext/stdio_filebuf.h>

#include <istream>
#include <memory>
#include <string>

namespace od {

class UserFileInput : public std::istream {
 public:
  /// mode: std::ios::ate starts at the end (tellg() is then the size); the stream is
  /// always binary.
  explicit UserFileInput(const std::string& path, std::ios::openmode mode = std::ios::in);
  ~UserFileInput() override;
  UserFileInput(const UserFileInput&) = delete;
  UserFileInput& operator=(const UserFileInput&) = delete;

  bool is_open() const { return buffer_ != nullptr; }
  void close();

 private:
  std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> buffer_;
};

}  // namespace od
