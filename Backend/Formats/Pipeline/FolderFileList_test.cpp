/*
 * Checks the folder listing against real files written into a test folder. Each test goes through
 * list(), which calls listFolderFiles, copies the chain into plain vectors and frees it, so the
 * tests compare values and the freeing is exercised every time. The preference for number sorting
 * is set on the context before listing.
 */
#include "Backend/Formats/Pipeline/FolderFileList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/CoreContextSupport.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

struct Listed {
  std::vector<std::string> names;
  std::vector<std::string> prefixes;
  // Starts at a value the listing never reports, so an index left unwritten can't pass for the -1
  // of an empty folder.
  SInt32 lastIndex = -2;
  SInt32 folders = 0;
};

Listed list(ODBContextManager* context, const test::TestFolder& folder, bool recurse, SInt32 maxDepth,
            SInt32 sortKind = kFolderSortByName) {
  Listed out;
  FSRef start = folder.ref();
  ODFolderFileEntry* head =
      listFolderFiles(context, recurse, sortKind, false, maxDepth, &start, true, &out.folders, &out.lastIndex);
  for (ODFolderFileEntry* e = head; e; e = e->next) {
    out.names.push_back(e->name);
    // Built from pointer and size, as the handle's bytes carry no terminating zero.
    out.prefixes.emplace_back(*e->pathPrefix, std::size_t(GetHandleSize(e->pathPrefix)));
  }
  // A copy is handed to the freeing call, which resets it to -1; out.lastIndex keeps what the
  // listing reported.
  SInt32 last = out.lastIndex;
  freeFolderFileList(&head, &last);
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(last, -1);
  return out;
}

TEST(FolderFileList, NamesSortByNumberWhenThePreferenceIsOn) {
  auto context = test::makeCoreContext();
  test::TestFolder folder;
  for (const char* name : {"img10.jpg", "IMG2.jpg", "img1.jpg"}) folder.write(name, "x");
  struct Case {
    SInt64 numberSorting;
    std::vector<std::string> expected;
  };
  // With number sorting 2 comes before 10. Without it the digits compare one by one, so "img10"
  // precedes "IMG2" because '1' is below '2'. Both orders ignore case.
  const Case cases[] = {
      {1, {"img1.jpg", "IMG2.jpg", "img10.jpg"}},
      {0, {"img1.jpg", "img10.jpg", "IMG2.jpg"}},
  };
  for (const Case& c : cases) {
    context->paramPtr()->useNumberSorting = c.numberSorting;
    Listed l = list(context.get(), folder, false, 1);
    EXPECT_EQ(l.names, c.expected) << c.numberSorting;
    EXPECT_EQ(l.lastIndex, 2);
  }
}

TEST(FolderFileList, SidecarsHiddenFilesAndCameraFoldersAreLeftOut) {
  auto context = test::makeCoreContext();
  context->paramPtr()->useNumberSorting = 1;
  test::TestFolder folder;
  for (const char* name : {"a.jpg", "a.THM", "a.xmp", ".hidden.jpg", "Originals/o.jpg", "Thumbs/t.jpg",
                           "sub/b.jpg", "sub/deeper/c.jpg", "Tool.app/inside.jpg"})
    folder.write(name, "x");

  struct Case {
    bool recurse;
    SInt32 maxDepth;
    std::vector<std::string> names;
    std::vector<std::string> prefixes;
    SInt32 folders;
  };
  // The start folder is depth 1, so maxDepth 1 enters nothing even with recurse, 2 reaches "sub"
  // and 3 "sub/deeper". The folder count shows that "Originals", "Thumbs" and "Tool.app" are not
  // entered at all, rather than walked and found empty.
  const Case cases[] = {
      {true, 1, {"a.jpg"}, {""}, 0},
      {false, 3, {"a.jpg"}, {""}, 0},
      {true, 2, {"a.jpg", "b.jpg"}, {"", ":sub"}, 1},
      {true, 3, {"a.jpg", "b.jpg", "c.jpg"}, {"", ":sub", ":sub:deeper"}, 2},
  };
  for (const Case& c : cases) {
    Listed l = list(context.get(), folder, c.recurse, c.maxDepth);
    EXPECT_EQ(l.names, c.names) << c.recurse << c.maxDepth;
    EXPECT_EQ(l.prefixes, c.prefixes) << c.recurse << c.maxDepth;
    EXPECT_EQ(l.folders, c.folders) << c.recurse << c.maxDepth;
  }

  test::TestFolder empty;
  Listed none = list(context.get(), empty, true, 3);
  EXPECT_TRUE(none.names.empty());
  EXPECT_EQ(none.lastIndex, -1);
}

TEST(FolderFileList, SizesOrderTheListBySizeKind) {
  auto context = test::makeCoreContext();
  test::TestFolder folder;
  // The sizes 300, 1 and 20 give exactly the reverse of the order by name, so a listing that
  // ignored the sort kind would fail.
  folder.write("big.png", std::string(300, 'x'));
  folder.write("small.png", "x");
  folder.write("middle.png", std::string(20, 'x'));
  Listed l = list(context.get(), folder, false, 1, kFolderSortBySize);
  EXPECT_EQ(l.names, (std::vector<std::string>{"small.png", "middle.png", "big.png"}));
}

}  // namespace
}  // namespace od
