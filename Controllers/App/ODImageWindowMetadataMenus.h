// The image window's EXIF and GPS menus. The GPS position dialog and removing the
// position change the open image (the document is marked changed; a save writes them);
// the EXIF editor, reverse geotagging, applying a track and the KML and GPX exports act
// on the image's file and need it saved: the file is then read again into the window.
// Opening and showing a GPS track are the application's and work without an image.
#pragma once

#include <functional>

class QMenuBar;

namespace od {

class ODImageDocumentWindowController;

void addImageWindowMetadataMenus(QMenuBar* bar, std::function<ODImageDocumentWindowController*()> currentWindow);

/// Add or Edit GPS Position… of an image window: the dialog starts at the image's
/// position, else at the map's default position; a position written marks the document.
void addOrEditImageGPSPosition(ODImageDocumentWindowController& window);
/// Remove GPS Position of an image window: marks the document when a position went.
void removeImageGPSPosition(ODImageDocumentWindowController& window);

}  // namespace od
