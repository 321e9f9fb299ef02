#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/KeyedArchiveFiltering.h"

#include <algorithm>
#include <cstdlib>

#include <cctype>
#include <charconv>
#include <cmath>
#include <mutex>
#include <string_view>

#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PlistNodes.h"

namespace od {
namespace {

constexpr int kMaximumObjectDepth = 256;

struct Registry {
  std::mutex mutex;
  std::map<std::string, KeyedUnarchiver::Decoder> decoders;
};

Registry& registry() {
  static Registry* r = [] {
    auto* reg = new Registry;
    reg->decoders["NSColor"] = &ArchivedColor::decode;
    reg->decoders["NSIndexSet"] = &ArchivedIndexSet::decode;
    reg->decoders["NSURL"] = &ArchivedURL::decode;
    reg->decoders["NSValue"] = &ArchivedGeometryValue::decode;
    reg->decoders["NSArray"] = &ArchivedArray::decode;
    return reg;
  }();
  return *r;
}

plist_t asDict(plist_t node) {
  return node && plist_get_node_type(node) == PLIST_DICT ? node : nullptr;
}

std::optional<std::uint64_t> uidOf(plist_t node) {
  if (!node || plist_get_node_type(node) != PLIST_UID) return std::nullopt;
  std::uint64_t uid = 0;
  plist_get_uid_val(node, &uid);
  return uid;
}

/// The items of an array in order, reached one after another: an array read from a file
/// carries no index, and asking libplist for item i walks the array from its start.
std::vector<plist_t> itemsOf(plist_t array) {
  std::vector<plist_t> items;
  if (!array || plist_get_node_type(array) != PLIST_ARRAY) return items;
  items.reserve(plist_array_get_size(array));
  plist_array_iter iter = nullptr;
  plist_array_new_iter(array, &iter);
  for (plist_t item = nullptr;;) {
    plist_array_next_item(array, iter, &item);
    if (!item) break;
    items.push_back(item);
  }
  std::free(iter);
  return items;
}

std::optional<std::string> stringOf(plist_t node) {
  if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  std::uint64_t length = 0;
  const char* s = plist_get_string_ptr(node, &length);
  return std::string(s ? s : "", s ? length : 0);
}

// Up to four finite numbers of a text, separated by any of the separator characters;
// -1 for a fifth number or a bad one.
int parseNumberList(std::string_view text, std::string_view separators, double out[4]) {
  int n = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (separators.find(text[i]) != std::string_view::npos) {
      ++i;
      continue;
    }
    if (n == 4) return -1;
    double v = 0;
    auto r = std::from_chars(text.data() + i, text.data() + text.size(), v);
    if (r.ec != std::errc() || !std::isfinite(v)) return -1;
    out[n++] = v;
    i = static_cast<std::size_t>(r.ptr - text.data());
  }
  return n;
}

}  // namespace

// ---- archiving ----

KeyedArchiver::KeyedArchiver() : objects_(plist_new_array()) {
  plist_array_append_item(objects_, plist_new_string("$null"));
}

KeyedArchiver::~KeyedArchiver() {
  if (objects_) plist_free(objects_);
}

std::vector<std::uint8_t> KeyedArchiver::archivedDataWithRootObject(const ArchivableObject& root) {
  KeyedArchiver archiver;
  return archiver.finishWithRoot(archiver.add(root));
}

std::vector<std::uint8_t> KeyedArchiver::archivedDataWithRootValue(const PropertyValue& root) {
  KeyedArchiver archiver;
  return archiver.finishWithRoot(archiver.addValue(root, 0));
}

std::vector<std::uint8_t> KeyedArchiver::finishWithRoot(std::uint64_t rootUID) {
  plistnodes::Node archive(plist_new_dict());
  plist_dict_set_item(archive.get(), "$version", plist_new_uint(100000));
  plist_dict_set_item(archive.get(), "$archiver", plist_new_string("NSKeyedArchiver"));
  plist_t top = plist_new_dict();
  plist_dict_set_item(top, "root", plist_new_uid(rootUID));
  plist_dict_set_item(archive.get(), "$top", top);
  plist_dict_set_item(archive.get(), "$objects", objects_);
  objects_ = nullptr;  // now owned by the archive
  return plistnodes::serialise(archive.get(), true);
}

