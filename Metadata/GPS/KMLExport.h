// The GPS positions of image files exported for map programs: one KML file with a
// placemark (and a small picture) per geotagged image, one GPX file with a track point
// per geotagged image, and a small KML file beside one image. Every file is written
// through a temporary that replaces the target only when whole; a failure is reported
// and answered. Texts taken from files are escaped and made valid UTF-8.
#pragma once

#include <string>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class LeftOutFiles;
class MadeOutputNames;

class ODBContextManager;

/// The file's signed position and its EXIF capture date ("YYYY:MM:DD hh:mm:ss", empty
/// when none); false when the file has no position.
bool getFileGPSPositionAndDate(const std::string& path, double* latitude, double* longitude, std::string* date);
/// The capture date as a GPX time: the camera's clock time labelled UTC.
std::string gpxTimeFromEXIFDate(const std::string& exifDate);
/// Text for XML content: &, < and > escaped, invalid UTF-8 and control characters
/// replaced.
std::string xmlEscapedText(const std::string& text);
/// The file's picture as JPEG (quality 0.7), scaled to fit 512 x 512 when larger; empty
/// when it cannot be read.
std::vector<UInt8> placemarkPictureJPEG(ODBContextManager* context, const std::string& path);

/// The collection KML; 0, or the error (reported) when it cannot be written. When no
/// file has a position the file is written and the alert follows.
/// leftOut, when given, names each file without a position (when some file has one: the
/// alert speaks for a KML of none).
OSErr createSingleKML(ODBContextManager* context, const std::vector<std::string>& paths,
                      const std::string& destination, LeftOutFiles* leftOut = nullptr);
/// The GPX track; leftOut, when given, names each file without a position (when some
/// file has one).
OSErr createGPXFile(ODBContextManager* context, const std::vector<std::string>& paths,
                    const std::string& destination, LeftOutFiles* leftOut = nullptr);
/// The per-image KML beside the image (its name with the extension "kml", or the run's
/// next free name when an item holds that one); nothing for a file without a position
/// (answering 0). notes, when given, names a file without a position and a KML that took
/// a free name.
OSErr writeSingleImageKMLFile(ODBContextManager* context, const std::string& path, MadeOutputNames* names = nullptr,
                              LeftOutFiles* notes = nullptr);

}  // namespace od
