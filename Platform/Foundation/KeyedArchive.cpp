/*
 * Turns object graphs and plain values into keyed archives and back, and holds the archived forms
 * of colours, index sets, file URLs, geometry values and arrays. The archiver appends objects to
 * one flat list, and they refer to one another by their position in it, the UID; the list is
 * written as "$objects" at the end. The unarchiver first opens the bytes, finding "$objects" and
 * "$top", and then reads fields from the dictionary that current_ names. Both sides switch
 * current_ while a nested object is handled and put it back afterwards, so that an object's code
 * sees its own fields. Decoders are found by class name in a registry shared by the whole process.
 * UID 0 is the "$null" entry and stands for no object.
 */
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/KeyedArchiveFiltering.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <cctype>
#include <charconv>
#include <cmath>
#include <mutex>
#include <string_view>

#include "Platform/Foundation/BinaryPlistReader.h"
#include "Platform/Foundation/BinaryPlistWriter.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PlistNodes.h"
#include "Platform/Foundation/PropertyList.h"

namespace od {
namespace {

// Each level of nesting is a level of C++ recursion, so this bounds the stack in addValue when
// writing and in valueAt, objectAt and objectAtWithDecoder when reading.
constexpr int kMaximumObjectDepth = 256;

// The mutex guards the map, because one thread may register a class while another looks up a
// decoder.
struct Registry {
  std::mutex mutex;
  std::map<std::string, KeyedUnarchiver::Decoder> decoders;
};

// Built on first use, which the language makes thread-safe, so registerClass can be called during
// static initialisation. The object is never deleted and thus stays usable while other statics are
// destroyed. The entries set here need no lock, as no one else can reach the map yet.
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

// Up to four finite numbers of a text, separated by any of the separator characters;
// -1 for a fifth number or a bad one.
int parseNumberList(std::string_view text, std::string_view separators, double out[4]) {
  // Separators may lead, trail or repeat. With the separators "{}, " the text "{{1, 2}, {3, 4}}"
  // gives 1, 2, 3, 4 and the answer 4; empty text gives 0. The callers decide which counts they
  // accept.
  int n = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (separators.find(text[i]) != std::string_view::npos) {
      ++i;
      continue;
    }
    // Tested where a number would start, so separators after the fourth number are still fine.
    if (n == 4) return -1;
    double v = 0;
    auto r = std::from_chars(text.data() + i, text.data() + text.size(), v);
    // from_chars reads "inf" and "nan" as numbers, hence the extra test for a finite value. It
    // also ignores the locale, so the decimal point is the same everywhere.
    if (r.ec != std::errc() || !std::isfinite(v)) return -1;
    out[n++] = v;
    i = static_cast<std::size_t>(r.ptr - text.data());
  }
  return n;
}

}  // namespace

// ---- archiving ----

namespace {

/// The archive's binary property list, its "$objects" array last; empty past the size
/// an archive may have.
std::vector<std::uint8_t> archiveBytes(plist_t archive, const std::vector<void*>& objects) {
  // The writer takes the nodes from the vector without taking them over; the archiver still frees
  // them. Its own failure is an empty result as well, so callers have one sign of failure to
  // check.
  std::vector<std::uint8_t> bytes = plistnodes::writeBinaryPropertyList(archive, "$objects", objects);
  if (bytes.size() > kMaximumKeyedArchiveSize) return {};
  return bytes;
}

}  // namespace

// Must be the first entry: it takes UID 0, which the add functions return for a missing object.
KeyedArchiver::KeyedArchiver() { appendObject(plist_new_string("$null")); }

// The list owns its nodes. A node in it must not also be a child of another node, or it would be
// freed twice; this is why entries refer to each other by UID.
KeyedArchiver::~KeyedArchiver() {
  for (void* node : objects_) plist_free(node);
}

// Takes over the node. The UID is its index, so entries must not be removed or reordered once a
// UID has been handed out.
std::uint64_t KeyedArchiver::appendObject(void* node) {
  objects_.push_back(node);
  return objects_.size() - 1;
}

// The root is the first thing added after "$null", so it gets UID 1.
std::vector<std::uint8_t> KeyedArchiver::archivedDataWithRootObject(const ArchivableObject& root) {
  KeyedArchiver archiver;
  return archiver.finishWithRoot(archiver.add(root));
}

// A null root gives UID 0, so "root" then points at "$null".
std::vector<std::uint8_t> KeyedArchiver::archivedDataWithRootValue(const PropertyValue& root) {
  KeyedArchiver archiver;
  return archiver.finishWithRoot(archiver.addValue(root, 0));
}

// To be called after everything has been added. "$objects" is not set here, because archiveBytes
// has the writer append it from objects_. The top dictionary belongs to the archive node once it
// is set, and is freed with it.
std::vector<std::uint8_t> KeyedArchiver::finishWithRoot(std::uint64_t rootUID) {
  plistnodes::Node archive(plist_new_dict());
  plist_dict_set_item(archive.get(), "$version", plist_new_uint(100000));
  plist_dict_set_item(archive.get(), "$archiver", plist_new_string("NSKeyedArchiver"));
  plist_t top = plist_new_dict();
  plist_dict_set_item(top, "root", plist_new_uid(rootUID));
  plist_dict_set_item(archive.get(), "$top", top);
  return archiveBytes(archive.get(), objects_);
}

