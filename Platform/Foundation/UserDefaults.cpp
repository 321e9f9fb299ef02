/*
 * Keeps settings in layers and saves one of them, the persistent domain, as a property list file.
 * Reads go through lookUp, which takes the first layer that has the key, and the typed getters
 * convert what it finds. setObject changes a layer under mutex_, then tells observers and the
 * change sink with the lock released; synchronize later writes a snapshot of the persistent layer.
 * A damaged file is renamed aside before the store starts empty, and if that fails the store
 * refuses to write. Files set aside and key observers sit in two process-wide registries, each
 * with its own mutex.
 */
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/UserDefaultsObservation.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <utility>

#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {
namespace {

// An empty HOME counts as unset; the account database comes next, and /tmp is the last resort.
std::string homeFolder() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

// Creates the missing folders from the top down: for "/a/b" first "/a", then "/a/b", each open to
// the user alone. EEXIST is accepted at each step, but a plain file raises it too, so the final
// stat checks that the result is a folder.
bool makeFolders(const std::string& path) {
  std::string partial;
  std::size_t pos = 0;
  while (pos != std::string::npos) {
    pos = path.find('/', pos + 1);
    partial = path.substr(0, pos);
    if (partial.empty()) continue;
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string trimmedLower(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  std::string out = s.substr(b, e - b);
  // The cast to unsigned char matters: tolower is undefined for negative char values.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The leading decimal number of a text (after blanks and an optional plus), as the
// system's string-to-number conversions read it; 0 when there is none.
double leadingDouble(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  // from_chars takes a minus sign but neither blanks nor a plus, so both are skipped by hand.
  if (i < s.size() && s[i] == '+') ++i;
  double v = 0;
  // Reads without regard to the locale and stops at the first character that does not fit: "12px"
  // gives 12.
  auto r = std::from_chars(s.data() + i, s.data() + s.size(), v, std::chars_format::general);
  // from_chars also accepts "inf" and "nan"; these become 0, as does a number out of range such as
  // "1e999".
  return r.ec == std::errc() && std::isfinite(v) ? v : 0;
}

// Unlike leadingDouble, a number out of range goes to the nearest limit instead of 0:
// "99999999999999999999" gives INT64_MAX.
std::int64_t leadingInteger(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  if (i < s.size() && s[i] == '+') ++i;
  std::int64_t v = 0;
  auto r = std::from_chars(s.data() + i, s.data() + s.size(), v);
  if (r.ec == std::errc::result_out_of_range) return s[i] == '-' ? INT64_MIN : INT64_MAX;
  return r.ec == std::errc() ? v : 0;
}

std::int64_t clampToInteger(double d) {
  if (std::isnan(d)) return 0;
  // This literal rounds up to 2^63 as a double, so the test catches the first value the cast could
  // not hold. Values inside the range lose their fraction toward zero: -3.9 gives -3.
  if (d >= 9223372036854775807.0) return INT64_MAX;
  if (d <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<std::int64_t>(d);
}

}  // namespace

// The kernel lists the arguments with a NUL after each. The result is empty when the list cannot
// be opened, and reading stops at 1 MiB.
std::vector<std::string> currentProcessArguments() {
  std::vector<std::string> args;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all;
  char buf[4096];
  while (in && all.size() < (1u << 20)) {
    in.read(buf, sizeof buf);
    all.append(buf, static_cast<std::size_t>(in.gcount()));
  }
  std::size_t start = 0;
  while (start < all.size()) {
    // Empty arguments are kept, so positions stay right: "a", NUL, NUL, "b", NUL gives "a", "" and
    // "b". The closing NUL adds no extra entry.
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}


// Copying a PropertyValue shares its dictionaries, even those inside arrays, so both containers
// are rebuilt level by level. The other kinds are held by value and need no more than the plain
// copy. The value must not contain itself, or the recursion would not end.
PropertyValue deepCopy(const PropertyValue& value) {
  if (const auto* items = value.asArray()) {
    PropertyValue::Array copy;
    copy.reserve(items->size());
    for (const auto& item : *items) copy.push_back(deepCopy(item));
    return PropertyValue(std::move(copy));
  }
  if (const ODOrderedDictionary* d = value.asDictionary()) {
    auto copy = ODOrderedDictionary::dictionaryWithCapacity(d->count());
    for (std::size_t i = 0; i < d->count(); ++i) copy->setObject(deepCopy(d->allValues()[i]), d->allKeys()[i]);
    return PropertyValue(copy);
  }
  return value;
}

UserDefaults& UserDefaults::standardUserDefaults() {
  // Kept for the life of the process (never destroyed, so usable from other exit
  // handlers); pending changes are written at exit.
  static UserDefaults* standard = [] {
    auto* s = new UserDefaults(kApplicationDomain, currentProcessArguments());
    // atexit takes a plain function, so the lambda captures nothing and reaches the store through
    // the accessor, whose static is set by the time it runs.
    std::atexit([] { standardUserDefaults().synchronize(); });
    return s;
  }();
  return *standard;
}

std::string UserDefaults::preferencesFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Only an absolute XDG_CONFIG_HOME counts; an empty or relative one falls back to .config in the
  // home folder.
  std::string base = (xdg && xdg[0] == '/') ? std::string(xdg) : homeFolder() + "/.config";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/Ordalith";
}

// The domain name must be set first, since the file's path is built from it. A damaged file is
// moved away here, before any write could replace it.
UserDefaults::UserDefaults(std::string domainName, const std::vector<std::string>& launchArguments)
    : domainName_(std::move(domainName)) {
  setLaunchArguments(launchArguments);
  bool damaged = false;
  persistent_ = readPersistentFile(&damaged);
  if (damaged) setDamagedFileAside();
}

namespace {

// Reports of files set aside, waiting to be collected; the mutex guards both the list and the
// listener.
struct SetAsideRegistry {
  std::mutex mutex;
  std::vector<SetAsideStore> stores;
  std::function<void()> listener;
};

SetAsideRegistry& setAsideRegistry() {
  static SetAsideRegistry* registry = new SetAsideRegistry;  // process lifetime
  return *registry;
}

}  // namespace

// Renames the file within its own folder, so its bytes are kept, then records the move and tells
// the listener. When the rename fails, nothing is recorded and the listener is not called.
std::optional<std::string> setDamagedStoreAside(const std::string& path, const std::string& what) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
  std::string target = path + ".damaged-" + stamp;
  // Never over another file set aside in the same second.
  for (int n = 2; ::access(target.c_str(), F_OK) == 0 && n < 1000; ++n)
    target = path + ".damaged-" + stamp + "-" + std::to_string(n);
  if (std::rename(path.c_str(), target.c_str()) != 0) return std::nullopt;
  // Copied under the lock and called after it is released, so the listener may call
  // takeSetAsideStores, which takes the same mutex.
  std::function<void()> listener;
  {
    SetAsideRegistry& registry = setAsideRegistry();
    std::lock_guard lock(registry.mutex);
    registry.stores.push_back({what, path, target});
    listener = registry.listener;
  }
  if (listener) listener();
  return target;
}

std::vector<SetAsideStore> takeSetAsideStores() {
  SetAsideRegistry& registry = setAsideRegistry();
  std::lock_guard lock(registry.mutex);
  // Empties the list in the same step, so each report is handed out once.
  return std::exchange(registry.stores, {});
}

// A listener hears only of files set aside after it is installed; earlier ones wait in the list
// for takeSetAsideStores.
void setSetAsideStoreListener(std::function<void()> listener) {
  SetAsideRegistry& registry = setAsideRegistry();
  std::lock_guard lock(registry.mutex);
  registry.listener = std::move(listener);
}

// Takes mutex_ itself and may run the listener, so it must be called without that lock, as
// reloadPersistentDomain does.
void UserDefaults::setDamagedFileAside() {
  const std::string path = persistentDomainPath();
  const bool preferences = domainName_ == kApplicationDomain;
  const std::optional<std::string> kept =
      setDamagedStoreAside(path, preferences ? "preferences file" : "settings file " + domainName_ + ".plist");
  if (!kept) {
    std::fprintf(stderr,
                 "[OD] The preferences file %s is damaged or no property list; starting empty, and it could not "
                 "be set aside, so it is never replaced\n",
                 path.c_str());
    // Nothing may replace it then: the next write would lose what it holds.
    std::lock_guard lock(mutex_);
    // Settings can still be changed in memory, but synchronize now returns false whenever changes
    // are pending.
    unwritable_ = true;
    return;
  }
  std::fprintf(stderr, "[OD] The preferences file %s is damaged or no property list; starting empty, the file kept as %s\n",
               path.c_str(), kept->c_str());
  std::lock_guard lock(mutex_);
  setAside_ = *kept;
}

std::optional<std::string> UserDefaults::takeSetAsideFile() {
  std::lock_guard lock(mutex_);
  std::optional<std::string> path = std::move(setAside_);
  // Moving from an optional leaves it engaged; without the reset a second call would answer with a
  // leftover string instead of nothing.
  setAside_.reset();
  return path;
}

// setObject calls the sink outside the lock, and only when the persistent layer changed, so the
// sink may use the store again.
void UserDefaults::setChangeSink(std::function<void()> sink) {
  std::lock_guard lock(mutex_);
  changeSink_ = std::move(sink);
}

// Stays true while a write is under way, because synchronize clears the flag only after the file
// is in place.
bool UserDefaults::hasPendingChanges() const {
  std::lock_guard lock(mutex_);
  return dirty_;
}

// Takes no lock and changes no layer; the caller installs the result. The damaged flag is only
// ever set to true, so the caller must start it at false.
std::map<std::string, PropertyValue> UserDefaults::readPersistentFile(bool* damaged) const {
  std::map<std::string, PropertyValue> domain;
  const std::string path = persistentDomainPath();
  UserFileInput in(path, std::ios::binary);
  if (!in) return domain;  // no file yet: an empty domain
  std::vector<std::uint8_t> bytes;
  char buf[65536];
  bool tooLarge = false;
  while (in) {
    in.read(buf, sizeof buf);
    bytes.insert(bytes.end(), buf, buf + in.gcount());
    // Tested after each chunk, so an oversized file costs at most one buffer beyond the limit in
    // memory.
    if (bytes.size() > kMaximumPropertyListSize) {
      tooLarge = true;
      break;
    }
  }
  std::optional<PropertyValue> root;
  if (!tooLarge && !bytes.empty()) root = propertyListFromData(bytes);
  // Points into root, which must therefore stay alive until the entries are copied below.
  const ODOrderedDictionary* dict = root ? root->asDictionary() : nullptr;
  // Reached for an empty file, an oversized one, unreadable contents or a root that is no
  // dictionary. An empty file simply means no settings and is not reported as damage.
  if (!dict) {
    // Told by setDamagedFileAside, together with where the file went.
    if (!bytes.empty() || tooLarge) *damaged = true;
    return domain;
  }
  for (std::size_t i = 0; i < dict->count(); ++i) domain[dict->allKeys()[i]] = dict->allValues()[i];
  return domain;
}

// Replaces the persistent layer with what the file holds, so changes not yet synchronized are
// lost. Observers and the change sink are not told. The file is read before mutex_ is taken, which
// keeps other threads from waiting on the disk.
void UserDefaults::reloadPersistentDomain() {
  bool damaged = false;
  std::map<std::string, PropertyValue> domain = readPersistentFile(&damaged);
  if (damaged) setDamagedFileAside();
  std::lock_guard lock(mutex_);
  persistent_ = std::move(domain);
  dirty_ = false;
  // A synchronize running at the same time then sees that its snapshot is outdated and leaves
  // dirty_ as it is set here.
  ++generation_;
  // A transient key found in the file is dropped from memory, and the store is marked pending so
  // that the next write removes it from the file too.
  for (const std::string& key : transientKeys_)
    if (persistent_.erase(key)) dirty_ = true;
}

namespace {
void forgetKeyObservers(const UserDefaults* store);
}  // namespace

// Observers go first, then pending changes get a last write, whose result is dropped.
UserDefaults::~UserDefaults() {
  forgetKeyObservers(this);
  synchronize();
}

std::string UserDefaults::persistentDomainPath() const {
  return preferencesFolder() + "/" + domainName_ + ".plist";
}

// Reads "-key value" pairs: "app", "-Zoom", "2", "file" sets Zoom and passes over "file". The
// first argument is skipped as the program's name, and so are a lone "-", arguments starting with
// "--" and a last "-key" with no value. The text after a key is its value even when it starts with
// a dash, and a repeated key keeps its last value.
void UserDefaults::setLaunchArguments(const std::vector<std::string>& arguments) {
  std::unordered_map<std::string, PropertyValue> parsed;
  for (std::size_t i = 1; i + 1 < arguments.size();) {
    const std::string& arg = arguments[i];
    if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-') {
      const std::string& text = arguments[i + 1];
      auto value = propertyListFromText(text);
      // Text that does not parse as a property list is kept as a plain string; the typed getters
      // convert strings when asked.
      parsed[arg.substr(1)] = value ? std::move(*value) : PropertyValue(text);
      i += 2;
    } else {
      ++i;
    }
  }
  std::lock_guard lock(mutex_);
  arguments_ = std::move(parsed);
}

// Adds to what is registered, replacing only the keys given. This layer is never written to the
// file, so the program registers it again on every run.
void UserDefaults::registerDefaults(const ODOrderedDictionary& defaults) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < defaults.count(); ++i)
    registration_[defaults.allKeys()[i]] = deepCopy(defaults.allValues()[i]);
}

