/*
 * Checks the settings format and the folder operations against real files in the settings folder.
 * The tests save a set and compare bytes at fixed offsets, load it back, feed hand-built untagged
 * data to the decoder, and list and delete sets. The offsets are written out as numbers instead of
 * being derived from the field table, so a field that moves shows up as a failure.
 */
#include "Backend/Shared/Batch/RenameSettingsFiles.h"

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "Backend/Shared/Batch/BatchTestSupport.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

// Has no bounds check, so the size must be asserted first, as the layout test does.
std::uint32_t bigEndianAt(const std::vector<unsigned char>& d, std::size_t at) {
  return std::uint32_t(d[at]) << 24 | std::uint32_t(d[at + 1]) << 16 | std::uint32_t(d[at + 2]) << 8 | d[at + 3];
}

// Reads the length byte at the offset and then that many bytes, which leaves out the zeros that
// fill up the field.
std::string textAt(const std::vector<unsigned char>& d, std::size_t at) {
  return std::string(reinterpret_cast<const char*>(&d[at + 1]), d[at]);
}

std::vector<unsigned char> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

class RenameSettingsFiles : public test::BatchTest {
 protected:
  void SetUp() override {
    test::BatchTest::SetUp();
    p = context->paramPtr();
    d = context->stdUserDefaults();
    // A fatal failure in SetUp keeps the test body from running, so the bodies use both pointers
    // without checking them.
    ASSERT_TRUE(p && d);
  }
  test::OwnUserFolders folders;
  T_ParameterRec* p = nullptr;
  ODUserDefaultsStore* d = nullptr;
};

TEST_F(RenameSettingsFiles, ASavedSetHasTheTaggedBigEndianLayoutAndLoadsBack) {
  setParamRenameChangeIndex(p, 1);
  // A negative value shows that the sign survives the unsigned form in the file.
  setParamRenameIndexOffset(p, -5);
  setParamRenameAddIndexPosition(p, 2);
  setParamRenameIndexResetTime(p, 1);
  setParamRenameAddIndexMode(p, 1);
  d->setObject(PropertyValue("Trip_"), "ODRenameBefore");
  d->setObject(PropertyValue("YYYY-MM-DD"), "ODDateFormat");
  d->setBool(true, "ODRenameLimitRange");
  d->setInteger(7, "ODRenameLimitRangeTo");
  d->setObject(PropertyValue("(\\d+)"), "ODRenameRegularExpressionPattern");
  std::string longText;
  for (int i = 0; i < 200; ++i) longText += "é";  // 400 bytes
  d->setObject(PropertyValue(longText), "ODRenameFind");
  ASSERT_TRUE(saveRenameSettingsFile(context.get(), "Trip"));

  const std::vector<unsigned char> bytes = readAll(renameSettingsFolder() + "/Trip");
  // Fatal, because the reads below index as far as the text at 3560.
  ASSERT_EQ(bytes.size(), kRenameSettingsFileSize);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "ppc ");
  EXPECT_EQ(bigEndianAt(bytes, 4), 1u);                        // change index
  EXPECT_EQ(std::int32_t(bigEndianAt(bytes, 12)), -5);         // offset
  // RenameAddIndexPosition is both the sixth and the tenth integer: 4 + 5 * 4 = 24 and 4 + 9 * 4 =
  // 40.
  EXPECT_EQ(bigEndianAt(bytes, 24), 2u);                       // position
  EXPECT_EQ(bigEndianAt(bytes, 40), 2u);                       // position again
  // Ten integers end at 44, the separator text at 300, three integers at 312, the name text at 568
  // and one more integer at 572.
  EXPECT_EQ(textAt(bytes, 572), "Trip_");
  EXPECT_EQ(textAt(bytes, 1360), "YYYY-MM-DD");
  EXPECT_EQ(bigEndianAt(bytes, 2696), 1u);                     // reset on time
  EXPECT_EQ(bigEndianAt(bytes, 2744), 1u);                     // random order
  EXPECT_EQ(bigEndianAt(bytes, 3544), 1u);                     // limited range
  EXPECT_EQ(bigEndianAt(bytes, 3552), 7u);
  EXPECT_EQ(textAt(bytes, 3560), "(\\d+)");
  const std::string cut = textAt(bytes, 2180);                 // cut at a character boundary
  // 127 whole letters of two bytes; a cut at 255 would split the 128th.
  EXPECT_EQ(cut.size(), 254u);
  EXPECT_EQ(cut, longText.substr(0, 254));

  // The set loads back over other values.
  setParamRenameChangeIndex(p, 0);
  // The values are overwritten first, so the checks on them after loading cannot pass on what was
  // set before saving.
  setParamRenameIndexOffset(p, 0);
  d->setObject(PropertyValue("x"), "ODRenameBefore");
  d->setBool(false, "ODRenameLimitRange");
  ASSERT_TRUE(loadRenameSettingsFile(context.get(), "Trip"));
  EXPECT_EQ(getParamRenameChangeIndex(p), 1);
  EXPECT_EQ(getParamRenameIndexOffset(p), -5);
  EXPECT_EQ(*d->objectForKey("ODRenameBefore").asString(), "Trip_");
  EXPECT_TRUE(d->boolForKey("ODRenameLimitRange"));
  EXPECT_EQ(d->integerForKey("ODRenameLimitRangeTo"), 7);

  // Names that are no plain file names are refused, never written outside the folder.
  for (const char* bad : {"", ".", "..", "../escape", "a/b", ".hidden"}) EXPECT_FALSE(saveRenameSettingsFile(context.get(), bad)) << bad;
  // This is where "../escape" would have landed, beside the settings folder.
  EXPECT_FALSE(fs::exists(fs::path(renameSettingsFolder()).parent_path() / "escape"));
}

