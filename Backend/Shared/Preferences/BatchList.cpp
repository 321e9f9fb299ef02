/*
 * Holds batch functions as ordered property dictionaries, groups them in categories, and converts
 * lists of them to and from keyed archives. A getter prefers the value stored in the dictionary
 * and falls back on a process-wide attribute lookup keyed by the action code. The older kind of
 * function also carries a binary action record, whose action and active state are mirrored into
 * the dictionary. Archives are decoded through the classes registered at load time, and missing
 * properties are then filled from the record. One shared list serves the process, and a listener
 * hears when it is replaced.
 */
#include "Backend/Shared/Preferences/BatchList.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "Backend/Utils/DebugLog.h"
#include "Platform/Foundation/KeyedArchiveFiltering.h"

namespace od {
namespace {

// Runs during static initialisation, because the unarchiver finds a decoder by the class name
// stored in the archive. The names are therefore part of the file format and have to stay as they
// are, even if a C++ class is renamed.
const bool kRegistered = [] {
  KeyedUnarchiver::registerClass("ODOldFashionedBatch", &ODOldFashionedBatch::decode);
  KeyedUnarchiver::registerClass("ODBatch", &ODBatch::decode);
  KeyedUnarchiver::registerClass("ODBatchCategory", &ODBatchCategory::decode);
  return true;
}();

/// Every image-filter function has this action code.
constexpr std::int32_t kFilterAction = 86;

std::mutex& lookupMutex() {
  static std::mutex* mutex = new std::mutex;  // kept until the process ends
  return *mutex;
}
std::shared_ptr<const ODBatchAttributeLookup>& installedLookup() {
  static auto* lookup = new std::shared_ptr<const ODBatchAttributeLookup>;
  return *lookup;
}

// A value of another type counts as missing, so the getters built on this go on to their fallback
// instead of failing.
std::optional<std::string> stringEntry(const ODOrderedDictionary& d, const char* key) {
  const PropertyValue* v = d.objectForKey(key);
  if (const std::string* s = v ? v->asString() : nullptr) return *s;
  return std::nullopt;
}

// No value removes the key rather than storing an empty string. That matters because an empty
// string counts as stored and would keep the getters from asking the lookup.
void setOrRemove(ODOrderedDictionary& d, const char* key, std::optional<std::string> value) {
  if (value)
    d.setObject(PropertyValue(std::move(*value)), key);
  else
    d.removeObjectForKey(key);
}

}  // namespace

void setBatchAttributeLookup(std::shared_ptr<const ODBatchAttributeLookup> lookup) {
  std::lock_guard<std::mutex> lock(lookupMutex());
  installedLookup() = std::move(lookup);
}

// Hands out a shared pointer by value, so a caller can go on using its lookup after another thread
// installs a new one. The mutex is held only for the copy, not while the lookup is being asked.
std::shared_ptr<const ODBatchAttributeLookup> batchAttributeLookup() {
  std::lock_guard<std::mutex> lock(lookupMutex());
  return installedLookup();
}

// ---- categories

std::shared_ptr<ODBatchCategory> ODBatchCategory::componentWithName(std::optional<std::string> name) {
  auto category = std::make_shared<ODBatchCategory>();
  category->setName(std::move(name));
  return category;
}

// A null child adds nothing but still marks the category as having children, so it is archived
// with an empty array instead of none.
void ODBatchCategory::addChild(std::shared_ptr<ODBatchComponent> child) {
  hasChildren_ = true;
  if (child) children_.push_back(std::move(child));
}

void ODBatchCategory::addChildren(const std::vector<std::shared_ptr<ODBatchComponent>>& children) {
  hasChildren_ = true;
  for (const auto& child : children)
    if (child) children_.push_back(child);
}

// Sorts this level only, by byte value, so "Zoom" comes before "blur". Children without a name
// compare as empty and go first; equal names keep their order.
void ODBatchCategory::sortChildren() {
  std::stable_sort(children_.begin(), children_.end(), [](const auto& a, const auto& b) {
    return a->name().value_or(std::string()) < b->name().value_or(std::string());
  });
}

void ODBatchCategory::encodeWithCoder(KeyedArchiver& coder) const {
  if (name_) coder.encodeValueObject(PropertyValue(*name_), "name");
  // The key is written even for an empty array, which lets decode tell a category with no entries
  // from one that never had children.
  if (hasChildren_) {
    std::vector<std::shared_ptr<const ArchivableObject>> objects(children_.begin(), children_.end());
    coder.encodeObjectArray(objects, "ODChildrenKey");
  }
}

// A name that is not a string is ignored, and children that are no batch components are dropped.
// Only a child array that cannot be read makes the whole category fail.
std::shared_ptr<ArchivableObject> ODBatchCategory::decode(KeyedUnarchiver& coder) {
  auto category = std::make_shared<ODBatchCategory>();
  if (coder.containsValueForKey("name")) {
    const std::optional<PropertyValue> name = coder.decodeValueObject("name");
    if (name && name->asString()) category->setName(*name->asString());
  }
  if (coder.containsValueForKey("ODChildrenKey")) {
    const auto children = coder.decodeObjectArray("ODChildrenKey");
    if (!children) return nullptr;
    category->hasChildren_ = true;
    for (const auto& child : *children)
      if (auto component = std::dynamic_pointer_cast<ODBatchComponent>(child)) category->children_.push_back(component);
  }
  return category;
}

// ---- functions

std::shared_ptr<ODBatch> ODBatch::componentWithName(std::optional<std::string> name) {
  auto batch = std::make_shared<ODBatch>();
  batch->setName(std::move(name));
  return batch;
}

std::optional<std::string> ODBatch::name() const {
  if (auto name = stringEntry(properties_, "name")) return name;
  const std::int32_t code = action();
  // Filter functions share this one code, so the code cannot tell them apart and a name looked up
  // by it would be meaningless. Without a stored name they stay unnamed.
  if (code == kFilterAction) return std::nullopt;
  const std::shared_ptr<const ODBatchAttributeLookup> lookup = batchAttributeLookup();
  return lookup ? lookup->nameForAction(code) : std::nullopt;
}

void ODBatch::setName(std::optional<std::string> name) { setOrRemove(properties_, "name", std::move(name)); }

// Accepts whatever number type the property list holds. Out-of-range values are clamped, so
// 3000000000 becomes 2147483647, and reals lose their fraction. Missing, non-numeric and
// non-finite values give 0.
std::int32_t ODBatch::action() const {
  const PropertyValue* v = properties_.objectForKey("action");
  if (!v) return 0;
  if (const std::int64_t* i = v->asInteger()) return std::int32_t(std::clamp<std::int64_t>(*i, INT32_MIN, INT32_MAX));
  // The finite test has to come first: clamp passes NaN through, and converting NaN to an integer
  // is undefined.
  if (const double* d = v->asReal())
    return std::isfinite(*d) ? std::int32_t(std::clamp(*d, double(INT32_MIN), double(INT32_MAX))) : 0;
  if (const bool* b = v->asBool()) return *b ? 1 : 0;
  return 0;
}

void ODBatch::setAction(std::int32_t action) { properties_.setObject(PropertyValue(action), "action"); }

// Any nonzero number counts as active; a missing value or one of another type means inactive.
bool ODBatch::active() const {
  const PropertyValue* v = properties_.objectForKey("active");
  if (!v) return false;
  if (const bool* b = v->asBool()) return *b;
  if (const std::int64_t* i = v->asInteger()) return *i != 0;
  if (const double* d = v->asReal()) return *d != 0;
  return false;
}

void ODBatch::setActive(bool active) { properties_.setObject(PropertyValue(active), "active"); }

std::optional<std::string> ODBatch::controller() const {
  if (auto controller = stringEntry(properties_, "controller")) return controller;
  const std::shared_ptr<const ODBatchAttributeLookup> lookup = batchAttributeLookup();
  return lookup ? lookup->controllerForAction(action()) : std::nullopt;
}

void ODBatch::setController(std::optional<std::string> controller) {
  setOrRemove(properties_, "controller", std::move(controller));
}

std::optional<ODBatchDescription> ODBatch::batchDescription() const {
  // A stored description is its text alone.
  if (auto description = stringEntry(properties_, "batchDescription")) return ODBatchDescription(std::move(*description));
  const std::shared_ptr<const ODBatchAttributeLookup> lookup = batchAttributeLookup();
  if (!lookup) return std::nullopt;
  const std::int32_t code = action();
  // The lookup receives the filled-in copy from properties(), so it also sees a controller and
  // name that were not stored before.
  return lookup->descriptionForProperties(code, *properties());
}

void ODBatch::setBatchDescription(std::optional<ODBatchDescription> description) {
  std::optional<std::string> text;
  if (description) text = description->text();
  setOrRemove(properties_, "batchDescription", std::move(text));
}

// Writes the looked-up controller and name into the stored dictionary, although the method is
// const, and later calls find them there as stored values. The result is a separate dictionary:
// changing it leaves the batch alone until it is passed to setProperties.
std::shared_ptr<ODOrderedDictionary> ODBatch::properties() const {
  if (!properties_.objectForKey("controller"))
    if (auto controller = this->controller()) properties_.setObject(PropertyValue(*controller), "controller");
  if (!properties_.objectForKey("name"))
    if (auto name = this->name()) properties_.setObject(PropertyValue(*name), "name");
  return std::make_shared<ODOrderedDictionary>(properties_);
}

void ODBatch::setProperties(const ODOrderedDictionary& dictionary) {
  if (&dictionary == &properties_) return;
  properties_ = dictionary;
}

// Merges: keys already present get the new value, the others stay. Merging the dictionary with
// itself would change nothing and would write to it while reading, hence the early return.
void ODBatch::addPropertiesFromDictionary(const ODOrderedDictionary& dictionary) {
  if (&dictionary == &properties_) return;
  for (std::size_t i = 0; i < dictionary.count(); ++i)
    properties_.setObject(*dictionary.valueAtIndex(i), *dictionary.keyAtIndex(i));
}

void ODBatch::encodeWithCoder(KeyedArchiver& coder) const {
  // Archives the filled-in properties, so the file carries the controller and name even where a
  // reader has no lookup installed.
  coder.encodeValueObject(PropertyValue(properties()), "properties");
}

// An archive without the key is accepted and leaves the properties as they were. A key whose value
// is not a dictionary is an error, and the properties are then untouched too.
bool ODBatch::decodeProperties(KeyedUnarchiver& coder) {
  if (!coder.containsValueForKey("properties")) return true;
  // Batch files and drags come from elsewhere: their properties are taken only as plain
  // property-list values (a description kept as an attributed string gives its text),
  // never as objects of other classes.
  coder.setReadsAttributedStringsAsText(true);
  const std::optional<PropertyValue> properties = coder.decodePropertyListValue("properties");
  // The switch belongs to the coder, which goes on to decode other objects, so it is turned off
  // again before the result is examined.
  coder.setReadsAttributedStringsAsText(false);
  const ODOrderedDictionary* dictionary = properties ? properties->asDictionary() : nullptr;
  if (!dictionary) return false;
  properties_ = *dictionary;
  return true;
}

std::shared_ptr<ArchivableObject> ODBatch::decode(KeyedUnarchiver& coder) {
  (void)kRegistered;
  auto batch = std::make_shared<ODBatch>();
  if (!batch->decodeProperties(coder)) {
    logDebugMessage("Unarchive error in ODBatch");
    return nullptr;
  }
  return batch;
}

// ---- functions with an action record

void ODOldFashionedBatch::setActionData(const T_AktionenRecS* record) {
  // A null record, or failure to allocate one, returns before anything is changed, so record and
  // properties stay in step.
  if (!record)
    return;
  if (!record_) {
    record_.reset(new (std::nothrow) T_AktionenRecS);
    if (!record_)
      return;
  }
  std::memcpy(record_.get(), record, sizeof *record);
  // The base version sets only the property. The override would also write 1 or 0 into the record
  // just copied, replacing whatever nonzero value it held.
  ODBatch::setActive(record->active != 0);
  setAction(record->action);
}

// Creates a zeroed record on first use and returns null only when memory runs out. The batch keeps
// ownership of it.
T_AktionenRecS* ODOldFashionedBatch::mutableActionData() {
  if (!record_) {
    record_.reset(new (std::nothrow) T_AktionenRecS);
    if (record_)
      std::memset(record_.get(), 0, sizeof *record_);
  }
  return record_.get();
}

// Keeps both copies of the state equal. A batch without a record gets one here, so from then on it
// is archived with action data.
void ODOldFashionedBatch::setActive(bool active) {
  ODBatch::setActive(active);
  if (T_AktionenRecS* record = mutableActionData())
    record->active = active ? 1 : 0;
}

void ODOldFashionedBatch::encodeWithCoder(KeyedArchiver& coder) const {
  ODBatch::encodeWithCoder(coder);
  if (record_) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(record_.get());
    // Stores the record as its raw memory, so the layout of the struct is part of the file format:
    // changing a field makes older archives unreadable or misread.
    coder.encodeBytes(std::vector<std::uint8_t>(b, b + sizeof *record_), "actionData");
  }
}

