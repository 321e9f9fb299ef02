/*
 * Exercises the file layer mostly on real files in throwaway folders, while the two path-length
 * tests use made-up paths that never touch the disk. A test turns a path into a reference, acts
 * through it, then checks the result both through the layer and by looking at the folder directly.
 * State outlives a single test: the path table only grows, so its size is compared before and
 * after, and the placement observer is taken down again by the test that sets it. Companion files
 * are built byte by byte here, so reading them does not depend on the layer's own writer.
 */
#include "Platform/CarbonCore/Files.h"

#include "Platform/CarbonCore/ReplacingFile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace od {
namespace {

// A fresh folder for one test, removed with everything in it when the object goes out of scope.
// Tests declare it first, so it is destroyed after the objects declared below it.
struct Folder {
  std::string path;
  Folder() {
    std::string t = std::filesystem::temp_directory_path().string() + "/od-fsref-XXXXXX";
    // mkdtemp replaces the six X characters in the string's own buffer, so t holds the real name
    // only after the call.
    if (mkdtemp(t.data())) path = t;
  }
  ~Folder() { std::filesystem::remove_all(path); }
};

TEST(FSRef, SamePathGivesSameBytesAndNamesTravelWithRenames) {
  Folder f;
  // The unnamed stream is destroyed at the end of the statement, which writes and closes the file
  // before the next line looks for it.
  std::ofstream(f.path + "/a.txt") << "x";
  FSRef a{}, b{}, none{};
  ASSERT_EQ(FSRefFromPOSIXPath(f.path + "/a.txt", &a), noErr);
  // The folder "sub" does not exist. The path still resolves because ".." is folded in the text,
  // without asking the disk.
  ASSERT_EQ(FSRefFromPOSIXPath(f.path + "/./sub/../a.txt", &b), noErr);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  EXPECT_TRUE(FSRefIsNull(&none));
  EXPECT_EQ(FSRefFromPOSIXPath(f.path + "/missing", &b), fnfErr);
  // Even with nothing asked for and no outputs, a null reference is refused rather than answered
  // with noErr.
  EXPECT_EQ(FSGetCatalogInfo(&none, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr), errFSBadFSRef);

  // A "._" companion follows its file through a rename.
  std::ofstream(f.path + "/._a.txt") << "companion";
  HFSUniStr255 name;
  HFSNameFromUTF8("b\xC3\xA9.txt", &name);
  // The name is 7 bytes of UTF-8 but 6 UTF-16 units, as the accented letter takes two bytes and
  // one unit. Name lengths passed to the calls count units.
  EXPECT_EQ(name.length, 6);
  FSRef renamed;
  ASSERT_EQ(FSRenameUnicode(&a, name.length, name.unicode, kTextEncodingUnknown, &renamed), noErr);
  EXPECT_EQ(POSIXPathOfFSRef(&renamed), f.path + "/b\xC3\xA9.txt");
  EXPECT_TRUE(std::filesystem::exists(f.path + "/._b\xC3\xA9.txt"));
  std::ofstream(f.path + "/c") << "y";
  HFSNameFromUTF8("c", &name);
  EXPECT_EQ(FSRenameUnicode(&renamed, name.length, name.unicode, 0, nullptr), dupFNErr);

  // The root folder has a fixed node ID and no folder above it, so its parent comes back as the
  // null reference.
  FSRef root{}, parent{};
  FSRefFromPOSIXPath("/", &root);
  FSCatalogInfo info;
  ASSERT_EQ(FSGetCatalogInfo(&root, kFSCatInfoNodeID, &info, nullptr, nullptr, &parent), noErr);
  EXPECT_EQ(info.nodeID, fsRtDirID);
  EXPECT_TRUE(FSRefIsNull(&parent));
}

// Paths short enough to stand in the reference itself, longer ones that hold their name
// and their folder's number, and those the table holds whole read back alike, and a path
// gives the same bytes each time on either side of each boundary (a path of 75 bytes, a
// name of 71).
TEST(FSRef, ShortAndLongPathsReadBackAndCompare) {
  const std::string longFolder = "/" + std::string(90, 'f');
  // The whole paths are 1, 74, 75, 76, 300, 93, 163 and 164 bytes long. The last two have names of
  // 71 and 72 bytes in a folder of 91 bytes, which puts one on each side of the name boundary.
  for (const std::string& path : {std::string("/"), "/" + std::string(73, 'n'), "/" + std::string(74, 'n'),
                                  "/" + std::string(75, 'n'), "/" + std::string(299, 'n'), longFolder + "/a",
                                  longFolder + "/" + std::string(71, 'n'), longFolder + "/" + std::string(72, 'n')}) {
    SCOPED_TRACE(path.size());
    FSRef a{}, b{};
    ASSERT_EQ(FSRefFromPOSIXPathUnchecked(path, &a), noErr);
    ASSERT_EQ(FSRefFromPOSIXPathUnchecked(path, &b), noErr);
    EXPECT_EQ(POSIXPathOfFSRef(&a), path);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    EXPECT_FALSE(FSRefIsNull(&a));
    // One more byte must give a different reference. It also carries some paths over a boundary,
    // such as 75 to 76 bytes, so the two forms are compared with each other.
    FSRef other{};
    ASSERT_EQ(FSRefFromPOSIXPathUnchecked(path + "x", &other), noErr);
    EXPECT_NE(std::memcmp(&a, &other, sizeof a), 0);
    EXPECT_EQ(POSIXPathOfFSRef(&other), path + "x");
  }
}

// A batch of 10,000 files with long paths in one folder enters the folder once; the same
// files spread over 100 folders enter those folders. Every reference reads back its path.
TEST(FSRef, ABatchOfLongPathsKeepsThePathTableLevel) {
  // The root alone is 87 bytes, past the 75 a reference can hold, while names such as IMG_9999.jpg
  // stay far below 71. Each path therefore takes the form that shares its folder's entry.
  const std::string root = "/batch/" + std::string(80, 'r');
  FSRef ref{};
  for (const int folders : {1, 100}) {
    SCOPED_TRACE(folders);
    std::size_t bytesBefore = 0, bytesAfter = 0;
    const std::size_t before = FSRefPathTableSize(&bytesBefore);
    for (int i = 0; i < 10000; ++i) {
      // The folder name starts with the round's folder count, for example 1-0 and 100-0. Entries
      // are never dropped, so a name shared by both rounds would leave the second one short of 100
      // new entries.
      const std::string path =
          root + "/" + std::to_string(folders) + "-" + std::to_string(i % folders) + "/IMG_" + std::to_string(i) + ".jpg";
      ASSERT_EQ(FSRefFromPOSIXPathUnchecked(path, &ref), noErr);
      ASSERT_EQ(POSIXPathOfFSRef(&ref), path);
    }
    EXPECT_EQ(FSRefPathTableSize(&bytesAfter), before + std::size_t(folders));
    // The longest folder adds 7 bytes to the root, as in /100-99, so 10 bytes of allowance each is
    // enough. Storing the file paths whole would go far beyond it.
    EXPECT_LE(bytesAfter - bytesBefore, std::size_t(folders) * (root.size() + 10));
  }
}

TEST(FinderInfo, RoundTripsWhereAttributesExist) {
  Folder f;
  std::ofstream(f.path + "/p") << "x";
  FSRef p;
  FSRefFromPOSIXPath(f.path + "/p", &p);
  FSCatalogInfo info{};
  info.finderInfo.fileType = FOUR_CHAR_CODE("PICT");
  info.finderInfo.fileCreator = FOUR_CHAR_CODE("ODLT");
  // 0x0A lies inside the kColor mask 0x000E, so colour bits and a single flag bit are checked
  // together as 0x040A.
  info.finderInfo.finderFlags = kHasCustomIcon | 0x0A;
  ASSERT_EQ(FSSetCatalogInfo(&p, kFSCatInfoFinderInfo, &info), noErr);  // quiet where refused
  FSCatalogInfo back{};
  ASSERT_EQ(FSGetCatalogInfo(&p, kFSCatInfoFinderInfo, &back, nullptr, nullptr, nullptr), noErr);
  // Setting reports noErr even where attributes are refused, so a type that reads back as zero is
  // the only sign that nothing was kept.
  if (back.finderInfo.fileType == 0) GTEST_SKIP() << "no extended attributes here";
  EXPECT_EQ(back.finderInfo.fileType, FOUR_CHAR_CODE("PICT"));
  EXPECT_EQ(back.finderInfo.fileCreator, FOUR_CHAR_CODE("ODLT"));
  EXPECT_EQ(back.finderInfo.finderFlags, kHasCustomIcon | 0x0A);
  // Finder information alone belongs in the attribute and must not create a companion file.
  EXPECT_FALSE(std::filesystem::exists(f.path + "/._p"));
}

// An AppleDouble file with Finder information (type 'PICT') and a resource fork.
std::string appleDouble(const std::string& fork) {
  // AppleDouble numbers are big-endian, so the highest byte goes first: 50 is written as 00 00 00
  // 32 in hexadecimal.
  auto be32 = [](std::string* out, UInt32 v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(char((v >> shift) & 0xFF));
  };
  std::string out;
  be32(&out, 0x00051607);
  be32(&out, 0x00020000);
  out.append(16, '\0');
  out.push_back(0);
  out.push_back(2);
  // The fixed header takes 4 + 4 + 16 + 2 = 26 bytes and the two entries 12 each, so the Finder
  // information starts at 50 and the fork at 82. Each entry is an id, an offset and a length;
  // adding an entry moves both offsets.
  const UInt32 finderAt = 26 + 2 * 12, forkAt = finderAt + 32;
  be32(&out, 9);
  be32(&out, finderAt);
  be32(&out, 32);
  be32(&out, 2);
  be32(&out, forkAt);
  be32(&out, UInt32(fork.size()));
  std::string finder(32, '\0');
  // The type is the first four bytes of the Finder information; the creator and flags after it
  // stay zero.
  finder.replace(0, 4, "PICT");
  return out + finder + fork;
}

struct CompanionFacts {
  UInt32 type = 0;
  UInt64 forkSize = 0;
};

// Reads both facts in one catalogue call. It uses EXPECT because the ASSERT macros return without
// a value and cannot stand in a function that returns one.
CompanionFacts factsOf(const std::string& path) {
  FSRef ref;
  EXPECT_EQ(FSRefFromPOSIXPath(path, &ref), noErr);
  FSCatalogInfo info{};
  EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoFinderInfo | kFSCatInfoRsrcSizes, &info, nullptr, nullptr, nullptr),
            noErr);
  return {info.finderInfo.fileType, info.rsrcLogicalSize};
}

