#include "Controllers/CommandLine/BatchModes.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/Open/OpenDispatch.h"
#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Shared/Core/StartCore.h"
#include "Controllers/CommandLine/CommandLineRun.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "tests/ProgramSupport.h"
#include "tests/FontconfigLeakSuppression.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using test::captureCommand;
using test::havePillow;
using test::haveTool;
using test::runPython;
using test::ScratchFolder;

class BatchModesTest : public testsupport::CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    ASSERT_TRUE(xmpInitialize());
    startCore();
    keptLog = CommandLineConsole::shared().log;
    CommandLineConsole::shared().log = [this](const std::string& l) { lines.push_back(l); };
  }
  void TearDown() override {
    CommandLineConsole::shared().log = keptLog;
    clearProbeReaders();
    clearOpenReaders();
    CoreFixture::TearDown();
  }
  // RGB pictures of the sizes with a diagonal pattern, made in one Python process.
  struct Picture {
    std::string name;
    int width, height;
  };
  std::vector<std::string> pictures(const std::vector<Picture>& wanted) {
    std::string args;
    std::vector<std::string> paths;
    for (const Picture& p : wanted) {
      paths.push_back(folder.file(p.name));
      args += " " + paths.back() + " " + std::to_string(p.width) + " " + std::to_string(p.height);
    }
    const std::string script =
        "import sys\nimport numpy as np\nfrom PIL import Image\n"
        "a = sys.argv[1:]\n"
        "for path, w, h in zip(a[0::3], map(int, a[1::3]), map(int, a[2::3])):\n"
        "    y, x = np.mgrid[0:h, 0:w].astype(np.int64)\n"
        "    rgb = np.dstack([(x * 7 + y * 3) % 256, (x * x + y) % 256, (y * 5) % 256]).astype(np.uint8)\n"
        "    Image.fromarray(rgb, 'RGB').save(path)\n";
    EXPECT_TRUE(runPython(folder.path(), script, args.substr(1)));
    return paths;
  }
  std::string picture(const std::string& name, int width, int height) { return pictures({{name, width, height}})[0]; }
  /// Pillow's answers to many questions in one Python process: for each (expression,
  /// file), what print(expression) writes with "im" the opened file and "rgb" its RGB copy.
  std::vector<std::string> pillowAnswers(const std::vector<std::pair<std::string, std::string>>& questions) {
    test::TestFolder scratch;
    std::string list;
    for (const auto& [expression, path] : questions) list += path + "\t" + expression + "\n";
    scratch.write("questions.txt", list);
    const std::string script =
        "import sys, io, contextlib\nfrom PIL import Image, ImageChops, ImageStat\n"
        "out = open(sys.argv[2], 'w')\n"
        "for line in open(sys.argv[1]).read().splitlines():\n"
        "    path, expression = line.split('\\t', 1)\n"
        "    im = Image.open(path)\n"
        "    rgb = im.convert('RGB')\n"
        "    text = io.StringIO()\n"
        "    with contextlib.redirect_stdout(text):\n"
        "        exec('print(' + expression + ')')\n"
        "    out.write(text.getvalue().replace('\\n', ' ').rstrip() + '\\n')\n";
    EXPECT_TRUE(runPython(scratch.path, script, scratch.at("questions.txt") + " " + scratch.at("answers.txt")));
    std::vector<std::string> answers;
    std::istringstream lines(scratch.read("answers.txt"));
    for (std::string line; std::getline(lines, line);) answers.push_back(line + "\n");
    answers.resize(questions.size());
    return answers;
  }
  std::string pillow(const std::string& expression, const std::string& path) {
    return captureCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                          "rgb = im.convert('RGB'); print(" + expression + ")\" " + path);
  }
  std::vector<std::string> entries() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  bool logged(const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

  ScratchFolder folder;
  std::vector<std::string> lines;
  std::function<void(const std::string&)> keptLog;
};

ConvertSettings settingsFor(const std::string& destination, std::vector<std::string>* keep,
                            const std::vector<std::string>& options) {
  keep->assign({"ordalith", "-convert", "x", "-to", destination});
  keep->insert(keep->end(), options.begin(), options.end());
  std::vector<const char*> argv;
  for (const std::string& a : *keep) argv.push_back(a.c_str());
  return scanCommandLine(int(argv.size()), argv.data(), [](const std::string&) {}, nullptr).settings;
}

