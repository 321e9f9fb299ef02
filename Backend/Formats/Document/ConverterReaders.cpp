#include "Backend/Formats/Document/ConverterReaders.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "Backend/Formats/Document/PostScriptReader.h"
#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/PDF/PDFReader.h"
#include "Backend/Formats/TIFFFiles/TIFFReader.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/DecoderProcesses.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/TemporaryFiles.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {

void reportToolError(ODBContextManager* context, const char* text, SInt32 length) {
  if (!context) return;
  std::string said(text ? text : "", text && length > 0 ? std::size_t(length) : 0);
  std::replace(said.begin(), said.end(), '\n', '\r');
  if (!said.empty()) std::fprintf(stderr, "[OD] tool error: %s\n", said.c_str());
  if (!context->messageNormal) context->messageStr = "tool error";
}

namespace {

constexpr bool kOwnToolsSanitized = decoderprocess::kOwnProgramsSanitized;
/// vectorprint's exit status for a drawing that does not parse.
constexpr int kVectorprintDamaged = 253;


/// The pages of the decoder's TIFF: its directories, walked within the file and at most
/// 65,535 (a chain that loops ends there); 0 when it is no TIFF.
SInt32 countTIFFDirectories(const UInt8* data, std::size_t length) {
  if (length < 8) return 0;
  const bool little = data[0] == 'I' && data[1] == 'I';
  if (!little && !(data[0] == 'M' && data[1] == 'M')) return 0;
  const auto read16 = [&](std::size_t at) {
    return little ? UInt32(data[at]) | UInt32(data[at + 1]) << 8 : UInt32(data[at]) << 8 | UInt32(data[at + 1]);
  };
  const auto read32 = [&](std::size_t at) {
    return little ? read16(at) | read16(at + 2) << 16 : read16(at) << 16 | read16(at + 2);
  };
  SInt32 pages = 0;
  std::uint64_t next = read32(4);
  while (next >= 8 && next + 2 <= length && pages < 65535) {
    const std::uint64_t entries = read16(std::size_t(next));
    const std::uint64_t end = next + 2 + entries * 12;
    if (end + 4 > length) break;
    ++pages;
    const std::uint64_t following = read32(std::size_t(end));
    if (following <= next) break;  // directories only ever move on
    next = following;
  }
  return pages;
}

/// The decoder's output read by the TIFF reader into the document; false when there is
/// none or it is no picture.
bool readDecodedTIFF(ODBContextManager* context, ODDocumentData* document, const ODTemporaryFile& tiff,
                     const std::string& fileName, int reportMode, ProgressReporter* progress, bool preview) {
  std::vector<UInt8> bytes = readFileWhole(tiff.path);
  FSRef ref{};
  if (bytes.empty() || FSRefFromPOSIXPathUnchecked(tiff.path, &ref) != noErr) return false;
  UInt8 shown = 0;
  return readTIFFImage(context, document, bytes.data(), SInt64(bytes.size()), &ref, fileName, SInt16(reportMode),
                       progress, preview, 0, 0, nullptr, &shown);
}

}  // namespace

