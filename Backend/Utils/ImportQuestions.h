// The import questions that readers below the dialog registry ask (the registry,
// ODBExternalDialogManager, sits above them): startCore routes each to it. An empty
// answer means nobody asks (the command line, scripts), and the reader goes on with the
// stored settings.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace od {

struct ImportQuestions {
  /// A file no reader recognised, with its first bytes: 5 import it as raw data, any
  /// other answer leaves it unopened.
  std::function<std::optional<std::int64_t>(const std::string& fileName, const std::uint8_t* data,
                                            std::int64_t length)>
      unknownFileFormat;
  /// The layout of raw pixel data (the settings go to the preferences): 1 import.
  std::function<std::optional<std::int64_t>(const std::uint8_t* data, std::int64_t length)> rawImport;
  /// How a PDF page is rasterised (the settings go to the user defaults): 1 import.
  std::function<std::optional<std::int64_t>()> pdfImport;
  /// The frame size of headerless YUV data (the proposed width, the layout kind, the
  /// data's length): 1 with the width and height written back.
  std::function<std::optional<std::int64_t>(std::int64_t width, int kind, std::int64_t length, std::int64_t* imageWidth,
                                            std::int64_t* imageHeight)>
      yuvImport;
};

/// Installed once by startCore, before any reader runs.
void installImportQuestions(ImportQuestions questions);
const ImportQuestions& importQuestions();

}  // namespace od
