/*
 * Tests unpacking with archives built in memory and real folders on disk, and the gzip and
 * unreadable-file steps with recorded alerts and dialogs. makeTarGz uses libarchive's writer
 * directly, while reading goes through the code under test. listTree turns a folder into a sorted
 * list, so a test compares everything that was written and also notices a file in the wrong place.
 */
#include "Backend/Formats/Intake/ArchiveUnpacking.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/CoreContextSupport.h"
#include "Backend/Utils/Compression.h"
#include "Backend/Utils/Files/TestFolder.h"

namespace od {
namespace {

// A non-null symlink makes the member a symbolic link to that target; its bytes are then not
// written.
struct Member {
  std::string name;
  std::string bytes;
  const char* symlink = nullptr;
};

// A gzip-compressed tar (ustar/pax) made in memory.
std::vector<UInt8> makeTarGz(const std::vector<Member>& members) {
  archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  archive_write_add_filter_gzip(a);
  // The writer gets a fixed 1 MiB, so the compressed archive has to fit into it; used receives the
  // size really written.
  std::vector<UInt8> out(1 << 20);
  size_t used = 0;
  archive_write_open_memory(a, out.data(), out.size(), &used);
  for (const Member& m : members) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, m.name.c_str());
    if (m.symlink) {
      archive_entry_set_filetype(e, AE_IFLNK);
      archive_entry_set_symlink(e, m.symlink);
      archive_entry_set_perm(e, 0777);
    } else {
      archive_entry_set_filetype(e, AE_IFREG);
      archive_entry_set_perm(e, 0644);
      // A tar header stands before the data and holds its size, so the size is set before the
      // header is written.
      archive_entry_set_size(e, la_int64_t(m.bytes.size()));
    }
    archive_write_header(a, e);
    if (!m.symlink) archive_write_data(a, m.bytes.data(), m.bytes.size());
    archive_entry_free(e);
  }
  // Closing writes the end of the tar and of the gzip stream, so used is final only after it.
  archive_write_close(a);
  archive_write_free(a);
  out.resize(used);
  return out;
}

// Every path below the root, relative to it.
std::vector<std::string> listTree(const std::string& root) {
  std::vector<std::string> out;
  for (auto& e : std::filesystem::recursive_directory_iterator(root))
    out.push_back(std::filesystem::relative(e.path(), root).string());
  // Directory iteration has no fixed order; sorting makes the lists comparable.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ArchiveUnpacking, HostileMembersStayInsideTheFolder) {
  test::TestFolder folder;
  // The target lies one level below the test root, so a member that climbed out by ".." would show
  // up in the list of the root.
  std::filesystem::create_directories(folder.at("out"));
  std::vector<UInt8> tgz = makeTarGz({{"ok/a.txt", "fine"},
                                      {"../evil", "escaped"},
                                      {"ok/../../evil2", "escaped"},
                                      {"/abs/evil3", "absolute"},
                                      {"link", "", "/etc"},
                                      {"link/passwd", "through the link"}});
  ArchiveResult r = unpackArchiveIntoFolder(tgz.data(), tgz.size(), folder.at("out"), "t.tar.gz");
  EXPECT_FALSE(r.ok);  // refused members make the run a failure
  // Refused are "../evil", "ok/../../evil2" and the link itself; the absolute name and
  // "link/passwd" are written.
  EXPECT_EQ(r.membersRefused, 3u);
  // The absolute name lands inside; the link was never made, so "link" is a folder.
  EXPECT_EQ(listTree(folder.path), (std::vector<std::string>{"out", "out/abs", "out/abs/evil3", "out/link",
                                                             "out/link/passwd", "out/ok", "out/ok/a.txt"}));
  EXPECT_EQ(folder.read("out/ok/a.txt"), "fine");
}

