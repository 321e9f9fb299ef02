// The search pane's predicate: a tree of comparisons of metadata attributes (named as the
// desktop search names them, "kMDItemKeywords", "kMDItemDisplayName" …) joined by AND, OR
// and NOT, with the text terms of the search field as any-attribute word-prefix queries.
//
// The pane builds it from its criteria rows and its text, then reduces it to what the
// desktop search can answer: always-true and always-false parts drop out, a compound left
// with one part becomes that part, and rows on the placeholder keys (any EXIF, any IPTC,
// any metadata field, "is an image") become the OR chains of the attributes they stand
// for. Nothing left means nothing to search. The reduced tree is then tested against each
// candidate the index gives, through a source of the candidate's attribute values.
//
// Toolkit-free; the key lists are built once and shared.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Browser/Controllers/ODSearchCriteria.h"

namespace od {

/// A comparison's right-hand side: a text, a number or an instant (seconds since 1970).
struct ODSearchValue {
  enum class Kind { kText, kNumber, kDate };
  Kind kind = Kind::kText;
  std::string text;
  double number = 0;
  std::int64_t date = 0;

  static ODSearchValue ofText(std::string t) { return {Kind::kText, std::move(t), 0, 0}; }
  static ODSearchValue ofNumber(double n) { return {Kind::kNumber, {}, n, 0}; }
  static ODSearchValue ofDate(std::int64_t d) { return {Kind::kDate, {}, 0, d}; }
  bool operator==(const ODSearchValue&) const = default;
};

struct ODSearchPredicate {
  enum class Kind { kTrue, kFalse, kComparison, kAnd, kOr, kNot, kTextTerm };
  Kind kind = Kind::kTrue;
  // A comparison: key, operator ("==", "!=", "<", "<=", ">", ">=", "CONTAINS",
  // "BEGINSWITH", "ENDSWITH", "LIKE") with its options ("c" case, "d" diacritics), value.
  std::string key;
  std::string op;
  std::string options;
  ODSearchValue value;
  // A text term (any attribute, or the text content, has a word beginning with it).
  std::string term;
  std::vector<ODSearchPredicate> subpredicates;

  static ODSearchPredicate alwaysTrue() { return {}; }
  static ODSearchPredicate alwaysFalse() { return {Kind::kFalse, {}, {}, {}, {}, {}, {}}; }
  static ODSearchPredicate comparison(std::string key, std::string op, ODSearchValue value, std::string options = {});
  static ODSearchPredicate textTerm(std::string term);
  static ODSearchPredicate compound(Kind kind, std::vector<ODSearchPredicate> parts);

  bool isCompound() const { return kind == Kind::kAnd || kind == Kind::kOr || kind == Kind::kNot; }
  /// The predicate as text: `kMDItemKeywords CONTAINS[cd] "beach"`, compounds with their
  /// nested compounds in parentheses, a text term as its query string.
  std::string format() const;
  bool operator==(const ODSearchPredicate&) const = default;
};

/// The predicate a text gives back (the form `format` writes, text terms aside); none for
/// text that is no predicate.
std::optional<ODSearchPredicate> parseSearchPredicate(const std::string& text);

// ---- The placeholder keys and the attribute lists --------------------------------------

inline constexpr const char* kODItemIsImageKey = "ITEM_IS_IMAGE_KEY";
inline constexpr const char* kODEXIFMetadataKeys = "EXIF_METADATA_KEYS";
inline constexpr const char* kODIPTCMetadataKeys = "IPTC_METADATA_KEYS";
inline constexpr const char* kODMetadataKeys = "METADATA_KEYS";

/// The EXIF attributes (37), the IPTC attributes (20), and the general list: 50 more,
/// then the EXIF list, then the IPTC list.
const std::vector<std::string>& EXIFMetadataKeys();
const std::vector<std::string>& IPTCMetadataKeys();
const std::vector<std::string>& metadataKeys();

/// The predicate standing for "is an image": `kMDItemContentTypeTree == "public.image"`.
ODSearchPredicate imageItemPredicate();

/// A comparison on a placeholder key made a real one: the image predicate, or the same
/// comparison on every key of the list joined by OR. Other predicates come back as given.
ODSearchPredicate predicateByReplacingFakeKeys(const ODSearchPredicate& predicate);
/// What the desktop search is asked: none for nothing to search.
std::optional<ODSearchPredicate> spotlightFriendlyPredicate(const ODSearchPredicate& predicate);

/// The text terms of a search text (see `searchTextTerms`) each as a text term, joined by
/// AND; none for a text without terms.
std::optional<ODSearchPredicate> searchForPredicate(const std::string& text);
/// The predicate a criteria row gives at `now`: always true for a text row without text,
/// none for a date row of an unknown type.
std::optional<ODSearchPredicate> criterionPredicate(const ODSearchCriterion& row, std::int64_t now,
                                                    const ODSearchCalendar& calendar);
/// The rows' predicate (every row must hold); none without rows.
std::optional<ODSearchPredicate> criteriaPredicate(const std::vector<ODSearchCriterion>& rows, std::int64_t now,
                                                   const ODSearchCalendar& calendar);
/// The whole search: the text's predicate AND the rows' (the rows' alone, and without rows
/// the name-begins-with-nothing predicate that takes every entry), reduced. None when there
/// is nothing to search: no text and no row, or only rows that restrict nothing.
std::optional<ODSearchPredicate> searchPredicate(const std::string& text, const std::vector<ODSearchCriterion>& rows,
                                                 std::int64_t now, const ODSearchCalendar& calendar);
/// The text terms the predicate requires of every result (those ANDed at its top), which
/// the index answers by itself.
std::vector<std::string> requiredTextTerms(const ODSearchPredicate& predicate);

// ---- Testing a candidate --------------------------------------------------------------

/// The attribute values of one entry, read on demand.
class ODSearchAttributeSource {
 public:
  virtual ~ODSearchAttributeSource() = default;
  /// The values of an attribute (several for a list such as the keywords); none when the
  /// entry has no such attribute.
  virtual std::vector<ODSearchValue> values(const std::string& key) = 0;
  /// Whether a text of the entry has a word beginning with the term (case and diacritics
  /// do not matter).
  virtual bool holdsWordStartingWith(const std::string& term) = 0;
};

/// Whether the entry satisfies the predicate. A comparison holds when one of the
/// attribute's values does; an attribute the entry lacks holds for none.
bool evaluateSearchPredicate(const ODSearchPredicate& predicate, ODSearchAttributeSource& entry);

/// One group of an entry's attributes, read together (one file read gives them all).
struct ODSearchReaderGroup {
  std::vector<std::string> keys;
  std::function<std::map<std::string, std::vector<ODSearchValue>>(const std::string& path)> read;
};
using ODSearchFileReaders = std::vector<ODSearchReaderGroup>;

/// The program's readers: name, path, times and size; the kind; the EXIF camera and
/// capture date; the IPTC and XMP texts and keywords; the file's tags and comment.
const ODSearchFileReaders& programSearchReaders();
/// An entry's attributes through the readers, each group read once, when first asked (the
/// readers must outlive it). Terms already known to hold (those the index matched) are not
/// looked for again.
std::unique_ptr<ODSearchAttributeSource> searchAttributeSource(const std::string& path,
                                                               const ODSearchFileReaders& readers,
                                                               std::vector<std::string> termsKnownToHold = {});

}  // namespace od