std::uint64_t KeyedArchiver::addValue(const PropertyValue& value, int depth) {
  if (value.isNull() || depth > kMaximumObjectDepth) return 0;
  const PropertyValue::Array* items = value.asArray();
  const ODOrderedDictionary* dict = value.asDictionary();
  if (!items && !dict) {
    plistnodes::Node node = plistnodes::nodeFromValue(value);
    if (!node) return 0;
    const std::uint64_t uid = plist_array_get_size(objects_);
    plist_array_append_item(objects_, node.release());
    return uid;
  }
  const std::uint64_t uid = plist_array_get_size(objects_);
  plist_t object = plist_new_dict();
  plist_array_append_item(objects_, object);
  plist_t keys = dict ? plist_new_array() : nullptr;
  plist_t values = plist_new_array();
  if (items) {
    for (const PropertyValue& item : *items) plist_array_append_item(values, plist_new_uid(addValue(item, depth + 1)));
  } else {
    for (std::size_t i = 0; i < dict->count(); ++i) {
      plist_array_append_item(keys, plist_new_uid(addValue(PropertyValue(dict->allKeys()[i]), depth + 1)));
      plist_array_append_item(values, plist_new_uid(addValue(dict->allValues()[i], depth + 1)));
    }
    plist_dict_set_item(object, "NS.keys", keys);
  }
  plist_dict_set_item(object, "NS.objects", values);
  plist_dict_set_item(object, "$class",
                      plist_new_uid(classUID(items ? std::vector<std::string>{"NSMutableArray", "NSArray", "NSObject"}
                                                   : std::vector<std::string>{"NSMutableDictionary", "NSDictionary",
                                                                              "NSObject"})));
  return uid;
}

std::uint64_t KeyedArchiver::add(const ArchivableObject& object) {
  if (auto it = objectUIDs_.find(&object); it != objectUIDs_.end()) return it->second;
  const std::uint64_t uid = plist_array_get_size(objects_);
  plist_t dict = plist_new_dict();
  plist_array_append_item(objects_, dict);
  objectUIDs_[&object] = uid;
  void* saved = current_;
  current_ = dict;
  object.encodeWithCoder(*this);
  current_ = saved;
  plist_dict_set_item(dict, "$class", plist_new_uid(classUID(object.archiveClassNames())));
  return uid;
}

std::uint64_t KeyedArchiver::add(const std::shared_ptr<const ArchivableObject>& object) {
  if (!object) return 0;
  if (!objectUIDs_.contains(object.get())) retained_.push_back(object);
  return add(*object);
}

std::uint64_t KeyedArchiver::classUID(const std::vector<std::string>& names) {
  const std::string name = names.empty() ? std::string("NSObject") : names.front();
  if (auto it = classUIDs_.find(name); it != classUIDs_.end()) return it->second;
  plist_t desc = plist_new_dict();
  plist_t classes = plist_new_array();
  for (const auto& n : names) plist_array_append_item(classes, plist_new_string(n.c_str()));
  plist_dict_set_item(desc, "$classes", classes);
  plist_dict_set_item(desc, "$classname", plist_new_string(name.c_str()));
  const std::uint64_t uid = plist_array_get_size(objects_);
  plist_array_append_item(objects_, desc);
  classUIDs_[name] = uid;
  return uid;
}

void KeyedArchiver::encodeBool(bool value, const std::string& key) {
  if (current_) plist_dict_set_item(current_, key.c_str(), plist_new_bool(value ? 1 : 0));
}

void KeyedArchiver::encodeInteger(std::int64_t value, const std::string& key) {
  if (current_) plist_dict_set_item(current_, key.c_str(), plist_new_uint(static_cast<std::uint64_t>(value)));
}

void KeyedArchiver::encodeDouble(double value, const std::string& key) {
  if (current_) plist_dict_set_item(current_, key.c_str(), plist_new_real(value));
}

