/*
 * Runs the rating, label, sidecar, batch and bracketing functions on files made for each test,
 * then checks the result with outside tools, so the code under test doesn't confirm itself. The
 * tests that handle real pictures begin by requiring the tools they need. The grouping and keyword
 * tests work on values in memory. Several tests first assert that their starting state is what
 * they rely on, because a wrong start could let the later checks pass for no reason.
 */
#include "Backend/BrowserCommands/RatingsAndSidecars.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Backend/BrowserCommands/BrowserCommandsTestSupport.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Metadata/ExifTool/ExifToolRunner.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

using RatingsAndSidecarsTest = test::BrowserCommandsTest;

TEST_F(RatingsAndSidecarsTest, PNGTakesARatingButNoLabel) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("exiftool") && test::haveTool("sha256sum"),
                       "imagemagick and exiftool");
  const std::string path = folder.file("p.png");
  ASSERT_TRUE(test::runCommand("convert -size 32x24 gradient:red-blue " + path));
  // The hash covers the decoded pixels, not the file, so it must stay the same although the rating
  // changes the file's bytes.
  const std::string pixels = tool("convert " + path + " rgb:- | sha256sum");
  EXPECT_EQ(setRatingInFileMetadata(context, ref(path), 4), noErr);
  EXPECT_EQ(tool("exiftool -s3 -XMP:Rating " + path), "4\n");
  EXPECT_EQ(tool("convert " + path + " rgb:- | sha256sum"), pixels);
  // This time the whole file is hashed: a refused label must not alter a single byte, not even by
  // rewriting the same content.
  const std::string sum = tool("sha256sum " + path);
  EXPECT_EQ(setLabelInFileMetadata(context, ref(path), 6), -1);
  EXPECT_EQ(tool("sha256sum " + path), sum);
}

// The sidecar's copy into a raw file leaves a file that is not raw, and a raw file
// without a sidecar, as they were and says so.
TEST_F(RatingsAndSidecarsTest, SidecarIntoRAWLeavesWhatItCannotCopy) {
  // Each case fails just one condition. The JPEG has a sidecar but is the wrong kind of file, and
  // the DNG is the right kind but has no sidecar.
  const struct {
    const char* file;
    const char* sidecar;  // null: none
  } cases[] = {{"photo.jpg", "photo.xmp"}, {"shot.dng", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = folder.file(c.file);
    // The content is no picture at all, which is enough because the extension and the sidecar
    // search decide before the content matters.
    std::ofstream(path) << "bytes";
    if (c.sidecar) std::ofstream(folder.file(c.sidecar)) << "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
    EXPECT_EQ(copyXMPSidecarIntoRAWFile(ref(path)), kExifToolUnchanged);
  }
}

// The label is written second, so the rating read back at the end also shows that a label leaves
// an earlier rating in place.
TEST_F(RatingsAndSidecarsTest, JPEGTakesRatingAndLabel) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("exiftool"), "libjpeg-turbo-progs and exiftool");
  const std::string path = makePicture("j.jpg", 32, 24);
  EXPECT_EQ(setRatingInFileMetadata(context, ref(path), 3), noErr);
  EXPECT_EQ(setLabelInFileMetadata(context, ref(path), 6), noErr);
  EXPECT_EQ(tool("exiftool -s3 -XMP:Rating -XMP:Label " + path), "3\nRed\n");
}

// A rating or a label changes that one XMP property: every other one the file's packet
// held stays, the EXIF dates mirrored in the XMP among them.
TEST_F(RatingsAndSidecarsTest, RatingAndLabelKeepTheOtherXMPProperties) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("convert") && test::haveTool("exiftool"),
                       "libjpeg-turbo-progs, imagemagick and exiftool");
  const std::string tiff = folder.file("t.tif");
  ASSERT_TRUE(test::runCommand("convert -size 32x24 gradient:red-blue " + tiff));
  const std::string jpeg = makePicture("j.jpg", 32, 24);
  // The same tag list is used before and after each change, so the two outputs can be compared as
  // whole texts.
  const std::string kept = "-XMP-exif:DateTimeDigitized -XMP-exif:DateTimeOriginal -XMP-dc:Title -XMP-xmp:CreateDate ";
  for (const std::string& path : {jpeg, tiff}) {
    ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original '-XMP-exif:DateTimeDigitized=2021:02:03 04:05:06' "
                                 "'-XMP-exif:DateTimeOriginal=2021:02:03 04:05:07' -XMP-dc:Title=t1 "
                                 "'-XMP-xmp:CreateDate=2021:02:03 04:05:08' " + path));
    const std::string before = tool("exiftool -s3 " + kept + path);
    // Were a tag not written at the start, before and after would both lack it and the comparison
    // would prove nothing.
    ASSERT_EQ(before, "2021:02:03 04:05:06\n2021:02:03 04:05:07\nt1\n2021:02:03 04:05:08\n");
    // The rating goes first and the label second on the same file, so the kept properties have to
    // survive two rewrites in a row.
    for (bool label : {false, true}) {
      SCOPED_TRACE(path + (label ? " label" : " rating"));
      EXPECT_EQ(label ? setLabelInFileMetadata(context, ref(path), 6) : setRatingInFileMetadata(context, ref(path), 4),
                noErr);
      EXPECT_EQ(tool("exiftool -s3 " + kept + path), before);
    }
    // Both values are read after both changes, which shows that neither change removed the other.
    EXPECT_EQ(tool("exiftool -s3 -XMP:Rating -XMP:Label " + path), "4\nRed\n");
  }
}

