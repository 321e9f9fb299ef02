/*
 * Lays out thumbnails with captions on catalog pages and saves each page as an image file. One
 * bitmap, held in the batch record, serves page after page: beginPictureCatalogPages makes it,
 * drawPictureCatalogCell fills it cell by cell, with cell 0 wiping it for a new page, and
 * writePictureCatalogPage wraps it in a document and saves it. The grid is worked out anew for
 * each cell from the stored parameters and the font's line height, so both must stay the same
 * while a page is being filled. Drawing coordinates start at the bottom left, while rows count
 * from the top.
 */
#include "Backend/Shared/Batch/PictureCatalog.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "Backend/Formats/Pipeline/PipelineHelpers.h"
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "Backend/Shared/Batch/HTMLCatalog.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Drawing/Rectangles.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/PlainFileNames.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/StringConversions.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {
namespace {

constexpr const char* kDefaultPictureCatalogName = "Catalog";
/// The most bytes a page bitmap (or its copy with the margin) may take.
constexpr SInt64 kMostPageBytes = SInt64(1) << 30;
constexpr SInt32 kPictureCatalogReportMode = 2;

// Maps a 16-bit colour component to the 0 to 1 that Core Graphics takes: 65535 gives exactly 1.
CGFloat unitOf(unsigned short component) { return CGFloat(component) / 65535.0; }

void setFill(CGContextRef c, RGBColor colour) {
  CGContextSetRGBFillColor(c, unitOf(colour.red), unitOf(colour.green), unitOf(colour.blue), 1);
}

/// Drops the last UTF-8 character of the text.
void dropLastCharacter(std::string* text) {
  if (text->empty()) return;
  // Bytes of the form 10xxxxxx continue a character, so the search goes back to its first byte:
  // for "é" (C3 A9) it starts at A9, stops at C3 and both go. Cutting a single byte would leave
  // invalid UTF-8.
  std::size_t at = text->size() - 1;
  while (at > 0 && (static_cast<unsigned char>((*text)[at]) & 0xC0) == 0x80) --at;
  text->erase(at);
}

}  // namespace

// Divides the page into equal cells. The raw size is the least a cell needs: the thumbnail, the
// caption lines and a few pixels between; what is left of the page is then shared out. With a page
// of 800 x 600, thumbnails of 128 x 96 and two lines of 12.5, the raw cell is 130 x 125, which
// gives 6 columns and 4 rows of 133 x 150. Every divisor is held to at least 1, so a thumbnail
// larger than the page still gets one cell. Without parameters the grid keeps its default values.
PictureCatalogGrid pictureCatalogGrid(ODBContextManager* context, double lineHeight) {
  PictureCatalogGrid g;
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  if (!p) return g;
  // Counts the caption lines switched on. drawPictureCatalogCell tests the same six options, so a
  // new kind of caption has to be added in both places, or its line falls outside the room kept
  // for it.
  g.lines = SInt32(getParamKatalogDisplayName(p) != 0) + SInt32(getParamKatalogDisplayFileSize(p) != 0) +
            SInt32(getParamKatalogDisplayDimension(p) != 0) + SInt32(getParamKatalogDisplayCreationDate(p) != 0) +
            SInt32(getParamKatalogDisplayModificationDate(p) != 0) + SInt32(getParamKatalogDisplayIPTCCaption(p) != 0);
  g.lineHeight = lineHeight;
  const SInt64 width = std::max<SInt64>(1, getParamKatalogWidth(p));
  const SInt64 height = std::max<SInt64>(1, getParamKatalogHeight(p));
  g.rawWidth = std::max<SInt64>(1, SInt64(getParamKatalogThumbWidth(p)) + 2);
  g.rawHeight = std::max<SInt64>(
      1, SInt64(std::floor(double(getParamKatalogThumbHeight(p)) + 2 + double(g.lines) * lineHeight + 2)));
  g.columns = std::max<SInt64>(1, width / g.rawWidth);
  g.rows = std::max<SInt64>(1, height / g.rawHeight);
  g.cellWidth = std::max<SInt64>(1, width / g.columns);
  g.cellHeight = std::max<SInt64>(1, height / g.rows);
  return g;
}

