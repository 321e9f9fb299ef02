// PostScript documents: plain PostScript, Encapsulated PostScript in its text form and
// in the DOS binary form with a TIFF preview, and PRN printer files that carry a
// PostScript job after a printer-language prefix.
//
// The pixels come from Ghostscript: the file is turned into a temporary PDF (the
// interpreter started with an argument vector, always in its safe mode, held to a
// memory and a processor-time limit), which the PDF reader rasterises at the EPS
// import resolution. A browser preview of a DOS EPS file shows its TIFF preview and
// never runs the interpreter.
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct ProgressReporter;
struct DetectionRequest;

/// The message when the interpreter made no PDF of a file.
inline constexpr SInt32 kCorruptEPSMessage = 266;
/// Where a PRN file's PostScript job has to start.
inline constexpr SInt64 kPRNSearchBytes = 10240;
/// The interpreter program.
inline constexpr const char* kGhostscriptPath = "/usr/bin/gs";
/// It is started through env, which gives it its temporary folder.
inline constexpr const char* kEnvironmentPath = "/usr/bin/env";

/// Whether the data (or the name's extension PS or EPS) says PostScript.
bool isPostScriptData(const UInt8* bytes, SInt64 length, const std::string& fileName);

/// The TIFF preview of a DOS EPS file: its offset and length when the header is there
/// and the section lies within the data; false otherwise.
bool findDOSEPSPreview(const UInt8* bytes, SInt64 length, SInt64* offset, SInt64* previewLength);

/// Runs the interpreter on the source, writing a PDF to destination (replaced). The
/// interpreter's text goes to *toolText when given. True when it ended well and left a
/// PDF there.
bool convertPostScriptFileToPDF(const std::string& sourcePath, const std::string& destinationPath,
                                std::string* toolText = nullptr);

/// Processor seconds one conversion may take (the default one minute).
void setPostScriptTimeLimit(SInt64 seconds);

/// A PS or EPS file: file names it on disk (may be null: then the bytes are the
/// document). True when the document now holds the image; a failed conversion is
/// reported (message 266) and sets *cancelled.
bool readPostScriptImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                         const FSRef* file, const std::string& fileName, int reportMode, ProgressReporter* progress,
                         UInt8* cancelled);
/// A PRN file: its PostScript job from "%!PS-Adobe-3.0" on (within the first 10,240
/// bytes), read as a PostScript document.
bool readPRNImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                  const std::string& fileName, int reportMode, ProgressReporter* progress, UInt8* cancelled);

bool readPostScriptImageRequest(DetectionRequest& request);
bool readPRNImageRequest(DetectionRequest& request);

}  // namespace od
