// PostScript documents: plain PostScript, Encapsulated PostScript in its text form and
// in the DOS binary form with a TIFF preview, and PRN printer files that carry a
// PostScript job after a printer-language prefix.
//
// The pixels come from Ghostscript: the file is turned into a temporary PDF (the
// interpreter started with an argument vector, always in its safe mode, held to a
// memory and a processor-time limit), which the PDF reader rasterises at the EPS
// import resolution. A browser preview of a DOS EPS file shows its TIFF preview and
// never runs the interpreter. With the option to read EPS files without the helper, a
// Photoshop-style EPS file's own samples (its "%ImageData:" block) are decoded directly.
// The four plate files of a DCS 1.0 separation (.C, .M, .Y, .K) become one CMYK picture.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct ProgressReporter;
struct DetectionRequest;
struct SubImageState;

/// The message when the interpreter made no PDF of a file.
inline constexpr SInt32 kCorruptEPSMessage = 266;
/// Where a PRN file's PostScript job has to start.
inline constexpr SInt64 kPRNSearchBytes = 10240;
/// The interpreter program.
inline constexpr const char* kGhostscriptPath = "/usr/bin/gs";
/// It is started through env, which gives it its temporary folder.
inline constexpr const char* kEnvironmentPath = "/usr/bin/env";

/// A file read whole (a converter's output, a plate of a separation); empty when it is
/// missing, empty or past 2 GiB.
std::vector<UInt8> readFileWhole(const std::string& path);

/// Whether the data (or the name's extension PS or EPS) says PostScript.
bool isPostScriptData(const UInt8* bytes, SInt64 length, const std::string& fileName);

/// The TIFF preview of a DOS EPS file: its offset and length when the header is there
/// and the section lies within the data; false otherwise.
bool findDOSEPSPreview(const UInt8* bytes, SInt64 length, SInt64* offset, SInt64* previewLength);

// ---- Photoshop comments --------------------------------------------------------------

/// Two hexadecimal characters as one byte; a character that is no hexadecimal digit
/// counts as 0.
UInt8 hexDigitPairToByte(char high, char low);
/// The text from *cursor up to the next CR or LF (never beyond length) into *line; the
/// cursor then passes one CR or LF and, after it, one more.
void readPostScriptLine(const UInt8* bytes, SInt64* cursor, SInt64 length, std::string* line);
/// The hexadecimal payload of a comment block: from the line of the begin marker (found
/// from *cursor) to the line starting with the end marker; each line loses up to two
/// leading "%" and two leading blanks, white space between digits is skipped. True when
/// at least one byte was collected into *out.
bool extractHexCommentBlock(const UInt8* bytes, SInt64* cursor, std::string_view beginMarker,
                            std::string_view endMarker, std::vector<UInt8>* out, SInt64 length);
/// The next sample of an "%ImageData:" block: binaryHex 1 one byte, 2 two hexadecimal
/// digits (white space before and between them skipped, as readhexstring does), any
/// other value 0. Never reads at or past length: what lies beyond counts as 0.
UInt8 readImageDataByte(const UInt8* bytes, SInt64* cursor, SInt32 binaryHex, SInt64 length);

/// The fields of a Photoshop "%ImageData:" comment.
struct PhotoshopImageData {
  SInt64 columns = 0, rows = 0, depth = 0, mode = 0, padChannels = 0, blockSize = 0, binaryHex = 0;
  std::string dataStart;  // the text after which the samples start
};
/// The comment within the first 102,400 bytes, its seven numbers and data-start string;
/// false without one.
bool findPhotoshopImageData(const UInt8* bytes, SInt64 length, PhotoshopImageData* out);
/// The direct decoding of the samples an "%ImageData:" comment describes (modes 1 to 4,
/// interleaved or one row of each channel after the other, pad channels skipped, binary
/// or hexadecimal). True when the document holds the picture (committed to the layer
/// with commitPixels, else left on the record's world); false sends the file to the
/// conversion: a block the decoding cannot take, a data-start string (followed by a
/// carriage return) not in the file, a picture beyond the data's budget. Samples past
/// the end of the data read as 0, and the load is marked as one whose data ended early.
bool decodePhotoshopImageData(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes,
                              SInt64 length, const std::string& fileName, int reportMode, ProgressReporter* progress,
                              bool commitPixels);

// ---- The converter -------------------------------------------------------------------

/// Appends one argument to a converter command (the command is an argument vector and
/// never passes through a shell). False, and nothing appended, for text holding a NUL.
bool appendStringToCommandBuffer(std::string_view text, std::vector<std::string>* command);
/// The PostScript-to-PDF command: Ghostscript in its safe mode writing a PDF of the
/// source to destination, "--" before the source path so that no name is taken for an
/// option; its temporary files go to scratchFolder.
std::vector<std::string> buildPostScriptToPDFCommand(const std::string& sourcePath, const std::string& destinationPath,
                                                     const std::string& scratchFolder);
/// Runs such a command; its text goes to *toolText when given. True when the converter
/// ended with status 0.
bool pstopdf(const std::vector<std::string>& command, std::string* toolText);

/// Runs the interpreter on the source, writing a PDF to destination (replaced). The
/// interpreter's text goes to *toolText when given. True when it ended well and left a
/// PDF there.
bool convertPostScriptFileToPDF(const std::string& sourcePath, const std::string& destinationPath,
                                std::string* toolText = nullptr);

/// The batch's PostScript to PDF: the source as pdfName in the folder (the interpreter
/// held to its limits), replacing an old file only with a whole new one. False when the
/// interpreter made no PDF.
bool convertPostScriptFileToPDF(ODBContextManager* context, const FSRef* destinationFolder, const std::string& pdfName,
                                const FSRef* sourceFile);

/// Processor seconds one conversion may take (the default one minute).
void setPostScriptTimeLimit(SInt64 seconds);

/// A PS or EPS file: file names it on disk (may be null: then the bytes are the
/// document). True when the document now holds the image; a failed conversion is
/// reported (message 266) and sets *cancelled.
/// A document of several pages opens the page the page state (or the multi-page
/// preference) names and keeps its PDF as the document's file, so that a change of page
/// reads the PDF; a document of one page leaves no temporary behind.
bool readPostScriptImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                         const FSRef* file, const std::string& fileName, int reportMode, ProgressReporter* progress,
                         UInt8* cancelled, SubImageState* pageState = nullptr);
/// One PostScript file: the browser preview, the Photoshop resources, the direct
/// decoding of its "%ImageData:" (with ODEPSImportWithoutHelper), else the conversion.
/// With commitPixels false a directly decoded picture stays on the record's world
/// (BildODGWorldPtr) for the caller; a converted one is the current image context.
bool readPostScriptFile(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                        const FSRef* file, const std::string& fileName, int reportMode, ProgressReporter* progress,
                        UInt8* cancelled, bool commitPixels, SubImageState* pageState = nullptr);
/// A PRN file: its PostScript job from "%!PS-Adobe-3.0" on (within the first 10,240
/// bytes), read as a PostScript document.
bool readPRNImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                  const std::string& fileName, int reportMode, ProgressReporter* progress, UInt8* cancelled);

bool readPostScriptImageRequest(DetectionRequest& request);
bool readPRNImageRequest(DetectionRequest& request);

}  // namespace od
