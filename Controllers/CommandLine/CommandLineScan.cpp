#include "Controllers/CommandLine/CommandLineScan.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Utils/DebugLog.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {
namespace {

bool is(const char* argument, const char* option) { return std::strcmp(argument, option) == 0; }

bool isLogSwitch(const char* argument) {
  return is(argument, "-Log") || is(argument, "-LogBrowser") || is(argument, "-LogSlideShow");
}

// The options, how many values follow each, and what each value is: 'r' a file the run
// reads (no write of the run may go over it), '.' anything else. A new option states
// its values here, so every file it reads is kept from the destination.
struct OptionRow {
  const char* name;
  int values;
  const char* kinds;
};
constexpr OptionRow kOptions[] = {
    {"-convert", 1, "r"},  {"-export_metadata", 1, "r"}, {"-export_metadata_to_console", 1, "r"},
    {"-write_xmp", 1, "r"}, {"-multiscale", 3, "r.r"},  {"-to", 1, "."},          {"-help", 0, ""},
    {"-colorspace", 1, "."}, {"-width", 1, "."},       {"-height", 1, "."},      {"-renderresolution", 1, "."},
    {"-resolution", 1, "."}, {"-quality", 1, "."},     {"-sharpen", 1, "."},     {"-rotate", 1, "."},
    {"-crop", 1, "."},      {"-watermark", 2, "r."},  {"-text", 4, "..r."},     {"-format", 1, "."},
};
constexpr bool kindsMatchValues() {
  for (const OptionRow& row : kOptions)
    if (std::char_traits<char>::length(row.kinds) != std::size_t(row.values)) return false;
  return true;
}
static_assert(kindsMatchValues(), "every value of an option has its kind");

const OptionRow* findOption(const char* argument) {
  for (const OptionRow& row : kOptions)
    if (is(argument, row.name)) return &row;
  return nullptr;
}

/// The destination's extension in lower case; empty when it has none.
std::string lowerExtension(const char* path) {
  if (!path) return std::string();
  const char* dot = std::strrchr(path, '.');
  if (!dot || std::strchr(dot, '/')) return std::string();
  std::string extension(dot + 1);
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

/// The output format a destination's extension names (case aside): 1 for .png, 2 for
/// .tif and .tiff, and the further codes outputFileType names; -1 for any other.
std::int64_t formatOfExtension(const char* path) {
  const std::string extension = lowerExtension(path);
  if (extension == "png") return 1;
  if (extension == "tif" || extension == "tiff") return 2;
  if (extension == "sgi" || extension == "rgb") return 3;
  if (extension == "ras" || extension == "sun") return 4;
  if (extension == "xwd") return 5;
  if (extension == "xpm") return 6;
  if (extension == "xbm") return 7;
  if (extension == "dds") return 8;
  if (extension == "svg") return 9;
  if (extension == "wbmp" || extension == "wbm") return 10;
  if (extension == "mac" || extension == "pntg") return 11;
  if (extension == "pdb") return 12;
  if (extension == "mbm") return 13;
  if (extension == "nb") return 14;
  if (extension == "r" || extension == "g" || extension == "b" || extension == "gray") return 15;
  if (extension == "vpb") return 16;
  if (extension == "ei") return 17;
  if (extension == "yuv") return 18;
  if (extension == "h") return 19;
  return -1;
}

/// The lower-case extension of a destination that names a picture format of its own,
/// which the command line does not write; empty for any other name.
std::string unwritablePictureExtension(const char* path) {
  const std::string extension = lowerExtension(path);
  static constexpr const char* kPictureKinds[] = {"gif",  "bmp", "webp", "jp2", "j2k", "jpx", "heic", "heif",
                                                  "avif", "jxl", "tga",  "pcx", "ico", "icns", "psd", "exr",
                                                  "pbm",  "pgm", "ppm",  "pnm", "eps", "pdf"};
  for (const char* kind : kPictureKinds)
    if (extension == kind) return extension;
  return std::string();
}

}  // namespace

bool scanDecimal(const char* text, std::int64_t* value) {
  if (!text) return false;
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
  if (!std::isdigit(static_cast<unsigned char>(*digits))) return false;
  errno = 0;
  const long long read = std::strtoll(p, nullptr, 10);
  if (errno == ERANGE) return false;
  *value = read;
  return true;
}

int scanDecimalList(const char* text, std::int64_t* values, int count) {
  if (!text) return 0;
  const char* p = text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      if (*p != ',') return i;
      ++p;
    }
    if (!scanDecimal(p, &values[i])) return i;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p == '+' || *p == '-') ++p;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
  }
  return count;
}

