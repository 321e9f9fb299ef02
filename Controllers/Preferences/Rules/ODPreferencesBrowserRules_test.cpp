/*
 * Exercises the rules behind the browser's and slide show's preferences panes against throwaway
 * defaults. Most tests follow one visit to a pane: readPaneValues fills a value map,
 * setLinkedPaneValue or setPaneValue changes it, writePaneValues puts it back into the store, and
 * the test then looks at the raw key, at a second read, or at both. The fixture's stores() hands
 * the same temporary store, folder controller and two screens to these calls, so a value survives
 * from one visit to the next within a test. The preview tab, move folder and transition tests call
 * their functions directly on plain values.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "Controllers/Preferences/Rules/ODPreferencesBrowserRules.h"
#include "Controllers/Preferences/Rules/ODPreferencesPaneRules.h"
#include "Controllers/Preferences/Rules/ODTemporaryUserDefaults.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

// Spells out a 64-bit integer value, so that a table entry has the integer kind and not the
// boolean or real one; the first table test compares kinds as well as values.
PropertyValue integer(std::int64_t n) { return PropertyValue(n); }

// Gives each test its own defaults, store and folder controller, while the user folders are shared
// by the whole suite. The order of the members matters: store_ is given a raw pointer to system_,
// so system_ is declared first and destroyed after it.
class BrowserPanesRules : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite; folders_ is an owning raw pointer, released in
  // TearDownTestSuite.
  static void SetUpTestSuite() { folders_ = new test::OwnUserFolders; }
  static void TearDownTestSuite() {
    delete folders_;
    folders_ = nullptr;
  }
  // Builds from the bottom up: the core, the system defaults with their registered values, the
  // temporary store on top, then the folder controller on that store. Each step uses the one
  // before it.
  void SetUp() override {
    test::startCoreAsInstalled();
    // The running test's name goes into the defaults' name, so that two tests do not work on
    // defaults of the same name.
    system_ = std::make_unique<UserDefaults>(std::string("browser-panes-") +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    system_->registerDefaults(*ODUserDefaults::defaultsToRegister());  // as an installation has them
    store_ = std::make_shared<ODTemporaryUserDefaults>(system_.get());
    // The controller is built on the store made here. The two table tests later replace store_ but
    // not the controller, so folder settings are tested where store_ stays the same, as in
    // FolderSettingsGoToTheFolderAccessController.
    folderAccess_ = std::make_unique<ODFolderAccessController>(std::make_shared<ODBookmarkStorage>(store_));
  }
  // Built anew on each call, so that a test which has just replaced store_ gets the new one. The
  // pointers to the store and the folder controller are borrowed from the fixture.
  ODPaneStores stores() {
    ODPaneStores s;
    s.store = store_.get();
    s.shared = ODUserDefaultsBridge::sharedUserDefaults();
    s.folders = folderAccess_.get();
    // A pane deals in positions in this list while the key holds the screen's number: choosing
    // position 1 stores 0x2222. A stored number that is not listed, such as 0x7777, shows as
    // position 0.
    s.screens = {0x1111, 0x2222};
    return s;
  }
  // The name must be that of a registered pane, since the result is dereferenced; the failure
  // message carries the name that was not found.
  const ODPaneDescription& pane(const char* name) {
    const ODPaneDescription* p = paneDescription(name);
    EXPECT_NE(p, nullptr) << name;
    return *p;
  }
  // Reads the pane, sets one value as the user would, leaves the pane.
  void change(const char* paneName, const char* property, const PropertyValue& value) {
    const ODPaneDescription& p = pane(paneName);
    ODPaneValues v = readPaneValues(p, stores());
    // The linked setter serves every pane here, because settings without a link are passed on to
    // setPaneValue. Its result is ignored: a typed value equal to the shown one answers false, and
    // the pane is written all the same.
    setLinkedPaneValue(p, v, property, value, stores());
    writePaneValues(p, v, stores());
  }
  static test::OwnUserFolders* folders_;
  std::unique_ptr<UserDefaults> system_;
  std::shared_ptr<ODTemporaryUserDefaults> store_;
  std::unique_ptr<ODFolderAccessController> folderAccess_;
};
test::OwnUserFolders* BrowserPanesRules::folders_ = nullptr;

// A value typed into each pane: the exact key, the form it is stored in and what the pane
// shows when it reads the key again (clamps, roundings, scaled and inverted keys).
TEST_F(BrowserPanesRules, EachPaneWritesItsKeysInTheirForms) {
  // One row is one visit to a pane: `typed` goes into the setter, `stored` is what the key must
  // then hold, and `shown` is what a new read of the pane must give. The last two differ where the
  // key has another form than the control.
  struct Case {
    const char* pane;
    const char* property;
    PropertyValue typed;
    const char* key;
    // Compared by kind too, so integer(1) here asks for a number in the store and not for a
    // boolean.
    PropertyValue stored;
    PropertyValue shown;
  };
  const PropertyValue yes(true), no(false);
  // The rows cover limits (a disk cache of 9000 becomes 8000, 10 becomes 50), rounding (1234
  // becomes 1250, a delay of 2.34567 becomes 2.346), scaling (Google Earth speed 2 is stored as
  // 0.2), inversion (showFilesAndFolders on is stored as false) and switches stored as numbers
  // (sortsFolderSeparately on is stored as 1). In the rows with a limit or rounding the corrected
  // value is both stored and shown, so the pane does not go on showing what was typed.
  const Case cases[] = {
      {"ODPreferencesBrowserExtensionsContainer", "browserAllowExtentionsString", PropertyValue("jpg png"),
       "ODBrowserAllowList", PropertyValue("jpg png"), PropertyValue("jpg png")},
      {"ODPreferencesBrowserExtensionsContainer", "browserFilterFolders", yes, "ODBrowserFilterFolders", yes, yes},
      {"ODPreferencesBrowserCacheContainer", "cacheDiskSize", integer(9000), "ODBrowserCacheDiskSize", integer(8000),
       integer(8000)},
      {"ODPreferencesBrowserCacheContainer", "cacheDiskSize", integer(10), "ODBrowserCacheDiskSize", integer(50),
       integer(50)},
      {"ODPreferencesBrowserCacheContainer", "cacheDiskSize", integer(1234), "ODBrowserCacheDiskSize", integer(1250),
       integer(1250)},
      {"ODPreferencesBrowserCacheContainer", "cacheSize", PropertyValue(0.25), "ODBrowserThumbnailsCacheSize",
       PropertyValue(0.25), PropertyValue(0.25)},
      {"ODPreferencesBrowserThumbnailsContainer", "shouldShowFlashPositionIcon", no,
       "ODBrowserThumbnailShouldShowFlashIcon", no, no},
      {"ODPreferencesBrowserThumbnailsContainer", "minimalBounds", yes, "ODBrowserThumbnailsMinimalBounds", yes, yes},
      {"ODPreferencesBrowserThumbnailsContainer", "browserDateFormat", integer(3), "ODBrowserDateFormat", integer(3),
       integer(3)},
      {"ODPreferencesBrowserGeneralContainer", "fileSizeToSkipHighQualityThumbnail", integer(300000),
       "ODBrowserSkipsHighQualityThumbnailIfFileSizeMoreThan", integer(250000), integer(250000)},
      {"ODPreferencesBrowserGeneralContainer", "fileSizeToSkipHighQualityThumbnail", integer(-5),
       "ODBrowserSkipsHighQualityThumbnailIfFileSizeMoreThan", integer(0), integer(0)},
      {"ODPreferencesBrowserGeneralContainer", "textSize", integer(4), "ODBrowserTextSizes", integer(4), integer(4)},
      {"ODPreferencesBrowserDisplayContainer", "showFilesAndFolders", yes, "ODBrowserShowFilesAndFolders", no, yes},
      {"ODPreferencesBrowserDisplayContainer", "showFilesAndFolders", no, "ODBrowserShowFilesAndFolders", yes, no},
      {"ODPreferencesBrowserDisplayContainer", "sortsFolderSeparately", yes, "kODBrowserSortsFolderSeparately",
       integer(1), yes},
      {"ODPreferencesBrowserDisplayContainer", "sortMode", integer(13), "ODBrowserDefaultSortMode", integer(13),
       integer(13)},
      {"ODPreferencesBrowserMiscContainer", "speedGoogleEarth", integer(2), "ODBrowserGoogleEarthSpeed",
       PropertyValue(0.2), integer(2)},
      {"ODPreferencesBrowserMiscContainer", "redirectDoubleClickMode", integer(4), "ODBrowserRedirectDoubleClickMode",
       integer(4), integer(4)},
      {"ODPreferencesBrowserMiscContainer", "showCopyrightURL", yes, "ODBrowserShowCopyrightURL", integer(1), yes},
      {"ODPreferencesBrowserEditContainer", "browserPreviewIgnoreExtentionsString", PropertyValue("pdf eps"),
       "ODBrowserPreviewIgnore", PropertyValue("pdf eps"), PropertyValue("pdf eps")},
      {"ODPreferencesBrowserEditContainer", "keyboardBehaviour", integer(1), "ODKeyboardBehaviour", integer(1),
       integer(1)},
      {"ODPreferencesBrowserPreviewContainer", "showWithOpacifier", no, "ODBrowserShowWithOpacifier", no, no},
      {"ODPreferencesBrowserLibrariesContainer", "mediaLibrary", no, "ODBrowserShowMediaLibrary", no, no},
      {"ODPreferencesBrowserVerifyContainer", "loadFactor", PropertyValue(0.0), "ODBrowserVerifyLoadFactor",
       PropertyValue(0.05), PropertyValue(0.05)},
      {"ODPreferencesBrowserVerifyContainer", "loadFactor", PropertyValue(7.0), "ODBrowserVerifyLoadFactor",
       PropertyValue(1.0), PropertyValue(1.0)},
      {"ODPreferencesBrowserVerifyContainer", "minDelay", PropertyValue(-3.0), "ODBrowserVerifyMinDelay",
       PropertyValue(0.0), PropertyValue(0.0)},
      {"ODPreferencesBrowserVerifyContainer", "minDelay", PropertyValue(2.34567), "ODBrowserVerifyMinDelay",
       PropertyValue(2.346), PropertyValue(2.346)},
      {"ODPreferencesSlideShowGeneralContainer", "slideDuration", PropertyValue(9000.0), "ODSlideShowSlideDuration",
       PropertyValue(7200.0), PropertyValue(7200.0)},
      {"ODPreferencesSlideShowGeneralContainer", "slideDuration", PropertyValue(0.0), "ODSlideShowSlideDuration",
       PropertyValue(0.01), PropertyValue(0.01)},
      {"ODPreferencesSlideShowGeneralContainer", "slideDuration", PropertyValue(2.346), "ODSlideShowSlideDuration",
       PropertyValue(2.35), PropertyValue(2.35)},
      {"ODPreferencesSlideShowGeneralContainer", "reloadIfSourceChanged", yes, "ODSlideShowReloadIfSouceChanged", yes,
       yes},
      {"ODPreferencesSlideShowGeneralMoreContainer", "displayID", integer(1), "ODSlideShowPrimaryMonitor",
       integer(0x2222), integer(1)},
      {"ODPreferencesSlideShowMiscContainer", "customScaleFactor", PropertyValue(0.05), "ODSlideShowCustomScaleFactor",
       PropertyValue(0.1), PropertyValue(0.1)},
      {"ODPreferencesSlideShowMiscContainer", "customScaleFactor", PropertyValue(250.0), "ODSlideShowCustomScaleFactor",
       PropertyValue(250.0), PropertyValue(250.0)},
      {"ODPreferencesSlideShowMiscContainer", "allowsAppleRemoveControl", no, "ODSlideShowAllowsAppleRemoteControl",
       integer(0), no},
      {"ODPreferencesSlideShowMiscContainer", "justify", integer(8), "ODSlideshowJustify", integer(8), integer(8)},
      {"ODPreferencesSlideShowExportToMovieContainer", "exportSizeWidth", integer(5000),
       "ODSlideShowExportMovieSizeWidth", integer(2000), integer(2000)},
      {"ODPreferencesSlideShowExportToMovieContainer", "exportCompressionKind", integer(0),
       "ODSlideShowExportMovieCompression", integer(0), integer(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pane) + " " + c.property);
    // Several rows use the same key, such as the three for the disk cache size. A new store for
    // each row keeps a value written by an earlier row from passing for this one's.
    store_ = std::make_shared<ODTemporaryUserDefaults>(system_.get());
    change(c.pane, c.property, c.typed);
    // Reads the key itself and not the pane, whose reading would undo scaling and inversion and
    // hide a wrong stored form.
    const PropertyValue stored = store_->permanentObjectForKey(c.key);
    // Reals are compared with a tolerance, as values such as 0.2 and 2.346 have no exact binary
    // form and come out of a calculation; other kinds must match exactly.
    if (const double* d = c.stored.asReal()) {
      // Has to be an ASSERT, because the next line dereferences the pointer.
      ASSERT_TRUE(stored.asReal()) << stored.description();
      EXPECT_NEAR(*stored.asReal(), *d, 1e-9);
    } else {
      EXPECT_EQ(stored, c.stored) << stored.description();
      // Tells a switch stored as the number 1 from one stored as true, a difference that counts
      // for whoever reads the key directly.
      EXPECT_EQ(stored.kind(), c.stored.kind()) << stored.description();
    }
    // A second read from the store, not the map that was edited, so the conversion from the stored
    // form back to the shown one is tested as well.
    const PropertyValue shown = readPaneValues(pane(c.pane), stores())[c.property];
    if (const double* d = c.shown.asReal()) {
      ASSERT_TRUE(shown.asReal());
      EXPECT_NEAR(*shown.asReal(), *d, 1e-9);
    } else {
      EXPECT_EQ(shown, c.shown);
    }
  }
}

// Values stored by older versions, by hand or by another program: what the panes show
// and what leaving them unchanged writes back.
TEST_F(BrowserPanesRules, OddStoredValuesReadAndWriteBack) {
  // Runs the other way round from the table above: `stored` is put under the key first, `shown` is
  // what the pane reads from it, and `written` is what the key holds after the pane is left
  // without a change.
  struct Case {
    const char* pane;
    const char* property;
    const char* key;
    PropertyValue stored;
    PropertyValue shown;
    PropertyValue written;
  };
  const PropertyValue yes(true), no(false);
  // Some odd values are corrected just by a visit: thumbnailsCreationMode 2 shows and is written
  // as 1, an export width of 0 becomes 1, and a speed of 0.25 shows as 2 and goes back as 0.2.
  // Others are kept although unusual, such as date format 7 and check kind 9. The number 0x100 for
  // sortsFolderSeparately is not zero, yet it reads as off and is written as 0. Screen 0x7777 is
  // not connected, so position 0 is shown and its number 0x1111 replaces the old one.
  const Case cases[] = {
      {"ODPreferencesBrowserThumbnailsContainer", "shouldShowRating", "ODBrowserThumbnailShouldShowRating", integer(2),
       yes, yes},
      {"ODPreferencesBrowserThumbnailsContainer", "browserDateFormat", "ODBrowserDateFormat", integer(7), integer(7),
       integer(7)},
      {"ODPreferencesBrowserGeneralContainer", "thumbnailsCreationMode", "ODBrowserThumbnailsCreationMode", integer(2),
       integer(1), integer(1)},
      {"ODPreferencesBrowserMiscContainer", "speedGoogleEarth", "ODBrowserGoogleEarthSpeed", PropertyValue(0.25),
       integer(2), PropertyValue(0.2)},
      {"ODPreferencesBrowserEditContainer", "browserPreviewIgnoreExtentionsString", "ODBrowserPreviewIgnore",
       PropertyValue("pdf ps"), PropertyValue("pdf ps"), PropertyValue("pdf ps")},
      {"ODPreferencesBrowserPreviewContainer", "showCachedPreviewFirst", "ODBrowserShowCachedPreviewFirst", integer(0),
       no, no},
      {"ODPreferencesBrowserVerifyContainer", "checkKind", "ODBrowserVerifyCheckDeltaKind", integer(9), integer(9),
       integer(9)},
      {"ODPreferencesBrowserDisplayContainer", "sortsFolderSeparately", "kODBrowserSortsFolderSeparately",
       integer(0x100), no, integer(0)},
      {"ODPreferencesSlideShowExportToMovieContainer", "exportSizeWidth", "ODSlideShowExportMovieSizeWidth", integer(0),
       integer(1), integer(1)},
      {"ODPreferencesSlideShowGeneralMoreContainer", "displayID", "ODSlideShowPrimaryMonitor", integer(0x7777),
       integer(0), integer(0x1111)},
      {"ODPreferencesSlideShowGeneralContainer", "fileNameFontSize", "ODSlideShowFileNameFontSize", PropertyValue(18.5),
       PropertyValue(18.5), PropertyValue(18.5)},
      // The hidden library rows are still read and written unchanged.
      {"ODPreferencesBrowserLibrariesContainer", "browserUsesAlternativeIPhotoLibrary",
       "ODBrowserUsesAlternativeIPhotoLibrary", yes, yes, yes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pane) + " " + c.property);
    store_ = std::make_shared<ODTemporaryUserDefaults>(system_.get());
    // Set straight under the key, past the pane's setters, which would already limit or round the
    // value.
    store_->setObject(c.stored, c.key);
    const ODPaneDescription& p = pane(c.pane);
    const ODPaneValues v = readPaneValues(p, stores());
    const PropertyValue shown = v.at(c.property);
    if (const double* d = c.shown.asReal()) {
      ASSERT_TRUE(shown.asReal());
      EXPECT_NEAR(*shown.asReal(), *d, 1e-9);
    } else {
      EXPECT_EQ(shown, c.shown) << shown.description();
    }
    // No setter is called between the read and this write, so any difference between `stored` and
    // `written` comes from reading and writing alone.
    writePaneValues(p, v, stores());
    const PropertyValue written = store_->permanentObjectForKey(c.key);
    if (const double* d = c.written.asReal()) {
      ASSERT_TRUE(written.asReal());
      EXPECT_NEAR(*written.asReal(), *d, 1e-9);
    } else {
      EXPECT_EQ(written, c.written) << written.description();
    }
  }
}

// Keeps three things apart: the registered value, shown while a key has never been stored; the
// factory value, which the reset uses; and the settings a reset does not touch. A setting may have
// different registered and factory values, as createFolderIconWithImages has.
TEST_F(BrowserPanesRules, FreshValuesFactoryValuesAndWhatAResetKeeps) {
  // Never stored: the registered values, which differ from the factory ones here.
  EXPECT_EQ(readPaneValues(pane("ODPreferencesBrowserGeneralContainer"), stores())["createFolderIconWithImages"],
            PropertyValue(false));
  EXPECT_EQ(factoryPaneValues(pane("ODPreferencesBrowserGeneralContainer"), stores())["createFolderIconWithImages"],
            PropertyValue(true));
  const ODPaneDescription& misc = pane("ODPreferencesSlideShowMiscContainer");
  // asString gives a pointer into a temporary map that is gone at the end of the statement, so the
  // text is copied into a string here.
  const std::string shownList = *readPaneValues(misc, stores())["ignoreList"].asString();
  EXPECT_TRUE(shownList.ends_with(" XMP")) << shownList;
  EXPECT_FALSE(factoryPaneValues(misc, stores())["ignoreList"].asString()->ends_with("XMP"));
  EXPECT_EQ(readPaneValues(misc, stores())["bsplineInterpolation"], PropertyValue(true));
  EXPECT_EQ(factoryPaneValues(misc, stores())["bsplineInterpolation"], PropertyValue(false));
  const ODPaneDescription& general = pane("ODPreferencesSlideShowGeneralContainer");
  EXPECT_EQ(readPaneValues(general, stores())["fileNameFontSize"], integer(14));
  EXPECT_EQ(readPaneValues(pane("ODPreferencesSlideShowMetadataContainer"), stores())["metadataFontSize"], integer(12));
  // A colour archive of another class shows the default white.
  store_->setObject(PropertyValue(KeyedArchiver::archivedDataWithRootObject(*ArchivedIndexSet::indexSetWithIndexesInRange(0, 3))),
                    "ODSlideShowFileNameColor");
  const PropertyValue colour = readPaneValues(general, stores())["fileNameColor"];
  EXPECT_EQ(colour, factoryPaneValues(general, stores())["fileNameColor"]);
  // Unpacks the factory colour as well: the comparison above would also hold if both sides were
  // the same wrong colour.
  auto white = KeyedUnarchiver::unarchiveObjectOfClass<ArchivedColor>(*colour.asData());
  ASSERT_TRUE(white);
  // The archive may hold the colour as RGB or as a grey value, so the component read depends on
  // its space.
  EXPECT_EQ(white->space == ArchivedColor::Space::calibratedRGB ? white->red : white->white, 1.0);

  // All 29 thumbnail settings are written by defaults + leaving the pane.
  const ODPaneDescription& thumbnails = pane("ODPreferencesBrowserThumbnailsContainer");
  // Pins the size of the table. The loop below only visits the settings that are there and would
  // pass unnoticed if one were lost.
  EXPECT_EQ(thumbnails.settings.size(), 29u);
  ODPaneValues t = readPaneValues(thumbnails, stores());
  restoreFactoryPaneValues(thumbnails, t, stores());
  writePaneValues(thumbnails, t, stores());
  for (const ODPaneSetting& s : thumbnails.settings) {
    SCOPED_TRACE(s.key);
    // The raw key can be compared with the table's factory value because this pane's settings are
    // stored as they are shown; it would not work for an inverted one such as showFilesAndFolders.
    EXPECT_EQ(store_->permanentObjectForKey(s.key), s.factory);
  }

  // The reset leaves the details caption and the always-reload switch as they are.
  ODPaneValues g = readPaneValues(general, stores());
  setLinkedPaneValue(general, g, "showsDetails", PropertyValue(true), stores());
  setLinkedPaneValue(general, g, "reloadIfSourceChangedAlways", PropertyValue(true), stores());
  // Changed along with the two settings that are kept, as the counterpart: it has to go back to
  // false, which shows that the reset really ran.
  setLinkedPaneValue(general, g, "showsPath", PropertyValue(true), stores());
  restoreFactoryPaneValues(general, g, stores());
  EXPECT_EQ(g["showsDetails"], PropertyValue(true));
  EXPECT_EQ(g["reloadIfSourceChangedAlways"], PropertyValue(true));
  EXPECT_EQ(g["showsPath"], PropertyValue(false));
  EXPECT_EQ(g["slideDuration"], PropertyValue(5.0));
}

// Whether a control is enabled is worked out from the value map passed in, so the same setting
// gives another answer as soon as its master changes in that map; nothing has to be written to the
// store first.
TEST_F(BrowserPanesRules, EnabledControlsFollowTheirMasters) {
  const ODPaneDescription& general = pane("ODPreferencesBrowserGeneralContainer");
  ODPaneValues v = readPaneValues(general, stores());
  const ODPaneSetting& size = *settingNamed(general, "fileSizeToSkipHighQualityThumbnail");
  setPaneValue(general, v, "thumbnailsCreationMode", integer(0));
  EXPECT_FALSE(isSettingEnabled(size, v));
  setPaneValue(general, v, "thumbnailsCreationMode", integer(1));
  EXPECT_TRUE(isSettingEnabled(size, v));
  const ODPaneDescription& misc = pane("ODPreferencesSlideShowMiscContainer");
  ODPaneValues m = readPaneValues(misc, stores());
  const ODPaneSetting& scale = *settingNamed(misc, "customScaleFactor");
  // Goes through the modes 0 to 7 to show that exactly 3 and 7 enable the custom scale, not, for
  // example, all modes from 3 upwards.
  for (std::int64_t mode = 0; mode <= 7; ++mode) {
    setPaneValue(misc, m, "screenMode", integer(mode));
    EXPECT_EQ(isSettingEnabled(scale, m), mode == 3 || mode == 7) << mode;
  }
  // The photo applications' rows are never shown.
  const ODPaneDescription& libraries = pane("ODPreferencesBrowserLibrariesContainer");
  const ODPaneValues l = readPaneValues(libraries, stores());
  EXPECT_TRUE(isSettingVisible(*settingNamed(libraries, "mediaLibrary"), l));
  EXPECT_FALSE(isSettingVisible(*settingNamed(libraries, "iphotoLibrary"), l));
  EXPECT_FALSE(isSettingVisible(*settingNamed(libraries, "browserAlternativeApertureLibraryPath"), l));
}

// The three linked settings: a dependent value kept aside while its master is off, also
// across leaving the pane, and committed with the other keys.
TEST_F(BrowserPanesRules, LinkedSettingsKeepTheirDependentValues) {
  // Each change() below is a complete visit with its own read and write. The reload switch kept
  // aside therefore has to be in the store, as the value map of the visit that turned repeat off
  // is already gone.
  const ODPaneDescription& general = pane("ODPreferencesSlideShowGeneralContainer");
  change("ODPreferencesSlideShowGeneralContainer", "repeatsSlideShow", PropertyValue(true));
  change("ODPreferencesSlideShowGeneralContainer", "reloadsSlideShow", PropertyValue(true));
  change("ODPreferencesSlideShowGeneralContainer", "repeatsSlideShow", PropertyValue(false));
  ODPaneValues g = readPaneValues(general, stores());  // the pane left and shown again
  EXPECT_EQ(g["reloadsSlideShow"], PropertyValue(false));
  // The pane shows reload as off, while the user's choice of true waits under the separate key.
  EXPECT_EQ(store_->permanentObjectForKey("ODSlideShowShowReloadBeforeLoop"), PropertyValue(true));
  setLinkedPaneValue(general, g, "repeatsSlideShow", PropertyValue(true), stores());
  EXPECT_EQ(g["reloadsSlideShow"], PropertyValue(true));
  // Taking the value back also clears the separate key, so an old choice does not remain there.
  EXPECT_TRUE(store_->permanentObjectForKey("ODSlideShowShowReloadBeforeLoop").isNull());
  // Setting the same value again does nothing.
  EXPECT_FALSE(setLinkedPaneValue(general, g, "repeatsSlideShow", PropertyValue(true), stores()));

  const ODPaneDescription& more = pane("ODPreferencesSlideShowGeneralMoreContainer");
  // From here on a single value map is edited without leaving the pane, which shows that the links
  // act at once on the other values in the map.
  ODPaneValues m = readPaneValues(more, stores());
  setLinkedPaneValue(more, m, "darkenAllScreens", PropertyValue(true), stores());
  // Any value other than 0 would do: 0 is what the setting shows while darken is off, so only
  // another value proves that it was kept and taken back.
  setLinkedPaneValue(more, m, "nextScreenImage", integer(2), stores());
  setLinkedPaneValue(more, m, "darkenAllScreens", PropertyValue(false), stores());
  EXPECT_EQ(m["nextScreenImage"], integer(0));
  setLinkedPaneValue(more, m, "darkenAllScreens", PropertyValue(true), stores());
  EXPECT_EQ(m["nextScreenImage"], integer(2));

  // Full screen off keeps darken and auto-hide under their own keys; on takes them back.
  setLinkedPaneValue(more, m, "showsInFullScreen", PropertyValue(true), stores());
  // Darken is set off and auto-hide on, so that the two kept values differ. After full screen goes
  // off and on again, darken must still be off and auto-hide on; simply switching both on, or
  // mixing up their keys, would fail.
  setLinkedPaneValue(more, m, "darkenAllScreens", PropertyValue(false), stores());
  setLinkedPaneValue(more, m, "autohideToolbar", PropertyValue(true), stores());
  setLinkedPaneValue(more, m, "showsInFullScreen", PropertyValue(false), stores());
  // Already off before full screen was turned off, so only auto-hide changes visibly here; the
  // kept value of darken is tested after full screen is on again.
  EXPECT_EQ(m["darkenAllScreens"], PropertyValue(false));
  EXPECT_EQ(m["autohideToolbar"], PropertyValue(false));
  setLinkedPaneValue(more, m, "showsInFullScreen", PropertyValue(true), stores());
  EXPECT_EQ(m["darkenAllScreens"], PropertyValue(false));
  EXPECT_EQ(m["autohideToolbar"], PropertyValue(true));

  // A change of auto-hide with full screen on survives leaving the pane.
  setLinkedPaneValue(more, m, "autohideToolbar", PropertyValue(false), stores());
  writePaneValues(more, m, stores());
  // Full screen is on, so the value comes from the setting itself: the auto-hide value of true
  // that was kept earlier must not return when the pane is read again.
  EXPECT_EQ(readPaneValues(more, stores())["autohideToolbar"], PropertyValue(false));
}

// The factory reset goes through the setters in table order, so that a master switched
// on first does not hand its dependants the values it kept aside: with full screen off
// (darken and auto-hide kept aside off, the next-screen image kept as 2) the reset shows
// every factory value of the pane. The miscellaneous pane's reset does the same.
TEST_F(BrowserPanesRules, TheFactoryResetGoesInTableOrder) {
  const ODPaneDescription& more = pane("ODPreferencesSlideShowGeneralMoreContainer");
  ODPaneValues m = readPaneValues(more, stores());
  setLinkedPaneValue(more, m, "showsInFullScreen", PropertyValue(true), stores());
  setLinkedPaneValue(more, m, "darkenAllScreens", PropertyValue(true), stores());
  setLinkedPaneValue(more, m, "nextScreenImage", integer(2), stores());
  // Puts the image choice 2 aside, ready to come back as soon as the reset turns darken on.
  setLinkedPaneValue(more, m, "darkenAllScreens", PropertyValue(false), stores());
  setLinkedPaneValue(more, m, "autohideToolbar", PropertyValue(false), stores());
  setLinkedPaneValue(more, m, "showsInFullScreen", PropertyValue(false), stores());
  setLinkedPaneValue(more, m, "showsMoveFolders", PropertyValue(true), stores());
  // Darken's factory value is on, so setting it takes back the kept image 2; the image's own row
  // must come later and set 0. If the image were reset first, it would end up as 2. New rows in
  // the table must keep a dependent setting after its master.
  restoreFactoryPaneValues(more, m, stores());
  const ODPaneValues factory = factoryPaneValues(more, stores());
  for (const ODPaneSetting& s : more.settings) EXPECT_EQ(m[s.property], factory.at(s.property)) << s.property;
  // The three linked settings are also checked against fixed values, as the loop above only shows
  // that the reset agrees with factoryPaneValues.
  EXPECT_EQ(m["darkenAllScreens"], PropertyValue(true));
  EXPECT_EQ(m["autohideToolbar"], PropertyValue(true));
  EXPECT_EQ(m["nextScreenImage"], integer(0));

  const ODPaneDescription& misc = pane("ODPreferencesSlideShowMiscContainer");
  ODPaneValues v = readPaneValues(misc, stores());
  // Mode 7 enables the custom scale, so the scale is changed in a state where a user could change
  // it; the last line of this test then shows that the reset returns to a mode which disables it.
  setLinkedPaneValue(misc, v, "screenMode", integer(7), stores());
  setLinkedPaneValue(misc, v, "customScaleFactor", PropertyValue(250.0), stores());
  setLinkedPaneValue(misc, v, "loopGIFAnimations", PropertyValue(true), stores());
  restoreFactoryPaneValues(misc, v, stores());
  const ODPaneValues miscFactory = factoryPaneValues(misc, stores());
  for (const ODPaneSetting& s : misc.settings) EXPECT_EQ(v[s.property], miscFactory.at(s.property)) << s.property;
  EXPECT_FALSE(isSettingEnabled(*settingNamed(misc, "customScaleFactor"), v));
}

// Rows are positions in the list and start at 0, while identifiers belong to the tabs and start at
// 1, so at first "Map" is row 4 with identifier 5.
TEST_F(BrowserPanesRules, PreviewTabsMoveAndFallBack) {
  // "Map" (fifth) dragged to the top moves there; a drop just above or below its own row
  // changes nothing.
  std::vector<ODPreviewTab> tabs = factoryPreviewTabs();
  auto moved = moveTabs(tabs, {4}, 0);
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, (std::pair<std::size_t, std::size_t>{0, 1}));
  EXPECT_EQ(tabs.front().identifier, 5);
  // The four rows above the old place each move down by one, so tab 4 goes from row 3 to row 4.
  EXPECT_EQ(tabs[4].identifier, 4);
  // A refused drop must leave the list itself untouched, not just answer nothing, so a copy is
  // kept for comparison.
  const std::vector<ODPreviewTab> before = tabs;
  EXPECT_FALSE(moveTabs(tabs, {2}, 2));
  EXPECT_FALSE(moveTabs(tabs, {2}, 3));
  EXPECT_EQ(tabs, before);
  // Two rows dragged down past others keep their order as one block.
  tabs = factoryPreviewTabs();
  // Row 99 does not exist and is ignored, which leaves rows 0 and 1. Both lie above drop row 4, so
  // taking them out moves the insertion point to 4 - 2 = 2, and the block of two starts at row 2.
  // Its tabs follow their order in the list, 1 then 2, although row 1 was named first.
  moved = moveTabs(tabs, {1, 0, 99}, 4);
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, (std::pair<std::size_t, std::size_t>{2, 2}));
  EXPECT_EQ(tabs[2].identifier, 1);
  EXPECT_EQ(tabs[3].identifier, 2);

  // The first tab falls back to the image when its tab is not in use or unknown.
  tabs = factoryPreviewTabs();
  EXPECT_EQ(validFirstTab(tabs, 5), 5);
  // Switching a tab off is enough to lose it as first tab; it stays in the list, but the pop-up no
  // longer offers it.
  tabs[4].use = false;
  EXPECT_EQ(validFirstTab(tabs, 5), 0);
  EXPECT_EQ(validFirstTab(tabs, 9), 0);
  // Only the tabs 1, 3 and 5 are in use in the factory list, and the image's 0 comes before them.
  EXPECT_EQ(firstTabChoices(factoryPreviewTabs()), (std::vector<std::int64_t>{0, 1, 3, 5}));

  // A stored list with duplicates, unknown IDs and garbage keeps the known tabs once.
  PropertyValue::Array list;
  // Builds one stored entry. Both values are free, so that an ID of the wrong kind or a null "Use"
  // can be made too.
  const auto entry = [](PropertyValue id, PropertyValue use) {
    auto d = ODOrderedDictionary::dictionary();
    d->setObject(std::move(id), "ID");
    d->setObject(std::move(use), "Use");
    return PropertyValue(PropertyValue::Dictionary(d));
  };
  list.push_back(entry(integer(6), PropertyValue(true)));
  // The first entry of an ID counts: tab 6 stays in use although this later one says otherwise.
  list.push_back(entry(integer(6), PropertyValue(false)));
  list.push_back(entry(integer(42), PropertyValue(true)));
  list.push_back(entry(PropertyValue("EXIF"), PropertyValue(true)));
  list.push_back(PropertyValue("garbage"));
  // A known ID with a null "Use" is kept as a tab that is not in use, not left out.
  list.push_back(entry(integer(2), PropertyValue()));
  const std::vector<ODPreviewTab> read = previewTabsFromValue(PropertyValue(list));
  EXPECT_EQ(read, (std::vector<ODPreviewTab>{{6, true}, {2, false}}));
  // A stored value that is not a list at all gives the factory list.
  EXPECT_EQ(previewTabsFromValue(PropertyValue(std::int64_t(3))), factoryPreviewTabs());
  EXPECT_EQ(previewTabsFromValue(previewTabsValue(read)), read);
}

// Slots run from 0 to 29 in three groups of ten. The tens choose the modifier keys and the units
// the digit, with 0 as the last key: slot 12 is the third of the second group, "Meta+Ctrl+3", and
// slot 29 the last of the third, "Ctrl+Alt+0".
TEST_F(BrowserPanesRules, MoveFolderSlotsAndTransitionSets) {
  EXPECT_EQ(moveFolderSlotLabel(0), "Ctrl+1");
  EXPECT_EQ(moveFolderSlotLabel(9), "Ctrl+0");
  EXPECT_EQ(moveFolderSlotLabel(12), "Meta+Ctrl+3");
  EXPECT_EQ(moveFolderSlotLabel(29), "Ctrl+Alt+0");
  std::set<std::string> labels;
  for (int i = 0; i < 30; ++i) labels.insert(moveFolderSlotLabel(i));
  // A set drops duplicates, so 30 entries mean that no two slots share a shortcut.
  EXPECT_EQ(labels.size(), 30u);
  EXPECT_EQ(moveFolderSlotLabel(30), "");

  const std::filesystem::path home = folders_->home();
  EXPECT_TRUE(isUsableMoveFolder(home.string()));
  EXPECT_FALSE(isUsableMoveFolder((home / "gone").string()));
  EXPECT_FALSE(isUsableMoveFolder(""));

  // Round trip, the empty set stays empty, the table's indexes only.
  EXPECT_EQ(transitionSetFromValue(transitionSetValue({0, 1, 2, 7, 21})), (std::set<std::size_t>{0, 1, 2, 7, 21}));
  // An empty selection is a valid choice and must not be mistaken for an unreadable archive, which
  // reads as all transitions.
  EXPECT_TRUE(transitionSetFromValue(transitionSetValue({})).empty());
  // Hostile archives: a range of a million entries, garbage bytes, another class.
  auto huge = ArchivedIndexSet::indexSetWithIndexesInRange(20, 1000000);
  // The range covers 20 to 1000019, but the table has 22 transitions, so only 20 and 21 remain.
  // The archive is a proper index set and is therefore cut down, not replaced by the full set.
  EXPECT_EQ(transitionSetFromValue(PropertyValue(KeyedArchiver::archivedDataWithRootObject(*huge))),
            (std::set<std::size_t>{20, 21}));
  // Unreadable bytes select all 22 transitions; the colour archive below, readable but of another
  // class, does the same.
  EXPECT_EQ(transitionSetFromValue(PropertyValue(PropertyValue::Data{1, 2, 3, 4})).size(), 22u);
  EXPECT_EQ(transitionSetFromValue(PropertyValue(KeyedArchiver::archivedDataWithRootObject(
                                       *ArchivedColor::whiteColor())))
                .size(),
            22u);
  // 5.5 - 3.5 = 2.0 seconds; a higher speed gives a shorter transition.
  EXPECT_DOUBLE_EQ(transitionDuration(3.5), 2.0);
}

// These settings are changed through the pane as usual, but the test reads them back from the
// folder controller, which keeps them in the same store. An existing folder is used throughout.
TEST_F(BrowserPanesRules, FolderSettingsGoToTheFolderAccessController) {
  const std::string home = folders_->home();
  change("ODPreferencesBrowserMiscContainer", "openWithApllicationPath", PropertyValue(home));
  EXPECT_EQ(folderAccess_->browserOpenWithApplicationPath(), home);
  EXPECT_FALSE(store_->permanentObjectForKey("ODBrowserOpenWithApplicationPath").isNull());
  change("ODPreferencesBrowserMiscContainer", "openWithApllicationPath", PropertyValue(std::string()));
  // An empty path removes the key altogether instead of storing an empty value.
  EXPECT_TRUE(store_->permanentObjectForKey("ODBrowserOpenWithApplicationPath").isNull());
  change("ODPreferencesSlideShowMiscContainer", "aliasFolderPath", PropertyValue(home));
  EXPECT_EQ(folderAccess_->slideShowAliasFolderPath(), home);
  change("ODPreferencesSlideShowExportToMovieContainer", "exportSoundFilePath", PropertyValue(home));
  EXPECT_EQ(folderAccess_->slideShowAudioPath(), home);
  change("ODPreferencesBrowserLibrariesContainer", "browserAlternativeIPhotoLibraryPath", PropertyValue(home));
  EXPECT_EQ(folderAccess_->alternativeIPhotoLibraryPath(), home);
  change("ODPreferencesBrowserMiscContainer", "openBrowserUponLaunchPath", PropertyValue(home));
  EXPECT_EQ(folderAccess_->openBrowserUponLaunchPath(), home);
  change("ODPreferencesBrowserCacheContainer", "customCacheLocation", PropertyValue(home));
  ASSERT_TRUE(folderAccess_->browserThumbnailCacheLocation());
  // Only looks for the folder's last name within the location, so the test does not depend on the
  // rest of the path the controller answers.
  EXPECT_NE(folderAccess_->browserThumbnailCacheLocation()->find(std::filesystem::path(home).filename().string()),
            std::string::npos);
  // The subfolder depth is the convert pane's key.
  change("ODPreferencesSlideShowMiscContainer", "subfolderDepth", integer(7));
  // Two panes share one key here: a depth of 7 set in the slide show pane shows up in the convert
  // pane, so a change to how either stores it affects the other.
  EXPECT_EQ(readPaneValues(pane("ODPreferencesConvertGeneralContainer"), stores())["convertAndModifyFoldersDepth"],
            integer(7));
}

}  // namespace
}  // namespace od