void KeyedArchiver::encodeBytes(const std::vector<std::uint8_t>& bytes, const std::string& key) {
  if (current_)
    plist_dict_set_item(current_, key.c_str(),
                        plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void KeyedArchiver::encodeObject(const std::shared_ptr<const ArchivableObject>& object, const std::string& key) {
  if (!current_) return;
  void* owner = current_;
  const std::uint64_t uid = add(object);
  plist_dict_set_item(owner, key.c_str(), plist_new_uid(uid));
}

void KeyedArchiver::encodeValueObject(const PropertyValue& value, const std::string& key) {
  if (!current_) return;
  void* owner = current_;
  const std::uint64_t uid = addValue(value, 0);
  plist_dict_set_item(owner, key.c_str(), plist_new_uid(uid));
}

void KeyedArchiver::encodeObjectList(const std::vector<std::shared_ptr<const ArchivableObject>>& objects,
                                     const std::string& key) {
  if (!current_) return;
  void* owner = current_;
  std::vector<std::uint64_t> uids;
  uids.reserve(objects.size());
  for (const auto& object : objects) uids.push_back(add(object));
  plist_t array = plist_new_array();
  for (std::uint64_t uid : uids) plist_array_append_item(array, plist_new_uid(uid));
  plist_dict_set_item(owner, key.c_str(), array);
}

std::uint64_t KeyedArchiver::addArray(const std::vector<std::uint64_t>& uids) {
  plist_t dict = plist_new_dict();
  plist_t elements = plist_new_array();
  for (std::uint64_t uid : uids) plist_array_append_item(elements, plist_new_uid(uid));
  plist_dict_set_item(dict, "NS.objects", elements);
  const std::uint64_t uid = plist_array_get_size(objects_);
  plist_array_append_item(objects_, dict);
  plist_dict_set_item(dict, "$class", plist_new_uid(classUID({"NSArray", "NSObject"})));
  return uid;
}

void KeyedArchiver::encodeObjectArray(const std::vector<std::shared_ptr<const ArchivableObject>>& objects,
                                      const std::string& key) {
  if (!current_) return;
  void* owner = current_;
  std::vector<std::uint64_t> uids;
  uids.reserve(objects.size());
  for (const auto& object : objects) uids.push_back(add(object));
  plist_dict_set_item(owner, key.c_str(), plist_new_uid(addArray(uids)));
}

void KeyedArchiver::encodeValueArray(const std::vector<PropertyValue>& values, const std::string& key) {
  if (!current_) return;
  std::vector<std::uint64_t> uids;
  uids.reserve(values.size());
  for (const auto& value : values) {
    plistnodes::Node node = plistnodes::nodeFromValue(value);
    std::uint64_t uid = 0;
    if (node) {
      uid = plist_array_get_size(objects_);
      plist_array_append_item(objects_, node.release());
    }
    uids.push_back(uid);
  }
  plist_dict_set_item(current_, key.c_str(), plist_new_uid(addArray(uids)));
}

std::vector<std::uint8_t> KeyedArchiver::archivedDataWithTopLevelKeys(
    const std::function<void(KeyedArchiver&)>& encode) {
  KeyedArchiver archiver;
  plistnodes::Node archive(plist_new_dict());
  plist_t top = plist_new_dict();
  plist_dict_set_item(archive.get(), "$version", plist_new_uint(100000));
  plist_dict_set_item(archive.get(), "$archiver", plist_new_string("NSKeyedArchiver"));
  plist_dict_set_item(archive.get(), "$top", top);
  archiver.current_ = top;
  if (encode) encode(archiver);
  archiver.current_ = nullptr;
  plist_dict_set_item(archive.get(), "$objects", archiver.objects_);
  archiver.objects_ = nullptr;  // now owned by the archive
  return plistnodes::serialise(archive.get(), true);
}

// ---- unarchiving ----

void KeyedUnarchiver::registerClass(const std::string& className, Decoder decoder) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.decoders[className] = std::move(decoder);
}

KeyedUnarchiver::~KeyedUnarchiver() {
  if (root_) plist_free(root_);
}

std::shared_ptr<ArchivableObject> KeyedUnarchiver::unarchiveObjectWithData(const std::vector<std::uint8_t>& data) {
  plistnodes::Node root = plistnodes::parse(data.data(), data.size());
  plist_t archive = asDict(root.get());
  if (!archive) return nullptr;
  if (stringOf(plist_dict_get_item(archive, "$archiver")) != "NSKeyedArchiver") return nullptr;
  plist_t objects = plist_dict_get_item(archive, "$objects");
  plist_t top = asDict(plist_dict_get_item(archive, "$top"));
  if (!objects || plist_get_node_type(objects) != PLIST_ARRAY || !top) return nullptr;
  const auto rootUID = uidOf(plist_dict_get_item(top, "root"));
  if (!rootUID) return nullptr;
  KeyedUnarchiver coder;
  coder.root_ = root.release();
  coder.objects_ = objects;
  coder.objectNodes_ = itemsOf(objects);
  return coder.objectAt(*rootUID);
}

std::shared_ptr<ArchivableObject> unarchiveObjectOfClasses(const std::vector<std::uint8_t>& data,
                                                           const std::vector<std::string>& allowed) {
  {
    plistnodes::Node root = plistnodes::parse(data.data(), data.size());
    plist_t archive = asDict(root.get());
    plist_t objects = archive ? plist_dict_get_item(archive, "$objects") : nullptr;
    if (!objects || plist_get_node_type(objects) != PLIST_ARRAY) return nullptr;
    for (plist_t item : itemsOf(objects)) {
      plist_t object = asDict(item);
      plist_t name = object ? plist_dict_get_item(object, "$classname") : nullptr;
      if (!name) continue;
      const auto text = stringOf(name);
      if (!text || std::find(allowed.begin(), allowed.end(), *text) == allowed.end()) return nullptr;
    }
  }
  return KeyedUnarchiver::unarchiveObjectWithData(data);
}

bool KeyedUnarchiver::decodeTopLevelKeys(const std::vector<std::uint8_t>& data,
                                         const std::function<void(KeyedUnarchiver&)>& decode) {
  plistnodes::Node root = plistnodes::parse(data.data(), data.size());
  plist_t archive = asDict(root.get());
  if (!archive) return false;
  if (stringOf(plist_dict_get_item(archive, "$archiver")) != "NSKeyedArchiver") return false;
  plist_t objects = plist_dict_get_item(archive, "$objects");
  plist_t top = asDict(plist_dict_get_item(archive, "$top"));
  if (!objects || plist_get_node_type(objects) != PLIST_ARRAY || !top) return false;
  KeyedUnarchiver coder;
  coder.root_ = root.release();
  coder.objects_ = objects;
  coder.objectNodes_ = itemsOf(objects);
  coder.current_ = top;
  if (decode) decode(coder);
  return true;
}

std::optional<PropertyValue> KeyedUnarchiver::unarchiveValueWithData(const std::vector<std::uint8_t>& data) {
  plistnodes::Node root = plistnodes::parse(data.data(), data.size());
  plist_t archive = asDict(root.get());
  if (!archive) return std::nullopt;
  if (stringOf(plist_dict_get_item(archive, "$archiver")) != "NSKeyedArchiver") return std::nullopt;
  plist_t objects = plist_dict_get_item(archive, "$objects");
  plist_t top = asDict(plist_dict_get_item(archive, "$top"));
  if (!objects || plist_get_node_type(objects) != PLIST_ARRAY || !top) return std::nullopt;
  const auto rootUID = uidOf(plist_dict_get_item(top, "root"));
  if (!rootUID) return std::nullopt;
  KeyedUnarchiver coder;
  coder.root_ = root.release();
  coder.objects_ = objects;
  coder.objectNodes_ = itemsOf(objects);
  std::size_t budget = 1000000;  // shared references could otherwise expand without end
  return coder.valueAt(*rootUID, 0, &budget);
}

std::optional<PropertyValue> KeyedUnarchiver::valueAt(std::uint64_t uid, int depth, std::size_t* budget) {
  if (uid == 0) return PropertyValue();
  if (uid >= objectNodes_.size() || depth > kMaximumObjectDepth || *budget == 0) return std::nullopt;
  --*budget;
  plist_t node = objectNodes_[std::size_t(uid)];
  plist_t dict = asDict(node);
  if (!dict) return plistnodes::valueFromNode(node);
  const auto classRef = uidOf(plist_dict_get_item(dict, "$class"));
  if (!classRef || *classRef >= objectNodes_.size()) return std::nullopt;
  plist_t desc = asDict(objectNodes_[std::size_t(*classRef)]);
  const auto className = desc ? stringOf(plist_dict_get_item(desc, "$classname")) : std::nullopt;
  if (!className) return std::nullopt;
  auto uidList = [&](const char* key) -> std::optional<std::vector<std::uint64_t>> {
    plist_t array = plist_dict_get_item(dict, key);
    if (!array || plist_get_node_type(array) != PLIST_ARRAY) return std::nullopt;
    std::vector<std::uint64_t> uids;
    for (plist_t item : itemsOf(array)) {
      const auto u = uidOf(item);
      if (!u) return std::nullopt;
      uids.push_back(*u);
    }
    return uids;
  };
  if (*className == "NSArray" || *className == "NSMutableArray" || *className == "NSSet" ||
      *className == "NSMutableSet" || *className == "NSOrderedSet" || *className == "NSMutableOrderedSet") {
    const auto uids = uidList("NS.objects");
    if (!uids) return std::nullopt;
    PropertyValue::Array items;
    for (std::uint64_t u : *uids) {
      auto item = valueAt(u, depth + 1, budget);
      if (!item || item->isNull()) return std::nullopt;
      items.push_back(std::move(*item));
    }
    return PropertyValue(std::move(items));
  }
  if (*className == "NSDictionary" || *className == "NSMutableDictionary") {
    const auto keys = uidList("NS.keys");
    const auto values = uidList("NS.objects");
    if (!keys || !values || keys->size() != values->size()) return std::nullopt;
    auto result = ODOrderedDictionary::dictionaryWithCapacity(keys->size());
    for (std::size_t i = 0; i < keys->size(); ++i) {
      auto key = valueAt((*keys)[i], depth + 1, budget);
      auto value = valueAt((*values)[i], depth + 1, budget);
      if (!key || !key->asString() || !value || value->isNull()) return std::nullopt;
      result->setObject(std::move(*value), *key->asString());
    }
    return PropertyValue(result);
  }
  if (*className == "NSString" || *className == "NSMutableString") {
    auto s = stringOf(plist_dict_get_item(dict, "NS.string"));
    if (!s) return std::nullopt;
    return PropertyValue(std::move(*s));
  }
  if (*className == "NSData" || *className == "NSMutableData") {
    plist_t data = plist_dict_get_item(dict, "NS.data");
    if (!data || plist_get_node_type(data) != PLIST_DATA) return std::nullopt;
    return plistnodes::valueFromNode(data);
  }
  return std::nullopt;
}

std::optional<std::vector<std::shared_ptr<ArchivableObject>>> KeyedUnarchiver::decodeObjectList(
    const std::string& key) {
  plist_t list = field(key);
  if (!list || plist_get_node_type(list) != PLIST_ARRAY) return std::nullopt;
  std::vector<std::uint64_t> uids;
  for (plist_t item : itemsOf(list)) uids.push_back(uidOf(item).value_or(0));
  std::vector<std::shared_ptr<ArchivableObject>> out;
  out.reserve(uids.size());
  for (std::uint64_t u : uids) out.push_back(objectAt(u));
  return out;
}

std::shared_ptr<ArchivableObject> KeyedUnarchiver::objectAt(std::uint64_t uid) {
  if (uid == 0 || uid >= objectNodes_.size()) return nullptr;
  if (auto it = decoded_.find(uid); it != decoded_.end()) return it->second;
  for (std::uint64_t u : inProgress_)
    if (u == uid) return nullptr;  // a cycle: the object is still being decoded
  if (depth_ >= kMaximumObjectDepth) return nullptr;

  plist_t dict = asDict(objectNodes_[std::size_t(uid)]);
  if (!dict) return nullptr;
  const auto classRef = uidOf(plist_dict_get_item(dict, "$class"));
  if (!classRef || *classRef >= objectNodes_.size()) return nullptr;
  plist_t desc = asDict(objectNodes_[std::size_t(*classRef)]);
  if (!desc) return nullptr;
  std::vector<std::string> names;
  if (auto n = stringOf(plist_dict_get_item(desc, "$classname"))) names.push_back(*n);
  plist_t classes = plist_dict_get_item(desc, "$classes");
  if (classes && plist_get_node_type(classes) == PLIST_ARRAY) {
    for (plist_t item : itemsOf(classes))
      if (auto n = stringOf(item)) names.push_back(*n);
  }
  Decoder decoder;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (const auto& n : names) {
      if (auto it = r.decoders.find(n); it != r.decoders.end()) {
        decoder = it->second;
        break;
      }
    }
  }
  if (!decoder) return nullptr;

  void* saved = current_;
  current_ = dict;
  ++depth_;
  inProgress_.push_back(uid);
  std::shared_ptr<ArchivableObject> object = decoder(*this);
  inProgress_.pop_back();
  --depth_;
  current_ = saved;
  if (object) decoded_[uid] = object;
  return object;
}

