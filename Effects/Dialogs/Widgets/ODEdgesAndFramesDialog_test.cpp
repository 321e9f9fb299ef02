// The edges-and-frames dialog: the application's masks first, then the user's two
// folders; the first mask previewed on opening; no selection, no mask.
#include "Effects/Dialogs/Widgets/ODEdgesAndFramesDialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Bridge/DataBridge/DataBridgeCommandsTestSupport.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

// Runs the dialog against a scratch XDG_DATA_HOME, so masks in the real user's folders cannot
// change the expected list. SetUp saves the variable and TearDown puts it back before the base
// fixture is torn down; the test writes its mask files in between, before the dialog first lists
// them.
class EdgesAndFramesDialog : public testsupport::DataBridgeCommands {
 protected:
  void SetUp() override {
    testsupport::DataBridgeCommands::SetUp();
    ensureTestApplication();
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied because setenv may invalidate the pointer from getenv. hadData_ tells an unset
    // variable from an empty one.
    if (old) oldData_ = old;
    hadData_ = old != nullptr;
    setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  }
  void TearDown() override {
    if (hadData_)
      setenv("XDG_DATA_HOME", oldData_.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    testsupport::DataBridgeCommands::TearDown();
  }
  /// A small grey PGM mask.
  void mask(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    // Binary PGM, 4 by 2 pixels with maximum 255; the eight bytes run from 0 to 210 in steps of
    // 30.
    out << "P5\n4 2\n255\n";
    for (int i = 0; i < 8; ++i) out.put(char(i * 30));
  }
  test::ScratchFolder home;

 private:
  std::string oldData_;
  bool hadData_ = false;
};

TEST_F(EdgesAndFramesDialog, BundleMasksComeFirstThenTheUsersFolders) {
  const std::string support = home.path() + "/Ordalith";
  mask(support + "/Edges/Oval.pgm");                       // the bundle's name once more
  mask(support + "/Edges and Frames/sub/Torn.pgm");
  std::ofstream(support + "/Edges and Frames/readme.txt") << "not a mask";
  std::ofstream(support + "/Edges and Frames/Broken.png") << "\x89PNG\r\n";  // a picture that does not load

  auto dialog = ODEdgesAndFramesDialog::edgesAndFramesDialog();
  // Set before masks() is called, since the list is built once and needs the document's size.
  dialog->setImageData(picture(60, 40));
  ASSERT_TRUE(dialog->window());
  std::vector<std::string> titles;
  for (const auto& m : dialog->masks()) titles.push_back(m->title().toStdString());
  // Equal titles are not merged, a file in a subfolder carries the folder's name, and the text
  // file and the broken picture leave no entry.
  EXPECT_EQ(titles, (std::vector<std::string>{"Oval", "Rounded Corners", "Soft Edge", "Oval", "sub/Torn"}));

  dialog->prepareToShow();
  ASSERT_TRUE(dialog->previewView());
  EXPECT_EQ(dialog->selectedMaskURL(), dialog->masks().front()->url());
  EXPECT_FALSE(dialog->previewView()->mask().isNull());
  EXPECT_FALSE(dialog->previewView()->image().isNull());
  const CGRect m = dialog->maskRect();
  EXPECT_GT(m.size.width, 0);
  // The current row survives this call, so the checks below show that the selection decides.
  dialog->tableView()->clearSelection();
  EXPECT_TRUE(dialog->selectedMaskURL().empty());
  EXPECT_TRUE(dialog->previewView()->mask().isNull());
}

}  // namespace
}  // namespace od
