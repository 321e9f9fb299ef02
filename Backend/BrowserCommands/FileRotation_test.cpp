#include "Backend/BrowserCommands/FileRotation.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "Backend/BrowserCommands/BrowserCommandsTestSupport.h"
#include "Backend/BrowserCommands/EXIFEditing.h"
#include "Backend/BrowserCommands/JPEGFileCommands.h"
#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Utils/Files/FileEditLock.h"
#include "Backend/Utils/HostServices.h"
#include "tests/HoldingsFixtureSupport.h"

namespace od {
namespace {

using jpegtest::Bytes;

class FileRotationTest : public test::BrowserCommandsTest {
 protected:
  void SetUp() override {
    BrowserCommandsTest::SetUp();
    parameters->browserUsesJPEGLosslessRotation = 1;
    parameters->browserDontWarnDuringRotation = 0;
    parameters->browserJPEGRotationKind = 0;
  }
  void TearDown() override { resetHostServices(); }
  std::string decoded(const std::string& path) {
    const std::string out = path + ".pnm";
    EXPECT_TRUE(test::runCommand("djpeg -pnm -outfile '" + out + "' '" + path + "'"));
    const Bytes bytes = test::readFileBytes(out);
    return std::string(bytes.begin(), bytes.end());
  }
  /// Answers the rotation question with the answer and counts the questions.
  void answerQuestionsWith(int answer) {
    HostServices host = hostServices();
    host.dialogRequest = [this, answer](const std::string& dialog, const std::string&) {
      if (dialog == kRotationQuestionDialog) ++questions;
      return answer;
    };
    installHostServices(host);
  }
  int questions = 0;
};

// Kinds 0 to 4 turn a JPEG as jpegtran's turns and mirrors do, and leave it upright.
TEST_F(FileRotationTest, KindsEqualJpegtranAndLeaveTheOrientationUpright) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("djpeg") && test::haveTool("jpegtran") &&
                           test::haveTool("exiftool"),
                       "libjpeg-turbo-progs and exiftool");
  const std::pair<int, const char*> cases[] = {{kRotateCounterclockwise, "-rotate 270"},
                                               {kRotateHalfTurn, "-rotate 180"},
                                               {kRotateClockwise, "-rotate 90"},
                                               {kFlipHorizontal, "-flip horizontal"},
                                               {kFlipVertical, "-flip vertical"}};
  for (const auto& [kind, options] : cases) {
    SCOPED_TRACE(options);
    const std::string path = makePicture("k.jpg", 1024, 768);
    ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -n -IFD0:Orientation=1 " + path));
    const std::string expected = folder.file("expected.jpg");
    ASSERT_TRUE(test::runCommand("jpegtran -copy all " + std::string(options) + " -outfile " + expected + " " + path));
    bool warn = true;
    EXPECT_TRUE(rotateOrFlipImageFile(context, ref(path), kind, false, &warn));
    EXPECT_TRUE(decoded(path) == decoded(expected));
    EXPECT_EQ(tool("exiftool -n -s3 -IFD0:Orientation " + path), "1\n");
    EXPECT_EQ(questions, 0);
    // The browser's turns leave the icon alone.
    EXPECT_FALSE(std::filesystem::exists(folder.file("._k.jpg")));
  }
}

// Every turn of a JPEG of each chroma subsampling, on and off its MCU grid (16 pixels
// for 4:2:0 across and down, 16 x 8 for 4:2:2): either the question is asked (and, when
// cancelled, the file is left byte for byte) or the picture is Pillow's own turn of it.
// A partial edge MCU turned as if whole comes back shifted with a wrong edge strip.
TEST_F(FileRotationTest, JPEGTurnsAskOrMatchPillowForEverySubsampling) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("jpegtran") && test::haveTool("djpeg"),
                       "python3-pil and libjpeg-turbo-progs");
  answerQuestionsWith(kRotationQuestionCancel);
  const auto jpegtranOf = [](int kind) {
    switch (kind) {
      case kRotateCounterclockwise: return "-rotate 270";
      case kRotateHalfTurn: return "-rotate 180";
      case kRotateClockwise: return "-rotate 90";
      case kFlipHorizontal: return "-flip horizontal";
      default: return "-flip vertical";
    }
  };
  const std::pair<int, const char*> turns[] = {{kRotateCounterclockwise, "ROTATE_90"},
                                               {kRotateHalfTurn, "ROTATE_180"},
                                               {kRotateClockwise, "ROTATE_270"},
                                               {kFlipHorizontal, "FLIP_LEFT_RIGHT"},
                                               {kFlipVertical, "FLIP_TOP_BOTTOM"}};
  const char* const kMake =
      "import sys\nfrom PIL import Image\nw, h, s = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])\n"
      "im = Image.new('RGB', (w, h))\n"
      "im.putdata([(x * 255 // (w - 1), y * 255 // (h - 1), 255 if (x // 24 + y // 24) % 2 else 0) "
      "for y in range(h) for x in range(w)])\nim.save(sys.argv[1], quality=95, subsampling=s)\n";
  const char* const kDifference =
      "import sys\nfrom PIL import Image, ImageChops\n"
      "a = Image.open(sys.argv[1]).convert('RGB').transpose(getattr(Image.Transpose, sys.argv[3]))\n"
      "b = Image.open(sys.argv[2]).convert('RGB')\n"
      "print('size' if a.size != b.size else max(m for _, m in ImageChops.difference(a, b).getextrema()))\n";
  for (int subsampling : {0, 1, 2}) {
    for (const auto& [width, height] : {std::pair{120, 80}, std::pair{80, 120}, std::pair{128, 80}}) {
      for (const auto& [kind, transpose] : turns) {
        SCOPED_TRACE(std::to_string(subsampling) + " " + std::to_string(width) + "x" + std::to_string(height) + " " +
                     transpose);
        const std::string path = folder.file("t.jpg"), original = folder.file("original.jpg");
        python(kMake, "'" + path + "' " + std::to_string(width) + " " + std::to_string(height) + " " +
                          std::to_string(subsampling));
        std::filesystem::copy_file(path, original, std::filesystem::copy_options::overwrite_existing);
        const Bytes before = test::readFileBytes(path);
        questions = 0;
        bool warn = true;
        LeftOutFiles leftOut;
        const bool turned = rotateOrFlipImageFile(context, ref(path), kind, false, &warn, &leftOut);
        if (questions > 0) {
          EXPECT_FALSE(turned);
          EXPECT_EQ(test::readFileBytes(path), before);
          // Going on trims the partial edge MCU, as jpegtran -trim does.
          answerQuestionsWith(kRotationQuestionGoOn);
          const std::string expected = folder.file("expected.jpg");
          ASSERT_TRUE(test::runCommand("jpegtran -copy none -trim " + std::string(jpegtranOf(kind)) + " -outfile " +
                                       expected + " " + original));
          EXPECT_TRUE(rotateOrFlipImageFile(context, ref(path), kind, false, &warn));
          EXPECT_TRUE(decoded(path) == decoded(expected));
          answerQuestionsWith(kRotationQuestionCancel);
        } else {
          EXPECT_TRUE(turned) << leftOut.notice();
          const std::string difference = python(kDifference, "'" + original + "' '" + path + "' " + transpose);
          EXPECT_TRUE(!difference.empty() && difference[0] >= '0' && difference[0] <= '9' &&
                      std::atoi(difference.c_str()) <= 8)
              << difference;
        }
      }
    }
  }
}

