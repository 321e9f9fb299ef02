// The keyword search: every file under a set of folders whose IPTC keywords hold one of
// the searched keywords. It walks the folders itself (each folder entered once, however
// many links lead to it) and reads each file's keyword text through the reader it is
// given; keywords compare in upper case, the text split at ';' and ',' with no blank
// trimmed. Progress goes to the reporter, whose every answer is the Stop flag: a stopped
// search keeps no results.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Browser/Metadata/Keywords/ODKeywords.h"

namespace od {

/// The upper-case form (ASCII and the Latin-1 letters; other characters unchanged).
std::string keywordUpperCase(const std::string& text);
/// Whether a file's keyword text holds one of the keywords (given in upper case).
bool keywordTextMatches(const std::string& text, const std::vector<std::string>& upperKeywords);
/// The node's own name and every name nested under it, in pre-order (elements of another
/// kind give none).
std::vector<std::string> flattenedKeywords(const ODKeywordNode& node);

class ODKeywordsSearchController {
 public:
  struct Reporter {
    /// A new title for the progress window; answers the Stop flag.
    std::function<bool(const std::string& title)> title;
    /// A progress value in percent; answers the Stop flag.
    std::function<bool(int percent)> value;
  };
  using KeywordReader = std::function<std::optional<std::string>(const std::string& path)>;

  /// Stored in upper case, in the given order.
  void setKeywords(const std::vector<std::string>& keywords);
  const std::vector<std::string>& keywords() const { return keywords_; }
  void setSearchPathes(std::vector<std::string> paths) { searchPathes_ = std::move(paths); }
  const std::vector<std::string>& searchPathes() const { return searchPathes_; }
  /// The matching files in the order examined; none unless a search ran to its end.
  const std::optional<std::vector<std::string>>& results() const { return results_; }

  /// The search itself (on the caller's thread); whether it ran to its end.
  bool searchKeywords(const Reporter& report, const KeywordReader& read);

 private:
  std::vector<std::string> keywords_;
  std::vector<std::string> searchPathes_;
  std::optional<std::vector<std::string>> results_;
};

}  // namespace od