bool importDjVuThroughTIFF(ODBContextManager* context, ODDocumentData* document, const FSRef* file,
                           const std::string& fileName, int reportMode, ProgressReporter* progress, bool preview,
                           UInt8* cancelled, SubImageState* subImage) {
  const std::string source = POSIXPathOfFSRef(file);
  if (source.empty()) return false;
  const bool log = context->stdUserDefaults() && context->stdUserDefaults()->boolForKey("ODUseVerboseConsole");
  // The decoder is held to the memory a picture of this file's size may take and to a
  // minute of processor time: a file that claims a vast page or loops fails.
  std::error_code sized;
  const auto sourceLength = SInt64(std::filesystem::file_size(source, sized));
  if (sized) return false;
  const ScopedChildAddressSpace space(helperAddressSpace(decodeBudgetForData(sourceLength), sourceLength));
  const ScopedChildCpuTime time(60);
  char text[2048] = {};
  SInt32 said = 0;
  const auto failed = [&] {
    if (reportMode == 0 && said > 0) {
      reportToolError(context, text, said);
      if (cancelled) *cancelled = 1;
    }
    return false;
  };
  // The page: the whole document decoded at a sixteenth tells the count, and the
  // multi-page preference (or the sub-image state) picks one of them.
  SInt32 count = 1, page = 0;
  if (!preview) {
    ODTemporaryFile all("TIF");
    if (!all.ready) return false;
    if (runDjvuDecoder(source, all.path, -1, false, text, &said, log) != 0) return failed();
    const std::vector<UInt8> pages = readFileWhole(all.path);
    count = countTIFFDirectories(pages.data(), pages.size());
    if (count < 1) return failed();
    const SInt32 total = count;
    if (count > 1) choosePageToOpen(context, &count, &page, SInt16(reportMode), subImage);
    page = std::clamp(page, 0, total - 1);
  }
  ODTemporaryFile picture("TIF");
  if (!picture.ready) return false;
  said = 0;
  if (runDjvuDecoder(source, picture.path, page, preview, text, &said, log) != 0) return failed();
  if (!readDecodedTIFF(context, document, picture, fileName, reportMode, progress, preview)) return failed();
  T_BildRecS* rec = document->bildPtr();
  rec->Seiten = count > 1 ? count : 0;
  rec->AktSeite = count > 1 ? page : 0;
  rec->Format = FOUR_CHAR_CODE("DJVU");
  setFormatNameText(rec->Verfahren, "DJVU");
  document->setFileURL(source);
  return true;
}

bool readDjVuImage(ODBContextManager* context, ODDocumentData* document, const FSRef* file,
                   const std::string& fileName, int reportMode, ProgressReporter* progress, bool preview,
                   UInt8* cancelled, SubImageState* subImage) {
  if (!context || !document || !file || upperCaseExtension(fileName) != "DJVU") return false;
  return importDjVuThroughTIFF(context, document, file, fileName, reportMode, progress, preview, cancelled, subImage);
}

std::string converterProgramPath(const ODUserDefaultsStore* defaults, const char* folderKey, const char* program) {
  std::string folder = defaults ? defaults->stringForKey(folderKey) : std::string();
  if (folder.empty()) folder = "/usr/bin/";
  if (folder.front() != '/') return {};
  if (folder.back() != '/') folder += '/';
  return folder + program;
}

std::vector<std::string> buildXFIGConverterCommand(int magnification, const std::string& sourcePath,
                                                   const std::string& outputPath) {
  return {"-L", "eps", "-m", std::to_string(magnification), sourcePath, outputPath};
}

int runXFIGConverter(ODBContextManager* context, const std::string& outputPath, int magnification, char* text,
                     const std::string& sourcePath, SInt32* said, SInt64 sourceLength) {
  const std::string program = converterProgramPath(context ? context->stdUserDefaults() : nullptr, "ODXfigPath",
                                                   "fig2dev");
  if (program.empty()) return -1;
  // The converter is held to the memory a picture of this file's size may take and to
  // a minute of processor time.
  const ScopedChildAddressSpace space(helperAddressSpace(decodeBudgetForData(sourceLength), sourceLength));
  const ScopedChildCpuTime time(60);
  return runShellCommandCaptureOutput(program.c_str(), buildXFIGConverterCommand(magnification, sourcePath, outputPath),
                                      text, said);
}

bool importXFIGThroughEPS(ODBContextManager* context, ODDocumentData* document, SInt64 length, const FSRef* file,
                          const std::string& fileName, int reportMode, ProgressReporter* progress,
                          UInt8* cancelled) {
  const std::string source = POSIXPathOfFSRef(file);
  ODTemporaryFile eps("eps");
  if (source.empty() || !eps.ready) return false;
  char text[kToolCaptureLimit + 1] = {};
  SInt32 said = 0;
  // At its own size: the EPS import draws it at the render resolution (magnified ten
  // times, a letter page became a picture of 12,781 x 16,531).
  const int status = runXFIGConverter(context, eps.path, 1, text, source, &said, length);
  const std::vector<UInt8> drawing = status == 0 ? readFileWhole(eps.path) : std::vector<UInt8>();
  if (drawing.empty()) {
    reportToolError(context, text, said);
    if (cancelled) *cancelled = 1;
    return false;
  }
  FSRef epsRef{};
  FSRefFromPOSIXPathUnchecked(eps.path, &epsRef);
  if (!readPostScriptImage(context, document, drawing.data(), SInt64(drawing.size()), &epsRef, fileName, reportMode,
                           progress, cancelled))
    return false;
  T_BildRecS* rec = document->bildPtr();
  rec->Format = FOUR_CHAR_CODE(".fig");
  setFormatNameText(rec->Verfahren, "XFIG");
  document->setFileURL(source);
  return true;
}