TEST_F(BatchModesTest, ConvertSizesFormatsAndStepOrder) {
  OD_REQUIRE_INSTALLED(havePillow(), "Debian's python3-pil");
  const std::vector<std::string> made = pictures({{"wide.png", 200, 100}, {"big.png", 1600, 1201}});
  const std::string &wide = made[0], &big = made[1];
  struct Case {
    std::string source;
    std::vector<std::string> options;
    std::string format;  // Pillow's name
    std::string size;
    std::string extension = ".jpg";  // of the destination
  } cases[] = {
      {wide, {}, "JPEG", "(200, 100)"},
      {wide, {"-format", "PNG"}, "PNG", "(200, 100)"},
      {wide, {"-format", "TIF"}, "TIFF", "(200, 100)"},
      // Without -format the destination's name chooses PNG, TIFF, SGI and Sun raster (and
      // XWD, XPM and XBM); any other name JPEG.
      {wide, {}, "PNG", "(200, 100)", ".png"},
      {wide, {}, "TIFF", "(200, 100)", ".TIF"},
      {wide, {}, "TIFF", "(200, 100)", ".tiff"},
      {wide, {}, "SGI", "(200, 100)", ".sgi"},
      {wide, {}, "SUN", "(200, 100)", ".ras"},
      {wide, {}, "JPEG", "(200, 100)", ".webp"},
      {wide, {"-format", "JPG"}, "JPEG", "(200, 100)", ".png"},  // -format wins
      {wide, {"-rotate", "90", "-width", "100"}, "JPEG", "(100, 200)"},  // turned, then scaled
      {wide, {"-width", "100", "-rotate", "90"}, "JPEG", "(50, 100)"},   // scaled, then turned
      {wide, {"-width", "100", "-sharpen", "5", "-height", "50"}, "JPEG", "(100, 50)"},
      {big, {"-width", "800"}, "JPEG", "(800, 600)"},  // 600.5 truncated
      {wide, {"-width", "1"}, "JPEG", "(1, 1)"},       // 0.5 truncated to 0: a side below 1 becomes 1
      {wide, {"-height", "1"}, "JPEG", "(2, 1)"},
      {wide, {"-crop", "10,20,30,40", "-rotate", "270"}, "JPEG", "(40, 30)"},
  };
  std::vector<std::pair<std::string, std::string>> questions;
  std::vector<std::string> lastOptions;
  for (const Case& c : cases) {
    const std::string out = folder.file("out" + std::to_string(questions.size()) + c.extension);
    std::vector<std::string> keep;
    EXPECT_EQ(runConvertMode(c.source.c_str(), settingsFor(out, &keep, c.options)), 0) << out;
    questions.emplace_back("im.format, im.size", out);
    lastOptions.push_back(keep.back() + " " + out);
  }
  const std::vector<std::string> answers = pillowAnswers(questions);
  for (std::size_t i = 0; i < answers.size(); ++i)
    EXPECT_EQ(answers[i], cases[i].format + " " + cases[i].size + "\n") << lastOptions[i];
}

// A photo converted to the handheld formats and back: a Palm image viewer database keeps
// 5-6-5 colour (each component within its lost bits), a PSION 5 file 24-bit colour
// exactly, an HTC splash screen the photo fitted into its 480 x 800.
TEST_F(BatchModesTest, APhotoGoesToThePalmAndPSIONFormatsAndBack) {
  OD_REQUIRE_INSTALLED(havePillow(), "Debian's python3-pil");
  const std::string photo = picture("photo.png", 3000, 2000);
  std::vector<std::pair<std::string, std::string>> questions;
  for (const char* kind : {".pdb", ".mbm"}) {
    const std::string there = folder.file(std::string("photo") + kind), back = there + ".png";
    std::vector<std::string> keep;
    ASSERT_EQ(runConvertMode(photo.c_str(), settingsFor(there, &keep, {})), 0) << kind;
    ASSERT_EQ(runConvertMode(there.c_str(), settingsFor(back, &keep, {})), 0) << kind;
    questions.emplace_back("im.size, ImageStat.Stat(ImageChops.difference(rgb, Image.open('" + photo +
                               "').convert('RGB'))).extrema",
                           back);
  }
  // An HTC splash screen: the photo fitted into 480 x 800 (480 x 320 in the middle), white
  // above and below.
  const std::string splash = folder.file("photo.nb"), back = splash + ".png";
  std::vector<std::string> keep;
  ASSERT_EQ(runConvertMode(photo.c_str(), settingsFor(splash, &keep, {})), 0);
  EXPECT_EQ(std::filesystem::file_size(splash), 768032u);
  ASSERT_EQ(runConvertMode(splash.c_str(), settingsFor(back, &keep, {})), 0);
  questions.emplace_back("im.size, rgb.getpixel((240, 100)), rgb.getpixel((240, 700)), rgb.getpixel((0, 240)) != (255, 255, 255), rgb.getpixel((479, 559)) != (255, 255, 255)", back);
  const std::vector<std::string> answers = pillowAnswers(questions);
  EXPECT_EQ(answers[0], "(3000, 2000) [(0, 7), (0, 7), (0, 7)]\n");
  EXPECT_EQ(answers[1], "(3000, 2000) [(0, 0), (0, 0), (0, 0)]\n");
  EXPECT_EQ(answers[2], "(480, 800) (255, 255, 255) (255, 255, 255) True True\n");
}

