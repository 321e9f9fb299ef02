/*
 * Runs an action found by name in the target's table. The free functions add the null check and
 * hand their zero, one or two arguments on to performAction, whose default arguments fill in the
 * rest.
 */
#include "Extensions/FoundationCore/ODSelectorCalls.h"

#include "Backend/Utils/HostServices.h"

namespace od {

void ODActionTarget::addAction(std::string name, Action action) { actions_[std::move(name)] = std::move(action); }

bool ODActionTarget::respondsToSelector(std::string_view name) const { return actions_.find(name) != actions_.end(); }

bool ODActionTarget::performAction(std::string_view name, const std::any& first, const std::any& second) const {
  auto it = actions_.find(name);
  // A name can be present and still hold an empty std::function, which would throw
  // std::bad_function_call when called. It is logged and answered with false, just like an unknown
  // name.
  if (it == actions_.end() || !it->second) {
    hostServices().log("no action named " + std::string(name) + " on this target");
    return false;
  }
  it->second(first, second);
  return true;
}

bool targetPerformSelector(const ODActionTarget* target, std::string_view selector) {
  return target && target->performAction(selector);
}

bool targetPerformSelector(const ODActionTarget* target, std::string_view selector, const std::any& object) {
  return target && target->performAction(selector, object);
}

bool targetPerformSelector(const ODActionTarget* target, std::string_view selector, const std::any& object,
                           const std::any& object2) {
  return target && target->performAction(selector, object, object2);
}

}  // namespace od
