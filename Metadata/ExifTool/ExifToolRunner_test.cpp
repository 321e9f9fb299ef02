/*
 * Checks runs on a copy by result code, by the bytes left in the file and by whether a private
 * folder stays behind. The first two tests drive the installed ExifTool and the next five put a
 * Perl script in its place, so that exit status, printed text and written copy can be chosen
 * freely. Those scripts take their paths from the end of @ARGV, because the runner appends "-o",
 * the copy and the original after the caller's arguments. The last test calls
 * replaceFileKeepingDates directly, with a new item that cannot be renamed into place.
 */
#include "Metadata/ExifTool/ExifToolRunner.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "Metadata/ExifTool/ExifToolOperations.h"
#include "Metadata/ExifTool/ExifToolTestSupport.h"

namespace od {
namespace {

using test::exifToolValue;
using test::makeEXIFJPEG;
using test::refOf;
using test::ScratchFolder;
using test::sha256Of;

// Looks only at the folder's direct entries, since the private folder is made right beside the
// file. The prefix must match the mkdtemp pattern in ReplacementFolder; if only one of them
// changed, this check would pass whatever was left behind.
bool noLeftoverFolders(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().starts_with(".od-exiftool-")) return false;
  return true;
}

/// Puts a stand-in script in the place of ExifTool for one test.
class StandInExifTool {
 public:
  StandInExifTool(const ScratchFolder& folder, const std::string& perlBody) {
    path_ = folder.file("stand-in.pl");
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // script is complete before a run can start it.
    std::ofstream(path_) << perlBody;
    setExifToolScriptPath(path_.c_str());
  }
  // The script path outlives the test that set it, so it is reset here. Tests declare the scratch
  // folder first, so this runs before the folder and the script in it are gone.
  ~StandInExifTool() { setExifToolScriptPath(""); }

 private:
  // Held for the object's life, so that the pointer given to setExifToolScriptPath stays valid
  // until the destructor has replaced it.
  std::string path_;
};

TEST(ExifToolRunner, ChangesACopyAndPutsItInPlaceKeepingPermissionsAndOptionallyTheDate) {
  OD_REQUIRE_EXIFTOOL();
  ScratchFolder folder;
  for (bool keep : {false, true}) {
    // A name with blanks and both kinds of quotes reaches ExifTool whole.
    const std::string path = folder.file(std::string("it's a \"test\" ") + (keep ? "1" : "2") + ".jpg");
    ASSERT_TRUE(makeEXIFJPEG(path));
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    // Access time is left alone; the modification date goes far into the past, so a newly written
    // copy cannot have it by chance.
    struct timespec old[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    FSRef ref = refOf(path);
    std::string output;
    ExifToolRun run;
    run.arguments = {"-EXIF:Software=Changed by a test"};
    run.keepModificationDate = keep;
    run.output = &output;
    EXPECT_EQ(runExifToolOnCopy(&ref, run), kExifToolSuccess) << output;
    EXPECT_EQ(POSIXPathOfFSRef(&ref), path);
    EXPECT_EQ(exifToolValue(path, "EXIF:Software"), "Changed by a test");
    EXPECT_EQ(exifToolValue(path, "EXIF:Make"), "Testmaker");
    // The captured text begins with the command itself, so the argument is found there even though
    // ExifTool does not print it.
    EXPECT_NE(output.find("-EXIF:Software=Changed by a test"), std::string::npos);

    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    // Old file and copy exist side by side until the rename, so they cannot share an inode number.
    EXPECT_NE(after.st_ino, before.st_ino) << "the file is replaced whole, never rewritten";
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    // Compares two truths, so it checks both ways: the old date must be back with keep, and must
    // be gone without it.
    EXPECT_EQ(after.st_mtim.tv_sec == 1000000000, keep);
    EXPECT_TRUE(noLeftoverFolders(folder.path()));
  }
}

TEST(ExifToolRunner, AFailingRunLeavesTheFileAsItWas) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "ExifTool");
  ScratchFolder folder;
  const std::string path = folder.file("not really.jpg");
  test::writeFileBytes(path, {'n', 'o', ' ', 'i', 'm', 'a', 'g', 'e'});
  const std::string hash = sha256Of(path);
  // With none, the marker text is ignored and the exit status has to fail the run.
  for (ExifToolJudging judging : {ExifToolJudging::none, ExifToolJudging::errorMarker}) {
    FSRef ref = refOf(path);
    ExifToolRun run;
    run.arguments = {"-EXIF:Make=X"};
    run.judging = judging;
    EXPECT_EQ(runExifToolOnCopy(&ref, run), kExifToolFailed);
    EXPECT_EQ(sha256Of(path), hash);
    EXPECT_TRUE(noLeftoverFolders(folder.path()));
  }
}

