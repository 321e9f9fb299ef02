// The document controller's commands on all open documents and its web-address test.
#include <chrono>
#include <filesystem>
#include <thread>

#include "Controllers/App/AppTestSupport.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using apptest::AppFixture;
UserDefaults& userDefaults() { return UserDefaults::standardUserDefaults(); }

struct Write {
  std::string path;
  bool saveAs, copy;
  bool askStandard, ask2000;  // the two option-dialog keys while the file was written
};

class AllDocumentsCommands : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ODImageDocument::setDocumentWriter([this](ODImageDocumentDataBridge*, const std::string& path, bool saveAs,
                                              bool copy, bool, bool, bool) {
      writes.push_back({path, saveAs, copy, userDefaults().boolForKey("ODJPEGAskBeforeSavingStandard"),
                        userDefaults().boolForKey("ODJPEG2000AskBeforeSaving")});
      return std::filesystem::path(path).filename().string().find("refuse") == std::string::npos;
    });
    userDefaults().setBool(true, "ODJPEGAskBeforeSavingStandard");
    userDefaults().setBool(false, "ODJPEG2000AskBeforeSaving");
  }
  void TearDown() override {
    userDefaults().removeObjectForKey("ODJPEGAskBeforeSavingStandard");
    userDefaults().removeObjectForKey("ODJPEG2000AskBeforeSaving");
    AppFixture::TearDown();
  }
  // An image document from a picture in the folder, edited or not.
  ODImageDocumentPtr picture(const std::string& name, bool edited) {
    const std::string path = folder.file(name);
    apptest::makePicture(path, 4, 3);
    auto d = open(path);
    if (d && edited) d->updateChangeCount(kODChangeDone);
    return d;
  }
  // An untitled, edited copy of the document under the name.
  ODImageDocumentPtr untitled(const ODImageDocumentPtr& source, const std::string& name) {
    return controller->makeDocumentCopy(source.get(), name);
  }
  void expectKeysAsBefore() {
    EXPECT_TRUE(userDefaults().boolForKey("ODJPEGAskBeforeSavingStandard"));
    EXPECT_FALSE(userDefaults().boolForKey("ODJPEG2000AskBeforeSaving"));
  }
  std::vector<Write> writes;
};

// Save all: edited documents in place, an untitled one through its panel, unedited ones
// left alone; the option dialogs are off for every write and back on afterwards.
TEST_F(AllDocumentsCommands, SaveAllSavesEditedDocumentsWithTheOptionDialogsOff) {
  auto a = picture("a.png", true), b = picture("b.png", false), c = picture("c.png", true);
  ASSERT_TRUE(a && b && c);
  auto copy = untitled(a, "copy.png");
  user.saveAnswers.push_back(ODSavePanelAnswer{folder.file("copy.png"), 26, 0});
  EXPECT_TRUE(controller->validateApplicationCommand("saveAllDocuments:"));
  controller->saveAllDocuments();
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0].path, folder.file("a.png"));
  EXPECT_EQ(writes[1].path, folder.file("c.png"));
  EXPECT_EQ(writes[2].path, folder.file("copy.png"));
  for (const Write& w : writes) EXPECT_FALSE(w.askStandard || w.ask2000) << w.path;
  EXPECT_EQ(user.savePanels.size(), 1u);
  for (const auto& d : {a, b, c, copy}) EXPECT_FALSE(d->isDocumentEdited()) << d->displayName();
  expectKeysAsBefore();
  EXPECT_FALSE(controller->validateApplicationCommand("saveAllDocuments:"));
  EXPECT_FALSE(controller->validateApplicationCommand("forceSaveAllDocumentsTo:"));
}

// Force save all: the first untitled document is named in its panel; the second follows
// into the same folder under its display name (made safe) and the same extension.
// A cancelled panel ends the run; the keys come back either way.
TEST_F(AllDocumentsCommands, ForceSaveAllNamesTheRestAfterTheFirstPanel) {
  auto source = picture("source.png", false);
  ASSERT_TRUE(source);
  auto first = untitled(source, "first");
  auto second = untitled(source, "../second/part");
  std::filesystem::create_directories(folder.file("out"));
  user.saveAnswers.push_back(ODSavePanelAnswer{folder.file("out/named.jpg"), 0, 0});
  controller->forceSaveAllDocuments();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].path, folder.file("out/named.jpg"));
  EXPECT_EQ(writes[1].path, folder.file("out/_second_part.jpg"));
  EXPECT_TRUE(writes[1].saveAs);
  EXPECT_EQ(controller->currentDirectory(), folder.file("out"));
  EXPECT_EQ(user.savePanels.size(), 1u);
  for (const Write& w : writes) EXPECT_FALSE(w.askStandard) << w.path;
  EXPECT_FALSE(first->forceSave() || second->forceSave());
  expectKeysAsBefore();

  writes.clear();
  auto third = untitled(source, "third");
  auto fourth = untitled(source, "fourth");
  controller->forceSaveAllDocuments();  // no answer: the panel is cancelled
  EXPECT_TRUE(writes.empty());
  EXPECT_TRUE(third->fileURL().empty() && fourth->fileURL().empty());
  expectKeysAsBefore();
}