// A photo shown turned by its EXIF orientation is turned from what is shown: the stored
// pixels become jpegtran's upright turn followed by the asked turn, with orientation 1
// (a clockwise turn of an orientation-6 photo used to show it unchanged).
TEST_F(FileRotationTest, TurnsActOnThePictureAsShown) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("djpeg") && test::haveTool("jpegtran") &&
                           test::haveTool("exiftool"),
                       "libjpeg-turbo-progs and exiftool");
  context->userDefaults()->setValueForKey(PropertyValue(std::int64_t(1)), "EXIFRotatesDependingOnOrientation");
  struct Case {
    int orientation;
    const char* upright;
    int kind;
    const char* asked;
  };
  const Case cases[] = {{6, "-rotate 90", kRotateClockwise, "-rotate 90"},
                        {6, "-rotate 90", kRotateCounterclockwise, "-rotate 270"},
                        {6, "-rotate 90", kFlipHorizontal, "-flip horizontal"},
                        {6, "-rotate 90", kFlipVertical, "-flip vertical"},
                        {3, "-rotate 180", kFlipHorizontal, "-flip horizontal"},
                        {8, "-rotate 270", kRotateHalfTurn, "-rotate 180"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.orientation) + " " + c.asked);
    const std::string path = makePicture("s.jpg", 1024, 768);
    ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -n -IFD0:Orientation=" +
                                 std::to_string(c.orientation) + " " + path));
    const std::string upright = folder.file("upright.jpg"), expected = folder.file("expected.jpg");
    ASSERT_TRUE(test::runCommand("jpegtran -copy none " + std::string(c.upright) + " -outfile " + upright + " " + path));
    ASSERT_TRUE(test::runCommand("jpegtran -copy none " + std::string(c.asked) + " -outfile " + expected + " " + upright));
    bool warn = true;
    EXPECT_TRUE(rotateOrFlipImageFile(context, ref(path), c.kind, false, &warn));
    EXPECT_TRUE(decoded(path) == decoded(expected));
    EXPECT_EQ(tool("exiftool -n -s3 -IFD0:Orientation " + path), "1\n");
    // The photo held no EXIF thumbnail: the turn (or the orientation set upright) adds none.
    EXPECT_EQ(tool("exiftool -s -IFD1:All " + path), "");
  }
}

// A small file is judged by reading it, not by its size: a whole 120 x 80 PNG of a few
// hundred bytes is turned (its resolutions exchanged with its sides), an 8 x 8 JPEG off
// its 16-pixel grid asks and, cancelled, stays byte for byte.
TEST_F(FileRotationTest, SmallWholePicturesAreJudgedByReading) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::havePillow(), "libjpeg-turbo-progs and python3-pil");
  answerQuestionsWith(kRotationQuestionCancel);
  const std::string png = folder.file("small.png");
  // 11812 and 5906 pixels a metre: the X resolution exactly twice the Y resolution.
  python("import sys\nfrom PIL import Image\nImage.new('RGB', (120, 80), (200, 30, 40)).save(sys.argv[1], "
         "dpi=(11812 * 0.0254, 5906 * 0.0254))\n",
         "'" + png + "'");
  ASSERT_LT(std::filesystem::file_size(png), 1024u);
  bool warn = true;
  LeftOutFiles leftOut;
  EXPECT_TRUE(rotateOrFlipImageFile(context, ref(png), kRotateClockwise, false, &warn, &leftOut)) << leftOut.notice();
  EXPECT_EQ(python("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                   "print(im.size, tuple(round(v) for v in im.info.get('dpi', (0, 0))), im.getpixel((3, 5)))\n",
                   "'" + png + "'"),
            "(80, 120) (150, 300) (200, 30, 40)\n");

  const std::string jpeg = makePicture("small.jpg", 8, 8);
  ASSERT_LE(std::filesystem::file_size(jpeg), 1024u);
  const Bytes before = test::readFileBytes(jpeg);
  EXPECT_FALSE(rotateOrFlipImageFile(context, ref(jpeg), kRotateClockwise, false, &warn));
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(test::readFileBytes(jpeg), before);
}

// A cut picture is never turned, and the notice says once that it was left as it was.
TEST_F(FileRotationTest, ACutPictureIsLeftAsItWasSaidOnce) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg"), "libjpeg-turbo-progs");
  const std::string path = makePicture("cut.jpg", 256, 192);
  std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
  const Bytes before = test::readFileBytes(path);
  bool warn = false;
  LeftOutFiles leftOut;
  EXPECT_FALSE(rotateOrFlipImageFile(context, ref(path), kRotateClockwise, false, &warn, &leftOut));
  EXPECT_EQ(test::readFileBytes(path), before);
  EXPECT_EQ(leftOut.notice(), "The file cut.jpg is incomplete and was left as it was.");
}

// A picture whose sides are not multiples of 8 asks first; "for all files" spares the
// rest of the operation, and cancel leaves the file as it was.
TEST_F(FileRotationTest, OffGridPictureAsksOnceForAllFiles) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("djpeg") && test::haveTool("jpegtran"),
                       "libjpeg-turbo-progs");
  answerQuestionsWith(kRotationQuestionGoOnForAll);
  int flag = 1;
  for (const char* name : {"a.jpg", "b.jpg"}) {
    SCOPED_TRACE(name);
    const std::string path = makePicture(name, 1001, 750);
    const std::string expected = folder.file("expected.jpg");
    ASSERT_TRUE(test::runCommand("jpegtran -copy all -trim -rotate 90 -outfile " + expected + " " + path));
    rotateFileWithKind(context, kRotateClockwise, &flag, ref(path));
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(decoded(path) == decoded(expected));
  }
  answerQuestionsWith(kRotationQuestionCancel);
  const std::string path = makePicture("c.jpg", 1001, 750);
  const Bytes before = test::readFileBytes(path);
  bool warn = true;
  EXPECT_FALSE(rotateOrFlipImageFile(context, ref(path), kRotateClockwise, false, &warn));
  EXPECT_EQ(test::readFileBytes(path), before);
}

