/*
 * Saves generated pictures through writeJPEGImage and checks the resulting files, partly with
 * exiftool and ImageMagick and partly with the JPEG library layer's own readers. The fixture holds
 * the state a save depends on: a test first arranges the document record, the save settings and
 * the user defaults, then saves, then reads the file back from the fixture's folder. Tests that
 * loop over cases save under one name again and again, so each round also replaces the file of the
 * round before. Settings made in the defaults last from one round to the next, so a round has to
 * set whatever it relies on.
 */
#include "Backend/Formats/JPEGFiles/JPEGWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"
#include "Backend/Formats/JPEGFiles/EXIFThumbnails.h"
#include "Backend/Formats/Metadata/EXIFServices.h"
#include "Backend/Formats/Metadata/EXIFTestRecord.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/IPTCTestSupport.h"
#include "Backend/Formats/Metadata/MetadataTestSupport.h"
#include "Backend/Formats/Metadata/XMPServices.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using testsupport::ContextPtr;
using Bytes = std::vector<std::uint8_t>;

// The trailing slash matters: the tests append bare file names such as adobeRGB.icc directly to
// it.
const std::string kProfiles = OD_SOURCE_DIR "/Resources/Profiles/";

// Meant for ASCII text: a stored byte is compared with a plain char, which may be negative from
// 128 up and would then match nothing. An empty text counts as found in a file that has any bytes.
bool containsText(const Bytes& bytes, const std::string& text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

/// Whether the stream's frame header is a baseline one (SOF0), not progressive (SOF2).
bool hasBaselineFrame(const Bytes& file) {
  // The walk starts at 2 to step over the two-byte start marker. The bound keeps the marker and
  // both length bytes of a segment inside the file before they are read.
  for (std::size_t i = 2; i + 4 <= file.size();) {
    if (file[i] != 0xFF) return false;
    const UInt8 marker = file[i + 1];
    if (marker == 0xC0) return true;
    // A scan header ends the search too: entropy-coded data follows it, which can't be walked
    // segment by segment, and the frame header has to come before it.
    if (marker == 0xC2 || marker == 0xDA) return false;
    // The big-endian length counts its own two bytes but not the marker's two, hence the extra 2.
    // A segment at offset 2 with length 16 leads to the next one at 2 + 2 + 16 = 20.
    i += 2 + ((std::size_t(file[i + 2]) << 8) | file[i + 3]);
  }
  return false;
}

class JPEGWriterTest : public testsupport::CoreFixture {
 protected:
  // The base fixture is set up first; the settings then start from initSavePrefsRecord's values
  // for each test, so a test changes just the fields it is about.
  void SetUp() override {
    CoreFixture::SetUp();
    initSavePrefsRecord(&prefs);
  }

  /// A document over a picture with smooth and detailed parts.
  testsupport::Doc pictureDocument(std::size_t w, std::size_t h, std::size_t bitsPerPixel = 32) {
    // The pattern fills the raw bytes of each row, whatever the pixel depth, so the same code
    // serves 32 and 64 bits per pixel. It depends on position alone, which keeps file sizes
    // repeatable. For i = 16, y = 8 the value is (48 + 16) ^ (128 >> 4) = 64 ^ 8 = 72.
    ContextPtr c(ODQCreateBitmapContextForColorModel(w, h, bitsPerPixel, kODQModelRGB, false));
    auto* p = static_cast<UInt8*>(CGBitmapContextGetData(c.get()));
    const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(c.get());
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t i = 0; i < rowBytes; ++i) p[y * rowBytes + i] = UInt8((i * 3 + y * 2) ^ (i * y >> 4));
    testsupport::Doc d = newDocument(std::move(c));
    // The writer rounds these two values into the file's density in dots per inch, unless the
    // original file has a density without a unit.
    d.rec()->Xdpi = d.rec()->Ydpi = 72;
    return d;
  }

  // Message mode 1 keeps the size-target confirmation away, since writeJPEGImage asks for it in
  // mode 0 only. A test of that question has to call writeJPEGImage itself. The display name "Doc"
  // is what the depth note quotes.
  bool save(const testsupport::Doc& d, const std::string& name, bool showDepthNote = false) {
    CGContextRef image = getCurrentImageContext(d.get());
    return writeJPEGImage(context, d.get(), image, SInt64(CGBitmapContextGetWidth(image)),
                          SInt64(CGBitmapContextGetHeight(image)), name, folder.ref(), showDepthNote, true, 1, nullptr,
                          "Doc", &prefs, nullptr, defaults.get(), false);
  }

  Bytes saved(const std::string& name) const { return test::readFileBytes(folder.at(name)); }

  T_SavePrefsRecS prefs{};
  test::TestFolder folder;
};

