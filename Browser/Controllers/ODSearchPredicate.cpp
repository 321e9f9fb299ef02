/*
 * Builds a predicate tree from search text and criteria rows, prints and parses it as text, and
 * evaluates it against one entry. searchPredicate joins the text terms and the rows with AND, then
 * spotlightFriendlyPredicate expands placeholder keys and drops constant parts. Evaluation walks
 * the tree and asks an ODSearchAttributeSource for values; ReadersSource reads them from the file
 * on demand and keeps them. The printed form is also a working step, since a placeholder key is
 * expanded by printing its comparison and parsing a longer text made from it, so format() and
 * PredicateParser must agree on quoting, operators and options.
 */
#include "Browser/Controllers/ODSearchPredicate.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "Backend/Utils/StringComparisons.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Browser/Caches/ODPreviewLoader.h"
#include "Browser/Caches/ODSearchIndex.h"

namespace od {

namespace {

bool isPredicateBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Escapes the two characters that valueText treats specially, the double quote and the backslash,
// so that any text reads back unchanged: a"b is printed as "a\"b".
std::string quotedPredicateText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string formatNumber(double n) {
  char buffer[64];
  // Whole numbers below 1e15 are printed without a fraction, 3 rather than 3.0. Other numbers get
  // 17 significant digits, enough for strtod to return the same double.
  if (n == std::floor(n) && std::fabs(n) < 1e15)
    std::snprintf(buffer, sizeof buffer, "%.0f", n);
  else
    std::snprintf(buffer, sizeof buffer, "%.17g", n);
  return buffer;
}

std::string formatValue(const ODSearchValue& value) {
  switch (value.kind) {
    case ODSearchValue::Kind::kText:
      return quotedPredicateText(value.text);
    case ODSearchValue::Kind::kNumber:
      return formatNumber(value.number);
    case ODSearchValue::Kind::kDate:
      // The DATE wrapper keeps the kind through printing and parsing. A bare number would come
      // back as kNumber, and comparisonHolds refuses values of different kinds.
      return "DATE(" + std::to_string(value.date) + ")";
  }
  return {};
}

// ---- Reading the format back ----------------------------------------------------------

class PredicateParser {
 public:
  // Each level of the grammar calls the next tighter one: OR, then AND, then NOT, then a
  // parenthesis, constant or comparison. So a OR b AND NOT c is read as a OR (b AND (NOT c)).
  explicit PredicateParser(const std::string& text) : text_(text) {}

  std::optional<ODSearchPredicate> parse() {
    auto result = orExpression(0);
    skipBlanks();
    // The whole text must be used up; anything left after a complete expression makes the text
    // invalid.
    if (!result || at_ != text_.size()) return std::nullopt;
    return result;
  }

 private:
  // Nesting deeper than this is refused rather than followed down the stack.
  static constexpr int kMaximumDepth = 200;

  void skipBlanks() {
    while (at_ < text_.size() && isPredicateBlank(text_[at_])) ++at_;
  }
  /// Whether the word (a keyword, matched without regard to case) comes next.
  bool takeWord(const char* word) {
    skipBlanks();
    std::size_t n = std::char_traits<char>::length(word);
    // The subtraction is unsigned and relies on at_ never passing the end of the text.
    if (text_.size() - at_ < n) return false;
    // Only the text is put in upper case, so the word passed in must already be in capitals.
    for (std::size_t i = 0; i < n; ++i)
      if (std::toupper(static_cast<unsigned char>(text_[at_ + i])) != word[i]) return false;
    // A key character right after the word means a longer name, so a key such as ORDER is not
    // taken for OR. On failure only blanks have been skipped, and the caller can try another word.
    if (at_ + n < text_.size() && isKeyChar(text_[at_ + n])) return false;
    at_ += n;
    return true;
  }
  static bool isKeyChar(char c) {
    // The cast comes first because std::isalnum is undefined for negative char values.
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '.' || c == '$' || u >= 0x80;
  }