CommandLineScan scanCommandLine(int argc, const char* const* argv, const std::function<void(const std::string&)>& log,
                                const std::function<bool(const std::string&)>& knownPreference) {
  CommandLineScan scan;
  ConvertSettings& s = scan.settings;
  std::int64_t nextPosition = 0;
  auto requestStep = [&](ConvertStep step) { s.stepPosition[step] = nextPosition++; };
  // Arguments taken as an option's value, and so never unknown.
  std::vector<bool> isValue(std::size_t(argc > 0 ? argc : 0), false);
  bool formatGiven = false;

  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i];
    // The arguments as the program saw them, for the debug log: on the terminal they
    // buried the messages a user acts on.
    logDebugMessage("argv[%d] = '%s'", i, a);
    const OptionRow* option = findOption(a);
    if (!option) {
      if (i == 0 || isValue[std::size_t(i)] || isLogSwitch(a)) continue;
      // "-key value" of a known preference reaches the user defaults' argument domain.
      if (a[0] == '-' && a[1] && i + 1 < argc && knownPreference && knownPreference(a + 1)) {
        isValue[std::size_t(i + 1)] = true;
        scan.preferencePairs.emplace_back(a + 1, argv[i + 1]);
        continue;
      }
      if (scan.unknownOption.empty()) scan.unknownOption = a;
      continue;
    }
    // "-help" takes no value but must not be the last argument.
    const int needed = option->values == 0 ? 1 : option->values;
    if (i + needed >= argc) continue;
    for (int v = 1; v <= option->values; ++v) isValue[std::size_t(i + v)] = true;
    const char* value = argv[i + 1];
    scan.given.push_back({a, std::vector<const char*>(argv + i + 1, argv + i + 1 + option->values)});

    if (is(a, "-convert")) {
      scan.mode = CommandLineMode::convert;
      scan.source = value;
    } else if (is(a, "-export_metadata")) {
      scan.mode = CommandLineMode::exportToFile;
      scan.source = value;
    } else if (is(a, "-export_metadata_to_console")) {
      scan.mode = CommandLineMode::exportToConsole;
      scan.source = value;
    } else if (is(a, "-write_xmp")) {
      scan.mode = CommandLineMode::writeXMP;
      scan.source = value;
    } else if (is(a, "-multiscale")) {
      // Runs at once: what follows is neither logged nor scanned.
      scan.mode = CommandLineMode::multiscale;
      for (int v = 0; v < 3; ++v) scan.multiscale[v] = argv[i + 1 + v];
      return scan;
    } else if (is(a, "-to")) {
      s.destination = value;
    } else if (is(a, "-help")) {
      log("Ordalith help currently not available");
    } else if (is(a, "-colorspace")) {
      if (is(value, "RGB")) s.colorSpace = 0;
      else if (is(value, "CMYK")) s.colorSpace = 1;
      else if (is(value, "GRAY")) s.colorSpace = 2;
    } else if (is(a, "-format")) {
      // A word that names no format is a wrong command line: writing a JPEG under the
      // name asked for (say a .webp) and ending with success told the user nothing.
      formatGiven = true;
      if (is(value, "JPG")) s.outputFormat = 0;
      else if (is(value, "PNG")) s.outputFormat = 1;
      else if (is(value, "TIF")) s.outputFormat = 2;
      else if (scan.unsupportedFormat.empty()) scan.unsupportedFormat = value;
    } else if (is(a, "-width") || is(a, "-height")) {
      scanDecimal(value, is(a, "-width") ? &s.width : &s.height);
      // Only the first size option places the scale step.
      if (s.stepPosition[kStepScale] < 0) requestStep(kStepScale);
    } else if (is(a, "-renderresolution")) {
      scanDecimal(value, &s.renderResolution);
    } else if (is(a, "-resolution")) {
      scanDecimal(value, &s.resolution);
    } else if (is(a, "-quality")) {
      s.qualityGiven = scanDecimal(value, &s.quality) || s.qualityGiven;
    } else if (is(a, "-sharpen")) {
      scanDecimal(value, &s.sharpenAmount);
      requestStep(kStepSharpen);
    } else if (is(a, "-rotate")) {
      scanDecimal(value, &s.rotationAngle);
      requestStep(kStepRotate);
    } else if (is(a, "-crop")) {
      scanDecimalList(value, s.crop, 4);
      requestStep(kStepCrop);
    } else if (is(a, "-watermark")) {
      s.watermarkPath = value;
      scanDecimalList(argv[i + 2], s.watermark, 4);
      requestStep(kStepWatermark);
    } else if (is(a, "-text")) {
      s.textPosition = value;
      s.textColor = argv[i + 2];
      s.textFont = argv[i + 3];
      s.text = argv[i + 4];
      requestStep(kStepText);
    }
  }
  // Without "-format" a destination named .png or .tif(f) is written in that format: a
  // JPEG inside a .png name is a wrong file. A name of another picture format the command
  // line does not write (.gif, .bmp…) is refused for the same reason; other names keep
  // JPEG.
  if (!formatGiven) {
    if (const std::int64_t f = formatOfExtension(s.destination); f >= 0) s.outputFormat = f;
    else scan.unwritableExtension = unwritablePictureExtension(s.destination);
  }
  return scan;
}

