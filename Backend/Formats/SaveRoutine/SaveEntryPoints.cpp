/*
 * Saves open documents and swaps the page an open document shows. The bridge save changes a few
 * preferences for the length of one saveImageDocument call and puts them back afterwards. A page
 * change first settles unsaved edits, then finds the file to read from, reopens the wanted page as
 * a second document and moves that one's contents into the open document, which stays the same
 * object for whoever holds it. How a page is reopened can be replaced process-wide, through a slot
 * guarded by a mutex.
 */
#include "Backend/Formats/SaveRoutine/SaveEntryPoints.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Formats/Pipeline/FormatIndices.h"
#include "Backend/Formats/Pipeline/PostLoadFinishing.h"
#include "Backend/Formats/SaveRoutine/SavePaths.h"
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/ImageRecord/ImageRecordMetadata.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/CharacterSets.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {
namespace {

// The lock and the slot are function-local statics, built at first use, so a reopener can be set
// even while other static objects are still being constructed.
std::mutex& reopenerLock() {
  static std::mutex m;
  return m;
}
// Touch the slot only with reopenerLock held, as both of its users do.
PageReopener& reopenerSlot() {
  static PageReopener r;
  return r;
}

// Hands a block from one record to the other. The target's old block is freed first, so the two
// pointers must not name the same block; the source is nulled so that it no longer refers to what
// the target now owns.
template <typename T>
void moveOwned(T** to, T** from) {
  freeSizedBlock(to);
  *to = *from;
  *from = nullptr;
}

}  // namespace

// An empty function brings back the built-in way of reopening, as reopenDocumentPage tests the
// slot before using it.
void setPageReopener(PageReopener reopener) {
  std::lock_guard guard(reopenerLock());
  reopenerSlot() = std::move(reopener);
}

bool writeDocumentThroughBridge(ODBContextManager* context, ODDocumentData* document, const std::string& fileName,
                                bool saveAs, bool saveCopy, bool onlySelection, FSRef targetFolder,
                                HFSUniStr255 uniName, bool autosave) {
  if (!context || !document)
    return false;
  ODUserDefaultsStore* defaults = context->stdUserDefaults();
  // Read before it is overwritten: an autosave raises the JPEG quality to 100 for this one save,
  // and the kept value is written back once the save has returned, whether or not it worked.
  const std::int64_t keptJPEGQuality = defaults ? defaults->integerForKey("ODSaveOptionJPEGQuality") : 0;
  if (autosave && defaults)
    defaults->setInteger(100, "ODSaveOptionJPEGQuality");
  T_SavePrefsRecS* savePrefs = context->savePrefsPtr();
  const SInt64 keptMultipage = savePrefs ? savePrefs->TIFFCreateMultipage : 0;
  // Documents of two or more pages are saved with the multipage setting on, whatever the user
  // chose; a single page leaves that choice in force.
  if (savePrefs && document->bildPtr()->Seiten >= 2)
    savePrefs->TIFFCreateMultipage = 1;
  // An autosave under a new name keeps everything the document holds: TIFF for deep
  // images, PNG otherwise.
  ODUserDefaultsBridge* bridge = context->userDefaults();
  const PropertyValue keptIndex = bridge ? bridge->valueForKey("lastSaveFileTypeIndex") : PropertyValue();
  if (autosave && saveAs && bridge)
    bridge->setValueForKey(PropertyValue(getImageBitsPerComponent(document) > 8 ? 3 : 26), "lastSaveFileTypeIndex");
  SInt64 uniValid = 1;
  // An autosave runs unattended with report mode 1, any other save attended with mode 0. The
  // changed preferences are read during this call, so they must not be restored before it returns.
  const bool saved = saveImageDocument(context, document, fileName, nullptr, &uniName, &uniValid, targetFolder,
                                       saveAs, autosave, onlySelection, saveCopy, autosave ? 1 : 0, true, savePrefs,
                                       defaults);
  if (autosave && saveAs && bridge && !keptIndex.isNull())
    bridge->setValueForKey(keptIndex, "lastSaveFileTypeIndex");
  if (savePrefs)
    savePrefs->TIFFCreateMultipage = keptMultipage;
  if (autosave && defaults)
    defaults->setInteger(keptJPEGQuality, "ODSaveOptionJPEGQuality");
  // The document counts as unchanged only when its pixels reached the file: a failed
  // save keeps it marked so that closing still asks.
  if (saved)
    document->bildPtr()->Geaendert = 0;
  showPostOpenNotices(context, document);
  // The save's own result, also for formats without a writer: none reports a success
  // it did not have.
  return saved;
}

std::optional<std::string> makeFileNameReadyForWeb(const std::string& fileName) {
  if (fileName.empty())
    return std::nullopt;
  std::string name = fileName;
  // Lowers ASCII letters only. Bytes from 0x80 up belong to multi-byte characters and are left for
  // the transliteration, so "FOTO Ä.JPG" reaches it as "foto Ä.jpg". The unsigned parameter also
  // keeps negative values away from tolower.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return c < 0x80 ? char(std::tolower(c)) : char(c); });
  transliterateFileName(name, 254, false, true);
  return name;
}

CGImageRef copyDocumentImage(ODDocumentData* document) {
  return document ? createImageSnapshot(document) : nullptr;
}

// Draws into the context the document already has, across its full bounds, so the document keeps
// its context and its size. Without a context or an image nothing happens.
void restoreDocumentImage(ODDocumentData* document, CGImageRef image) {
  CGContextRef context = document ? getCurrentImageContext(document) : nullptr;
  if (!context || !image)
    return;
  ODQDrawImageInBands(context, image, ODQGetBitmapContextBounds(context));
}

// True tells the caller it may go on: nothing needed saving, or the save worked. False means there
// is no document, the user cancelled or the save failed, and the edits are still only in memory.
bool promptSaveSelectionOrPicture(ODBContextManager* context, ODDocumentData* document, OSType fileType,
                                  T_SavePrefsRecS* savePrefs, ODUserDefaultsStore* formatOptions) {
  if (!document)
    return false;
  T_BildRecS* rec = document->bildPtr();
  // For kReloadOnlyFileType even a changed document passes here without a question or a save.
  if (!rec->Geaendert || fileType == kReloadOnlyFileType)
    return true;
  const std::string path = document->fileURL();
  FSRef file{};
  refForPath(path, &file);
  bool onlySelection = false;
  // The question comes up only for a document with a valid file and a selection; otherwise the
  // whole picture is saved without asking.
  if (rec->SpecGueltig && hasSelectionRegion(document)) {
    HostAlert alert;
    alert.message = "The window \"" + leafOf(path) +
                    "\" contains a selection. Do you want to overwrite the document with the selection or with "
                    "the whole picture?";
    alert.buttons = {"Cancel", "Save Picture", "Save Selection"};
    const int answer = hostServices().alert(alert);
    // The answer is the button's index: 0 cancels, 1 saves the picture, 2 the selection.
    if (answer == 0)
      return false;
    onlySelection = answer == 2;
  }
  FSRef folder{};
  refForPath(parentOf(path), &folder);
  SInt64 uniValid = rec->UniValid;
  HFSUniStr255 uniName = rec->UniStr;
  FSRef result = file;
  // A document without a valid file is saved as a new one, hence the negated SpecGueltig in the
  // place of saveAs.
  const bool saved = saveImageDocument(context, document, leafOf(path), &result, &uniName, &uniValid, folder,
                                       !rec->SpecGueltig, false, onlySelection, false, 0, false, savePrefs,
                                       formatOptions);
  // After a selection was saved, the file holds just that part, so the document is not pointed at
  // the result.
  if (saved && !onlySelection)
    setDocFileURL(document, POSIXPathOfFSRef(&result));
  return saved;
}

// Tries three sources in order: the record's original reference, the document's path when that
// reference has neither folder nor volume, and the master reference when the outcome is still not
// valid. For a non-null document *out is written even when the result is false.
bool documentPageSourceFile(ODDocumentData* document, FSRef* out) {
  if (!document)
    return false;
  T_BildRecS* rec = document->bildPtr();
  FSRef file = rec->originalRef;
  if (getFSRefParentDirID(&file) == 0 && getFSRefVolumeRefNum(&file) == 0)
    refForPath(document->fileURL(), &file);
  if (!isFSRefValid(&file))
    file = rec->masterRef;
  *out = file;
  return isFSRefValid(&file);
}

std::shared_ptr<ODDocumentData> reopenDocumentPage(ODBContextManager* context, const FSRef& file, SInt32 page,
                                                   SInt32 pageCount) {
  PageReopener reopener;
  {
    // The function is copied under the lock and called after it is released, so a slow read blocks
    // nobody and a reopener may itself call setPageReopener without deadlock.
    std::lock_guard guard(reopenerLock());
    reopener = reopenerSlot();
  }
  if (!reopener)
    reopener = [](ODBContextManager* c, const FSRef& source, SInt32 pageIndex, SInt32 count) {
      std::shared_ptr<ODDocumentData> reloaded;
      SubImageState state{1, pageIndex, count};
      if (!openDocumentByFormatIndex(c, 1, &reloaded, true, true, source, 5, nullptr, false, 0, 0, &state, nullptr,
                                     nullptr, 0))
        return std::shared_ptr<ODDocumentData>();
      return reloaded;
    };
  return reopener(context, file, page, pageCount);
}

// The save has to come first: the reload replaces the pixels in memory with those of the file. A
// cancelled or failed save therefore ends the page change with the document untouched.
bool saveAndReloadDocument(ODBContextManager* context, ODDocumentData* document, OSType fileType, SInt32 page,
                           T_SavePrefsRecS* savePrefs, ODUserDefaultsStore* formatOptions) {
  if (!promptSaveSelectionOrPicture(context, document, fileType, savePrefs, formatOptions))
    return false;
  FSRef file{};
  // Looked up after the save, which may have given the document a new path.
  documentPageSourceFile(document, &file);
  return reloadDocumentPageFrom(context, document, file, page);
}

namespace {

/// The page read alone; *notWhole gets the words for a page the reader could only fill in
/// part (and the page is null then).
std::shared_ptr<ODDocumentData> reopenPageJudged(ODBContextManager* context, const FSRef& file, SInt32 page,
                                                 SInt32 pageCount, std::string* notWhole) {
  const SeparateLoadMark alone;
  std::shared_ptr<ODDocumentData> document = reopenDocumentPage(context, file, page, pageCount);
  // A page that opened but was filled in only partly is dropped and explained. One that did not
  // open at all returns null with *notWhole unchanged, and callers tell the two cases apart by
  // that. Pages count from 0 here and from 1 in the text, so page 2 is named "page 3".
  if (document && incompleteImageDataReported()) {
    *notWhole = "page " + std::to_string(page + 1) + " of the file \u201C" + getNameStringOfFSRef(&file) +
                "\u201D cannot be read whole (" + incompleteImageDataReason() + ")";
    document.reset();
  }
  return document;
}

}  // namespace

std::shared_ptr<ODDocumentData> reopenWholeDocumentPage(ODBContextManager* context, const FSRef& file, SInt32 page,
                                                        SInt32 pageCount) {
  std::string notWhole;
  std::shared_ptr<ODDocumentData> document = reopenPageJudged(context, file, page, pageCount, &notWhole);
  // Only a partly read page is reported here; for one that did not open, the null result is all
  // the caller gets.
  if (!notWhole.empty() && context) reportMessageByMode(*context, "Nothing was written: " + notWhole, kReportToBatch);
  return document;
}

// Reads the pages one at a time and stops at the first that fails, whose description goes to
// *notWhole; a caller that needs no words may pass null.
bool everyDocumentPageReadsWhole(ODBContextManager* context, const FSRef& file, std::string* notWhole) {
  const WholenessReadMark judging;
  std::string said;
  // The number of pages is not known yet, so the first page is opened with a count of 1 and its
  // record then supplies the real one.
  std::shared_ptr<ODDocumentData> first = reopenPageJudged(context, file, 0, 1, &said);
  const SInt32 pages = first ? std::max<SInt32>(first->bildPtr()->Seiten, 1) : 0;
  // Released before the loop so that two decoded pages are not held at once.
  first.reset();
  // Starts at 1 because page 0 has been read: a file of three pages reads 1 and 2 here. A page
  // that fails without words of its own is given some, which also ends the loop.
  for (SInt32 page = 1; said.empty() && page < pages; ++page)
    if (!reopenPageJudged(context, file, page, pages, &said) && said.empty())
      said = "page " + std::to_string(page + 1) + " of the file \u201C" + getNameStringOfFSRef(&file) +
             "\u201D cannot be read";
  if (notWhole) *notWhole = said;
  return said.empty();
}

bool reloadDocumentPageFrom(ODBContextManager* context, ODDocumentData* document, const FSRef& file, SInt32 page,
                            bool whole) {
  if (!document)
    return false;
  T_BildRecS* rec = document->bildPtr();
  ODUserDefaultsBridge* bridge = context ? context->userDefaults() : nullptr;
  const PropertyValue keptICO = bridge ? bridge->valueForKey("bestByDefaultICO") : PropertyValue();
  if (bridge)
    bridge->setValueForKey(PropertyValue(false), "bestByDefaultICO");
  std::shared_ptr<ODDocumentData> reloaded = whole ? reopenWholeDocumentPage(context, file, page, rec->Seiten)
                                                   : reopenDocumentPage(context, file, page, rec->Seiten);
  // Restored before the result is tested, so a failed read does not leave the preference switched
  // off.
  if (bridge && !keptICO.isNull())
    bridge->setValueForKey(keptICO, "bestByDefaultICO");
  // Up to here the open document has not been modified, so on failure it goes on showing its old
  // page.
  if (!reloaded)
    return false;
  adoptReloadedImage(document, reloaded.get(), page);
  return true;
}

// Gives 0 for a null document as well as for a file type without an index.
SInt16 getDocFileFormatIndex(ODDocumentData* document) {
  SInt16 index = 0;
  return document && formatIndexForFileType(document->bildPtr()->Format, &index) ? index : 0;
}

bool selectDocPageSilently(ODBContextManager* context, ODDocumentData* document, SInt32 page) {
  if (!context || !document)
    return false;
  return saveAndReloadDocument(context, document, FOUR_CHAR_CODE("nop "), page, context->savePrefsPtr(),
                               context->stdUserDefaults());
}

// Moves the reloaded page into the open document and leaves the reloaded one without its contexts
// and the blocks handed over; the caller still owns and destroys it.
void adoptReloadedImage(ODDocumentData* document, ODDocumentData* reloaded, SInt32 page) {
  if (!document || !reloaded)
    return;
  T_BildRecS* rec = document->bildPtr();
  T_BildRecS* from = reloaded->bildPtr();
  // Undo steps, the EXIFTOOL block and the selection belong to the page being replaced, so they go
  // before the new pixels arrive.
  discardUndoHistory(document);
  freeSizedBlock(&rec->EXIFTOOLPtr);
  rec->EXIFTOOLValid = 0;
  if (hasSelectionRegion(document)) {
    document->setSelectionRegion(nullptr);
    clearFloatingSelectionContexts(document);
  }
  // The reloaded document gives up its contexts: the open document's layer holds them.
  CGPtr<CGContext> image = CGPtr<CGContext>::retained(getCurrentImageContext(reloaded));
  CGPtr<CGContext> alpha = CGPtr<CGContext>::retained(getCurrentAlphaContext(reloaded));
  // image and alpha hold references of their own by now, so emptying the reloaded document cannot
  // free the contexts, and the two documents do not end up sharing them.
  setCurrentImageContext(reloaded, nullptr);
  setCurrentAlphaContext(reloaded, nullptr);
  setCurrentImageContext(document, image.get());
  setCurrentAlphaContext(document, alpha.get());
  setImageDimensions(document, from->Breite, from->Hoehe);
  rec->BitsProPixel = from->BitsProPixel;
  rec->FarbModus = from->FarbModus;
  rec->Xdpi = from->Xdpi;
  rec->Ydpi = from->Ydpi;
  std::copy(std::begin(from->Palette), std::end(from->Palette), std::begin(rec->Palette));
  // The page number comes from the caller, not from the reloaded record.
  rec->AktSeite = page;
  document->setFileURL(reloaded->fileURL());
  rec->SpecGueltig = from->SpecGueltig;
  rec->UniStr = from->UniStr;
  rec->UniValid = from->UniValid;
  rec->masterRef = from->masterRef;
  rec->originalRef = from->originalRef;
  document->setProfileURL(reloaded->profileURL());
  rec->ProfileValid = from->ProfileValid;
  moveOwned(&rec->orgEXIFPtr, &from->orgEXIFPtr);
  moveOwned(&rec->flirDataPtr, &from->flirDataPtr);
  moveOwned(&rec->mp3DataPtr, &from->mp3DataPtr);
  moveOwned(&rec->gifDataPtr, &from->gifDataPtr);
  // The EXIF record has a registered releaser instead of freeSizedBlock, and equal pointers are
  // left alone, since releasing one would free the other.
  if (rec->EXIFDataPtr != from->EXIFDataPtr) {
    if (rec->EXIFDataPtr && imageRecordMetadataReleasers().freeEXIFStruct)
      imageRecordMetadataReleasers().freeEXIFStruct(&rec->EXIFDataPtr);
    // Without a releaser the slot is still occupied: the document then keeps its old record and
    // the reloaded one keeps its own.
    if (!rec->EXIFDataPtr) {
      rec->EXIFDataPtr = from->EXIFDataPtr;
      from->EXIFDataPtr = nullptr;
    }
  }
  FSRef file{};
  // Uses the path and SpecGueltig taken over above, so the label is that of the reloaded file.
  if (rec->SpecGueltig && refForPath(document->fileURL(), &file))
    getFinderLabelOfFile(&rec->fileLabel, file);
}

}  // namespace od