// The caller must hold mutex_ and use the pointer only while holding it. The first layer with the
// key ends the search whatever the kind of its value: a string given at launch hides a stored
// array, and arrayForKey then finds none.
const PropertyValue* UserDefaults::lookUp(const std::string& key) const {
  if (auto it = arguments_.find(key); it != arguments_.end()) return &it->second;
  if (auto it = transient_.find(key); it != transient_.end()) return &it->second;
  if (auto it = persistent_.find(key); it != persistent_.end()) return &it->second;
  if (auto it = registration_.find(key); it != registration_.end()) return &it->second;
  return nullptr;
}

PropertyValue UserDefaults::objectForKey(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const PropertyValue* v = lookUp(key);
  // Copied so that the caller can change a returned dictionary without reaching into the store
  // behind its lock.
  return v ? deepCopy(*v) : PropertyValue();
}

bool UserDefaults::boolForKey(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const PropertyValue* v = lookUp(key);
  if (!v) return false;
  if (const bool* b = v->asBool()) return *b;
  if (const std::int64_t* i = v->asInteger()) return *i != 0;
  if (const double* d = v->asReal()) return *d != 0;
  if (const std::string* s = v->asString()) {
    // Words are tried before numbers: " YES " is true, "0.5" is true as a nonzero number, and "on"
    // is false because it is neither.
    const std::string t = trimmedLower(*s);
    if (t == "yes" || t == "true") return true;
    if (t == "no" || t == "false") return false;
    return leadingDouble(t) != 0;
  }
  return false;
}

