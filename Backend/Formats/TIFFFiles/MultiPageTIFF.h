// Multi-page TIFF files put together from single-page ones: a page file is appended by
// moving its directory and data behind the main file and linking the main file's last
// directory to it. On this rest saving every page of a multi-page document as one TIFF
// and writing the current page of a multi-page TIFF back into its file.
//
// Every job builds its result under a name of its own in the target folder and puts it in
// the target's place in one step when everything worked: a failure leaves the old file
// byte for byte and removes what the job made.
#pragma once

#include <functional>
#include <memory>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
class ODUserDefaultsStore;
struct ProgressReporter;

/// Appends the page of the page file (a single-page TIFF whose offsets count from its own
/// start) to the main file: the main file's last directory then points to the page's
/// directory, whose offsets (strip tables, values longer than 4 bytes, the Exif and GPS
/// directories and their values) are moved with it. A page file of the other byte order
/// gives numbered message 174 and changes nothing; a main file whose directory chain loops
/// or leaves the file is refused. With deletePageFile the page file goes once it was
/// appended. True when the main file was replaced by the longer one.
bool appendTIFFPages(ODBContextManager* context, const FSRef* pageFile, const FSRef* mainFile, int alertMode,
                     bool deletePageFile);

/// Opens page `page` of `pageCount` of a file into *document (a new document when it is
/// empty, else that one again); the save dispatch hands its open routine in here.
using TIFFPageOpener = std::function<bool(const FSRef& file, SInt32 page, SInt32 pageCount,
                                          std::shared_ptr<ODDocumentData>* document)>;
/// Saves a document as a single-page TIFF named `name` in the folder through the save
/// dispatch; *saved receives the file.
using TIFFPageSaver = std::function<bool(ODDocumentData* document, const std::string& name, const FSRef& folder,
                                         FSRef* saved)>;

/// Saves every page of the source file as one multi-page TIFF `name` in the folder, page
/// by page (first page under the target name, the others appended). True when every page
/// was saved; savedFile (may be null) receives the file.
bool saveMultiPageDocumentAsTIFF(ODBContextManager* context, const std::string& name, SInt32 pageCount,
                                 FSRef* savedFile, const FSRef& sourceFile, const FSRef& folder,
                                 const TIFFPageOpener& openPage, const TIFFPageSaver& savePage);

/// Writes the document's image as its current page (AktSeite of Seiten) back into the
/// multi-page TIFF `name` in the folder, the other pages read from that file through
/// openPage. IPTC, EXIF, ICC, XMP and paths go into the first page only. True when the
/// file was rewritten. Each page keeps the compression it has in pagesFile (the file the
/// pages are read from; `name` when none is given) unless the options name one for the
/// shown page.
bool replaceTIFFPageInFile(ODBContextManager* context, ODDocumentData* document, CGContextRef image, SInt64 width,
                           SInt64 height, const std::string& name, double horizontalResolution,
                           double verticalResolution, const FSRef* folder, ODUserDefaultsStore* options,
                           int alertMode, ProgressReporter* progress, const TIFFPageOpener& openPage,
                           const FSRef* pagesFile = nullptr);

// ---- Building blocks of the page jobs ----------------------------------------------------

/// The embedding options only the first page of a multi-page file carries.
inline constexpr const char* kTIFFFirstPageOnlyOptions[5] = {"ODSaveTIFFEmbedEXIF", "ODSaveTIFFEmbedIPTC",
                                                             "ODSaveTIFFEmbedICC", "ODSaveTIFFEmbedXMP",
                                                             "ODSaveTIFFEmbedPaths"};

/// The five first-page options of an options store: remembered when made, set back when
/// it goes; in between set(true) restores them and set(false) turns all five off.
class TIFFFirstPageOptions {
 public:
  explicit TIFFFirstPageOptions(ODUserDefaultsStore* options);
  ~TIFFFirstPageOptions();
  TIFFFirstPageOptions(const TIFFFirstPageOptions&) = delete;
  TIFFFirstPageOptions& operator=(const TIFFFirstPageOptions&) = delete;
  void set(bool remembered);

