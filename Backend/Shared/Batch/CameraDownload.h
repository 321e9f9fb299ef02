// What a camera download asks of the batch engine: the destination folder and name of
// each file before it is fetched (roll folders, a number offset, clashes numbered),
// the per-file options after it arrived (turned upright by its orientation), and the
// final step over the downloaded files (sorted into folders, renamed with a saved rename
// setting, handed to the program the user chose as arguments, never as a shell line).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Platform/CarbonCore/Files.h"

namespace od {

class ODBContextManager;

/// What a download asks of the program's higher services; a service left empty is a
/// step passed over.
struct CameraDownloadServices {
  /// The file's creation and modification dates set from its capture date.
  std::function<void(ODBContextManager*, const FSRef*)> setFileDatesFromCaptureDate;
  /// A custom icon and preview for the file, made with the context's save settings.
  std::function<void(ODBContextManager*, const FSRef*)> createIconAndPreview;
  /// The profile file chosen for imports; empty for none.
  std::function<std::string()> importProfilePath;
};
void installCameraDownloadServices(CameraDownloadServices services);

/// The name the file is stored under; *folder may become the download's roll folder.
std::string makeCameraDownloadName(ODBContextManager* context, FSRef* folder, const std::string& cameraName);
/// The EXIF orientation (tag 274) of the file's first directory; -1 without one.
void readEXIFOrientationOfFile(std::int64_t* orientation, const FSRef* file);
/// Replaces the profile embedded in the JPEG file in place; a failure is reported as a
/// file error with the file's name. False on failure.
bool embedICCProfileInJPEG(ODBContextManager* context, const void* profile, std::size_t length, const FSRef* file);
/// After a file arrived: the IPTC template "ODDownloadApplyIPTC" of the "IPTC" support
/// folder applied ("ODImageCaptureApplyIPTC"; a raw or media file gets it in an XMP
/// sidecar and nothing else), then for a JPEG the import profile embedded
/// ("ODImageCaptureAddICC") and the picture turned upright
/// ("ODImageCaptureRotateAfterDownload": losslessly, only where the turn keeps every
/// pixel, else left as it came with its orientation tag), for a JPEG or TIFF a custom
/// icon and preview ("ODImageCaptureAddIcon"); the file is recorded for the final step.
/// True when the file stands whole and right afterwards (a turned picture has the
/// camera's sides, exchanged where the turn crosses them), so that the camera's copy
/// may go.
bool processDownloadedFile(ODBContextManager* context, const FSRef* file);
/// The lossless transform (rotateJPEGFileLossless's angle) that makes a picture of the
/// EXIF orientation upright; 0 for an upright or unknown one.
int losslessTurnForOrientation(std::int64_t orientation);
/// Appends the file to the download's list.
void rememberDownloadedFile(const FSRef* file);
/// The download's files, in their order.
std::vector<std::string> downloadedFiles();
/// The final step: every file dated by its capture date, sorted by the download kind, renamed with "ODDownloadApplyRename",
/// then (with openWithProgram) the program started with the files' paths as arguments;
/// the list emptied.
void finishCameraDownload(ODBContextManager* context, bool openWithProgram, const std::string& program);
/// Starts the program with the paths as its arguments (no shell); false when it could
/// not be started.
bool openFilesWithApplication(const std::string& program, const std::vector<std::string>& paths);

}  // namespace od
