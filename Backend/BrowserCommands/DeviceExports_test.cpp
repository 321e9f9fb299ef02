/*
 * Runs the device, web album and picture frame exports on small files made in a temporary folder
 * and checks what lands on disk: names, bytes, pixels and EXIF values. The fixture's helpers make
 * pictures through Python and read results back with Pillow, ExifTool or plain file reads, so the
 * written files are judged by other readers than the exporting code. Album text rules and crop
 * rectangles are also checked directly, without files. Most exports share one "out" folder per
 * test, so the order of calls matters where a later listing covers everything written before it.
 */
#include "Backend/BrowserCommands/DeviceExports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Backend/BrowserCommands/BrowserCommandsTestSupport.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

// Callback state for an export that is cancelled partway: the callback counts reports here and
// answers cancel from the report numbered cancelAt onwards. With cancelAt 0 it only counts.
struct Cancelling {
  int reports = 0, cancelAt = 0;
  static void callback(SInt16 code, void* context, const std::string*, UInt8* cancel) {
    auto* c = static_cast<Cancelling*>(context);
    // Codes outside 0 to 100 are not counted, so cancelAt refers to progress reports alone.
    if (code < 0 || code > 100) return;
    ++c->reports;
    if (c->cancelAt > 0 && c->reports >= c->cancelAt && cancel) *cancel = 1;
  }
};

class DeviceExportsTest : public test::BrowserCommandsTest {
 protected:
  // Saves a one-colour picture and answers its path. Pillow picks the format from the extension of
  // the name. The red (200, 0, 0) is what pixels() recognises, so the two must change together.
  std::string solid(const std::string& name, int w, int h) {
    const std::string path = folder.file(name);
    python("import sys\nfrom PIL import Image\nImage.new('RGB', (" + std::to_string(w) + ", " + std::to_string(h) +
               "), (200, 0, 0)).save(sys.argv[1])\n",
           "'" + path + "'");
    return path;
  }
  // The folder is made on every call, but a named file in it is only a path: asking for
  // out("PICT0001.JPG") creates no such file.
  std::string out(const std::string& name = "") {
    fs::create_directories(folder.file("out"));
    return folder.file(name.empty() ? "out" : "out/" + name);
  }
  std::vector<std::string> listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before tests compare them
    // with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }
  /// For each point whether it is red: not white (the margins) and not black (a frame).
  std::string pixels(const std::string& path, const std::string& points) {
    // White (255, 255, 255) fails the green limit and black (0, 0, 0) fails the red one, while
    // (200, 0, 0) passes both with room for the small shifts of JPEG compression. The picture size
    // is printed first, so one comparison covers both.
    return python("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\nprint(im.size, [im.getpixel(p)[0] > 100 and im.getpixel(p)[1] < 100 for p in [" +
                      points + "]])\n",
                  "'" + path + "'");
  }
  std::string text(const std::string& path) {
    // Binary mode keeps CR LF and Latin-1 bytes exactly as written. A file that cannot be opened
    // reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(DeviceExportsTest, DeviceFileNames) {
  EXPECT_EQ(numberedDeviceFileName("PICT", 1), "PICT0001.JPG");
  EXPECT_EQ(numberedDeviceFileName("PICT", 12), "PICT0012.JPG");
  // Four digits are a minimum width, not a limit: 10000 keeps all five digits.
  EXPECT_EQ(numberedDeviceFileName("PICS", 10000), "PICS10000.JPG");
}

TEST_F(DeviceExportsTest, DCFPicturesAreAtLeast160By120WithMinimalEXIF) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("exiftool"), "python3-pil and exiftool");
  const std::string bad = folder.file("bad.png");
  std::ofstream(bad) << "broken";
  const std::string withEXIF = pillowPicture("e.jpg", 200, 150);
  exiftool("-overwrite_original -q -EXIF:Model=Own", withEXIF);
  // The broken file stands third, so PICT0003.JPG stays missing and the last picture is still
  // PICT0004.JPG.
  exportFilesAsDCFPictures(context, {solid("a.png", 100, 100), solid("b.png", 101, 80), bad, withEXIF}, out(),
                           nullptr, nullptr);
  EXPECT_EQ(listing(out()), (std::vector<std::string>{"PICT0001.JPG", "PICT0002.JPG", "PICT0004.JPG"}));
  // Margins 30 | 100 | 30 and 10 above and below; 29 | 101 | 30.
  EXPECT_EQ(pixels(out("PICT0001.JPG"), "(26, 60), (34, 60), (125, 60), (134, 60), (80, 6), (80, 14), (80, 114)"),
            "(160, 120) [False, True, True, False, False, True, False]\n");
  // Only the sides are sampled: the 101 pixel picture covers x 29 to 129, so 25 and 134 lie in the
  // margins and 33 and 125 inside. The points keep a few pixels from the edges, where JPEG
  // compression blurs the colours.
  EXPECT_EQ(pixels(out("PICT0002.JPG"), "(25, 60), (33, 60), (125, 60), (134, 60)"),
            "(160, 120) [False, True, True, False]\n");
  EXPECT_EQ(exiftool("-s3 -EXIF:ExifVersion -EXIF:Software -EXIF:ExifImageWidth", out("PICT0001.JPG")),
            "0220\nOrdalith\n160");
  // A picture that brings its own EXIF keeps it; the minimal record does not replace the camera
  // model.
  EXPECT_EQ(exiftool("-s3 -EXIF:Model", out("PICT0004.JPG")), "Own");

  const std::string more = folder.file("more");
  fs::create_directories(more);
  std::vector<std::string> five;
  for (int i = 0; i < 5; ++i) five.push_back(solid("c" + std::to_string(i) + ".png", 8, 8));
  Cancelling cancelling;
  // The third report asks to cancel, and the file in hand is still finished, so three of the five
  // files exist afterwards.
  cancelling.cancelAt = 3;
  exportFilesAsDCFPictures(context, five, more, &Cancelling::callback, &cancelling);
  EXPECT_EQ(listing(more).size(), 3u);
}