TEST_F(RenameSettingsFiles, OldUntaggedFilesLoadInEitherByteOrderAndShortOnesKeepTheRest) {
  // The fields up to and with the web-safe case flag: 2,692 bytes without the tag.
  const std::size_t shortSize = 2696 - 4;
  for (const bool little : {false, true}) {
    std::vector<unsigned char> data(shortSize, 0);
    const auto put = [&](std::size_t at, std::uint32_t v) {
      // Spells v in the chosen order: 3 becomes 03 00 00 00 little-endian and 00 00 00 03
      // big-endian.
      for (int i = 0; i < 4; ++i) data[at + std::size_t(i)] = little ? (v >> (8 * i)) & 0xFF : (v >> (24 - 8 * i)) & 0xFF;
    };
    put(0, 1);       // change index
    put(8, 100);     // offset
    put(12, 3);      // digits: the word read big-endian tells the byte order
    // The length is a single byte, so it is the same in both byte orders.
    data[308] = 4;   // new name text, 308 = 312 - 4
    std::memcpy(&data[309], "Trip", 4);
    setParamRenameTitelCase(p, 1);  // lies after the file's end: kept
    // The data ends exactly where group 1 would begin, at 2,692, so the decoder stops there and
    // sets no later field.
    ASSERT_TRUE(decodeRenameSettings(context.get(), data)) << little;
    EXPECT_EQ(getParamRenameChangeIndex(p), 1) << little;
    EXPECT_EQ(getParamRenameIndexOffset(p), 100) << little;
    EXPECT_EQ(getParamRenameIndexDigits(p), 3) << little;
    EXPECT_EQ(*d->objectForKey("ODRenNameStr").asString(), "Trip") << little;
    EXPECT_EQ(getParamRenameTitelCase(p), 1) << little;
  }
  // Truncated before the fields every file holds: refused, nothing changed.
  setParamRenameIndexOffset(p, 9);
  // Eight bytes with a valid tag and a change index of 1, far short of the 2,696 that tagged data
  // needs.
  std::vector<unsigned char> truncated = {'p', 'p', 'c', ' ', 0, 0, 0, 1};
  EXPECT_FALSE(decodeRenameSettings(context.get(), truncated));
  EXPECT_EQ(getParamRenameIndexOffset(p), 9);
}

TEST_F(RenameSettingsFiles, OnlyVisiblePlainSettingsFilesAreListedAndDeleteRemovesOne) {
  ASSERT_TRUE(saveRenameSettingsFile(context.get(), "Keep"));
  ASSERT_TRUE(saveRenameSettingsFile(context.get(), "Gone"));
  const std::string folder = renameSettingsFolder();
  fs::create_directory(folder + "/A folder");
  // Carries the tag, so its leading dot is what has to keep it out of the list. The unnamed stream
  // closes the file at the end of the statement.
  std::ofstream(folder + "/.hidden") << "ppc ";
  std::ofstream(folder + "/other.txt") << "text";
  // Points at a real set, so a listing that followed links would show it.
  fs::create_symlink(folder + "/Keep", folder + "/Link");
  std::vector<std::string> names = listRenameSettingsFiles().value_or(std::vector<std::string>());
  // Directory order is not fixed, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Gone", "Keep"}));
  deleteRenameSettingsFile("Gone");
  deleteRenameSettingsFile("not there");
  // Refers to the settings folder itself; the last check shows that it is still there.
  deleteRenameSettingsFile("../Rename");
  EXPECT_EQ(listRenameSettingsFiles().value_or(std::vector<std::string>()), (std::vector<std::string>{"Keep"}));
  EXPECT_TRUE(fs::is_directory(folder));
}

}  // namespace
}  // namespace od
