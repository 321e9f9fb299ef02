/*
 * Checks the helpers against real files and a real parameter record, replacing only the QR reader.
 * The sorting tests work in a temporary folder: the fixture installs a reader that looks codes up
 * by file name, the sort moves the files, and a recorder gathers the progress and can ask for a
 * stop. The entry tests pass values from the record into a dictionary and back and look at the raw
 * length-prefixed bytes. The remaining two cover the profile scan in private user folders and the
 * reset of the note flags.
 */
#include "Backend/Shared/Core/BridgeHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/SizedBlock.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

// Both replacements show in the first row: the slash of "Box 12/A:3" turns into an underscore and
// its colon into a full stop. The last two rows test the limit of 255 bytes. 300 one-byte letters
// keep 255, while 254 letters and a two-byte character make 256 bytes, and a cut at 255 would
// split that character, so it goes entirely.
TEST(QRCodeFolderName, KeepsTheFolderBesideTheFile) {
  struct Case {
    std::string text;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"Box 12/A:3", "Box 12_A.3"},
      {"2020/05:A", "2020_05.A"},
      {"../../up", std::nullopt},  // ".._.._up": hidden beside the file
      {".hidden", std::nullopt},
      {"..", std::nullopt},
      {".", std::nullopt},
      {"", std::nullopt},
      {"a\nb", std::nullopt},
      {std::string("a\0b", 3), std::nullopt},
      {"a\\b", std::nullopt},
      {std::string(300, 'x'), std::string(255, 'x')},
      {std::string(254, 'x') + "\xC3\xA9", std::string(254, 'x')},
  };
  for (const Case& c : cases) EXPECT_EQ(qrCodeFolderName(c.text), c.name) << c.text;
}

// Progress receiver for the sort. The context pointer must be the recorder itself, and a
// cancelAfter of 0 never cancels.
struct Recorder {
  std::vector<int> reports;
  int cancelAfter = 0;
  static void callback(SInt16 code, void* context, const std::string*, UInt8* cancel) {
    auto* self = static_cast<Recorder*>(context);
    // Codes outside 0 to 100 are not recorded, so the size of reports, which decides when to
    // cancel, counts percentages only.
    if (code < 0 || code > 100) return;
    self->reports.push_back(code);
    if (self->cancelAfter && int(self->reports.size()) == self->cancelAfter) *cancel = 1;
  }
};

class QRSort : public ::testing::Test {
 protected:
  void SetUp() override {
    // The codes are looked up when a file is read, not when the reader is installed, so a test may
    // fill the map after SetUp.
    setQRCodeReader([this](ODBContextManager*, const FSRef* file, std::vector<std::string>* texts) {
      const std::string path = POSIXPathOfFSRef(file);
      const std::string name = path.substr(path.rfind('/') + 1);
      // A name beginning with "broken" stands for a file that cannot be opened. A name without an
      // entry in codes is different: it reads well and has no code.
      if (name.rfind("broken", 0) == 0) return false;
      if (auto it = codes.find(name); it != codes.end()) texts->push_back(it->second);
      return true;
    });
  }
  // The reader is installed globally and holds this fixture's pointer, so it must be gone before
  // the fixture is destroyed.
  void TearDown() override { setQRCodeReader(nullptr); }
  std::vector<FSRef> refs(const std::vector<std::string>& names) {
    std::vector<FSRef> out;
    for (const std::string& n : names) out.push_back(folder.ref(n));
    return out;
  }
  std::map<std::string, std::string> codes;
  test::TestFolder folder;
};