// Each export gets the next free number; taken numbers are never reused, and a card
// whose numbers are all taken, or a folder that cannot be written, is told with
// nothing written.
TEST_F(DeviceExportsTest, DCFFolderTakesTheNextFreeNumber) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "python3-pil");
  const std::string card = out();
  fs::create_directories(card + "/DCIM/100PHOTO");
  fs::create_directories(card + "/DCIM/101PHOTO");
  // A plain file also occupies its number. With 100, 101 and 103 taken, the first call gets 102;
  // that call makes the folder, so the next one has to pass both 102 and 103 and gets 104.
  std::ofstream(card + "/DCIM/103PHOTO") << "a file, not a folder";
  const DCFExportFolder first = makeDCFExportFolder(card);
  EXPECT_EQ(first.folder, card + "/DCIM/102PHOTO");
  EXPECT_TRUE(first.message.empty());
  std::vector<std::string> photos;
  for (int i = 0; i < 3; ++i) photos.push_back(pillowPicture("p" + std::to_string(i) + ".jpg", 640, 480));
  exportFilesAsDCFPictures(context, photos, first.folder, nullptr, nullptr);
  EXPECT_EQ(python("import sys, os\nfrom PIL import Image\nd = sys.argv[1]\n"
                   "print([Image.open(os.path.join(d, n)).size for n in sorted(os.listdir(d))])\n",
                   "'" + first.folder + "'"),
            "[(640, 480), (640, 480), (640, 480)]\n");
  EXPECT_EQ(makeDCFExportFolder(card).folder, card + "/DCIM/104PHOTO");

  const std::string full = folder.file("full");
  // All 900 numbers from 100 to 999 are occupied, so the search must end with a message instead of
  // going on to a four-digit number.
  for (int n = 100; n <= 999; ++n) fs::create_directories(full + "/DCIM/" + std::to_string(n) + "PHOTO");
  const DCFExportFolder none = makeDCFExportFolder(full);
  EXPECT_TRUE(none.folder.empty());
  EXPECT_EQ(none.message, "No free DCF folder number is left in " + full + "/DCIM.");
  EXPECT_FALSE(fs::exists(full + "/DCIM/1000PHOTO"));

  // A chosen folder that does not exist (DCIM is made without the folders above it) and
  // a "DCIM" that is a file.
  EXPECT_NE(makeDCFExportFolder(folder.file("missing")).message, "");
  EXPECT_FALSE(fs::exists(folder.file("missing")));
  const std::string blocked = folder.file("blocked");
  fs::create_directories(blocked);
  std::ofstream(blocked + "/DCIM") << "x";
  const DCFExportFolder refused = makeDCFExportFolder(blocked);
  EXPECT_TRUE(refused.folder.empty());
  EXPECT_NE(refused.message.find(blocked + "/DCIM"), std::string::npos) << refused.message;
}