bool readXFIGImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                   const FSRef* file, const std::string& fileName, int reportMode, ProgressReporter* progress,
                   UInt8* cancelled) {
  if (!context || !document || !file || !bytes || length < 4 || std::memcmp(bytes, "#FIG", 4) != 0) return false;
  return importXFIGThroughEPS(context, document, length, file, fileName, reportMode, progress, cancelled);
}

bool readXFIGImageRequest(DetectionRequest& r) {
  if (!r.data || !*r.data || !r.length) return false;
  const std::string name = r.name.empty() && r.file ? getNameStringOfFSRef(r.file) : r.name;
  return readXFIGImage(r.context, r.document, *r.data, *r.length, r.file, name, r.reportMode, r.progress, r.stopFlag);
}

int runVectorprintConversion(const std::string& sourcePath, const std::string& destinationPath, char* text,
                             SInt32* said, bool log) {
  const char* tool = getVectorprintToolPath();
  if (!tool || !*tool) return -1;
  std::error_code ignored;
  std::filesystem::remove(destinationPath, ignored);  // vectorprint refuses to replace a file
  std::error_code sized;
  const auto length = SInt64(std::filesystem::file_size(sourcePath, sized));
  if (sized) return -1;
  const ScopedChildAddressSpace space(kOwnToolsSanitized ? 0 : helperAddressSpace(decodeBudgetForData(length), length));
  const ScopedChildCpuTime time(60);
  const int status = runShellCommandCaptureOutput(tool, {sourcePath, destinationPath}, text, said);
  if (log) std::fprintf(stderr, "[OD] vectorprint: %.*s\n", int(said ? *said : 0), text ? text : "");
  if (status != 0) std::filesystem::remove(destinationPath, ignored);
  return status;
}

bool convertSVGFileToPDF(ODBContextManager* context, const std::string& pdfName, const FSRef* sourceFile,
                         const FSRef* destinationFolder) {
  if (!sourceFile || !destinationFolder || upperCaseExtension(getNameStringOfFSRef(sourceFile)) != "SVG") return false;
  const std::string source = POSIXPathOfFSRef(sourceFile), folder = POSIXPathOfFSRef(destinationFolder);
  if (source.empty() || folder.empty() || pdfName.empty() || pdfName.find('/') != std::string::npos) return false;
  // Made beside the target under a name of its own, put in its place only when whole.
  ODTemporaryFile part;
  part.path = folder + "/." + std::to_string(getpid()) + "-" + pdfName;
  char text[kToolCaptureLimit + 1] = {};
  SInt32 said = 0;
  const bool log = context && context->stdUserDefaults() && context->stdUserDefaults()->boolForKey("ODUseVerboseConsole");
  std::error_code error;
  if (runVectorprintConversion(source, part.path, text, &said, log) != 0 ||
      std::filesystem::file_size(part.path, error) == 0 || error) {
    reportToolError(context, text, said);
    return false;
  }
  std::filesystem::rename(part.path, folder + "/" + pdfName, error);
  if (error) return false;
  part.path.clear();
  return true;
}

namespace {

/// vectorprint's exit status for a drawing it could not load or draw.
constexpr int kVectorprintFailedExit = 255;
/// The pixels an inch of an SVG drawing's user units.
constexpr double kSVGPixelsPerInch = 96;

/// Whether the file's first kilobytes hold an svg element's start.
bool beginsAsSVG(const std::string& path) {
  char start[4096] = {};
  FILE* in = openUserFileStream(path.c_str(), "rb");
  if (!in) return false;
  const std::size_t got = std::fread(start, 1, sizeof start, in);
  std::fclose(in);
  return std::string_view(start, got).find("<svg") != std::string_view::npos;
}

}  // namespace

