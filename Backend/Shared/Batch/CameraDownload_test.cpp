/*
 * Runs the naming, the roll folders and the closing pass against real files in a scratch folder,
 * with preferences set through the fixture's context. The last test starts a small shell script to
 * see which arguments reach a chosen program.
 */
#include "Backend/Shared/Batch/CameraDownload.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Backend/Shared/Batch/BatchTestSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

class CameraDownloads : public test::BatchTest {};

TEST_F(CameraDownloads, NamesTakeTheOffsetAndClashesAreNumbered) {
  const std::string folder = makeFolder("card");
  FSRef where = refOf(folder);
  context->stdUserDefaults()->setInteger(1, "ODImageCaptureOffsetAfterDownload");
  EXPECT_EQ(makeCameraDownloadName(context.get(), &where, "IMG_0099.JPG"), "IMG_100.JPG");
  makeFile("card/IMG_100.JPG");
  EXPECT_EQ(makeCameraDownloadName(context.get(), &where, "IMG_0099.JPG"), "IMG_100_2.JPG");
  // 32 characters are one more than the longest name accepted.
  EXPECT_EQ(makeCameraDownloadName(context.get(), &where, std::string(32, 'a')), "untitled");
  EXPECT_EQ(makeCameraDownloadName(context.get(), &where, "../up.jpg"), "untitled");
  EXPECT_EQ(POSIXPathOfFSRef(&where), folder);  // no roll folder without the roll kind
}

TEST_F(CameraDownloads, EachNewRollGetsTheNextFolder) {
  const std::string folder = makeFolder("photos");
  ODUserDefaultsStore* d = context->stdUserDefaults();
  d->setInteger(1, "ODImageCaptureDownloadKind");
  std::vector<std::string> rolls;
  for (int download = 0; download < 2; ++download) {
    d->setBool(true, "ODCreateNewRoll");
    // The reference is taken anew in each round, because the call replaces it with the roll
    // folder; reusing it would nest the second roll inside the first.
    FSRef where = refOf(folder);
    makeCameraDownloadName(context.get(), &where, "a.jpg");
    rolls.push_back(fs::path(POSIXPathOfFSRef(&where)).filename().string());
    EXPECT_FALSE(d->boolForKey("ODCreateNewRoll"));
  }
  ASSERT_EQ(rolls.size(), 2u);
  EXPECT_NE(rolls[0].find("Film"), std::string::npos);
  EXPECT_EQ(rolls[1], rolls[0] + " 2");
  EXPECT_EQ(d->integerForKey("ODRollNumber"), 2);
}

TEST_F(CameraDownloads, TheChosenProgramGetsTheFilesAsArgumentsNeverThroughAShell) {
  const std::string got = scratch.file("arguments.txt");
  const std::string program = makeFile("open.sh", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + got + "'\n");
  ::chmod(program.c_str(), 0755);
  // A shell parsing this name would split it at the space and run a second command after the
  // semicolon; as a plain argument it arrives as one line.
  const std::string odd = makeFile("shots/a b; touch pwned.jpg");
  const std::string plain = makeFile("shots/c.jpg");
  for (const std::string& p : {odd, plain}) {
    const FSRef ref = refOf(p);
    rememberDownloadedFile(&ref);
  }
  EXPECT_EQ(downloadedFiles().size(), 2u);
  finishCameraDownload(context.get(), true, program);
  EXPECT_TRUE(downloadedFiles().empty());
  // The script runs on its own, so the test polls up to 100 times 50 ms, five seconds in all. The
  // file exists as soon as the script opens it, hence the extra wait for its content.
  for (int i = 0; i < 100 && !fs::exists(got); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::ifstream in(got);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), odd + "\n" + plain + "\n");
  EXPECT_FALSE(fs::exists(scratch.file("pwned.jpg")));
  EXPECT_FALSE(openFilesWithApplication(scratch.file("missing"), {plain}));
}

}  // namespace
}  // namespace od
