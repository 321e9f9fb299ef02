// ODDummyUserInterfaceItem: a stand-in for a menu item, so that code can ask a
// document's validation whether an action with a given tag is enabled without a real
// menu item.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace od {

/// Answers an action and a tag like a menu item.
class ODDummyUserInterfaceItem {
 public:
  ODDummyUserInterfaceItem(std::string action, std::int64_t tag) : action_(std::move(action)), tag_(tag) {}
  static std::shared_ptr<ODDummyUserInterfaceItem> dummyUserInterfaceItemWithAction(std::string action,
                                                                                     std::int64_t tag) {
    return std::make_shared<ODDummyUserInterfaceItem>(std::move(action), tag);
  }
  const std::string& action() const { return action_; }
  std::int64_t tag() const { return tag_; }

 private:
  std::string action_;
  std::int64_t tag_;
};

}  // namespace od
