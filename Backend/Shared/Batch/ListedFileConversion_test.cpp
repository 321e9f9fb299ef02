#include <algorithm>
#include "Backend/Shared/Batch/ListedFileConversion.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Backend/Formats/Save/MovieExport.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/AppKit/Workspace.h"
#include "tests/BatchConversionTestSupport.h"
#include "tests/HoldingsFixtureSupport.h"
#include "tests/SanitizerBuild.h"

#if OD_TESTS_UNDER_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace od {
namespace {

namespace fs = std::filesystem;
using test::batchFunction;
using test::BatchConversionTest;

TEST(ConversionNames, FrameNumbersAndExtensions) {
  struct Case {
    std::string name;
    SInt32 frame;
    std::string numbered;
  } frames[] = {{"photo.gif", 1, "photo001.gif"},
                {"photo.gif", 1234, "photo1234.gif"},
                {"archive.tar.gif", 2, "archive002.tar.gif"},
                {"README", 3, "README003"}};
  for (const Case& c : frames) EXPECT_EQ(frameNumberedName(c.name, c.frame), c.numbered) << c.name;

  struct Extension {
    std::string name;
    std::optional<std::string> extension;
    std::string result;
  } extensions[] = {{"a.b.tif", "png", "a.b.png"},
                    {"README", "png", "README.png"},
                    {".profile", "png", ".profile.png"},
                    {"photo.jpeg", std::nullopt, "photo"},
                    {"photo.jpeg", "", "photo"}};
  for (const Extension& e : extensions) EXPECT_EQ(replaceLastExtension(e.name, e.extension), e.result) << e.name;
}

TEST(ConversionMovieFrames, FitOrFill) {
  struct Case {
    SInt64 w, h, W, H;
    MovieFrameFit fit;
  } cases[] = {
      {100, 50, 640, 480, {0, 80, 640, 320}},   // wider: letterboxed
      {300, 400, 640, 480, {140, 0, 360, 480}},  // taller: pillarboxed
      {641, 481, 640, 480, {0, 0, 640, 480}},    // the same ratio to 1/100: stretched to fill
      {101, 50, 641, 480, {0, 81, 641, 317}},    // odd remainders go to the far side
  };
  for (const Case& c : cases) {
    const MovieFrameFit f = fitIntoMovieFrame(c.w, c.h, c.W, c.H);
    EXPECT_EQ((std::vector<SInt64>{f.x, f.y, f.width, f.height}),
              (std::vector<SInt64>{c.fit.x, c.fit.y, c.fit.width, c.fit.height}))
        << c.w << "x" << c.h;
  }
}

TEST(ConversionActionWalk, FlowControl) {
  // Functions by letter: A, B, C plain; I+/I- an If that holds or fails; E ElseIf, F End
  // If; S Stop; D Do not export; lower case inactive; X a plain function that fails.
  const std::map<char, SInt16> codes = {{'A', 3},  {'B', 4},  {'C', 5},  {'X', 6}, {'I', 18},
                                        {'E', 27}, {'F', 28}, {'D', 29}, {'S', 30}};
  struct Case {
    std::string chain;  // a '-' after an I makes it fail
    std::string ran;
    bool result;
    UInt8 exportImage;
  } cases[] = {
      {"I-AEBFC", "IBFC", true, 1},  // If (false): the ElseIf branch, End If, then C
      {"IAEBFC", "IAEFC", true, 1},  // If (true): A, then on at the End If
      {"I-AB", "I", true, 1},        // a failed If with no branch end after it ends the chain
      {"I-AIBFC", "IIBFC", true, 1}, // a failed If goes on at the next If
      {"IAEB", "IAE", true, 1},      // an ElseIf with no End If after it ends the chain
      {"AsB", "A", true, 1},         // an inactive Stop still stops
      {"AdB", "AB", true, 1},        // an inactive Do not export does nothing
      {"ADB", "A", true, 0},         // an active one keeps the image from export and stops
      {"AaB", "AB", true, 1},        // inactive functions are passed over
      {"XB", "X", false, 1},         // a failed function ends the chain
  };
  for (const Case& c : cases) {
    BatchList actions;
    std::map<const ODOldFashionedBatch*, bool> holds;
    for (std::size_t i = 0; i < c.chain.size(); ++i) {
      const char letter = c.chain[i];
      if (letter == '-') continue;
      const bool active = !std::islower(static_cast<unsigned char>(letter));
      appendBatchFromProperties(batchFunction(codes.at(char(std::toupper(letter))), {}, active), actions);
      holds[actions.back().get()] = !(i + 1 < c.chain.size() && c.chain[i + 1] == '-');
    }
    std::string ran;
    UInt8 exportImage = 1;
    const bool result = walkConversionActions(actions, &exportImage, [&](const ODOldFashionedBatch& a, UInt8* cond) {
      EXPECT_EQ(*cond, 1) << c.chain;
      for (const auto& [letter, code] : codes)
        if (code == a.action()) ran += letter;
      if (a.action() == 18) *cond = holds[&a] ? 1 : 0;
      return a.action() != 6;
    });
    EXPECT_EQ(ran, c.ran) << c.chain;
    EXPECT_EQ(result, c.result) << c.chain;
    EXPECT_EQ(exportImage, c.exportImage) << c.chain;
  }
}

TEST(ConversionSettleCheck, WaitsForAStillFileAtMostFifteenChecks) {
  test::ScratchFolder folder;
  const std::string path = folder.file("busy.png");
  std::ofstream(path) << "growing";
  const auto setModified = [&](std::chrono::seconds fromNow) {
    fs::last_write_time(path, fs::file_time_type::clock::now() + fromNow);
  };
  struct Case {
    const char* what;
    std::chrono::seconds modified;
    bool settles;
    int sleeps;
  } cases[] = {
      {"at rest for an hour", std::chrono::seconds(-3600), true, 0},
      {"written a moment ago, still afterwards", std::chrono::seconds(0), true, 1},
      {"still changing", std::chrono::seconds(3600), false, 14},
  };
  for (const Case& c : cases) {
    setModified(c.modified);
    int sleeps = 0;
    const bool settled = waitForFileToSettle(path, 15, std::chrono::milliseconds(2000), [&](std::chrono::milliseconds) {
      ++sleeps;
      // A file written a moment ago is left alone while the interval passes; a file
      // still changing changes again.
      if (c.modified.count() == 0) setModified(std::chrono::seconds(-3));
      if (c.modified.count() > 0) setModified(c.modified + std::chrono::seconds(sleeps));
    });
    EXPECT_EQ(settled, c.settles) << c.what;
    EXPECT_EQ(sleeps, c.sleeps) << c.what;
  }
  EXPECT_TRUE(waitForFileToSettle(folder.file("gone.png"), 15, std::chrono::milliseconds(2000),
                                  [](std::chrono::milliseconds) { FAIL() << "no wait for a missing file"; }));
}

TEST(ConversionFrameSplit, DestinationsThatHoldOneImage) {
  struct Case {
    SInt16 format;
    bool split;
  } cases[] = {{0, true}, {-1, true}, {11, true}, {26, true}, {4, false}, {15, false}, {17, false}};
  for (const Case& c : cases) {
    T_MehrfachKonvertRecS run{};
    run.ZielFormatIndex = c.format;
    EXPECT_EQ(destinationNeedsFrameSplit(&run), c.split) << c.format;
  }
  EXPECT_TRUE(destinationNeedsFrameSplit(nullptr));
}

/// The picture files of the run: three sizes of picture in three formats, an animated
/// GIF of 3 frames and a PNG cut off before its image data, listed in the middle.
const char* const kMixedSources = R"(
Image.new('RGB', (1200, 900), (200, 30, 30)).save(d + '/big.png')
Image.new('RGB', (1000, 1500), (30, 200, 30)).save(d + '/photo.jpg', quality=90)
Image.new('RGB', (400, 300), (30, 30, 200)).save(d + '/small.tif')
frames = [Image.new('L', (300, 200), i * 60) for i in range(3)]
frames[0].save(d + '/anim.gif', save_all=True, append_images=frames[1:], duration=[100, 200, 300], loop=0)
Image.new('RGB', (640, 480), (90, 90, 90)).save(d + '/c_cut.png', compress_level=0)
data = open(d + '/c_cut.png', 'rb').read()
open(d + '/c_cut.png', 'wb').write(data[:40])
)";

