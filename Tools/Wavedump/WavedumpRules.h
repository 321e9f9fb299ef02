// The rules of wavedump, the ECW converter: its command line, its text output, the raw
// file's header and rows and its progress lines. The decoding is the view's (below).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace od::wavedump {

/// What the command line asks for.
/// Added to the error of a file GDAL could not open while it has no ECW driver; the ECW
/// reader looks for these words to name the missing driver.
inline constexpr const char* kNoECWDriver = " (GDAL has no ECW driver)";

struct Command {
  enum Mode { Usage, Info, Convert } mode = Usage;
  std::string input, output;
  std::uint32_t width = 0, height = 0;
};
Command parseCommand(const std::vector<std::string>& arguments);

/// "%ld" as the tool reads its sizes: leading blanks, a sign, digits; the rest ignored;
/// 0 when nothing parses. The value is then taken as unsigned 32 bits.
long parseDecimal(const std::string& text);

/// The usage text with the program's name, without a trailing newline.
std::string usageText(const std::string& programName);

/// A decoder's view of an image: all its bands resampled to a window, read line by line
/// as 8-bit red, green, blue.
class ImageView {
 public:
  virtual ~ImageView() = default;
  virtual std::uint32_t width() const = 0;
  virtual std::uint32_t height() const = 0;
  virtual std::uint32_t bands() const = 0;
  /// Sets the window; 0 or an error code.
  virtual int setView(std::uint32_t windowWidth, std::uint32_t windowHeight) = 0;
  /// The next window line as RGB bytes (window width × 3); 0 or a status code.
  virtual int readLineRGB(std::uint8_t* rgb) = 0;
  virtual std::string errorText(int code) const = 0;
};

/// Opens a view on a file; null with *error set (and its text in *errorText) when it
/// cannot.
using ViewOpener = std::function<std::unique_ptr<ImageView>(const std::string& path, int* error,
                                                            std::string* errorText)>;

/// Runs the command: its text to out, the exit status answered (0 for success and for
/// the usage text, 1 for a failure). The conversion writes a temporary beside the output
/// and renames it over the output only when every row was written: a failure leaves no
/// partial file.
int runCommand(const Command& command, const std::string& programName, const ViewOpener& open, std::string* out);

}  // namespace od::wavedump
