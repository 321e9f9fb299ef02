// A debugging aid for finding the code that puts a null into a shared array. C++ has
// no run-time method replacement, so the hook is a checked insertion that the array
// code calls: once a developer has installed the hook (debug builds only), inserting a
// null value is refused with a clear message instead of being stored silently.
#pragma once

#include <cstddef>

#include "Platform/Foundation/PropertyValue.h"

namespace od {

class ODDebugHookArrayInsertMethod {
 public:
  /// The first call installs the hook and answers it; every later call answers null,
  /// so at most one hook exists in the process. Release builds install nothing and
  /// always answer null.
  static ODDebugHookArrayInsertMethod* install();
  static bool isInstalled();

 private:
  ODDebugHookArrayInsertMethod() = default;
};

/// Inserts the value before position index (at most the array's size; beyond it
/// std::out_of_range). With the hook installed a null value throws
/// std::invalid_argument with the reason "[<array type> insertObject:atIndex:]
/// Argument is nil" and leaves the array unchanged.
void insertObjectAtIndex(PropertyValue::Array& array, PropertyValue value, std::size_t index);

}  // namespace od