std::shared_ptr<ArchivableObject> ODOldFashionedBatch::decode(KeyedUnarchiver& coder) {
  (void)kRegistered;
  auto batch = create();
  if (!batch->decodeProperties(coder)) {
    logDebugMessage("Unarchive error in ODOldFashionedBatch");
    return nullptr;
  }
  if (coder.containsValueForKey("actionData")) {
    const std::vector<std::uint8_t> bytes = coder.decodeBytes("actionData");
    // Only the exact size is accepted, checked before the copy below, so a short or longer block
    // fails the whole object rather than filling part of the record.
    if (bytes.size() != kActionRecordSize) {
      logDebugMessage("Unarchive error in ODOldFashionedBatch");
      return nullptr;
    }
    T_AktionenRecS* record = batch->mutableActionData();
    if (!record) return nullptr;
    std::memcpy(record, bytes.data(), sizeof *record);
    record->next = 0;  // a link into another process's memory means nothing here
  }
  return batch;
}

// Has no lock of its own, unlike the lookup, so callers have to keep its use to one thread at a
// time.
BatchList& sharedBatchList() {
  static BatchList* list = new BatchList;  // kept until the process ends
  return *list;
}

// Copies the list but not the batches: both lists point to the same objects, and a change to a
// batch shows in both.
BatchList copyBatchList() { return sharedBatchList(); }

