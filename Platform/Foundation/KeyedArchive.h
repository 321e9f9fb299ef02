// Keyed archives: object graphs stored as a property list with the keys "$archiver",
// "$version", "$top" and "$objects". Each object is a dictionary in "$objects" whose
// "$class" refers (by UID) to a class description with "$classname" and "$classes";
// objects refer to each other by UIDs; UID 0 is "$null". Archives are written as
// binary property lists and read in either form.
//
// A class takes part by deriving from ArchivableObject (writing its keyed fields) and
// registering a decoder under its class name. Colours and index sets come built in.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Platform/Foundation/PropertyValue.h"

namespace od {

class KeyedArchiver;
class KeyedUnarchiver;

class ArchivableObject {
 public:
  virtual ~ArchivableObject() = default;
  /// The archived class name, then the names of its ancestors ("NSColor", "NSObject").
  virtual std::vector<std::string> archiveClassNames() const = 0;
  virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
};

class KeyedArchiver {
 public:
  /// The binary property list of an archive with the object as its root ("root").
  static std::vector<std::uint8_t> archivedDataWithRootObject(const ArchivableObject& root);
  /// The archive of a property-list value: arrays and dictionaries become
  /// "NSMutableArray" and "NSMutableDictionary" objects; strings, numbers and data are
  /// stored as themselves.
  static std::vector<std::uint8_t> archivedDataWithRootValue(const PropertyValue& root);

  // Fields of the object being encoded, stored in its own dictionary.
  void encodeBool(bool value, const std::string& key);
  void encodeInteger(std::int64_t value, const std::string& key);
  void encodeDouble(double value, const std::string& key);
  void encodeBytes(const std::vector<std::uint8_t>& bytes, const std::string& key);
  /// Another object, stored once in "$objects" however often it is encoded; none
  /// stores a reference to "$null".
  void encodeObject(const std::shared_ptr<const ArchivableObject>& object, const std::string& key);
  /// A string, number or data object, stored as itself in "$objects" (arrays and
  /// dictionaries as their collection objects).
  void encodeValueObject(const PropertyValue& value, const std::string& key);
  /// An array ("NSArray", its elements under "NS.objects") of objects; a null element
  /// refers to "$null".
  void encodeObjectArray(const std::vector<std::shared_ptr<const ArchivableObject>>& objects,
                         const std::string& key);
  /// An array of strings, numbers or data objects.
  void encodeValueArray(const std::vector<PropertyValue>& values, const std::string& key);

  /// An archive whose keys are written by encode straight into "$top", as an archiver
  /// used without a root object writes them.
  static std::vector<std::uint8_t> archivedDataWithTopLevelKeys(const std::function<void(KeyedArchiver&)>& encode);
  /// The encoded object's own list of references under key, as collections keep
  /// "NS.objects" (none elements as "$null").
  void encodeObjectList(const std::vector<std::shared_ptr<const ArchivableObject>>& objects, const std::string& key);
  /// The encoded object's own list of references to strings, numbers or data objects
  /// under key, as dictionaries keep "NS.keys".
  void encodeValueList(const std::vector<PropertyValue>& values, const std::string& key);
  /// One element of a list of references: the object, or the plain value without one.
  struct ListElement {
    std::shared_ptr<const ArchivableObject> object;
    PropertyValue value;
  };
  /// The encoded object's own list of references to objects and plain values, as a
  /// dictionary's "NS.objects" holds both.
  void encodeElementList(const std::vector<ListElement>& elements, const std::string& key);

  KeyedArchiver();
  ~KeyedArchiver();
  KeyedArchiver(const KeyedArchiver&) = delete;
  KeyedArchiver& operator=(const KeyedArchiver&) = delete;

