/*
 * Builds each dialog, runs it modally for the host and turns the outcome into a plain return
 * value. The dialog lives no longer than the call, so results are read from it before the function
 * returns. The two functions that return an optional give none unless the run ends in OK, which
 * lets a caller tell Cancel from an empty result.
 */
#include "Metadata/Dialogs/ODMetadataEditorEntries.h"

#include "Metadata/Dialogs/ODEXIFEditorDialog.h"
#include "Metadata/Dialogs/ODEditColorProfileDialog.h"
#include "Metadata/Dialogs/ODEditFileInfoDialog.h"
#include "Metadata/Dialogs/ODEditGPSExtendedDialog.h"

namespace od {

bool runEditFileInfoDialog(const std::shared_ptr<ODImageDocumentDataBridge>& data, const std::string& fileURL,
                           QWidget* host) {
  // A null image gives the same false as Cancel, and no dialog is made.
  if (!data) return false;
  return ODEditFileInfoDialog::editFileInfoDialogWithData(data, fileURL)->runModalForHostWindow(host);
}

bool runEditColorProfileDialog(const std::shared_ptr<ODImageDocumentDataBridge>& data,
                               std::shared_ptr<ODUndoManaging> undoManager, QWidget* host,
                               std::function<void()> markDocumentChanged) {
  auto dialog = ODEditColorProfileDialog::editColorProfileDialogWithDocumentData(data, std::move(undoManager));
  // Set before the run, because OK is handled inside it.
  dialog->markDocumentChanged = std::move(markDocumentChanged);
  return dialog->runModalForHostWindow(host);
}

std::optional<ODGPSDialogPosition> runEditGPSExtendedDialog(const ODGPSDialogPosition& preset, QWidget* host) {
  auto dialog = ODEditGPSExtendedDialog::gpsEditExtendedDialog();
  ODEditGPSExtendedState& s = dialog->state();
  // Splits off the sign: -33.9 becomes 33.9 with hemisphere code 2, which signedLatitude joins
  // again below.
  s.presetPosition(preset.latitude, preset.longitude);
  s.shouldSetAltitude = preset.shouldSetAltitude;
  s.altitude = preset.altitude;
  s.shouldSetExtendedInfo = preset.shouldSetExtendedInfo;
  s.distance = preset.distance;
  s.bearing = preset.bearing;
  s.direction = preset.direction;
  s.pitch = preset.pitch;
  s.roll = preset.roll;
  if (!dialog->runModalForHostWindow(host)) return std::nullopt;
  ODGPSDialogPosition out;
  out.latitude = s.signedLatitude();
  out.longitude = s.signedLongitude();
  out.shouldSetAltitude = s.shouldSetAltitude;
  // An altitude left in the field without its flag is dropped here.
  out.altitude = s.shouldSetAltitude ? s.altitude : 0;
  out.shouldSetExtendedInfo = s.shouldSetExtendedInfo;
  if (s.shouldSetExtendedInfo) {
    out.distance = s.distance;
    out.bearing = s.bearing;
    out.direction = s.direction;
    out.pitch = s.pitch;
    out.roll = s.roll;
  }
  return out;
}

std::optional<std::vector<ODExifToolProperty>> runEXIFEditorForFile(const std::string& path, QWidget* host) {
  auto dialog = ODEXIFEditorDialog::exifEditorDialogForFileAtURL(path);
  if (!dialog->runModalForHostWindow(host)) return std::nullopt;
  return dialog->propertiesToUpdate();
}

}  // namespace od
