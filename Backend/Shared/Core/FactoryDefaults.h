// The parameter record's defaults: the factory reset of a group of preferences
// through the shared bridge, the full defaults that follow it, and the file form of
// the GEM metafile character conversion table.
#pragma once

#include <cstdint>

#include "Platform/CarbonCore/Files.h"

namespace od {

class ODBContextManager;

/// Gives the factory values to their group of preferences through the shared bridge,
/// whose record is the current record. Nothing without a current record.
void resetParametersToFactoryDefaults();

/// Gives the current record its defaults: the factory reset first, then every field's
/// own default (which replaces some of the reset's values). Nothing without a current
/// record.
void setParameterRecordDefaults();

/// The GEM conversion table file: the 256 16-bit entries, little-endian, 512 bytes
/// without a header; file type 'GEMX', creator '<<<<'.
inline constexpr OSType kGEMTableFileType = FOUR_CHAR_CODE("GEMX");
inline constexpr OSType kGEMTableFileCreator = FOUR_CHAR_CODE("<<<<");
inline constexpr UInt32 kGEMTableFileSize = 512;

/// Reads the file over the context record's table; a shorter file fills only the
/// leading entries. Failures to open or close are reported as file errors.
void readGEMConversionTable(ODBContextManager* context, const FSRef* file);
/// Writes the context record's table to the file, replacing it (an existing file is
/// replaced only once the new one is complete).
void writeGEMConversionTable(ODBContextManager* context, const FSRef* file);

/// With *requested set, allocates a zero-filled SizedBlock of size bytes into *out
/// and leaves *requested set only when that worked; nothing with *requested clear.
void allocateBlockIfRequested(void** out, std::uint64_t size, bool* requested);

}  // namespace od
