// One XMP metadata object behind typed getters and setters addressed by a qualified key
// ("od:EffectsOrder") and the namespace URI its prefix stands for. The wrapper either
// owns the object (made from packet bytes; freed with the wrapper) or borrows it from
// its creator (an open image's record), which must then outlive the wrapper.
//
// No toolkit error leaves the wrapper: a failed read answers as if the key were absent,
// a failed write or delete does nothing, a failed serialisation gives no packet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Backend/Formats/Metadata/XMPLayer.h"

namespace od {

class ODXMPMetaData {
 public:
  /// Starts the toolkit and registers the namespaces (see xmpInitialize in the XMP
  /// layer); false when it could not start.
  static bool xmpInitialize();
  /// Shuts the toolkit down when it was started; errors are ignored. Only for the very
  /// end of a process: the toolkit cannot start again afterwards.
  static void xmpTerminate();
  /// The Camera Raw settings namespace (prefix crs), a new string on every call.
  static std::string cameraRawNamespace();
  /// The application's own namespace of stored adjustments (prefix od).
  static std::string ownNamespace() { return kXMPNamespaceOrdalith; }

  /// A wrapper owning the object parsed from the packet; none when it does not parse.
  static std::unique_ptr<ODXMPMetaData> initWithXMPData(std::string_view packet);
  /// A wrapper of the object that stays its owner's; none for none.
  static std::unique_ptr<ODXMPMetaData> initWithXMPMetaObject(XMPMetaObject* object) {
    return initWithXMPMetaObject(object, false);
  }
  static std::unique_ptr<ODXMPMetaData> initWithXMPMetaObject(XMPMetaObject* object, bool isOwner) {
    return object ? std::unique_ptr<ODXMPMetaData>(new ODXMPMetaData(object, isOwner)) : nullptr;
  }
  ~ODXMPMetaData();
  ODXMPMetaData(const ODXMPMetaData&) = delete;
  ODXMPMetaData& operator=(const ODXMPMetaData&) = delete;

  XMPMetaObject* meta() const { return object_; }
  XMPMetaObject* xmpMetaObject() const { return object_; }
  bool isOwner() const { return owner_; }

  /// The object serialised as a packet with the toolkit's default options; none on an
  /// error.
  std::optional<std::string> xmpData() const;

  // Reading: whether the property (or item) exists. The value is stored only then;
  // a null address asks for presence alone.
  bool getString(std::string* value, const std::string& key, const std::string& ns) const;
  /// The text's integer value: blanks skipped, an optional sign and the digits up to
  /// the first other character; 0 without digits, limited to the 64-bit range.
  bool getInteger(std::int64_t* value, const std::string& key, const std::string& ns) const;
  /// The text's number in the same manner (a point as decimal separator).
  bool getDouble(double* value, const std::string& key, const std::string& ns) const;
  /// An item of an array; indices count from 1.
  bool getArrayItem(std::string* value, const std::string& key, std::int64_t index, const std::string& ns) const;

  // Writing: the value first, then the key, then the namespace.
  void setProperty(const std::string& value, const std::string& key, const std::string& ns);
  /// Appends a text item; a missing array is made ordered (a sequence) or not (a bag).
  void appendArrayItem(const std::string& value, const std::string& key, const std::string& ns, bool isOrdered);
  /// Removes the property and everything below it; quiet when absent.
  void deletePropertyForKey(const std::string& key, const std::string& ns);
  /// Removes the URI from the process's registry of namespaces; the object's properties
  /// stay. The toolkit here keeps its registry for the process, so this changes nothing.
  void deleteNamespace(const std::string& ns);

  /// The number reading of getInteger and getDouble, shared with the readers of stored
  /// values elsewhere.
  static std::int64_t integerValueOfText(std::string_view text);
  static double doubleValueOfText(std::string_view text);

 private:
  ODXMPMetaData(XMPMetaObject* object, bool owner) : object_(object), owner_(owner) {}
  XMPMetaObject* object_;
  bool owner_;
};

}  // namespace od
