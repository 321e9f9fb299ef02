#include "Platform/CarbonCore/Files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace od {
namespace {

struct Folder {
  std::string path;
  Folder() {
    std::string t = std::filesystem::temp_directory_path().string() + "/od-fsref-XXXXXX";
    if (mkdtemp(t.data())) path = t;
  }
  ~Folder() { std::filesystem::remove_all(path); }
};

TEST(FSRef, SamePathGivesSameBytesAndNamesTravelWithRenames) {
  Folder f;
  std::ofstream(f.path + "/a.txt") << "x";
  FSRef a{}, b{}, none{};
  ASSERT_EQ(FSRefFromPOSIXPath(f.path + "/a.txt", &a), noErr);
  ASSERT_EQ(FSRefFromPOSIXPath(f.path + "/./sub/../a.txt", &b), noErr);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  EXPECT_TRUE(FSRefIsNull(&none));
  EXPECT_EQ(FSRefFromPOSIXPath(f.path + "/missing", &b), fnfErr);
  EXPECT_EQ(FSGetCatalogInfo(&none, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr), errFSBadFSRef);

  // A "._" companion follows its file through a rename.
  std::ofstream(f.path + "/._a.txt") << "companion";
  HFSUniStr255 name;
  HFSNameFromUTF8("b\xC3\xA9.txt", &name);
  EXPECT_EQ(name.length, 6);
  FSRef renamed;
  ASSERT_EQ(FSRenameUnicode(&a, name.length, name.unicode, kTextEncodingUnknown, &renamed), noErr);
  EXPECT_EQ(POSIXPathOfFSRef(&renamed), f.path + "/b\xC3\xA9.txt");
  EXPECT_TRUE(std::filesystem::exists(f.path + "/._b\xC3\xA9.txt"));
  std::ofstream(f.path + "/c") << "y";
  HFSNameFromUTF8("c", &name);
  EXPECT_EQ(FSRenameUnicode(&renamed, name.length, name.unicode, 0, nullptr), dupFNErr);

  FSRef root{}, parent{};
  FSRefFromPOSIXPath("/", &root);
  FSCatalogInfo info;
  ASSERT_EQ(FSGetCatalogInfo(&root, kFSCatInfoNodeID, &info, nullptr, nullptr, &parent), noErr);
  EXPECT_EQ(info.nodeID, fsRtDirID);
  EXPECT_TRUE(FSRefIsNull(&parent));
}

TEST(FinderInfo, RoundTripsWhereAttributesExist) {
  Folder f;
  std::ofstream(f.path + "/p") << "x";
  FSRef p;
  FSRefFromPOSIXPath(f.path + "/p", &p);
  FSCatalogInfo info{};
  info.finderInfo.fileType = FOUR_CHAR_CODE("PICT");
  info.finderInfo.fileCreator = FOUR_CHAR_CODE("ODLT");
  info.finderInfo.finderFlags = kHasCustomIcon | 0x0A;
  ASSERT_EQ(FSSetCatalogInfo(&p, kFSCatInfoFinderInfo, &info), noErr);  // quiet where refused
  FSCatalogInfo back{};
  ASSERT_EQ(FSGetCatalogInfo(&p, kFSCatInfoFinderInfo, &back, nullptr, nullptr, nullptr), noErr);
  if (back.finderInfo.fileType == 0) GTEST_SKIP() << "no extended attributes here";
  EXPECT_EQ(back.finderInfo.fileType, FOUR_CHAR_CODE("PICT"));
  EXPECT_EQ(back.finderInfo.fileCreator, FOUR_CHAR_CODE("ODLT"));
  EXPECT_EQ(back.finderInfo.finderFlags, kHasCustomIcon | 0x0A);
  EXPECT_FALSE(std::filesystem::exists(f.path + "/._p"));
}

}  // namespace
}  // namespace od
