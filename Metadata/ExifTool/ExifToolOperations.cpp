/*
 * Turns each metadata change into a list of ExifTool arguments and hands it to the shared runner,
 * which works on a copy of the file. Simple operations pass through run(), which packs the list
 * with the caller's flags and the way the output is judged. The path-based field writer, the IPTC
 * copy and the GPS writer fill an ExifToolRun themselves, because they need an entry point or
 * settings that run() does not offer. The builders for the field dictionary and the GPS values
 * only return arguments and run nothing.
 */
#include "Metadata/ExifTool/ExifToolOperations.h"

#include <sys/wait.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/MacTypesExtensions.h"

namespace od {
namespace {

/// A number with a fixed count of decimals and a point whatever the locale ("%lf" is
/// six decimals): ExifTool reads a point.
std::string fixedNumber(double value, int decimals) {
  // The largest double has 309 digits before the point; with a sign, the point and the 15 decimals
  // used for coordinates that makes 326 characters, so it fits.
  char text[400];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return std::string(text, ec == std::errc() ? end : text);
}

/// An absolute path for a file ExifTool reads: never taken for an option.
std::string absolutePathOf(const FSRef* file) {
  if (!file) return {};
  std::string path = POSIXPathOfFSRef(file);
  // Callers take an empty answer as failure and stop before ExifTool runs, so a missing path must
  // not turn into another one.
  if (path.empty()) return {};
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? std::string() : absolute.lexically_normal().string();
}

SInt16 run(FSRef* file, ToolArguments arguments, ExifToolFlags flags,
           ExifToolJudging judging = ExifToolJudging::none, std::string* output = nullptr) {
  ExifToolRun r;
  r.arguments = std::move(arguments);
  r.verbose = flags.verbose;
  r.keepModificationDate = flags.keepModificationDate;
  r.judging = judging;
  r.output = output;
  return runExifToolOnCopy(file, r);
}

// Sets the three EXIF dates only, while setEXIFDatesWithExifTool writes XMP dates as well. An
// empty dateText would delete the tags, since ExifTool reads "-TAG=" with nothing behind it as a
// removal.
void appendDateArguments(ToolArguments* arguments, const std::string& dateText) {
  for (const char* tag : {"-EXIF:DateTimeOriginal=", "-EXIF:CreateDate=", "-EXIF:ModifyDate="})
    arguments->push_back(tag + dateText);
}

/// At most 255 bytes, cut between whole UTF-8 characters.
std::string cutUTF8(const std::string& text, std::size_t limit) {
  return text.substr(0, utf8PrefixLength(text, limit));
}

}  // namespace

ExifToolFlags exifToolFlagsOf(ODBContextManager* context) {
  ExifToolFlags flags;
  if (!context) return flags;
  flags.verbose = standardUserDefaultFlag(context, "ODUseVerboseConsole");
  if (const T_ParameterRec* record = context->paramPtr())
    flags.keepModificationDate = getParamKeepsFileDateAfterChangeOfMetadata(record) != 0;
  return flags;
}

std::string exifToolOrientationText(int code) {
  static constexpr std::array<const char*, 8> kTexts = {
      "Horizontal",
      "Mirror horizontal",
      "Rotate 180",
      "Mirror vertical",
      "Mirror horizontal and rotate 270",
      "Rotate 90 CW",
      "Mirror horizontal and rotate 90 CW",
      "Rotate 270 CW",
  };
  // The range is tested before the index is formed: 0 and 9 give an empty text, 6 reads entry 5,
  // "Rotate 90 CW". The table must stay in the order of the codes.
  return code >= 1 && code <= 8 ? kTexts[std::size_t(code - 1)] : std::string();
}

SInt16 setEXIFDatesWithExifTool(FSRef* file, const std::string& dateText, ExifToolFlags flags, std::string* output) {
  ToolArguments a;
  for (const char* tag : {"-EXIF:ModifyDate=", "-EXIF:DateTimeOriginal=", "-EXIF:CreateDate=", "-XMP:DateTimeOriginal=",
                          "-XMP:CreateDate=", "-XMP:DateTimeDigitized="})
    a.push_back(tag + dateText);
  return run(file, std::move(a), flags, ExifToolJudging::errorMarker, output);
}

// The EXIF date text has no place for a zone, so the zone goes into separate offset tags; XMP
// dates carry it themselves. With "+02:00", EXIF gets "2015:07:04 18:30:00" and XMP "2015:07:04
// 18:30:00+02:00".
SInt16 setEXIFDatesAndZoneWithExifTool(FSRef* file, const std::string& dateText, const std::string& zone,
                                       ExifToolFlags flags) {
  ToolArguments a;
  for (const char* tag : {"-EXIF:ModifyDate=", "-EXIF:DateTimeOriginal=", "-EXIF:CreateDate="})
    a.push_back(tag + dateText);
  for (const char* tag : {"-XMP:DateTimeOriginal=", "-XMP:CreateDate=", "-XMP:DateTimeDigitized="})
    a.push_back(tag + dateText + zone);
  // An empty zone removes the offsets: none of them belongs to the time written.
  for (const char* tag : {"-EXIF:OffsetTime=", "-EXIF:OffsetTimeOriginal=", "-EXIF:OffsetTimeDigitized="})
    a.push_back(tag + zone);
  return run(file, std::move(a), flags, ExifToolJudging::errorMarker, nullptr);
}

SInt16 resetEXIFOrientationWithExifTool(FSRef* file, ExifToolFlags flags, const FSRef* thumbnailJPEG) {
  ToolArguments a = {"-exif:orientation=Horizontal", "-IFD1:orientation=Horizontal"};
  // Without a thumbnail to place, no directory is made that the file did not hold (an
  // IFD1 of its own, or EXIF at all): the entries it has are set upright.
  if (!thumbnailJPEG) a.insert(a.begin(), {"-wm", "wc"});
  // Write mode "wc" lets ExifTool edit and create tags but no new groups. It is left off with a
  // thumbnail, because IFD1 may have to be created to hold it.
  if (thumbnailJPEG) {
    const std::string thumbnail = absolutePathOf(thumbnailJPEG);
    if (thumbnail.empty()) return kExifToolFailed;
    a.push_back("-ThumbnailImage<=" + thumbnail);
  }
  return run(file, std::move(a), flags);
}

SInt16 removeGeotagsWithExifTool(FSRef* file, ExifToolFlags flags) { return run(file, {"-geotag="}, flags); }

// With no block chosen the list is empty and the run still takes place; the changedFile judging
// then answers kExifToolUnchanged.
SInt16 removeMetadataBlocksWithExifTool(FSRef* file, const MetadataBlocks& blocks, ExifToolFlags flags) {
  ToolArguments a;
  if (blocks.exif) a.push_back("-EXIF:all=");
  if (blocks.iptc) a.push_back("-IPTC:all=");
  if (blocks.iccProfile) a.push_back("-ICC_Profile=");
  if (blocks.comment) a.push_back("-comment=");
  if (blocks.xmp) a.push_back("-XMP:all=");
  return run(file, std::move(a), flags, ExifToolJudging::changedFile);
}

SInt16 setEXIFCameraInfoWithExifTool(FSRef* file, const std::string& make, const std::string& model,
                                     const std::string& software, const std::string& dateText, ExifToolFlags flags) {
  ToolArguments a;
  if (!make.empty()) a.push_back("-EXIF:Make=" + make);
  if (!model.empty()) a.push_back("-EXIF:Model=" + model);
  if (!software.empty()) a.push_back("-EXIF:Software=" + software);
  if (!dateText.empty()) appendDateArguments(&a, dateText);
  return run(file, std::move(a), flags);
}

// Walks the table, not the dictionary, so the arguments keep table order although the map sorts by
// key. Absent keys leave the file's tags as they are, and keys unknown to the table are ignored.
// Numbers are not converted between kinds: a long under ODFNumber is dropped.
ToolArguments exifFieldArguments(const EXIFFieldDictionary& fields) {
  enum class Kind { text, date, real, integer };
  struct Field {
    const char* key;
    Kind kind;
    const char* tag;
  };
  // The date has no tag of its own because one value fills three tags. Its null pointer must never
  // be joined to a string.
  static constexpr Field kFields[] = {
      {"ODCameraMaker", Kind::text, "-EXIF:Make="},
      {"ODCameraModel", Kind::text, "-EXIF:Model="},
      {"ODSoftware", Kind::text, "-EXIF:Software="},
      {"ODFileDate", Kind::date, nullptr},
      {"ODFocalLength", Kind::real, "-EXIF:FocalLength="},
      {"ODShutterSpeed", Kind::text, "-EXIF:ShutterSpeedValue="},
      {"ODExposureTime", Kind::text, "-EXIF:ExposureTime="},
      {"ODAperture", Kind::real, "-EXIF:ApertureValue="},
      {"ODFNumber", Kind::real, "-EXIF:FNumber="},
      {"ODISO", Kind::integer, "-EXIF:ISO="},
      {"ODFlash", Kind::text, "-EXIF:Flash="},
      {"ODExposureProgram", Kind::text, "-EXIF:ExposureProgram="},
      {"ODMeteringMode", Kind::text, "-EXIF:MeteringMode="},
  };
  ToolArguments a;
  for (const Field& f : kFields) {
    auto found = fields.find(f.key);
    if (found == fields.end()) continue;
    const EXIFFieldValue& v = found->second;
    switch (f.kind) {
      case Kind::text:
      case Kind::date:
        // A number under the date key matches neither branch and adds nothing; the kind test in
        // the second branch keeps the null tag out.
        if (const auto* text = std::get_if<std::string>(&v)) {
          if (f.kind == Kind::date)
            appendDateArguments(&a, cutUTF8(*text, 255));
          else
            a.push_back(f.tag + cutUTF8(*text, 255));
        } else if (const auto* n = std::get_if<long>(&v); n && f.kind == Kind::text) {
          // A number for a text field is its raw value: "-EXIF:Flash#=17".
          std::string tag = f.tag;
          // The "#" goes just before the final "=", so each text tag in the table must end in it:
          // "-EXIF:Flash=" has 12 characters and the insertion is at index 11.
          tag.insert(tag.size() - 1, "#");
          a.push_back(tag + std::to_string(*n));
        }
        break;
      case Kind::real:
        if (const auto* d = std::get_if<double>(&v)) a.push_back(f.tag + fixedNumber(*d, 6));
        break;
      case Kind::integer:
        if (const auto* n = std::get_if<long>(&v)) a.push_back(f.tag + std::to_string(*n));
        break;
    }
  }
  return a;
}

SInt16 setEXIFFieldsWithExifTool(const std::string& path, const EXIFFieldDictionary& fields, ExifToolFlags flags) {
  ExifToolRun r;
  r.arguments = exifFieldArguments(fields);
  r.verbose = flags.verbose;
  r.keepModificationDate = flags.keepModificationDate;
  return runExifToolOnCopyAtPath(path, r);
}

SInt16 setEXIFOrientationWithExifTool(FSRef* file, int orientation, ExifToolFlags flags) {
  const std::string text = exifToolOrientationText(orientation);
  // An unknown code has to stop here, because an empty text would turn both arguments into
  // deletions.
  if (text.empty()) return kExifToolFailed;
  return run(file, {"-EXIF:Orientation=" + text, "-IFD1:Orientation=" + text}, flags);
}

SInt16 removeEXIFMakerNoteWithExifTool(FSRef* file, ExifToolFlags flags) {
  return run(file, {"-EXIF:MakerNotes="}, flags, ExifToolJudging::changedFile);
}

SInt16 removeEXIFDescriptionWithExifTool(FSRef* file, ExifToolFlags flags) {
  return run(file, {"-EXIF:ImageDescription=", "-EXIF:Copyright="}, flags);
}

SInt16 embedICCProfileWithExifTool(FSRef* file, const std::string& profilePath, ExifToolFlags flags) {
  // The path is passed on as given, so it must already be absolute. The test for empty comes first
  // because front() of an empty string is undefined.
  if (profilePath.empty() || profilePath.front() != '/') return kExifToolFailed;
  return run(file, {"-ICC_Profile<=" + profilePath}, flags);
}

SInt16 removeEXIFThumbnailWithExifTool(FSRef* file, ExifToolFlags flags) {
  return run(file, {"-ThumbnailImage="}, flags);
}

SInt16 removeEXIFSoftwareTagsWithExifTool(FSRef* file, ExifToolFlags flags, const std::string& dateText) {
  ToolArguments a = {"-EXIF:HostComputer=", "-EXIF:Software="};
  if (!dateText.empty()) a.push_back("-EXIF:ModifyDate=" + dateText);
  return run(file, std::move(a), flags, ExifToolJudging::changedFile);
}

SInt16 copyIPTCFromFileWithExifTool(FSRef* file, const FSRef* source, ExifToolFlags flags) {
  const std::string sourcePath = absolutePathOf(source);
  if (sourcePath.empty()) return kExifToolFailed;
  ExifToolRun r;
  // Clearing comes first because copying alone would leave the target's entries that the source
  // lacks.
  r.arguments = {"-iptc:all="};
  r.verbose = flags.verbose;
  r.keepModificationDate = flags.keepModificationDate;
  // The first run leaves a copy without IPTC; the second fills that copy with the
  // source's IPTC (a source that is the target itself is read unchanged, so its block
  // is rebuilt).
  r.finishCopy = [&](const std::string& copy) {
    // The lambda holds sourcePath and flags by reference, so it may be called only until this
    // function returns. "-w" is Perl's option and stands before the script; "-iptc:all" limits
    // what is copied; "-overwrite_original" keeps ExifTool from leaving a backup beside the copy.
    ToolArguments second = {"-w",         exifToolScriptForRuns(), "-tagsfromfile", sourcePath, "-iptc:all",
                            "-overwrite_original", copy};
    if (!exifToolCommandFits(second, 0)) return false;
    char buffer[kToolCaptureLimit + 1];
    SInt32 length = 0;
    const int status = runShellCommandCaptureOutput(kPerlPath, second, buffer, &length);
    if (flags.verbose) std::fprintf(stderr, "%s\n", buffer);
    // -1 is not a wait status, so it is ruled out before the macros read it. An end by a signal
    // counts as failure, like a nonzero exit code.
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  return runExifToolOnCopy(file, r);
}

SInt16 setIPTCCharsetUTF8WithExifTool(FSRef* file, ExifToolFlags flags) {
  return run(file, {"-iptc:all", "-codedcharacterset=UTF8"}, flags);
}

SInt16 copyAllTagsFromFileWithExifTool(FSRef* file, const FSRef* source, ExifToolFlags flags) {
  const std::string sourcePath = absolutePathOf(source);
  if (sourcePath.empty()) return kExifToolFailed;
  return run(file, {"-Tagsfromfile", sourcePath}, flags);
}

// Copies within one file: with no source named, "-A>B" takes A from the file being written.
// Country, state and city each go to an IPTC and an XMP tag, so three values make six copies.
SInt16 copyPanasonicLocationWithExifTool(FSRef* file) {
  return run(file,
             {"-panasonic:country>iptc:Country-PrimaryLocationName", "-panasonic:state>iptc:province-state",
              "-panasonic:city>iptc:city", "-panasonic:country>xmp:Country", "-panasonic:state>xmp:State",
              "-panasonic:city>xmp:City"},
             ExifToolFlags{true, true}, ExifToolJudging::changedFile);
}

ToolArguments exifToolGPSArguments(const std::string& fileName, const ExifToolGPSValues& v) {
  std::string extension = std::filesystem::path(fileName).extension().string();
  // Bytes above 127 in a UTF-8 name are negative where char is signed, and toupper is undefined
  // for those, hence the cast.
  for (char& c : extension) c = char(std::toupper(static_cast<unsigned char>(c)));
  const bool xmp = extension == ".PNG";
  const std::string prefix = xmp ? "-xmp:" : "-exif:";
  // ExifTool accepts "-config" only as its first argument, so nothing may be put before it.
  ToolArguments a = {"-config", exifToolConfigurationPath()};
  if (v.ignoreMinorErrors) a.push_back("-m");
  auto tag = [&](const char* name, const std::string& value) { a.push_back(prefix + name + "=" + value); };
  if (xmp) {
    // The letter rides on the number here, 33.5 with "S" giving "33.500000000000000S"; EXIF keeps
    // it in a separate reference tag.
    tag("GPSLatitude", fixedNumber(v.latitude, 15) + v.latitudeRef);
    tag("GPSLongitude", fixedNumber(v.longitude, 15) + v.longitudeRef);
  } else {
    tag("GPSLatitude", fixedNumber(v.latitude, 15));
    tag("GPSLatitudeRef", v.latitudeRef);
    tag("GPSLongitude", fixedNumber(v.longitude, 15));
    tag("GPSLongitudeRef", v.longitudeRef);
  }
  if (v.hasAltitude) {
    // The sign moves into the reference: -12.3 is written as 12.300000 with "Below Sea Level".
    // Zero counts as above.
    tag("GPSAltitude", fixedNumber(v.altitude < 0 ? -v.altitude : v.altitude, 6));
    tag("GPSAltitudeRef", v.altitude >= 0 ? "Above Sea Level" : "Below Sea Level");
  } else if (v.clearMissing) {
    // An empty value deletes the tag. Without clearMissing no argument is added, and an altitude
    // already in the file stays.
    tag("GPSAltitude", "");
    tag("GPSAltitudeRef", "");
  }
  if (v.hasDirection) {
    // One flag covers the whole group, so members the caller did not fill are written with their
    // defaults, such as pitch 0.
    tag("GPSImgDirection", fixedNumber(v.imageDirection, 6));
    tag("GPSImgDirectionRef", v.imageDirectionRef);
    tag("GPSDestDistance", fixedNumber(v.destinationDistance, 6));
    tag("GPSDestDistanceRef", v.destinationDistanceRef);
    tag("GPSDestBearing", fixedNumber(v.destinationBearing, 6));
    tag("GPSDestBearingRef", v.destinationBearingRef);
    tag("GPSPitch", fixedNumber(v.pitch, 6));
    tag("GPSRoll", fixedNumber(v.roll, 6));
  } else if (v.clearMissing) {
    for (const char* name : {"GPSImgDirection", "GPSImgDirectionRef", "GPSDestDistance", "GPSDestDistanceRef",
                             "GPSDestBearing", "GPSDestBearingRef", "GPSPitch", "GPSRoll"})
      tag(name, "");
  }
  return a;
}

SInt16 writeGPSTagsWithExifTool(FSRef* file, const ExifToolGPSValues& values, ExifToolFlags flags,
                                std::string* output) {
  // The file's name is needed for the arguments before the runner is called, so null is caught
  // here.
  if (!file) return kExifToolFailed;
  ExifToolRun r;
  r.arguments = exifToolGPSArguments(getNameStringOfFSRef(file), values);
  r.verbose = flags.verbose;
  r.keepModificationDate = flags.keepModificationDate;
  r.judging = ExifToolJudging::errorAndUnchangedMarkers;
  r.replacement = ExifToolReplacement::trashFallback;
  r.output = output;
  return runExifToolOnCopy(file, r);
}

}  // namespace od
