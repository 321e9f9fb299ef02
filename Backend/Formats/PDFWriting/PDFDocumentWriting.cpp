/*
 * Builds PDF files from an open document, from a folder of files or from images grouped by name
 * prefix. Pages take one of two roads: they are gathered in a PdfPageDocument and written at the
 * end, or drawn one after another into an ODPDFContext that takes its final name when closed.
 * Where both roads are offered, the option "ODSavePDFCompressionFilter" decides, with 1 as its
 * default. Other pages of a multi-page file are reached by opening the file again at a page index.
 * Prefix groups keep their contexts open between calls, so their files are complete only after the
 * closing call.
 */
#include "Backend/Formats/PDFWriting/PDFDocumentWriting.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Formats/PDF/PDFLibrarySupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/NameComparisons.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/StringLists/BackendLog.h"

namespace od {
namespace {

// One collected page: a bitmap the writer holds a reference to, and its resolution.
struct CollectedPage {
  CGContextRef bitmap = nullptr;
  double xdpi = 72;
  double ydpi = 72;
};

// Owns one reference to each bitmap and releases them all when it goes out of scope, so early
// returns need no clean-up of their own.
class PageTable {
 public:
  ~PageTable() {
    for (auto& p : pages_)
      CGContextRelease(p.bitmap);
  }
  // Takes over a reference the caller already holds: a borrowed bitmap must be retained first,
  // while a fresh copy is passed as it is.
  void add(CGContextRef retained, double xdpi, double ydpi) { pages_.push_back({retained, xdpi, ydpi}); }
  const std::vector<CollectedPage>& pages() const { return pages_; }