TEST_F(JPEGWriterTest, MetadataOfTheDocumentIsReadBackByExifTool) {
  OD_REQUIRE_INSTALLED(test::haveTool("identify"), "imagemagick");
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "exiftool");
  testsupport::Doc d = pictureDocument(400, 300);
  // The entries a camera writes and a JPEG's EXIF must have.
  test::Record exif;
  exif.text(kEXIFSectionMain, 271, "Quenbright Test");
  // Orientation 6 and the size 4000 x 3000 further down deliberately disagree with the 400 x 300
  // picture. The save must replace them, so the values read back below are 1, 400 and 300.
  exif.add(kEXIFSectionMain, 274, kEXIFTypeShort, 1, 6);
  exif.add(kEXIFSectionMain, 531, kEXIFTypeShort, 1, 1);
  exif.add(kEXIFSectionExif, 36864, kEXIFTypeUndefined, 4, test::inlineBytes("0230"));
  exif.add(kEXIFSectionExif, 37121, kEXIFTypeUndefined, 4, test::inlineBytes(std::string("\1\2\3\0", 4)));
  exif.add(kEXIFSectionExif, 40960, kEXIFTypeUndefined, 4, test::inlineBytes("0100"));
  exif.add(kEXIFSectionExif, 40961, kEXIFTypeShort, 1, 1);
  exif.add(kEXIFSectionMain, 296, kEXIFTypeShort, 1, 2);
  exif.rational(kEXIFSectionMain, 282, {72, 1});
  exif.rational(kEXIFSectionMain, 283, {72, 1});
  exif.add(kEXIFSectionExif, 40962, kEXIFTypeLong, 1, 4000);
  exif.add(kEXIFSectionExif, 40963, kEXIFTypeLong, 1, 3000);
  // The camera's EXIF held a thumbnail (its IFD1): the save renders it again.
  exif.add(kEXIFSectionThumbnail, 259, kEXIFTypeShort, 1, 6);
  d.rec()->EXIFDataPtr = exif.r;
  exif.r = nullptr;  // the document owns it now
  test::addCaptionCommentAndXMP(d.rec());
  d.rec()->ProfileValid = 1;
  d.data->setProfileURL(kProfiles + "adobeRGB.icc");
  defaults->setInteger(1, "ODSaveOptionJPEGEmbed_EXIF_Preview");
  prefs.JPEGQualitaet = 83;

  ASSERT_TRUE(save(d, "meta.jpg"));
  const std::string path = folder.at("meta.jpg");
  // With -n exiftool prints stored numbers instead of descriptions, so the orientation can be
  // compared as 1.
  const std::string json = test::captureCommand(
      "exiftool -j -n -Comment -IPTC:Caption-Abstract -XMP:Rating -ICC_Profile:ProfileDescription -EXIF:Make "
      "-EXIF:Orientation -EXIF:XResolution -EXIF:ExifImageWidth -EXIF:ExifImageHeight '" + path + "'");
  for (const char* expected : {"\"Comment\": \"Saved by the test\"", "\"Caption-Abstract\": \"Harbour at dawn\"",
                               "\"Rating\": 4", "\"Make\": \"Quenbright Test\"", "\"Orientation\": 1",
                               "\"XResolution\": 72", "\"ExifImageWidth\": 400", "\"ExifImageHeight\": 300"})
    EXPECT_NE(json.find(expected), std::string::npos) << expected << " in " << json;
  EXPECT_NE(json.find("Adobe RGB"), std::string::npos) << json;

  // Only minor remarks remain: those about the fixed layout of the thumbnail directory.
  const std::string validation = test::captureCommand("exiftool -validate -warning -a '" + path + "'");
  // Checked before the loop because empty output, for instance from a command that failed,
  // contains no warning and would let the loop pass without testing anything.
  EXPECT_NE(validation.find("Validate"), std::string::npos) << validation;
  std::size_t at = 0;
  // Each match is cut from the word itself to the end of its line, so a summary that counts
  // "Warnings" starts with that word and is passed over. On a last line without a newline, end is
  // npos; the next find then starts at npos, finds nothing and ends the loop.
  while ((at = validation.find("Warning", at)) != std::string::npos) {
    const std::size_t end = validation.find('\n', at);
    const std::string line = validation.substr(at, end - at);
    if (line.rfind("Warnings", 0) != 0) {
      EXPECT_NE(line.find("[minor]"), std::string::npos) << line;
    }
    at = end;
  }

  // The embedded thumbnail is the one rendered from the picture.
  const std::string thumbPath = folder.at("thumb.jpg");
  ASSERT_TRUE(test::runCommand("exiftool -b -ThumbnailImage '" + path + "'", thumbPath));
  void* ours = nullptr;
  SInt64 length = 0, w = 0, h = 0;
  // Rendering the same picture again gives the reference thumbnail, and the comparison is byte for
  // byte. Any difference in scaling, quality or encoding between this call and the one made during
  // the save therefore fails the test.
  makeEXIFThumbnail(getCurrentImageContext(d.get()), &ours, &length, &w, &h, nullptr, false, false, true);
  ASSERT_NE(ours, nullptr);
  const Bytes expected(static_cast<UInt8*>(ours), static_cast<UInt8*>(ours) + length);
  freeSizedBlock(&ours);
  EXPECT_EQ(test::readFileBytes(thumbPath), expected);

  // identify works the quality out from the quantization tables, so this shows that 83 reached the
  // encoder. No size target is set here, so no search replaces it.
  EXPECT_EQ(test::captureCommand("identify -format %Q '" + path + "'"), "83");

  // The rebuilt thumbnail file of the saved picture, for the lossless tools.
  FSRef thumbFile{};
  ASSERT_EQ(writeEXIFThumbnailFileForJPEG(context, &thumbFile, folder.ref("meta.jpg")), noErr);
  int tw = 0, th = 0, components = 0;
  ASSERT_EQ(readJPEGFileHeader(POSIXPathOfFSRef(&thumbFile).c_str(), &tw, &th, &components, nullptr), 1);
  // Half of 400 x 300 on both sides, so the 4:3 shape is kept.
  EXPECT_EQ(tw, 200);
  EXPECT_EQ(th, 150);
  std::remove(POSIXPathOfFSRef(&thumbFile).c_str());
  FSRef missing{};
  EXPECT_EQ(writeEXIFThumbnailFileForJPEG(context, &missing, folder.ref()), -1) << "a folder is no picture";
}

