// Mappings of files that another program may shorten while they are read.
//
// Reading a page of a file mapping past the file's end raises SIGBUS, which would end
// the process: a file truncated by another program while a reader looks at its mapped
// bytes (the browser reading a folder that a copy is still writing, say) must not. A
// guarded range gets zero pages in place of the vanished ones instead; the reader sees
// zeros where the bytes were, which it treats as it treats any other hostile content.
#pragma once

#include <cstddef>

namespace od {

/// Guards [address, address + length), a file mapping made with the protection `prot`
/// (PROT_READ, or PROT_READ | PROT_WRITE for a private writable copy). Every mapping
/// the process holds can be guarded at once; false only when no memory is left for
/// another guard (the mapping then stays unguarded).
bool guardMappedFile(const void* address, std::size_t length, int prot);
/// Ends the guard of the mapping at `address` (before it is unmapped).
void unguardMappedFile(const void* address);
/// How many pages the guard has replaced with zeros since the process started.
std::size_t mappedFilePagesZeroed();
/// How many pages of the guarded mapping at `address` were replaced with zeros: the file
/// was shortened while its bytes were read, and what was read there is not the file's.
std::size_t mappedFilePagesZeroedIn(const void* address);

}  // namespace od