// Gives the lower left corner of a w x h thumbnail, centred across its cell and, together with its
// captions, down the cell. The sum in brackets is the distance from the page's top to the
// thumbnail's bottom, which the page height turns into an upward y. With cells of 133 x 150, two
// lines of 12.5 and a page 600 high, a 100 x 96 thumbnail in row 0, column 1 gets x = 133 + 16 =
// 149 and y = 600 - (13.5 + 96) = 490.5.
void pictureCatalogThumbnailOrigin(const PictureCatalogGrid& g, SInt64 pageHeight, SInt64 row, SInt64 column,
                                   SInt64 w, SInt64 h, double* x, double* y) {
  *x = double(column * g.cellWidth + (g.cellWidth - w) / 2);
  *y = double(pageHeight) -
       (double(row * g.cellHeight) + (double(g.cellHeight) - double(g.lines) * g.lineHeight - 2 - double(h)) * 0.5 +
        double(h));
}

namespace {

// fontconfig answers the nearest face for a family it does not know; the system's sans
// face stands in for an empty name.
CTFontRef createCatalogFont(const std::string& family, double size) {
  CTFontRef font = CTFontCreateWithFamily(family.empty() ? "sans" : family, CGFloat(size), 0);
  // The second try can fail too, so the result may be null and callers check it. A font returned
  // belongs to the caller.
  return font ? font : CTFontCreateWithFamily("sans", CGFloat(size), 0);
}

// Measures a sample line with a tall letter and one that reaches below the baseline. Without a
// font, or with a height of 0, the font size stands in, so the grid still keeps room for captions.
double lineHeightOf(CTFontRef font, double size) {
  double height = 0;
  if (CTLineRef line = font ? CTLineCreateWithText("Hg", font, CTLineAttributes{}) : nullptr) {
    CGFloat ascent = 0, descent = 0, leading = 0;
    CTLineGetTypographicBounds(line, &ascent, &descent, &leading);
    height = double(ascent + descent + leading);
    CTLineRelease(line);
  }
  return height > 0 ? height : size;
}

}  // namespace

// Uses the same helpers and the same least size of 1 as PictureCatalogFont, so a grid made from
// this height matches the one used for drawing when family and size are equal.
double pictureCatalogLineHeight(const std::string& family, double size) {
  size = std::max(1.0, size);
  CTFontRef font = createCatalogFont(family, size);
  const double height = lineHeightOf(font, size);
  if (font) CTFontRelease(font);
  return height;
}

// Holds the font and its line height together for the run, so that cells are laid out with the
// measure of the font they are drawn in. The destructor releases the font. Without parameters the
// size is 10.
PictureCatalogFont::PictureCatalogFont(ODBContextManager* context) {
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  const double size = std::max(1.0, double(p ? getParamKatalogFontSize(p) : 10));
  ODUserDefaultsStore* d = context ? context->stdUserDefaults() : nullptr;
  const std::string name = d ? d->stringForKey("ODCatalogFontName") : std::string();
  font_ = createCatalogFont(name, size);
  lineHeight_ = lineHeightOf(font_, size);
}

PictureCatalogFont::~PictureCatalogFont() {
  if (font_) CTFontRelease(font_);
}

bool beginPictureCatalogPages(ODBContextManager* context, T_MehrfachKonvertRecS* record) {
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  if (!p || !record) return false;
  // The sides go into a rectangle of 16-bit signed coordinates, so 32767 is the most they can be.
  const SInt64 width = std::clamp<SInt64>(getParamKatalogWidth(p), 1, 32767);
  const SInt64 height = std::clamp<SInt64>(getParamKatalogHeight(p), 1, 32767);
  setQDRect(&record->KatalogRect, 0, 0, SInt16(width), SInt16(height));
  // The codes 4 to 7 stand for 8, 16, 32 and 64 bits: code 6 gives 1 << 5 = 32. Codes outside are
  // held to the nearest end.
  const SInt32 code = std::clamp<SInt32>(getParamKatalogColorDepth(p), 4, 7);
  record->bitsPerPixel = UInt64(1) << (code - 1);
  // A page left from before is released and the pointer cleared at once, since the refusal below
  // returns early and must not leave the record pointing at a freed bitmap.
  if (record->context) CGContextRelease(record->context);
  record->context = nullptr;
  // The page is one bitmap held for the whole run (and a margin copy of it at its end):
  // a page beyond this budget is refused rather than asked of the memory.
  if (width * height * SInt64(record->bitsPerPixel / 8) > kMostPageBytes) {
    // 16384 x 16384 pixels at 32 bits take exactly 1 << 30 bytes and still pass; at 64 bits they
    // end up here.
    reportMessageByMode(*context,
                        "The catalog page of " + std::to_string(width) + " x " + std::to_string(height) +
                            " pixels is too large.",
                        kReportToBatch);
    return false;
  }
  record->context = createBitmapContextForDepth(std::size_t(width), std::size_t(height),
                                                std::size_t(record->bitsPerPixel),
                                                record->bitsPerPixel <= 8 ? kDepthContextGray : 0);
  if (!record->context) reportMessageByMode(*context, "The catalog page could not be made.", kReportToBatch);
  return record->context != nullptr;
}