TEST(ExifToolRunner, AFolderFailsWithoutARun) {
  ScratchFolder folder;
  StandInExifTool standIn(folder, "open my $f, '>', '" + folder.file("ran") + "'; close $f;\n");
  FSRef ref = refOf(folder.path());
  // The regular-file check refuses a folder before the private folder is made or the script
  // started; the absent "ran" file proves the latter.
  EXPECT_EQ(runExifToolOnCopy(&ref, ExifToolRun{}), kExifToolFailed);
  EXPECT_FALSE(std::filesystem::exists(folder.file("ran")));
  EXPECT_TRUE(noLeftoverFolders(folder.path()));
}

TEST(ExifToolRunner, ACommandOverTheLimitIsNotRun) {
  ScratchFolder folder;
  StandInExifTool standIn(folder, "open my $f, '>', '" + folder.file("ran") + "'; close $f;\n");
  const std::string path = folder.file("a.jpg");
  test::writeFileBytes(path, {1, 2, 3});
  FSRef ref = refOf(path);
  ExifToolRun run;
  // The argument has 23 + 4000 = 4023 characters and would fit the limit of 4095 alone. Perl's
  // path, the script and the two file paths take the command over it.
  run.arguments = {"-EXIF:ImageDescription=" + std::string(4000, 'x')};
  EXPECT_EQ(runExifToolOnCopy(&ref, run), kExifToolFailed);
  EXPECT_FALSE(std::filesystem::exists(folder.file("ran")));
  // The length is checked after the private folder exists, as the copy's path counts too, so this
  // early return must still remove it.
  EXPECT_TRUE(noLeftoverFolders(folder.path()));
}

