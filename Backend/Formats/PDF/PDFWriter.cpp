/*
 * Writes and edits PDF files on two roads. The document road collects pages in a PdfPageDocument,
 * from bitmaps or from existing files, and turns the whole document into bytes before a file is
 * written, either under a name in a folder or over the file it came from. The drawing road opens
 * an ODPDFContext over a temporary file, draws one page per bitmap and puts the result in place at
 * the end; each opened context must be handed to finishPDFContext, closePDFContext or
 * abandonPDFContext once. Page sizes on both roads come from pixels and resolution through
 * pointsOf.
 */
#include "Backend/Formats/PDF/PDFWriter.h"

#include "Platform/Security/ODKeychain.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "Backend/Formats/CodecServices/SaveFileBytes.h"
#include "Backend/Formats/PDF/PDFLibrarySupport.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/CarbonCore/ReplacingFile.h"

namespace od {
namespace {

// A4 in points: 210 mm and 297 mm times 72 / 25.4.
constexpr double kA4Width = 595.276;
constexpr double kA4Height = 841.89;

// 600 pixels at 150 ppi make 288 points. A resolution of 0 or below counts as 72, which makes a
// pixel one point and avoids a division by zero.
double pointsOf(SInt64 pixels, double resolution) { return double(pixels) * 72.0 / (resolution > 0 ? resolution : 72.0); }

// "a.pdf" gives ".", "/a.pdf" gives "/" and "/x/a.pdf" gives "/x". Without the case for a slash at
// position 0 the root folder would come out as an empty path.
std::string parentPath(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The document is complete in memory before the file is touched, so one that can't be written
// leaves the old contents alone.
bool writeInPlace(const PdfPageDocument& document, const std::string& path) {
  std::vector<std::uint8_t> bytes;
  return document.write(&bytes) && replaceFileContents(path, bytes.data(), bytes.size());
}

bool hasAlpha(CGImageAlphaInfo info) {
  return info == kCGImageAlphaPremultipliedFirst || info == kCGImageAlphaPremultipliedLast ||
         info == kCGImageAlphaFirst || info == kCGImageAlphaLast;
}

// The bitmap in a layout the pages take (grey 8, xRGB, ARGB), converted when it has
// another one (16 bits a component, CMYK, alpha last); a new reference either way.
CGContextRef pageLayoutBitmap(CGContextRef bitmap) {
  if (!bitmap)
    return nullptr;
  const auto bpp = CGBitmapContextGetBitsPerPixel(bitmap);
  const CGImageAlphaInfo info = CGBitmapContextGetAlphaInfo(bitmap);
  const bool gray8 = bpp == 8 && CGBitmapContextGetBitsPerComponent(bitmap) == 8 &&
                     CGColorSpaceGetNumberOfComponents(CGBitmapContextGetColorSpace(bitmap)) == 1;
  // 32 bits a pixel alone don't prove xRGB or ARGB, since CMYK with 8 bits a component has as
  // many; hence the check for three colour components. A bitmap that already fits is retained, so
  // the caller releases the result in the same way as a converted one.
  if (gray8 || (bpp == 32 && (info == kCGImageAlphaPremultipliedFirst || info == kCGImageAlphaNoneSkipFirst) &&
                CGColorSpaceGetNumberOfComponents(CGBitmapContextGetColorSpace(bitmap)) == 3))
    return CGContextRetain(bitmap);
  const std::size_t w = CGBitmapContextGetWidth(bitmap), h = CGBitmapContextGetHeight(bitmap);
  // Alpha survives the conversion only where the source had it; all else, 16-bit grey included,
  // becomes xRGB. Pages made from such grey can still become grey again in writePDFImagePage.
  CGContextRef converted = hasAlpha(info) ? ODQCreateARGBBitmapContext(w, h) : ODQCreateXRGBBitmapContext(w, h);
  CGImageRef image = CGBitmapContextCreateImage(bitmap);
  if (converted && image)
    CGContextDrawImage(converted, CGRectMake(0, 0, CGFloat(w), CGFloat(h)), image);
  CGImageRelease(image);
  return converted;
}

// Saves under the source's own file name, in report mode 1 and without encryption settings.
bool writeIntoFolder(const PdfPageDocument& document, const FSRef* source, const FSRef* folder) {
  return writePDFDocumentFile(nullptr, document, getNameStringOfFSRef(source), folder, 1, nullptr, nullptr);
}

}  // namespace

void setPDFSavePassword(const std::string& key, const std::string& password) {
  ODKeychain::setPassword(key, password);
}

std::string pdfSavePassword(const std::string& key) { return ODKeychain::password(key); }

// Passwords still found in the options are moved to the keychain first, because the encryption
// settings below read them only from there. The owner password is taken whether or not an open
// password is required; the open password only when the option asks for it. The three permissions
// are stored as "allow" and default to true, so each is inverted into its "no" flag.
PdfEncryption pdfEncryptionFromOptions(ODUserDefaultsStore* options) {
  for (const char* key : {"ODSavePDFOpenPassword", "ODSavePDFOwnerPassword"}) {
    if (!options)
      break;
    const PropertyValue stored = options->objectForKey(key);
    // An empty or non-text entry is skipped, so it doesn't overwrite a password already in the
    // keychain.
    if (const std::string* text = stored.asString(); text && !text->empty()) {
      setPDFSavePassword(key, *text);
      options->removeObjectForKey(key);
    }
  }
  PdfEncryption encryption;
  if (pdfOptionBool(options, "ODSavePDFRequireOpenPassword", false))
    encryption.openPassword = pdfSavePassword("ODSavePDFOpenPassword");
  encryption.ownerPassword = pdfSavePassword("ODSavePDFOwnerPassword");
  encryption.noPrinting = !pdfOptionBool(options, "ODSavePDFAllowPrinting", true);
  encryption.noEditing = !pdfOptionBool(options, "ODSavePDFAllowEditing", true);
  encryption.noCopying = !pdfOptionBool(options, "ODSavePDFAllowCopying", true);
  return encryption;
}

// Adds one page holding the bitmap in the smallest form that fits: a reduced bitmap where one can
// be made, otherwise 8-bit grey, 24-bit colour or 32-bit colour with alpha. The image handed to
// the document only points at its pixels, so the converted bitmap, the reduced bitmap and the row
// buffer must all live until appendImagePage returns.
bool writePDFImagePage(PdfPageDocument& document, CGContextRef original, ODUserDefaultsStore* options,
                       double horizontalResolution, double verticalResolution) {
  CGPtr<CGContext> converted(pageLayoutBitmap(original));
  CGContextRef bitmap = converted.get();
  if (!bitmap || !CGBitmapContextGetData(bitmap))
    return false;
  const auto width = SInt64(CGBitmapContextGetWidth(bitmap));
  const auto height = SInt64(CGBitmapContextGetHeight(bitmap));
  const auto bpp = SInt64(CGBitmapContextGetBitsPerPixel(bitmap));
  const auto rowBytes = SInt64(CGBitmapContextGetBytesPerRow(bitmap));
  const auto* data = static_cast<const UInt8*>(CGBitmapContextGetData(bitmap));
  // The upper limit keeps both sides within the int fields of the page image.
  if ((bpp != 8 && bpp != 32) || width <= 0 || height <= 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
    return false;
  const CGImageAlphaInfo alphaInfo = CGBitmapContextGetAlphaInfo(bitmap);
  const bool alpha = bpp == 32 && (alphaInfo == kCGImageAlphaPremultipliedFirst || alphaInfo == kCGImageAlphaFirst);
  if (bpp == 32 && !alpha && alphaInfo != kCGImageAlphaNoneSkipFirst)
    return false;  // the page images read pixels as their first byte, then red, green, blue

  const BitmapPixels pixels{data, width, height, rowBytes, bpp};
  // Grey is tried as bilevel and xRGB as grey; a null result means the pixels are used in full.
  // Bitmaps with alpha are never reduced, as that would lose the alpha.
  ReducedBitmap* reduced = bpp == 8 ? createBilevelReducedBitmap(pixels) : alpha ? nullptr : createGrayReducedBitmap(pixels);
  PdfRawImage image;
  image.width = int(width);
  image.height = int(height);
  std::vector<std::uint8_t> rows;
  if (reduced) {
    image.rows = reduced->data;
    image.rowBytes = std::size_t(reduced->rowBytes);
    image.bitsPerPixel = int(reduced->bitsPerPixel);
  } else if (bpp == 8) {
    image.rows = data;
    image.rowBytes = std::size_t(rowBytes);
    image.bitsPerPixel = 8;
  } else {
    // Blue, green, red (and alpha, straight) from the first-byte-first pixels.
    image.bitsPerPixel = alpha ? 32 : 24;
    const std::size_t step = alpha ? 4 : 3;
    // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes and give (120
    // + 31) / 8 = 18, cut down to 16.
    image.rowBytes = ((std::size_t(width) * step * 8 + 31) / 8) & ~std::size_t(3);
    rows.assign(image.rowBytes * std::size_t(height), 0);
    for (SInt64 y = 0; y < height; ++y) {
      const UInt8* s = data + y * rowBytes;
      UInt8* d = rows.data() + std::size_t(y) * image.rowBytes;
      for (SInt64 x = 0; x < width; ++x, s += 4, d += step) {
        const unsigned a = s[0];
        const bool premultiplied = alpha && alphaInfo == kCGImageAlphaPremultipliedFirst && a != 255;
        // Undoes the premultiplication with rounding: a stored 64 at alpha 128 becomes (64 * 255 +
        // 64) / 128 = 128. The minimum catches a component larger than its alpha, and alpha 0
        // gives 0 instead of a division by zero.
        auto straight = [&](unsigned v) { return UInt8(premultiplied ? (a ? std::min(255u, (v * 255 + a / 2) / a) : 0) : v); };
        d[0] = straight(s[3]);
        d[1] = straight(s[2]);
        d[2] = straight(s[1]);
        if (alpha)
          d[3] = UInt8(a);
      }
    }
    image.rows = rows.data();
  }
  // Filter values from 2 up choose JPEG, and the default of 1 means Flate. One-bit images stay
  // with Flate whatever the option says, since JPEG has no bilevel form.
  const bool jpeg = image.bitsPerPixel != 1 && pdfOptionInteger(options, "ODSavePDFCompressionFilter", 1) >= 2;
  const bool ok = document.appendImagePage(image, pointsOf(width, horizontalResolution),
                                           pointsOf(height, verticalResolution),
                                           jpeg ? PdfImageFilter::jpeg : PdfImageFilter::flate,
                                           int(pdfOptionInteger(options, "ODSavePDFJpegQuality", 70)));
  // Not earlier: image.rows may point into the reduced bitmap.
  disposeReducedBitmap(&reduced);
  return ok;
}

bool appendPDFFilePages(PdfPageDocument& document, const std::string& path) { return document.importFile(path); }

// The bytes are made before the save begins, so a document that fails to write, with or without
// encryption, leaves no file started.
bool writePDFDocumentFile(ODBContextManager* context, const PdfPageDocument& document, const std::string& name,
                          const FSRef* folder, int reportMode, const PdfEncryption* encryption, FSRef* outRef) {
  std::vector<std::uint8_t> bytes;
  if (!document.write(&bytes, encryption))
    return false;
  return writeBytesAsSaveFile(context, name, kApplicationCreator, FOUR_CHAR_CODE("PDF "), folder, reportMode, bytes,
                              outRef);
}

// With five pages and keepOdd, n = 2 deletes page 2 and leaves 1, 3, 4, 5; n = 3 then deletes page
// 4, and at n = 4 only 1, 3, 5 remain and the loop ends. Keeping the even pages of a one-page file
// leaves nothing, which returns false without writing.
bool removeOddOrEvenPDFPages(bool keepOdd, const FSRef* source, const FSRef* destinationFolder) {
  PdfPageDocument document(pdfLibraryMessageSink());
  if (!document.importFile(POSIXPathOfFSRef(source)))
    return false;
  // Deleting page n moves the next one into its place: n, then n + 1 of what is left,
  // removes every second page.
  for (int n = keepOdd ? 2 : 1; n <= document.pageCount(); ++n)
    document.deletePage(n);
  return document.pageCount() > 0 && writeIntoFolder(document, source, destinationFolder);
}

// The percentage becomes one factor for both axes, so 50 gives 0.5 and the pages keep their
// proportions.
bool scalePDFPages(double percent, const FSRef* source, const FSRef* destinationFolder) {
  PdfPageDocument document(pdfLibraryMessageSink());
  return document.importFile(POSIXPathOfFSRef(source), percent / 100.0, percent / 100.0) &&
         writeIntoFolder(document, source, destinationFolder);
}

// The entries are pairs of first and last page index, counted from 0 and both included. For a file
// of six pages, {0, 1, 4, 9} writes pages 1, 2, 5 and 6. Overlapping pairs repeat their pages in
// the output.
bool exportPDFPageRanges(const std::string& sourcePath, const std::string& destinationPath,
                         const std::int64_t* pageIndexPairs, std::int64_t entryCount) {
  PdfPageDocument source(pdfLibraryMessageSink());
  if (!pageIndexPairs || entryCount < 2 || !source.importFile(sourcePath))
    return false;
  PdfPageDocument output(pdfLibraryMessageSink());
  const std::int64_t pages = source.pageCount();
  // A last entry without a partner is ignored.
  for (std::int64_t i = 0; i + 1 < entryCount; i += 2) {
    const std::int64_t first = pageIndexPairs[i];
    // Indices are the caller's: none below 0 or past the last page is used.
    const std::int64_t last = std::min(pageIndexPairs[i + 1], pages - 1);
    // Tests the caller's own end, before it was limited to the last page, to drop reversed pairs.
    // A pair wholly past the end gets through here but runs the loop zero times.
    if (first > pageIndexPairs[i + 1])
      continue;
    for (std::int64_t page = std::max<std::int64_t>(first, 0); page <= last; ++page)
      output.appendPageOf(source, int(page + 1));
  }
  if (output.pageCount() == 0)
    return false;
  FSRef folder;
  // The folder has to exist already; a destination without a slash goes to the current one.
  if (FSRefFromPOSIXPath(parentPath(destinationPath), &folder) != noErr)
    return false;
  const auto slash = destinationPath.rfind('/');
  return writePDFDocumentFile(nullptr, output, slash == std::string::npos ? destinationPath : destinationPath.substr(slash + 1),
                       &folder, 1, nullptr, nullptr);
}

// The new page is A4 whatever the size of the pages before it, and the file is rewritten in place.
bool appendEmptyPDFPage(const std::string& path) {
  PdfPageDocument document(pdfLibraryMessageSink());
  return document.importFile(path) && document.appendEmptyPage(kA4Width, kA4Height) && writeInPlace(document, path);
}

// A file with a single page is refused, because removing it would leave a PDF without pages.
bool removeLastPDFPage(const std::string& path) {
  PdfPageDocument document(pdfLibraryMessageSink());
  if (!document.importFile(path) || document.pageCount() < 2)
    return false;
  return document.deletePage(document.pageCount()) && writeInPlace(document, path);
}

// ---- Drawing-context road -------------------------------------------------------------

struct ODPDFContext {
  // Holds the temporary path that is drawn to and the target path it will replace.
  ReplacementFile file;
  CGPtr<CGContext> pdf;  // a PDF context of the drawing layer over the temporary file
  // Type and creator, kept from opening until finishPDFContext can set them on the finished file.
  FileInfo finderInfo{};
};

namespace {

OSErr openPDFContext(const FSRef* folder, const std::string& name, OSType creator, ODPDFContext** out) {
  *out = nullptr;
  const std::string folderPath = POSIXPathOfFSRef(folder);
  // The name must be a single file name: a slash in it would lead out of the given folder.
  if (folderPath.empty() || name.empty() || name.find('/') != std::string::npos)
    return fnfErr;
  auto context = std::make_unique<ODPDFContext>();
  if (openReplacement(folderPath + "/" + name, &context->file) != 0)
    return fnfErr;
  // Drawing goes to the temporary file, so a file already at the target stays as it is until the
  // finish.
  context->pdf = CGPtr<CGContext>(CGPDFContextCreateWithPath(context->file.temporary.c_str()));
  if (!context->pdf) {
    abandonReplacement(&context->file);
    return fnfErr;
  }
  context->finderInfo.fileType = FOUR_CHAR_CODE("PDF ");
  context->finderInfo.fileCreator = creator;
  *out = context.release();
  return noErr;
}

// Quietly draws nothing when the context, the bitmap or its pixels are missing. The image is made
// before the page is begun, so a failed image doesn't leave an empty page behind.
void drawPage(ODPDFContext* context, CGContextRef bitmap, double xres, double yres) {
  if (!context || !bitmap || !CGBitmapContextGetData(bitmap))
    return;
  const auto width = SInt64(CGBitmapContextGetWidth(bitmap));
  const auto height = SInt64(CGBitmapContextGetHeight(bitmap));
  const CGRect box = CGRectMake(0, 0, pointsOf(width, xres), pointsOf(height, yres));
  CGPtr<CGImage> image(ODQCreateImageSharingContextPixels(bitmap, nullptr, kCGRenderingIntentDefault));
  CGContextRef page = image ? beginPDFContextPage(context, box) : nullptr;
  if (!page)
    return;
  // The bitmap's pixels as they are, each a rectangle of the page.
  CGContextSetInterpolationQuality(page, kCGInterpolationNone);
  CGContextDrawImage(page, box, image.get());
  endPDFContextPage(context);
}

}  // namespace

OSErr createPDFContextForFile(const FSRef* folder, const std::string& name, ODPDFContext** context) {
  if (!context)
    return paramErr;
  return openPDFContext(folder, name, FOUR_CHAR_CODE("    "), context);
}

// The result is borrowed from the ODPDFContext: draw into it until endPDFContextPage, and don't
// release it. Null means that there is nothing to draw on.
CGContextRef beginPDFContextPage(ODPDFContext* context, CGRect box) {
  if (!context || !context->pdf)
    return nullptr;
  CGPDFContextBeginPage(context->pdf.get(), box);
  return CGBitmapContextGetWidth(context->pdf.get()) > 0 ? context->pdf.get() : nullptr;
}

void endPDFContextPage(ODPDFContext* context) {
  if (context && context->pdf)
    CGPDFContextEndPage(context->pdf.get());
}

// The answer is noErr even if no page was drawn, so it can't be used to tell whether the bitmap
// arrived.
OSErr drawBitmapAsPDFPage(CGContextRef bitmap, ODPDFContext** context, double horizontalResolution,
                          double verticalResolution) {
  if (context)
    drawPage(*context, bitmap, horizontalResolution, verticalResolution);
  return noErr;
}

// Takes the context over and clears the caller's pointer before anything can fail, so after a
// false result there is nothing left to close or abandon.
bool finishPDFContext(ODPDFContext** context) {
  if (!context || !*context)
    return false;
  std::unique_ptr<ODPDFContext> owned(*context);
  *context = nullptr;
  // The close has to come first, since it completes the temporary file that the commit then puts
  // in place. The page count is only asked for after a close that succeeded.
  const bool drawn = CGPDFContextClose(owned->pdf.get()) && CGPDFContextGetPageCount(owned->pdf.get()) > 0;
  const std::string target = owned->file.target;
  if (commitReplacement(&owned->file, !drawn) != 0)
    return false;
  FSRef ref;
  // Set after the commit, when the target is the new file; failing here doesn't change the result.
  if (FSRefFromPOSIXPath(target, &ref) == noErr)
    setFSRefFinderInfo(&ref, &owned->finderInfo);
  return true;
}

void abandonPDFContext(ODPDFContext** context) {
  if (!context || !*context) return;
  std::unique_ptr<ODPDFContext> owned(*context);
  *context = nullptr;
  // Closed before the replacement is abandoned, so the PDF context is done with the temporary file
  // by then.
  CGPDFContextClose(owned->pdf.get());
  abandonReplacement(&owned->file);
}

// Drops the result of the finish; callers that must know whether the file was written use
// finishPDFContext.
OSErr closePDFContext(ODPDFContext** context) {
  finishPDFContext(context);
  return noErr;
}

OSErr writeBitmapsAsPDFFile(const double* horizontalResolutions, const double* verticalResolutions,
                            const CGContextRef* bitmaps, std::int64_t count, const FSRef* folder,
                            const std::string& name, SInt32 creatorChoice) {
  ODPDFContext* context = nullptr;
  const OSErr e =
      openPDFContext(folder, name, creatorChoice == 3 ? FOUR_CHAR_CODE("????") : FOUR_CHAR_CODE("ZODI"), &context);
  if (e)
    return e;
  // Null bitmaps add no page, and a missing resolution array means 72 ppi, one point a pixel. The
  // context is finished in any case, so it is released even when nothing was drawn.
  for (std::int64_t i = 0; i < count && bitmaps; ++i)
    drawPage(context, bitmaps[i], horizontalResolutions ? horizontalResolutions[i] : 72,
             verticalResolutions ? verticalResolutions[i] : 72);
  return finishPDFContext(&context) ? OSErr(noErr) : OSErr(ioErr);
}

}  // namespace od