// A save asked only for pixels keeps the user comment, the Windows XP texts and the maker
// note, with the settings of the roads that have no options dialog and with the
// registered defaults the dialog starts from.
TEST_F(JPEGWriterTest, CommentsAndMakerNoteAreKeptByDefault) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "exiftool");
  // Spreads ASCII text into little-endian 16-bit units with a closing zero unit. "XPC" becomes 4
  // units or 8 bytes, the count that the two entries below pass along with it; a text of another
  // length needs another count.
  const auto utf16 = [](const std::string& ascii) {
    std::vector<UInt8> out;
    for (char c : ascii + '\0') out.insert(out.end(), {UInt8(c), 0});
    return out;
  };
  T_SavePrefsRecS registered{};
  initSavePrefsRecord(&registered);
  // Only this record takes in the registered defaults; the other keeps the bare initial values, as
  // on a save without a dialog.
  ODBContextManager::syncSavePrefs(&registered, defaults.get());
  T_SavePrefsRecS noDialog{};
  initSavePrefsRecord(&noDialog);
  const struct {
    const char* name;
    T_SavePrefsRecS settings;
  } cases[] = {{"no dialog", noDialog}, {"registered defaults", registered}};
  for (const auto& c : cases) {
    // Built anew in each round because the document takes over the EXIF record.
    testsupport::Doc d = pictureDocument(64, 48);
    test::Record exif;
    exif.text(kEXIFSectionMain, 271, "Quenbright Test");
    exif.add(kEXIFSectionMain, 40092, kEXIFTypeByte, 8, 0, utf16("XPC"));
    exif.add(kEXIFSectionMain, 40094, kEXIFTypeByte, 8, 0, utf16("x;y"));
    exif.add(kEXIFSectionExif, 36864, kEXIFTypeUndefined, 4, test::inlineBytes("0230"));
    // A user comment starts with an eight-byte character code, here "ASCII" padded with zeros,
    // followed by the text: 8 + 2 = 10 bytes. The explicit length is needed because a plain
    // literal would be cut at the first zero.
    exif.add(kEXIFSectionExif, 37510, kEXIFTypeUndefined, 10, 0, test::textBytes(std::string("ASCII\0\0\0UC", 10)));
    exif.add(kEXIFSectionExif, 37500, kEXIFTypeUndefined, 12, 0, test::textBytes("QBMakerNote1"));
    d.rec()->EXIFDataPtr = exif.r;
    exif.r = nullptr;
    prefs = c.settings;
    ASSERT_TRUE(save(d, "kept.jpg")) << c.name;
    // -u makes exiftool list tags it doesn't know, which this invented maker note needs. The
    // expected strings below include the padding of the -s layout, so another output option would
    // break the match.
    const std::string listing =
        test::captureCommand("exiftool -a -G1 -s -u -UserComment -XPComment -XPKeywords -MakerNote* '" +
                             folder.at("kept.jpg") + "'");
    for (const char* expected : {"UserComment                     : UC", "XPComment                       : XPC",
                                 "XPKeywords                      : x;y", "MakerNote"})
      EXPECT_NE(listing.find(expected), std::string::npos) << c.name << ": " << expected << " in " << listing;
  }
}

