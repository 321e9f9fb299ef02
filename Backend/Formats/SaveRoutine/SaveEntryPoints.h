// The core side of the saver bridge: save, save as, copy, selection and autosave
// entries, the web-ready file name, the selection question before a document is
// written back, and the save-and-reload of a page of a multi-page file.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Platform/CarbonCore/Files.h"

namespace od {

/// The file type that makes saveAndReloadDocument reload without saving.
inline constexpr OSType kReloadOnlyFileType = FOUR_CHAR_CODE("no  ");

bool writeDocumentThroughBridge(ODBContextManager* context, ODDocumentData* document, const std::string& fileName,
                                bool saveAs, bool saveCopy, bool onlySelection, FSRef targetFolder,
                                HFSUniStr255 uniName, bool autosave);

/// Lower case plain ASCII of at most 254 characters; none for an empty name.
std::optional<std::string> makeFileNameReadyForWeb(const std::string& fileName);

/// A new image of the current layer's pixels (the caller releases it); null without
/// an image.
CGImageRef copyDocumentImage(ODDocumentData* document);
/// Draws the image over the whole of the current layer's image context (in bands
/// when it is very large): the pixels copyDocumentImage took come back.
void restoreDocumentImage(ODDocumentData* document, CGImageRef image);

/// Asks (report mode 0) whether the selection or the whole picture is written back,
/// then saves; true when nothing needed saving or the save worked.
bool promptSaveSelectionOrPicture(ODBContextManager* context, ODDocumentData* document, OSType fileType,
                                  T_SavePrefsRecS* savePrefs, ODUserDefaultsStore* formatOptions);

/// Opens page `page` of a file as a new document. Without one installed the open
/// dispatch reads the page (format detection, report mode 5).
using PageReopener = std::function<std::shared_ptr<ODDocumentData>(ODBContextManager* context, const FSRef& file,
                                                                   SInt32 page, SInt32 pageCount)>;
void setPageReopener(PageReopener reopener);
/// Page `page` of `pageCount` of the file as a new document through the installed
/// reopener (or the open dispatch); null when it cannot be read.
std::shared_ptr<ODDocumentData> reopenDocumentPage(ODBContextManager* context, const FSRef& file, SInt32 page,
                                                   SInt32 pageCount);
/// The page as reopenDocumentPage reads it, judged alone and kept only when read whole:
/// a page the reader could only fill in part is null, after a report naming the page and
/// the file (the reader's fill for a cut page is not the file's picture).
std::shared_ptr<ODDocumentData> reopenWholeDocumentPage(ODBContextManager* context, const FSRef& file, SInt32 page,
                                                        SInt32 pageCount);
/// Every page of the file (one, or each of a multi-page file's) read and judged alone as
/// reopenWholeDocumentPage judges it, nothing reported; false with *notWhole (may be null)
/// naming the first page and the file when a page is cut, does not decode or a later page
/// cannot be read. A file whose first page does not open at all is left to the caller's own
/// checks (true), which name what is wrong with it.
bool everyDocumentPageReadsWhole(ODBContextManager* context, const FSRef& file, std::string* notWhole);
/// The file a multi-page document's pages come from: its source, else its own file.
bool documentPageSourceFile(ODDocumentData* document, FSRef* file);

bool saveAndReloadDocument(ODBContextManager* context, ODDocumentData* document, OSType fileType, SInt32 page,
                           T_SavePrefsRecS* savePrefs, ODUserDefaultsStore* formatOptions);
/// Page `page` of the file read again into the document, asking nothing: the save loop
/// reads every page from the file the pages came from, not from the file it just wrote
/// (which holds one page). With `whole`, a page not read whole is refused as
/// reopenWholeDocumentPage refuses it.
bool reloadDocumentPageFrom(ODBContextManager* context, ODDocumentData* document, const FSRef& file, SInt32 page,
                            bool whole = false);

/// The save format index of the document's Format, 0 when the type is unknown.
SInt16 getDocFileFormatIndex(ODDocumentData* document);
/// Shows another page of a multi-page file: the page is read again from the file
/// (asking first about unsaved changes).
bool selectDocPageSilently(ODBContextManager* context, ODDocumentData* document, SInt32 page);

/// Moves the image of a freshly loaded document into an open one; the document then
/// carries the Finder label of the file it names.
void adoptReloadedImage(ODDocumentData* document, ODDocumentData* reloaded, SInt32 page);

}  // namespace od
