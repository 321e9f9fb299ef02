// The browser's File > Export commands: "Crop for Photo Service…" and "Picture Frame…"
// with their dialogs, and "DCF Folder…", "Apple TV…", "IPTC Texts…" and "jAlbum…".
#pragma once

#include "Browser/FileCommandDialogs/ODCropPhotoServiceDialogs.h"

namespace od {

class ODBrowserWindow;

/// The DCF export: a folder panel, then the next free numbered folder of its "DCIM"
/// (100PHOTO to 999PHOTO, a failure told) filled in the background.
void dcfCompatibleFileSystem(ODBrowserWindow& window);
/// The selected files copied for the TV into the chosen folder, in the background.
void appleTV(ODBrowserWindow& window);
/// The IPTC texts of the selected files into the chosen folder.
void iptcExport(ODBrowserWindow& window);
/// The selection as a project folder of the album program in the chosen folder; a
/// failure and the names its lists could not hold are told.
void jAlbum(ODBrowserWindow& window);
/// The picture-frame export: the size dialog over the first selected file, a folder
/// panel, then the conversion of the selected visible files in the background.
void preparePictureFrameDevice(ODBrowserWindow& window);
/// The photo-service crop: the settings, the lists of sources and destinations, then the
/// preview that writes the crops.
void cropPhotoService(ODBrowserWindow& window, const ODCropFolderStore& store);

/// Adds the Export submenu to every browser window's File menu; the store keeps the
/// crop's chosen destination folder.
void installExportCommands(ODCropFolderStore store);

}  // namespace od