void drawCatalogCaptionLine(CGContextRef page, SInt64 left, SInt64 thumbnailBottom, SInt64 cellWidth,
                            SInt32 lineIndex, CTFontRef font, RGBColor colour, const std::string& text) {
  if (!page || !font || text.empty() || cellWidth <= 0) return;
  CTLineRef line = CTLineCreateWithText(text, font, CTLineAttributes{});
  if (!line) return;
  CGFloat ascent = 0, descent = 0, leading = 0;
  double width = CTLineGetTypographicBounds(line, &ascent, &descent, &leading);
  // Cut at the tail with an ellipsis until the line fits the cell.
  std::string shown = text;
  // The text is first measured as it is, so one that fits gets no ellipsis. Each turn drops a
  // character and measures again with the ellipsis included; when no character is left, the
  // ellipsis stands alone and the clip below cuts whatever still sticks out.
  while (width > double(cellWidth) && !shown.empty()) {
    dropLastCharacter(&shown);
    // One line is held at a time: the old one is released before its replacement is made, so the
    // return on a null line leaks nothing.
    CTLineRelease(line);
    line = CTLineCreateWithText(shown + "\u2026", font, CTLineAttributes{});
    if (!line) return;
    width = CTLineGetTypographicBounds(line, &ascent, &descent, &leading);
  }
  const double t = double(ascent + descent + leading);
  const double rectBottom = double(thumbnailBottom) - double(lineIndex + 1) * t;
  // Saved so that the clip and the text colour end with this line; a clip left in place would cut
  // off all later cells.
  CGContextSaveGState(page);
  CGContextClipToRect(page, CGRectMake(CGFloat(left), CGFloat(rectBottom), CGFloat(cellWidth), CGFloat(t)));
  setFill(page, colour);
  // The position is that of the baseline, so the descent and half the leading are added above the
  // strip's bottom.
  CGContextSetTextPosition(page, CGFloat(double(left) + (double(cellWidth) - width) / 2),
                           CGFloat(rectBottom + double(descent) + double(leading) / 2));
  CTLineDraw(line, page);
  CGContextRestoreGState(page);
  CTLineRelease(line);
}

