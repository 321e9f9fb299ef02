// Test support of the batch function controllers: a controller of a registered class as
// its own type, a function's stored dictionary made by its controller with settings, and
// what a field's formatter makes of a typed text.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Batch/ODBatchController.h"
#include "Extensions/FoundationCore/ODNumberFormatter.h"

namespace od::test {

/// A new controller of the class T (registered), as a T.
template <class T>
std::unique_ptr<T> controllerOfClass() {
  std::unique_ptr<ODBatchController> c = ODBatchController::batchControllerNamed(T::kClassName);
  return std::unique_ptr<T>(static_cast<T*>(c.release()));
}

/// A function's stored dictionary from its controller, each setting given through the
/// controller's key path as a view would.
inline ODOrderedDictionary functionMadeBy(const char* className,
                                          const std::vector<std::pair<std::string, PropertyValue>>& keys = {}) {
  auto controller = ODBatchController::batchControllerNamed(className);
  EXPECT_TRUE(controller) << className;
  if (!controller) return {};
  for (const auto& [key, value] : keys) controller->setValueForKeyPath(value, "properties." + key);
  return *controller->batchProperties();
}

/// What the formatter makes of a typed text (a failure when it takes none).
inline PropertyValue typedValue(const ODNumberFormatter& formatter, const char* text) {
  PropertyValue value;
  std::string error;
  EXPECT_TRUE(formatter.getObjectValue(&value, text, &error)) << text << ": " << error;
  return value;
}

}  // namespace od::test
