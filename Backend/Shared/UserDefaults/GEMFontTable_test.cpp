/*
 * Tests the table file and the family references against real files in a temporary folder and a
 * preferences store in memory. The fixture fills a record with distinct entries and redirects
 * reported messages into a list, so a test can check the returned error, the untouched table and
 * the message together. The file tests write or create a file, call the reader and compare table
 * snapshots. The reference test works on the store alone.
 */
#include "Backend/Shared/UserDefaults/GEMFontTable.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Utils/Files/FileServices.h"
#include "tests/FontconfigLeakSuppression.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"

namespace od {
namespace gem_table {
namespace {

// A store of preferences in memory.
class GEMNamesStore : public ODUserDefaultsStore {
 public:
  // An absent key gives a null value, which the code under test treats as an empty name list.
  PropertyValue objectForKey(const std::string& key) const override {
    auto it = values_.find(key);
    return it == values_.end() ? PropertyValue() : it->second;
  }
  void setObject(const PropertyValue& value, const std::string& key) override {
    if (value.isNull()) values_.erase(key);
    else values_[key] = value;
  }
  // The functions under test use only the two accessors above, so an empty dictionary is enough.
  std::shared_ptr<ODOrderedDictionary> dictionaryRepresentation() const override {
    return std::make_shared<ODOrderedDictionary>();
  }

 private:
  std::map<std::string, PropertyValue> values_;
};

class GEMFontTableFile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { startCore(); }
  void SetUp() override {
    // mkdtemp writes the final name into this array, so it can't be a string constant. Each test
    // gets a folder of its own.
    char pattern[] = "/tmp/od-gemtable-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    record_ = std::make_unique<T_ParameterRec>();
    // A step of 257 changes both bytes from one entry to the next, and all 256 values differ, so
    // swapped bytes or shifted entries show up. The values wrap: entry 255 is 65535 - 3000 =
    // 62535, stored as -3001.
    for (std::size_t i = 0; i < kGEMFontTableEntries; ++i) record_->fontTransferGEM[i] = SInt16(i * 257 - 3000);
    FileServices services;
    // The callback captures the fixture, so TearDown must reset the services before the fixture is
    // destroyed.
    services.reportMessage = [this](ODBContextManager*, const std::string& message, int) { reports_.push_back(message); };
    installFileServices(services);
  }
  void TearDown() override {
    resetFileServices();
    std::filesystem::remove_all(folder_);
  }
  std::string path(const char* name) const { return (folder_ / name).string(); }
  static std::vector<std::uint8_t> bytesOf(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Returns a copy, so a snapshot taken before a call can be compared with the table after it.
  std::vector<SInt16> table() const {
    return {record_->fontTransferGEM, record_->fontTransferGEM + kGEMFontTableEntries};
  }

  std::filesystem::path folder_;
  std::unique_ptr<T_ParameterRec> record_;
  std::vector<std::string> reports_;
};

TEST_F(GEMFontTableFile, SavedTableIsItsLittleEndianEntriesAndLoadsBackWhole) {
  const std::vector<SInt16> saved = table();
  ASSERT_EQ(writeGEMFontTableFile(nullptr, record_.get(), path("Conversion table"), 0), 0);
  const std::vector<std::uint8_t> bytes = bytesOf(path("Conversion table"));
  ASSERT_EQ(bytes.size(), kGEMFontTableBytes);
  EXPECT_EQ(bytes[0], std::uint8_t(SInt16(-3000) & 0xFF));  // entry 0 first, low byte first
  EXPECT_EQ(bytes[1], std::uint8_t(std::uint16_t(SInt16(-3000)) >> 8));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "._Conversion table"));