 private:
  std::uint64_t add(const ArchivableObject& object);
  /// add, keeping the object alive for the archiver's life.
  std::uint64_t add(const std::shared_ptr<const ArchivableObject>& object);
  std::uint64_t addArray(const std::vector<std::uint64_t>& uids);
  std::uint64_t classUID(const std::vector<std::string>& names);
  std::uint64_t addValue(const PropertyValue& value, int depth);
  /// The archive bytes with the given root; the archiver is used up.
  std::vector<std::uint8_t> finishWithRoot(std::uint64_t rootUID);

  /// Appends an item to "$objects" (taking the libplist node); its UID.
  std::uint64_t appendObject(void* node);

  // The items of the "$objects" array (libplist nodes, owned), kept apart from the
  // archive until it is written: a libplist array grows its index by a fixed step.
  std::vector<void*> objects_;
  void* current_ = nullptr;
  // Objects are stored once by identity. Callers often encode temporaries, so every
  // object encoded is held until the archiver goes: a freed object's address, reused
  // by a later one, must never name the earlier object's entry.
  std::map<const ArchivableObject*, std::uint64_t> objectUIDs_;
  std::vector<std::shared_ptr<const ArchivableObject>> retained_;
  std::map<std::string, std::uint64_t> classUIDs_;
};

/// Largest keyed archive written or read, in bytes: an archive is read in place, without
/// a copy of its objects, so it may be larger than other property lists (a selection of
/// a million runs takes some 90 MB).
inline constexpr std::size_t kMaximumKeyedArchiveSize = std::size_t(192) << 20;

class KeyedUnarchiver {
 public:
  using Decoder = std::function<std::shared_ptr<ArchivableObject>(KeyedUnarchiver&)>;

  /// Registers the decoder of a class name (replacing an earlier one). Thread-safe.
  static void registerClass(const std::string& className, Decoder decoder);

  /// The root object of an archive; none when the bytes are no keyed archive, the
  /// root's class has no decoder (neither its class nor an ancestor) or a decoder fails.
  static std::shared_ptr<ArchivableObject> unarchiveObjectWithData(const std::vector<std::uint8_t>& data);
  /// The root of an archive of property-list values (collections, strings, numbers,
  /// data); none when the bytes are no such archive, nest too deeply or expand to
  /// more than a million values.
  static std::optional<PropertyValue> unarchiveValueWithData(const std::vector<std::uint8_t>& data);
  template <class T>
  static std::shared_ptr<T> unarchiveObjectOfClass(const std::vector<std::uint8_t>& data) {
    return std::dynamic_pointer_cast<T>(unarchiveObjectWithData(data));
  }

  // Fields of the object being decoded; missing or mistyped fields give 0, NO, empty.
  bool containsValueForKey(const std::string& key) const;
  /// Whether the field is a reference to "$null" (an object encoded as none).
  bool referencesNullForKey(const std::string& key) const;
  bool decodeBool(const std::string& key) const;
  std::int64_t decodeInteger(const std::string& key) const;
  double decodeDouble(const std::string& key) const;
  std::vector<std::uint8_t> decodeBytes(const std::string& key) const;
  /// The object a field refers to; none for "$null", a cycle or an unknown class.
  std::shared_ptr<ArchivableObject> decodeObject(const std::string& key);
  /// The string, number or data object a field refers to.
  std::optional<PropertyValue> decodeValueObject(const std::string& key) const;
  /// The string a field refers to; empty when it is none.
  std::string decodeString(const std::string& key) const;
  /// The property-list value a field refers to (collections of strings, numbers and
  /// data, nested); none when it, or anything inside it, is an object of another class.
  std::optional<PropertyValue> decodePropertyListValue(const std::string& key);
  /// Lets decodePropertyListValue read an attributed string (inside the value) as its
  /// text alone, its attributes unread; off at first.
  void setReadsAttributedStringsAsText(bool on) { attributedStringsAsText_ = on; }
  /// The elements of an array field, in order (null where an element does not
  /// decode); none when the field is no array or holds more than maxCount elements.
  std::optional<std::vector<std::shared_ptr<ArchivableObject>>> decodeObjectArray(
      const std::string& key, std::size_t maxCount = kMaxDecodedArrayCount);
  /// The plain values of an array field (objects among them give null values); none
  /// as for decodeObjectArray.
  std::optional<std::vector<PropertyValue>> decodeValueArray(const std::string& key,
                                                             std::size_t maxCount = kMaxDecodedArrayCount) const;
  /// The most elements an array field gives unless the caller allows fewer.
  static constexpr std::size_t kMaxDecodedArrayCount = std::size_t(1) << 20;

