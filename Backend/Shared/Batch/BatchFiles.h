// Batch files: the keyed archive of batch objects the application writes (file type
// 'AKTI', creator 'ODLT'), and the legacy form whose resource fork holds one raw
// action record per 'AKTI' resource, numbered from 128.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "Backend/Shared/Preferences/BatchList.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;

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

}  // namespace od