TEST_F(BatchConversionTest, RunOverPillowFilesWithConditionsAndExistingTargets) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("identify"), "ImageMagick");
  makeSources(kMixedSources);
  defaults->setBool(true, "ODConvertAndModifyChangeExtension");
  std::ofstream(output("small.jpg")) << "an older file of that name";
  const std::string kept = sha256(output("small.jpg"));

  const std::vector<ODOrderedDictionary> batch = {
      batchFunction(18, {{"widthActive", 1}, {"widthMin", 800}, {"widthMax", 100000}}),
      batchFunction(90, {{"units", 0}, {"longEdge", 1000.0}, {"algorithm", 3}}),
      batchFunction(27),
      batchFunction(25, {{"sharpenValue", 50}, {"sharpenKind", 0}}),
      batchFunction(28),
      batchFunction(52, {{"format", 11}}),
  };
  runBatch(batch, 11);

  EXPECT_EQ(outputNames(), (std::vector<std::string>{"anim001.jpg", "anim002.jpg", "anim003.jpg", "big.jpg",
                                                     "photo.jpg", "small.jpg"}));
  const std::map<std::string, std::string> sizes = {{"anim001.jpg", "JPEG 300 200\n"}, {"anim003.jpg", "JPEG 300 200\n"},
                                                    {"big.jpg", "JPEG 1000 750\n"}, {"photo.jpg", "JPEG 667 1000\n"}};
  for (const auto& [name, expected] : sizes) EXPECT_EQ(identify(output(name)), expected) << name;
  EXPECT_EQ(sha256(output("small.jpg")), kept) << "an existing target stays unless replacing was asked";
  // A fresh installation gives each output its custom icon, as the desktop's thumbnails
  // (no "._" companion file beside it).
  EXPECT_TRUE(hasCurrentFreedesktopThumbnails(output("photo.jpg")));
  EXPECT_FALSE(fs::exists(output("._photo.jpg")));
  EXPECT_TRUE(logged("c_cut.png")) << "the file that does not open is named in the batch log";
  // One report as each of the five files starts, counting the files finished by then
  // (files are converted at the same time, so several may start before one finishes).
  ASSERT_EQ(progress.size(), 6u);
  EXPECT_EQ(progress.front(), 0);
  EXPECT_EQ(progress.back(), 255);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  for (std::size_t i = 0; i < 5; ++i) EXPECT_LE(progress[i], SInt16(20 * i)) << i;

  // Asked to replace: the existing target is replaced by the conversion.
  defaults->setBool(true, "ODConvertAndModifyForceOverwrite");
  progress.clear();
  runBatch(batch, 11);
  EXPECT_EQ(identify(output("small.jpg")), "JPEG 400 300\n");
}