  /// Opens an archive written with archivedDataWithTopLevelKeys and lets decode read
  /// the keys of "$top"; false when the bytes are no keyed archive.
  static bool decodeTopLevelKeys(const std::vector<std::uint8_t>& data,
                                 const std::function<void(KeyedUnarchiver&)>& decode);
  /// The objects of the decoded object's own list of references under key (none for
  /// elements that cannot be decoded); none when the field holds no list.
  std::optional<std::vector<std::shared_ptr<ArchivableObject>>> decodeObjectList(const std::string& key);
  /// The plain values of the decoded object's own list of references under key (null
  /// values for objects); none when the field holds no list or more than maxCount.
  std::optional<std::vector<PropertyValue>> decodeValueList(const std::string& key,
                                                            std::size_t maxCount = kMaxDecodedArrayCount) const;
  /// The object a field refers to, decoded by the given decoder whatever its archived
  /// class (for objects whose class name is shared, as dictionaries of objects are);
  /// none for "$null", no object, or a cycle.
  std::shared_ptr<ArchivableObject> decodeObjectAs(const std::string& key, const Decoder& decoder);
  /// decodeObjectAs for each element of the decoded object's own list of references;
  /// none when the field holds no list or more than maxCount.
  std::optional<std::vector<std::shared_ptr<ArchivableObject>>> decodeObjectListAs(
      const std::string& key, const Decoder& decoder, std::size_t maxCount = kMaxDecodedArrayCount);

  ~KeyedUnarchiver();
  KeyedUnarchiver(const KeyedUnarchiver&) = delete;
  KeyedUnarchiver& operator=(const KeyedUnarchiver&) = delete;

 private:
  friend std::shared_ptr<ArchivableObject> unarchiveObjectOfClasses(const std::vector<std::uint8_t>& data,
                                                                    const std::vector<std::string>& allowed);
  friend bool decodeTopLevelKeysOfClasses(const std::vector<std::uint8_t>& data,
                                          const std::vector<std::string>& allowed,
                                          const std::function<void(KeyedUnarchiver&)>& decode);
  /// Every class the opened archive names is one of the allowed ones.
  bool namesOnlyClasses(const std::vector<std::string>& allowed) const;
  /// An object of the archive's property list (its number there).
  using Ref = std::uint64_t;
  static constexpr Ref kNoRef = ~Ref{0};
  struct Archive;

  KeyedUnarchiver();
  /// Opens a keyed archive; false when the bytes are none.
  bool open(const std::vector<std::uint8_t>& data);
  std::optional<std::uint64_t> rootUID() const;
  static std::shared_ptr<ArchivableObject> unarchiveAllowing(const std::vector<std::uint8_t>& data,
                                                             const std::vector<std::string>& allowed);
  Ref field(const std::string& key) const;
  /// The "NS.objects" array of the array object a field refers to; kNoRef when none.
  Ref arrayElements(const std::string& key, std::size_t maxCount) const;
  /// The decoder of an archived class (its own or the nearest ancestor's), found once.
  const Decoder* decoderForClass(std::uint64_t classUID);
  std::shared_ptr<ArchivableObject> objectAt(std::uint64_t uid);
  /// The object decoded by the decoder given (not kept for later references).
  std::shared_ptr<ArchivableObject> objectAtWithDecoder(std::uint64_t uid, const Decoder& decoder);
  std::optional<PropertyValue> valueAt(std::uint64_t uid, int depth, std::size_t* budget);

