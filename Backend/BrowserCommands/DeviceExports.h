// Export commands that write files for other devices and programs: JPEG pictures named
// the way a camera names them on its card ("PICT0001.JPG", at least 160 x 120 pixels,
// a minimal EXIF record), the image files of a folder tree copied with the three
// project files of a web album in every folder, and pictures brought to a picture
// frame's size (fitted whole or cropped to fill) as "PICS0001.JPG" and so on.
#pragma once

#include <string>
#include <vector>

#include "Backend/BrowserCommands/BrowserCrops.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

/// "PICT" (or another prefix) and the number with at least four digits, then ".JPG".
std::string numberedDeviceFileName(const char* prefix, std::size_t number);

/// The pictures of the files as PICT0001.JPG ... in the folder (numbered by position;
/// a file that cannot be opened, or opens only in part, keeps its number unused). The
/// callback's cancel answer ends the run after the current file. Answers the notice
/// that names the files skipped (one sentence each, as a conversion names them); empty
/// when none was.
std::string exportFilesAsDCFPictures(ODBContextManager* context, const std::vector<std::string>& paths,
                              const std::string& destinationFolder, ProgressCallback callback, void* callbackContext);

/// The numbered folder a DCF export writes into, or the message that says why none
/// could be made (folder empty then).
struct DCFExportFolder {
  std::string folder;
  std::string message;
};
/// Makes "DCIM" inside the chosen folder when it is missing, then the first numbered
/// folder from 100PHOTO to 999PHOTO that does not exist yet (numbers taken are never
/// reused). A "DCIM" that cannot be made, a numbered folder that cannot be made for
/// another reason than existing, and every number taken are told, with nothing written.
DCFExportFolder makeDCFExportFolder(const std::string& chosenFolder);

/// The album files of one folder: "albumfiles.txt", "comments.properties" and
/// "meta.properties", lines ended by CR LF. Names are written as Latin-1 bytes, which
/// the album program reads; in the two ".properties" files a character outside Latin-1,
/// a control character and the backslash are written as that format's escapes ("\u0142",
/// "\\"). A name "albumfiles.txt" cannot hold (outside Latin-1, a line break, bytes that
/// are no UTF-8) is not listed there but kept in unlisted, for the caller to name.
struct WebAlbumTexts {
  std::string albumFiles, comments, meta;
  std::vector<std::string> unlisted;
  /// Adds a copied picture of the folder.
  void addPicture(const std::string& name);
  /// Adds a line of the album list (a sub-album's folder, an item copied or not).
  void addListed(const std::string& name);
};
/// The image files of the source folder tree copied into the destination folder (its
/// subfolders made there), with the album files in every folder. Empty files, names
/// that begin with "." and ignored extensions are left out. The first folder that
/// cannot be made or file that cannot be copied ends the export of that folder (the
/// album files then list what was copied) and is answered as a message; names the album
/// lists cannot hold are added to unlisted when given.
std::string exportFolderAsWebAlbum(ODBContextManager* context, FSRef sourceFolder, FSRef destinationFolder,
                                   std::vector<std::string>* unlisted = nullptr);

/// A selected item of an album export.
struct AlbumSelectionItem {
  std::string path;
  bool isFolder = false;
  bool isFile = false;
};
/// What an album export could not do: the message of the failure that ended it, and the
/// names that the album lists could not hold.
struct AlbumExportResult {
  std::string message;
  /// The notice naming the selected files left out because their pictures do not read
  /// whole (empty when none was).
  std::string skipped;
  std::vector<std::string> unlisted;
};
/// The project folder of the album program from the selection, in its order: each file
/// copied into the album folder, each folder copied as a sub-album (its own album files
/// inside), and the three album files of the album folder written last, replacing
/// earlier ones. The first folder that cannot be made or file that cannot be copied
/// ends the visit; the album files then list only what was copied.
AlbumExportResult exportSelectionAsAlbum(ODBContextManager* context, const std::vector<AlbumSelectionItem>& items,
                                         const std::string& albumFolder);

/// The source rectangle of a picture cropped to fill a frame of the aspect W x H.
PixelRect pictureFrameCropSource(SInt64 width, SInt64 height, SInt64 frameWidth, SInt64 frameHeight);
/// A new image (the caller releases it) of the document's picture in a frame of the
/// size: cropped to fill with crop set, else fitted whole. Null without a document.
CGImageRef createPictureFrameImage(ODDocumentData* document, SInt64 width, SInt64 height, bool crop);
/// The pictures of the files at the frame's size (pictureFrameWidth x Height, fitted
/// with pictureFrameCropping 1, else cropped) as PICS0001.JPG ... in the folder; only
/// files that open whole take a number. Answers the notice that names the files
/// skipped; empty when none was.
std::string preparePictureFrameDevice(ODBContextManager* context, const std::vector<std::string>& paths,
                               const std::string& destinationFolder, ProgressCallback callback,
                               void* callbackContext);

}  // namespace od
