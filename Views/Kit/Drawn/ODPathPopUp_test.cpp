#include <gtest/gtest.h>

#include <QFileDialog>
#include <filesystem>

#include "Views/Kit/Drawn/ODPathPopUp.h"
#include "Views/Kit/ODKitTestSupport.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

class ODPathPopUps : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    root = scratch.path();
    std::filesystem::create_directories(root + "/Users/someone/Pictures");
    std::filesystem::create_directories(root + "/Users/.cache/thumbs/large");
  }
  test::ScratchFolder scratch;
  std::string root;
};

// The titles of the path items, and which item is selected.
std::vector<std::string> titlesOf(const ODPathPopUpCell& cell) {
  std::vector<std::string> titles;
  for (const ODPathMenuItem& item : cell.menuItems())
    titles.push_back(item.tag == ODPathMenuItem::separator ? "---" : item.title.toStdString());
  return titles;
}

// The titles from the folder up to "/".
std::vector<std::string> componentsUpFrom(std::string p) {
  std::vector<std::string> titles;
  for (;;) {
    if (p == "/") return titles.push_back("/"), titles;
    titles.push_back(p.substr(p.find_last_of('/') + 1));
    p = p.substr(0, std::max<std::size_t>(1, p.find_last_of('/')));
  }
}

TEST_F(ODPathPopUps, ComponentsFromTheItemUpToTheRoot) {
  ODPathPopUpCell cell;
  const std::string pictures = root + "/Users/someone/Pictures";
  cell.setPath(pictures);
  EXPECT_EQ(titlesOf(cell), componentsUpFrom(pictures));
  EXPECT_EQ(cell.selectedIndex(), 0);
  EXPECT_EQ(cell.menuItems().at(1).representedPath, root + "/Users/someone");
  cell.setShowPathComponentsMenuItems(false);
  EXPECT_EQ(titlesOf(cell), std::vector<std::string>{"Pictures"});

  // Inside a hidden folder only the folders below it are listed.
  cell.setShowPathComponentsMenuItems(true);
  cell.setPath(root + "/Users/.cache/thumbs/large");
  EXPECT_EQ(titlesOf(cell), (std::vector<std::string>{"large", "thumbs"}));
  cell.setShowHiddenPathComponentsItems(true);
  EXPECT_EQ(titlesOf(cell).at(2), ".cache");

  // Folders that are gone: the menu starts at the deepest one that exists, and the
  // chooser opens there.
  cell.setPath(root + "/Users/someone/Pictures/Gone/Deeper/");
  EXPECT_EQ(titlesOf(cell), componentsUpFrom(pictures));
  EXPECT_EQ(cell.selectedIndex(), 0);
  EXPECT_EQ(cell.chooserStartFolder(), pictures);
}

TEST_F(ODPathPopUps, ChooseNoneAndTheComputer) {
  ODPathPopUpCell cell;
  std::vector<std::optional<std::string>> told;
  cell.didChangePath = [&](ODPathPopUpCell* sender, const std::optional<std::string>& path) {
    EXPECT_EQ(sender, &cell);
    told.push_back(path);
  };
  cell.setShowChooseMenuItem(true);
  cell.setShowNoneMenuItem(true);
  cell.setPath(std::string());
  EXPECT_EQ(titlesOf(cell), (std::vector<std::string>{"Choose…", "---", "<None>"}));
  EXPECT_EQ(cell.selectedIndex(), 2);

  cell.setShowRootMenuItem(true);
  cell.setPath(std::string("relative/name"));
  EXPECT_EQ(titlesOf(cell), (std::vector<std::string>{"Choose…", "---", "<None>", "---", "relative/name",
                                                      ODPathPopUpCell::machineName().toStdString()}));
  EXPECT_EQ(cell.selectedIndex(), 4);
  cell.menuItemDidChange(cell.menuItems().at(2), nullptr);  // "<None>"
  cell.menuItemDidChange(cell.menuItems().back(), nullptr);  // the computer
  EXPECT_EQ(told, (std::vector<std::optional<std::string>>{std::string(), std::nullopt}));

  // A relative path that is the computer's name gives no item of its own.
  cell.setShowChooseMenuItem(false);
  cell.setPath(ODPathPopUpCell::machineName().toStdString());
  EXPECT_EQ(titlesOf(cell), std::vector<std::string>{ODPathPopUpCell::machineName().toStdString()});
  EXPECT_EQ(cell.menuItems().front().tag, ODPathMenuItem::computer);

  // The same path again rebuilds nothing.
  cell.setPath(root);
  const int builds = cell.menuBuilds();
  cell.setPath(std::string(root));
  EXPECT_EQ(cell.menuBuilds(), builds);
  cell.setShowRootMenuItem(true);  // unchanged switch
  EXPECT_EQ(cell.menuBuilds(), builds);
}

TEST_F(ODPathPopUps, ChooserChangesThePathOnceOrNothing) {
  ODPathPopUp popUp;
  ODPathPopUpCell* cell = popUp.popupCell();
  int told = 0;
  cell->didChangePath = [&](ODPathPopUpCell*, const std::optional<std::string>&) { ++told; };
  cell->setShowChooseMenuItem(true);
  cell->setPath(root + "/Users/someone/Pictures");
  std::string startedIn;
  std::optional<std::string> answer;  // cancelled first
  cell->runChooser = [&](QFileDialog* dialog) {
    startedIn = dialog->directory().absolutePath().toStdString();
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    return answer;
  };
  emit popUp.activated(0);  // "Choose…"
  EXPECT_EQ(told, 0);
  EXPECT_EQ(startedIn, root + "/Users/someone/Pictures");
  EXPECT_EQ(popUp.currentIndex(), 2);  // the path item again
  EXPECT_EQ(popUp.currentText(), QStringLiteral("Pictures"));

  answer = root + "/Users";
  emit popUp.activated(0);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(popUp.path(), root + "/Users");
  EXPECT_EQ(popUp.currentText(), QStringLiteral("Users"));
  EXPECT_EQ(popUp.count(), int(cell->menuItems().size()));

  // An enclosing folder chosen from the menu.
  emit popUp.activated(3);
  EXPECT_EQ(told, 2);
  EXPECT_EQ(popUp.path(), root);
}

TEST_F(ODPathPopUps, HostilePathsAreShownCutWithoutFailing) {
  ODPathPopUpCell cell;
  // 10,000 components that do not exist: only what exists is listed.
  std::string deep;
  for (int i = 0; i < 10000; ++i) deep += "/x";
  cell.setPath(deep);
  EXPECT_EQ(titlesOf(cell), std::vector<std::string>{"/"});
  // 300 that do exist: the deepest 256 are listed.
  std::string nested = root;
  for (int i = 0; i < 300; ++i) nested += "/d";
  std::filesystem::create_directories(nested);
  cell.setPath(nested);
  EXPECT_EQ(cell.menuItems().size(), ODPathPopUpCell::kMaxPathItems);
  EXPECT_EQ(cell.menuItems().front().representedPath, nested);
  // A name that is not UTF-8 is shown with replacement characters.
  const std::string odd = root + "/caf\xe9-\xff";
  std::filesystem::create_directories(odd);
  cell.setPath(odd);
  const QString title = cell.menuItems().front().title;
  EXPECT_TRUE(title.startsWith(QStringLiteral("caf"))) << title.toStdString();
  EXPECT_EQ(cell.menuItems().front().representedPath, odd);
}

}  // namespace
}  // namespace od
