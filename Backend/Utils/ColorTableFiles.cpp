#include "Backend/Utils/ColorTableFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "Platform/CarbonCore/ReplacingFile.h"

namespace od {

bool loadColorTableFile(RGBColor palette[256], SInt32* count, const char* posixPath) {
  if (!palette) return false;
  for (int i = 0; i < 256; ++i) palette[i] = RGBColor{0, 0, 0};
  struct stat st;
  if (!posixPath || ::stat(posixPath, &st) != 0) return false;
  // Only a regular file is read: opening a named pipe waits for a writer, and a device
  // may never end. The file is opened without waiting and checked again once open, in
  // case the path was replaced in between.
  const int fd = S_ISREG(st.st_mode) ? ::open(posixPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
  if (fd < 0) return true;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return true;
  }
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    ::close(fd);
    return true;
  }
  // Only the first 256 triples matter; a longer file is not read further.
  unsigned char bytes[256 * 3];
  const std::size_t got = std::fread(bytes, 1, sizeof bytes, f);
  const bool readError = std::ferror(f) != 0;
  std::fclose(f);
  if (readError) return true;
  const std::size_t entries = got / 3;
  for (std::size_t i = 0; i < entries; ++i)
    palette[i] = RGBColor{UInt16(bytes[3 * i] * 257), UInt16(bytes[3 * i + 1] * 257), UInt16(bytes[3 * i + 2] * 257)};
  if (count) *count = SInt32(entries);
  return true;
}

std::string colorTableFileData(const RGBColor* palette, std::size_t count) {
  std::string out;
  if (!palette) return out;
  out.reserve(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    out += char(palette[i].red >> 8);
    out += char(palette[i].green >> 8);
    out += char(palette[i].blue >> 8);
  }
  return out;
}

bool writeColorTableDataFile(const std::string& path, const RGBColor* palette, std::size_t count) {
  if (!palette && count) return false;
  const std::string data = colorTableFileData(palette, count);
  return replaceFileContents(path, data.data(), data.size());
}

}  // namespace od