// A JPEG scaled as the first step is decoded at 1/2, 1/4 or 1/8 of its size when that
// still holds the size asked for; the side that follows the proportions comes from the
// full size, and the pixels stay close to those of the whole decode (a crop of the whole
// picture first keeps the decode whole).
TEST_F(BatchModesTest, AJPEGScaledFirstIsDecodedReducedAndEndsAsTheWholeDecodeWould) {
  OD_REQUIRE_INSTALLED(havePillow(), "Debian's python3-pil");
  const std::string script =
      "import sys\nimport numpy as np\nfrom PIL import Image\n"
      "w, h = 1200, 900\n"
      "y, x = np.mgrid[0:h, 0:w]\n"
      "im = Image.fromarray(np.dstack([(128 + 100 * np.sin(x / 37) * np.cos(y / 53)).astype(np.int64),"
      " x * 255 // w, y * 255 // h]).astype(np.uint8), 'RGB')\n"
      "im.save(sys.argv[1], quality=95)\n"
      "exif = Image.Exif()\nexif[274] = 6\n"
      "im.save(sys.argv[2], quality=95, exif=exif)\n";
  const std::string plain = folder.file("plain.jpg"), turned = folder.file("turned.jpg");
  ASSERT_TRUE(runPython(folder.path(), script, plain + " " + turned));
  struct Case {
    const char* name;
    std::string source;
    std::vector<std::string> options;
    std::int64_t openedWidth;  // of the picture as decoded, upright
    std::string size;          // of the file written
  } cases[] = {
      // A quarter of the width reached exactly: the decode is the size asked for.
      {"quarter", plain, {"-width", "300"}, 300, "(300, 225)"},
      // 1/8 gives 150 x 113, whose proportions would make the width 132.
      {"eighth", plain, {"-height", "100"}, 150, "(133, 100)"},
      {"both-sides", plain, {"-width", "200", "-height", "200"}, 300, "(200, 200)"},
      {"more-than-half", plain, {"-width", "700"}, 1200, "(700, 525)"},
      // Half the long side asked: the short side's half (450) is below the width asked
      // and follows the proportions, so the decode is still halved.
      {"long-side-half", plain, {"-width", "500"}, 600, "(500, 375)"},
      {"crop-first", plain, {"-crop", "0,0,1200,900", "-width", "300"}, 1200, "(300, 225)"},
      {"turned-upright", turned, {"-width", "300"}, 450, "(300, 400)"},
      // Upright the width is the stored height (900): 500 of it cannot be halved, while
      // 500 of the upright height (the stored 1200) can.
      {"turned-width", turned, {"-width", "500"}, 900, "(500, 666)"},
      {"turned-height", turned, {"-height", "500"}, 450, "(375, 500)"},
  };
  std::vector<std::pair<std::string, std::string>> questions;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> keep;
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"-format", "PNG"});
    const std::string out = folder.file(std::string(c.name) + ".png");
    ConvertSettings settings = settingsFor(out, &keep, options);
    FSRef ref{};
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(c.source.c_str()), &ref, nullptr), noErr);
    auto opened = openConvertSource(ODBContextManager::sharedInstance(), ref, c.source.c_str(), &settings);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->bildPtr()->Breite, c.openedWidth);
    opened.reset();

    // The program as users run it, and the same steps after a crop that keeps the whole
    // picture (decoded whole, as any run whose first step is not the scale).
    const auto convert = [&](const std::vector<std::string>& steps, const std::string& to) {
      std::string command = "'" + test::ordalithProgram() + "' -convert '" + c.source + "'";
      for (const std::string& step : steps) command += " " + step;
      return test::runCommand(command + " -to '" + to + "'");
    };
    ASSERT_TRUE(convert(options, out));
    std::vector<std::string> whole = {"-crop", c.source == turned ? "0,0,900,1200" : "0,0,1200,900"};
    whole.insert(whole.end(), options.begin(), options.end());
    const std::string reference = folder.file(std::string(c.name) + ".whole.png");
    ASSERT_TRUE(convert(whole, reference));
    // Asked of Pillow below, for every case in one process.
    questions.emplace_back("im.format, im.size", out);
    questions.emplace_back("(lambda a, b, d: (a.size == b.size, max(ImageStat.Stat(d).mean) < 2.5, "
                           "max(m for _, m in d.getextrema()) < 16))(rgb, Image.open('" + reference +
                               "').convert('RGB'), ImageChops.difference(rgb, Image.open('" + reference +
                               "').convert('RGB')))",
                           out);
  }
  const std::vector<std::string> answers = pillowAnswers(questions);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(answers[2 * i], "PNG " + cases[i].size + "\n");
    EXPECT_EQ(answers[2 * i + 1], "(True, True, True)\n");
  }
}