  std::optional<ODSearchPredicate> orExpression(int depth) {
    // Depth grows with each parenthesis and each NOT, the two ways the parser calls itself again.
    // Parts joined side by side share one depth, so a long chain of ORs is not limited.
    if (depth > kMaximumDepth) return std::nullopt;
    return joined(depth, "OR", ODSearchPredicate::Kind::kOr, &PredicateParser::andExpression);
  }
  std::optional<ODSearchPredicate> andExpression(int depth) {
    return joined(depth, "AND", ODSearchPredicate::Kind::kAnd, &PredicateParser::notExpression);
  }
  /// Parts read by `part`, separated by the word, as one compound (one part as itself).
  std::optional<ODSearchPredicate> joined(int depth, const char* word, ODSearchPredicate::Kind kind,
                                          std::optional<ODSearchPredicate> (PredicateParser::*part)(int)) {
    auto first = (this->*part)(depth);
    if (!first) return std::nullopt;
    std::vector<ODSearchPredicate> parts{std::move(*first)};
    while (takeWord(word)) {
      auto next = (this->*part)(depth);
      if (!next) return std::nullopt;
      parts.push_back(std::move(*next));
    }
    // A single part is returned as itself, so no AND or OR with one part is built and a plain
    // comparison stays a comparison.
    if (parts.size() == 1) return std::move(parts.front());
    return ODSearchPredicate::compound(kind, std::move(parts));
  }
  std::optional<ODSearchPredicate> notExpression(int depth) {
    if (takeWord("NOT")) {
      if (depth > kMaximumDepth) return std::nullopt;
      // Calls itself rather than andExpression, so NOT takes only the next item, and NOT NOT a is
      // allowed.
      auto inner = notExpression(depth + 1);
      if (!inner) return std::nullopt;
      return ODSearchPredicate::compound(ODSearchPredicate::Kind::kNot, {std::move(*inner)});
    }
    return primary(depth);
  }
  std::optional<ODSearchPredicate> primary(int depth) {
    skipBlanks();
    if (at_ < text_.size() && text_[at_] == '(') {
      ++at_;
      auto inner = orExpression(depth + 1);
      skipBlanks();
      // Fails on an empty or invalid inside as well as on a missing closing parenthesis.
      if (!inner || at_ >= text_.size() || text_[at_] != ')') return std::nullopt;
      ++at_;
      return inner;
    }
    if (takeWord("TRUEPREDICATE")) return ODSearchPredicate::alwaysTrue();
    if (takeWord("FALSEPREDICATE")) return ODSearchPredicate::alwaysFalse();
    return comparison();
  }
  std::optional<ODSearchPredicate> comparison() {
    skipBlanks();
    const std::size_t keyStart = at_;
    while (at_ < text_.size() && isKeyChar(text_[at_])) ++at_;
    // No key characters here means there is no comparison, which is also how an empty text is
    // refused.
    if (at_ == keyStart) return std::nullopt;
    std::string key = text_.substr(keyStart, at_ - keyStart);
    skipBlanks();
    std::string op;
    // Two-character symbols come before their one-character beginnings; with "<" first, "<=" would
    // match as "<" and leave "=" where the value is expected.
    static const char* symbols[] = {"==", "!=", "<=", ">=", "<", ">", "="};
    for (const char* symbol : symbols)
      if (text_.compare(at_, std::char_traits<char>::length(symbol), symbol) == 0) {
        op = symbol;
        at_ += op.size();
        break;
      }
    // Both spellings of equality are stored as "==", the only one orderedHolds knows.
    if (op == "=") op = "==";
    if (op.empty())
      for (const char* word : {"CONTAINS", "BEGINSWITH", "ENDSWITH", "LIKE"})
        if (takeWord(word)) {
          op = word;
          break;
        }
    if (op.empty()) return std::nullopt;
    std::string options;
    // Options must follow the operator directly, as in CONTAINS[cd]; no blanks are skipped before
    // the bracket.
    if (at_ < text_.size() && text_[at_] == '[') {
      const std::size_t close = text_.find(']', at_);
      if (close == std::string::npos) return std::nullopt;
      options = text_.substr(at_ + 1, close - at_ - 1);
      // A letter other than c, d or n makes the whole text invalid instead of being ignored.
      if (options.find_first_not_of("cdn") != std::string::npos) return std::nullopt;
      at_ = close + 1;
    }
    auto value = valueText();
    if (!value) return std::nullopt;
    return ODSearchPredicate::comparison(std::move(key), std::move(op), std::move(*value), std::move(options));
  }
  std::optional<ODSearchValue> valueText() {
    skipBlanks();
    if (at_ >= text_.size()) return std::nullopt;
    const char quote = text_[at_];
    if (quote == '"' || quote == '\'') {
      std::string out;
      for (++at_; at_ < text_.size(); ++at_) {
        const char c = text_[at_];
        // A backslash stands for the character after it, whatever that is; there are no escapes
        // for line breaks or tabs. The other kind of quote needs no backslash inside the text.
        if (c == '\\' && at_ + 1 < text_.size()) {
          out += text_[++at_];
        } else if (c == quote) {
          ++at_;
          return ODSearchValue::ofText(std::move(out));
        } else {
          out += c;
        }
      }
      return std::nullopt;
    }
    if (takeWord("DATE")) {
      skipBlanks();
      if (at_ >= text_.size() || text_[at_] != '(') return std::nullopt;
      const std::size_t close = text_.find(')', at_);
      if (close == std::string::npos) return std::nullopt;
      const std::string digits = text_.substr(at_ + 1, close - at_ - 1);
      // strtoll reports overflow through errno and does not clear it on success, so it is reset
      // first. The check below also refuses empty parentheses and anything after the digits.
      errno = 0;
      char* end = nullptr;
      const long long seconds = std::strtoll(digits.c_str(), &end, 10);
      if (digits.empty() || errno || *end) return std::nullopt;
      at_ = close + 1;
      return ODSearchValue::ofDate(seconds);
    }
    const char* start = text_.c_str() + at_;
    char* end = nullptr;
    errno = 0;
    const double number = std::strtod(start, &end);
    // Refuses text that is no number, values outside the range of a double, and the words inf and
    // nan, which strtod would accept.
    if (end == start || errno || !std::isfinite(number)) return std::nullopt;
    at_ += std::size_t(end - start);
    return ODSearchValue::ofNumber(number);
  }