// A picture read from a JPEG whose resolution has no unit (a shape, 3:2) keeps it: the
// JFIF header and the EXIF resolution are written back as they stood, not as 72 dpi.
TEST_F(JPEGWriterTest, AResolutionOfNoUnitIsKept) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("exiftool"), "imagemagick and exiftool");
  const std::string source = folder.at("source.jpg");
  ASSERT_TRUE(test::runCommand("convert -size 40x30 gradient:red-blue -units Undefined -density 3x2 '" + source + "'"));
  testsupport::Doc d = pictureDocument(40, 30);
  // The density comes from this file and not from the document: the writer reads its JFIF header
  // and, finding no unit, replaces the document's 72 x 72 with 3 x 2 and writes unit 0.
  d.rec()->originalRef = folder.ref("source.jpg");
  test::Record exif;
  exif.text(kEXIFSectionMain, 271, "Quenbright Test");
  exif.add(kEXIFSectionMain, 296, kEXIFTypeShort, 1, 1);
  exif.rational(kEXIFSectionMain, 282, {3, 1});
  exif.rational(kEXIFSectionMain, 283, {2, 1});
  d.rec()->EXIFDataPtr = exif.r;
  exif.r = nullptr;
  defaults->setInteger(1, "ODSaveOptionJPEGEmbed_EXIF_Preview");
  prefs.JPEGWriteJFIF = 1;
  ASSERT_TRUE(save(d, "kept.jpg"));
  // -s3 prints bare values, one to a line, in the order asked for. "No unit" is 0 in the JFIF
  // header but 1 in EXIF, which is why the two otherwise equal groups differ in their first line.
  EXPECT_EQ(test::captureCommand("exiftool -s3 -n -JFIF:ResolutionUnit -JFIF:XResolution -JFIF:YResolution "
                                 "-IFD0:ResolutionUnit -IFD0:XResolution -IFD0:YResolution '" + folder.at("kept.jpg") +
                                 "'"),
            "0\n3\n2\n1\n3\n2\n");
}

TEST_F(JPEGWriterTest, ProfileSegmentFollowsTheEmbeddingSettings) {
  // The first two rows differ only in dontExportSRGB, which drops a profile whose file name is
  // exactly sRGB.icc. The third shows that the same switch leaves other profiles alone, and the
  // last that embedICC turned off is enough to leave a profile out.
  struct Case {
    const char* profile;
    bool dontExportSRGB;
    bool embedICC;
    bool expectProfile;
  } const cases[] = {
      {"sRGB.icc", true, true, false},
      {"sRGB.icc", false, true, true},
      {"adobeRGB.icc", true, true, true},
      {"adobeRGB.icc", false, false, false},
  };
  testsupport::Doc d = pictureDocument(16, 16);
  d.rec()->ProfileValid = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.profile << " " << c.dontExportSRGB << c.embedICC);
    d.data->setProfileURL(kProfiles + c.profile);
    prefs.JPEGDontExportsRGB = c.dontExportSRGB;
    prefs.JPEGEmbed_ICC = c.embedICC;
    ASSERT_TRUE(save(d, "p.jpg"));
    // "ICC_PROFILE" is the signature that opens an ICC segment in a JPEG, so its presence is
    // enough to tell whether a profile was written.
    EXPECT_EQ(containsText(saved("p.jpg"), "ICC_PROFILE"), c.expectProfile);
  }
}