std::int64_t UserDefaults::integerForKey(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const PropertyValue* v = lookUp(key);
  if (!v) return 0;
  if (const bool* b = v->asBool()) return *b ? 1 : 0;
  if (const std::int64_t* i = v->asInteger()) return *i;
  if (const double* d = v->asReal()) return clampToInteger(*d);
  if (const std::string* s = v->asString()) {
    // The integer reading comes first to keep every digit: 9007199254740993 would be rounded as a
    // double. A result of 0 is tried again as a real, so "0.5e1" gives 5.
    const std::int64_t i = leadingInteger(*s);
    return i ? i : clampToInteger(leadingDouble(*s));
  }
  return 0;
}

double UserDefaults::doubleForKey(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const PropertyValue* v = lookUp(key);
  if (!v) return 0;
  if (const bool* b = v->asBool()) return *b ? 1 : 0;
  // Integers beyond 2^53 may be rounded here; integerForKey gives them exactly.
  if (const std::int64_t* i = v->asInteger()) return static_cast<double>(*i);
  if (const double* d = v->asReal()) return *d;
  if (const std::string* s = v->asString()) return leadingDouble(*s);
  return 0;
}

// Numbers come back as their description, so true gives "1" and 2.5 gives "2.5". Data, dates,
// arrays and dictionaries answer nothing, as a missing key does, while an empty string is still a
// value.
std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const PropertyValue* v = lookUp(key);
  if (!v) return std::nullopt;
  if (const std::string* s = v->asString()) return *s;
  if (v->asBool() || v->asInteger() || v->asReal()) return v->description();
  return std::nullopt;
}

