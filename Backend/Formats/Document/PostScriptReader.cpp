#include "Backend/Formats/Document/PostScriptReader.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/PDF/PDFLibrarySupport.h"
#include "Backend/Formats/PDF/PDFReader.h"
#include "Backend/Formats/TIFFFiles/TIFFReader.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/CharacterSets.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/TemporaryFiles.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace postscript_reading {

std::atomic<SInt64> gTimeLimitSeconds{60};

std::string postscriptExtensionOf(const std::string& fileName) {
  char out[8] = {};
  getUppercaseExtension(fileName.c_str(), out, sizeof out);
  return out;
}

UInt32 le32(const UInt8* p) { return UInt32(p[0]) | UInt32(p[1]) << 8 | UInt32(p[2]) << 16 | UInt32(p[3]) << 24; }

bool writeWholeFile(const std::string& path, const UInt8* bytes, SInt64 length) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(bytes, 1, std::size_t(length), f) == std::size_t(length);
  return std::fclose(f) == 0 && written;
}

/// The interpreter's output path: a "%" there would be taken for a page-number template.
std::string outputFileArgument(const std::string& path) {
  std::string out = "-sOutputFile=";
  for (const char c : path) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

/// The browser preview of a DOS EPS file: its TIFF section read as the image.
bool readDOSEPSPreviewImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                            ProgressReporter* progress) {
  SInt64 offset = 0, previewLength = 0;
  if (!findDOSEPSPreview(bytes, length, &offset, &previewLength)) return false;
  // The TIFF decoders may rewrite their data: they get a copy.
  std::vector<UInt8> tiff(bytes + offset, bytes + offset + previewLength);
  if (!readTIFFImage(context, document, tiff.data(), SInt64(tiff.size()), nullptr, "preview.tif", 4, progress, false,
                     0, 0, nullptr, nullptr))
    return false;
  T_BildRecS* record = document->bildPtr();
  record->Format = FOUR_CHAR_CODE("EPSF");
  return true;
}

/// The conversion: the interpreter's PDF of the source, read by the PDF reader.
bool importPostScriptThroughPDF(ODBContextManager* context, ODDocumentData* document, const std::string& sourcePath,
                                SInt64 sourceLength, const std::string& fileName, int reportMode,
                                ProgressReporter* progress, UInt8* cancelled) {
  UInt8 ownCancel = 0;
  if (!cancelled) cancelled = &ownCancel;
  const std::optional<std::string> pdfPath = makeUniqueAppTempURL(false, "postscript-", ".pdf");
  if (!pdfPath) {
    reportFileError(context, -34, fileName, reportMode);
    *cancelled = 1;
    return false;
  }
  ODTemporaryFile pdf;
  pdf.path = *pdfPath;
  std::string toolText;
  bool converted = false;
  {
    // The interpreter is held to the memory a picture of this file's size may take and
    // to a processor-time limit: a program that loops or asks for a vast page fails.
    const ScopedChildAddressSpace space(helperAddressSpace(decodeBudgetForData(sourceLength), sourceLength));
    const ScopedChildCpuTime time(gTimeLimitSeconds.load());
    converted = convertPostScriptFileToPDF(sourcePath, pdf.path, &toolText);
  }
  std::error_code error;
  const auto pdfLength = converted ? std::filesystem::file_size(pdf.path, error) : 0;
  if (!converted || error || pdfLength == 0) {
    *cancelled = 1;
    if (context) reportNumberedMessage(*context, kCorruptEPSMessage, fileName, "", SInt16(reportMode));
    return false;
  }
  FSRef pdfRef{};
  if (FSPathMakeRef(reinterpret_cast<const UInt8*>(pdf.path.c_str()), &pdfRef, nullptr) != noErr) {
    *cancelled = 1;
    if (context) reportNumberedMessage(*context, kCorruptEPSMessage, fileName, "", SInt16(reportMode));
    return false;
  }
  double resolution = 72;
  if (reportMode != 2 && reportMode != 4) {
    resolution = pdfOptionDouble(context ? context->stdUserDefaults() : nullptr, "ODEPSImportResolution", 150);
    if (!(resolution > 0)) resolution = 150;
  }
  const bool read = readPDFImage(context, document, nullptr, SInt64(pdfLength), SInt16(reportMode), progress,
                                 resolution, pdfRef, nullptr, cancelled, 0);
  if (!read && !*cancelled) {
    // The PDF reader declines a page too large to rasterise without a word: the file
    // did not open, and the user is told so.
    *cancelled = 1;
    reportFileError(context, -41, fileName, reportMode);
  }
  if (read) {
    T_BildRecS* record = document->bildPtr();
    record->Format = FOUR_CHAR_CODE("EPSF");
    setFormatNameText(record->Verfahren, "EPSF");
  }
  return read;
}

std::string postscriptRequestName(const DetectionRequest& r) {
  if (!r.name.empty() || !r.file) return r.name;
  return getNameStringOfFSRef(r.file);
}

}  // namespace postscript_reading


void setPostScriptTimeLimit(SInt64 seconds) { postscript_reading::gTimeLimitSeconds = seconds > 0 ? seconds : 60; }

bool isPostScriptData(const UInt8* bytes, SInt64 length, const std::string& fileName) {
  if (bytes && length >= 10 && std::memcmp(bytes, "%!PS-Adobe", 10) == 0) return true;
  const std::string extension = postscript_reading::postscriptExtensionOf(fileName);
  return extension == "PS" || extension == "EPS";
}

