/*
 * Decodes six kinds of fax file (raw Group 3, FAXstf, FaxExpress, SFF, WinFax and JEDMICS C4) into
 * one-bit images of a document. A reader first decides by bytes, file type or extension whether
 * the file is its own, picks a page with nextSubImageIndex where the format has several, decodes
 * through the CCITT code trees into an ODGWorld and ends in finishBilevelFaxImage. Group 3, FAXstf
 * and WinFax decode into a temporary world first, because the number of rows is known only
 * afterwards. Fields taken from the file go through FaxBytes, and data limits are clipped to the
 * bytes at hand. The entries at the end unpack a DetectionRequest, and registerFaxProbeReaders
 * ties them to the probe table.
 */
#include "Backend/Formats/TIFFFiles/FaxReaders.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string_view>
#include <vector>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/TIFF/CCITTCodec.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODGWorld.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

namespace {

/// Width of the raw Group 3 and FAXstf pages, and the rows their decoding world holds.
constexpr SInt32 kFixedFaxWidth = 1768;
// Also enough for doubling in place: only pages of fewer than 1,768 rows are doubled, which makes
// 3,534 at most.
constexpr SInt32 kFixedFaxRows = 4096;
constexpr double kFineResolution = 196.0;
constexpr double kNormalResolution = 98.0;
constexpr SInt16 kMostSignificantFirst = 1;
constexpr SInt16 kLeastSignificantFirst = 0;

// ---- Bounded reads over the file's bytes -------------------------------------------------

/// The bytes of a file or a resource; every read is checked and what lies beyond reads
/// as 0.
struct FaxBytes {
  // Borrowed, not owned: the vector or file buffer behind it has to outlive this struct.
  const UInt8* p;
  SInt64 n;
  // Compares count with the bytes left instead of adding it to at, so large offsets cannot
  // overflow. With n = 12, four bytes at 10 fail because only two are left.
  bool has(SInt64 at, SInt64 count) const { return at >= 0 && count >= 0 && at <= n && count <= n - at; }
  UInt32 u8(SInt64 at) const { return has(at, 1) ? p[at] : 0; }
  // A number that lies only partly within the data reads as 0 as a whole, not as its first bytes.
  UInt32 le16(SInt64 at) const { return has(at, 2) ? UInt32(p[at] | p[at + 1] << 8) : 0; }
  UInt32 be16(SInt64 at) const { return has(at, 2) ? UInt32(p[at] << 8 | p[at + 1]) : 0; }
  UInt32 le32(SInt64 at) const { return has(at, 4) ? le16(at) | le16(at + 2) << 16 : 0; }
  UInt32 be32(SInt64 at) const { return has(at, 4) ? be16(at) << 16 | be16(at + 2) : 0; }
};

// "scan.fax" gives "FAX"; a name without a dot gives an empty string.
std::string upperExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return std::string();
  std::string extension = name.substr(dot + 1);
  // toupper is undefined for negative values, which a plain char above 0x7F can be.
  for (char& c : extension) c = char(std::toupper(static_cast<unsigned char>(c)));
  return extension;
}

