// Icons made from images: a file's custom icon and preview in its resource fork (and,
// for the desktop's file managers, its freedesktop thumbnails from the same preview), an
// image as the icon of the folder that holds it, and icon files built from a folder of
// PNG images named by their sizes: a Mac .icns from the parts ("icon_16x16.png" ...
// "icon_512x512@2x.png") anywhere in the folder or from an .iconset folder, and a
// Windows .ico from the parts "16x16.png" ... "256x256.png". The icon file is written
// beside the folder.
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
struct T_SavePrefsRecS;

/// The largest icon family built from parts, in bytes.
inline constexpr std::size_t kLargestIconFamily = 2048000;
/// The error of a file or folder the user may not write.
inline constexpr OSErr kNoAccessPrivileges = -5000;
/// The message of a preview the user may not write, and the alert of locked files.
inline constexpr SInt32 kPreviewNotPermittedMessage = 182;
inline constexpr const char* kLockedFilesAlert =
    "Ordalith can't create some preview because one or more of the selected files are 'locked'. Please check Mac OS "
    "file permissions using 'Get Info' in the Finder.";

/// A new custom icon and preview for the file from a preview of at most 1,024 pixels of
/// its image, turned by angle (90 clockwise, 270 counter-clockwise; the file's own image
/// is never turned): the old icon resources are removed and an 'icns' -16455 written into
/// the resource fork (a damaged fork replaced by a fresh one), the custom-icon flag set,
/// Finder flag 0x0010 and the dates kept; with "ODShouldChangeImageFileCreatorWhileOpening"
/// the file becomes the document's type ('EPSF' for EPS files) with creator 'ODLT'. With
/// convertAndModifyCreateIconPreviewOnlyIfNotExists in modes 1 and 4 a file that has the
/// icon already, or an .icns file, is left alone. Errors are shown only with showAlerts: a
/// file or folder the user may not write gives the locked-files alert once per context in
/// modes 1, 2 and 4, else message 182; others are reported by the mode. True on success
/// (also when nothing needed doing, and when the image cannot be opened and the user did
/// not cancel).
bool createFileIconAndPreview(ODBContextManager* context, FSRef file, int status, int reportMode, bool showAlerts,
                              const T_SavePrefsRecS* savePrefs, int angle);

/// The image at urlPath (a path or a file URL) fitted, centred and never enlarged into a
/// 1,024 x 1,024 icon that becomes the custom icon of the folder holding it. True when set.
bool setFolderIconFromImage(ODBContextManager* context, const std::string& urlPath);

/// kind 0: "<folder>.icns" from the parts; 1: "<folder>.ico" from the parts whose
/// pixel size is the size in their name; 2: an .iconset folder's "<name>.icns" from its
/// parts. Alerts tell of a folder without parts and of kind 2 without the .iconset
/// extension. True when an icon file was written.
bool createIconSetFromFolder(ODBContextManager* context, const std::string& folderPath, int kind);

}  // namespace od