TEST_F(DeviceExportsTest, WebAlbumTree) {
  const std::string source = folder.file("src");
  fs::create_directories(source + "/Trip");
  std::ofstream(source + "/a.jpg") << "a";
  // The dot file and the empty file below must be missing both from the copy and from the lists.
  std::ofstream(source + "/.DS_Store") << "x";
  std::ofstream(source + "/empty.jpg");
  std::ofstream(source + "/Trip/b.jpg") << "b";
  const std::string destination = out();
  exportFolderAsWebAlbum(context, ref(source), ref(destination));
  EXPECT_EQ(listing(destination), (std::vector<std::string>{"Trip", "a.jpg", "albumfiles.txt", "comments.properties",
                                                            "meta.properties"}));
  // The subfolder Trip is copied but not listed here, unlike in an album made from a selection,
  // where a folder gets its own line.
  EXPECT_EQ(text(destination + "/albumfiles.txt"), "a.jpg\r\n");
  // The text after the equals sign is the file name without its extension.
  EXPECT_EQ(text(destination + "/comments.properties"), "a.jpg=a\r\n");
  EXPECT_EQ(text(destination + "/meta.properties"), "folderIcon=a.jpg\r\n");
  EXPECT_EQ(text(destination + "/Trip/albumfiles.txt"), "b.jpg\r\n");
  EXPECT_EQ(text(destination + "/Trip/meta.properties"), "folderIcon=b.jpg\r\n");
}

TEST_F(DeviceExportsTest, AlbumListsGrowPastTheirOldBlocks) {
  const std::string source = folder.file("many");
  fs::create_directories(source);
  // Counting from 1000 gives every name the same 33 characters. With CR LF that is 35 bytes a
  // line, and 300 lines make 10500 bytes, just over the 10240 checked below.
  for (int i = 0; i < 300; ++i) std::ofstream(source + "/picture-with-a-long-name-" + std::to_string(1000 + i) + ".jpg") << "p";
  exportFolderAsWebAlbum(context, ref(source), ref(out()));
  const std::string list = text(out("albumfiles.txt"));
  EXPECT_GT(list.size(), 10240u);
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 300);
}

