/*
 * Checks the table of registered defaults, the readers and record operations built on it, and the
 * separate defaults of the app group. A global test environment first points the preferences
 * location at a temporary folder; the fixture then starts the core, and its tests work on the one
 * standard UserDefaults object. Since that object, the localization settings, the host services
 * and the current parameter record outlive a single test, tests that change stored values, launch
 * arguments, language or services put them back before they end. Values are checked both in memory
 * and, after a synchronize, through a second UserDefaults object opened on the same domain.
 */
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Shared/UserDefaults/ODAppGroupUserDefaults.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

// The standard user defaults of this test program keep their file in a private folder.
class PreferencesFolder : public ::testing::Environment {
 public:
  // Runs before the first test suite is set up, so XDG_CONFIG_HOME is already changed when
  // startCore runs. Asking for the standard defaults earlier, for example from a static
  // initializer, could settle on the user's real folder.
  void SetUp() override {
    // A writable array, not a pointer to a literal, because mkdtemp replaces the X characters in
    // place.
    char pattern[] = "/tmp/od-userdefaults-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
  }
  // Both objects are flushed first because their files share this folder; a write that comes after
  // remove_all could bring the folder back.
  void TearDown() override {
    // Nothing left to write at exit, so the folder stays gone.
    UserDefaults::standardUserDefaults().synchronize();
    ODAppGroupUserDefaults::sharedUserDefaults().suite().synchronize();
    std::filesystem::remove_all(root_);
  }
  std::string root_;
};
// Registration happens during static initialization, ahead of RUN_ALL_TESTS. GoogleTest takes
// ownership of the environment and deletes it, so it must not be deleted here.
const auto* const kFolder = ::testing::AddGlobalTestEnvironment(new PreferencesFolder);

class ODUserDefaultsTest : public ::testing::Test {
 protected:
  // Called once before the first test of this fixture, not once per test; a value left behind by
  // one test is therefore visible to the next.
  static void SetUpTestSuite() { startCore(); }
  UserDefaults& standard() { return UserDefaults::standardUserDefaults(); }
};

TEST_F(ODUserDefaultsTest, RegisteredDictionaryHoldsItsOwnKeysAndTheDialogOptions) {
  const auto all = ODUserDefaults::defaultsToRegister();
  // The total ties in with the counts below: 1101 keys less the 1012 that no dialog has leaves 89,
  // which is the dialogs' full count. So each dialog key must be in the registered dictionary too.
  // A new default means adjusting these numbers together.
  EXPECT_EQ(all->count(), 1015u + 86u);
  ODOrderedDictionary dialogs;
  addSaveOptionDialogDefaults(dialogs);
  std::size_t own = 0;
  // objectForKey gives a null pointer for a missing key, so this adds 1 just for the keys that the
  // dialogs lack.
  for (const auto& key : all->allKeys()) own += dialogs.objectForKey(key) ? 0 : 1;
  // Two dialog keys are also in the table, with the same values.
  EXPECT_EQ(own + 2, 1014u);
  EXPECT_EQ(dialogs.count(), 89u);
  // Each dialog's own share, as its class stores its defaults.
  ODOrderedDictionary vpb, tiff;
  // With a name as second argument only that dialog's defaults are added; without one, as above,
  // those of all dialogs are.
  addSaveOptionDialogDefaults(vpb, "VPB");
  addSaveOptionDialogDefaults(tiff, "TIFF");
  EXPECT_EQ(vpb.count(), 1u);
  EXPECT_EQ(tiff.count(), 19u);
  for (const char* key : {"ODJPEGSetQualityToSourceQuality", "ODSavePDFCompressionFilter"})
    EXPECT_EQ(*dialogs.objectForKey(key), *all->objectForKey(key)) << key;
}

