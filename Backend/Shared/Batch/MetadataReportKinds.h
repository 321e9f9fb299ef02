// Run kinds that read a file's metadata or pixels and produce text or folders instead
// of a converted image: kind 14 one mean-colour line per file in the run's "mean.txt",
// kind 22 copies sorted into one folder per camera model, kind 23 a text file of each
// image's EXIF entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Backend/Shared/Batch/BatchRecords.h"
#include "Platform/CarbonCore/Files.h"

namespace od {

class ODBContextManager;

/// The mean red, green, blue and luminance ((30 R + 59 G + 11 B) / 100) of 32-bit
/// pixels (bytes 1 to 3) or 64-bit pixels (16-bit values 0 to 2); false without pixels.
struct MeanColour {
  std::uint64_t red = 0, green = 0, blue = 0, luminance = 0;
};
bool meanColourOfPixels(const void* rows, std::size_t width, std::size_t height, std::size_t bytesPerRow,
                        std::size_t bitsPerPixel, MeanColour* out);
/// Kind 14: the file's line ("name\tR..\tG..\tB..\tL..\t\r", or "not an image file")
/// appended to the report.
bool appendMeanColourLine(ODBContextManager* context, const T_BatchFileRecS* entry, std::string* report);
/// Kind 22: a copy in the destination's folder named after the camera model ("unknown"
/// without one).
void sortIntoCameraModelFolders(ODBContextManager* context, const T_BatchFileRecS* entry, const FSRef* destination);
/// The text file's name for an image: the extension replaced by "txt" (".profile"
/// becomes ".profile.txt").
std::string exifTextFileName(const std::string& name);
/// Kind 23: the EXIF entries as text beside nothing else in the destination; false
/// without EXIF.
bool exportEXIFAsTextFile(ODBContextManager* context, T_MehrfachKonvertRecS* record, const T_BatchFileRecS* entry,
                          const FSRef* destination);

/// Kinds 19 (Windows Latin-1 IPTC read as such, written as UTF-8), 20 (UTF-8 written as
/// Windows Latin-1) and 21 (rewritten as UTF-8 with the character-set marker): a copy of
/// the file in the destination with its IPTC and XMP written anew. A file without IPTC
/// is not copied (true); otherwise true when the copy was made.
bool convertIPTCCharacterSet(ODBContextManager* context, T_BatchFileRecS* entry, SInt16 kind,
                             const FSRef* destination);

/// Kind 55: the file's keywords not yet in the list appended, in their order.
void collectIPTCKeywords(ODBContextManager* context, std::vector<std::string>* keywords, const FSRef* file);
/// The keyword report: "Keywords", then the keywords sorted, every line ended by CR.
std::string keywordReportText(std::vector<std::string> keywords);

/// The IPTC text line of a file (every field quoted and followed by a tab, CR at the
/// end), with the header line first when asked.
std::string iptcTextLines(ODBContextManager* context, const FSRef* file, bool withHeader);
/// Kinds 11 (ownFile clear: the line appended to the report, the header before the
/// first) and 69 (a text file per image named like it with "txt").
bool exportIPTCAsText(ODBContextManager* context, T_MehrfachKonvertRecS* record, const T_BatchFileRecS* entry,
                      bool ownFile, const FSRef* destination, std::string* report);

}  // namespace od
