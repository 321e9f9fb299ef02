// Batch files: the keyed archive of batch objects the application writes (file type
// 'AKTI', creator 'ODLT'), and the legacy form whose resource fork holds one raw
// action record per 'AKTI' resource, numbered from 128.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Shared/Preferences/BatchList.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODOrderedDictionary;

inline constexpr OSType kBatchFileType = FOUR_CHAR_CODE("AKTI");

/// The batch objects of the file at path, as stored (no properties sync): those of a
/// keyed archive whose root is an array, else the legacy records. Nothing when the
/// legacy fork cannot be read (the file error is reported through the context).
/// Legacy records of a newer version are skipped, with message 43 once.
std::optional<BatchList> loadBatchActions(ODBContextManager* context, const std::string& path);

/// loadBatchActions over bytes already read: the keyed archive, else the bytes as a
/// resource fork. The fuzz target's entry.
std::optional<BatchList> loadBatchActionsFromBytes(ODBContextManager* context, const std::uint8_t* bytes,
                                                   std::size_t length, const std::string& displayName);

/// loadBatchActions with each object's properties completed from its record; nothing
/// for an empty path (the file system is not asked).
std::optional<BatchList> loadBatchFile(ODBContextManager* context, const std::string& path);

/// loadBatchFile with each object made again from its completed settings, as a
/// conversion runs them: what a batch run on an open document takes.
std::optional<BatchList> loadRunnableBatchFile(ODBContextManager* context, const std::string& path);

/// Whether the file is a saved batch: of type 'AKTI', or, whatever its attributes, a
/// keyed archive of batch functions.
bool isSavedBatchFile(const std::string& path);
/// Whether the file's data is a keyed archive of batch functions, whatever its type.
bool holdsBatchFunctions(const std::string& path);

/// The dictionaries as batch objects, in order; a dictionary that gives none is left out.
BatchList makeBatchObjectsFromDictionaries(const std::vector<ODOrderedDictionary>& dictionaries);
/// Writes the functions as a batch file (keyed archive, type 'AKTI', creator 'ODLT'),
/// replacing the file only once the new one is complete. Nothing is written for a list
/// that gives no functions. False when nothing was written, with the system's error
/// number in *error where one was met (0 for a list with no functions).
bool saveBatchFile(const std::vector<ODOrderedDictionary>& dictionaries, const std::string& path,
                   int* error = nullptr);

/// The current batch list's objects, each with its properties completed from its record.
BatchList currentBatchList();
/// Replaces the current batch list by the dictionaries' objects.
void setCurrentBatchList(const std::vector<ODOrderedDictionary>& dictionaries);

}  // namespace od