// Each call gives a dictionary of its own, and the texts of the language in use when it
// is asked for: a caller's change reaches no later caller, and a language set after the
// first call is the one the next call speaks.
TEST_F(ODUserDefaultsTest, RegisteredDictionaryIsEachCallersOwnInTheLanguageOfTheMoment) {
  const auto first = ODUserDefaults::defaultsToRegister();
  ASSERT_NE(first->objectForKey("ODCatalogPath1"), nullptr);
  EXPECT_EQ(*first->objectForKey("ODCatalogPath1"), PropertyValue(std::string("thumbnails")));
  first->setObject(PropertyValue(std::string("changed")), "ODCatalogPath1");
  // Replacing a value leaves the count alone and removing a key lowers it by one, hence the
  // count() + 1 expected of the second dictionary.
  first->removeObjectForKey("ODCatalogPath2");
  const auto second = ODUserDefaults::defaultsToRegister();
  EXPECT_EQ(*second->objectForKey("ODCatalogPath1"), PropertyValue(std::string("thumbnails")));
  ASSERT_NE(second->objectForKey("ODCatalogPath2"), nullptr);
  EXPECT_EQ(second->count(), first->count() + 1);

  // The process id in the name keeps test programs that run at the same time out of each other's
  // folder.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("od_defaults_language_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  // The temporary stream is closed at the end of this statement, so the catalogue is complete on
  // disk before the localization folder is set.
  std::ofstream(folder / "fr.po", std::ios::binary) << "msgid \"thumbnails\"\nmsgstr \"vignettes\"\n";
  setPreferredLocalizations({"fr"});
  setLocalizationFolder(folder.string());
  const auto french = ODUserDefaults::defaultsToRegister();
  // The language is reset before the checks, so the last one can ask for a fresh dictionary in the
  // original language. The French dictionary must hold its texts itself, as the catalogue is
  // deleted before it is read.
  setLocalizationFolder("");
  setPreferredLocalizations({});
  std::filesystem::remove_all(folder);
  EXPECT_EQ(*french->objectForKey("ODCatalogPath1"), PropertyValue(std::string("vignettes")));
  EXPECT_EQ(french->allKeys(), second->allKeys()) << "the same keys in the same order";
  EXPECT_EQ(*ODUserDefaults::defaultsToRegister()->objectForKey("ODCatalogPath1"),
            PropertyValue(std::string("thumbnails")));
}

// Samples the table by key, comparing value and kind separately: a number registered as integer 1
// where real 1.0 is meant is caught by the kind, however equality treats the two. The absent keys
// mark where numbered families stop: ODSaveFormatExtension_92 exists, for instance, but
// ODSaveFormatActive_93 does not.
TEST_F(ODUserDefaultsTest, SpotValuesFromSeveralAreas) {
  struct Case {
    const char* key;
    PropertyValue expected;
    PropertyValue::Kind kind;
  };
  using K = PropertyValue::Kind;
  const std::vector<Case> cases = {
      {"ODMaximumUndoSteps", PropertyValue(10), K::integer},
      {"ODSaveFormatActive_11", PropertyValue(true), K::boolean},
      {"ODSaveFormatActive_2", PropertyValue(false), K::boolean},
      {"ODSaveFormatActive_91", PropertyValue(true), K::boolean},
      {"ODSaveFormatExtension_26", PropertyValue("png"), K::string},
      {"ODSaveFormatExtension_11", PropertyValue("jpg"), K::string},
      {"ODSaveFormatExtension_40", PropertyValue(""), K::string},
      {"ODSaveFormatExtension_54", PropertyValue(""), K::string},
      {"ODSaveFormatExtension_58", PropertyValue(""), K::string},
      {"ODSaveFormatExtension_92", PropertyValue("bpg"), K::string},
      {"ODBrowserCacheDiskSize", PropertyValue(200), K::integer},
      {"ODDefaultBitsProPixel", PropertyValue(32), K::integer},
      {"ODMapLatitude", PropertyValue(39.1156624), K::real},
      {"ODBrowserZoom", PropertyValue(1.0), K::real},
      {"ODBrowserTextSizes", PropertyValue(2), K::integer},
      {"ODNoteDonShow_27", PropertyValue(false), K::boolean},
      {"ODOpenFormatsHPGLPenWidth_2", PropertyValue(0.5), K::real},
      {"ODOpenFormatsHPGLP2x", PropertyValue(9640), K::integer},
      {"ODCatalogTarget", PropertyValue("target=\"_blank\""), K::string},
      {"ODBrowserIgnoreList",
       PropertyValue("THM TXT HTM HTML EXE DLL P C PAS CC ASM COM SYS LST DOC XLS PST OST INI PPT INF SIT ZIP TAR "
                     "MIM GZIP ARJ MDX MSH RTF WEBLOC TEXTCLIPPING XMP"),
       K::string},
      {"edit insert xoffset", PropertyValue(20), K::integer},
      {"browser email quality", PropertyValue(90), K::integer},
      {"kODConvertAndModifyCompositeMovieWidth", PropertyValue(640), K::integer},
      {"ODCatalogPath1", PropertyValue("thumbnails"), K::string},
      {"ODMailSubject", PropertyValue("Image from me"), K::string},
      {"ODSlideShowChangePictureMode", PropertyValue(1), K::integer},
      {"ODSlideShowCustomScaleFactor", PropertyValue(100.0), K::real},
      {"ODBrowserShowHiddenFilesAndFolders", PropertyValue(false), K::boolean},
      {"ODPrintHeaderFontSize", PropertyValue(10), K::integer},
      {"ODSavePDFJpegQuality", PropertyValue(70), K::integer},
      {"ODSaveTIFFEmbedNameAsDescription", PropertyValue(false), K::boolean},
      {"ODSaveOptionJPEGEmbed_XMP", PropertyValue(1), K::integer},
      {"ODSavePDFOwnerPassword", PropertyValue(""), K::string},
  };
  const auto all = ODUserDefaults::defaultsToRegister();
  for (const auto& c : cases) {
    const PropertyValue* v = all->objectForKey(c.key);
    // An ASSERT leaves the whole test, which protects the dereference below but also means that
    // the cases after a missing key are not checked.
    ASSERT_NE(v, nullptr) << c.key;
    EXPECT_EQ(*v, c.expected) << c.key;
    EXPECT_EQ(v->kind(), c.kind) << c.key;
  }
  // The rating key is left out on purpose of the registered set: the single key readers test below
  // relies on it to see the caller's default come through.
  for (const char* absent : {"ODNoteDonShow_28", "ODSaveFormatActive_93", "ODOpenFormatsHPGLPenWidth_8",
                             "ODBrowserThumbnailShouldShowRating"})
    EXPECT_EQ(all->objectForKey(absent), nullptr) << absent;
}