// With the reopen preference an off-grid picture keeps every pixel: it is decoded,
// turned and saved, so its sides swap without being trimmed.
TEST_F(FileRotationTest, OffGridPictureIsReopenedWhenAsked) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("exiftool"), "libjpeg-turbo-progs and exiftool");
  parameters->browserJPEGRotationKind = 1;
  parameters->browserDontWarnDuringRotation = 1;
  const std::string path = makePicture("r.jpg", 1001, 750);
  bool warn = true;
  EXPECT_TRUE(rotateOrFlipImageFile(context, ref(path), kRotateClockwise, false, &warn));
  EXPECT_FALSE(warn);
  EXPECT_EQ(tool("exiftool -s3 -ImageWidth -ImageHeight " + path), "750\n1001\n");
}

// Orientations 3, 6 and 8 are turned, 7 is the transverse (no mirror left), and the
// mirrored forms 2 and 5 are left alone.
TEST_F(FileRotationTest, TurnsUprightByEXIFOrientation) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("djpeg") && test::haveTool("jpegtran") &&
                           test::haveTool("exiftool") && test::havePillow(),
                       "libjpeg-turbo-progs, exiftool and python3-pil");
  const std::pair<int, const char*> cases[] = {
      {6, "-rotate 90"}, {3, "-rotate 180"}, {8, "-rotate 270"}, {7, "-transverse"}, {2, nullptr}, {5, nullptr}};
  for (const auto& [orientation, options] : cases) {
    SCOPED_TRACE(orientation);
    const std::string path = makePicture("o.jpeg", 1024, 768);
    ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -n -IFD0:Orientation=" +
                                 std::to_string(orientation) + " " + path));
    const Bytes before = test::readFileBytes(path);
    const std::string expected = folder.file("expected.jpg");
    if (options) {
      ASSERT_TRUE(test::runCommand("jpegtran -copy all " + std::string(options) + " -outfile " + expected + " " + path));
    }
    rotateJPEGByEXIFOrientation(context, ref(path));
    if (options) {
      EXPECT_TRUE(decoded(path) == decoded(expected));
      EXPECT_EQ(tool("exiftool -n -s3 -IFD0:Orientation " + path), "1\n");
      // The desktop's thumbnails show the turned picture; no "._" companion is left.
      EXPECT_FALSE(std::filesystem::exists(folder.file("._o.jpeg")));
      const std::string large = orientation == 3 ? "large 256 192 True True" : "large 192 256 True True";
      EXPECT_NE(thumbnails(path).find(large), std::string::npos) << thumbnails(path);
    } else {
      EXPECT_EQ(test::readFileBytes(path), before);
    }
  }
  // A file without EXIF is not turned.
  const std::string plain = makePicture("plain.jpg", 1024, 768);
  const Bytes before = test::readFileBytes(plain);
  rotateJPEGByEXIFOrientation(context, ref(plain));
  EXPECT_EQ(test::readFileBytes(plain), before);
}

// Only a JPEG is turned upright by its orientation: another picture that asks for a turn
// is named and left as it was; one that asks for none needs nothing.
TEST_F(FileRotationTest, AnotherKindWithAnOrientationIsNamedNotTurned) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("exiftool"), "imagemagick and exiftool");
  OD_REQUIRE_INSTALLED(test::haveTool("tiffcp"), "libtiff-tools");
  for (const char* name : {"turned.tif", "turned.png", "turned.psd", "turned_bare.psd", "turned_big.tif", "upright.tif",
                           "upright_big.tif"}) {
    SCOPED_TRACE(name);
    const std::string path = folder.file(name);
    const bool big = std::string(name).find("_big") != std::string::npos;
    // A BigTIFF is made from a classic file, its orientation carried by tiffcp.
    const std::string made = big ? folder.file(std::string("classic_") + name) : path;
    ASSERT_TRUE(test::runCommand("convert -size 24x16 gradient:red-blue '" + made + "'"));
    const bool asksForTurn = std::string(name).rfind("turned", 0) == 0;
    // A camera's record, or the orientation alone (a Photoshop file's EXIF resource of a
    // few bytes).
    if (asksForTurn && std::string(name).find("_bare") != std::string::npos)
      exiftool("-q -overwrite_original -n -Orientation=6", made);
    else if (asksForTurn)
      exiftool("-q -overwrite_original -n -Orientation=6 -Make=Camera -Model='A camera of some model' "
               "-Artist='A photographer' -Copyright='All rights kept by the photographer'",
               made);
    if (big) {
      ASSERT_TRUE(test::runCommand("tiffcp -8 '" + made + "' '" + path + "'"));
    }
    const Bytes before = test::readFileBytes(path);
    LeftOutFiles leftOut;
    EXPECT_EQ(rotateJPEGByEXIFOrientation(context, ref(path), &leftOut), !asksForTurn);
    EXPECT_EQ(test::readFileBytes(path), before);
    if (asksForTurn) {
      EXPECT_NE(leftOut.notice().find(name), std::string::npos) << leftOut.notice();
      EXPECT_NE(leftOut.notice().find("orientation (6)"), std::string::npos) << leftOut.notice();
    } else {
      EXPECT_TRUE(leftOut.empty()) << leftOut.notice();
    }
  }
}

// Other files are decoded, turned page by page and saved; animations are refused.
/// Another process that holds the file's lock (as a backup or sync tool does), then, when
/// let go, rewrites the file in place with its own version and unlocks.
class HolderThatRewrites {
 public:
  HolderThatRewrites(const std::string& path, const Bytes& version) {
    int ready[2], go[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(go[1]);
      const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
      char byte = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
      if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
      if (::read(go[0], &byte, 1) < 0) ::_exit(1);
      if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, version.data(), version.size(), 0) != ssize_t(version.size()))
        ::_exit(1);
      ::_exit(0);  // the lock ends with the process
    }
    ::close(ready[1]);
    ::close(go[0]);
    go_ = go[1];
    char byte = 0;
    locked_ = ::read(ready[0], &byte, 1) == 1 && byte == 'y';
    ::close(ready[0]);
  }
  ~HolderThatRewrites() { finish(); }
  bool locked() const { return locked_; }
  /// Rewrites the file, unlocks and ends.
  void finish() {
    if (go_ >= 0) ::close(go_);
    go_ = -1;
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
  bool locked_ = false;
};