// The sidecar copied into a picture goes over the picture's same properties; every
// property of the picture's XMP the sidecar lacks stays.
TEST_F(RatingsAndSidecarsTest, SidecarIntoPictureKeepsWhatTheSidecarLacks) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("convert") && test::haveTool("exiftool"),
                       "libjpeg-turbo-progs, imagemagick and exiftool");
  const std::string tiff = folder.file("t.tif"), png = folder.file("p.png");
  ASSERT_TRUE(test::runCommand("convert -size 32x24 gradient:red-blue " + tiff));
  ASSERT_TRUE(test::runCommand("convert -size 32x24 gradient:red-blue " + png));
  // The first four properties are given to the picture alone, the title to both sides and the city
  // to the sidecar alone, so each way a merge can go is covered.
  const std::string asked = "-XMP-xmp:Rating -XMP-xmp:CreateDate -XMP-exif:DateTimeOriginal "
                            "-XMP-photoshop:TransmissionReference -XMP-dc:Title -XMP-photoshop:City ";
  for (const std::string& path : {makePicture("j.jpg", 32, 24), tiff, png}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -XMP-xmp:Rating=2 "
                                 "'-XMP-xmp:CreateDate=2022:05:06 10:11:12' '-XMP-exif:DateTimeOriginal=2022:05:06 "
                                 "10:11:13' -XMP-photoshop:TransmissionReference=ref1 -XMP-dc:Title=own " + path));
    // The sidecar takes the picture's name with the extension exchanged: "j.jpg" gives "j.xmp". An
    // older one is removed first, because exiftool -o doesn't write over an existing file.
    const std::string sidecar = path.substr(0, path.rfind('.')) + ".xmp";
    std::remove(sidecar.c_str());
    ASSERT_TRUE(test::runCommand("exiftool -q -o " + sidecar + " -XMP-dc:Title=side -XMP-photoshop:City=Bern"));
    EXPECT_TRUE(copyXMPSidecarIntoImageFile(context, ref(path)));
    // The title "own" has given way to "side" and "Bern" has been added, while the rating, both
    // dates and the reference are still the picture's.
    EXPECT_EQ(tool("exiftool -s3 " + asked + path),
              "2\n2022:05:06 10:11:12\n2022:05:06 10:11:13\nref1\nside\nBern\n");
  }
}

// "browser keep filedate after metadata change" 1 (its registered value) keeps a rated or
// labelled file's modification date; 0 lets it move to the time of the change.
TEST_F(RatingsAndSidecarsTest, RatingAndLabelKeepTheFileDateAsThePreferenceSays) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("convert") && test::haveTool("exiftool"),
                       "libjpeg-turbo-progs, imagemagick and exiftool");
  const std::string tiff = folder.file("t.tif"), png = folder.file("p.png");
  ASSERT_TRUE(test::runCommand("convert -size 32x24 gradient:red-blue " + tiff));
  ASSERT_TRUE(test::runCommand("convert -size 32x24 gradient:red-blue " + png));
  const std::string jpeg = makePicture("j.jpg", 32, 24);
  // The preference is changed below, so its value is remembered here and put back after the loops.
  // The check that it is 1 covers the registered value.
  const SInt64 kept = parameters->keepsFileDateAfterChangeOfMetadata;
  EXPECT_EQ(kept, 1);
  struct Case {
    std::string path;
    // PNG appears only with a rating, because setLabelInFileMetadata refuses that format.
    bool label;
  } cases[] = {{jpeg, false}, {jpeg, true}, {tiff, false}, {tiff, true}, {png, false}};
  for (SInt64 keep : {1, 0}) {
    parameters->keepsFileDateAfterChangeOfMetadata = keep;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.path + (c.label ? " label " : " rating ") + std::to_string(keep));
      // The date is set far back before each change, so a date that moves is sure to differ from
      // it, however quickly the test runs.
      ASSERT_TRUE(test::runCommand("touch -d '2015-06-01 12:00:00' " + c.path));
      const auto before = std::filesystem::last_write_time(c.path);
      EXPECT_EQ(c.label ? setLabelInFileMetadata(context, ref(c.path), 4) : setRatingInFileMetadata(context, ref(c.path), 5),
                noErr);
      // In the second round the file already holds this rating or label. The date is still
      // expected to move then, so setting an equal value must write the file too.
      EXPECT_EQ(tool("exiftool -s3 " + std::string(c.label ? "-XMP:Label " : "-XMP:Rating ") + c.path),
                c.label ? "Blue\n" : "5\n");
      // One comparison serves both settings: with 1 the dates have to be equal, with 0 they have
      // to differ.
      EXPECT_EQ(std::filesystem::last_write_time(c.path) == before, keep == 1);
    }
  }
  parameters->keepsFileDateAfterChangeOfMetadata = kept;
}

