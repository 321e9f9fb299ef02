// The browser's sort orders of items and names.
#include <cctype>
#include <cstring>
#include <optional>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/StringComparisons.h"
#include "Browser/FileSystemModel/BaseModel/ODItem.h"
#include "Browser/FileSystemModel/FileOperationTexts.h"

namespace od {
namespace {

// Each sort order here reduces two items to a sign. Name orders go through the user's collation
// under an options value, which comes from a hold on the current thread or else from the
// preference; combined orders compare a label, rating or extension first and fall through to a
// name or date order on a tie.
constexpr unsigned kNumericOptions = 833;  // case- and width-insensitive, numeric, forced ordering
constexpr unsigned kPlainOptions = 769;    // the same without numeric
constexpr unsigned kNumericSearch = 64;

int signOf(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Joins all ASCII digits into one run, so "a12b3" gives "123"; a name without digits gives an
// empty string.
std::string digitsOf(const std::string& name) {
  std::string digits;
  for (char c : name)
    if (isAsciiDigit(c)) digits += c;
  return digits;
}

// A missing date on either side gives 0, so such a pair is left undecided.
int compareDates(const ODItem::Date& a, const ODItem::Date& b) {
  if (!a || !b) return 0;
  return *a < *b ? -1 : *a > *b ? 1 : 0;
}

}  // namespace

int compareWithOptions(const std::string& a, const std::string& b, unsigned options) {
  // The reader's order: the user's collation, accents after their letters, case and
  // width ignored, digit runs by value with the numeric option.
  const int loose = collateNames(a, b, (options & kNumericSearch) != 0);
  if (loose) return loose;
  // Forced ordering: texts that differ only in case, width or digits' form still differ.
  return signOf(std::strcmp(a.c_str(), b.c_str()));
}

// Takes the options as an argument because a hold is visible only on the thread that made it. The
// key leaves out the byte-wise tie-break of compareWithOptions.
std::string displayNameSortKey(const std::string& name, unsigned options) {
  return nameCollationKey(name, (options & kNumericSearch) != 0);
}

int displayNameCompare(const std::string& a, const std::string& b) {
  return compareWithOptions(a, b, ODItem::comparisonOptions());
}

namespace {
// Empty means no hold is alive on this thread, and comparisonOptions reads the preference on every
// call.
thread_local std::optional<unsigned> heldComparisonOptions;
}

unsigned ODItem::comparisonOptions() {
  if (heldComparisonOptions) return *heldComparisonOptions;
  ODUserDefaultsBridge* defaults = ODUserDefaultsBridge::sharedUserDefaults();
  return defaults && defaults->useNumberSorting() ? kNumericOptions : kPlainOptions;
}

// previous_ is saved before the new value is set. Inside an outer hold, comparisonOptions returns
// the outer value, so nested holds agree even if the preference changes meanwhile.
ODItem::ComparisonOptionsHold::ComparisonOptionsHold() : previous_(heldComparisonOptions) {
  heldComparisonOptions = comparisonOptions();
}

// Restores this thread's value, so holds must end on the thread that made them, innermost first.
ODItem::ComparisonOptionsHold::~ComparisonOptionsHold() { heldComparisonOptions = previous_; }

int ODItem::labelRank(std::int64_t label) {
  // Indexed by the stored label number, which is not in display order: label 6 has rank 1 and
  // sorts before label 2 with rank 4. Numbers outside 0 to 7 rank as no label.
  static const int ranks[8] = {0, 7, 4, 6, 5, 3, 1, 2};
  return label >= 0 && label < 8 ? ranks[label] : 0;
}

int ODItem::displayNameCompare(const ODItem& other) const {
  // Versions of a document are named by their dates: by name means by date, and a date
  // that cannot be read compares as equal.
  if (isFileVersion()) {
    const std::optional<double> mine = versionDate(), theirs = other.versionDate();
    if (!mine || !theirs || *mine == *theirs) return 0;
    return *mine < *theirs ? -1 : 1;
  }
  // The od:: prefix is needed: the member function of the same name hides the free one.
  return od::displayNameCompare(displayName(), other.displayName());
}

int ODItem::creationDateCompare(const ODItem& other) const {
  return compareDates(fileCreationDate(), other.fileCreationDate());
}

int ODItem::modificationDateCompare(const ODItem& other) const {
  return compareDates(fileModificationDate(), other.fileModificationDate());
}

// Compares the date strings byte by byte; an item without one sorts first.
int ODItem::exifDateCompare(const ODItem& other) const { return signOf(exifDate().compare(other.exifDate())); }

// Numeric whatever the preference says: "IMG_9" comes before "IMG_10" because 9 is less than 10.
int ODItem::indexInNameCompare(const ODItem& other) const {
  return compareWithOptions(digitsOf(displayName()), digitsOf(other.displayName()), kNumericOptions);
}

int ODItem::labelAndNameCompare(const ODItem& other) const {
  const int a = labelRank(labelColor()), b = labelRank(other.labelColor());
  return a != b ? (a < b ? -1 : 1) : displayNameCompare(other);
}

int ODItem::labelAndCreationDateCompare(const ODItem& other) const {
  const int a = labelRank(labelColor()), b = labelRank(other.labelColor());
  return a != b ? (a < b ? -1 : 1) : creationDateCompare(other);
}

int ODItem::labelAndModificationDateCompare(const ODItem& other) const {
  const int a = labelRank(labelColor()), b = labelRank(other.labelColor());
  return a != b ? (a < b ? -1 : 1) : modificationDateCompare(other);
}

int ODItem::ratingAndNameCompare(const ODItem& other) const {
  // Higher ratings come first, the reverse of the label orders. rating() may have to read the
  // file, unlike knownRating().
  const auto a = rating(), b = other.rating();
  return a != b ? (a > b ? -1 : 1) : displayNameCompare(other);
}

int ODItem::ratingAndCreationDateCompare(const ODItem& other) const {
  const auto a = rating(), b = other.rating();
  return a != b ? (a > b ? -1 : 1) : creationDateCompare(other);
}

int ODItem::ratingAndModificationDateCompare(const ODItem& other) const {
  const auto a = rating(), b = other.rating();
  return a != b ? (a > b ? -1 : 1) : modificationDateCompare(other);
}

int ODItem::extensionAndNameCompare(const ODItem& other) const {
  // Without a byte-wise tie-break here, "JPG" and "jpg" count as one extension and the names
  // decide.
  const int byExtension = collateNames(pathExtension(url()), pathExtension(other.url()),
                                       (comparisonOptions() & kNumericSearch) != 0);
  return byExtension ? byExtension : displayNameCompare(other);
}

// Compares whole parent paths by bytes, so case matters and items of one folder are equal.
int ODItem::folderNameCompare(const ODItem& other) const {
  return signOf(parentPath(url()).compare(parentPath(other.url())));
}

}  // namespace od