void* KeyedUnarchiver::field(const std::string& key) const {
  return current_ ? plist_dict_get_item(current_, key.c_str()) : nullptr;
}

bool KeyedUnarchiver::containsValueForKey(const std::string& key) const { return field(key) != nullptr; }

bool KeyedUnarchiver::decodeBool(const std::string& key) const { return decodeInteger(key) != 0; }

std::int64_t KeyedUnarchiver::decodeInteger(const std::string& key) const {
  plist_t node = field(key);
  if (!node) return 0;
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      std::uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return b ? 1 : 0;
    }
    case PLIST_UINT: {
      std::uint64_t u = 0;
      plist_get_uint_val(node, &u);
      return static_cast<std::int64_t>(u);
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(node, &d);
      if (!(d > -9.2e18 && d < 9.2e18)) return 0;
      return static_cast<std::int64_t>(d);
    }
    default:
      return 0;
  }
}

double KeyedUnarchiver::decodeDouble(const std::string& key) const {
  plist_t node = field(key);
  if (!node) return 0;
  if (plist_get_node_type(node) == PLIST_REAL) {
    double d = 0;
    plist_get_real_val(node, &d);
    return d;
  }
  return static_cast<double>(decodeInteger(key));
}

std::vector<std::uint8_t> KeyedUnarchiver::decodeBytes(const std::string& key) const {
  plist_t node = field(key);
  if (auto uid = uidOf(node)) {  // a data object stored by reference
    node = *uid < objectNodes_.size() ? objectNodes_[std::size_t(*uid)] : nullptr;
  }
  if (!node || plist_get_node_type(node) != PLIST_DATA) return {};
  std::uint64_t length = 0;
  const char* p = plist_get_data_ptr(node, &length);
  const auto* b = reinterpret_cast<const std::uint8_t*>(p);
  return p ? std::vector<std::uint8_t>(b, b + length) : std::vector<std::uint8_t>{};
}

