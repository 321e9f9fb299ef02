/*
 * Checks the profile lists and the temporary folder through the public functions. Profiles with a
 * chosen device class are written into private user folders, where the installed-profile search
 * finds them.
 */
#include "Backend/Shared/Core/BridgeServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "Backend/Utils/Files/TestFolder.h"
#include "Platform/ColorSync/ColorSync.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

bool holds(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Copies a built-in profile and overwrites the four class bytes at offset 12, so the file differs
// from a valid profile only in its class. A failed size check leaves just this helper, before the
// file is written.
void writeProfile(const std::string& path, const char* builtIn, const char* deviceClass) {
  std::vector<std::uint8_t> bytes = ColorSyncProfileCopyData(ColorSyncProfileCreateWithName(builtIn));
  ASSERT_GT(bytes.size(), 16u);
  std::copy_n(deviceClass, 4, bytes.begin() + 12);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(ProfileLists, InstalledProfilesGoByTheirDeviceClass) {
  test::OwnUserFolders folders;
  const std::string icc = folders.data() + "/icc";
  std::filesystem::create_directories(icc);
  const std::string display = icc + "/display.icc", printer = icc + "/printer.icc";
  writeProfile(display, kColorSyncSRGBProfile, "mntr");
  writeProfile(printer, kColorSyncGenericGrayProfile, "prtr");

  const auto system = systemColorProfileURLsWithNames();
  const auto printers = printerColorProfileURLsWithNames();
  ASSERT_EQ(system.size(), 2u);
  ASSERT_EQ(system[0].size(), system[1].size());
  // Looks for single paths instead of comparing whole lists, since other installed profiles may
  // appear too.
  EXPECT_TRUE(holds(system[0], display));
  EXPECT_TRUE(holds(printers[0], printer));
  EXPECT_FALSE(holds(printers[0], display));
  EXPECT_FALSE(holds(system[0], printer));
}

TEST(TemporaryFolder, ExistsWhenAskedFor) {
  const std::string path = temporaryFolder();
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(std::filesystem::is_directory(path));
  // Both functions must name the same folder throughout the process.
  EXPECT_EQ(undoTemporaryPath(), path);
}

}  // namespace
}  // namespace od
