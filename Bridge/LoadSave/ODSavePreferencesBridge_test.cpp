/*
 * Exercises the shared preferences object on the real standard user defaults, starting the core
 * before the first read. Changes there reach beyond a single test, so each test removes the key it
 * wrote. The checks are non-fatal EXPECTs, so that removal still runs after a failed one.
 */
#include "Bridge/LoadSave/ODSavePreferencesBridge.h"

#include <gtest/gtest.h>

#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Utils/StringConversions.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

TEST(SavePreferences, RegisteredChoicesAndTemporaryChanges) {
  startCore();
  ODSavePreferences& prefs = ODSavePreferences::sharedSavePreferences();
  EXPECT_EQ(&prefs, &ODSavePreferencesBridge::sharedSavePreferences());
  struct Case {
    std::int32_t format;
    // Index 93 lies past the registered range, so it reads as inactive because nothing is stored,
    // while 2 and 40 are registered but not offered.
    bool active;
  } cases[] = {{3, true}, {26, true}, {91, true}, {1, true}, {2, false}, {40, false}, {93, false}};
  for (const Case& c : cases) EXPECT_EQ(prefs.isSaveFileTypeActive(c.format), c.active) << c.format;
  EXPECT_EQ(prefs.saveFileTypeExtensionForFormat(26), "png");
  EXPECT_FALSE(prefs.saveFileTypeExtensionForFormat(93));
  EXPECT_EQ(prefs.previewSize(), 1024);

  // Read beforehand so the later comparison shows that writing "tiff" to the temporary store left
  // the real value alone, whatever it was.
  const auto extensionOf3 = prefs.saveFileTypeExtensionForFormat(3);
  ODDictionaryUserDefaults temporary;
  prefs.setSaveFileTypeActive(2, true, &temporary);
  prefs.setSaveFileTypeExtension("tiff", 3, &temporary);
  EXPECT_TRUE(temporary.boolForKey("ODSaveFormatActive_2"));
  EXPECT_FALSE(prefs.isSaveFileTypeActive(2));
  EXPECT_EQ(prefs.saveFileTypeExtensionForFormat(3), extensionOf3);

  prefs.setSaveFileTypeActive(93, true);
  EXPECT_TRUE(prefs.isSaveFileTypeActive(93));
  // Left in place, the stored true would break the table's false for 93 on a later run.
  UserDefaults::standardUserDefaults().removeObjectForKey("ODSaveFormatActive_93");
}

// The core's batch naming reads the extensions the user keeps here: the started core
// answers what the bridge answers, before and after a change.
TEST(SavePreferences, TheCoreSeesTheExtensionsOfThePreferences) {
  startCore();
  ODSavePreferences& prefs = ODSavePreferences::sharedSavePreferences();
  for (std::int32_t format : {3, 4, 11, 26, 73})
    EXPECT_EQ(getSaveFormatExtension(format), prefs.saveFileTypeExtensionForFormat(format)) << format;
  EXPECT_EQ(getSaveFormatExtension(11), "jpg");
  prefs.setSaveFileTypeExtension("jpeg", 11);
  EXPECT_EQ(getSaveFormatExtension(11), "jpeg");
  // Removing the stored "jpeg" uncovers the registered "jpg" again.
  UserDefaults::standardUserDefaults().removeObjectForKey("ODSaveFormatExtension_11");
  EXPECT_EQ(getSaveFormatExtension(11), "jpg");
}

}  // namespace
}  // namespace od
