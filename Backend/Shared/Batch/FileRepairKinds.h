// Per-file handlers that work on files rather than converted images: kind 38 removes a
// file's resource fork, kind 46 rewrites the first-directory offset of a TIFF header
// (keeping a backup "name.ext~"), kind 54 writes a repaired copy of a TIFF file whose
// data was shifted by 16,384 bytes, kind 39 gathers the colours of every file into one
// palette, kind 27 develops a raw camera file into a 16-bit TIFF, kind 28 into an OpenEXR
// picture of half floats.
#pragma once

#include <cstdint>
#include <string>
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

/// The run's colour histogram of kind 39: 2^15 cells (5 bits a channel) and the pixels
/// counted so far; no pixels yet means the cells are still to be cleared.
struct SuperpaletteHistogram {
  std::vector<UInt32> cells = std::vector<UInt32>(std::size_t(1) << 15);
  UInt32 pixels = 0;
};
/// Kind 39: the file's pixels added to the histogram; a file that does not open is
/// passed over. False only when the run was cancelled.
bool addFileToSuperpaletteHistogram(ODBContextManager* context, const T_BatchFileRecS* entry,
                                    SuperpaletteHistogram* histogram);
/// The end of kind 39: 256 colours by median cut of the histogram, saved as the colour
/// table file at path. False (reported) when nothing was counted or it cannot be written.
bool writeSuperpaletteFile(ODBContextManager* context, const SuperpaletteHistogram& histogram,
                           const std::string& path);

/// The name of a raw file's temporary copy: the process's unique text, "_" and the
/// name, with ".raw" added to a name without extension.
std::string rawTemporaryCopyName(const std::string& name);
/// The copy's name with its extension replaced by "tiff" (or ".tiff" added).
std::string rawDevelopedTIFFName(const std::string& copyName);
/// Develops the raw file into a 16-bit TIFF beside a temporary copy of it: linear (no
/// tone curve, no automatic brightening) unless whiteCorrection, which takes the
/// camera's white balance and the usual tone curve instead. The copy is deleted; *tiff
/// is the TIFF written. False when the file is no raw file the decoder knows.
bool developRawFileWithDecoder(ODBContextManager* context, const FSRef* source, FSRef* tiff,
                               bool whiteCorrection = false);
/// Kind 27: the developed TIFF moved into the destination named like the file with
/// "tiff" ("TIF" with white correction), after the run's answer for an existing file.
bool developListedRawFile(ODBContextManager* context, T_MehrfachKonvertRecS* record, const T_BatchFileRecS* entry,
                          const FSRef* file, const FSRef* destination);
/// Develops the raw file into an OpenEXR file at path (linear light, half floats,
/// ZIP-compressed; with the camera's white balance when whiteCorrection), written
/// beside it first so an existing file is never left damaged. False when the file is
/// no raw file the decoder knows or the picture cannot be written (reported).
bool developRawFileToEXR(ODBContextManager* context, const FSRef* source, const std::string& path,
                         bool whiteCorrection = false);
/// Kind 28: the raw file developed into the destination named like the file with
/// "EXR", after the run's answer for an existing file.
bool developListedRawFileToEXR(ODBContextManager* context, T_MehrfachKonvertRecS* record, const T_BatchFileRecS* entry,
                               const FSRef* file, const FSRef* destination);

}  // namespace od