TEST_F(BatchConversionTest, AnimationsSplitIntoFramesUnlessTheDestinationHoldsThem) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  makeSources(R"(
frames = [Image.new('L', (30, 20), i * 60) for i in range(3)]
frames[0].save(d + '/anim.gif', save_all=True, append_images=frames[1:], duration=[100, 200, 300], loop=0)
)");
  // To PNG without a changed extension: one output per frame, each pass opening anew.
  defaults->setBool(false, "ODConvertAndModifyChangeExtension");
  runBatch({}, 26);
  EXPECT_EQ(outputNames(), (std::vector<std::string>{"anim001.gif", "anim002.gif", "anim003.gif"}));
  const std::string framesRead = "import sys\nfrom PIL import Image\n"
                                 "for p in sys.argv[1:]:\n"
                                 "  im = Image.open(p)\n"
                                 "  print(im.format, getattr(im, 'n_frames', 1), im.convert('L').getpixel((0, 0)))\n";
  std::ofstream(folder.at("frames.py")) << framesRead;
  EXPECT_EQ(test::captureCommand("/usr/bin/python3 " + folder.at("frames.py") + " " + output("anim001.gif") + " " +
                                 output("anim002.gif") + " " + output("anim003.gif")),
            "PNG 1 0\nPNG 1 60\nPNG 1 120\n");

  // To GIF the film stays whole: every frame once, the last one too.
  fs::remove_all(destinationFolder());
  fs::create_directories(destinationFolder());
  runBatch({}, 4);
  EXPECT_EQ(outputNames(), (std::vector<std::string>{"anim.gif"}));
  EXPECT_EQ(test::captureCommand("/usr/bin/python3 " + folder.at("frames.py") + " " + output("anim.gif")),
            "GIF 3 0\n");
}

TEST_F(BatchConversionTest, PhotoshopLayersAsSeparateFilesWriteOneOutputPerLayer) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::havePythonModule("numpy"), "Debian's python3-pil and python3-numpy");
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  // Three whole-canvas layers that differ from each other and from the merged picture.
  makeSources(R"(
import subprocess
names = ['Bottom', 'one', 'two']
Image.new('RGB', (16, 12), (90, 60, 30)).save(d + '/merged.png')
args = ['convert', d + '/merged.png']
for i, name in enumerate(names):
  im = Image.new('RGB', (16, 12), (40 + 80 * i, 200 - 70 * i, 30 * i))
  im.paste((255, 255 - 100 * i, 0), (i * 4, i * 3, i * 4 + 5, i * 3 + 4))
  im.save(d + '/../' + name + '.png')
  args += ['(', d + '/../' + name + '.png', '-set', 'label', name, ')']
subprocess.check_call(args + ['-type', 'TrueColor', d + '/../layers.psd'])
import os
os.remove(d + '/merged.png')
os.rename(d + '/../layers.psd', d + '/layers.psd')
)");
  // Each output against ImageMagick's own reading of that layer (layer N is image N + 1).
  std::ofstream(folder.at("same.py")) << "import subprocess, sys\nimport numpy as np\nfrom PIL import Image\n"
                                         "psd, outputs = sys.argv[1], sys.argv[2:]\n"
                                         "for n, out in enumerate(outputs):\n"
                                         "  ref = subprocess.run(['convert', '%s[%d]' % (psd, n + 1), 'png:-'],\n"
                                         "                       capture_output=True, check=True, timeout=60).stdout\n"
                                         "  import io\n"
                                         "  a = np.asarray(Image.open(io.BytesIO(ref)).convert('RGB'), dtype=int)\n"
                                         "  b = np.asarray(Image.open(out).convert('RGB'), dtype=int)\n"
                                         "  print(out.rsplit('/', 1)[1], a.shape == b.shape and int(abs(a - b).max()) == 0)\n";
  const auto sameAsLayers = [&](const std::vector<std::string>& names) {
    std::string command = "/usr/bin/python3 " + folder.at("same.py") + " " + source("layers.psd");
    std::string expected;
    for (const std::string& name : names) {
      command += " " + output(name);
      expected += name + " True\n";
    }
    EXPECT_EQ(test::captureCommand(command), expected);
  };
  defaults->setBool(true, "ODConvertAndModifyChangeExtension");
  context->setConvertAndModifyPhotoshopLayersSeparately(true);

  // Named as an animation's frames are.
  runBatch({}, 26);
  const std::vector<std::string> numbered = {"layers001.png", "layers002.png", "layers003.png"};
  EXPECT_EQ(outputNames(), numbered);
  sameAsLayers(numbered);

  // Named after the layers.
  fs::remove_all(destinationFolder());
  fs::create_directories(destinationFolder());
  setParamConvertAndModifyPhotoshopNamesAsLayers(context->paramPtr(), 1);
  runBatch({}, 26);
  setParamConvertAndModifyPhotoshopNamesAsLayers(context->paramPtr(), 0);
  const std::vector<std::string> named = {"Bottom.png", "one.png", "two.png"};
  EXPECT_EQ(outputNames(), named);
  sameAsLayers(named);

  // Without the setting the file gives one output, its merged picture.
  fs::remove_all(destinationFolder());
  fs::create_directories(destinationFolder());
  context->setConvertAndModifyPhotoshopLayersSeparately(false);
  runBatch({}, 26);
  EXPECT_EQ(outputNames(), (std::vector<std::string>{"layers.png"}));
}