  // A reference, not a copy: the text must outlive the parser. parseSearchPredicate meets this by
  // using a temporary parser within one expression.
  const std::string& text_;
  std::size_t at_ = 0;
};

// ---- The placeholder keys ---------------------------------------------------------------

bool isFakeKey(const std::string& key) {
  return key == kODItemIsImageKey || key == kODEXIFMetadataKeys || key == kODIPTCMetadataKeys || key == kODMetadataKeys;
}

// Null for the image key, which stands for one fixed comparison and has no key list. The lists are
// function statics, so the pointers stay valid.
const std::vector<std::string>* keysOfFakeKey(const std::string& key) {
  if (key == kODEXIFMetadataKeys) return &EXIFMetadataKeys();
  if (key == kODIPTCMetadataKeys) return &IPTCMetadataKeys();
  if (key == kODMetadataKeys) return &metadataKeys();
  return nullptr;
}

// ---- Comparing values -------------------------------------------------------------------

/// Whether the text matches a LIKE pattern: "*" any run, "?" one character (bytes).
bool likeMatches(const std::string& text, const std::string& pattern) {
  // star is the place of the last "*" met and mark the text position where its run currently ends.
  // On a mismatch that run grows by one byte and matching resumes after the star. With "abcbd" and
  // "a*bd", the first b is followed by c, so the run grows from nothing to "bc" and the rest
  // matches. Only the last star needs to be remembered.
  std::size_t t = 0, p = 0, star = std::string::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up, so what remains of the pattern may only be stars, which can stand for
  // nothing.
  return p == pattern.size();
}

// Word operators such as CONTAINS end in the final false, so they never hold for dates and
// numbers. Texts are ordered by their bytes, after any folding.
template <typename T>
bool orderedHolds(const std::string& op, const T& a, const T& b) {
  if (op == "==") return a == b;
  if (op == "!=") return a != b;
  if (op == "<") return a < b;
  if (op == "<=") return a <= b;
  if (op == ">") return a > b;
  if (op == ">=") return a >= b;
  return false;
}

bool comparisonHolds(const ODSearchPredicate& p, const ODSearchValue& value) {
  const ODSearchValue& wanted = p.value;
  // Values of different kinds never match, not even with "!=".
  if (value.kind != wanted.kind) return false;
  if (value.kind == ODSearchValue::Kind::kDate) return orderedHolds(p.op, value.date, wanted.date);
  if (value.kind == ODSearchValue::Kind::kNumber) return orderedHolds(p.op, value.number, wanted.number);
  const bool foldCase = p.options.find('c') != std::string::npos;
  const bool foldMarks = p.options.find('d') != std::string::npos;
  // Both sides are folded with the same options; folding only one would make equal texts differ.
  const std::string a = foldedText(value.text, foldCase, foldMarks);
  const std::string b = foldedText(wanted.text, foldCase, foldMarks);
  if (p.op == "CONTAINS") return a.find(b) != std::string::npos;
  // A text shorter than the prefix is compared whole and comes out unequal, so no length check is
  // needed.
  if (p.op == "BEGINSWITH") return a.compare(0, b.size(), b) == 0;
  // Here the length check is needed: without it the unsigned subtraction would wrap and compare
  // would throw.
  if (p.op == "ENDSWITH") return a.size() >= b.size() && a.compare(a.size() - b.size(), b.size(), b) == 0;
  if (p.op == "LIKE") return likeMatches(a, b);
  return orderedHolds(p.op, a, b);
}

// ---- The program's readers --------------------------------------------------------------

using ODSearchValues = std::map<std::string, std::vector<ODSearchValue>>;

/// The parts of a list text split at ';' and ',', each without the blanks around it.
std::vector<ODSearchValue> listTextValues(const std::string& text) {
  // "sea; sun,, " gives "sea" and "sun"; parts that are empty or blank are dropped.
  std::vector<ODSearchValue> out;
  std::size_t start = 0;
  // At the last part end equals the size, so start becomes one more than the size and the loop
  // stops.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(";,", start);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(start, end - start);
    const std::size_t first = part.find_first_not_of(" \t");
    if (first != std::string::npos)
      out.push_back(ODSearchValue::ofText(part.substr(first, part.find_last_not_of(" \t") - first + 1)));
    start = end + 1;
  }
  return out;
}

void putText(ODSearchValues& values, const char* key, const std::string& text) {
  // An empty text leaves the key without a value, so comparisons on it fail, "!=" included.
  if (!text.empty()) values[key].push_back(ODSearchValue::ofText(text));
}

std::string fileNameOfPath(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

ODSearchValues readFileValues(const std::string& path) {
  ODSearchValues values;
  const std::string name = fileNameOfPath(path);
  // The name and path come from the string alone, so they are there even when stat fails below.
  putText(values, "kMDItemDisplayName", name);
  putText(values, "kMDItemFSName", name);
  putText(values, "kMDItemPath", path);
  struct stat info {};
  // stat follows symbolic links, so the times and the size are those of the target.
  if (::stat(path.c_str(), &info) == 0) {
    const auto modified = ODSearchValue::ofDate(std::int64_t(info.st_mtim.tv_sec));
    values["kMDItemFSContentChangeDate"].push_back(modified);
    values["kMDItemContentModificationDate"].push_back(modified);
    values["kMDItemAttributeChangeDate"].push_back(ODSearchValue::ofDate(std::int64_t(info.st_ctim.tv_sec)));
    // Only regular files get a size; a comparison on the size of a folder finds no value and
    // fails.
    if (S_ISREG(info.st_mode)) values["kMDItemFSSize"].push_back(ODSearchValue::ofNumber(double(info.st_size)));
  }
  return values;
}

ODSearchValues readContentTypeValues(const std::string& path) {
  ODSearchValues values;
  struct stat info {};
  // An entry that cannot be examined has no types, so it does not pass as an image.
  if (::stat(path.c_str(), &info) != 0) return values;
  // The tree lists the entry's type together with the broader ones. An equality test passes when
  // one of them matches, so an image answers to public.image, public.data and public.item.
  auto& tree = values["kMDItemContentTypeTree"];
  if (S_ISDIR(info.st_mode)) {
    tree = {ODSearchValue::ofText("public.folder"), ODSearchValue::ofText("public.directory")};
  } else {
    if (ODPreviewLoader::shouldLoadImagePreviewForFile(path)) tree.push_back(ODSearchValue::ofText("public.image"));
    tree.push_back(ODSearchValue::ofText("public.data"));
  }
  tree.push_back(ODSearchValue::ofText("public.item"));
  return values;
}

ODSearchValues readExifValues(const std::string& path) {
  ODSearchValues values;
  // Files that are not previewable images are turned away before any EXIF data is requested.
  if (!ODPreviewLoader::shouldLoadImagePreviewForFile(path)) return values;
  const ODPreviewInformation exif = ODPreviewLoader::exifInformationAtPath(path);
  // A missing property and one that is not text both become an empty string, which putText then
  // leaves out.
  const auto text = [&](const char* key) -> std::string {
    if (auto it = exif.find(key); it != exif.end())
      if (const std::string* t = it->second.asString()) return *t;
    return {};
  };
  putText(values, "kMDItemAcquisitionMake", text(kODPreviewImagePropertyExifMakerKey));
  putText(values, "kMDItemAcquisitionModel", text(kODPreviewImagePropertyExifModelKey));
  putText(values, "kMDItemEncodingApplications", text(kODPreviewImagePropertyExifSoftwareKey));
  // The date text is read without a zone, so it is taken as local time. If it does not parse, the
  // entry has no capture date and fails a row that compares one.
  if (const auto taken = instantOfExifDate(ODPreviewLoader::exifDateAtPath(path, false), ODSearchCalendar::local()))
    values["kMDItemContentCreationDate"].push_back(ODSearchValue::ofDate(*taken));
  return values;
}

ODSearchValues readIptcValues(const std::string& path) {
  ODSearchValues values;
  if (!ODPreviewLoader::shouldLoadImagePreviewForFile(path)) return values;
  std::string caption, keywords, title, country, city;
  ODBrowserBridge::getIptcInfoAtPath(path, nullptr, &caption, &keywords, &title, &country, &city, nullptr, nullptr,
                                     nullptr);
  putText(values, "kMDItemDescription", caption);
  putText(values, "kMDItemTitle", title);
  putText(values, "kMDItemCountry", country);
  putText(values, "kMDItemCity", city);
  // Split into separate values so that "is" compares one keyword at a time: "sea; sun" passes for
  // sun, which the undivided text would not.
  if (auto list = listTextValues(keywords); !list.empty()) values["kMDItemKeywords"] = std::move(list);
  return values;
}

ODSearchValues readTagValues(const std::string& path) {
  ODSearchValues values;
  // Tags arrive as one list text and are split like the keywords, so a row can match a single tag.
  if (auto tags = listTextValues(ODSearchIndex::extendedAttributeText(path, "user.xdg.tags")); !tags.empty())
    values["kMDItemUserTags"] = std::move(tags);
  putText(values, "kMDItemFinderComment", ODSearchIndex::extendedAttributeText(path, "user.xdg.comment"));
  return values;
}

// The same rule as in searchTextTerms. The two must change together, or terms would be cut at
// other places than the words they are looked for in.
bool isPrefixWordChar(unsigned char c) { return c >= 0x80 || c == '_' || std::isalnum(c); }

/// Whether a word of the folded text begins with the folded term.
bool holdsWordStart(const std::string& text, const std::string& term) {
  if (term.empty()) return true;
  // In "seaside sun", "sun" is found after a blank and counts, while "side" is found after the
  // letter a and does not. A term that itself begins with a non-word character counts wherever it
  // is found. The search goes on one byte further each time, so a later occurrence can still
  // succeed.
  for (std::size_t at = text.find(term); at != std::string::npos; at = text.find(term, at + 1))
    if (at == 0 || !isPrefixWordChar(static_cast<unsigned char>(text[at - 1])) || !isPrefixWordChar(static_cast<unsigned char>(term[0])))
      return true;
  return false;
}

// Answers for one entry by running the readers only when a key or a word is asked for, and keeps
// what they return. The reader list is held by reference and must outlive this object.
class ReadersSource final : public ODSearchAttributeSource {
 public:
  ReadersSource(std::string path, const ODSearchFileReaders& readers, std::vector<std::string> known)
      : path_(std::move(path)), readers_(readers), loaded_(readers.size(), false) {
    // Folded once here in the same way as the terms asked for later, so that the two can be
    // compared directly.
    for (std::string& term : known) known_.push_back(foldedText(term, true, true));
  }

  std::vector<ODSearchValue> values(const std::string& key) override {
    // The first reader that lists the key answers for it. If that reader found nothing, the result
    // is empty and no other reader is tried.
    for (std::size_t i = 0; i < readers_.size(); ++i)
      if (std::find(readers_[i].keys.begin(), readers_[i].keys.end(), key) != readers_[i].keys.end()) {
        load(i);
        if (auto it = values_.find(key); it != values_.end()) return it->second;
        return {};
      }
    return {};
  }

  bool holdsWordStartingWith(const std::string& term) override {
    const std::string folded = foldedText(term, true, true);
    // A term already known to be held is answered without touching the file.
    if (std::find(known_.begin(), known_.end(), folded) != known_.end()) return true;
    // A word may be in any attribute, so here the remaining readers have to run.
    for (std::size_t i = 0; i < readers_.size(); ++i) load(i);
    for (const auto& [key, list] : values_) {
      // Leaving out the path keeps a folder's name from matching the files inside it. The entry's
      // own name is still searched through its other keys.
      if (key == "kMDItemPath") continue;
      for (const ODSearchValue& value : list)
        if (value.kind == ODSearchValue::Kind::kText && holdsWordStart(foldedText(value.text, true, true), folded))
          return true;
    }
    return false;
  }

 private:
  void load(std::size_t i) {
    if (loaded_[i]) return;
    // Marked before reading, so a reader that returns nothing is not run again for the next key.
    loaded_[i] = true;
    for (auto& [key, list] : readers_[i].read(path_)) {
      auto& into = values_[key];
      // Appended rather than assigned, so values under the same key from an earlier reader are
      // kept.
      into.insert(into.end(), list.begin(), list.end());
    }
  }

  std::string path_;
  const ODSearchFileReaders& readers_;
  std::vector<bool> loaded_;
  ODSearchValues values_;
  std::vector<std::string> known_;
};

}  // namespace

// ---- The predicate ------------------------------------------------------------------------

ODSearchPredicate ODSearchPredicate::comparison(std::string key, std::string op, ODSearchValue value,
                                                std::string options) {
  ODSearchPredicate p;
  p.kind = Kind::kComparison;
  p.key = std::move(key);
  p.op = std::move(op);
  p.options = std::move(options);
  p.value = std::move(value);
  return p;
}

ODSearchPredicate ODSearchPredicate::textTerm(std::string term) {
  ODSearchPredicate p;
  p.kind = Kind::kTextTerm;
  p.term = std::move(term);
  return p;
}

// The list of parts may be empty: an AND of nothing is true and an OR of nothing is false, both
// when printed and when evaluated.
ODSearchPredicate ODSearchPredicate::compound(Kind kind, std::vector<ODSearchPredicate> parts) {
  ODSearchPredicate p;
  p.kind = kind;
  p.subpredicates = std::move(parts);
  return p;
}

std::string ODSearchPredicate::format() const {
  switch (kind) {
    case Kind::kTrue:
      return "TRUEPREDICATE";
    case Kind::kFalse:
      return "FALSEPREDICATE";
    case Kind::kComparison:
      // predicateByReplacingFakeKeys cuts this text at its blanks, so there must be one blank on
      // each side of the operator and none between the operator and its options.
      return key + " " + op + (options.empty() ? "" : "[" + options + "]") + " " + formatValue(value);
    case Kind::kTextTerm: {
      // Any attribute, or the text content, has a word beginning with the term, without
      // regard to case and diacritics.
      std::string escaped;
      for (char c : term) {
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
      }
      // Written as a metadata query, unlike the other kinds. parseSearchPredicate does not read it
      // back, because "*" cannot begin a key.
      return "(* = \"" + escaped + "*\"wcd || kMDItemTextContent = \"" + escaped + "*\"wcd)";
    }
    case Kind::kNot:
      return "NOT " + (subpredicates.empty() ? std::string("TRUEPREDICATE")
                                             : subpredicates.front().isCompound()
                                                   ? "(" + subpredicates.front().format() + ")"
                                                   : subpredicates.front().format());
    case Kind::kAnd:
    case Kind::kOr: {
      std::string out;
      for (const ODSearchPredicate& part : subpredicates) {
        if (!out.empty()) out += kind == Kind::kAnd ? " AND " : " OR ";
        // Parentheses around compound parts keep the tree's shape; without them an OR inside an
        // AND would be regrouped when parsed.
        out += part.isCompound() ? "(" + part.format() + ")" : part.format();
      }
      // Agrees with evaluateSearchPredicate, where all_of over no parts is true and any_of is
      // false.
      return out.empty() ? (kind == Kind::kAnd ? "TRUEPREDICATE" : "FALSEPREDICATE") : out;
    }
  }
  return {};
}

std::optional<ODSearchPredicate> parseSearchPredicate(const std::string& text) { return PredicateParser(text).parse(); }

const std::vector<std::string>& EXIFMetadataKeys() {
  // The list may name keys that no reader provides. Such a key yields no values, so its comparison
  // fails and the OR built from the list moves on to the next key.
  static const std::vector<std::string> keys = {
      "kMDItemPixelHeight",         "kMDItemPixelWidth",
      "kMDItemPixelCount",          "kMDItemColorSpace",
      "kMDItemBitsPerSample",       "kMDItemFlashOnOff",
      "kMDItemFocalLength",         "kMDItemAcquisitionMake",
      "kMDItemAcquisitionModel",    "kMDItemISOSpeed",
      "kMDItemOrientation",         "kMDItemLayerNames",
      "kMDItemWhiteBalance",        "kMDItemAperture",
      "kMDItemProfileName",         "kMDItemResolutionWidthDPI",
      "kMDItemResolutionHeightDPI", "kMDItemExposureMode",
      "kMDItemExposureTimeSeconds", "kMDItemEXIFVersion",
      "kMDItemAlbum",               "kMDItemHasopacifier",
      "kMDItemRedEyeOnOff",         "kMDItemMeteringMode",
      "kMDItemMaxAperture",         "kMDItemFNumber",
      "kMDItemExposureProgram",     "kMDItemExposureTimeString",
      "kMDItemEXIFGPSVersion",      "kMDItemAltitude",
      "kMDItemLatitude",            "kMDItemLongitude",
      "kMDItemTimestamp",           "kMDItemSpeed",
      "kMDItemGPSTrack",            "kMDItemImageDirection",
      "kMDItemNamedLocation"};
  return keys;
}

const std::vector<std::string>& IPTCMetadataKeys() {
  static const std::vector<std::string> keys = {
      "kMDItemHeadline",       "kMDItemInstructions",         "kMDItemCity",
      "kMDItemStateOrProvince", "kMDItemCountry",             "kMDItemTitle",
      "kMDItemTimestamp",      "kMDItemKeywords",             "kMDItemParticipants",
      "kMDItemContentCreationDate", "kMDItemContentModificationDate", "kMDItemIdentifier",
      "kMDItemCoverage",       "kMDItemCopyright",            "kMDItemAttributeChangeDate",
      "kMDItemURL",            "kMDItemAuthors",              "kMDItemComment",
      "kMDItemCreator",        "kMDItemDescription"};
  return keys;
}

const std::vector<std::string>& metadataKeys() {
  // Built once, on the first call, and then shared; callers may keep references to it.
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> all = {
        "kMDItemAudiences",         "kMDItemContactKeywords",        "kMDItemContentType",
        "kMDItemContributors",      "kMDItemDueDate",                "kMDItemDurationSeconds",
        "kMDItemEmailAddresses",    "kMDItemEncodingApplications",   "kMDItemFinderComment",
        "kMDItemFonts",             "kMDItemInstantMessageAddresses", "kMDItemKind",
        "kMDItemLanguages",         "kMDItemLastUsedDate",           "kMDItemNumberOfPages",
        "kMDItemOrganizations",     "kMDItemPageHeight",             "kMDItemPageWidth",
        "kMDItemPhoneNumbers",      "kMDItemProjects",               "kMDItemPublishers",
        "kMDItemRecipients",        "kMDItemRecipientAddresses",     "kMDItemRights",
        "kMDItemSecurityMethod",    "kMDItemStarRating",             "kMDItemTextContent",
        "kMDItemVersion",           "kMDItemWhereFroms",             "kMDItemAuthorEmailAddresses",
        "kMDItemRecipientEmailAddresses", "kMDItemTheme",            "kMDItemSubject",
        "kMDItemCFBundleIdentifier", "kMDItemFSHasCustomIcon",       "kMDItemFSIsStationery",
        "kMDItemInformation",       "kMDItemAudioBitRate",           "kMDItemCodecs",
        "kMDItemDeliveryType",      "kMDItemMediaTypes",             "kMDItemStreamable",
        "kMDItemTotalBitRate",      "kMDItemVideoBitRate",           "kMDItemDirector",
        "kMDItemProducer",          "kMDItemGenre",                  "kMDItemPerformers",
        "kMDItemOriginalFormat",    "kMDItemOriginalSource"};
    // A key in both lists, such as kMDItemTimestamp, is added twice. That repeats one comparison
    // in the OR chain and does not change its result.
    all.insert(all.end(), EXIFMetadataKeys().begin(), EXIFMetadataKeys().end());
    all.insert(all.end(), IPTCMetadataKeys().begin(), IPTCMetadataKeys().end());
    return all;
  }();
  return keys;
}