std::optional<PropertyValue::Data> UserDefaults::dataForKey(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const PropertyValue* v = lookUp(key);
  if (!v || !v->asData()) return std::nullopt;
  return *v->asData();
}

std::optional<PropertyValue::Array> UserDefaults::arrayForKey(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const PropertyValue* v = lookUp(key);
  if (!v || !v->asArray()) return std::nullopt;
  // The temporary copy lives until the end of this statement, long enough for the array to be
  // copied out of it.
  return *deepCopy(*v).asArray();
}

PropertyValue::Dictionary UserDefaults::dictionaryForKey(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const PropertyValue* v = lookUp(key);
  if (!v || !v->asDictionary()) return nullptr;
  // The returned pointer shares ownership, so the copied dictionary outlives the temporary that
  // held it.
  return deepCopy(*v).dictionaryObject();
}

// From now on setObject keeps these keys in transient_, which is not written to the file. A value
// they already have in the persistent layer is dropped, not moved over.
void UserDefaults::setTransientKeys(const std::vector<std::string>& keys) {
  std::lock_guard lock(mutex_);
  transientKeys_ = keys;
  for (const std::string& key : keys)
    if (persistent_.erase(key)) dirty_ = true;
}

namespace {

// The observers of every store, by store. A store removes its entries when it goes,
// so a later store at the same address starts with none.
struct KeyObserverEntry {
  std::uint64_t token;
  const UserDefaults* store;
  std::string key;
  UserDefaultsKeyObserver observer;
};
struct KeyObservers {
  std::mutex lock;
  std::vector<KeyObserverEntry> entries;
  // Starts at 1 because addUserDefaultsObserver answers 0 when it is given an empty observer.
  std::uint64_t next = 1;
};
KeyObservers& keyObservers() {
  static KeyObservers* observers = new KeyObservers();  // outlives every store
  return *observers;
}

// Copies the matching observers under the registry's lock and calls them after releasing it, in
// the order they were added. An observer removed after the copying is therefore still called in
// this round, so what it uses must outlive that call.
void tellKeyObservers(const UserDefaults* store, const std::string& key) {
  std::vector<UserDefaultsKeyObserver> toTell;
  {
    std::lock_guard guard(keyObservers().lock);
    for (const auto& e : keyObservers().entries)
      if (e.store == store && e.key == key) toTell.push_back(e.observer);
  }
  // Outside every lock: an observer reads the store again.
  for (const auto& observer : toTell) observer(key);
}

void forgetKeyObservers(const UserDefaults* store) {
  std::lock_guard guard(keyObservers().lock);
  std::erase_if(keyObservers().entries, [store](const KeyObserverEntry& e) { return e.store == store; });
}

}  // namespace

