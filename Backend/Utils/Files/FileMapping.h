// Read-only mapping of a whole file, for scanners that look at a file's bytes
// without reading it into memory.
#pragma once

#include <cstddef>

namespace od {

/// Maps the whole file read-only: 0 with the address, length and open descriptor;
/// the errno value when the file cannot be opened; -128 for every other refusal (a
/// path inside an encrypting cloud folder, anything but a regular file, a failed size
/// query, an empty file, a failed mapping). The outputs are null, 0 and -1 on failure; no descriptor stays
/// open.
int mapFileReadOnly(const char* path, const void** address, std::size_t* length, int* fd);
/// Unmaps, clears the address and closes the descriptor when not negative: the
/// close result, or the unmap result when there is no descriptor.
int unmapFile(const void** address, std::size_t length, int fd);

}  // namespace od
