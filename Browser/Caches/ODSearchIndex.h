// The desktop search's index: what the program's own readers found in each file (its
// name, keywords, caption, title, place, camera and tags), kept in an SQLite full-text
// table under $XDG_CACHE_HOME/Ordalith/Search.sqlite with each entry's path, size and
// modification time, so that a repeat crawl reads again only the files that changed and
// drops the entries whose files are gone.
//
// A search term matches an entry when a word of any of its texts begins with it, without
// regard to case or diacritics ("cafe" finds "Café Bleu"); every term must match. The
// terms reach SQLite only as bound values.
//
// One index object per thread (each opens its own connection); several may work on the
// same file at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

struct sqlite3;

namespace od {

/// The texts of one file the index keeps.
struct ODSearchAttributes {
  std::string keywords;
  std::string caption;
  std::string title;
  std::string place;
  std::string camera;
  std::string tags;
};

/// One entry found: its path and whether it is a folder.
struct ODSearchHit {
  std::string path;
  bool folder = false;
  bool operator==(const ODSearchHit&) const = default;
};

class ODSearchIndex {
 public:
  using AttributeReader = std::function<ODSearchAttributes(const std::string& path)>;

  /// $XDG_CACHE_HOME/Ordalith/Search.sqlite; empty when the cache folder cannot be made.
  static std::string defaultLocation();
  /// The index in the file (made when missing; made anew when it is damaged or of another
  /// version); null when SQLite is missing or the file cannot be opened.
  static std::unique_ptr<ODSearchIndex> open(const std::string& file);
  /// The program's readers: the IPTC and XMP texts, the camera of the EXIF and the
  /// file's tags.
  static ODSearchAttributes programAttributes(const std::string& path);
  /// A text the file keeps in an extended attribute ("user.xdg.tags"), at most 64 KiB;
  /// empty when there is none.
  static std::string extendedAttributeText(const std::string& path, const char* name);

  ~ODSearchIndex();
  ODSearchIndex(const ODSearchIndex&) = delete;
  ODSearchIndex& operator=(const ODSearchIndex&) = delete;

  struct CrawlCounts {
    std::size_t seen = 0;     // entries walked
    std::size_t read = 0;     // files whose texts were read (new or changed ones)
    std::size_t removed = 0;  // entries dropped because their files are gone
    bool complete = false;    // every root was walked to its end
  };
  /// Walks the roots (hidden entries, the kernel's folders and links left out, each folder
  /// entered once) and brings the index up to date there: new and changed files are read,
  /// entries that were not met are dropped when the walk was complete. `progress` is called
  /// now and then on the walking thread, after what was found so far is committed. The walk
  /// ends at the stop or after `budget` entries.
  CrawlCounts crawl(const std::vector<std::string>& roots, const AttributeReader& reader, std::stop_token stop,
                    const std::function<void()>& progress = {}, std::size_t budget = 2000000);

  /// The entries below the roots whose texts match every term (all entries for no term),
  /// in path order, at most `maximum`.
  std::vector<ODSearchHit> find(const std::vector<std::string>& terms, const std::vector<std::string>& roots,
                                std::size_t maximum = 100000);

  /// The full-text expression of the terms: each a quoted prefix phrase, quotes inside it
  /// doubled; terms without a letter or digit are left out. Empty when none is left.
  static std::string matchExpression(const std::vector<std::string>& terms);
  /// The longest text kept of one field; longer ones are cut at a character's start.
  static constexpr std::size_t kMaximumFieldBytes = 32 * 1024;

 private:
  explicit ODSearchIndex(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

}  // namespace od
