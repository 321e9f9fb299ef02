// The batch list of the convert-and-modify function: one process-wide list of batch
// objects, stored with the preferences. Each batch object (a batch function kept as
// its raw action record) is archived under the class name "ODOldFashionedBatch".
// The list has no lock: it is read and replaced on the main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/OrderedDictionary.h"

namespace od {

/// One action of a batch as the engine keeps it: 2,312 bytes, little-endian, stored
/// byte for byte. Only the fields named here are read outside the batch engine.
struct T_AktionenRecS {
  SInt16 version;          ///< 1 for records made from dictionaries; stored records are 0 or 1
  SInt16 action;           ///< the batch action code
  UInt8 settings[2296];    ///< the action's settings
  SInt32 active;           ///< whether the function runs
  std::uint64_t next;      ///< link to the next record in memory; 0 in stored records
};
static_assert(sizeof(T_AktionenRecS) == 2312);
inline constexpr std::size_t kActionRecordSize = sizeof(T_AktionenRecS);

/// A batch function kept as its raw action record.
class ODOldFashionedBatch : public ArchivableObject {
 public:
  /// A batch object with no action record yet.
  static std::shared_ptr<ODOldFashionedBatch> create() { return std::make_shared<ODOldFashionedBatch>(); }

  /// Copies the record, then takes the active state from its active flag and the
  /// action from its action code.
  void setActionData(const T_AktionenRecS* record);
  /// The record; null before setActionData.
  const T_AktionenRecS* actionData() const { return record_.get(); }
  bool active() const { return active_; }
  SInt16 action() const { return action_; }

  // The batch function's property dictionary beside the record.
  /// The record, made zero-filled on first use; null when memory is short.
  T_AktionenRecS* mutableActionData();
  /// Stores "action" in the properties.
  void setAction(SInt16 action);
  /// Stores "active" in the properties and the same value in the record's flag.
  void setActive(bool active);
  /// Adds every entry of the dictionary, replacing equal keys.
  void addPropertiesFromDictionary(const ODOrderedDictionary& dictionary);
  /// A copy of the properties.
  std::shared_ptr<ODOrderedDictionary> properties() const;
  /// Replaces the properties by a copy of the dictionary.
  void setPropertiesFromDictionary(const ODOrderedDictionary& dictionary);

  std::vector<std::string> archiveClassNames() const override {
    return {"ODOldFashionedBatch", "ODBatch", "ODBatchComponent", "NSObject"};
  }
  /// The record's bytes under "actionData".
  void encodeWithCoder(KeyedArchiver& coder) const override;
  /// Refuses a record of any other length than 2,312 bytes (logging the refusal).
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);

 private:
  std::unique_ptr<T_AktionenRecS> record_;
  ODOrderedDictionary properties_;
  bool active_ = false;
  SInt16 action_ = 0;
};

using BatchList = std::vector<std::shared_ptr<ODOldFashionedBatch>>;

/// The list itself, made empty on first use.
BatchList& sharedBatchList();
/// A copy of the list.
BatchList copyBatchList();
/// Empties the list, then appends the given batches (none for an empty list).
void replaceBatchList(const BatchList& batches);
void clearBatchList();

/// The keyed archive of the batches (an array of batch objects).
std::vector<std::uint8_t> archiveBatchList(const BatchList& batches);
/// The batches of such an archive; empty when the data is no archive of batches.
BatchList unarchiveBatchList(const std::vector<std::uint8_t>& data);
/// The same; nothing when the data is no keyed archive whose root is an array, or when
/// it names a class other than the batch objects' and their plain property values
/// (batch files are passed around: no other decoder runs on them).
std::optional<BatchList> unarchiveBatchArray(const std::vector<std::uint8_t>& data);

}  // namespace od
