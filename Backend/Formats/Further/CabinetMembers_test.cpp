#include "Backend/Formats/Further/CabinetMembers.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Backend/Utils/SizedBlock.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// A cabinet made by gcab: a.JPG (upper case, not a picture member), b.jpg, c.png and
// d.txt hold two pictures; member 1 is c.png's bytes. Anything that is no cabinet
// counts none.
TEST(CabinetMembers, PictureMembersByExactExtension) {
  OD_REQUIRE_INSTALLED(test::haveTool("gcab"), "gcab");
  auto context = test::makeCoreContext();
  test::ScratchFolder folder;
  for (const char* name : {"a.JPG", "b.jpg", "c.png", "d.txt"})
    ASSERT_TRUE(test::writeFileBytes(folder.file(name), std::vector<std::uint8_t>(std::strlen(name) * 100, UInt8(name[0]))));
  const std::string cabinet = folder.file("pictures.cab");
  ASSERT_TRUE(test::runCommand("cd " + test::shellQuoted(folder.path()) + " && gcab -c pictures.cab a.JPG b.jpg c.png d.txt"));
  SInt32 count = -1;
  countCabinetImageMembers(cabinet, &count);
  EXPECT_EQ(count, 2);
  SInt64 length = 0;
  void* block = extractCabinetImageMember(cabinet, 1, &length);
  ASSERT_TRUE(block);
  const std::vector<std::uint8_t> png = test::readFileBytes(folder.file("c.png"));
  ASSERT_EQ(length, SInt64(png.size()));
  EXPECT_EQ(std::memcmp(block, png.data(), png.size()), 0);
  freeSizedBlock(&block);
  EXPECT_EQ(extractCabinetImageMember(cabinet, 2, &length), nullptr);
  EXPECT_EQ(extractCabinetImageMember(cabinet, -1, &length), nullptr);

  count = -1;
  countCabinetImageMembers(folder.file("c.png"), &count);
  EXPECT_EQ(count, 0);
  countCabinetImageMembers(folder.file("missing.cab"), &count);
  EXPECT_EQ(count, 0);

  // The first picture member (b.jpg, the second CFFILE entry) made to claim 4 GB gives
  // no bytes and no huge allocation.
  std::vector<std::uint8_t> bytes = test::readFileBytes(cabinet);
  ASSERT_GT(bytes.size(), 40u);
  std::size_t entry = std::size_t(bytes[16]) | std::size_t(bytes[17]) << 8 | std::size_t(bytes[18]) << 16;
  entry += 16 + std::strlen("a.JPG") + 1;  // past the first entry's fixed part and name
  ASSERT_LT(entry + 4, bytes.size());
  for (int i = 0; i < 4; ++i) bytes[entry + std::size_t(i)] = 0xFF;
  const std::string huge = folder.file("huge.cab");
  ASSERT_TRUE(test::writeFileBytes(huge, bytes));
  EXPECT_EQ(extractCabinetImageMember(huge, 0, &length), nullptr);
  EXPECT_EQ(length, 0);
}

}  // namespace
}  // namespace od
