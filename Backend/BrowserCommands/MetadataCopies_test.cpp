/*
 * Runs the metadata copy commands on small pictures and reads the result back with ExifTool or the
 * JPEG command-line tools, so the expected values come from readers other than the code being
 * tested. The fixture makes a picture, ExifTool plants the starting tags, a command changes the
 * file through the shared context, and the tags are compared as text. Where a command must leave a
 * file alone, its hash or its inode and modification time are compared before and after. The
 * switches in the user defaults outlive a single command, so the fixture clears them around each
 * test. The parsers of description lines, comments and reference names are also called directly,
 * on strings.
 */
#include "Backend/BrowserCommands/MetadataCopies.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "Backend/BrowserCommands/BrowserCommandsTestSupport.h"
#include "Backend/BrowserCommands/FileMetadataEdit.h"
#include "Backend/BrowserCommands/IPTCDictionaries.h"
#include "Backend/Formats/Intake/FileIntake.h"
#include "Backend/Formats/Metadata/EXIFText.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Files/FileServices.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

class MetadataCopiesTest : public test::BrowserCommandsTest {
 protected:
  // The switches are cleared before the test as well as after it, so a value left in the defaults
  // from elsewhere cannot decide whether EXIF or XMP is dropped. A test that needs one turns it on
  // itself.
  void SetUp() override {
    BrowserCommandsTest::SetUp();
    for (const char* key : kSwitches) context->stdUserDefaults()->setBool(false, key);
  }
  void TearDown() override {
    for (const char* key : kSwitches) context->stdUserDefaults()->setBool(false, key);
  }
  bool toolsPresent() { return test::havePillow() && test::haveTool("exiftool"); }
  /// A Pillow JPEG with the ExifTool assignments applied.
  std::string jpeg(const std::string& name, const std::string& assignments = "") {
    // The assignments are spliced into one command line, which is why values holding blanks carry
    // their own single quotes at the call sites. Calling again with the same name makes the
    // picture again under the same path.
    const std::string path = pillowPicture(name, 64, 48, "quality=90");
    if (!assignments.empty()) exiftool("-overwrite_original -q " + assignments, path);
    return path;
  }
  // A test that sets a further switch has to add its key here, or the setting stays on for the
  // tests that run after it.
  static constexpr const char* kSwitches[] = {"ODIPTCRemoveEXIF", "ODIPTCRemoveXMP", "ODIPTCRemoveEXIFDescription",
                                              "ODIPTCAddANPAResource", "ODSupportSpotlightComment"};
};

TEST_F(MetadataCopiesTest, FileNameGoesIntoTheChosenField) {
  OD_REQUIRE_INSTALLED(toolsPresent(), "python3-pil and exiftool");
  const std::string beach = jpeg("Beach 2019.jpg", "-IPTC:Caption-Abstract=Holiday");
  // Kind 2 appends: "Holiday", a carriage return, then the name without ".jpg".
  copyFileNameToIPTCField(context, 2, ref(beach));
  EXPECT_EQ(exiftool("-b -IPTC:Caption-Abstract", beach), "Holiday\rBeach 2019");
  const std::tuple<int, const char*> kinds[] = {
      {0, "-IPTC:ObjectName"}, {1, "-IPTC:Caption-Abstract"}, {2, "-IPTC:Caption-Abstract"},
      {3, "-IPTC:OriginalTransmissionReference"}, {4, "-IPTC:Headline"}};
  for (const auto& [kind, tag] : kinds) {
    // For kind 0 the file is "a.b0.jpg" and the field must read "a.b0": the last extension goes
    // and the earlier dot stays. Kind 2 starts here without a caption, so the name must stand
    // alone, with no carriage return in front.
    const std::string dotted = jpeg("a.b" + std::to_string(kind) + ".jpg");
    copyFileNameToIPTCField(context, kind, ref(dotted));
    EXPECT_EQ(exiftool(std::string("-b ") + tag, dotted), "a.b" + std::to_string(kind)) << kind;
    // Run again, the field already reads so: the file is left as it was.
    struct stat before {}, after {};
    ASSERT_EQ(::stat(dotted.c_str(), &before), 0);
    EXPECT_EQ(copyFileNameToIPTCField(context, kind, ref(dotted)), kExifToolUnchanged) << kind;
    ASSERT_EQ(::stat(dotted.c_str(), &after), 0);
    // A write replaces the file through a temporary, which would give it another inode. The
    // nanoseconds of the modification time would also show a write made in place.
    EXPECT_EQ(after.st_ino, before.st_ino) << kind;
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << kind;
  }
  // Appending is the kind that could grow on each run. The caption already ends in the file name,
  // so the second run must add nothing.
  EXPECT_EQ(copyFileNameToIPTCField(context, 2, ref(beach)), kExifToolUnchanged);
  EXPECT_EQ(exiftool("-b -IPTC:Caption-Abstract", beach), "Holiday\rBeach 2019");
}