// A run writing each file over itself in its own format: a file is replaced only when
// the written one keeps what it held (its plates, depth, alpha, layers and pages, judged
// by ImageMagick); otherwise it stays byte for byte and the log says why.
TEST_F(BatchConversionTest, AFileWrittenOverItselfKeepsWhatItHoldsOrStays) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("tiffcp") && test::haveTool("identify"),
                       "imagemagick and libtiff-tools");
  const std::string work = folder.path + "/made";
  fs::create_directories(work);
  std::vector<test::HoldingsFixture> fixtures;
  ASSERT_TRUE(test::holdingsFixtures(work, &fixtures));
  // The files that must stay as they were: their plates are given only as their RGB
  // rendering. Every other one is kept whole or stays.
  const std::set<std::string> stays = {"cmyk8_big.tif", "cmyk16_big.tif", "cmyka16.tif"};
  std::map<std::string, std::string> held;
  std::map<std::string, std::vector<std::uint8_t>> before;
  for (const test::HoldingsFixture& c : fixtures) {
    const std::string path = source(c.name);
    ASSERT_TRUE(test::makeHoldingsFixture(c, path)) << c.name;
    held[c.name] = test::identifiedHoldings(path);
    before[c.name] = test::readFileBytes(path);
  }
  defaults->setBool(true, "ODConvertAndModifyUseOriginalFormat");
  defaults->setBool(true, "ODConvertAndModifyForceOverwrite");
  ODDictionaryUserDefaults parameters;
  parameters.setInteger(3, "ODConvertAndModifyDestinationFormat");
  const std::string from = sourceFolder();
  const std::vector<ODOrderedDictionary> functions = {batchFunction(25, {{"sharpenValue", 50}, {"sharpenKind", 0}})};
  runConvertAndModifyBatch(context, sourcePaths(), &from, &from, &functions, 1, &parameters, &progressCallback, this,
                           0);
  for (const test::HoldingsFixture& c : fixtures) {
    SCOPED_TRACE(c.name);
    const std::string path = source(c.name);
    EXPECT_EQ(test::identifiedHoldings(path), held[c.name]);
    if (test::readFileBytes(path) == before[c.name]) {
      // Left as it was: the log names the file and what it would have lost.
      EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& line) {
        return line.find(c.name) != std::string::npos && line.find("left as it was") != std::string::npos;
      }));
    } else {
      EXPECT_FALSE(stays.count(c.name));
    }
  }
}

TEST_F(BatchConversionTest, SourceIsDeletedOnlyAfterAnOutputWasWritten) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  makeSources(R"(
for name in ['kept_by_function', 'skipped_by_user', 'converted']:
  Image.new('RGB', (20, 10), (1, 2, 3)).save(d + '/' + name + '.png')
open(d + '/unreadable.png', 'wb').write(b'\x89PNG\r\n\x1a\n broken')
)");
  defaults->setBool(true, "ODConvertAndModifyDeleteFileAfterConversion");
  defaults->setBool(true, "ODConvertAndModifyChangeExtension");
  std::ofstream(output("skipped_by_user.jpg")) << "x";
  // One name is kept from export by a function; the existing target is skipped by the
  // answer to the question.
  const std::vector<ODOrderedDictionary> batch = {batchFunction(50, {{"text", "kept_by"}})};
  runBatch(batch, 11);
  EXPECT_TRUE(fs::exists(source("kept_by_function.png")));
  EXPECT_TRUE(fs::exists(source("skipped_by_user.png")));
  EXPECT_TRUE(fs::exists(source("unreadable.png")));
  EXPECT_FALSE(fs::exists(source("converted.png")));
  EXPECT_TRUE(fs::exists(output("converted.jpg")));

  // Skipped without a question because the destination exists.
  makeSources("Image.new('RGB', (20, 10), (1, 2, 3)).save(d + '/skipped_existing.png')\n");
  std::ofstream(output("skipped_existing.jpg")) << "x";
  defaults->setBool(true, "kODConvertAndModifyIgnoreIfDestExist");
  runBatch({}, 11);
  EXPECT_TRUE(fs::exists(source("skipped_existing.png")));
  EXPECT_EQ(test::readFileBytes(output("skipped_existing.jpg")), (std::vector<std::uint8_t>{'x'}));
}