 private:
  std::vector<CollectedPage> pages_;
};

bool hasPDFExtension(const std::string& path) {
  const auto dot = path.rfind('.');
  // A dot followed by a slash belongs to a folder: "/a.b/file" has no extension.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
    return false;
  std::string ext = path.substr(dot + 1);
  // The unsigned char parameter matters: toupper is undefined for the negative values a plain char
  // can hold.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return ext == "PDF";
}

// Page index of a multi-page file opened into a new document.
bool openPageOfFile(ODBContextManager* context, const FSRef& file, SInt32 index, SInt32 count, int mode,
                    std::shared_ptr<ODDocumentData>* opened) {
  SubImageState state{1, index, count};
  // Clears the abort flag before each page, so that a value left by an earlier operation is not
  // still set when the opening starts.
  if (context)
    context->abortValue = false;
  return openDocumentFromFile(context, 1, opened, true, false, file, mode, nullptr, false, 0, 0, &state, nullptr, 0);
}

bool openImageFile(ODBContextManager* context, const FSRef& file, std::shared_ptr<ODDocumentData>* opened) {
  return openDocumentFromFile(context, 1, opened, true, false, file, 1, nullptr, false, 0, 0, nullptr, nullptr, 0);
}

// The current image of an opened document, with its alpha, for the caller to release.
CGContextRef takeImage(const std::shared_ptr<ODDocumentData>& document) {
  // The result is a copy owned by the caller, or null without a document.
  return document ? copyCurrentImageWithAlpha(document.get()) : nullptr;
}

// Adds every page of an opened document (the first one already open) through draw.
template <typename Draw>
void forEachPageOf(ODBContextManager* context, const FSRef& file, std::shared_ptr<ODDocumentData> document,
                   Draw&& draw) {
  // A count of 0 or 1 means a single image: the index is then 0 and the loop runs once, on the
  // document already open.
  const SInt32 count = document->bildPtr()->Seiten;
  const SInt32 current = count > 1 ? document->bildPtr()->AktSeite : 0;
  for (SInt32 index = 0; index < std::max<SInt32>(count, 1); ++index) {
    // Starts from the open document, so its own page is not read a second time. With 3 pages and
    // current page 1, indices 0 and 2 are opened from the file and index 1 comes from the
    // document.
    std::shared_ptr<ODDocumentData> page = document;
    // A page that cannot be opened ends the walk; the pages handed over before it stay drawn.
    if (index != current && !openPageOfFile(context, file, index, count, 1, &page))
      break;
    CGContextRef image = takeImage(page);
    // The callback only borrows the image, which is released right after the call.
    draw(image, page->bildPtr()->Xdpi, page->bildPtr()->Ydpi);
    CGContextRelease(image);
  }
}

bool useEncryption(ODUserDefaultsStore* options, PdfEncryption* encryption) {
  // Protection is off unless the option is set to something other than 0. The encryption is left
  // alone in that case, and the caller must go by the answer.
  if (pdfOptionInteger(options, "ODSavePDFProtectContent", 0) == 0)
    return false;
  *encryption = pdfEncryptionFromOptions(options);
  return true;
}

bool writeLibraryFile(ODBContextManager* context, const PdfPageDocument& pdf, const std::string& name,
                      const FSRef* folder, ODUserDefaultsStore* options, int mode, FSRef* outRef) {
  PdfEncryption encryption;
  const bool encrypt = useEncryption(options, &encryption);
  // A null encryption is what asks for an unprotected file, so the default-built one is not passed
  // on.
  return writePDFDocumentFile(context, pdf, name, folder, mode, encrypt ? &encryption : nullptr, outRef);
}

}  // namespace

bool writePDFImage(ODBContextManager* context, ODDocumentData* document, CGContextRef bitmap, SInt64 width,
                   SInt64 height, const std::string& name, const FSRef* folder, ODUserDefaultsStore* saveOptions,
                   int reportMode, bool allPages, bool* pagesCollected, FSRef* outRef) {
  if (!document || !bitmap)
    return false;
  const T_BildRecS* record = document->bildPtr();
  // Further pages or frames are collected only at the record's own pixel size; for any other size
  // just the given bitmap is written.
  const bool fullSize = width == record->Breite && height == record->Hoehe;
  const std::string source = document->fileURL();
  PageTable table;

  if (record->Seiten > 1 && allPages && fullSize) {
    // The page limit is checked before any page is opened, and exceeding it is reported as a
    // parameter error.
    if (record->Seiten > kMaxPDFPages) {
      reportFileError(context, paramErr, name, reportMode);
      return false;
    }
    if (hasPDFExtension(source)) {
      // The source's vector pages stay; only the current page becomes the image.
      PdfPageDocument pdf(pdfLibraryMessageSink());
      // The image is appended, swapped into place, and the page it replaced is deleted from the
      // end. With 4 pages and AktSeite 1, the image becomes page 5, pages 2 and 5 change places,
      // and page 5 goes. Page numbers count from 1 here, AktSeite from 0. If a step fails, the
      // code goes on to collect the pages as bitmaps.
      if (pdf.importFile(source) && writePDFImagePage(pdf, bitmap, saveOptions, record->Xdpi, record->Ydpi) &&
          pdf.exchangePages(record->AktSeite + 1, pdf.pageCount()) && pdf.deletePage(pdf.pageCount()) &&
          writePDFDocumentFile(context, pdf, name, folder, reportMode, nullptr, outRef))
        return true;
    }
    FSRef file;
    // This is the one place that writes the flag; on the other roads the caller's value stays.
    if (pagesCollected)
      *pagesCollected = false;
    const bool haveFile = !source.empty() && FSRefFromPOSIXPath(source, &file) == noErr;
    for (SInt32 index = 0; index < record->Seiten; ++index) {
      if (index == record->AktSeite) {
        // The current page comes from the bitmap passed in, not from the file, so its present
        // state is what gets written. It is retained because the table will release it.
        table.add(CGContextRetain(bitmap), record->Xdpi, record->Ydpi);
        continue;
      }
      std::shared_ptr<ODDocumentData> page;
      // Without a source file only the current page can be had. The first page that cannot be
      // opened ends the collecting, and what was gathered until then is still written.
      if (!haveFile || !openPageOfFile(context, file, index, record->Seiten, reportMode, &page))
        break;
      table.add(takeImage(page), page->bildPtr()->Xdpi, page->bildPtr()->Ydpi);
    }
  } else if (isFrameAnimationFilm(document) && allPages && fullSize) {
    if (record->FilmBilderAnz > kMaxPDFPages) {
      reportFileError(context, paramErr, name, reportMode);
      return false;
    }
    // Frames without a bitmap are left out; the others share the record's resolution.
    for (SInt32 i = 0; i < record->FilmBilderAnz; ++i)
      if (CGContextRef frame = getFilmFrameContext(document, i))
        table.add(CGContextRetain(frame), record->Xdpi, record->Ydpi);
  } else {
    table.add(CGContextRetain(bitmap), record->Xdpi, record->Ydpi);
  }

  OSErr error = noErr;
  // Below 1 the pages are drawn into a PDF context; with 1, the default, or more they become page
  // images of the library road.
  if (pdfOptionInteger(saveOptions, "ODSavePDFCompressionFilter", 1) < 1) {
    std::vector<double> xres, yres;
    std::vector<CGContextRef> bitmaps;
    // Three arrays with matching indices, as the writer expects. The bitmaps still belong to the
    // table, which outlives the call.
    for (const auto& p : table.pages()) {
      xres.push_back(p.xdpi);
      yres.push_back(p.ydpi);
      bitmaps.push_back(p.bitmap);
    }
    // The hook for the creator may be unset; 0 then stands for the usual creator, and 3 is the
    // choice that changes it.
    const auto& creatorKind = fileServices().saveCreatorKind;
    error = writeBitmapsAsPDFFile(xres.data(), yres.data(), bitmaps.data(), std::int64_t(bitmaps.size()), folder, name,
                                  creatorKind ? creatorKind(context) : 0);
    // This writer hands back no reference, so one is made from the path once the file exists.
    if (!error && outRef) {
      const std::string path = POSIXPathOfFSRef(folder) + "/" + name;
      FSRefFromPOSIXPath(path, outRef);
    }
    if (error)
      reportFileError(context, error, name, reportMode);
    return error == noErr;
  }
  PdfPageDocument pdf(pdfLibraryMessageSink());
  // A page that cannot be added is left out without stopping the others; only a document with no
  // page at all counts as a failure.
  for (const auto& p : table.pages())
    writePDFImagePage(pdf, p.bitmap, saveOptions, p.xdpi, p.ydpi);
  if (pdf.pageCount() == 0) {
    reportFileError(context, paramErr, name, reportMode);
    return false;
  }
  return writeLibraryFile(context, pdf, name, folder, saveOptions, reportMode, outRef);
}

bool appendImageToPDFFile(ODBContextManager* context, ODDocumentData* document, ODUserDefaultsStore* options,
                          const FSRef* pdfFile) {
  if (!document || !pdfFile)
    return false;
  const std::string path = POSIXPathOfFSRef(pdfFile);
  PdfPageDocument pdf(pdfLibraryMessageSink());
  // The existing pages are read first: if that fails, the file on disk has not been touched.
  if (!pdf.importFile(path))
    return false;
  CGContextRef image = copyCurrentImageWithAlpha(document);
  const bool added = writePDFImagePage(pdf, image, options, document->bildPtr()->Xdpi, document->bildPtr()->Ydpi);
  // Released before the result is looked at, so both outcomes free the copy.
  CGContextRelease(image);
  if (!added)
    return false;
  // The file is written under its own name into its own folder, so it replaces the PDF it was read
  // from.
  FSRef folder;
  if (getParentFSRef(pdfFile, &folder) != noErr)
    return false;
  return writePDFDocumentFile(context, pdf, getNameStringOfFSRef(pdfFile), &folder, 1, nullptr, nullptr);
}

void combineFolderIntoPDF(ODBContextManager* context, ODUserDefaultsStore* saveOptions, const FSRef* sourceFolder,
                          const FSRef* destinationFolder) {
  const std::string folderPath = POSIXPathOfFSRef(sourceFolder);
  std::error_code ec;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folderPath, ec)) {
    const std::string name = entry.path().filename().string();
    // Hidden files and subfolders are passed over; the folder is not searched in depth.
    if (name.empty() || name[0] == '.' || entry.is_directory(ec))
      continue;
    // Kept sorted as the entries arrive: a new one goes before the first that does
    // not sort below it.
    auto at = std::find_if(names.begin(), names.end(),
                           [&](const std::string& other) { return compareNamesNaturally(context, &other, &name) >= 0; });
    // With "a" and "c" in the list, "b" finds "c" as the first name not below it and goes in front
    // of it.
    names.insert(at, name);
  }
  if (ec)
    return;
  const std::string outputName = getNameStringOfFSRef(sourceFolder) + ".PDF";
  const bool anyPDF = std::any_of(names.begin(), names.end(), hasPDFExtension);
  auto fileOf = [&](const std::string& name, FSRef* ref) {
    return FSRefFromPOSIXPath(folderPath + "/" + name, ref) == noErr;
  };

  // A single PDF among the files forces the library road, because its pages can be imported there,
  // whatever the filter says. Only filter 0 with no PDF present goes on to the drawing road below.
  if (pdfOptionInteger(saveOptions, "ODSavePDFCompressionFilter", 1) != 0 || anyPDF) {
    PdfPageDocument pdf(pdfLibraryMessageSink());
    for (const auto& name : names) {
      FSRef file;
      if (hasPDFExtension(name)) {
        // The answer is not used: a PDF that cannot be read does not stop the rest.
        appendPDFFilePages(pdf, folderPath + "/" + name);
        continue;
      }
      std::shared_ptr<ODDocumentData> opened;
      if (!fileOf(name, &file) || !openImageFile(context, file, &opened))
        continue;
      CGContextRef image = takeImage(opened);
      // On this road an image file gives one page, its current image; the drawing road below walks
      // through all pages of a file.
      writePDFImagePage(pdf, image, saveOptions, opened->bildPtr()->Xdpi, opened->bildPtr()->Ydpi);
      CGContextRelease(image);
    }
    // When nothing could be added, no output file is made.
    if (pdf.pageCount() > 0)
      writeLibraryFile(context, pdf, outputName, destinationFolder, saveOptions, 1, nullptr);
    return;
  }

  ODUserDefaultsBridge* prefs = context ? context->userDefaults() : nullptr;
  // The preference is read for the drawing road alone; the library road has returned by now and
  // deletes nothing.
  const bool deleteOriginals = prefs && prefs->integerForKey("convertAndModifyPDFCombineDeletesOriginals") != 0;
  ODPDFContext* pdfContext = nullptr;
  std::vector<FSRef> added;
  for (const auto& name : names) {
    FSRef file;
    std::shared_ptr<ODDocumentData> opened;
    if (!fileOf(name, &file) || !openImageFile(context, file, &opened))
      continue;
    // The context is made only when the first file has opened, so a folder without readable images
    // leaves no output behind.
    if (!pdfContext && createPDFContextForFile(destinationFolder, outputName, &pdfContext) != noErr)
      return;
    forEachPageOf(context, file, opened, [&](CGContextRef image, double xdpi, double ydpi) {
      drawBitmapAsPDFPage(image, &pdfContext, xdpi, ydpi);
    });
    // Only files that opened are listed, so a skipped file is never among those deleted.
    added.push_back(file);
  }
  if (!pdfContext)
    return;
  // Originals go only once the combined file is in place: deleting them as their pages
  // were drawn lost them whenever the file could not be finished.
  const bool written = finishPDFContext(&pdfContext);
  if (written && deleteOriginals)
    for (const auto& file : added)
      deleteFSRef(&file);
}

