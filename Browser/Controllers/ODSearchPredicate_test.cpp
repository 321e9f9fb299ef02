/*
 * Checks the search predicate from its text form through placeholder expansion and reduction to
 * the verdict on single entries. The early tests build trees by hand and compare them whole,
 * member by member, so a changed operator, option or order of parts fails. The later ones start
 * from a search text and criteria rows, go through searchPredicate, and either compare the reduced
 * tree or run it over a small in-memory set of files. The tests share just a fixed time zone and
 * two small builders, so they can run in any order.
 */
#include "Browser/Controllers/ODSearchPredicate.h"

#include <gtest/gtest.h>

#include <map>

namespace od {
namespace {

using P = ODSearchPredicate;
using K = ODSearchPredicate::Kind;

// Expected instants, searches and the reader's capture dates use this one zone, so results do not
// depend on the machine's own time zone.
const ODSearchCalendar kPredicateZone = ODSearchCalendar::fixedOffset(3600);

std::int64_t predicateAt(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return localInstant(year, month, day, hour, minute, second, kPredicateZone);
}

// The default options are the ones the expected trees for criteria rows carry; pass an empty
// string for a comparison written without a bracketed option part.
P text(const std::string& key, const std::string& op, const std::string& value, const std::string& options = "cd") {
  return P::comparison(key, op, ODSearchValue::ofText(value), options);
}

// Writes each tree as text, parses it and expects an equal tree. The samples cover escaped quotes
// and backslashes, a number, an instant before 1970 (-86400 is one day earlier), nested compounds
// and the two constants.
TEST(SearchPredicate, FormatReadsBack) {
  const P cases[] = {
      text("kMDItemKeywords", "CONTAINS", "beach"),
      text("kMDItemTitle", "==", "say \"hi\" \\ there", ""),
      P::comparison("kMDItemFSSize", ">=", ODSearchValue::ofNumber(1024)),
      P::compound(K::kAnd, {P::comparison("kMDItemContentCreationDate", ">=", ODSearchValue::ofDate(-86400)),
                            P::compound(K::kOr, {text("kMDItemCity", "BEGINSWITH", "Br"),
                                                 P::compound(K::kNot, {text("kMDItemCity", "ENDSWITH", "st")})})}),
      P::compound(K::kOr, {P::alwaysTrue(), P::alwaysFalse()}),
  };
  for (const P& p : cases) {
    const auto back = parseSearchPredicate(p.format());
    ASSERT_TRUE(back) << p.format();
    EXPECT_EQ(*back, p) << p.format();
  }
  // The round trip would still pass if writer and parser shared the same mistake, so one written
  // form is fixed literally.
  EXPECT_EQ(text("kMDItemKeywords", "CONTAINS", "a \"b\"").format(), "kMDItemKeywords CONTAINS[cd] \"a \\\"b\\\"\"");
  // Text that is no predicate, and nesting past any sensible depth, are refused.
  for (const std::string& bad : std::vector<std::string>{"", "kMDItemTitle", "kMDItemTitle ==", "a == \"open", "(a == 1", "a == 1 b", "a ~ 1",
                                "a CONTAINS[x] \"y\"", "a == DATE(x)", std::string(100000, '(') + "a == 1"})
    EXPECT_FALSE(parseSearchPredicate(bad)) << bad.substr(0, 40);
}

TEST(SearchPredicate, KeyLists) {
  EXPECT_EQ(EXIFMetadataKeys().size(), 37u);
  EXPECT_EQ(IPTCMetadataKeys().size(), 20u);
  const auto& all = metadataKeys();
  // Stops the test on a wrong size, because the indexing below relies on it: 0 to 49 are the
  // general keys, 50 to 86 the EXIF keys, 87 to 106 the IPTC keys.
  ASSERT_EQ(all.size(), 50u + 37u + 20u);
  EXPECT_EQ(all.front(), "kMDItemAudiences");
  EXPECT_EQ(all[49], "kMDItemOriginalSource");
  EXPECT_EQ(all[50], "kMDItemPixelHeight");
  EXPECT_EQ(all[50 + 36], "kMDItemNamedLocation");
  EXPECT_EQ(all.back(), "kMDItemDescription");
  EXPECT_EQ(&metadataKeys(), &all);  // built once
}

TEST(SearchPredicate, FakeKeysBecomeChains) {
  // The EXIF placeholder: the same comparison on each of the 37 keys, joined by OR, the
  // last without a trailing OR; the value keeps its blanks and quotes.
  const P exif = predicateByReplacingFakeKeys(text(kODEXIFMetadataKeys, "CONTAINS", "Nikon \"D850\""));
  ASSERT_EQ(exif.kind, K::kOr);
  // Must hold before the loop, which indexes 37 parts.
  ASSERT_EQ(exif.subpredicates.size(), 37u);
  for (std::size_t i = 0; i < 37; ++i)
    EXPECT_EQ(exif.subpredicates[i], text(EXIFMetadataKeys()[i], "CONTAINS", "Nikon \"D850\""));
  const std::string chain = exif.format();
  // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
  EXPECT_EQ(chain.rfind("kMDItemPixelHeight CONTAINS[cd] \"Nikon \\\"D850\\\"\" OR kMDItemPixelWidth", 0), 0u);
  EXPECT_TRUE(chain.ends_with(" OR kMDItemNamedLocation CONTAINS[cd] \"Nikon \\\"D850\\\"\""));

  EXPECT_EQ(predicateByReplacingFakeKeys(text(kODIPTCMetadataKeys, "==", "x")).subpredicates.size(), 20u);
  // 107 is 50 + 37 + 20: the general list already contains the other two.
  EXPECT_EQ(predicateByReplacingFakeKeys(text(kODMetadataKeys, "BEGINSWITH", "x")).subpredicates.size(), 107u);
  // The image placeholder stands for the image kind whatever its operator and value.
  for (const P& row : {text(kODItemIsImageKey, "==", "yes"), text(kODItemIsImageKey, "CONTAINS", "")})
    EXPECT_EQ(predicateByReplacingFakeKeys(row), imageItemPredicate());
  EXPECT_EQ(imageItemPredicate().format(), "kMDItemContentTypeTree == \"public.image\"");
  const P plain = text("kMDItemKeywords", "CONTAINS", "x");
  EXPECT_EQ(predicateByReplacingFakeKeys(plain), plain);
}

// Each case pairs a tree with its reduced form, where nullopt means nothing to search. An
// always-false part under AND is dropped like an always-true one and does not make the whole
// false. NOT keeps its single part, since replacing it by that part would reverse its meaning.
// Emptying works upwards: the OR holding just an always-true part vanishes, which leaves the AND
// with b alone, and so b is the result.
TEST(SearchPredicate, Reduction) {
  const P a = text("kMDItemKeywords", "CONTAINS", "a");
  const P b = text("kMDItemTitle", "CONTAINS", "b");
  struct Case {
    P given;
    std::optional<P> reduced;
  } cases[] = {
      {P::alwaysTrue(), std::nullopt},
      {P::alwaysFalse(), std::nullopt},
      {P::compound(K::kAnd, {P::alwaysTrue(), P::alwaysFalse()}), std::nullopt},
      {P::compound(K::kAnd, {P::alwaysTrue(), a}), a},
      {P::compound(K::kOr, {a, P::alwaysFalse(), b}), P::compound(K::kOr, {a, b})},
      {P::compound(K::kNot, {a}), P::compound(K::kNot, {a})},
      {P::compound(K::kNot, {P::alwaysTrue()}), std::nullopt},
      {P::compound(K::kAnd, {P::compound(K::kOr, {P::alwaysTrue()}), b}), b},
      // In a nested group only the placeholder row is replaced.
      {P::compound(K::kAnd, {a, P::compound(K::kOr, {text(kODItemIsImageKey, "==", ""), b})}),
       P::compound(K::kAnd, {a, P::compound(K::kOr, {imageItemPredicate(), b})})},
  };
  for (const Case& c : cases) EXPECT_EQ(spotlightFriendlyPredicate(c.given), c.reduced) << c.given.format();
}

TEST(SearchPredicate, TextAndRows) {
  using A = ODSearchCriterion::Attribute;
  using Op = ODSearchCriterion::TextOperator;
  const std::int64_t now = predicateAt(2024, 3, 15, 10);
  const auto whole = [&](const std::string& t, const std::vector<ODSearchCriterion>& rows) {
    return searchPredicate(t, rows, now, kPredicateZone);
  };
  // The part that stands in for the rows when there is a text but no row. It is ANDed after the
  // terms, or is the whole predicate if the text yields none.
  const P everything = text("kMDItemDisplayName", "BEGINSWITH", "");
  const auto term = [](const char* t) { return P::textTerm(t); };
  // An empty text differs from one without terms: this gives no predicate, while the next case
  // still searches.
  EXPECT_FALSE(whole("", {}));
  // No term: the match-everything predicate over the scope.
  EXPECT_EQ(whole(" !! ", {}), everything);
  // A quoted phrase and a number: two terms, joined by AND (before the rows' part).
  EXPECT_EQ(whole("'summer holiday' 2024", {}),
            P::compound(K::kAnd, {P::compound(K::kAnd, {term("summer holiday"), term("2024")}), everything}));
  // An empty pair of quotes is a term of its own, escaped in the query string.
  EXPECT_EQ(term("\"\"").format(), R"((* = "\"\"*"wcd || kMDItemTextContent = "\"\"*"wcd))");
  // The terms sit one level down, in the AND inside the outer AND, and are still collected, in the
  // order typed.
  EXPECT_EQ(requiredTextTerms(*whole("sea \"\" sun", {})), (std::vector<std::string>{"sea", "\"\"", "sun"}));

