/*
 * Holds a count and a fixed row of text slots behind one mutex; each accessor takes the lock for
 * its own call only and hands out copies, so no reference into the table leaves it.
 */
#include "Backend/Shared/Preferences/IgnoreExtensions.h"

#include <algorithm>
#include <mutex>

#include "Backend/Utils/MacTypesExtensions.h"

namespace od {
namespace {

struct Table {
  std::mutex lock;
  SInt32 count = 0;
  std::string slots[kIgnoreExtensionSlots];
};

Table& table() {
  static Table t;
  return t;
}

/// At most 15 bytes, not cutting a UTF-8 sequence in two.
std::string cutTo15Bytes(const std::string& text) {
  return text.substr(0, utf8PrefixLength(text, 15));
}

}  // namespace

SInt32 getIgnoreExtensionCount() {
  std::lock_guard g(table().lock);
  return table().count;
}

void setIgnoreExtensionCount(SInt32 count) {
  std::lock_guard g(table().lock);
  // Out-of-range counts are pulled in, so -1 gives 0 and 200 gives 129. Slots past the new count
  // keep their text.
  table().count = std::clamp<SInt32>(count, 0, kIgnoreExtensionSlots);
}

void setIgnoreExtensionAtIndex(const std::string& text, SInt32 index) {
  if (index < 0 || index >= kIgnoreExtensionSlots) return;
  std::lock_guard g(table().lock);
  table().slots[index] = cutTo15Bytes(text);
}

std::string copyIgnoreExtensionAt(SInt32 index) {
  if (index < 0 || index >= kIgnoreExtensionSlots) return {};
  std::lock_guard g(table().lock);
  return table().slots[index];
}

}  // namespace od
