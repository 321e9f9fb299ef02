/*
 * Opens one page of a PDF as a picture in a document. readPDFImage settles the resolution, by
 * dialog, override or stored option, then tries up to three roads: the page's single stored
 * picture, the library renderer and the system renderer. Both renderers choose the page through
 * choosePDFPage, lower the resolution until the bitmap fits the memory and leave their result in a
 * RenderedPage. readPDFImage then copies that into the document's record and releases the bitmap.
 * readPDFImageRequest is the same reader behind the detection interface.
 */
#include "Backend/Formats/PDF/PDFReader.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <string>
#include <utility>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/JPEGFiles/JPEGReader.h"
#include "Backend/Formats/PDF/PDFImageExtraction.h"
#include "Backend/Formats/PDF/PDFLibrarySupport.h"
#include "Backend/Formats/TIFFFiles/TIFFReader.h"
#include "Backend/Shared/ImageOps/ColourDepth.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Palette/Dithering.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/ImportQuestions.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Backend/Utils/Services/ODUtilities.h"
#include "Backend/Utils/StringLists/BackendLog.h"

namespace od {
namespace {

// 0 means that the system is asked. It is atomic because imports may read it on other threads than
// the one that sets it.
std::atomic<std::uint64_t> installedMemoryOverride{0};

std::uint64_t installedMemory() {
  if (const std::uint64_t set = installedMemoryOverride.load())
    return set;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long size = sysconf(_SC_PAGESIZE);
  // Assumes 4 GiB when the system gives no usable answer.
  return pages > 0 && size > 0 ? std::uint64_t(pages) * std::uint64_t(size) : (std::uint64_t(1) << 32);
}

bool isQuietMode(SInt16 mode) { return mode == 1 || mode == 2 || mode == 3; }
// Not the opposite of isQuietMode: mode 4 is in neither, so it gets other alerts but not the one
// about memory.
bool alertsMemory(SInt16 mode) { return mode == 0 || mode == 5; }

// "%@" and "%.1lf" filled in order with the texts given.
std::string fillPlaceholders(const std::string& format, std::initializer_list<std::string> values) {
  // "%@ at %.1lf" with "a.pdf" and "150.0" becomes "a.pdf at 150.0". Inserted text is not searched
  // again, so a file name containing "%@" stays whole.
  std::string out;
  auto value = values.begin();
  for (std::size_t i = 0; i < format.size();) {
    const bool object = format.compare(i, 2, "%@") == 0;
    const bool real = format.compare(i, 5, "%.1lf") == 0;
    // Once the values are used up, further placeholders are copied as ordinary text.
    if ((object || real) && value != values.end()) {
      out += *value++;
      i += object ? 2 : 5;
    } else {
      out += format[i++];
    }
  }
  return out;
}

std::string oneDecimal(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

std::string byteText(std::uint64_t bytes) { return ODUtilities().bytesInStringLongLong(bytes, true); }

void showOKAlert(const std::string& message) {
  // The message is captured by reference, so the alert has to be done before this function
  // returns.
  runOnMainThreadSync([&] { showStandardAlert("", message, localizedText("OK"), "", ""); });
}

// One rendered page and what the record takes from it.
struct RenderedPage {
  // Null means that no page was rendered. Otherwise readPDFImage has to release it after the
  // pixels are taken over.
  CGContextRef bitmap = nullptr;
  // Holds the wanted resolution on the way in and the one really used on the way out.
  double resolution = 72;
  // Degrees that are not yet in the pixels and that the record must still express as an
  // orientation.
  int rotation = 0;
  SInt32 pageCount = 0;
  SInt32 pageIndex = 0;
};

// Kept for each thread, so a ScopedGhostscriptPageSize on one thread leaves the page sizes of
// imports on others alone.
thread_local bool tGhostscriptPageSize = false;

// Pixels of the box at the resolution, truncated (or as Ghostscript rounds them).
void pixelSize(const PdfBox& box, double resolution, double* w, double* h) {
  // PDF boxes are in points, 72 to the inch: a width of 595 at 150 ppi gives 1239.58, which is
  // 1239 truncated and 1240 rounded.
  const double width = box.width * resolution / 72.0, height = box.height * resolution / 72.0;
  // A side below one pixel is raised to 1 here. An empty box goes on to the truncation, gives 0
  // and is refused by renderableSize.
  if (tGhostscriptPageSize && width > 0 && height > 0) {
    *w = std::max(1.0, std::floor(width + 0.5));
    *h = std::max(1.0, std::floor(height + 0.5));
    return;
  }
  *w = std::floor(width);
  *h = std::floor(height);
}

// Sides the renderer and the bitmap can hold: a page that is still larger after the
// memory guard fails here instead of overflowing a size.
bool renderableSize(double w, double h) {
  // The product is formed in double, so it cannot wrap as an integer would, and a NaN side fails
  // the comparisons. Four bytes a pixel are assumed for grey pages too.
  return w >= 1 && h >= 1 && w <= kPdfMaxRenderSide && h <= kPdfMaxRenderSide &&
         w * h * 4 <= double(kPdfMaxRenderBytes);
}

// Without preferences the choice is 0, which leaves the page to nextSubImageIndex.
SInt32 pageChoiceOf(ODBContextManager* context, SInt32* count, SInt16 mode, SubImageState* pageState) {
  ODUserDefaultsBridge* prefs = context ? context->userDefaults() : nullptr;
  const std::int64_t choice = prefs ? prefs->integerForKey("multipageOpenKindTIFF") : 0;
  const std::int64_t number = prefs ? prefs->integerForKey("multipageOpenPage") : 1;
  return choosePDFPage(choice, count, number, mode, pageState);
}

// The library road: the page's media box, turned as it is shown, in grey or colour, a
// memory guard of three times the bitmap; the rotation is in the pixels (reported as 0).
bool renderWithLibrary(ODBContextManager* context, const PdfRenderDocument& pdf, const std::string& fileName,
                       SInt16 mode, SubImageState* pageState, bool gray, std::uint64_t memory, RenderedPage* out) {
  // A local copy, since choosePDFPage may set it to 1.
  SInt32 count = pdf.pageCount();
  const SInt32 index = pageChoiceOf(context, &count, mode, pageState);
  PdfPageGeometry geometry;
  if (!pdf.pageGeometry(index, &geometry))
    return false;
  PdfBox shown = geometry.mediaBox;
  // A quarter turn swaps the sides: a 612 x 792 page is rendered as 792 x 612.
  if (geometry.rotation == 90 || geometry.rotation == 270)
    std::swap(shown.width, shown.height);
  const double requested = out->resolution;
  double resolution = requested;
  double w, h;
  pixelSize(shown, resolution, &w, &h);
  const double bytesPerPixel = gray ? 1 : 4;
  const double requestedBytes = w * h * bytesPerPixel;
  if (3 * requestedBytes > double(memory)) {
    // Each step works from the page box again, so rounding does not add up: 150, 135, 121.5 ppi
    // and so on. A step saves about a fifth of the bytes, and the lower bound of 0.01 ends the
    // loop whatever the memory figure is.
    while (3 * w * h * bytesPerPixel >= double(memory) && resolution > 0.01) {
      resolution *= 0.9;
      pixelSize(shown, resolution, &w, &h);
    }
    // Other modes get the lower resolution without being told.
    if (alertsMemory(mode))
      showOKAlert(fillPlaceholders(
          localizedText("The import of the file %@ at %.1lf ppi would require %@. Which may exceed your physical "
                        "installed memory of %@ during opening and decompression. This may cause a very long delay "
                        "due swapping of the memory. The file will be now imported at %.1lf ppi."),
          {fileName, oneDecimal(requested), byteText(std::uint64_t(requestedBytes)), byteText(memory),
           oneDecimal(resolution)}));
  }
  if (!renderableSize(w, h))
    return false;
  CGContextRef bitmap = gray ? ODQCreateGrayBitmapContext(std::size_t(w), std::size_t(h), 8)
                             : ODQCreateRGBBitmapContext(std::size_t(w), std::size_t(h), 8,
                                                         kCGImageAlphaPremultipliedFirst);
  // CGContextRelease accepts null, so one exit serves both a missing context and one without
  // pixels.
  if (!bitmap || !CGBitmapContextGetData(bitmap))
    return CGContextRelease(bitmap), false;
  // Smoothing is always on here; the antialiasing option reaches only the system renderer.
  if (!pdf.render(index, false, int(w), int(h), gray ? PdfPixelFormat::gray8 : PdfPixelFormat::argb32, true,
                  static_cast<std::uint8_t*>(CGBitmapContextGetData(bitmap)), CGBitmapContextGetBytesPerRow(bitmap),
                  true)) {
    CGContextRelease(bitmap);
    return false;
  }
  // The result is written only on success, so after a failure the caller's page is as it was.
  out->bitmap = bitmap;
  out->resolution = resolution;
  out->rotation = 0;
  out->pageCount = count;
  out->pageIndex = index;
  return true;
}

}  // namespace

// The system renderer's road: the crop or media box in colour, twelve bytes a pixel
// kept below the installed memory, the page's rotation handed back. 0, or 128 when the
// document is locked; a negative error when it cannot be read at all.
static int renderPDFPageWithQuartz(ODBContextManager* context, const PdfRenderDocument* pdf, PdfOpenResult openResult,
                            SInt16 mode, SubImageState* pageState, bool cropBox, bool antialias,
                            std::uint64_t memory, RenderedPage* out) {
  // Tested before the null check, so that a locked file without a document answers 128 and not the
  // read error.
  if (openResult == PdfOpenResult::locked)
    return 128;
  if (!pdf)
    return -39;  // eofErr: not a PDF the renderer can read
  SInt32 count = pdf->pageCount();
  const SInt32 index = pageChoiceOf(context, &count, mode, pageState);
  PdfPageGeometry geometry;
  if (!pdf->pageGeometry(index, &geometry))
    return -39;
  // The sides are not swapped here: the page is drawn unturned and its rotation goes to the
  // caller.
  const PdfBox box = cropBox ? geometry.cropBox : geometry.mediaBox;
  double resolution = out->resolution;
  double w, h;
  pixelSize(box, resolution, &w, &h);
  // Twelve bytes are three times the four of a pixel. With 4 GiB, a page 100 inches square at 200
  // ppi has 400 million pixels and needs 4.8 billion bytes; one step to 180 ppi leaves 324 million
  // pixels and 3.9 billion bytes, which fits.
  while (12 * w * h >= double(memory) && resolution > 0.01) {
    resolution *= 0.9;
    pixelSize(box, resolution, &w, &h);
  }
  out->resolution = resolution;
  out->rotation = geometry.rotation;
  out->pageCount = count;
  out->pageIndex = index;
  // From here on a failure answers 0 with a null bitmap. readPDFImage takes that as a failed
  // import but reports no file error for it.
  if (!renderableSize(w, h))
    return 0;
  CGContextRef bitmap =
      ODQCreateRGBBitmapContext(std::size_t(w), std::size_t(h), 8, kCGImageAlphaPremultipliedFirst);
  if (!bitmap || !CGBitmapContextGetData(bitmap)) {
    CGContextRelease(bitmap);
    return 0;
  }
  if (!pdf->render(index, cropBox, int(w), int(h), PdfPixelFormat::argb32, antialias,
                   static_cast<std::uint8_t*>(CGBitmapContextGetData(bitmap)), CGBitmapContextGetBytesPerRow(bitmap))) {
    CGContextRelease(bitmap);
    return 0;
  }
  out->bitmap = bitmap;
  return 0;
}

// Turns the stored page choice into an index from 0. The choices 1 to 4 name a fixed page and set
// the count to 1, so that readPDFImage records the result as a single picture without page
// numbers. Choice 0 and unknown values leave the count alone.
SInt32 choosePDFPage(SInt64 choice, SInt32* pageCount, SInt64 pageNumber, SInt16 reportMode,
                     SubImageState* pageState) {
  const SInt32 count = pageCount ? *pageCount : 0;
  SInt32 index = 0;
  switch (choice) {
    case 0: return nextSubImageIndex(count, reportMode, pageState);
    case 1: index = 0; break;
    // The last page of the first half: 10 pages give index 4, 5 pages give 1. Fewer than two pages
    // would give -1 and are caught first.
    case 2: index = count < 2 ? 0 : count / 2 - 1; break;
    case 3: index = count > 0 ? count - 1 : 0; break;
    // A number past the end means the last page: 12 in a document of 10 pages gives index 9.
    case 4:
      // A page number below 1 would give the index -1: it means the first page.
      index = pageNumber < 1 ? 0 : pageNumber <= count ? SInt32(pageNumber - 1) : (count > 0 ? count - 1 : 0);
      break;
    default: return 0;
  }
  if (pageCount)
    *pageCount = 1;
  return index;
}

// Setting 0 goes back to the system's own figure.
void setPDFImportInstalledMemory(std::uint64_t bytes) { installedMemoryOverride = bytes; }

namespace {

// Black and white for the depth option 0: diffused to black and white without alpha.
void ditherPDFPageToBlackAndWhite(ODBContextManager* context, ODDocumentData* document) {
  ditherDocumentByDiffusion(context, document, 0);
  removeDocAlphaMask(document);
}

// Answers false when the PDF does not hold exactly one suitable picture or when neither reader
// takes it; readPDFImage then renders the page instead.
bool readPictureOnly(ODBContextManager* context, ODDocumentData* document, const std::string& path,
                     const FSRef& fileRef, const std::string& fileName, SInt16 mode, ProgressReporter* progress) {
  std::uint8_t* picture = nullptr;
  std::size_t length = 0;
  if (!extractFirstPDFImageData(path, &picture, &length))
    return false;
  startLoadTiming(document);
  // The extraction does not say which kind of picture it found, so the JPEG reader tries first and
  // the TIFF reader second. The JPEG reader takes a 32-bit length, so a larger picture goes
  // straight to the TIFF reader.
  bool read = length <= 0x7FFFFFFF && readJPEGImage(context, document, picture, SInt32(length), &fileRef,
                                                    FOUR_CHAR_CODE("JPEG"), 0, true, 0, mode, 0, false, 0, 0);
  if (!read)
    read = readTIFFImage(context, document, picture, SInt64(length), &fileRef, fileName, mode, progress, false, 0, 0,
                         nullptr, nullptr);
  std::free(picture);
  // The timing ends here, which is why readPDFImage returns at once after a success without ending
  // it again.
  stopLoadTiming(document);
  return read;
}

void markAsPDF(T_BildRecS* record) {
  // The format code needs four characters, hence the blank.
  record->Format = FOUR_CHAR_CODE("PDF ");
  setFormatNameText(record->Verfahren, "PDF");
}

}  // namespace

// Remembering the earlier value lets scopes nest: the end of an inner one leaves the outer one in
// force. The flag belongs to the thread, so a scope must end on the thread where it began.
ScopedGhostscriptPageSize::ScopedGhostscriptPageSize() : previous_(tGhostscriptPageSize) {
  tGhostscriptPageSize = true;
}
ScopedGhostscriptPageSize::~ScopedGhostscriptPageSize() { tGhostscriptPageSize = previous_; }

bool readPDFImage(ODBContextManager* context, ODDocumentData* documentData, const UInt8* fileBytes,
                  SInt64 byteCount, SInt16 reportMode, ProgressReporter* progress, double resolutionOverride,
                  FSRef fileRef, SubImageState* pageState, UInt8* cancelledFlag, UInt8 dialogsAllowed) {
  // The signature is checked only when bytes are handed over. With null bytes the file is opened
  // by its path and byteCount is not used.
  if (fileBytes && (byteCount < 4 || std::memcmp(fileBytes, "%PDF", 4) != 0))
    return false;
  if (!documentData)
    return false;
  ODUserDefaultsStore* options = context ? context->stdUserDefaults() : nullptr;
  double resolution = pdfOptionDouble(options, "ODPDFImportResolution", 150);
  const bool antialias = pdfOptionBool(options, "ODPDFImportAllowAntialiasing", true);
  startLoadTiming(documentData);
  const std::string fileName = getNameStringOfFSRef(&fileRef);

  // Without an interface that shows the import dialog nobody is asked, and the stored
  // options apply: reading the silence as "Cancel" left every PDF unopenable there.
  const auto& ask = importQuestions().pdfImport;
  // No answer means that nobody was asked: one missing condition is enough, such as a quiet mode
  // or no installed question. That is different from an answer other than 1, which cancels.
  const std::optional<std::int64_t> answer =
      dialogsAllowed && pdfOptionBool(options, "ODPDFImportShowDialog", true) && !isQuietMode(reportMode) && ask
          ? ask()
          : std::nullopt;
  if (answer) {
    if (*answer != 1) {
      if (cancelledFlag)
        *cancelledFlag = 1;
      stopLoadTiming(documentData);
      return false;
    }
    // Read a second time because the dialog may have stored a new value. After an answer, neither
    // the override nor the 72 ppi of mode 3 applies.
    resolution = pdfOptionDouble(options, "ODPDFImportResolution", 150);
    // Written as a negation so that NaN is replaced too.
    if (!(resolution > 0))
      resolution = 72;
  } else if (reportMode == 3) {
    resolution = 72;
  } else if (resolutionOverride != 0) {
    resolution = resolutionOverride;
  } else if (!(resolution > 0)) {
    resolution = 72;
  }

  OSErr fileError = noErr;
  if (!isFSRefValidWithError(&fileRef, &fileError)) {
    // An invalid reference that comes without an error code is reported as file not found.
    reportFileError(context, fileError ? fileError : OSErr(fnfErr), fileName, reportMode);
    stopLoadTiming(documentData);
    return false;
  }
  const std::uint64_t memory = installedMemory();
  const std::string path = POSIXPathOfFSRef(&fileRef);

  // If this road fails, the import goes on and renders the page.
  if (pdfOptionBool(options, "ODPDFImportImageDataOnly", false) &&
      readPictureOnly(context, documentData, path, fileRef, fileName, reportMode, progress)) {
    markAsPDF(documentData->bildPtr());
    return true;
  }

  PdfOpenResult opened = PdfOpenResult::failed;
  std::unique_ptr<PdfRenderDocument> pdf =
      fileBytes ? PdfRenderDocument::openBytes(fileBytes, std::size_t(byteCount), &opened, {}, pdfLibraryMessageSink())
                : PdfRenderDocument::open(path, &opened, {}, pdfLibraryMessageSink());
  // 0 stands for black and white, 1 for grey and 2 for colour, as the branches after rendering
  // show.
  const std::int64_t depth = pdfOptionInteger(options, "ODPDFImportDepth", 2);
  RenderedPage page;
  page.resolution = resolution;
  bool rendered = false;
  if (pdf && pdfOptionInteger(options, "ODPDFImportLibrary", 0) == 1)
    rendered = renderWithLibrary(context, *pdf, fileName, reportMode, pageState, depth == 1, memory, &page);
  int outcome = 0;
  if (!rendered) {
    // The library road is optional, and its failure is not final: the system renderer starts
    // afresh from the wanted resolution.
    page = RenderedPage{};
    page.resolution = resolution;
    outcome = renderPDFPageWithQuartz(context, pdf.get(), opened, reportMode, pageState,
                                      pdfOptionInteger(options, "ODPDFImportCropBoxKind", 0) != 0, antialias, memory,
                                      &page);
    // Shown only when a page was really rendered and at less than the wanted resolution.
    if (page.bitmap && resolution > page.resolution && alertsMemory(reportMode))
      showOKAlert(fillPlaceholders(
          localizedText("The import of the file %@ at %.1lf ppi would require to much memory. Which may exceed your "
                        "physical installed memory of %@ during opening and decompression. This may cause a very "
                        "long delay due swapping of the memory. The file will be now imported at %.1lf ppi."),
          {fileName, oneDecimal(resolution), byteText(memory), oneDecimal(page.resolution)}));
  }
  if (outcome == 128) {
    // A locked file raises the same flag as a cancelled dialog, so the caller stops there.
    if (cancelledFlag)
      *cancelledFlag = 1;
    const std::string message =
        fillPlaceholders(localizedText("The pdf file %@ is protected and can't be opened"), {fileName});
    // A script hears it as its answer; nobody is there to click an alert away.
    if (context && context->scriptActive) {
      context->scriptResultStr = message;
      context->scriptFehler = -1;
    } else if (!isQuietMode(reportMode)) {
      showOKAlert(message);
    }
    stopLoadTiming(documentData);
    return false;
  }
  if (outcome < 0)
    reportFileError(context, OSErr(outcome), fileName, reportMode);
  // Covers both kinds of failure: a negative code, already reported, and a 0 without a bitmap,
  // which ends without a report.
  if (outcome < 0 || !page.bitmap) {
    stopLoadTiming(documentData);
    return false;
  }

  // The size comes from the bitmap and not from the page box, so record and pixels agree after a
  // lowered resolution.
  T_BildRecS* record = setImageDimensions(documentData, SInt64(CGBitmapContextGetWidth(page.bitmap)),
                                          SInt64(CGBitmapContextGetHeight(page.bitmap)));
  const auto bitsPerPixel = SInt64(CGBitmapContextGetBitsPerPixel(page.bitmap));
  record->BitsProPixel = bitsPerPixel;
  // The opacifier option counts only for 32-bit bitmaps, as an 8-bit grey one has no alpha.
  setCurrentContextsFromBitmap(documentData, page.bitmap,
                               pdfOptionBool(options, "ODPDFImportOpacifier", true) && bitsPerPixel == 32, false);
  record = documentData->bildPtr();
  if (pageState || dialogsAllowed) {
    if (depth == 2) {
      record->BitsProPixel = 32;
    } else if (depth == 1) {
      // A grey page from the library road has 8 bits already. The system renderer always draws in
      // colour, so its page is converted here, except in quiet modes, which keep 32 bits.
      if (bitsPerPixel != 8) {
        if (isQuietMode(reportMode))
          record->BitsProPixel = 32;
        else
          changeCurrentImageDepth(context, documentData, 8, true, false, false);
      }
    } else if (depth == 0) {
      ditherPDFPageToBlackAndWhite(context, documentData);
    }
    record = documentData->bildPtr();
  }
  // The resolution really used, so that the printed size stays right: 1275 pixels at 150 ppi are
  // 8.5 inches.
  record->Xdpi = record->Ydpi = page.resolution;
  // The page's turn as an orientation: a half turn is 3 (leaving it out opened such
  // pages upside down); -90 is the same turn as 270.
  switch (((page.rotation % 360) + 360) % 360) {
    // The library road reports 0 because its pixels are turned already; any other value would turn
    // them twice. For -90 the sum is -90 + 360 = 270.
    case 0: record->Orientierung = 1; break;
    case 90: record->Orientierung = 6; break;
    case 180: record->Orientierung = 3; break;
    case 270: record->Orientierung = 8; break;
    default: break;
  }
  markAsPDF(record);
  // The count is 1 after a fixed page choice, so page numbers are recorded only when the choice
  // left several pages open.
  if (page.pageCount >= 2) {
    record->Seiten = page.pageCount;
    record->AktSeite = page.pageIndex;
  }
  // Released last, after its size, depth and pixels have been used.
  CGContextRelease(page.bitmap);
  stopLoadTiming(documentData);
  return true;
}

bool readPDFImageRequest(DetectionRequest& request) {
  if (!request.file || !request.document)
    return false;
  // Bytes are used only when both the data and the length are given; otherwise the reader opens
  // the file itself.
  const UInt8* bytes = request.data && request.length ? *request.data : nullptr;
  const SInt64 length = request.length ? *request.length : 0;
  if (bytes && (length < 4 || std::memcmp(bytes, "%PDF", 4) != 0))
    return false;
  UInt8 cancelled = 0;
  const bool read =
      readPDFImage(request.context, request.document, bytes, length, SInt16(request.reportMode), request.progress, 0,
                   *request.file, static_cast<SubImageState*>(request.subImageState), &cancelled, request.pdfFlag);
  // Raised only for a cancelled dialog or a locked file. After other failures the flag stays as it
  // was.
  if (cancelled && request.stopFlag)
    *request.stopFlag = 1;
  return read;
}

}  // namespace od
