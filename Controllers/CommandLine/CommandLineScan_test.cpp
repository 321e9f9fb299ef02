#include "Controllers/CommandLine/CommandLineScan.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Controllers/CommandLine/BatchModes.h"
#include "Controllers/CommandLine/CommandLineRun.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out{"ordalith"};
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

struct Scanned {
  CommandLineScan scan;
  std::vector<std::string> log;
};

// The words stay alive beside the scan, whose strings point into them.
Scanned scanOf(const std::vector<std::string>& args, bool knownPreference = false) {
  static std::vector<std::vector<std::string>> keep;
  keep.push_back(args);
  std::vector<const char*> argv;
  for (const std::string& a : keep.back()) argv.push_back(a.c_str());
  Scanned s;
  s.scan = scanCommandLine(int(argv.size()), argv.data(), [&](const std::string& l) { s.log.push_back(l); },
                           [=](const std::string&) { return knownPreference; });
  return s;
}

TEST(CommandLineScan, StepPositionsFollowTheOrderOfTheOptions) {
  struct Case {
    std::string line;
    std::int64_t scale, crop, sharpen, watermark, text, rotate;
  } cases[] = {
      {"-convert a -to b -rotate 90 -width 100", 1, -1, -1, -1, -1, 0},
      {"-convert a -to b -width 100 -rotate 90", 0, -1, -1, -1, -1, 1},
      // the first size option places the scale step; a later one only changes the size
      {"-convert a -to b -width 100 -sharpen 5 -height 50", 0, -1, 1, -1, -1, -1},
      // the last occurrence decides: position 6 is never run
      {"-convert a -to b -sharpen 1 -sharpen 2 -sharpen 3 -sharpen 4 -sharpen 5 -sharpen 6 -sharpen 7", -1, -1, 6,
       -1, -1, -1},
      {"-convert a -to b -crop 1,2,3,4 -watermark w.png 0,1,2 -text 1,2,3 FF0000 Sans hi", -1, 0, -1, 1, 2, -1},
      // an option without all its values is ignored
      {"-convert a -to b -text 1,2,3 FF0000 Sans", -1, -1, -1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    const Scanned s = scanOf(words(c.line));
    const std::int64_t* p = s.scan.settings.stepPosition;
    EXPECT_EQ(p[kStepScale], c.scale) << c.line;
    EXPECT_EQ(p[kStepCrop], c.crop) << c.line;
    EXPECT_EQ(p[kStepSharpen], c.sharpen) << c.line;
    EXPECT_EQ(p[kStepWatermark], c.watermark) << c.line;
    EXPECT_EQ(p[kStepText], c.text) << c.line;
    EXPECT_EQ(p[kStepRotate], c.rotate) << c.line;
  }
}

TEST(CommandLineScan, ValuesAndModes) {
  Scanned s = scanOf(words("-convert in.tif -to out.png -width 100 -height 50 -watermark w.png 2,10,20"));
  EXPECT_EQ(s.scan.mode, CommandLineMode::convert);
  EXPECT_STREQ(s.scan.source, "in.tif");
  EXPECT_STREQ(s.scan.settings.destination, "out.png");
  EXPECT_EQ(s.scan.settings.width, 100);
  EXPECT_EQ(s.scan.settings.height, 50);
  EXPECT_EQ(s.scan.settings.outputFormat, 1);  // PNG by the destination's name
  EXPECT_FALSE(s.scan.settings.qualityGiven);
  const std::int64_t watermark[4] = {2, 10, 20, 100};  // opacity keeps 100
  EXPECT_TRUE(std::equal(watermark, watermark + 4, s.scan.settings.watermark));
  // The arguments go to the debug log, not to the console.
  EXPECT_TRUE(s.log.empty());

  s = scanOf(words("-convert a -to b.png -format BMP -format JPG -quality 40 -colorspace GRAY -colorspace LAB"));
  EXPECT_EQ(s.scan.settings.outputFormat, 0);  // -format, not the name
  EXPECT_EQ(s.scan.settings.colorSpace, 2);
  EXPECT_EQ(s.scan.settings.quality, 40);
  EXPECT_TRUE(s.scan.settings.qualityGiven);
  EXPECT_EQ(s.scan.unsupportedFormat, "BMP");
  EXPECT_EQ(checkCommandLineScan(s.scan), "unsupported file format (JPG,PNG,TIF): BMP");

  // A destination named for another picture format is refused, unless -format says what
  // to write; a name that is no picture format keeps JPEG.
  const struct {
    const char* line;
    const char* refused;
  } destinations[] = {
      {"-convert a -to b.GIF", ".gif"},          {"-convert a -to b.bmp", ".bmp"},
      {"-convert a -to b.gif -format JPG", ""}, {"-convert a -to b.jpeg", ""},
      {"-convert a -to b.out", ""},             {"-convert a -to dir.gif/b", ""},
  };
  for (const auto& d : destinations) {
    s = scanOf(words(d.line));
    const std::string said = checkCommandLineScan(s.scan);
    if (*d.refused)
      EXPECT_EQ(said.rfind(std::string("unsupported file format of the destination: ") + d.refused, 0), 0u) << d.line;
    else
      EXPECT_EQ(said, "") << d.line;
  }

  // "-multiscale" with its values ends the scan, before or after "-convert".
  for (const char* line : {"-multiscale s d b.plist -convert a -to b", "-convert a -multiscale s d b.plist -to b"}) {
    s = scanOf(words(line));
    EXPECT_EQ(s.scan.mode, CommandLineMode::multiscale) << line;
    EXPECT_STREQ(s.scan.multiscale[2], "b.plist") << line;
    EXPECT_EQ(s.scan.settings.destination, nullptr) << line;  // nothing after it is scanned
  }

  s = scanOf(words("-export_metadata a.jpg -help"));
  EXPECT_EQ(std::count(s.log.begin(), s.log.end(), "Ordalith help currently not available"), 0);
  s = scanOf(words("-help -export_metadata a.jpg"));
  EXPECT_EQ(std::count(s.log.begin(), s.log.end(), "Ordalith help currently not available"), 1);
}

TEST(CommandLineScan, RefusesWhatItCannotRun) {
  struct Case {
    std::string line;
    bool knownPreference;
    std::string message;  // empty: runs
  } cases[] = {
      {"-convert a -to b", false, ""},
      {"-convert a -to b -bogus", false, "unknown option -bogus"},
      {"-convert a -to b stray", false, "unknown option stray"},
      {"-convert a -to b -Log -LogBrowser", false, ""},
      {"-convert a -to b -ODScaleAlgorithm 6", true, ""},
      {"-convert a -width 10", false, "-convert needs a destination file: -to <file>"},
      {"-write_xmp a.xmp", false, "-write_xmp needs the image to write into: -to <file>"},
      {"-export_metadata a.jpg -foo", false, "unknown option -foo"},
      {"-export_metadata a.jpg", false, ""},
      {"-convert a -to b -text 1,2,3 FF000 Sans hi", false,
       "-text needs its colour as six hexadecimal digits (RRGGBB): FF000"},
      {"-convert a -to b -text 1,2,3 GG0000 Sans hi", false,
       "-text needs its colour as six hexadecimal digits (RRGGBB): GG0000"},
      {"-convert a -to b -text 1,2 FF0000 Sans hi", false,
       "-text needs its position as x,y,size with a size from 1 to 4000: 1,2"},
      // Values a step would take and do nothing with (or something else than asked).
      {"-convert a -to b -text 1,2,0 FF0000 Sans hi", false,
       "-text needs its position as x,y,size with a size from 1 to 4000: 1,2,0"},
      {"-convert a -to b -text 1,2,-5 FF0000 Sans hi", false,
       "-text needs its position as x,y,size with a size from 1 to 4000: 1,2,-5"},
      {"-convert a -to b -text 1,2,99999 FF0000 Sans hi", false,
       "-text needs its position as x,y,size with a size from 1 to 4000: 1,2,99999"},
      {"-convert a -to b -rotate 0", false, "unsupported rotation angle (90,180,270): 0"},
      {"-convert a -to b -resolution 0", false, "-resolution needs a whole number from 1 to 100000: 0"},
      {"-convert a -to b -sharpen 99", false, "-sharpen needs a whole number from 1 to 50: 99"},
      // Every value a step could not apply is refused before anything is read or written.
      {"-convert a -to b -rotate 45", false, "unsupported rotation angle (90,180,270): 45"},
      {"-convert a -to b -rotate 90x", false, "unsupported rotation angle (90,180,270): 90x"},
      {"-convert a -to b -rotate 270 -colorspace CMYK", false, ""},
      {"-convert a -to b -colorspace LAB", false, "unsupported colorspace (RGB,CMYK,GRAY): LAB"},
      {"-convert a -to b -colorspace GRAY -colorspace rgb", false, "unsupported colorspace (RGB,CMYK,GRAY): rgb"},
      {"-convert a -to b -watermark /nonexistent/w.png 0,0,0", false, "-watermark picture not found: /nonexistent/w.png"},
      {"-convert a -to b -quality 0", false, "-quality needs a whole number from 1 to 100: 0"},
      {"-convert a -to b -quality 101", false, "-quality needs a whole number from 1 to 100: 101"},
      {"-convert a -to b -width abc", false, "-width needs a whole number from 0 to 1000000: abc"},
      {"-convert a -to b -height -2", false, "-height needs a whole number from 0 to 1000000: -2"},
      {"-convert a -to b -sharpen 5 -resolution 300 -renderresolution 72 -width 10 -height 0", false, ""},
      {"-convert a -to b -crop 1,2,3", false, "-crop needs x,y,width,height: 1,2,3"},
      // The values of the other modes' options are theirs: an export ignores a turn.
      {"-export_metadata a.jpg -rotate 45", false, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(checkCommandLineScan(scanOf(words(c.line), c.knownPreference).scan), c.message)
                                  << c.line;
  // Preference pairs are kept for the run.
  const Scanned s = scanOf(words("-convert a -to b -scalingAlgorithm 6"), true);
  ASSERT_EQ(s.scan.preferencePairs.size(), 1u);
  EXPECT_EQ(s.scan.preferencePairs[0], (std::pair<std::string, std::string>{"scalingAlgorithm", "6"}));
}

TEST(CommandLineScan, NumbersConvertAsDecimalLongsOrLeaveTheSetting) {
  struct Case {
    const char* text;
    bool converts;
    std::int64_t value;
  } cases[] = {
      {"42", true, 42}, {" -7px", true, -7}, {"+3", true, 3}, {"x1", false, 0}, {"", false, 0},
      {"99999999999999999999", false, 0},  // beyond 64 bits: not taken
  };
  for (const Case& c : cases) {
    std::int64_t v = 0;
    EXPECT_EQ(scanDecimal(c.text, &v), c.converts) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  std::int64_t four[4] = {0, 0, 0, 100};
  EXPECT_EQ(scanDecimalList("5,6,7", four, 4), 3);
  EXPECT_EQ(four[3], 100);
  EXPECT_EQ(scanDecimalList("1;2", four, 4), 1);
}

TEST(CommandLineRun, FewerThanThreeArgumentsOrNoModeLeaveItToTheInterface) {
  std::vector<std::string> lines;
  CommandLineConsole& console = CommandLineConsole::shared();
  const auto keptLog = console.log;
  console.log = [&](const std::string& l) { lines.push_back(l); };
  const char* two[] = {"ordalith", "-convert", "a.jpg"};
  EXPECT_FALSE(runCommandLine(2, two).has_value());
  EXPECT_TRUE(lines.empty());
  const char* noMode[] = {"ordalith", "-slideshow", "YES"};
  EXPECT_FALSE(runCommandLine(3, noMode).has_value());
  // A misspelt option with a value is no preference, although the launch arguments hold
  // it as a "-key value" pair.
  const char* unknown[] = {"ordalith", "-convert", "a.jpg", "-to", "b.jpg", "-sharpn", "5"};
  UserDefaults::standardUserDefaults().setLaunchArguments({unknown, unknown + 7});
  lines.clear();
  EXPECT_EQ(runCommandLine(7, unknown), kCommandLineUsageError);
  EXPECT_EQ(lines.back(), "unknown option -sharpn");
  UserDefaults::standardUserDefaults().setLaunchArguments(currentProcessArguments());
  console.log = keptLog;
}


// Each range the usage shows is the one the option's value is checked against: both ends
// are taken and the numbers beside them refused. The ranges come from the option table;
// a range written into the usage by hand, or an option whose number this test cannot
// place, fails.
TEST(CommandLineScan, TheUsageShowsTheRangesTheChecksTake) {
  const std::string usage = commandLineUsage();
  const std::string watermark = std::filesystem::temp_directory_path().string() + "/od-usage-watermark.png";
  { std::ofstream(watermark) << "x"; }
  // Where an option's number goes among its values.
  const std::map<std::string, std::vector<std::string>> placed = {
      {"-text", {"1,2,#", "FF0000", "Sans", "hi"}}, {"-watermark", {watermark, "#,0,0"}}};
  std::size_t shown = 0;
  for (std::size_t at = usage.find('-'); at != std::string::npos; at = usage.find('-', at + 1)) {
    const bool digits = at > 0 && std::isdigit(static_cast<unsigned char>(usage[at - 1])) &&
                        std::isdigit(static_cast<unsigned char>(usage[at + 1]));
    if (digits && usage.compare(at - 1, 6, "0-100)") != 0) ++shown;  // the opacity is the watermark's own
  }
  EXPECT_EQ(shown, commandLineValueRanges().size()) << usage;
  for (const CommandLineValueRange& range : commandLineValueRanges()) {
    const std::string line = usage.substr(usage.find("  " + range.option + " "));
    EXPECT_NE(line.substr(0, line.find('\n')).find(std::to_string(range.low) + "-" + std::to_string(range.high)),
              std::string::npos)
        << range.option << "\n" << usage;
    const auto values = [&](std::int64_t v) {
      std::vector<std::string> args{"-convert", "a", "-to", "b", range.option};
      const auto p = placed.find(range.option);
      for (std::string value : p == placed.end() ? std::vector<std::string>{"#"} : p->second) {
        if (const std::size_t hash = value.find('#'); hash != std::string::npos) value.replace(hash, 1, std::to_string(v));
        args.push_back(value);
      }
      return checkCommandLineScan(scanOf(args).scan);
    };
    EXPECT_EQ(values(range.low), "") << range.option;
    EXPECT_EQ(values(range.high), "") << range.option;
    EXPECT_NE(values(range.low - 1), "") << range.option;
    EXPECT_NE(values(range.high + 1), "") << range.option;
  }
  std::filesystem::remove(watermark);
  // Every option is listed, and the preference pairs.
  for (const std::string& option : commandLineOptionNames())
    EXPECT_TRUE(usage.find(" " + option + " ") != std::string::npos || usage.find(" " + option + ",") != std::string::npos)
        << option << "\n" << usage;
  EXPECT_NE(usage.find("-KEY VALUE"), std::string::npos);
  // -multiscale's third path is a property list of sizes; a saved batch is refused there.
  EXPECT_NE(usage.find("-multiscale <image> <folder> <sizes.plist>"), std::string::npos) << usage;
}

}  // namespace
}  // namespace od