TEST_F(JPEGWriterTest, CMYKDocumentKeepsFourComponentsUnlessTheProfileIsMerged) {
  testsupport::Doc d = pictureDocument(24, 16);
  // 5 is the writer's CMYK colour mode. The bitmap itself stays RGB: the four components come from
  // buildDocumentCMYKContext, which the writer calls only while the profile isn't merged. In the
  // merged round the RGB picture is encoded with three components.
  d.rec()->FarbModus = 5;
  for (bool merged : {false, true}) {
    SCOPED_TRACE(merged);
    params->mergeProfileIntoImage = merged;
    ASSERT_TRUE(save(d, "c.jpg"));
    int w = 0, h = 0, components = 0;
    ASSERT_EQ(readJPEGFileHeader(folder.at("c.jpg").c_str(), &w, &h, &components, nullptr), 1);
    EXPECT_EQ(components, merged ? 3 : 4);
    EXPECT_EQ(w, 24);
    EXPECT_EQ(h, 16);
  }
}

TEST_F(JPEGWriterTest, CMYKPictureScaledForASizeTargetIsTheWholePicture) {
  // Noise with a black band at the right: a cut-out of the full-size CMYK pixels would
  // hold only noise.
  constexpr std::size_t w = 320, h = 240;
  ContextPtr c(ODQCreateBitmapContextForColorModel(w, h, 32, kODQModelRGB, false));
  auto* p = static_cast<UInt8*>(CGBitmapContextGetData(c.get()));
  std::uint32_t state = 12345;
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x)
      for (std::size_t k = 1; k < 4; ++k) {
        // The fixed seed and the wrap-around of unsigned arithmetic give the same noise on every
        // run. The top byte is used because the low bits of such a generator repeat after short
        // periods. The band starts at x = 320 * 3 / 4 = 240.
        state = state * 1664525u + 1013904223u;
        p[y * CGBitmapContextGetBytesPerRow(c.get()) + x * 4 + k] = x >= w * 3 / 4 ? 0 : UInt8(state >> 24);
      }
  testsupport::Doc d = newDocument(std::move(c));
  d.rec()->FarbModus = 5;
  defaults->setBool(true, "ODJPEGSaveResizeToReachFileSize");
  // 250 * 1024 = 256000 bytes. Each trial file carries the profile too, so only some 60 KB are
  // left for the pixels, too little for full-size noise.
  defaults->setInteger(250, "ODJPEGSaveResizeToReachFileSizeMB");  // the CMYK profile takes about 190 KB
  ASSERT_TRUE(save(d, "band.jpg"));
  int sw = 0, sh = 0, components = 0;
  ASSERT_EQ(readJPEGFileHeader(folder.at("band.jpg").c_str(), &sw, &sh, &components, nullptr), 1);
  ASSERT_EQ(components, 4);
  // Without real scaling the CMYK pixels would already have the picture's size, and the copy that
  // this test is about would never be made.
  ASSERT_LT(sw, int(w));
  std::vector<UInt8> rows(std::size_t(sw) * 4 * std::size_t(sh));
  ASSERT_EQ(decodeJPEGFileToRows(folder.at("band.jpg").c_str(), rows.data(), std::size_t(sw) * 4, std::size_t(sh), 1,
                                 nullptr, nullptr),
            1);
  // Column means of the first and the last column, over every component.
  double left = 0, right = 0;
  for (int y = 0; y < sh; ++y)
    for (int k = 0; k < 4; ++k) {
      left += rows[(std::size_t(y) * std::size_t(sw)) * 4 + std::size_t(k)];
      right += rows[(std::size_t(y) * std::size_t(sw) + std::size_t(sw - 1)) * 4 + std::size_t(k)];
    }
  // The sums run over four components, so after the division by the rows the difference can reach
  // 4 * 255 = 1020. The limit of 80 stands for an average of 20 levels per component.
  EXPECT_GT(std::abs(left - right) / sh, 80.0) << "the band reaches the scaled file";
}

