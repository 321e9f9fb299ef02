// The entries by which the image window, the application and the browser open the
// metadata editors: each makes the dialog, runs it modally for the host (which may be
// null) and hands back what the caller writes or marks.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Bridge/BrowserBridge/ODBrowserBridge.h"

namespace od {

class ODImageDocumentDataBridge;
class ODUndoManaging;

/// "File Info…" of an image: true after OK (the caller marks the document as changed).
bool runEditFileInfoDialog(const std::shared_ptr<ODImageDocumentDataBridge>& data, const std::string& fileURL,
                           QWidget* host);
/// The colour management settings, for an image (its data and undo manager) or for the
/// application (both null); markDocumentChanged runs after OK when the image's profile
/// changed. True after OK.
bool runEditColorProfileDialog(const std::shared_ptr<ODImageDocumentDataBridge>& data,
                               std::shared_ptr<ODUndoManaging> undoManager, QWidget* host,
                               std::function<void()> markDocumentChanged);

/// A GPS position as the dialog takes and gives it: signed degrees (south and west
/// negative), the altitude and the extended values with their flags.
struct ODGPSDialogPosition {
  double latitude = 0, longitude = 0;
  bool shouldSetAltitude = false;
  double altitude = 0;
  bool shouldSetExtendedInfo = false;
  double distance = 0, bearing = 0, direction = 0, pitch = 0, roll = 0;
};
/// The position after OK (the altitude and the extended values 0 unless their flags are
/// set); none after Cancel.
std::optional<ODGPSDialogPosition> runEditGPSExtendedDialog(const ODGPSDialogPosition& preset, QWidget* host);

/// The EXIF editor for the first selected file: after OK the changes, which the caller
/// applies to every selected file ("Edit EXIF", ODBrowserBridge::browserChangeEXIF);
/// none after Cancel.
std::optional<std::vector<ODExifToolProperty>> runEXIFEditorForFile(const std::string& path, QWidget* host);

}  // namespace od