// A JPEG whose XMP would not fit one segment loses its Camera Raw masks when rated.
TEST_F(RatingsAndSidecarsTest, RatingDropsLargeMasksFromAJPEG) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("exiftool"), "libjpeg-turbo-progs and exiftool");
  const std::string path = makePicture("m.jpg", 32, 24);
  // Each entry takes 132 bytes, so a thousand come to 132,000, well above
  // kLargestJPEGXMPWithMasks. Counting from 100000 keeps the number at six digits and makes each
  // entry different.
  std::string dabs;
  for (int i = 0; i < 1000; ++i)
    dabs += "<rdf:li>d 0." + std::to_string(100000 + i) + " 0.5 " + std::string(100, char('a' + i % 26)) + "</rdf:li>";
  const std::string packet =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description rdf:about=\"\" xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\" "
      "crs:Exposure2012=\"+0.50\"><crs:PaintBasedCorrections><rdf:Seq><rdf:li rdf:parseType=\"Resource\">"
      "<crs:What>Correction</crs:What><crs:CorrectionMasks><rdf:Seq><rdf:li rdf:parseType=\"Resource\">"
      "<crs:What>Mask/Paint</crs:What><crs:Dabs><rdf:Seq>" + dabs +
      "</rdf:Seq></crs:Dabs></rdf:li></rdf:Seq></crs:CorrectionMasks></rdf:li></rdf:Seq></crs:PaintBasedCorrections>"
      "</rdf:Description></rdf:RDF></x:xmpmeta>";
  // A packet too small would fit one segment, and the test would then pass without any masks being
  // dropped.
  ASSERT_GT(packet.size(), 70000u);
  const std::string xmp = folder.file("masks.xmp");
  ASSERT_TRUE(test::writeFileBytes(xmp, jpegtest::text(packet)));
  ASSERT_TRUE(test::runCommand("exiftool -q -q -overwrite_original -tagsfromfile " + xmp +
                               " '-XMP-crs:all<XMP-crs:all' " + path));
  // Shows that the picture starts out with its XMP spread over more than one segment; the rating
  // has to undo that.
  ASSERT_NE(tool("exiftool -v " + path).find("HasExtendedXMP"), std::string::npos);

  EXPECT_EQ(setRatingInFileMetadata(context, ref(path), 5), noErr);
  const std::string listing = tool("exiftool -v " + path);
  EXPECT_EQ(listing.find("HasExtendedXMP"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("PaintBasedCorrections"), std::string::npos);
  // Only the masks may go: the exposure setting from the same packet must still be there beside
  // the new rating.
  EXPECT_EQ(tool("exiftool -s3 -XMP:Rating -XMP-crs:Exposure2012 " + path), "5\n+0.50\n");
  // The search text is 11 characters long, so the size begins at offset 11 and stoul stops at the
  // first character that is no digit. A JPEG segment's 16-bit length counts its own two bytes,
  // which leaves 65,533 for the content.
  for (std::size_t at = listing.find("JPEG APP1 ("); at != std::string::npos; at = listing.find("JPEG APP1 (", at + 1))
    EXPECT_LT(std::stoul(listing.substr(at + 11)), 65533u) << listing.substr(at, 40);
}