TEST_F(BatchModesTest, CropAndTurnsEqualImageMagick) {
  OD_REQUIRE_INSTALLED(haveTool("convert"), "ImageMagick");
  OD_REQUIRE_INSTALLED(havePillow(), "Debian's python3-pil");
  const std::string source = picture("in.png", 61, 37);
  struct Case {
    std::vector<std::string> ours;
    std::string magick;
  } cases[] = {
      {{"-crop", "5,7,30,20"}, "-crop 30x20+5+7 +repage"},
      {{"-rotate", "90"}, "-rotate 90"},
      {{"-rotate", "270"}, "-rotate 270"},
      {{"-rotate", "180"}, "-rotate 180"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> keep;
    std::vector<std::string> options = c.ours;
    options.insert(options.end(), {"-format", "PNG"});
    const std::string ours = folder.file("ours.png");
    ASSERT_EQ(runConvertMode(source.c_str(), settingsFor(ours, &keep, options)), 0);
    ASSERT_TRUE(test::runCommand("convert " + source + " " + c.magick + " " + folder.file("theirs.png")));
    const std::string same = captureCommand(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; a, b = (Image.open(p).convert('RGB') for p in "
        "sys.argv[1:]); print(a.size == b.size and a.tobytes() == b.tobytes())\" " +
        ours + " " + folder.file("theirs.png"));
    EXPECT_EQ(same, "True\n") << c.magick;
  }
}

TEST_F(BatchModesTest, WatermarkAndTextLandWhereTheyAreAsked) {
  OD_REQUIRE_INSTALLED(havePillow(), "Debian's python3-pil");
  ASSERT_TRUE(runPython(folder.path(),
                        "import sys\nfrom PIL import Image\n"
                        "Image.new('RGB', (80, 60), (255, 255, 255)).save(sys.argv[1])\n"
                        "Image.new('RGB', (10, 8), (255, 0, 0)).save(sys.argv[2])\n",
                        folder.file("white.png") + " " + folder.file("mark.png")));
  struct Case {
    std::vector<std::string> options;
    std::string probe;     // Pillow expression over the output image "im"
    std::string expected;
  } cases[] = {
      // opaque at the bottom right, 5 and 4 pixels in: columns 65-74, rows 48-55 from the top
      {{"-watermark", folder.file("mark.png"), "3,5,4,100"}, "rgb.getpixel((70, 50)), rgb.getpixel((64, 50)), rgb.getpixel((70, 47))",
       "(255, 0, 0) (255, 255, 255) (255, 255, 255)"},
      // three numbers: opacity 100
      {{"-watermark", folder.file("mark.png"), "0,0,0"}, "rgb.getpixel((0, 0)), rgb.getpixel((10, 8))", "(255, 0, 0) (255, 255, 255)"},
      // half opacity mixes the picture with the image
      {{"-watermark", folder.file("mark.png"), "0,0,0,50"}, "rgb.getpixel((2, 2))[1] in range(120, 136)", "True"},
      // a missing picture skips the step
      {{"-watermark", folder.file("none.png"), "0,0,0"}, "rgb.getpixel((0, 0))", "(255, 255, 255)"},
      // black text near the top left, nothing below its line
      {{"-text", "4,2,20", "000000", "DejaVu Sans", "HH"}, "min(rgb.crop((4, 2, 40, 26)).getdata())[0] < 60, min(rgb.crop((0, 40, 80, 60)).getdata())",
       "True (255, 255, 255)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"-format", "PNG"});
    std::vector<std::string> keep;
    const std::string out = folder.file("out.png");
    ASSERT_EQ(runConvertMode(folder.file("white.png").c_str(), settingsFor(out, &keep, options)), 0);
    EXPECT_EQ(pillow(c.probe, out), c.expected + "\n") << c.options[1];
  }
}

TEST_F(BatchModesTest, SharpenInteriorEqualsPillowKernel) {
  OD_REQUIRE_INSTALLED(havePillow(), "Debian's python3-pil");
  const std::string source = picture("in.png", 40, 30);
  std::vector<std::string> keep;
  const std::string ours = folder.file("sharp.png");
  // Strength 10: centre 100 / 10 + 7 = 17, divisor 17 - 8 = 9, one pass.
  ASSERT_EQ(runConvertMode(source.c_str(), settingsFor(ours, &keep, {"-sharpen", "10", "-format", "PNG"})), 0);
  const std::string script =
      "import sys\nfrom PIL import Image, ImageFilter\n"
      "src = Image.open(sys.argv[1]).convert('RGB')\n"
      "ref = src.filter(ImageFilter.Kernel((3, 3), [-1, -1, -1, -1, 17, -1, -1, -1, -1], scale=9))\n"
      "ours = Image.open(sys.argv[2]).convert('RGB')\n"
      "w, h = src.size\n"
      "worst = max(abs(a - b) for y in range(1, h - 1) for x in range(1, w - 1)\n"
      "            for a, b in zip(ref.getpixel((x, y)), ours.getpixel((x, y))))\n"
      "open(sys.argv[3], 'w').write(str(worst))\n";
  ASSERT_TRUE(runPython(folder.path(), script, source + " " + ours + " " + folder.file("worst.txt")));
  const std::vector<std::uint8_t> worst = test::readFileBytes(folder.file("worst.txt"));
  EXPECT_LE(std::stoi(std::string(worst.begin(), worst.end())), 1);
}

// The main job (a tiled or stripped TIFF cropped, scaled, sharpened and saved as TIFF)
// runs its steps in bands over the cores, and its scaling gives back the picture it
// scales as it goes: the program confined to one core writes the very file it writes on
// all of them.
TEST_F(BatchModesTest, TheMainJobWritesTheSameFileOnOneCoreAndOnMany) {
  OD_REQUIRE_INSTALLED(havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(haveTool("taskset"), "util-linux (taskset)");
  OD_REQUIRE_INSTALLED(haveTool("tiffcp"), "libtiff-tools");
  const std::string script =
      "import sys\nfrom PIL import Image\n"
      "import numpy as np\n"
      "w, h = 1300, 1100\n"
      "y, x = np.mgrid[0:h, 0:w].astype(np.int64)\n"
      "im = Image.fromarray(np.dstack([(x * 7 + y * 3) % 256, (x * x + y) % 256, (x ^ y) % 256]).astype(np.uint8), 'RGB')\n"
      "im.save(sys.argv[1])\n"
      "im.save(sys.argv[2], compression='tiff_lzw')\n";
  const std::string stripped = folder.file("stripped.tif"), lzw = folder.file("lzw.tif"),
                    tiled = folder.file("tiled.tif");
  ASSERT_TRUE(runPython(folder.path(), script, stripped + " " + lzw));
  ASSERT_TRUE(test::runCommand("tiffcp -t -w 128 -l 128 '" + stripped + "' '" + tiled + "'"));
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int first = 0;
  while (!CPU_ISSET(first, &allowed)) ++first;
  for (const std::string& source : {stripped, lzw, tiled}) {
    SCOPED_TRACE(source);
    const std::string job = "'" + test::ordalithProgram() + "' -convert '" + source +
                            "' -crop 50,40,1200,1000 -width 1080 -sharpen 10 -format TIF -to ";
    const std::string one = folder.file("one.tif"), many = folder.file("many.tif");
    ASSERT_TRUE(test::runCommand("taskset -c " + std::to_string(first) + " " + job + "'" + one + "'"));
    ASSERT_TRUE(test::runCommand(job + "'" + many + "'"));
    EXPECT_EQ(pillow("im.size", many), "(1080, 900)\n");
    EXPECT_TRUE(test::readFileBytes(one) == test::readFileBytes(many));
  }
}

TEST_F(BatchModesTest, FailuresReportAndWriteNothing) {
  OD_REQUIRE_INSTALLED(havePillow(), "Debian's python3-pil");
  const std::string good = picture("good.jpg", 32, 32);
  // A JPEG cut after its headers.
  std::vector<std::uint8_t> bytes = test::readFileBytes(good);
  bytes.resize(bytes.size() / 3);
  ASSERT_TRUE(test::writeFileBytes(folder.file("cut.jpg"), bytes));
  const std::string missing = folder.file("missing.tif");
  const std::string noFolder = folder.file("no/such/folder/out.jpg");
  std::vector<std::string> keep;

  EXPECT_EQ(runConvertMode(missing.c_str(), settingsFor(folder.file("a.jpg"), &keep, {})), fnfErr);
  EXPECT_EQ(fnfErr & 0xFF, 213);  // the status the shell sees
  EXPECT_TRUE(logged("source file " + missing + " not found"));

  EXPECT_EQ(runConvertMode(good.c_str(), settingsFor(noFolder, &keep, {})), kCommandLineFailure);
  EXPECT_TRUE(logged("[OD] storing of file " + noFolder + " failed: the folder " + folder.file("no/such/folder") +
                     " does not exist"));

  EXPECT_EQ(runConvertMode(folder.file("cut.jpg").c_str(), settingsFor(folder.file("b.jpg"), &keep, {})),
            kCommandLineFailure);
  // Nothing but the fixtures, and no temporary left behind.
  EXPECT_EQ(entries(), (std::vector<std::string>{"cut.jpg", "good.jpg", "python.log", "script.py"}));
}

TEST_F(BatchModesTest, TheProgramRefusesACutBitmapAndSaysItIsIncomplete) {
  OD_REQUIRE_INSTALLED(havePillow(), "Debian's python3-pil");
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build");
  // A 24-bit bitmap of 40 x 30 pixels (rows of 120 bytes, the bottom row first) cut
  // after ten rows and a half.
  std::vector<std::uint8_t> bytes = test::readFileBytes(picture("whole.bmp", 40, 30));
  ASSERT_EQ(bytes.size(), 54u + 30 * 120);
  bytes.resize(54 + 10 * 120 + 60);
  ASSERT_TRUE(test::writeFileBytes(folder.file("cut.bmp"), bytes));
  const std::string run = "cd '" + folder.path() + "' && HOME='" + folder.path() + "' '" + program +
                          "' -convert cut.bmp -format PNG -to out.png 2>err.txt; echo $?";
  // The picture opens with the part that arrived, as in the window; a conversion does not
  // write a damaged picture as if it were whole, as the batch skips it.
  EXPECT_EQ(captureCommand(run), "1\n");
  std::vector<std::uint8_t> err = test::readFileBytes(folder.file("err.txt"));
  EXPECT_NE(std::string(err.begin(), err.end()).find("[OD] The data of file \"cut.bmp\" ends before the picture does"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder.file("out.png")));
}

TEST_F(BatchModesTest, AFilmLongerThanItCanOpenConvertsItsFirstFrameWithoutComposingTheRest) {
  OD_REQUIRE_INSTALLED(havePillow(), "Debian's python3-pil");
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build");
  // A film of 2 x 2 frames, red first, then black and red by turns: one frame more than
  // a film holds.
  ASSERT_TRUE(runPython(folder.path(),
                        "import sys\nfrom PIL import Image\n"
                        "frames = [Image.new('P', (2, 2), (i + 1) % 2) for i in range(4097)]\n"
                        "for f in frames: f.putpalette([0, 0, 0, 255, 0, 0] + [0] * 762)\n"
                        "frames[0].save(sys.argv[1] + '/long.gif', save_all=True, append_images=frames[1:],\n"
                        "               duration=20, loop=0, optimize=False, disposal=1)\n",
                        "'" + folder.path() + "'"));
  // The conversion writes one picture, the first frame: it opens that frame alone, so
  // no frame it needs is left out and nothing is said of the film's length.
  EXPECT_EQ(captureCommand("cd '" + folder.path() + "' && HOME='" + folder.path() + "' '" + program +
                           "' -convert long.gif -format PNG -to long.png 2>err.txt; echo $?"),
            "0\n");
  std::vector<std::uint8_t> bytes = test::readFileBytes(folder.file("err.txt"));
  const std::string err(bytes.begin(), bytes.end());
  EXPECT_EQ(err.find("shortened"), std::string::npos) << err;
  ASSERT_TRUE(std::filesystem::exists(folder.file("long.png")));
  EXPECT_EQ(captureCommand("/usr/bin/python3 -c \"from PIL import Image; print(Image.open('" + folder.file("long.png") +
                           "').convert('RGB').getpixel((1, 1)))\""),
            "(255, 0, 0)\n");
}

TEST_F(BatchModesTest, ExportedPacketWrittenBackReplacesOnlyTheXMP) {
  OD_REQUIRE_INSTALLED(haveTool("exiftool"), "exiftool");
  OD_REQUIRE_INSTALLED(havePillow(), "Debian's python3-pil");
  const std::string source = picture("source.jpg", 16, 16);
  const std::string target = picture("target.jpg", 16, 16);
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -XMP-dc:Title=Harbour -IPTC:Headline=Boats " + source));
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -XMP-dc:Title=Old -IPTC:City=Lyon " + target));
  const std::string iptcBefore = captureCommand("exiftool -s -IPTC:all " + target);

  const std::string packet = folder.file("packet.xmp");
  ASSERT_EQ(runMetadataExportMode(source.c_str(), packet.c_str()), 0);
  ASSERT_EQ(runWriteXMPMode(packet.c_str(), target.c_str()), 0);

  EXPECT_EQ(captureCommand("exiftool -s -s -s -XMP-dc:Title " + target), "Harbour\n");
  EXPECT_EQ(captureCommand("exiftool -s -XMP:all " + target), captureCommand("exiftool -s -XMP:all " + packet));
  EXPECT_EQ(captureCommand("exiftool -s -IPTC:all " + target), iptcBefore);

  // Paths that name nothing: the error code and its message.
  const std::string missing = folder.file("none.xmp");
  EXPECT_EQ(runWriteXMPMode(missing.c_str(), target.c_str()), fnfErr);
  EXPECT_TRUE(logged("source file " + missing + " not found"));
  EXPECT_EQ(runWriteXMPMode(packet.c_str(), missing.c_str()), fnfErr);
  EXPECT_TRUE(logged("dest file " + missing + " not found"));
}

// A packet exported onto, or written into, a disk that takes no more bytes (a file size
// limit stands in for a full disk): the run fails naming the system's reason, not only that
// the storing failed, and the picture keeps its bytes.
TEST_F(BatchModesTest, AMetadataWriteThatTheDiskRefusesSaysWhy) {
  OD_REQUIRE_INSTALLED(haveTool("exiftool"), "exiftool");
  OD_REQUIRE_INSTALLED(havePillow(), "Debian's python3-pil");
  const std::string source = picture("source.jpg", 16, 16);
  const std::string target = picture("target.jpg", 16, 16);
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -XMP-dc:Title=Harbour " + source));
  const std::string packet = folder.file("packet.xmp");
  ASSERT_EQ(runMetadataExportMode(source.c_str(), packet.c_str()), 0);
  const std::vector<std::uint8_t> before = test::readFileBytes(target);
  int exported = 0, written = 0;
  {
    const test::FileSizeLimit fullDisk(200);
    ASSERT_TRUE(fullDisk.set());
    exported = runMetadataExportMode(source.c_str(), folder.file("again.xmp").c_str());
    written = runWriteXMPMode(packet.c_str(), target.c_str());
  }
  EXPECT_EQ(exported, kCommandLineFailure);
  EXPECT_TRUE(logged("[OD] storing of file " + folder.file("again.xmp") + " failed: " + std::strerror(EFBIG)));
  EXPECT_EQ(written, kCommandLineFailure);
  const std::string said = "[OD] storing of file " + target + " failed: The file target.jpg ";
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(said); }))
      << (lines.empty() ? std::string() : lines.back());
  EXPECT_EQ(test::readFileBytes(target), before);
}

// ---- Metadata kept whole, through the real program and checked by exiftool ---------------

/// The program beside the tests' build folder, run with the arguments and preferences of
/// its own in the folder; its exit status.
int runOrdalith(const ScratchFolder& folder, const std::string& arguments) {
  const std::string program = test::ordalithProgram();
  const int status = std::system(("XDG_CONFIG_HOME='" + folder.path() + "' '" + program + "' " + arguments +
                                  " >'" + folder.file("ordalith.log") + "' 2>&1")
                                     .c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// exiftool's tag lines for the group, less the lines that name the writing tool or the
/// split into standard and extended XMP.
std::string exiftoolTags(const std::string& group, const std::string& path) {
  return captureCommand("exiftool -s -" + group + ":all '" + path + "' | grep -v -e HasExtendedXMP -e XMPToolkit");
}

TEST_F(BatchModesTest, ExtendedXMPSurvivesConversionAndWriting) {
  OD_REQUIRE_INSTALLED(haveTool("exiftool"), "exiftool");
  OD_REQUIRE_INSTALLED(havePillow(), "Debian's python3-pil");
  const std::string source = picture("large.jpg", 16, 16);
  ASSERT_TRUE(runPython(folder.path(), "import sys\nopen(sys.argv[1], 'w').write('word ' * 20000)\n",
                        folder.file("long.txt")));
  // Above 64 KB exiftool writes the XMP as a standard and an extended part. (The long
  // text goes into a property outside the IPTC mapping, whose fields hold 40,000 bytes.)
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original '-XMP-dc:Source<=" + folder.file("long.txt") +
                               "' -XMP-dc:Title=Harbour -IPTC:Headline=Boats " + source));
  ASSERT_NE(captureCommand("exiftool -s -s -s -XMP-xmpNote:HasExtendedXMP " + source), "");

  const std::string converted = folder.file("converted.jpg");
  ASSERT_EQ(runOrdalith(folder, "-convert '" + source + "' -to '" + converted + "'"), 0);
  EXPECT_EQ(exiftoolTags("XMP", converted), exiftoolTags("XMP", source));
  EXPECT_NE(exiftoolTags("XMP", converted).find("Harbour"), std::string::npos);
  EXPECT_EQ(captureCommand("exiftool -s -s -s -IPTC:Headline " + converted), "Boats\n");

  // The exported packet carries the extended part too.
  const std::string exported = folder.file("exported.xmp");
  ASSERT_EQ(runOrdalith(folder, "-export_metadata '" + source + "' -to '" + exported + "'"), 0);
  EXPECT_EQ(captureCommand("exiftool -s -s -s -XMP-dc:Source " + exported),
            captureCommand("exiftool -s -s -s -XMP-dc:Source " + source));
  EXPECT_NE(captureCommand("exiftool -s -s -s -XMP-dc:Source " + exported), "");
  EXPECT_EQ(captureCommand("exiftool -s -s -s -XMP-xmpNote:HasExtendedXMP " + exported), "");

  // A packet of more than 64 KB written into a file lands whole, as extended XMP.
  const std::string packet = folder.file("large.xmp");
  ASSERT_TRUE(test::runCommand("exiftool -q -o " + packet + " -XMP:all " + source));
  const std::string target = picture("target.jpg", 16, 16);
  ASSERT_EQ(runOrdalith(folder, "-write_xmp '" + packet + "' -to '" + target + "'"), 0);
  EXPECT_EQ(exiftoolTags("XMP", target), exiftoolTags("XMP", packet));
  EXPECT_NE(exiftoolTags("XMP", target).find("Harbour"), std::string::npos);
}

TEST_F(BatchModesTest, Latin1IPTCIsConvertedOnce) {
  OD_REQUIRE_INSTALLED(haveTool("exiftool"), "exiftool");
  OD_REQUIRE_INSTALLED(havePillow(), "Debian's python3-pil");
  const std::string source = picture("latin.jpg", 16, 16);
  // Latin-1 values and no character-set record (exiftool writes none unless asked).
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -charset iptc=Latin '-IPTC:Caption-Abstract=Caf\xC3\xA9 "
                               "cr\xC3\xA8me' '-IPTC:Keywords=M\xC3\xBCller' -IPTC:Keywords=two\\ words " +
                               source));
  ASSERT_EQ(captureCommand("exiftool -s -s -s -IPTC:CodedCharacterSet " + source), "");
  ASSERT_EQ(captureCommand("exiftool -s -s -s -charset iptc=Latin -IPTC:Caption-Abstract " + source),
            "Caf\xC3\xA9 cr\xC3\xA8me\n");

  const std::string converted = folder.file("converted.jpg");
  ASSERT_EQ(runOrdalith(folder, "-convert '" + source + "' -to '" + converted + "'"), 0);
  EXPECT_EQ(captureCommand("exiftool -s -s -s -IPTC:Caption-Abstract " + converted), "Caf\xC3\xA9 cr\xC3\xA8me\n");
  EXPECT_EQ(captureCommand("exiftool -s -s -s -IPTC:Keywords " + converted), "M\xC3\xBCller, two words\n");

  const std::string exported = folder.file("exported.xmp");
  ASSERT_EQ(runOrdalith(folder, "-export_metadata '" + source + "' -to '" + exported + "'"), 0);
  EXPECT_EQ(captureCommand("exiftool -s -s -s -XMP-dc:Subject " + exported), "M\xC3\xBCller, two words\n");
  EXPECT_EQ(captureCommand("exiftool -s -s -s -XMP-dc:Description " + exported), "Caf\xC3\xA9 cr\xC3\xA8me\n");
}

