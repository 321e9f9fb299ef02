// The browser's rating, colour-label and XMP-sidecar commands, the list of saved batches,
// the marking of bracketed exposures, and the small shared services of the file commands: the splitting of a
// keyword text into an IPTC list and today's date text.
// A changed file is written back in its own format (raw and movie files through their
// XMP sidecar), always through a temporary that replaces it whole.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class LeftOutFiles;
class MadeOutputNames;

class ODBContextManager;

/// The packet size above which a JPEG's XMP loses its Camera Raw correction masks.
inline constexpr std::size_t kLargestJPEGXMPWithMasks = 63000;

/// The rating into the IPTC record and XMP of a JPEG, PNG, TIFF, raw or movie file: the
/// one writer every road of the program takes (the browser's command, the image window's
/// toolbar, the preview pane). 0, -1 for other files (nothing changed), or the write
/// error (reported with the file's name): kPictureNotWholeErr for a JPEG, PNG or TIFF
/// whose picture does not read whole, left as it was.
OSErr setRatingInFileMetadata(ODBContextManager* context, FSRef file, SInt32 rating);
/// The label name of index 1-7 the same way, for JPEG, TIFF, raw and movie files only.
OSErr setLabelInFileMetadata(ODBContextManager* context, FSRef file, SInt32 label);

/// The file's IPTC as XMP into its sidecar ("name.xmp" beside it). An existing sidecar
/// is merged into, not replaced: the properties only it held stay. Answers the write's
/// error; noErr when written or when the file holds no IPTC. Only a sidecar (a regular
/// file holding an XMP packet) is merged into: anything else at the name (a link, a
/// user's file, the sidecar another picture of the run's got) stays as it was and the
/// sidecar takes a free name beside it. names are the run's; notes, when given, names a
/// file without IPTC and a sidecar that took a free name.
OSErr writeXMPSidecarFile(ODBContextManager* context, FSRef file, MadeOutputNames* names = nullptr,
                          LeftOutFiles* notes = nullptr);
/// The sidecar's tags copied into a raw or movie file through ExifTool. Answers the tool's
/// error, or noErr when copied; another kind of file, or one without a sidecar, is left
/// as it was (kExifToolUnchanged).
SInt16 copyXMPSidecarIntoRAWFile(FSRef file);
/// The sidecar's XMP (and the IPTC it carries) written into a JPEG, TIFF, PNG or WebP
/// file; the file's dates are kept.
/// true when the sidecar was found and written into the file.
bool copyXMPSidecarIntoImageFile(ODBContextManager* context, FSRef file);
/// The packet written as the file's XMP; the IPTC record the file holds stays as it is. 0, -1,
/// or the error.
OSErr updateFileXMPFromData(ODBContextManager* context, FSRef file, const std::string& packet);

/// The saved batches: regular files (no aliases, no hidden files) of type 'AKTI' right
/// inside the Actions support folder, each given to the visitor by its path.
void enumerateBatchFiles(const std::function<void(const std::string& path)>& visit);
/// Their names, in the order of the folder's listing (by name).
std::vector<std::string> listBatchFileNames();

/// One file of a bracketing: its capture time (seconds, 0 for none) and exposure bias.
struct HDRSource {
  SInt64 time = 0;
  double bias = 0;
};
/// The indices of the files that form groups of bracketed exposures: files within one
/// second of a group's first file with a bias no member has yet, at most 10 a group.
std::vector<std::size_t> findHDRGroupMembers(std::vector<HDRSource> sources);
/// One file's capture time and exposure bias from its EXIF (time 0 without both).
HDRSource readHDRSource(const std::string& path);
/// Gives the members of the groups found among the sources (sources[i] read from
/// paths[i]) the green label; answers how many were labelled.
int labelHDRGroupMembers(const std::vector<std::string>& paths, const std::vector<HDRSource>& sources);
/// Gives the members of every group among the files the Finder label 2; the count.
int markPossibleHDRSources(const std::vector<std::string>& paths);

/// Today's date in the medium date style, without the time.
std::string todayDateString();

/// The keywords of a text: separated by commas and semicolons, leading blanks and one
/// trailing blank dropped, each cut to 255 bytes (between whole characters), at most
/// 1,000.
std::vector<std::string> splitKeywords(std::string_view text);
/// The list rebuilt from the text's keywords.
void splitKeywordText(ODBContextManager* context, IPTCValue** list, SInt32* count, const char* bytes,
                      std::size_t length);

}  // namespace od