// Force save to a folder: a document whose file is there is saved in place, the others
// are copies there under safe names (never outside the folder) and keep their files;
// failures are listed in one alert.
TEST_F(AllDocumentsCommands, ForceSaveToAFolderWritesSafeNamesAndReportsFailures) {
  std::filesystem::create_directories(folder.file("dest"));
  auto inside = picture("dest/inside.png", false);
  auto outside = picture("outside.png", true);
  ASSERT_TRUE(inside && outside);
  auto slash = untitled(outside, "a/b");
  auto dots = untitled(outside, "../../up");
  auto refused = untitled(outside, "refuse me");
  const auto failed = controller->forceSaveAllDocumentsTo(folder.file("dest"));
  ASSERT_EQ(writes.size(), 5u);
  const std::string dest = std::filesystem::weakly_canonical(folder.file("dest")).string();
  EXPECT_EQ(writes[0].path, dest + "/inside.png");
  EXPECT_FALSE(writes[0].copy);
  EXPECT_EQ(writes[1].path, dest + "/outside.png");
  EXPECT_TRUE(writes[1].copy);
  EXPECT_EQ(writes[2].path, dest + "/a_b");
  EXPECT_EQ(writes[3].path, dest + "/_.._up");
  for (const Write& w : writes) EXPECT_EQ(std::filesystem::path(w.path).parent_path().string(), dest) << w.path;
  EXPECT_EQ(outside->fileURL(), folder.file("outside.png"));
  EXPECT_TRUE(slash->fileURL().empty());
  EXPECT_EQ(failed, std::vector<std::string>{"refuse me"});
  ASSERT_EQ(user.questions.size(), 1u);
  EXPECT_NE(user.questions[0].informative.find("refuse me"), std::string::npos);
}

// Force save all names the untitled documents after the first panel's file: two of one
// name get two files.
TEST_F(AllDocumentsCommands, ForceSaveAllGivesSameNamedDocumentsTheirOwnFiles) {
  auto source = picture("source.png", false);
  ASSERT_TRUE(source);
  untitled(source, "first");
  untitled(source, "named");
  untitled(source, "named");
  std::filesystem::create_directories(folder.file("out"));
  user.saveAnswers.push_back(ODSavePanelAnswer{folder.file("out/named.jpg"), 0, 0});
  controller->forceSaveAllDocuments();
  std::vector<std::string> paths;
  for (const Write& w : writes) paths.push_back(w.path);
  EXPECT_EQ(paths, (std::vector<std::string>{folder.file("out/named.jpg"), folder.file("out/named_2.jpg"),
                                             folder.file("out/named_3.jpg")}));
}

// Two documents of one name never share a file: the later ones take the first free
// numbered name, also when the name belongs to a document saved there in place.
TEST_F(AllDocumentsCommands, ForceSaveToAFolderGivesSameNamedDocumentsTheirOwnFiles) {
  std::filesystem::create_directories(folder.file("dest"));
  auto source = picture("a.jpg", true);
  auto inPlace = picture("dest/b.jpg", true);
  ASSERT_TRUE(source && inPlace);
  ASSERT_TRUE(test::writeFileBytes(folder.file("dest/a_2.jpg"), {'x'}));
  untitled(source, "b.jpg");  // comes after the document whose file dest/b.jpg is
  untitled(source, "a.jpg");
  untitled(source, "a.jpg");
  controller->forceSaveAllDocumentsTo(folder.file("dest"));
  const std::string dest = std::filesystem::weakly_canonical(folder.file("dest")).string();
  std::vector<std::string> paths;
  for (const Write& w : writes) paths.push_back(w.path);
  EXPECT_EQ(paths, (std::vector<std::string>{dest + "/a.jpg", dest + "/b.jpg", dest + "/b_2.jpg",
                                             dest + "/a_3.jpg", dest + "/a_4.jpg"}));
}