ODSearchPredicate imageItemPredicate() {
  return ODSearchPredicate::comparison("kMDItemContentTypeTree", "==", ODSearchValue::ofText("public.image"));
}

ODSearchPredicate predicateByReplacingFakeKeys(const ODSearchPredicate& predicate) {
  // Looks at this one node only; spotlightFriendlyPredicate does the walk down to the comparisons.
  if (predicate.kind != ODSearchPredicate::Kind::kComparison || !isFakeKey(predicate.key)) return predicate;
  // criterionPredicate builds this comparison with the operator and value that imageItemPredicate
  // uses, so for a row only the key changes.
  if (predicate.key == kODItemIsImageKey) return imageItemPredicate();
  // The comparison's text: the key, the operator with its options, and the rest as the
  // format prints it; the same operator and rest follow every key of the list.
  const std::string format = predicate.format();
  std::size_t keyEnd = 0;
  while (keyEnd < format.size() && !isPredicateBlank(format[keyEnd])) ++keyEnd;
  std::size_t opStart = keyEnd;
  while (opStart < format.size() && isPredicateBlank(format[opStart])) ++opStart;
  std::size_t opEnd = opStart;
  while (opEnd < format.size() && !isPredicateBlank(format[opEnd])) ++opEnd;
  const std::string op = format.substr(opStart, opEnd - opStart);
  // Skips the single blank after the operator and takes everything behind it, since a quoted value
  // may contain blanks. From CONTAINS[cd] "blue sky" the operator is CONTAINS[cd] and the rest is
  // "blue sky" with its quotes.
  const std::string rest = opEnd + 1 < format.size() ? format.substr(opEnd + 1) : std::string();
  // Not null here: the key is a placeholder, and the image key has already returned.
  const std::vector<std::string>& keys = *keysOfFakeKey(predicate.key);
  std::string chain;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Gives text such as kMDItemHeadline CONTAINS[cd] "sea" OR kMDItemInstructions CONTAINS[cd]
    // "sea", which the parser turns into one flat OR.
    chain += keys[i] + " " + op + " " + rest;
    if (i + 1 < keys.size()) chain += " OR ";
  }
  if (auto parsed = parseSearchPredicate(chain)) return *parsed;
  return predicate;
}

