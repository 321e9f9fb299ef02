#include "Tools/Wavedump/WavedumpRules.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace od::wavedump {

namespace {

std::string format(const char* pattern, auto... values) {
  char buffer[4096];
  std::snprintf(buffer, sizeof buffer, pattern, values...);
  return buffer;
}

void putLE32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}

}  // namespace

long parseDecimal(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  long value = 0;
  bool any = false;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    any = true;
    if (value < 100000000000L) value = value * 10 + (text[at] - '0');
  }
  return any ? (negative ? -value : value) : 0;
}

Command parseCommand(const std::vector<std::string>& a) {
  Command c;
  if (a.size() >= 2 && a[0] == "-info") {
    c.mode = Command::Info;
    c.input = a[1];
  } else if (a.size() >= 5 && a[0] == "-convert") {
    c.mode = Command::Convert;
    c.input = a[1];
    c.output = a[2];
    c.width = std::uint32_t(parseDecimal(a[3]));
    c.height = std::uint32_t(parseDecimal(a[4]));
  }
  return c;
}

std::string usageText(const std::string& programName) {
  return "Usage: " + programName +
         "\n-info <input.ecw> returns width, height and bands\n-convert <input.ecw> <output.raw> scaleWidth "
         "scaleHeight extracts ecw to a raw file";
}

int runCommand(const Command& c, const std::string& programName, const ViewOpener& open, std::string* out) {
  if (c.mode == Command::Usage) {
    *out += usageText(programName);
    return 0;
  }
  *out += c.mode == Command::Info ? format("wavedump:%s\n", c.input.c_str())
                                  : format("wavedump:%s convert to:%s\n", c.input.c_str(), c.output.c_str());
  int error = 0;
  std::string errorText;
  std::unique_ptr<ImageView> view = open(c.input, &error, &errorText);
  if (!view) {
    *out += format("Could not open view for file:%s\n", c.input.c_str());
    *out += format("Error = %s\n", errorText.c_str());
    return 1;
  }
  const std::uint32_t W = view->width(), H = view->height(), n = view->bands();
  if (c.mode == Command::Info) {
    *out += format("width:%ld\nheight:%ld\nband:%ld\nSUCCESS\n", long(W), long(H), long(n));
    return 0;
  }
  if (const int set = view->setView(c.width, c.height); set != 0) {
    *out += format("Error while setting file view to %d bands, TL[%d,%d] BR[%d,%d], Window size [%d,%d]\n", int(n), 0,
                   0, int(W) - 1, int(H) - 1, int(c.width), int(c.height));
    *out += format("Error = %s\n", view->errorText(set).c_str());
    return 1;
  }
  std::vector<std::uint8_t> line, row;
  try {
    line.resize(std::size_t(c.width) * 3);
    row.reserve(std::size_t(c.width) * 3);
  } catch (const std::bad_alloc&) {
    *out += "Malloc error for output buffers\n";
    return 1;
  }
  // The rows go into a temporary beside the output, renamed over it once whole.
  const std::string temporary = c.output + ".wavedump-XXXXXX";
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd >= 0) {
    // A file as any other the user makes (mkstemp makes it private).
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  std::FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!file) {
    if (fd >= 0) close(fd);
    *out += format("Opening destination file failed: %s\n", c.output.c_str());
    return 1;
  }
  const auto fail = [&] {
    std::fclose(file);
    std::remove(name.data());
    return 1;
  };
  std::vector<std::uint8_t> header;
  putLE32(header, c.width);
  putLE32(header, c.height);
  putLE32(header, n);
  if (std::fwrite(header.data(), 1, header.size(), file) != header.size()) {
    *out += format("Opening destination file failed: %s\n", c.output.c_str());
    return fail();
  }
  *out += "\n";
  long shown = 0;
  for (std::uint32_t l = 0; l < c.height; ++l) {
    if (const int status = view->readLineRGB(line.data()); status != 0) {
      *out += format("Read line error at line %ld\n", long(l));
      *out += format("Status code = %d\n", status);
      return fail();
    }
    row.clear();
    if (n == 1)
      for (std::uint32_t x = 0; x < c.width; ++x) row.push_back(std::uint8_t(255 - line[3 * std::size_t(x)]));
    else
      row.assign(line.begin(), line.end());
    if (!row.empty() && std::fwrite(row.data(), 1, row.size(), file) != row.size()) {
      *out += format("Opening destination file failed: %s\n", c.output.c_str());
      return fail();
    }
    const long p = long((std::uint64_t(l) + 1) * 100 / c.height);
    if (p != shown) {
      *out += format("Progress: %3ld\r", p);
      shown = p;
    }
  }
  if (std::fclose(file) != 0 || std::rename(name.data(), c.output.c_str()) != 0) {
    std::remove(name.data());
    *out += format("Opening destination file failed: %s\n", c.output.c_str());
    return 1;
  }
  return 0;
}

}  // namespace od::wavedump
