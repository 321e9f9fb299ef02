// The picture package's list over a browser selection of every kind of entry: only the
// whole pictures join it, each file once, and the rest are named in one notice.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Backend/Utils/HostServices.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "CollageMaker/PicturePackage/Window/ODPicturePackageDialog.h"
#include "Controllers/App/ImageWindowTestSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

class PicturePackageSelection : public apptest::ScriptedImageWindowFixture {};

TEST_F(PicturePackageSelection, OnlyWholePicturesJoinTheListAndTheRestAreNamedOnce) {
  ASSERT_NE(launchWithPicture(20, 10), nullptr);
  const std::string in = folder.file("in");
  fs::create_directories(in);
  apptest::makePicture(in + "/sound.png", 64, 48);
  apptest::makePicture(in + "/whole.png", 320, 240);
  // The second picture cut to half its bytes, a text and an empty file named .jpg.
  fs::resize_file(in + "/whole.png", fs::file_size(in + "/whole.png") / 2);
  fs::rename(in + "/whole.png", in + "/cut.png");
  std::ofstream(in + "/letter.jpg") << std::string(2000, 'x');
  std::ofstream(in + "/empty.jpg");
  fs::create_symlink(in + "/sound.png", in + "/link.png");
  fs::create_symlink(in + "/gone.jpg", in + "/dangling.jpg");
  ASSERT_EQ(::mkfifo((in + "/pipe.jpg").c_str(), 0600), 0);
  std::vector<std::string> paths;
  for (const char* name : {"sound.png", "link.png", "cut.png", "letter.jpg", "empty.jpg", "dangling.jpg", "pipe.jpg"})
    paths.push_back(in + "/" + name);

  const HostServices before = hostServices();
  HostServices capturing = before;
  std::vector<HostAlert> alerts;
  capturing.alert = [&alerts](const HostAlert& alert) {
    alerts.push_back(alert);
    return 0;
  };
  installHostServices(capturing);
  ODPicturePackageDialog& dialog = ODPicturePackageDialog::picturePackageDialog();
  dialog.showWithPaths(paths);
  ASSERT_TRUE(test::pumpUntil([&] {
    QApplication::processEvents();
    return !dialog.fillingList();
  }));
  std::vector<std::string> listed;
  for (const ODItem::Ptr& item : dialog.state().imageList()->allItems()) listed.push_back(item->url());
  EXPECT_EQ(listed, std::vector<std::string>{in + "/sound.png"});
  installHostServices(before);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].buttons, std::vector<std::string>{"OK"});
  const std::string notice = alerts[0].message + " " + alerts[0].informative;
  for (const char* name : {"link.png", "cut.png", "letter.jpg", "empty.jpg", "dangling.jpg", "pipe.jpg"})
    EXPECT_NE(notice.find(name), std::string::npos) << name << " missing from: " << notice;
  EXPECT_NE(notice.find("link.png is the same file as sound.png"), std::string::npos) << notice;
  dialog.hide();
}

}  // namespace
}  // namespace od