namespace {
std::function<void()>& batchListChangeListener() {
  static auto* listener = new std::function<void()>;  // kept until the process ends
  return *listener;
}
}  // namespace

void setBatchListChangeListener(std::function<void()> listener) { batchListChangeListener() = std::move(listener); }

void replaceBatchList(const BatchList& batches) {
  BatchList copy = batches;  // the argument may be the list itself
  sharedBatchList() = std::move(copy);
  // Called after the new list is in place, so a listener that reads the shared list sees the new
  // contents. An empty listener is skipped.
  if (const std::function<void()>& listener = batchListChangeListener()) listener();
}

// Does not call the change listener; replacing the list with an empty one does.
void clearBatchList() { sharedBatchList().clear(); }

std::vector<std::uint8_t> archiveBatchList(const BatchList& batches) {
  ArchivedArray array;
  array.objects.assign(batches.begin(), batches.end());
  return KeyedArchiver::archivedDataWithRootObject(array);
}

// Unreadable data and an archived empty array both give an empty list here. Use
// unarchiveBatchArray to tell them apart.
BatchList unarchiveBatchList(const std::vector<std::uint8_t>& data) {
  return unarchiveBatchArray(data).value_or(BatchList());
}

std::optional<BatchList> unarchiveBatchArray(const std::vector<std::uint8_t>& data) {
  (void)kRegistered;
  // The array, the batch objects and what their property lists hold; a file naming
  // any other class (a layer, a pattern, a text object ...) is refused before any
  // decoder runs, since their decoders were never meant for files from elsewhere.
  // A description may be an attributed string: only its text is read, so the classes of
  // its attributes may be named but are never decoded.
  static const std::vector<std::string> allowed = {
      "NSArray",  "NSMutableArray",  "ODOldFashionedBatch", "NSDictionary", "NSMutableDictionary",
      "NSString", "NSMutableString", "NSData",              "NSMutableData", "NSURL",
      "NSAttributedString", "NSMutableAttributedString", "NSFont", "NSColor", "NSParagraphStyle",
      "NSMutableParagraphStyle"};
  auto array = std::dynamic_pointer_cast<ArchivedArray>(unarchiveObjectOfClasses(data, allowed));
  if (!array)
    return std::nullopt;
  BatchList batches;
  for (const auto& object : array->objects) {
    // The archive array holds its objects as const; the cast lets the batch be completed below and
    // placed in the list.
    auto batch = std::const_pointer_cast<ODOldFashionedBatch>(std::dynamic_pointer_cast<const ODOldFashionedBatch>(object));
    if (!batch) continue;  // an entry that yielded no object, or no batch function
    // The engine reads the action and the active state from the properties: a stored
    // function whose dictionary lacks them takes them from its record.
    if (const T_AktionenRecS* record = batch->actionData()) {
      // Looks at the stored dictionary because action() gives 0 both for a missing key and for a
      // stored 0. Each key is checked on its own, so a stored value wins over the record.
      if (!batch->storedProperties().objectForKey("action")) batch->setAction(record->action);
      if (!batch->storedProperties().objectForKey("active")) batch->ODBatch::setActive(record->active != 0);
    }
    batches.push_back(std::move(batch));
  }
  return batches;
}

}  // namespace od