TEST_F(BatchModesTest, ExportedXMPKeepsKeywordsWholeAndTheLabel) {
  OD_REQUIRE_INSTALLED(haveTool("exiftool"), "exiftool");
  OD_REQUIRE_INSTALLED(havePillow(), "Debian's python3-pil");
  const std::string source = picture("keywords.jpg", 16, 16);
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original '-XMP-dc:Subject=two words' -XMP-dc:Subject=sky "
                               "'-XMP-dc:Subject=Caf\xC3\xA9 cr\xC3\xA8me' -XMP-xmp:Label=Red " + source));
  const std::string exported = folder.file("exported.xmp");
  ASSERT_EQ(runOrdalith(folder, "-export_metadata '" + source + "' -to '" + exported + "'"), 0);
  EXPECT_EQ(captureCommand("exiftool -j -XMP-dc:Subject -XMP-xmp:Label " + exported + " | grep -v SourceFile"),
            captureCommand("exiftool -j -XMP-dc:Subject -XMP-xmp:Label " + source + " | grep -v SourceFile"));
  EXPECT_EQ(captureCommand("exiftool -s -s -s -XMP-xmp:Label " + exported), "Red\n");
  // Keywords are an unordered bag in their schema.
  const std::vector<std::uint8_t> bytes = test::readFileBytes(exported);
  const std::string text(bytes.begin(), bytes.end());
  const std::size_t subject = text.find("<dc:subject>");
  ASSERT_NE(subject, std::string::npos);
  EXPECT_EQ(text.compare(text.find("<rdf:", subject), 9, "<rdf:Bag>"), 0);
}

