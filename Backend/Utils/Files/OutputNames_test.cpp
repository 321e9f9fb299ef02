#include "Backend/Utils/Files/OutputNames.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

// What holds a made name, and the name the output takes beside it. Names given earlier in
// the run count as taken although nothing was written under them yet.
TEST(MadeOutputNames, EachOutputTakesANameNothingHolds) {
  test::ScratchFolder dir;
  std::ofstream(dir.file("user.kml")) << "mine";
  ASSERT_EQ(::symlink(dir.file("photo.jpg").c_str(), dir.file("link.kml").c_str()), 0);
  fs::create_directory(dir.file("folder.kml"));
  ASSERT_EQ(::mkfifo(dir.file("pipe.kml").c_str(), 0600), 0);
  std::ofstream(dir.file("busy.kml")) << "mine";
  std::ofstream(dir.file("busy_2.kml")) << "mine too";
  struct Row {
    const char* name;
    const char* placed;
  };
  const Row rows[] = {{"free.kml", "free.kml"},   {"user.kml", "user_2.kml"}, {"link.kml", "link_2.kml"},
                      {"folder.kml", "folder_2.kml"}, {"pipe.kml", "pipe_2.kml"}, {"busy.kml", "busy_3.kml"},
                      {"README", "README"}};
  MadeOutputNames names;
  for (const Row& row : rows) EXPECT_EQ(names.place(dir.path(), row.name), row.placed) << row.name;
  // Given in this run already: the next output of that name goes beside it.
  EXPECT_EQ(names.place(dir.path(), "free.kml"), "free_2.kml");
  EXPECT_EQ(names.placePath(dir.file("free.kml")), dir.file("free_3.kml"));
  EXPECT_EQ(names.place(dir.path(), "README"), "README_2");

  // A file the command may add to keeps its name; a link to one, or anything the check
  // refuses, does not.
  const auto mine = [](const std::string&) { return true; };
  EXPECT_EQ(MadeOutputNames().place(dir.path(), "user.kml", mine), "user.kml");
  EXPECT_EQ(MadeOutputNames().place(dir.path(), "link.kml", mine), "link_2.kml");
  EXPECT_EQ(MadeOutputNames().place(dir.path(), "user.kml", [](const std::string&) { return false; }), "user_2.kml");
  EXPECT_EQ(test::readFileBytes(dir.file("user.kml")), (std::vector<std::uint8_t>{'m', 'i', 'n', 'e'}));
}

// A link or a FIFO at an output's name is no file to replace: the output goes beside it
// without a question (none is asked here: the test has no host to answer one).
TEST(OutputNames, ALinkAtTheNameIsNeverOfferedForReplacing) {
  test::ScratchFolder dir;
  ASSERT_EQ(::symlink(dir.file("photo.jpg").c_str(), dir.file("w_02.jpg").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.file("pipe.jpg").c_str(), 0600), 0);
  OutputNames names;
  EXPECT_EQ(names.claim(dir.path(), "w_02.jpg"), std::optional<std::string>("w_02_2.jpg"));
  EXPECT_EQ(names.claim(dir.path(), "pipe.jpg"), std::optional<std::string>("pipe_2.jpg"));
  EXPECT_EQ(names.claim(dir.path(), "new.jpg"), std::optional<std::string>("new.jpg"));
  EXPECT_TRUE(names.skipped().empty());
  EXPECT_FALSE(names.stopped());
  // Not in silence: the notice says where each output went.
  const std::string notice = names.notice();
  EXPECT_NE(notice.find("w_02.jpg is no file to replace"), std::string::npos) << notice;
  EXPECT_NE(notice.find("written as pipe_2.jpg"), std::string::npos) << notice;
}

}  // namespace
}  // namespace od