// Draws one picture with its frame and captions into the given cell of the current page. w and h
// are the size it is drawn at; imageWidth and imageHeight serve only the dimension caption. A
// document without an image context still gets its captions.
void drawPictureCatalogCell(ODBContextManager* context, T_MehrfachKonvertRecS* record,
                            const PictureCatalogFont& font, ODDocumentData* document, const std::string& sourcePath,
                            SInt32 cell, SInt64 imageWidth, SInt64 imageHeight, SInt64 w, SInt64 h) {
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  CGContextRef page = record ? record->context : nullptr;
  if (!p || !page || !document) return;
  const SInt64 pageWidth = SInt64(CGBitmapContextGetWidth(page));
  const SInt64 pageHeight = SInt64(CGBitmapContextGetHeight(page));
  const PictureCatalogGrid g = pictureCatalogGrid(context, font.lineHeight());
  // The bitmap still shows the previous page at this point, so every page has to begin with cell
  // 0; otherwise old thumbnails remain visible in the cells not drawn over.
  if (cell == 0) {
    setFill(page, getParamKatalogColorPicture(p));
    CGContextFillRect(page, CGRectMake(0, 0, CGFloat(pageWidth), CGFloat(pageHeight)));
  }
  // Cells run from left to right, then down: with 6 columns, cell 8 is row 1, column 2.
  const SInt64 row = cell / g.columns, column = cell % g.columns;
  double x = 0, y = 0;
  pictureCatalogThumbnailOrigin(g, pageHeight, row, column, w, h, &x, &y);

  const T_BildRecS* r = document->bildPtr();
  const SInt64 W = imageWidth, H = imageHeight;
  if (CGContextRef image = getCurrentImageContext(document)) {
    const CGRect target = CGRectMake(CGFloat(x), CGFloat(y), CGFloat(w), CGFloat(h));
    ODQCopyContextRect(image, page, nullptr, CGRectMake(0, 0, CGFloat(CGBitmapContextGetWidth(image)),
                                                        CGFloat(CGBitmapContextGetHeight(image))),
                       target);
    if (getParamKatalogThumbFrame(p)) {
      const RGBColor frame = getParamKatalogThumbFrameColor(p);
      CGContextSetRGBStrokeColor(page, unitOf(frame.red), unitOf(frame.green), unitOf(frame.blue), 1);
      CGContextSetLineWidth(page, 1);
      // The stroke is centred on the thumbnail's edge, so half of its width lies outside the
      // picture.
      CGContextStrokeRect(page, target);
    }
  }

  // Caption lines: the first written stands lowest, the last directly under the
  // thumbnail. A missing IPTC caption keeps its slot, left empty.
  SInt32 left = g.lines;
  const SInt64 bottom = SInt64(y);
  const RGBColor colour = getParamKatalogThumbColor(p);
  // Counts down before drawing, so three lines get the indexes 2, 1 and 0 in the order of the
  // calls below. The order of those calls is therefore the order on the page from bottom to top.
  const auto line = [&](const std::string& text) {
    --left;
    drawCatalogCaptionLine(page, column * g.cellWidth, bottom, g.cellWidth, left, font.font(), colour, text);
  };
  if (getParamKatalogDisplayName(p)) {
    std::string name = makeCatalogCaptionText(context, 0, document, 0, 0, 0);
    if (getParamKatalogDisplayNameWithPath(p)) {
      const std::string folder = std::filesystem::path(sourcePath).parent_path().string();
      if (!folder.empty()) name = folder + "/" + name;
    }
    line(name);
  }
  if (getParamKatalogDisplayIPTCCaption(p)) line(catalogIPTCCaption(document));
  if (getParamKatalogDisplayDimension(p)) line(makeCatalogCaptionText(context, 1, document, W, H, 0));
  if (getParamKatalogDisplayFileSize(p)) line(makeCatalogCaptionText(context, 2, document, 0, 0, r->Quelllaenge));
  if (getParamKatalogDisplayCreationDate(p)) line(makeCatalogCaptionText(context, 3, document, 0, 0, 0));
  if (getParamKatalogDisplayModificationDate(p)) line(makeCatalogCaptionText(context, 4, document, 0, 0, 0));
}

// Chooses the file name for catalog pages. An empty name, or one that isPlainFileName refuses,
// gives way to the default. The save format's extension is added only when the name has none, so
// "Sheet" can become "Sheet.jpg", while "Sheet.png" stays as typed whatever the format.
std::string pictureCatalogBaseName(ODBContextManager* context) {
  ODUserDefaultsStore* d = context ? context->stdUserDefaults() : nullptr;
  std::string base = d ? d->stringForKey("ODKatalogDestFormatNameStr") : std::string();
  if (base.empty() || !isPlainFileName(base)) base = kDefaultPictureCatalogName;
  std::string stem, extension;
  splitFileName(base, &stem, &extension);
  if (extension.empty() && d) {
    const std::optional<std::string> formatExtension =
        getSaveFormatExtension(int(d->integerForKey("ODKatalogFileFormatIndex")));
    if (formatExtension && !formatExtension->empty()) base += "." + *formatExtension;
  }
  return base;
}