bool findDOSEPSPreview(const UInt8* bytes, SInt64 length, SInt64* offset, SInt64* previewLength) {
  if (!bytes || length < 30) return false;
  if (!(bytes[0] == 0xC5 && bytes[1] == 0xD0 && bytes[2] == 0xD3 && bytes[3] == 0xC6)) return false;
  const SInt64 at = postscript_reading::le32(bytes + 20), count = postscript_reading::le32(bytes + 24);
  if (at == 0 || count == 0 || at > length || count > length - at) return false;
  *offset = at;
  *previewLength = count;
  return true;
}

bool convertPostScriptFileToPDF(const std::string& sourcePath, const std::string& destinationPath,
                                std::string* toolText) {
  std::remove(destinationPath.c_str());
  // The safe mode still lets a program read, write and delete in the interpreter's
  // temporary folder (the system's, where other programs keep their files): it gets an
  // empty folder of its own, removed after the run.
  const std::optional<std::string> scratch = makeUniqueAppTempURL(true, "postscript-", ".d");
  if (!scratch) return false;
  struct RemovedFolder {
    std::string path;
    ~RemovedFolder() {
      std::error_code error;
      std::filesystem::remove_all(path, error);
    }
  } removedFolder{*scratch};
  const ToolArguments arguments = {"TMPDIR=" + *scratch,
                                   "TEMP=" + *scratch,
                                   kGhostscriptPath,
                                   "-dSAFER",
                                   "-dBATCH",
                                   "-dNOPAUSE",
                                   "-dEPSCrop",
                                   "-sDEVICE=pdfwrite",
                                   postscript_reading::outputFileArgument(destinationPath),
                                   "--",
                                   sourcePath};
  char buffer[kToolCaptureLimit + 1] = {};
  SInt32 count = 0;
  const int status = runShellCommandCaptureOutput(kEnvironmentPath, arguments, buffer, &count);
  if (toolText) toolText->assign(buffer, std::size_t(count));
  if (status != 0) {
    // A run that failed may have written a part of a file: it is no PDF of ours.
    std::remove(destinationPath.c_str());
    return false;
  }
  std::FILE* f = std::fopen(destinationPath.c_str(), "rb");
  if (!f) return false;
  char head[5] = {};
  const bool pdf = std::fread(head, 1, 5, f) == 5 && std::memcmp(head, "%PDF-", 5) == 0;
  std::fclose(f);
  if (!pdf) std::remove(destinationPath.c_str());
  return pdf;
}

bool readPostScriptImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                         const FSRef* file, const std::string& fileName, int reportMode, ProgressReporter* progress,
                         UInt8* cancelled) {
  if (!document || !isPostScriptData(bytes, length, fileName)) return false;
  // A browser preview shows the file's own preview and never runs the interpreter; so
  // does opening when the user chose to read EPS files without the PostScript helper
  // (a file without such an image is still converted).
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  if (reportMode == 4 || (defaults && defaults->boolForKey("ODEPSImportWithoutHelper"))) {
    SInt64 offset = 0, previewLength = 0;
    if (findDOSEPSPreview(bytes, length, &offset, &previewLength))
      return postscript_reading::readDOSEPSPreviewImage(context, document, bytes, length, progress);
  }
  // The interpreter reads a file: the bytes recognised here (which a transfer decoding
  // may have taken out of a wrapper) written to one of ours, or the file itself when
  // only that is given.
  ODTemporaryFile copy;
  std::string sourcePath;
  if (bytes && length > 0) {
    const std::optional<std::string> path = makeUniqueAppTempURL(false, "postscript-", ".ps");
    if (!path) return false;
    copy.path = *path;
    if (!postscript_reading::writeWholeFile(copy.path, bytes, length)) {
      reportFileError(context, -34, fileName, reportMode);
      if (cancelled) *cancelled = 1;
      return false;
    }
    sourcePath = copy.path;
  } else if (file) {
    sourcePath = POSIXPathOfFSRef(file);
  }
  if (sourcePath.empty()) return false;
  return postscript_reading::importPostScriptThroughPDF(context, document, sourcePath, length, fileName, reportMode, progress, cancelled);
}

bool readPRNImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                  const std::string& fileName, int reportMode, ProgressReporter* progress, UInt8* cancelled) {
  if (!bytes || length <= 0 || postscript_reading::postscriptExtensionOf(fileName) != "PRN") return false;
  static constexpr char kJob[] = "%!PS-Adobe-3.0";
  constexpr SInt64 kJobLength = sizeof kJob - 1;
  const SInt64 window = std::min(length, kPRNSearchBytes);
  for (SInt64 at = 0; at + kJobLength <= window; ++at) {
    if (std::memcmp(bytes + at, kJob, std::size_t(kJobLength)) != 0) continue;
    // The job alone, without the printer-language prefix, read from a file of ours.
    return readPostScriptImage(context, document, bytes + at, length - at, nullptr, fileName, reportMode, progress,
                               cancelled);
  }
  return false;
}

bool readPostScriptImageRequest(DetectionRequest& r) {
  if (!r.data || !*r.data || !r.length) return false;
  return readPostScriptImage(r.context, r.document, *r.data, *r.length, r.file, postscript_reading::postscriptRequestName(r), r.reportMode,
                             r.progress, r.stopFlag);
}

bool readPRNImageRequest(DetectionRequest& r) {
  if (!r.data || !*r.data || !r.length) return false;
  return readPRNImage(r.context, r.document, *r.data, *r.length, postscript_reading::postscriptRequestName(r), r.reportMode, r.progress,
                      r.stopFlag);
}

}  // namespace od
