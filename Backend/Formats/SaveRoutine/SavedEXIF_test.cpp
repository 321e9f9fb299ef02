// The EXIF a picture is saved with is the EXIF its file held, through every writer that
// encodes the picture again and carries EXIF: no entry made up from the XMP (a camera,
// an aperture, capture dates, a position), no thumbnail the file did not hold. ExifTool
// reads the saved files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Backend/Formats/JPEGFiles/JPEGFilesTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoadTestSupport.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/SaveRoutine/MetadataOnlySave.h"
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "Backend/Utils/Files/FileServices.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using SavedEXIFTest = testsupport::SaveRoadFixture;

/// The EXIF fields ExifTool reads in a file, by group and name, without their values.
std::set<std::string> exifFields(const std::string& path) {
  // ExifTool prints a line such as "[IFD0]   Make   : Camera". Cutting at the first colon and
  // deleting the blanks leaves "[IFD0]Make", the spelling that the list of settled fields in the
  // first test has to match. A file without EXIF prints nothing and gives an empty set.
  const std::string out =
      test::captureCommand("exiftool -m -s -a -G1 -EXIF:All '" + path + "' | cut -d: -f1 | tr -d ' '");
  // With -a ExifTool also lists repeated tags, and the set folds those of the same group and name
  // into one. The group stays in the key, so a thumbnail shows up as [IFD1] fields of its own.
  std::set<std::string> fields;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) fields.insert(line.substr(0, line.find(' ')));
  return fields;
}

// Compares field names before and after a save: the set read from the JPEG is taken first, then
// each writer's output may hold only names from that set or from the short list the picture
// settles. Only additions fail here; a field that gets lost is not noticed by this test.
TEST_F(SavedEXIFTest, AWriterThatEncodesAgainAddsNoEXIFTheFileDidNotHold) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("cjpeg"), "exiftool, libjpeg-turbo-progs");
  // Every row that encodes the picture and writes its EXIF, with a thumbnail asked for.
  const struct {
    // The number goes both to hasSaveWriter and into params->lastSaveFileTypeIndex, and it has to
    // agree with the extension in the name beside it: 11 for the JPEG, 26 for the PNG, 85 for the
    // WebP.
    SInt16 index;
    const char* name;
  } rows[] = {{11, "out.jpg"}, {26, "out.png"}, {85, "out.webp"}};
  // The loop skips rows without a writer, so at least the JPEG one is demanded here; otherwise the
  // test could pass without having saved a file.
  ASSERT_TRUE(hasSaveWriter(11));
  defaults->setInteger(1, "ODSaveOptionJPEGEmbed_EXIF");
  defaults->setInteger(1, "ODSaveOptionJPEGEmbed_EXIF_Preview");
  // What the XMP says of a camera, an aperture, a date and a place; with and without
  // EXIF of the file's own.
  const std::string xmp =
      "-XMP-tiff:Make=XMake -XMP-tiff:Model=XModel -XMP-exif:FNumber=2.8 -XMP-exif:GPSLatitude=10.5 "
      "-XMP-exif:GPSLatitudeRef=N -XMP-photoshop:DateCreated=2025-06-01T10:11:12+02:00 ";
  // The first source leaves the JPEG without EXIF, so even a Make in the output counts as made up.
  // The second holds [IFD0]Make, which is then allowed, while a Model, an FNumber or a GPS field
  // still fails.
  const struct {
    const char* what;
    std::string exiftool;
  } sources[] = {
      {"XMP only", xmp},
      {"XMP and an EXIF make", xmp + "-EXIF:Make=Camera"},
  };
  // Fields the saved picture itself settles (its size, layout and colour space).
  const std::set<std::string> step = {"[ExifIFD]ExifImageWidth", "[ExifIFD]ExifImageHeight", "[IFD0]XResolution",
                                      "[IFD0]YResolution",        "[IFD0]ResolutionUnit",     "[IFD0]Orientation",
                                      "[ExifIFD]ColorSpace",      "[ExifIFD]ExifVersion",     "[IFD0]YCbCrPositioning",
                                      "[ExifIFD]ComponentsConfiguration", "[ExifIFD]FlashpixVersion"};
  params->XMPActive = 1;
  for (const auto& source : sources) {
    SCOPED_TRACE(source.what);
    const std::string ppm = folder.at("in.ppm");
    ASSERT_TRUE(jpegtest::writePNM(ppm, 64, 48, 3, jpegtest::patternSamples(64, 48, 3)));
    // The JPEG is made anew for each source, so tags written for the one before are gone. cjpeg
    // writes no EXIF itself, which keeps the first source free of it.
    ASSERT_TRUE(test::runCommand("cjpeg -outfile '" + folder.at("in.jpg") + "' '" + ppm + "'"));
    ASSERT_TRUE(test::runCommand("exiftool -m -q -overwrite_original " + source.exiftool + " '" + folder.at("in.jpg") +
                                 "'"));
    const std::set<std::string> held = exifFields(folder.at("in.jpg"));
    for (const auto& row : rows) {
      SCOPED_TRACE(row.name);
      if (!hasSaveWriter(row.index)) continue;
      // Opened again for each writer, so whatever a save may do to the document in memory cannot
      // reach the next row.
      testsupport::Doc doc = open("in.jpg");
      ASSERT_TRUE(doc.data);
      // saveImageDocument has no argument for the file type. The type goes in through params, so
      // this has to be set before the call, and the name alone does not choose the writer here.
      params->lastSaveFileTypeIndex = row.index;
      ASSERT_TRUE(saveImageDocument(context, doc.get(), row.name, nullptr, nullptr, nullptr, folder.ref(), true, false,
                                    false, false, 1, true, context->savePrefsPtr(), defaults.get()));
      // EXPECT rather than ASSERT, so one run names all the added fields. The save was asserted
      // above, because a missing file would give an empty set and this loop would then pass
      // without checking anything.
      for (const std::string& field : exifFields(folder.at(row.name)))
        EXPECT_TRUE(held.count(field) || step.count(field)) << field << " was not in the file";
    }
  }
}

