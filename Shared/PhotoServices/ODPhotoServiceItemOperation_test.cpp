#include "Shared/PhotoServices/ODPhotoServiceItemOperation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "Backend/Utils/Files/TemporaryFiles.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

// A transfer that "downloads" each item's name as its bytes at once.
class RecordingTransfer final : public ODPhotoServiceItemOperation {
 public:
  using ODPhotoServiceItemOperation::ODPhotoServiceItemOperation;
  std::string operationString(bool capitalized) const override { return capitalized ? "Transfer" : "transfer"; }
  struct Call {
    std::string key, destination;
    bool ask;
  };
  std::vector<Call> calls;

 protected:
  bool performOperationWithItem(const ODPhotoServiceItem& item, const std::optional<std::string>& destination,
                                bool ask) override {
    calls.push_back({item.key, destination.value_or(""), ask});
    std::string error;
    const bool saved = saveImageData("new " + item.key, *destination, ask, &error);
    operationDidFinish(item, saved || error.empty() ? std::nullopt : std::optional<std::string>(error));
    return true;
  }
};

std::string contents(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PhotoServiceItemOperation, ConflictsAskOrRenameAndDownloadsGoThroughATemporaryFile) {
  test::ScratchFolder folder;
  std::ofstream(folder.file("b.jpg")) << "old b";
  const std::vector<ODPhotoServiceItem> items{{"1", "a.jpg", "A", 10},
                                              {"2", "b.jpg", "B", 20},
                                              {"3", "../../escape.jpg", "C", 30}};
  for (const bool rename : {false, true}) {
    auto op = std::shared_ptr<RecordingTransfer>(new RecordingTransfer(items, folder.path()));
    op->setShouldRename(rename);
    int asked = 0;
    op->askToOverwrite = [&](const std::string&, const std::string&) {
      ++asked;
      return false;  // the user keeps the old file
    };
    ASSERT_TRUE(test::runToEnd(op));
    ASSERT_EQ(op->calls.size(), 3u);
    EXPECT_EQ(op->calls[0].destination, folder.file("a.jpg"));
    EXPECT_EQ(op->calls[1].ask, !rename);
    if (rename) {
      EXPECT_NE(op->calls[1].destination, folder.file("b.jpg"));
      EXPECT_EQ(contents(op->calls[1].destination), "new 2");
    }
    EXPECT_EQ(asked, rename ? 0 : 1);
    EXPECT_EQ(contents(folder.file("b.jpg")), "old b") << "declining keeps the old file";
    // An item's name never leads out of the folder.
    EXPECT_EQ(op->calls[2].destination, folder.file("escape.jpg"));
    EXPECT_EQ(op->progressInfoString().rfind("Processed 3 of 3 items - Remaining time: ", 0), 0u)
        << op->progressInfoString();
    EXPECT_DOUBLE_EQ(op->progress(), 100.0);
    fs::remove(folder.file("a.jpg"));
    fs::remove(folder.file("escape.jpg"));
  }
  for (const auto& entry : fs::directory_iterator(getAppTempFolderURL()))
    EXPECT_FALSE(entry.path().filename().string().starts_with("od_")) << entry.path();
}

// The file question's answers over two taken names: nothing downloaded is dropped unless
// the user kept the old file, a rename keeps both files, and an answer for all holds
// for the second name without asking again.
TEST(PhotoServiceItemOperation, EveryAnswerOfTheFileQuestionKeepsWhatItSays) {
  struct Case {
    const char* what;
    std::vector<test::ScriptedHost::ExistsAnswer> answers;
    std::size_t asked;
    std::map<std::string, std::string> files;  // the folder's files afterwards
  };
  const Case cases[] = {
      {"keep, keep", {{1, ""}, {1, ""}}, 2, {{"b.jpg", "old b"}, {"c.jpg", "old c"}}},
      {"replace, keep", {{3, ""}, {1, ""}}, 2, {{"b.jpg", "new 2"}, {"c.jpg", "old c"}}},
      {"replace all", {{4, ""}}, 1, {{"b.jpg", "new 2"}, {"c.jpg", "new 3"}}},
      {"keep all", {{5, ""}}, 1, {{"b.jpg", "old b"}, {"c.jpg", "old c"}}},
      {"rename all automatically",
       {{7, ""}},
       1,
       {{"b.jpg", "old b"}, {"c.jpg", "old c"}, {"b copy.jpg", "new 2"}, {"c copy.jpg", "new 3"}}},
      {"a typed name, then keep",
       {{10, "mine.jpg"}, {1, ""}},
       2,
       {{"b.jpg", "old b"}, {"c.jpg", "old c"}, {"mine.jpg", "new 2"}}},
      {"a typed name that leaves the folder is kept out",
       {{10, "../out.jpg"}, {1, ""}},
       2,
       {{"b.jpg", "old b"}, {"c.jpg", "old c"}}},
  };
  for (const Case& c : cases) {
    test::ScratchFolder folder;
    const std::string inside = folder.file("in");
    fs::create_directory(inside);
    std::ofstream(inside + "/b.jpg") << "old b";
    std::ofstream(inside + "/c.jpg") << "old c";
    test::ScriptedHost host;
    host.existsAnswers.assign(c.answers.begin(), c.answers.end());
    auto op = std::shared_ptr<RecordingTransfer>(
        new RecordingTransfer({{"2", "b.jpg", "B", 20}, {"3", "c.jpg", "C", 30}}, inside));
    ASSERT_TRUE(test::runToEnd(op)) << c.what;
    EXPECT_EQ(host.existsQuestions.size(), c.asked) << c.what;
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(inside)) files[entry.path().filename().string()] = contents(entry.path());
    EXPECT_EQ(files, c.files) << c.what;
    EXPECT_FALSE(fs::exists(folder.file("out.jpg"))) << c.what;
  }
}

TEST(PhotoServiceItemOperation, DownloadsTakeTheModeOfTheUsersNewFiles) {
  // The temporary a download goes through is private; the file in place is not, but as
  // the umask says (new and replacing an older file alike).
  struct Case {
    mode_t umask, mode;
  };
  for (const Case& c : {Case{022, 0644}, Case{027, 0640}, Case{077, 0600}, Case{002, 0664}}) {
    test::ScratchFolder folder;
    std::ofstream(folder.file("b.jpg")) << "old b";
    ::chmod(folder.file("b.jpg").c_str(), 0600);
    const mode_t saved = ::umask(c.umask);
    auto op = std::shared_ptr<RecordingTransfer>(
        new RecordingTransfer({{"1", "a.jpg", "A", 10}, {"2", "b.jpg", "B", 20}}, folder.path()));
    op->askToOverwrite = [](const std::string&, const std::string&) { return true; };
    const bool ran = test::runToEnd(op);
    ::umask(saved);
    ASSERT_TRUE(ran);
    for (const char* name : {"a.jpg", "b.jpg"}) {
      struct stat st {};
      ASSERT_EQ(::stat(folder.file(name).c_str(), &st), 0) << name;
      EXPECT_EQ(st.st_mode & 0777, c.mode) << name << " under umask " << std::oct << c.umask;
    }
    EXPECT_EQ(contents(folder.file("b.jpg")), "new 2");
  }
}

}  // namespace
}  // namespace od
