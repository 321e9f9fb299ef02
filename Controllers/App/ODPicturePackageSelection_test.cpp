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
#include "CollageMaker/PicturePackage/ODPicturePackageEntry.h"
#include "CollageMaker/PicturePackage/ODPicturePackageLibrary.h"
#include "CollageMaker/PicturePackage/Window/ODPicturePackageDialog.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"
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

// A layout edited in the editor, or the custom layout its Done left, is the user's work
// until saved as a preset: Quit asks for it. Cancel keeps it (the program runs on, the
// edit as it was), Save as Preset writes it among the presets and the quit goes on, Don't
// Save lets the quit go on writing nothing.
class PicturePackageQuit : public PicturePackageSelection {
 protected:
  ODPicturePackageDialog& dialogWithAPicture() {
    EXPECT_NE(launchWithPicture(20, 10), nullptr);
    const std::string photo = folder.file("a.png");
    apptest::makePicture(photo, 150, 100);
    ODPicturePackageDialog& dialog = ODPicturePackageDialog::picturePackageDialog();
    dialog.showWithPaths({photo});
    EXPECT_TRUE(test::pumpUntil([&] {
      QApplication::processEvents();
      return !dialog.fillingList();
    }));
    return dialog;
  }
  /// The quit with the one answer given to its layout question: whether it quits, and
  /// how many times the layout was asked about.
  std::pair<bool, int> quitAnswering(int answer) {
    user.questions.clear();
    user.answers = {answer};
    const bool quits = controller->terminate();
    if (quits) started = false;
    int asked = 0;
    for (const ODAlertRequest& q : user.questions) asked += q.message.find("picture package layout") != std::string::npos;
    return {quits, asked};
  }
  static std::vector<std::string> presetFiles() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(packagePresetsFolder(true), ec))
      names.push_back(item.path().filename().string());
    return names;
  }
};

TEST_F(PicturePackageQuit, CancelKeepsTheEditAndTheCustomLayoutAndSaveWritesAPreset) {
  ODPicturePackageDialog& dialog = dialogWithAPicture();
  ASSERT_TRUE(dialog.state().currentLayout());
  dialog.beginLayoutEditorMode();
  ASSERT_TRUE(dialog.editor().isEditing());
  const std::size_t zones = dialog.editor().editorLayout()->zoneList().size();
  dialog.addZoneAction();
  dialog.addZoneAction();
  EXPECT_EQ(quitAnswering(kODAlertOtherReturn), std::make_pair(false, 1)) << "the edit in the editor was not asked";
  ASSERT_TRUE(dialog.editor().isEditing());
  EXPECT_EQ(dialog.editor().editorLayout()->zoneList().size(), zones + 2);
  dialog.exitLayoutEditorModeAndSaveChanges();
  ASSERT_TRUE(dialog.state().customLayout());
  EXPECT_EQ(quitAnswering(kODAlertOtherReturn), std::make_pair(false, 1)) << "the custom layout Done left was not asked";
  EXPECT_EQ(dialog.state().currentLayout(), dialog.state().customLayout());
  const std::vector<std::string> before = presetFiles();
  EXPECT_EQ(quitAnswering(kODAlertDefaultReturn), std::make_pair(true, 1));
  EXPECT_EQ(presetFiles().size(), before.size() + 1) << "Save as Preset wrote no preset";
  EXPECT_EQ(dialog.state().currentLayout()->zoneList().size(), zones + 2);
  EXPECT_FALSE(dialog.state().hasUnsavedCustomLayout());
  dialog.hide();
}

TEST_F(PicturePackageQuit, DontSaveQuitsWritingNothingAndAnUneditedLayoutIsNotAsked) {
  ODPicturePackageDialog& dialog = dialogWithAPicture();
  dialog.beginLayoutEditorMode();
  ASSERT_TRUE(dialog.editor().isEditing());
  ASSERT_TRUE(picturePackageEntry().unsavedLayout);
  EXPECT_EQ(picturePackageEntry().unsavedLayout(), "") << "a layout only opened in the editor holds no work";
  dialog.addZoneAction();
  const std::vector<std::string> before = presetFiles();
  EXPECT_EQ(quitAnswering(kODAlertAlternateReturn), std::make_pair(true, 1));
  EXPECT_EQ(presetFiles(), before);
  dialog.cancelLayoutEditorMode();
  dialog.hide();
}

}  // namespace
}  // namespace od
