/*
 * Inserts values into arrays, with a null check that works only after a process-wide flag is set.
 * Nothing here clears the flag again, and builds with NDEBUG never set it.
 */
#include "Extensions/FoundationCore/ODDebugHooks.h"

#include <atomic>
#include <mutex>
#include <stdexcept>

namespace od {
namespace {

std::atomic<bool> gInstalled{false};

}  // namespace

ODDebugHookArrayInsertMethod* ODDebugHookArrayInsertMethod::install() {
#ifdef NDEBUG
  return nullptr;
#else
  static std::mutex mutex;
  static ODDebugHookArrayInsertMethod hook;
  // The lock makes test and set one step, so two threads calling together cannot both get the
  // hook.
  std::lock_guard lock(mutex);
  if (gInstalled.load()) return nullptr;
  gInstalled.store(true);
  return &hook;
#endif
}

bool ODDebugHookArrayInsertMethod::isInstalled() { return gInstalled.load(); }

void insertObjectAtIndex(PropertyValue::Array& array, PropertyValue value, std::size_t index) {
  if (gInstalled.load() && value.isNull())
    throw std::invalid_argument("[PropertyValue::Array insertObject:atIndex:] Argument is nil");
  // An index equal to the size passes and appends.
  if (index > array.size()) throw std::out_of_range("insertObject:atIndex: index beyond the end of the array");
  array.insert(array.begin() + static_cast<std::ptrdiff_t>(index), std::move(value));
}

}  // namespace od