bool importSVGThroughPDF(ODBContextManager* context, ODDocumentData* document, int reportMode,
                         ProgressReporter* progress, UInt8* cancelled, const FSRef* file) {
  const std::string source = POSIXPathOfFSRef(file);
  ODTemporaryFile pdf("pdf");
  if (source.empty() || !pdf.ready) return false;
  char text[kToolCaptureLimit + 1] = {};
  SInt32 said = 0;
  const bool log = context->stdUserDefaults() && context->stdUserDefaults()->boolForKey("ODUseVerboseConsole");
  const int status = runVectorprintConversion(source, pdf.path, text, &said, log);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kVectorprintDamaged) {
    // The drawing does not parse (a cut or broken file): said in the tool's words, the
    // first line after its command line (what follows may be a checker's report).
    std::string words(text, std::size_t(std::clamp<SInt32>(said, 0, SInt32(kToolCaptureLimit))));
    const std::size_t echoEnd = words.find('\r');
    words = echoEnd == std::string::npos ? std::string() : words.substr(echoEnd + 1);
    words = words.substr(0, words.find('\n'));
    while (!words.empty() && std::isspace(static_cast<unsigned char>(words.back()))) words.pop_back();
    const std::string name = getNameStringOfFSRef(file);
    const std::string damage = "its drawing does not parse" + (words.empty() ? std::string() : " (" + words + ")");
    // Kept as the load's damage (a verifier's verdict), said here in the load's mode.
    reportDamagedImageData(context, name, damage, -1);
    reportMessageByMode(*context, "The file \"" + name + "\" is damaged: " + damage + ".", SInt16(reportMode));
    if (cancelled) *cancelled = 1;
    return false;
  }
  const std::vector<UInt8> drawn = status == 0 ? readFileWhole(pdf.path) : std::vector<UInt8>();
  FSRef pdfRef{};
  if (drawn.empty() || FSRefFromPOSIXPathUnchecked(pdf.path, &pdfRef) != noErr) {
    reportToolError(context, text, said);
    // The converter ran and could not draw a file that begins as an SVG drawing (a file
    // cut short, or XML that does not parse): damage, not a format the program cannot judge.
    if (status > 0 && WIFEXITED(status) && WEXITSTATUS(status) == kVectorprintFailedExit && beginsAsSVG(source))
      reportDamagedImageData(context, std::filesystem::path(source).filename().string(),
                             "its SVG data could not be drawn", -1);
    if (cancelled) *cancelled = 1;
    return false;
  }
  // The drawing's page holds its size at 96 pixels an inch (CSS pixels): read at 96, the
  // picture has the drawing's own size in pixels.
  if (!readPDFImage(context, document, drawn.data(), SInt64(drawn.size()), SInt16(reportMode), progress,
                    kSVGPixelsPerInch, pdfRef, nullptr, cancelled, 1))
    return false;
  T_BildRecS* rec = document->bildPtr();
  rec->Format = FOUR_CHAR_CODE("svg ");
  setFormatNameText(rec->Verfahren, "SVG");
  document->setFileURL(source);
  return true;
}

bool readSVGImage(ODBContextManager* context, ODDocumentData* document, const FSRef* file, const std::string& fileName,
                  int reportMode, ProgressReporter* progress, UInt8* cancelled) {
  if (!context || !document || !file || upperCaseExtension(fileName) != "SVG") return false;
  if (!ownHelperPresent(context, getVectorprintToolPath(), "vectorprint", "SVG", SInt16(reportMode))) {
    if (cancelled) *cancelled = 1;
    return false;
  }
  return importSVGThroughPDF(context, document, reportMode, progress, cancelled, file);
}

bool readSVGImageRequest(DetectionRequest& r) {
  const std::string name = r.name.empty() && r.file ? getNameStringOfFSRef(r.file) : r.name;
  return readSVGImage(r.context, r.document, r.file, name, r.reportMode, r.progress, r.stopFlag);
}

bool readDjVuImageRequest(DetectionRequest& r) {
  const std::string name = r.name.empty() && r.file ? getNameStringOfFSRef(r.file) : r.name;
  return readDjVuImage(r.context, r.document, r.file, name, r.reportMode, r.progress, r.preview, r.stopFlag,
                       static_cast<SubImageState*>(r.subImageState));
}

}  // namespace od