// Where a file's IPTC and XMP disagree, a browser command that changes one field changes
// it in both blocks and leaves each block's other fields as they were: ExifTool's tags
// before and after differ only in the fields asked.
TEST_F(MetadataCopiesTest, ACommandOfOneFieldLeavesEachBlocksOtherFields) {
  OD_REQUIRE_INSTALLED(toolsPresent(), "python3-pil and exiftool");
  // City, Headline, caption, keywords and date each differ between the two blocks, so a value
  // carried from one block to the other shows up as a changed tag. Two Keywords assignments make
  // two entries of one repeated field.
  const std::string disagreeing =
      "-IPTC:Headline='IPTC head' -XMP-photoshop:Headline='XMP head' -IPTC:City=Ipsum -XMP-photoshop:City=Xanadu "
      "-IPTC:Keywords=ik1 -IPTC:Keywords=ik2 -XMP-dc:Subject=xk -IPTC:Caption-Abstract='IPTC caption' "
      "-XMP-dc:Description='XMP caption' '-XMP-photoshop:DateCreated=2025-06-01T10:11:12+02:00' "
      "-IPTC:DateCreated=2024:01:02 '-Comment=A comment'";
  const auto tags = [&](const std::string& path) {
    std::map<std::string, std::string> found = iptcAndXMPTags(path);
    // The writer marks the record's texts as UTF-8 in the envelope (1:90).
    found.erase("[IPTC] CodedCharacterSet");
    return found;
  };
  // The tags listed in expected are checked one by one and then taken out of the comparison;
  // whatever is left must be equal before and after. A case that lists nothing therefore claims
  // that neither block changes at all.
  struct Case {
    const char* what;
    std::function<void(FSRef)> command;
    std::map<std::string, std::string> expected;  // the tags that change, and to what
    std::string comment = "A comment";             // the JPEG comment after the command
  };
  const Case cases[] = {
      {"a caption set",
       [&](FSRef file) { setIPTCCaptionOfFile(context, "new caption", file); },
       {{"[IPTC] Caption-Abstract", "new caption"}, {"[XMP-dc] Description", "new caption"}}},
      {"the file name as the title",
       [&](FSRef file) { copyFileNameToIPTCField(context, 0, file); },
       {{"[IPTC] ObjectName", "titled"}, {"[XMP-dc] Title", "titled"}}},
      {"the IPTC caption as the comment",
       [&](FSRef file) { copyIPTCCaptionToJPEGComment(context, file); },
       {},
       "IPTC caption"},
      {"an event set in the file-information dialog",
       [&](FSRef file) {
         // The dialog shows the record read with what the XMP says, and hands back its
         // texts with the one field changed.
         T_IPTCRecS* shown = nullptr;
         Handle packet = nullptr;
         XMPMetaObject* xmp = nullptr;
         OSType container = 0;
         // The four out-parameters start as null, and whatever this call puts in them belongs to
         // the test, which releases each one below.
         readFileIPTCAndXMP(context, &file, &shown, &packet, &xmp, &container, true, false);
         IPTCDictionary texts = createDictionaryFromIPTCRecord(shown);
         texts["Event"] = "Fair";
         T_IPTCRecS* edited = createIPTCRecordFromDictionary(context, texts);
         // The last argument limits the write to pictures holding metadata: any other file would
         // answer paramErr instead of getting the record in its resource fork.
         writeEditedIPTCToFile(context, edited, file, true);
         disposeIPTCRecord(&edited);
         freeIPTCRecord(&shown);
         if (packet) DisposeHandle(packet);
         releaseXMPObject(&xmp);
       },
       {{"[IPTC] FixtureIdentifier", "Fair"}}},
      {"the comment as the caption",
       [&](FSRef file) { copyJPEGCommentToIPTCCaption(context, file); },
       {{"[IPTC] Caption-Abstract", "A comment"}, {"[XMP-dc] Description", "A comment"}}},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has a folder of its own so that its file can be called "titled.jpg"; the case that
    // copies the file name expects exactly "titled". The source pictures share one folder and are
    // told apart by the serial number.
    test::ScratchFolder own;
    const std::string path = own.file("titled.jpg");
    std::filesystem::copy_file(jpeg("made" + std::to_string(serial++) + ".jpg", disagreeing), path);
    auto before = tags(path);
    // Guards the comparison below: if the tags could not be read, two empty maps would be equal
    // and the case would prove nothing.
    ASSERT_EQ(before["[XMP-photoshop] Headline"], "XMP head");
    c.command(ref(path));
    auto after = tags(path);
    for (const auto& [tag, value] : c.expected) {
      // Indexing adds an empty entry for a missing tag, so a field that was not written fails as
      // "" against the expected text. The tag is then erased from both maps, since it may be new,
      // as ObjectName is, or have had another value before.
      EXPECT_EQ(after[tag], value) << tag;
      after.erase(tag);
      before.erase(tag);
    }
    EXPECT_EQ(after, before);
    EXPECT_EQ(exiftool("-b -Comment", path), c.comment);
  }
  // The command that copies the XMP's values to the IPTC block writes the whole record
  // there: the XMP's side of each disagreeing field.
  test::ScratchFolder own;
  const std::string path = own.file("copied.jpg");
  std::filesystem::copy_file(jpeg("made-copy.jpg", disagreeing), path);
  copyAllIPTCToXMPOfFile(context, ref(path));
  const auto after = tags(path);
  // The IPTC block held "Ipsum" and now holds the XMP's "Xanadu". A tag that is missing makes at()
  // throw, which also fails the test.
  EXPECT_EQ(after.at("[IPTC] City"), "Xanadu");
  EXPECT_EQ(after.at("[IPTC] Headline"), "XMP head");
  EXPECT_EQ(after.at("[XMP-photoshop] City"), "Xanadu");
}

