// The picture catalogue (batch kind 6): thumbnails with caption lines drawn onto page
// images of a fixed size, each full page saved as one image file. The catalogue run of
// HTMLCatalog.h calls these steps when its picture flag is set; the page bitmap lives in
// the run record ("context", "bitsPerPixel", "KatalogRect") from the run start to its end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Backend/Shared/Batch/BatchRecords.h"
#include "Platform/Quartz/CoreText.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
class ODUserDefaultsStore;
struct T_SavePrefsRecS;

/// The cell grid of one page: the caption lines each thumbnail carries, their height,
/// and the cells that share out the whole page.
struct PictureCatalogGrid {
  SInt32 lines = 0;
  double lineHeight = 0;
  SInt64 rawWidth = 0, rawHeight = 0;
  SInt64 columns = 1, rows = 1, cellWidth = 1, cellHeight = 1;
};

/// The grid of the settings for captions of the line height.
PictureCatalogGrid pictureCatalogGrid(ODBContextManager* context, double lineHeight);

/// The bottom-left corner (page coordinates, origin at the lower left) of a w x h
/// thumbnail in the cell: centred across, and with its caption block centred down.
void pictureCatalogThumbnailOrigin(const PictureCatalogGrid& grid, SInt64 pageHeight, SInt64 row, SInt64 column,
                                   SInt64 w, SInt64 h, double* x, double* y);

/// The caption font of one run and its line height.
/// The height of one caption line of the catalogue's pages in that family (empty: the
/// system's sans face) at that size: what the pages are laid out with, so that a
/// dialog counts the rows the pages get.
double pictureCatalogLineHeight(const std::string& family, double size);

class PictureCatalogFont {
 public:
  explicit PictureCatalogFont(ODBContextManager* context);
  ~PictureCatalogFont();
  PictureCatalogFont(const PictureCatalogFont&) = delete;
  PictureCatalogFont& operator=(const PictureCatalogFont&) = delete;
  CTFontRef font() const { return font_; }
  double lineHeight() const { return lineHeight_; }

 private:
  CTFontRef font_ = nullptr;
  double lineHeight_ = 0;
};

/// The page bitmap of the run: "katalogWidth" x "katalogHeight" at the depth the
/// setting gives (8-bit grey, 32- or 64-bit RGB), kept in the record. False when none
/// could be made.
bool beginPictureCatalogPages(ODBContextManager* context, T_MehrfachKonvertRecS* record);

/// Draws one thumbnail of the document (w x h within the box; the image was
/// imageWidth x imageHeight before it was scaled for it) and its caption lines
/// into cell number `cell` of the page; the first cell of a page clears it first.
void drawPictureCatalogCell(ODBContextManager* context, T_MehrfachKonvertRecS* record,
                            const PictureCatalogFont& font, ODDocumentData* document, const std::string& sourcePath,
                            SInt32 cell, SInt64 imageWidth, SInt64 imageHeight, SInt64 w, SInt64 h);

/// One caption line centred in the cell's width, cut at its tail to fit, its line
/// index counting slots down from the thumbnail's bottom edge.
void drawCatalogCaptionLine(CGContextRef page, SInt64 left, SInt64 thumbnailBottom, SInt64 cellWidth,
                            SInt32 lineIndex, CTFontRef font, RGBColor colour, const std::string& text);

/// Saves the page as the file `name` of the catalogue folder in the page format
/// ("ODKatalogFileFormatIndex"), with the margin the setting asks for. False, and
/// nothing written, when the format cannot take the page's depth or the save fails.
bool writePictureCatalogPage(ODBContextManager* context, T_MehrfachKonvertRecS* record, const std::string& name,
                             T_SavePrefsRecS* savePrefs, ODUserDefaultsStore* formatOptions);

/// The base name of the page files ("ODKatalogDestFormatNameStr"), with the page
/// format's extension when it has none; names that would leave the folder fall back.
std::string pictureCatalogBaseName(ODBContextManager* context);

}  // namespace od
