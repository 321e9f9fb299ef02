/*
 * Turns window frames and restorable states into text and property lists and back, fits a frame to
 * a screen, and keeps window states and a mark of the running session on disk. The encoder builds
 * the kind of dictionary that load later demands as an entry's state, and the decoder reads it
 * back. Saving or removing a window reads the full list, changes it in memory and writes the file
 * anew through a replacement. By default the session mark lies in the same folder as the windows'
 * file. Missing or malformed input gives an empty or absent value.
 */
#include "Browser/Controllers/ODBrowserWindowRules.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <unistd.h>

#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {

namespace {

std::string numberText(double value) {
  char buffer[64];
  // Six significant digits at most and no trailing zeros: 12.5 stays 12.5 and 800.0 becomes 800.
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

// Reads one number after optional spaces and the expected punctuation before it.
bool readNumber(std::string_view& text, std::string_view punctuation, double* out) {
  // Spaces may precede each punctuation character, so the expected text },{ also matches the
  // written form with a space after the comma.
  for (char expected : punctuation) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (text.empty() || text.front() != expected) return false;
    text.remove_prefix(1);
  }
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  // strtod needs a terminated string, which a string_view does not promise. The copy is limited to
  // 64 characters, more than numberText ever writes.
  const std::string copy(text.substr(0, 64));
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  // strtod accepts nan and inf as numbers; they are refused here because no comparison or layout
  // could work with them. The output is left untouched on failure.
  if (end == copy.c_str() || !std::isfinite(value)) return false;
  text.remove_prefix(std::size_t(end - copy.c_str()));
  *out = value;
  return true;
}

// A missing key, a value that is not a string and a string that yields an empty path all give no
// path, so callers have one case to handle.
std::optional<std::string> pathOfURL(const ODOrderedDictionary& dictionary, const std::string& key) {
  const PropertyValue* value = dictionary.objectForKey(key);
  const std::string* text = value ? value->asString() : nullptr;
  if (!text) return std::nullopt;
  std::string path = ArchivedURL::pathFromFileURLString(*text);
  if (path.empty()) return std::nullopt;
  return path;
}

// An absent or empty path writes no key at all, and pathOfURL reads that back as absent.
void setURL(ODOrderedDictionary& dictionary, const std::string& key, const std::optional<std::string>& path) {
  if (path && !path->empty()) dictionary.setObject(ArchivedURL::fileURLStringFromPath(*path), key);
}

}  // namespace

std::string browserStringFromRect(const ODBrowserRect& r) {
  return "{{" + numberText(r.x) + ", " + numberText(r.y) + "}, {" + numberText(r.width) + ", " +
         numberText(r.height) + "}}";
}

std::optional<ODBrowserRect> browserRectFromString(std::string_view text) {
  ODBrowserRect r;
  if (!readNumber(text, "{{", &r.x) || !readNumber(text, ",", &r.y) || !readNumber(text, "},{", &r.width) ||
      !readNumber(text, ",", &r.height))
    return std::nullopt;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  // The rest must be exactly the two closing braces. Text after them, as in {{1, 2}, {3, 4}} and
  // more, makes the entire string invalid, and so does a rectangle without area.
  if (text != "}}" || !r.hasArea()) return std::nullopt;
  return r;
}

// The size is cut first, so the frame is sure to fit once it is moved. If any edge then sticks
// out, both coordinates go to the area's origin: in an area 1440 wide, x 900 with width 800
// reaches 1700, so a y that did fit is given up too.
ODBrowserRect fitBrowserFrame(ODBrowserRect frame, const ODBrowserRect& v) {
  if (frame.width > v.width) frame.width = v.width;
  if (frame.height > v.height) frame.height = v.height;
  if (frame.x + frame.width > v.x + v.width || frame.y + frame.height > v.y + v.height || frame.x < v.x ||
      frame.y < v.y) {
    frame.x = v.x;
    frame.y = v.y;
  }
  return frame;
}

std::optional<ODBrowserScreen> browserPrimaryScreen(const std::vector<ODBrowserScreen>& screens,
                                                    const UserDefaults& defaults) {
  if (screens.empty()) return std::nullopt;
  if (!defaults.objectForKey("ODBrowserPrimaryMonitor").isNull()) {
    // An id of 0 matches no screen, even one that reports 0. An id that is not connected falls
    // through to the first screen in the list.
    const auto id = std::uint32_t(defaults.integerForKey("ODBrowserPrimaryMonitor"));
    for (const ODBrowserScreen& screen : screens)
      if (id != 0 && screen.displayID == id) return screen;
  }
  return screens.front();
}