// The extensions to compare with must be given in upper case.
bool extensionIsOneOf(const std::string& name, std::initializer_list<std::string_view> extensions) {
  const std::string extension = upperExtension(name);
  return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

// Cuts at the last dot only: "a.b.fax" becomes "a.b".
std::string nameWithoutExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

/// The decoding limit of a page from start to end, in bits: never negative and never
/// past the bits that lie in the data from the page's first byte on.
SInt64 pageLimitBits(SInt64 start, SInt64 end, SInt64 available) {
  // From 100 to 350 with 200 bytes available gives 200 × 8 = 1,600 bits; an end before the start
  // gives 0. The inner max keeps the upper bound of clamp from falling below its lower one.
  return std::clamp<SInt64>(end - start, 0, std::max<SInt64>(available, 0)) * 8;
}

/// Where the rows of T.4 one-dimensional data end: after the end-of-line word that ends
/// the last row, in front of a return to control (end-of-line words one after another,
/// with nothing but fill between them). The codec would take each further end of line
/// for an empty row. With lastReturn the last such run ends the data (documents whose
/// pages follow one another), else the first (a page). The limit when there is none.
SInt64 faxRowsEnd(const UInt8* data, SInt64 limitBits, SInt16 bitOrder, bool lastReturn) {
  constexpr SInt64 kEndOfLineZeros = 11;  // no code word has as many zeros in a row
  // previousEnd is the bit after the latest end-of-line word, and end is the answer so far, the
  // whole limit until a return is found.
  SInt64 zeros = 0, previousEnd = -1, end = limitBits;
  bool previousWasEndOfLine = false, inReturn = false;
  for (SInt64 i = 0; i < limitBits; ++i) {
    const UInt8 byte = data[i >> 3];
    // Bit i of the stream, counted from the top of each byte or from the bottom, as the format
    // sends them.
    const int bit = bitOrder == kMostSignificantFirst ? byte >> (7 - (i & 7)) & 1 : byte >> (i & 7) & 1;
    if (!bit) {
      ++zeros;
      continue;
    }
    // Eleven zeros or more and then a 1: fill in front of the word only lengthens the run of
    // zeros, so it needs no handling of its own.
    const bool endOfLine = zeros >= kEndOfLineZeros;
    // A second end of line with no row data in between starts a return. If the first one ended at
    // bit 100 and this one ends at 112, the rows end at 101, so the codec still sees the word that
    // closes the last row.
    if (endOfLine && previousWasEndOfLine && !inReturn) {
      inReturn = true;
      end = previousEnd;
      if (!lastReturn) return end;
    }
    // A 1 after fewer zeros is row data again. The next pair of end-of-line words then counts as a
    // new return, and with lastReturn it moves end further on.
    if (!endOfLine) inReturn = false;
    previousWasEndOfLine = endOfLine;
    if (endOfLine) previousEnd = i + 1;
    zeros = 0;
  }
  return end;
}

/// Row r goes to rows 2r and 2r + 1, from the last row up, so that rows become twice
/// as many in place (the buffer holds 2 × rows rows).
void doubleRowsInPlace(UInt8* pixels, SInt64 rowBytes, SInt64 rows) {
  // With three rows, row 2 goes to 4 and 5, row 1 to 2 and 3, row 0 to 0 and 1. Going upwards
  // would overwrite row 1 before it was read.
  for (SInt64 r = rows - 1; r >= 0; --r) {
    // memmove, because for row 0 the source and the target are the same bytes.
    std::memmove(pixels + 2 * r * rowBytes, pixels + r * rowBytes, std::size_t(rowBytes));
    std::memcpy(pixels + (2 * r + 1) * rowBytes, pixels + 2 * r * rowBytes, std::size_t(rowBytes));
  }
}

/// A world for decoding only (not the document's); null when it cannot be made (the
/// failure reported under the name).
ODGWorld* createDecodingWorld(ODBContextManager* context, SInt64 width, SInt64 height, const std::string& errorName,
                              int mode) {
  ODGWorld* world = nullptr;
  // Dividing the limit avoids a product that could overflow; the test of height in front of it
  // keeps the divisor above 0.
  if (width < 1 || height < 1 || width > kFaxMaxPixelCount / height) {
    reportFileError(context, memFullErr, errorName, mode);
    return nullptr;
  }
  if (const int created = createODGWorld(&world, width, height, 1); created != 0) {
    reportFileError(context, OSErr(created), errorName, mode);
    return nullptr;
  }
  return world;
}

// Disposes of the temporary world on every way out of a reader. Do not copy it: two holders would
// dispose of the same world.
struct DecodingWorld {
  ODGWorld* world = nullptr;
  ~DecodingWorld() { disposeODGWorld(&world); }
};

/// Raw Group 3 and FAXstf pages: T.4 one-dimensional rows 1,768 pixels wide, decoded
/// into 4,096 rows; a page of fewer than 1,768 rows has 98 lines per inch and is shown
/// with its rows doubled. The document gets 1,768 × the rows shown.
bool readFixedWidthFaxPage(ODBContextManager* context, ODDocumentData* document, const UInt8* data,
                           SInt64 limitBits, SInt16 bitOrder, ProgressReporter* reporter, const std::string& errorName,
                           int mode) {
  T_BildRecS* rec = document->bildPtr();
  rec->Xdpi = rec->Ydpi = kFineResolution;
  // Provisional size while decoding; createBilevelFaxWorld sets the real one when the rows are
  // known.
  setImageDimensions(document, kFixedFaxWidth, kFixedFaxRows);
  DecodingWorld decoding;
  decoding.world = createDecodingWorld(context, kFixedFaxWidth, kFixedFaxRows, errorName, mode);
  if (!decoding.world) return false;
  // Ended by stopLoadTiming in finishBilevelFaxImage.
  startLoadTiming(document);
  FaxCodeTreeSet trees;
  if (!trees.build(kFaxTreesOneDimensional)) {
    reportFileError(context, memFullErr, errorName, mode);
    return false;
  }
  const SInt64 rowBytes = decoding.world->rowBytes;
  UInt8 cancel = 0;
  SInt32 longest = 0, rows = 0;
  // The data ends at the first return to control, since it holds a single page. The codec reports
  // in rows how many it decoded, and that becomes the height of the page.
  decodeG3OneDimensionalRows(trees.white, trees.black, data, faxRowsEnd(data, limitBits, bitOrder, false),
                             decoding.world->pixels, kFixedFaxRows,
                             kFixedFaxWidth, rowBytes * 8, bitOrder, reporter, 0, kFixedFaxRows, &cancel, &longest,
                             &rows);
  if (rows < 1) return false;  // nothing of a page: not a fax after all
  // 1,100 rows become 2,200, while a page of 1,768 or more stays as it is. Doubled rows lie 196 to
  // the inch, so the Ydpi set at the start holds for both kinds.
  if (rows < kFixedFaxWidth) {
    doubleRowsInPlace(decoding.world->pixels, rowBytes, rows);
    rows *= 2;
  }
  if (!createBilevelFaxWorld(context, document, kFixedFaxWidth, rows, errorName, mode)) return false;
  ODGWorld* image = rec->BildODGWorldPtr;
  // The two worlds may have different row strides, so rows are copied one by one with the shorter
  // length.
  for (SInt64 y = 0; y < rows; ++y)
    std::memcpy(image->pixels + y * image->rowBytes, decoding.world->pixels + y * rowBytes,
                std::size_t(std::min(rowBytes, image->rowBytes)));
  return true;
}

/// The first resource of a type in the file's resource fork, as bytes; empty when there
/// is none.
std::vector<UInt8> copyResource(const ResourceForkMap* map, OSType type, SInt16 id, bool byIndex) {
  std::vector<UInt8> bytes;
  // With byIndex the id is ignored and the first resource of the type is taken; resource indexes
  // count from 1.
  Handle h = byIndex ? getIndexedResourceFromMap(map, type, 1) : getResourceFromMap(map, type, id);
  if (!h) return bytes;
  if (const Size size = GetHandleSize(h); size > 0 && *h) bytes.assign(*h, *h + size);
  // The bytes have been copied, so the result does not depend on the handle or the map.
  DisposeHandle(h);
  return bytes;
}

// The request holds pointers to the data pointer and to the length, so both levels are checked. On
// false the outputs stay unset; callers must not read them then.
bool requestBytes(const DetectionRequest& r, const UInt8** bytes, SInt64* length) {
  if (!r.data || !*r.data || !r.length || *r.length <= 0 || !r.document) return false;
  *bytes = *r.data;
  *length = *r.length;
  return true;
}

}  // namespace

