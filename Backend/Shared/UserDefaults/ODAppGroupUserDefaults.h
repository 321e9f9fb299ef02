// Defaults shared by the application and its file-manager extension: the names of
// the commands the extension offers, and the suite of preferences both read, kept in
// its own property list beside the application's.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

class ODAppGroupUserDefaults {
 public:
  /// The suite's domain; its file is "<suite>.plist" in the preferences folder.
  static constexpr const char* kSuiteName = "group.com.quenbright.ordalith9";

  /// The one instance of the process, made on first use (also from several threads).
  static ODAppGroupUserDefaults& sharedUserDefaults();
  /// A new, empty dictionary: the suite registers no defaults of its own.
  static std::shared_ptr<ODOrderedDictionary> defaultsToRegister();
  /// The localised name of command 1 to 6 ("Open", "Show in Browser", ...); nothing
  /// for other ids.
  static std::optional<std::string> commandNameByCommandId(std::uint64_t commandId);

  /// The suite's preferences store.
  UserDefaults& suite() { return suite_; }

  ODAppGroupUserDefaults(const ODAppGroupUserDefaults&) = delete;
  ODAppGroupUserDefaults& operator=(const ODAppGroupUserDefaults&) = delete;

 private:
  ODAppGroupUserDefaults() : suite_(kSuiteName) {}
  UserDefaults suite_;
};

}  // namespace od
