// Advice for large pixel buffers.
#pragma once

#include <atomic>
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

/// Maps the pages of a fresh buffer from its start on, a few megabytes at a time, until
/// its end or until stop is set: run beside the one who fills it, so that the filling
/// thread finds its pages already there instead of taking a fault on every one. Pages
/// already mapped are left as they are (their bytes too), so it may trail or overtake
/// the filling at will. Only a speed-up: where the system lacks it, nothing happens.
void mapBufferPagesAhead(void* data, std::size_t length, const std::atomic<bool>& stop);

/// Hands the whole pages of [data, data + length) back to the system: for the owner of
/// a large buffer that is done with that part of it before it frees the whole. The
/// bytes of those pages read as zero afterwards; the partial pages at either end are
/// kept as they are.
void releaseBufferPages(void* data, std::size_t length);

}  // namespace od