// Stores a value and gives its UID. Scalars become one entry; arrays and dictionaries become an
// object whose contents are entries of their own. For the array ["a", "b"] in a new archiver, the
// array gets UID 1, the strings 2 and 3, and the class description 4. Null, values nested past the
// limit and values without a node form give 0.
std::uint64_t KeyedArchiver::addValue(const PropertyValue& value, int depth) {
  if (value.isNull() || depth > kMaximumObjectDepth) return 0;
  const PropertyValue::Array* items = value.asArray();
  const ODOrderedDictionary* dict = value.asDictionary();
  if (!items && !dict) {
    plistnodes::Node node = plistnodes::nodeFromValue(value);
    if (!node) return 0;
    return appendObject(node.release());
  }
  plist_t object = plist_new_dict();
  // Appended before its contents, so the list owns the dictionary from here on and the rest is
  // filled in through the pointer. Growth of objects_ during the recursion moves the pointers, not
  // the nodes they point to.
  const std::uint64_t uid = appendObject(object);
  plist_t keys = dict ? plist_new_array() : nullptr;
  plist_t values = plist_new_array();
  if (items) {
    for (const PropertyValue& item : *items) plist_array_append_item(values, plist_new_uid(addValue(item, depth + 1)));
  } else {
    for (std::size_t i = 0; i < dict->count(); ++i) {
      // Keys and values are appended in step, so equal positions make a pair. valueAt relies on
      // this and refuses lists of different lengths.
      plist_array_append_item(keys, plist_new_uid(addValue(PropertyValue(dict->allKeys()[i]), depth + 1)));
      plist_array_append_item(values, plist_new_uid(addValue(dict->allValues()[i], depth + 1)));
    }
    plist_dict_set_item(object, "NS.keys", keys);
  }
  plist_dict_set_item(object, "NS.objects", values);
  // The names run from the class itself to its ancestors. classUID uses the first as the class
  // name and lists them all, so a reader can fall back on an ancestor.
  plist_dict_set_item(object, "$class",
                      plist_new_uid(classUID(items ? std::vector<std::string>{"NSMutableArray", "NSArray", "NSObject"}
                                                   : std::vector<std::string>{"NSMutableDictionary", "NSDictionary",
                                                                              "NSObject"})));
  return uid;
}

// Objects are told apart by address, not by equality. The UID is recorded before the object
// encodes itself, so a shared object is written once and a cycle back to it ends in its UID
// instead of endless recursion.
std::uint64_t KeyedArchiver::add(const ArchivableObject& object) {
  if (auto it = objectUIDs_.find(&object); it != objectUIDs_.end()) return it->second;
  plist_t dict = plist_new_dict();
  const std::uint64_t uid = appendObject(dict);
  objectUIDs_[&object] = uid;
  // encodeWithCoder may add further objects, each of which moves current_. Restoring it lets the
  // outer object go on writing into its own dictionary.
  void* saved = current_;
  current_ = dict;
  object.encodeWithCoder(*this);
  current_ = saved;
  // Set after the object's own fields, so the description usually follows the object's contents in
  // the list.
  plist_dict_set_item(dict, "$class", plist_new_uid(classUID(object.archiveClassNames())));
  return uid;
}

// Keeps a new object alive as long as the archiver. A temporary freed midway could have its
// address reused, and the next object there would be taken for the one already archived.
std::uint64_t KeyedArchiver::add(const std::shared_ptr<const ArchivableObject>& object) {
  if (!object) return 0;
  if (!objectUIDs_.contains(object.get())) retained_.push_back(object);
  return add(*object);
}

// One description per class, cached by the first name alone, so a name has to come with the same
// ancestors each time. An empty list is described as "NSObject".
std::uint64_t KeyedArchiver::classUID(const std::vector<std::string>& names) {
  const std::string name = names.empty() ? std::string("NSObject") : names.front();
  if (auto it = classUIDs_.find(name); it != classUIDs_.end()) return it->second;
  plist_t desc = plist_new_dict();
  plist_t classes = plist_new_array();
  for (const auto& n : names) plist_array_append_item(classes, plist_new_string(n.c_str()));
  plist_dict_set_item(desc, "$classes", classes);
  plist_dict_set_item(desc, "$classname", plist_new_string(name.c_str()));
  const std::uint64_t uid = appendObject(desc);
  classUIDs_[name] = uid;
  return uid;
}

// Like the other encode calls, does nothing when no dictionary is current. The dictionary takes
// over the new node.
void KeyedArchiver::encodeBool(bool value, const std::string& key) {
  if (current_) plist_dict_set_item(current_, key.c_str(), plist_new_bool(value ? 1 : 0));
}

// Negative numbers travel as their two's complement bits: -1 becomes 0xFFFFFFFFFFFFFFFF, which the
// writer stores in eight bytes.
void KeyedArchiver::encodeInteger(std::int64_t value, const std::string& key) {
  if (current_) plist_dict_set_item(current_, key.c_str(), plist_new_uint(static_cast<std::uint64_t>(value)));
}

void KeyedArchiver::encodeDouble(double value, const std::string& key) {
  if (current_) plist_dict_set_item(current_, key.c_str(), plist_new_real(value));
}

