// The browser windows' EXIF and GPS menus: the EXIF editor, the GPS position dialog,
// removing positions, reverse geotagging, the track window and geotagging from a track,
// and the KML and GPX exports, each over the files selected in the window.
#pragma once

namespace od {

/// Adds the menus to every browser window made from now on.
void installBrowserMetadataMenus();

}  // namespace od
