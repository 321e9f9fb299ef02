// Advice for large pixel buffers.
#pragma once

#include <cstddef>

namespace od {

/// Asks the system to back a large pixel buffer with huge pages: for a buffer that is
/// kept and filled again and again, whose first faults are paid once. Not for a fresh
/// picture's bitmap: on a machine whose page cache fills memory, each huge-page fault
/// waits for compaction. Only advice: where it is not taken, nothing changes.
void adviseHugePages(void* data, std::size_t length);

/// Hands the whole pages of [data, data + length) back to the system: for the owner of
/// a large buffer that is done with that part of it before it frees the whole. The
/// bytes of those pages read as zero afterwards; the partial pages at either end are
/// kept as they are.
void releaseBufferPages(void* data, std::size_t length);

}  // namespace od