// The data sits directly in the object's dictionary instead of being an entry of its own;
// decodeBytes reads both forms.
void KeyedArchiver::encodeBytes(const std::vector<std::uint8_t>& bytes, const std::string& key) {
  if (current_)
    plist_dict_set_item(current_, key.c_str(),
                        plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A null object still writes the key, with UID 0. That lets referencesNullForKey tell a field set
// to nothing from a field that is absent.
void KeyedArchiver::encodeObject(const std::shared_ptr<const ArchivableObject>& object, const std::string& key) {
  if (!current_) return;
  // Taken before add, which moves current_ while the nested object encodes itself.
  void* owner = current_;
  const std::uint64_t uid = add(object);
  plist_dict_set_item(owner, key.c_str(), plist_new_uid(uid));
}

// Scalars written here come back through decodeValueObject. Arrays and dictionaries become
// archived objects and need decodePropertyListValue.
void KeyedArchiver::encodeValueObject(const PropertyValue& value, const std::string& key) {
  if (!current_) return;
  void* owner = current_;
  const std::uint64_t uid = addValue(value, 0);
  plist_dict_set_item(owner, key.c_str(), plist_new_uid(uid));
}

// Writes the UIDs as a bare array inside the field, the form decodeObjectList reads.
// encodeObjectArray differs in that it makes the array an archived object of its own. Null objects
// keep their place as UID 0.
void KeyedArchiver::encodeObjectList(const std::vector<std::shared_ptr<const ArchivableObject>>& objects,
                                     const std::string& key) {
  std::vector<ListElement> elements;
  elements.reserve(objects.size());
  for (const auto& object : objects) elements.push_back({object, PropertyValue()});
  encodeElementList(elements, key);
}

// The null object pointer makes encodeElementList treat the element as a value.
void KeyedArchiver::encodeValueList(const std::vector<PropertyValue>& values, const std::string& key) {
  std::vector<ListElement> elements;
  elements.reserve(values.size());
  for (const auto& value : values) elements.push_back({nullptr, value});
  encodeElementList(elements, key);
}

void KeyedArchiver::encodeElementList(const std::vector<ListElement>& elements, const std::string& key) {
  if (!current_) return;
  void* owner = current_;
  // All elements are added first and the array is built afterwards, in the same order, so no
  // unattached node exists while foreign encode code runs.
  std::vector<std::uint64_t> uids;
  uids.reserve(elements.size());
  // A null object lands in the value branch with a null value, which gives UID 0 just as add
  // would.
  for (const auto& e : elements) uids.push_back(e.object ? add(e.object) : addValue(e.value, 0));
  plist_t array = plist_new_array();
  for (std::uint64_t uid : uids) plist_array_append_item(array, plist_new_uid(uid));
  plist_dict_set_item(owner, key.c_str(), array);
}

// Wraps UIDs that are already in the list into an NSArray object, so the array comes after its
// elements: two new strings at UIDs 1 and 2 give an array at 3 and its class at 4.
std::uint64_t KeyedArchiver::addArray(const std::vector<std::uint64_t>& uids) {
  plist_t dict = plist_new_dict();
  plist_t elements = plist_new_array();
  for (std::uint64_t uid : uids) plist_array_append_item(elements, plist_new_uid(uid));
  plist_dict_set_item(dict, "NS.objects", elements);
  const std::uint64_t uid = appendObject(dict);
  plist_dict_set_item(dict, "$class", plist_new_uid(classUID({"NSArray", "NSObject"})));
  return uid;
}

// Read back by decodeObjectArray. A null object is kept as UID 0, so positions are preserved.
void KeyedArchiver::encodeObjectArray(const std::vector<std::shared_ptr<const ArchivableObject>>& objects,
                                      const std::string& key) {
  if (!current_) return;
  void* owner = current_;
  std::vector<std::uint64_t> uids;
  uids.reserve(objects.size());
  for (const auto& object : objects) uids.push_back(add(object));
  plist_dict_set_item(owner, key.c_str(), plist_new_uid(addArray(uids)));
}

// Uses nodeFromValue directly instead of addValue, so an element is stored as one plain node. An
// element without a node is kept as UID 0 to hold its position.
void KeyedArchiver::encodeValueArray(const std::vector<PropertyValue>& values, const std::string& key) {
  if (!current_) return;
  std::vector<std::uint64_t> uids;
  uids.reserve(values.size());
  for (const auto& value : values) {
    plistnodes::Node node = plistnodes::nodeFromValue(value);
    std::uint64_t uid = 0;
    if (node) {
      uid = appendObject(node.release());
    }
    uids.push_back(uid);
  }
  plist_dict_set_item(current_, key.c_str(), plist_new_uid(addArray(uids)));
}

// Lets the callback write its keys straight into "$top" instead of into a root object, so rootUID
// finds a root only if the callback writes "root" as a reference. An empty callback gives an
// archive with an empty "$top".
std::vector<std::uint8_t> KeyedArchiver::archivedDataWithTopLevelKeys(
    const std::function<void(KeyedArchiver&)>& encode) {
  KeyedArchiver archiver;
  plistnodes::Node archive(plist_new_dict());
  plist_t top = plist_new_dict();
  plist_dict_set_item(archive.get(), "$version", plist_new_uint(100000));
  plist_dict_set_item(archive.get(), "$archiver", plist_new_string("NSKeyedArchiver"));
  // Attached before the callback runs, so the archive node owns the dictionary even if the
  // callback throws.
  plist_dict_set_item(archive.get(), "$top", top);
  archiver.current_ = top;
  if (encode) encode(archiver);
  // The dictionary belongs to the local archive node, not to the archiver, so the archiver must
  // not keep pointing at it.
  archiver.current_ = nullptr;
  return archiveBytes(archive.get(), archiver.objects_);
}

// ---- unarchiving ----

// The archive's bytes (a binary list read in place; an XML archive is read once and
// kept as a binary list) and the objects of its "$objects" array.
struct KeyedUnarchiver::Archive {
  // Filled for archives that are not binary; the view then reads from it and it must not change
  // afterwards. For a binary archive the view reads the caller's bytes, which therefore have to
  // outlive the unarchiver's use.
  std::vector<std::uint8_t> converted;
  plistnodes::BinaryPlistView view;
  Ref objects = kNoRef;
  Ref top = kNoRef;
  // The bound for UIDs. It is kept here so that a range check need not read the array's header
  // again.
  std::uint64_t objectCount = 0;
  /// The list object of an archive UID; kNoRef for UIDs beyond "$objects".
  Ref object(std::uint64_t uid) const { return uid < objectCount ? view.item(objects, uid) : kNoRef; }
  bool isDictionary(Ref ref) const { return view.kind(ref) == plistnodes::BinaryPlistView::Kind::dictionary; }
};

// A later registration replaces an earlier one, the built-in ones included. An unarchiver that has
// already looked up a class keeps its own copy and does not notice the change.
void KeyedUnarchiver::registerClass(const std::string& className, Decoder decoder) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.decoders[className] = std::move(decoder);
}

KeyedUnarchiver::KeyedUnarchiver() = default;
KeyedUnarchiver::~KeyedUnarchiver() = default;

// Must succeed before any field or object is read, since those methods use archive_ unchecked. On
// failure archive_ is left as it was. It requires the archiver name, an "$objects" array and a
// "$top" dictionary.
bool KeyedUnarchiver::open(const std::vector<std::uint8_t>& data) {
  if (data.empty() || data.size() > kMaximumKeyedArchiveSize) return false;
  auto archive = std::make_unique<Archive>();
  // The size is tested first so that memcmp does not read past a shorter input.
  const bool binary = data.size() >= 8 && std::memcmp(data.data(), "bplist00", 8) == 0;
  if (binary) {
    if (!archive->view.open(data.data(), data.size())) return false;
  } else {
    // Another form (XML) is read by the property-list reader and kept in binary form.
    plistnodes::Node root = plistnodes::parse(data.data(), data.size());
    if (!root) return false;
    archive->converted = plistnodes::writeBinaryPropertyList(root.get());
    if (!archive->view.open(archive->converted.data(), archive->converted.size())) return false;
  }
  const plistnodes::BinaryPlistView& v = archive->view;
  const Ref root = v.top();
  if (!archive->isDictionary(root) || !v.stringEquals(v.value(root, "$archiver"), "NSKeyedArchiver")) return false;
  archive->objects = v.value(root, "$objects");
  archive->top = v.value(root, "$top");
  if (v.kind(archive->objects) != plistnodes::BinaryPlistView::Kind::array || !archive->isDictionary(archive->top))
    return false;
  archive->objectCount = v.count(archive->objects);
  // Only the pointer moves, while the Archive stays where it is on the heap, so the view goes on
  // pointing at the right bytes.
  archive_ = std::move(archive);
  return true;
}

// Empty when "$top" has no "root" or when it is not a UID. The range is not checked here; objectAt
// and valueAt do that.
std::optional<std::uint64_t> KeyedUnarchiver::rootUID() const {
  return archive_->view.uid(archive_->view.value(archive_->top, "root"));
}

// Null covers several cases: bytes that do not open, no root, a class without a decoder, or a
// decoder that refuses.
std::shared_ptr<ArchivableObject> KeyedUnarchiver::unarchiveObjectWithData(const std::vector<std::uint8_t>& data) {
  KeyedUnarchiver coder;
  if (!coder.open(data)) return nullptr;
  const auto root = coder.rootUID();
  return root ? coder.objectAt(*root) : nullptr;
}

std::shared_ptr<ArchivableObject> unarchiveObjectOfClasses(const std::vector<std::uint8_t>& data,
                                                           const std::vector<std::string>& allowed) {
  return KeyedUnarchiver::unarchiveAllowing(data, allowed);
}

// The class names are checked before the first decoder runs, so an archive with a name outside the
// list is turned down without decoding anything. The order of the tests matters, because the check
// needs an opened archive.
std::shared_ptr<ArchivableObject> KeyedUnarchiver::unarchiveAllowing(const std::vector<std::uint8_t>& data,
                                                                     const std::vector<std::string>& allowed) {
  KeyedUnarchiver coder;
  if (!coder.open(data) || !coder.namesOnlyClasses(allowed)) return nullptr;
  const auto root = coder.rootUID();
  return root ? coder.objectAt(*root) : nullptr;
}

// Goes through all of "$objects", whether or not the root reaches an entry. A dictionary with a
// "$classname" counts as a class description, and a name that is no string fails the check. With
// an empty list, only archives without class descriptions pass.
bool KeyedUnarchiver::namesOnlyClasses(const std::vector<std::string>& allowed) const {
  const Archive& a = *archive_;
  for (std::uint64_t uid = 0; uid < a.objectCount; ++uid) {
    const Ref object = a.object(uid);
    if (!a.isDictionary(object)) continue;
    const Ref name = a.view.value(object, "$classname");
    if (name == kNoRef) continue;
    const auto text = a.view.string(name);
    if (!text || std::find(allowed.begin(), allowed.end(), *text) == allowed.end()) return false;
  }
  return true;
}

// True says that the archive opened and passed the class check, not that the callback found its
// keys.
bool decodeTopLevelKeysOfClasses(const std::vector<std::uint8_t>& data, const std::vector<std::string>& allowed,
                                 const std::function<void(KeyedUnarchiver&)>& decode) {
  KeyedUnarchiver coder;
  if (!coder.open(data) || !coder.namesOnlyClasses(allowed)) return false;
  coder.current_ = coder.archive_->top;
  if (decode) decode(coder);
  return true;
}

// The unarchiver exists for this call alone, so the callback must not keep a reference to it.
bool KeyedUnarchiver::decodeTopLevelKeys(const std::vector<std::uint8_t>& data,
                                         const std::function<void(KeyedUnarchiver&)>& decode) {
  KeyedUnarchiver coder;
  if (!coder.open(data)) return false;
  // With "$top" as the current object, the decode calls read the keys that
  // archivedDataWithTopLevelKeys wrote.
  coder.current_ = coder.archive_->top;
  if (decode) decode(coder);
  return true;
}

// Uses no registered decoders, as valueAt knows the container classes itself. An empty result
// means failure, while a root of UID 0 gives a null value.
std::optional<PropertyValue> KeyedUnarchiver::unarchiveValueWithData(const std::vector<std::uint8_t>& data) {
  KeyedUnarchiver coder;
  if (!coder.open(data)) return std::nullopt;
  const auto root = coder.rootUID();
  if (!root) return std::nullopt;
  // Twenty nested arrays, each naming the next one twice, take little space but would expand to
  // 2^20 = 1048576 values; the budget stops them.
  std::size_t budget = 1000000;  // shared references could otherwise expand without end
  return coder.valueAt(*root, 0, &budget);
}

// Rebuilds a plain value from an entry and, recursively, from the entries it refers to. UID 0 is a
// null value and an empty result a failure; a failure anywhere below fails the whole value. The
// budget is shared by the entire recursion through the pointer.
std::optional<PropertyValue> KeyedUnarchiver::valueAt(std::uint64_t uid, int depth, std::size_t* budget) {
  if (uid == 0) return PropertyValue();
  const Archive& a = *archive_;
  const plistnodes::BinaryPlistView& v = a.view;
  if (uid >= a.objectCount || depth > kMaximumObjectDepth || *budget == 0) return std::nullopt;
  // Charged per visit, not per entry, so an object reached by two references costs twice.
  --*budget;
  const Ref dict = a.object(uid);
  // An entry that is not a dictionary is stored as a plain value, with no class to look up. It
  // draws on the same budget.
  if (!a.isDictionary(dict)) return v.propertyValue(dict, 0, budget);
  // An object that holds itself has no value; expanded, its every level would call it
  // twice more until the budget ran out.
  if (std::find(valuePath_.begin(), valuePath_.end(), uid) != valuePath_.end()) return std::nullopt;
  // Pops the UID on every way out of the function, of which there are many. The path therefore
  // holds just the ancestors of the current object, and two siblings may share an object without
  // being taken for a cycle.
  struct PathEntry {
    std::vector<std::uint64_t>& path;
    ~PathEntry() { path.pop_back(); }
  };
  valuePath_.push_back(uid);
  const PathEntry onPath{valuePath_};
  const auto classRef = v.uid(v.value(dict, "$class"));
  if (!classRef) return std::nullopt;
  const Ref desc = a.object(*classRef);
  const auto className = a.isDictionary(desc) ? v.string(v.value(desc, "$classname")) : std::nullopt;
  if (!className) return std::nullopt;
  // Reads a field that has to be an array made up of UIDs; a missing field or another kind of item
  // gives an empty result, which fails the value.
  auto uidList = [&](const char* key) -> std::optional<std::vector<std::uint64_t>> {
    const Ref array = v.value(dict, key);
    if (v.kind(array) != plistnodes::BinaryPlistView::Kind::array) return std::nullopt;
    std::vector<std::uint64_t> uids;
    const std::uint64_t n = v.count(array);
    // Reading the list is work too: a long list that many objects share costs each of them.
    if (n > *budget) return std::nullopt;
    *budget -= std::size_t(n);
    // Reserved after the budget check, so a huge count in the archive cannot ask for more memory
    // than the budget allows.
    uids.reserve(std::size_t(n));
    for (std::uint64_t i = 0; i < n; ++i) {
      const auto u = v.uid(v.item(array, i));
      if (!u) return std::nullopt;
      uids.push_back(*u);
    }
    return uids;
  };
  // Sets come back as arrays in their stored order.
  if (*className == "NSArray" || *className == "NSMutableArray" || *className == "NSSet" ||
      *className == "NSMutableSet" || *className == "NSOrderedSet" || *className == "NSMutableOrderedSet") {
    const auto uids = uidList("NS.objects");
    if (!uids) return std::nullopt;
    PropertyValue::Array items;
    for (std::uint64_t u : *uids) {
      auto item = valueAt(u, depth + 1, budget);
      // A null element fails the whole collection instead of leaving a gap.
      if (!item || item->isNull()) return std::nullopt;
      items.push_back(std::move(*item));
    }
    return PropertyValue(std::move(items));
  }
  // Keys must be strings. Three pairs cost 1 for the dictionary and 6 for its two lists before the
  // first key is decoded.
  if (*className == "NSDictionary" || *className == "NSMutableDictionary") {
    const auto keys = uidList("NS.keys");
    const auto values = uidList("NS.objects");
    if (!keys || !values || keys->size() != values->size()) return std::nullopt;
    auto result = ODOrderedDictionary::dictionaryWithCapacity(keys->size());
    for (std::size_t i = 0; i < keys->size(); ++i) {
      auto key = valueAt((*keys)[i], depth + 1, budget);
      if (!key || !key->asString()) return std::nullopt;
      auto value = valueAt((*values)[i], depth + 1, budget);
      if (!value || value->isNull()) return std::nullopt;
      result->setObject(std::move(*value), *key->asString());
    }
    return PropertyValue(result);
  }
  // This is a string wrapped in an object, with its text directly under "NS.string"; plain string
  // entries were dealt with further up.
  if (*className == "NSString" || *className == "NSMutableString") {
    auto s = v.string(v.value(dict, "NS.string"));
    if (!s) return std::nullopt;
    return PropertyValue(std::move(*s));
  }
  // With the flag set, an attributed string is reduced to its text, found by reference under
  // "NSString", and its attributes are dropped. With the flag off it fails, and so does the value
  // around it.
  if (attributedStringsAsText_ && (*className == "NSAttributedString" || *className == "NSMutableAttributedString")) {
    const auto text = v.uid(v.value(dict, "NSString"));
    if (!text || *text == 0) return std::nullopt;
    auto s = valueAt(*text, depth + 1, budget);
    if (!s || !s->asString()) return std::nullopt;
    return s;
  }
  if (*className == "NSData" || *className == "NSMutableData") {
    const Ref data = v.value(dict, "NS.data");
    if (v.kind(data) != plistnodes::BinaryPlistView::Kind::data) return std::nullopt;
    return v.propertyValue(data);
  }
  return std::nullopt;
}

// The result has one element per stored item: an item that is no UID, or whose object cannot be
// decoded, is null at its position. An empty optional means there is no such array, as opposed to
// an empty one.
std::optional<std::vector<std::shared_ptr<ArchivableObject>>> KeyedUnarchiver::decodeObjectList(
    const std::string& key) {
  const plistnodes::BinaryPlistView& v = archive_->view;
  const Ref list = field(key);
  if (v.kind(list) != plistnodes::BinaryPlistView::Kind::array) return std::nullopt;
  const std::uint64_t n = v.count(list);
  std::vector<std::shared_ptr<ArchivableObject>> out;
  out.reserve(std::size_t(n));
  for (std::uint64_t i = 0; i < n; ++i) out.push_back(objectAt(v.uid(v.item(list, i)).value_or(0)));
  return out;
}

// Reads plain entries alone; an archived object in the list comes back as a null value, so
// positions still match. A list longer than maxCount is refused before memory is reserved.
std::optional<std::vector<PropertyValue>> KeyedUnarchiver::decodeValueList(const std::string& key,
                                                                           std::size_t maxCount) const {
  const plistnodes::BinaryPlistView& v = archive_->view;
  const Ref list = field(key);
  if (v.kind(list) != plistnodes::BinaryPlistView::Kind::array || v.count(list) > maxCount) return std::nullopt;
  const std::uint64_t n = v.count(list);
  std::vector<PropertyValue> out;
  out.reserve(std::size_t(n));
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto uid = v.uid(v.item(list, i));
    // UID 0 is left out because its entry is the string "$null", which would otherwise be read as
    // ordinary text.
    const Ref node = uid && *uid > 0 && *uid < archive_->objectCount ? archive_->object(*uid) : kNoRef;
    std::optional<PropertyValue> value;
    if (node != kNoRef && !archive_->isDictionary(node)) value = v.propertyValue(node);
    out.push_back(value ? *value : PropertyValue());
  }
  return out;
}