// Unpacks archived values to their typed form, then walks the whole dictionary to see that each
// data value can be unarchived.
TEST_F(ODUserDefaultsTest, ArchivedColoursIndexSetAndTabList) {
  const auto all = ODUserDefaults::defaultsToRegister();
  const auto red = KeyedUnarchiver::unarchiveObjectOfClass<ArchivedColor>(*all->objectForKey("ODFilterFourColor2")->asData());
  ASSERT_TRUE(red);
  EXPECT_EQ(red->space, ArchivedColor::Space::calibratedRGB);
  // Compared exactly, not within a tolerance. 0.9 has no exact binary form, so a component that
  // passed through a float on its way into or out of the archive would no longer be equal.
  EXPECT_EQ(red->red, 0.9);
  EXPECT_EQ(red->green, 0);
  EXPECT_EQ(red->blue, 0);
  EXPECT_EQ(red->alpha, 1);
  const auto from = KeyedUnarchiver::unarchiveObjectOfClass<ArchivedColor>(*all->objectForKey("ODGradientFrom")->asData());
  ASSERT_TRUE(from);
  EXPECT_EQ(from->red, 0.306);
  const auto transitions =
      KeyedUnarchiver::unarchiveObjectOfClass<ArchivedIndexSet>(*all->objectForKey("ODSlideShowSelectedTransitions")->asData());
  ASSERT_TRUE(transitions);
  EXPECT_EQ(transitions->ranges, (std::vector<ArchivedIndexSet::Range>{{0, 22}}));

  // Every data value is an archive that reads back; the tab list is a plain array.
  std::size_t archives = 0;
  // Keys and values are matched by index, which relies on allKeys() and allValues() having the
  // same order.
  for (std::size_t i = 0; i < all->count(); ++i) {
    if (const auto* data = all->allValues()[i].asData()) {
      EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectWithData(*data)) << all->allKeys()[i];
      ++archives;
    }
  }
  // The sum is 11 + 7 + 4 + 8 + 1 = 31. Registering another archived value changes it.
  EXPECT_EQ(archives, 31u);  // 11 given, 7 named and 4 computed colours, 8 pens, the transitions
  const PropertyValue::Array* tabs = all->objectForKey("ODBrowserPreviewTabOrder")->asArray();
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->size(), 7u);
  // The IDs follow the array order from 1 to 7, so used[0] belongs to ID 1; the tabs in use are 1,
  // 3 and 5.
  const bool used[7] = {true, false, true, false, true, false, false};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(*(*tabs)[i].asDictionary()->objectForKey("ID"), PropertyValue(i + 1));
    EXPECT_EQ(*(*tabs)[i].asDictionary()->objectForKey("Use"), PropertyValue(used[i]));
  }
}

