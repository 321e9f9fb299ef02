/*
 * Keeps a process-wide table of batch function classes by name and builds controllers from it. A
 * class is registered first; batchControllerNamed then looks it up, has it make a controller and
 * lets that adopt the class's defaults, after which the other factories put in a batch's or a
 * dictionary's values. From then on settings are read and written through "properties." key paths.
 * The table is guarded by a mutex; a controller's own properties are not.
 */
#include "Batch/ODBatchController.h"

#include <map>
#include <mutex>

#include "Batch/ODBatchesCollection.h"

namespace od {
namespace {

// The mutex guards the map alone. The entries are shared and constant, so one already handed out
// stays valid after its name is registered anew.
struct Registry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<const ODBatchFunctionClass>> classes;
};
Registry& registry() {
  static Registry* r = new Registry;  // kept until the process ends
  return *r;
}

constexpr const char kPropertiesPrefix[] = "properties.";

}  // namespace

void ODBatchFunctionRegistry::registerClass(ODBatchFunctionClass functionClass) {
  // A class without a name or a maker is dropped silently, as it could never be looked up or
  // built.
  if (functionClass.name.empty() || !functionClass.make) return;
  auto shared = std::make_shared<const ODBatchFunctionClass>(std::move(functionClass));
  std::lock_guard<std::mutex> lock(registry().mutex);
  // Registering a name again replaces its class. std::move is just a cast here, so the name is
  // still read before the pointer is taken.
  registry().classes[shared->name] = std::move(shared);
}

std::shared_ptr<const ODBatchFunctionClass> ODBatchFunctionRegistry::classNamed(const std::string& name) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  auto it = registry().classes.find(name);
  return it == registry().classes.end() ? nullptr : it->second;
}

std::vector<std::string> ODBatchFunctionRegistry::classNames() {
  std::lock_guard<std::mutex> lock(registry().mutex);
  std::vector<std::string> names;
  // The map is ordered, so the names come out sorted and not in order of registration.
  for (const auto& entry : registry().classes) names.push_back(entry.first);
  return names;
}

// Expects a class that is not null; batchControllerNamed checks that. Old properties are cleared
// even if the class has no defaults.
void ODBatchController::adopt(std::shared_ptr<const ODBatchFunctionClass> functionClass) {
  functionClass_ = std::move(functionClass);
  properties_.removeAllObjects();
  if (functionClass_->defaultBatchProperties)
    if (std::optional<ODOrderedDictionary> defaults = functionClass_->defaultBatchProperties()) {
      properties_ = *defaults;
      // Set after the defaults are copied in, which would overwrite it otherwise. A class without
      // defaults gets no "active" entry at all.
      properties_.setObject(PropertyValue(true), "active");
    }
}

std::unique_ptr<ODBatchController> ODBatchController::batchControllerNamed(const std::string& className) {
  std::shared_ptr<const ODBatchFunctionClass> functionClass = ODBatchFunctionRegistry::classNamed(className);
  if (!functionClass) return nullptr;
  std::unique_ptr<ODBatchController> controller = functionClass->make();
  if (!controller) return nullptr;
  // The class pointer is moved away here, so make has to be called before.
  controller->adopt(std::move(functionClass));
  return controller;
}

std::unique_ptr<ODBatchController> ODBatchController::batchControllerWithBatch(const std::string& className,
                                                                               const ODBatch& batch) {
  std::unique_ptr<ODBatchController> controller = batchControllerNamed(className);
  if (controller) {
    controller->setTitle(batch.name());
    controller->takeFromBatch(batch);
  }
  return controller;
}

// The given dictionary replaces the defaults and is not merged with them: a key it lacks is
// missing in the controller too. A "controller" entry that is absent or no text gives null.
std::unique_ptr<ODBatchController> ODBatchController::batchControllerForProperties(
    const ODOrderedDictionary& properties) {
  const PropertyValue* name = properties.objectForKey("controller");
  const std::string* className = name ? name->asString() : nullptr;
  if (!className) return nullptr;
  std::unique_ptr<ODBatchController> controller = batchControllerNamed(*className);
  if (controller) controller->setBatchProperties(properties);
  return controller;
}