// Latin-1 names are kept as their bytes; in the ".properties" files what Latin-1 cannot
// hold is written as the format's escape, and a name the album list cannot hold is
// left out of it and handed back instead of being listed wrongly.
TEST_F(DeviceExportsTest, AlbumTextsKeepLatin1AndEscapeTheRest) {
  WebAlbumTexts texts;
  texts.addPicture("caf\xC3\xA9.jpg");
  // The literal is split before "d" because a hex escape takes every hex digit that follows, and
  // "d" is one. The bytes C5 81 are U+0141 and C5 BA are U+017A, both outside Latin-1 and so
  // escaped; C3 B3 is U+00F3 and becomes the single byte F3.
  texts.addPicture("\xC5\x81\xC3\xB3" "d\xC5\xBA.jpg");  // "Łódź"
  texts.addPicture("a\nb\\c.png");
  // FF cannot occur in UTF-8. The properties text keeps the byte as it is, while the album list
  // refuses the name.
  texts.addPicture(std::string("bad\xFF" ".jpg"));
  // A listed item touches only the album list, so this name appears in unlisted but adds no line
  // to the comments.
  texts.addListed("\xF0\x9F\x98\x80");  // outside the first plane
  EXPECT_EQ(texts.albumFiles, "caf\xE9.jpg\r\n");
  EXPECT_EQ(texts.comments,
            "caf\xE9.jpg=caf\xE9\r\n"
            "\\u0141\xF3" "d\\u017A.jpg=\\u0141\xF3" "d\\u017A\r\n"
            "a\\u000Ab\\\\c.png=a\\u000Ab\\\\c\r\n"
            "bad\xFF" ".jpg=bad\xFF" "\r\n");
  // The first picture added becomes the folder icon, and later ones leave it alone.
  EXPECT_EQ(texts.meta, "folderIcon=caf\xE9.jpg\r\n");
  // Refused names come back in the order they were added and with their original bytes, not
  // escaped, so the caller can show them.
  EXPECT_EQ(texts.unlisted, (std::vector<std::string>{"\xC5\x81\xC3\xB3" "d\xC5\xBA.jpg", "a\nb\\c.png",
                                                      "bad\xFF" ".jpg", "\xF0\x9F\x98\x80"}));
}

TEST_F(DeviceExportsTest, SelectionAlbumListsWhatWasCopied) {
  const std::string folderItem = folder.file("Trip");
  fs::create_directories(folderItem);
  std::ofstream(folderItem + "/inside.jpg") << "i";
  solid("one.jpg", 8, 8);
  solid("two.png", 8, 8);
  const std::string album = out();
  // An earlier export's list (one of its pictures since removed) is the album's own.
  std::ofstream(album + "/albumfiles.txt") << "one.jpg\r\nold.jpg\r\n";
  const std::vector<AlbumSelectionItem> selection = {
      {folder.file("one.jpg"), false, true}, {folderItem, true, false}, {folder.file("two.png"), false, true}};
  AlbumExportResult result = exportSelectionAsAlbum(context, selection, album);
  EXPECT_EQ(result.message, "");
  EXPECT_EQ(text(album + "/albumfiles.txt"), "one.jpg\r\nTrip\r\ntwo.png\r\n");  // replaced
  // The folder has a line in the album list but none here, since only pictures get comments.
  EXPECT_EQ(text(album + "/comments.properties"), "one.jpg=one\r\ntwo.png=two\r\n");
  EXPECT_EQ(text(album + "/meta.properties"), "folderIcon=one.jpg\r\n");
  // The picture is copied byte for byte, not encoded again.
  EXPECT_EQ(text(album + "/two.png"), text(folder.file("two.png")));
  EXPECT_EQ(text(album + "/Trip/albumfiles.txt"), "inside.jpg\r\n");

  // A selected file that is gone, or no whole picture, is left out and named in one
  // notice; the visit goes on and the lists hold what was copied.
  const std::string second = folder.file("second");
  fs::create_directories(second);
  // The extension promises a JPEG but the content is text, so this file has to be rejected by its
  // content.
  std::ofstream(folder.file("letter.jpg")) << "Dear reader,";
  result = exportSelectionAsAlbum(context,
                                  {{folder.file("one.jpg"), false, true},
                                   {folder.file("gone.jpg"), false, true},
                                   {folder.file("letter.jpg"), false, true},
                                   {folderItem, true, false}},
                                  second);
  EXPECT_EQ(result.message, "");
  EXPECT_NE(result.skipped.find("gone.jpg"), std::string::npos) << result.skipped;
  EXPECT_NE(result.skipped.find("letter.jpg"), std::string::npos) << result.skipped;
  EXPECT_EQ(text(second + "/albumfiles.txt"), "one.jpg\r\nTrip\r\n");
  EXPECT_FALSE(fs::exists(second + "/letter.jpg"));
  // Folders only: empty comments and meta files.
  const std::string third = folder.file("third");
  fs::create_directories(third);
  EXPECT_EQ(exportSelectionAsAlbum(context, {{folderItem, true, false}}, third).message, "");
  // Without any picture there is no folder icon to name.
  EXPECT_EQ(text(third + "/meta.properties"), "");
  EXPECT_EQ(text(third + "/comments.properties"), "");
}