// Every browser command that rewrites a photo in place, against another program that holds
// the photo's lock, rewrites it and lets go: on the main thread (which never waits) the
// command fails at once naming the file as in use, and the holder's version is what the
// file ends as; on a worker the command waits, then applies its change to the holder's
// version (its larger picture, with the EXIF orientation the change removes or makes
// upright).
TEST_F(FileRotationTest, InPlaceWritersTakeTheFileLock) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("exiftool"), "libjpeg-turbo-progs and exiftool");
  parameters->browserDontWarnDuringRotation = 1;
  using Writer = std::function<std::string(FSRef)>;  // the failure told, empty when done
  const auto leftOutText = [](const std::function<bool(LeftOutFiles*)>& run) {
    LeftOutFiles leftOut;
    const bool done = run(&leftOut);
    return done && leftOut.empty() ? std::string() : leftOut.notice() + " (not done)";
  };
  const auto errorText = [](SInt16 err) { return err == noErr ? std::string() : fileErrorMessage(err, "file"); };
  const std::pair<const char*, Writer> writers[] = {
      {"Rotate Clockwise",
       [&](FSRef f) {
         return leftOutText([&](LeftOutFiles* l) {
           bool warn = false;
           return rotateOrFlipImageFile(context, f, kRotateClockwise, false, &warn, l);
         });
       }},
      {"Rotate JPEG by EXIF Orientation",
       [&](FSRef f) { return leftOutText([&](LeftOutFiles* l) { return rotateJPEGByEXIFOrientation(context, f, l); }); }},
      {"Correct Orientation Tags",
       [&](FSRef f) { return leftOutText([&](LeftOutFiles* l) { return correctEXIFOrientationTags(context, f, l); }); }},
      {"Rebuild EXIF Preview", [&](FSRef f) { return rebuildEXIFPreviewOfJPEG(context, true, f); }},
      {"Delete EXIF Tags", [&](FSRef f) { return errorText(deleteEXIFTagsOfFile(context, "011A 011B 0128", f)); }},
      {"Remove Metadata (rewrite)",
       [&](FSRef f) {
         JPEGMetadataRemoval removal;
         removal.removeEXIF = true;
         return errorText(removeJPEGMetadataOfFile(context, removal, false, f));
       }},
      {"Remove Metadata (ExifTool)",
       [&](FSRef f) {
         JPEGMetadataRemoval removal;
         removal.removeEXIF = true;
         return errorText(removeJPEGMetadataOfFile(context, removal, true, f));
       }},
  };
  const auto sideways = [&](const std::string& name, int width) {
    const std::string path = makePicture(name, width, 48);
    EXPECT_TRUE(test::runCommand("exiftool -q -overwrite_original -n -IFD0:Orientation=6 -IFD0:XResolution=72 -IFD0:YResolution=72 -IFD0:ResolutionUnit=2 " + path));
    return path;
  };
  const Bytes holders = test::readFileBytes(sideways("holders.jpg", 96));
  for (const auto& row : writers) {
    SCOPED_TRACE(row.first);
    const Writer& writer = row.second;
    {
      const std::string path = sideways("held.jpg", 64);
      const Bytes before = test::readFileBytes(path);
      HolderThatRewrites holder(path, holders);
      ASSERT_TRUE(holder.locked());
      std::string told;
      std::thread([&] {
        FileEditLock::neverWaitOnThisThread();
        told = writer(ref(path));
      }).join();
      EXPECT_NE(told.find("in use by another program"), std::string::npos) << told;
      EXPECT_EQ(test::readFileBytes(path), before);
      holder.finish();
      EXPECT_EQ(test::readFileBytes(path), holders);
    }
    {
      const std::string path = sideways("waited.jpg", 64);
      HolderThatRewrites holder(path, holders);
      ASSERT_TRUE(holder.locked());
      std::thread letGo([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        holder.finish();
      });
      const std::string told = writer(ref(path));
      letGo.join();
      EXPECT_EQ(told, "");
      const std::string size = tool("exiftool -s3 -ImageWidth -ImageHeight " + path);
      EXPECT_TRUE(size == "96\n48\n" || size == "48\n96\n") << size;
      EXPECT_NE(tool("exiftool -n -s3 -IFD0:Orientation " + path), "6\n");
    }
  }
}

TEST_F(FileRotationTest, MultiPageTIFFTurnsEveryPageAndAnimationsAreRefused) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("compare"), "imagemagick");
  const std::string path = folder.file("pages.tif");
  ASSERT_TRUE(test::runCommand("convert -size 40x24 gradient:red-blue -size 40x24 plasma:fractal -seed 3 "
                               "-size 40x24 pattern:checkerboard -compress none " + path));
  const std::string expected = folder.file("expected.tif");
  ASSERT_TRUE(test::runCommand("convert " + path + " -rotate 90 " + expected));
  bool warn = true;
  EXPECT_TRUE(rotateOrFlipImageFile(context, ref(path), kRotateClockwise, false, &warn));
  EXPECT_EQ(tool("identify -format '%w %h\\n' " + path), "24 40\n24 40\n24 40\n");
  for (int page = 0; page < 3; ++page) {
    SCOPED_TRACE(page);
    const auto pixels = [&](const std::string& file) {
      return tool("convert '" + file + "[" + std::to_string(page) + "]' -depth 8 rgb:- | sha256sum");
    };
    EXPECT_EQ(pixels(path), pixels(expected));
    EXPECT_NE(pixels(path).rfind("e3b0c442", 0), 0u) << "no pixels read";
  }

  const std::string gif = folder.file("moving.gif");
  ASSERT_TRUE(test::runCommand("convert -delay 10 -seed 1 -size 64x64 plasma: plasma: plasma: " + gif));
  ASSERT_GT(std::filesystem::file_size(gif), 1024u);
  const Bytes before = test::readFileBytes(gif);
  EXPECT_FALSE(rotateOrFlipImageFile(context, ref(gif), kRotateClockwise, false, &warn));
  EXPECT_EQ(test::readFileBytes(gif), before);
}