TEST_F(MetadataCopiesTest, HeadlineAndTitleCopies) {
  OD_REQUIRE_INSTALLED(toolsPresent(), "python3-pil and exiftool");
  const std::string file = jpeg("h.jpg", "'-IPTC:Headline=Big news'");
  copyIPTCHeadlineToTitle(context, ref(file));
  // The order matters: the caption is taken from the title that the line before has just written,
  // so "Big news" has to pass through both commands.
  copyIPTCTitleToCaption(context, ref(file));
  EXPECT_EQ(exiftool("-s3 -IPTC:ObjectName -IPTC:Caption-Abstract", file), "Big news\nBig news");
  const std::string plain = jpeg("plain.jpg");
  const std::string before = tool("sha256sum < '" + plain + "'");
  // The plain picture has no headline to copy, so its bytes must stay the same.
  copyIPTCHeadlineToTitle(context, ref(plain));
  EXPECT_EQ(tool("sha256sum < '" + plain + "'"), before);
}

TEST_F(MetadataCopiesTest, CaptureDateGoesBetweenEXIFAndIPTC) {
  OD_REQUIRE_INSTALLED(toolsPresent(), "python3-pil and exiftool");
  // The EXIF's day, time of day and zone go to IPTC together, over the time there was,
  // and into the XMP's mirror of that date alone.
  const struct {
    const char* set;
    const char* dates;  // IPTC DateCreated and TimeCreated, XMP DateCreated, any other XMP
  } copies[] = {
      {"-EXIF:DateTimeOriginal='2019:07:04 10:20:30'", "2019:07:04\n10:20:30\n2019:07:04 10:20:30"},
      {"-EXIF:DateTimeOriginal='2025:06:01 10:11:12' -EXIF:OffsetTimeOriginal=+02:00 -EXIF:Model=X100 "
       "-IPTC:DateCreated=2024:03:04 -IPTC:TimeCreated=05:06:07+03:00 "
       "-XMP-photoshop:DateCreated=2024-03-04T05:06:07+03:00",
       "2025:06:01\n10:11:12+02:00\n2025:06:01 10:11:12+02:00"},
  };
  int copied = 0;
  for (const auto& c : copies) {
    SCOPED_TRACE(c.set);
    const std::string file = jpeg("captured" + std::to_string(copied++) + ".jpg", c.set);
    EXPECT_EQ(copyEXIFDateToIPTCDate(context, ref(file)), noErr);
    // ExifTool prints one line for each tag it finds and skips absent ones. Asking for the whole
    // XMP-exif and XMP-tiff groups is a check for nothing: if the second picture's Model went into
    // the XMP as well, "X100" would add a line and break the match.
    EXPECT_EQ(exiftool("-s3 -IPTC:DateCreated -IPTC:TimeCreated -XMP-photoshop:DateCreated -XMP-exif:all -XMP-tiff:all",
                       file),
              c.dates);
    // IPTC and XMP now agree with the EXIF date, so a second run finds nothing to change.
    EXPECT_EQ(copyEXIFDateToIPTCDate(context, ref(file)), kExifToolUnchanged);
  }
  // A kind of file the command does not write is named, and left as it was.
  const std::string webp = pillowPicture("captured.webp", 16, 16);
  exiftool("-overwrite_original -q -EXIF:DateTimeOriginal='2019:07:04 10:20:30'", webp);
  const std::string unwritten = tool("sha256sum < '" + webp + "'");
  EXPECT_EQ(copyEXIFDateToIPTCDate(context, ref(webp)), kCopyNotInThisFormatErr);
  EXPECT_EQ(tool("sha256sum < '" + webp + "'"), unwritten);

  // The time and zone of TimeCreated; without it the EXIF's own time and offset; with
  // neither noon, and an offset of another time removed.
  const struct {
    const char* set;
    const char* dates;  // DateTimeOriginal, OffsetTimeOriginal, XMP DateTimeOriginal
  } dates[] = {
      {"-IPTC:DateCreated=2019:07:04", "2019:07:04 12:00:00\n2019:07:04 12:00:00"},
      {"-IPTC:DateCreated=2024:03:04 -IPTC:TimeCreated=05:06:07+03:00 -EXIF:DateTimeOriginal='2025:06:01 10:11:12' "
       "-EXIF:OffsetTimeOriginal=+02:00",
       "2024:03:04 05:06:07\n+03:00\n2024:03:04 05:06:07+03:00"},
      {"-IPTC:DateCreated=2024:03:04 -EXIF:DateTimeOriginal='2025:06:01 10:11:12' -EXIF:OffsetTimeOriginal=-04:30",
       "2024:03:04 10:11:12\n-04:30\n2024:03:04 10:11:12-04:30"},
      {"-IPTC:DateCreated=2024:03:04 -EXIF:OffsetTimeOriginal=+02:00",
       "2024:03:04 12:00:00\n2024:03:04 12:00:00"},
  };
  int serial = 0;
  for (const auto& c : dates) {
    SCOPED_TRACE(c.set);
    const std::string dated = jpeg("dated" + std::to_string(serial++) + ".jpg", c.set);
    EXPECT_EQ(copyIPTCDateToEXIFDate(context, ref(dated)), 0);
    // An absent offset prints no line, which is why the first and last rows expect two lines and
    // the others three. In the last row +02:00 was there without a time of day; it must go,
    // because noon is a made-up time to which that offset does not belong.
    EXPECT_EQ(exiftool("-s3 -EXIF:DateTimeOriginal -EXIF:OffsetTimeOriginal -XMP-exif:DateTimeOriginal", dated),
              c.dates);
  }

  // A date of the wrong length writes nothing and says the file was left as it was.
  const std::string odd = jpeg("odd.jpg");
  {
    // The seven-digit date is put straight into the record and written from there. The block ends
    // the edit before the file is hashed.
    MetadataEdit edit(context, ref(odd));
    setIPTCValueFromString(&edit.record()->dateCreated, "2019074");
    ASSERT_EQ(edit.storeAndWrite(0), noErr);
  }
  const std::string before = tool("sha256sum < '" + odd + "'");
  EXPECT_EQ(copyIPTCDateToEXIFDate(context, ref(odd)), kExifToolUnchanged);
  EXPECT_EQ(tool("sha256sum < '" + odd + "'"), before);
}

