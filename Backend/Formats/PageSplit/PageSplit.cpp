/*
 * Splits a multi-page document into single files by reopening its file once per page and sending
 * each page through the save routine, and hands TIFF concatenation on to the TIFF code. Pages are
 * read from the file on disk, not from the open document, so changes not yet saved do not reach
 * them. One document object is reused for all pages, and the first failed open or save ends the
 * loop.
 */
#include "Backend/Formats/PageSplit/PageSplit.h"

#include <cstdio>
#include <memory>

#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "Backend/Formats/TIFFFiles/MultiPageTIFF.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileReferences.h"

namespace od {
namespace {

// The first count characters of a UTF-8 text (a character is never cut in two).
std::string firstCharacters(const std::string& text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t n = 0; i < text.size() && n < count; ++n) {
    ++i;
    // Bytes of the form 10xxxxxx continue a character, so an accented e (C3 A9) counts once.
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
      ++i;
  }
  return text.substr(0, i);
}

}  // namespace

std::string splitPageFileName(const std::string& destinationName, const std::string& extension, SInt32 index) {
  std::string base = destinationName;
  // A leading dot is part of the name: ".tif" stays whole instead of becoming empty.
  if (const auto dot = base.rfind('.'); dot != std::string::npos && dot > 0)
    base.erase(dot);
  char number[16];
  std::snprintf(number, sizeof number, "%03d", int(index) + 1);
  return firstCharacters(base, 23) + " " + number + "." + extension;
}

void splitMultiPageDocument(ODBContextManager* context, ODDocumentData* document, const FSRef* destination,
                            const std::string& extension) {
  if (!document || !destination)
    return;
  FSRef folder;
  if (getParentFSRef(destination, &folder) != noErr)
    return;
  const std::string destinationName = getNameStringOfFSRef(destination);
  const SInt32 count = document->bildPtr()->Seiten;
  FSRef source;
  if (document->fileURL().empty() || FSRefFromPOSIXPath(document->fileURL(), &source) != noErr)
    return;
  if (context)
    context->abortValue = false;
  ODUserDefaultsStore* options = context ? context->stdUserDefaults() : nullptr;
  T_SavePrefsRecS* savePrefs = context ? context->savePrefsPtr() : nullptr;
  std::shared_ptr<ODDocumentData> page;
  for (SInt32 index = 0; index < count; ++index) {
    SubImageState state{1, index, count};
    // page is empty in the first round only, so the !page argument is true once and false for the
    // reused document afterwards.
    if (!openDocumentFromFile(context, 1, &page, !page, false, source, 1, nullptr, false, 0, 0, &state, nullptr, 0))
      return;
    T_BildRecS* record = page->bildPtr();
    // The record now stands for a single page and must not go on claiming the page count of the
    // source.
    record->Seiten = 0;
    record->UniValid = 0;
    if (extension == "tif")
      record->Format = FOUR_CHAR_CODE("TIFF");
    else if (extension == "pdf")
      record->Format = FOUR_CHAR_CODE("PDF ");
    FSRef written;
    // Saved in the page's own format (set above for "tif" and "pdf"): a save-as would
    // take the format of the last save panel instead and write, say, JPEG data into a
    // ".tif" page.
    if (!saveImageDocument(context, page.get(), splitPageFileName(destinationName, extension, index), &written,
                           nullptr, nullptr, folder, false, true, false, false, 1, false, savePrefs, options))
      return;
  }
}

bool concatTIFFPages(ODBContextManager* context, const FSRef* source, const FSRef* destination, SInt32 first,
                     SInt32 second) {
  // Any second other than 0 counts as true.
  return appendTIFFPages(context, source, destination, first, second != 0);
}

}  // namespace od
