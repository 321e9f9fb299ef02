/*
 * Tests the path between the current parameter record, the shared batch list and the preference
 * domain, using a real file on disk. A test puts values into the record or the domain, saves or
 * loads, and checks the other side, often by raw bytes because the record is one flat struct. The
 * record, the batch list, the defaults and the bridge are shared by the whole process, so the
 * fixture resets them before each test. A restart is simulated by reading the file again and
 * resetting the record and the list; without that, a load could pass on values left in memory.
 */
#include "Backend/Shared/Preferences/ParameterRecPreferences.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Backend/Shared/Preferences/BatchList.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/PreferenceStorage.h"
#include "Backend/Shared/Preferences/PreferencesTestSupport.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/Preferences.h"
#include "Platform/Foundation/PropertyList.h"

namespace od {
namespace {

const char* const kDomain = kPreferenceDomain;

// Each test starts from an empty preferences file and a current record holding the
// defaults (the process's preferences folder is a temporary one).
class StoredPreferences : public ::testing::Test {
 protected:
  // The file has to go before the reload, or the reload would bring the previous test's values
  // back. The record is allocated by the first test and reused by the later ones, which find it
  // still current and only reset it.
  void SetUp() override {
    std::filesystem::remove(path());
    UserDefaults::standardUserDefaults().reloadPersistentDomain();
    T_ParameterRec* p = currentParameterRecord();
    if (!p) {
      p = static_cast<T_ParameterRec*>(allocateSizedBlock(sizeof(T_ParameterRec)));
      ASSERT_TRUE(setCurrentParameterRecord(p));
    }
    resetToDefaults(p);
    // The bridge has to point at the same record that rec() returns: the save format test
    // validates through the bridge and then looks for the corrections in rec().
    ODUserDefaultsBridge::sharedUserDefaults()->setParamPtr(p);
    ODBContextManager::sharedInstance()->setStandardUserDefaults(nullptr);
    clearBatchList();
  }
  // Runs once after the last test of the suite, because the record is kept from one test to the
  // next.
  static void TearDownTestSuite() { test::releaseCurrentParameterRecord(); }
  static void resetToDefaults(T_ParameterRec* p) {
    // The URL strings are on the heap and belong to the record. They are released first, since the
    // memset below would overwrite the pointers to them. The members must therefore be null or
    // valid on entry, which holds for a zero-filled block.
    setParameterURLMember(&p->printerProfileURL, "");
    setParameterURLMember(&p->convertAndModifyCalculateSuperpaletteFile, "");
    // Zeroing the whole block also gives padding and fields without a default a known value, which
    // the comparisons over sizeof(T_ParameterRec) depend on.
    std::memset(static_cast<void*>(p), 0, sizeof *p);
    assignParameterRecordDefaultValues(p);
  }
  static std::string path() { return UserDefaults::standardUserDefaults().persistentDomainPath(); }
  // What the next process finds: the file read again.
  static void restart() {
    // Reading the file comes first, then the record and the list lose their contents, so whatever
    // the next load delivers was found in the domain and not left over in memory.
    UserDefaults::standardUserDefaults().reloadPersistentDomain();
    resetToDefaults(currentParameterRecord());
    clearBatchList();
  }
  static PropertyValue stored(const std::string& key) { return copyAppPreferenceValue(key, kDomain); }
  static void put(const std::string& key, const PropertyValue& v) { setAppPreferenceValue(key, v, kDomain); }
  static T_ParameterRec* rec() { return currentParameterRecord(); }
};

// A value of the field's kind that survives the round trip, different from the default.
void fillStoredValue(T_ParameterRec* p, const ParameterPreferenceKey& k, std::mt19937& random, int n) {
  // The field is addressed by its offset in the key table and written with memcpy, so one function
  // can fill fields of different types.
  auto* at = reinterpret_cast<std::uint8_t*>(p) + k.offset;
  switch (k.kind) {
    case PreferenceValueKind::color: {
      // Colours are stored as "#RRGGBB" with 8 bits a channel, so only 16-bit values made of one
      // repeated byte come back exactly. Multiplying by 257 gives those: 0x7F becomes 0x7F7F, or
      // 32639.
      RGBColor c{UInt16((random() & 0xFF) * 257), UInt16((random() & 0xFF) * 257), UInt16((random() & 0xFF) * 257)};
      std::memcpy(at, &c, sizeof c);
      break;
    }
    // Inverting the default makes sure that a flag the load skipped is noticed.
    case PreferenceValueKind::flag8:
      *at = *at ? 0 : 1;
      break;
    case PreferenceValueKind::fourCharCode: {
      const char* codes[] = {"ODLT", "8BIM", "R*ch", "\xA9txt"};  // bytes of Mac OS Roman characters
      const char* c = codes[n % 4];
      // The casts to UInt8 matter where char is signed: the byte 0xA9 would otherwise widen to
      // 0xFFFFFFA9 and its ones would overwrite the other three characters.
      UInt32 code = UInt32(UInt8(c[0])) << 24 | UInt32(UInt8(c[1])) << 16 | UInt32(UInt8(c[2])) << 8 | UInt8(c[3]);
      std::memcpy(at, &code, 4);
      break;
    }
    case PreferenceValueKind::pascalString: {
      // The literal is split after \x9F because the following "e" is a hex digit and would be
      // taken into the escape. The text is UTF-8, so the length byte counts bytes: 8 plus the
      // digits of n, which makes 10 for n = 12.
      const std::string text = "Gr\xC3\xBC\xC3\x9F" "e " + std::to_string(n);
      // The bytes behind the text are cleared too, because the test compares the field over its
      // full length and not just up to the length byte.
      std::memset(at, 0, 256);
      at[0] = UInt8(text.size());
      std::memcpy(at + 1, text.data(), text.size());
      break;
    }
    case PreferenceValueKind::fixed: {
      // Any 32-bit pattern will do: a 16.16 value fits exactly into the double it is stored as, so
      // nothing is rounded on the way.
      Fixed f = Fixed(random());
      std::memcpy(at, &f, 4);
      break;
    }
    case PreferenceValueKind::real: {
      // Dividing by 7 gives most values a long fraction, so a writer that shortened the digits in
      // the XML text would fail the byte comparison.
      double d = double(random()) / 7.0 - 1e6;
      std::memcpy(at, &d, 8);
      break;
    }
    case PreferenceValueKind::fileURL:
      break;  // set by the test
    // The remaining kinds take any bit pattern, so all bytes of the field are random, high and
    // sign bits included.
    default:
      for (std::size_t i = 0; i < k.length; ++i)
        at[i] = UInt8(random());
      break;
  }
}

TEST_F(StoredPreferences, SaveThenLoadGivesTheSameRecord) {
  // The fixed seed makes the generator deliver the same sequence on each run, so a failure can be
  // repeated.
  std::mt19937 random(5);
  int n = 0;
  for (const ParameterPreferenceKey& k : kParameterPreferenceKeys)
    fillStoredValue(rec(), k, random, n++);
  // The random fill may have left a value of 1 or less, which a load turns into 3. With 2 the
  // field passes through unchanged.
  rec()->scalingAlgorithm = 2;
  // The profile has to exist on disk, because the record's URL is stored as a bookmark and a
  // bookmark that doesn't resolve loads as null.
  const std::string profile = std::filesystem::path(path()).parent_path().parent_path().string() + "/printer.icc";
  std::filesystem::create_directories(std::filesystem::path(profile).parent_path());
  std::ofstream(profile) << "icc";
  setParameterURLMember(&rec()->printerProfileURL, profile);

  auto* saved = static_cast<T_ParameterRec*>(allocateSizedBlock(sizeof(T_ParameterRec)));
  // The copy is taken before the save, so it also shows up a save that altered the record it was
  // writing.
  std::memcpy(static_cast<void*>(saved), rec(), sizeof *saved);
  saveParameterRecord();
  saved->printerProfileURL = nullptr;  // the byte copy shares the URL string; compare paths below

  // The file is an XML property list with the keys letter for letter.
  std::ifstream in(path(), std::ios::binary);
  const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
  // The misspelled words belong to the stored keys. Correcting one in the key table would leave
  // values already saved under the old spelling unread.
  for (const char* key : {"universal prefs valid", "edit unsharop mask radius", "catalog html border witdh",
                          "cataog html click on thumb", "charset conversion table i386", "ipct array 64bit",
                          "printer profile bookmark", "batches"})
    EXPECT_NE(xml.find(std::string("<key>") + key + "</key>"), std::string::npos) << key;

  restart();
  loadParameterRecord();
  ASSERT_NE(rec()->printerProfileURL, nullptr);
  EXPECT_EQ(*rec()->printerProfileURL, profile);
  // The loaded string has another address than the one saved, so the pointer is set aside while
  // the bytes are compared. It goes back afterwards, so that the record owns the string again and
  // the next reset can release it.
  ParameterURLRef loadedURL = rec()->printerProfileURL;
  rec()->printerProfileURL = nullptr;
  for (const ParameterPreferenceKey& k : kParameterPreferenceKeys)
    EXPECT_EQ(std::memcmp(reinterpret_cast<const std::uint8_t*>(rec()) + k.offset,
                          reinterpret_cast<const std::uint8_t*>(saved) + k.offset, k.length),
              0)
        << k.key;
  // This comparison also covers padding and unkeyed fields. They match because both records
  // started from the same zeroed block and defaults.
  EXPECT_EQ(std::memcmp(static_cast<const void*>(rec()), saved, sizeof *saved), 0) << "fields without keys too";
  rec()->printerProfileURL = loadedURL;
  freeSizedBlock(&saved);
}

TEST_F(StoredPreferences, StoredValuesReadBackAsTheirKind) {
  struct Case {
    const char* key;
    PropertyValue stored;
    std::size_t offset;
    std::vector<std::uint8_t> expected;  // the field's bytes after the load
  };
  // Gives a value's bytes in the machine's own order, just as they lie in the record, so fields of
  // any type can be compared with memcmp.
  auto bytesOf = [](auto v) {
    std::vector<std::uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
  };
  const RGBColor defaultBack = rec()->catalogPrintBackColor;
  const UInt32 defaultCode = rec()->browserChangeTypeStr;
  std::vector<Case> cases;
  auto add = [&](const char* key, PropertyValue v, std::size_t offset, std::vector<std::uint8_t> expected) {
    cases.push_back(Case{key, std::move(v), offset, std::move(expected)});
  };
  // An integer too large for its field keeps its low 16 bits: 70000 - 65536 = 4464.
  add("edge percent", PropertyValue(70000), offsetof(T_ParameterRec, sharpenEdgesPercent), bytesOf(SInt16(4464)));
  // A flag takes any nonzero number as 1.
  add("edge normal", PropertyValue(5), offsetof(T_ParameterRec, isNormalSharpenEdgesMethod), bytesOf(UInt8(1)));
  // Each pair of hex digits is widened by 257: FF gives 65535 and 7F gives 32639.
  add("catalog print text color", PropertyValue("#FF7F00"), offsetof(T_ParameterRec, catalogPrintTextColor),
      bytesOf(RGBColor{65535, 32639, 0}));
  // Five digits are not a colour, so the field keeps what it held before the load. The five-letter
  // code "JPEGS" below is turned down in the same way.
  add("catalog print back color", PropertyValue("#12345"), offsetof(T_ParameterRec, catalogPrintBackColor),
      bytesOf(defaultBack));
  add("browser change creator val", PropertyValue("ODLT"), offsetof(T_ParameterRec, browserChangeCreatorStr),
      bytesOf(UInt32(0x4F444C54)));
  add("browser change type val", PropertyValue("JPEGS"), offsetof(T_ParameterRec, browserChangeTypeStr),
      bytesOf(defaultCode));
  // 0.8 * 65536 is 52428.8, and the load rounds it to the nearest value instead of cutting it to
  // 52428.
  add("edit crop resolution", PropertyValue(0.8), offsetof(T_ParameterRec, cropResolution), bytesOf(Fixed(52429)));
  add("scale width", PropertyValue("wide"), offsetof(T_ParameterRec, scaleWidth), bytesOf(SInt64(640)));
  add("edit math multiply", PropertyValue(3), offsetof(T_ParameterRec, imageCalculatorMultiFactor), bytesOf(3.0));
  // Two bytes of data are not read as a number, even though the field is 16 bits wide; it stays at
  // 1.
  add("undo mode", PropertyValue(PropertyValue::Data{1, 2}), offsetof(T_ParameterRec, allowsUndo), bytesOf(SInt16(1)));
  // A string without a stored value loads as empty. The field is filled with "abc" below, so the
  // expected zero length byte has to come from the load.
  add("exif delete exclude list", PropertyValue(), offsetof(T_ParameterRec, browserDeleteEXIFExcludeListStr),
      {0});
  // The literal is split because a, b and c are hex digits and would otherwise join the \x03
  // escape. The four bytes are the length and its three characters.
  std::memcpy(rec()->browserDeleteEXIFExcludeListStr, "\x03" "abc", 4);
  for (const Case& c : cases)
    put(c.key, c.stored);
  // A block shorter than its length replaces the start only; a longer one is cut.
  put("edit goniometer i386", PropertyValue(PropertyValue::Data(32, 0x11)));
  // The field holds eight 64-bit values, 64 bytes, so 36 of these 100 bytes have no room.
  put("edit last unskew i386", PropertyValue(PropertyValue::Data(100, 0x22)));
  // A marker in all eight elements: the 32 stored bytes cover four of them, and the 7 must survive
  // in the rest.
  for (auto& v : rec()->caliperAngleLineCoordinate)
    v = 7;
  // Kept for comparison after the load, to see that the surplus bytes of the unskew block did not
  // spill into iptcArr.
  const SInt64 afterUnskew = rec()->iptcArr[0];

  // Starts as true so that the false below must be set by the load. The key "universal prefs
  // valid" has not been stored yet; the save further down writes it as 1.
  bool valid = true;
  loadParameterRecordKeys(rec(), kDomain, kPreferenceBlockSuffix, &valid);
  EXPECT_FALSE(valid);
  for (const Case& c : cases)
    EXPECT_EQ(std::memcmp(reinterpret_cast<const std::uint8_t*>(rec()) + c.offset, c.expected.data(),
                          c.expected.size()),
              0)
        << c.key;
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(UInt64(rec()->caliperAngleLineCoordinate[i]), i < 4 ? 0x1111111111111111u : 7u) << i;
  for (SInt64 v : rec()->lastUnskewPoints)
    EXPECT_EQ(UInt64(v), 0x2222222222222222u);
  EXPECT_EQ(rec()->iptcArr[0], afterUnskew);

  // The writers: colours as "#RRGGBB", 16.16 values as doubles, blocks little-endian.
  rec()->catalogPrintTextColor = {65535, 32768, 0};
  // 0x00018000 / 65536 is 1.5.
  rec()->cropResolution = 0x00018000;
  rec()->fontTransferGEM[0] = 0x0102;
  saveParameterRecordKeys(rec(), kDomain, kPreferenceBlockSuffix);
  EXPECT_EQ(stored("catalog print text color"), PropertyValue("#FF7F00"));
  EXPECT_EQ(stored("edit crop resolution"), PropertyValue(1.5));
  EXPECT_EQ(stored("universal prefs valid"), PropertyValue(1));
  // The value is held in a variable of its own because asData() returns a pointer, which must not
  // outlive the value it was asked of.
  const PropertyValue gemValue = stored("charset conversion table i386");
  const PropertyValue::Data* gem = gemValue.asData();
  ASSERT_TRUE(gem);
  ASSERT_EQ(gem->size(), 512u);
  EXPECT_EQ((*gem)[0], 0x02);
  EXPECT_EQ((*gem)[1], 0x01);
  // 272 bytes are 34 values of 8 bytes each.
  EXPECT_EQ(stored("ipct array 64bit").asData()->size(), 272u);
}

TEST_F(StoredPreferences, ScalingAlgorithmOfOneOrLessLoadsAsThree) {
  struct Case {
    PropertyValue stored;
    SInt64 loaded;
  };
  // The null value stands for a missing key, so the replacement by 3 also applies when nothing was
  // stored; 2 is the smallest value here that passes unchanged.
  for (const Case& c : {Case{PropertyValue(), 3}, Case{PropertyValue(0), 3}, Case{PropertyValue(1), 3},
                        Case{PropertyValue(-4), 3}, Case{PropertyValue(2), 2}}) {
    put("edit scaling algorithm", c.stored);
    resetToDefaults(rec());
    loadParameterRecord();
    EXPECT_EQ(rec()->scalingAlgorithm, c.loaded) << c.stored.description();
  }
}

// Builds a record as raw bytes: the version at 0, the action at 2, the settings from 4 and the
// link in the 8 bytes from 2304, which ends it at 2312. The size must be at least 4 for the two
// numbers.
std::vector<std::uint8_t> actionRecord(SInt16 version, SInt16 action, std::size_t size) {
  std::vector<std::uint8_t> bytes(size, 0);
  std::memcpy(bytes.data(), &version, 2);
  std::memcpy(bytes.data() + 2, &action, 2);
  if (size >= 2312)
    std::memset(bytes.data() + 2304, 0xEE, 8);  // a stale link
  return bytes;
}

TEST_F(StoredPreferences, OlderBatchRecordsAreImportedOnceAndThenDeleted) {
  put("batch 0", PropertyValue(actionRecord(1, 12, 100)));  // a short record stays active
  put("batch 1", PropertyValue(actionRecord(0, 7, 3000)));  // only 2,312 bytes are used
  put("batch 2", PropertyValue(actionRecord(2, 9, 100)));   // neither 0 nor 1: skipped
  put("batch 4", PropertyValue(actionRecord(1, 5, 100)));   // after the gap: not read
  loadParameterRecord();
  // Two of the four stored records arrive. The skipped "batch 2" does not end the reading, whereas
  // the missing "batch 3" does.
  ASSERT_EQ(sharedBatchList().size(), 2u);
  EXPECT_EQ(sharedBatchList()[0]->action(), 12);
  EXPECT_EQ(sharedBatchList()[1]->action(), 7);
  // The stored link bytes are 0xEE. As a pointer from another run they mean nothing, so the import
  // has to clear them.
  EXPECT_EQ(sharedBatchList()[1]->actionData()->next, 0u);
  EXPECT_TRUE(sharedBatchList()[0]->active());
  EXPECT_FALSE(sharedBatchList()[1]->active());

  // The save removes the numbered keys the import went through, the skipped one included, but
  // leaves "batch 4" behind the gap.
  saveParameterRecord();
  for (const char* key : {"batch 0", "batch 1", "batch 2"})
    EXPECT_TRUE(stored(key).isNull()) << key;
  EXPECT_FALSE(stored("batch 4").isNull());

  // The next start takes "batches" alone.
  put("batch 0", PropertyValue(actionRecord(1, 99, 2312)));
  restart();
  loadParameterRecord();
  ASSERT_EQ(sharedBatchList().size(), 2u);
  EXPECT_EQ(sharedBatchList()[1]->action(), 7);
  // The settings begin at byte 4 and are 2296 bytes long. The temporary vector lives until the end
  // of the statement, so its pointer is valid during the comparison.
  EXPECT_EQ(std::memcmp(sharedBatchList()[1]->actionData()->settings, actionRecord(0, 7, 3000).data() + 4, 2296), 0);
}

// Changes put into the domain as they come: a changed batch list or record is put there
// once (a call with nothing changed puts nothing, so no key's observers hear of it), as
// the save would put it.
TEST_F(StoredPreferences, AChangedBatchListOrRecordIsPutIntoTheDomainOnce) {
  auto sepia = ODOldFashionedBatch::create();
  sepia->setAction(21);
  replaceBatchList({sepia});
  EXPECT_TRUE(storeChangedParameterRecord());
  ASSERT_NE(stored("batches").asData(), nullptr);
  EXPECT_EQ(*stored("batches").asData(), archiveBatchList(copyBatchList()));
  EXPECT_FALSE(storeChangedParameterRecord()) << "put there again with nothing changed";

  auto red = ODOldFashionedBatch::create();
  red->setAction(29);
  // The batch is added to the list in place, without replaceBatchList, and the change still has to
  // be noticed.
  sharedBatchList().push_back(red);
  EXPECT_TRUE(storeChangedParameterRecord());
  EXPECT_EQ(unarchiveBatchList(*stored("batches").asData()).size(), 2u);

  // A single changed field of the record is enough for a new store, with the batch list as it was.
  currentParameterRecord()->scalingAlgorithm += 1;
  EXPECT_TRUE(storeChangedParameterRecord());
  EXPECT_FALSE(storeChangedParameterRecord());
}

// The current batch list as the preferences keep it: saved, loaded and saved again it
// is the same archive, every property and the records included.
TEST_F(StoredPreferences, TheBatchListSurvivesLoadAndSaveUnchanged) {
  auto scale = ODOldFashionedBatch::create();
  T_AktionenRecS record{};
  record.version = 1;
  record.action = 1;
  record.active = 1;
  std::memset(record.settings, 0x5A, sizeof record.settings);
  scale->setActionData(&record);
  ODOrderedDictionary settings;
  settings.setObject(PropertyValue(50.0), "width");
  // The arrow takes several bytes in UTF-8 and the text ends in a space; both have to come back
  // unaltered.
  settings.setObject(PropertyValue("{\u2194 : 50.00%} "), "batchDescription");
  scale->addPropertiesFromDictionary(settings);
  // A batch without an action record: it must load with null action data, not with an empty
  // record.
  auto untouched = ODOldFashionedBatch::create();
  untouched->setAction(29);
  replaceBatchList({scale, untouched});
  saveParameterRecord();
  const PropertyValue first = stored("batches");
  ASSERT_NE(first.asData(), nullptr);

  restart();
  loadParameterRecord();
  ASSERT_EQ(sharedBatchList().size(), 2u);
  EXPECT_EQ(sharedBatchList()[0]->batchDescription(), "{\u2194 : 50.00%} ");
  EXPECT_EQ(sharedBatchList()[1]->actionData(), nullptr);
  saveParameterRecord();
  // Equality of the whole archive means that neither the order nor the content of the properties
  // may shift in a load and save.
  EXPECT_EQ(stored("batches"), first);
}

TEST_F(StoredPreferences, BatchesStayWhenTheyAreRemovedAfterQuit) {
  auto batch = ODOldFashionedBatch::create();
  T_AktionenRecS record{};
  record.version = 1;
  record.action = 3;
  batch->setActionData(&record);
  replaceBatchList({batch});
  saveParameterRecord();
  const PropertyValue before = stored("batches");
  ASSERT_FALSE(before.isNull());

  // With this setting on, a save leaves the stored batches alone, so the list cleared below does
  // not replace them. The numbered "batch 0" is not deleted either.
  UserDefaults::standardUserDefaults().setBool(true, "ODConvertAndModifyRemoveBatchAfterQuit");
  put("batch 0", PropertyValue(actionRecord(1, 12, 2312)));
  clearBatchList();
  saveParameterRecord();
  EXPECT_EQ(stored("batches"), before);
  EXPECT_FALSE(stored("batch 0").isNull());
  UserDefaults::standardUserDefaults().removeObjectForKey("ODConvertAndModifyRemoveBatchAfterQuit");

  restart();
  loadParameterRecord();
  // Both "batches" and "batch 0" were left in the domain. One batch with action 3, not 12, shows
  // that "batches" wins.
  ASSERT_EQ(sharedBatchList().size(), 1u);
  EXPECT_EQ(sharedBatchList()[0]->action(), 3);
  replaceBatchList({});
  EXPECT_TRUE(sharedBatchList().empty());
}

TEST_F(StoredPreferences, OlderKeywordListIsMigratedWhileThereIsNone) {
  // A name is a length byte followed by its text: 5 and "Tiere", then 4 and "Hund" one level down.
  // The last four bytes begin an entry that has no name, and it must be dropped without losing the
  // first keyword.
  const std::vector<std::uint8_t> older = {0, 0, 0, 1, 5, 'T', 'i', 'e', 'r', 'e', 0, 0, 0, 1, 4, 'H', 'u', 'n', 'd',
                                           0, 0, 0, 0, 0, 0, 0, 2};  // a second keyword cut off
  int reloads = 0;
  // The handler refers to the local counter, so it is taken out again before the test ends.
  setKeywordStoreReloadHandler([&] { ++reloads; });
  put("keywords 3 levels", PropertyValue(older));
  loadParameterRecord();
  EXPECT_EQ(reloads, 1);
  const auto archive = UserDefaults::standardUserDefaults().dataForKey("ODKeywords");
  ASSERT_TRUE(archive);
  const auto list = KeyedUnarchiver::unarchiveValueWithData(*archive);
  ASSERT_TRUE(list && list->asArray());
  ASSERT_EQ(list->asArray()->size(), 1u);
  const ODOrderedDictionary* keyword = (*list->asArray())[0].asDictionary();
  EXPECT_EQ(*keyword->objectForKey("name"), PropertyValue("Tiere"));
  const PropertyValue::Array& subkeys = *keyword->objectForKey("subkeys")->asArray();
  ASSERT_EQ(subkeys.size(), 1u);
  EXPECT_EQ(*subkeys[0].asDictionary()->objectForKey("name"), PropertyValue("Hund"));
  EXPECT_TRUE(subkeys[0].asDictionary()->objectForKey("subkeys")->asArray()->empty());

  // The older list is still stored, so a second migration would be possible; an unchanged count
  // shows that it does not happen and later edits to "ODKeywords" are kept.
  loadParameterRecord();  // "ODKeywords" exists now
  EXPECT_EQ(reloads, 1);
  setKeywordStoreReloadHandler(nullptr);
  UserDefaults::standardUserDefaults().removeObjectForKey("ODKeywords");
}

TEST_F(StoredPreferences, PrinterProfileBookmark) {
  // No profile: the stored bookmark stays and the next start restores it.
  const std::string profile = std::filesystem::path(path()).parent_path().string() + "/cmyk.icc";
  std::filesystem::create_directories(std::filesystem::path(profile).parent_path());
  std::ofstream(profile) << "icc";
  setParameterURLMember(&rec()->printerProfileURL, profile);
  saveParameterRecord();
  // Clearing the URL and saving again is the point of the test: the second save has no profile to
  // write and must not remove the bookmark of the first.
  setParameterURLMember(&rec()->printerProfileURL, "");
  saveParameterRecord();
  restart();
  loadParameterRecord();
  ASSERT_NE(rec()->printerProfileURL, nullptr);
  EXPECT_EQ(*rec()->printerProfileURL, profile);
  // A bookmark that no longer resolves clears the profile.
  std::filesystem::remove(profile);
  // The record still holds the URL of the previous load here, so the load has to clear it actively
  // and not just leave the field alone.
  loadParameterRecord();
  EXPECT_EQ(rec()->printerProfileURL, nullptr);
}

TEST_F(StoredPreferences, DamagedOrForeignFileStartsFromDefaults) {
  struct Case {
    const char* what;
    std::string bytes;
    int lines;  // "[OD]" lines expected
  };
  // A well-formed property list, hence no "[OD]" line, in which the values don't fit their keys.
  // Each has to be passed over without changing the record or the batch list.
  const std::string foreignValues =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
      "<key>scale width</key><data>AAEC</data><key>catalog print text color</key><integer>5</integer>"
      "<key>charset conversion table i386</key><string>x</string><key>batches</key><data>AAEC</data>"
      "<key>batch 0</key><string>x</string><key>keywords 3 levels</key><data>/////w==</data>"
      "<key>printer profile bookmark</key><data>AAEC</data></dict></plist>";
  // The binary cases give their length explicitly, because a std::string made from a plain literal
  // would end at the first NUL.
  const Case cases[] = {
      {"random bytes", std::string("\x00\x01garbage\xFF", 11), 1},
      {"an array, not a dictionary", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>", 1},
      {"cut short", std::string("bplist00\xD1\x01\x02", 11), 1},
      {"values of foreign types", foreignValues, 0},
      // {"a\0b": 1} in binary form: a key libplist itself would abort on.
      {"a key holding a NUL", std::string("bplist00\xD1\x01\x02\x53" "a\0b\x10\x01\x08\x0B\x0F" "\0\0\0\0\0\0\x01\x01"
                                          "\0\0\0\0\0\0\0\x03\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x11",
                                          52),
       1},
  };
  auto* defaults = static_cast<T_ParameterRec*>(allocateSizedBlock(sizeof(T_ParameterRec)));
  resetToDefaults(defaults);
  // The load turns a scaling algorithm of 1 or less into 3 even when nothing is stored, so the
  // expected record needs the 3 as well.
  defaults->scalingAlgorithm = 3;
  std::filesystem::create_directories(std::filesystem::path(path()).parent_path());
  for (const Case& c : cases) {
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before restart() reads it.
    std::ofstream(path(), std::ios::binary) << c.bytes;
    ::testing::internal::CaptureStderr();
    restart();
    loadParameterRecord();
    // Ends the capture that covers both the reload and the load. It has to happen in each round,
    // before the next one starts a new capture.
    const std::string err = ::testing::internal::GetCapturedStderr();
    int lines = 0;
    for (std::size_t at = err.find("[OD]"); at != std::string::npos; at = err.find("[OD]", at + 1))
      ++lines;
    EXPECT_EQ(lines, c.lines) << c.what << ": " << err;
    EXPECT_EQ(std::memcmp(static_cast<const void*>(rec()), defaults, sizeof *defaults), 0) << c.what;
    EXPECT_TRUE(sharedBatchList().empty()) << c.what;
    // A keyword list that a load may have put there must not carry over into the next case.
    UserDefaults::standardUserDefaults().removeObjectForKey("ODKeywords");
  }
  freeSizedBlock(&defaults);
}

TEST_F(StoredPreferences, SaveFormatChoicesArePutRight) {
  EXPECT_EQ(ODUserDefaultsBridge::validateSaveFormatValue(9999), 11);
  EXPECT_EQ(ODUserDefaultsBridge::validateSaveFormatValue(4), 4);
  rec()->lastSaveFileTypeIndex = -3;
  rec()->optionsFileFormat = 3;
  UserDefaults::standardUserDefaults().setInteger(5000, "ODKatalogFileFormatIndex");
  UserDefaults::standardUserDefaults().setInteger(9, "ODConvertAndModifyDestinationFormat");
  // Corrects record fields and stored defaults alike: -3 and 5000 become 11, the replacement for
  // an unknown format, while 3 and 9 are valid and stay.
  ODUserDefaultsBridge::sharedUserDefaults()->validateUserDefaults();
  EXPECT_EQ(rec()->lastSaveFileTypeIndex, 11);
  EXPECT_EQ(rec()->optionsFileFormat, 3);
  EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey("ODKatalogFileFormatIndex"), 11);
  EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey("ODConvertAndModifyDestinationFormat"), 9);

  // A private bridge saves the current record, not its own.
  T_ParameterRec* job = copyParameterRecord(nullptr);
  // The job's copy says 1 and the current record 2, so the stored 2 tells which of them was saved.
  ASSERT_TRUE(job);
  job->scaleWidth = 1;
  rec()->scaleWidth = 2;
  ODUserDefaultsBridge::privateUserDefaultsWithStorage(job)->saveUserDefaults();
  EXPECT_EQ(stored("scale width"), PropertyValue(2));
  disposeParameterRecord(&job);
}

}  // namespace
}  // namespace od
