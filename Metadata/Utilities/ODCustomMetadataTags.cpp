/*
 * Provides the list of image properties a user can choose from, each a numeric code with a display
 * name. A constant table of English names is translated once, on first use, into a vector that
 * lives until the program ends. Lookups by code search that same vector, so the list and the
 * single names always agree. The code identifies an item, not its position: code 17 stands fourth.
 * Three groups of codes are in use: 0 to 17 for general file properties, 100 to 118 for IPTC and
 * 200 to 290 for EXIF.
 */
#include "Metadata/Utilities/ODCustomMetadataTags.h"

#include <algorithm>

#include "Backend/Utils/PreferenceHooks.h"

namespace od {

namespace {

// One row of the constant table. A new row is picked up by both the list and the lookup without
// further changes, but its code must be unique, since the lookup stops at the first match.
struct EnglishItem {
  // Not an EXIF tag number, though some ranges overlap: code 282 is the "Exif IFD" heading, while
  // tag 282 in an EXIF directory is the X resolution.
  long code;
  // This is also the text handed to localizedText, so a change of wording here changes what is
  // asked of the translation.
  const char* name;
};

// The chooser's order: the three fixed-unit sizes follow the current-unit size, and the
// profile name follows the colours.
constexpr EnglishItem kItems[] = {
      {0, "Name"},
      {1, "Name without Extension"},
      {2, "Size (current unit)"},
      {17, "Size (pixel)"},
      {15, "Size (mm)"},
      {16, "Size (inch)"},
      {3, "Resolution"},
      {4, "Colors"},
      {14, "Profile Name"},
      {5, "Frames"},
      {6, "Memory Usage"},
      {7, "File Format"},
      {8, "File Length"},
      {9, "File Creation Date"},
      {10, "File Modification Date"},
      {11, "Compression"},
      {12, "Req. Time for Decompression"},
      {13, "Comment"},
      {100, "IPTC: Title"},
      {101, "IPTC: By-Line"},
      {102, "IPTC: By-Line Title"},
      {103, "IPTC: Caption"},
      {104, "IPTC: Caption Writer"},
      {105, "IPTC: Copyright Notice"},
      {106, "IPTC: Keywords"},
      {107, "IPTC: Category"},
      {108, "IPTC: Supplemental"},
      {109, "IPTC: Date"},
      {110, "IPTC: City"},
      {111, "IPTC: State"},
      {112, "IPTC: Country"},
      {113, "IPTC: Credit"},
      {114, "IPTC: Source"},
      {115, "IPTC: Headline"},
      {116, "IPTC: Instruction"},
      {117, "IPTC: Reference"},
      {118, "IPTC: Urgency"},
      {200, "EXIF: Exif version"},
      {201, "EXIF: Supported Flashpix version"},
      {202, "EXIF: Color Space"},
      {203, "EXIF: Meaning of each component"},
      {204, "EXIF: Image compression mode"},
      {205, "EXIF: Valid image width in pixel"},
      {206, "EXIF: Valid image height in pixel"},
      {207, "EXIF: Manufacturer notes"},
      {208, "EXIF: User comments"},
      {209, "EXIF: Related audio file"},
      {210, "EXIF: Date and time of original data generation"},
      {211, "EXIF: Date and time of digital data generation"},
      {212, "EXIF: Date and time subseconds"},
      {213, "EXIF: Date and time original subseconds"},
      {214, "EXIF: Date and time digitized subseconds"},
      {215, "EXIF: Unique image ID"},
      {216, "EXIF: Exposure time"},
      {217, "EXIF: F number"},
      {218, "EXIF: Exposure program"},
      {219, "EXIF: Spectral sensitivity"},
      {220, "EXIF: ISO speed rating"},
      {221, "EXIF: Optoelectric conversion factor"},
      {222, "EXIF: Shutter speed"},
      {223, "EXIF: Aperture"},
      {224, "EXIF: Brightness"},
      {225, "EXIF: Exposure bias"},
      {226, "EXIF: Maximum lens aperture"},
      {227, "EXIF: Subject distance"},
      {228, "EXIF: Metering mode"},
      {229, "EXIF: Light source"},
      {230, "EXIF: Flash"},
      {231, "EXIF: Lens focal length"},
      {232, "EXIF: Subject area"},
      {233, "EXIF: Flash energy"},
      {234, "EXIF: Spatial frequency response"},
      {235, "EXIF: Focal plane x resolution"},
      {236, "EXIF: Focal plane y resolution"},
      {237, "EXIF: Focal plane resolution unit"},
      {238, "EXIF: Subject location"},
      {239, "EXIF: Exposure index"},
      {240, "EXIF: Sensing method"},
      {241, "EXIF: File source"},
      {242, "EXIF: Scene type"},
      {243, "EXIF: CFA pattern"},
      {244, "EXIF: Custom image processing"},
      {245, "EXIF: Exposure method"},
      {246, "EXIF: White balance"},
      {247, "EXIF: Digital zoom ratio"},
      {248, "EXIF: Focal length in 35 mm film"},
      {249, "EXIF: Scene capture type"},
      {250, "EXIF: Gain control"},
      {251, "EXIF: Contrast"},
      {252, "EXIF: Saturation"},
      {253, "EXIF: Sharpness"},
      {254, "EXIF: Device settings description"},
      {255, "EXIF: Subject distance range"},
      {256, "EXIF: Image width"},
      {257, "EXIF: Image height"},
      {258, "EXIF: Number of bits per component"},
      {259, "EXIF: Compression scheme"},
      {260, "EXIF: Pixel composition"},
      {261, "EXIF: Orientation of image"},
      {262, "EXIF: Number of components"},
      {263, "EXIF: Image data arrangement"},
      {264, "EXIF: Subsampling ratio of Y to C"},
      {265, "EXIF: Y and C positioning"},
      {266, "EXIF: X resolution"},
      {267, "EXIF: Y resolution"},
      {268, "EXIF: Resolution unit"},
      {269, "EXIF: File date and time"},
      {270, "EXIF: Image title"},
      {271, "EXIF: Make"},
      {272, "EXIF: Model"},
      {273, "EXIF: Software"},
      {274, "EXIF: Artist"},
      {275, "EXIF: Copyright holder"},
      {276, "EXIF: Image data location"},
      {277, "EXIF: Number of rows per strip"},
      {278, "EXIF: Bytes per compressed strip"},
      {279, "EXIF: Reference black and white point"},
      {280, "EXIF: Offset to JPEG SOI"},
      {281, "EXIF: Bytes of JPEG data"},
      {282, "EXIF: -- Exif IFD --"},
      {283, "EXIF: -- Interoperability IFD --"},
      {284, "EXIF: Interoperability Index"},
      {285, "EXIF: Interoperability Version"},
      {286, "EXIF: Related Image Width"},
      {287, "EXIF: Related Image Height"},
      {288, "EXIF: Host Computer"},
      {289, "EXIF: -- GPS IFD --"},
      {290, "EXIF: GPS Position"},
};

}  // namespace

// The reference stays valid for the rest of the run, and callers share one vector instead of
// getting copies. Names are translated during the first call only, so whatever localizedText would
// answer later has no effect on them.
const std::vector<ODCustomMetadataTags::Item>& ODCustomMetadataTags::sharedAvaliableItems() {
  // A function-local static is built exactly once even when two threads ask first.
  static const std::vector<Item> items = [] {
    std::vector<Item> out;
    // Room for the whole table is taken at once, so the strings are not moved while the vector
    // fills.
    out.reserve(std::size(kItems));
    // Rows are copied in table order, which is therefore the order callers see.
    for (const EnglishItem& e : kItems) out.push_back({e.code, localizedText(e.name)});
    return out;
  }();
  return items;
}

// Answers null for a code outside the table, such as 18 or 150, so callers must test the pointer
// before using it. For 17 the search passes codes 0, 1 and 2 and returns the translated "Size
// (pixel)". The string belongs to the shared vector and must not be freed.
const std::string* ODCustomMetadataTags::nameForCode(long code) {
  const std::vector<Item>& items = sharedAvaliableItems();
  // A search from the front is needed because the codes are not sorted: 17, 15 and 16 come before
  // 3. With 128 rows it stays short.
  const auto it = std::find_if(items.begin(), items.end(), [code](const Item& i) { return i.code == code; });
  return it == items.end() ? nullptr : &it->name;
}

}  // namespace od