// The three texts make 60,000 bytes. A JPEG segment has a 16 bit length that counts its own two
// bytes, so it carries at most 65,533, and about 5,500 remain for the EXIF header and directories.
// A larger text length would turn the JPEG row into a test of refusal.
TEST_F(SavedEXIFTest, LongEXIFTextsAreWrittenWhole) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("cjpeg"), "exiftool, libjpeg-turbo-progs");
  // Three texts of 20,000 bytes fit one JPEG segment together; each writer that
  // rebuilds the EXIF keeps them whole.
  const struct {
    SInt16 index;
    const char* name;
  } rows[] = {{11, "long.jpg"}, {26, "long.png"}, {85, "long.webp"}};
  defaults->setInteger(1, "ODSaveOptionJPEGEmbed_EXIF");
  const std::string ppm = folder.at("in.ppm");
  ASSERT_TRUE(jpegtest::writePNM(ppm, 64, 48, 3, jpegtest::patternSamples(64, 48, 3)));
  ASSERT_TRUE(test::runCommand("cjpeg -outfile '" + folder.at("in.jpg") + "' '" + ppm + "'"));
  {
    // The block closes the stream, so the bytes are on disk before exiftool reads the file.
    std::ofstream text(folder.at("d20k.txt"), std::ios::binary);
    text << std::string(20000, 'D');
  }
  std::string set;
  // Builds arguments such as '-EXIF:Artist<=/folder/d20k.txt', which make exiftool take the value
  // from the file. Without the single quotes the shell would read "<" as a redirection.
  for (const char* tag : {"ImageDescription", "Artist", "UserComment"})
    set += " '-EXIF:" + std::string(tag) + "<=" + folder.at("d20k.txt") + "'";
  ASSERT_TRUE(test::runCommand("exiftool -m -q -overwrite_original" + set + " '" + folder.at("in.jpg") + "'"));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (!hasSaveWriter(row.index)) continue;
    testsupport::Doc doc = open("in.jpg");
    ASSERT_TRUE(doc.data);
    params->lastSaveFileTypeIndex = row.index;
    ASSERT_TRUE(saveImageDocument(context, doc.get(), row.name, nullptr, nullptr, nullptr, folder.ref(), true, false,
                                  false, false, 1, true, context->savePrefsPtr(), defaults.get()));
    // With -b the bare value is printed, wc counts its bytes and tr removes the padding and line
    // end, so the result compares as text. For the user comment ExifTool leaves out the 8 byte
    // character code stored in front, hence 20000 and not 20008.
    for (const char* tag : {"ImageDescription", "Artist", "UserComment"})
      EXPECT_EQ(test::captureCommand("exiftool -m -b -EXIF:" + std::string(tag) + " '" + folder.at(row.name) +
                                     "' | wc -c | tr -d ' \\n'"),
                "20000")
          << tag;
  }
}