std::shared_ptr<ArchivableObject> KeyedUnarchiver::decodeObject(const std::string& key) {
  const auto uid = uidOf(field(key));
  return uid ? objectAt(*uid) : nullptr;
}

std::optional<PropertyValue> KeyedUnarchiver::decodeValueObject(const std::string& key) const {
  const auto uid = uidOf(field(key));
  if (!uid || *uid == 0 || *uid >= objectNodes_.size()) return std::nullopt;
  plist_t node = objectNodes_[std::size_t(*uid)];
  if (asDict(node)) return std::nullopt;  // an archived object, not a plain value
  return plistnodes::valueFromNode(node);
}

std::optional<PropertyValue> KeyedUnarchiver::decodePropertyListValue(const std::string& key) {
  const auto uid = uidOf(field(key));
  if (!uid) return std::nullopt;
  std::size_t budget = 1000000;  // shared references could otherwise expand without end
  return valueAt(*uid, depth_, &budget);
}

std::string KeyedUnarchiver::decodeString(const std::string& key) const {
  const auto value = decodeValueObject(key);
  const std::string* s = value ? value->asString() : nullptr;
  return s ? *s : std::string();
}

void* KeyedUnarchiver::arrayElements(const std::string& key, std::size_t maxCount) const {
  const auto uid = uidOf(field(key));
  if (!uid || *uid == 0 || *uid >= objectNodes_.size()) return nullptr;
  plist_t dict = asDict(objectNodes_[std::size_t(*uid)]);
  plist_t elements = dict ? plist_dict_get_item(dict, "NS.objects") : nullptr;
  if (!elements || plist_get_node_type(elements) != PLIST_ARRAY) return nullptr;
  if (plist_array_get_size(elements) > maxCount) return nullptr;
  return elements;
}

