// The colour, output, alpha, stereo, colour-table and filter functions made by their
// controllers and run by the engine through the bridge over Pillow-made pictures; what
// they wrote is read by independent tools (Pillow and numpy, ImageMagick, ExifTool,
// Little CMS).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "Batch/ODAlphaBatchControllers.h"
#include "Batch/ODColorModeBatchControllers.h"
#include "Batch/ODColorTableBatchControllers.h"
#include "Batch/ODFilterBatchControllers.h"
#include "Batch/ODOutputBatchControllers.h"
#include "Batch/ODStereoBatchControllers.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Batch/BatchFunctionRunsTestSupport.h"

namespace od {
namespace {

constexpr SInt32 kPNG = 26, kTIFF = 3;

// Each test writes its own source pictures, runs a list of functions over them and compares the
// written files with what an outside tool reads. Tests that run more than once call clearOutputs
// in between, so that a later check reads what its own run wrote.
class BatchFamilyRuns : public test::BatchFunctionRunsTest {
 protected:
  // Hides the base's run to give the format a default. The qualified call is needed, as a plain
  // run here would call itself without end. PNG is lossless, which lets the tests compare pixels
  // exactly.
  bool run(const std::vector<ODOrderedDictionary>& functions, SInt32 format = kPNG) {
    return BatchFunctionRunsTest::run(functions, format);
  }
  /// What Python prints: numpy as np and PIL's Image imported, d the source folder, o the
  /// destination folder, f the scratch folder.
  std::string python(const std::string& lines) {
    const std::string path = folder.path + "/check.py";
    // The stream is a temporary that closes at the end of this statement, so the script is
    // complete on disk before Python starts. Each call overwrites the script of the one before.
    std::ofstream(path) << "import sys, numpy as np\nfrom PIL import Image\nd, o, f = sys.argv[1:4]\n" << lines;
    // The order of the three folders must match the names d, o and f that the script's first line
    // unpacks. The answer keeps Python's final newline, which is why the expected texts end in
    // one.
    return test::captureCommand("/usr/bin/python3 " + path + " '" + sourceFolder() + "' '" + destinationFolder() +
                                "' '" + folder.path + "'");
  }
  // Empties the folder but keeps it, so that new sources can be written straight after. Without it
  // the next run would still find the pictures of the previous part.
  void clearSources() {
    for (const auto& e : std::filesystem::directory_iterator(sourceFolder())) std::filesystem::remove_all(e);
  }
  /// Pillow-made sources, with numpy as np.
  void sources(const std::string& lines) { makeSources("import numpy as np\n" + lines); }
  // Tests call this first and skip when it is false, since both the sources and the checks depend
  // on these two modules.
  bool ready() {
    if (!test::havePythonModule("numpy") || !test::havePillow()) return false;
    return true;
  }
};

// The source is a JPEG, which holds no alpha, so every alpha value read back comes from the
// function. A single entry from np.unique means that all pixels have it.
TEST_F(BatchFamilyRuns, SetAlphaWritesTheAlphaEveryReaderSees) {
  if (!ready()) GTEST_SKIP() << "needs Debian's python3-pil and python3-numpy";
  sources(R"(
Image.new('RGB', (64, 48), (200, 30, 30)).save(d + '/eight.jpg', quality=95)
)");
  ASSERT_TRUE(run({made("ODSetOpacifierBatchController", {{"alpha", 128}}),
                   made("ODChangeFormatBatchController", {{"format", kPNG}})}));
  EXPECT_EQ(python("a = np.array(Image.open(o + '/eight.png'))\n"
                   "print(Image.open(o + '/eight.png').mode, np.unique(a[..., 3]))\n"),
            "RGBA [128]\n");
  // At 16 bits per component: 65535 - 32639 = 32896, as ImageMagick reads the TIFF.
  if (test::haveTool("convert")) {
    clearOutputs();
    ASSERT_TRUE(test::runCommand("convert -size 40x30 xc:'rgb(200,30,30)' -depth 16 -type TrueColor '" +
                                 source("deep.tif") + "'"));
    ASSERT_TRUE(run({made("ODSetOpacifierBatchController", {{"alpha", 128}}),
                     made("ODChangeFormatBatchController", {{"format", kTIFF}})}));
    // Equal minimum and maximum show that every pixel has the one value. It is the 8-bit setting
    // widened to 16 bits: 128 * 257 = 32896.
    EXPECT_EQ(test::captureCommand("convert '" + output("deep.tif") + "' -alpha extract -format '%z %[min] %[max]' info:"),
              "16 32896 32896");
    // Leaves the JPEG as the only source for the last run.
    std::filesystem::remove(source("deep.tif"));
  }
  // A stored alpha below the range is held to it.
  clearOutputs();
  // Needs no format function: the run's own default already writes a PNG, which can hold the
  // alpha.
  ASSERT_TRUE(run({made("ODSetOpacifierBatchController", {{"alpha", -5}})}));
  EXPECT_EQ(python("print(np.unique(np.array(Image.open(o + '/eight.png'))[..., 3]))\n"), "[0]\n");
}

// The alpha ramp, (x * 4 + y * 3) % 256, runs through opaque, clear and partial values, so the
// blend's rounding is tested and not just its two ends. The colour ramps stay below 256 (at most
// 236, 234 and 196) and do not wrap.
TEST_F(BatchFamilyRuns, FlattenOntoRedMatchesImageMagick) {
  if (!ready() || !test::haveTool("convert")) GTEST_SKIP() << "needs Pillow, numpy and ImageMagick";
  sources(R"(
y, x = np.mgrid[0:40, 0:60]
a = np.dstack([x * 4, y * 6, (x + y) * 2, (x * 4 + y * 3) % 256]).astype(np.uint8)
Image.fromarray(a, 'RGBA').save(d + '/layer.png')
)");
  ASSERT_TRUE(run({made("ODFlattenOpacifierBatchController", {{"color", batchColorData({65535, 0, 0})}})}));
  ASSERT_TRUE(test::runCommand("convert '" + source("layer.png") + "' -background red -flatten '" + folder.path +
                               "/magick.png'"));
  // The arrays become int before the subtraction, because uint8 differences would wrap: 3 - 4
  // would give 255. A largest difference of 0 asks for the same rounding as ImageMagick in every
  // pixel, and the mode RGB shows that the alpha is gone.
  EXPECT_EQ(python("a = np.array(Image.open(o + '/layer.png').convert('RGB')).astype(int)\n"
                   "b = np.array(Image.open(f + '/magick.png').convert('RGB')).astype(int)\n"
                   "print(Image.open(o + '/layer.png').mode, int(np.abs(a - b).max()))\n"),
            "RGB 0\n");
}

// Three stripes, each ten pixels wide: black, a red one step away from black, and a blue. Only the
// first may turn white; the middle one, (1, 0, 0), would change as well if the match let in even
// the nearest colour.
TEST_F(BatchFamilyRuns, FindAndReplaceTakesTheExactColourAtToleranceZero) {
  if (!ready()) GTEST_SKIP() << "needs Debian's python3-pil and python3-numpy";
  sources(R"(
a = np.zeros((20, 30, 3), np.uint8)
a[:, 10:20] = (1, 0, 0)
a[:, 20:] = (90, 120, 200)
Image.fromarray(a, 'RGB').save(d + '/marks.png')
)");
  ASSERT_TRUE(run({made("ODFindAndReplaceColorBatchController",
                        {{"colorToFind", batchColorData(kBatchBlack)}, {"colorToReplace", batchColorData(kBatchWhite)}})}));
  EXPECT_EQ(python("a = np.array(Image.open(o + '/marks.png').convert('RGB'))\n"
                   "print(np.unique(a[:, :10].reshape(-1, 3), axis=0).tolist(), np.unique(a[:, 10:20].reshape(-1, 3), axis=0).tolist(),"
                   " np.unique(a[:, 20:].reshape(-1, 3), axis=0).tolist())\n"),
            "[[255, 255, 255]] [[1, 0, 0]] [[90, 120, 200]]\n");
}

// The two halves of the source have different colours, so it can be read as one wide picture or as
// two views of 1000 x 1000 side by side. The anaglyph cases show both readings: unmarked it keeps
// the width of 2000, and after the mark function it comes out 1000 wide.
TEST_F(BatchFamilyRuns, StereoLayoutsAndChannelsGiveTheirSizesAndValues) {
  if (!ready() || !test::haveTool("identify")) GTEST_SKIP() << "needs Pillow, numpy and ImageMagick";
  sources(R"(
a = np.zeros((1000, 2000, 3), np.uint8)
a[:, :1000] = (250, 40, 40)
a[:, 1000:] = (40, 40, 250)
Image.fromarray(a, 'RGB').save(d + '/pair.png')
)");
  struct Case {
    const char* what;
    std::vector<ODOrderedDictionary> functions;
    const char* size;
  };
  const Case cases[] = {
      {"anaglyph of a plain image", {made("ODAnaglyphBatchController")}, "2000 1000"},
      {"anaglyph after mark", {made("ODMarkAs3DBatchController"), made("ODAnaglyphBatchController")}, "1000 1000"},
      {"frame packing", {made("OD1080pFramePackingBatchController")}, "1920 2205"},
      {"interlaced", {made("OD1080pInterlacedBatchController")}, "1920 1080"},
      {"half side by side", {made("OD1080pHSBSBatchController")}, "1920 1080"},
  };
  for (const Case& c : cases) {
    clearOutputs();
    ASSERT_TRUE(run(c.functions)) << c.what;
    EXPECT_EQ(test::captureCommand("identify -format '%w %h' '" + output("pair.png") + "'"), c.size) << c.what;
    // The comparison goes through std::string because two const char pointers would compare
    // addresses, not text. The other layouts are checked by size alone.
    if (std::string(c.what) != "frame packing") continue;
    // The 2205 rows are two views of 1080 with a gap of 45 between them, so rows 1080 to 1124 must
    // be black while the parts above and below hold picture.
    EXPECT_EQ(python("a = np.array(Image.open(o + '/pair.png').convert('RGB'))\n"
                       "print(int(a[1080:1125].max()), int(a[:1080].max()) > 0, int(a[1125:].max()) > 0)\n"),
                "0 True True\n");
  }
  // Swapping the views twice gives the picture back.
  clearOutputs();
  // One swap alone would differ from the source, as its halves have different colours; only a swap
  // that loses nothing returns every pixel after the second pass.
  ASSERT_TRUE(run({made("OD3DSwapLeftRightImageBatchController"), made("OD3DSwapLeftRightImageBatchController")}));
  EXPECT_EQ(python("print(np.array_equal(np.array(Image.open(o + '/pair.png').convert('RGB')),"
                   " np.array(Image.open(d + '/pair.png'))))\n"),
            "True\n");

  clearSources();
  clearOutputs();
  sources(R"(
Image.new('RGB', (8, 8), (255, 0, 0)).save(d + '/red.png')
Image.new('RGB', (8, 8), (255, 255, 0)).save(d + '/yellow.png')
)");
  ASSERT_TRUE(run({made("ODSplitGreenBatchController")}));
  // np.unique looks over all three components together, so a single value also shows that the
  // result is grey. Red has no green and gives 0; yellow has full green and gives 255.
  EXPECT_EQ(python("for n in ('red', 'yellow'):\n"
                   "  print(n, np.unique(np.array(Image.open(o + '/' + n + '.png').convert('RGB'))).tolist())\n"),
            "red [0]\nyellow [255]\n");
}

TEST_F(BatchFamilyRuns, DitherGrowsEachPixelToACellAndBadPixelsTakeTheirLeftNeighbour) {
  if (!ready() || !test::haveTool("identify")) GTEST_SKIP() << "needs Pillow, numpy and ImageMagick";
  sources(R"(
y, x = np.mgrid[0:50, 0:100]
Image.fromarray(np.dstack([x * 2, y * 5, x + y]).astype(np.uint8), 'RGB').save(d + '/ramp.png')
)");
  ASSERT_TRUE(run({made("ODDitherBatchController", {{"matrixSize", 2}})}));
  // A matrixSize of 2 gives cells of 4 x 4 pixels, so 100 x 50 becomes 400 x 200.
  EXPECT_EQ(test::captureCommand("identify -format '%w %h %z' '" + output("ramp.png") + "'"), "400 200 8");

  // A map whose pixel (10, 5) is white repairs that pixel alone.
  clearOutputs();
  const std::string map = folder.path + "/map.png";
  // The map has the size of the source. numpy indexes row first, so m[5, 10] is the pixel at x 10,
  // y 5. The script prints nothing when it succeeds, hence the empty answer.
  ASSERT_EQ(python("m = np.zeros((50, 100, 3), np.uint8)\nm[5, 10] = 255\nImage.fromarray(m, 'RGB').save(f + '/map.png')\n"),
            "");
  ASSERT_TRUE(run({made("ODRemoveBadPixelBatchController", {{"filename", fileURLValue(map)}})}));
  // The ramp makes the repair visible: the pixel is (20, 25, 15) and its left neighbour (18, 25,
  // 14). The list of differing positions must hold this one pixel, so a repair that touched others
  // would fail.
  EXPECT_EQ(python("a = np.array(Image.open(o + '/ramp.png').convert('RGB')).astype(int)\n"
                   "b = np.array(Image.open(d + '/ramp.png')).astype(int)\n"
                   "diff = np.argwhere(np.any(a != b, axis=2)).tolist()\n"
                   "print(diff, (a[5, 10] == b[5, 9]).all())\n"),
            "[[5, 10]] True\n");
}

TEST_F(BatchFamilyRuns, ProfilesAreMatchedAsLittleCMSMatchesThemAndMergedAway) {
  if (!ready() || !test::haveTool("tificc") || !test::haveTool("exiftool"))
    GTEST_SKIP() << "needs Pillow, numpy, liblcms2-utils and ExifTool";
  const std::string sRGB = "/usr/share/color/icc/sRGB.icc";
  if (!std::filesystem::exists(sRGB)) GTEST_SKIP() << "needs icc-profiles-free";
  // A matrix profile with the Display P3 primaries (D50-adapted) and a 2.2 gamma.
  ASSERT_EQ(python(R"(
import struct
def tag_xyz(x, y, z):
  s15 = lambda v: struct.pack('>i', int(round(v * 65536)))
  return b'XYZ ' + b'\0' * 4 + s15(x) + s15(y) + s15(z)
def text(t):
  return b'desc' + b'\0' * 4 + struct.pack('>I', len(t) + 1) + t.encode() + b'\0' + b'\0' * 12 + b'\0' * 67
curve = b'curv' + b'\0' * 4 + struct.pack('>I', 1) + struct.pack('>H', int(2.2 * 256)) + b'\0\0'
tags = [(b'desc', text('Display P3 test')), (b'wtpt', tag_xyz(0.9642, 1.0, 0.8249)),
        (b'rXYZ', tag_xyz(0.5151, 0.2412, -0.0011)), (b'gXYZ', tag_xyz(0.2920, 0.6922, 0.0419)),
        (b'bXYZ', tag_xyz(0.1571, 0.0666, 0.7841)), (b'rTRC', curve), (b'gTRC', curve), (b'bTRC', curve),
        (b'cprt', b'text' + b'\0' * 4 + b'none\0\0\0\0')]
offset = 128 + 4 + 12 * len(tags)
table, data = b'', b''
for sig, body in tags:
  while len(body) % 4: body += b'\0'
  table += sig + struct.pack('>II', offset + len(data), len(body))
  data += body
size = offset + len(data)
header = struct.pack('>I', size) + b'lcms' + bytes([2, 0x10, 0, 0]) + b'mntrRGB XYZ ' + b'\0' * 12 + b'acsp' + b'\0' * 24
header += struct.pack('>I', 0) + struct.pack('>iii', 63190, 65536, 54061) + b'\0' * 48
header = header[:128] + b'\0' * (128 - len(header))
open(f + '/Display P3.icc', 'wb').write(header + struct.pack('>I', len(tags)) + table + data)
)"),
            "");
  const std::string p3 = folder.path + "/Display P3.icc";
  // The program keeps the profiles that pictures bring in its profiles folder.
  const ProfileLocations kept = profileLocations();
  // Starts from a copy so that only the profiles folder changes and the other locations keep
  // working.
  ProfileLocations withFolder = kept;
  const std::string profiles = folder.path + "/profiles";
  std::filesystem::create_directories(profiles);
  withFolder.profilesFolder = [profiles] { return profiles; };
  installProfileLocations(withFolder);
  // With colour matching on, a batch's open merges every picture's profile into its
  // pixels; the user's setting off keeps the profiles for the functions to act on.
  T_ParameterRec* parameters = context->paramPtr();
  ASSERT_TRUE(parameters);
  // These settings outlive the test, so they are put back by a destructor, which also runs when a
  // failed ASSERT returns early.
  struct Restore {
    ProfileLocations locations;
    T_ParameterRec* parameters;
    decltype(T_ParameterRec::useColorSyncMatching) matching;
    ~Restore() {
      installProfileLocations(locations);
      parameters->useColorSyncMatching = matching;
    }
  } restore{kept, parameters, parameters->useColorSyncMatching};
  // Must come after restore is made, which has by then saved the earlier value.
  parameters->useColorSyncMatching = 0;
  sources("y, x = np.mgrid[0:30, 0:40]\n"
              "Image.fromarray(np.dstack([x * 6, y * 8, 255 - x * 3]).astype(np.uint8), 'RGB')"
              ".save(d + '/tones.tif', icc_profile=open('" + sRGB + "', 'rb').read())\n");
  ASSERT_TRUE(run({made("ODChangeColorProfileBatchController", {{"filename", fileURLValue(p3)}})}, kTIFF));
  // Little CMS converts the same source between the same two profiles, giving the picture to
  // compare with.
  ASSERT_TRUE(test::runCommand("tificc -i '" + sRGB + "' -o '" + p3 + "' -t 0 '" + source("tones.tif") + "' '" +
                               folder.path + "/lcms.tif'"));
  // A difference of 1 allows for rounding between the two converters. The second condition makes
  // sure that the conversion really moved the colours, since a comparison of nearly unchanged
  // pictures would prove little.
  EXPECT_EQ(python("a = np.array(Image.open(o + '/tones.tif').convert('RGB')).astype(int)\n"
                   "b = np.array(Image.open(f + '/lcms.tif').convert('RGB')).astype(int)\n"
                   "c = np.array(Image.open(d + '/tones.tif').convert('RGB')).astype(int)\n"
                   "print(int(np.abs(a - b).max()) <= 1, int(np.abs(a - c).max()) > 20)\n"),
            "True True\n");

  // A missing profile leaves the picture as it was and says so.
  clearOutputs();
  // The run still succeeds with a profile file that does not exist, and the picture must come out
  // pixel for pixel the same.
  ASSERT_TRUE(run({made("ODChangeColorProfileBatchController", {{"filename", fileURLValue(folder.path + "/gone.icc")}})},
                  kTIFF));
  EXPECT_EQ(python("print(np.array_equal(np.array(Image.open(o + '/tones.tif').convert('RGB')),"
                   " np.array(Image.open(d + '/tones.tif').convert('RGB'))))\n"),
            "True\n");

  // Merging the profile leaves neither a profile nor EXIF data.
  clearSources();
  clearOutputs();
  sources("e = Image.Exif()\ne[0x010F] = 'Maker'\n"
              "Image.new('RGB', (30, 20), (120, 60, 200)).save(d + '/tagged.jpg', exif=e, icc_profile=open('" + sRGB +
              "', 'rb').read())\n");
  // Makes sure that the source carries this data in the first place; otherwise the empty answer
  // after the run would mean nothing.
  ASSERT_FALSE(test::captureCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription -EXIF:Make '" + source("tagged.jpg") + "'").empty());
  ASSERT_TRUE(run({made("ODMergeProfileIntoImageBatchController")}, 11));
  EXPECT_EQ(test::captureCommand("exiftool -s -s -s -ICC_Profile:all -EXIF:all '" + output("tagged.jpg") + "'"), "");
}

TEST_F(BatchFamilyRuns, NameFunctionsNameTheWrittenFiles) {
  if (!ready()) GTEST_SKIP() << "needs Debian's python3-pil and python3-numpy";
  sources(R"(
for name in ('archive.tar.gz', 'photo.jpeg', 'scan.abcdef'):
  Image.new('RGB', (8, 8), (10, 20, 30)).save(d + '/' + name, format='PNG')
)");
  // The function's format wins over the one given to the run, so the files end in .tif. Only what
  // counts as an extension is replaced: "archive.tar.gz" loses just ".gz", while "abcdef" is kept
  // as part of the name.
  ASSERT_TRUE(run({made("ODChangeFormatBatchController", {{"format", kTIFF}})}, kPNG));
  EXPECT_EQ(outputNames(), (std::vector<std::string>{"archive.tar.tif", "photo.tif", "scan.abcdef.tif"}));

  clearSources();
  clearOutputs();
  sources("Image.new('RGB', (8, 8), (10, 20, 30)).save(d + '/jpg_1.png')\n");
  // The functions work on the name one after the other: "jpg_1" becomes "jpg_1_web" and then
  // "x_1_web", with the extension still at the end.
  ASSERT_TRUE(run({made("ODAddTextToFilenameBatchController", {{"text", "_web"}}),
                   made("ODReplaceTextInFilenameBatchController", {{"replace", "jpg"}, {"with", "x"}})}));
  EXPECT_EQ(outputNames(), (std::vector<std::string>{"x_1_web.png"}));
  // A text from a shared batch file that climbs out of the destination stays in it.
  clearOutputs();
  // Position 1 puts the text in front of the name. No slash is left in the result, so it names a
  // single file inside the destination folder.
  ASSERT_TRUE(run({made("ODAddTextToFilenameBatchController", {{"text", "../../escaped"}, {"position", 1}})}));
  EXPECT_EQ(outputNames(), (std::vector<std::string>{"__.._escapedjpg_1.png"}));
  EXPECT_FALSE(std::filesystem::exists(folder.path + "/escapedjpg_1.png"));
}

TEST_F(BatchFamilyRuns, HostileSettingsAreHeldOrRefusedFileByFile) {
  if (!ready()) GTEST_SKIP() << "needs Debian's python3-pil and python3-numpy";
  sources(R"(
Image.new('RGB', (6, 4), (10, 20, 30)).save(d + '/a.png')
Image.new('RGB', (6, 4), (200, 20, 30)).save(d + '/b.png')
)");
  // A cell size far beyond the matrices is held to 8 x 8.
  ASSERT_TRUE(run({made("ODDitherBatchController", {{"matrixSize", 30000}})}));
  // The 6 x 4 picture grows by 8 in each direction, to 48 x 32.
  EXPECT_EQ(python("print(Image.open(o + '/a.png').size)\n"), "(48, 32)\n");
  // A colour table of five bytes and a format outside the table change nothing.
  clearOutputs();
  ASSERT_TRUE(run({made("ODReplaceColorTableBatchController", {{"colorArray", PropertyValue(PropertyValue::Data(5, 0xFF))}})}));
  EXPECT_EQ(outputNames(), (std::vector<std::string>{"a.png", "b.png"}));
  // A format outside the table writes nothing and says so, file by file.
  clearOutputs();
  // The run's result is left unchecked on purpose of the test's scope: what counts here is that no
  // file appears and that the log gives the reason.
  run({made("ODChangeFormatBatchController", {{"format", 999}})});
  EXPECT_TRUE(outputNames().empty());
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
    return line.find("names no save format") != std::string::npos;
  }));
  // A named pipe or a 2 GB file as the bad-pixel map or the profile never hangs the run or
  // fills the memory: each file is written unchanged or fails on its own.
  const std::string fifo = folder.path + "/pipe.png", huge = folder.path + "/huge.icc";
  // Opening a pipe for reading normally waits until someone writes to it, and nobody does here, so
  // code that simply opened the file would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  { std::ofstream(huge, std::ios::binary).close(); }
  // resize_file needs an existing file, hence the empty one made before. The SInt64 keeps 2 << 30
  // = 2147483648 from overflowing a 32-bit int.
  std::filesystem::resize_file(huge, SInt64(2) << 30);
  for (const auto& function : {made("ODRemoveBadPixelBatchController", {{"filename", fileURLValue(fifo)}}),
                               made("ODChangeColorProfileBatchController", {{"filename", fileURLValue(fifo)}}),
                               made("ODChangeColorProfileBatchController", {{"filename", fileURLValue(huge)}})}) {
    clearOutputs();
    run({function});
    // Whether the run succeeds is left open, and so is whether it writes a file. Any file it does
    // write must equal its source, so a half-applied map or profile would show.
    for (const std::string& name : outputNames())
      EXPECT_EQ(python("print(np.array_equal(np.array(Image.open(o + '/" + name + "').convert('RGB')),"
                       " np.array(Image.open(d + '/" + name + "'))))\n"),
                "True\n")
          << name;
  }
}

}  // namespace
}  // namespace od
