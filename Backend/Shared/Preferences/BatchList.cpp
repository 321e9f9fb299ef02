#include "Backend/Shared/Preferences/BatchList.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Platform/Foundation/KeyedArchiveFiltering.h"

namespace od {
namespace {

const bool kRegistered = [] {
  KeyedUnarchiver::registerClass("ODOldFashionedBatch", &ODOldFashionedBatch::decode);
  return true;
}();

}  // namespace

void ODOldFashionedBatch::setActionData(const T_AktionenRecS* record) {
  if (!record)
    return;
  if (!record_) {
    record_.reset(new (std::nothrow) T_AktionenRecS);
    if (!record_)
      return;
  }
  std::memcpy(record_.get(), record, sizeof *record);
  active_ = record->active != 0;
  action_ = record->action;
}

T_AktionenRecS* ODOldFashionedBatch::mutableActionData() {
  if (!record_) {
    record_.reset(new (std::nothrow) T_AktionenRecS);
    if (record_)
      std::memset(record_.get(), 0, sizeof *record_);
  }
  return record_.get();
}

void ODOldFashionedBatch::setAction(SInt16 action) {
  action_ = action;
  properties_.setObject(PropertyValue(action), "action");
}

void ODOldFashionedBatch::setActive(bool active) {
  active_ = active;
  properties_.setObject(PropertyValue(active), "active");
  if (T_AktionenRecS* record = mutableActionData())
    record->active = active ? 1 : 0;
}

void ODOldFashionedBatch::addPropertiesFromDictionary(const ODOrderedDictionary& dictionary) {
  for (std::size_t i = 0; i < dictionary.count(); ++i)
    properties_.setObject(*dictionary.valueAtIndex(i), *dictionary.keyAtIndex(i));
}

std::shared_ptr<ODOrderedDictionary> ODOldFashionedBatch::properties() const {
  return std::make_shared<ODOrderedDictionary>(properties_);
}

void ODOldFashionedBatch::setPropertiesFromDictionary(const ODOrderedDictionary& dictionary) {
  properties_ = dictionary;
}

void ODOldFashionedBatch::encodeWithCoder(KeyedArchiver& coder) const {
  std::vector<std::uint8_t> bytes;
  if (record_) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(record_.get());
    bytes.assign(b, b + sizeof *record_);
  }
  coder.encodeBytes(bytes, "actionData");
  coder.encodeValueObject(PropertyValue(std::make_shared<ODOrderedDictionary>(properties_)), "properties");
}

std::shared_ptr<ArchivableObject> ODOldFashionedBatch::decode(KeyedUnarchiver& coder) {
  (void)kRegistered;
  const std::vector<std::uint8_t> bytes = coder.decodeBytes("actionData");
  if (bytes.size() != kActionRecordSize) {
    std::fprintf(stderr, "[OD] Unarchive error in ODOldFashionedBatch\n");
    return nullptr;
  }
  T_AktionenRecS record;
  std::memcpy(&record, bytes.data(), sizeof record);
  record.next = 0;  // a link into another process's memory means nothing here
  auto batch = create();
  batch->setActionData(&record);
  // Batch files are passed around: their properties are taken only as plain
  // property-list values, never as objects of other classes.
  if (coder.containsValueForKey("properties")) {
    const std::optional<PropertyValue> properties = coder.decodePropertyListValue("properties");
    const ODOrderedDictionary* dictionary = properties ? properties->asDictionary() : nullptr;
    if (!dictionary) {
      std::fprintf(stderr, "[OD] Unarchive error in ODOldFashionedBatch\n");
      return nullptr;
    }
    batch->setPropertiesFromDictionary(*dictionary);
  }
  return batch->actionData() ? batch : nullptr;
}

BatchList& sharedBatchList() {
  static BatchList* list = new BatchList;  // kept until the process ends
  return *list;
}

BatchList copyBatchList() { return sharedBatchList(); }

void replaceBatchList(const BatchList& batches) {
  BatchList copy = batches;  // the argument may be the list itself
  sharedBatchList() = std::move(copy);
}

void clearBatchList() { sharedBatchList().clear(); }

std::vector<std::uint8_t> archiveBatchList(const BatchList& batches) {
  ArchivedArray array;
  array.objects.assign(batches.begin(), batches.end());
  return KeyedArchiver::archivedDataWithRootObject(array);
}

BatchList unarchiveBatchList(const std::vector<std::uint8_t>& data) {
  return unarchiveBatchArray(data).value_or(BatchList());
}

std::optional<BatchList> unarchiveBatchArray(const std::vector<std::uint8_t>& data) {
  (void)kRegistered;
  // The array, the batch objects and what their property lists hold; a file naming
  // any other class (a layer, a pattern, a text object ...) is refused before any
  // decoder runs, since their decoders were never meant for files from elsewhere.
  static const std::vector<std::string> allowed = {
      "NSArray",  "NSMutableArray",  "ODOldFashionedBatch", "NSDictionary", "NSMutableDictionary",
      "NSString", "NSMutableString", "NSData",              "NSMutableData", "NSURL"};
  auto array = std::dynamic_pointer_cast<ArchivedArray>(unarchiveObjectOfClasses(data, allowed));
  if (!array)
    return std::nullopt;
  BatchList batches;
  for (const auto& object : array->objects)
    if (auto batch = std::dynamic_pointer_cast<const ODOldFashionedBatch>(object))
      batches.push_back(std::const_pointer_cast<ODOldFashionedBatch>(batch));
  return batches;
}

}  // namespace od