TEST(ArchiveUnpacking, ReportsDamageBombsAndUnpacksPlainGzip) {
  test::TestFolder folder;
  std::vector<UInt8> tgz = makeTarGz({{"a.txt", std::string(5000, 'a')}, {"b.txt", "b"}});
  // Half of the bytes keep the gzip beginning but lose the end of the stream.
  std::vector<UInt8> damaged(tgz.begin(), tgz.begin() + long(tgz.size() / 2));
  // 16 MiB of zeros are sixteen times the 1 MiB limit of the case that uses them.
  std::vector<UInt8> zeros(16 << 20, 0);
  std::vector<UInt8> bomb = gzipData(zeros, 9);
  std::string photo = "not really a PNG, but bytes all the same";
  std::vector<UInt8> gz = gzipData(test::bytesOf(photo));
  struct Case {
    const char* label;
    const std::vector<UInt8>* data;
    const char* fileName;
    std::uint64_t limit;
    bool ok;
    std::vector<std::string> tree;
  };
  const Case cases[] = {
      {"tar.gz", &tgz, "t.tgz", 1 << 20, true, {"a.txt", "b.txt"}},
      {"damaged", &damaged, "t.tgz", 1 << 20, false, {}},
      {"gzip bomb", &bomb, "zeros.gz", 1 << 20, false, {}},
      {"single gzip file", &gz, "photo.png.gz", 1 << 20, true, {"photo.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case gets its own folder, numbered 1 to 4 in table order, which is why the photo is
    // read from "4" at the end.
    std::string out = makeNumberedSubfolder(folder.path);
    ASSERT_FALSE(out.empty());
    ArchiveLimits limits;
    limits.maxTotalBytes = c.limit;
    ArchiveResult r = unpackArchiveIntoFolder(c.data->data(), c.data->size(), out, c.fileName, limits);
    EXPECT_EQ(r.ok, c.ok);
    // A failed run may leave earlier members behind, so the tree is compared only after a success.
    if (c.ok) {
      EXPECT_EQ(listTree(out), c.tree);
    }
    EXPECT_LE(r.bytesWritten, c.limit);  // the limit is a ceiling: a block that would pass it is not written
  }
  EXPECT_EQ(folder.read("4/photo.png"), photo);
}

TEST(ArchiveUnpacking, OffersOnlyGzipAndReportsUnreadableFiles) {
  auto context = test::makeCoreContext();  // the core's start installs its own questions
  test::AlertRecorder rec;
  // Real gzip data, turned down for its length alone, since the step wants more than 99 bytes.
  std::vector<UInt8> small = gzipData(test::bytesOf("x"));
  ASSERT_LE(small.size(), 99u);
  EXPECT_FALSE(offerArchiveUnpacking(context.get(), "s.gz", small.data(), small.size(), nullptr));
  std::vector<UInt8> big = gzipData(test::bytesOf(std::string(4000, 'q') + "tail"), 0);
  ASSERT_GT(big.size(), 99u);
  rec.answer = 1;  // "Cancel": still the gzip step's file
  EXPECT_TRUE(offerArchiveUnpacking(context.get(), "b.gz", big.data(), big.size(), nullptr));
  EXPECT_EQ(rec.alerts, std::vector<std::string>{
                            "The file b.gz looks like an gzip/tar archive. Should Ordalith try to unarchive it?"});

  // 5 is the one answer for which reportUnreadableFile returns true, and messageNormal lets the
  // call get as far as the dialog.
  rec.dialogAnswer = 5;
  context->messageNormal = true;
  EXPECT_TRUE(reportUnreadableFile(context.get(), "thing.xyz", nullptr, 0));
  EXPECT_FALSE(reportUnreadableFile(context.get(), "WinMail.DAT", nullptr, 0));
  // Only "thing.xyz" reached the dialog; "WinMail.DAT" is matched without regard to case and takes
  // the message instead.
  EXPECT_EQ(rec.dialogs.size(), 1u);
  // messageNormal is still true here, so this also shows that the script case is tested first.
  context->scriptActive = true;
  EXPECT_FALSE(reportUnreadableFile(context.get(), "thing.xyz", nullptr, 0));
  EXPECT_EQ(context->scriptResultStr, "Unknown file format");
  EXPECT_EQ(context->scriptFehler, -1);
}

}  // namespace
}  // namespace od
