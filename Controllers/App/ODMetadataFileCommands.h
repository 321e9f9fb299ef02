// The metadata commands that act on image files on disk: the EXIF editor, the GPS
// position dialog, removing positions, reverse geotagging, the track window and
// geotagging from a track, and the KML and GPX exports. The browser runs them over its
// selection, an image window over its own file.
//
// A command that changed files tells the rest of the program (noteMetadataFilesChanged):
// browsers showing their folders refresh, and an open image of such a file without
// unsaved changes reads the file again, so the window shows, and a later save keeps,
// what was written.
#pragma once

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace od {

/// The editor for the first file, its changes written into every file; the files written.
std::vector<std::string> editEXIFOfFiles(const std::vector<std::string>& paths, QWidget* host);
/// The position dialog, started at the first file's position (else the map's default
/// position), its answer written into every file; the files written.
std::vector<std::string> addOrEditGPSPositionOfFiles(const std::vector<std::string>& paths, QWidget* host);
/// Removes the positions after one confirmation; the files changed.
std::vector<std::string> removeGPSPositionOfFiles(const std::vector<std::string>& paths);
/// Names the places of the files' positions from the geonames table (offering its
/// download when it is missing); the files looked at.
std::vector<std::string> reverseGeotagFiles(const std::vector<std::string>& paths, QWidget* host);

/// Open GPS Track…: an open panel for track files, then the track window.
void openGPSTrack(QWidget* host);
/// Reads the track files on a worker while a progress window shows the bytes read (its
/// Cancel stops the read), then shows the track window over their points; a read
/// still running is ended first.
void readGPSTrackInBackground(QWidget* host, std::vector<std::string> paths);
/// Show GPS Track: the track window, when a track is loaded.
void showGPSTrack(QWidget* host);
/// Whether a track is loaded.
bool hasGPSTrack();
/// Asks for the camera's time zone, writes the track's positions into the files and
/// shows the count; the files written.
std::vector<std::string> applyGPSTrackToFiles(const std::vector<std::string>& paths, QWidget* host,
                                              bool interpolate);

/// A save panel for one file type, the suggested path preset; none after Cancel.
std::optional<std::string> exportDestinationPanel(QWidget* host, const std::string& suggested, const char* extension);

/// One KML file beside each image file.
void createKMLBesideEachFile(const std::vector<std::string>& paths);
/// One KML file of all the files, at a place chosen in a save panel.
void exportKMLOfFiles(const std::vector<std::string>& paths, QWidget* host);
/// One GPX track of the files' positions, at a place chosen in a save panel.
void exportGPXOfFiles(const std::vector<std::string>& paths, QWidget* host);

/// The files' folders refresh in the browsers; open images of the files that have no
/// unsaved changes read their files again (not while a worker job or a mode of the
/// window works on the image).
void noteMetadataFilesChanged(const std::vector<std::string>& files);

}  // namespace od