/// A text file of n bytes of one letter, for exiftool's "<=" to read.
std::string textFile(const test::TestFolder& folder, const std::string& name, std::size_t n, char letter) {
  // The stream is a temporary that is closed at the end of this statement, so the file is complete
  // when its path is returned. An existing file of that name is replaced, which lets a loop use
  // one name for several lengths.
  std::ofstream(folder.at(name), std::ios::binary) << std::string(n, letter);
  return folder.at(name);
}

// The length of a tag's value in bytes, as decimal text. The tag may name any group ExifTool
// knows, such as XMP-dc:Description, and a tag that is absent gives "0".
std::string exifLength(const std::string& tag, const std::string& path) {
  return test::captureCommand("exiftool -m -b -" + tag + " '" + path + "' | wc -c | tr -d ' \\n'");
}

// Each row fills some of the places a comment could go and names the one that must receive it. The
// same IPTC caption appears with two targets: the WebP is expected to use the EXIF user comment,
// the JPEG 2000 file the XMP description.
TEST_F(SavedEXIFTest, AJPEGCommentReachesAContainerWhole) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("cjpeg"), "exiftool, libjpeg-turbo-progs");
  // A container without a comment block holds the comment of 60,000 bytes (longer than
  // a JPEG segment leaves for it) in the XMP description or the EXIF user comment,
  // whichever the picture leaves free; with both taken nothing is written.
  defaults->setInteger(1, "ODSaveOptionJPEGEmbed_EXIF");
  for (const char* key : {"ODWEBPStoreXMP", "ODWEBPStoreEXIF", "ODSaveOptionJPEG2000EmbedXMP",
                          "ODSaveOptionJPEG2000EmbedIPTC", "ODSaveTIFFEmbedXMP"})
    defaults->setBool(true, key);
  const std::string ppm = folder.at("in.ppm");
  ASSERT_TRUE(jpegtest::writePNM(ppm, 64, 48, 3, jpegtest::patternSamples(64, 48, 3)));
  const std::string comment = "'-Comment<=" + textFile(folder, "c.txt", 60000, 'C') + "' ";
  const std::string described = "-XMP-dc:Description=Cap -EXIF:Artist=A -EXIF:ImageDescription=" +
                                std::string(20000, 'D');
  const struct {
    const char* what;
    std::string edit;  // exiftool's, besides the comment
    SInt16 index;
    const char* name;
    // Serves twice: as the tag to measure after the save, and, by being null or not, as the result
    // saveImageDocument must return.
    const char* place;  // where the comment is; null when the save is refused
  } rows[] = {
      {"an XMP description", described, 85, "a.webp", "EXIF:UserComment"},
      {"an XMP description", described, 12, "a.psd", "EXIF:UserComment"},
      {"an IPTC caption, no EXIF", "-IPTC:Caption-Abstract=Cap", 85, "b.webp", "EXIF:UserComment"},
      {"an IPTC caption, no EXIF", "-IPTC:Caption-Abstract=Cap", 69, "b.jp2", "XMP-dc:Description"},
      {"an EXIF description and user comment", "-EXIF:UserComment=UC -EXIF:ImageDescription=ID", 3, "c.tif",
       "XMP-dc:Description"},
      {"an IPTC caption and an EXIF user comment", "-IPTC:Caption-Abstract=Cap -EXIF:UserComment=UC", 85, "d.webp",
       nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.what) + " into " + row.name);
    if (!hasSaveWriter(row.index)) continue;
    // A fresh JPEG for each row, as the edits differ in which places they fill and a leftover
    // description or user comment would change where the comment goes.
    ASSERT_TRUE(test::runCommand("cjpeg -outfile '" + folder.at("in.jpg") + "' '" + ppm + "'"));
    ASSERT_TRUE(test::runCommand("exiftool -m -q -overwrite_original " + comment + row.edit + " '" +
                                 folder.at("in.jpg") + "'"));
    testsupport::Doc doc = open("in.jpg");
    ASSERT_TRUE(doc.data);
    params->lastSaveFileTypeIndex = row.index;
    EXPECT_EQ(saveImageDocument(context, doc.get(), row.name, nullptr, nullptr, nullptr, folder.ref(), true, false,
                                false, false, 1, true, context->savePrefsPtr(), defaults.get()),
              row.place != nullptr);
    // A refusal must leave no file behind, not even an empty or partly written one.
    if (!row.place) {
      EXPECT_FALSE(std::filesystem::exists(folder.at(row.name)));
      continue;
    }
    EXPECT_EQ(exifLength(row.place, folder.at(row.name)), "60000");
    // The texts the picture held stay as they were.
    if (row.edit == described) {
      // Holds for the first two rows, whose EXIF has a description of 20,000 bytes: the comment
      // must go beside it, neither replacing it nor shortening it.
      EXPECT_EQ(exifLength("EXIF:ImageDescription", folder.at(row.name)), "20000");
    }
    // Only the TIFF row has this index. Its user comment was "UC", so a length of 2 shows that the
    // 60,000 bytes went to the XMP and did not overwrite it.
    if (row.index == 3) {
      EXPECT_EQ(exifLength("EXIF:UserComment", folder.at(row.name)), "2");
    }
  }
}