// A turn by reopening writes the picture back in the file's own format: a file whose
// plates, depth, channels, layers or pages that road would not keep is refused, named in
// the notice and left byte for byte; one that is turned keeps every page's colour model,
// depth and channels, with its sides exchanged.
TEST_F(FileRotationTest, ATurnKeepsWhatTheFileHoldsOrLeavesItAsItWas) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("tiffcp"), "imagemagick, libtiff-tools");
  std::vector<test::HoldingsFixture> fixtures;
  ASSERT_TRUE(test::holdingsFixtures(folder.path(), &fixtures));
  // Whether each file is turned: a BigTIFF's plates and 16-bit plates with alpha are
  // given only as their RGB rendering; of a file of several pages the first is kept, a
  // later one would not be, and the file as a whole stays; the PSD writer would flatten
  // the layers or write 8 bits.
  const std::map<std::string, bool> turns = {
      {"cmyk8.tif", true},       {"cmyk16.tif", true},      {"cmyk8_big.tif", false}, {"cmyk16_big.tif", false},
      {"cmyka16.tif", false},    {"multi.tif", true},       {"multi_big.tif", false}, {"layered.psd", false},
      {"grey16.psd", false},     {"cmyk16.psd", false},     {"rgb8.tif", true},       {"rgb16.tif", true},
      {"rgba.tif", true},        {"rgb16.png", true},       {"grey16.png", true},
  };
  // Every page (or layer) as its sides, colour model, depth and channels.
  const auto holdings = [&](const std::string& path, bool turned) {
    std::string out = test::identifiedHoldings(path);
    if (!turned) return out;
    // The sides written the other way round, to compare with the turned file.
    std::istringstream lines(out);
    std::string line, swapped;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string w, h, rest;
      words >> w >> h;
      std::getline(words, rest);
      swapped += h + " " + w + rest + "\n";
    }
    return swapped;
  };
  ASSERT_EQ(fixtures.size(), turns.size());
  for (const test::HoldingsFixture& c : fixtures) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(turns.count(c.name));
    const std::string path = folder.file(c.name);
    ASSERT_TRUE(test::makeHoldingsFixture(c, path));
    const Bytes before = test::readFileBytes(path);
    const std::string held = holdings(path, true);
    ASSERT_FALSE(held.empty());
    bool warn = true;
    LeftOutFiles leftOut;
    const bool turned = rotateOrFlipImageFile(context, ref(path), kRotateClockwise, false, &warn, &leftOut);
    EXPECT_EQ(turned, turns.at(c.name)) << leftOut.notice();
    if (turned) {
      EXPECT_TRUE(leftOut.empty()) << leftOut.notice();
      EXPECT_EQ(holdings(path, false), held);
    } else {
      EXPECT_EQ(test::readFileBytes(path), before);
      EXPECT_NE(leftOut.notice().find(c.name), std::string::npos) << leftOut.notice();
      EXPECT_NE(leftOut.notice().find("left as it was"), std::string::npos) << leftOut.notice();
    }
    EXPECT_FALSE(std::filesystem::exists(folder.file(std::string(".odturn-") + c.name)));
  }
}

// A CMYK TIFF whose plates the reader holds is turned plate for plate: every kind of
// turn writes the file's own inks moved, never plates made again from their RGB
// rendering (judged by Pillow, sample for sample).
TEST_F(FileRotationTest, ATurnMovesTheFilesOwnCMYKPlates) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "python3-pil");
  const std::string make = test::kOwnCMYKInksScript;
  const std::string same =
      "import sys\nfrom PIL import Image\n"
      "ops = {'0': Image.Transpose.ROTATE_90, '1': Image.Transpose.ROTATE_180, '2': Image.Transpose.ROTATE_270,"
      " '3': Image.Transpose.FLIP_LEFT_RIGHT, '4': Image.Transpose.FLIP_TOP_BOTTOM, '5': Image.Transpose.TRANSVERSE}\n"
      "a = Image.open(sys.argv[1]).transpose(ops[sys.argv[3]])\n"
      "b = Image.open(sys.argv[2])\n"
      "print(b.mode, b.size == a.size and list(b.getdata()) == list(a.getdata()))\n";
  const struct {
    int kind;
    const char* op;  // the same turn in Pillow's words
  } kinds[] = {{kRotateCounterclockwise, "0"}, {kRotateHalfTurn, "1"}, {kRotateClockwise, "2"},
               {kFlipHorizontal, "3"},         {kFlipVertical, "4"},    {kTransverse, "5"}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.op);
    const std::string original = folder.file(std::string("plates") + k.op + ".tif");
    const std::string path = folder.file(std::string("turned") + k.op + ".tif");
    ASSERT_EQ(python(make, "'" + original + "'"), "");
    std::filesystem::copy_file(original, path);
    bool warn = true;
    LeftOutFiles leftOut;
    ASSERT_TRUE(rotateOrFlipImageFile(context, ref(path), k.kind, false, &warn, &leftOut)) << leftOut.notice();
    EXPECT_EQ(python(same, "'" + original + "' '" + path + "' " + k.op), "CMYK True\n");
  }
}

// A compressed TIFF of one or two pages is turned and written back compressed as it was
// (LZW with and without the predictor, Deflate), never as an uncompressed file; every
// page's own fields stay (the program that made it as its Software) and none is added
// (no IPTC record made of its description, no XMP packet).
TEST_F(FileRotationTest, ATurnedTIFFKeepsItsCompressionAndItsFields) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::havePillow() && test::haveTool("exiftool") &&
                           test::haveTool("tiffcp"),
                       "imagemagick, Debian's python3-pil, exiftool and libtiff-tools");
  struct Case {
    const char* options;
    const char* kept;  // Compression, Predictor as Pillow reads them
    int pages;
    int ratio;  // X resolution over Y resolution: 2 for a fax of half-height rows
  };
  const Case cases[] = {{"-compress LZW -define tiff:predictor=1", "5 1", 1, 1},
                        {"-compress LZW -define tiff:predictor=2", "5 2", 1, 1},
                        {"-compress Zip", "8 2", 1, 1},
                        {"-compress none", "1 1", 1, 1},
                        {"-compress LZW -define tiff:predictor=2", "5 2", 2, 1},
                        {"-compress none", "1 1", 2, 1},
                        {"-compress LZW -define tiff:predictor=2", "5 2", 1, 2},
                        {"-compress none", "1 1", 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " pages " + std::to_string(c.pages) + " ratio " + std::to_string(c.ratio));
    const std::string path = folder.file("turned.tif"), page = folder.file("page.tif");
    ASSERT_TRUE(test::runCommand("convert -seed 3 -size 160x96 plasma:fractal -depth 8 " + std::string(c.options) + " " + page));
    ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original '-IFD0:Software=Scan Station 4' "
                                 "'-IFD0:ImageDescription=Harbour at dusk' -IFD0:Artist=Ann '-IFD0:PageName=Page A' "
                                 "'-IFD0:WhitePoint=0.3127 0.329' '-IFD0:PageNumber=2 5' -IFD0:Copyright=Bo "
                                 "-IFD0:Make=Nokon -IFD0:Model=F1 '-IFD0:ModifyDate=2023:04:05 06:07:08' " + page));
    std::filesystem::remove(path);
    if (c.pages == 1) {
      std::filesystem::copy_file(page, path);
    } else {
      // tiffcp numbers the pages itself and leaves the copyright out: both set again on each.
      ASSERT_TRUE(test::runCommand("tiffcp " + page + " " + page + " " + path));
      for (const char* directory : {"0", "1"})
        ASSERT_TRUE(test::runCommand("tiffset -d " + std::string(directory) + " -s 297 2 5 " + path +
                                     " && tiffset -d " + directory + " -s 33432 Bo " + path));
    }
    ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -XMP:all= " + path));
    for (int at = 0; at < c.pages; ++at)
      ASSERT_TRUE(test::runCommand("tiffset -d " + std::to_string(at) + " -s 282 300 " + path + " && tiffset -d " +
                                   std::to_string(at) + " -s 283 " + std::to_string(300 / c.ratio) + " " + path +
                                   " && tiffset -d " + std::to_string(at) + " -s 296 2 " + path));
    const std::string expected = folder.file("expected.tif");
    ASSERT_TRUE(test::runCommand("convert " + path + " -rotate 90 -compress none " + expected));
    const auto fields = [&](int ifd) {
      const std::string g = "-IFD" + std::to_string(ifd) + ":";
      return tool("exiftool -s3 -f " + g + "Software " + g + "ImageDescription " + g + "Artist " + g + "PageName " + g +
                  "WhitePoint " + g + "PageNumber " + g + "Copyright " + g + "Make " + g + "Model " + g +
                  "ModifyDate " + path);
    };
    std::vector<std::string> kept;
    for (int ifd = 0; ifd < c.pages; ++ifd) kept.push_back(fields(ifd));
    for (const std::string& page : kept) {
      ASSERT_EQ(page.rfind("Scan Station 4\nHarbour at dusk\nAnn\nPage A\n0.3127", 0), 0u) << page;
      ASSERT_NE(page.find("\n2 5\nBo\nNokon\nF1\n2023:04:05 06:07:08\n"), std::string::npos) << page;
    }
    bool warn = true;
    EXPECT_TRUE(rotateOrFlipImageFile(context, ref(path), kRotateClockwise, false, &warn));
    for (int ifd = 0; ifd < c.pages; ++ifd) EXPECT_EQ(fields(ifd), kept[std::size_t(ifd)]) << "page " << ifd + 1;
    EXPECT_EQ(tool("exiftool -s3 -IPTC:all -XMP:all " + path), "");
    EXPECT_EQ(tool("exiftool -validate -warning -a -s3 " + path).find("Odd offset"), std::string::npos);
    EXPECT_EQ(python("import sys\nfrom PIL import Image\nt = Image.open(sys.argv[1]).tag_v2\n"
                     "print(t.get(259), t.get(317, 1))\n",
                     path),
              std::string(c.kept) + "\n");
    // The stored pixels turned, never resampled: the sides and the resolutions exchanged.
    std::string turnedPages;
    for (int at = 0; at < c.pages; ++at) turnedPages += "96 160 " + std::to_string(300 / c.ratio) + " 300\n";
    EXPECT_EQ(tool("identify -format '%w %h %x %y\\n' " + path), turnedPages);
    for (int at = 0; at < c.pages; ++at) {
      const auto pixels = [&](const std::string& file) {
        return tool("convert '" + file + "[" + std::to_string(at) + "]' -depth 8 rgb:- | sha256sum");
      };
      EXPECT_EQ(pixels(path), pixels(expected)) << "page " << at + 1;
    }
  }
}

