// The argument scan of the command line: one of the batch modes (convert, metadata
// export to a file or the console, XMP writing, multiscale) and the settings of a
// convert run, read from the process arguments. Every argument is logged and compared
// with the options; an option with values is taken only when all its values exist, and
// its values are scanned as arguments too. The convert steps run in the order in which
// their options stand: each requested step takes the next of six positions.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace od {

enum class CommandLineMode { none, convert, exportToFile, exportToConsole, writeXMP, multiscale };

/// The six convert steps; a step's position is the pass (0 to 5) in which it runs.
enum ConvertStep { kStepScale = 0, kStepCrop, kStepSharpen, kStepWatermark, kStepText, kStepRotate, kConvertStepCount };

/// Settings of a convert run; the strings point into the argument vector.
struct ConvertSettings {
  const char* destination = nullptr;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t resolution = 0;
  std::int64_t renderResolution = 0;
  std::int64_t quality = 80;
  /// "-quality" was given: it is the quality written, whatever the source's was.
  bool qualityGiven = false;
  std::int64_t sharpenAmount = 0;
  std::int64_t rotationAngle = 0;
  std::int64_t crop[4] = {0, 0, 0, 0};  // x, y, width, height
  const char* watermarkPath = nullptr;
  std::int64_t watermark[4] = {0, 0, 0, 100};  // mode, x, y, opacity in per cent
  const char* textPosition = nullptr;          // "x,y,size"
  const char* textColor = nullptr;             // "RRGGBB"
  const char* textFont = nullptr;
  const char* text = nullptr;
  std::int64_t colorSpace = -1;    // -1 keep, 0 RGB, 1 CMYK, 2 grey
  /// 0 JPEG, 1 PNG, 2 TIFF, 3 SGI, 4 Sun raster, 5 XWD, 6 XPM, 7 XBM, ... 15 channel text,
  /// 16 VPB, 17 ElectricImage, 18 Diskus YUV: "-format" (JPEG, PNG or
  /// TIFF), else the destination's extension (.png, .tif, .tiff, .sgi, .rgb, .ras, .sun,
  /// .xwd, .xpm, .xbm), else JPEG.
  std::int64_t outputFormat = 0;
  std::int64_t stepPosition[kConvertStepCount] = {-1, -1, -1, -1, -1, -1};
};

struct CommandLineScan {
  CommandLineMode mode = CommandLineMode::none;
  const char* source = nullptr;
  /// "-multiscale": source, destination folder, batch file.
  const char* multiscale[3] = {nullptr, nullptr, nullptr};
  ConvertSettings settings;
  /// The first argument that is neither an option, an option's value, a log switch nor
  /// a "-key value" pair of a known preference; empty when there is none.
  std::string unknownOption;
  /// The "-key value" pairs of known preferences, in order (key without its "-").
  std::vector<std::pair<std::string, std::string>> preferencePairs;
  /// The first "-format" value that names no output format; empty when there is none.
  std::string unsupportedFormat;
  /// Without "-format": the destination's extension when it names a picture format the
  /// command line does not write (its file would hold a JPEG); empty otherwise.
  std::string unwritableExtension;
  /// Each option given with its values, in order (the values point into the arguments),
  /// for the checks of their values.
  std::vector<std::pair<std::string, std::vector<const char*>>> given;
};

/// The scan (for three or more arguments). log receives the console lines; each argument
/// goes to the program's debug log ("-Log"). known tells whether "-name" names a
/// preference that may be given as "-name value".
CommandLineScan scanCommandLine(int argc, const char* const* argv, const std::function<void(const std::string&)>& log,
                                const std::function<bool(const std::string&)>& knownPreference);

/// A run's settings that the scan cannot leave to the run: "-format" must name an output
/// format, no path of the mode may be empty, a convert run needs a destination, XMP
/// writing an image, and every value of a convert run's options must be one its step
/// can apply (one table of the options' values: the angle, the colour space, the
/// watermark's picture and place, the text's position and colour, the numbers). The
/// message to show, or empty when all is well: nothing is written before.
std::string checkCommandLineScan(const CommandLineScan& scan);

/// The leading decimal number of text as "%ld" reads it (blanks, a sign, digits, the
/// rest ignored); false when there is none or it does not fit in 64 bits.
bool scanDecimal(const char* text, std::int64_t* value);
/// "%ld,%ld,...": reads up to count numbers separated by single commas into values; the
/// ones that do not convert keep their value. The number read.
int scanDecimalList(const char* text, std::int64_t* values, int count);

/// The text of the usage: every mode and option.
std::string commandLineUsage();

/// Every option the scan reads (its table), and the switches of the launch.
std::vector<std::string> commandLineOptionNames();

/// Every option value that names a file the run reads: the option and the value's index
/// (from 0). No destination of the run may be one of them.
std::vector<std::pair<std::string, int>> commandLineReadFiles();

/// A convert option whose usage shows the range its value is checked against.
struct CommandLineValueRange {
  std::string option;
  std::int64_t low, high;
};
/// Every such option, from the table both the usage and the check are made of.
std::vector<CommandLineValueRange> commandLineValueRanges();

}  // namespace od
