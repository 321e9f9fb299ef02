/*
 * Opens a path through openUserFile and reads it through a descriptor buffer that the stream owns,
 * detaching that buffer before it is freed.
 */
#include "Platform/CarbonCore/UserFileInput.h"

#include <fcntl.h>

#include "Platform/CarbonCore/PathKinds.h"

namespace od {

UserFileInput::UserFileInput(const std::string& path, std::ios::openmode mode) : std::istream(nullptr) {
  const int fd = openUserFile(path, O_RDONLY);
  if (fd < 0) {
    setstate(std::ios::failbit);
    return;
  }
  // The buffer owns the descriptor and closes it.
  buffer_ = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fd, std::ios::in | std::ios::binary);
  // rdbuf also clears the badbit left by constructing the base without a buffer.
  rdbuf(buffer_.get());
  if (mode & std::ios::ate) seekg(0, std::ios::end);
}

UserFileInput::~UserFileInput() { rdbuf(nullptr); }

void UserFileInput::close() {
  rdbuf(nullptr);
  buffer_.reset();
  setstate(std::ios::failbit);
}

}  // namespace od