// A turned TIFF's pages keep exactly their own fields and layout: libtiff's tiffinfo of
// each page before and after differs only in the turned sides (and the resolutions,
// which a quarter turn exchanges). No page takes another page's description, no
// resolution or subfile type is added, and the strips' rows, the predictor (Deflate's
// too) and the fill order stay as they were; the pixels are ImageMagick's turn.
TEST_F(FileRotationTest, ATurnedTIFFPageKeepsItsOwnFieldsAndLayout) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("tiffcp") && test::haveTool("tiffset") &&
                           test::haveTool("tiffinfo"),
                       "imagemagick and libtiff-tools");
  struct Case {
    const char* name;
    const char* first;   // tiffcp's options for the first page
    const char* second;  // and for the second
  };
  const Case cases[] = {
      {"strips, LZW with and without the predictor", "-c lzw:2 -r 8", "-c lzw -r 16"},
      {"one strip a page, Deflate with and without the predictor", "-c zip -r 48", "-c zip:2 -r 40"},
      {"uncompressed strips, the fill order named", "-c none -f msb2lsb -r 5", "-c none -r 7"},
  };
  // The page's fields as tiffinfo lists them, without the sides the turn exchanges (a
  // strip of the page's whole length is one strip either way).
  const auto info = [&](const std::string& path, int page, bool turned) {
    std::istringstream lines(tool("tiffinfo -" + std::to_string(page) + " " + path));
    std::string line, out;
    long length = 0;
    while (std::getline(lines, line)) {
      if (line.find("TIFF Directory") != std::string::npos) continue;
      if (const std::size_t at = line.find("Image Length: "); at != std::string::npos) {
        length = std::stol(line.substr(at + 14));
        continue;
      }
      if (const std::size_t at = line.find("Rows/Strip: "); at != std::string::npos && std::stol(line.substr(at + 12)) >= length)
        line = line.substr(0, at) + "Rows/Strip: whole page";
      if (turned && line.find("Resolution:") != std::string::npos) {
        // "Resolution: x, y unit": a quarter turn gives "y, x".
        const std::size_t colon = line.find(':') + 2, comma = line.find(',', colon), space = line.find(' ', comma + 2);
        line = line.substr(0, colon) + line.substr(comma + 2, space - comma - 2) + ", " +
               line.substr(colon, comma - colon) + line.substr(space);
      }
      out += line + "\n";
    }
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string one = folder.file("one.tif"), two = folder.file("two.tif"), a = folder.file("a.tif"),
                      b = folder.file("b.tif"), path = folder.file("multi.tif");
    for (const std::string& f : {one, two, a, b, path}) std::filesystem::remove(f);
    ASSERT_TRUE(test::runCommand("convert -size 64x48 gradient:red-blue -depth 8 -compress none " + one +
                                 " && convert -size 80x40 gradient:green-white -depth 8 -compress none " + two));
    ASSERT_TRUE(test::runCommand("tiffcp " + std::string(c.first) + " " + one + " " + a + " && tiffcp " + c.second +
                                 " " + two + " " + b));
    // The first page has a name, a description and a resolution, the second a name, a
    // software and its subfile type only.
    ASSERT_TRUE(test::runCommand("tiffset -s 285 PageOne " + a + " && tiffset -s 270 'desc one' " + a +
                                 " && tiffset -s 282 150 " + a + " && tiffset -s 283 75 " + a +
                                 " && tiffset -s 296 2 " + a + " && tiffset -s 285 PageTwo " + b +
                                 " && tiffset -s 305 mysoft " + b + " && tiffset -s 254 2 " + b));
    ASSERT_TRUE(test::runCommand("tiffcp " + a + " " + b + " " + path));
    const std::string before[2] = {info(path, 0, false), info(path, 1, false)};
    ASSERT_NE(before[0].find("desc one"), std::string::npos) << before[0];
    ASSERT_EQ(before[1].find("desc one"), std::string::npos) << before[1];
    ASSERT_EQ(before[1].find("Resolution"), std::string::npos) << before[1];
    ASSERT_NE(before[1].find("Subfile Type: multi-page"), std::string::npos) << before[1];
    const auto pixels = [&](const std::string& file, int page) {
      return tool("convert '" + file + "[" + std::to_string(page) + "]' -depth 8 rgb:- | sha256sum");
    };
    const std::string expected = folder.file("expected.tif");
    ASSERT_TRUE(test::runCommand("convert " + path + " -rotate 90 -compress none " + expected));
    bool warn = true;
    EXPECT_TRUE(rotateOrFlipImageFile(context, ref(path), kRotateClockwise, false, &warn));
    EXPECT_EQ(tool("identify -format '%w %h\\n' " + path), "48 64\n40 80\n");
    for (int page = 0; page < 2; ++page) {
      EXPECT_EQ(info(path, page, true), before[page]) << "page " << page + 1;
      EXPECT_EQ(pixels(path, page), pixels(expected, page)) << "page " << page + 1;
    }
  }
}

