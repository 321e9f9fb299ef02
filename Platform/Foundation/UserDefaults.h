// The user's preferences: values looked up by key through three domains, in this
// order:
//   1. the launch arguments ("-key value" pairs of the command line), for this run only;
//   2. the persistent domain, an XML property list in the preferences folder
//      ($XDG_CONFIG_HOME/Ordalith, else ~/.config/Ordalith) named after the domain;
//   3. the registration domain (registerDefaults), in memory only, never written.
// Changes go to the persistent domain and reach its file at synchronize (and when the
// store goes away); a change sink, when set, hears of each change so that its owner can
// write soon after. A file that cannot be read is moved aside, kept, before anything
// replaces it. Every member is safe to call from several threads.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyValue.h"

namespace od {

/// The command line this process was started with (argv, read from the system).
std::vector<std::string> currentProcessArguments();

/// A store kept beside the preferences that could not be read and was moved aside.
struct SetAsideStore {
  /// What it holds, as the user knows it ("preferences file", "auto-convert preset list").
  std::string what;
  /// Where it was, and the dated name it was moved to.
  std::string path;
  std::string kept;
};

/// Moves a store that cannot be read aside, whole, to "<path>.damaged-<date and time>"
/// (a number added when that name is taken), so that nothing replaces it silently, and
/// records it for the note that names it to the user. The name it was kept as; none
/// when it could not be moved (the caller must then never write over it). Every store
/// the program keeps beside the preferences comes here: each UserDefaults domain (the
/// preferences, the file managers' FileManagerIntegration.plist), the auto-convert
/// preset list. (Saved batches and tool settings are files of the user's own, one a
/// file, read when asked for and written only when the user saves one under its name:
/// nothing replaces a damaged one behind the user, so none is moved.)
std::optional<std::string> setDamagedStoreAside(const std::string& path, const std::string& what);

/// The stores set aside since the last call, in order (each answered once).
std::vector<SetAsideStore> takeSetAsideStores();

/// Called (on the thread that set a store aside, outside every lock) each time a store
/// is set aside; set once by the program's interface to tell the user. Stores set aside
/// before it was set are waiting in takeSetAsideStores.
void setSetAsideStoreListener(std::function<void()> listener);

class UserDefaults {
 public:
  /// The application's own domain; its file is "<domain>.plist".
  static constexpr const char* kApplicationDomain = "com.quenbright.ordalith9";

  /// The store of the application's domain with the launch arguments of this process,
  /// made on first use and kept for the life of the process.
  static UserDefaults& standardUserDefaults();

  /// The folder of the preferences files: "$XDG_CONFIG_HOME/Ordalith" when that
  /// variable holds an absolute path, else "$HOME/.config/Ordalith".
  static std::string preferencesFolder();

  /// A store over the persistent domain of the given name (a file name without
  /// folder), reading its file now. A damaged or foreign file gives an empty domain
  /// and one "[OD]" line on standard error; the file itself is renamed to
  /// "<name>.plist.damaged-<date and time>" beside, so that no later write replaces
  /// what it held. No launch arguments unless given.
  explicit UserDefaults(std::string domainName, const std::vector<std::string>& launchArguments = {});
  /// Writes pending changes.
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  const std::string& domainName() const { return domainName_; }
  /// The full path of the domain's property-list file.
  std::string persistentDomainPath() const;

  /// Replaces the argument domain with the "-key value" pairs of a command line
  /// (element 0 is the program and is skipped). A value is taken as property-list
  /// text when it parses as one, else as the plain string.
  void setLaunchArguments(const std::vector<std::string>& arguments);
  /// Adds the entries to the registration domain (replacing equal keys).
  void registerDefaults(const ODOrderedDictionary& defaults);

  /// The value of the first domain that has the key; null when none has it.
  PropertyValue objectForKey(const std::string& key) const;
  /// Conversions as the system does them: numbers by value; strings "YES"/"true" and
  /// "NO"/"false" (any case) or a leading number; other kinds give NO, 0, 0.0.
  bool boolForKey(const std::string& key) const;
  std::int64_t integerForKey(const std::string& key) const;
  double doubleForKey(const std::string& key) const;
  /// A string, or the decimal text of a number; nothing for other kinds.
  std::optional<std::string> stringForKey(const std::string& key) const;
  std::optional<PropertyValue::Data> dataForKey(const std::string& key) const;
  std::optional<PropertyValue::Array> arrayForKey(const std::string& key) const;
  /// A copy of the stored dictionary; empty when the value is none.
  PropertyValue::Dictionary dictionaryForKey(const std::string& key) const;

  /// Keys whose values are kept for this run only and never reach the file (secrets
  /// until they have a secret store): their values are dropped from the persistent
  /// domain now, and later changes stay in memory.
  void setTransientKeys(const std::vector<std::string>& keys);

  /// Stores a copy of the value in the persistent domain; a null value removes the key.
  void setObject(const PropertyValue& value, const std::string& key);
  void setBool(bool value, const std::string& key) { setObject(PropertyValue(value), key); }
  void setInteger(std::int64_t value, const std::string& key) { setObject(PropertyValue(value), key); }
  void setDouble(double value, const std::string& key) { setObject(PropertyValue(value), key); }
  void removeObjectForKey(const std::string& key) { setObject(PropertyValue(), key); }

  /// A copy of the persistent domain, keys in sorted order.
  PropertyValue::Dictionary persistentDomain() const;
  /// The persistent domain's own value of the key (no arguments, no registration);
  /// null when it has none.
  PropertyValue persistentObjectForKey(const std::string& key) const;
  /// Every key any domain answers, with the value objectForKey gives it.
  PropertyValue::Dictionary dictionaryRepresentation() const;
  /// Reads the persistent domain from its file again, dropping changes not yet
  /// written (what a new process would see). A damaged or foreign file gives an
  /// empty domain and one "[OD]" line on standard error.
  void reloadPersistentDomain();
  /// Writes the persistent domain when it changed: into a temporary file in the same
  /// folder, flushed, then renamed over the old file. False when writing failed. The
  /// store's lock is not held while the file is written.
  bool synchronize();
  /// Whether changes are waiting for synchronize.
  bool hasPendingChanges() const;

  /// Called (outside the store's lock, on the thread that made it) after each change of
  /// the persistent domain; null for none.
  void setChangeSink(std::function<void()> sink);
  /// The path a damaged file was moved to, once: later calls answer nothing, so that
  /// the user is told only once.
  std::optional<std::string> takeSetAsideFile();

 private:
  const PropertyValue* lookUp(const std::string& key) const;
  /// The file's domain; *damaged when bytes were there that give no dictionary.
  std::map<std::string, PropertyValue> readPersistentFile(bool* damaged) const;
  /// Moves a damaged file aside (kept whole) and remembers where.
  void setDamagedFileAside();
  bool writeDomain(const std::map<std::string, PropertyValue>& domain);

  const std::string domainName_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, PropertyValue> arguments_;
  std::map<std::string, PropertyValue> persistent_;
  std::map<std::string, PropertyValue> transient_;
  std::vector<std::string> transientKeys_;
  std::unordered_map<std::string, PropertyValue> registration_;
  bool dirty_ = false;
  std::uint64_t generation_ = 0;
  std::function<void()> changeSink_;
  std::optional<std::string> setAside_;
  /// A damaged file that could not be moved aside is never replaced.
  bool unwritable_ = false;
  /// One writer of the file at a time (held without the store's lock).
  std::mutex writing_;
};

/// A copy of a value that shares no dictionary object with it.
PropertyValue deepCopy(const PropertyValue& value);

}  // namespace od
