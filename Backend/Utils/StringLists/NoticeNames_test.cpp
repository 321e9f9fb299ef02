/*
 * Checks the names chosen for lists of paths, and the sentences rewritten with those names,
 * against literal results.
 */
#include "Backend/Utils/StringLists/NoticeNames.h"

#include <gtest/gtest.h>

namespace od {
namespace {

TEST(NoticeNames, FilesOfOneNameAreToldApartByTheirPaths) {
  struct Case {
    const char* what;
    std::vector<std::string> paths, names;
  };
  // "/raw/a.jpg" and "/x/raw/a.jpg" still clash at two components; at the third step the first
  // gains its leading slash and the second its "x".
  const Case cases[] = {
      {"distinct names", {"/p/a.jpg", "/q/b.jpg"}, {"a.jpg", "b.jpg"}},
      {"one name in two folders", {"/p/2023/a.jpg", "/p/2024/a.jpg", "/p/b.jpg"}, {"2023/a.jpg", "2024/a.jpg", "b.jpg"}},
      {"folders of one name too", {"/x/raw/a.jpg", "/y/raw/a.jpg"}, {"x/raw/a.jpg", "y/raw/a.jpg"}},
      {"one path the end of another", {"/raw/a.jpg", "/x/raw/a.jpg"}, {"/raw/a.jpg", "x/raw/a.jpg"}},
      {"the same path twice is one file", {"/p/a.jpg", "/p/a.jpg"}, {"a.jpg", "a.jpg"}},
      {"doubled slashes", {"/p//a.jpg", "/q/a.jpg/"}, {"p/a.jpg", "q/a.jpg"}},
  };
  for (const Case& c : cases) EXPECT_EQ(namesTellingApart(c.paths), c.names) << c.what;
}

TEST(NoticeNames, SentencesNameEachFileOnce) {
  // In the first two sentences the opening word equals the file's name and must stay. The last has
  // no path, so its text is left alone.
  const std::string text = sentencesNamingFilesApart(
      {{"/p/2023/file", "The file file is empty and was skipped."},
       {"/p/2024/file", "The file file is empty and was skipped."},
       {"/p/b.jpg", "The file b.jpg is cut short."},
       {"", "The file x/pipe was not copied."}},
      "\n");
  EXPECT_EQ(text,
            "The file 2023/file is empty and was skipped.\nThe file 2024/file is empty and was skipped.\n"
            "The file b.jpg is cut short.\nThe file x/pipe was not copied.");
}

}  // namespace
}  // namespace od
