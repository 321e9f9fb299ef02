/*
 * Drives the bridge's measuring, text, profile, QR code, plug-in, EXIF and movie commands on real
 * documents and compares the results with what independent tools say. Pictures are made in the
 * fixture's folder by Pillow, qrencode or exiftool, then opened through the bridge; numpy, zbarimg
 * and ffprobe supply expected values. Alerts, opened addresses and change notices are recorded, so
 * a test can check what the user would have seen. These records are shared state that grows, so a
 * test that runs a command repeatedly clears them in between. The address check is a free function
 * and is tested without the fixture.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Backend/Shared/Editing/ShapeDrawing.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/Pasteboard/ODPasteboard.h"
#include "Platform/AVFoundation/MovieAccess.h"
#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Bridge/DataBridge/DataBridgeCommandsTestSupport.h"
#include "tests/FontconfigLeakSuppression.h"

namespace od {
namespace {

using namespace testsupport;
using RGB = std::array<std::uint8_t, 3>;

// Adds a pasteboard held in memory and a maker of QR code pictures to the common bridge fixture,
// so the copy commands don't touch the desktop's own pasteboard.
class DataBridgeMeasure : public DataBridgeCommands {
 protected:
  // The base is set up first, and each test gets a new, empty pasteboard, so nothing copied by an
  // earlier test is found.
  void SetUp() override {
    DataBridgeCommands::SetUp();
    installGeneralPasteboard(std::make_shared<ODMemoryPasteboard>());
  }
  // Undoes SetUp in reverse order: the pasteboard is taken out before the base fixture goes.
  void TearDown() override {
    installGeneralPasteboard(nullptr);
    DataBridgeCommands::TearDown();
  }
  /// A PNG of the QR codes of the texts side by side, made by qrencode.
  void qrPicture(const std::vector<std::string>& texts, const std::string& name) {
    // Builds the text of a Python list and leaves it open; the script below closes it. The comma
    // after the last entry is valid Python.
    std::string list = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const std::string file = folder.path + "/code" + std::to_string(i) + ".png";
      // The text stands in single quotes on a shell command line, so it must not contain one
      // itself. A failed assertion here leaves only this helper, not the calling test, which then
      // stops when the picture can't be opened.
      ASSERT_TRUE(test::runCommand("qrencode -s 6 -m 4 -o '" + file + "' '" + texts[i] + "'"));
      list += "'" + file + "',";
    }
    // Of the two closing brackets the first ends the file list and the second the comprehension.
    // Each code is followed by 20 white pixels, so three codes of width w make a picture 3w + 60
    // wide, and the gaps keep the codes apart.
    pillow("codes = [Image.open(p).convert('RGB') for p in " + list + "]]\n"
           "w = sum(c.width for c in codes) + 20 * len(codes); h = max(c.height for c in codes)\n"
           "out = Image.new('RGB', (w, h), (255, 255, 255)); x = 0\n"
           "for c in codes: out.paste(c, (x, 0)); x += c.width + 20\n"
           "out.save(d + '/" + name + "')\n");
  }
};

// One plain-web code: "OK" and "Open in Web Browser", whose answer opens the address.
// A secure address, or text that only contains "http://" without being an address, gets
// "OK" alone; nothing is opened.
TEST_F(DataBridgeMeasure, OneQRCode) {
  OD_REQUIRE_INSTALLED(test::haveTool("qrencode"), "Debian's qrencode");
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  struct Case {
    const char* text;
    bool browserButton;
  };
  for (const Case k : {Case{"http://example.org/a?b=1", true}, Case{"https://example.org/", false},
                       Case{"see http://exa mple.org", false}, Case{"http://-bad-/", false}}) {
    SCOPED_TRACE(k.text);
    qrPicture({k.text}, "one.png");
    auto bridge = open("one.png");
    ASSERT_TRUE(bridge);
    // The records pile up across the loop; without clearing, the second round would find two
    // alerts.
    alerts.clear();
    openedURLs.clear();
    // The answer 1 presses the second button, which exists only where the browser is offered; 0 is
    // "OK".
    alertAnswer = k.browserButton ? 1 : 0;
    EXPECT_TRUE(bridge->applyFindQRCode());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, std::string("The following QR code was found:\n") + k.text);
    const std::vector<std::string> buttons = k.browserButton ? std::vector<std::string>{"OK", "Open in Web Browser"}
                                                             : std::vector<std::string>{"OK"};
    EXPECT_EQ(alerts[0].buttons, buttons);
    // For the refused texts the expected list is empty, which proves that nothing was opened.
    EXPECT_EQ(openedURLs, k.browserButton ? std::vector<std::string>{k.text} : std::vector<std::string>{});
  }
}

// Three codes: the texts zbarimg reads, each once, joined by ",\n"; no code: the sorry
// alert and NO.
TEST_F(DataBridgeMeasure, SeveralOrNoQRCodes) {
  OD_REQUIRE_INSTALLED(test::haveTool("qrencode"), "Debian's qrencode");
  OD_REQUIRE_INSTALLED(test::haveTool("zbarimg"), "Debian's zbar-tools");
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  qrPicture({"first code", "second code", "third code"}, "three.png");
  // zbarimg reads the same picture, so the expected texts come from a second decoder and not from
  // the input list.
  const std::string read = test::captureCommand("zbarimg --raw -q '" + folder.path + "/three.png'");
  std::vector<std::string> texts;
  // Splits at line ends. Without a final newline end is npos, substr takes the rest, and start is
  // set to the size to finish the loop.
  for (std::size_t start = 0; start < read.size();) {
    const std::size_t end = read.find('\n', start);
    texts.push_back(read.substr(start, end - start));
    start = end == std::string::npos ? read.size() : end + 1;
  }
  ASSERT_EQ(texts.size(), 3u) << read;
  auto bridge = open("three.png");
  ASSERT_TRUE(bridge);
  EXPECT_TRUE(bridge->applyFindQRCode());
  ASSERT_EQ(alerts.size(), 1u);
  const std::string prefix = "The following 3 QR codes was found:\n";
  // rfind limited to position 0 tests whether the message begins with the prefix.
  ASSERT_EQ(alerts[0].message.rfind(prefix, 0), 0u) << alerts[0].message;
  const std::string joined = alerts[0].message.substr(prefix.size());
  // The order in which codes are found is left open. First and last position being equal shows
  // that a text occurs exactly once.
  for (const std::string& text : texts) {
    EXPECT_NE(joined.find(text), std::string::npos) << text;
    EXPECT_EQ(joined.find(text), joined.rfind(text)) << text;
  }
  // The lengths are 10 + 11 + 10 + 4 = 35. With each text present once, this leaves room for the
  // two separators and nothing more.
  EXPECT_EQ(joined.size(), texts[0].size() + texts[1].size() + texts[2].size() + 4) << "two \",\\n\" between";
  EXPECT_EQ(alerts[0].buttons, std::vector<std::string>{"OK"});

  alerts.clear();
  auto blank = modelOf(solidContext(40, 40, 255, 255, 255));
  EXPECT_FALSE(blank->applyFindQRCode());
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].message, "Sorry, there was no QR code found.");
}

// Minimum, maximum and mean of a rectangle are numpy's over the luminance of the pixels
// inside; a rectangle reaching past the picture counts only what it covers, an empty one
// none; a null output is not written.
TEST_F(DataBridgeMeasure, MinimumMaximumAndMean) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  // The fixed seed gives the same pixels on each run, 30 wide and 20 high, as numpy names rows
  // first. Adding 50 before dividing by 100 rounds the luminance. Rectangles count from the bottom
  // and rows from the top, so y 2 with height 6 means rows 12 to 18, and y 15 with height 20 is
  // cut to rows 0 to 5.
  pillow("rng = np.random.default_rng(5)\n"
         "px = rng.integers(0, 256, (20, 30, 3), dtype=np.uint8)\n"
         "Image.fromarray(px, 'RGB').save(d + '/picture.png')\n"
         "r, g, b = (px[:, :, i].astype(np.int64) for i in range(3))\n"
         "lum = (30 * r + 59 * g + 11 * b + 50) // 100\n"
         "out = []\n"
         "for (x, y, w, h) in [(3, 2, 10, 6), (25, 15, 20, 20), (0, 0, 30, 20)]:\n"
         "  top, bottom = max(0, 20 - (y + h)), 20 - y\n"
         "  part = lum[top:bottom, x:min(30, x + w)]\n"
         "  out += [part.min(), part.max(), part.mean()]\n"
         "open(d + '/expected.txt', 'w').write(' '.join(repr(float(v)) for v in out))\n");
  auto bridge = open("picture.png");
  ASSERT_TRUE(bridge);
  const std::vector<double> expected = numbers("expected.txt");
  // Three rectangles with three values each: minimum, maximum and mean, in that order.
  ASSERT_EQ(expected.size(), 9u);
  // These must stay the same rectangles in the same order as in the script above, since the
  // results are matched by index.
  const CGRect rects[3] = {CGRectMake(3, 2, 10, 6), CGRectMake(25, 15, 20, 20), CGRectMake(0, 0, 30, 20)};
  for (std::size_t i = 0; i < 3; ++i) {
    std::uint64_t minimum = 0, maximum = 0;
    double mean = -1;
    bridge->getMin(&minimum, &maximum, &mean, rects[i]);
    // Minimum and maximum are whole numbers and must agree exactly; only the mean gets a tolerance
    // for floating-point rounding.
    EXPECT_EQ(double(minimum), expected[3 * i]) << i;
    EXPECT_EQ(double(maximum), expected[3 * i + 1]) << i;
    EXPECT_NEAR(mean, expected[3 * i + 2], 1e-9) << i;
  }
  std::uint64_t minimum = 7;
  double mean = -1;
  // The null maximum must be skipped while the two others are still written.
  bridge->getMin(&minimum, nullptr, &mean, rects[0]);
  EXPECT_EQ(double(minimum), expected[0]);
  EXPECT_NEAR(mean, expected[2], 1e-9);
  std::uint64_t maximum = 7;
  // A width of 0 leaves no pixel, so the bridge returns its start values. The maximum held 7
  // before, so finding 0 shows that it was written.
  bridge->getMin(&minimum, &maximum, &mean, CGRectMake(5, 5, 0, 4));
  EXPECT_EQ(minimum, 255u);
  EXPECT_EQ(maximum, 0u);
  EXPECT_EQ(mean, 0.0);
}

// Only the mode announces itself and goes into the defaults.
TEST_F(DataBridgeMeasure, CaliperSettings) {
  auto bridge = modelOf(solidContext(4, 4, 1, 2, 3));
  // All three keys are watched, so the empty list after the first two setters proves that they are
  // silent, and not merely unobserved.
  Recorder recorder(*bridge, {"caliperRuleMode", "caliperRuleUnit", "caliperRuleUserUnitScale"});
  bridge->setCaliperRuleUnit(3);
  bridge->setCaliperRuleUserUnitScale(2.5);
  EXPECT_TRUE(recorder.events.empty());
  EXPECT_EQ(bridge->caliperRuleUnit(), 3);
  EXPECT_EQ(bridge->caliperRuleUserUnitScale(), 2.5);
  bridge->setCaliperRuleMode(4);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"will caliperRuleMode", "did caliperRuleMode"}));
  EXPECT_EQ(bridge->caliperRuleMode(), 4);
  // The mode is kept in the defaults as well as in the bridge, so both places are checked.
  EXPECT_EQ(defaults->integerForKey("ODCaliperRulerMode"), 4);
}

// A profile that opens is answered with its description; once its file is gone, nothing.
TEST_F(DataBridgeMeasure, AVanishedProfileIsNone) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  pillow("from PIL import ImageCms\n"
         "open(d + '/srgb.icc', 'wb').write(ImageCms.ImageCmsProfile(ImageCms.createProfile('sRGB')).tobytes())\n");
  auto bridge = modelOf(solidContext(4, 4, 1, 2, 3));
  EXPECT_TRUE(bridge->canChangeColorProfile());
  const std::string path = folder.path + "/srgb.icc";
  // Watching starts before the profile is set, so the count of one also rules out a doubled
  // notice.
  Recorder recorder(*bridge, {"imageColorSpace"});
  bridge->setColorProfileUrl(path);
  EXPECT_EQ(recorder.count("did imageColorSpace"), 1u);
  // The old content shows that the call overwrites the name, here with the description and further
  // down with nothing.
  std::string name = "old";
  EXPECT_FALSE(bridge->colorProfileURLWithName(&name).empty());
  EXPECT_FALSE(name.empty());
  // The document keeps its profile setting while the file disappears. The empty answer afterwards
  // shows that the file is looked for at the time of the call.
  std::filesystem::remove(path);
  name = "old";
  EXPECT_TRUE(bridge->colorProfileURLWithName(&name).empty());
  EXPECT_TRUE(name.empty());
}

// The EXIF text of an exiftool-tagged JPEG holds its Make in "name\t: value\r" lines; an
// image without EXIF leaves the pasteboard empty.
TEST_F(DataBridgeMeasure, EXIFTextOnThePasteboard) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "Debian's libimage-exiftool-perl");
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  pillow("Image.new('RGB', (8, 8), (10, 20, 30)).save(d + '/tagged.jpg')\n"
         "Image.new('RGB', (8, 8), (10, 20, 30)).save(d + '/plain.png')\n");
  // The tags are written by exiftool, so the bridge's reader is tested on data it did not produce.
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -Make=Quenbright -Model=Lens9 '" + folder.path +
                               "/tagged.jpg'"));
  auto tagged = open("tagged.jpg");
  ASSERT_TRUE(tagged);
  tagged->copyEXIFAsTextToClipboard();
  const std::optional<std::string> text = generalPasteboard()->stringForType(kODPasteboardTypeString);
  ASSERT_TRUE(text);
  // Searches from the tab before the colon to the carriage return, so the test depends on the
  // line's form but not on how the tag is named.
  EXPECT_NE(text->find("\t: Quenbright\r"), std::string::npos) << *text;

  auto plain = open("plain.png");
  ASSERT_TRUE(plain);
  // The text of the tagged image is still on the pasteboard here, so the empty type list shows
  // that the command clears old content even when it has nothing to copy.
  plain->copyEXIFAsTextToClipboard();
  EXPECT_TRUE(generalPasteboard()->types().empty());
  EXPECT_EQ(plain->movie(), nullptr);
}

// Text goes in as one "Text" step, in black into the alpha where the layer has one.
TEST_F(DataBridgeMeasure, TextIsOneStepAndOpaqueInTheAlpha) {
  ContextPtr alpha(ODQCreateGrayBitmapContext(60, 30, 8));
  // In this alpha 0 is opaque and 255 clear, so the layer starts fully clear. The fill covers
  // whole rows with their padding, as the count below does.
  std::memset(CGBitmapContextGetData(alpha.get()), 255, CGBitmapContextGetBytesPerRow(alpha.get()) * 30);
  auto bridge = modelOf(solidContext(60, 30, 255, 255, 255), std::move(alpha));
  bridge->setToolForeColor(RGBColor{0, 0, 0});
  // The hash is taken before drawing, so the undo check at the end can tell that exactly this
  // state comes back.
  const std::uint64_t before = hashOf(*bridge);
  auto sans = std::make_shared<ODTextAttributes>();
  sans->font = ODFontDescription{"Sans", 20, 0};
  const AttributedString text("WWW", sans);
  bridge->drawText(text, CGRectMake(0, 0, 60, 30), 0, true, true);
  EXPECT_EQ(manager->undoActionName(), "Text");
  CGContextRef mask = getCurrentAlphaContext(bridge->docData().get());
  ASSERT_TRUE(mask);
  const auto* bytes = static_cast<const std::uint8_t*>(CGBitmapContextGetData(mask));
  // No byte is 0 before drawing, so the zeros found are the parts the text covered fully; softened
  // edges lie in between and are not counted.
  const std::size_t opaque = std::size_t(std::count(bytes, bytes + CGBitmapContextGetBytesPerRow(mask) * 30, 0));
  EXPECT_GT(opaque, 20u) << "the text is opaque in the alpha";
  expectUndoRedo(*bridge, before, hashOf(*bridge));
}

// No plug-in is loaded on this system: a command does nothing but the refresh.
TEST_F(DataBridgeMeasure, PlugInCommandsFindNone) {
  auto bridge = modelOf(solidContext(4, 4, 1, 2, 3));
  const std::uint64_t before = hashOf(*bridge);
  Recorder recorder(*bridge, {"imageContext"});
  bridge->showPhotoshopPluginFilterByMenuCommandID(501, false);
  bridge->showPhotoshopPluginExportByMenuCommandID(501, true);
  // Two commands but one notice: the filter forwards with the refresh of the image, the export
  // without it.
  EXPECT_EQ(recorder.count("did imageContext"), 1u);
  EXPECT_FALSE(manager->canUndo());
  EXPECT_EQ(hashOf(*bridge), before);
}

// Needs neither a document nor the fixture, as the check works on the text alone.
TEST(WebAddress, OnlyWellFormedHttpAddressesOpen) {
  struct Case {
    const char* text;
    bool openable;
  };
  // The refused cases cover an empty host, a blank inside, a scheme that is not at the start,
  // other schemes, a port above 65535, a leading dot and a control character after an otherwise
  // good address. Capital letters and a one-letter host are accepted.
  for (const Case k : {Case{"http://example.org", true}, Case{"HTTPS://Example.org:8080/x?y#z", true},
                       Case{"http://a", true}, Case{"http://", false}, Case{"http://ex ample.org", false},
                       Case{"javascript:alert(1)//http://x", false}, Case{"file:///etc/passwd", false},
                       Case{"http://example.org:99999/", false}, Case{"http://.example.org", false},
                       Case{"http://example.org/\n", false}, Case{"ftp://example.org", false}}) {
    EXPECT_EQ(isOpenableWebAddress(k.text), k.openable) << k.text;
  }
}

}  // namespace
}  // namespace od

namespace od {
namespace {

using namespace testsupport;

/// The movie files in the private temporary folder.
std::vector<std::string> temporaryMovies() {
  std::vector<std::string> out;
  std::error_code error;
  // With an error code the iterator does not throw when the folder can't be opened; the loop then
  // runs zero times and the list is empty.
  for (const auto& entry : std::filesystem::directory_iterator(makeTemporaryFolderPath(), error))
    if (entry.path().extension() == ".mov") out.push_back(entry.path().string());
  return out;
}

// A four-frame GIF gives a movie of four frames, as ffprobe counts them; its file goes
// with the movie. A single frame gives none and leaves no file.
TEST_F(DataBridgeMeasure, MovieFromAnAnimation) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("ffprobe"), "Debian's ffmpeg");
  // The frames run from (0, 255, 90) to (180, 75, 90). They must differ, as equal neighbours could
  // be merged when the GIF is written and the count would drop below four.
  pillow("frames = [Image.new('RGB', (32, 24), (60 * k, 255 - 60 * k, 90)) for k in range(4)]\n"
         "frames[0].save(d + '/four.gif', save_all=True, append_images=frames[1:], duration=200, loop=0)\n"
         "frames[0].save(d + '/one.gif')\n");
  // Files already in the folder are noted first, so that only what this test adds is judged.
  const std::vector<std::string> before = temporaryMovies();
  auto single = open("one.gif");
  ASSERT_TRUE(single);
  EXPECT_EQ(single->movieFromAnimation(), nullptr);
  EXPECT_EQ(temporaryMovies(), before);

  auto film = open("four.gif");
  ASSERT_TRUE(film);
  ASSERT_EQ(film->filmFrameCount(), 4);
  std::shared_ptr<QTMovie> movie = film->movieFromAnimation();
  ASSERT_TRUE(movie);
  EXPECT_EQ(movie->movie()->videoSampleCount(), 4);
  EXPECT_EQ(movie->movie()->width(), 32);
  const std::vector<std::string> made = temporaryMovies();
  ASSERT_EQ(made.size(), before.size() + 1);
  std::string path;
  // The one name that was not there before is the new movie's file.
  for (const std::string& p : made)
    if (std::find(before.begin(), before.end(), p) == before.end()) path = p;
  bool ok = false;
  // ffprobe decodes the stream to count its frames, and the output format prints the bare number
  // that stoi can read.
  const std::string frames = test::captureCommand(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 '" + path +
          "'",
      &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(std::stoi(frames), 4) << frames;
  // Comes after ffprobe has read the file: releasing the last reference to the movie is what
  // removes it from disk.
  movie.reset();
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace od
