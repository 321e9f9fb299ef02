// Multiple scaling: up to twenty scaled web copies of one source file, each item with
// its own method, size, sharpening and name suffix. The items live in the user
// defaults: an active flag and a dictionary ("method", "width", "height", "sharpen",
// "addToName", "replace", "with") per index, with the scale type, the insert kind and
// character and the sRGB switch beside them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Foundation/PropertyValue.h"

namespace od {

class ODBContextManager;
class ODUserDefaultsStore;
struct T_SavePrefsRecS;

inline constexpr int kMultiscaleItemCount = 20;

/// The item settings (user defaults of the context).
void setConvertAndModifyMultiscaleDictionary(ODBContextManager* context, const PropertyValue& dictionary, int index);
PropertyValue convertAndModifyMultiscaleDictionaryWithIndex(ODBContextManager* context, int index);
void setConvertAndModifyMultiscaleItemActive(ODBContextManager* context, bool active, int index);
bool convertAndModifyMultiscaleIsActiveItemWithIndex(ODBContextManager* context, int index);
std::int64_t convertAndModifyMultiscaleScaleType(ODBContextManager* context);
std::int64_t convertAndModifyMultiscaleInsertKind(ODBContextManager* context);
UInt8 convertAndModifyMultiscaleInsertChar(ODBContextManager* context);
bool convertAndModifyMultiscaleNeedsConvertToSRGB(ODBContextManager* context);
void setConvertAndModifyMultiscaleScaleType(ODBContextManager* context, std::int64_t type);
void setConvertAndModifyMultiscaleInsertKind(ODBContextManager* context, std::int64_t kind);
void setConvertAndModifyMultiscaleInsertChar(ODBContextManager* context, UInt8 character);
void setConvertAndModifyMultiscaleNeedsConvertToSRGB(ODBContextManager* context, bool convert);

/// The item list of a batch file: entries 0 to 19 of the array become items 0 to 19
/// and are marked active, the rest inactive. Entries that are not dictionaries are
/// stored as empty items. False (items unchanged) for a file that is no array; *problem
/// (when given) then says why in words ("nests too deeply", "is no list of items").
bool loadMultiscaleItemsFromPropertyList(ODBContextManager* context, const std::uint8_t* bytes, std::size_t length,
                                         std::string* problem = nullptr);

/// The name of item's file: the base with the suffix inserted after the last insert
/// character (insertKind not 0) or appended, the extension, then every "replace"
/// replaced by "with". addToName's part before a "/" names a subfolder (folderOut).
/// False when the name or folder would leave the destination folder.
bool multiscaleFileName(const std::string& base, const std::string& addToName, std::int64_t insertKind,
                        UInt8 insertChar, const std::string& extension, const std::string& replace,
                        const std::string& with, std::string* folderOut, std::string* nameOut);

/// What a run checks its names against besides the source and one another.
struct MultiscaleRunChecks {
  /// Further inputs of the run (the list file), never written over under any name.
  std::vector<std::string> otherInputs;
  /// An entry's file that exists already is refused rather than replaced (the command
  /// line, which asks no question).
  bool refuseExisting = false;
};

/// The per-file routine of the run kind: opens the source silently and writes each
/// active item into the destination folder. Every item's name is checked before any is
/// written: none may be the source (or another input) under any name, two entries may
/// not make one name, and what stands at a name must be nothing or a regular file; a
/// name that fails writes nothing of the run. False when the source does not open, a
/// name fails or an active item's file could not be written or scaled (the other items
/// are still written); *problem (when given) then says why, where it is known.
bool runMultiscale(ODBContextManager* context, T_SavePrefsRecS* savePrefs, ODUserDefaultsStore* formatOptions,
                   const FSRef* sourceFile, const FSRef* destinationFolder, const MultiscaleRunChecks& checks = {},
                   std::string* problem = nullptr);
/// The command line's entry: runMultiscale for one source.
bool exportMultiscaleImages(ODBContextManager* context, T_SavePrefsRecS* savePrefs,
                            ODUserDefaultsStore* formatOptions, const FSRef* sourceFile,
                            const FSRef* destinationFolder, const MultiscaleRunChecks& checks = {},
                            std::string* problem = nullptr);

}  // namespace od
