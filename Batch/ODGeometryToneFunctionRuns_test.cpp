// The canvas, crop, geometry and tone functions made by their controllers and run by the
// engine through the bridge over Pillow-made pictures of each kind (8-bit RGB, RGBA and
// grey, 16-bit grey), the PNG outputs compared with ImageMagick and with numpy's
// formulas in one Python process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Batch/BatchFunctionTestSupport.h"
#include "Batch/ODBatchesCollection.h"
#include "Batch/ODConvertAndModifyBridge.h"
#include "tests/BatchConversionTestSupport.h"

namespace od {
namespace {

// Fixture whose runs share one destination folder. runInto empties that folder, runs the functions
// over a source and moves the file written to results/ under the caller's name. Twenty runs over
// four sources can thus be kept side by side and judged later in one go.
class GeometryToneRuns : public test::BatchConversionTest {
 protected:
  void SetUp() override {
    BatchConversionTest::SetUp();
    installBatchFunctions();
    // Needed because the outputs are looked up by the new extension: plain.jpg converted to PNG
    // must come out as plain.png.
    defaults->setBool(true, "ODConvertAndModifyChangeExtension");
  }
  static ODOrderedDictionary made(const char* className, const test::Keys& keys = {}) {
    return test::functionMadeBy(className, keys);
  }
  /// Runs the functions over one source into results/<name>.png; false when the run
  /// reports a failure or writes nothing.
  bool runInto(const std::string& sourceName, const std::vector<ODOrderedDictionary>& functions,
               const std::string& name) {
    // Emptied before the run, so that a file left by an earlier one cannot pass for this run's
    // output; mirror and rotate runs over rgb.png all write the same rgb.png.
    for (const auto& e : std::filesystem::directory_iterator(destinationFolder())) std::filesystem::remove_all(e);
    ODOrderedDictionary parameters;
    parameters.setObject(PropertyValue(26), "ODConvertAndModifyDestinationFormat");  // PNG
    const std::string from = sourceFolder(), to = destinationFolder();
    const bool ran = ODConvertAndModifyBridge::convertAndModifyImagesAtPaths(
        {source(sourceName)}, &from, &to, &functions, false, 1, &parameters, nullptr, nullptr, context);
    // Cuts at the last dot, so "crop645.png" gives "crop645".
    std::string base = sourceName.substr(0, sourceName.find_last_of('.'));
    const std::string out = output(base + ".png");
    // A missing file fails the run here, whatever the bridge answered in ran.
    if (!std::filesystem::exists(out)) return false;
    std::filesystem::create_directories(folder.path + "/results");
    // Moving rather than copying takes the picture out of the destination folder, which the next
    // call empties.
    std::filesystem::rename(out, folder.path + "/results/" + name + ".png");
    // Answered after the move, so the picture of a run that reported a failure is still in
    // results/ for a look.
    return ran;
  }
};

// Works in three stages: the engine writes a picture per run, ImageMagick makes references for
// crop, canvas and frame, and a Python script compares everything and prints "ok" or "DIFFERS"
// behind each name.
TEST_F(GeometryToneRuns, PixelsEqualImageMagickAndTheFormulas) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "Debian's imagemagick");
  OD_REQUIRE_INSTALLED(test::havePythonModule("numpy"), "Debian's python3-numpy");
  // The script relies on makeSources for Image and for the folder d. Red grows along x and green
  // along y, each from 0 to 255, so a picture flipped or turned the wrong way cannot match by
  // chance. border.png is black, 100x80, with a 60x40 block at column 20, row 20; the block's red
  // is 200 throughout, so none of its edges can be taken for border.
  makeSources(R"(
import numpy as np
y, x = np.mgrid[0:200, 0:300]
r = (x * 255 // 299).astype(np.uint8); g = (y * 255 // 199).astype(np.uint8); b = ((x + y) % 256).astype(np.uint8)
rgb = np.dstack([r, g, b])
Image.fromarray(rgb, 'RGB').save(d + '/rgb.png')
Image.fromarray(np.dstack([r, g, b, ((x * 7 + y * 3) % 256).astype(np.uint8)]), 'RGBA').save(d + '/rgba.png')
Image.fromarray(((x + 2 * y) % 256).astype(np.uint8), 'L').save(d + '/grey.png')
Image.fromarray(((x * 211 + y * 97) % 65536).astype(np.uint16)).save(d + '/grey16.png')
y2, x2 = np.mgrid[0:300, 0:645]
Image.fromarray(np.dstack([(x2 % 256).astype(np.uint8), (y2 % 256).astype(np.uint8), ((x2 // 3) % 256).astype(np.uint8)]), 'RGB').save(d + '/crop645.png')
inner = np.dstack([np.full((40, 60), 200, np.uint8), (np.mgrid[0:40, 0:60][1] * 4).astype(np.uint8), np.full((40, 60), 90, np.uint8)])
border = np.zeros((80, 100, 3), np.uint8); border[20:60, 20:80] = inner
Image.fromarray(border, 'RGB').save(d + '/border.png')
)");
  struct Run {
    const char* name;
    const char* source;
    std::vector<ODOrderedDictionary> functions;
  };
  // The name of an entry is both the file in results/ and the key of its verdict in the Python
  // script, so the two have to be changed together.
  const std::vector<Run> runs = {
      {"crop", "crop645.png", {made("ODCropBatchController", {{"width", 640}, {"height", 400}})}},
      {"canvas", "rgb.png",
       {made("ODCanvasSizeBatchController", {{"width", 400}, {"height", 300}, {"transparent", 0}})}},
      {"frame", "rgb.png", {made("ODScaleToSizeWithCropBatchController", {{"width", 320}, {"height", 180}})}},
      {"margins", "rgb.png",
       {made("ODBordertrimBatchController",
             {{"left", 5}, {"top", -3}, {"right", 7}, {"bottom", 2}, {"transparency", 0}})}},
      {"trim", "border.png", {made("ODTrimBatchController")}},
      {"gamma", "rgb.png", {made("ODGammaBatchController", {{"gammaCorrection", 2.2}})}},
      {"gamma_grey", "grey.png", {made("ODGammaBatchController", {{"gammaCorrection", 2.2}})}},
      {"levels_grey", "grey.png",
       {made("ODLevelsBatchController",
             {{"inputLow", 20}, {"inputHigh", 220}, {"outputLow", 10}, {"outputHigh", 240}})}},
      {"threshold_grey", "grey.png", {made("ODThresholdBatchController")}},
      {"whitepoint", "rgb.png", {made("ODWhitePointBatchController", {{"red", 200}, {"green", 220}, {"blue", 240}})}},
  };
  // Each kind gets two mirrorings and three rotations, as the pixel layout differs between one,
  // three and four channels and between 8 and 16 bits.
  for (const char* kind : {"rgb", "rgba", "grey", "grey16"}) {
    const std::string source = std::string(kind) + ".png";
    // Axis 0 turns the rows upside down, axis 1 swaps left and right.
    for (int axis : {0, 1})
      ASSERT_TRUE(runInto(source, {made("ODMirrorBatchController", {{"axis", axis}})},
                          "mirror" + std::to_string(axis) + "_" + kind))
          << kind;
    // Angle 0 is a quarter turn clockwise, 1 a half turn and 2 a quarter turn counterclockwise;
    // the quarter turns also swap width and height, which same() checks through the shape.
    for (int angle : {0, 1, 2})
      ASSERT_TRUE(runInto(source, {made("ODRotateBatchController", {{"angle", angle}})},
                          "rotate" + std::to_string(angle) + "_" + kind))
          << kind;
  }
  for (const Run& r : runs) {
    // Cleared so that the last log line shown on a failure belongs to this run.
    log.clear();
    ASSERT_TRUE(runInto(r.source, r.functions, r.name)) << r.name << ": " << (log.empty() ? "" : log.back());
  }

  const std::string results = folder.path + "/results";
  // The crop asks for 640x400 of a 645x300 picture. The five spare columns split into 2 on the
  // left and 3 on the right, hence +2, and the height stays 300 because the crop does not enlarge.
  ASSERT_TRUE(test::runCommand("convert '" + source("crop645.png") + "' -crop 640x300+2+0 +repage '" + results +
                               "/crop_im.png'"));
  // 300x200 centred on 400x300 leaves a black border of 50 pixels on each side.
  ASSERT_TRUE(test::runCommand("convert '" + source("rgb.png") +
                               "' -background black -gravity center -extent 400x300 '" + results + "/canvas_im.png'"));
  // 300x200 fits 320x180 at a factor of 0.9, giving 270x180 and 25 white columns on either side.
  // The script therefore tests columns 0 to 24 and 295 to 319 for pure white and compares the
  // picture between them by its mean difference, since two resamplers need not agree on each
  // pixel.
  ASSERT_TRUE(test::runCommand("convert '" + source("rgb.png") +
                               "' -filter Lanczos -resize 320x180 -background white -gravity center -extent 320x180 '" +
                               results + "/frame_im.png'"));
  // The quoted 'EOF' keeps the shell from expanding anything in the script. Moved pixels must
  // match exactly, while gamma, levels and white point may be off by 1 through rounding. Margins
  // of 5, -3, 7 and 2 turn 300x200 into 312x199: three rows are cut at the top and two black ones
  // added below. For levels, grey 120 becomes 10 + 230 * 0.5 = 125.
  const std::string verdicts = test::captureCommand("/usr/bin/python3 - '" + sourceFolder() + "' '" + results +
                                                    "' <<'EOF'\n" R"(
import sys
import numpy as np
from PIL import Image
src, res = sys.argv[1], sys.argv[2]
def a(path, mode=None):
    im = Image.open(path)
    if mode: im = im.convert(mode)
    return np.asarray(im).astype(np.int64)
def o(name, mode=None): return a(res + '/' + name + '.png', mode)
def s(name, mode=None): return a(src + '/' + name + '.png', mode)
def same(x, y): return x.shape == y.shape and (x == y).all()
def near(x, y, tol=1): return x.shape == y.shape and np.abs(x - y).max() <= tol
out = {}
modes = {'rgb': 'RGB', 'rgba': 'RGBA', 'grey': 'L', 'grey16': None}
for kind, mode in modes.items():
    x = s(kind, mode)
    out['mirror0_' + kind] = same(o('mirror0_' + kind, mode), x[::-1])
    out['mirror1_' + kind] = same(o('mirror1_' + kind, mode), x[:, ::-1])
    out['rotate0_' + kind] = same(o('rotate0_' + kind, mode), np.rot90(x, -1))
    out['rotate1_' + kind] = same(o('rotate1_' + kind, mode), np.rot90(x, 2))
    out['rotate2_' + kind] = same(o('rotate2_' + kind, mode), np.rot90(x, 1))
out['crop'] = same(o('crop', 'RGB'), o('crop_im', 'RGB'))
out['canvas'] = same(o('canvas', 'RGB'), o('canvas_im', 'RGB'))
f, fi = o('frame', 'RGB'), o('frame_im', 'RGB')
out['frame'] = (f.shape == (180, 320, 3) and (f[:, :25] == 255).all() and (f[:, 295:] == 255).all()
                and np.abs(f[:, 25:295] - fi[:, 25:295]).mean() <= 1.0)
x = s('rgb', 'RGB')
m = np.zeros((199, 312, 3), np.int64); m[:197, 5:305] = x[3:]
out['margins'] = same(o('margins', 'RGB'), m)
out['trim'] = same(o('trim', 'RGB'), s('border', 'RGB')[20:60, 20:80])
out['gamma'] = near(o('gamma', 'RGB'), np.round(255 * (x / 255.0) ** (1 / 2.2)))
g = s('grey', 'L')
out['gamma_grey'] = near(o('gamma_grey', 'L'), np.round(255 * (g / 255.0) ** (1 / 2.2)))
lv = 10 + 230 * np.clip((g - 20) / 200.0, 0, 1)
out['levels_grey'] = near(o('levels_grey', 'L'), np.round(lv))
out['threshold_grey'] = same(o('threshold_grey', 'L'), np.where(g < 128, 0, 255))
wp = np.minimum(255, np.round(x * 255.0 / np.array([200, 220, 240])))
out['whitepoint'] = near(o('whitepoint', 'RGB'), wp)
for k in sorted(out): print(k, 'ok' if out[k] else 'DIFFERS')
)" "\nEOF\n");
  EXPECT_EQ(verdicts.find("DIFFERS"), std::string::npos) << verdicts;
  // A script that stops early prints no "DIFFERS" either. Verdicts are printed at the very end in
  // sorted order with whitepoint last, so this line proves that the script ran through.
  EXPECT_NE(verdicts.find("whitepoint ok"), std::string::npos) << verdicts;
}

// A picture without XMP has no stored adjustments: the run that applies them writes the
// same bytes as the run that does not.
TEST_F(GeometryToneRuns, AFileWithoutXMPConvertsAlikeWithStoredAdjustmentsOn) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  makeSources(R"(
import numpy as np
y, x = np.mgrid[0:120, 0:160]
Image.fromarray(np.dstack([(x * 255 // 159).astype(np.uint8), (y * 2).astype(np.uint8),
                           ((x + y) % 256).astype(np.uint8)]), 'RGB').save(d + '/plain.jpg', quality=90)
)");
  // One function runs in both passes, so the comparison covers a picture that is really modified.
  const std::vector<ODOrderedDictionary> functions{
      made("ODLevelsBatchController", {{"inputLow", 20}, {"inputHigh", 220}, {"outputLow", 10}, {"outputHigh", 240}})};
  ODOrderedDictionary parameters;
  parameters.setObject(PropertyValue(26), "ODConvertAndModifyDestinationFormat");  // PNG
  const std::string from = sourceFolder(), to = destinationFolder();
  std::string written[2];
  // The flag doubles as the index: written[0] holds the run without stored adjustments, written[1]
  // the run with them.
  for (bool adjustments : {false, true}) {
    // Without this the second pass could read the first pass's plain.png and find it equal.
    for (const auto& e : std::filesystem::directory_iterator(to)) std::filesystem::remove_all(e);
    ASSERT_TRUE(ODConvertAndModifyBridge::convertAndModifyImagesAtPaths({source("plain.jpg")}, &from, &to, &functions,
                                                                        adjustments, 1, &parameters, nullptr, nullptr,
                                                                        context))
        << adjustments;
    std::ifstream in(output("plain.png"), std::ios::binary);
    written[adjustments] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Two unreadable files would give two empty strings, which compare equal.
  ASSERT_FALSE(written[0].empty());
  // Compared inside EXPECT_TRUE so that a failure does not print two whole PNG files.
  EXPECT_TRUE(written[0] == written[1]) << "the run with stored adjustments on wrote other bytes";
}

}  // namespace
}  // namespace od