// ExifTool's copy of a Panasonic location into a photo holding none leaves it as it was
// (the same file, of the same time) and says so.
TEST_F(MetadataCopiesTest, PanasonicLocationOfAPhotoWithoutOneLeavesIt) {
  OD_REQUIRE_INSTALLED(toolsPresent(), "python3-pil and exiftool");
  // The Model gives the photo EXIF data, so the command meets metadata that merely lacks a
  // location.
  const std::string plain = jpeg("plain.jpg", "-EXIF:Model=Cam");
  struct stat before {};
  ASSERT_EQ(::stat(plain.c_str(), &before), 0);
  EXPECT_EQ(copyPanasonicTagsToIPTC(ref(plain)), kExifToolUnchanged);
  struct stat after {};
  ASSERT_EQ(::stat(plain.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(MetadataCopiesTest, XMPCreateDateInItsFullFormOnly) {
  OD_REQUIRE_INSTALLED(toolsPresent(), "python3-pil and exiftool");
  // The zone goes along; a date without one leaves no offset of another time.
  const struct {
    // The second row shows that the fraction ".25" is dropped and the zone after it is still read.
    // "Z" becomes "+00:00". The last row starts with an offset of +02:00 and must lose it, since
    // the XMP date says nothing of a zone.
    const char* set;
    const char* dates;  // DateTimeOriginal, OffsetTimeOriginal
  } fullForms[] = {
      {"-XMP-xmp:CreateDate='2020:01:02 03:04:05'", "2020:01:02 03:04:05"},
      {"-XMP-xmp:CreateDate='2020:01:02 03:04:05.25-05:00' -EXIF:OffsetTimeOriginal=+02:00",
       "2020:01:02 03:04:05\n-05:00"},
      {"-XMP-xmp:CreateDate='2020:01:02 03:04:05Z'", "2020:01:02 03:04:05\n+00:00"},
      {"-XMP-xmp:CreateDate='2020:01:02 03:04:05' -EXIF:OffsetTimeOriginal=+02:00", "2020:01:02 03:04:05"},
  };
  int serial = 0;
  for (const auto& c : fullForms) {
    SCOPED_TRACE(c.set);
    const std::string full = jpeg("full" + std::to_string(serial++) + ".jpg", c.set);
    EXPECT_EQ(copyXMPCreateDateToEXIFDate(context, ref(full)), 0);
    EXPECT_EQ(exiftool("-s3 -EXIF:DateTimeOriginal -EXIF:OffsetTimeOriginal", full), c.dates);
  }
  // A year alone lacks the month, day and time of the full form, so no EXIF date may be made from
  // it.
  const std::string dayOnly = jpeg("day.jpg", "-XMP-xmp:CreateDate=2020");
  EXPECT_EQ(copyXMPCreateDateToEXIFDate(context, ref(dayOnly)), kExifToolUnchanged);
  EXPECT_EQ(exiftool("-s3 -EXIF:DateTimeOriginal", dayOnly), "");
}

TEST_F(MetadataCopiesTest, FinderCommentBecomesCaptionOrKeywords) {
  OD_REQUIRE_INSTALLED(toolsPresent(), "python3-pil and exiftool");
  EXPECT_EQ(splitCommentIntoKeywords("sea, sun; sand"), (std::vector<std::string>{"sea", "sun", "sand"}));
  // Splitting gives two words that are blank or empty, then " a ", then an empty end; after
  // trimming just "a" remains.
  EXPECT_EQ(splitCommentIntoKeywords(" ,; a ;"), (std::vector<std::string>{"a"}));
  // SetUp has turned this switch off, so it is turned on before the comment is written and copied.
  context->stdUserDefaults()->setBool(true, "ODSupportSpotlightComment");
  const std::string file = jpeg("c.jpg", "-IPTC:Keywords=old");
  FSRef r = ref(file);
  const std::string comment = "sea, sun; sand";
  writeFinderComment(&r, comment.data(), UInt32(comment.size()));
  // The old keyword "old" must be gone afterwards, as the words replace the list and are not added
  // to it. The caption takes the same comment whole, with its separators.
  copySpotlightCommentToIPTCKeywords(context, r);
  copySpotlightCommentToIPTCCaption(context, r);
  EXPECT_EQ(exiftool("-s3 -sep '|' -IPTC:Keywords -IPTC:Caption-Abstract", file), "sea|sun|sand\nsea, sun; sand");
}

TEST_F(MetadataCopiesTest, CaptionTemplateTakesEXIFValues) {
  OD_REQUIRE_INSTALLED(toolsPresent(), "python3-pil and exiftool");
  const std::string file = jpeg("t.jpg", "-EXIF:Model=X100 -EXIF:ExposureTime=0.004");
  // The formatted exposure time carries its unit.
  copyEXIFTagsToCaption(context, "&110 at &829a", ref(file));
  EXPECT_EQ(exiftool("-b -IPTC:Caption-Abstract", file), "X100 at 1/250 s");
  const FSRef r = ref(file);
  EXIFRecordHolder exif(&r);
  ASSERT_NE(exif.record, nullptr);
  // The template takes the formatted value texts, so they are prepared before the first fill.
  formatEXIFTextRecords(exif.record);
  // In "&&!" the first "&" is not followed by a hexadecimal digit and goes together with the
  // second, leaving "!". "&zz" loses "&z" in the same way, and an "&" at the very end goes alone.
  // A number the record has no entry for, as FFFF here, leaves an empty text between the brackets.
  const std::tuple<const char*, const char*> cases[] = {
      {"&&!", "!"}, {"a&", "a"}, {"&zz", "z"}, {"&110", "X100"}, {"[&FFFF]", "[]"}, {"&110&110", "X100X100"}};
  for (const auto& [text, filled] : cases) EXPECT_EQ(fillEXIFCaptionTemplate(exif.record, text), filled) << text;
}

TEST_F(MetadataCopiesTest, DescriptionFileSetsTheCaptionsOfItsFolder) {
  OD_REQUIRE_INSTALLED(toolsPresent(), "python3-pil and exiftool");
  const std::string sub = folder.file("album");
  std::filesystem::create_directory(sub);
  // This picture lies one folder above the album, and its caption "keep" shows whether any line of
  // the list reached it.
  const std::string outside = jpeg("outside.jpg", "-IPTC:Caption-Abstract=keep");
  const std::string quoted = sub + "/My File.jpg", plain = sub + "/IMG_1.jpg", other = sub + "/other.jpg";
  for (const std::string& p : {quoted, plain, other}) std::filesystem::copy_file(jpeg("src.jpg"), p);
  // The name "link.jpg" has no separator and passes as a name of the folder, but writing through
  // the link would change the picture outside it.
  std::filesystem::create_symlink(outside, sub + "/link.jpg");
  // The last lines try to leave the folder; "\xE9" is Latin-1 e acute.
  std::ofstream(sub + "/DESCRIPT.ION") << "\"My File.jpg\" On the beach\r\nIMG_1.jpg Sunset caf\xE9\r\n\r\n"
                                       << "missing.jpg Nothing\nnoblank\n../outside.jpg evil\n\"..\" evil\nlink.jpg evil\n";
  // The command gets a file of the folder to find the list by. That file is not named in the list,
  // so its own caption must stay empty.
  insertDescriptionFileIntoCaptions(context, ref(other));
  // After a quoted name the description starts right behind the closing quote, so the blank
  // belongs to it. After an unquoted name the first blank is the separator and is dropped.
  EXPECT_EQ(exiftool("-b -IPTC:Caption-Abstract", quoted), " On the beach");
  EXPECT_EQ(exiftool("-b -IPTC:Caption-Abstract", plain), "Sunset caf\xC3\xA9");
  EXPECT_EQ(exiftool("-b -IPTC:Caption-Abstract", other), "");
  // Covers both ways out of the folder, the "../" name and the link.
  EXPECT_EQ(exiftool("-b -IPTC:Caption-Abstract", outside), "keep");
  EXPECT_FALSE(std::filesystem::exists(sub + "/missing.jpg"));
}

TEST_F(MetadataCopiesTest, DescriptionLinesOfEveryShape) {
  // One line for each shape. A quote that is not closed drops the line; a leading blank ends the
  // name at once and leaves it empty; of two blanks the second belongs to the description. The
  // byte 0x81 has no character in Windows Latin-1, so that text is decoded as Mac Roman, where it
  // is A with a ring (C3 85 in UTF-8).
  const std::string data = "\"a b.jpg\"x\r\n\"open.jpg no close\n c.jpg lead\nd.jpg  two\n\x81.jpg mac\n";
  const auto entries = parseDescriptionFile(reinterpret_cast<const UInt8*>(data.data()), data.size());
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"a b.jpg", "x"}, {"", "c.jpg lead"}, {"d.jpg", " two"}, {"\xC3\x85.jpg", "mac"}};
  EXPECT_EQ(entries, expected);
  const std::string longLine = "n.jpg " + std::string(400, 'x');
  const auto cut = parseDescriptionFile(reinterpret_cast<const UInt8*>(longLine.data()), longLine.size());
  ASSERT_EQ(cut.size(), 1u);
  // A line is cut at 255 bytes in all, name included: "n.jpg " takes 6, so 249 of the 400 letters
  // are left.
  EXPECT_EQ(cut[0].second.size(), 255u - 6u);
}

TEST_F(MetadataCopiesTest, EditedRecordKeepsUnswitchedFieldsAndDropsEXIF) {
  OD_REQUIRE_INSTALLED(toolsPresent(), "python3-pil and exiftool");
  const std::string file = jpeg("e.jpg", "-IPTC:Headline=Kept -IPTC:Caption-Abstract=Old -EXIF:Model=Cam");
  // Hashes the decoded pixels rather than the file, since the metadata is meant to change while
  // the picture is not.
  const std::string pixels = tool("djpeg -pnm '" + file + "' | sha256sum");
  T_ParameterRec* p = context->paramPtr();
  // Zero means that the field is left as the file has it. With just the caption switched on, the
  // headline and urgency given to the edited record below must not reach either file.
  for (SInt64& element : p->iptcArr) element = 0;
  p->iptcArr[kIPTCCaption] = 1;
  context->stdUserDefaults()->setBool(true, "ODIPTCRemoveEXIF");
  T_IPTCRecS* edited = nullptr;
  createIPTCRecordIfNeeded(&edited);
  setIPTCValueFromString(&edited->caption, "New");
  setIPTCValueFromString(&edited->headline, "Shown file's");
  edited->urgency = 3;
  writeEditedIPTCToFile(context, edited, ref(file));
  // A file without IPTC of its own keeps nothing: the unswitched fields stay away
  // rather than taking the values of the file that was shown (no urgency either).
  context->stdUserDefaults()->setBool(false, "ODIPTCRemoveEXIF");
  const std::string bare = jpeg("bare.jpg", "-EXIF:Model=Cam");
  // The same record is used for a second file, so nothing from the first file or the dialog may
  // come along in the unswitched fields.
  writeEditedIPTCToFile(context, edited, ref(bare));
  freeIPTCRecord(&edited);
  // TearDown resets the keys in kSwitches and not this array, so the test sets it back itself.
  for (SInt64& element : p->iptcArr) element = 1;
  // A headline or an urgency would each print a line before "New".
  EXPECT_EQ(exiftool("-s3 -IPTC:Headline -IPTC:Urgency -IPTC:Caption-Abstract", bare), "New");
  EXPECT_EQ(exiftool("-s3 -IPTC:Headline -IPTC:Caption-Abstract", file), "Kept\nNew");
  EXPECT_EQ(exiftool("-s3 -EXIF:all", file), "");
  EXPECT_EQ(tool("djpeg -pnm '" + file + "' | sha256sum"), pixels);
}

TEST_F(MetadataCopiesTest, CommentAndCaptionTransfers) {
  OD_REQUIRE_INSTALLED(toolsPresent() && test::haveTool("rdjpgcom"), "python3-pil, exiftool and rdjpgcom");
  // Past the short dataset form the caption and the description take the comment whole;
  // one longer than the record's field holds leaves the file as it was, and says so.
  const struct {
    // 40000 bytes is the longest caption the record takes. It is beyond the 32767 bytes that an
    // ordinary IPTC dataset can state as its length, so the extended form is needed; one byte more
    // must be refused whole, not cut short.
    std::size_t length;
    bool copied;
  } lengths[] = {{40000, true}, {40001, false}};
  for (const auto& c : lengths) {
    SCOPED_TRACE(c.length);
    const std::string longComment(c.length, 'c');
    const std::string commented = jpeg("long" + std::to_string(c.length) + ".jpg", "-Comment=" + longComment);
    const std::string before = tool("sha256sum < '" + commented + "'");
    EXPECT_EQ(copyJPEGCommentToIPTCCaption(context, ref(commented)), c.copied ? OSErr(noErr) : kTextTooLongErr);
    EXPECT_EQ(exiftool("-b -IPTC:Caption-Abstract", commented), c.copied ? longComment : "");
    EXPECT_EQ(exiftool("-b -XMP-dc:Description", commented), c.copied ? longComment : "");
    // rdjpgcom ends each comment with a line feed of its own, hence the added one. The comment
    // stays the same whether or not it was copied.
    EXPECT_EQ(tool("rdjpgcom '" + commented + "'"), longComment + "\n");
    if (!c.copied) {
      EXPECT_EQ(tool("sha256sum < '" + commented + "'"), before);
    }
  }

  const std::string captioned = jpeg("cap.jpg", "-IPTC:Caption-Abstract=Evening");
  ASSERT_EQ(tool("rdjpgcom '" + captioned + "'"), "");
  copyIPTCCaptionToJPEGComment(context, ref(captioned));
  // One line feed is written by the command as part of the comment, the other is printed by
  // rdjpgcom.
  EXPECT_EQ(tool("rdjpgcom '" + captioned + "'"), "Evening\n\n");
  EXPECT_EQ(exiftool("-s3 -IPTC:Caption-Abstract", captioned), "Evening");
}

TEST_F(MetadataCopiesTest, EXIFAndIPTCIntoXMP) {
  OD_REQUIRE_INSTALLED(toolsPresent(), "python3-pil and exiftool");
  const std::string file = jpeg("x.jpg", "-EXIF:Model=X100 -IPTC:Caption-Abstract=Hello");
  copyEXIFToXMPOfFile(context, ref(file));
  EXPECT_EQ(exiftool("-s3 -XMP-tiff:Model", file), "X100");
  // Runs on the XMP that the EXIF copy has just made, so the caption is added to an existing
  // packet.
  copyAllIPTCToXMPOfFile(context, ref(file));
  EXPECT_EQ(exiftool("-s3 -XMP-dc:Description", file), "Hello");

  // The PNG does hold EXIF, so its unchanged bytes are not explained by a lack of values to copy.
  const std::string png = pillowPicture("p.png", 16, 16);
  exiftool("-overwrite_original -q -EXIF:Model=X100", png);
  const std::string unwritten = tool("sha256sum < '" + png + "'");
  copyEXIFToXMPOfFile(context, ref(png));
  EXPECT_EQ(tool("sha256sum < '" + png + "'"), unwritten);
  // A kind of file it does not write is named, and left as it was.
  const std::string webp = pillowPicture("p.webp", 16, 16);
  exiftool("-overwrite_original -q -EXIF:Model=X100", webp);
  const std::string before = tool("sha256sum < '" + webp + "'");
  EXPECT_EQ(copyEXIFToXMPOfFile(context, ref(webp)), kCopyNotInThisFormatErr);
  EXPECT_EQ(tool("sha256sum < '" + webp + "'"), before);
}

}  // namespace
}  // namespace od

