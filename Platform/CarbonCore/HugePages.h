// Advice for large pixel buffers that are filled once, front to back.
#pragma once

#include <cstddef>

namespace od {

/// Asks the system to back a large pixel buffer with huge pages: touching a fresh
/// buffer of a hundred megabytes page by page costs more than decoding an image into
/// it. Only while free memory holds the buffer several times over: where the page cache
/// fills memory, every huge-page fault would wait for compaction, and small pages are
/// faster. Only advice: where it is not taken, nothing changes.
void adviseHugePages(void* data, std::size_t length);

/// Hands the whole pages of [data, data + length) back to the system: for the owner of
/// a large buffer that is done with that part of it before it frees the whole. The
/// bytes of those pages read as zero afterwards; the partial pages at either end are
/// kept as they are.
void releaseBufferPages(void* data, std::size_t length);

}  // namespace od
