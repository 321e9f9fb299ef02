/*
 * Collects the pictures stored in a PDF while parsePdfContent walks its content and calls back for
 * each form and picture. Each entry point makes an ExtractionRun and hands the parser lambdas that
 * hold it by reference, so the run must live until the parse has ended. The folder export writes
 * its files during the parse. The first-picture export only gathers bytes and a count, and judges
 * them afterwards.
 */
#include "Backend/Formats/PDF/PDFImageExtraction.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Backend/Formats/PDF/PDFLibrarySupport.h"
#include "Backend/Utils/Files/FileReferences.h"

namespace od {
namespace {

// The state of one run. The seen lists and counters live here, not in the process:
// runs on two threads (a batch and a preview) never see each other's pictures.
struct ExtractionRun {
  ODSeenList<std::int32_t> templates;
  ODSeenList<std::uint64_t> pictures;
  std::string prefix;
  // For the folder export this is the number last given to a file name, for the first picture the
  // count of pictures large enough to matter.
  int counter = 0;
  std::vector<std::uint8_t> firstImage;
};

// The flags are dropped, so these messages are printed without a prefix.
PdfMessageSink parseMessageSink() {
  return [](const std::string& message, std::uint32_t) { printPDFParseError(nullptr, message.c_str()); };
}

// Answers 0 only for a form that is new and could be recorded. A repeat and a list that cannot
// grow both give 1.
int onParsedTemplate(ExtractionRun& run, std::uint64_t identifier) {
  const auto id = static_cast<std::int32_t>(identifier);
  if (findIntInList(run.templates, id) >= 0)
    return 1;
  return appendIntToList(run.templates, id) < 0 ? 1 : 0;
}

// 0 for a picture seen before in this run (skip it), 1 for a new one, -1 when the list
// cannot take it. Inline pictures are new every time.
int notePicture(ExtractionRun& run, const PdfPicture& picture) {
  if (picture.isInline)
    return 1;
  if (findPointerInList(run.pictures, picture.identity) >= 0)
    return 0;
  return appendPointerToList(run.pictures, picture.identity) < 0 ? -1 : 1;
}

bool writeFile(const std::string& path, const std::uint8_t* bytes, std::size_t length) {
  // The "x" makes fopen fail when the file exists, so an earlier export is never overwritten.
  std::FILE* f = std::fopen(path.c_str(), "wbx");
  if (!f)
    return false;
  const bool ok = std::fwrite(bytes, 1, length, f) == length;
  // fclose stands first so that it runs after a short write too, and its result counts because
  // buffered bytes may fail only then.
  return std::fclose(f) == 0 && ok;
}

// Pads to at least four digits: 7 gives "0007", 12345 stays as it is.
std::string numberedName(const std::string& prefix, int counter, const char* extension) {
  char number[16];
  std::snprintf(number, sizeof number, "%.4d", counter);
  return prefix + number + extension;
}

int onParsedImageToFile(ExtractionRun& run, const PdfPicture& picture) {
  const int seen = notePicture(run, picture);
  if (seen <= 0)
    return seen;
  if (picture.kind == kPdfPictureDecoded) {
    std::vector<std::uint8_t> tiff;
    // The number is taken before decoding, so a picture that cannot be decoded leaves a gap, such
    // as 0001 followed by 0003.
    ++run.counter;
    if (picture.decodeAsTIFF(&tiff))
      writeFile(numberedName(run.prefix, run.counter, ".tif"), tiff.data(), tiff.size());
  } else if (picture.kind == kPdfPictureJPEG || picture.kind == kPdfPictureJPEG2000) {
    ++run.counter;
    writeFile(numberedName(run.prefix, run.counter, picture.kind == kPdfPictureJPEG ? ".jpg" : ".jp2"),
              picture.stored, picture.storedLength);
  }
  return 0;
}

int onParsedFirstImage(ExtractionRun& run, const PdfPicture& picture) {
  const int seen = notePicture(run, picture);
  if (seen <= 0)
    return seen;
  // Small pictures leave before they are counted: an 8 x 8 logo beside a scan keeps the counter at
  // 1.
  if (picture.width < 11 || picture.height < 11)
    return 0;
  if (picture.kind == kPdfPictureDecoded) {
    // Only the first counted picture is kept. If its decoding fails it still counts, and the empty
    // buffer later makes the answer false.
    if (run.counter == 0 && !picture.decodeAsTIFF(&run.firstImage))
      run.firstImage.clear();
    ++run.counter;
  } else if (picture.kind == kPdfPictureJPEG || picture.kind == kPdfPictureJPEG2000) {
    if (run.counter == 0)
      run.firstImage.assign(picture.stored, picture.stored + picture.storedLength);
    ++run.counter;
  }
  return 0;
}

}  // namespace

int extractPDFImagesForBatch(const FSRef* source, const FSRef* folder) {
  const std::string sourcePath = POSIXPathOfFSRef(source);
  const std::string folderPath = POSIXPathOfFSRef(folder);
  if (sourcePath.empty() || folderPath.empty())
    return 0;
  std::string base = getNameStringOfFSRef(source);
  // Only the last extension goes ("a.b.pdf" gives "a.b"), and a name that merely starts with a dot
  // is kept.
  if (const auto dot = base.rfind('.'); dot != std::string::npos && dot > 0)
    base.erase(dot);
  extractPDFImagesToFolder(sourcePath, folderPath, base);
  return 0;
}

int extractPDFImagesToFolder(const std::string& pdfPath, const std::string& folderPath, const std::string& baseName) {
  ExtractionRun run;
  run.prefix = folderPath + "/" + baseName;
  PdfContentCallbacks callbacks;
  callbacks.onTemplate = [&](std::uint64_t id) { return onParsedTemplate(run, id); };
  callbacks.onPicture = [&](const PdfPicture& picture) { return onParsedImageToFile(run, picture); };
  int pages = 0;
  parsePdfContent(pdfPath, {}, 1, 0, callbacks, &pages, parseMessageSink());
  return 1;
}

bool extractFirstPDFImageData(const std::string& pdfPath, std::uint8_t** buffer, std::size_t* length) {
  if (!buffer || !length)
    return false;
  *buffer = nullptr;
  *length = 0;
  ExtractionRun run;
  PdfContentCallbacks callbacks;
  callbacks.onTemplate = [&](std::uint64_t id) { return onParsedTemplate(run, id); };
  callbacks.onPicture = [&](const PdfPicture& picture) { return onParsedFirstImage(run, picture); };
  int pages = 0;
  // The parse is limited to page 1 and to documents whose page count is 1.
  parsePdfContent(pdfPath, [](int count) { return count == 1; }, 1, 1, callbacks, &pages, parseMessageSink());
  if (run.counter != 1 || run.firstImage.empty())
    return false;
  // The run's vector dies on return, so the caller gets a malloc'ed copy to release with free.
  auto* copy = static_cast<std::uint8_t*>(std::malloc(run.firstImage.size()));
  if (!copy)
    return false;
  std::memcpy(copy, run.firstImage.data(), run.firstImage.size());
  *buffer = copy;
  *length = run.firstImage.size();
  return true;
}

}  // namespace od
