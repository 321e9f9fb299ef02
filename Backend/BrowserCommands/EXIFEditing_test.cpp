/*
 * Checks the EXIF commands in two ways. The text, keep-list and table functions are compared with
 * literal results, while the commands that touch files run on pictures made for the test and are
 * read back with exiftool, so a command is not judged by its own reader alone. Where the picture
 * must survive an edit, its decoded pixels are hashed before and after. The export tests repeat
 * one order for each file: prepare the export file, close its fork, collect a row, write the table
 * by path. What an earlier round exported therefore reaches the next only through the file on
 * disk.
 */
#include "Backend/BrowserCommands/EXIFEditing.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "Backend/BrowserCommands/BrowserCommandsTestSupport.h"

namespace od {
namespace {

using jpegtest::Bytes;

using EXIFEditingTest = test::BrowserCommandsTest;

TEST_F(EXIFEditingTest, ExposureTextsKeepTheDigitsTheyNeed) {
  EXPECT_EQ(exposureTimeText(10, 1250), "1/125");
  // 3/10 shares no factor 2 or 5, so it can't be reduced; below a second the text is 1/n, and 10/3
  // = 3.33 gives n = 3.
  EXPECT_EQ(exposureTimeText(3, 10), "1/3");
  // 15/10 reduces to 3/2, which is not below a second, so the decimal form is used.
  EXPECT_EQ(exposureTimeText(15, 10), "1.5");
  EXPECT_EQ(exposureTimeText(30, 1), "30");
  // A zero denominator has no quotient; the text is "0" instead of a division by zero.
  EXPECT_EQ(exposureTimeText(1, 0), "0");
  // An APEX value v stands for 2^-v seconds: 7 gives 1/128, and -1 gives 2 whole seconds.
  EXPECT_EQ(shutterSpeedText(7), "1/128");
  EXPECT_EQ(shutterSpeedText(-1), "2");
  EXPECT_EQ(exifNumberText(2.0), "2");
  // Exactly half a unit of the sixth digit, the last one kept: rounding half up gives 0.000001,
  // where truncation would leave 0.
  EXPECT_EQ(exifNumberText(0.0000005), "0.000001");
  EXPECT_EQ(exifNumberText(-1.25), "-1.25");
}

TEST_F(EXIFEditingTest, KeepListsAreRunsOfHexDigits) {
  // The "0" before the "x" is a run of its own, since "x" is no hexadecimal digit; that is why tag
  // 0 leads the result. "0110" and "9003" are read as hexadecimal without a prefix.
  EXPECT_EQ(parseEXIFKeepList("0x010F, 0110;9003"), (std::vector<UInt16>{0, 0x10F, 0x110, 0x9003}));
  EXPECT_EQ(parseEXIFKeepList("  ,;"), std::vector<UInt16>{});
  std::string many;
  for (int i = 0; i < 60; ++i) many += "1 ";
  // Sixty runs go in and fifty come out: the list is cut at its limit, not refused, and equal tags
  // are not merged, or one would remain.
  EXPECT_EQ(parseEXIFKeepList(many).size(), 50u);
}

// Everything but the kept tags leaves the EXIF; the picture stays.
TEST_F(EXIFEditingTest, DeletingKeepsOnlyTheListedTags) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("exiftool") && test::haveTool("djpeg"),
                       "libjpeg-turbo-progs and exiftool");
  const std::string path = makePicture("t.jpg");
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -Make=Maker -Model=Camera -Software=Tool "
                               "-Artist=Someone -DateTimeOriginal='2020:01:02 03:04:05' -ISO=200 " + path));
  // The hash covers the decoded pixels, not the file, because the file's bytes must change when
  // its EXIF block is rewritten.
  const std::string pixels = tool("djpeg -pnm " + path + " | sha256sum");
  EXPECT_EQ(deleteEXIFTagsOfFile(context, "0x010F, 0110;9003", ref(path)), noErr);
  // Three -s options print bare values, and exiftool prints nothing for a tag it doesn't find, so
  // three lines for six requested tags show that Software, Artist and ISO are gone. The date lives
  // in the Exif sub-directory, whose pointer tag 0x8769 is not in the keep list, yet it must stay
  // reachable.
  EXPECT_EQ(tool("exiftool -a -s -s -s -EXIF:Make -EXIF:Model -EXIF:DateTimeOriginal -EXIF:Software -EXIF:Artist "
                 "-EXIF:ISO " + path),
            "Maker\nCamera\n2020:01:02 03:04:05\n");
  EXPECT_EQ(tool("djpeg -pnm " + path + " | sha256sum"), pixels);
}