// A turned TIFF keeps how its data is laid out, or says what changed: tiles come back
// as strips with the notice saying so (the writer writes strips), bits in reverse order
// (fill order 2) are kept where the writer's CCITT codes write them so, and elsewhere the
// file is left as it was and named with the reason. Judged by tiffinfo and Pillow.
TEST_F(FileRotationTest, ATurnedTIFFKeepsItsLayoutOrSaysWhatChanged) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("tiffcp") && test::haveTool("tiffinfo") &&
                           test::havePillow(),
                       "imagemagick, libtiff-tools and python3-pil");
  struct Case {
    const char* name;
    const char* picture;  // ImageMagick's arguments for the page
    const char* layout;   // tiffcp's
    const char* said;     // in the notice; null for none
    bool turned;
    const char* kept;  // in tiffinfo after the turn
  };
  const Case cases[] = {
      {"LZW tiles", "-size 64x48 gradient:red-blue -depth 8", "-c lzw -t -w 16 -l 16",
       "was turned and rewritten in strips: its tiles of 16 x 16 pixels", true, "Rows/Strip:"},
      {"uncompressed tiles", "-size 40x36 plasma:fractal -depth 8", "-c none -t -w 32 -l 32",
       "its tiles of 32 x 32 pixels", true, "Rows/Strip:"},
      {"G4 with its bits reversed", "-size 64x48 pattern:checkerboard -type bilevel -depth 1", "-c g4 -f lsb2msb", nullptr,
       true, "FillOrder: lsb-to-msb"},
      {"G3, which the writer does not write, with its bits reversed",
       "-size 40x24 pattern:gray50 -type bilevel -depth 1", "-c g3:1d -f lsb2msb", "fill order 2", false,
       "FillOrder: lsb-to-msb"},
      {"uncompressed with its bits reversed", "-size 64x48 gradient:red-blue -depth 8", "-c none -f lsb2msb",
       "(fill order 2), which a turn cannot write back; it was left as it was.", false, "FillOrder: lsb-to-msb"},
      {"LZW with its bits reversed", "-size 64x48 pattern:checkerboard -type bilevel -depth 1", "-c lzw -f lsb2msb",
       "fill order 2", false, "FillOrder: lsb-to-msb"},
  };
  const auto pixels = [&](const std::string& file, bool turn) {
    return tool("python3 -c \"import sys, hashlib; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); "
                "im = im.transpose(Image.Transpose.ROTATE_270) if sys.argv[2] == '1' else im; "
                "print(im.size, hashlib.sha256(im.tobytes()).hexdigest())\" " +
                file + " " + (turn ? "1" : "0"));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string made = folder.file("made.tif"), path = folder.file("page.tif");
    for (const std::string& f : {made, path}) std::filesystem::remove(f);
    ASSERT_TRUE(test::runCommand("convert " + std::string(c.picture) + " -compress none " + made + " && tiffcp " +
                                 c.layout + " " + made + " " + path));
    const std::string expected = pixels(path, true), before = test::sha256Of(path);
    LeftOutFiles leftOut;
    bool warn = true;
    EXPECT_EQ(rotateOrFlipImageFile(context, ref(path), kRotateClockwise, false, &warn, &leftOut), c.turned);
    const std::string notice = leftOut.notice(), info = tool("tiffinfo " + path);
    if (c.said) {
      EXPECT_NE(notice.find(c.said), std::string::npos) << notice;
    } else {
      EXPECT_EQ(notice, "");
    }
    EXPECT_NE(info.find(c.kept), std::string::npos) << info;
    if (c.turned) {
      EXPECT_EQ(pixels(path, false), expected);
    } else {
      EXPECT_EQ(test::sha256Of(path), before);
    }
  }
}

// A JPEG whose IFD0 names its orientation twice: both entries turned, each value given.
Bytes withDuplicateOrientation(const Bytes& jpeg, std::uint16_t first, std::uint16_t second) {
  Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 2, 0};
  for (std::uint16_t value : {first, second}) {
    const Bytes entry = {0x12, 0x01, 3, 0, 1, 0, 0, 0, std::uint8_t(value), 0, 0, 0};
    tiff.insert(tiff.end(), entry.begin(), entry.end());
  }
  tiff.insert(tiff.end(), {0, 0, 0, 0});
  Bytes payload = jpegtest::text(std::string("Exif\0\0", 6));
  payload.insert(payload.end(), tiff.begin(), tiff.end());
  return jpegtest::withSegments(jpeg, jpegtest::segment(0xE1, payload));
}

TEST_F(FileRotationTest, DuplicateOrientationEntriesBecomeOneUprightEntry) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("exiftool"), "libjpeg-turbo-progs and exiftool");
  const Bytes jpeg = test::readFileBytes(makePicture("base.jpg", 64, 48));
  const std::string path = folder.file("dup.jpg");
  ASSERT_TRUE(test::writeFileBytes(path, withDuplicateOrientation(jpeg, 6, 6)));
  ASSERT_EQ(tool("exiftool -a -G1 -s -n -Orientation " + path), "[IFD0]          Orientation                     : 6\n"
                                                                 "[IFD0]          Orientation                     : 6\n");
  correctEXIFOrientationTags(context, ref(path));
  EXPECT_EQ(tool("exiftool -a -G1 -s -n -IFD0:Orientation " + path),
            "[IFD0]          Orientation                     : 1\n");

  // Duplicates that are all upright leave the file as it was.
  const std::string upright = folder.file("upright.jpg");
  ASSERT_TRUE(test::writeFileBytes(upright, withDuplicateOrientation(jpeg, 1, 1)));
  const Bytes before = test::readFileBytes(upright);
  correctEXIFOrientationTags(context, ref(upright));
  EXPECT_EQ(test::readFileBytes(upright), before);
}