std::optional<ODSearchPredicate> spotlightFriendlyPredicate(const ODSearchPredicate& predicate) {
  using K = ODSearchPredicate::Kind;
  switch (predicate.kind) {
    case K::kTrue:
    case K::kFalse:
      // Constants are dropped, not kept. That is how a text row without text, which becomes an
      // always true predicate, disappears from the search.
      return std::nullopt;
    case K::kAnd:
    case K::kOr:
    case K::kNot: {
      std::vector<ODSearchPredicate> kept;
      for (const ODSearchPredicate& part : predicate.subpredicates)
        if (auto friendly = spotlightFriendlyPredicate(part)) kept.push_back(std::move(*friendly));
      // A compound that has lost its parts is dropped too, so emptiness can travel up to the root
      // and mean that there is nothing to search for.
      if (kept.empty()) return std::nullopt;
      // An AND or OR with one part left is the same as that part. A NOT must stay, since removing
      // it would reverse the meaning.
      if (kept.size() == 1 && predicate.kind != K::kNot) return std::move(kept.front());
      return ODSearchPredicate::compound(predicate.kind, std::move(kept));
    }
    case K::kComparison:
      return predicateByReplacingFakeKeys(predicate);
    case K::kTextTerm:
      return predicate;
  }
  return std::nullopt;
}