 private:
  ODUserDefaultsStore* options_;
  bool kept_[5] = {};
};

/// The save-option code of the compression each page of a TIFF file uses (0 for one the
/// writer has no code for, or a page that could not be read): 1 none, 2 PackBits, 3 LZW,
/// 4 LZW with the horizontal predictor, 5 CCITT modified Huffman, 6 CCITT group 4,
/// 7 Deflate. The directories are read where they lie; a chain that loops, leaves the
/// file or claims more entries than a directory can hold ends the list.
std::vector<SInt64> tiffPageCompressionCodes(const FSRef* file, SInt32 pages);

/// The bytes of one value element of a TIFF field type (1 to 12); 0 for a type not known.
UInt32 tiffElementSize(UInt16 type);

/// The tags of the TIFF file's first directory; none for a file whose directory cannot
/// be read.
std::set<UInt32> tiffFirstPageTags(const FSRef* file);

/// One field of a TIFF directory as read from its file: each value element already in
/// little-endian order.
struct TIFFField {
  UInt16 tag = 0, type = 0;
  UInt32 count = 0;
  std::vector<UInt8> value;
};

/// The wanted fields of the TIFF file's first directory, in its order; none for a file
/// whose directory or a value cannot be read whole. Every offset and count is checked
/// against the file's length.
std::vector<TIFFField> tiffFirstPageFields(const std::string& path, const std::set<UInt16>& wanted);

/// Adds to a one-page TIFF file the fields its directory lacks: a new directory with the
/// old entries and the added ones is appended, and the header then points at it (one
/// four-byte write), so the file reads whole at every moment. False, the file as it was,
/// when nothing could be added (a file of several pages, a directory that cannot be read,
/// a write that failed).
bool addTIFFFirstPageFields(const std::string& path, const std::vector<TIFFField>& fields);

/// The wanted fields of one page's directory (0 the first), read where they lie, not
/// the whole file; none for a page that is not there or a value that cannot be read whole.
std::vector<TIFFField> tiffPageFieldsOf(const FSRef* file, SInt32 page, const std::set<UInt16>& wanted);
/// The wanted fields of every page's directory, one list a page in page order; none for
/// a file whose directories cannot be read.
std::vector<std::vector<TIFFField>> tiffPageFields(const std::string& path, const std::set<UInt16>& wanted);
/// Each page's rows a strip when it has strips of fewer rows than its own: 0 for a page
/// of one strip, a tiled page and one whose directory does not say.
std::vector<SInt64> tiffPageRowsPerStrip(const std::string& path);

/// The same as addTIFFFirstPageFields for every page: one list a page, as many lists as
/// the file has pages (else false, the file as it was). New directories are appended,
/// each naming the next, and the header then points at the first.
bool addTIFFPageFields(const std::string& path, const std::vector<std::vector<TIFFField>>& pages);
/// The same, where each page's owned fields become exactly its list's: a field of an
/// owned tag is replaced by the list's value, or dropped when the list has none. A
/// field holding the value defaults names for its tag is dropped when the list has
/// none of that tag. The others of the list are added where missing.
bool setTIFFPageFields(const std::string& path, const std::vector<std::vector<TIFFField>>& pages,
                       const std::set<UInt16>& owned, const std::map<UInt16, UInt32>& defaults);

/// A hidden file name in the folder that no item has (a unique text and the suffix), for
/// the files a job builds beside its target.
std::string makeFreeTIFFWorkFileName(const FSRef* folder, const std::string& suffix);

/// Puts the finished file in the place of `name` in the folder in one step; false
/// (reported by the alert mode) when that did not happen. *target receives the file.
bool placeFinishedTIFFFile(ODBContextManager* context, const FSRef* written, const FSRef* folder,
                           const std::string& name, int alertMode, FSRef* target);

}  // namespace od