TEST_F(FileRotationTest, DateTextsParseAndCarryByTheCalendar) {
  EXPECT_EQ(parseEXIFDateText("2019:12:31 23:59:30"), (std::array<int, 6>{2019, 12, 31, 23, 59, 30}));
  for (const char* bad : {"2019:12:31 23:59:3", "2019-12-31 23:59:30", "2019:12:31 23:59:30 ", "abcd:12:31 23:59:30"})
    EXPECT_FALSE(parseEXIFDateText(bad)) << bad;
  const std::pair<std::array<int, 6>, const char*> cases[] = {
      {{2019, 12, 31, 23, 60, 31}, "2020:01:01 00:00:31"},
      {{2019, 13, 1, 0, 0, 0}, "2020:01:01 00:00:00"},
      {{2020, 2, 30, 0, 0, 0}, "2020:03:01 00:00:00"},
      {{2021, 1, 1, 0, 0, -1}, "2020:12:31 23:59:59"},
      {{2020, 0, 15, 12, 0, 0}, "2019:12:15 12:00:00"},
  };
  for (const auto& [fields, expected] : cases) EXPECT_EQ(normalisedEXIFDateText(fields), expected);
}

// The shift reaches the EXIF and XMP dates; a movie's thumbnail sidecar takes the change
// in its place; a file without a date is refused.
TEST_F(FileRotationTest, DateShiftWritesEXIFAndXMPDates) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("exiftool") && test::haveTool("sha256sum"),
                       "libjpeg-turbo-progs and exiftool");
  const std::array<SInt16, 6> change{0, 0, 0, 0, 1, 1};
  const std::string path = makePicture("d.jpg", 64, 48);
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -DateTimeOriginal='2019:12:31 23:59:30' " + path));
  EXPECT_TRUE(changeEXIFDateOfFile(context, change, 0, 0, ref(path)));
  EXPECT_EQ(tool("exiftool -s3 -EXIF:DateTimeOriginal -EXIF:CreateDate -EXIF:ModifyDate -XMP:DateTimeOriginal "
                 "-XMP:CreateDate " + path),
            "2020:01:01 00:00:31\n2020:01:01 00:00:31\n2020:01:01 00:00:31\n2020:01:01 00:00:31\n"
            "2020:01:01 00:00:31\n");

  const std::string movie = folder.file("clip.avi");
  ASSERT_TRUE(test::writeFileBytes(movie, Bytes(4096, 0x41)));
  const std::string thm = makePicture("clip.THM", 64, 48);
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -DateTimeOriginal='2019:12:31 23:59:30' " + thm));
  const std::string movieSum = tool("sha256sum " + movie);
  EXPECT_TRUE(changeEXIFDateOfFile(context, change, 0, 0, ref(movie)));
  EXPECT_EQ(tool("sha256sum " + movie), movieSum);
  EXPECT_EQ(tool("exiftool -s3 -EXIF:DateTimeOriginal " + thm), "2020:01:01 00:00:31\n");

  const std::string undated = makePicture("u.jpg", 64, 48);
  const std::string undatedSum = tool("sha256sum " + undated);
  EXPECT_FALSE(changeEXIFDateOfFile(context, change, 0, 0, ref(undated)));
  EXPECT_EQ(tool("sha256sum " + undated), undatedSum);
}

// A photo another program holds keeps its dates, and the shift says the file is in use in
// the words the other commands use, not as a damage to rebuild.
TEST_F(FileRotationTest, DateShiftOfAHeldFileSaysItIsInUse) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("exiftool"), "libjpeg-turbo-progs and exiftool");
  const std::array<SInt16, 6> change{0, 0, 0, 0, 1, 1};
  const std::string path = makePicture("held.jpg", 64, 48);
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -DateTimeOriginal='2019:12:31 23:59:30' " + path));
  const Bytes before = test::readFileBytes(path);
  std::vector<std::string> told;
  HostServices host = hostServices();
  host.alert = [&told](const HostAlert& alert) {
    told.push_back(alert.message + " " + alert.informative);
    return 0;
  };
  installHostServices(host);
  HolderThatRewrites holder(path, before);
  ASSERT_TRUE(holder.locked());
  bool shifted = true;
  std::thread([&] {
    FileEditLock::neverWaitOnThisThread();
    shifted = changeEXIFDateOfFile(context, change, 0, 0, ref(path));
  }).join();
  holder.finish();
  EXPECT_FALSE(shifted);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find(fileInUseText(path)), std::string::npos) << told[0];
  EXPECT_EQ(told[0].find("rebuild"), std::string::npos) << told[0];
  EXPECT_EQ(test::readFileBytes(path), before);
}

TEST_F(FileRotationTest, RepairedNamesAreCutBetweenWholeCharacters) {
  EXPECT_EQ(fixedJPEGFileName("abcdefghijklmnopqrstuvwxyz1234.jpg"), "abcdefghijklmnopqrstuv(fix).jpg");
  EXPECT_EQ(fixedJPEGFileName("short.jpeg"), "short(fix).jpg");
  // 22 characters of two bytes each: none is split.
  std::string wide;
  for (int i = 0; i < 30; ++i) wide += "\xC3\xA9";
  EXPECT_EQ(fixedJPEGFileName(wide + ".jpg"), wide.substr(0, 44) + "(fix).jpg");
}

// A JPEG with a megabyte of zeros behind it gets a repaired copy equal to it up to its
// end marker; the damaged file stays; a copy already there is never replaced; a sound
// file gives nothing.
TEST_F(FileRotationTest, LengthRepairWritesACopyUpToTheEndMarker) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("djpeg"), "libjpeg-turbo-progs");
  const std::string sound = makePicture("sound.jpg", 320, 240);
  const Bytes image = test::readFileBytes(sound);
  Bytes damaged = image;
  damaged.resize(image.size() + (1 << 20), 0);
  const std::string path = folder.file("damaged.jpg");
  ASSERT_TRUE(test::writeFileBytes(path, damaged));
  FSRef written{};
  ASSERT_TRUE(fixJPEGFileLength(context, ref(path), &written));
  const std::string repaired = folder.file("damaged(fix).jpg");
  ASSERT_EQ(POSIXPathOfFSRef(&written), repaired);
  const Bytes copy = test::readFileBytes(repaired);
  ASSERT_GE(copy.size(), 2u);
  EXPECT_LT(copy.size(), image.size() + 1024);
  EXPECT_EQ(copy[copy.size() - 2], 0xFF);
  EXPECT_EQ(copy[copy.size() - 1], 0xD9);
  EXPECT_TRUE(copy == image);
  EXPECT_TRUE(decoded(repaired) == decoded(sound));
  EXPECT_EQ(test::readFileBytes(path), damaged);

  ASSERT_TRUE(fixJPEGFileLength(context, ref(path), &written));
  EXPECT_EQ(test::readFileBytes(repaired), copy);
  EXPECT_NE(POSIXPathOfFSRef(&written), repaired);
  EXPECT_TRUE(std::filesystem::exists(POSIXPathOfFSRef(&written)));

  const auto count = [&] { return std::distance(std::filesystem::directory_iterator(folder.path()), {}); };
  const auto before = count();
  EXPECT_FALSE(fixJPEGFileLength(context, ref(sound)));
  EXPECT_EQ(count(), before);
}

}  // namespace
}  // namespace od
