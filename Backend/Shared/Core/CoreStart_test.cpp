#include "Backend/Shared/Core/CoreStart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Backend/Formats/Further/MrSIDGlue.h"
#include "Backend/Shared/Core/FactoryDefaults.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Backend/Utils/SizedBlock.h"
#include "Effects/CurvesStore.h"
#include "Effects/FilterMatrices.h"
#include "Effects/PluginHost/PhotoshopPlugins.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

// Every test of this suite runs with its own, at first empty, user folders (the
// configuration folder and the data folder the first core start fills), whatever ran
// before it in this program.
class CoreStart : public ::testing::Test {
 protected:
  // The standard user defaults are read once a process; they are read again from the
  // test's folder, and from the folder before once the test is over.
  void SetUp() override { UserDefaults::standardUserDefaults().reloadPersistentDomain(); }
  void TearDown() override {
    folders.reset();
    UserDefaults::standardUserDefaults().reloadPersistentDomain();
  }
  std::optional<test::OwnUserFolders> folders{std::in_place};
};

bool endsWith(const char* text, const std::string& tail) {
  const std::string s = text ? text : "";
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(CoreStart, FirstStartCountsAndForcesThenSecondStartLoadsWhatTheEndSaved) {
  ASSERT_EQ(currentParameterRecord(), nullptr);
  ASSERT_TRUE(std::filesystem::is_empty(folders->config()));

  initializeBackendCore();
  T_ParameterRec* p = currentParameterRecord();
  ASSERT_NE(p, nullptr);
  ASSERT_NE(coreOpenDocuments(), nullptr);
  EXPECT_TRUE(coreOpenDocuments()->empty());
  EXPECT_EQ(p->startCounter, 1);
  EXPECT_EQ(getParamConvertTransparencyToAlpha(p), 1);
  EXPECT_EQ(getParamScalingAlgorithm(p), 3);  // the load raises the default 1
  EXPECT_EQ(getParamMaxXMetafileGEM(p), 2048);  // the defaults replace the reset's 1024
  EXPECT_EQ(getParamSaveCreatorString(p), "ODLT");
  EXPECT_EQ(ODUserDefaultsBridge::sharedUserDefaults()->paramPtr(), p);
  EXPECT_TRUE(endsWith(getVectorprintToolPath(), "/vectorprint"));
  EXPECT_TRUE(endsWith(getDiscrasterToolPath(), "/discraster"));
  // The defaults gave the four curves their two end points; the scans found the shipped
  // matrices, and with no plug-in installed there is no plug-in list.
  for (int curve = 0; curve < kCurveCount; ++curve) {
    EXPECT_EQ(getCurvePointCount(curve), 2) << curve;
    EXPECT_EQ(getCurvePoint(curve, 1), packCurvePoint(255, 255)) << curve;
  }
  std::string firstMatrix;
  EXPECT_EQ(getUserFilterMatrixName(0, &firstMatrix), 1);
  EXPECT_EQ(firstMatrix, "Blur 5x5");
  EXPECT_EQ(photoshopPluginList(), nullptr);

  // Values the next start must find, and two that it must override.
  setParamMaxXMetafileGEM(p, 777);
  setParamLotusColorValue(p, RGBColor{0x1100, 0x2200, 0x3300}, 3);
  setParamConvertTransparencyToAlpha(p, 0);
  p->convertAndModifyChangeName = 1;
  p->convertAndModifyChangeStartIndex = 0;
  UserDefaults::standardUserDefaults().setObject(PropertyValue("secret"), "ODSavePDFOwnerPassword");
  terminateBackendCore();
  EXPECT_EQ(currentParameterRecord(), nullptr);
  EXPECT_EQ(coreOpenDocuments(), nullptr);
  EXPECT_EQ(ODUserDefaultsBridge::sharedUserDefaults()->paramPtr(), nullptr);
  EXPECT_EQ(photoshopPluginList(), nullptr);

  // The end wrote the preferences file itself.
  UserDefaults onDisk(UserDefaults::kApplicationDomain);
  EXPECT_EQ(onDisk.integerForKey("start counter"), 1);
  EXPECT_TRUE(onDisk.objectForKey("ODSavePDFOwnerPassword").isNull());

  // The macOS decoder's marker in the plug-ins folder switches nothing on: MrSID is
  // decoded by GDAL's driver, which Debian does not ship; the start says so.
  ASSERT_TRUE(std::filesystem::create_directory(folders->data() + "/Ordalith/Plug-ins/mrSIDv12.framework"));
  std::vector<std::string> log;
  HostServices services;
  services.log = [&log](const std::string& line) { log.push_back(line); };
  installHostServices(std::move(services));
  initializeBackendCore();
  resetHostServices();
  EXPECT_FALSE(isMrSIDPluginPresent());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("decoded here by GDAL's MrSID driver"), std::string::npos) << log[0];
  p = currentParameterRecord();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->startCounter, 2);
  EXPECT_EQ(getParamMaxXMetafileGEM(p), 777);
  EXPECT_EQ(getParamLotusColorValue(p, 3).green, 0x2200);
  EXPECT_EQ(getParamConvertTransparencyToAlpha(p), 1);
  EXPECT_EQ(p->convertAndModifyChangeStartIndex, 1);
  terminateBackendCore();
  EXPECT_EQ(currentParameterRecord(), nullptr);
}