// Gives the document a new one-bit world of this size in place of its old one. Dimensions, depth
// and palette are set before the checks, so they are changed even on failure. An empty size
// returns false without a report, while one that is too large or cannot be created is reported.
bool createBilevelFaxWorld(ODBContextManager* context, ODDocumentData* document, SInt64 width, SInt64 height,
                           const std::string& errorName, int mode) {
  T_BildRecS* rec = document->bildPtr();
  setImageDimensions(document, width, height);
  rec->BitsProPixel = 1;
  fillGrayPalette(rec->Palette, 1, true);
  if (width < 1 || height < 1) return false;
  if (width > kFaxMaxPixelCount / height) {
    reportFileError(context, memFullErr, errorName, mode);
    return false;
  }
  // The record owns one world, so the old one has to go before its pointer is overwritten.
  disposeODGWorld(&rec->BildODGWorldPtr);
  if (const int created = createODGWorld(&rec->BildODGWorldPtr, width, height, 1); created != 0) {
    reportFileError(context, OSErr(created), errorName, mode);
    return false;
  }
  return true;
}

// For use after createBilevelFaxWorld: when the trees cannot be built, it takes the new world away
// again, so that the document is not left with an undecoded picture.
bool buildFaxTreesForWorld(FaxCodeTreeSet* trees, SInt16 kind, ODBContextManager* context, ODDocumentData* document,
                           const std::string& errorName, int mode) {
  if (trees->build(kind)) return true;
  disposeODGWorld(&document->bildPtr()->BildODGWorldPtr);
  reportFileError(context, memFullErr, errorName, mode);
  return false;
}

// The last step of each reader, once the pixels are complete: it hands the world to the current
// layer, records format and method and stops the timing.
void finishBilevelFaxImage(ODDocumentData* document, OSType format, const char* method, SInt32 pages, SInt32 page) {
  T_BildRecS* rec = document->bildPtr();
  commitODGWorldToCurrentLayer(document, false, false);
  rec->Format = format;
  getStr255(method, rec->Verfahren);
  // For a single page the page fields stay as they were. page counts from 0.
  if (pages >= 2) {
    rec->Seiten = pages;
    rec->AktSeite = page;
  }
  stopLoadTiming(document);
}

// ---- Raw Group 3 ----------------------------------------------------------------------------

bool readFaxG3Image(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                    const std::string& fileName, bool checkExtension, int mode, ProgressReporter* reporter) {
  if (!document || !bytes || length < 2) return false;
  // The data has no signature of its own, so when probing, the name has to speak for the format.
  if (checkExtension && !extensionIsOneOf(fileName, {"FAX", "FAXVRHUF", "G3"})) return false;
  // II and MM open a TIFF file, which is not raw fax data even under a fax extension.
  if ((bytes[0] == 0x49 && bytes[1] == 0x49) || (bytes[0] == 0x4D && bytes[1] == 0x4D)) return false;
  if (!readFixedWidthFaxPage(context, document, bytes, length * 8, kMostSignificantFirst, reporter,
                             nameWithoutExtension(fileName), mode))
    return false;
  finishBilevelFaxImage(document, FOUR_CHAR_CODE("FAX3"), "FAX (CCITT3)");
  return true;
}

