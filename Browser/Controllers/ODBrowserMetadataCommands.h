// What the browser container's metadata commands ask of the interface: the dialogs and
// panels they show, the track sheet, and the word that files changed. The application
// installs the Qt answers; tests install their own. A missing answer is taken as Cancel.
// Main thread only.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Utils/FoundationDates.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Metadata/GPS/GPSPositions.h"
#include "Metadata/GPS/TrackFiles.h"

namespace od {

class ODBrowserContainer;

struct ODTrackRunState;
class ODImageDocumentDataBridge;
class ODFileOperation;

/// The thirteen switches of the change-EXIF dialog, with their user-defaults keys.
inline constexpr std::size_t kChangeEXIFSwitchCount = 13;
const std::array<const char*, kChangeEXIFSwitchCount>& changeEXIFSwitchKeys();
/// The EXIF field key ("ODCameraMaker" …) each switch stands for, in the same order.
const std::array<const char*, kChangeEXIFSwitchCount>& changeEXIFFieldKeys();

/// The position dialog's values: signed degrees, the extended values and their two
/// check boxes.
struct ODGPSPositionValues {
  GPSDetails details;
  bool shouldSetAltitude = false;
  bool shouldSetExtendedInfo = false;
};

struct ODBrowserMetadataServices {
  /// The EXIF editor of the file: the properties to write, none for Cancel.
  std::function<std::optional<std::vector<ODExifToolProperty>>(const std::string& file)> exifEditor;
  /// The edit/add EXIF dialog preset with maker, model, software and date; OK stores
  /// its fields where the action reads them.
  std::function<bool(const std::vector<std::string>& exifData)> editAddEXIFData;
  /// The change-EXIF dialog over the record shown (none) with the switches (changed in
  /// place on OK): the fields to write, none for Cancel. switchOnEdit: the dialog for
  /// several files, whose fields stay editable and switch on when the user edits them.
  std::function<std::optional<EXIFFieldDictionary>(const std::optional<EXIFFieldDictionary>& record,
                                                   std::array<bool, kChangeEXIFSwitchCount>& switches,
                                                   bool switchOnEdit)>
      changeEXIF;
  /// A dialog that keeps its settings in the preferences, by name ("deleteEXIFTags",
  /// "shiftFileDate", "shiftEXIFDate", "setEXIFDate", "setEXIFDateFromFileName",
  /// "changeOrientationValue", "removeJPEGMetadata", "copyEXIFTagsToCaption",
  /// "findReplaceIPTC"); whether the user pressed OK. preset: the date "setEXIFDate"
  /// starts from.
  std::function<bool(const std::string& dialog, std::optional<Date> preset)> settingsDialog;
  /// The set-file-date dialog (name, folder flag, preset dates): the two dates.
  std::function<std::optional<std::pair<Date, Date>>(const std::string& name, bool folder,
                                                     std::optional<Date> creation, std::optional<Date> modification)>
      setFileDate;
  /// The JPEG resolution dialog over the pixel size (0 x 0 for several files).
  std::function<std::optional<double>(long width, long height)> jpegResolution;
  /// The type-and-creator dialog over the first file; OK stores the choices where the
  /// change reads them.
  std::function<bool(const std::string& firstFile)> changeFileTypeCreator;
  /// The comment dialog preset with the first file's comment.
  std::function<std::optional<std::string>(const std::string& comment)> editComment;
  /// The position dialog over the start values.
  std::function<std::optional<ODGPSPositionValues>(const ODGPSPositionValues& start)> gpsPosition;
  /// A save panel for one file type, the suggested path preset; an open panel for one file.
  std::function<std::optional<std::string>(const std::string& suggestedPath, const std::string& extension)>
      savePanel;
  std::function<std::optional<std::string>()> openFilePanel;
  /// The IPTC file-data dialog over the loaded data of the file (its IPTC record is
  /// edited in place); several: the data is written to several files. Whether OK.
  std::function<bool(const std::shared_ptr<ODImageDocumentDataBridge>& data, const std::string& file, bool several)>
      fileInfoDialog;
  /// The single file's dialog that steps through the view's files: the container, the
  /// first file's data and path, and the visible regular files of the view in order.
  /// Without it the plain dialog above runs.
  std::function<void(ODBrowserContainer& container, const std::shared_ptr<ODImageDocumentDataBridge>& data,
                     const std::string& file, const std::vector<std::string>& files)>
      browserFileInfoDialog;
  /// Tells the user (one OK button).
  std::function<void(const std::string& message)> tellUser;
  /// The loaded track's points (empty for none) and the camera's time zone (seconds from
  /// GMT; none for Cancel).
  std::function<std::vector<TrackPoint>()> trackPoints;
  std::function<std::optional<long>()> cameraTimeZone;
  /// The track sheet over a run: shown while the operation runs; cancel stops the run.
  /// The sheet closes itself when the operation finishes.
  std::function<void(const std::shared_ptr<ODFileOperation>& operation,
                     const std::shared_ptr<ODTrackRunState>& state, std::function<void()> cancel)>
      trackSheet;
  /// Files a command changed outside an undoable action (their folders refresh, open
  /// images read them again).
  std::function<void(const std::vector<std::string>& files)> filesChanged;
};
const ODBrowserMetadataServices& browserMetadataServices();
void installBrowserMetadataServices(ODBrowserMetadataServices services);

/// The sign of a stored map coordinate: the direction value 1 makes it negative.
double signedMapCoordinate(double value, long direction);

}  // namespace od
