// The GEM metafile import's font table: 256 signed 16-bit entries of the parameter record,
// entry i naming the font family that GEM font number i stands for. An entry holds a
// family reference: 0 for none, a classic font-family number below
// kGEMFamilyTableReferenceBase, or the base plus the index of a family name in the table
// of names kept in the preferences under "GEMFontFamilies" (a name keeps its index once
// it has one, so a saved table file means the same families later). The table file holds
// exactly the 512 bytes of the table, entry 0 first, little-endian, without a header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Platform/CarbonCore/Files.h"

namespace od {

class ODBContextManager;
class ODUserDefaultsStore;

inline constexpr const char* kGEMFontFamiliesKey = "GEMFontFamilies";
inline constexpr std::int32_t kGEMFamilyTableReferenceBase = 1024;
inline constexpr std::size_t kGEMFontTableEntries = 256;
inline constexpr std::size_t kGEMFontTableBytes = 512;
/// The Finder type and creator of a saved table file.
inline constexpr OSType kGEMFontTableFileType = FOUR_CHAR_CODE("GEMX");
inline constexpr OSType kGEMFontTableFileCreator = FOUR_CHAR_CODE("<<<<");

/// The family a reference names; empty for 0, an unknown classic number or an index the
/// name table of the preferences lacks (none without preferences).
std::string gemFontFamilyForReference(std::int32_t reference, const ODUserDefaultsStore* defaults);
/// The reference of a family: its index in the name table (the name added at the end
/// when it has none yet); 0 for an empty name, no preferences or a full table. Adding a
/// name changes the preferences (the preferences window's copy while it is open, so that
/// Cancel drops the name with the entry that used it).
std::int16_t gemFontReferenceForFamily(const std::string& family, ODUserDefaultsStore* defaults);

/// The table as it would be read from the bytes: a shorter file replaces only the
/// entries (and the half entry) it holds, the rest of `table` stays; bytes past 512 are
/// not looked at.
void decodeGEMFontTable(const std::uint8_t* bytes, std::size_t length, SInt16* table);
/// The table's 512 bytes as the file holds them.
std::vector<std::uint8_t> encodeGEMFontTable(const SInt16* table);

/// Replaces the record's table with the file's bytes. When the file cannot be opened or
/// read, "The system error %ld occured while processing file %@." is reported by the mode
/// and the table is left as it was; the error is answered (0 when read).
OSErr readGEMFontTableFile(ODBContextManager* context, T_ParameterRec* record, const std::string& path,
                           int reportMode);
/// Writes the record's table to the file (replacing one of the name only once the new
/// file is complete), with the Finder type "GEMX" and creator "<<<<" where the file
/// system keeps them. Failures are reported as above and leave any old file whole.
OSErr writeGEMFontTableFile(ODBContextManager* context, const T_ParameterRec* record, const std::string& path,
                            int reportMode);
/// "The system error %ld occured while processing file %@." for the error and file name.
std::string gemFontTableErrorMessage(OSErr error, const std::string& fileName);

}  // namespace od