// What the copy job reports, and a stop pressed once a number of files are done.
struct CopyReports {
  std::vector<int> codes;
  std::vector<std::string> texts;
  int stopAfter = -1;
  static void report(SInt16 code, void* context, const std::string* text, UInt8* cancel) {
    auto* r = static_cast<CopyReports*>(context);
    if (text) {
      r->texts.push_back(*text);
      return;
    }
    r->codes.push_back(code);
    if (r->stopAfter >= 0 && code != 255 && int(r->codes.size()) >= r->stopAfter) *cancel = 1;
  }
};

// The copy job: a taken name becomes the first free "name_n.ext" and nothing is replaced;
// the percentages are whole parts of the files done times the step; a stop still ends
// with 255; what could not be copied is named.
TEST_F(AllDocumentsCommands, CopyListNumbersTakenNamesAndReportsEachFile) {
  std::filesystem::create_directories(folder.file("dest"));
  std::filesystem::create_directories(folder.file("src/sub"));
  for (const char* name : {"dest/a.jpg", "dest/a_2.jpg"}) ASSERT_TRUE(test::writeFileBytes(folder.file(name), {'o'}));
  std::vector<std::string> seven;
  for (int i = 0; i < 7; ++i) {
    seven.push_back(folder.file("src/f" + std::to_string(i) + ".png"));
    ASSERT_TRUE(test::writeFileBytes(seven.back(), {std::uint8_t('0' + i)}));
  }
  ASSERT_TRUE(test::writeFileBytes(folder.file("src/a.jpg"), {'n', 'e', 'w'}));

  CopyReports three;
  const auto failed = ODDocumentController::copyListToFolderOperation(
      {folder.file("src/a.jpg"), folder.file("src/missing.png"), folder.file("src/sub")}, folder.file("dest"),
      CopyReports::report, &three);
  EXPECT_EQ(three.codes, (std::vector<int>{33, 66, 100, 255}));
  EXPECT_EQ(three.texts.front(), "Processing file: a.jpg");
  EXPECT_EQ(failed, (std::vector<std::string>{"missing.png", "sub"}));
  EXPECT_EQ(test::readFileBytes(folder.file("dest/a_3.jpg")), (std::vector<std::uint8_t>{'n', 'e', 'w'}));
  EXPECT_EQ(test::readFileBytes(folder.file("dest/a.jpg")), std::vector<std::uint8_t>{'o'});

  CopyReports all;
  EXPECT_TRUE(ODDocumentController::copyListToFolderOperation(seven, folder.file("dest"), CopyReports::report, &all).empty());
  EXPECT_EQ(all.codes, (std::vector<int>{14, 28, 42, 57, 71, 85, 100, 255}));

  std::filesystem::create_directories(folder.file("stopped"));
  CopyReports stopped;
  stopped.stopAfter = 2;
  ODDocumentController::copyListToFolderOperation({seven.begin(), seven.begin() + 5}, folder.file("stopped"),
                                                  CopyReports::report, &stopped);
  EXPECT_EQ(stopped.codes, (std::vector<int>{20, 40, 255}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.file("stopped")), {}), 2);
}

