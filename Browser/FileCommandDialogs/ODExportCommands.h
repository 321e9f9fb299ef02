// The browser's export commands that run a dialog first: File > Export > "Crop for Photo
// Service…" and "Picture Frame…".
#pragma once

#include "Browser/FileCommandDialogs/ODCropPhotoServiceDialogs.h"

namespace od {

class ODBrowserWindow;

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
