// Test helpers of the metadata modules: image files made with ImageMagick and ExifTool,
// and ExifTool as the oracle that reads back what our code wrote.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Platform/CarbonCore/Files.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od::test {

/// The reference of a path (all zero when it names nothing).
inline FSRef refOf(const std::string& path) {
  FSRef ref{};
  FSRefFromPOSIXPath(path, &ref);
  return ref;
}

/// At the top of a test that makes its files with ImageMagick and reads them with ExifTool.
#define OD_REQUIRE_EXIFTOOL() \
  OD_REQUIRE_INSTALLED(::od::test::haveTool("exiftool") && ::od::test::haveTool("convert"), "ExifTool and ImageMagick")

inline std::string trimmedLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

/// ExifTool's numeric values ("-n") of the tags, one call; an absent tag gives "".
inline std::vector<std::string> exifToolValues(const std::string& path, const std::vector<std::string>& tags) {
  std::string format;
  for (const std::string& t : tags) format += (format.empty() ? "${" : "\t${") + t + "}";
  const std::string out =
      trimmedLine(captureCommand("/usr/bin/exiftool -f -n -p " + shellQuoted(format) + " " + shellQuoted(path)));
  std::vector<std::string> values;
  std::size_t start = 0;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    const std::size_t tab = out.find('\t', start);
    std::string v = out.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
    values.push_back(v == "-" ? std::string() : v);
    start = tab == std::string::npos ? out.size() : tab + 1;
  }
  return values;
}

inline std::string exifToolValue(const std::string& path, const std::string& tag) {
  return exifToolValues(path, {tag})[0];
}

/// Runs ExifTool on the file in place with the given (shell-quoted) arguments.
inline bool exifToolSet(const std::string& path, const std::string& arguments) {
  return runCommand("/usr/bin/exiftool -overwrite_original " + arguments + " " + shellQuoted(path));
}

/// A small JPEG with EXIF (Make, Model, an artist and a date) and a thumbnail, made
/// once per test program and copied.
inline bool makeEXIFJPEG(const std::string& path) {
  // The model's folder goes with the test program.
  static const ScratchFolder folder;
  static const std::string model = [] {
    if (folder.path().empty()) return std::string();
    const std::string file = folder.file("model.jpg"), thumb = folder.file("thumb.jpg");
    const bool ok = runCommand("convert -size 64x48 xc:steelblue " + file) &&
                    runCommand("convert -size 16x12 xc:orange " + thumb) &&
                    exifToolSet(file, "-EXIF:Make=Testmaker -EXIF:Model=T1 -EXIF:Artist=Someone "
                                      "'-EXIF:DateTimeOriginal=2010:01:02 03:04:05' '-ThumbnailImage<=" +
                                          thumb + "'");
    std::remove(thumb.c_str());
    return ok ? file : std::string();
  }();
  if (model.empty()) return false;
  std::error_code ec;
  std::filesystem::copy_file(model, path, std::filesystem::copy_options::overwrite_existing, ec);
  return !ec;
}

}  // namespace od::test