// The terms are joined with AND, so an entry must hold each of them. Text made only of punctuation
// has no terms and gives no predicate.
std::optional<ODSearchPredicate> searchForPredicate(const std::string& text) {
  std::vector<ODSearchPredicate> terms;
  for (std::string& term : searchTextTerms(text)) terms.push_back(ODSearchPredicate::textTerm(std::move(term)));
  if (terms.empty()) return std::nullopt;
  if (terms.size() == 1) return std::move(terms.front());
  return ODSearchPredicate::compound(ODSearchPredicate::Kind::kAnd, std::move(terms));
}

std::optional<ODSearchPredicate> criterionPredicate(const ODSearchCriterion& row, std::int64_t now,
                                                    const ODSearchCalendar& calendar) {
  using A = ODSearchCriterion::Attribute;
  using Op = ODSearchCriterion::TextOperator;
  // An image row ignores its text and operator. The placeholder key is replaced later, in
  // spotlightFriendlyPredicate.
  if (row.attribute == A::kImage)
    return ODSearchPredicate::comparison(kODItemIsImageKey, "==", ODSearchValue::ofText("public.image"));
  if (row.isDateRow()) {
    const std::string key =
        row.attribute == A::kDateTaken ? "kMDItemContentCreationDate" : "kMDItemFSContentChangeDate";
    const std::optional<ODDateRange> range = dateRowRange(row.dateType, now, row.count, row.unit, row.picked, calendar);
    // A row with an unknown date type gives no predicate, and criteriaPredicate leaves it out.
    if (!range) return std::nullopt;
    // Before and after rows have one real limit, the picked instant; the other end of their range
    // is only the smallest or largest integer, so it is not compared. The strict operators match
    // the range's excluded ends.
    if (row.dateType == int(ODDateRowType::kBefore))
      return ODSearchPredicate::comparison(key, "<", ODSearchValue::ofDate(range->latest));
    if (row.dateType == int(ODDateRowType::kAfter))
      return ODSearchPredicate::comparison(key, ">", ODSearchValue::ofDate(range->earliest));
    // The other date rows include both ends, hence >= and <=.
    return ODSearchPredicate::compound(
        ODSearchPredicate::Kind::kAnd,
        {ODSearchPredicate::comparison(key, ">=", ODSearchValue::ofDate(range->earliest)),
         ODSearchPredicate::comparison(key, "<=", ODSearchValue::ofDate(range->latest))});
  }
  // A text row without text restricts nothing.
  if (row.text.empty()) return ODSearchPredicate::alwaysTrue();
  std::string key;
  switch (row.attribute) {
    case A::kName:
      key = "kMDItemDisplayName";
      break;
    case A::kKeywords:
      key = "kMDItemKeywords";
      break;
    case A::kTags:
      key = "kMDItemUserTags";
      break;
    case A::kAnyEXIF:
      key = kODEXIFMetadataKeys;
      break;
    case A::kAnyIPTC:
      key = kODIPTCMetadataKeys;
      break;
    // Reached by the metadata row alone, as image and date rows have returned above.
    default:
      key = kODMetadataKeys;
      break;
  }
  const char* op = row.textOperator == Op::kIs           ? "=="
                   : row.textOperator == Op::kBeginsWith ? "BEGINSWITH"
                   : row.textOperator == Op::kEndsWith   ? "ENDSWITH"
                                                         : "CONTAINS";
  // The options make the comparison ignore case and diacritics.
  return ODSearchPredicate::comparison(key, op, ODSearchValue::ofText(row.text), "cd");
}