TEST(Companions, ReadTheSameWhetherOrNotReadsAreKeptForAPhase) {
  struct Case {
    const char* file;
    const char* companion;  // null: none
  };
  // The companion lies beside the file, in an archive folder at the same level, or in one a level
  // higher that repeats the path below it. The last case has none and must give zeros.
  const Case cases[] = {
      {"pics/a.jpg", "pics/._a.jpg"},
      {"pics/a.jpg", "pics/__MACOSX/._a.jpg"},
      {"top/pics/a.jpg", "top/__MACOSX/pics/._a.jpg"},
      {"pics/a.jpg", nullptr},
  };
  for (const Case& c : cases) {
    for (const bool kept : {false, true}) {
      SCOPED_TRACE(std::string(c.companion ? c.companion : "no companion") + (kept ? ", kept" : ""));
      Folder f;
      const std::string file = f.path + "/" + c.file;
      std::filesystem::create_directories(std::filesystem::path(file).parent_path());
      std::ofstream(file) << "x";
      if (c.companion) {
        const std::string companion = f.path + "/" + c.companion;
        std::filesystem::create_directories(std::filesystem::path(companion).parent_path());
        std::ofstream(companion, std::ios::binary) << appleDouble("fork!");
      }
      // The optional lets one body run with and without the scope. It is opened after the files
      // are written, since kept reads do not notice changes made outside the layer.
      std::optional<ScopedCompanionReads> reads;
      if (kept) reads.emplace();
      // With the scope open, the second pass can be answered from what the first one read, and
      // must agree with it.
      for (int again = 0; again < 2; ++again) {
        const CompanionFacts facts = factsOf(file);
        EXPECT_EQ(facts.type, c.companion ? FOUR_CHAR_CODE("PICT") : 0u);
        EXPECT_EQ(facts.forkSize, c.companion ? 5u : 0u);
      }
    }
  }
}

