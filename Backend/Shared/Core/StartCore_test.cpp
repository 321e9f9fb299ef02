#include "Backend/Shared/Core/StartCore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Backend/Formats/TIFFFiles/TIFFWriter.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Backend/Utils/StringConversions.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/ToolSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {


// What the program reads before its first job: the registered defaults (and never
// written to the preferences file), the integer and extension lookups of the lower
// layers, and the profiles folder that keeps embedded profiles.
TEST(StartCore, DefaultsLookupsAndTheProfilesFolder) {
  test::OwnUserFolders data;
  setReaderMemoryCeiling(kODGWorldMaxByteCount);
  startCore();
  // The readers' memory ceiling is the machine's (half its address space or memory).
  EXPECT_EQ(readerMemoryCeiling(), machineReaderMemoryCeiling());
  EXPECT_LT(readerMemoryCeiling(), kODGWorldMaxByteCount);
  // The outside tools every caller of the core runs through the tool runner.
  EXPECT_STREQ(getExifToolScriptPath(), kSystemExifToolScriptPath);
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  EXPECT_EQ(defaults.integerForKey("ODSaveTIFFCompression"), 1);
  EXPECT_TRUE(defaults.boolForKey("ODSaveTIFFEmbedEXIF"));
  EXPECT_EQ(defaults.integerForKey("ODPDFImportDepth"), 2);
  defaults.setInteger(2, "ODUnitOfFileAndMemorySizes");
  EXPECT_EQ(integerUserDefault("ODUnitOfFileAndMemorySizes"), 2);
  defaults.removeObjectForKey("ODUnitOfFileAndMemorySizes");

  // The TIFF writer's own defaults (for a save without options) are the registered ones.
  ODDictionaryUserDefaults tiff;
  registerDefaultTIFFSaveOptions(&tiff);
  const auto tiffDefaults = tiff.dictionaryRepresentation();
  ASSERT_GT(tiffDefaults->count(), 15u);
  for (const std::string& key : tiffDefaults->allKeys())
    EXPECT_EQ(*tiffDefaults->objectForKey(key), defaults.objectForKey(key)) << key;

  struct Case {
    int format;
    const char* extension;
  } cases[] = {{3, "tif"}, {4, "gif"}, {11, "jpg"}, {26, "png"}, {73, "pdf"}, {40, ""}};
  for (const Case& c : cases) EXPECT_EQ(getSaveFormatExtension(c.format), c.extension) << c.format;

  // A profile that is neither the built-in sRGB nor CMYK is kept under its description.
  const auto adobe = test::readFileBytes(OD_SOURCE_DIR "/Resources/Profiles/adobeRGB.icc");
  ASSERT_FALSE(adobe.empty());
  const std::string kept = ODQSaveProfileDataToProfilesFolder(adobe.data(), adobe.size());
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept.rfind(data.data() + "/Ordalith/", 0), 0u) << kept;
  EXPECT_EQ(test::readFileBytes(kept), adobe);

  // The registration lives in memory only.
  defaults.synchronize();
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(config)) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path());
      const std::string text((std::istreambuf_iterator<char>(in)), {});
      EXPECT_EQ(text.find("ODSaveTIFFCompression"), std::string::npos) << e.path();
    }
  }
}

// The lower layers' lookups read the store the shared context answers as the standard
// user defaults, so a host (or a test) that brings its own store is read throughout;
// the translations are looked for in the program's resources.
TEST(StartCore, LookupsReadTheContextsStandardUserDefaults) {
  startCore();
  auto own = std::make_shared<ODDictionaryUserDefaults>(ODUserDefaults::defaultsToRegister());
  own->setInteger(2, "ODUnitOfFileAndMemorySizes");
  own->setObject(PropertyValue("PNG2"), "ODSaveFormatExtension_26");
  ODBContextManager::sharedInstance()->setStandardUserDefaults(own);
  EXPECT_EQ(integerUserDefault("ODUnitOfFileAndMemorySizes"), 2);
  EXPECT_EQ(getSaveFormatExtension(26), "PNG2");
  EXPECT_EQ(getSaveFormatExtension(11), "jpg");
  ODBContextManager::sharedInstance()->setStandardUserDefaults(nullptr);
  EXPECT_EQ(getSaveFormatExtension(26), "png");

  FSRef resources;
  ASSERT_EQ(getResourcesFolderFSRef(&resources), noErr);
  EXPECT_EQ(localizationFolder(), POSIXPathOfFSRef(&resources) + "/Translations");
}

// Written files take the creator the job chose (its Set Creator function or the saving
// preferences): a custom code, the unknown creator, or the program's own by default.
TEST(StartCore, WrittenFilesTakeTheJobsCreator) {
  ASSERT_NE(test::startCoreAsInstalled(), nullptr);
  test::TestFolder folder;
  FSRef parent = folder.ref();
  const auto job = test::makeJobContext();
  T_ParameterRec* p = job->paramPtr();
  ASSERT_NE(p, nullptr);
  struct Case {
    const char* name;
    SInt64 kind;
    OSType code, expected;
  } cases[] = {{"custom", 2, FOUR_CHAR_CODE("ABCD"), FOUR_CHAR_CODE("ABCD")},
               {"unknown", 3, FOUR_CHAR_CODE("ABCD"), FOUR_CHAR_CODE("????")},
               {"own", 0, FOUR_CHAR_CODE("ABCD"), kApplicationCreator}};
  for (const Case& c : cases) {
    p->saveCreatorKind = c.kind;
    p->saveCreatorString = c.code;
    FSIORefNum fork = 0;
    FSRef file;
    ASSERT_TRUE(createAndOpenSaveFile(job.get(), c.name, kApplicationCreator, FOUR_CHAR_CODE("PNGf"), &fork, false,
                                      &parent, 0, &file))
        << c.name;
    FSCloseFork(fork);
    FileInfo info{};
    if (getFSRefFinderInfo(&file, &info) != noErr || !info.fileType) GTEST_SKIP() << "no extended attributes here";
    EXPECT_EQ(info.fileCreator, c.expected) << c.name;
  }
  ODBContextManager::sharedInstance()->setStandardUserDefaults(nullptr);
}

}  // namespace
}  // namespace od