TEST_F(JPEGWriterTest, QualityTargetEndsAtTheFirstFitOrAtOne) {
  OD_REQUIRE_INSTALLED(test::haveTool("identify"), "imagemagick");
  testsupport::Doc d = pictureDocument(96, 64);
  defaults->setBool(true, "ODJPEGSaveQualityToReachFileSize");
  struct Case {
    SInt64 target;  // in the keys' unit
    // Target 0 fits no file, so the search runs through 100, 50, 25, 13, 7, 4, 3, 2 and 1 and
    // keeps the last quality tried. -5 is clamped to 0 and ends the same way. INT64_MAX is clamped
    // before it is multiplied by 1024, which would otherwise overflow; as with 100000, the first
    // trial at 100 fits.
    const char* quality;
  } const cases[] = {{100000, "100"}, {0, "1"}, {INT64_MAX, "100"}, {-5, "1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    defaults->setInteger(c.target, "ODJPEGSaveQualityToReachFileSizeMB");
    prefs.JPEGQualitaet = 60;
    ASSERT_TRUE(save(d, "q.jpg"));
    EXPECT_EQ(test::captureCommand("identify -format %Q '" + folder.at("q.jpg") + "'"), c.quality);
    // writeJPEGImage puts the quality it found into its own copy of the settings.
    EXPECT_EQ(prefs.JPEGQualitaet, 60) << "the caller's settings stay";
  }
}

TEST_F(JPEGWriterTest, SizeTargetScalesThePictureAndWritesBaseline) {
  testsupport::Doc d = pictureDocument(256, 192);
  defaults->setBool(true, "ODJPEGSaveResizeToReachFileSize");
  // Baseline is forced as soon as a size target is on, even in the first round, where the full
  // size fits and nothing is scaled. The codec changes only in the writer's copy of the settings,
  // while JPEGProgressive is cleared in the document's record and stays 0.
  prefs.JPEGCodec = 1;  // progressive asked for
  d.rec()->JPEGProgressive = 1;
  struct Case {
    SInt64 target;
    bool scaled;
  } const cases[] = {{100000, false}, {6, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    defaults->setInteger(c.target, "ODJPEGSaveResizeToReachFileSizeMB");
    ASSERT_TRUE(save(d, "s.jpg"));
    const Bytes file = saved("s.jpg");
    int w = 0, h = 0, components = 0;
    ASSERT_EQ(readJPEGStreamHeader(file.data(), file.size(), &w, &h, &components, nullptr), 1);
    if (c.scaled) {
      EXPECT_LT(w, 256);
      EXPECT_LT(h, 192);
      // Both sides shrink by the same fraction but are rounded separately, so the ratio can be
      // slightly off.
      EXPECT_NEAR(double(w) / h, 256.0 / 192.0, 0.1);
      EXPECT_LE(file.size(), std::size_t(c.target * kJPEGSizeTargetUnit)) << "the target is a ceiling";
    } else {
      EXPECT_EQ(w, 256);
      EXPECT_EQ(h, 192);
    }
    EXPECT_TRUE(hasBaselineFrame(file));
    EXPECT_EQ(d.rec()->JPEGProgressive, 0);
  }
}

TEST_F(JPEGWriterTest, SizeTargetsAreCeilings) {
  // Targets between the smallest and the full-size file, where a search round that ends
  // on a trial above the target would save that trial.
  // (Quality 1 of this picture takes about 12 KB: smaller targets only scaling can reach.)
  testsupport::Doc d = pictureDocument(400, 300);
  const struct {
    const char* key;
    SInt64 target;
  } cases[] = {{"ODJPEGSaveResizeToReachFileSize", 8},  {"ODJPEGSaveResizeToReachFileSize", 13},
               {"ODJPEGSaveResizeToReachFileSize", 21}, {"ODJPEGSaveResizeToReachFileSize", 40},
               {"ODJPEGSaveQualityToReachFileSize", 16}, {"ODJPEGSaveQualityToReachFileSize", 21},
               {"ODJPEGSaveQualityToReachFileSize", 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " " << c.target);
    // Both switches are cleared first because the defaults outlive a round. A resize switch left
    // on would scale the picture to its older target before the quality search began.
    defaults->setBool(false, "ODJPEGSaveResizeToReachFileSize");
    defaults->setBool(false, "ODJPEGSaveQualityToReachFileSize");
    defaults->setBool(true, c.key);
    defaults->setInteger(c.target, std::string(c.key) + "MB");
    ASSERT_TRUE(save(d, "t.jpg"));
    // The last trial may be too large. If quality 50 fits and 51 doesn't, the search tries 100,
    // 50, 75, 63, 57, 54, 53, 52 and 51 and ends above the target; the best fit it remembered, 50,
    // is what gets saved.
    EXPECT_LE(saved("t.jpg").size(), std::size_t(c.target * kJPEGSizeTargetUnit));
  }
}

TEST_F(JPEGWriterTest, FailedEncodingLeavesTheExistingFile) {
  // Wider than a JPEG frame can be: the encoder refuses it after the old file was there.
  ContextPtr wide(ODQCreateBitmapContextForColorModel(65501, 1, 8, kODQModelGray, false));
  testsupport::Doc d = newDocument(std::move(wide));
  // Plain text is enough here, as the old content only has to be recognisable afterwards. The
  // writer compares the width with its side limit and returns before it has built a path or
  // touched the folder.
  folder.write("keep.jpg", "the old picture");
  EXPECT_FALSE(save(d, "keep.jpg"));
  EXPECT_EQ(folder.read("keep.jpg"), "the old picture");
}

TEST_F(JPEGWriterTest, ConfirmationOfTheSizeTargetCanCancel) {
  testsupport::Doc d = pictureDocument(16, 16);
  defaults->setBool(true, "ODJPEGSaveQualityToReachFileSize");
  defaults->setInteger(100000, "ODJPEGSaveQualityToReachFileSizeMB");
  defaults->setBool(true, "ODJPEGUncheckSpecialFileSizeAfterSaving");
  // The alert handler captures answer by reference, so changing it between the two saves changes
  // the button pressed: 1 for Cancel, 0 for Save.
  int answer = 1, asked = 0;
  HostServices s;
  s.alert = [&](const HostAlert& a) {
    ++asked;
    EXPECT_NE(a.message.find("special filesize option"), std::string::npos);
    return answer;
  };
  installHostServices(std::move(s));
  CGContextRef image = getCurrentImageContext(d.get());
  const auto saveInteractively = [&] {
    // Message mode 0 is one of three conditions for the question, next to a size target being on
    // and the confirmation default set above.
    return writeJPEGImage(context, d.get(), image, 16, 16, "ask.jpg", folder.ref(), false, true, 0, nullptr, "Doc",
                          &prefs, nullptr, defaults.get(), false);
  };
  EXPECT_FALSE(saveInteractively()) << "Cancel";
  EXPECT_FALSE(folder.exists("ask.jpg"));
  answer = 0;
  EXPECT_TRUE(saveInteractively()) << "Save";
  EXPECT_TRUE(folder.exists("ask.jpg"));
  // One question per save: the trial files of the quality search go through writeJPEGFromContext,
  // which doesn't ask.
  EXPECT_EQ(asked, 2);
}

TEST_F(JPEGWriterTest, DepthNoteOnlyForPicturesDeeperThanJPEG) {
  std::vector<std::string> notes;
  HostServices s;
  s.noteAlert = [&](const std::string& m) {
    notes.push_back(m);
    return true;
  };
  installHostServices(std::move(s));
  context->showNotifications = true;
  testsupport::Doc deep = pictureDocument(8, 8, 64);
  // The note depends on BitsProPixel being other than 32 in a picture that isn't grey, so the
  // depth is confirmed before the save.
  ASSERT_EQ(deep.rec()->BitsProPixel, 64);
  ASSERT_TRUE(save(deep, "deep.jpg", true));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("\"Doc\" will be converted"), std::string::npos) << notes[0];
  testsupport::Doc plain = pictureDocument(8, 8);
  ASSERT_TRUE(save(plain, "plain.jpg", true));
  // Still one: the 32-bit picture asks for the note as well, but its depth rules it out.
  EXPECT_EQ(notes.size(), 1u);
  context->showNotifications = false;
}

}  // namespace
}  // namespace od
