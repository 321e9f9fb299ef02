// What the item tests share: a counter of one notification's posts.
#pragma once

#include "Bridge/Runtime/ODNotificationCenter.h"

namespace od::test {

/// Counts the posts of one name by one sender (any sender for null).
struct PostCounter {
  PostCounter(const char* name, const void* sender) {
    token = ODNotificationCenter::defaultCenter().addObserver(
        name, ODNotificationCenter::InfoObserver([this](const ODNotificationCenter::Notification& n) {
          ++count;
          last = n.userInfo;
        }),
        sender);
  }
  ~PostCounter() { ODNotificationCenter::defaultCenter().removeObserver(token); }
  PostCounter(const PostCounter&) = delete;
  PostCounter& operator=(const PostCounter&) = delete;
  int count = 0;
  ODNotificationCenter::UserInfo last;
  ODNotificationCenter::Token token;
};

}  // namespace od::test
