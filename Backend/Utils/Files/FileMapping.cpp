#include "Backend/Utils/Files/FileMapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Backend/Utils/MappedFileGuard.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {

int mapFileReadOnly(const char* path, const void** address, std::size_t* length, int* fd) {
  if (address) *address = nullptr;
  if (length) *length = 0;
  if (fd) *fd = -1;
  if (!path || !address || !length || !fd) return -128;
  if (std::strstr(path, "Sookasa")) return -128;
  // Only regular files are mapped (the one open of a user's file refuses the rest).
  int f = openUserFile(path, O_RDONLY);
  if (f < 0) return errno == ENXIO || errno == EISDIR ? -128 : errno;
  struct stat st;
  if (fstat(f, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    close(f);
    return -128;
  }
  void* p = mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, f, 0);
  if (p == MAP_FAILED) {
    close(f);
    return -128;
  }
  // Another program may shorten the file while it is read.
  guardMappedFile(p, std::size_t(st.st_size), PROT_READ);
  *address = p;
  *length = std::size_t(st.st_size);
  *fd = f;
  return 0;
}

int unmapFile(const void** address, std::size_t length, int fd) {
  int r = 0;
  if (address && *address) {
    unguardMappedFile(*address);
    r = munmap(const_cast<void*>(*address), length);
    *address = nullptr;
  }
  if (fd >= 0) r = close(fd);
  return r;
}

}  // namespace od