// ---- FAXstf -------------------------------------------------------------------------------

bool readFAXstfImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                     const FSRef* file, OSType fileType, int mode, ProgressReporter* reporter,
                     SubImageState* subImageState) {
  // The file itself is needed besides its bytes, because the page index lies in the resource fork.
  if (!document || !bytes || length <= 0 || !file) return false;
  if (fileType != FOUR_CHAR_CODE("RFax") && fileType != FOUR_CHAR_CODE("SFAX")) return false;
  std::vector<UInt8> index;
  {
    ResourceForkMap* map = nullptr;
    if (parseResourceForkMap(file, &map, false, false) != noErr || !map) return false;
    // The index is copied out, so the map can be disposed of right away.
    index = copyResource(map, FOUR_CHAR_CODE("PIDX"), 0, true);
    disposeResourceForkMap(&map);
  }
  // Sixteen bytes a page; an index shorter than one entry lists no page.
  const SInt32 pages = SInt32(std::min<std::size_t>(index.size() / 16, 0x7FFFFFFF));
  if (pages < 1) return false;
  const SInt32 page = nextSubImageIndex(pages, mode, subImageState);
  const FaxBytes entry{index.data(), SInt64(index.size())};
  // An entry opens with the page's start and end, both big-endian: page 2 has them at bytes 32 and
  // 36. Held in 64 bits, offsets above 2 GB stay positive.
  const SInt64 start = entry.be32(SInt64(page) * 16);
  const SInt64 end = entry.be32(SInt64(page) * 16 + 4);
  // A page that lies within the file is decoded from its first byte; otherwise the
  // data is decoded from the file's start, never past its end.
  const bool inside = start > 0 && start < length && start < end && end <= length;
  const UInt8* data = inside ? bytes + start : bytes;
  // The length from the index is used even when its position is not. Start 500 and end 900 in a
  // file of 800 bytes decode 400 bytes from the beginning.
  const SInt64 limit = pageLimitBits(start, end, inside ? length - start : length);
  // The bits of a byte run from the lowest up here, the opposite of raw Group 3.
  if (!readFixedWidthFaxPage(context, document, data, limit, kLeastSignificantFirst, reporter,
                             getNameStringOfFSRef(file), mode))
    return false;
  // The document keeps the type the file came with, RFax or SFAX.
  finishBilevelFaxImage(document, fileType, "FAXstf", pages, page);
  return true;
}

// ---- FaxExpress ---------------------------------------------------------------------------

bool readFaxExpressImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                         const FSRef* file, OSType fileType, int mode, ProgressReporter* reporter,
                         SubImageState* subImageState) {
  if (!document || !bytes || length <= 0 || !file) return false;
  if (fileType != FOUR_CHAR_CODE("RHUF")) return false;
  std::vector<UInt8> info, pageStarts, pageHeights;
  {
    ResourceForkMap* map = nullptr;
    if (parseResourceForkMap(file, &map, standardUserDefaultFlag(context, "ODUseVerboseConsole"), false) != noErr ||
        !map)
      return false;
    // These resources are looked up by id 0, not by index: page settings, page starts and page
    // heights.
    info = copyResource(map, FOUR_CHAR_CODE("FAXI"), 0, false);
    pageStarts = copyResource(map, FOUR_CHAR_CODE("PAGI"), 0, false);
    pageHeights = copyResource(map, FOUR_CHAR_CODE("PAGL"), 0, false);
    disposeResourceForkMap(&map);
  }
  const FaxBytes faxi{info.data(), SInt64(info.size())};
  const FaxBytes pagi{pageStarts.data(), SInt64(pageStarts.size())};
  const FaxBytes pagl{pageHeights.data(), SInt64(pageHeights.size())};
  // The last field read below takes bytes 16 and 17, hence 18. A resource that is absent is an
  // empty vector and ends here too. The heights may be absent.
  if (!faxi.has(0, 18) || !pagi.has(0, 2)) return false;
  // The page count is bounded by the starts the resource holds.
  const SInt32 pages = SInt32(std::min<SInt64>(pagi.be16(0), (pagi.n - 2) / 4));
  if (pages < 1) return false;
  const SInt32 page = nextSubImageIndex(pages, mode, subImageState);
  const SInt64 start = pagi.be32(2 + 4 * SInt64(page));
  // Only starts are stored: a page ends where the next one begins, and the last one at the end of
  // the file.
  const SInt64 end = page + 1 < pages ? SInt64(pagi.be32(2 + 4 * SInt64(page + 1))) : length;
  const bool inside = start > 0 && start < end && end <= length;
  const UInt8* data = inside ? bytes + start : bytes;
  const SInt64 limit = pageLimitBits(start, end, inside ? length - start : length);

  T_BildRecS* rec = document->bildPtr();
  rec->Xdpi = faxi.be16(6);
  rec->Ydpi = faxi.be16(8);
  const SInt64 width = faxi.be16(10);
  // The page's own height when the resource has one, otherwise the common height from the
  // settings.
  const SInt64 height = pagl.has(2 * SInt64(page), 2) ? pagl.be16(2 * SInt64(page)) : faxi.be16(12);
  // Bit 1 of the last settings field tells in which order the bits of a byte were sent.
  const SInt16 bitOrder = (faxi.be16(16) & 2) ? kLeastSignificantFirst : kMostSignificantFirst;
  const std::string errorName = getNameStringOfFSRef(file);
  if (!createBilevelFaxWorld(context, document, width, height, errorName, mode)) return false;
  startLoadTiming(document);
  FaxCodeTreeSet trees;
  if (!buildFaxTreesForWorld(&trees, kFaxTreesOneDimensional, context, document, errorName, mode)) return false;
  ODGWorld* world = rec->BildODGWorldPtr;
  UInt8 cancel = 0;
  // The header fixes the height here, so the decoded row count is not asked for, and rows are
  // neither doubled nor cut off.
  decodeG3OneDimensionalRows(trees.white, trees.black, data, faxRowsEnd(data, limit, bitOrder, false), world->pixels,
                             SInt32(height), SInt32(width),
                             world->rowBytes * 8, bitOrder, reporter, 0, SInt32(height), &cancel, nullptr, nullptr);
  finishBilevelFaxImage(document, FOUR_CHAR_CODE("RHUF"), "FaxExpress", pages, page);
  return true;
}