namespace {

const char* modeOption(CommandLineMode mode) {
  switch (mode) {
    case CommandLineMode::exportToFile: return "-export_metadata";
    case CommandLineMode::exportToConsole: return "-export_metadata_to_console";
    case CommandLineMode::writeXMP: return "-write_xmp";
    default: return "-convert";
  }
}

// An empty path names no file; resolved, it would stand for the working folder.
bool isEmptyPath(const char* path) { return path && !*path; }

/// The whole text is one decimal number (blanks around it aside).
bool wholeDecimal(const char* text, std::int64_t* value) {
  if (!scanDecimal(text, value)) return false;
  const char* end = text;
  while (std::isspace(static_cast<unsigned char>(*end))) ++end;
  if (*end == '+' || *end == '-') ++end;
  while (std::isdigit(static_cast<unsigned char>(*end))) ++end;
  while (std::isspace(static_cast<unsigned char>(*end))) ++end;
  return *end == '\0';
}

struct ValueRule;
using ValueCheck = std::string (*)(const ValueRule& rule, const std::vector<const char*>& values);

/// One convert option: its line of the usage and the values it may take. Each step
/// applies exactly these, so a value outside them is refused before anything is read or
/// written; the usage's range ("<low-high>", written where the line says "%r") is made
/// from the same numbers, so the two cannot disagree.
struct ValueRule {
  const char* option;
  const char* usage;
  ValueCheck check;
  std::int64_t low = 0, high = 0;
};

std::string rangeText(const ValueRule& rule) { return std::to_string(rule.low) + "-" + std::to_string(rule.high); }

std::string numberProblem(const ValueRule& rule, const char* text) {
  std::int64_t v = 0;
  if (wholeDecimal(text, &v) && v >= rule.low && v <= rule.high) return {};
  return std::string(rule.option) + " needs a whole number from " + std::to_string(rule.low) + " to " +
         std::to_string(rule.high) + ": " + text;
}

std::string oneNumber(const ValueRule& rule, const std::vector<const char*>& v) { return numberProblem(rule, v[0]); }

const ValueRule kValueRules[] = {
    {"-colorspace", "  -colorspace RGB|CMYK|GRAY output colour space\n",
     [](const ValueRule&, const std::vector<const char*>& v) -> std::string {
       if (is(v[0], "RGB") || is(v[0], "CMYK") || is(v[0], "GRAY")) return {};
       return std::string("unsupported colorspace (RGB,CMYK,GRAY): ") + v[0];
     }},
    {"-width", "  -width <%r>  scale to this width in pixels (0: by the height, keeping the proportions)\n",
     oneNumber, 0, 1000000},
    {"-height", "  -height <%r> scale to this height in pixels (0: by the width, keeping the proportions)\n",
     oneNumber, 0, 1000000},
    {"-crop", "  -crop x,y,width,height    keep this rectangle (some of it inside the picture)\n",
     [](const ValueRule&, const std::vector<const char*>& v) -> std::string {
       std::int64_t rect[4] = {0, 0, 0, 0};
       if (scanDecimalList(v[0], rect, 4) != 4) return std::string("-crop needs x,y,width,height: ") + v[0];
       // A rectangle with no width or height keeps nothing: the whole picture written
       // under a crop is no crop.
       if (rect[2] == 0 || rect[3] == 0)
         return std::string("-crop needs a width and a height other than 0: ") + v[0];
       return {};
     }},
    {"-sharpen", "  -sharpen <%r>            sharpen\n", oneNumber, 1, 50},
    {"-rotate", "  -rotate 90|180|270        turn clockwise\n",
     [](const ValueRule&, const std::vector<const char*>& v) -> std::string {
       std::int64_t angle = 0;
       if (wholeDecimal(v[0], &angle) && (angle == 90 || angle == 180 || angle == 270)) return {};
       return std::string("unsupported rotation angle (90,180,270): ") + v[0];
     }},
    {"-watermark", "  -watermark <picture> mode,x,y[,opacity] (mode %r, opacity 0-100)\n",
     [](const ValueRule& rule, const std::vector<const char*>& v) -> std::string {
       struct stat st{};
       if (::stat(v[0], &st) != 0 && errno == ENOENT && ::lstat(v[0], &st) != 0)
         return std::string("-watermark picture not found: ") + v[0];
       // There, but no picture to read: its kind is said (a pipe would keep the reader waiting).
       char* absolute = ::realpath(v[0], nullptr);
       const std::string problem = inputFileProblem(absolute ? std::string(absolute) : std::string(v[0]));
       std::free(absolute);
       if (!problem.empty()) return std::string("-watermark picture ") + v[0] + " cannot be used: " + problem;
       std::int64_t place[4] = {0, 0, 0, 100};
       const int read = scanDecimalList(v[1], place, 4);
       if (read < 3 || place[0] < rule.low || place[0] > rule.high || place[3] < 0 || place[3] > 100)
         return "-watermark needs its place as mode,x,y[,opacity] with a mode from " + std::to_string(rule.low) +
                " to " + std::to_string(rule.high) + " and an opacity from 0 to 100: " + v[1];
       return {};
     },
     0, 4},
    {"-text", "  -text x,y,size RRGGBB <font> <text> (size %r)\n",
     [](const ValueRule& rule, const std::vector<const char*>& v) -> std::string {
       std::int64_t numbers[3] = {0, 0, 0};
       if (scanDecimalList(v[0], numbers, 3) != 3 || numbers[2] < rule.low || numbers[2] > rule.high)
         return "-text needs its position as x,y,size with a size from " + std::to_string(rule.low) + " to " +
                std::to_string(rule.high) + ": " + v[0];
       bool hex = std::strlen(v[1]) == 6;
       for (const char* c = v[1]; hex && *c; ++c) hex = std::isxdigit(static_cast<unsigned char>(*c)) != 0;
       if (!hex) return std::string("-text needs its colour as six hexadecimal digits (RRGGBB): ") + v[1];
       return {};
     },
     1, 4000},
    {"-resolution", "  -resolution <%r>    stored resolution in dpi\n", oneNumber, 1, 100000},
    {"-renderresolution",
     "  -renderresolution <%r> resolution at which PDF and EPS files are rendered (0: their own)\n", oneNumber, 0,
     100000},
    {"-quality",
     "  -quality <%r>          JPEG quality; without it a JPEG source keeps its own\n"
     "                            quality (preference ODJPEGSetQualityToSourceQuality),\n"
     "                            any other source 80\n",
     oneNumber, 1, 100},
};

// Why a convert run may not replace what stands at destination: empty when nothing is
// there, the file is empty, or it is a picture (its bytes begin with a picture format's
// signature, or, for the formats the command line writes that have none, its name is of
// that format).
std::string existingNonPictureProblem(const char* destination) {
  const std::string through = writeThroughPath(destination);
  if (through.empty()) return {};
  const int fd = ::open(through.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat st{};
  std::vector<UInt8> head(4096);
  ssize_t got = 0;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) got = ::read(fd, head.data(), head.size());
  ::close(fd);
  if (got <= 0) return {};
  if (!damagedFormatBySignature(head.data(), SInt64(got), nullptr, through).empty()) return {};
  static const char* const kNoSignature[] = {"sgi", "rgb", "ras", "sun", "xbm", "dds", "svg", "wbmp", "wbm", "mac",
                                             "pntg", "pdb", "mbm", "nb", "r", "g", "b", "gray", "vpb", "ei", "yuv",
                                             "h", "xwd", "xpm"};
  const std::string extension = lowerExtension(through.c_str());
  for (const char* e : kNoSignature)
    if (extension == e) return {};
  return "\"" + std::string(destination) + "\" is there and holds no picture" +
         (through != destination ? " (it is a link to \"" + through + "\")" : std::string()) +
         "; it is not replaced: give another name";
}

}  // namespace

