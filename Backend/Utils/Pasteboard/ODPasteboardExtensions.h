// Which of the program's image and metadata kinds a pasteboard holds, and their data:
// what the edit menus' validation, paste into an image, paste of metadata onto files,
// paste of a GPS position and new documents from the clipboard ask.
//
// The program's own types keep their names on every pasteboard. The system's types are
// named here by their MIME types (TIFF, PDF, text); the clipboard of the interface also
// offers PNG, ICC profiles and icon families under their MIME types.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "Backend/Utils/Pasteboard/ODPasteboard.h"

namespace od {

inline constexpr const char* kODPasteboardTypeIPTC = "com.quenbright.itemanpa";
inline constexpr const char* kODPasteboardTypeEXIF = "com.quenbright.itemexif";
inline constexpr const char* kODPasteboardTypeGPS = "com.quenbright.itemgps";
inline constexpr const char* kODPasteboardTypePixB = "com.quenbright.itempixb";
inline constexpr const char* kODPasteboardTypeRowB = "com.quenbright.itemrowb";
inline constexpr const char* kODRectPasteboardType = "OD rect pasteboard type";
inline constexpr const char* kODPosPasteboardType = "OD position pasteboard type";
inline constexpr const char* kODPasteboardTypeICC = "com.apple.colorsync-profile";
inline constexpr const char* kODPasteboardTypePNG = "public.png";
inline constexpr const char* kODPasteboardTypeICNS = "com.apple.icns";
inline constexpr const char* kODPasteboardTypeTIFF = "image/tiff";
inline constexpr const char* kODPasteboardTypePDF = "application/pdf";
inline constexpr const char* kODPasteboardTypeString = "text/plain";
/// The browser's types: file names travel as a URI list; the items of devices and
/// services under their own name.
inline constexpr const char* kODFileNamesPboardType = "text/uri-list";
inline constexpr const char* kODItemsPboardType = "ODItemsPboardType";
inline constexpr const char* kODDroppedFilesPboardType = "ODDroppedFilesPboardType";
/// The desktop file managers' clipboard of files: "copy" or "cut" on the first line,
/// then one file URI a line.
inline constexpr const char* kODCopiedFilesPboardType = "x-special/gnome-copied-files";

/// The MIME type the interface's clipboard also offers a type under; empty for types
/// that have none (the program's own) or are MIME types already.
std::string mimeTypeOfPasteboardType(const std::string& type);

bool hasANPADataInPasteboard(const ODPasteboard& pasteboard);
bool hasEXIFDataInPasteboard(const ODPasteboard& pasteboard);
/// The item GPS type, or else a valid position typed as text.
bool hasGPSDataInPasteboard(const ODPasteboard& pasteboard);
bool hasPixBDataInPasteboard(const ODPasteboard& pasteboard);
bool hasRowBDataInPasteboard(const ODPasteboard& pasteboard);
bool hasRectDataInPasteboard(const ODPasteboard& pasteboard);
bool hasPosDataInPasteboard(const ODPasteboard& pasteboard);
bool hasICCDataInPasteboard(const ODPasteboard& pasteboard);
bool hasPNGDataInPasteboard(const ODPasteboard& pasteboard);
bool hasICNSDataInPasteboard(const ODPasteboard& pasteboard);
/// Whether TIFF is there (other types may be there too).
bool hasOnlyTIFFInPasteboard(const ODPasteboard& pasteboard);
bool hasPDFDataInPasteboard(const ODPasteboard& pasteboard);
/// TIFF or PDF (PNG alone is no image here).
bool hasImageInPasteboard(const ODPasteboard& pasteboard);

std::optional<ODPasteboardData> IPTCData(const ODPasteboard& pasteboard);
std::optional<ODPasteboardData> EXIFData(const ODPasteboard& pasteboard);
std::optional<ODPasteboardData> GPSData(const ODPasteboard& pasteboard);
std::optional<ODPasteboardData> PixBData(const ODPasteboard& pasteboard);
std::optional<ODPasteboardData> RowBData(const ODPasteboard& pasteboard);
std::optional<ODPasteboardData> ICCData(const ODPasteboard& pasteboard);
std::optional<ODPasteboardData> PNGData(const ODPasteboard& pasteboard);
std::optional<ODPasteboardData> ICNSData(const ODPasteboard& pasteboard);
std::optional<ODPasteboardData> onlyTIFFData(const ODPasteboard& pasteboard);
std::optional<ODPasteboardData> PDFData(const ODPasteboard& pasteboard);
/// The TIFF data, else the PDF data.
std::optional<ODPasteboardData> TIFForPDFData(const ODPasteboard& pasteboard);
/// A picture that can be pasted: TIFF, else PDF, else PNG (what other programs offer;
/// the interface's clipboard gives every bitmap it can read as PNG), else an icon
/// family.
std::optional<ODPasteboardData> pastableImageData(const ODPasteboard& pasteboard);

/// A position typed as text, "latitude,longitude": 6 to 29 characters, exactly two
/// comma-separated parts, each read by its leading number. Both values are stored even
/// when out of range; true when -90 <= latitude <= 90 and -180 <= longitude <= 180.
bool getGPSFromPasteboard(const ODPasteboard& pasteboard, double* latitude, double* longitude);

/// The type our own copies mark their items with (the copied document's identity).
inline constexpr const char* kODDocumentDataUniqueIDPasteboardType = "ODDocumentDataUniqueID";

/// One entry per image kind present with data: "PDFData", "PNGData", "TIFFData",
/// "ICNSData", "PixBData", "RowBData". The PNG our own copy writes beside its TIFF is
/// left out (the same picture).
using ODPasteboardDictionary = std::map<std::string, ODPasteboardData>;
ODPasteboardDictionary availableImageDatasInPasteboard(const ODPasteboard& pasteboard);

}  // namespace od
