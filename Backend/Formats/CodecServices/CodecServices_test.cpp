/*
 * Checks the CRC-32 update, the undoing of horizontal differences and the ArtRage preview locator
 * against known results. The CRC is compared with Python's zlib over generated bytes, the
 * differences with short rows worked out by hand, and the locator with project files that
 * artRageFile puts together in memory from Block entries, so no sample files are needed.
 */
#include "Backend/Formats/CodecServices/CodecServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::ScratchFolder;

// A linear congruential generator with a fixed seed, so each run gets the same bytes. The
// arithmetic wraps modulo 2^32, and bits 16 to 23 are taken because the low bits of such a
// generator repeat after short periods.
std::vector<std::uint8_t> testBytes(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  std::uint32_t s = 12345;
  for (auto& b : v) {
    s = s * 1103515245u + 12345u;
    b = std::uint8_t(s >> 16);
  }
  return v;
}

TEST(CRC32, EqualsPythonZlibOverSplitBuffers) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("zlib"), "Debian's python3");
  ScratchFolder folder;
  const auto data = testBytes(10007);
  ASSERT_TRUE(test::writeFileBytes(folder.file("data.bin"), data));
  bool ok = false;
  const std::string out =
      test::captureCommand("/usr/bin/python3 -c \"import zlib,sys; print(zlib.crc32(open(sys.argv[1],'rb').read()))\" " +
                               folder.file("data.bin"),
                           &ok);
  ASSERT_TRUE(ok);
  const auto expected = static_cast<std::uint32_t>(std::stoul(out));
  EXPECT_EQ(updateCRC32(0, data.data(), data.size()), expected);
  // A checksum continued over two pieces has to equal the one over the whole; the cuts at 0 and at
  // 10007 make one of the pieces empty.
  for (std::size_t cut : {std::size_t(0), std::size_t(1), std::size_t(5000), data.size()}) {
    const std::uint32_t first = updateCRC32(0, data.data(), cut);
    EXPECT_EQ(updateCRC32(first, data.data() + cut, data.size() - cut), expected) << "cut at " << cut;
  }
  // An empty buffer leaves the running value; the raw form has no inversions.
  EXPECT_EQ(updateCRC32(0xDEADBEEFu, data.data(), 0), 0xDEADBEEFu);
  // 0xCBF43926 is the published check value of CRC-32 for the digits 1 to 9. The raw form reaches
  // it when the register starts as all ones and is inverted at the end.
  EXPECT_EQ(updateCRC32Raw(0xFFFFFFFFu, "123456789", 9) ^ 0xFFFFFFFFu, 0xCBF43926u);
}

TEST(HorizontalDifferences, AccumulatePerChannelWithWrap) {
  std::vector<std::uint16_t> grey{65535, 1};
  accumulateHorizontalDifferences16(grey.data(), 2, 1);
  EXPECT_EQ(grey, (std::vector<std::uint16_t>{65535, 0}));

  std::vector<std::uint16_t> rgb{10, 20, 30, 1, 2, 3};
  accumulateHorizontalDifferences16(rgb.data(), 2, 3);
  EXPECT_EQ(rgb, (std::vector<std::uint16_t>{10, 20, 30, 11, 22, 33}));

  // Three pixels of two channels: channel 0 runs 0xFFFFFFFF, then + 5 wraps to 4, then + 1 gives
  // 5, while channel 1 runs 2, 3, 4.
  std::vector<std::uint32_t> wide{0xFFFFFFFFu, 2, 5, 1, 1, 1};
  accumulateHorizontalDifferences32(wide.data(), 3, 2);
  EXPECT_EQ(wide, (std::vector<std::uint32_t>{0xFFFFFFFFu, 2, 4, 3, 5, 4}));

  std::vector<std::uint32_t> untouched{7, 8};
  accumulateHorizontalDifferences32(untouched.data(), 1, 2);
  accumulateHorizontalDifferences32(untouched.data(), 2, 0);
  EXPECT_EQ(untouched, (std::vector<std::uint32_t>{7, 8}));
}

struct Block {
  std::uint32_t id;
  std::uint32_t size;  // as stored
  // The bytes really appended, which may differ from size, so that a block can claim more than the
  // file holds.
  std::uint32_t dataBytes;
};

std::vector<std::uint8_t> artRageFile(const std::string& header, const std::string& program,
                                      const std::vector<Block>& blocks) {
  std::vector<std::uint8_t> f(header.begin(), header.end());
  f.resize(31, 0);
  f.insert(f.end(), program.begin(), program.end());
  const std::size_t start = program == "ArtRage 2" ? 46 : program.rfind("Paintbox", 0) == 0 ? 45 : 44;
  f.resize(start, 0);
  auto le = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f.push_back(std::uint8_t(v >> (8 * i)));
  };
  for (const auto& b : blocks) {
    le(b.id);
    le(b.size);
    // The third word of the 12-byte block header, which the locator skips unread.
    le(0);
    f.resize(f.size() + b.dataBytes, 0xAB);
  }
  return f;
}

TEST(ArtRagePreview, FindsTheBlockThePartsTableNames) {
  const std::string h = "Ambient Design Project file. ";
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    std::uint64_t expected;
  };
  // 46 + 20 + 12 = 78: the chain starts at 46, the first block takes 12 header and 8 data bytes,
  // and the second block's data follows its own header.
  const Case cases[] = {
      {"version 2: the 3B00 block at once", artRageFile(h, "ArtRage 2", {{0xFF003081, 8, 8}, {0xFF003B00, 4, 4}}),
       46 + 20 + 12},
      {"version 2: the second 3081 block", artRageFile(h, "ArtRage 2", {{0xFF003081, 8, 8}, {0xFF003081, 4, 4}}),
       46 + 20 + 12},
      {"version 1 ArtRage: 300B", artRageFile(h, "ArtRage 1.5", {{1, 4, 4}, {0xFF00300B, 4, 4}}), 44 + 16 + 12},
      {"Paintbox: 300B", artRageFile(h, "Paintbox", {{0xFF00300B, 2, 2}}), 45 + 12},
      {"version 1: last block overruns the file",
       artRageFile(h, "ArtRage", {{0xFF00300B, 4, 4}, {2, 100, 4}}), 0},
      {"a size that wraps in 32 bits", artRageFile(h, "ArtRage", {{0xFF00300B, 4, 4}, {2, 0x7FFFFFF8, 4}}), 0},
      {"zero size ends the chain", artRageFile(h, "ArtRage", {{0xFF00300B, 4, 4}, {2, 0, 0}}), 0},
      {"header without the trailing blank", artRageFile("Ambient Design Project file.", "ArtRage 2",
                                                        {{0xFF003B00, 4, 4}}),
       0},
      {"another program", artRageFile(h, "Painter 9", {{0xFF003B00, 4, 4}}), 0},
  };
  for (const auto& c : cases) {
    // 99 is not among the expected offsets, so a call that left the result unwritten would show.
    std::uint64_t offset = 99;
    findArtRagePreview(c.file.data(), c.file.size(), &offset);
    EXPECT_EQ(offset, c.expected) << c.what;
  }
  std::uint64_t offset = 99;
  findArtRagePreview(nullptr, 0, &offset);
  EXPECT_EQ(offset, 0u);
}

}  // namespace
}  // namespace od
