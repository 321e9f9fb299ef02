// What the batch kinds with settings of their own (multiple scaling, crop and collage)
// share: the values of their settings dictionaries and the silent open of a source.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/Foundation/PropertyValue.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

/// The integer under key of a settings dictionary; a real is cut toward zero. The
/// fallback when the key is missing, holds another kind or a real no integer can hold.
std::int64_t batchSettingInteger(const PropertyValue& dictionary, const char* key, std::int64_t fallback = 0);
/// The text under key, at most maxBytes long; empty when missing or of another kind.
std::string batchSettingText(const PropertyValue& dictionary, const char* key,
                             std::size_t maxBytes = std::string::npos);

/// The file's name without its extension (the text after the last point that is not
/// the first character).
std::string batchBaseName(const std::string& name);

/// Opens the source as a new document without messages (format recognised from the
/// file); null when it does not open, or opens only in part (cut or damaged: its reader
/// marked the load, and skippedFileSentence says so), since what is made from it would
/// pass for the whole picture.
std::shared_ptr<ODDocumentData> openBatchSourceSilently(ODBContextManager* context, const FSRef& file);

}  // namespace od