std::uint64_t addUserDefaultsObserver(UserDefaults& defaults, const std::string& key,
                                      UserDefaultsKeyObserver observer) {
  if (!observer) return 0;
  std::lock_guard guard(keyObservers().lock);
  const std::uint64_t token = keyObservers().next++;
  keyObservers().entries.push_back({token, &defaults, key, std::move(observer)});
  return token;
}

// An unknown token, 0 included, removes nothing. An observer may remove itself while it is being
// called, since the lock is free then.
void removeUserDefaultsObserver(std::uint64_t token) {
  std::lock_guard guard(keyObservers().lock);
  std::erase_if(keyObservers().entries, [token](const KeyObserverEntry& e) { return e.token == token; });
}

// A null value removes the key. Observers of the key are told on every call, even when the value
// stays the same, while the change sink runs only for a change of the persistent layer.
void UserDefaults::setObject(const PropertyValue& value, const std::string& key) {
  // Copied before locking, which keeps the lock short and cuts the stored value off from the
  // caller's dictionaries.
  PropertyValue copy = deepCopy(value);
  std::function<void()> sink;
  {
    std::lock_guard lock(mutex_);
    bool changed = false;
    // Transient keys leave changed at false, so they neither make the store pending nor wake the
    // sink.
    if (std::find(transientKeys_.begin(), transientKeys_.end(), key) != transientKeys_.end()) {
      if (copy.isNull()) transient_.erase(key);
      else transient_[key] = std::move(copy);
    } else if (copy.isNull()) {
      changed = persistent_.erase(key) > 0;
    } else {
      auto it = persistent_.find(key);
      // Must be decided before the move below empties copy.
      changed = it == persistent_.end() || !(it->second == copy);
      persistent_[key] = std::move(copy);
    }
    if (changed) {
      dirty_ = true;
      ++generation_;
      // Taken under the lock and called after it, so a sink replaced meanwhile does not disturb
      // this call.
      sink = changeSink_;
    }
  }
  tellKeyObservers(this, key);
  if (sink) sink();
}

