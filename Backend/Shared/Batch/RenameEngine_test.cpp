/*
 * Checks the rename engine at three levels: the chain that builds a new name from hand-set
 * RenameSettings, the helpers for name checks, ExifTool values and target numbers, and whole
 * renaming runs on files in a scratch folder. Chain tests hand settings and a RenameRunState
 * straight to buildNewName, and the state carries the counter from one call to the next. Run tests
 * put their settings into the fixture's context, because renameListedItems takes them from there.
 * They then build a list, rename it, free it and compare the folder's entries with the expected
 * set.
 */
#include "Backend/Shared/Batch/RenameEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <iterator>
#include <fstream>

#include "Backend/Shared/Batch/BatchTestSupport.h"
#include "Backend/Utils/DateConversions.h"
#include "Backend/Utils/MacTypesExtensions.h"

namespace od {
namespace {

namespace fs = std::filesystem;

// Gives the seconds since 1904 that buildNewName takes as fileDate. The converter delivers 64 bits
// and the cast keeps the low 32, which hold dates up to early 2040.
UInt32 localSeconds(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
  DateTimeRec rec{};
  rec.year = SInt16(year);
  rec.month = SInt16(month);
  rec.day = SInt16(day);
  rec.hour = SInt16(hour);
  rec.minute = SInt16(minute);
  rec.second = SInt16(second);
  UInt64 seconds = 0;
  ODQConvertDateRecToSeconds(&rec, &seconds);
  return UInt32(seconds);
}

// Fixture for the tests that need real files or a context with its parameter record and user
// defaults. Tests that work on RenameSettings or plain strings alone do without it.
class RenameFiles : public test::BatchTest {};

// One row of the chain test: set changes a default RenameSettings, and what is printed when the
// row fails.
struct NameCase {
  const char* what;
  std::function<void(RenameSettings&)> set;
  const char* name;
  const char* expected;
};

TEST(RenameEngine, EachStepOfTheChainBuildsTheNameItsRuleGives) {
  // Positions follow two conventions. The ranges removed from the beginning and the limited range
  // count characters from 1 and include both ends: 2 to 3 of "abcdef" removes "bc". The replaced
  // range counts from 0 and excludes its end: 1 to 3 of "abcdef" also covers "bc" and gives
  // "aZZZdef". The insert position is the number of characters left in front of the inserted text.
  const NameCase cases[] = {
      {"remove 2..3 from the beginning", [](RenameSettings& s) { s.removeBegin = 1, s.removeBegin1 = 2, s.removeBegin2 = 3; },
       "abcdef.jpg", "adef.jpg"},
      {"remove the whole base from the beginning", [](RenameSettings& s) { s.removeBegin = 1, s.removeBegin1 = 1, s.removeBegin2 = 9; },
       "abc.jpg", ".jpg"},
      {"remove range reversed does nothing", [](RenameSettings& s) { s.removeBegin = 1, s.removeBegin1 = 3, s.removeBegin2 = 2; },
       "abcdef.jpg", "abcdef.jpg"},
      {"remove 2..3 counted from the end", [](RenameSettings& s) { s.removeEnd = 1, s.removeEnd1 = 3, s.removeEnd2 = 2; },
       "abcdef.jpg", "abcf.jpg"},
      {"remove 2..5 from the end of a three-letter base", [](RenameSettings& s) { s.removeEnd = 1, s.removeEnd1 = 2, s.removeEnd2 = 5; },
       "abc.jpg", ".jpg"},
      {"digits removed everywhere", [](RenameSettings& s) { s.addIndex = 1, s.removeExistingIndex = 1, s.removeIndexWhere = 1, s.addIndexPosition = 1, s.indexDigits = 0, s.indexStep = 0; },
       "clip2.mp4", "clip0.mp"},
      {"digits removed at the end of the base", [](RenameSettings& s) { s.addIndex = 1, s.removeExistingIndex = 1, s.removeIndexWhere = 2, s.addIndexPosition = 1, s.indexStep = 0; },
       "clip2.mp4", "clip0.mp4"},
      {"digits removed at the beginning", [](RenameSettings& s) { s.addIndex = 1, s.removeExistingIndex = 1, s.removeIndexWhere = 0, s.addIndexPosition = 1, s.indexStep = 0; },
       "12ab3.jpg", "ab30.jpg"},
      {"number -5 with three digits", [](RenameSettings& s) { s.addIndex = 1, s.indexOffset = -6, s.indexDigits = 3; },
       "a.jpg", "-005a.jpg"},
      {"subtracted number", [](RenameSettings& s) { s.addIndex = 1, s.subtractIndex = 1, s.indexOffset = 10, s.indexDigits = 2; },
       "a.jpg", "09a.jpg"},
      {"longer numbers lose their first characters", [](RenameSettings& s) { s.addIndex = 1, s.indexOffset = 12344, s.indexDigits = 3, s.indexRemoveMoreDigits = 1; },
       "a.jpg", "345a.jpg"},
      {"number with separator after the name", [](RenameSettings& s) { s.addIndex = 1, s.addIndexPosition = 1, s.indexInsertSeparator = 1, s.separator = "_", s.indexDigits = 2; },
       "a.jpg", "a_01.jpg"},
      {"number as the extension", [](RenameSettings& s) { s.addIndex = 1, s.addIndexPosition = 2, s.indexDigits = 3; },
       "a.jpg", "a.001"},
      {"existing number replaced", [](RenameSettings& s) { s.changeIndex = 1, s.indexDigits = 4, s.addIndexPosition = 1, s.removeIndexWhere = 2; },
       "IMG_12.jpg", "IMG_0012.jpg"},
      {"no number found changes nothing", [](RenameSettings& s) { s.changeIndex = 1, s.indexDigits = 4; },
       "holiday.jpg", "holiday.jpg"},
      {"number into a limited range", [](RenameSettings& s) { s.addIndex = 1, s.limitRange = true, s.limitRangeFrom = 5, s.limitRangeTo = 6, s.indexDigits = 2; },
       "IMG_77x.jpg", "IMG_01x.jpg"},
      {"name replaced in the numbering gets no before text", [](RenameSettings& s) { s.addIndex = 1, s.changeName = 1, s.newName = "Trip", s.addBeforeName = 1, s.before = "X", s.addIndexPosition = 1, s.indexDigits = 2; },
       "a.jpg", "Trip01.jpg"},
      {"new name keeps the extension", [](RenameSettings& s) { s.changeName = 1, s.newName = "new"; }, "old.JPG", "new.JPG"},
      {"texts before and after", [](RenameSettings& s) { s.addBeforeName = 1, s.before = "B-", s.addAfterName = 1, s.after = "-A"; },
       "x.png", "B-x-A.png"},
      {"text after a dot name", [](RenameSettings& s) { s.addAfterName = 1, s.after = "v"; }, ".profile", "v.profile"},
      {"extension text cuts at the first dot", [](RenameSettings& s) { s.changeExtension = 1, s.extension = "png"; },
       "my.photo.jpg", "my.png"},
      {"empty extension text removes it", [](RenameSettings& s) { s.changeExtension = 1; }, "a.jpg", "a"},
      {"extension upper-cased", [](RenameSettings& s) { s.changeExtension = 1, s.changeExtensionFirst = 1; }, "a.jpg", "a.JPG"},
      {"extension lower-cased", [](RenameSettings& s) { s.changeExtension = 1, s.changeExtensionFirst = 2; }, "a.JPG", "a.jpg"},
      {"real format without a file", [](RenameSettings& s) { s.changeExtension = 1, s.changeExtensionFirst = 4; }, "a.JPG", "a.???"},
      {"first occurrence removed", [](RenameSettings& s) { s.removeText = 1, s.removeString = "ab"; }, "abab.jpg", "ab.jpg"},
      {"web-safe, lower case", [](RenameSettings& s) { s.webSafeLower = 1; }, "Größe Bild.JPG", "groesse_bild.jpg"},
      {"title case", [](RenameSettings& s) { s.titleCase = 1; }, "the BIG day-out.jpg", "The Big Day-Out.Jpg"},
      {"sentence case", [](RenameSettings& s) { s.sentenceCase = 1; }, "HELLO. world!x.JPG", "Hello. World!X.Jpg"},
      {"range replaced", [](RenameSettings& s) { s.replaceRange = true, s.replaceFrom = 1, s.replaceTo = 3, s.replaceRangeWith = "ZZZ"; },
       "abcdef", "aZZZdef"},
      {"range past the end is cut", [](RenameSettings& s) { s.replaceRange = true, s.replaceFrom = 2, s.replaceTo = 99, s.replaceRangeWith = "!"; },
       "abcd", "ab!"},
      {"inserted at a position", [](RenameSettings& s) { s.insertAt = true, s.insertPosition = 2, s.insertString = "--"; }, "abc", "a--bc"},
      {"inserted past the end is appended", [](RenameSettings& s) { s.insertAt = true, s.insertPosition = 40, s.insertString = "!"; }, "abc", "abc!"},
      {"colons and slashes replaced", [](RenameSettings& s) { s.macOS89 = 1, s.windows = 1; }, "a:b/c.jpg", "a-b-c.jpg"},
      {"upper case", [](RenameSettings& s) { s.uppercase = 1; }, "straße.jpg", "STRASSE.JPG"},
      {"first character upper case", [](RenameSettings& s) { s.firstCharUppercase = 1; }, "élan.jpg", "Élan.jpg"},
      {"word case keeps the extension", [](RenameSettings& s) { s.wordCase = 1; }, "my OLD photo.JPG", "My Old Photo.JPG"},
      {"find and replace everywhere", [](RenameSettings& s) { s.replace = 1, s.find = "a", s.replaceWith = "o"; }, "banana.jpg", "bonono.jpg"},
      {"regular expression on the base", [](RenameSettings& s) { s.regularExpression = true, s.regexPattern = "(\\d+)-(\\d+)", s.regexWith = "$2-$1"; },
       "12-34.jpg", "34-12.jpg"},
      {"regular expression emptying the base keeps the name", [](RenameSettings& s) { s.regularExpression = true, s.regexPattern = ".*"; },
       "abc.jpg", "abc.jpg"},
      {"broken regular expression keeps the name", [](RenameSettings& s) { s.regularExpression = true, s.regexPattern = "(("; },
       "abc.jpg", "abc.jpg"},
      {"catastrophic backtracking is stopped", [](RenameSettings& s) { s.regularExpression = true, s.regexPattern = "(a+)+$", s.regexWith = "x"; },
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab.jpg", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab.jpg"},
  };
  for (const NameCase& c : cases) {
    // Settings and state are new for each row. With a shared state the counter would run on, and
    // rows expecting a first number such as "01" would get a later one.
    RenameSettings s;
    c.set(s);
    RenameRunState state;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(buildNewName(s, c.name, 0, nullptr, &state, 0), c.expected) << c.what;
    // The limit matters for the pattern (a+)+$. A base of many a's ending in b cannot match it,
    // but a backtracking matcher tries a number of splits that doubles with each a. An ordinary
    // failed match would leave the name unchanged too, so the elapsed time is what shows that the
    // search was bounded. The check runs after the call returns: it reports a slow call but cannot
    // interrupt one.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << c.what;
  }
}

TEST(RenameEngine, RunningNumbersCountThroughTheRunAndRandomOrderUsesEachOnce) {
  RenameSettings s;
  s.addIndex = 1;
  s.indexDigits = 3;
  RenameRunState state;
  std::vector<std::string> names;
  // The three calls share one state, which moves the number from 1 to 3. The file index stays 0
  // because it only selects from the random order, which is not in use here.
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) names.push_back(buildNewName(s, n, 0, nullptr, &state, 0));
  EXPECT_EQ(names, (std::vector<std::string>{"001a.jpg", "002b.jpg", "003c.jpg"}));

