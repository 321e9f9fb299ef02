/*
 * Checks the file reference layer against a real file system: a test writes files and folders
 * through TestFolder, takes references to them and compares what the calls return with names,
 * modes and sizes it already knows. Answers of one call feed the next, as when a volume number and
 * directory ID read from a folder are used to find it again. Outputs are often preset to values
 * that a correct call must replace or must leave alone. The name conversions at the end need no
 * files and work on byte strings and UTF-16 units with known results.
 */
#include "Backend/Utils/Files/FileReferences.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "Backend/Utils/Files/TestFolder.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

// Puts the process in a given time zone for the length of a scope and restores the old one on
// leaving. The environment belongs to the whole process, so no other thread may be working with
// local times meanwhile.
struct ScopedTZ {
  std::string old;
  bool had;
  explicit ScopedTZ(const char* tz) : had(std::getenv("TZ") != nullptr) {
    // The old value is copied before setenv, which may invalidate the pointer that getenv
    // returned.
    if (had) old = std::getenv("TZ");
    setenv("TZ", tz, 1);
    // Makes the C library take up the changed TZ now; not every local-time function rereads it by
    // itself.
    tzset();
  }
  ~ScopedTZ() {
    // An unset TZ and an empty one differ: unset selects the system's default zone, so it must be
    // unset again rather than set to "".
    if (had)
      setenv("TZ", old.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
};

TEST(FileReferences, NamesParentsAndChildren) {
  test::TestFolder dir;
  dir.write("a/photo.png", "x");
  FSRef folder = dir.ref("a");
  FSRef child;
  ASSERT_EQ(makeFSRefForNamedChild(&folder, "photo.png", &child), noErr);
  EXPECT_EQ(getNameStringOfFSRef(&child), "photo.png");
  HFSUniStr255 name{};
  ASSERT_EQ(getFSRefHFSName(&child, &name), noErr);
  EXPECT_EQ(name.length, 9);
  FSRef parent;
  ASSERT_EQ(getParentFSRef(&child, &parent), noErr);
  EXPECT_TRUE(isSameFSRef(&parent, &folder));
  EXPECT_TRUE(isFSRefFolder(&folder));
  EXPECT_FALSE(isFSRefFolder(&child));
  FSRef missing;
  EXPECT_NE(makeFSRefForNamedChild(&folder, "nothing.png", &missing), noErr);
}

TEST(FileReferences, UTCAndLocalSecondsConvertInTheLocalZone) {
  ScopedTZ tz("Europe/Berlin");
  // 3 January 2000 12:00 UTC is 13:00 in Berlin (winter time).
  const UInt32 utc = 3029745600u;
  UTCDateTime d{};
  // 2,082,844,800 seconds lie between 1904 and 1970, so this is Unix time 946,900,800: 2.5 days
  // after the start of 2000. It fits in 32 bits, which is why the high part stays 0.
  d.lowSeconds = utc;
  EXPECT_EQ(localSecondsFromUTCDateTime(d), utc + 3600);
  UTCDateTime back = utcDateTimeFromLocalSeconds(utc + 3600);
  // The record is packed: copy its fields before comparing by reference.
  const UInt16 high = back.highSeconds;
  const UInt32 low = back.lowSeconds;
  EXPECT_EQ(high, 0);
  EXPECT_EQ(low, utc);
  UTCDateTime zero{};
  // Zero must bypass the zone offset, or an unset date would turn into a time shortly after the
  // start of 1904.
  EXPECT_EQ(localSecondsFromUTCDateTime(zero), 0u) << "an unset date stays unset";
}

// Runs in whatever zone the machine has: the offset taken off when the date is set is added again
// when it is read.
TEST(FileReferences, ModificationDateRoundTrips) {
  test::TestFolder dir;
  dir.write("f.txt", "x");
  FSRef f = dir.ref("f.txt");
  const UInt32 when = 3029745600u;
  ASSERT_EQ(setFSRefDatesFromSeconds(&f, 0, when, true), noErr);
  UInt32 created = 0, modified = 0;
  ASSERT_EQ(getFSRefDatesInSeconds(&f, &created, &modified), noErr);
  EXPECT_EQ(modified, when);
}

using test::TestFolder;

// Takes the length from the first byte and not from a terminator, so zero bytes inside the text
// would be kept.
std::string pascalText(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

TEST(FileReferences, FoldersAreFoundAgainByVolumeAndDirectoryID) {
  TestFolder t;
  t.write("sub/a.txt", "x");
  FSRef sub = t.ref("sub");
  UInt32 dirID = 0;
  ASSERT_TRUE(getFolderDirID(&sub, &dirID));
  FSVolumeRefNum volume = 0;
  ASSERT_EQ(queryFSRefVolume(&sub, &volume), noErr);
  EXPECT_EQ(queryFSRefVolume(&sub, nullptr), paramErr);

  FSRef found;
  // The literal is split after the length byte because "a" is a hex digit: written together, the
  // escape would be read as \x05a.
  ASSERT_EQ(makeFSRefFromDirIDAndName(volume, dirID, reinterpret_cast<const unsigned char*>("\x05" "a.txt"), &found),
            noErr);
  EXPECT_EQ(POSIXPathOfFSRef(&found), t.at("sub/a.txt"));
  ASSERT_EQ(makeFSRefFromDirIDAndName(volume, dirID, reinterpret_cast<const unsigned char*>("\x00"), &found), noErr);
  EXPECT_TRUE(isSameFSRef(&found, &sub));
  char path[4096];
  ASSERT_EQ(makePathFromDirIDAndName(volume, dirID, reinterpret_cast<const unsigned char*>("\x05" "a.txt"), path,
                                     sizeof path),
            noErr);
  EXPECT_EQ(std::string(path), t.at("sub/a.txt"));
  EXPECT_EQ(makePathFromDirIDAndName(volume, dirID, nullptr, nullptr, 0), paramErr);

  FSRef created;
  // Creating the folder reports no error and leaves the reference alone on failure, so it is
  // cleared first to give the next check a defined value.
  clearFSRef(&created);
  createFolderInDirID(volume, dirID, reinterpret_cast<const unsigned char*>("\x03" "new"), &created);
  EXPECT_TRUE(isFSRefFolder(&created));
  EXPECT_EQ(POSIXPathOfFSRef(&created), t.at("sub/new"));

  // A file is no folder (but its ID is written); a removed folder is not found again.
  FSRef file = t.ref("sub/a.txt");
  UInt32 fileID = 0;
  EXPECT_FALSE(getFolderDirID(&file, &fileID));
  EXPECT_NE(fileID, 0u);
  FSRef kept;
  // Cleared so that the last check can tell that a failed lookup wrote nothing.
  clearFSRef(&kept);
  std::filesystem::remove_all(t.at("sub"));
  EXPECT_EQ(makeFolderFSRefFromDirID(volume, dirID, &kept), fnfErr);
  EXPECT_TRUE(FSRefIsNull(&kept));
}

TEST(FileReferences, VolumesListTheRootFirstAndAnswerTheirSpace) {
  Handle roots = nullptr;
  SInt64 count = 0;
  ASSERT_EQ(listMountedVolumes(&roots, &count), noErr);
  ASSERT_GE(count, 1);
  ASSERT_EQ(GetHandleSize(roots), Size(count * 80));
  FSRef first;
  // The reference is copied out before the Handle is disposed of, since its data is gone
  // afterwards.
  std::memcpy(&first, *roots, sizeof first);
  DisposeHandle(roots);
  EXPECT_EQ(POSIXPathOfFSRef(&first), "/");
  EXPECT_EQ(listMountedVolumes(nullptr, &count), paramErr);

  FSVolumeRefNum volume = 0;
  unsigned char name[256];
  // 9 is neither 0 nor 1, so a flag that was never written fails the range checks below.
  UInt8 large = 9, locked = 9;
  ASSERT_EQ(getIndexedVolumeInfo(1, name, &volume, &large, &locked), noErr);
  EXPECT_EQ(pascalText(name), "/");
  EXPECT_EQ(volume, getFSRefVolumeRefNum(&first));
  EXPECT_LE(large, 1);
  EXPECT_LE(locked, 1);
  EXPECT_EQ(getIndexedVolumeInfo(ItemCount(count) + 1, name, &volume, &large, &locked), nsvErr);

  UInt64 free = 0, total = 0;
  ASSERT_EQ(getVolumeSpace(volume, nullptr, &free, &total), noErr);
  EXPECT_GT(total, 0u);
  EXPECT_LE(free, total);
  // Asking for 0 bytes succeeds on a real volume, so the false answer for volume 12345 below comes
  // from the failed lookup and not from lack of room.
  EXPECT_TRUE(hasVolumeFreeBytes(volume, 0));
  EXPECT_FALSE(hasVolumeFreeBytes(volume, total + 1));
  EXPECT_FALSE(hasVolumeFreeBytes(12345, 0));
  UInt8 flag = 9;
  ASSERT_EQ(isVolumeLocked(volume, &flag), noErr);
  EXPECT_LE(flag, 1);
  EXPECT_EQ(getVolumeSpace(12345, nullptr, &free, nullptr), nsvErr);
}

TEST(FileReferences, PackagedApplicationsNameTheirKindInPkgInfo) {
  TestFolder t;
  // The first four bytes give the type and the next four the creator; the trailing "xx" must be
  // ignored.
  t.write("Viewer.app/Contents/PkgInfo", "APPLVIEWxx");
  t.write("Tool.app/Contents/Info.plist", "");
  // A Contents folder alone makes a package, but without the ".app" name not an application.
  t.write("Docs/Contents/x", "");
  t.write("run", "#!/bin/sh\n");
  chmod(t.at("run").c_str(), 0755);
  t.write("plain.txt", "");
  t.write("Roll/IMG_0001.jpg", "");
  struct Case {
    const char* name;
    bool application, package;
    OSType type, creator;
  } cases[] = {
      {"Viewer.app", true, true, FOUR_CHAR_CODE("APPL"), FOUR_CHAR_CODE("VIEW")},
      {"Tool.app", true, true, 0, 0},  // no PkgInfo: the catalogue's values stay
      {"Docs", false, true, 0, 0},
      {"run", true, false, FOUR_CHAR_CODE("APPL"), 0},
      {"plain.txt", false, false, 0, 0},
      {"Roll", false, false, 0, 0},
  };
  for (const Case& c : cases) {
    FSRef ref = t.ref(c.name);
    // Each output starts as the opposite of the expected answer, so one left unwritten is noticed.
    bool app = !c.application, package = !c.package;
    OSType type = 1, creator = 1;
    ASSERT_EQ(getApplicationKindInfo(&ref, &app, &package, &type, &creator), noErr) << c.name;
    EXPECT_EQ(app, c.application) << c.name;
    EXPECT_EQ(package, c.package) << c.name;
    EXPECT_EQ(isPackageItem(&ref), c.package) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(creator, c.creator) << c.name;
  }
}

TEST(FileReferences, ForkTotalsAndAccessRights) {
  TestFolder t;
  t.write("f", std::string(1000, 'x'));
  FSRef f = t.ref("f"), folder = t.ref();
  UInt64 logical = 0, physical = 0;
  UInt32 forks = 0;
  ASSERT_EQ(getTotalForkSizes(&f, &logical, &physical, &forks), noErr);
  EXPECT_EQ(logical, 1000u);
  // Only the data fork counts, as the file was given no resource fork. The physical size is not
  // compared because it depends on how the file system allocates blocks.
  EXPECT_EQ(forks, 1u);
  ASSERT_EQ(getTotalForkSizes(&folder, &logical, &physical, &forks), noErr);
  EXPECT_EQ(forks, 0u);
  chmod(t.at("f").c_str(), 0640);
  UInt32 permissions[4] = {};
  UInt8 privileges = 0xFF;
  ASSERT_EQ(getFSRefAccessRights(&f, &privileges, permissions), noErr);
  // Element 2 is the mode; the mask drops the file type bits that may accompany the permissions.
  EXPECT_EQ(permissions[2] & 0777, 0640u);
  EXPECT_EQ(privileges, 0);

  HFSUniStr255 name;
  bool found = false;
  unsigned char pascal[256];
  EXPECT_TRUE(getFSRefUniAndPascalName(&f, &name, &found, pascal));
  EXPECT_TRUE(found);
  EXPECT_EQ(pascalText(pascal), "f");
  FSRef missing = t.ref();
  FSRefFromPOSIXPathUnchecked(t.at("none"), &missing);
  // The flag, name and Pascal string still hold the results for "f", so the checks below show that
  // they are cleared for a missing item.
  EXPECT_FALSE(getFSRefUniAndUTF8Name(&missing, &name, &found, pascal));
  EXPECT_FALSE(found);
  EXPECT_EQ(name.length, 0);
  EXPECT_EQ(pascal[0], 0);
}

TEST(NameConversions, PascalStringsFallBackThroughTheEncodingsAndNeverCut) {
  struct Case {
    std::string text;
    CFStringEncoding encoding;
    std::string bytes;  // the Pascal string's text
  } cases[] = {
      {"caf\xC3\xA9", kCFStringEncodingUTF8, "caf\xC3\xA9"},
      {"caf\xC3\xA9", kCFStringEncodingMacRoman, "caf\x8E"},
      {"caf\xC3\xA9", kCFStringEncodingASCII, "caf\x8E"},      // falls back to Mac OS Roman
      {"\xE2\x82\xAC\xE4\xB8\x80", kCFStringEncodingMacRoman, "\xE2\x82\xAC\xE4\xB8\x80"},  // then UTF-8
      {std::string(254, 'a'), kCFStringEncodingMacRoman, std::string(254, 'a')},
      {std::string(255, 'a'), kCFStringEncodingUTF8, ""},  // 254 bytes at most, never cut
      {"", kCFStringEncodingUTF8, ""},
  };
  // The euro sign exists in Mac OS Roman but the Chinese character after it does not, so the whole
  // text moves on to UTF-8. The 255 letters take 255 bytes in every encoding tried, so no fallback
  // helps and the result is empty.
  for (const Case& c : cases) {
    unsigned char out[256];
    copyCFStringToPascalString(c.text, out, c.encoding);
    EXPECT_EQ(pascalText(out), c.bytes) << c.text.size();
  }

  const UniChar units[] = {'a', 0xE9, 0, 'z'};
  unsigned char out[256];
  convertUTF16ToPascalString(units, 4, out);
  EXPECT_EQ(pascalText(out), "a\x8E");  // stops at the zero unit; system encoding first
  EXPECT_EQ(createCFStringFromUTF16(units, 2), "a\xC3\xA9");
  EXPECT_EQ(createCFStringFromUTF16Prefix(units, 4), "a\xC3\xA9");

  HFSUniStr255 name;
  // 0x8E is a continuation byte in UTF-8 and cannot start a character; in Mac OS Roman it is
  // U+00E9.
  convertPascalStringToHFSUniStr(reinterpret_cast<const unsigned char*>("\x02\x8E!"), &name, kCFStringEncodingUTF8);
  EXPECT_EQ(name.length, 0);  // not UTF-8
  convertPascalStringToHFSUniStr(reinterpret_cast<const unsigned char*>("\x02\x8E!"), &name, kCFStringEncodingMacRoman);
  ASSERT_EQ(name.length, 2);
  EXPECT_EQ(name.unicode[0], 0xE9);
  convertHFSUniStrToPascalString(&name, out);
  EXPECT_EQ(pascalText(out), "\xC3\xA9!");

  std::string s = "photo.jpeg";
  // A count of 3 removes four characters, "jpeg", and leaves "photo." for the new ending. A count
  // of 0 removes nothing, so the next call only appends.
  replaceStringTail(&s, 3, "tif");
  EXPECT_EQ(s, "photo.tif");
  replaceStringTail(&s, 0, "f");
  EXPECT_EQ(s, "photo.tiff");
  char small[4];
  std::size_t length = 9;
  // "abcd" needs five bytes with its terminator and gives an empty string; "abc" fills the four
  // bytes exactly.
  EXPECT_EQ(copyCFStringToUTF8("abcd", small, sizeof small, &length), 0u);
  EXPECT_EQ(small[0], 0);
  EXPECT_EQ(copyCFStringToUTF8("abc", small, sizeof small, &length), 3u);
  UniChar prefix[3];
  std::size_t copied = 0;
  // The emoji needs two units and only one is left after "ab", so it is dropped whole instead of
  // leaving half a surrogate pair.
  EXPECT_EQ(copyCFStringUTF16Prefix("ab\xF0\x9F\x98\x80", prefix, 3, &copied), 2u);  // the pair does not fit
  EXPECT_EQ(truncateToUInt16(0x12345), 0x2345);
}

}  // namespace
}  // namespace od