TEST_F(BatchConversionTest, DeleteOriginalDeletesTheSourceOnlyOnceItsEditedFileIsWritten) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  makeSources(R"(
for name in ['kept_by_function', 'converted', 'later']:
  Image.new('RGB', (20, 10), (1, 2, 3)).save(d + '/' + name + '.png')
open(d + '/unreadable.png', 'wb').write(b'\x89PNG\r\n\x1a\n broken')
)");
  defaults->setBool(true, "ODConvertAndModifyChangeExtension");
  // The function stands first: the source is still there when the later functions run,
  // and goes only after the write.
  const std::vector<ODOrderedDictionary> batch = {batchFunction(32, {}), batchFunction(50, {{"text", "kept_by"}})};
  runBatch(batch, 11);
  EXPECT_TRUE(fs::exists(source("kept_by_function.png")));
  EXPECT_TRUE(fs::exists(source("unreadable.png")));
  EXPECT_FALSE(fs::exists(source("converted.png")));
  EXPECT_TRUE(fs::exists(output("converted.jpg")));
  EXPECT_FALSE(fs::exists(source("later.png")));
  EXPECT_TRUE(fs::exists(output("later.jpg")));
}

TEST_F(BatchConversionTest, UnlabelledKindLabelsOnlyConvertedFiles) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  makeSources(R"(
Image.new('RGB', (20, 10), (1, 2, 3)).save(d + '/good.png')
Image.new('RGB', (20, 10), (1, 2, 3)).save(d + '/done.png')
open(d + '/broken.png', 'wb').write(b'\x89PNG\r\n\x1a\n broken')
)");
  const FSRef done = folder.ref("in/done.png");
  if (setFinderLabel(1, &done) != noErr) GTEST_SKIP() << "no extended attributes on this file system";
  SInt64 label = 0;
  getFinderLabelOfFile(&label, done);
  if (label != 1) GTEST_SKIP() << "no extended attributes on this file system";
  defaults->setBool(true, "ODConvertAndModifyChangeExtension");
  runBatch({}, 11, 2);
  EXPECT_EQ(outputNames(), (std::vector<std::string>{"good.jpg"})) << "a file labelled done is passed over";
  const auto labelOf = [&](const char* name) {
    SInt64 l = 0;
    getFinderLabelOfFile(&l, folder.ref(std::string("in/") + name));
    return l;
  };
  EXPECT_EQ(labelOf("good.png"), 1);
  EXPECT_EQ(labelOf("broken.png"), 0) << "a failed conversion is tried again by the next run";
}

/// The text of the conversion protocol written below the data folder.
std::string conversionProtocol(const std::string& dataFolder) {
  std::string protocol;
  for (const auto& e : fs::recursive_directory_iterator(dataFolder))
    if (e.is_regular_file() && e.path().filename().string().find("Protocol") != std::string::npos)
      protocol = test::captureCommand("cat '" + e.path().string() + "'");
  return protocol;
}

TEST_F(BatchConversionTest, ConversionLogAndKeptDates) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  makeSources("Image.new('RGBA', (64, 48), (1, 2, 3, 255)).save(d + '/a.png')\n");
  const std::string logFolder = folder.at("data");
  setenv("XDG_DATA_HOME", logFolder.c_str(), 1);
  defaults->setBool(true, "ODConvertAndModifyCreateCompleteLog");
  defaults->setBool(true, "ODConvertAndModifyKeepDate");
  defaults->setBool(true, "ODConvertAndModifyChangeExtension");
  runBatch({batchFunction(90, {{"units", 0}, {"longEdge", 32.0}, {"algorithm", 3}})}, 11);
  unsetenv("XDG_DATA_HOME");

  const std::string protocol = conversionProtocol(logFolder);
  EXPECT_EQ(protocol, source("a.png") + "\t64\t48\t32\t" + output("a.jpg") + "\t32\t24\t32\r");
  struct stat in {}, out {};
  ASSERT_EQ(stat(source("a.png").c_str(), &in), 0);
  ASSERT_EQ(stat(output("a.jpg").c_str(), &out), 0);
  EXPECT_EQ(in.st_mtime, out.st_mtime);
}