// Only the paths of the current mode are written; those of the other mode are left out even if the
// state holds them.
PropertyValue encodeBrowserRestorableState(const ODBrowserRestorableState& state, const UserDefaults& defaults) {
  auto dictionary = ODOrderedDictionary::dictionary();
  dictionary->setObject(state.isConvertAndModify, "ODUIPreservationIsConvertAndModify");
  if (state.isConvertAndModify) {
    setURL(*dictionary, "ODUIPreservationConvertAndModifyLeftPath", state.convertAndModifyLeftPath);
    setURL(*dictionary, "ODUIPreservationConvertAndModifyRightPath", state.convertAndModifyRightPath);
  } else {
    setURL(*dictionary, "ODUIPreservationBrowserPath", state.browserPath);
  }
  const PropertyValue discovery = defaults.objectForKey("ODBrowserAutomaticVolumesDiscovery");
  // The root path is written only if discovery was explicitly switched off. An unset value is
  // tested for separately because it must count as on.
  if (!discovery.isNull() && !defaults.boolForKey("ODBrowserAutomaticVolumesDiscovery"))
    setURL(*dictionary, "ODUIPreservationBrowserRootPath", state.browserRootPath);
  PropertyValue::Array drop;
  for (const std::string& path : state.dropAreaContent) drop.emplace_back(ArchivedURL::fileURLStringFromPath(path));
  // The list is written even when it is empty, unlike the paths, whose keys are then left out.
  dictionary->setObject(std::move(drop), "ODUIPreservationDropAreaContent");
  return PropertyValue(dictionary);
}

// Each field is read on its own, so one value of the wrong type loses just that field and the rest
// is kept. Whether the paths still exist is not checked here.
ODBrowserRestorableState decodeBrowserRestorableState(const PropertyValue& value) {
  ODBrowserRestorableState state;
  const ODOrderedDictionary* dictionary = value.asDictionary();
  if (!dictionary) return state;
  if (const PropertyValue* flag = dictionary->objectForKey("ODUIPreservationIsConvertAndModify"))
    state.isConvertAndModify = flag->asBool() && *flag->asBool();
  state.convertAndModifyLeftPath = pathOfURL(*dictionary, "ODUIPreservationConvertAndModifyLeftPath");
  state.convertAndModifyRightPath = pathOfURL(*dictionary, "ODUIPreservationConvertAndModifyRightPath");
  state.browserPath = pathOfURL(*dictionary, "ODUIPreservationBrowserPath");
  state.browserRootPath = pathOfURL(*dictionary, "ODUIPreservationBrowserRootPath");
  if (const PropertyValue* drop = dictionary->objectForKey("ODUIPreservationDropAreaContent"); drop && drop->asArray())
    for (const PropertyValue& url : *drop->asArray())
      if (const std::string* text = url.asString()) {
        std::string path = ArchivedURL::pathFromFileURLString(*text);
        if (!path.empty()) state.dropAreaContent.push_back(std::move(path));
      }
  return state;
}

// ---- The windows' store -----------------------------------------------------------------

std::string ODBrowserWindowsStore::defaultPath() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string folder;
  // A relative value is ignored, as it would make the place depend on the working directory. The
  // fallback is .local/state under the home folder.
  if (state && state[0] == '/') {
    folder = state;
  } else {
    const char* home = std::getenv("HOME");
    folder = std::string(home && home[0] == '/' ? home : "") + "/.local/state";
  }
  return folder + "/Ordalith/Windows.plist";
}

// ---- The session's mark ---------------------------------------------------------------

std::string ODSessionMark::defaultPath() {
  return (std::filesystem::path(ODBrowserWindowsStore::defaultPath()).parent_path() / "Session.running").string();
}

namespace {

// Whether the process of that number runs this same program (another copy still open).
bool sameProgramRuns(long pid) {
  // The own number does not count as another copy: found in a mark at start, it was left by an
  // earlier process that had the same number.
  if (pid <= 0 || pid == long(::getpid())) return false;
  std::error_code error;
  const auto other = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  if (error) return false;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return !error && other == self;
}

// Gives 0 if the file has no readable number. No process passes for 0 in sameProgramRuns or end,
// so a damaged mark counts as left over and is not removed by end.
long markedProcess(const std::string& path) {
  UserFileInput in(path);
  long pid = 0;
  if (!(in >> pid)) return 0;
  return pid;
}

}  // namespace

bool ODSessionMark::begin(const std::string& path) {
  std::error_code error;
  const bool marked = std::filesystem::exists(path, error);
  // True without a mark, or if the mark belongs to another running copy; false if its process is
  // gone or runs a different program. The mark must be read here, before it is overwritten below.
  const bool clean = !marked || sameProgramRuns(markedProcess(path));
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  const std::string text = std::to_string(long(::getpid())) + "\n";
  // The mark is the program's own: a link at its name is replaced, not written through.
  ScopedLinkReplacement ownFile;
  replaceFileContents(path, text.data(), text.size());
  return clean;
}

