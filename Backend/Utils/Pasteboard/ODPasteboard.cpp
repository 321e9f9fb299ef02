/*
 * Implements the type and text queries on top of the virtual pasteboard calls, a memory pasteboard
 * guarded by its own mutex, and the shared general pasteboard guarded by a separate one. Readers
 * get copies, so no lock is held once a call returns.
 */
#include "Backend/Utils/Pasteboard/ODPasteboard.h"

#include <algorithm>
#include <mutex>

namespace od {

// The answer is a snapshot: another thread may replace the contents before a following
// dataForType, so callers still have to check that result.
bool ODPasteboard::hasType(const std::string& type) const {
  const std::vector<std::string> held = types();
  return std::find(held.begin(), held.end(), type) != held.end();
}

std::optional<std::string> ODPasteboard::stringForType(const std::string& type) const {
  const std::optional<ODPasteboardData> data = dataForType(type);
  if (!data) return std::nullopt;
  // The bytes are taken over without checking that they are valid UTF-8. A held but empty block
  // gives an empty string, not none.
  return std::string(data->begin(), data->end());
}

std::vector<std::string> ODMemoryPasteboard::types() const {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<std::string> held;
  held.reserve(items_.size());
  for (const auto& item : items_) held.push_back(item.first);
  return held;
}

std::optional<ODPasteboardData> ODMemoryPasteboard::dataForType(const std::string& type) const {
  std::lock_guard<std::mutex> hold(lock_);
  for (const auto& item : items_)
    if (item.first == type) return item.second;
  return std::nullopt;
}

void ODMemoryPasteboard::writeItems(const ODPasteboardItems& items) {
  ODPasteboardItems kept;
  for (const auto& item : items) {
    // A repeated type keeps its first position but takes the later bytes: A=1, B=2, A=3 becomes
    // A=3, B=2.
    auto same = std::find_if(kept.begin(), kept.end(), [&](const auto& k) { return k.first == item.first; });
    if (same != kept.end()) same->second = item.second;
    else kept.push_back(item);
  }
  // The new list is complete before the lock is taken, so readers see either the old contents or
  // the new ones.
  std::lock_guard<std::mutex> hold(lock_);
  items_ = std::move(kept);
}

namespace {

std::mutex& generalPasteboardLock() {
  static std::mutex lock;
  return lock;
}

// Returns a reference to the shared pointer itself, so callers must hold generalPasteboardLock
// while they use it.
std::shared_ptr<ODPasteboard>& installedGeneralPasteboard() {
  static std::shared_ptr<ODPasteboard> pasteboard = std::make_shared<ODMemoryPasteboard>();
  return pasteboard;
}

}  // namespace

std::shared_ptr<ODPasteboard> generalPasteboard() {
  std::lock_guard<std::mutex> hold(generalPasteboardLock());
  // The returned copy shares ownership, which keeps the pasteboard alive for the caller even if
  // another is installed meanwhile.
  return installedGeneralPasteboard();
}

void installGeneralPasteboard(std::shared_ptr<ODPasteboard> pasteboard) {
  std::lock_guard<std::mutex> hold(generalPasteboardLock());
  // Null installs a newly made, empty memory pasteboard; earlier contents are not carried over.
  installedGeneralPasteboard() = pasteboard ? std::move(pasteboard) : std::make_shared<ODMemoryPasteboard>();
}

}  // namespace od
