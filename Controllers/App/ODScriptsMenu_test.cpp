// The scripts menu made from the support folder on each opening, running a script, and the
// application commands' validation.
#include <sys/stat.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Controllers/App/AppTestSupport.h"
#include "Controllers/App/ODMenuHelper.h"
#include "Controllers/App/ODQtInterface.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using apptest::AppFixture;

class ScriptsMenu : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    support = getSupportFolderURL(1);
    ASSERT_FALSE(support.empty());
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(support + "/Scripts", ec);
    std::filesystem::remove_all(support + "/Actions", ec);
    AppFixture::TearDown();
  }
  // A file below the support folder with a Finder type (0 for none) and mode.
  std::string make(const std::string& relative, OSType type = 0, mode_t mode = 0644) {
    const std::string path = support + "/" + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    EXPECT_TRUE(test::writeFileBytes(path, {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'}));
    chmod(path.c_str(), mode);
    if (type) {
      FSRef ref{};
      FileInfo info{};
      EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr);
      info.fileType = type;
      EXPECT_EQ(setFSRefFinderInfo(&ref, &info), noErr);
    }
    return path;
  }
  static std::vector<QString> titles(const QMenu& menu) {
    std::vector<QString> list;
    for (QAction* a : menu.actions()) list.push_back(a->isSeparator() ? QStringLiteral("-") : a->text());
    return list;
  }
  std::string support;
};

// Scripts by type, by extension and by the executable bit, from subfolders too, sorted by
// name without regard to case; an untyped document is left out; saved batches follow.
// Each opening lists the folders again, so deleted scripts leave only the fixed item.
TEST_F(ScriptsMenu, ListsTheFoldersAnewOnEachOpening) {
  make("Scripts/b.scpt");
  make("Scripts/A", FOUR_CHAR_CODE("osas"));
  make("Scripts/notes.rtf");
  make("Scripts/more/c", FOUR_CHAR_CODE("APPL"));
  make("Scripts/more/deeper/Resize.sh", 0, 0755);
  make("Actions/Sharpen.batch", FOUR_CHAR_CODE("AKTI"));
  make("Actions/readme.txt", FOUR_CHAR_CODE("TEXT"));
  // A saved batch cut short (copied without its type): listed, disabled, saying why.
  const std::string cut = make("Actions/Cut.batch");
  test::writeFileBytes(cut, {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xD4, 0x01});
  // And one cut short in place, keeping its type.
  const std::string truncated = make("Actions/Truncated", FOUR_CHAR_CODE("AKTI"));
  std::ofstream(truncated, std::ios::binary | std::ios::trunc) << "bplist00\xD4\x01";

  QMenuBar bar;
  QMenu* menu = ODMenuHelper::addScriptsMenu(&bar);
  EXPECT_EQ(menu->menuAction()->data().toInt(), 900);
  ODMenuHelper::rebuildScriptsMenu(menu);
  ODMenuHelper::rebuildScriptsMenu(menu);  // a second opening makes the same list, not a second copy
  EXPECT_EQ(titles(*menu),
            (std::vector<QString>{"Open Scripts Folder", "-", "A", "b", "c", "Resize", "-", "Cut", "Sharpen",
                                  "Truncated"}));
  const QList<QAction*> items = menu->actions();
  EXPECT_EQ(items[2]->data().toString(), "performScript:");
  EXPECT_EQ(items[2]->property("path").toString().toStdString(), support + "/Scripts/A");
  EXPECT_EQ(items[7]->data().toString(), "performBatch:");
  EXPECT_EQ(items[8]->data().toString(), "performBatch:");
  EXPECT_EQ(items[8]->statusTip().indexOf(QStringLiteral("cannot be read")), -1)
      << "a typed batch in the older form, its functions outside its data";
  for (const int at : {7, 9}) {
    SCOPED_TRACE(items[at]->text().toStdString());
    EXPECT_FALSE(items[at]->isEnabled());
    EXPECT_NE(items[at]->statusTip().indexOf(QStringLiteral("cannot be read")), -1)
        << items[at]->statusTip().toStdString();
  }

  std::filesystem::remove_all(support + "/Scripts");
  std::filesystem::remove_all(support + "/Actions");
  ODMenuHelper::rebuildScriptsMenu(menu);
  EXPECT_EQ(titles(*menu), std::vector<QString>{"Open Scripts Folder"});
}

// Choosing a script starts it as a program with no arguments (no shell between); a file
// that cannot run says so and starts nothing. The folder command shows the Scripts folder.
TEST_F(ScriptsMenu, RunsExecutableScriptsOnly) {
  const std::string runs = make("Scripts/run me; rm -rf x", 0, 0755);
  const std::string plain = make("Scripts/plain.scpt");
  EXPECT_TRUE(controller->performScript(runs));
  ASSERT_EQ(user.startedPrograms.size(), 1u);
  EXPECT_EQ(user.startedPrograms[0].first, runs);
  EXPECT_TRUE(user.startedPrograms[0].second.empty());
  for (const std::string& refused : {plain, support + "/Scripts/gone"}) {
    EXPECT_FALSE(controller->performScript(refused)) << refused;
  }
  EXPECT_EQ(user.startedPrograms.size(), 1u);
  ASSERT_EQ(user.questions.size(), 2u);
  EXPECT_NE(user.questions[0].message.find("plain.scpt"), std::string::npos);

  controller->openScriptFolder();
  EXPECT_EQ(user.openedWithDefault, std::vector<std::string>{support + "/Scripts"});
  EXPECT_TRUE(std::filesystem::is_directory(support + "/Scripts"));
}

// A script runs as a process of its own and the interface goes on meanwhile; one that
// ends with a failing status is reported with what it wrote, one that succeeds is not.
TEST_F(ScriptsMenu, AFailingScriptIsReportedWithItsOwnWords) {
  ODInterfaceServices s = interfaceServices();
  s.startWatchedProgram = startWatchedProcess;
  installInterfaceServices(std::move(s));
  const std::string fails = make("Scripts/fails", 0, 0755);
  std::ofstream(fails) << "#!/bin/sh\necho 'no picture is open' >&2\nexit 3\n";
  const std::string works = make("Scripts/works", 0, 0755);
  std::ofstream(works) << "#!/bin/sh\nexit 0\n";
  ASSERT_TRUE(controller->performScript(works));
  ASSERT_TRUE(controller->performScript(fails));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (user.questions.empty() && std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  // The working script ended first or meanwhile; give it its chance to report wrongly.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_EQ(user.questions.size(), 1u);
  EXPECT_NE(user.questions[0].title.find("fails"), std::string::npos);
  EXPECT_EQ(user.questions[0].informative, "no picture is open");
}

// A modal window disables every command whose rule names it, while the save-all commands
// still follow the edited state; continuing a slide show and merging scanned pages have
// their own conditions.
TEST_F(ScriptsMenu, ValidationFollowsTheModalWindowAndTheOpenDocuments) {
  const std::string path = folder.file("a.png");
  apptest::makePicture(path, 4, 3);
  auto a = open(path);
  ASSERT_TRUE(a);
  a->updateChangeCount(kODChangeDone);
  const char* const modalBound[] = {"openGPXFile:",        "pageLayout:",    "slideShowForFolder:",
                                    "slideShowWithFind:",  "showPreferencesDialog:", "scanImage:",
                                    "closeAllDocuments:"};
  for (const char* action : modalBound) EXPECT_TRUE(controller->validateApplicationCommand(action)) << action;
  EXPECT_FALSE(controller->validateApplicationCommand("mergeScannedPages:"));  // one image only
  EXPECT_FALSE(controller->validateApplicationCommand("continueSlideShow:"));  // no show stopped
  const std::string second = folder.file("b.png");
  apptest::makePicture(second, 4, 3);
  ASSERT_TRUE(open(second));
  EXPECT_TRUE(controller->validateApplicationCommand("mergeScannedPages:"));
  user.modalWindow = true;
  for (const char* action : modalBound) EXPECT_FALSE(controller->validateApplicationCommand(action)) << action;
  EXPECT_FALSE(controller->validateApplicationCommand("mergeScannedPages:"));
  for (const char* action : {"saveAllDocuments:", "forseSaveAllDocuments:", "forceSaveAllDocumentsTo:"})
    EXPECT_TRUE(controller->validateApplicationCommand(action)) << action;
  EXPECT_TRUE(controller->validateApplicationCommand("someOtherAction:"));
}

}  // namespace
}  // namespace od
