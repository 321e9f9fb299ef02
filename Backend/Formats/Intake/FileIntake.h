// The intake of a file for opening: resolve it, read its catalogue information, turn
// away files that are known not to open, recognise movies and resource-fork pictures,
// guard against files too large for the machine, read the data fork into memory and
// let the transfer decoders unpack it (starting over on the unpacked file). Plus the
// small post-load steps that restore a comment and slices from the resource fork, and
// the Finder-comment operations.
#pragma once

#include <cstdint>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

/// The file of one open: its reference (replaced when the file was an alias or was
/// unpacked) and its Mac file type.
struct OpenFileHolder {
  FSRef ref{};
  OSType fileType = 0;
};

/// Extra zero bytes behind the data read for an open (readers may look a little past
/// the end).
inline constexpr std::uint32_t kOpenDataPadding = 8192;

/// True when the open may go on: with *data (a SizedBlock of *length + 8192 zero
/// bytes, owned by the caller) read, or without data for a movie or resource-fork
/// pictures (*resourcePICT set).
bool prepareFileForOpen(ODBContextManager* context, SInt32 formatIndex, void** data, SInt64* length,
                        OpenFileHolder* holder, FileInfo* finderInfo, int reportMode, bool* resourcePICT);

/// Reads length bytes of the data fork into a new SizedBlock of length + 8192 zero
/// bytes: 0 or an OS error (memFullErr when the block cannot be had).
OSErr readDataForOpen(ODBContextManager* context, void** block, SInt64 length, const FSRef* file);

/// Post-load steps (preference "ODCheckAnpaResource"): the comment from resource
/// 'TEXT' 29876, and the slices from resources 'RECT' 128 to 178.
void restoreCommentFromResource(ODBContextManager* context, ODDocumentData* document, int reportMode,
                                const FSRef* file);
void restoreSlicesFromResources(ODBContextManager* context, ODDocumentData* document, const FSRef* file);

/// The Finder comment (preference "ODSupportSpotlightComment"); *length 0 without one.
/// Always 0.
OSErr readFinderComment(ODBContextManager* context, const FSRef* file, char* buffer, UInt32* length,
                        UInt32 bufferSize);
/// Sets the Finder comment when length is above 0. Always 0.
OSErr writeFinderComment(const FSRef* file, const char* text, UInt32 length);

/// The guard's question is asked for files above this size when the machine's
/// memory is below three times the size.
inline constexpr std::uint64_t kLargeFileThreshold = 1073741824;

}  // namespace od
