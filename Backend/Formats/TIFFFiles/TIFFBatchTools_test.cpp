/*
 * Runs the two batch tools on files in a scratch folder and compares what they write byte for
 * byte. The repair tests use synthetic masters whose bytes follow from their index, so the
 * expected result can be put together from the master and the length of the damaged file. The
 * extraction test joins two real JPEGs between plain text and expects them back as separate files.
 */
#include "Backend/Formats/TIFFFiles/TIFFBatchTools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::ScratchFolder;

// The path need not exist: a reference to a missing file is made without error, and the failure
// appears when the file is read.
FSRef batchRefOf(const std::string& path) {
  FSRef ref;
  EXPECT_EQ(FSRefFromPOSIXPathUnchecked(path, &ref), noErr);
  return ref;
}

/// A little-endian TIFF-like master: header, image bytes, the directory at `directory`.
Bytes masterFile(std::size_t length, std::size_t directory, char order = 'I') {
  Bytes m(length);
  // Multiplying by 7 runs through all 256 byte values before repeating, so bytes copied to a wrong
  // offset show up in the comparison.
  for (std::size_t i = 0; i < length; ++i) m[i] = UInt8(i * 7 + 3);
  m[0] = m[1] = UInt8(order);
  const bool le = order == 'I';
  m[2] = le ? 42 : 0;
  m[3] = le ? 0 : 42;
  // 2000 is 0x07D0, stored as D0 07 00 00 for 'I' and 00 00 07 D0 for 'M'.
  for (int i = 0; i < 4; ++i) m[4 + std::size_t(i)] = UInt8(directory >> (le ? 8 * i : 24 - 8 * i));
  return m;
}

TEST(TIFFBatchTools, RepairTakesHeaderAndDirectoriesFromTheMaster) {
  ScratchFolder folder;
  auto context = test::makeCoreContext();
  const FSRef destination = batchRefOf(folder.path());
  struct Case {
    const char* what;
    char order;
    std::size_t damagedLength;  // the damaged file is the master cut to this, header and tail garbled
  } cases[] = {{"same length", 'I', 3000}, {"big-endian", 'M', 3000}, {"shorter than the master", 'I', 1700},
               {"longer than the master", 'I', 3500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes master = masterFile(3000, 2000, c.order);
    // Bytes 8 to 1999 equal the master's because the pattern depends on the index alone. Building
    // 3500 bytes and then cutting serves the shorter and the longer case alike.
    Bytes damaged = masterFile(3500, 2000, c.order);
    damaged.resize(c.damagedLength);
    for (std::size_t i = 0; i < damaged.size(); ++i)
      if (i < 8 || i >= 2000) damaged[i] = 0xEE;
    test::writeFileBytes(folder.file("master.tif"), master);
    test::writeFileBytes(folder.file("damaged.tif"), damaged);
    const FSRef m = batchRefOf(folder.file("master.tif")), d = batchRefOf(folder.file("damaged.tif"));
    ASSERT_EQ(repairTIFFWithMaster(context.get(), &d, "repaired.tif", &destination, &m), noErr);
    Bytes expected = master;
    // Cut to 1700 bytes, the damaged file leaves 1700 to 1999 as zeros. In the other cases the
    // loop does not run, and the result still has the master's 3000 bytes.
    for (std::size_t i = c.damagedLength; i < 2000; ++i) expected[i] = 0;  // image bytes the file never had
    EXPECT_EQ(test::readFileBytes(folder.file("repaired.tif")), expected);
  }
}

TEST(TIFFBatchTools, RepairRefusesMastersItCannotUse) {
  ScratchFolder folder;
  auto context = test::makeCoreContext();
  const FSRef destination = batchRefOf(folder.path());
  test::writeFileBytes(folder.file("damaged.tif"), masterFile(3000, 2000));
  const FSRef d = batchRefOf(folder.file("damaged.tif"));
  Bytes notTIFF = masterFile(3000, 2000);
  notTIFF[0] = 'X';
  // A directory at 1500 of 3000 bytes is the boundary: exactly half is still refused. The
  // three-byte master starts with a valid mark and fails on its length alone.
  struct Case {
    const char* what;
    Bytes master;
    OSErr expected;
  } cases[] = {{"directory in the first half", masterFile(3000, 1500), -2},
               {"not TIFF", notTIFF, -1},
               {"too short", Bytes{'I', 'I', 42}, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::writeFileBytes(folder.file("master.tif"), c.master);
    const FSRef m = batchRefOf(folder.file("master.tif"));
    EXPECT_EQ(repairTIFFWithMaster(context.get(), &d, "repaired.tif", &destination, &m), c.expected);
    // No round may write the file, so one left by an earlier round would fail here too.
    EXPECT_FALSE(std::filesystem::exists(folder.file("repaired.tif")));
  }
  const FSRef missing = batchRefOf(folder.file("missing.tif"));
  EXPECT_NE(repairTIFFWithMaster(context.get(), &d, "repaired.tif", &destination, &missing), noErr);
}

TEST(TIFFBatchTools, EachJFIFStreamGoesToAFileOfItsOwn) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  ScratchFolder folder;
  auto context = test::makeCoreContext();
  ASSERT_TRUE(test::runCommand("convert -size 40x30 gradient:red-blue '" + folder.file("a.jpg") + "'"));
  ASSERT_TRUE(test::runCommand("convert -size 50x20 plasma:fractal -seed 4 '" + folder.file("b.jpg") + "'"));
  const Bytes a = test::readFileBytes(folder.file("a.jpg")), b = test::readFileBytes(folder.file("b.jpg"));
  // The next stream is sought at least 200 bytes after the start of the current one, so a shorter
  // first picture could hide the second.
  ASSERT_GT(a.size(), 200u);
  const Bytes lead = test::bytesOf("container head "), trail = test::bytesOf(" trailing bytes");
  // The second picture follows the first directly, so the first file must equal a exactly; the
  // leading text belongs to no stream.
  Bytes container = lead;
  container.insert(container.end(), a.begin(), a.end());
  container.insert(container.end(), b.begin(), b.end());
  container.insert(container.end(), trail.begin(), trail.end());
  test::writeFileBytes(folder.file("container.bin"), container);
  std::filesystem::create_directory(folder.file("out"));
  const FSRef file = batchRefOf(folder.file("container.bin")), out = batchRefOf(folder.file("out"));

  ASSERT_EQ(extractJFIFStreamsToFiles(context.get(), &file, &out, "scan.bin"), noErr);
  EXPECT_EQ(test::readFileBytes(folder.file("out/scan_1.JPG")), a);
  // With no further stream the last one runs to the end of the data and takes the trailing text
  // with it.
  Bytes second = b;
  second.insert(second.end(), trail.begin(), trail.end());
  EXPECT_EQ(test::readFileBytes(folder.file("out/scan_2.JPG")), second);
  EXPECT_FALSE(std::filesystem::exists(folder.file("out/scan_3.JPG")));

  // "JFIF" without any start-of-image marker in front of it, and at the very end of the
  // data: each search stays within the data and the run ends.
  for (const char* text : {"JFIF", "xxJFIF", "JFI"}) {
    // "JFI" is an incomplete marker and gives no stream. In the other two no start-of-image marker
    // precedes the text, so the stream starts at 0, where the search began.
    test::writeFileBytes(folder.file("odd.bin"), test::bytesOf(text));
    const FSRef odd = batchRefOf(folder.file("odd.bin"));
    EXPECT_EQ(extractJFIFStreamsToFiles(context.get(), &odd, &out, "odd"), noErr);
  }
}

}  // namespace
}  // namespace od