// ---- Structured Fax File --------------------------------------------------------------------

namespace {

// Bounds the list whatever the file claims; further pages are left out.
constexpr SInt32 kSFFMaxPages = 100;
constexpr UInt32 kSFFPageHeaderMark = 254;
constexpr UInt32 kSFFSkipRecord = 255;
// How a record's first byte reads: 1 to 216 is the length of a coded row, 0 says that a two-byte
// length follows, and 217 to 253 stand for 1 to 37 white rows.
constexpr UInt32 kSFFLastCodedLength = 216;

// The rows are counted from the page's records, not taken from its header.
struct SFFPage {
  SInt64 dataStart;
  SInt64 width;
  SInt64 rows;
};

/// One record of a page's data.
struct SFFRecord {
  bool codedRow = false;
  SInt64 codedAt = 0;
  SInt64 codedLength = 0;  // clipped to the file
  SInt64 whiteRows = 0;
};

/// The record at *pos (moved past it); false at the end of the page: a page header mark
/// or the end of the file.
bool nextSFFRecord(const FaxBytes& file, SInt64* pos, SFFRecord* record) {
  *record = SFFRecord();
  if (!file.has(*pos, 1)) return false;
  const UInt32 b = file.u8(*pos);
  // Leaves *pos on the mark, where listSFFPages picks up the next header.
  if (b == kSFFPageHeaderMark) return false;
  // A skip record of 255, 3 and three more bytes moves on by five and counts as no row, since the
  // record keeps its empty values.
  SInt64 at = *pos + 1;
  if (b <= kSFFLastCodedLength) {
    SInt64 count = b;
    if (b == 0) {
      count = file.le16(at);
      at += 2;
    }
    record->codedRow = true;
    record->codedAt = at;
    // Only the length to decode is clipped. *pos moves by the full count, so after a row cut off
    // by the end of the file the next call ends the page.
    record->codedLength = std::clamp<SInt64>(file.n - at, 0, count);
    *pos = at + count;
  } else if (b == kSFFSkipRecord) {
    *pos = at + 1 + SInt64(file.u8(at));
  } else {
    // 220 stands for four white rows.
    record->whiteRows = SInt64(b - kSFFLastCodedLength);
    *pos = at;
  }
  return true;
}

/// The pages from the first page header on (at most 100), each with its rows counted.
std::vector<SFFPage> listSFFPages(const FaxBytes& file) {
  std::vector<SFFPage> pages;
  // Read as a signed number: 0x8000 and above turn negative and give no pages.
  SInt64 header = SInt16(file.le16(10));
  while (SInt32(pages.size()) < kSFFMaxPages && header > 0 && file.has(header, 8)) {
    // The byte after the mark tells how much header follows these two bytes: a header at 20 with
    // the value 16 has its data at 38. The width stands at offset 6.
    SFFPage page{header + 2 + SInt64(file.u8(header + 1)), file.le16(header + 6), 0};
    SInt64 pos = page.dataStart;
    SFFRecord record;
    while (nextSFFRecord(file, &pos, &record)) page.rows += record.codedRow ? 1 : record.whiteRows;
    pages.push_back(page);
    if (!file.has(pos, 1)) break;
    // At least two bytes past the previous header, so the loop moves on even when a page has no
    // records.
    header = pos;  // the next page's header mark
  }
  return pages;
}

}  // namespace