std::string checkCommandLineScan(const CommandLineScan& scan) {
  if (!scan.unknownOption.empty()) return "unknown option " + scan.unknownOption;
  if (!scan.unsupportedFormat.empty()) return "unsupported file format (JPG,PNG,TIF): " + scan.unsupportedFormat;
  if (!scan.unwritableExtension.empty() && scan.mode == CommandLineMode::convert)
    return "unsupported file format of the destination: ." + scan.unwritableExtension +
           " (its file would hold a JPEG; give -format JPG to write one)";
  const ConvertSettings& s = scan.settings;
  // The paths of the mode that runs (multiscale takes neither the source of another
  // mode nor "-to").
  if (scan.mode == CommandLineMode::multiscale) {
    if (std::any_of(std::begin(scan.multiscale), std::end(scan.multiscale), isEmptyPath))
      return "-multiscale needs three paths, not an empty text";
  } else {
    if (isEmptyPath(scan.source)) return std::string(modeOption(scan.mode)) + " needs a path, not an empty text";
    if (isEmptyPath(s.destination)) return "-to needs a path, not an empty text";
  }
  if (scan.mode == CommandLineMode::convert && !s.destination) return "-convert needs a destination file: -to <file>";
  // No output over an input: a destination that is the source (any name of it) is refused,
  // and the XMP packet goes only to a name of its own format, never over a picture.
  const bool writesDestination =
      s.destination && (scan.mode == CommandLineMode::convert || scan.mode == CommandLineMode::exportToFile);
  if (writesDestination) {
    // The destination is looked at before anything is read: only a new name or a regular
    // file (a link to one, written through) takes the result, never a named pipe, a
    // device, a socket, a folder or a link that leads nowhere.
    if (std::string problem = outputFileProblem(s.destination); !problem.empty())
      return std::string(modeOption(scan.mode)) + ": " + outputFileProblemText(s.destination, problem);
  }
  // Nor any file the run reads under another name: every value the option table marks
  // as read (the source, the watermark's picture, the text's font, the packet...).
  if (s.destination && (writesDestination || scan.mode == CommandLineMode::writeXMP)) {
    for (const auto& [option, values] : scan.given)
      if (const OptionRow* row = findOption(option.c_str()))
        for (std::size_t v = 0; v < values.size() && row->kinds[v]; ++v)
          if (row->kinds[v] == 'r' && values[v])
            if (std::string problem = destinationOverSourceProblem(s.destination, values[v]); !problem.empty())
              return std::string(modeOption(scan.mode)) + ": " + problem;
  }
  // A picture is written only over a picture: an existing file that holds something else
  // (a font, a text, a program's data) is refused, not replaced. An empty file holds
  // nothing to lose.
  if (scan.mode == CommandLineMode::convert && s.destination)
    if (std::string problem = existingNonPictureProblem(s.destination); !problem.empty())
      return "-convert: " + problem;
  // The packet goes only to a name of its own format, never over a picture: the name
  // given and, for a link, the name of the file it leads to.
  if (scan.mode == CommandLineMode::exportToFile && s.destination) {
    const std::string through = writeThroughPath(s.destination);
    if (lowerExtension(s.destination) != "xmp" || (!through.empty() && lowerExtension(through.c_str()) != "xmp"))
      return std::string("-export_metadata writes an XMP packet, so -to must name a .xmp file: ") + s.destination +
             (through != s.destination && !through.empty() ? " (a link to " + through + ")" : "");
  }
  if (scan.mode == CommandLineMode::writeXMP && !s.destination) return "-write_xmp needs the image to write into: -to <file>";
  if (scan.mode == CommandLineMode::convert)
    for (const auto& [option, values] : scan.given)
      for (const ValueRule& rule : kValueRules)
        if (option == rule.option)
          if (std::string problem = rule.check(rule, values); !problem.empty()) return problem;
  return {};
}

