// wavedump through its own program: the command line and its texts, the raw file's
// header and rows against gdal_translate's resampling of the same GeoTIFFs (1, 3 and 4
// bands), the progress lines, and the failures that leave no file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "Tools/Wavedump/WavedumpRules.h"

namespace od {
namespace {

using Bytes = std::vector<std::uint8_t>;
using UInt8 = std::uint8_t;

std::string run(const std::string& arguments, int* status = nullptr) {
  const std::string out = test::captureCommand("'" + std::string(OD_WAVEDUMP_PATH) + "' " + arguments +
                                               " 2>/dev/null; echo \"#$?\"");
  const std::size_t mark = out.rfind('#');
  if (status) *status = mark == std::string::npos ? -1 : std::atoi(out.c_str() + mark + 1);
  return mark == std::string::npos ? out : out.substr(0, mark);
}

TEST(Wavedump, CommandLineAndUsage) {
  struct Case {
    std::vector<std::string> arguments;
    wavedump::Command::Mode mode;
    std::uint32_t width, height;
  } cases[] = {
      {{}, wavedump::Command::Usage, 0, 0},
      {{"-info"}, wavedump::Command::Usage, 0, 0},
      {{"-convert", "a", "b", "640"}, wavedump::Command::Usage, 0, 0},
      {{"-other", "a"}, wavedump::Command::Usage, 0, 0},
      {{"-info", "a.ecw"}, wavedump::Command::Info, 0, 0},
      {{"-convert", "a", "b", "640x", " 480y"}, wavedump::Command::Convert, 640, 480},
      {{"-convert", "a", "b", "wide", "12"}, wavedump::Command::Convert, 0, 12},
  };
  for (const Case& c : cases) {
    const wavedump::Command got = wavedump::parseCommand(c.arguments);
    EXPECT_EQ(got.mode, c.mode) << c.arguments.size();
    EXPECT_EQ(got.width, c.width);
    EXPECT_EQ(got.height, c.height);
  }
  int status = -1;
  EXPECT_EQ(run("", &status), wavedump::usageText(OD_WAVEDUMP_PATH));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(run("-convert a b 3", &status), wavedump::usageText(OD_WAVEDUMP_PATH));
  EXPECT_EQ(status, 0);
}

TEST(Wavedump, RowsAsGdalResamplesThem) {
  OD_REQUIRE_INSTALLED(test::haveTool("gdal_translate"), "gdal-bin");
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::ScratchFolder folder;
  // A 97 x 61 picture of distinct samples with a marked corner, in 1, 3 and 4 bands.
  ASSERT_TRUE(test::runCommand(
      "/usr/bin/python3 -c \"from PIL import Image\n"
      "im = Image.new('RGBA', (97, 61))\n"
      "im.putdata([((x * 7 + y) % 256, (y * 5) % 256, (x * y) % 256, 200) for y in range(61) for x in range(97)])\n"
      "im.putpixel((0, 0), (255, 0, 0, 255))\n"
      "im.save('" + folder.file("rgba.png") + "')\n"
      "im.convert('RGB').save('" + folder.file("rgb.png") + "')\n"
      "im.convert('L').save('" + folder.file("grey.png") + "')\""));
  for (const char* name : {"rgb", "grey", "rgba"}) {
    SCOPED_TRACE(name);
    const std::string tif = folder.file(std::string(name) + ".tif");
    ASSERT_TRUE(test::runCommand("gdal_translate -q -of GTiff " + folder.file(std::string(name) + ".png") + " " + tif));
    int status = -1;
    const std::string info = run("-info " + tif, &status);
    EXPECT_EQ(status, 0);
    const int bands = std::string(name) == "grey" ? 1 : std::string(name) == "rgb" ? 3 : 4;
    EXPECT_EQ(info, "wavedump:" + tif + "\nwidth:97\nheight:61\nband:" + std::to_string(bands) + "\nSUCCESS\n");
    for (auto [w, h] : {std::pair{97, 61}, {40, 25}, {150, 7}}) {
      SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
      const std::string raw = folder.file("out.raw"), oracle = folder.file("oracle.raw");
      run("-convert " + tif + " " + raw + " " + std::to_string(w) + " " + std::to_string(h), &status);
      ASSERT_EQ(status, 0);
      // gdal_translate's nearest-neighbour resampling of the whole picture, bands 1-3.
      const std::string bandsWanted = bands == 1 ? "-b 1" : "-b 1 -b 2 -b 3";
      ASSERT_TRUE(test::runCommand("gdal_translate -q -of ENVI -ot Byte -co INTERLEAVE=BIP " + bandsWanted +
                                   " -outsize " + std::to_string(w) + " " + std::to_string(h) + " " + tif + " " +
                                   oracle));
      Bytes want = test::readFileBytes(oracle);
      if (bands == 1)
        for (UInt8& v : want) v = UInt8(255 - v);
      const Bytes got = test::readFileBytes(raw);
      ASSERT_EQ(got.size(), 12 + want.size());
      EXPECT_EQ(Bytes(got.begin(), got.begin() + 12),
                (Bytes{UInt8(w), 0, 0, 0, UInt8(h), 0, 0, 0, UInt8(bands), 0, 0, 0}));
      EXPECT_EQ(Bytes(got.begin() + 12, got.end()), want);
    }
  }
  // Four rows: progress at 25, 50, 75 and 100.
  int status = -1;
  const std::string out = run("-convert " + folder.file("rgb.tif") + " " + folder.file("p.raw") + " 4 4", &status);
  EXPECT_NE(out.find("Progress:  25\rProgress:  50\rProgress:  75\rProgress: 100\r"), std::string::npos) << out;
  // Failures: a missing input, an output folder that does not exist.
  const std::string missing = run("-info " + folder.file("none.ecw"), &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(missing.find("Could not open view for file:" + folder.file("none.ecw") + "\nError = "), std::string::npos);
  const std::string nowhere = folder.file("no/such/x.raw");
  EXPECT_NE(run("-convert " + folder.file("rgb.tif") + " " + nowhere + " 4 4", &status)
                .find("Opening destination file failed: " + nowhere),
            std::string::npos);
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(std::filesystem::exists(nowhere));
}

}  // namespace
}  // namespace od
