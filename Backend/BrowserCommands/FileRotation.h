// The browser's commands that turn image files on disk and repair or shift the date
// and orientation entries of their EXIF data, one file in place each: turns and flips
// by a fixed kind (losslessly for JPEG files, else by reopening and saving page by
// page), turning a JPEG upright by its EXIF orientation, correcting duplicate or wrong
// orientation entries, rebuilding or removing the EXIF thumbnail, shifting the EXIF
// capture date, and recovering a JPEG whose file runs on past its image data.
//
// Every command keeps the file's creation date, and its modification date when
// keepsFileDateAfterChangeOfMetadata is on; a changed file is only ever replaced whole.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class LeftOutFiles;

/// Rotation kinds of the browser: 0 a quarter turn counter-clockwise, 1 a half turn,
/// 2 a quarter turn clockwise, 3 a mirror left to right, 4 a mirror top to bottom.
/// Kind 5 is the transverse (mirror across the anti-diagonal) that turns a picture of
/// EXIF orientation 7 upright; the browser offers it only through the EXIF commands.
enum FileRotationKind : int {
  kRotateCounterclockwise = 0,
  kRotateHalfTurn = 1,
  kRotateClockwise = 2,
  kFlipHorizontal = 3,
  kFlipVertical = 4,
  kTransverse = 5,
};

class ODDocumentData;

/// The current page of an open document turned or flipped by kind (no undo step).
void turnDocumentByKind(ODBContextManager* context, ODDocumentData* document, int kind);

/// The lossless transform code of rotateJPEGFileLossless for a kind; 0 for none.
int losslessAngleOfRotationKind(int kind);
/// The transform code to apply to the stored pixels of a picture of the EXIF
/// orientation so that it stands upright (orientation 1) turned as the code asks of what
/// is shown; 0 when the stored pixels are already that.
int losslessAngleOfShownTurn(int angle, UInt64 orientation);

/// The answers of the rotation question asked before a JPEG whose sides are not
/// multiples of 8 is turned losslessly (its edge blocks are cut away).
inline constexpr int kRotationQuestionGoOn = 1;
inline constexpr int kRotationQuestionCancel = 2;
inline constexpr int kRotationQuestionGoOnForAll = 3;
/// The name of the dialog request that asks it (parameter: the file's name).
inline constexpr const char* kRotationQuestionDialog = "showPrepareJPEGRotationDialog";

/// Turns or flips the file by kind. *warn (in: the question may be asked; out: cleared
/// when the user asked not to be asked again or warnings are off). True when turned.
/// Files of 1,024 bytes or less are never touched. A file whose picture does not read
/// whole (cut, damaged, no picture) or that cannot be replaced (a read-only file or
/// folder) is left byte for byte as it was and named in leftOut (without one, told at
/// once).
bool rotateOrFlipImageFile(ODBContextManager* context, FSRef file, int kind, bool rebuildIcon, bool* warn,
                           LeftOutFiles* leftOut = nullptr);
/// The same with an integer flag, written back as 0 or 1; true when the file was turned.
bool rotateFileWithKind(ODBContextManager* context, int kind, int* warningFlag, FSRef file,
                        LeftOutFiles* leftOut = nullptr);
/// A .jpg or .jpeg file turned upright by its EXIF orientation (3, 6, 7, 8; the other
/// values and files without EXIF are left alone); refused as rotateOrFlipImageFile says.
/// False when the file needed a turn and was not turned. *turned (when given) tells
/// whether the file was turned (false too for one that needed no turn).
bool rotateJPEGByEXIFOrientation(ODBContextManager* context, FSRef file, LeftOutFiles* leftOut = nullptr,
                                 bool* turned = nullptr);
/// What a turn by EXIF orientation that turned nothing answers of the file: that it was
/// left as it was, and why (locked or immutable, or its orientation asks for no turn).
std::string leftUnturnedText(const std::string& path);

/// The EXIF orientation of IFD0; -1 without EXIF, 1 when the entry is missing.
int readEXIFOrientationOfFile(const FSRef* file);

/// Duplicate orientation entries removed and both orientations set upright. False when
/// the file was in use by another program (named in leftOut) and left as it was.
bool correctEXIFOrientationTags(ODBContextManager* context, FSRef file, LeftOutFiles* leftOut = nullptr);
/// A new EXIF thumbnail from the picture of a .jpg file (turning it upright first when
/// its orientation asks for a turn). Empty when done; else why nothing was written (no
/// JPEG, a file that cannot be replaced, a picture not read whole, a turn that cannot be
/// made losslessly).
std::string rebuildEXIFPreviewOfJPEG(ODBContextManager* context, bool keepNonStandard, FSRef file);
/// Takes the EXIF preview out of the file. A file that holds none is not written, and the
/// answer says so (empty when the preview was removed or the removal failed).
std::string removeEXIFThumbnailOfFile(ODBContextManager* context, bool* removed, FSRef file);

/// The six fields of a 19-character EXIF date text "YYYY:MM:DD HH:MM:SS" (year, month,
/// day, hour, minute, second); none for any other text.
std::optional<std::array<int, 6>> parseEXIFDateText(const std::string& text);
/// The date text of six fields, each normalised by the calendar first (a second of 61
/// is the next minute, a month of 13 January of the next year).
std::string normalisedEXIFDateText(const std::array<int, 6>& fields);
/// Shifts the EXIF and XMP capture dates by the six numbers (added to year, month, day,
/// hour, minute, second). An AVI, MRW or MPG file with a thumbnail sidecar has the
/// sidecar changed instead. False (log line 1036) without an EXIF date or when the
/// metadata tool fails (with an alert).
bool changeEXIFDateOfFile(ODBContextManager* context, const std::array<SInt16, 6>& timeChange, UInt32 creation,
                          UInt32 modification, FSRef file);

/// The name of a repaired copy: the name without its extension cut to its first 22
/// characters (never inside a character), then "(fix).jpg".
std::string fixedJPEGFileName(const std::string& name);
/// A JPEG with bytes behind its image gets a repaired copy beside it (the next free name
/// when one exists already); the damaged file stays as it was. The new file's
/// reference goes to *written when given. True when a copy was written; else *reason
/// (when given) says why none was, as the rest of a notice's sentence.
bool fixJPEGFileLength(ODBContextManager* context, FSRef file, FSRef* written = nullptr,
                       std::string* reason = nullptr);

}  // namespace od