bool readSFFImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length, int mode,
                  ProgressReporter* /*reporter*/, SubImageState* subImageState) {
  // The length is tested first, because memcmp reads four bytes.
  if (!document || !bytes || length < 4 || std::memcmp(bytes, "Sfff", 4) != 0) return false;
  const FaxBytes file{bytes, length};
  const std::vector<SFFPage> pages = listSFFPages(file);
  if (pages.empty()) return false;
  const SInt32 pageIndex = nextSubImageIndex(SInt32(pages.size()), mode, subImageState);
  const SFFPage& page = pages[std::size_t(pageIndex)];
  T_BildRecS* rec = document->bildPtr();
  rec->Xdpi = rec->Ydpi = kFineResolution;
  // A page wider than high has 98 lines per inch: it is shown with every row doubled.
  const bool normalResolution = page.width > page.rows;
  // A header with no rows behind it is listed as a page too and is refused here.
  if (page.width < 1 || page.rows < 1) return false;
  // The world gets the height to be shown, which leaves room to double the rows in place after
  // decoding.
  if (!createBilevelFaxWorld(context, document, page.width, normalResolution ? 2 * page.rows : page.rows,
                             std::string(), mode))
    return false;
  // Back to the coded rows while decoding; for a doubled page the height is set again at the end.
  setImageDimensions(document, page.width, page.rows);
  startLoadTiming(document);
  FaxCodeTreeSet trees;
  if (!buildFaxTreesForWorld(&trees, kFaxTreesOneDimensional, context, document, std::string(), mode)) return false;
  ODGWorld* world = rec->BildODGWorldPtr;
  // Walks the same records as listSFFPages did, so the rows add up to page.rows.
  SInt64 pos = page.dataStart, row = 0;
  SFFRecord record;
  while (row < page.rows && nextSFFRecord(file, &pos, &record)) {
    if (record.codedRow) {
      // Each coded row is decoded by itself into its own place, so a damaged one does not shift
      // the rows after it.
      decodeFaxLine(trees.white, trees.black, bytes + record.codedAt, record.codedLength * 8,
                    world->pixels + row * world->rowBytes, SInt32(page.width), kLeastSignificantFirst);
      ++row;
    } else {
      // White rows are only stepped over and keep the pixels the new world came with.
      row += record.whiteRows;
    }
  }
  if (normalResolution) {
    doubleRowsInPlace(world->pixels, world->rowBytes, page.rows);
    setImageDimensions(document, page.width, 2 * page.rows);
  }
  finishBilevelFaxImage(document, FOUR_CHAR_CODE(".SFF"), "Structured Fax File (SFF)", SInt32(pages.size()),
                        pageIndex);
  return true;
}

// ---- WinFax ---------------------------------------------------------------------------------

bool readWinFaxImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                     const std::string& fileName, int mode, ProgressReporter* reporter,
                     SubImageState* subImageState) {
  if (!document || !bytes || upperExtension(fileName) != "FXM") return false;
  const FaxBytes file{bytes, length};
  // 120 bytes cover the fields used below, the last of which is at 115.
  if (!file.has(0, 120) || bytes[0] != 0x0B || bytes[1] != 0x23 || bytes[2] != 0xC8) return false;
  const SInt64 width = file.le16(3);
  const SInt64 pageHeight = file.le16(5);
  const SInt64 dataOffset = file.le32(89);
  // A signed number, so counts above 32,767 turn negative and are refused below.
  const SInt32 pages = SInt16(file.le16(101));
  // These limits also bound the band: 2,500 rows × 32,767 pages still fits 32 bits.
  if (width < 1 || width > 3999 || pageHeight < 1 || pageHeight > 3999 || dataOffset <= 0 || dataOffset >= length ||
      pages <= 0)
    return false;
  const SInt32 page = nextSubImageIndex(pages, mode, subImageState);
  T_BildRecS* rec = document->bildPtr();
  rec->Xdpi = kFineResolution;
  // Nothing is doubled in this format: pages of 98 lines keep their rows and only say so in Ydpi.
  rec->Ydpi = file.u8(115) == 0 ? kNormalResolution : kFineResolution;

  // The whole document is decoded as one band, then the page's rows are cut out of it.
  const SInt64 bandRows = pageHeight >= 1000 && pageHeight <= 2500 ? pageHeight * pages : 32000;
  setImageDimensions(document, width, bandRows);
  DecodingWorld band;
  band.world = createDecodingWorld(context, width, bandRows, std::string(), mode);
  if (!band.world) return false;
  startLoadTiming(document);
  FaxCodeTreeSet trees;
  if (!trees.build(kFaxTreesOneDimensional)) {
    reportFileError(context, memFullErr, std::string(), mode);
    return false;
  }
  UInt8 cancel = 0;
  SInt32 rows = 0;
  // Only the last return to control ends the data, because pages follow one another and the first
  // return would cut off all but page one.
  decodeG3OneDimensionalRows(trees.white, trees.black, bytes + dataOffset,
                             faxRowsEnd(bytes + dataOffset, (length - dataOffset) * 8, kLeastSignificantFirst, true),
                             band.world->pixels, SInt32(bandRows), SInt32(width), band.world->rowBytes * 8,
                             kLeastSignificantFirst, reporter, 0, SInt32(bandRows), &cancel, nullptr, &rows);
  // At least one row a page, so that a document decoded short still shows a (white) page.
  const SInt64 rowsPerPage = std::max<SInt64>(rows / pages, 1);
  if (!createBilevelFaxWorld(context, document, width, rowsPerPage, std::string(), mode)) return false;
  ODGWorld* image = rec->BildODGWorldPtr;
  const SInt64 first = SInt64(page) * rowsPerPage;
  // The band check matters for documents with more pages than the band has rows, where a page can
  // lie wholly beyond it.
  for (SInt64 y = 0; y < rowsPerPage && first + y < bandRows; ++y)
    std::memcpy(image->pixels + y * image->rowBytes, band.world->pixels + (first + y) * band.world->rowBytes,
                std::size_t(std::min(image->rowBytes, band.world->rowBytes)));
  finishBilevelFaxImage(document, FOUR_CHAR_CODE(".fxm"), "WinFax", pages, page);
  return true;
}