// The caller chooses the decoder, so neither the object's "$class" nor the registry is consulted.
std::shared_ptr<ArchivableObject> KeyedUnarchiver::decodeObjectAs(const std::string& key, const Decoder& decoder) {
  const auto uid = archive_->view.uid(field(key));
  return uid ? objectAtWithDecoder(*uid, decoder) : nullptr;
}

// Elements that cannot be decoded stay as null in their place; a list that is missing or too long
// gives an empty optional.
std::optional<std::vector<std::shared_ptr<ArchivableObject>>> KeyedUnarchiver::decodeObjectListAs(
    const std::string& key, const Decoder& decoder, std::size_t maxCount) {
  const plistnodes::BinaryPlistView& v = archive_->view;
  const Ref list = field(key);
  if (v.kind(list) != plistnodes::BinaryPlistView::Kind::array || v.count(list) > maxCount) return std::nullopt;
  const std::uint64_t n = v.count(list);
  std::vector<std::shared_ptr<ArchivableObject>> out;
  out.reserve(std::size_t(n));
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto uid = v.uid(v.item(list, i));
    out.push_back(uid ? objectAtWithDecoder(*uid, decoder) : nullptr);
  }
  return out;
}

// The result is not kept in decoded_, since another caller may read the same entry with a
// different decoder. Two references to one entry therefore give two objects.
std::shared_ptr<ArchivableObject> KeyedUnarchiver::objectAtWithDecoder(std::uint64_t uid, const Decoder& decoder) {
  const Archive& a = *archive_;
  if (uid == 0 || uid >= a.objectCount || !decoder) return nullptr;
  // Shared with objectAt, so a cycle that passes through both functions is noticed too.
  for (std::uint64_t u : inProgress_)
    if (u == uid) return nullptr;
  if (depth_ >= kMaximumObjectDepth) return nullptr;
  const Ref dict = a.object(uid);
  if (!a.isDictionary(dict)) return nullptr;
  // The decoder sees the object through current_, so it is switched for the call and restored
  // after. Depth and the list of UIDs in progress go up and down with it; a step left out would
  // make later fields come from the wrong object.
  const Ref saved = current_;
  current_ = dict;
  ++depth_;
  inProgress_.push_back(uid);
  std::shared_ptr<ArchivableObject> object = decoder(*this);
  inProgress_.pop_back();
  --depth_;
  current_ = saved;
  return object;
}

