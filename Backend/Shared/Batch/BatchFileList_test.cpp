/*
 * Checks how batch lists are built, ordered, numbered and released, with real files in a scratch
 * folder. Most tests pass paths to buildBatchFileList and compare the names in list order; one
 * calls insertBatchFileListEntry directly to reach the sorted insert and the counters. Preferences
 * on the shared context steer ignoring and sorting, so they are set before the list is built. The
 * tests free their lists themselves.
 */
#include <gtest/gtest.h>

#include "Backend/Shared/Batch/BatchRecords.h"
#include "Backend/Shared/Batch/BatchTestSupport.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::BatchTest;
using Names = std::vector<std::string>;

TEST_F(BatchTest, ListOrderFollowsTheKindAndTheNumberSorting) {
  struct Case {
    int kind;
    bool numberSorting;
    Names expected;
  };
  const Names given = {"img10.png", "b.png", "img2.png", "A.png"};
  std::vector<std::string> paths;
  for (const std::string& n : given) paths.push_back(makeFile(n));
  // Kind 4 is not a sorted kind and keeps the given order even with number sorting on. For kind 1
  // the setting decides between 2 < 10, which puts img2 first, and the character order '1' < '2',
  // which puts img10 first.
  for (const Case& c : {Case{4, true, given}, Case{1, true, {"A.png", "b.png", "img2.png", "img10.png"}},
                        Case{1, false, {"A.png", "b.png", "img10.png", "img2.png"}}}) {
    context->userDefaults()->setUseNumberSorting(c.numberSorting);
    T_BatchFileRecS* head = nullptr;
    // Preset to 9 so that the zeros checked below prove the function wrote them.
    SInt32 files = 9, folders = 9;
    EXPECT_TRUE(buildBatchFileList(context.get(), paths, &head, c.kind, &files, &folders, 0));
    EXPECT_EQ(names(head), c.expected) << "kind " << c.kind << " number sorting " << c.numberSorting;
    EXPECT_EQ(files, 0) << "the driver counts the list itself";
    EXPECT_EQ(folders, 0);
    freeBatchFileListAndClear(&head);
    EXPECT_EQ(head, nullptr);
  }
}

TEST_F(BatchTest, ListEntriesDescribeTheItemsAndSkipWhatCannotBeListed) {
  const std::string file = makeFile("photo.jpg", "12345");
  const std::string folder = makeFolder("sub.d");
  makeFile("README");
  makeFile("skip.TMP");
  // Lower case with blanks at both ends: the item still matches "skip.TMP", because list and
  // extension are upper-cased and the ends are trimmed.
  context->stdUserDefaults()->setObject(PropertyValue(" tmp  xmp "), "ODBrowserIgnoreList");
  T_BatchFileRecS* head = nullptr;
  buildBatchFileList(context.get(), {file, folder, scratch.file("README"), scratch.file("skip.TMP"),
                                     scratch.file("missing.jpg")},
                     &head, 4, nullptr, nullptr, 0);
  // Two blanks in a row make an empty item: names without an extension are ignored too.
  ASSERT_EQ(names(head), (Names{"photo.jpg", "sub.d"}));
  EXPECT_EQ(head->kind, 0);
  EXPECT_EQ(head->dataSize, 5u);
  const FSRef root = refOf(scratch.path());
  // The entry stores the node ID of its folder, which is how it can be located again without a
  // path.
  EXPECT_EQ(head->parentDirID, getFSRefNodeID(&root));
  EXPECT_EQ(stringWithPascalString(head->targetName), "photo.jpg");
  EXPECT_EQ(head->reserved2, -1);
  EXPECT_EQ(head->next->kind, 1);
  FSRef located;
  // The way back: volume, parent ID and name must lead to the very path that was listed.
  ASSERT_EQ(makeFSRefOfBatchEntry(head, &located), noErr);
  EXPECT_EQ(POSIXPathOfFSRef(&located), file);
  freeBatchFileList(head);

  T_BatchFileRecS* single = nullptr;
  buildBatchFileList(context.get(), {}, &single, 1, nullptr, nullptr, 0);
  EXPECT_EQ(single, nullptr) << "an empty path list gives an empty list";
}