// The long comment comes in through a PNG, since a JPEG could not hold it in one EXIF segment:
// 70,000 bytes against at most 65,533. The same picture is then saved to formats with and without
// that limit.
TEST_F(SavedEXIFTest, EXIFThatOutgrowsAJPEGSegmentFailsTheSaveAndCutsNothing) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("cjpeg"), "exiftool, libjpeg-turbo-progs");
  ASSERT_TRUE(hasSaveWriter(11) && hasSaveWriter(26));
  defaults->setInteger(1, "ODSaveOptionJPEGEmbed_EXIF");
  std::vector<std::string> reports;
  FileServices services;
  // Collects the messages that would otherwise go to the user, so that their number and wording
  // can be checked. The list is cleared for each row, so a count of one belongs to that row's
  // save.
  services.reportMessage = [&](ODBContextManager*, const std::string& message, int) { reports.push_back(message); };
  installFileServices(services);
  // A PNG's EXIF chunk holds a user comment of 70,000 bytes, more than a JPEG segment.
  const std::string ppm = folder.at("in.ppm");
  ASSERT_TRUE(jpegtest::writePNM(ppm, 64, 48, 3, jpegtest::patternSamples(64, 48, 3)));
  ASSERT_TRUE(test::runCommand("cjpeg -outfile '" + folder.at("in.jpg") + "' '" + ppm + "'"));
  {
    // This save only supplies a PNG for exiftool to edit. The block ends the document before the
    // file is changed from outside.
    testsupport::Doc doc = open("in.jpg");
    ASSERT_TRUE(doc.data);
    params->lastSaveFileTypeIndex = 26;
    ASSERT_TRUE(saveImageDocument(context, doc.get(), "big.png", nullptr, nullptr, nullptr, folder.ref(), true, false,
                                  false, false, 1, true, context->savePrefsPtr(), defaults.get()));
  }
  ASSERT_TRUE(test::runCommand("exiftool -m -q -overwrite_original -EXIF:Artist=A '-EXIF:UserComment<=" +
                               textFile(folder, "u.txt", 70000, 'U') + "' '" + folder.at("big.png") + "'"));
  // Makes sure the source really holds the long comment; without it the refusals below would prove
  // nothing.
  ASSERT_EQ(exifLength("EXIF:UserComment", folder.at("big.png")), "70000");
  // Saved over an existing JPEG, and as an MPO: refused with the reason, the old file as
  // it was; a PNG and a WebP take the comment whole.
  std::ofstream(folder.at("old.jpg"), std::ios::binary) << "old bytes";
  const struct {
    SInt16 index;
    const char* name;
    bool written;
  } rows[] = {{11, "old.jpg", false}, {87, "big.mpo", false}, {26, "again.png", true}, {85, "big.webp", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (!hasSaveWriter(row.index)) continue;
    reports.clear();
    testsupport::Doc doc = open("big.png");
    ASSERT_TRUE(doc.data);
    params->lastSaveFileTypeIndex = row.index;
    EXPECT_EQ(saveImageDocument(context, doc.get(), row.name, nullptr, nullptr, nullptr, folder.ref(), true, false,
                                false, false, 1, true, context->savePrefsPtr(), defaults.get()),
              row.written);
    if (row.written) {
      EXPECT_EQ(exifLength("EXIF:UserComment", folder.at(row.name)), "70000");
      continue;
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(row.name), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find("EXIF data is larger"), std::string::npos) << reports[0];
    // The JPEG row must still find the nine bytes put there beforehand. The MPO had no earlier
    // file, so nothing may be read at its path.
    const std::vector<std::uint8_t> left = test::readFileBytes(folder.at(row.name));
    EXPECT_EQ(std::string(left.begin(), left.end()), row.index == 11 ? "old bytes" : "");
  }
  resetFileServices();
}

