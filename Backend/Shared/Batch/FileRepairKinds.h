// Per-file handlers that work on files rather than converted images: kind 38 removes a
// file's resource fork, kind 46 rewrites the first-directory offset of a TIFF header
// (keeping a backup "name.ext~"), kind 54 writes a repaired copy of a TIFF file whose
// data was shifted by 16,384 bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "Backend/Shared/Batch/BatchRecords.h"
#include "Platform/CarbonCore/Files.h"

namespace od {

class ODBContextManager;
class ODUserDefaultsStore;

/// Kind 38: true always (a file that keeps its fork is reported by the fork layer).
bool stripResourceFork(ODBContextManager* context, const T_BatchFileRecS* entry);

/// The 8 header bytes with the first-directory offset written in the header's byte
/// order; false for a header that is no TIFF's (then unchanged).
bool setTIFFHeaderFirstIFDOffset(unsigned char header[8], std::uint32_t offset);
/// Kind 46: false when the backup cannot be made (the file is not touched).
bool changeTIFFFirstIFDOffset(ODBContextManager* context, const FSRef* file);

/// The data of a shifted TIFF file: the 16,383 bytes from offset 16,384 removed and the
/// length 16,384 shorter; empty for a file too short to hold any.
std::vector<unsigned char> unshiftedTIFFData(const std::vector<unsigned char>& file);
/// Kind 54: the repaired copy "name_FIXED.TIF" in the destination; nothing for other
/// files or data that does not read as TIFF.
void repairShiftedTIFF(ODBContextManager* context, ODUserDefaultsStore* saveOptions, const FSRef* file,
                       const FSRef* destination);

}  // namespace od