TEST_F(BatchModesTest, ResolutionReachesTheJPEGFile) {
  OD_REQUIRE_INSTALLED(haveTool("exiftool"), "exiftool");
  OD_REQUIRE_INSTALLED(havePillow(), "Debian's python3-pil");
  const std::string source = picture("in.png", 16, 16);
  for (const char* dpi : {"300", "96"}) {
    SCOPED_TRACE(dpi);
    const std::string out = folder.file(std::string("out") + dpi + ".jpg");
    ASSERT_EQ(runOrdalith(folder, "-convert '" + source + "' -resolution " + dpi + " -to '" + out + "'"), 0);
    EXPECT_EQ(captureCommand("exiftool -s -s -s -n -JFIF:XResolution -JFIF:YResolution -JFIF:ResolutionUnit " + out),
              std::string(dpi) + "\n" + dpi + "\n1\n");
  }
}

TEST_F(BatchModesTest, RunSettingsLeaveNoTrace) {
  OD_REQUIRE_INSTALLED(havePillow(), "Debian's python3-pil");
  const std::string source = picture("in.png", 20, 10);
  // The import keys hold for the run: the user's stored preferences do not change.
  UserDefaults& stored = UserDefaults::standardUserDefaults();
  std::vector<std::string> keep;
  ASSERT_EQ(runConvertMode(source.c_str(), settingsFor(folder.file("o.jpg"), &keep, {"-renderresolution", "300"})), 0);
  EXPECT_EQ(stored.doubleForKey("ODPDFImportResolution"), 300.0);
  EXPECT_TRUE(stored.boolForKey("ODImportPhotoRawForceFileBased"));
  EXPECT_TRUE(stored.persistentObjectForKey("ODPDFImportResolution").isNull());
  EXPECT_TRUE(stored.persistentObjectForKey("ODImportPhotoRawForceFileBased").isNull());
  stored.setLaunchArguments(currentProcessArguments());

  // No undo copies: a step on a document with an undo manager records nothing.
  keepNoUndoCopies();
  testsupport::Doc doc = newDocument(testsupport::filledContext(8, 8, 32, false, 1));
  ConvertSettings s;
  s.width = 4;
  s.stepPosition[kStepScale] = 0;
  runConvertSteps(context, doc.get(), s);
  EXPECT_EQ(doc.rec()->Breite, 4);
  EXPECT_FALSE(doc.bridge->undo.canUndo());
}

TEST_F(BatchModesTest, MetadataExportToTheConsole) {
  OD_REQUIRE_INSTALLED(havePillow(), "Debian's python3-pil");
  const std::string source = picture("source.png", 8, 8);
  std::string printed;
  const auto kept = CommandLineConsole::shared().print;
  CommandLineConsole::shared().print = [&](const std::string& t) { printed += t; };
  EXPECT_EQ(runMetadataExportMode(source.c_str(), nullptr), 0);
  CommandLineConsole::shared().print = kept;
  EXPECT_NE(printed.find("<x:xmpmeta"), std::string::npos);
}

}  // namespace
}  // namespace od
