// The fixture of the browser command tests: the core started as installed (with the
// system's ExifTool, which the program records at launch), user folders of its own, a
// scratch folder, pictures made by cjpeg and the outside tools' answers.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Backend/Formats/JPEGFiles/JPEGFilesTestSupport.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/UserFoldersSupport.h"

namespace od::test {

class BrowserCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parameters = startCoreAsInstalled();
    ASSERT_NE(parameters, nullptr);
  }
  FSRef ref(const std::string& path) {
    FSRef r{};
    EXPECT_EQ(FSRefFromPOSIXPath(path, &r), noErr) << path;
    return r;
  }
  /// A patterned picture from cjpeg in the scratch folder.
  std::string makePicture(const std::string& name, int width = 64, int height = 48) {
    const std::string ppm = folder.file(name + ".ppm");
    EXPECT_TRUE(jpegtest::writePNM(ppm, width, height, 3, jpegtest::patternSamples(width, height, 3)));
    EXPECT_TRUE(runCommand("cjpeg -quality 85 -outfile '" + folder.file(name) + "' '" + ppm + "'"));
    return folder.file(name);
  }
  std::string tool(const std::string& command) { return captureCommand(command); }

  /// The commands write thumbnails and icons into the user's folders: these are the test's own.
  test::OwnUserFolders userFolders;
  T_ParameterRec* parameters = nullptr;
  ODBContextManager* context = ODBContextManager::sharedInstance();
  ScratchFolder folder;
};

}  // namespace od::test