// The file's IPTC goes into an existing sidecar; what only the sidecar held survives.
TEST_F(RatingsAndSidecarsTest, SidecarIsMergedIntoNotReplaced) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("exiftool"), "libjpeg-turbo-progs and exiftool");
  const std::string path = makePicture("s.jpg", 32, 24);
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -IPTC:Keywords=sea -IPTC:Keywords=sun " + path));
  const std::string sidecar = folder.file("s.xmp");
  // This sidecar holds no keywords and the file holds nothing but keywords, so no field has a
  // value on both sides. That is why the notes have to stay empty after the first call.
  ASSERT_TRUE(test::runCommand("exiftool -q -o " + sidecar + " -XMP-crs:Exposure2012=+0.50 -XMP-dc:Title=Old "
                               "-XMP-photoshop:City=Bern -XMP-xmp:Label=Red -XMP-dc:Rights=Mine"));
  LeftOutFiles notes;
  writeXMPSidecarFile(context, ref(path), nullptr, &notes);
  // The fields the file holds no value for keep the sidecar's.
  EXPECT_EQ(tool("exiftool -s3 -XMP-crs:Exposure2012 -XMP-dc:Subject -XMP-dc:Title -XMP-photoshop:City "
                 "-XMP-xmp:Label -XMP-dc:Rights " + sidecar),
            "+0.50\nsea, sun\nOld\nBern\nRed\nMine\n");
  EXPECT_TRUE(notes.empty()) << notes.notice();

  // Where both hold a value the sidecar's is the user's and stays; the file is named.
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -IPTC:ObjectName=obj '-IPTC:Caption-Abstract=cap one' "
                               "-IPTC:Headline=head " + path));
  // The old sidecar already holds the merged keywords, so the second part starts from a new one
  // with its own title, keywords and description.
  std::remove(sidecar.c_str());
  ASSERT_TRUE(test::runCommand("exiftool -q -o " + sidecar + " '-XMP-dc:Title=user title' -XMP-dc:Subject=userkw "
                               "'-XMP-dc:Description=user desc'"));
  writeXMPSidecarFile(context, ref(path), nullptr, &notes);
  // Title, description and keywords are on both sides and stay the sidecar's. The headline is only
  // in the file and is therefore added.
  EXPECT_EQ(tool("exiftool -s3 -XMP-dc:Title -XMP-dc:Description -XMP-dc:Subject -XMP-photoshop:Headline " + sidecar),
            "user title\nuser desc\nuserkw\nhead\n");
  EXPECT_NE(notes.notice().find("s.jpg"), std::string::npos) << notes.notice();
  EXPECT_NE(notes.notice().find("own values were kept"), std::string::npos) << notes.notice();

  // Without a sidecar one is made.
  std::remove(sidecar.c_str());
  // With names and notes left out, both pointers are null, which also covers the call for a single
  // file without a run.
  writeXMPSidecarFile(context, ref(path));
  EXPECT_EQ(tool("exiftool -s3 -XMP-dc:Subject " + sidecar), "sea, sun\n");
}

// A new packet leaves the IPTC record as the file had it: its version 4 (an encoded
// record says 2), its keywords and city stay, and the new XMP is the file's.
TEST_F(RatingsAndSidecarsTest, NewPacketKeepsTheIPTCRecordAsItWas) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("exiftool") && test::havePillow(),
                       "libjpeg-turbo-progs, exiftool and python3-pil");
  // The packet carries a label and nothing else, so keywords or a city found in the file
  // afterwards can't have come from it.
  const std::string packet =
      "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
      "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Label=\"Kept\"/></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
  for (const std::string& path : {makePicture("v4.jpg", 32, 24), pillowPicture("v4.tif", 32, 24)}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -IPTC:ApplicationRecordVersion=4 "
                                 "-IPTC:Keywords=sea -IPTC:Keywords=sun -IPTC:City=Oslo " + path));
    // The version serves as a mark of the original record: it must really be 4 before the change,
    // or finding 4 afterwards would say nothing.
    ASSERT_EQ(exiftool("-s3 -IPTC:ApplicationRecordVersion", path), "4");
    EXPECT_EQ(updateFileXMPFromData(context, ref(path), packet), noErr);
    EXPECT_EQ(exiftool("-s3 -IPTC:ApplicationRecordVersion -IPTC:Keywords -IPTC:City -XMP:Label", path),
              "4\nsea, sun\nOslo\nKept");
  }
}