// Launch arguments come as "-key value" pairs after the program name and win over the registered
// 10. The text "3" is converted when it is read as an integer.
TEST_F(ODUserDefaultsTest, LaunchArgumentOverridesForThisRunOnly) {
  standard().setLaunchArguments({"ordalith", "-ODMaximumUndoSteps", "3"});
  EXPECT_EQ(standard().integerForKey("ODMaximumUndoSteps"), 3);
  // Written out first, so that the new object below would find the 3 if the override had leaked
  // into the stored domain. An empty PropertyValue means that nothing is stored.
  ASSERT_TRUE(standard().synchronize());
  EXPECT_EQ(UserDefaults(UserDefaults::kApplicationDomain).objectForKey("ODMaximumUndoSteps"), PropertyValue());
  // A list without pairs drops the override, and the registered value shows again.
  standard().setLaunchArguments({"ordalith"});
  EXPECT_EQ(standard().integerForKey("ODMaximumUndoSteps"), 10);
}

TEST_F(ODUserDefaultsTest, SingleKeyReadersFallBackOnlyWithoutAValue) {
  EXPECT_TRUE(ODUserDefaults::showTitle(false));  // registered YES
  EXPECT_TRUE(ODUserDefaults::showRating(true));  // not registered: the caller's default
  EXPECT_FALSE(ODUserDefaults::showRating(false));
  // A stored value now exists, so the reader answers true although the caller passes false.
  standard().setBool(true, "ODBrowserThumbnailShouldShowRating");
  EXPECT_TRUE(ODUserDefaults::showRating(false));
  // Removed again because the standard defaults are shared with the other tests.
  standard().removeObjectForKey("ODBrowserThumbnailShouldShowRating");
  EXPECT_EQ(ODUserDefaults::clickAndMoveBehaviour(), 1);
  EXPECT_TRUE(ODUserDefaults::shouldDarkenUnselectedArea());
  EXPECT_EQ(ODUserDefaults::integerForKey("NoSuchKey", 42), 42);
}

// The reader combines the setting with the live modifier keys: true with the key up becomes false
// with it down, while the stored setting is untouched.
TEST_F(ODUserDefaultsTest, AntialiasIsInvertedWhileCapsLockIsDown) {
  EXPECT_TRUE(ODUserDefaults::antialias());
  HostServices services;
  // Stands in for the keyboard, so the result does not depend on the machine's real Caps Lock
  // state.
  services.modifierFlags = [] { return kAlphaShiftKeyMask; };
  installHostServices(services);
  EXPECT_FALSE(ODUserDefaults::antialias());
  // The services are installed for the whole process; empty ones take the faked key away from
  // later tests.
  installHostServices(HostServices{});
}

TEST_F(ODUserDefaultsTest, BrowserFontSizeFollowsTheTextSize) {
  struct Case {
    int textSize;
    double expected;
  };
  // Text sizes 0, 1, 3 and 4 give 8, 11, 15 and 17 for a base of 13. Size 2 and the values outside
  // the range, 7 and -1, give the base back unchanged.
  for (const Case& c : std::vector<Case>{{0, 8}, {1, 11}, {2, 13}, {3, 15}, {4, 17}, {7, 13}, {-1, 13}}) {
    standard().setInteger(c.textSize, "ODBrowserTextSizes");
    EXPECT_EQ(ODUserDefaults::adjustedBrowserFontSize(13), c.expected) << c.textSize;
  }
  // Removing the stored value uncovers the registered 2, so the 0 passed as fallback is not used.
  standard().removeObjectForKey("ODBrowserTextSizes");
  EXPECT_EQ(ODUserDefaults::textSize(0), 2);  // registered
}

TEST_F(ODUserDefaultsTest, PenKeys) {
  EXPECT_EQ(ODUserDefaults::keyForHPGLPenWidth(3), "ODOpenFormatsHPGLPenWidth_3");
  EXPECT_EQ(ODUserDefaults::keyForHPGLPenColor(0), "ODOpenFormatsHPGLPenColor_0");
}

