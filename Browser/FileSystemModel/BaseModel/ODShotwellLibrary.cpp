#include "Browser/FileSystemModel/BaseModel/ODShotwellLibrary.h"

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>

#include "Browser/Caches/SQLiteStatement.h"
#include "Browser/FileSystemModel/BaseModel/ODRootFolderItem.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {

namespace {

using sqliteapi::Statement;

/// Seconds between the Unix epoch and 1 January 2001.
constexpr double kReferenceDateOffset = 978307200.0;

/// A text of the library that may be shown: none when it holds NUL bytes; cut to the
/// bound otherwise (at a character's start).
std::string checkedText(const std::string& text) {
  if (text.find('\0') != std::string::npos) return std::string();
  if (text.size() <= ODShotwellLibrary::kMaximumTextLength) return text;
  std::size_t end = ODShotwellLibrary::kMaximumTextLength;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

/// A file path of the library: absolute, within the bound, without NUL bytes and with
/// no "." or ".." components; empty otherwise.
std::string checkedPath(const std::string& path) {
  if (path.empty() || path[0] != '/' || path.size() > ODShotwellLibrary::kMaximumPathLength ||
      path.find('\0') != std::string::npos)
    return std::string();
  for (const auto& part : std::filesystem::path(path))
    if (part == "." || part == "..") return std::string();
  return path;
}

/// A Unix time of the library as a date, when it is a plausible one.
std::optional<double> dateOf(std::int64_t unixTime) {
  if (unixTime <= 0 || unixTime > (std::int64_t(1) << 40)) return std::nullopt;
  return double(unixTime) - kReferenceDateOffset;
}

/// The day of a Unix time, "2024-05-17", as an event without a name is shown.
std::string dayOf(std::int64_t unixTime) {
  if (unixTime <= 0 || unixTime > (std::int64_t(1) << 40)) return std::string();
  const std::time_t t = std::time_t(unixTime);
  std::tm parts{};
  if (!localtime_r(&t, &parts)) return std::string();
  char text[32];
  return std::strftime(text, sizeof text, "%Y-%m-%d", &parts) ? std::string(text) : std::string();
}

struct Event {
  std::string name;
  std::int64_t firstExposure = 0;
  std::vector<ODMediaLibraryObject> objects;
};

/// The photos or videos of one table into their events (the root's list for those of
/// no event). False when the table cannot be read.
bool readMedia(sqlite3* db, const char* sql, const char* kind, std::map<std::int64_t, Event>& events,
               std::vector<ODMediaLibraryObject>& loose, std::size_t& count) {
  Statement rows(db, sql);
  if (!rows.ok()) return false;
  while (count < ODShotwellLibrary::kMaximumObjects && rows.row()) {
    const std::string path = checkedPath(rows.text(1));
    if (path.empty()) continue;
    ODMediaLibraryObject object;
    object.identifier = std::string(kind) + "-" + std::to_string(rows.integer(0));
    object.url = path;
    object.name = checkedText(rows.text(3));
    const std::int64_t exposure = rows.integer(4);
    object.modificationDate = dateOf(rows.integer(5));
    ++count;
    const std::int64_t eventId = rows.isNull(2) ? -1 : rows.integer(2);
    const auto event = events.find(eventId);
    if (event == events.end()) {
      loose.push_back(std::move(object));
      continue;
    }
    if (exposure > 0 && (event->second.firstExposure == 0 || exposure < event->second.firstExposure))
      event->second.firstExposure = exposure;
    event->second.objects.push_back(std::move(object));
  }
  return true;
}

struct Database {
  sqlite3* db = nullptr;
  ~Database() {
    if (db) sqlite3_close(db);
  }
};

}  // namespace

std::string ODShotwellLibrary::defaultDatabasePath() {
  std::string data;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
    data = xdg;
  } else {
    const std::string home = userHomeFolder();
    if (home.empty()) return std::string();
    data = home + "/.local/share";
  }
  return data + "/shotwell/data/photo.db";
}

std::string ODShotwellLibrary::immutableURI(const std::string& databasePath) {
  static const char* hex = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const unsigned char c : databasePath) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      uri += char(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri + "?mode=ro&immutable=1";
}

std::vector<ODMediaLibrarySource> ODShotwellLibrary::mediaSources(const std::string& databasePath) {
  struct stat st;
  if (databasePath.empty() || stat(databasePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  if (!sqliteapi::available()) return {};
  // Read through the name of the descriptor the one open holds: a named pipe put in the
  // library's place since the look above is refused, never waited on.
  const UserFileName file(databasePath);
  if (!file) return {};
  Database database;
  if (sqlite3_open_v2(immutableURI(file.name()).c_str(), &database.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                      nullptr) != SQLITE_OK)
    return {};

  std::map<std::int64_t, Event> events;
  {
    Statement rows(database.db, "SELECT id, name FROM EventTable ORDER BY id");
    if (!rows.ok()) return {};  // not Shotwell's library, or damaged
    while (events.size() < kMaximumGroups && rows.row()) events[rows.integer(0)].name = checkedText(rows.text(1));
  }
  std::vector<ODMediaLibraryObject> loose;
  std::size_t count = 0;
  if (!readMedia(database.db,
                 "SELECT id, filename, event_id, title, exposure_time, timestamp FROM PhotoTable "
                 "ORDER BY exposure_time, id",
                 "photo", events, loose, count))
    return {};
  // Libraries of older versions have no videos.
  readMedia(database.db,
            "SELECT id, filename, event_id, title, exposure_time, timestamp FROM VideoTable "
            "ORDER BY exposure_time, id",
            "video", events, loose, count);

  auto root = std::make_shared<ODMediaLibraryGroup>();
  root->identifier = "shotwell-library";
  root->name = "Shotwell";
  root->mediaObjects = std::move(loose);
  for (auto& [id, event] : events) {
    if (event.objects.empty()) continue;  // Shotwell shows no empty events either
    auto group = std::make_shared<ODMediaLibraryGroup>();
    group->identifier = "event-" + std::to_string(id);
    group->name = !event.name.empty() ? event.name : dayOf(event.firstExposure);
    if (group->name.empty()) group->name = "Event " + std::to_string(id);
    group->mediaObjects = std::move(event.objects);
    root->childGroups.push_back(std::move(group));
  }
  ODMediaLibrarySource source;
  source.identifier = "com.shotwell.library";
  source.rootMediaGroup = std::move(root);
  return {std::move(source)};
}

}  // namespace od