// Only regular files of type 'AKTI' count as batches: no alias, no other type.
TEST_F(RatingsAndSidecarsTest, BatchListHoldsOnlyBatchFiles) {
  // The test's own user folders are set up before the support folder is asked for, and the object
  // has to live until the end of the test.
  test::OwnUserFolders user;
  const std::string actions = getSupportFolderURL(8);
  ASSERT_FALSE(actions.empty());
  // The type is set in the Finder info, not through an extension, since that is where
  // enumerateBatchFiles looks for it.
  auto make = [&](const std::string& name, OSType type, UInt16 flags) {
    const std::string path = actions + "/" + name;
    ASSERT_TRUE(test::writeFileBytes(path, jpegtest::text("batch")));
    FileInfo info{};
    info.fileType = type;
    info.fileCreator = FOUR_CHAR_CODE("ODLT");
    info.finderFlags = flags;
    FSRef file = ref(path);
    ASSERT_EQ(setFSRefFinderInfo(&file, &info), noErr);
  };
  make("Sharpen all", FOUR_CHAR_CODE("AKTI"), 0);
  // The alias has the right type, so only the alias check can keep it out; the text file below is
  // kept out by its type.
  make("Alias of a batch", FOUR_CHAR_CODE("AKTI"), kIsAlias);
  make("notes.txt", FOUR_CHAR_CODE("TEXT"), 0);
  EXPECT_EQ(listBatchFileNames(), std::vector<std::string>{"Sharpen all"});
}

TEST_F(RatingsAndSidecarsTest, BracketedExposuresFormGroups) {
  // The value is above the largest signed 32-bit number, 2,147,483,647, so a time squeezed into
  // such a type would show up here.
  const SInt64 noon = 3'000'000'000;
  struct Case {
    const char* name;
    std::vector<HDRSource> sources;
    std::vector<std::size_t> marked;
  };
  std::vector<HDRSource> eleven;
  // The times are equal and the biases all different, so nothing but the limit on the group's size
  // can stop the eleventh file. It then starts a group of its own, stays alone and isn't marked.
  for (int i = 0; i < 11; ++i) eleven.push_back({noon, double(i)});
  std::vector<std::size_t> firstTen;
  for (std::size_t i = 0; i < 10; ++i) firstTen.push_back(i);
  // In "three biases" both later files lie one second after the first and bring new biases, so all
  // three are marked. The pair with equal biases and the pair two seconds apart each fail one
  // condition, and sources with time 0 are never considered. The last case has two pairs a minute
  // apart, whose indices come back in one sorted list.
  const Case cases[] = {
      {"three biases", {{noon, -2}, {noon + 1, 0}, {noon + 1, 2}}, {0, 1, 2}},
      {"one second, one bias", {{noon, 0}, {noon, 0}}, {}},
      {"eleven", eleven, firstTen},
      {"two seconds apart", {{noon, -2}, {noon + 2, 0}}, {}},
      {"no date", {{0, -2}, {0, 2}}, {}},
      {"two groups", {{noon, -1}, {noon, 1}, {noon + 60, -1}, {noon + 60, 1}}, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) EXPECT_EQ(findHDRGroupMembers(c.sources), c.marked) << c.name;
}

TEST_F(RatingsAndSidecarsTest, KeywordTextsSplitAtCommasAndSemicolons) {
  // Leading separators, a blank before a comma, doubled semicolons and a blank at the end all
  // appear in this text, and none of them may produce an empty keyword.
  EXPECT_EQ(splitKeywords(", sea , sun;; sand "), (std::vector<std::string>{"sea", "sun", "sand"}));
  EXPECT_EQ(splitKeywords(std::string(300, 'k')), std::vector<std::string>{std::string(255, 'k')});
  std::string wide;
  // Each character takes two bytes, 400 in all. A cut at 255 would split the 128th character, so
  // 127 whole ones remain, 254 bytes.
  for (int i = 0; i < 200; ++i) wide += "\xC3\xA9";
  EXPECT_EQ(splitKeywords(wide)[0].size(), 254u);
  std::string many;
  // The loop runs up to and including the capacity, so the text holds one keyword too many. The
  // list must end with the last that fits, not with the surplus one.
  for (int i = 0; i <= kIPTCListCapacity; ++i) many += "k" + std::to_string(i) + ",";
  const std::vector<std::string> list = splitKeywords(many);
  ASSERT_EQ(list.size(), std::size_t(kIPTCListCapacity));
  EXPECT_EQ(list.back(), "k" + std::to_string(kIPTCListCapacity - 1));

  // The list starts out empty, as a null pointer with a count of 0, and splitKeywordText has to
  // cope with freeing that before it fills it. The entries then belong to the test, which frees
  // them at the end.
  IPTCValue* entries = nullptr;
  SInt32 count = 0;
  const std::string text = "sea, sun";
  splitKeywordText(context, &entries, &count, text.data(), text.size());
  ASSERT_EQ(count, 2);
  EXPECT_EQ(stringFromIPTCValue(entries[1]), "sun");
  freeIPTCList(&entries, &count);
}

}  // namespace
}  // namespace od