void ODSessionMark::end(const std::string& path) {
  // A copy started later has put its own number into the mark, and this process must not remove it
  // then.
  if (markedProcess(path) != long(::getpid())) return;
  std::error_code error;
  std::filesystem::remove(path, error);
}

ODBrowserWindowsStore& ODBrowserWindowsStore::shared() {
  // Allocated and never deleted, so the store can still be used while other static objects are
  // destroyed at exit.
  static ODBrowserWindowsStore* store = new ODBrowserWindowsStore(defaultPath());
  // The state folder is read at every use: it is the user's, not the process's.
  store->path_ = defaultPath();
  return *store;
}

std::vector<std::pair<std::string, PropertyValue>> ODBrowserWindowsStore::load() const {
  std::vector<std::pair<std::string, PropertyValue>> windows;
  std::error_code error;
  const auto size = std::filesystem::file_size(path_, error);
  // A missing file is an ordinary first start and gives an empty list. The size is checked before
  // reading, so an oversized file is never loaded into memory.
  if (error || size > kMaximumPropertyListSize) return windows;
  UserFileInput in(path_, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::optional<PropertyValue> list = propertyListFromData(bytes);
  const PropertyValue::Array* array = list ? list->asArray() : nullptr;
  if (!array) return windows;
  for (const PropertyValue& entry : *array) {
    const ODOrderedDictionary* dictionary = entry.asDictionary();
    const PropertyValue* identifier = dictionary ? dictionary->objectForKey("identifier") : nullptr;
    const PropertyValue* state = dictionary ? dictionary->objectForKey("state") : nullptr;
    // An entry lacking a string identifier or a dictionary as state is skipped without affecting
    // the others. It is gone from the file after the next write, which stores only what it is
    // given.
    if (identifier && identifier->asString() && state && state->asDictionary())
      windows.emplace_back(*identifier->asString(), *state);
  }
  return windows;
}

bool ODBrowserWindowsStore::write(const std::vector<std::pair<std::string, PropertyValue>>& windows) const {
  PropertyValue::Array array;
  for (const auto& [identifier, state] : windows) {
    auto entry = ODOrderedDictionary::dictionary();
    entry->setObject(identifier, "identifier");
    entry->setObject(state, "state");
    array.emplace_back(entry);
  }
  const std::vector<std::uint8_t> bytes = dataFromPropertyList(PropertyValue(std::move(array)), PropertyListFormat::xml);
  // Nothing has been opened yet at this point, so a list that cannot be encoded leaves the
  // existing file as it is.
  if (bytes.empty()) return false;
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), error);
  ReplacementFile file;
  // The program's own state file: a link planted at its name is replaced, never written
  // through onto what it names.
  if (openReplacement(path_, &file, 0600, LinkAtTarget::replaced) != 0) return false;
  const bool failed = writeAllBytes(file.fd, bytes.data(), bytes.size()) != 0;
  // Called after a failed write as well, with the failure passed on, so that the replacement is
  // finished in both cases.
  return commitReplacement(&file, failed) == 0;
}

bool ODBrowserWindowsStore::saveWindow(const std::string& identifier, const PropertyValue& state) {
  auto windows = load();
  bool replaced = false;
  // A known window is updated in its place, which keeps the order in which windows are restored. A
  // new one goes to the end.
  for (auto& [id, kept] : windows)
    if (id == identifier) {
      kept = state;
      replaced = true;
    }
  if (!replaced) windows.emplace_back(identifier, state);
  return write(windows);
}

bool ODBrowserWindowsStore::removeWindow(const std::string& identifier) {
  auto windows = load();
  const auto before = windows.size();
  std::erase_if(windows, [&](const auto& entry) { return entry.first == identifier; });
  // If no entry had this identifier, the result is true and the file is not touched.
  return windows.size() == before || write(windows);
}

// Counts on until the number is free in the file: with the counter at 0 and entries 1 and 2 kept
// from an earlier run, the result ends in 3. The counter keeps rising, so two calls differ even if
// nothing was saved between them.
std::string ODBrowserWindowsStore::makeIdentifier() {
  const auto windows = load();
  for (;;) {
    std::string identifier = "ODBrowserWindow-" + std::to_string(++counter_);
    bool taken = false;
    for (const auto& entry : windows) taken = taken || entry.first == identifier;
    if (!taken) {
      ownIdentifiers_.insert(identifier);
      return identifier;
    }
  }
}

}  // namespace od
