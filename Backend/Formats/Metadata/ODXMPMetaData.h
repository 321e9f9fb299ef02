// The XMP metadata object as the interface holds it: a view of an XMP object that
// belongs to someone else (an open image's record). It never frees the object.
#pragma once

#include <memory>

#include "Backend/Formats/Metadata/XMPLayer.h"

namespace od {

class ODXMPMetaData {
 public:
  /// A wrapper of the object, or none for none; the object stays its owner's.
  static std::unique_ptr<ODXMPMetaData> initWithXMPMetaObject(XMPMetaObject* object) {
    return object ? std::unique_ptr<ODXMPMetaData>(new ODXMPMetaData(object)) : nullptr;
  }
  XMPMetaObject* xmpMetaObject() const { return object_; }

 private:
  explicit ODXMPMetaData(XMPMetaObject* object) : object_(object) {}
  XMPMetaObject* object_;
};

}  // namespace od
