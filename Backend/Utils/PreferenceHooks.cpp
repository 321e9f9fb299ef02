#include "Backend/Utils/PreferenceHooks.h"

#include <mutex>

namespace od {
namespace {

std::mutex& hookMutex() {
  static std::mutex m;
  return m;
}
IntegerUserDefaultLookup& integerHook() {
  static IntegerUserDefaultLookup h;
  return h;
}
BoolUserDefaultLookup& boolHook() {
  static BoolUserDefaultLookup h;
  return h;
}
DoubleUserDefaultLookup& doubleHook() {
  static DoubleUserDefaultLookup h;
  return h;
}
SaveFileTypeExtensionLookup& extensionHook() {
  static SaveFileTypeExtensionLookup h;
  return h;
}

}  // namespace

void setIntegerUserDefaultLookup(IntegerUserDefaultLookup lookup) {
  std::lock_guard<std::mutex> lock(hookMutex());
  integerHook() = std::move(lookup);
}

long integerUserDefault(std::string_view key) {
  IntegerUserDefaultLookup hook;
  {
    std::lock_guard<std::mutex> lock(hookMutex());
    hook = integerHook();
  }
  return hook ? hook(key) : 0;
}

void setBoolUserDefaultLookup(BoolUserDefaultLookup lookup) {
  std::lock_guard<std::mutex> lock(hookMutex());
  boolHook() = std::move(lookup);
}

bool boolUserDefault(std::string_view key) {
  BoolUserDefaultLookup hook;
  {
    std::lock_guard<std::mutex> lock(hookMutex());
    hook = boolHook();
  }
  return hook ? hook(key) : false;
}

void setDoubleUserDefaultLookup(DoubleUserDefaultLookup lookup) {
  std::lock_guard<std::mutex> lock(hookMutex());
  doubleHook() = std::move(lookup);
}

double doubleUserDefault(std::string_view key) {
  DoubleUserDefaultLookup hook;
  {
    std::lock_guard<std::mutex> lock(hookMutex());
    hook = doubleHook();
  }
  return hook ? hook(key) : 0.0;
}

void setSaveFileTypeExtensionLookup(SaveFileTypeExtensionLookup lookup) {
  std::lock_guard<std::mutex> lock(hookMutex());
  extensionHook() = std::move(lookup);
}

std::optional<std::string> saveFileTypeExtensionForFormat(int format) {
  SaveFileTypeExtensionLookup hook;
  {
    std::lock_guard<std::mutex> lock(hookMutex());
    hook = extensionHook();
  }
  if (!hook) return std::nullopt;
  return hook(format);
}

}  // namespace od
