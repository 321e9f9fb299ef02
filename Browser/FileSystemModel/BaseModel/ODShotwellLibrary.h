// The system's media library on Linux: the photo library of Shotwell, when the user has
// one ($XDG_DATA_HOME/shotwell/data/photo.db). It is read, never written: opened
// read-only and immutable, so that a running Shotwell is not disturbed and no journal
// is made. Its one source has a root group whose child groups are Shotwell's events and
// whose media objects are its photos and videos; a photo outside any event belongs to
// the root group. Every value of the database is checked: a path that is not a plain
// absolute one, text that is too long or holds NUL bytes, and counts beyond the bounds
// are left out; a damaged or foreign database gives no source.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace od {

struct ODMediaLibraryObject {
  std::string identifier;
  /// The title; empty when the library has none (the file's name is shown then).
  std::string name;
  /// The file; originalURL is the untouched original when the library keeps one apart.
  std::string url, originalURL;
  /// Seconds since 1 January 2001.
  std::optional<double> modificationDate;
};

struct ODMediaLibraryGroup {
  std::string identifier;
  std::string name;
  std::vector<std::shared_ptr<const ODMediaLibraryGroup>> childGroups;
  std::vector<ODMediaLibraryObject> mediaObjects;
};

struct ODMediaLibrarySource {
  std::string identifier;
  std::shared_ptr<const ODMediaLibraryGroup> rootMediaGroup;
};

class ODShotwellLibrary {
 public:
  /// The bounds of what is read.
  static constexpr std::size_t kMaximumObjects = 100000;
  static constexpr std::size_t kMaximumGroups = 20000;
  static constexpr std::size_t kMaximumTextLength = 1024;
  static constexpr std::size_t kMaximumPathLength = 4096;

  /// Where the user's library lies ($XDG_DATA_HOME, else ~/.local/share); empty
  /// without a home folder.
  static std::string defaultDatabasePath();
  /// The media sources: the library's one source, or none when the database is missing,
  /// unreadable or not Shotwell's.
  static std::vector<ODMediaLibrarySource> mediaSources(const std::string& databasePath);
  /// A database path as an SQLite URI that opens it immutable (its characters escaped).
  static std::string immutableURI(const std::string& databasePath);
};

}  // namespace od