// The end of the run removes the private temporary folder and what the core put in
// it; a link in it to a file or folder elsewhere goes as a link, its target stays.
TEST_F(CoreStart, EndDeletesTheTemporaryFolderButNothingItLinksTo) {
  initializeBackendCore();
  const std::string temp = makeTemporaryFolderPath();
  ASSERT_FALSE(temp.empty());
  test::TestFolder outside;
  outside.write("keep.txt", "outside");
  outside.write("folder/inner.txt", "inner");
  std::filesystem::create_directories(temp + "/steps/deeper");
  std::ofstream(temp + "/0G;Temp;") << "undo step";
  std::ofstream(temp + "/steps/deeper/part") << "x";
  std::filesystem::create_symlink(outside.at("keep.txt"), temp + "/link-to-file");
  std::filesystem::create_directory_symlink(outside.at("folder"), temp + "/steps/link-to-folder");
  terminateBackendCore();

  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temp)));
  EXPECT_EQ(outside.read("keep.txt"), "outside");
  EXPECT_EQ(outside.read("folder/inner.txt"), "inner");
  // A later use makes a new folder.
  const std::string next = makeTemporaryFolderPath();
  EXPECT_FALSE(next.empty());
  EXPECT_NE(next, temp);
  EXPECT_TRUE(std::filesystem::is_directory(next));
}

// A record made current for one test and disposed of afterwards.
struct CurrentRecord {
  T_ParameterRec* p = static_cast<T_ParameterRec*>(allocateSizedBlock(sizeof(T_ParameterRec)));
  CurrentRecord() {
    setCurrentParameterRecord(p);
    ODUserDefaultsBridge::sharedUserDefaults()->setParamPtr(p);
  }
  ~CurrentRecord() {
    ODUserDefaultsBridge::sharedUserDefaults()->setParamPtr(nullptr);
    disposeParameterRecord(&p);
  }
};

TEST(FactoryReset, SetsEveryFieldOfItsGroup) {
  CurrentRecord rec;
  ASSERT_NE(rec.p, nullptr);
  std::memset(static_cast<void*>(rec.p), 0x5C, sizeof(T_ParameterRec));
  rec.p->printerProfileURL = nullptr;
  rec.p->convertAndModifyCalculateSuperpaletteFile = nullptr;
  const auto before = *rec.p;

  resetParametersToFactoryDefaults();
  for (const ParameterFieldInfo& f : kParameterFields) {
    // This setter stores only when the flag it shows changes, and the pattern shows NO.
    if (!f.reset || std::string(f.name) == "browserCalculatesFocusLengthTo35mm") continue;
    const auto* now = reinterpret_cast<const UInt8*>(rec.p) + f.offset;
    const auto* old = reinterpret_cast<const UInt8*>(&before) + f.offset;
    EXPECT_NE(std::memcmp(now, old, f.size), 0) << f.name << " is not reset";
  }
  const RGBColor dark = getParamLotusColorValue(rec.p, 6);
  EXPECT_EQ(dark.red, UInt16(0.27 * 65535));
  EXPECT_EQ(dark.green, 0);
  EXPECT_EQ(getParamSaveCreatorString(rec.p), "ODLT");
  EXPECT_EQ(getParamMaxXMetafileGEM(rec.p), 1024);
  EXPECT_EQ(rec.p->saveCreateStandard, 0);
}

bool isZero(const void* p, std::size_t n) {
  const auto* b = static_cast<const UInt8*>(p);
  return std::all_of(b, b + n, [](UInt8 v) { return v == 0; });
}

#include "Backend/Shared/Preferences/ParameterRecChecks.inc"

TEST(Defaults, TheResetAndTheFieldDefaultsAgreeOnEveryField) {
  CurrentRecord rec;
  ASSERT_NE(rec.p, nullptr);
  setParameterRecordDefaults();
  for (const auto& check : kGeneratedDefaultChecks) {
    SCOPED_TRACE(check.name);
    check.run(rec.p);
  }
}

TEST(GEMConversionTable, FileRoundTripsAndAShortFileFillsTheLeadingEntries) {
  CurrentRecord rec;
  ASSERT_NE(rec.p, nullptr);
  ODBContextManager* context = ODBContextManager::sharedInstance();
  for (int i = 0; i < 256; ++i) setParamFontTransferGEM(rec.p, SInt16(i * 251 - 30000), i);
  test::TestFolder folder;
  folder.write("table.gem", "an older table");
  const FSRef file = folder.ref("table.gem");
  writeGEMConversionTable(context, &file);
  const std::string bytes = folder.read("table.gem");
  ASSERT_EQ(bytes.size(), kGEMTableFileSize);
  EXPECT_EQ(UInt8(bytes[2]), UInt8((251 - 30000) & 0xFF));  // little-endian entries

  for (int i = 0; i < 256; ++i) setParamFontTransferGEM(rec.p, 7, i);
  readGEMConversionTable(context, &file);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(getParamFontTransferGEM(rec.p, i), SInt16(i * 251 - 30000)) << i;

  folder.write("short.gem", std::string(100, '\x01'));
  const FSRef shortFile = folder.ref("short.gem");
  for (int i = 0; i < 256; ++i) setParamFontTransferGEM(rec.p, 7, i);
  readGEMConversionTable(context, &shortFile);
  EXPECT_EQ(getParamFontTransferGEM(rec.p, 49), 0x0101);
  EXPECT_EQ(getParamFontTransferGEM(rec.p, 50), 7);
}

TEST(AllocateBlockIfRequested, AllocatesOnlyWhenAsked) {
  void* block = nullptr;
  bool requested = false;
  allocateBlockIfRequested(&block, 16, &requested);
  EXPECT_EQ(block, nullptr);
  requested = true;
  allocateBlockIfRequested(&block, 16, &requested);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(requested);
  EXPECT_EQ(getSizedBlockSize(block), 16u);
  freeSizedBlock(&block);
}

}  // namespace
}  // namespace od
