/*
 * Builds the record of services that a camera download calls and installs it, tying the download
 * to the date and icon commands.
 */
#include "Backend/BrowserCommands/CameraDownloadFileServices.h"

#include "Backend/BrowserCommands/IconSets.h"
#include "Backend/Shared/Batch/CameraDownload.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Metadata/Dates/CaptureDates.h"

namespace od {

void installStandardCameraDownloadServices(std::function<std::string()> importProfilePath) {
  CameraDownloadServices services;
  services.setFileDatesFromCaptureDate = [](ODBContextManager* context, const FSRef* file) {
    setFileDatesFromEXIFDate(context, nullptr, nullptr, false, file);
  };
  services.createIconAndPreview = [](ODBContextManager* context, const FSRef* file) {
    // The icon maker takes the file by reference, so a null pointer has to be stopped before it is
    // dereferenced.
    if (file) createFileIconAndPreview(context, *file, 0, kReportToBatch, false, nullptr, 0);
  };
  services.importProfilePath = std::move(importProfilePath);
  installCameraDownloadServices(std::move(services));
}

}  // namespace od