// A sheet with a code starts a group: it and the files after it go into its folder, up
// to the next code; files before the first code and after an unusable code stay.
TEST_F(QRSort, SheetsWithCodesStartTheirGroups) {
  // a.XMP is written to the folder but not passed to the sort, so it can reach the new folder only
  // as the sidecar of a.jpg.
  for (const char* n : {"0.jpg", "a.jpg", "a.XMP", "b.jpg", "c.jpg", "broken.jpg", "d.jpg", "e.jpg", "f.jpg"})
    folder.write(n, "x");
  codes = {{"a.jpg", "Shelf 1/2:3"}, {"c.jpg", "../../up"}, {"e.jpg", "2020/05:A"}};
  const auto files = refs({"0.jpg", "a.jpg", "b.jpg", "c.jpg", "broken.jpg", "d.jpg", "e.jpg", "f.jpg"});
  Recorder r;
  sortFilesByQRCode(ODBContextManager::sharedInstance(), files.data(), int(files.size()), Recorder::callback, &r);
  EXPECT_TRUE(folder.exists("0.jpg"));  // before the first code
  EXPECT_TRUE(folder.exists("Shelf 1_2.3/a.jpg"));
  EXPECT_TRUE(folder.exists("Shelf 1_2.3/a.XMP"));
  EXPECT_TRUE(folder.exists("Shelf 1_2.3/b.jpg"));  // follows its sheet
  // "../../up" names no folder beside the file: it and its followers stay.
  for (const char* n : {"c.jpg", "broken.jpg", "d.jpg"}) EXPECT_TRUE(folder.exists(n)) << n;
  EXPECT_FALSE(folder.exists(".._.._up"));
  EXPECT_TRUE(folder.exists("2020_05.A/e.jpg"));
  EXPECT_TRUE(folder.exists("2020_05.A/f.jpg"));
  // One report for each of the eight files passed in, also for those that stay and the one that
  // cannot be read. The last is 100 x 8 / 8.
  EXPECT_EQ(r.reports.size(), 8u);
  EXPECT_EQ(r.reports.back(), 100);
}

TEST_F(QRSort, CancelStopsAfterTheReportedFile) {
  for (const char* n : {"1.png", "2.png", "3.png", "4.png"}) {
    folder.write(n, "x");
    // Each file gets a code of its own ("box1" to "box4"), so none moves merely by following
    // another sheet.
    codes[n] = std::string("box") + n[0];
  }
  const auto files = refs({"1.png", "2.png", "3.png", "4.png"});
  Recorder r;
  r.cancelAfter = 2;
  sortFilesByQRCode(ODBContextManager::sharedInstance(), files.data(), 4, Recorder::callback, &r);
  // The second report, 100 x 2 / 4 = 50, sets the cancel flag. A file is moved before it is
  // reported, so 2.png is already in its folder while 3.png is never touched.
  EXPECT_EQ(r.reports, (std::vector<int>{25, 50}));
  EXPECT_TRUE(folder.exists("box2/2.png"));
  EXPECT_TRUE(folder.exists("3.png"));
  EXPECT_TRUE(folder.exists("4.png"));
}

TEST(MultiscaleEntry, DictionaryRoundTripAndMissingKeys) {
  auto* p = static_cast<T_ParameterRec*>(allocateSizedBlock(sizeof(T_ParameterRec)));
  ASSERT_NE(p, nullptr);
  p->multiscaleOriginalsize[3] = 2;
  p->multiscaleWidth[3] = 640;
  p->multiscaleHeight[3] = -480;
  p->multiscaleSharpen[3] = 5;
  // The text fields are Pascal strings: a length byte of 4, then the four characters, so five
  // bytes are copied.
  std::memcpy(p->multiscaleAddtoname[3], "\x04_x50", 5);
  auto d = copyMultiscaleEntryDictionary(p, 3);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(*d->objectForKey("height"), PropertyValue(-480));
  EXPECT_EQ(*d->objectForKey("addToName"), PropertyValue("_x50"));
  // This field was not written above, so the check relies on a new block reading as a zero length.
  EXPECT_EQ(*d->objectForKey("with"), PropertyValue(""));

  // Storing into entry 7 instead of 3 shows that the values travel through the dictionary and are
  // not just left over.
  setMultiscaleEntryFromDictionary(p, d.get(), 7);
  EXPECT_EQ(p->multiscaleOriginalsize[7], 2);
  EXPECT_EQ(p->multiscaleHeight[7], -480);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p->multiscaleAddtoname[7]), 5), "\x04_x50");

  // Entry 7 still holds the values of the round trip, which is what tells a kept number (-480)
  // from a cleared one.
  auto partial = ODOrderedDictionary::dictionary();
  partial->setObject(PropertyValue(100), "width");
  setMultiscaleEntryFromDictionary(p, partial.get(), 7);
  EXPECT_EQ(p->multiscaleOriginalsize[7], 0);  // no "method": 0
  EXPECT_EQ(p->multiscaleWidth[7], 100);
  EXPECT_EQ(p->multiscaleHeight[7], -480);  // a missing number is not read
  EXPECT_EQ(p->multiscaleAddtoname[7][0], 0);
  // 20 is the first index past the last entry.
  EXPECT_EQ(copyMultiscaleEntryDictionary(p, 20), nullptr);
  freeSizedBlock(&p);
}

