// Documents read through outside converters: DjVu through the DjVu decoder (ddjvu), whose
// chosen page is decoded into a temporary TIFF that the TIFF reader opens (a document of
// several pages keeps its page count and the page shown, as a multi-page TIFF does),
// XFIG drawings through the XFIG converter (fig2dev) into EPS that the PostScript reader
// draws, and SVG drawings through vectorprint into a PDF that the PDF reader opens.
#pragma once

#include <string>
#include <vector>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
class ODUserDefaultsStore;
struct ProgressReporter;
struct DetectionRequest;
struct SubImageState;

/// Reports a converter's failure: its text (line feeds made carriage returns) is kept,
/// and "tool error" becomes the context's message while messages are not shown at once.
void reportToolError(ODBContextManager* context, const char* text, SInt32 length);

/// A DjVu file (extension DJVU): the preview shows page 1 at a quarter of its size;
/// otherwise the page the multi-page preference (or the sub-image state) picks. False
/// when the file is no DjVu or could not be decoded; in report mode 0 a decoder that said
/// something is reported (reportToolError) and *cancelled set.
bool readDjVuImage(ODBContextManager* context, ODDocumentData* document, const FSRef* file,
                   const std::string& fileName, int reportMode, ProgressReporter* progress, bool preview,
                   UInt8* cancelled, SubImageState* subImage);

/// The DjVu file decoded by ddjvu into a temporary TIFF and read (every temporary
/// removed on every path).
bool importDjVuThroughTIFF(ODBContextManager* context, ODDocumentData* document, const FSRef* file,
                           const std::string& fileName, int reportMode, ProgressReporter* progress, bool preview,
                           UInt8* cancelled, SubImageState* subImage);
bool readDjVuImageRequest(DetectionRequest& request);

/// An outside converter the user points to by a folder setting (the XFIG converter by
/// "ODXfigPath", ImageMagick by "ODImageMagicPath"): the program in that folder
/// ("/usr/bin/" when it is not set); empty when the folder is no absolute path.
std::string converterProgramPath(const ODUserDefaultsStore* defaults, const char* folderKey, const char* program);

/// An XFIG drawing (data starting "#FIG"), converted at magnification 10 into a temporary
/// EPS and read by the PostScript reader. A converter that is missing or fails is a tool
/// error (*cancelled set); false.
bool readXFIGImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                   const FSRef* file, const std::string& fileName, int reportMode, ProgressReporter* progress,
                   UInt8* cancelled);

bool readXFIGImageRequest(DetectionRequest& request);
/// The XFIG converter's arguments: EPS at the magnification, the source, the output.
std::vector<std::string> buildXFIGConverterCommand(int magnification, const std::string& sourcePath,
                                                   const std::string& outputPath);
/// Runs the converter of the "ODXfigPath" folder (held to the picture budget of a file
/// of sourceLength bytes and a minute); its text goes to text (kToolCaptureLimit + 1
/// bytes) and *said. Answers its wait status, -1 when there is no converter path.
int runXFIGConverter(ODBContextManager* context, const std::string& outputPath, int magnification, char* text,
                     const std::string& sourcePath, SInt32* said, SInt64 sourceLength);
/// The conversion into a temporary EPS read by the PostScript reader.
bool importXFIGThroughEPS(ODBContextManager* context, ODDocumentData* document, SInt64 length, const FSRef* file,
                          const std::string& fileName, int reportMode, ProgressReporter* progress,
                          UInt8* cancelled);

/// An SVG drawing (extension SVG) turned into a temporary PDF by vectorprint (held to the
/// picture budget) and opened by the PDF reader at its import resolution. A conversion
/// that makes no PDF is a tool error (*cancelled set); false.
bool readSVGImage(ODBContextManager* context, ODDocumentData* document, const FSRef* file, const std::string& fileName,
                  int reportMode, ProgressReporter* progress, UInt8* cancelled);

bool readSVGImageRequest(DetectionRequest& request);
/// vectorprint from the SVG to a PDF at destinationPath (an old file there removed
/// first, a failed run's part too), held to the picture budget and a minute; its text
/// goes to text and *said (printed with log). Answers its wait status, -1 when the tool
/// or the source is missing.
int runVectorprintConversion(const std::string& sourcePath, const std::string& destinationPath, char* text,
                             SInt32* said, bool log);
/// The conversion into a temporary PDF read by the PDF reader.
bool importSVGThroughPDF(ODBContextManager* context, ODDocumentData* document, int reportMode,
                         ProgressReporter* progress, UInt8* cancelled, const FSRef* file);
/// The batch's SVG to PDF: the drawing as pdfName in the folder, replacing an old file
/// only with a whole new one. A failed conversion is a tool error; false.
bool convertSVGFileToPDF(ODBContextManager* context, const std::string& pdfName, const FSRef* sourceFile,
                         const FSRef* destinationFolder);

}  // namespace od