std::optional<ODSearchPredicate> criteriaPredicate(const std::vector<ODSearchCriterion>& rows, std::int64_t now,
                                                   const ODSearchCalendar& calendar) {
  if (rows.empty()) return std::nullopt;
  std::vector<ODSearchPredicate> parts;
  for (const ODSearchCriterion& row : rows)
    if (auto p = criterionPredicate(row, now, calendar)) parts.push_back(std::move(*p));
  // If each row was left out this is an AND without parts, which is true, and not the absence of a
  // predicate that an empty list of rows gives.
  return ODSearchPredicate::compound(ODSearchPredicate::Kind::kAnd, std::move(parts));
}

std::optional<ODSearchPredicate> searchPredicate(const std::string& text, const std::vector<ODSearchCriterion>& rows,
                                                 std::int64_t now, const ODSearchCalendar& calendar) {
  if (text.empty() && rows.empty()) return std::nullopt;
  ODSearchPredicate editor = criteriaPredicate(rows, now, calendar)
                                 .value_or(ODSearchPredicate::comparison(
                                     "kMDItemDisplayName", "BEGINSWITH", ODSearchValue::ofText(""), "cd"));
  std::optional<ODSearchPredicate> whole;
  // Text can be present and still have no terms, as with "--"; then the rows' part is the whole
  // search.
  if (auto terms = searchForPredicate(text))
    whole = ODSearchPredicate::compound(ODSearchPredicate::Kind::kAnd, {std::move(*terms), std::move(editor)});
  else
    whole = std::move(editor);
  // May still give none, for example when the only row is a text row without text.
  return spotlightFriendlyPredicate(*whole);
}