TEST_F(BatchConversionTest, CompositeMovieFramesAreFittedOnBlackAndKeepTheirDelays) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  defaults->setInteger(1, "kODConvertAndModifyCompositeMovieDimensions");
  defaults->setInteger(640, "kODConvertAndModifyCompositeMovieWidth");
  defaults->setInteger(480, "kODConvertAndModifyCompositeMovieHeight");
  testsupport::ContextPtr red(ODQCreateXRGBBitmapContext(100, 50));
  CGContextSetRGBFillColor(red.get(), 1, 0, 0, 1);
  CGContextFillRect(red.get(), CGRectMake(0, 0, 100, 50));
  testsupport::Doc picture = newDocument(std::move(red));
  T_MehrfachKonvertRecS run{};
  ASSERT_TRUE(addCompositeMovieFrame(context, &run, picture.get()));
  EXPECT_EQ(run.qtindex, 1);
  EXPECT_EQ(run.qtAbsolutIndex, 1);
  EXPECT_EQ(run.delayArrValid, 0) << "a still image brings no delay";
  // Drawn 640 x 320 at (0, 80) from the top: rows 0-79 and 400-479 stay black.
  const std::string frame = temporaryFramePath(0);
  std::ofstream(folder.at("rows.py")) << "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
                                         "print(im.size, [im.getpixel((320, y)) for y in (79, 80, 399, 400)])\n";
  EXPECT_EQ(test::captureCommand("/usr/bin/python3 " + folder.at("rows.py") + " " + frame),
            "(640, 480) [(0, 0, 0), (255, 0, 0), (255, 0, 0), (0, 0, 0)]\n");
  fs::remove(frame);

  // The run keeps the delays of its first 1,024 frames; a frame beyond them is written
  // without touching the record past its table.
  makeSources(R"(
frames = [Image.new('L', (16, 8), i * 60) for i in range(2)]
frames[0].save(d + '/anim.gif', save_all=True, append_images=frames[1:], duration=[70, 90], loop=0)
)");
  testsupport::Doc film = open("in/anim.gif");
  ASSERT_TRUE(film.get() && isFrameAnimationFilm(film.get()));
  run.qtindex = 1023;
  run.Next = &run;
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(addCompositeMovieFrame(context, &run, film.get()));
  EXPECT_EQ(run.delayArr[1023], 70);
  EXPECT_EQ(run.delayArrValid, 1);
  EXPECT_EQ(run.Next, &run);
  EXPECT_EQ(run.qtindex, 1025);
  for (SInt64 k : {1023, 1024}) {
    EXPECT_TRUE(fs::exists(temporaryFramePath(k))) << k;
    fs::remove(temporaryFramePath(k));
  }
}