// Each round writes u.tif from the JPEG, lets exiftool put in the comment, then opens that TIFF
// and saves it over itself, so the file being replaced is also the one the comment came from.
TEST_F(SavedEXIFTest, ATIFFSavedOverKeepsItsLongUserComment) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("cjpeg"), "exiftool, libjpeg-turbo-progs");
  ASSERT_TRUE(hasSaveWriter(3));
  const std::string ppm = folder.at("in.ppm");
  ASSERT_TRUE(jpegtest::writePNM(ppm, 64, 48, 3, jpegtest::patternSamples(64, 48, 3)));
  ASSERT_TRUE(test::runCommand("cjpeg -outfile '" + folder.at("in.jpg") + "' '" + ppm + "'"));
  // With the 8 byte character code the stored values are 49,998, 50,008 and 70,008 bytes long, so
  // the first two lie on either side of 50,000 and the last is past what 16 bits can count.
  for (const std::size_t length : {49990u, 50000u, 70000u}) {
    SCOPED_TRACE(length);
    {
      testsupport::Doc doc = open("in.jpg");
      ASSERT_TRUE(doc.data);
      params->lastSaveFileTypeIndex = 3;
      ASSERT_TRUE(saveImageDocument(context, doc.get(), "u.tif", nullptr, nullptr, nullptr, folder.ref(), true, false,
                                    false, false, 1, true, context->savePrefsPtr(), defaults.get()));
    }
    ASSERT_TRUE(test::runCommand("exiftool -m -q -overwrite_original '-EXIF:UserComment<=" +
                                 textFile(folder, "u.txt", length, 'E') + "' '" + folder.at("u.tif") + "'"));
    testsupport::Doc doc = open("u.tif");
    ASSERT_TRUE(doc.data);
    params->lastSaveFileTypeIndex = 3;
    ASSERT_TRUE(saveImageDocument(context, doc.get(), "u.tif", nullptr, nullptr, nullptr, folder.ref(), true, false,
                                  false, false, 1, true, context->savePrefsPtr(), defaults.get()));
    EXPECT_EQ(exifLength("EXIF:UserComment", folder.at("u.tif")), std::to_string(length));
  }
}

TEST_F(SavedEXIFTest, ATIFFsOwnMainDirectoryFieldsSurviveARewrite) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("cjpeg"), "exiftool, libjpeg-turbo-progs");
  ASSERT_TRUE(hasSaveWriter(3));
  defaults->setInteger(1, "ODSaveOptionJPEGEmbed_EXIF");
  const std::string ppm = folder.at("in.ppm");
  ASSERT_TRUE(jpegtest::writePNM(ppm, 64, 48, 3, jpegtest::patternSamples(64, 48, 3)));
  ASSERT_TRUE(test::runCommand("cjpeg -outfile '" + folder.at("in.jpg") + "' '" + ppm + "'"));
  {
    testsupport::Doc doc = open("in.jpg");
    ASSERT_TRUE(doc.data);
    params->lastSaveFileTypeIndex = 3;
    ASSERT_TRUE(saveImageDocument(context, doc.get(), "src.tif", nullptr, nullptr, nullptr, folder.ref(), true, false,
                                  false, false, 1, true, context->savePrefsPtr(), defaults.get()));
  }
  // Fields of the main directory the TIFF reader itself has no use for.
  const std::string fields =
      "-IFD0:Rating=3 -IFD0:RatingPercent=50 -IFD0:DocumentName=DN -IFD0:PageName=PN -EXIF:XPTitle=XT "
      "-EXIF:XPComment=XPC -EXIF:XPAuthor=XA -EXIF:XPKeywords='xa;xb' -EXIF:XPSubject=XS";
  // The quotes around xa;xb inside the fields are for the shell, which would otherwise end the
  // command at the semicolon.
  ASSERT_TRUE(test::runCommand("exiftool -m -q -overwrite_original " + fields + " '" + folder.at("src.tif") + "'"));
  // Ends with an opening quote, which the callers close after adding the path. The output has one
  // line for each tag found and no file name, so that of two different files can be compared
  // directly.
  const std::string ask = " -s -IFD0:Rating -IFD0:RatingPercent -IFD0:DocumentName -IFD0:PageName -XPTitle "
                          "-XPComment -XPAuthor -XPKeywords -XPSubject '";
  const std::string held = test::captureCommand("exiftool -m" + ask + folder.at("src.tif") + "'");
  // Nine tags are asked for, so nine lines mean exiftool stored them all. A tag missing here would
  // also be missing from the expected text, and its loss would go unseen.
  ASSERT_EQ(std::count(held.begin(), held.end(), '\n'), 9) << held;
  // Written again as a TIFF, and as a JPEG.
  const struct {
    SInt16 index;
    const char* name;
  } rows[] = {{3, "again.tif"}, {11, "again.jpg"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (!hasSaveWriter(row.index)) continue;
    testsupport::Doc doc = open("src.tif");
    ASSERT_TRUE(doc.data);
    params->lastSaveFileTypeIndex = row.index;
    ASSERT_TRUE(saveImageDocument(context, doc.get(), row.name, nullptr, nullptr, nullptr, folder.ref(), true, false,
                                  false, false, 1, true, context->savePrefsPtr(), defaults.get()));
    // Compares names and values together with what the source gave, so a changed rating fails just
    // as a lost one does.
    EXPECT_EQ(test::captureCommand("exiftool -m" + ask + folder.at(row.name) + "'"), held);
  }
}