// Tries "$classname" first and then "$classes" in order, so a class without its own decoder is
// read by its nearest registered ancestor. With the built-in entries, "NSMutableArray" finds
// nothing and the next name, "NSArray", gives ArchivedArray::decode.
const KeyedUnarchiver::Decoder* KeyedUnarchiver::decoderForClass(std::uint64_t classUID) {
  // An empty slot records that the class has no decoder, so the names are not searched again.
  if (auto it = decoders_.find(classUID); it != decoders_.end()) return it->second ? &*it->second : nullptr;
  const Archive& a = *archive_;
  const plistnodes::BinaryPlistView& v = a.view;
  std::optional<Decoder> found;
  const Ref desc = a.object(classUID);
  if (a.isDictionary(desc)) {
    std::vector<std::string> names;
    if (auto n = v.string(v.value(desc, "$classname"))) names.push_back(*n);
    const Ref classes = v.value(desc, "$classes");
    if (v.kind(classes) == plistnodes::BinaryPlistView::Kind::array) {
      const std::uint64_t count = v.count(classes);
      for (std::uint64_t i = 0; i < count; ++i)
        if (auto n = v.string(v.item(classes, i))) names.push_back(*n);
    }
    Registry& r = registry();
    // Held for the search alone. The decoder is copied and later runs without the lock, so it may
    // decode nested objects or register classes without a deadlock.
    std::lock_guard lock(r.mutex);
    for (const auto& n : names) {
      if (auto it = r.decoders.find(n); it != r.decoders.end()) {
        found = it->second;
        break;
      }
    }
  }
  // The returned pointer is in use while nested objects add further classes here, so the container
  // must keep its elements in place when it grows.
  auto& slot = decoders_[classUID];
  slot = std::move(found);
  return slot ? &*slot : nullptr;
}