  // In this mode the number comes from randomOrder at the file index, so it starts at 0 where the
  // counter starts at 1. Comparing sets ignores the order, and a number used twice would leave
  // fewer than three entries.
  s.addIndexMode = 1;
  RenameRunState random;
  random.randomOrder = makeRandomOrder(3);
  std::set<std::string> numbers;
  for (int i = 0; i < 3; ++i) numbers.insert(buildNewName(s, "x", 0, nullptr, &random, i));
  EXPECT_EQ(numbers, (std::set<std::string>{"000x", "001x", "002x"}));
  EXPECT_EQ(random.counter, 3);  // the counter still advances

  // The counter restarts when the file's day changes.
  RenameSettings daily;
  daily.addIndex = 1;
  daily.indexResetDate = 1;
  RenameRunState days;
  // The first two times are noon and 18:00 of one day. Only the date reset is on, so the different
  // hour does not restart the count; the next day does.
  const UInt32 first = localSeconds(2013, 7, 4), later = localSeconds(2013, 7, 4, 18), next = localSeconds(2013, 7, 5);
  EXPECT_EQ(buildNewName(daily, "a", first, nullptr, &days, 0), "1a");
  EXPECT_EQ(buildNewName(daily, "a", later, nullptr, &days, 0), "2a");
  EXPECT_EQ(buildNewName(daily, "a", next, nullptr, &days, 0), "1a");
}

TEST_F(RenameFiles, DatePatternsFillTheirFirstRunOfEachLetter) {
  const std::string path = makeFile("pic.jpg");
  const FSRef file = refOf(path);
  // The values of where put the date before the name (0), after the base (1) or after the
  // extension (2). The length of a letter run sets the width: "YY" keeps the last two digits of
  // 2013, and "DDD" pads day 4 to "004". J stands for the day and A for the year as well, and case
  // separates "MM", the month, from "mm", the minutes.
  const struct {
    const char* pattern;
    std::int64_t where;
    bool space;
    const char* expected;
  } cases[] = {
      {"YYYY-MM-DD", 0, false, "2013-07-04pic.jpg"},
      {"YY", 1, true, "pic 13.jpg"},
      {"DDD", 2, false, "pic.jpg004"},
      {"JJ.MM.AAAA hh-mm-ss", 0, true, "04.07.2013 09-05-03 pic.jpg"},
  };
  for (const auto& c : cases) {
    RenameSettings s;
    s.addDate = 1;
    // Kind 1 formats the date passed to buildNewName with dateFormat. The settings further down
    // leave the kind at 0, which inserts dateText as it is, so a file date of 0 does no harm
    // there.
    s.addDateKindFirst = 1;
    s.dateFormat = c.pattern;
    s.addDateWhereFirst = c.where;
    s.addDateWithSpace = c.space;
    RenameRunState state;
    EXPECT_EQ(buildNewName(s, "pic.jpg", localSeconds(2013, 7, 4, 9, 5, 3), &file, &state, 0), c.expected)
        << c.pattern;
  }
  RenameSettings fixed;
  fixed.addDate = 1;
  fixed.dateText = "2020";
  RenameRunState state;
  EXPECT_EQ(buildNewName(fixed, "pic.jpg", 0, &file, &state, 0), "2020pic.jpg");
  EXPECT_EQ(buildNewName(fixed, "pic.jpg", 0, nullptr, &state, 0), "pic.jpg");  // needs the file

  RenameSettings parent;
  parent.addBeforeName = 1;
  parent.before = "&parent;-";
  makeFile("Trip/x.jpg");
  const FSRef inTrip = refOf(scratch.file("Trip/x.jpg"));
  EXPECT_EQ(buildNewName(parent, "x.jpg", 0, &inTrip, &state, 0), "Trip-x.jpg");
  // Without a file there is no folder to name, so the token stays in the result as literal text.
  EXPECT_EQ(buildNewName(parent, "x.jpg", 0, nullptr, &state, 0), "&parent;-x.jpg");
}

TEST(RenameEngine, NewNamesThatWouldLeaveTheFolderAreRefusedAndLongOnesCut) {
  for (const char* bad : {"", ".", "..", "../x", "a/b.jpg", "/etc"}) EXPECT_EQ(checkedNewName(bad), "") << bad;
  EXPECT_EQ(checkedNewName("ok.jpg"), "ok.jpg");
  // With ".jpg" the name has 304 bytes. The extension takes 4 of the 255 allowed, leaving 251 for
  // the base. Each "é" takes two bytes, so 125 of them fit and the result has 254 bytes, which is
  // why the size is tested as at most 255.
  std::string longName;
  for (int i = 0; i < 150; ++i) longName += "é";  // 300 bytes
  const std::string cut = checkedNewName(longName + ".jpg");
  EXPECT_LE(cut.size(), 255u);
  EXPECT_EQ(cut.substr(cut.size() - 4), ".jpg");
  EXPECT_EQ(utf8PrefixLength(cut, cut.size()), cut.size());  // no character cut in two
}

// A value starts after the tab that follows its key and ends at the carriage return. Dropping the
// colons turns "2013:07:04" into "20130704", and a key that is absent gives an empty string.
TEST(RenameEngine, ExifToolValuesAreReadToTheLineEndWithoutColons) {
  const std::string listing = "Patient ID\tAB:12\rStudy Date\t2013:07:04\rStudy Time\t10:11:12\r";
  EXPECT_EQ(findExifToolValue(listing, "Patient ID"), "AB12");
  EXPECT_EQ(findExifToolValue(listing, "Study Date"), "20130704");
  EXPECT_EQ(findExifToolValue(listing, "Acquisition Date"), "");
  // The letter t ends the hex escape because it is no hex digit; a digit or a letter from a to f
  // in its place would be read as part of the escape.
  EXPECT_EQ(findExifToolValue("K\t\xE9t\r", "K"), "\xC3\xA9t");  // Latin-1 bytes
}

// With a name text set, a text without digits gets a dot and the number, while the zeros of "Trip
// 000" are replaced by it. The old name and its extension do not appear in the result.
TEST_F(RenameFiles, TargetNamesOfConversionRunsAreNumbered) {
  T_ParameterRec* p = context->paramPtr();
  setParamConvertAndModifyChangeName(p, 1);
  setParamConvertAndModifyIndexStart(p, 1);
  setParamConvertAndModifyIndexStep(p, 1);
  const struct {
    const char* text;
    SInt16 number;
    const char* expected;
  } cases[] = {{"Holiday", 1, "Holiday.1"}, {"Holiday", 2, "Holiday.2"}, {"Trip 000", 1, "Trip 1"}};
  for (const auto& c : cases) {
    context->stdUserDefaults()->setObject(PropertyValue(c.text), "ODConvertAndModifyName");
    Str255 name;
    // numberTargetName overwrites the buffer, so it is filled again for each case.
    getStr255("photo.jpg", name);
    numberTargetName(context.get(), name, c.number);
    EXPECT_EQ(stringWithPascalString(name), c.expected) << c.text;
  }
  setParamConvertAndModifyChangeName(p, 0);
  setParamConvertAndModifyChangeIndex(p, 1);
  setParamConvertAndModifyIndexMinDigitsNumber(p, 4);
  Str255 name;
  getStr255("img0012b.jpg", name);
  numberTargetName(context.get(), name, 1);
  EXPECT_EQ(stringWithPascalString(name), "img0012b.jpg");
  getStr255("img12", name);
  numberTargetName(context.get(), name, 1);
  // The existing number is kept and only padded: 12 becomes "0012" with four digits, and the run's
  // own number 1 is not used.
  EXPECT_EQ(stringWithPascalString(name), "img0012");
}

/// The names of the folder's entries.
std::set<std::string> entriesOf(const std::string& folder) {
  // The order of a directory iterator is unspecified, so a set makes the comparison stable.
  // Subfolders are listed by name but not entered.
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

TEST_F(RenameFiles, TwoPassesResolveClashesAndCarrySidecars) {
  const std::string folder = makeFolder("run");
  makeFile("run/a.jpg", "A");
  makeFile("run/b.jpg", "B");
  makeFile("run/c.CR2", "C");
  makeFile("run/c.THM", "thumb");
  makeFile("run/c.xmp", "xmp");
  T_BatchFileRecS* head = nullptr;
  // a.jpg wants the name b.jpg, which b.jpg keeps; c.CR2 gets its new name with its sidecars.
  context->stdUserDefaults()->setObject(PropertyValue("b"), "ODRenNameStr");
  setParamRenameChangeName(context->paramPtr(), 1);
  SInt32 files = 0, folders = 0;
  buildBatchFileList(context.get(), {folder + "/a.jpg", folder + "/b.jpg"}, &head, kBatchKindRename, &files, &folders,
                     0);
  // The list still belongs to the caller after the run. The failures come back as strings of their
  // own and can be read once the list is freed.
  const std::vector<std::string> failures = renameListedItems(context.get(), head);
  freeBatchFileList(head);
  EXPECT_TRUE(failures.empty()) << (failures.empty() ? "" : failures.front());
  // Both items wanted "b.jpg", and each ends with a suffix instead of one overwriting the other.
  // The c files are not in this list and stay as they are.
  EXPECT_EQ(entriesOf(folder), (std::set<std::string>{"b_1.jpg", "b_2.jpg", "c.CR2", "c.THM", "c.xmp"}));

  context->stdUserDefaults()->setObject(PropertyValue("Shot"), "ODRenNameStr");
  head = nullptr;
  // Only the CR2 file is listed; the engine finds the THM and XMP files beside it by itself.
  // Sidecars found this way get upper-case extensions, so "c.xmp" becomes "Shot.XMP".
  buildBatchFileList(context.get(), {folder + "/c.CR2"}, &head, kBatchKindRename, &files, &folders, 0);
  EXPECT_TRUE(renameListedItems(context.get(), head).empty());
  freeBatchFileList(head);
  EXPECT_EQ(entriesOf(folder), (std::set<std::string>{"b_1.jpg", "b_2.jpg", "Shot.CR2", "Shot.THM", "Shot.XMP"}));
}

// A file of the folder that is not in the list keeps its name and bytes when a listed
// file wants that name: the listed one keeps a numbered name, and the run says so.
TEST_F(RenameFiles, AFileNotInTheListIsNeverMovedAside) {
  const std::string folder = makeFolder("run");
  makeFile("run/a.jpg", "A");
  makeFile("run/x.jpg", "not listed");
  context->stdUserDefaults()->setObject(PropertyValue("x"), "ODRenNameStr");
  setParamRenameChangeName(context->paramPtr(), 1);
  T_BatchFileRecS* head = nullptr;
  SInt32 files = 0, folders = 0;
  buildBatchFileList(context.get(), {folder + "/a.jpg"}, &head, kBatchKindRename, &files, &folders, 0);
  const std::vector<std::string> failures = renameListedItems(context.get(), head);
  freeBatchFileList(head);
  EXPECT_EQ(entriesOf(folder), (std::set<std::string>{"x.jpg", "x_2.jpg"}));
  std::ifstream kept(folder + "/x.jpg");
  // The names alone would not show which file is now "x.jpg". The bytes prove that the unlisted
  // file stayed in place and that the listed one took "x_2.jpg".
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not listed");
  // ASSERT ends the test here if the list is empty, before failures[0] is read.
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("which another file of the folder has"), std::string::npos) << failures[0];
}

TEST_F(RenameFiles, ListedSidecarsTravelWithTheirFileAndTakeNoNumber) {
  const std::string folder = makeFolder("run");
  for (const char* name : {"a.jpg", "a.xmp", "b.jpg", "b.xmp"}) makeFile(std::string("run/") + name, name);
  setParamRenameAddIndex(context->paramPtr(), 1);
  setParamRenameIndexDigits(context->paramPtr(), 3);
  T_BatchFileRecS* head = nullptr;
  SInt32 files = 0, folders = 0;
  // Four entries are listed but only two numbers are used. If a sidecar took a number, b.jpg would
  // get 003 instead of 002. Listed sidecars keep their lower-case extension, unlike those the
  // engine adds itself.
  buildBatchFileList(context.get(), {folder + "/a.jpg", folder + "/a.xmp", folder + "/b.jpg", folder + "/b.xmp"}, &head,
                     kBatchKindRename, &files, &folders, 0);
  EXPECT_TRUE(renameListedItems(context.get(), head).empty());
  freeBatchFileList(head);
  EXPECT_EQ(entriesOf(folder), (std::set<std::string>{"001a.jpg", "001a.xmp", "002b.jpg", "002b.xmp"}));
}

TEST_F(RenameFiles, NamesThatWouldLeaveTheFolderAreRefusedAndReported) {
  const std::string folder = makeFolder("run");
  makeFile("run/a.jpg", "A");
  setParamRenameChangeName(context->paramPtr(), 1);
  // The item's extension is added to the text, so the names refused are "../x.jpg" and
  // "sub/x.jpg". The file keeps its name after the first round, which lets the second start from
  // the same a.jpg.
  for (const char* hostile : {"../x", "sub/x"}) {
    context->stdUserDefaults()->setObject(PropertyValue(hostile), "ODRenNameStr");
    context->stdUserDefaults()->setObject(PropertyValue(""), "ODRenameBefore");
    T_BatchFileRecS* head = nullptr;
    SInt32 files = 0, folders = 0;
    buildBatchFileList(context.get(), {folder + "/a.jpg"}, &head, kBatchKindRename, &files, &folders, 0);
    const std::vector<std::string> failures = renameListedItems(context.get(), head);
    freeBatchFileList(head);
    ASSERT_EQ(failures.size(), 1u) << hostile;
    EXPECT_NE(failures[0].find(std::string("The new name ") + hostile + ".jpg is not a valid file name."), std::string::npos)
        << failures[0];
    EXPECT_EQ(entriesOf(folder), (std::set<std::string>{"a.jpg"})) << hostile;
    // A rename to "../x.jpg" would land in the scratch folder itself, outside the folder checked
    // just before, so that one must still hold nothing but "run".
    EXPECT_EQ(entriesOf(scratch.path()), (std::set<std::string>{"run"})) << hostile;
  }
}

}  // namespace
}  // namespace od
