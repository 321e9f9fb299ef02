// PaperPort MAX documents over arbitrary bytes: opened from a memory file, every page
// decoded. Every outcome is fine except a crash, a leak, a hang or a read outside the
// data; the page buffer is held to the budget of the file's size.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "Backend/Formats/Further/PaperPort/PaperPortMAX.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = memfd_create("max", 0);
  if (fd < 0) return 0;
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = write(fd, data + written, size - written);
    if (n <= 0) break;
    written += std::size_t(n);
  }
  od::max_info* max = nullptr;
  if (written == size && !od::max_open("/proc/self/fd/" + std::to_string(fd), &max)) {
    // The diagnostics of damaged files go nowhere here.
    static std::FILE* quiet = std::fopen("/dev/null", "w");
    if (quiet && max->diagnostics) max->diagnostics->output = quiet;
    const od::SInt32 pages = od::max_get_pagecount(max);
    for (od::SInt32 i = 0; i < pages && i < 16; ++i) {
      od::max_page_image image;
      od::max_get_page_image(max, i, &image);
    }
    od::max_close(max);
  }
  close(fd);
  return 0;
}