// A run that writes its copy and still ends with an error status must not replace the
// file, even where the operation does not look at the output.
TEST(ExifToolRunner, AnErrorExitFailsEvenWhenACopyWasWritten) {
  ScratchFolder folder;
  StandInExifTool standIn(folder,
                          "use File::Copy; my $in = pop @ARGV; my $out = pop @ARGV; "
                          "open my $f, '>', $out; print $f 'broken'; close $f; exit 1;\n");
  const std::string path = folder.file("a.jpg");
  test::writeFileBytes(path, {'o', 'l', 'd'});
  FSRef ref = refOf(path);
  EXPECT_EQ(runExifToolOnCopy(&ref, ExifToolRun{}), kExifToolFailed);
  EXPECT_EQ(test::readFileBytes(path), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_TRUE(noLeftoverFolders(folder.path()));
}

TEST(ExifToolRunner, JudgesTheMarkersOfItsMode) {
  struct Case {
    // Reaches the captured output only by being printed: the echoed command names the script's
    // path, not its text.
    const char* printed;
    ExifToolJudging judging;
    SInt16 expected;
    // As long as "old", so without a summary sameBytes cannot decide by size and must compare the
    // contents.
    const char* written = "new";
  };
  // Counts are read backwards from the summary text over all their digits: "10 image files
  // updated" gives 10, a change, where the last digit alone would give 0, unchanged.
  const Case cases[] = {
      {"1 files weren't updated due to errors", ExifToolJudging::none, kExifToolSuccess},
      {"1 files weren't updated due to errors", ExifToolJudging::errorMarker, kExifToolFailed},
      {"1 image files unchanged", ExifToolJudging::errorMarker, kExifToolSuccess},
      {"1 image files unchanged", ExifToolJudging::errorAndUnchangedMarkers, kExifToolUnchanged},
      {"1 files weren't updated due to errors", ExifToolJudging::errorAndUnchangedMarkers, kExifToolFailed},
      // A run that answers whether the file changed: only a counted change is one.
      {"    0 image files updated", ExifToolJudging::changedFile, kExifToolUnchanged},
      {"    1 image files copied", ExifToolJudging::changedFile, kExifToolUnchanged},
      {"    1 image files unchanged", ExifToolJudging::changedFile, kExifToolUnchanged},
      {"    1 image files created", ExifToolJudging::changedFile, kExifToolSuccess},
      {"    10 image files updated", ExifToolJudging::changedFile, kExifToolSuccess},
      {"1 files weren't updated due to errors", ExifToolJudging::changedFile, kExifToolFailed},
      // ExifTool's word holds over the bytes (a value set to what it was); without a
      // summary (cut off) a copy with the original's bytes changed nothing.
      {"    1 image files created", ExifToolJudging::changedFile, kExifToolSuccess, "old"},
      {"", ExifToolJudging::changedFile, kExifToolUnchanged, "old"},
      {"", ExifToolJudging::changedFile, kExifToolSuccess},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    // Writes the copy and prints the marker, ending normally.
    StandInExifTool standIn(folder, std::string("my $in = pop @ARGV; my $out = pop @ARGV; open my $f, '>', $out; "
                                                "print $f '" + std::string(c.written) + "'; close $f; print \"") +
                                        c.printed + "\\n\";\n");
    const std::string path = folder.file("a.jpg");
    test::writeFileBytes(path, {'o', 'l', 'd'});
    FSRef ref = refOf(path);
    ExifToolRun run;
    run.judging = c.judging;
    EXPECT_EQ(runExifToolOnCopy(&ref, run), c.expected) << c.printed;
    const auto bytes = test::readFileBytes(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.expected == 0 ? c.written : "old") << c.printed;
    EXPECT_TRUE(noLeftoverFolders(folder.path()));
  }
}

// Two runs on one file at once: each must see the other's result, never overlap.
TEST(ExifToolRunner, RunsOnOneFileAreSerialised) {
  ScratchFolder folder;
  const std::string lock = folder.file("busy");
  // O_EXCL makes a second script exit with 3 while the first still holds the lock file, and the
  // sleep widens that window. Each run writes the number it read plus one.
  StandInExifTool standIn(folder, "use Fcntl; use Time::HiRes qw(sleep); my $in = pop @ARGV; my $out = pop @ARGV; "
                                  "sysopen(my $l, '" + lock + "', O_CREAT|O_EXCL|O_WRONLY) or exit 3; sleep 0.3; "
                                  "open my $i, '<', $in; my $n = <$i>; close $i; "
                                  "open my $o, '>', $out; print $o $n + 1; close $o; unlink '" + lock + "';\n");
  const std::string path = folder.file("count.jpg");
  test::writeFileBytes(path, {'0'});
  std::atomic<int> failures{0};
  auto worker = [&] {
    FSRef ref = refOf(path);
    // Failures are counted here and checked after the joins, by the main thread.
    if (runExifToolOnCopy(&ref, ExifToolRun{}) != kExifToolSuccess) ++failures;
  };
  std::thread a(worker), b(worker);
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
  // 0 becomes 1, then 2; a run that had read the file before the other's copy was in place would
  // leave 1.
  EXPECT_EQ(test::readFileBytes(path), (std::vector<std::uint8_t>{'2'}));
}

TEST(ExifToolRunner, TheTrashFallbackPutsTheNewFileInPlace) {
  ScratchFolder folder;
  std::string otherFolder = "/dev/shm/od-test-XXXXXX";
  struct stat a, b;
  if (!mkdtemp(otherFolder.data()) || stat(folder.path().c_str(), &a) != 0 ||
      stat(otherFolder.c_str(), &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "needs a second file system at /dev/shm";
  struct RemoveOther {
    std::string path;
    ~RemoveOther() { std::filesystem::remove_all(path); }
  } removeOther{otherFolder};
  const char* oldData = std::getenv("XDG_DATA_HOME");
  // Copied before setenv, which may invalidate the pointer getenv returned; afterwards oldData
  // only tells whether the variable was set.
  const std::string savedData = oldData ? oldData : "";
  // The Trash is looked up under this folder, so the old file lands in the scratch folder and not
  // in the user's own Trash.
  setenv("XDG_DATA_HOME", folder.file("data").c_str(), 1);

  const std::string path = folder.file("photo.jpg");
  test::writeFileBytes(path, {'o', 'l', 'd'});
  // A new item on another file system cannot be renamed into place.
  const std::string newItem = otherFolder + "/photo.jpg";
  test::writeFileBytes(newItem, {'n', 'e', 'w'});
  FSRef ref = refOf(path);
  KeptFileDates dates;
  dates.modification = {1000000000, 0};
  // The refused rename leads through the check of the new item, the move to the Trash, the copy,
  // the removal of the new item and, last, the date.
  EXPECT_EQ(replaceFileKeepingDates(path, newItem, &ref, true, dates), kExifToolSuccess);
  EXPECT_EQ(test::readFileBytes(path), (std::vector<std::uint8_t>{'n', 'e', 'w'}));
  EXPECT_FALSE(std::filesystem::exists(newItem));
  EXPECT_EQ(test::readFileBytes(folder.file("data/Trash/files/photo.jpg")),
            (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  struct stat after;
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, 1000000000);

  // Without a new item the file stays where it is.
  EXPECT_EQ(replaceFileKeepingDates(path, otherFolder + "/missing.jpg", &ref, false, dates), kExifToolFailed);
  EXPECT_EQ(test::readFileBytes(path), (std::vector<std::uint8_t>{'n', 'e', 'w'}));
  if (oldData)
    setenv("XDG_DATA_HOME", savedData.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace od