std::optional<std::vector<std::shared_ptr<ArchivableObject>>> KeyedUnarchiver::decodeObjectArray(
    const std::string& key, std::size_t maxCount) {
  plist_t elements = arrayElements(key, maxCount);
  if (!elements) return std::nullopt;
  std::vector<std::shared_ptr<ArchivableObject>> out;
  const std::vector<plist_t> items = itemsOf(elements);
  out.reserve(items.size());
  for (plist_t item : items) {
    const auto uid = uidOf(item);
    out.push_back(uid ? objectAt(*uid) : nullptr);
  }
  return out;
}

std::optional<std::vector<PropertyValue>> KeyedUnarchiver::decodeValueArray(const std::string& key,
                                                                            std::size_t maxCount) const {
  plist_t elements = arrayElements(key, maxCount);
  if (!elements) return std::nullopt;
  std::vector<PropertyValue> out;
  const std::vector<plist_t> items = itemsOf(elements);
  out.reserve(items.size());
  for (plist_t item : items) {
    const auto uid = uidOf(item);
    plist_t node = uid && *uid > 0 && *uid < objectNodes_.size() ? objectNodes_[std::size_t(*uid)] : nullptr;
    std::optional<PropertyValue> value;
    if (node && !asDict(node)) value = plistnodes::valueFromNode(node);
    out.push_back(value ? *value : PropertyValue());
  }
  return out;
}

// ---- file locations ----

std::string ArchivedURL::fileURLStringFromPath(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      url.push_back(char(c));
    } else {
      url.push_back('%');
      url.push_back(hex[c >> 4]);
      url.push_back(hex[c & 15]);
    }
  }
  return url;
}

std::string ArchivedURL::pathFromFileURLString(const std::string& url) {
  constexpr std::string_view scheme = "file://";
  if (url.compare(0, scheme.size(), scheme) != 0) return {};
  std::string path;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = scheme.size(); i < url.size(); ++i) {
    if (url[i] != '%') {
      path.push_back(url[i]);
      continue;
    }
    if (i + 2 >= url.size() || digit(url[i + 1]) < 0 || digit(url[i + 2]) < 0) return {};
    path.push_back(char(digit(url[i + 1]) * 16 + digit(url[i + 2])));
    i += 2;
  }
  // "file://localhost/..." names the same path.
  if (path.compare(0, 9, "localhost") == 0) path.erase(0, 9);
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return {};
  return path;
}

void ArchivedURL::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeObject(nullptr, "NS.base");
  coder.encodeValueObject(fileURLStringFromPath(path), "NS.relative");
}

std::shared_ptr<ArchivableObject> ArchivedURL::decode(KeyedUnarchiver& coder) {
  auto url = std::make_shared<ArchivedURL>();
  url->path = pathFromFileURLString(coder.decodeString("NS.relative"));
  return url;
}

