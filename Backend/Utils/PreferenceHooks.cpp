/*
 * Holds three replaceable lookup functions, for an integer preference, a file extension and a
 * translated text, and answers queries through them. A setter stores its function under one shared
 * mutex; a query copies the function under that mutex and calls the copy. Without a function the
 * query gives its own fallback: 0, no value or the English text.
 */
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
SaveFileTypeExtensionLookup& extensionHook() {
  static SaveFileTypeExtensionLookup h;
  return h;
}

LocalizedTextLookup& textHook() {
  static LocalizedTextLookup h;
  return h;
}

}  // namespace

void setIntegerUserDefaultLookup(IntegerUserDefaultLookup lookup) {
  std::lock_guard<std::mutex> lock(hookMutex());
  integerHook() = std::move(lookup);
}

long integerUserDefault(std::string_view key) {
  // The copy lets the hook run with the mutex released. The mutex is not recursive, so a hook that
  // itself used one of these functions would otherwise deadlock.
  IntegerUserDefaultLookup hook;
  {
    std::lock_guard<std::mutex> lock(hookMutex());
    hook = integerHook();
  }
  return hook ? hook(key) : 0;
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

void setLocalizedTextLookup(LocalizedTextLookup lookup) {
  std::lock_guard<std::mutex> lock(hookMutex());
  textHook() = std::move(lookup);
}

std::string localizedText(std::string_view english) {
  LocalizedTextLookup hook;
  {
    std::lock_guard<std::mutex> lock(hookMutex());
    hook = textHook();
  }
  return hook ? hook(english) : std::string(english);
}

}  // namespace od