TEST(Companions, AForkWrittenWhileReadsAreKeptIsReadAsWritten) {
  Folder f;
  const std::string file = f.path + "/a.jpg";
  std::ofstream(file) << "x";
  std::ofstream(f.path + "/._a.jpg", std::ios::binary) << appleDouble("old");
  const ScopedCompanionReads reads;
  // This first read puts the old length of 3 among the kept reads, so a stale answer would show up
  // after the write.
  EXPECT_EQ(factsOf(file).forkSize, 3u);
  FSRef ref;
  ASSERT_EQ(FSRefFromPOSIXPath(file, &ref), noErr);
  HFSUniStr255 forkName;
  FSGetResourceForkName(&forkName);
  FSIORefNum fork = 0;
  ASSERT_EQ(FSOpenFork(&ref, forkName.length, forkName.unicode, fsRdWrPerm, &fork), noErr);
  const std::string bytes = "a longer fork";
  UInt32 written = 0;
  ASSERT_EQ(FSSetForkSize(fork, fsFromStart, 0), noErr);
  ASSERT_EQ(FSWriteFork(fork, fsFromStart, 0, UInt32(bytes.size()), bytes.data(), &written), noErr);
  // The written fork reaches the companion file on closing, so the new length of 13 is checked
  // only after this.
  ASSERT_EQ(FSCloseFork(fork), noErr);
  EXPECT_EQ(factsOf(file).forkSize, bytes.size());
  EXPECT_EQ(factsOf(file).type, FOUR_CHAR_CODE("PICT"));  // the Finder information stays
  // Deleting the file takes its companion along and forgets what was read of it. The new file of
  // the same name must then show no fork, not the 13 bytes kept before.
  ASSERT_EQ(FSDeleteObject(&ref), noErr);
  std::ofstream(file) << "y";
  EXPECT_EQ(factsOf(file).forkSize, 0u);
}