  std::unique_ptr<Archive> archive_;
  Ref current_ = kNoRef;  // dictionary of the object being decoded
  int depth_ = 0;
  bool attributedStringsAsText_ = false;
  std::unordered_map<std::uint64_t, std::shared_ptr<ArchivableObject>> decoded_;  // by UID
  std::map<std::uint64_t, std::optional<Decoder>> decoders_;  // by class UID
  std::vector<std::uint64_t> inProgress_;
  std::vector<std::uint64_t> valuePath_;  // the plain values being decoded, outermost first
};

/// A colour as archives keep it: calibrated or device RGB or white with alpha
/// (archived as "NSColor").
class ArchivedColor : public ArchivableObject {
 public:
  enum class Space { calibratedRGB = 1, deviceRGB = 2, calibratedWhite = 3, deviceWhite = 4 };

  static std::shared_ptr<ArchivedColor> colorWithCalibratedRed(double red, double green, double blue, double alpha);
  static std::shared_ptr<ArchivedColor> colorWithCalibratedWhite(double white, double alpha);
  // The named colours of the system.
  static std::shared_ptr<ArchivedColor> blackColor();
  static std::shared_ptr<ArchivedColor> whiteColor();
  static std::shared_ptr<ArchivedColor> grayColor();
  static std::shared_ptr<ArchivedColor> yellowColor();

  Space space = Space::calibratedRGB;
  // RGB colours use red, green and blue; white colours use white.
  double red = 0, green = 0, blue = 0, white = 0, alpha = 1;

  std::vector<std::string> archiveClassNames() const override { return {"NSColor", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);
};

/// A file location as archives keep it ("NSURL": no base, the "file://" URL text under
/// "NS.relative"). path is the absolute path; bytes outside the URL's plain characters
/// are percent-encoded in the text.
class ArchivedURL : public ArchivableObject {
 public:
  std::string path;

  static std::string fileURLStringFromPath(const std::string& path);
  /// The path of a "file://" URL text; empty for any other text or bad escapes.
  static std::string pathFromFileURLString(const std::string& url);

  std::vector<std::string> archiveClassNames() const override { return {"NSURL", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);
};

/// A point, size or rectangle as archives keep one in a value object ("NSValue" with
/// "NS.special" 1, 2 or 3 and the text "{x, y}", "{w, h}" or "{{x, y}, {w, h}}").
class ArchivedGeometryValue : public ArchivableObject {
 public:
  enum class Kind { point = 1, size = 2, rect = 3 };
  Kind kind = Kind::point;
  double x = 0, y = 0, width = 0, height = 0;

  static std::shared_ptr<ArchivedGeometryValue> pointValue(double x, double y);
  static std::shared_ptr<ArchivedGeometryValue> sizeValue(double width, double height);
  static std::shared_ptr<ArchivedGeometryValue> rectValue(double x, double y, double width, double height);

  std::vector<std::string> archiveClassNames() const override { return {"NSValue", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);
};

/// An array of archived objects (archived as "NSMutableArray").
class ArchivedArray : public ArchivableObject {
 public:
  std::vector<std::shared_ptr<const ArchivableObject>> objects;

  std::vector<std::string> archiveClassNames() const override { return {"NSMutableArray", "NSArray", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);
};

/// A set of unsigned indexes kept as ascending, disjoint ranges (archived as
/// "NSIndexSet").
class ArchivedIndexSet : public ArchivableObject {
 public:
  struct Range {
    std::uint64_t location = 0, length = 0;
    friend bool operator==(const Range&, const Range&) = default;
  };
  static std::shared_ptr<ArchivedIndexSet> indexSetWithIndexesInRange(std::uint64_t location, std::uint64_t length);

  std::vector<Range> ranges;

  std::vector<std::string> archiveClassNames() const override { return {"NSIndexSet", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);
};

}  // namespace od