TEST_F(BatchConversionTest, RunWideOutputsCollectTheFiles) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("identify") && test::haveTool("pdfinfo") && test::haveTool("ffprobe"),
                       "ImageMagick, poppler-utils and ffmpeg");
  const auto fresh = [&](const std::string& sources) {
    fs::remove_all(sourceFolder());
    fs::remove_all(destinationFolder());
    fs::create_directories(sourceFolder());
    fs::create_directories(destinationFolder());
    makeSources(sources);
  };
  const std::string threeStills = "for i, n in enumerate('abc'):\n  Image.new('RGB', (40, 30), (60 * i, 0, 0)).save(d + '/' + n + '.png')\n";
  const auto count = [](const std::string& command) { return test::captureCommand(command); };
  defaults->setBool(true, "ODConvertAndModifyChangeExtension");

  // Every file a page of one TIFF.
  fresh(threeStills);
  defaults->setInteger(1, "ODSaveTIFFMultipageKind");
  defaults->setBool(true, "ODSaveTIFFEmbedEXIF");
  runBatch({}, 3);
  defaults->removeObjectForKey("ODSaveTIFFMultipageKind");
  EXPECT_EQ(outputNames(), (std::vector<std::string>{"a.tif"}));
  EXPECT_EQ(count("identify '" + output("a.tif") + "' | wc -l"), "3\n");
  EXPECT_TRUE(defaults->boolForKey("ODSaveTIFFEmbedEXIF")) << "turned off only while pages are appended";

  // Every file a frame of one GIF.
  fresh(threeStills);
  defaults->setInteger(1, "ODSaveOptionGIFCreateFilm");
  runBatch({}, 4);
  defaults->removeObjectForKey("ODSaveOptionGIFCreateFilm");
  EXPECT_EQ(outputNames(), (std::vector<std::string>{"a.gif"}));
  EXPECT_EQ(count("identify '" + output("a.gif") + "' | wc -l"), "3\n");

  // Every file one movie frame.
  fresh(threeStills);
  defaults->setBool(true, "ODConvertAndModifyCombineAllMediaIntoOneMovie");
  defaults->setObject(PropertyValue(std::string("all.mov")), "ODConvertAndModifyCompositeMovieName");
  runBatch({}, 15);
  defaults->removeObjectForKey("ODConvertAndModifyCombineAllMediaIntoOneMovie");
  EXPECT_EQ(outputNames(), (std::vector<std::string>{"all.mov"}));
  EXPECT_EQ(count("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 '" +
                  output("all.mov") + "'"),
            "3\n");

  // Every file a frame of the run's PICS file, named after the first file.
  fresh(threeStills);
  setParamCreatePICSFileFromSource(params, 1);
  runBatch({}, 17);
  setParamCreatePICSFileFromSource(params, 0);
  EXPECT_EQ(outputNames(), (std::vector<std::string>{"a.PICS"}));
  EXPECT_TRUE(fs::exists(output("._a.PICS"))) << "the frames live in its resource fork";
  ResourceMapFile* pics = nullptr;
  const FSRef picsFile = folder.ref("out/a.PICS");
  ASSERT_EQ(openResourceMapFile(&picsFile, fsRdPerm, &pics), noErr);
  EXPECT_EQ(countResourcesInMapFile(pics, FOUR_CHAR_CODE("PICT")), 3);
  closeResourceMapFile(&pics);

  // The frames of an animation pages of one PDF per source file.
  fresh(R"(
frames = [Image.new('L', (30, 20), i * 60) for i in range(3)]
frames[0].save(d + '/anim.gif', save_all=True, append_images=frames[1:], duration=[100, 200, 300], loop=0)
Image.new('RGB', (40, 30), (0, 0, 0)).save(d + '/still.png')
)");
  runBatch({}, 73);
  EXPECT_EQ(outputNames(), (std::vector<std::string>{"anim.pdf", "still.pdf"}));
  EXPECT_EQ(count("pdfinfo '" + output("anim.pdf") + "' | grep '^Pages:' | tr -s ' '"), "Pages: 3\n");
  EXPECT_EQ(count("pdfinfo '" + output("still.pdf") + "' | grep '^Pages:' | tr -s ' '"), "Pages: 1\n");

  // Movie to movie: each movie's frames become a movie of its own.
  fresh("");
  ASSERT_TRUE(test::runCommand("ffmpeg -v error -f lavfi -i testsrc=size=32x16:rate=4 -frames:v 4 -c:v mjpeg '" +
                                   source("clip.avi") + "'",
                               folder.at("ffmpeg.log")));
  runBatch({}, 15, 33);
  EXPECT_EQ(outputNames(), (std::vector<std::string>{"clip.mov"}));
  EXPECT_EQ(count("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 '" +
                  output("clip.mov") + "'"),
            "4\n");
}

TEST_F(BatchConversionTest, PagesDocumentsToPDFKeepTheirOwnPreview) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("img2pdf") && test::haveTool("pdfinfo"), "Debian's img2pdf and poppler-utils");
  // Two Pages documents with a two-page img2pdf preview, one without any, and an older
  // memo.pdf in the destination that the existing-target rule keeps.
  makeSources(R"(
import os, subprocess, zipfile
Image.new('RGB', (40, 30), (30, 160, 90)).save(d + '/../p1.png')
Image.new('RGB', (20, 50), (200, 10, 10)).save(d + '/../p2.png')
subprocess.check_call(['img2pdf', '-o', d + '/../preview.pdf', d + '/../p1.png', d + '/../p2.png'])
for name in ('letter.pages', 'memo.pages', 'plain.pages'):
    with zipfile.ZipFile(d + '/' + name, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('index.xml', '<document/>')
        if name != 'plain.pages':
            z.writestr('QuickLook/Preview.pdf', open(d + '/../preview.pdf', 'rb').read())
)");
  const std::string preview = folder.at("preview.pdf");
  defaults->setBool(true, "ODConvertAndModifyChangeExtension");
  std::ofstream(output("memo.pdf")) << "an older file of that name";
  const std::string kept = sha256(output("memo.pdf"));
  const std::string logFolder = folder.at("data");
  setenv("XDG_DATA_HOME", logFolder.c_str(), 1);
  defaults->setBool(true, "ODConvertAndModifyCreateCompleteLog");
  runBatch({}, 73);
  defaults->setBool(false, "ODConvertAndModifyCreateCompleteLog");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(outputNames(), (std::vector<std::string>{"letter.pdf", "memo.pdf"}));
  const std::string protocol = conversionProtocol(logFolder);
  EXPECT_NE(protocol.find(source("letter.pages") + "\t"), std::string::npos) << protocol;
  EXPECT_NE(protocol.find("\t" + output("letter.pdf") + "\t"), std::string::npos) << "the copy is logged as its output";
  EXPECT_EQ(test::readFileBytes(output("letter.pdf")), test::readFileBytes(preview)) << "the preview copied whole";
  EXPECT_EQ(sha256(output("memo.pdf")), kept) << "an existing target stays unless replacing was asked";
  EXPECT_TRUE(logged("plain.pages")) << "without a preview the document opens no more than elsewhere";

  // A batch function works on the picture: the output is that picture, saved as a PDF.
  defaults->setBool(true, "ODConvertAndModifyForceOverwrite");
  runBatch({batchFunction(90, {{"units", 0}, {"longEdge", 20.0}, {"algorithm", 3}})}, 73);
  EXPECT_NE(test::readFileBytes(output("letter.pdf")), test::readFileBytes(preview));
  EXPECT_EQ(test::captureCommand("pdfinfo '" + output("letter.pdf") + "' | grep '^Pages:' | tr -s ' '"),
            "Pages: 1\n");
}

