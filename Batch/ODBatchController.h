// The controller of a batch function: it holds the function's settings as the property
// dictionary that batch lists store, reached under the key path "properties" and
// "properties.<key>" by the settings views, which hear every change through the
// controller's notices. The function classes are registered under the names that stored
// dictionaries give in "controller"; a class is found by that name in the registry alone,
// so a name read from a file or a drag never makes anything else.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Shared/Preferences/BatchList.h"
#include "Backend/Utils/KeyValueObserving.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyValue.h"

namespace od {

class ODBatchController;

/// A function class: what describes a function without a controller, and how to make one.
struct ODBatchFunctionClass {
  /// The stored name, for example "ODScaleBatchController".
  std::string name;
  /// A new controller of the class (its properties not yet set).
  std::function<std::unique_ptr<ODBatchController>()> make;
  /// The default dictionary: "action" and every setting key with its default; none for
  /// a class without one.
  std::function<std::optional<ODOrderedDictionary>()> defaultBatchProperties;
  /// The one-line description of a property dictionary of the class; none when the
  /// class gives none.
  std::function<std::optional<ODBatchDescription>(const ODOrderedDictionary&)> batchDescriptionForProperties;
  /// The function has settings to edit.
  bool hasProperties = true;
};

/// The registered function classes, by stored name.
class ODBatchFunctionRegistry {
 public:
  /// Adds a class, replacing one of the same name. Thread-safe.
  static void registerClass(ODBatchFunctionClass functionClass);
  /// The class of a stored name; none for any name not registered.
  static std::shared_ptr<const ODBatchFunctionClass> classNamed(const std::string& name);
  static std::vector<std::string> classNames();
};

class ODBatchController : public ODKeyValueObservable {
 public:
  ~ODBatchController() override = default;

  /// A new controller of the named class: its properties are the class's defaults with
  /// "active" YES (empty when the class has none); none for an unregistered name.
  static std::unique_ptr<ODBatchController> batchControllerNamed(const std::string& className);
  /// batchControllerNamed with the title set to the batch's name; the batch's
  /// properties are not copied (give them with setBatchProperties).
  static std::unique_ptr<ODBatchController> batchControllerWithBatch(const std::string& className,
                                                                     const ODBatch& batch);
  /// The controller for a stored dictionary: the class its "controller" names, given the
  /// dictionary; none when the name is missing or names no registered class.
  static std::unique_ptr<ODBatchController> batchControllerForProperties(const ODOrderedDictionary& properties);
  /// The description of a stored dictionary, through the class of its "controller" or,
  /// without one, of the catalogue's entry for its action.
  static std::optional<ODBatchDescription> batchDescriptionOfProperties(const ODOrderedDictionary& properties);

  const std::string& className() const { return functionClass_->name; }
  const ODBatchFunctionClass& functionClass() const { return *functionClass_; }
  bool hasProperties() const { return functionClass_->hasProperties; }

  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> title) { title_ = std::move(title); }

  /// The settings as they stand (the dictionary behind "properties").
  const ODOrderedDictionary& properties() const { return properties_; }

  /// A value under "properties" ("properties.<key>"); a class converts the key paths it
  /// keeps in another form and passes every other path here. Null for an absent entry or
  /// another path.
  virtual PropertyValue valueForKeyPath(const std::string& keyPath) const;
  /// Stores a value under "properties.<key>" (a null value removes the entry),
  /// announcing the key path's change; other paths change nothing.
  virtual void setValueForKeyPath(const PropertyValue& value, const std::string& keyPath);

  /// A copy of the properties with "name" set to the title (when there is one) and
  /// "controller" to the class name: what callers store.
  std::shared_ptr<ODOrderedDictionary> batchProperties() const;
  /// Replaces the properties by a copy of the dictionary, announcing "properties" so
  /// that everything bound through it reloads.
  virtual void setBatchProperties(const ODOrderedDictionary& properties);
  std::optional<ODBatchDescription> batchDescription() const;
  /// A new controller of the same class with the same batch properties and title.
  std::unique_ptr<ODBatchController> copy() const;

 protected:
  ODBatchController() = default;
  /// What a class takes from the catalogue entry or function it is made for, beyond the
  /// title (batchControllerWithBatch); nothing by default.
  virtual void takeFromBatch(const ODBatch&) {}
  /// The entry's key of a "properties.<key>" path; empty for any other path.
  static std::string propertyKey(const std::string& keyPath);
  /// Stores directly in the dictionary, announcing nothing.
  void storeProperty(const std::string& key, PropertyValue value);

 private:
  void adopt(std::shared_ptr<const ODBatchFunctionClass> functionClass);

  std::shared_ptr<const ODBatchFunctionClass> functionClass_;
  std::optional<std::string> title_;
  ODOrderedDictionary properties_;
};

/// Registers a function class T with static members kClassName, defaultBatchProperties(),
/// batchDescriptionForProperties(dictionary) and kHasProperties.
template <class T>
void registerBatchFunctionClass() {
  ODBatchFunctionClass c;
  c.name = T::kClassName;
  c.make = [] { return std::unique_ptr<ODBatchController>(new T); };
  c.defaultBatchProperties = [] { return std::optional<ODOrderedDictionary>(T::defaultBatchProperties()); };
  c.batchDescriptionForProperties = [](const ODOrderedDictionary& p) {
    return std::optional<ODBatchDescription>(T::batchDescriptionForProperties(p));
  };
  c.hasProperties = T::kHasProperties;
  ODBatchFunctionRegistry::registerClass(std::move(c));
}

}  // namespace od
