// Advice for large pixel buffers.
#pragma once

#include <cstddef>

namespace od {

/// Asks the system to back a large pixel buffer with huge pages: touching a fresh
/// buffer of a hundred megabytes page by page costs more than decoding an image into
/// it. Only advice: where it is not taken, nothing changes.
void adviseHugePages(void* data, std::size_t length);

/// Whether a fresh picture's bitmap and decode buffers are advised huge pages
/// (adviseFreshPictureHugePages); off unless the process turns it on. The window's
/// open went faster without: with the kernel's defrag on advice each huge-page fault
/// waits for compaction once the page cache fills memory, and the first paint waits on
/// those faults. A conversion on the command line went faster with them.
void setFreshPicturesUseHugePages(bool use);
/// adviseHugePages for a fresh picture's bitmap or decode buffer, where the process
/// turned it on.
void adviseFreshPictureHugePages(void* data, std::size_t length);

/// Hands the whole pages of [data, data + length) back to the system: for the owner of
/// a large buffer that is done with that part of it before it frees the whole. The
/// bytes of those pages read as zero afterwards; the partial pages at either end are
/// kept as they are.
void releaseBufferPages(void* data, std::size_t length);

}  // namespace od