// Saves the current page under the given name in the catalog folder. The page bitmap is only read,
// so it can take the next page afterwards. With a margin, a larger copy is saved in its place.
// Each failure after the first check is reported to the batch and answers false.
bool writePictureCatalogPage(ODBContextManager* context, T_MehrfachKonvertRecS* record, const std::string& name,
                             T_SavePrefsRecS* savePrefs, ODUserDefaultsStore* formatOptions) {
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  CGContextRef page = record ? record->context : nullptr;
  if (!p || !page) return false;
  const SInt64 width = SInt64(CGBitmapContextGetWidth(page));
  const SInt64 height = SInt64(CGBitmapContextGetHeight(page));
  const std::shared_ptr<ODDocumentData> document = ODDocumentData::create(context);
  // Beyond ten times the page a margin is no frame any more; the budget below holds anyway.
  const SInt64 margin = std::clamp<SInt64>(getParamKatalogPictureAddMargin(p), 0, 1000);
  SInt64 savedWidth = width, savedHeight = height;
  CGPtr<CGContext> framed;
  if (margin >= 1) {
    // The margin is a percentage of the page, split between opposite sides: 10 makes 800 x 600
    // into 880 x 660, with the page set in at 40, 30.
    savedWidth = width * (margin + 100) / 100;
    savedHeight = (margin + 100) * height / 100;
    if (savedWidth * savedHeight * 4 <= kMostPageBytes)
      framed = CGPtr<CGContext>(ODQCreateXRGBBitmapContext(std::size_t(savedWidth), std::size_t(savedHeight)));
    // Reached both when the copy would go over the budget and when its bitmap could not be made.
    if (!framed) {
      reportMessageByMode(*context, "The catalog page \"" + name + "\" was not written: its margin is too large.",
                          kReportToBatch);
      return false;
    }
    setFill(framed.get(), getParamKatalogColorPicture(p));
    CGContextFillRect(framed.get(), CGRectMake(0, 0, CGFloat(savedWidth), CGFloat(savedHeight)));
    ODQCopyContextRect(page, framed.get(), nullptr, CGRectMake(0, 0, CGFloat(width), CGFloat(height)),
                       CGRectMake(CGFloat((savedWidth - width) / 2), CGFloat((savedHeight - height) / 2),
                                  CGFloat(width), CGFloat(height)));
  }
  T_BildRecS* r = setImageDimensions(document.get(), savedWidth, savedHeight);
  r->displayXFak = 1.0;
  r->displayYFak = 1.0;
  r->Xdpi = 72;
  r->Ydpi = 72;
  // The copy with a margin has 32 bits per pixel whatever the page's depth, so even a gray page is
  // saved as colour then.
  r->BitsProPixel = framed ? 32 : SInt64(record->bitsPerPixel);
  // Pages of up to 8 bits are gray, so their pixel values need a gray palette to be read by.
  if (r->BitsProPixel <= 8) fillGrayPalette(r->Palette, SInt32(r->BitsProPixel), false);
  setCurrentContextsFromBitmap(document.get(), framed ? framed.get() : page, false, false);

  ODUserDefaultsStore* d = context->stdUserDefaults();
  const SInt32 formatIndex = d ? SInt32(d->integerForKey("ODKatalogFileFormatIndex")) : 0;
  record->ZielFormatIndex = SInt16(std::clamp<SInt32>(formatIndex, -32768, 32767));
  // Checked after the depth is set, because the answer depends on it, and before the save, so a
  // refused format leaves the folder as it was.
  if (!setDocumentFormatCode(document.get(), formatIndex)) {
    reportMessageByMode(*context,
                        "The catalog page \"" + name + "\" was not written: its format cannot hold " +
                            std::to_string(r->BitsProPixel) + " bits per pixel.",
                        kReportToBatch);
    return false;
  }
  std::error_code error;
  const std::string target = POSIXPathOfFSRef(&record->catalogFolder) + "/" + name;
  document->setFileURL(target);
  r->UniValid = 0;
  // Asked before the save, because afterwards an older file and a partly written page could not be
  // told apart.
  const bool existed = std::filesystem::exists(target, error);
  FSRef written{};
  const bool saved = saveImageDocument(context, document.get(), name, &written, nullptr, nullptr,
                                       record->catalogFolder, false, true, false, false, kPictureCatalogReportMode,
                                       false, savePrefs, formatOptions);
  if (!saved) {
    // A save that failed part way leaves no partial page behind (a file that was there
    // before is the user's, not ours to remove).
    if (!existed) std::filesystem::remove(target, error);
    reportMessageByMode(*context, "The catalog page \"" + name + "\" could not be written.", kReportToBatch);
    return false;
  }
  return true;
}

}  // namespace od