// ---- JEDMICS C4 -----------------------------------------------------------------------------

namespace {

constexpr SInt64 kC4HeaderSize = 128;
constexpr SInt64 kC4TileSize = 512;
constexpr SInt64 kC4TileRowBytes = kC4TileSize / 8;
// 64 bytes a row × 512 rows = 32,768 bytes.
constexpr SInt64 kC4TileBytes = kC4TileRowBytes * kC4TileSize;

}  // namespace

bool readJEDMICSC4Image(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                        const std::string& fileName, int mode, ProgressReporter* reporter) {
  if (!document || !bytes || upperExtension(fileName) != "C4") return false;
  const FaxBytes file{bytes, length};
  // The header's own size, 128, serves as the signature together with the extension.
  if (!file.has(0, 12) || file.le32(0) != kC4HeaderSize) return false;
  const SInt64 height = file.le16(4);
  // Stored in units of eight pixels, so a row fills whole bytes: 220 means 1,760 pixels.
  const SInt64 width = SInt64(file.le16(6)) * 8;
  // Big-endian, unlike the other header fields. The tile directory has to fit in front of it, so
  // it must lie past the header.
  const SInt64 firstTile = file.be32(8);
  if (firstTile <= kC4HeaderSize || firstTile >= length) return false;
  T_BildRecS* rec = document->bildPtr();
  rec->Xdpi = rec->Ydpi = 200.0;
  if (!createBilevelFaxWorld(context, document, width, height, std::string(), mode)) return false;
  startLoadTiming(document);
  FaxCodeTreeSet trees;
  if (!buildFaxTreesForWorld(&trees, kFaxTreesG4, context, document, std::string(), mode)) return false;
  // One buffer serves all tiles, which is why it is cleared for each of them.
  std::vector<UInt8> tile(static_cast<std::size_t>(kC4TileBytes));
  ODGWorld* world = rec->BildODGWorldPtr;
  // Rounded up, so that partial tiles at the edges count: 1,760 pixels need 4 tiles.
  const SInt64 across = (width + kC4TileSize - 1) / kC4TileSize;
  const SInt64 down = (height + kC4TileSize - 1) / kC4TileSize;
  const SInt64 tiles = across * down;
  SInt64 pos = firstTile;
  UInt8 cancel = 0;
  // Tiles have no offsets of their own: pos is the sum of the lengths before them, so they must be
  // visited in order.
  for (SInt64 t = 0; t < tiles && pos < length && !cancel; ++t) {
    // The directory lies between the header and the first tile's data: a tile whose
    // entry would lie beyond it has none and stays white, as do the tiles after it.
    const SInt64 entry = kC4HeaderSize + 4 * t;
    if (entry + 4 > firstTile) break;
    // Of the four bytes of an entry the second is the flag and the last two are the length, low
    // byte first.
    const UInt32 flag = file.u8(entry + 1);
    const SInt64 dataLength = file.le16(entry + 2);
    const SInt64 available = std::min(dataLength, length - pos);
    std::fill(tile.begin(), tile.end(), UInt8(0));
    // Flag 0 marks a tile coded in Group 4; any other value marks plain pixels.
    if (flag == 0) {
      if (!decodeG4Rows(trees.white, trees.black, trees.mode, trees.uncompressed, bytes + pos, available * 8,
                        tile.data(), SInt32(kC4TileSize), SInt32(kC4TileSize), kC4TileRowBytes, 1,
                        kMostSignificantFirst, true, reporter, SInt32(t), SInt32(std::min<SInt64>(tiles, 0x7FFFFFFF)),
                        &cancel))
        std::fill(tile.begin(), tile.end(), UInt8(0));  // a tile that fails to decode stays white
    } else {
      // The copy ends with the tile buffer or the file, whichever comes first.
      std::memcpy(tile.data(), bytes + pos, std::size_t(std::min(kC4TileBytes, length - pos)));
    }
    // Tiles run from left to right, then down: with 4 across, tile 5 is in column 1 and starts at
    // row 512.
    const SInt64 column = t % across, top = t / across * kC4TileSize;
    // A tile is always 512 pixels wide, but at 1,760 pixels only 224 of the fourth one belong to
    // the picture; copying more would run into the next row.
    const SInt64 rowBytes = std::min(kC4TileRowBytes, computePackedRowBytes(1, width - column * kC4TileSize));
    for (SInt64 r = 0; r < kC4TileSize && top + r < height; ++r)
      std::memcpy(world->pixels + (top + r) * world->rowBytes + column * kC4TileRowBytes,
                  tile.data() + r * kC4TileRowBytes, std::size_t(rowBytes));
    // Moves by the length in the directory even when the tile failed to decode, so the next tile
    // is still found.
    pos += dataLength;
  }
  finishBilevelFaxImage(document, FOUR_CHAR_CODE(".c4."), "JEDMICS C4");
  return true;
}

