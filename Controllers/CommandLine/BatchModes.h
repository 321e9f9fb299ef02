// The batch modes of the command line, run without a window on the shared backend
// context of a started core. Each returns the process status: 0 for success, the
// file-system error of a path that does not resolve, 1 when reading, a step or writing
// fails.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Backend/Utils/ProgressReporter.h"
#include "Controllers/CommandLine/CommandLineScan.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

/// Where the modes' console lines and the console packet go; standard error and
/// standard output unless a caller (a test) puts in its own.
struct CommandLineConsole {
  std::function<void(const std::string&)> log;
  std::function<void(const std::string&)> print;
  static CommandLineConsole& shared();
};

/// Status of a failed read or write.
inline constexpr int kCommandLineFailure = 1;

/// Load, the six steps in their passes, resolution, colour space and format, save;
/// progress, when given, hears of the open, each pass and the save.
int runConvertMode(const char* source, const ConvertSettings& settings, ProgressReporter* progress = nullptr);
/// The file's IPTC, EXIF (JPEG) and XMP as one packet, into the destination or, with
/// none, onto standard output.
int runMetadataExportMode(const char* source, const char* destination);
/// Replaces the image's XMP with the XMP file's bytes; the image's IPTC stays.
int runWriteXMPMode(const char* xmpFile, const char* image);
/// The scaled web copies of the batch file's list (up to twenty items).
int runMultiscaleMode(const char* source, const char* destinationFolder, const char* batchFile);

/// The source of a convert run, opened by format detection in the batch manner; null
/// when it does not open. A JPEG file whose first step scales it is decoded at the
/// smallest of 1/2, 1/4 and 1/8 of its size that still holds the size asked for (on
/// both sides); settings then receive the side that follows the proportions, reckoned
/// from the full size, so that the steps make the picture of the size a whole decode
/// would give. The source path names the file the reference resolves.
std::shared_ptr<ODDocumentData> openConvertSource(ODBContextManager* context, const FSRef& file, const char* path,
                                                  ConvertSettings* settings, ProgressReporter* progress = nullptr);

/// The image steps of a convert run, pass by pass, on an open document. False (with a
/// message logged) when a crop, scale or quarter turn fails: the run stops there.
/// *refused (may be null) tells whether the failure was a value the picture shows to be
/// wrong (a crop wholly outside it), which the command line answers as a wrong value.
bool runConvertSteps(ODBContextManager* context, ODDocumentData* document, const ConvertSettings& settings,
                     ProgressReporter* progress = nullptr, bool* refused = nullptr);

/// Half turn: mirrors the current layer left to right, and top to bottom.
void flipDocumentHorizontally(ODBContextManager* context, ODDocumentData* document);
void flipDocumentVertically(ODBContextManager* context, ODDocumentData* document);

}  // namespace od