  // Rows: text rows without text and date rows of unknown types leave nothing to search.
  ODSearchCriterion empty{A::kKeywords, Op::kContains, ""};
  ODSearchCriterion unknown;
  unknown.attribute = A::kModified;
  unknown.dateType = 9;
  EXPECT_FALSE(whole("", {empty, unknown}));
  // The row without text drops out, so the AND of the rows has one part left and becomes that
  // comparison. The typed case of the value is kept.
  EXPECT_EQ(whole("", {empty, ODSearchCriterion{A::kName, Op::kEndsWith, ".JPG"}}),
            text("kMDItemDisplayName", "ENDSWITH", ".JPG"));
  // A date row is a range of the date attribute, both ends included; before is strict.
  ODSearchCriterion twoWeeks;
  twoWeeks.attribute = A::kDateTaken;
  twoWeeks.count = 2;
  twoWeeks.unit = int(ODDateUnit::kWeeks);
  // Two weeks back from 15 March 10:00 is 1 March 10:00; the time of day is kept, not rounded to
  // midnight.
  EXPECT_EQ(whole("", {twoWeeks}),
            P::compound(K::kAnd,
                        {P::comparison("kMDItemContentCreationDate", ">=", ODSearchValue::ofDate(predicateAt(2024, 3, 1, 10))),
                         P::comparison("kMDItemContentCreationDate", "<=", ODSearchValue::ofDate(now))}));
  // The copy still carries the count and unit of two weeks; the expected result shows that a
  // before row uses just the picked instant.
  ODSearchCriterion before = twoWeeks;
  before.attribute = A::kModified;
  before.dateType = int(ODDateRowType::kBefore);
  before.picked = predicateAt(2024, 1, 1);
  EXPECT_EQ(whole("", {before}), P::comparison("kMDItemFSContentChangeDate", "<", ODSearchValue::ofDate(predicateAt(2024, 1, 1))));
  // Rows on the placeholders arrive as their chains; the image row as the kind.
  ODSearchCriterion image;
  image.attribute = A::kImage;
  // The reduced tree is AND(harbour, AND(chain of 20, image)). The single term has lost its own
  // AND, so it stands directly as the first part.
  const auto anyIptc = whole("harbour", {ODSearchCriterion{A::kAnyIPTC, Op::kContains, "Nice"}, image});
  ASSERT_TRUE(anyIptc);
  ASSERT_EQ(anyIptc->subpredicates.size(), 2u);
  EXPECT_EQ(anyIptc->subpredicates[0], term("harbour"));
  EXPECT_EQ(anyIptc->subpredicates[1].subpredicates[0].subpredicates.size(), 20u);
  EXPECT_EQ(anyIptc->subpredicates[1].subpredicates[1], imageItemPredicate());
  EXPECT_EQ(requiredTextTerms(*anyIptc), std::vector<std::string>{"harbour"});
}

TEST(SearchPredicate, EntriesAreTestedThroughTheirReaders) {
  using V = ODSearchValue;
  struct File {
    std::vector<std::string> keywords;
    std::string make, taken;
    std::int64_t modified;
  };
  // The map iterates in byte order, upper case before lower case, so IMG_0001.JPG comes first; the
  // expected lists below follow that order.
  const std::map<std::string, File> files = {
      {"/p/beach.jpg", {{"Sea", "Beach", "Sun"}, "NIKON", "2024:03:10 12:00:00", predicateAt(2024, 3, 14)}},
      {"/p/beachball.jpg", {{"Beachball"}, "Canon", "2023:07:01 12:00:00", predicateAt(2024, 1, 2)}},
      {"/p/plain.jpg", {{}, "", "", predicateAt(2024, 3, 15, 9)}},
      {"/p/IMG_0001.JPG", {{"Café Plage"}, "", "2024:03:01 09:59:59", predicateAt(2020, 1, 1)}},
  };
  // Counts calls of the second reader group, to show when the metadata is read at all.
  int metadataReads = 0;
  const ODSearchFileReaders readers = {
      {{"kMDItemDisplayName", "kMDItemFSContentChangeDate"},
       [&](const std::string& p) {
         std::map<std::string, std::vector<V>> out;
         out["kMDItemDisplayName"] = {V::ofText(p.substr(3))};
         out["kMDItemFSContentChangeDate"] = {V::ofDate(files.at(p).modified)};
         return out;
       }},
      {{"kMDItemKeywords", "kMDItemAcquisitionMake", "kMDItemContentCreationDate"},
       [&](const std::string& p) {
         ++metadataReads;
         const File& f = files.at(p);
         std::map<std::string, std::vector<V>> out;
         // A file without keywords gets no entry for the key, and likewise for an empty make or an
         // unreadable date below: the attribute is then lacking, not present with an empty value.
         for (const std::string& k : f.keywords) out["kMDItemKeywords"].push_back(V::ofText(k));
         if (!f.make.empty()) out["kMDItemAcquisitionMake"] = {V::ofText(f.make)};
         if (auto t = instantOfExifDate(f.taken, kPredicateZone)) out["kMDItemContentCreationDate"] = {V::ofDate(*t)};
         return out;
       }},
  };
  const std::int64_t now = predicateAt(2024, 3, 15, 10);
  using A = ODSearchCriterion::Attribute;
  using Op = ODSearchCriterion::TextOperator;
  // Runs a whole search over the files. No predicate gives an empty list, the same as a search
  // that matches nothing.
  const auto found = [&](const std::string& t, const std::vector<ODSearchCriterion>& rows) {
    std::vector<std::string> out;
    const auto predicate = searchPredicate(t, rows, now, kPredicateZone);
    if (!predicate) return out;
    // Each entry gets a new source, so nothing read for one search is reused by the next. The
    // temporary source lives until the end of the condition, long enough for the evaluation.
    for (const auto& entry : files)
      if (evaluateSearchPredicate(*predicate, *searchAttributeSource(entry.first, readers))) out.push_back(entry.first);
    return out;
  };
  ODSearchCriterion twoWeeks;
  twoWeeks.attribute = A::kDateTaken;
  twoWeeks.count = 2;
  twoWeeks.unit = int(ODDateUnit::kWeeks);
  ODSearchCriterion today;
  today.attribute = A::kModified;
  today.dateType = int(ODDateRowType::kToday);
  // In the text cases, "each" fails because it occurs inside "beach" but starts no word, and
  // "beach img" fails because no single entry has words for both terms.
  struct Case {
    std::string text;
    std::vector<ODSearchCriterion> rows;
    std::vector<std::string> expected;
  } cases[] = {
      {"", {{A::kKeywords, Op::kIs, "BEACH"}}, {"/p/beach.jpg"}},
      {"", {{A::kKeywords, Op::kBeginsWith, "beach"}}, {"/p/beach.jpg", "/p/beachball.jpg"}},
      // Diacritics do not matter; each keyword is compared by itself.
      {"", {{A::kKeywords, Op::kIs, "cafe plage"}}, {"/p/IMG_0001.JPG"}},
      {"", {{A::kAnyEXIF, Op::kIs, "nikon"}}, {"/p/beach.jpg"}},
      {"", {{A::kAnyIPTC, Op::kEndsWith, "BALL"}}, {"/p/beachball.jpg"}},
      // 1 March 09:59:59 lies a second before the two weeks.
      {"", {{A::kKeywords, Op::kContains, "a"}, twoWeeks}, {"/p/beach.jpg"}},
      {"", {today}, {"/p/plain.jpg"}},
      // Text terms: a word of any text begins with each term.
      {"sun", {}, {"/p/beach.jpg"}},
      {"CAF", {}, {"/p/IMG_0001.JPG"}},
      {"each", {}, {}},
      {"beach img", {}, {}},
      {"  ", {}, {"/p/IMG_0001.JPG", "/p/beach.jpg", "/p/beachball.jpg", "/p/plain.jpg"}},
  };
  for (const Case& c : cases) EXPECT_EQ(found(c.text, c.rows), c.expected) << c.text << " " << c.rows.size();
  // Rows on the name and the file's dates read no metadata.
  metadataReads = 0;
  // Both attributes come from the first reader group, so the second is not called. The name row
  // lets beach.jpg through, but its change on 14 March fails the today row.
  EXPECT_EQ(found("", {{A::kName, Op::kEndsWith, ".jpg"}, today}), std::vector<std::string>{"/p/plain.jpg"});
  EXPECT_EQ(metadataReads, 0);
  // A term the index already matched is not looked for again.
  const auto predicate = searchPredicate("sun", {}, now, kPredicateZone);
  // This entry has no keyword and no name word beginning with "sun", so the result is true just
  // because the term was handed in as known, matched without regard to case.
  EXPECT_TRUE(evaluateSearchPredicate(*predicate, *searchAttributeSource("/p/plain.jpg", readers, {"SUN"})));
  EXPECT_EQ(metadataReads, 0);
}

}  // namespace
}  // namespace od