// Decodes an entry through the decoder of its class. Objects are remembered by UID, so references
// to the same entry share one object. Null stands for UID 0, a UID out of range, an unknown class,
// a cycle or nesting past the limit.
std::shared_ptr<ArchivableObject> KeyedUnarchiver::objectAt(std::uint64_t uid) {
  const Archive& a = *archive_;
  if (uid == 0 || uid >= a.objectCount) return nullptr;
  if (auto it = decoded_.find(uid); it != decoded_.end()) return it->second;
  // If A holds B and B refers back to A, B gets null for A and both are completed.
  for (std::uint64_t u : inProgress_)
    if (u == uid) return nullptr;  // a cycle: the object is still being decoded
  if (depth_ >= kMaximumObjectDepth) return nullptr;

  const Ref dict = a.object(uid);
  if (!a.isDictionary(dict)) return nullptr;
  const auto classRef = a.view.uid(a.view.value(dict, "$class"));
  if (!classRef || *classRef >= a.objectCount) return nullptr;
  const Decoder* decoder = decoderForClass(*classRef);
  if (!decoder) return nullptr;

  const Ref saved = current_;
  current_ = dict;
  ++depth_;
  inProgress_.push_back(uid);
  std::shared_ptr<ArchivableObject> object = (*decoder)(*this);
  inProgress_.pop_back();
  --depth_;
  current_ = saved;
  // Failures are not remembered: an object may fail because it was reached at the depth limit or
  // inside a cycle, and still decode when reached another way.
  if (object) decoded_[uid] = object;
  return object;
}

// The single way to a field of the current object. With no current object it answers as for an
// absent key.
KeyedUnarchiver::Ref KeyedUnarchiver::field(const std::string& key) const {
  return current_ == kNoRef ? kNoRef : archive_->view.value(current_, key);
}

// Also true for a field that holds UID 0; referencesNullForKey tells the two apart.
bool KeyedUnarchiver::containsValueForKey(const std::string& key) const { return field(key) != kNoRef; }

