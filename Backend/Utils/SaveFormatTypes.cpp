/*
 * Maps a save format index to its four-character file type through one constant table. The
 * optional-returning lookup does the search; the Boolean one wraps it, writes through a pointer
 * and adds a rule on pixel depth for the palette format. Nothing here keeps state, so the calls
 * need no order.
 */
#include "Backend/Utils/SaveFormatTypes.h"

#include <algorithm>
#include <iterator>

namespace od {

namespace {

// One row of the table. The index is stored rather than taken from the row's position because the
// numbering has gaps: 57 is followed by 59, and 80 by 85.
struct SaveFormatType {
  SInt32 index;
  OSType type;
};

constexpr SInt32 kPaletteFormat = 27;

// Blanks are part of the codes. Several text formats share 'TEXT'.
constexpr SaveFormatType kSaveFormatTypes[] = {
    {1, FOUR_CHAR_CODE("PICT")},  {2, FOUR_CHAR_CODE("PNTG")},  {3, FOUR_CHAR_CODE("TIFF")},
    {4, FOUR_CHAR_CODE("GIFf")},  {5, FOUR_CHAR_CODE("ILBM")},  {6, FOUR_CHAR_CODE("PCXx")},
    {7, FOUR_CHAR_CODE("IMGg")},  {8, FOUR_CHAR_CODE("SCRN")},  {9, FOUR_CHAR_CODE("BMP ")},
    {10, FOUR_CHAR_CODE("TPIC")}, {11, FOUR_CHAR_CODE("JPEG")}, {12, FOUR_CHAR_CODE("8BPS")},
    {13, FOUR_CHAR_CODE("HPGL")}, {14, FOUR_CHAR_CODE("EPSF")}, {15, FOUR_CHAR_CODE("MooV")},
    {16, FOUR_CHAR_CODE("SUNn")}, {17, FOUR_CHAR_CODE("PICS")}, {18, FOUR_CHAR_CODE("rsrc")},
    {19, FOUR_CHAR_CODE(".PBM")}, {20, FOUR_CHAR_CODE(".PNM")}, {21, FOUR_CHAR_CODE(".PPM")},
    {22, FOUR_CHAR_CODE("SGI ")}, {23, FOUR_CHAR_CODE("TR80")}, {24, FOUR_CHAR_CODE("ppat")},
    {25, FOUR_CHAR_CODE("SOFT")}, {26, FOUR_CHAR_CODE("PNGf")}, {27, FOUR_CHAR_CODE("PALl")},
    {28, FOUR_CHAR_CODE("RAW ")}, {29, FOUR_CHAR_CODE("PSIO")}, {30, FOUR_CHAR_CODE("WMF ")},
    {31, FOUR_CHAR_CODE("XWDd")}, {32, FOUR_CHAR_CODE("XBM ")}, {33, FOUR_CHAR_CODE("XPM ")},
    {34, FOUR_CHAR_CODE("clpp")}, {35, FOUR_CHAR_CODE("TEXT")}, {36, FOUR_CHAR_CODE("STAD")},
    {37, FOUR_CHAR_CODE("ICO ")}, {38, FOUR_CHAR_CODE("RTF ")}, {39, FOUR_CHAR_CODE("VPB ")},
    {40, FOUR_CHAR_CODE("WAND")}, {41, FOUR_CHAR_CODE("MBM ")}, {42, FOUR_CHAR_CODE("TEXT")},
    {43, FOUR_CHAR_CODE("PDB ")}, {44, FOUR_CHAR_CODE("SLIC")}, {45, FOUR_CHAR_CODE("ISS ")},
    {46, FOUR_CHAR_CODE("CEL ")}, {47, FOUR_CHAR_CODE("WBMP")}, {48, FOUR_CHAR_CODE("PGCF")},
    {49, FOUR_CHAR_CODE("NGGC")}, {50, FOUR_CHAR_CODE("NOL ")}, {51, FOUR_CHAR_CODE("JIFf")},
    {52, FOUR_CHAR_CODE("BLD ")}, {53, FOUR_CHAR_CODE("TCLl")}, {54, FOUR_CHAR_CODE("RSRC")},
    {55, FOUR_CHAR_CODE(".bMp")}, {56, FOUR_CHAR_CODE("EIDI")}, {57, FOUR_CHAR_CODE("lwfF")},
    {59, FOUR_CHAR_CODE("CUR ")}, {60, FOUR_CHAR_CODE("WBIN")}, {61, FOUR_CHAR_CODE("SWFL")},
    {62, FOUR_CHAR_CODE("TEXT")}, {63, FOUR_CHAR_CODE("logo")}, {64, FOUR_CHAR_CODE("cicn")},
    {65, FOUR_CHAR_CODE(".YUV")}, {66, FOUR_CHAR_CODE("PCDI")}, {67, FOUR_CHAR_CODE("IMVS")},
    {68, FOUR_CHAR_CODE(".IM ")}, {69, FOUR_CHAR_CODE("jp2 ")}, {70, FOUR_CHAR_CODE("TEXT")},
    {71, FOUR_CHAR_CODE(".OTA")}, {72, FOUR_CHAR_CODE("svg ")}, {73, FOUR_CHAR_CODE("PDF ")},
    {74, FOUR_CHAR_CODE(".ECW")}, {75, FOUR_CHAR_CODE(".RSB")}, {76, FOUR_CHAR_CODE("FITS")},
    {77, FOUR_CHAR_CODE(".dds")}, {79, FOUR_CHAR_CODE(".h  ")}, {80, FOUR_CHAR_CODE("icns")},
    {85, FOUR_CHAR_CODE("webp")}, {86, FOUR_CHAR_CODE("htcs")}, {87, FOUR_CHAR_CODE(".MPO")},
    {88, FOUR_CHAR_CODE(".JPS")}, {89, FOUR_CHAR_CODE(".PNS")},
};

}  // namespace

// A linear search by index, so the rows need not be sorted. As 35, 42, 62 and 70 all give 'TEXT',
// a type cannot be turned back into one index.
std::optional<OSType> fileTypeOfSaveFormat(SInt32 formatIndex) {
  auto it = std::find_if(std::begin(kSaveFormatTypes), std::end(kSaveFormatTypes),
                         [&](const SaveFormatType& e) { return e.index == formatIndex; });
  if (it == std::end(kSaveFormatTypes)) return std::nullopt;
  return it->type;
}

// The result is not a sign that a type was found: index 58 has no row and still answers true with
// *fileType untouched. A caller that must tell the difference sets a known value first or asks
// fileTypeOfSaveFormat.
bool getFileTypeOfSaveFormat(SInt16 bitsPerPixel, SInt32 formatIndex, OSType* fileType) {
  std::optional<OSType> type = fileTypeOfSaveFormat(formatIndex);
  if (!type) return true;
  // The type is stored before the depth is judged, so index 27 at 24 bits per pixel writes 'PALl'
  // and then answers false. A null fileType skips just the store.
  if (fileType) *fileType = *type;
  return formatIndex != kPaletteFormat || bitsPerPixel <= 8;
}

}  // namespace od