// Text that Mac Roman cannot hold is kept as UTF-8 and cut to 255 bytes at a whole
// character, so it reads back as the start of the text rather than a broken byte.
TEST(MultiscaleEntry, LongTextIsCutAtAWholeCharacter) {
  auto* p = static_cast<T_ParameterRec*>(allocateSizedBlock(sizeof(T_ParameterRec)));
  ASSERT_NE(p, nullptr);
  struct Case {
    std::string text;
    std::string stored;  // the field's bytes
    std::string readBack;
  };
  // One byte is left after 254 letters, too little for a three-byte character, so the stored text
  // ends at 254. The second text fits Mac Roman, where each accented letter takes one byte: 256
  // bytes are cut to 255 and one of the two letters survives.
  const std::string chinese = std::string(254, 'a') + "\u4e00\u4e01";  // bytes 255 to 257: one character
  const std::string roman = std::string(254, 'a') + "\u00e9\u00e9";     // one Mac Roman byte each
  const Case cases[] = {
      {chinese, std::string(254, 'a'), std::string(254, 'a')},
      {roman, std::string(254, 'a') + "\x8e", std::string(254, 'a') + "\u00e9"},
      {"_\u4e00", "_\u4e00", "_\u4e00"},
  };
  for (const Case& c : cases) {
    auto d = ODOrderedDictionary::dictionary();
    d->setObject(PropertyValue(c.text), "addToName");
    setMultiscaleEntryFromDictionary(p, d.get(), 2);
    // Byte 0 holds the length and the text starts at byte 1, so the comparison covers exactly the
    // stored bytes.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(p->multiscaleAddtoname[2] + 1), p->multiscaleAddtoname[2][0]),
              c.stored);
    EXPECT_EQ(*copyMultiscaleEntryDictionary(p, 2)->objectForKey("addToName"), PropertyValue(c.readBack));
  }
  freeSizedBlock(&p);
}

TEST(UserColorProfiles, OnlyVisibleICCFiles) {
  test::OwnUserFolders home;
  // The variable is read only after the private user folders exist, so the profiles land there and
  // not in the real data folder.
  const std::string profiles = getenv("XDG_DATA_HOME") + std::string("/Ordalith/Profiles/");
  // A folder with a matching extension must not be listed. The same call also creates the Profiles
  // folder that the files below need.
  std::filesystem::create_directories(profiles + "Folder.icc");
  for (const char* n : {"Print.icc", "Screen.ICM", ".Hidden.icc", "Proof.ICC"})
    std::ofstream(profiles + n) << "x";
  std::vector<std::string> paths, names;
  collectUserColorProfiles(&paths, &names);
  // Directory order is not fixed, so the names are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Print", "Proof"}));
  ASSERT_EQ(paths.size(), 2u);
}

TEST(NoteDialogs, ResetShowsEveryNoteAgain) {
  ODDictionaryUserDefaults defaults;
  defaults.setBool(true, "ODNoteDonShow_27");
  resetAllNoteDialogs(&defaults);
  EXPECT_FALSE(defaults.boolForKey("ODNoteDonShow_27"));
  // The reset stores a value even for a note that had none, here number 1. Number 28 lies outside
  // its range and stays unset.
  EXPECT_FALSE(defaults.objectForKey("ODNoteDonShow_1").isNull());
  EXPECT_TRUE(defaults.objectForKey("ODNoteDonShow_28").isNull());
  EXPECT_TRUE(defaults.boolForKey("ODShowFirstStepsDialog"));
}

}  // namespace
}  // namespace od