bool KeyedUnarchiver::referencesNullForKey(const std::string& key) const {
  const auto uid = archive_->view.uid(field(key));
  return uid && *uid == 0;
}

// An absent key or a field that is no number counts as false.
bool KeyedUnarchiver::decodeBool(const std::string& key) const { return decodeInteger(key) != 0; }

// Gives 0 for an absent key and for other kinds, so callers who must know the difference ask
// containsValueForKey first.
std::int64_t KeyedUnarchiver::decodeInteger(const std::string& key) const {
  const plistnodes::BinaryPlistView& v = archive_->view;
  const Ref node = field(key);
  std::int64_t i = 0;
  if (v.integer(node, &i)) return i;
  double d = 0;
  if (v.kind(node) == plistnodes::BinaryPlistView::Kind::real && v.real(node, &d)) {
    // Converting a double outside the integer's range is undefined, and 9.2e18 lies just below
    // 2^63. The test is written as a negation so that NaN, for which both comparisons are false,
    // gives 0 as well.
    if (!(d > -9.2e18 && d < 9.2e18)) return 0;
    return static_cast<std::int64_t>(d);
  }
  return 0;
}

// Reals are tried first because decodeInteger would cut 2.5 down to 2; it serves here for fields
// stored as integers.
double KeyedUnarchiver::decodeDouble(const std::string& key) const {
  const plistnodes::BinaryPlistView& v = archive_->view;
  const Ref node = field(key);
  double d = 0;
  if (v.kind(node) == plistnodes::BinaryPlistView::Kind::real && v.real(node, &d)) return d;
  return static_cast<double>(decodeInteger(key));
}

std::vector<std::uint8_t> KeyedUnarchiver::decodeBytes(const std::string& key) const {
  const plistnodes::BinaryPlistView& v = archive_->view;
  Ref node = field(key);
  if (auto uid = v.uid(node)) node = archive_->object(*uid);  // a data object stored by reference
  const auto data = v.data(node);
  if (!data) return {};
  // The bytes are copied, so the result does not depend on the archive staying alive.
  const auto* b = reinterpret_cast<const std::uint8_t*>(data->data());
  return std::vector<std::uint8_t>(b, b + data->size());
}

// Null is the answer for an absent key, a null reference and an object that cannot be decoded.
std::shared_ptr<ArchivableObject> KeyedUnarchiver::decodeObject(const std::string& key) {
  const auto uid = archive_->view.uid(field(key));
  return uid ? objectAt(*uid) : nullptr;
}

// For scalars and other entries stored as plain nodes. A null reference gives an empty result
// here, not a null value.
std::optional<PropertyValue> KeyedUnarchiver::decodeValueObject(const std::string& key) const {
  const auto uid = archive_->view.uid(field(key));
  if (!uid || *uid == 0 || *uid >= archive_->objectCount) return std::nullopt;
  const Ref node = archive_->object(*uid);
  if (archive_->isDictionary(node)) return std::nullopt;  // an archived object, not a plain value
  return archive_->view.propertyValue(node);
}

// Reads whole arrays and dictionaries through valueAt. Starting at depth_ makes the objects being
// decoded around it count towards the same nesting limit. A reference to UID 0 gives a null value,
// an absent key an empty result.
std::optional<PropertyValue> KeyedUnarchiver::decodePropertyListValue(const std::string& key) {
  const auto uid = archive_->view.uid(field(key));
  if (!uid) return std::nullopt;
  std::size_t budget = 1000000;  // shared references could otherwise expand without end
  return valueAt(*uid, depth_, &budget);
}

// UID 0 is excluded so that a null reference does not come back as the text "$null". An absent
// string and an empty one give the same result.
std::string KeyedUnarchiver::decodeString(const std::string& key) const {
  const auto uid = archive_->view.uid(field(key));
  if (!uid || *uid == 0 || *uid >= archive_->objectCount) return {};
  const Ref node = archive_->object(*uid);
  if (archive_->view.kind(node) != plistnodes::BinaryPlistView::Kind::string) return {};
  return archive_->view.string(node).value_or(std::string());
}

// Finds the elements of an array that is an object of its own, as addArray writes it. The class is
// not looked at: a dictionary with an "NS.objects" array is enough. An array longer than maxCount
// counts as absent.
KeyedUnarchiver::Ref KeyedUnarchiver::arrayElements(const std::string& key, std::size_t maxCount) const {
  const plistnodes::BinaryPlistView& v = archive_->view;
  const auto uid = v.uid(field(key));
  if (!uid || *uid == 0 || *uid >= archive_->objectCount) return kNoRef;
  const Ref dict = archive_->object(*uid);
  const Ref elements = archive_->isDictionary(dict) ? v.value(dict, "NS.objects") : kNoRef;
  if (v.kind(elements) != plistnodes::BinaryPlistView::Kind::array) return kNoRef;
  if (v.count(elements) > maxCount) return kNoRef;
  return elements;
}

// Null elements stay in place, so the result has as many elements as the archive's array.
std::optional<std::vector<std::shared_ptr<ArchivableObject>>> KeyedUnarchiver::decodeObjectArray(
    const std::string& key, std::size_t maxCount) {
  const Ref elements = arrayElements(key, maxCount);
  if (elements == kNoRef) return std::nullopt;
  const plistnodes::BinaryPlistView& v = archive_->view;
  const std::uint64_t n = v.count(elements);
  std::vector<std::shared_ptr<ArchivableObject>> out;
  out.reserve(std::size_t(n));
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto uid = v.uid(v.item(elements, i));
    out.push_back(uid ? objectAt(*uid) : nullptr);
  }
  return out;
}

