/*
 * Looks up four-character file types in one constant table that gives both the save format index
 * and the default extension. Both public functions go through findFileType and differ only in
 * which column they return. Nothing is changed at run time, so the lookups need no set-up and no
 * locking.
 */
#include "Backend/Formats/Pipeline/FormatIndices.h"

#include <algorithm>
#include <iterator>

namespace od {

namespace {

// One row of the table. A code should stand in one row only, since the search stops at the first
// match and a second row for it would never be reached. Several codes may share an index: 'JFIF'
// and 'JPEG' both give 11, and six codes give 43.
struct FileTypeEntry {
  // All four characters count, including blanks: 'BMP ' is found only with its trailing blank.
  OSType code;
  // The rows start at 1, so 0 is never a result and callers can use it for "no format".
  SInt16 index;
  // Kept per row because it can't be derived from the code: '.PNM' has "PGM" and '.ECW' has "ECD".
  const char* extension;  // null: no default extension
};

// Indices 40, 62, 66, 70, 78, 83, 90 and 91 are reached from no file type.
constexpr FileTypeEntry kFileTypes[] = {
    {FOUR_CHAR_CODE("PICT"), 1, "PICT"},  {FOUR_CHAR_CODE("PNTG"), 2, "MAC"},  {FOUR_CHAR_CODE("TIFF"), 3, "TIF"},
    {FOUR_CHAR_CODE("GIFf"), 4, "GIF"},   {FOUR_CHAR_CODE("ILBM"), 5, "IFF"},  {FOUR_CHAR_CODE("PCXx"), 6, "PCX"},
    {FOUR_CHAR_CODE("IMGg"), 7, "IMG"},   {FOUR_CHAR_CODE("SCRN"), 8, nullptr}, {FOUR_CHAR_CODE("BMP "), 9, "BMP"},
    {FOUR_CHAR_CODE("TPIC"), 10, "TGA"},  {FOUR_CHAR_CODE("JFIF"), 11, "JPG"}, {FOUR_CHAR_CODE("JPEG"), 11, "JPG"},
    {FOUR_CHAR_CODE("8BIM"), 12, "PSD"},  {FOUR_CHAR_CODE("8BPS"), 12, "PSD"}, {FOUR_CHAR_CODE("HPGL"), 13, "PLT"},
    {FOUR_CHAR_CODE("EPSF"), 14, "EPS"},  {FOUR_CHAR_CODE("MooV"), 15, "MOV"}, {FOUR_CHAR_CODE("SUNn"), 16, "SUN"},
    {FOUR_CHAR_CODE("PICS"), 17, "PICS"}, {FOUR_CHAR_CODE("rsrc"), 18, "RSRC"}, {FOUR_CHAR_CODE(".PBM"), 19, "PBM"},
    {FOUR_CHAR_CODE(".PNM"), 20, "PGM"},  {FOUR_CHAR_CODE(".PPM"), 21, "PPM"}, {FOUR_CHAR_CODE("SGI "), 22, "SGI"},
    {FOUR_CHAR_CODE("TR80"), 23, nullptr}, {FOUR_CHAR_CODE("ppat"), 24, nullptr}, {FOUR_CHAR_CODE("SOFT"), 25, nullptr},
    {FOUR_CHAR_CODE("PNGf"), 26, "PNG"},  {FOUR_CHAR_CODE("PALl"), 27, nullptr}, {FOUR_CHAR_CODE("RAW "), 28, nullptr},
    {FOUR_CHAR_CODE("PSIO"), 29, nullptr}, {FOUR_CHAR_CODE("WMF "), 30, "WMF"}, {FOUR_CHAR_CODE("XWDd"), 31, "XWD"},
    {FOUR_CHAR_CODE("XBM "), 32, "XBM"},  {FOUR_CHAR_CODE("XPM "), 33, "XPM"}, {FOUR_CHAR_CODE("clpp"), 34, nullptr},
    {FOUR_CHAR_CODE("TEXT"), 35, nullptr}, {FOUR_CHAR_CODE("STAD"), 36, nullptr}, {FOUR_CHAR_CODE("ICO "), 37, "ICO"},
    {FOUR_CHAR_CODE("RTF "), 38, "RTF"},  {FOUR_CHAR_CODE("VPB "), 39, "VPB"}, {FOUR_CHAR_CODE("MBM "), 41, "MBM"},
    {FOUR_CHAR_CODE("XFAC"), 42, nullptr}, {FOUR_CHAR_CODE("Foto"), 43, nullptr}, {FOUR_CHAR_CODE("KSic"), 43, nullptr},
    {FOUR_CHAR_CODE("MkCF"), 43, nullptr}, {FOUR_CHAR_CODE("MkLG"), 43, nullptr}, {FOUR_CHAR_CODE("PDB "), 43, nullptr},
    {FOUR_CHAR_CODE("TlPt"), 43, nullptr}, {FOUR_CHAR_CODE("SLIC"), 44, nullptr}, {FOUR_CHAR_CODE("ISS "), 45, "ISS"},
    {FOUR_CHAR_CODE("CEL "), 46, "CEL"},  {FOUR_CHAR_CODE("WBMP"), 47, nullptr}, {FOUR_CHAR_CODE("PGCF"), 48, nullptr},
    {FOUR_CHAR_CODE("NGGC"), 49, nullptr}, {FOUR_CHAR_CODE("NOL "), 50, nullptr}, {FOUR_CHAR_CODE("JIFf"), 51, "JIF"},
    {FOUR_CHAR_CODE("BLD "), 52, "BLD"},  {FOUR_CHAR_CODE("TCLl"), 53, nullptr}, {FOUR_CHAR_CODE("RSRC"), 54, nullptr},
    {FOUR_CHAR_CODE(".bMp"), 55, "BUM"},  {FOUR_CHAR_CODE("EIDI"), 56, nullptr}, {FOUR_CHAR_CODE("lwfF"), 57, nullptr},
    {FOUR_CHAR_CODE("fool"), 58, nullptr}, {FOUR_CHAR_CODE("icl8"), 58, nullptr}, {FOUR_CHAR_CODE("CUR "), 59, nullptr},
    {FOUR_CHAR_CODE("WBIN"), 60, nullptr}, {FOUR_CHAR_CODE("SWFL"), 61, nullptr}, {FOUR_CHAR_CODE("logo"), 63, nullptr},
    {FOUR_CHAR_CODE("cicn"), 64, nullptr}, {FOUR_CHAR_CODE(".YUV"), 65, nullptr}, {FOUR_CHAR_CODE("IMVS"), 67, nullptr},
    {FOUR_CHAR_CODE(".IM "), 68, nullptr}, {FOUR_CHAR_CODE("jp2 "), 69, "JP2"}, {FOUR_CHAR_CODE(".OTA"), 71, nullptr},
    {FOUR_CHAR_CODE("svg "), 72, "SVG"},  {FOUR_CHAR_CODE("PDF "), 73, "PDF"}, {FOUR_CHAR_CODE(".ECW"), 74, "ECD"},
    {FOUR_CHAR_CODE(".RSB"), 75, nullptr}, {FOUR_CHAR_CODE("FITS"), 76, nullptr}, {FOUR_CHAR_CODE(".dds"), 77, nullptr},
    {FOUR_CHAR_CODE(".h  "), 79, nullptr}, {FOUR_CHAR_CODE("icns"), 80, nullptr}, {FOUR_CHAR_CODE(".IBL"), 81, nullptr},
    {FOUR_CHAR_CODE(".QTL"), 82, nullptr}, {FOUR_CHAR_CODE(".T2B"), 84, nullptr}, {FOUR_CHAR_CODE("webp"), 85, nullptr},
    {FOUR_CHAR_CODE("htcs"), 86, nullptr}, {FOUR_CHAR_CODE(".MPO"), 87, "MPO"}, {FOUR_CHAR_CODE(".JPS"), 88, nullptr},
    {FOUR_CHAR_CODE(".PNS"), 89, nullptr}, {FOUR_CHAR_CODE(".BPG"), 92, nullptr},
};

// Scans the rows from the start and returns null for an unknown code. The pointer leads into the
// constant table, so it stays valid for the life of the process and must not be freed.
const FileTypeEntry* findFileType(OSType code) {
  auto it = std::find_if(std::begin(kFileTypes), std::end(kFileTypes),
                         [&](const FileTypeEntry& e) { return e.code == code; });
  return it == std::end(kFileTypes) ? nullptr : &*it;
}

}  // namespace

bool formatIndexForFileType(OSType code, SInt16* index) {
  const FileTypeEntry* entry = findFileType(code);
  if (!entry) return false;
  // A null index is allowed and turns the call into a plain test of whether the type can be saved.
  if (index) *index = entry->index;
  return true;
}

// An empty result has two causes: the code is unknown, or its row has no extension. 'SCRN' gives
// none here although formatIndexForFileType finds index 8 for it; ask that function to tell the
// two apart.
std::optional<std::string> extensionForFileType(OSType code) {
  const FileTypeEntry* entry = findFileType(code);
  if (!entry || !entry->extension) return std::nullopt;
  // A copy, so the caller may change it or add a dot without touching the table.
  return std::string(entry->extension);
}

}  // namespace od