// Only the software entry leaves, whatever else the block holds: a block of nothing
// but the resolution and the YCbCr positioning besides keeps those.
TEST_F(EXIFEditingTest, RemovingTheSoftwareEntryKeepsTheRest) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("exiftool") && test::haveTool("djpeg"),
                       "libjpeg-turbo-progs and exiftool");
  // The tags set no resolution or positioning; ExifTool adds these entries itself when it creates
  // the block. In the first two cases they are all that is expected to remain, in the third Make
  // remains as well.
  struct Case {
    const char* name;
    const char* tags;
    const char* kept;
  } cases[] = {
      {"baseline.jpg", "-EXIF:Software=SW", "1\n1\nNone\nCentered\n"},
      {"host.jpg", "-EXIF:Software=SW -EXIF:HostComputer=Host", "1\n1\nNone\nCentered\n"},
      {"maker.jpg", "-EXIF:Software=SW -EXIF:HostComputer=Host -EXIF:Make=Maker", "Maker\n1\n1\nNone\nCentered\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = makePicture(c.name);
    ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original " + std::string(c.tags) + " " + path));
    const std::string pixels = tool("djpeg -pnm " + path + " | sha256sum");
    EXPECT_EQ(removeHostSoftwareEXIF(context, ref(path)), noErr);
    EXPECT_EQ(tool("exiftool -s3 -EXIF:Software -EXIF:HostComputer -EXIF:Make -IFD0:XResolution -IFD0:YResolution "
                   "-IFD0:ResolutionUnit -IFD0:YCbCrPositioning " + path),
              c.kept);
    EXPECT_EQ(tool("djpeg -pnm " + path + " | sha256sum"), pixels);
  }
}

TEST_F(EXIFEditingTest, ValuesAreReadAndWrittenThroughTheTables) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("exiftool"), "libjpeg-turbo-progs and exiftool");
  const std::string path = makePicture("v.jpg");
  // The suffix L picks the variant's long alternative, the same type that std::get<long> asks for
  // when flash is read back.
  EXIFFieldDictionary fields{{"ODExposureTime", exposureTimeText(15, 10)},
                             {"ODFlash", 17L},
                             {"ODMeteringMode", 3L},
                             {"ODCameraModel", std::string("Camera")}};
  EXPECT_EQ(setEXIFDataOfFile(context, path, fields), 0);
  // With -n exiftool prints raw numbers, so 17 and 3 show that the texts handed over from the
  // tables were turned back into the numbers asked for.
  EXPECT_EQ(tool("exiftool -n -s3 -EXIF:Model -EXIF:ExposureTime -EXIF:Flash -EXIF:MeteringMode " + path),
            "Camera\n1.5\n17\n3\n");
  const FSRef pathRef = ref(path);
  const std::optional<EXIFFieldDictionary> read = getEXIFDataOfItem(&pathRef);
  ASSERT_TRUE(read);
  // A missing key makes at() throw, and a value of another type makes std::get throw, so these
  // lines check the stored type as well as the value.
  EXPECT_EQ(std::get<std::string>(read->at("ODExposureTime")), "1.5");
  EXPECT_EQ(std::get<long>(read->at("ODFlash")), 17);
  EXPECT_EQ(std::get<std::string>(read->at("ODCameraModel")), "Camera");
}