std::optional<std::vector<PropertyValue>> KeyedUnarchiver::decodeValueArray(const std::string& key,
                                                                            std::size_t maxCount) const {
  const Ref elements = arrayElements(key, maxCount);
  if (elements == kNoRef) return std::nullopt;
  const plistnodes::BinaryPlistView& v = archive_->view;
  const std::uint64_t n = v.count(elements);
  std::vector<PropertyValue> out;
  out.reserve(std::size_t(n));
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto uid = v.uid(v.item(elements, i));
    // The upper bound needs no test here, as object answers kNoRef for a UID past the end. UID 0
    // must be tested, because it is a valid entry holding "$null".
    const Ref node = uid && *uid > 0 ? archive_->object(*uid) : kNoRef;
    std::optional<PropertyValue> value;
    if (node != kNoRef && !archive_->isDictionary(node)) value = v.propertyValue(node);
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

// Undoes fileURLStringFromPath and answers an empty string for anything that is not a usable file
// URL; an accepted path is never empty.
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
    // Both hex digits must lie inside the text, so a URL ending in "%4" is refused.
    if (i + 2 >= url.size() || digit(url[i + 1]) < 0 || digit(url[i + 2]) < 0) return {};
    path.push_back(char(digit(url[i + 1]) * 16 + digit(url[i + 2])));
    i += 2;
  }
  // "file://localhost/..." names the same path.
  if (path.compare(0, 9, "localhost") == 0) path.erase(0, 9);
  // Any other host leaves the text without a leading '/' and is refused. So is "%00", since a NUL
  // inside a path would cut it short in calls that take C strings.
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return {};
  return path;
}

void ArchivedURL::encodeWithCoder(KeyedArchiver& coder) const {
  // The null base is written explicitly, so the key exists and refers to "$null"; the full URL is
  // under "NS.relative".
  coder.encodeObject(nullptr, "NS.base");
  coder.encodeValueObject(fileURLStringFromPath(path), "NS.relative");
}

// Gives an object even when the URL cannot be used; its path is then empty, and callers have to
// test that.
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
  // pointValue has set the kind to point, so it is replaced here.
  v->kind = Kind::rect;
  v->width = width;
  v->height = height;
  return v;
}

namespace {

// to_chars gives the shortest text that reads back as the same double, whatever the locale. Such a
// text needs at most 24 characters, so the buffer is large enough.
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

// The kind is stored as a number that decode compares with 1, 2 and 3 for point, size and
// rectangle, so the enumeration has to keep those values. A rectangle is written as "{{1, 2}, {3,
// 4}}".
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

// The number of values must fit the kind exactly, so a point with four numbers is refused. An
// absent text parses to none and is refused as well.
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

// Elements that could not be decoded are dropped, so later ones move up. An absent list gives an
// empty array, not a failure.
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
  // An opaque red becomes "1 0 0" and a NUL, a half transparent one "1 0 0 0.5" and a NUL. The
  // number of components is how parseComponents' callers learn whether alpha was written.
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
  // Reads up to the first NUL, or to the end of the data when there is none.
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  return parseNumberList(text, " \t\n", out);
}

}  // namespace

void ArchivedColor::encodeWithCoder(KeyedArchiver& coder) const {
  // decode takes 1 and 2 as the red, green and blue form and 3 and 4 as the white form, so the
  // enumeration's values have to stay in line with that.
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
  // The branches above have let through just 1 to 4, so the cast yields a space one of them has
  // read.
  c->space = static_cast<Space>(space);
  return c;
}

// ---- index sets ----

std::shared_ptr<ArchivedIndexSet> ArchivedIndexSet::indexSetWithIndexesInRange(std::uint64_t location,
                                                                              std::uint64_t length) {
  auto s = std::make_shared<ArchivedIndexSet>();
  // A length of zero gives a set without ranges, because a stored range is expected to hold at
  // least one index.
  if (length) s->ranges.push_back({location, length});
  return s;
}

// The number of ranges selects the form: for none the count alone, for one its location and length
// as integers, for more a packed byte string.
void ArchivedIndexSet::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeInteger(static_cast<std::int64_t>(ranges.size()), "NSRangeCount");
  if (ranges.size() == 1) {
    coder.encodeInteger(static_cast<std::int64_t>(ranges[0].location), "NSLocation");
    coder.encodeInteger(static_cast<std::int64_t>(ranges[0].length), "NSLength");
  } else if (ranges.size() > 1) {
    // Location and length of each range as base-128 numbers, low group first.
    std::vector<std::uint8_t> bytes;
    // Seven bits per byte, with the top bit set while more follow. 300 gives 0xAC (its low bits
    // 0x2C plus 0x80) and then 0x02. The loop runs at least once, so zero still takes one byte.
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

// Mirrors the three forms of encodeWithCoder. Malformed content gives null, while an absent or
// zero count gives an empty set.
std::shared_ptr<ArchivableObject> ArchivedIndexSet::decode(KeyedUnarchiver& coder) {
  auto s = std::make_shared<ArchivedIndexSet>();
  const std::int64_t count = coder.decodeInteger("NSRangeCount");
  if (count < 0) return nullptr;
  if (count == 1) {
    const std::int64_t location = coder.decodeInteger("NSLocation");
    const std::int64_t length = coder.decodeInteger("NSLength");
    // Integers are read as signed, so a value with its top bit set shows up as negative and is
    // refused.
    if (location < 0 || length < 0) return nullptr;
    if (length) s->ranges.push_back({static_cast<std::uint64_t>(location), static_cast<std::uint64_t>(length)});
    return s;
  }
  if (count == 0) return s;
  const std::vector<std::uint8_t> bytes = coder.decodeBytes("NSRangeData");
  // Each range takes at least two bytes, so the count is checked against the data.
  if (static_cast<std::uint64_t>(count) > bytes.size() / 2) return nullptr;
  std::size_t i = 0;
  // Reads the next number and moves i past it. 0xAC 0x02 gives 0x2C + (2 << 7) = 300. It fails
  // when the data ends in mid-number, or when the tenth byte, the last with room in 64 bits, still
  // announces another.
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
  // One past the last index read so far. A range may start right there but not before: after {0,
  // 5} the range {5, 2} is accepted and {4, 2} is refused.
  std::uint64_t end = 0;
  for (std::int64_t k = 0; k < count; ++k) {
    Range r;
    if (!get(r.location) || !get(r.length)) return nullptr;
    // Ranges ascend without overlap and end inside the index space.
    if (r.length == 0 || r.location < end || r.length > UINT64_MAX - r.location) return nullptr;
    // Cannot wrap, because the check above compares the length with the room left after the
    // location instead of adding first.
    end = r.location + r.length;
    s->ranges.push_back(r);
  }
  return s;
}

}  // namespace od