TEST(ODAppGroupUserDefaults, CommandNames) {
  struct Case {
    std::uint64_t id;
    std::optional<std::string> name;
  };
  // Ids outside the named commands, such as 0 and 7, give no name at all instead of an empty
  // string.
  const std::vector<Case> cases = {
      {0, std::nullopt},       {1, "Open"},   {2, "Show in Browser"}, {4, "Set file date to EXIF date"},
      {5, "quarterturn depending on EXIF"}, {6, "Rename"}, {7, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ODAppGroupUserDefaults::commandNameByCommandId(c.id), c.name) << c.id;
  EXPECT_EQ(ODAppGroupUserDefaults::defaultsToRegister()->count(), 0u);
}

TEST(ODAppGroupUserDefaults, OneSharedInstanceWithItsOwnFile) {
  // Each thread writes a slot of its own and both are joined before the slots are read, so the
  // test itself needs no lock.
  ODAppGroupUserDefaults* seen[2] = {};
  std::thread a([&] { seen[0] = &ODAppGroupUserDefaults::sharedUserDefaults(); });
  std::thread b([&] { seen[1] = &ODAppGroupUserDefaults::sharedUserDefaults(); });
  a.join();
  b.join();
  EXPECT_EQ(seen[0], seen[1]);
  UserDefaults& suite = seen[0]->suite();
  // Sharing the parent folder also means that the temporary preferences folder covers this file.
  EXPECT_EQ(std::filesystem::path(suite.persistentDomainPath()).parent_path(),
            std::filesystem::path(UserDefaults::standardUserDefaults().persistentDomainPath()).parent_path());
  EXPECT_EQ(std::filesystem::path(suite.persistentDomainPath()).filename(), "group.com.quenbright.ordalith9.plist");
  suite.setBool(true, "SharedFlag");
  ASSERT_TRUE(suite.synchronize());
  // A new object opened by suite name sees the flag, while the standard defaults do not: the suite
  // is not part of their search.
  EXPECT_TRUE(UserDefaults(ODAppGroupUserDefaults::kSuiteName).boolForKey("SharedFlag"));
  EXPECT_TRUE(UserDefaults::standardUserDefaults().objectForKey("SharedFlag").isNull());
}

// Follows one parameter record through copy, apply, save and restore. The record's address must
// stay the same throughout, since other code reaches it through currentParameterRecord(); only its
// contents may change.
TEST_F(ODUserDefaultsTest, RecordOperationsGoThroughTheSharedBridge) {
  auto* record = static_cast<T_ParameterRec*>(allocateSizedBlock(sizeof(T_ParameterRec)));
  assignParameterRecordDefaultValues(record);
  // A false result means the record was not taken, so this block is freed and the current one is
  // used instead. After a true result the record stays installed beyond the test and must not be
  // freed here.
  if (!setCurrentParameterRecord(record)) {
    freeSizedBlock(&record);
    record = currentParameterRecord();
  }
  ODUserDefaults::sharedUserDefaults()->setParamPtr(record);
  EXPECT_EQ(ODUserDefaults::sharedUserDefaults(), ODUserDefaultsBridge::sharedUserDefaults());
  EXPECT_EQ(ODUserDefaults::privateUserDefaultsWithStorage(record)->paramPtr(), record);

  ODUserDefaults::makeCopyUserDefaults();
  EXPECT_EQ(currentParameterRecord(), record);
  // The edit has to survive applyUserDefault, because saveUserDefaults is then expected to store
  // 1234 under "scale width".
  currentParameterRecord()->scaleWidth = 1234;
  ODUserDefaults::applyUserDefault();
  EXPECT_EQ(currentParameterRecord(), record);
  ODUserDefaults::saveUserDefaults();
  EXPECT_EQ(standard().persistentObjectForKey("scale width"), PropertyValue(1234));
  EXPECT_TRUE(std::filesystem::exists(standard().persistentDomainPath()));
  // Takes a new copy holding 1234. The 1 written next is undone by the restore, which must write
  // into the same record, as the check reads it through the old pointer.
  ODUserDefaults::makeCopyUserDefaults();
  currentParameterRecord()->scaleWidth = 1;
  ODUserDefaults::restoreUserDefault();
  EXPECT_EQ(record->scaleWidth, 1234);
}

}  // namespace
}  // namespace od