// A filled export file gets data lines only; names are written in UTF-8.
TEST_F(EXIFEditingTest, ExportAppendsLinesWithOneHeader) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("exiftool"), "libjpeg-turbo-progs and exiftool");
  // The two escapes are the UTF-8 bytes of one accented letter. A hex escape runs on while
  // hexadecimal digits follow; the dot ends it here, but a following letter from a to f would be
  // swallowed.
  const std::string first = makePicture("caf\xC3\xA9.jpg");
  const std::string second = makePicture("b.jpg");
  for (const std::string& path : {first, second})
    ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -Make=Maker '" + path + "'"));
  FSRef folderRef = ref(folder.path());
  for (const std::string& path : {first, second}) {
    // Starts at -1, which is neither valid answer, so an index left unset can't pass for 0 or 1.
    SInt64 index = -1;
    FSIORefNum fork = 0;
    ASSERT_TRUE(prepareEXIFExportFile(context, kEXIFExportFileName, &index, &fork, &folderRef));
    EXPECT_EQ(index, path == first ? 0 : 1);
    // The fork handed out is the caller's to close; the write below goes by path and doesn't use
    // it.
    FSCloseFork(fork);
    // A new table in each round holds one file's row, so the first row can be in the final text
    // only if the second write kept the existing lines.
    EXIFExportTable table;
    exportEXIFFieldsOfFile(&table, ref(path));
    ASSERT_TRUE(writeEXIFExport(folder.file(kEXIFExportFileName), table));
  }
  const Bytes bytes = test::readFileBytes(folder.file(kEXIFExportFileName));
  const std::string text(bytes.begin(), bytes.end());
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\r', at);
    // Must stop the test here: with npos, end + 1 wraps to 0 and the loop would start over without
    // end.
    ASSERT_NE(end, std::string::npos) << "every line ends with a carriage return";
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  // One header and two rows; a header repeated by the second round would make four lines.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("Filename\t", 0), 0u);
  EXPECT_EQ(lines[1].rfind("caf\xC3\xA9.jpg\t", 0), 0u);
  EXPECT_EQ(lines[2].rfind("b.jpg\t", 0), 0u);
  EXPECT_NE(lines[1].find("Maker"), std::string::npos);
}

// A file with no EXIF fields gets no row at all, wherever it stands: every written row
// ends and carries its own file's values.
TEST_F(EXIFEditingTest, ExportGivesAFileWithoutFieldsNoRow) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("exiftool"), "libjpeg-turbo-progs and exiftool");
  const std::string a = makePicture("a.jpg"), c = makePicture("c.jpg");
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -Make=MakerA '" + a + "'"));
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -Make=MakerC '" + c + "'"));
  const std::string tiff = pillowPicture("cut.tif", 64, 48, "compression='tiff_lzw'");
  // Cutting the file in half leaves its beginning but loses the rest; the export is expected to
  // find no fields in it and answer false.
  std::filesystem::resize_file(tiff, std::filesystem::file_size(tiff) / 2);
  const std::string bare = makePicture("bare.jpg");
  FSRef folderRef = ref(folder.path());
  // Files without fields stand first and between the two with fields, so the export begins with an
  // empty table and the row for c.jpg follows two skipped files.
  const struct {
    std::string path;
    bool written;
  } files[] = {{tiff, false}, {a, true}, {bare, false}, {tiff, false}, {c, true}};
  for (const auto& f : files) {
    SInt64 index = -1;
    FSIORefNum fork = 0;
    ASSERT_TRUE(prepareEXIFExportFile(context, kEXIFExportFileName, &index, &fork, &folderRef));
    SCOPED_TRACE(f.path);
    FSCloseFork(fork);
    EXIFExportTable table;
    EXPECT_EQ(exportEXIFFieldsOfFile(&table, ref(f.path)), f.written);
    ASSERT_TRUE(writeEXIFExport(folder.file(kEXIFExportFileName), table));
  }
  const Bytes bytes = test::readFileBytes(folder.file(kEXIFExportFileName));
  const std::string text(bytes.begin(), bytes.end());
  // Stops before text.back(), which is undefined on an empty string.
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\r');
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    // Here a last line without a carriage return is accepted: end becomes text.size() and the loop
    // ends. The check of text.back() above covers that case instead.
    const std::size_t end = std::min(text.find('\r', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), 3u) << text;
  EXPECT_EQ(lines[0].rfind("Filename\t", 0), 0u);
  EXPECT_EQ(lines[1].rfind("a.jpg\t", 0), 0u);
  EXPECT_EQ(lines[2].rfind("c.jpg\t", 0), 0u);
  EXPECT_NE(lines[1].find("MakerA"), std::string::npos);
  EXPECT_NE(lines[2].find("MakerC"), std::string::npos);
  EXPECT_EQ(lines[2].find("MakerA"), std::string::npos);
}