// ---- points, sizes and rectangles ----

std::shared_ptr<ArchivedGeometryValue> ArchivedGeometryValue::pointValue(double x, double y) {
  auto v = std::make_shared<ArchivedGeometryValue>();
  v->kind = Kind::point;
  v->x = x;
  v->y = y;
  return v;
}

std::shared_ptr<ArchivedGeometryValue> ArchivedGeometryValue::sizeValue(double width, double height) {
  auto v = std::make_shared<ArchivedGeometryValue>();
  v->kind = Kind::size;
  v->width = width;
  v->height = height;
  return v;
}

std::shared_ptr<ArchivedGeometryValue> ArchivedGeometryValue::rectValue(double x, double y, double width,
                                                                        double height) {
  auto v = pointValue(x, y);
  v->kind = Kind::rect;
  v->width = width;
  v->height = height;
  return v;
}

namespace {

std::string numberText(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// "{a, b}"
std::string pairText(double a, double b) {
  return std::string("{").append(numberText(a)).append(", ").append(numberText(b)).append("}");
}

// The numbers of a geometry text ("{{1, 2}, {3, 4}}"), at most four; -1 on bad text.
int parseGeometry(const std::string& text, double out[4]) { return parseNumberList(text, "{}, ", out); }

}  // namespace

void ArchivedGeometryValue::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeInteger(static_cast<std::int64_t>(kind), "NS.special");
  switch (kind) {
    case Kind::point:
      coder.encodeValueObject(pairText(x, y), "NS.pointval");
      break;
    case Kind::size:
      coder.encodeValueObject(pairText(width, height), "NS.sizeval");
      break;
    case Kind::rect:
      coder.encodeValueObject(std::string("{").append(pairText(x, y)).append(", ").append(pairText(width, height)).append("}"),
                              "NS.rectval");
      break;
  }
}

std::shared_ptr<ArchivableObject> ArchivedGeometryValue::decode(KeyedUnarchiver& coder) {
  auto v = std::make_shared<ArchivedGeometryValue>();
  double n[4] = {0, 0, 0, 0};
  switch (coder.decodeInteger("NS.special")) {
    case 1:
      if (parseGeometry(coder.decodeString("NS.pointval"), n) != 2) return nullptr;
      v->kind = Kind::point;
      v->x = n[0], v->y = n[1];
      return v;
    case 2:
      if (parseGeometry(coder.decodeString("NS.sizeval"), n) != 2) return nullptr;
      v->kind = Kind::size;
      v->width = n[0], v->height = n[1];
      return v;
    case 3:
      if (parseGeometry(coder.decodeString("NS.rectval"), n) != 4) return nullptr;
      v->kind = Kind::rect;
      v->x = n[0], v->y = n[1], v->width = n[2], v->height = n[3];
      return v;
    default:
      return nullptr;
  }
}

// ---- arrays ----

void ArchivedArray::encodeWithCoder(KeyedArchiver& coder) const { coder.encodeObjectList(objects, "NS.objects"); }

std::shared_ptr<ArchivableObject> ArchivedArray::decode(KeyedUnarchiver& coder) {
  auto array = std::make_shared<ArchivedArray>();
  for (auto& object : coder.decodeObjectList("NS.objects").value_or(std::vector<std::shared_ptr<ArchivableObject>>{}))
    if (object) array->objects.push_back(std::move(object));
  return array;
}

// ---- colours ----

std::shared_ptr<ArchivedColor> ArchivedColor::colorWithCalibratedRed(double red, double green, double blue,
                                                                    double alpha) {
  auto c = std::make_shared<ArchivedColor>();
  c->space = Space::calibratedRGB;
  c->red = red;
  c->green = green;
  c->blue = blue;
  c->alpha = alpha;
  return c;
}

std::shared_ptr<ArchivedColor> ArchivedColor::colorWithCalibratedWhite(double white, double alpha) {
  auto c = std::make_shared<ArchivedColor>();
  c->space = Space::calibratedWhite;
  c->white = white;
  c->alpha = alpha;
  return c;
}

std::shared_ptr<ArchivedColor> ArchivedColor::blackColor() { return colorWithCalibratedWhite(0, 1); }
std::shared_ptr<ArchivedColor> ArchivedColor::whiteColor() { return colorWithCalibratedWhite(1, 1); }
std::shared_ptr<ArchivedColor> ArchivedColor::grayColor() { return colorWithCalibratedWhite(0.5, 1); }
std::shared_ptr<ArchivedColor> ArchivedColor::yellowColor() { return colorWithCalibratedRed(1, 1, 0, 1); }