namespace od {
namespace {

TEST_F(MetadataCopiesTest, ReferenceIsReadAndMetadataRebuilt) {
  OD_REQUIRE_INSTALLED(toolsPresent(), "python3-pil and exiftool");
  const std::string file = jpeg("ref.jpg", "-IPTC:OriginalTransmissionReference=REF1 -IPTC:Caption-Abstract=Kept");
  const std::string before = tool("sha256sum < '" + file + "'");
  EXPECT_EQ(copyIPTCFieldToFileName(context, 3, ref(file)), "REF1");
  // A reference is read for kind 3 alone; the title's kind answers an empty string even though the
  // file has a record.
  EXPECT_EQ(copyIPTCFieldToFileName(context, 0, ref(file)), "");
  // Despite the command's name the file is just read, so its bytes must be the same after both
  // calls.
  EXPECT_EQ(tool("sha256sum < '" + file + "'"), before);
  EXPECT_EQ(rebuildFileMetadata(context, ref(file)), 0);
  // The rebuild reads the metadata and writes it back, so a value set before it must still be
  // there.
  EXPECT_EQ(exiftool("-s3 -IPTC:Caption-Abstract", file), "Kept");
}

// A plain TEST without the fixture, since the function works on two strings and needs neither a
// context nor a file.
TEST(IPTCReferenceFileName, IsANameOfOneFolderWithTheFilesExtension) {
  // In "../../etc/passwd" the separators become "_" and the leading dots go, which leaves
  // "_.._etc_passwd"; dots further in are harmless once no separator is left. "..." loses every
  // character, so the answer is empty rather than a bare ".jpg". The dot that starts ".profile"
  // does not begin an extension, so none is added.
  const struct {
    const char* reference;
    const char* current;
    const char* expected;
  } cases[] = {
      {"harbour-0042", "IMG_1.jpg", "harbour-0042.jpg"},
      {"../../etc/passwd", "a.jpg", "_.._etc_passwd.jpg"},
      {"  .hidden name  ", "a.tif", "hidden name.tif"},
      {"line\nbreak\\x", "a.jpg", "line_break_x.jpg"},
      {"...", "a.jpg", ""},
      {"", "a.jpg", ""},
      {"noextension", "README", "noextension"},
      {"dotfile", ".profile", "dotfile"},
  };
  for (const auto& c : cases) EXPECT_EQ(fileNameFromIPTCReference(c.reference, c.current), c.expected) << c.reference;
}

}  // namespace
}  // namespace od