// A new file is placed without waiting for the disk; the next removal of a file first
// flushes the file system holding it, so that an original never goes before its copy is
// durable.
TEST(FSDeleteObject, FlushesTheNewFilesPlacedBeforeItRemovesAFile) {
  Folder f;
  std::ofstream(f.path + "/original.png") << "source";
  std::vector<std::string> steps;
  setPlacementObserver([&](PlacementStep step, const std::string& path) {
    steps.push_back(std::string(step == PlacementStep::flushFile         ? "file "
                                : step == PlacementStep::flushFolder     ? "folder "
                                : step == PlacementStep::flushFileSystem ? "file system "
                                                                         : "rename ") +
                    std::filesystem::path(path).filename().string());
  });
  ASSERT_TRUE(replaceFileContents(f.path + "/copy.jpg", "copy", 4));
  // Only the rename is seen: no flush of the file or its folder has happened yet.
  EXPECT_EQ(steps, (std::vector<std::string>{"rename copy.jpg"}));
  steps.clear();
  FSRef original;
  ASSERT_EQ(FSRefFromPOSIXPath(f.path + "/original.png", &original), noErr);
  ASSERT_EQ(FSDeleteObject(&original), noErr);
  // The observer holds a reference to the local steps, so it must be removed before they go out of
  // scope.
  setPlacementObserver(nullptr);
  const std::string folderName = std::filesystem::path(f.path).filename().string();
  EXPECT_EQ(steps, (std::vector<std::string>{"file system " + folderName}));
  EXPECT_FALSE(std::filesystem::exists(f.path + "/original.png"));
}

// A large replacement written in steps (the writeback of what is written starts along the
// way), with its header written again at the end as the TIFF writer does: the placed file
// holds every byte as last written, and no temporary is left.
TEST(ReplacementFork, ALargeFileWrittenInStepsHoldsEveryByteOnceInPlace) {
  Folder f;
  std::ofstream(f.path + "/big.tif") << "the old file";
  FSRef parent, target;
  ASSERT_EQ(FSRefFromPOSIXPath(f.path, &parent), noErr);
  FSIORefNum fork = 0;
  ASSERT_EQ(FSCreateReplacementFork(&parent, "big.tif", nullptr, &fork, &target), noErr);
  std::string expected(std::size_t(21) << 20, '\0');
  // The value depends on the offset, so a chunk that is lost or lands one step off shows in the
  // comparison, which a constant fill would hide.
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = char((i * 2654435761u) >> 13);
  // The extra 7 bytes keep later writes off round offsets. The 21 MiB take seven writes, the last
  // one 42 bytes short of 3 MiB.
  const std::size_t step = (std::size_t(3) << 20) + 7;
  for (std::size_t at = 0; at < expected.size(); at += step) {
    const UInt32 n = UInt32(std::min(step, expected.size() - at));
    UInt32 written = 0;
    ASSERT_EQ(FSWriteFork(fork, fsFromStart, SInt64(at), n, expected.data() + at, &written), noErr);
    ASSERT_EQ(written, n);
  }
  const std::string header = "II*\0header";
  UInt32 written = 0;
  // Goes back to offset 0 after the last chunk, over bytes already written; expected gets the same
  // replacement.
  ASSERT_EQ(FSWriteFork(fork, fsFromStart, 0, UInt32(header.size()), header.data(), &written), noErr);
  expected.replace(0, header.size(), header);
  ASSERT_EQ(FSCloseFork(fork), noErr);
  std::ifstream in(f.path + "/big.tif", std::ios::binary);
  const std::string placed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Compared inside EXPECT_TRUE so that a failure prints the size and not 21 MiB of bytes.
  EXPECT_TRUE(placed == expected) << placed.size() << " bytes placed";
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(f.path)) ++entries;
  // The temporary file is made in this same folder, so a single entry shows that it became big.tif
  // and that no companion was written.
  EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace od
