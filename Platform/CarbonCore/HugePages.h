// Advice for large pixel buffers that are filled once, front to back.
#pragma once

#include <cstddef>

namespace od {

/// Asks the system to back a large pixel buffer with huge pages: touching a fresh
/// buffer of a hundred megabytes page by page costs more than decoding an image into
/// it. Only advice: where it is not taken, nothing changes.
void adviseHugePages(void* data, std::size_t length);

}  // namespace od