// A file whose orientation already is the value asked is left as it was, a tiled TIFF
// too (the tool would write it anew); another value is written.
TEST_F(EXIFEditingTest, OrientationAlreadyAsAskedLeavesTheFileAsItWas) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("exiftool") && test::haveTool("tiffcp"),
                       "libjpeg-turbo-progs, exiftool and libtiff-tools");
  const std::string upright = makePicture("upright.jpg"), turned = makePicture("turned.jpg");
  const std::string strips = pillowPicture("strips.tif", 128, 96), tiled = folder.file("tiled.tif");
  // Tiles of 64 by 64 over 128 by 96 pixels give two across and two down, the lower ones only half
  // filled.
  ASSERT_TRUE(test::runCommand("tiffcp -t -w 64 -l 64 '" + strips + "' '" + tiled + "'"));
  for (const std::string& path : {upright, tiled})
    ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -n -IFD0:Orientation=1 '" + path + "'"));
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -n -IFD0:Orientation=6 '" + turned + "'"));
  const struct {
    std::string path;
    SInt16 answer;
  } cases[] = {{upright, kExifToolUnchanged}, {tiled, kExifToolUnchanged}, {turned, noErr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    struct stat before {};
    ASSERT_EQ(::stat(c.path.c_str(), &before), 0);
    const std::string digest = test::sha256Of(c.path);
    EXPECT_EQ(changeEXIFOrientationOfFile(context, 1, ref(c.path)), c.answer);
    // Holds in each case: two files had 1 from the start, and the third is turned from 6 to 1.
    EXPECT_EQ(tool("exiftool -n -s3 -IFD0:Orientation '" + c.path + "'"), "1\n");
    if (c.answer == kExifToolUnchanged) {
      struct stat after {};
      ASSERT_EQ(::stat(c.path.c_str(), &after), 0);
      // The inode tells a replaced file from an untouched one even when the bytes are equal; the
      // digest catches a change made in place. Both are needed to show that nothing was written.
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(test::sha256Of(c.path), digest);
    }
  }
}

// The header holds every file's fields, each once, in the order first met; each row
// puts its values under its own headings and leaves the others empty, also when added
// to an earlier export whose header lacks them.
TEST_F(EXIFEditingTest, ExportColumnsAreTheUnionOfEveryFilesFields) {
  const auto row = [](const char* name, std::vector<std::pair<std::string, std::string>> fields) {
    return EXIFExportTable::Row{name, std::move(fields)};
  };
  // In the first case a.jpg brings Make and Date, b.jpg adds Software and t.tif adds Width, so
  // each row has four tabs, with empty cells included. In the second, Model joins the old header
  // behind Make, the old row stays shorter than the new header, and c.jpg's values follow the
  // header's order, not their own. In the third, the first of two equal names wins.
  const struct {
    const char* name;
    std::string existing;
    EXIFExportTable table;
    std::string expected;
  } cases[] = {
      {"fields the first lacks",
       "",
       {{row("a.jpg", {{"Make", "M"}, {"Date", "D1"}}), row("b.jpg", {{"Software", "S"}, {"Date", "D2"}}),
         row("t.tif", {{"Width", "400"}, {"Make", "N"}})}},
       "Filename\tMake\tDate\tSoftware\tWidth\r"
       "a.jpg\tM\tD1\t\t\r"
       "b.jpg\t\tD2\tS\t\r"
       "t.tif\tN\t\t\t400\r"},
      {"an earlier export",
       "Filename\tMake\rold.jpg\tO\r",
       {{row("c.jpg", {{"Model", "X"}, {"Make", "P"}})}},
       "Filename\tMake\tModel\rold.jpg\tO\rc.jpg\tP\tX\r"},
      {"a name twice in one file", "", {{row("d.jpg", {{"Make", "first"}, {"Make", "second"}})}},
       "Filename\tMake\rd.jpg\tfirst\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Works on strings alone, so this test needs no picture, file or outside tool.
    EXPECT_EQ(composeEXIFExport(c.existing, c.table), c.expected);
  }
}

}  // namespace
}  // namespace od
