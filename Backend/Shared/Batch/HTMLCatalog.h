// The HTML catalogue run (batch kind 5): index pages of thumbnail tables with page
// navigation, optional linked images in an images folder and one sub page per image.
//
// Page text is built in memory and written with one write per page. The buffers grow
// with the text, so a long list or long names never cut a page. File names, the
// display names and captions are HTML-escaped where they stand in text or attributes
// and percent-encoded where they are part of a link; the user's own texts (custom
// head, body attributes, texts before and after) are written as typed, being markup.
// Text is encoded in the charset the page declares ("ODCatalogCharset", UTF-8 when
// empty); characters the charset cannot hold become numeric character references.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Backend/Shared/Batch/BatchRecords.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
class ODUserDefaultsStore;
struct T_SavePrefsRecS;

/// The name of page n of m (n from 1): HTML pages "index.html", "index2.html", with
/// two digits from 10 pages and three from 100, lower-cased plain ASCII; picture pages
/// carry n + "katalogIndexOffset" padded to "katalogIndexDigits" digits when m > 1.
std::string makeCatalogPageFileName(ODBContextManager* context, const std::string& baseName, SInt32 pageNumber,
                                    SInt32 pageCount, bool isPicture);

/// Caption texts: 0 the file name (with extension only when the setting asks), 1
/// "(WxH)", 2 the file size, 3 and 4 the creation and modification dates.
std::string makeCatalogCaptionText(ODBContextManager* context, int kind, ODDocumentData* document, SInt64 width,
                                   SInt64 height, SInt64 fileSize);

/// The document's IPTC caption (its bytes, UTF-8); empty without one.
std::string catalogIPTCCaption(ODDocumentData* document);

/// The thumbnail's name for the base name (extension by "htmlKatalogThumbnailformat"
/// and the document's depth), and the format code the thumbnail is saved in.
std::string makeCatalogThumbnailName(ODBContextManager* context, const std::string& baseName, SInt64 bitsPerPixel,
                                     OSType* format);

/// Text helpers of the page writer.
std::string escapeSpacesForURL(const std::string& text);
std::string escapeQuestionMarksForURL(const std::string& text);
/// A file name as part of a link: blanks and "?" as "%20" and "%3F", and every other
/// byte that could end the attribute, start a fragment or a script as its percent code.
std::string encodeCatalogURLComponent(const std::string& name);
/// UTF-8 text in the page's charset: unchanged for UTF-8, else characters above the
/// charset's range (Latin-1 for the ISO-8859-1 family, ASCII for others) as "&#N;".
std::string encodeForCatalogCharset(const std::string& utf8, const std::string& charset);

/// Where the HTML catalogue's background picture is (the user's stored location); empty
/// when none is chosen. Installed by the host; without it pages have no background.
void installCatalogBackgroundImageLookup(std::function<std::string()> lookup);

/// The state of one catalogue run beside the run record.
class HTMLCatalogRun;
struct HTMLCatalogRunDeleter {
  void operator()(HTMLCatalogRun* run) const;
};
using HTMLCatalogRunPtr = std::unique_ptr<HTMLCatalogRun, HTMLCatalogRunDeleter>;

/// Starts the run: counters reset, the folders made, the head of page 1 written.
/// False when the folders cannot be made.
bool beginCatalogRun(ODBContextManager* context, T_MehrfachKonvertRecS* record, bool isPicture,
                     HTMLCatalogRunPtr* run);
/// Adds every readable page of the entry's file; false when the run is to stop.
bool addFileToCatalog(ODBContextManager* context, T_MehrfachKonvertRecS* record, HTMLCatalogRun* run,
                      T_BatchFileRecS* entry, bool isPicture, T_SavePrefsRecS* savePrefs,
                      ODUserDefaultsStore* formatOptions);
/// Closes the current page: a picture catalogue writes its file then (true when it was
/// written), an HTML catalogue holds it until the run is complete.
bool finishCatalogPage(ODBContextManager* context, T_MehrfachKonvertRecS* record, HTMLCatalogRun* run,
                       bool isPicture, T_SavePrefsRecS* savePrefs, ODUserDefaultsStore* formatOptions);
/// Ends the run's pages: closes the last one, and writes the pages an HTML catalogue
/// held, each linking only to pages the run wrote; true when every page was written.
bool completeCatalogRun(ODBContextManager* context, T_MehrfachKonvertRecS* record, HTMLCatalogRun* run,
                        bool isPicture, T_SavePrefsRecS* savePrefs, ODUserDefaultsStore* formatOptions);
/// The page count of a list of n files: ceil(n / (columns × rows)).
SInt32 catalogPageCount(ODBContextManager* context, SInt32 files, bool isPicture);
/// Thumbnails on the current page (0 when none are waiting for the last page end).
SInt32 catalogCellsOnPage(const HTMLCatalogRun* run);

/// The run's handles for the driver: frees the state.
void endCatalogRun(HTMLCatalogRunPtr* run);

}  // namespace od