TEST_F(BatchConversionTest, FirstOfFolderKindConvertsOneFilePerFolder) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  makeSources(R"(
import os
for sub, names in [('one', 'ab'), ('two', 'cd')]:
  os.makedirs(d + '/' + sub)
  for n in names:
    Image.new('RGB', (8, 8), (1, 2, 3)).save(d + '/' + sub + '/' + n + '.png')
)");
  defaults->setBool(true, "ODConvertAndModifyChangeExtension");
  std::vector<std::string> paths;
  for (const char* p : {"one/a.png", "one/b.png", "two/c.png", "two/d.png"}) paths.push_back(source(p));
  ODDictionaryUserDefaults parameters;
  parameters.setInteger(11, "ODConvertAndModifyDestinationFormat");
  const std::string from = sourceFolder(), to = destinationFolder();
  runConvertAndModifyBatch(context, paths, &from, &to, nullptr, kBatchKindFirstOfFolder, &parameters, nullptr,
                           nullptr, 0);
  std::vector<std::string> written;
  for (const auto& e : fs::recursive_directory_iterator(destinationFolder()))
    if (e.is_regular_file() && e.path().filename().string().rfind("._", 0) != 0)
      written.push_back(fs::relative(e.path(), destinationFolder()).string());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"one/a.jpg", "two/c.jpg"}));
}

/// A run of 200 small files leaves nothing allocated behind it.
TEST_F(BatchConversionTest, TwoHundredFileRunLeavesNoLeaks) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  makeSources(R"(
for i in range(200):
  Image.new('RGB', (24, 16), (i, 2 * i % 256, 3)).save(d + '/f%03d.png' % i)
)");
  defaults->setBool(true, "ODConvertAndModifyChangeExtension");
  const auto openDescriptors = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
  };
  // A file left open per picture would add 200; a few may be opened once for the life of
  // the process.
  const auto descriptorsBefore = openDescriptors();
  runBatch({batchFunction(25, {{"sharpenValue", 50}, {"sharpenKind", 0}})}, 26);
  EXPECT_LE(openDescriptors(), descriptorsBefore + 8) << "the run left files open";
  std::vector<std::string> expected;
  for (int i = 0; i < 200; ++i) expected.push_back("f" + std::string(i < 10 ? "00" : i < 100 ? "0" : "") +
                                                   std::to_string(i) + ".png");
  ASSERT_EQ(outputNames(), expected);
  // Every output is its own source's picture: a flat colour stays flat under sharpening,
  // and PNG keeps it exactly.
  ASSERT_TRUE(test::runPython(folder.path, R"(
import sys
from PIL import Image
d = sys.argv[1]
bad = []
for i in range(200):
  im = Image.open(d + '/f%03d.png' % i).convert('RGB')
  want = (i, 2 * i % 256, 3)
  lo, hi = zip(*im.getextrema())
  if im.size != (24, 16) or lo != want or hi != want:
    bad.append((i, im.size, lo, hi))
if bad:
  print(bad)
  sys.exit(1)
)", destinationFolder()))
      << [&] {
           const std::vector<std::uint8_t> log = test::readFileBytes(folder.path + "/python.log");
           return std::string(log.begin(), log.end());
         }();
#if OD_TESTS_UNDER_SANITIZER
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

/// Peak memory of long runs, measured from outside with /usr/bin/time and not asserted:
/// OD_BATCH_MEMORY_FOLDER names a folder of pictures made beforehand (so that making
/// them does not count), converted to JPEG with one function.
TEST_F(BatchConversionTest, DISABLED_LongRunForMemoryMeasurement) {
  const char* from = std::getenv("OD_BATCH_MEMORY_FOLDER");
  ASSERT_TRUE(from) << "OD_BATCH_MEMORY_FOLDER names the folder of pictures";
  std::vector<std::string> paths;
  for (const auto& e : fs::directory_iterator(from)) paths.push_back(e.path().string());
  defaults->setBool(true, "ODConvertAndModifyChangeExtension");
  ODDictionaryUserDefaults parameters;
  parameters.setInteger(11, "ODConvertAndModifyDestinationFormat");
  const std::vector<ODOrderedDictionary> batch = {batchFunction(25, {{"sharpenValue", 50}, {"sharpenKind", 0}})};
  const std::string to = destinationFolder();
  runConvertAndModifyBatch(context, paths, nullptr, &to, &batch, 1, &parameters, nullptr, nullptr, 0);
  EXPECT_EQ(outputNames().size(), paths.size());
}

}  // namespace
}  // namespace od