TEST_F(BatchTest, FirstOfFolderKindNumbersPerRunOfOneParent) {
  // Sorted by name the files of a and b interleave: numbering restarts at each change.
  const Names files = {"a/x1", "b/x2", "a/x3", "a/y1", "a/y2"};
  std::vector<std::string> paths;
  for (const std::string& f : files) paths.push_back(makeFile(f));
  T_BatchFileRecS* head = nullptr;
  buildBatchFileList(context.get(), paths, &head, kBatchKindFirstOfFolder, nullptr, nullptr, 0);
  ASSERT_EQ(names(head), (Names{"x1", "x2", "x3", "y1", "y2"}));
  std::vector<SInt64> indexes;
  for (T_BatchFileRecS* e = head; e; e = e->next) indexes.push_back(e->fileIndex);
  // The parents in sorted order are a, b, a, a, a. Each change restarts at 0, so x1, x2 and x3 all
  // get 0, and only y1 and y2 count on to 1 and 2.
  EXPECT_EQ(indexes, (std::vector<SInt64>{0, 0, 0, 1, 2}));
  freeBatchFileList(head);
}

TEST_F(BatchTest, InsertingEntriesCountsSortsAndRefusesNamesThatDoNotFit) {
  T_MehrfachKonvertRecS record{};
  T_BatchFileRecS *head = nullptr, *tail = nullptr;
  UInt8 added = 0;
  // The order c, a, b takes each path of the sorted insert: into an empty list, before the head,
  // and between two entries.
  for (const char* name : {"c", "a", "b"})
    insertBatchFileListEntry(context.get(), &record, 0, name, -1, 2, 3, nullptr, 0, -1, 1, 0, 0, 0, 0, &head,
                             &added, 1, &tail, 0);
  // Key -5 against 0 puts the folder first although "folder" sorts after a, b and c by name. It
  // raises the folder count and not the file count.
  insertBatchFileListEntry(context.get(), &record, 1, "folder", -1, 2, 4, nullptr, 0, -1, 0, 0, 0, 0, 0, &head,
                           nullptr, 1, &tail, -5);
  EXPECT_EQ(names(head), (Names{"folder", "a", "b", "c"})) << "a lower sort key goes first";
  EXPECT_EQ(record.filesCount, 3);
  EXPECT_EQ(record.foldersCount, 1);
  EXPECT_EQ(added, 1);

  // A name longer than 255 bytes would leave the entry naming its parent folder.
  insertBatchFileListEntry(context.get(), &record, 0, std::string(300, 'n'), -1, 2, 5, nullptr, 0, -1, 1, 0, 0, 0, 0,
                           &head, &added, 0, &tail, 0);
  EXPECT_EQ(names(head).size(), 4u);
  // The refused name must leave the counter alone as well as the list.
  EXPECT_EQ(record.filesCount, 3);
  EXPECT_TRUE(logged("does not fit"));
  freeBatchFileListAndClear(&head);
}

TEST_F(BatchTest, DateSortedCatalogueListsFilesWithoutCaptureDateFirst) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "exiftool");
  // name -> DateTimeOriginal (empty: no EXIF at all)
  const char* script = R"(
import subprocess, sys
from PIL import Image
folder = sys.argv[1]
for name, date in [("a.jpg", "2020:01:01 10:00:00"), ("b.jpg", ""), ("c.jpg", "2019:05:05 08:00:00"),
                   ("d.jpg", "2019:05:05 08:00:00")]:
    Image.new("RGB", (4, 4)).save(folder + "/" + name)
    if date:
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-DateTimeOriginal=" + date, folder + "/" + name],
                       check=True)
)";
  const std::string folder = makeFolder("photos");
  ASSERT_TRUE(test::runPython(folder, script, folder));
  // Room for the 19 characters of an EXIF date and its terminator.
  char date[20];
  const FSRef c = refOf(folder + "/c.jpg");
  readBatchEXIFDateString(&c, date);
  EXPECT_STREQ(date, "2019:05:05 08:00:00");
  std::vector<std::string> paths;
  // d comes before c here although both carry the same date, so the expected c, d order can only
  // come from the name comparison.
  for (const char* n : {"d.jpg", "a.jpg", "c.jpg", "b.jpg"}) paths.push_back(folder + "/" + n);
  // The value 1 switches the HTML catalogue from name order to date order.
  context->stdUserDefaults()->setObject(PropertyValue(1), "kODCatalogSorting");
  T_BatchFileRecS* head = nullptr;
  buildBatchFileList(context.get(), paths, &head, kBatchKindHTMLCatalog, nullptr, nullptr, 0);
  // b has no date and its empty string sorts first, then the two files of 2019 by name, then a
  // from 2020.
  EXPECT_EQ(names(head), (Names{"b.jpg", "c.jpg", "d.jpg", "a.jpg"}));
  ASSERT_TRUE(head && head->next);
  // The date stays in the entry after sorting, so it can be read without opening the file again.
  EXPECT_STREQ(head->next->exifDate, "2019:05:05 08:00:00");
  freeBatchFileList(head);
}

}  // namespace
}  // namespace od
