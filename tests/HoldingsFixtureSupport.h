// Picture files that hold what a writer may lose, made by ImageMagick and libtiff's tools:
// CMYK plates of 8 and 16 bits (in a classic TIFF, a BigTIFF, with alpha), pages of
// several kinds, 16-bit samples, alpha and layers. The fixture of the tests that write a
// picture back over its own file (a turn, a Save, a batch): each file is kept whole or
// left as it was.
#pragma once

#include <string>
#include <vector>

#include "tests/ToolSupport.h"

namespace od::test {

/// A Python script (Pillow) writing a 7 x 5 CMYK TIFF to the file its command line names,
/// of inks no RGB rendering gives back: black under colour, and a black plate beside
/// cyan alone.
inline constexpr const char* kOwnCMYKInksScript =
    "import sys\nfrom PIL import Image\n"
    "im = Image.new('CMYK', (7, 5))\n"
    "im.putdata([((x * 41) % 256, (y * 67) % 256, ((x + y) * 23) % 256, (x * y * 29) % 256)"
    " for y in range(5) for x in range(7)])\n"
    "im.save(sys.argv[1])\n";

struct HoldingsFixture {
  std::string name;
  /// The command that writes the file at $OUT.
  std::string make;
};

/// Every fixture, made from the pictures it writes into `folder` first (false when a tool
/// failed). A 24 × 16 gradient throughout.
inline bool holdingsFixtures(const std::string& folder, std::vector<HoldingsFixture>* fixtures) {
  const std::string picture = "-size 24x16 gradient:red-blue ";
  const std::string rgb8 = folder + "/from-rgb8.tif", rgb16 = folder + "/from-rgb16.tif",
                    cmyk8 = folder + "/from-cmyk8.tif", cmyk16 = folder + "/from-cmyk16.tif";
  if (!runCommand("convert " + picture + "-depth 8 '" + rgb8 + "' && convert " + picture + "-depth 16 '" + rgb16 +
                  "' && convert " + picture + "-colorspace CMYK -depth 8 '" + cmyk8 + "' && convert " + picture +
                  "-colorspace CMYK -depth 16 '" + cmyk16 + "'"))
    return false;
  const auto quoted = [](const std::string& path) { return "'" + path + "'"; };
  *fixtures = {
      // Plates the reader holds.
      {"cmyk8.tif", "cp " + quoted(cmyk8) + " $OUT"},
      {"cmyk16.tif", "cp " + quoted(cmyk16) + " $OUT"},
      // Plates the reader gives only as their RGB rendering.
      {"cmyk8_big.tif", "tiffcp -8 " + quoted(cmyk8) + " $OUT"},
      {"cmyk16_big.tif", "tiffcp -8 " + quoted(cmyk16) + " $OUT"},
      {"cmyka16.tif", "convert " + picture + "-colorspace CMYK -alpha set -channel A -evaluate set 60% -depth 16 $OUT"},
      // Pages of every kind above, in a classic TIFF and a BigTIFF.
      {"multi.tif", "tiffcp " + quoted(rgb8) + " " + quoted(rgb16) + " " + quoted(cmyk8) + " $OUT"},
      {"multi_big.tif",
       "tiffcp -8 " + quoted(rgb8) + " " + quoted(rgb16) + " " + quoted(cmyk8) + " " + quoted(cmyk16) + " $OUT"},
      {"layered.psd", "convert " + picture + "-depth 8 \\( +clone \\) \\( +clone -negate \\) $OUT"},
      {"grey16.psd", "convert " + picture + "-colorspace Gray -depth 16 $OUT"},
      {"cmyk16.psd", "convert " + picture + "-colorspace CMYK -depth 16 $OUT"},
      {"rgb8.tif", "cp " + quoted(rgb8) + " $OUT"},
      {"rgb16.tif", "cp " + quoted(rgb16) + " $OUT"},
      {"rgba.tif", "convert " + picture + "-alpha set -channel A -evaluate set 60% -depth 8 $OUT"},
      {"rgb16.png", "convert " + picture + "-depth 16 $OUT"},
      {"grey16.png", "convert " + picture + "-colorspace Gray -depth 16 $OUT"},
  };
  return true;
}

/// Writes the fixture at `path`.
inline bool makeHoldingsFixture(const HoldingsFixture& fixture, const std::string& path) {
  std::string make = fixture.make;
  make.replace(make.find("$OUT"), 4, "'" + path + "'");
  return runCommand(make);
}

/// Every page (or layer) of the file as its sides, colour model, depth and channels, one
/// line each, as ImageMagick reads them.
inline std::string identifiedHoldings(const std::string& path) {
  return captureCommand("identify -format '%w %h %[colorspace] %z %[channels]\\n' '" + path + "'");
}

}  // namespace od::test