std::string commandLineUsage() {
  std::string usage =
      "Usage: ordalith <mode> [options]\n"
      "Modes:\n"
      "  -convert <image> -to <file>           convert one image\n"
      "  -export_metadata <image> [-to <file.xmp>] write the image's metadata as an XMP packet\n"
      "  -export_metadata_to_console <image>   print the image's XMP packet\n"
      "  -write_xmp <xmp file> -to <image>     replace the image's XMP with the file's\n"
      "  -multiscale <image> <folder> <sizes.plist> write one scaled copy per entry of a\n"
      "                                        property list of sizes (method, width, height,\n"
      "                                        addToName; a saved batch is refused)\n"
      "  -browser <folder>                     open a browser on the folder\n"
      "  -slideshow <folder>                   show the folder's pictures as a slide show\n"
      "  <file>...                             open the files in windows\n"
      "Convert options (the image steps run in the order given):\n"
      "  -format JPG|PNG|TIF       output format; without it a -to name ending .png, .tif\n"
      "                            or .tiff chooses PNG or TIFF, .sgi, .ras, .xwd, .xpm, .xbm,\n"
      "                            .dds, .svg, .wbmp, .mac, .pdb (Palm), .mbm (PSION 5), .nb\n"
      "                            (HTC splash screen) or .h (C array) that format, any\n"
      "                            other name JPEG\n";
  for (const ValueRule& rule : kValueRules) {
    std::string line = rule.usage;
    if (const std::size_t at = line.find("%r"); at != std::string::npos) line.replace(at, 2, rangeText(rule));
    usage += line;
  }
  usage +=
      "Other options:\n"
      "  -Log, -LogBrowser, -LogSlideShow   write the program's, the browser's or the slide\n"
      "                            show's log\n"
      "  -KEY VALUE                set the preference KEY to VALUE for this run\n"
      "  -help                     this text\n";
  return usage;
}

std::vector<std::string> commandLineOptionNames() {
  std::vector<std::string> names = {"-browser", "-slideshow", "-Log", "-LogBrowser", "-LogSlideShow"};
  for (const OptionRow& row : kOptions) names.push_back(row.name);
  return names;
}

std::vector<std::pair<std::string, int>> commandLineReadFiles() {
  std::vector<std::pair<std::string, int>> files;
  for (const OptionRow& row : kOptions)
    for (int v = 0; v < row.values; ++v)
      if (row.kinds[v] == 'r') files.emplace_back(row.name, v);
  return files;
}

std::vector<CommandLineValueRange> commandLineValueRanges() {
  std::vector<CommandLineValueRange> ranges;
  for (const ValueRule& rule : kValueRules)
    if (std::string(rule.usage).find("%r") != std::string::npos) ranges.push_back({rule.option, rule.low, rule.high});
  return ranges;
}

}  // namespace od