namespace {

// Components are kept as decimal text separated by blanks, with a terminating NUL;
// alpha is written only when it is not 1.
std::vector<std::uint8_t> componentText(std::initializer_list<double> components, double alpha) {
  std::string text;
  auto append = [&](double v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    if (!text.empty()) text += ' ';
    text.append(buf, r.ptr);
  };
  for (double v : components) append(v);
  if (alpha != 1) append(alpha);
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

// Parses up to four components; answers how many were read, or -1 on bad text.
int parseComponents(const std::vector<std::uint8_t>& bytes, double out[4]) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  return parseNumberList(text, " \t\n", out);
}

}  // namespace

void ArchivedColor::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeInteger(static_cast<std::int64_t>(space), "NSColorSpace");
  if (space == Space::calibratedRGB || space == Space::deviceRGB)
    coder.encodeBytes(componentText({red, green, blue}, alpha), "NSRGB");
  else
    coder.encodeBytes(componentText({white}, alpha), "NSWhite");
}

std::shared_ptr<ArchivableObject> ArchivedColor::decode(KeyedUnarchiver& coder) {
  const std::int64_t space = coder.decodeInteger("NSColorSpace");
  double v[4] = {0, 0, 0, 1};
  auto c = std::make_shared<ArchivedColor>();
  if (space == 1 || space == 2) {
    const int n = parseComponents(coder.decodeBytes("NSRGB"), v);
    if (n != 3 && n != 4) return nullptr;
    c->red = v[0];
    c->green = v[1];
    c->blue = v[2];
    c->alpha = n == 4 ? v[3] : 1;
  } else if (space == 3 || space == 4) {
    const int n = parseComponents(coder.decodeBytes("NSWhite"), v);
    if (n != 1 && n != 2) return nullptr;
    c->white = v[0];
    c->alpha = n == 2 ? v[1] : 1;
  } else {
    return nullptr;
  }
  c->space = static_cast<Space>(space);
  return c;
}

// ---- index sets ----

std::shared_ptr<ArchivedIndexSet> ArchivedIndexSet::indexSetWithIndexesInRange(std::uint64_t location,
                                                                              std::uint64_t length) {
  auto s = std::make_shared<ArchivedIndexSet>();
  if (length) s->ranges.push_back({location, length});
  return s;
}

void ArchivedIndexSet::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeInteger(static_cast<std::int64_t>(ranges.size()), "NSRangeCount");
  if (ranges.size() == 1) {
    coder.encodeInteger(static_cast<std::int64_t>(ranges[0].location), "NSLocation");
    coder.encodeInteger(static_cast<std::int64_t>(ranges[0].length), "NSLength");
  } else if (ranges.size() > 1) {
    // Location and length of each range as base-128 numbers, low group first.
    std::vector<std::uint8_t> bytes;
    auto put = [&](std::uint64_t v) {
      do {
        std::uint8_t b = v & 0x7F;
        v >>= 7;
        if (v) b |= 0x80;
        bytes.push_back(b);
      } while (v);
    };
    for (const auto& r : ranges) {
      put(r.location);
      put(r.length);
    }
    coder.encodeBytes(bytes, "NSRangeData");
  }
}

std::shared_ptr<ArchivableObject> ArchivedIndexSet::decode(KeyedUnarchiver& coder) {
  auto s = std::make_shared<ArchivedIndexSet>();
  const std::int64_t count = coder.decodeInteger("NSRangeCount");
  if (count < 0) return nullptr;
  if (count == 1) {
    const std::int64_t location = coder.decodeInteger("NSLocation");
    const std::int64_t length = coder.decodeInteger("NSLength");
    if (location < 0 || length < 0) return nullptr;
    if (length) s->ranges.push_back({static_cast<std::uint64_t>(location), static_cast<std::uint64_t>(length)});
    return s;
  }
  if (count == 0) return s;
  const std::vector<std::uint8_t> bytes = coder.decodeBytes("NSRangeData");
  // Each range takes at least two bytes, so the count is checked against the data.
  if (static_cast<std::uint64_t>(count) > bytes.size() / 2) return nullptr;
  std::size_t i = 0;
  auto get = [&](std::uint64_t& v) {
    v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (i >= bytes.size()) return false;
      const std::uint8_t b = bytes[i++];
      v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) return true;
    }
    return false;
  };
  std::uint64_t end = 0;
  for (std::int64_t k = 0; k < count; ++k) {
    Range r;
    if (!get(r.location) || !get(r.length)) return nullptr;
    // Ranges ascend without overlap and end inside the index space.
    if (r.length == 0 || r.location < end || r.length > UINT64_MAX - r.location) return nullptr;
    end = r.location + r.length;
    s->ranges.push_back(r);
  }
  return s;
}

}  // namespace od