TEST_F(DeviceExportsTest, PictureFramesCropOrFit) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "python3-pil");
  // The frame is 4:3, so the full width of 3000 needs a height of 3000 * 600 / 800 = 2250. The
  // remaining 1750 rows are split evenly, which puts the top at 875.
  EXPECT_EQ(pictureFrameCropSource(3000, 4000, 800, 600), (PixelRect{0, 875, 3000, 2250}));
  // A picture that already has the frame's aspect is used whole.
  EXPECT_EQ(pictureFrameCropSource(4000, 3000, 800, 600), (PixelRect{0, 0, 4000, 3000}));
  const std::string portrait = pillowPicture("portrait.png", 3000, 4000);
  const std::string bad = folder.file("bad.png");
  std::ofstream(bad) << "broken";
  T_ParameterRec* p = context->paramPtr();
  p->pictureFrameWidth = 800;
  p->pictureFrameHeight = 600;
  p->pictureFrameCropping = 0;
  // An export of no files must write nothing: the listing below covers the same folder and expects
  // only the two PICS files.
  exportFilesAsDCFPictures(context, {}, out(), nullptr, nullptr);
  // A second file of the same picture (the same file twice would be taken once).
  const std::string copy = folder.file("portrait copy.png");
  fs::copy_file(portrait, copy);
  // The broken file takes no number here, unlike in the DCF export, so the copy after it becomes
  // PICS0002.JPG.
  preparePictureFrameDevice(context, {portrait, bad, copy}, out(), nullptr, nullptr);
  EXPECT_EQ(listing(out()), (std::vector<std::string>{"PICS0001.JPG", "PICS0002.JPG"}));
  // Against Pillow's crop of the same rectangle, resized.
  const std::string compare = python(
      "import sys\nfrom PIL import Image, ImageChops, ImageStat\na = Image.open(sys.argv[1]).convert('RGB')\n"
      "b = Image.open(sys.argv[2]).convert('RGB').crop((0, 875, 3000, 3125)).resize((800, 600))\n"
      "print(a.size, max(ImageStat.Stat(ImageChops.difference(a, b)).mean) < 4)\n",
      "'" + out("PICS0001.JPG") + "' '" + portrait + "'");
  // The box ends at row 3125, which is 875 + 2250. A mean difference below 4 per channel leaves
  // room for JPEG loss and different scaling filters, but not for a wrong crop.
  EXPECT_EQ(compare, "(800, 600) True\n");
  p->pictureFrameCropping = 1;
  const std::string fitted = folder.file("fitted");
  fs::create_directories(fitted);
  preparePictureFrameDevice(context, {solid("red.png", 300, 400)}, fitted, nullptr, nullptr);
  // Fitting 300 x 400 into 800 x 600 scales by 1.5 to 450 x 600, leaving 175 pixels on each side.
  // The picture spans x 175 to 624, so 170 and 630 fall in the margins and 180 and 620 inside.
  EXPECT_EQ(pixels(fitted + "/PICS0001.JPG", "(170, 300), (180, 300), (620, 300), (630, 300)"),
            "(800, 600) [False, True, True, False]\n");
  // The setting belongs to the context's parameters rather than to this test, so it is put back to
  // cropping.
  p->pictureFrameCropping = 0;
}

}  // namespace
}  // namespace od