// The copy asks first: Cancel (the default) copies nothing; Copy runs the job, and the
// files it could not copy are named in one note at its end.
TEST_F(AllDocumentsCommands, CopyListAsksAndNamesWhatFailed) {
  std::filesystem::create_directories(folder.file("dest"));
  ASSERT_TRUE(test::writeFileBytes(folder.file("one.png"), {'1'}));
  const std::vector<std::string> list = {folder.file("one.png"), folder.file("gone.png")};
  controller->copyListToFolder(list, folder.file("dest"));
  ASSERT_EQ(user.questions.size(), 1u);
  EXPECT_EQ(user.questions[0].message, "Do you really want to copy 2 files?");
  EXPECT_EQ(user.questions[0].defaultButton, "Cancel");
  EXPECT_EQ(user.questions[0].otherButton, "Copy");
  EXPECT_FALSE(std::filesystem::exists(folder.file("dest/one.png")));

  user.answers.push_back(kODAlertOtherReturn);
  std::optional<std::vector<std::string>> failed;
  controller->copyListToFolder(list, folder.file("dest"), [&failed](const std::vector<std::string>& f) { failed = f; });
  for (int i = 0; i < 500 && !failed; ++i) {
    drainMainQueue();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(failed);
  EXPECT_EQ(*failed, std::vector<std::string>{"gone.png"});
  EXPECT_TRUE(std::filesystem::exists(folder.file("dest/one.png")));
  ASSERT_EQ(user.questions.size(), 3u);
  EXPECT_NE(user.questions[2].informative.find("gone.png"), std::string::npos);
}

// A document of another kind, standing in for a collage.
struct OtherDocument : ODDocument {
  bool readFromURL(const std::string&, const std::string&, ODError*) override { return true; }
};

// Close all closes unchanged images only, asking nothing; it needs an image and no modal window.
TEST_F(AllDocumentsCommands, CloseAllKeepsEditedImagesAndOtherDocuments) {
  auto other = std::make_shared<OtherDocument>();
  controller->addDocument(other);
  EXPECT_FALSE(controller->validateApplicationCommand("closeAllDocuments:"));
  auto a = picture("a.png", false), b = picture("b.png", true), c = picture("c.png", false);
  EXPECT_TRUE(controller->validateApplicationCommand("closeAllDocuments:"));
  user.modalWindow = true;
  EXPECT_FALSE(controller->validateApplicationCommand("closeAllDocuments:"));
  user.modalWindow = false;
  controller->closeAllDocuments();
  EXPECT_TRUE(a->isClosed() && c->isClosed());
  EXPECT_FALSE(b->isClosed());
  EXPECT_FALSE(other->isClosed());
  EXPECT_EQ(controller->documents().size(), 2u);
  EXPECT_TRUE(user.questions.empty());
}

// A merge without a mergeable picture (an empty file, a text file) opens nothing and says
// so; a kind beyond the six starts nothing.
TEST_F(AllDocumentsCommands, AMergeWithoutResultTellsTheUser) {
  std::filesystem::create_directories(folder.file("merge"));
  ASSERT_TRUE(test::writeFileBytes(folder.file("merge/empty.png"), {}));
  ASSERT_TRUE(test::writeFileBytes(folder.file("merge/notes.txt"), {'h', 'i'}));
  int heard = 0;
  controller->mergeFolderToFile(folder.file("merge"), 9, [&heard](const ODImageDocumentPtr&) { ++heard; });
  bool ended = false;
  ODImageDocumentPtr made;
  controller->mergeFolderToFile(folder.file("merge"), 0, [&](const ODImageDocumentPtr& d) {
    ended = true;
    made = d;
  });
  for (int i = 0; i < 500 && !ended; ++i) {
    drainMainQueue();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(ended);
  EXPECT_EQ(heard, 0);
  EXPECT_FALSE(made);
  EXPECT_EQ(controller->documents().size(), 0u);
  ASSERT_EQ(user.questions.size(), 1u);
  EXPECT_NE(user.questions[0].informative.find(folder.file("merge")), std::string::npos);
}

// A web address parses as http, https or ftp with a host; it is escaped as UTF-8.
TEST(WebAddress, OnlyWebURLsWithAHostPassAndEscapeAsUTF8) {
  const struct {
    const char* text;
    bool web;
  } cases[] = {{"http://example.org/a.jpg", true}, {"HTTPS://EXAMPLE.ORG/A.JPG", true},
               {"ftp://files.example.org/x.png", true}, {"http://x/../../etc", true},
               {"http://[::1]:8080/a.png", true},        {"http://a", false},
               {"httpfoo://bar", false},                 {"httpx://example.org", false},
               {"file:///etc/passwd", false},            {"http:///nohost/a", false},
               {"http://exa mple.org/a", false},         {"http://host:12ab/x", false},
               {"http://-bad.example/a", false},         {"", false}};
  for (const auto& c : cases) EXPECT_EQ(ODDocumentController::isWebUrl(c.text), c.web) << c.text;
  EXPECT_EQ(ODDocumentController::escapedWebUrl("http://example.org/caf\xC3\xA9.jpg"),
            std::optional<std::string>("http://example.org/caf%C3%A9.jpg"));
  EXPECT_EQ(ODDocumentController::escapedWebUrl("http://example.org/a%20b.jpg?x=1&y=\"2\""),
            std::optional<std::string>("http://example.org/a%20b.jpg?x=1&y=%222%22"));
  EXPECT_FALSE(ODDocumentController::escapedWebUrl("httpfoo://bar"));
}

}  // namespace
}  // namespace od