// ---- Detection and dispatch entries ---------------------------------------------------------

bool readFaxG3ImageProbe(DetectionRequest& r) {
  const UInt8* bytes;
  SInt64 length;
  return requestBytes(r, &bytes, &length) &&
         readFaxG3Image(r.context, r.document, bytes, length, r.name, true, r.reportMode, r.progress);
}

// The same reader without the extension check, for a request in which the name need not match.
bool readFaxG3ImageRequest(DetectionRequest& r) {
  const UInt8* bytes;
  SInt64 length;
  return requestBytes(r, &bytes, &length) &&
         readFaxG3Image(r.context, r.document, bytes, length, r.name, false, r.reportMode, r.progress);
}

// The request carries the sub-image state as an untyped pointer, so whoever fills it in must point
// it to a SubImageState or leave it null.
bool readFAXstfImageRequest(DetectionRequest& r) {
  const UInt8* bytes;
  SInt64 length;
  return requestBytes(r, &bytes, &length) &&
         readFAXstfImage(r.context, r.document, bytes, length, r.file, r.fileType, r.reportMode, r.progress,
                         static_cast<SubImageState*>(r.subImageState));
}

bool readFaxExpressImageRequest(DetectionRequest& r) {
  const UInt8* bytes;
  SInt64 length;
  return requestBytes(r, &bytes, &length) &&
         readFaxExpressImage(r.context, r.document, bytes, length, r.file, r.fileType, r.reportMode, r.progress,
                             static_cast<SubImageState*>(r.subImageState));
}

bool readSFFImageRequest(DetectionRequest& r) {
  const UInt8* bytes;
  SInt64 length;
  return requestBytes(r, &bytes, &length) &&
         readSFFImage(r.context, r.document, bytes, length, r.reportMode, r.progress,
                      static_cast<SubImageState*>(r.subImageState));
}

bool readWinFaxImageRequest(DetectionRequest& r) {
  const UInt8* bytes;
  SInt64 length;
  return requestBytes(r, &bytes, &length) &&
         readWinFaxImage(r.context, r.document, bytes, length, r.name, r.reportMode, r.progress,
                         static_cast<SubImageState*>(r.subImageState));
}

bool readJEDMICSC4ImageRequest(DetectionRequest& r) {
  const UInt8* bytes;
  SInt64 length;
  return requestBytes(r, &bytes, &length) &&
         readJEDMICSC4Image(r.context, r.document, bytes, length, r.name, r.reportMode, r.progress);
}

// The strings are keys into the probe table, not the function names used here, which are partly
// spelled differently (readJedmicsC4Image, readFaxSTFImage). Renaming a function must leave its
// key alone.
void registerFaxProbeReaders() {
  registerProbeReader(probeRowForReader("readWinFaxImage"), readWinFaxImageRequest);
  // The variant with the extension check is registered for probing.
  registerProbeReader(probeRowForReader("readFaxG3Image"), readFaxG3ImageProbe);
  registerProbeReader(probeRowForReader("readJedmicsC4Image"), readJEDMICSC4ImageRequest);
  registerProbeReader(probeRowForReader("readSFFImage"), readSFFImageRequest);
  registerProbeReader(probeRowForReader("readFaxSTFImage"), readFAXstfImageRequest);
  registerProbeReader(probeRowForReader("readFaxExpressImage"), readFaxExpressImageRequest);
}

}  // namespace od