// A separate copy of the persistent layer alone, in sorted key order because the map is sorted.
PropertyValue::Dictionary UserDefaults::persistentDomain() const {
  std::lock_guard lock(mutex_);
  auto dict = ODOrderedDictionary::dictionaryWithCapacity(persistent_.size());
  for (const auto& [k, v] : persistent_) dict->setObject(deepCopy(v), k);
  return dict;
}

// Skips the other layers, so it tells a stored setting from a registered default or a launch
// argument; null when nothing is stored.
PropertyValue UserDefaults::persistentObjectForKey(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = persistent_.find(key);
  return it == persistent_.end() ? PropertyValue() : deepCopy(it->second);
}

PropertyValue::Dictionary UserDefaults::dictionaryRepresentation() const {
  std::lock_guard lock(mutex_);
  std::map<std::string, const PropertyValue*> all;
  // Filled from the weakest layer to the strongest, so a later one overwrites: a key both
  // registered and stored shows the stored value. The pointers stay valid because mutex_ is held
  // to the end, and only the winning values are copied.
  for (const auto& [k, v] : registration_) all[k] = &v;
  for (const auto& [k, v] : persistent_) all[k] = &v;
  for (const auto& [k, v] : arguments_) all[k] = &v;
  auto dict = ODOrderedDictionary::dictionaryWithCapacity(all.size());
  for (const auto& [k, v] : all) dict->setObject(deepCopy(*v), k);
  return dict;
}

// Returns true when nothing is pending or the write succeeded. After a failed write dirty_ stays
// set, so the next call tries again. writing_ is always taken before mutex_; the opposite order
// elsewhere could deadlock.
bool UserDefaults::synchronize() {
  // One writer at a time; the store itself stays open to readers and writers while
  // the file is written, and a change made meanwhile keeps the store pending.
  std::lock_guard writer(writing_);
  std::map<std::string, PropertyValue> domain;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    if (!dirty_) return true;
    if (unwritable_) return false;
    for (const auto& [k, v] : persistent_) domain.emplace(k, deepCopy(v));
    generation = generation_;
  }
  if (!writeDomain(domain)) return false;
  std::lock_guard lock(mutex_);
  // If the snapshot was taken at generation 7 and setObject made it 8 during the write, the store
  // stays pending and the next call writes the newer state.
  if (generation_ == generation) dirty_ = false;
  return true;
}

// Works on the snapshot without mutex_; synchronize holds writing_ meanwhile, so two writes of one
// store cannot overlap.
bool UserDefaults::writeDomain(const std::map<std::string, PropertyValue>& domain) {
  auto dict = ODOrderedDictionary::dictionaryWithCapacity(domain.size());
  for (const auto& [k, v] : domain) dict->setObject(v, k);
  const std::vector<std::uint8_t> bytes = dataFromPropertyList(PropertyValue(dict), PropertyListFormat::xml);
  const std::string folder = preferencesFolder();
  // Stopping on empty bytes keeps a domain that could not be encoded from replacing the existing
  // file with nothing.
  if (bytes.empty() || !makeFolders(folder)) {
    std::fprintf(stderr, "[OD] Could not write the preferences file %s\n", persistentDomainPath().c_str());
    return false;
  }
  // Replaced in one step once the new file is complete; a new file is the user's alone.
  ReplacementFile file;
  bool ok = openReplacement(persistentDomainPath(), &file, 0600, kOwnPropertyList) == 0;
  if (ok) {
    const int e = writeAllBytes(file.fd, bytes.data(), bytes.size());
    // Called after a failed write as well, with the failure passed on, so that the replacement is
    // finished either way.
    ok = commitReplacement(&file, e != 0) == 0;
  }
  if (!ok) std::fprintf(stderr, "[OD] Could not write the preferences file %s\n", persistentDomainPath().c_str());
  return ok;
}

}  // namespace od