// Describes a dictionary without building a controller. The class name comes from "controller" or,
// failing that, from the shared collection's entry with the same action. nullopt means that no
// class was found or that it has no description function.
std::optional<ODBatchDescription> ODBatchController::batchDescriptionOfProperties(
    const ODOrderedDictionary& properties) {
  std::optional<std::string> className;
  if (const PropertyValue* name = properties.objectForKey("controller"))
    if (const std::string* s = name->asString()) className = *s;
  if (!className) {
    ODBatch batch;
    batch.setProperties(properties);
    if (std::shared_ptr<ODBatch> entry = ODBatchesCollection::sharedCollection().batchWithAction(batch.action()))
      className = entry->controller();
  }
  if (!className) return std::nullopt;
  std::shared_ptr<const ODBatchFunctionClass> functionClass = ODBatchFunctionRegistry::classNamed(*className);
  if (!functionClass || !functionClass->batchDescriptionForProperties) return std::nullopt;
  return functionClass->batchDescriptionForProperties(properties);
}

// "properties.color" gives "color", while "properties." alone or a path outside the prefix gives
// an empty key, which callers treat as unknown. Further dots are kept: "properties.a.b" is the
// single key "a.b".
std::string ODBatchController::propertyKey(const std::string& keyPath) {
  const std::string prefix = kPropertiesPrefix;
  if (keyPath.size() <= prefix.size() || keyPath.compare(0, prefix.size(), prefix) != 0) return {};
  return keyPath.substr(prefix.size());
}

PropertyValue ODBatchController::valueForKeyPath(const std::string& keyPath) const {
  const std::string key = propertyKey(keyPath);
  if (key.empty()) return {};
  const PropertyValue* value = properties_.objectForKey(key);
  return value ? *value : PropertyValue();
}

void ODBatchController::setValueForKeyPath(const PropertyValue& value, const std::string& keyPath) {
  const std::string key = propertyKey(keyPath);
  if (key.empty()) return;
  // The announcements enclose the change and carry the full key path, not the bare key. They are
  // sent even if the value stays the same, but not for an unknown path.
  willChangeValueForKey(keyPath);
  storeProperty(key, value);
  didChangeValueForKey(keyPath);
}

void ODBatchController::storeProperty(const std::string& key, PropertyValue value) {
  // Storing null removes the entry, so a key is either absent or holds a real value.
  if (value.isNull())
    properties_.removeObjectForKey(key);
  else
    properties_.setObject(std::move(value), key);
}

// Returns a fresh copy, so editing it leaves the controller alone. The class name overrides a
// stored "controller" entry; "name" is overridden only when a title is set.
std::shared_ptr<ODOrderedDictionary> ODBatchController::batchProperties() const {
  auto p = std::make_shared<ODOrderedDictionary>(properties_);
  if (title_) p->setObject(PropertyValue(*title_), "name");
  p->setObject(PropertyValue(className()), "controller");
  return p;
}

void ODBatchController::setBatchProperties(const ODOrderedDictionary& properties) {
  ODOrderedDictionary copy = properties;  // the argument may be this controller's own
  // The whole exchange is announced once, under "properties", and not key by key.
  willChangeValueForKey("properties");
  properties_ = std::move(copy);
  didChangeValueForKey("properties");
}

std::optional<ODBatchDescription> ODBatchController::batchDescription() const {
  if (!functionClass_->batchDescriptionForProperties) return std::nullopt;
  // Describes the completed dictionary, with title and class name filled in, and not the bare
  // properties.
  return functionClass_->batchDescriptionForProperties(*batchProperties());
}

std::unique_ptr<ODBatchController> ODBatchController::copy() const {
  std::unique_ptr<ODBatchController> other = batchControllerNamed(className());
  if (!other) return nullptr;
  other->setBatchProperties(*batchProperties());
  // The dictionary already carries the title as "name", but setBatchProperties does not set the
  // title itself, so it is passed on separately; an untitled controller gives an untitled copy.
  other->setTitle(title_);
  return other;
}

}  // namespace od
