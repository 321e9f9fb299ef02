// Small browser file commands: a JPEG's pixel size and resolution for the resolution
// dialog and the resolution changed; metadata removed from a JPEG, through ExifTool or
// by rewriting the file without chosen segments; the check of the selection before the
// IPTC file-info dialog; the Finder type and creator set; a file's comment read; and a
// file's resource fork deleted.
#pragma once

#include <optional>
#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class LeftOutFiles;

/// Width and height from the baseline frame, else from the JPEG decoder's header read
/// (progressive and other frames); 0 and 0 when neither gives them. A JFIF density is
/// stored as the preference browserJPEGResolution.
void getImageSizeAndResolutionOfFile(ODBContextManager* context, SInt64* width, SInt64* height, FSRef file);
/// The JFIF density (and with browserResModifyKind 1 the EXIF and XMP resolution).
OSErr changeJPEGResolutionOfFile(ODBContextManager* context, const FSRef* file, double resolution);

/// What the metadata removal takes out; the second group only by rewriting.
struct JPEGMetadataRemoval {
  bool removeEXIF = false, removeIPTC = false, removeICC = false, removeComment = false, removeXMP = false;
  bool removeEOI = false, verifyIPTC = false, removeAPP14 = false, removeJFIFHeader = false, removeOtherApp = false;
};
/// Through ExifTool (useTool) or by rewriting the file under its own name. 0 on success;
/// fBsyErr, the file left as it was, when another program holds it past the wait. The
/// EXIF orientation goes with the EXIF: its pixels are turned upright by it first (the
/// turn's question may be asked), and a file that needed a turn and was not turned keeps
/// every block: userCanceledErr when the user cancelled the question (leftOut, when given,
/// is marked cancelled), fBsyErr when another program holds it, else ioErr; the reason in
/// leftOut. A JPEG holding none of the blocks asked is not rewritten: kExifToolUnchanged,
/// and leftOut names it.
SInt16 removeJPEGMetadataOfFile(ODBContextManager* context, const JPEGMetadataRemoval& options, bool useTool,
                                FSRef file, LeftOutFiles* leftOut = nullptr);

/// The question before the IPTC dialog for a multi-file selection.
inline constexpr const char* kChangeAllQuestion =
    "You have selected more than one document. Do you want to change the IPTC data in all of them?";
/// The default that keeps the question from being asked again.
inline constexpr const char* kChangeAllNoAskKey = "ODIPTCChangeAllNoAsk";
bool getParamIPTCChangeAllNoAsk(ODBContextManager* context);
void setParamIPTCChangeAllNoAsk(ODBContextManager* context, bool value);
/// 1 to open the dialog, 0 to stop: no file reports message 83; one file switches
/// every IPTC field on; several ask (unless told not to) and switch every field off.
int confirmFileInfoEditForSelection(ODBContextManager* context, long selectedCount);

/// Deletes the file's resource fork; true on success.
bool stripResourceForkOfFile(ODBContextManager* context, FSRef file);

/// Which of type and creator change, and to what (four characters each).
struct TypeCreatorChange {
  bool changeType = false;
  std::string type;
  bool changeCreator = false;
  std::string creator;
};
/// The Finder type and creator as asked (the texts kept as the preferences); a file
/// whose Finder information cannot be read keeps both. Answers the read's or the
/// write's error.
OSErr changeFileTypeAndCreator(ODBContextManager* context, const TypeCreatorChange& change, FSRef file);

/// The file's comment (its comment block as UTF-8, else Mac Roman, else the 'TEXT'
/// 29876 resource); *container receives the metadata container code (four blanks
/// when none). None without a comment.
std::optional<std::string> getCommentOfFile(ODBContextManager* context, OSType* container, FSRef file);
/// The 'TEXT' 29876 resource's text; none without one.
std::optional<std::string> readTextResourceComment(FSRef file);

}  // namespace od
