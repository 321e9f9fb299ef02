// A batch function in both of its forms: the property dictionary of the editor and
// every list the interface handles ("action", its parameters, "active", "name",
// "controller"), and the fixed 2,312-byte little-endian record the engine runs and
// batch files store byte for byte (T_AktionenRecS). The two conversions between them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Backend/Shared/Preferences/BatchList.h"
#include "Platform/Foundation/OrderedDictionary.h"

namespace od {

/// Places in the record (absolute byte offsets).
inline constexpr std::size_t kActionParameterArea = 248;
inline constexpr std::size_t kActionParameterAreaEnd = 2296;
inline constexpr std::size_t kActionBookmarkLength = 120;
inline constexpr std::size_t kActionMetadataCount = 504;
inline constexpr std::size_t kActionMaxMetadataItems = 64;
inline constexpr std::size_t kActionFontName = 1848;

/// The record's parameter area (texts, colour tables, bookmarks, colours, small flags).
inline const UInt8* parameterArea(const T_AktionenRecS* record) {
  return reinterpret_cast<const UInt8*>(record) + kActionParameterArea;
}

/// A new batch object whose record and properties hold the action of the dictionary.
std::shared_ptr<ODOldFashionedBatch> batchFromActionProperties(const ODOrderedDictionary& properties);
/// Fills the keys the batch's properties lack from its record and stores the merged
/// dictionary as its properties. A record of action 65 (the older number of 57)
/// becomes 57; the "action" it reports stays 65.
void syncActionProperties(ODOldFashionedBatch& batch);
/// batchFromActionProperties, appended to the list when it gives a batch.
void appendBatchFromProperties(const ODOrderedDictionary& properties, BatchList& list);

/// A Pascal string's bytes as UTF-8, else as Mac OS Roman.
std::string stringFromPascalString(ConstStr255Param text);
/// The default for an absent key or a value of another kind; a number's or boolean's
/// 32-bit integer value; a string's leading decimal integer (0 when there is none).
SInt32 integerPropertyWithDefault(const ODOrderedDictionary& properties, const std::string& key, SInt32 fallback);

/// The per-action keys of the record for an action code (without "action" and
/// "active"), in the order the conversions handle them.
std::vector<std::string> actionRecordKeys(SInt16 action);

/// The key's value as the record of the action holds it, in the form the properties
/// sync gives it (numbers, 6-byte colours, texts, a bookmark's path); null for a key
/// the action's record does not have or a bookmark that does not resolve.
PropertyValue actionRecordValue(const T_AktionenRecS* record, SInt16 action, const std::string& key);

}  // namespace od
