// Sized blocks over a file's pages: a large file is opened by mapping it privately
// instead of copying it into fresh memory. The block behaves as any sized block (its
// size in the header, writes allowed, freed by freeSizedBlock); writes stay in the block
// and never reach the file.
#pragma once

#include <cstdint>

namespace od {

/// A block of length + padding bytes: the first length bytes of the open file fd, then
/// padding zero bytes. Null when the file cannot be mapped or is shorter than length
/// (the caller then reads it the ordinary way).
void* mapFileIntoSizedBlock(int fd, std::uint64_t length, std::uint64_t padding);

/// Hands the whole pages of [from, from + bytes) that lie in a mapped block back to the
/// system: a reader that is done with those bytes stops holding them. Read again, they
/// come back from the file as it now is, without writes made to them. Bytes of any other
/// memory are left alone, so a reader may call it on whatever data it was given.
void releaseMappedFileBytes(const void* from, std::uint64_t bytes);

}  // namespace od