TEST_F(SavedEXIFTest, AMetadataSaveOfEXIFTooLongForItsSegmentIsRefused) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("cjpeg"), "exiftool, libjpeg-turbo-progs");
  std::vector<std::string> reports;
  FileServices services;
  services.reportMessage = [&](ODBContextManager*, const std::string& message, int) { reports.push_back(message); };
  installFileServices(services);
  const std::string ppm = folder.at("in.ppm");
  ASSERT_TRUE(jpegtest::writePNM(ppm, 64, 48, 3, jpegtest::patternSamples(64, 48, 3)));
  // The window's edit gives the EXIF a user comment: one that fits the segment is
  // written, a longer one fails the save and leaves the file as it was.
  const struct {
    std::size_t length;
    MetadataOnlySave answer;
  } rows[] = {{20000, MetadataOnlySave::written}, {70000, MetadataOnlySave::failed}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.length);
    reports.clear();
    ASSERT_TRUE(test::runCommand("cjpeg -outfile '" + folder.at("m.jpg") + "' '" + ppm + "'"));
    // The artist gives the file an EXIF block, so the opened document has EXIF data for the edit
    // below to go into.
    ASSERT_TRUE(test::runCommand("exiftool -m -q -overwrite_original -EXIF:Artist=A '" + folder.at("m.jpg") + "'"));
    // Read after exiftool's edit and before the document is opened, so this is the state a failed
    // save has to leave.
    const std::vector<std::uint8_t> before = test::readFileBytes(folder.at("m.jpg"));
    testsupport::Doc doc = open("m.jpg");
    ASSERT_TRUE(doc.data && doc.data->bildPtr()->EXIFDataPtr);
    // A user comment starts with an 8 byte character code, here "ASCII" and three zero bytes.
    // Those are added by count because a string literal would end at the first zero. The entry is
    // thus 20,008 or 70,008 bytes long, and only the first fits a segment.
    const std::string comment = "ASCII" + std::string(3, '\0') + std::string(row.length, 'W');
    setEXIFEntryBytes(doc.data->bildPtr()->EXIFDataPtr, kEXIFSectionExif, 37510, 7, comment.data(), comment.size());
    EXPECT_EQ(saveChangedMetadataIntoJPEGFile(context, doc.get(), folder.at("m.jpg"), 1), row.answer);
    if (row.answer == MetadataOnlySave::written) {
      EXPECT_EQ(exifLength("EXIF:UserComment", folder.at("m.jpg")), std::to_string(row.length));
      continue;
    }
    // Compares the whole file, so a save that fails after writing even part of the new EXIF is
    // caught.
    EXPECT_EQ(test::readFileBytes(folder.at("m.jpg")), before);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("m.jpg"), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find("EXIF data is larger"), std::string::npos) << reports[0];
  }
  resetFileServices();
}

}  // namespace
}  // namespace od
