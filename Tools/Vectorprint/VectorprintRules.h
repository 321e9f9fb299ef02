// The rules of the SVG-to-PDF converter that need no renderer: its command line, the
// drawing's size read from the root element, and CSS lengths.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace od::vectorprint {

/// The program's statuses (the process exits with their low eight bits): kDamaged when
/// the drawing does not parse (librsvg's reason goes to standard error).
enum Status : int {
  kWritten = 0,
  kFailed = -1,
  kDamaged = -3,
  kNoSVG = -43,
  kPDFExists = -48,
  kBadCommandLine = -50
};

struct Options {
  double maxWidth = 1000, maxHeight = 1000, time = 0;
  std::string svgPath, pdfPath;
};

/// The options, then the SVG path and optionally the PDF path (further arguments are
/// ignored); nothing for a bad command line. Paths are made absolute and standard; the
/// PDF path defaults to the SVG path with the extension "pdf".
std::optional<Options> parseCommandLine(const std::vector<std::string>& arguments, const std::string& currentFolder);

/// The default font size and the x-height of the default font, in points, that "em"
/// and "ex" stand for.
struct FontLengths {
  double em = 12, ex = 6;
};

/// A CSS length in points: a number at the very start, then optional blanks and one unit
/// of em, ex, px, pt, pc, cm, mm, in or %; a pixel (the unit of a bare number) is 1/96
/// inch; "%" gives the default. Nothing when rejected.
std::optional<double> parseLength(const std::string& text, double defaultLength, const FontLengths& font);

/// The drawing's size from its first "svg" element (width and height attributes parsed
/// as lengths, maxima when absent, 0 when rejected); nothing when the file is no
/// well-formed start of an SVG document.
struct Size {
  double width = 0, height = 0;
};
std::optional<Size> drawingSize(const std::string& svgPath, double maxWidth, double maxHeight, const FontLengths& font);

}  // namespace od::vectorprint
