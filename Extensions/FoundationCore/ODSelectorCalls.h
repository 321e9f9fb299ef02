// Calls by a name chosen at run time: a target keeps a table of named actions, and
// callers that know only the name (taken from a setting, a menu item or a cell) call
// it with no, one or two arguments. An unknown name is not called: the call answers
// false and logs one line, where a call through the object run time would have
// stopped the program.
#pragma once

#include <any>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace od {

class ODActionTarget {
 public:
  /// An action takes two arguments; callers with fewer pass empty ones.
  using Action = std::function<void(const std::any& first, const std::any& second)>;

  virtual ~ODActionTarget() = default;

  /// Adds or replaces the action of that name.
  void addAction(std::string name, Action action);
  bool respondsToSelector(std::string_view name) const;
  /// Calls the named action at once on this thread; false when there is none.
  bool performAction(std::string_view name, const std::any& first = {}, const std::any& second = {}) const;

 private:
  std::map<std::string, Action, std::less<>> actions_;
};

/// The three forms of the call; a null target or an unknown name calls nothing.
bool targetPerformSelector(const ODActionTarget* target, std::string_view selector);
bool targetPerformSelector(const ODActionTarget* target, std::string_view selector, const std::any& object);
bool targetPerformSelector(const ODActionTarget* target, std::string_view selector, const std::any& object,
                           const std::any& object2);

}  // namespace od