bool addImageToNamePrefixPDF(ODBContextManager* context, const std::string& fileName, PDFNamePrefixGroup* groups,
                             SInt32* groupCount, SInt32 groupCapacity, const std::string& prefix,
                             const FSRef* source, const FSRef* groupFolder) {
  if (!groups || !groupCount || !source)
    return false;
  std::shared_ptr<ODDocumentData> opened;
  // The image is opened before its group is looked up, so an unreadable one starts neither a group
  // nor a file.
  if (!openImageFile(context, *source, &opened))
    return false;
  // The key is cut to leave room for the closing zero. Prefixes that differ only behind that
  // length therefore share one group and one PDF.
  const std::string key = prefix.substr(0, sizeof(groups[0].prefix) - 1);
  const SInt32 count = std::clamp<SInt32>(*groupCount, 0, groupCapacity);
  PDFNamePrefixGroup* group = nullptr;
  // A group is added only when no entry has its key, so at most one entry matches.
  for (SInt32 i = 0; i < count; ++i)
    if (std::strcmp(groups[i].prefix, key.c_str()) == 0)
      group = &groups[i];
  if (!group) {
    // The table has its capacity; a group past it is refused, never written past the end.
    if (count >= groupCapacity || count >= kMaxPDFNamePrefixGroups)
      return false;
    ODPDFContext* pdfContext = nullptr;
    // The context is made before the table is touched: if it fails, the entries and the count are
    // as they were.
    if (createPDFContextForFile(groupFolder, fileName, &pdfContext) != noErr)
      return false;
    group = &groups[count];
    group->index = count;
    group->context = pdfContext;
    // The extra byte copies the closing zero, which the search with strcmp relies on.
    std::memcpy(group->prefix, key.c_str(), key.size() + 1);
    *groupCount = count + 1;
  }
  // The pages go behind those already in the group, whose context stays open for the next image.
  forEachPageOf(context, *source, opened, [&](CGContextRef image, double xdpi, double ydpi) {
    drawBitmapAsPDFPage(image, &group->context, xdpi, ydpi);
  });
  return true;
}

void closeNamePrefixPDFs(PDFNamePrefixGroup* groups, SInt32 groupCount) {
  // Closing is what puts each file under its final name, so this has to follow the last image
  // added. A null table is passed over.
  for (SInt32 i = 0; groups && i < groupCount; ++i)
    closePDFContext(&groups[i].context);
}

}  // namespace od