std::vector<std::string> requiredTextTerms(const ODSearchPredicate& predicate) {
  std::vector<std::string> terms;
  if (predicate.kind == ODSearchPredicate::Kind::kTextTerm) terms.push_back(predicate.term);
  // Descends through AND only, because an entry can pass an OR or a NOT without holding the terms
  // below it. From sea AND (sun OR sand) only sea is required.
  if (predicate.kind == ODSearchPredicate::Kind::kAnd)
    for (const ODSearchPredicate& part : predicate.subpredicates)
      for (std::string& term : requiredTextTerms(part)) terms.push_back(std::move(term));
  return terms;
}

bool evaluateSearchPredicate(const ODSearchPredicate& predicate, ODSearchAttributeSource& entry) {
  using K = ODSearchPredicate::Kind;
  switch (predicate.kind) {
    case K::kTrue:
      return true;
    case K::kFalse:
      return false;
    case K::kAnd:
      // Stops at the first part that fails, so readers needed only by later parts are not run for
      // this entry.
      return std::all_of(predicate.subpredicates.begin(), predicate.subpredicates.end(),
                         [&](const ODSearchPredicate& p) { return evaluateSearchPredicate(p, entry); });
    case K::kOr:
      return std::any_of(predicate.subpredicates.begin(), predicate.subpredicates.end(),
                         [&](const ODSearchPredicate& p) { return evaluateSearchPredicate(p, entry); });
    case K::kNot:
      // True when at least one part fails; for the usual single part that is plain negation.
      return !std::all_of(predicate.subpredicates.begin(), predicate.subpredicates.end(),
                          [&](const ODSearchPredicate& p) { return evaluateSearchPredicate(p, entry); });
    case K::kTextTerm:
      return entry.holdsWordStartingWith(predicate.term);
    case K::kComparison: {
      const std::vector<ODSearchValue> values = entry.values(predicate.key);
      // One matching value is enough, as for an entry with several keywords. An entry without the
      // key has no values and fails, whatever the operator.
      return std::any_of(values.begin(), values.end(),
                         [&](const ODSearchValue& v) { return comparisonHolds(predicate, v); });
    }
  }
  return false;
}

const ODSearchFileReaders& programSearchReaders() {
  // Each reader's key list must name what its function returns, since a value is looked up by
  // finding the reader that lists its key. Keeping the readers apart means a row on the name does
  // not cause EXIF or IPTC data to be read.
  static const ODSearchFileReaders readers = {
      {{"kMDItemDisplayName", "kMDItemFSName", "kMDItemPath", "kMDItemFSContentChangeDate",
        "kMDItemContentModificationDate", "kMDItemAttributeChangeDate", "kMDItemFSSize"},
       readFileValues},
      {{"kMDItemContentTypeTree"}, readContentTypeValues},
      {{"kMDItemAcquisitionMake", "kMDItemAcquisitionModel", "kMDItemEncodingApplications",
        "kMDItemContentCreationDate"},
       readExifValues},
      {{"kMDItemDescription", "kMDItemTitle", "kMDItemCountry", "kMDItemCity", "kMDItemKeywords"}, readIptcValues},
      {{"kMDItemUserTags", "kMDItemFinderComment"}, readTagValues},
  };
  return readers;
}

std::unique_ptr<ODSearchAttributeSource> searchAttributeSource(const std::string& path,
                                                               const ODSearchFileReaders& readers,
                                                               std::vector<std::string> termsKnownToHold) {
  // The source keeps a reference to the readers, so the caller must not pass a temporary list. The
  // path and the known terms are held by the source itself.
  return std::make_unique<ReadersSource>(path, readers, std::move(termsKnownToHold));
}

}  // namespace od
