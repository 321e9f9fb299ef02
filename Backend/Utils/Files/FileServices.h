// What the file layer asks of the rest of the core: error reports by report mode,
// the save settings it reads through a job's backend context, the batch engine's
// decision on an existing copy target, and Finder comments. The layer above installs
// these once at start; the defaults answer quietly: reports with a context are routed
// by reportMessageByMode (MessageReporting.h), without one they go to the host's alert
// (report mode 0) or log (other modes), the creator choice keeps the application's
// creator, every existing copy target is skipped, and files carry no comments.
#pragma once

#include <functional>
#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// A job's backend context; the file layer only passes it through.
class ODBContextManager;

struct FileServices {
  /// Reports one message by report mode (alert, script result or a log).
  std::function<void(ODBContextManager* context, const std::string& message, int reportMode)> reportMessage;
  /// The user's creator choice for saved files: kind (2 text, 3 '????', other the
  /// application's creator) and the creator text of kind 2 (a Pascal string).
  std::function<int(ODBContextManager* context)> saveCreatorKind;
  std::function<std::string(ODBContextManager* context)> saveCreatorString;
  /// Whether a metadata change keeps the file's modification date.
  std::function<bool(ODBContextManager* context)> keepsFileDateAfterChangeOfMetadata;
  /// The batch engine's decision on a copy target that may exist: 1 to write, 0
  /// to skip. May replace the target name by a temporary one and set the rename
  /// flag with the final HFS name; may set the cancel value.
  std::function<int(ODBContextManager* context, const FSRef* folder, std::string* targetName, bool* renameFlag,
                    HFSUniStr255* finalName, bool* cancel, void* batchRun)>
      resolveExistingTargetFile;
  /// The flat copy's naming: the text put between number and name
  /// ("ODConvertAndModifyCopyFlatAddToName", default empty) and the number's least
  /// count of digits ("ODConvertAndModifyCopyFlatDigits", default 0).
  std::function<std::string(ODBContextManager* context)> copyFlatAddToName;
  std::function<long(ODBContextManager* context)> copyFlatDigits;
  /// Finder comments (at most 255 bytes).
  std::function<std::string(ODBContextManager* context, const FSRef* file)> readFinderComment;
  std::function<void(const FSRef* file, const std::string& comment)> writeFinderComment;
};

const FileServices& fileServices();
/// Installs the services; members left empty keep their defaults.
void installFileServices(FileServices services);
void resetFileServices();

/// A metadata writer's answer to a record that lost list entries when it was read
/// (more than the 4,096 a list holds): the file is left untouched.
inline constexpr OSErr kListOverCapacityErr = -2960;
inline constexpr const char* kListOverCapacityReason =
    "holds more than 4,096 keywords (or other list entries), which the program cannot keep; nothing was written";

/// A metadata writer's answer to a picture rewritten in place whose picture does not read
/// whole (cut short, damaged): the file is left untouched.
inline constexpr OSErr kPictureNotWholeErr = -2961;
inline constexpr const char* kPictureNotWholeReason =
    "does not read whole (it is cut short or damaged), so nothing was written into it; it was left as it was";

/// A writer's answer to EXIF data larger than the format's EXIF block holds: no value is
/// cut short to make it fit, and the file is left untouched.
inline constexpr OSErr kEXIFTooLargeErr = -2962;
inline constexpr const char* kEXIFTooLargeReason =
    "can't be written: its EXIF data is larger than this format's EXIF block holds (a JPEG segment holds 65,533 "
    "bytes), and no EXIF value is cut short to make it fit; nothing was written";

/// A metadata writer's answer to a text longer than the field it is copied into holds
/// in every block it is written to: the file is left untouched, never given a cut text.
inline constexpr OSErr kTextTooLongErr = -2963;
inline constexpr const char* kTextTooLongReason =
    "has a text longer than the field it was to go into holds (40,000 bytes), so nothing was written into it; it "
    "was left as it was";

/// A writer's answer to a comment that the format holds only in texts the picture already
/// has (its XMP description, its EXIF user comment): no text is put over another and no
/// comment dropped, and the file is left untouched.
inline constexpr OSErr kCommentHasNoPlaceErr = -2964;
inline constexpr const char* kCommentHasNoPlaceReason =
    "can't be written: this format holds a comment only as the XMP description or the EXIF user comment, and the "
    "picture already has other texts in both, so the comment would be lost; nothing was written";

/// A browser metadata copy's answer to a file of a kind it writes only in JPEG and TIFF
/// files: the file is left untouched, and named rather than passed over.
inline constexpr OSErr kCopyNotInThisFormatErr = -2965;
inline constexpr const char* kCopyNotInThisFormatReason =
    "is not a JPEG or TIFF file, the only kinds this command writes into; it was left as it was";

/// A metadata reader's answer to a record whose lists are over capacity: the lists answered are cut to their
/// first 4,096 entries, and the answer says so.
inline constexpr const char* kListCutOnReadReason =
    "holds more than 4,096 keywords (or other list entries): only the first 4,096 of each list were read, so "
    "writing them back would lose the rest";

/// The message of a file error: privileges (-5000), locked (-54), volume full
/// (-34), or the general system-error text with the code.
std::string fileErrorMessage(OSErr error, const std::string& fileName);
/// Builds the file-error message and reports it by the mode.
void reportFileError(ODBContextManager* context, OSErr error, const std::string& fileName, int reportMode);
/// The message of an error met while a file is opened for reading: missing privileges
/// (-5000, -54) and a missing file (-43) speak of opening; other errors as above.
std::string fileOpenErrorMessage(OSErr error, const std::string& fileName);
void reportFileOpenError(ODBContextManager* context, OSErr error, const std::string& fileName, int reportMode);

}  // namespace od