  // Clearing the table first proves that the values compared below come from the file.
  for (SInt16& entry : record_->fontTransferGEM) entry = 0;
  ASSERT_EQ(readGEMFontTableFile(nullptr, record_.get(), path("Conversion table"), 0), 0);
  EXPECT_EQ(table(), saved);
  EXPECT_TRUE(reports_.empty());
}

TEST_F(GEMFontTableFile, ShortLongAndUnreadableFiles) {
  const std::vector<SInt16> before = table();
  // 511 bytes: 255 whole entries and the low byte of the last one.
  std::ofstream(path("short"), std::ios::binary) << std::string(511, '\x11');
  ASSERT_EQ(readGEMFontTableFile(nullptr, record_.get(), path("short"), 0), 0);
  for (std::size_t i = 0; i < 255; ++i) EXPECT_EQ(record_->fontTransferGEM[i], SInt16(0x1111)) << i;
  // The last entry was 0xF447 (-3001). Its low byte is replaced and its high byte stays, giving
  // 0xF411.
  EXPECT_EQ(std::uint16_t(record_->fontTransferGEM[255]),
            std::uint16_t((std::uint16_t(before[255]) & 0xFF00u) | 0x11u));
  // Bytes past the table are not taken.
  std::ofstream(path("long"), std::ios::binary) << std::string(512, '\x22') << std::string(4096, '\x33');
  ASSERT_EQ(readGEMFontTableFile(nullptr, record_.get(), path("long"), 0), 0);
  EXPECT_EQ(record_->fontTransferGEM[255], SInt16(0x2222));

  const std::vector<SInt16> kept = table();
  // Nothing ever opens the pipe for writing, so a blocking open would hang the test here.
  ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
  const struct {
    const char* name;
    // The pipe and the folder "." can both be opened for reading; they are refused with -50
    // because they aren't regular files.
    OSErr error;
  } refused[] = {{"missing", -43}, {"pipe", -50}, {".", -50}};
  for (const auto& c : refused) {
    // Cleared for each case so that exactly one report per failure can be required.
    reports_.clear();
    EXPECT_EQ(readGEMFontTableFile(nullptr, record_.get(), path(c.name), 0), c.error) << c.name;
    EXPECT_EQ(table(), kept) << c.name;
    ASSERT_EQ(reports_.size(), 1u) << c.name;
    EXPECT_EQ(reports_[0], gemFontTableErrorMessage(c.error, std::filesystem::path(path(c.name)).filename().string()));
  }
  EXPECT_EQ(gemFontTableErrorMessage(-43, "t.gem"), "The system error -43 occured while processing file t.gem.");

  // A folder that is not there: nothing is written and the failure is told.
  reports_.clear();
  // The parent folder "none" doesn't exist, so the call fails before a save file is created. Only
  // a nonzero result is required, not a particular code.
  EXPECT_NE(writeGEMFontTableFile(nullptr, record_.get(), path("none/table"), 0), 0);
  EXPECT_FALSE(reports_.empty());
}

// Covers the order in which references are given out, repeated lookups, values that name nothing,
// and damaged or overfull name lists.
TEST_F(GEMFontTableFile, FamilyReferencesAreStableIndexesIntoTheNameTable) {
  GEMNamesStore d;
  const std::int16_t serif = gemFontReferenceForFamily("DejaVu Serif", &d);
  const std::int16_t mono = gemFontReferenceForFamily("DejaVu Sans Mono", &d);
  EXPECT_EQ(serif, kGEMFamilyTableReferenceBase);
  EXPECT_EQ(mono, kGEMFamilyTableReferenceBase + 1);
  EXPECT_EQ(gemFontReferenceForFamily("DejaVu Serif", &d), serif);
  EXPECT_EQ(gemFontFamilyForReference(serif, &d), "DejaVu Serif");
  EXPECT_EQ(gemFontFamilyForReference(mono, &d), "DejaVu Sans Mono");
  EXPECT_EQ(gemFontReferenceForFamily("", &d), 0);
  EXPECT_EQ(gemFontFamilyForReference(0, &d), "");
  EXPECT_EQ(gemFontFamilyForReference(-5, &d), "");
  // The list holds two names, so index 7 lies beyond its end.
  EXPECT_EQ(gemFontFamilyForReference(kGEMFamilyTableReferenceBase + 7, &d), "");
  EXPECT_FALSE(gemFontFamilyForReference(20, &d).empty());  // a classic family number

  // A hand-edited value of the wrong kind names nothing and gives way to a list; a
  // list that fills every reference takes no more names.
  d.setObject(PropertyValue("not a list"), kGEMFontFamiliesKey);
  EXPECT_EQ(gemFontFamilyForReference(serif, &d), "");
  // The text value counts as an empty list, so the first name added gets index 0 and the same
  // reference as before.
  EXPECT_EQ(gemFontReferenceForFamily("DejaVu Serif", &d), serif);
  // A million elements exceed the 31744 that references can reach. The numbers aren't names, yet
  // they take up indexes, so "Kept" is found at 3.
  PropertyValue::Array full(1000000, PropertyValue(std::int64_t(7)));
  full[3] = PropertyValue("Kept");
  d.setObject(PropertyValue(std::move(full)), kGEMFontFamiliesKey);
  EXPECT_EQ(gemFontFamilyForReference(kGEMFamilyTableReferenceBase + 2, &d), "");
  EXPECT_EQ(gemFontFamilyForReference(kGEMFamilyTableReferenceBase + 3, &d), "Kept");
  EXPECT_EQ(gemFontReferenceForFamily("Kept", &d), kGEMFamilyTableReferenceBase + 3);
  // A name already in the list is still found when it is full, but a new one gets 0.
  EXPECT_EQ(gemFontReferenceForFamily("Another", &d), 0);
  EXPECT_EQ(gemFontReferenceForFamily("Kept", nullptr), 0);
  EXPECT_EQ(gemFontFamilyForReference(kGEMFamilyTableReferenceBase + 3, nullptr), "");
}

}  // namespace
}  // namespace gem_table
}  // namespace od
