// The metadata changes that ExifTool carries out on a file, one function each. Each only
// chooses ExifTool's arguments and how its output is judged; the copy, the replacement,
// the dates and the result codes are runExifToolOnCopy's (ExifToolRunner.h).
//
// Values are only ever passed inside "-TAG=VALUE" arguments and paths are made
// absolute, so no value or file name, whatever it begins with ("-", "<"), can act as an
// option or as a copy instruction.
//
// Every operation answers 0, kExifToolFailed (-4) or, for the GPS operation,
// kExifToolUnchanged (-5); *file names the new file after success.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>

#include "Metadata/ExifTool/ExifToolRunner.h"

namespace od {

class ODBContextManager;

/// Flags every operation passes on to the run.
struct ExifToolFlags {
  bool verbose = false;
  bool keepModificationDate = false;
};

/// The flags the user chose: "ODUseVerboseConsole" of the context's user defaults and
/// the record's keepsFileDateAfterChangeOfMetadata; both off without a context.
ExifToolFlags exifToolFlagsOf(ODBContextManager* context);

/// The ExifTool value text of an EXIF orientation code 1-8; empty for any other code.
std::string exifToolOrientationText(int code);

/// The six EXIF and XMP date tags set to a date text "YYYY:MM:DD hh:mm:ss". The
/// captured output goes to *output when given. Judged by the error marker.
SInt16 setEXIFDatesWithExifTool(FSRef* file, const std::string& dateText, ExifToolFlags flags,
                                std::string* output = nullptr);
/// The same with the zone of the date ("+hh:mm"): it goes into OffsetTime,
/// OffsetTimeOriginal and OffsetTimeDigitized and onto the XMP dates. An empty zone
/// removes those offsets, so that none is left that belongs to another time.
SInt16 setEXIFDatesAndZoneWithExifTool(FSRef* file, const std::string& dateText, const std::string& zone,
                                       ExifToolFlags flags);
/// Orientation of the image and of the thumbnail directory set to "Horizontal"; with a
/// JPEG file the thumbnail is replaced by it. Without one, no directory the file did not
/// hold is made.
SInt16 resetEXIFOrientationWithExifTool(FSRef* file, ExifToolFlags flags, const FSRef* thumbnailJPEG = nullptr);
SInt16 removeGeotagsWithExifTool(FSRef* file, ExifToolFlags flags);

struct MetadataBlocks {
  bool exif = false, iptc = false, iccProfile = false, comment = false, xmp = false;
};
/// kExifToolUnchanged when ExifTool removed nothing (the file held none of the blocks, or
/// holds them where they cannot be removed, as a TIFF's own fields).
SInt16 removeMetadataBlocksWithExifTool(FSRef* file, const MetadataBlocks& blocks, ExifToolFlags flags);
/// Empty texts are left out.
SInt16 setEXIFCameraInfoWithExifTool(FSRef* file, const std::string& make, const std::string& model,
                                     const std::string& software, const std::string& dateText, ExifToolFlags flags);

/// A value of the field dictionary: text, a double or a long integer.
using EXIFFieldValue = std::variant<std::string, double, long>;
/// Keys "ODCameraMaker", "ODCameraModel", "ODSoftware", "ODFileDate", "ODFocalLength",
/// "ODShutterSpeed", "ODExposureTime", "ODAperture", "ODFNumber", "ODISO", "ODFlash",
/// "ODExposureProgram", "ODMeteringMode".
using EXIFFieldDictionary = std::map<std::string, EXIFFieldValue>;
/// The arguments of the field dictionary, always in the order of the key list above.
/// Texts are cut to 255 bytes between whole UTF-8 characters; a whole number for a text
/// field is written as the tag's raw value ("-EXIF:Flash#=17"); any other value of the
/// wrong kind is left out.
ToolArguments exifFieldArguments(const EXIFFieldDictionary& fields);
SInt16 setEXIFFieldsWithExifTool(const std::string& path, const EXIFFieldDictionary& fields, ExifToolFlags flags);

/// Code 1-8; any other code runs nothing and answers kExifToolFailed.
SInt16 setEXIFOrientationWithExifTool(FSRef* file, int orientation, ExifToolFlags flags);
/// Takes out the EXIF maker note and nothing else; kExifToolUnchanged (the file left
/// alone) when the file held none.
SInt16 removeEXIFMakerNoteWithExifTool(FSRef* file, ExifToolFlags flags);
SInt16 removeEXIFDescriptionWithExifTool(FSRef* file, ExifToolFlags flags);
SInt16 removeEXIFThumbnailWithExifTool(FSRef* file, ExifToolFlags flags);
/// With a date text ModifyDate is set to it. kExifToolUnchanged (the file left alone) when
/// ExifTool changed nothing.
SInt16 removeEXIFSoftwareTagsWithExifTool(FSRef* file, ExifToolFlags flags, const std::string& dateText = {});
/// The target's IPTC replaced by the source's (the same file rebuilds its IPTC block).
SInt16 copyIPTCFromFileWithExifTool(FSRef* file, const FSRef* source, ExifToolFlags flags);
SInt16 setIPTCCharsetUTF8WithExifTool(FSRef* file, ExifToolFlags flags);
SInt16 copyAllTagsFromFileWithExifTool(FSRef* file, const FSRef* source, ExifToolFlags flags);
/// The profile file's bytes (an absolute path of our own temporary file) as the file's
/// ICC profile.
SInt16 embedICCProfileWithExifTool(FSRef* file, const std::string& profilePath, ExifToolFlags flags);
/// Always keeps the modification date and logs the run.
SInt16 copyPanasonicLocationWithExifTool(FSRef* file);

/// The GPS values of writeGPSTagsWithExifTool, prepared by the GPS writer: magnitudes
/// with their reference letters, the altitude signed, angles in 0...360.
struct ExifToolGPSValues {
  double latitude = 0;
  std::string latitudeRef = "N";
  double longitude = 0;
  std::string longitudeRef = "E";
  bool hasAltitude = false;
  double altitude = 0;
  bool hasDirection = false;
  double destinationBearing = 0;
  std::string destinationBearingRef = "T";
  double imageDirection = 0;
  std::string imageDirectionRef = "T";
  double destinationDistance = 0;
  std::string destinationDistanceRef = "K";
  double pitch = 0;
  double roll = 0;
  /// Remove the altitude and direction tags that are not given.
  bool clearMissing = false;
  /// ExifTool's "-m" (the user default "ODBrowserExifToolIgnoreMinorErrors").
  bool ignoreMinorErrors = false;
};
/// The GPS arguments for a file (PNG files get "xmp:" tags with the reference letters
/// behind the numbers, all others "exif:" tags), the configuration file first.
ToolArguments exifToolGPSArguments(const std::string& fileName, const ExifToolGPSValues& values);
/// Judged by both markers; the copy replaces the file with the Trash fallback.
SInt16 writeGPSTagsWithExifTool(FSRef* file, const ExifToolGPSValues& values, ExifToolFlags flags,
                                std::string* output = nullptr);

}  // namespace od
