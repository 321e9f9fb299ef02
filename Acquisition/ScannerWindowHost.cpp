/*
 * Loads the scanner window's plug-in on the scan command and holds the one controller it makes
 * until its window closes. After that the two sides talk through the notification center: a
 * reported file is opened as a document, a newly chosen folder is stored for next time, and a
 * close lets the controller go. The scan and folder observers outlast single windows, while the
 * close observer is renewed for each.
 */
#include "Acquisition/ScannerWindowHost.h"

#include <cstdio>

#include "Acquisition/ScanlinkController.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"

namespace od {

ScannerWindowHost& ScannerWindowHost::shared() {
  static ScannerWindowHost host;
  return host;
}

ScannerWindowHost::ScannerWindowHost() {
  // The sender is passed on unchanged because the close observer recognises its controller by that
  // address.
  host_.post = [](const std::string& name, const void* object, capturepane::Info info) {
    ODNotificationCenter::defaultCenter().postNotificationName(name, object, std::move(info));
  };
  host_.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  host_.saneSessions = saneSessionCount;
  scanToken_ = ODNotificationCenter::defaultCenter().addObserver(
      capturepane::kDidScanToURLNotification,
      ODNotificationCenter::InfoObserver([this](const ODNotificationCenter::Notification& n) { scanToURLFinished(n); }));
}

ScannerWindowHost::~ScannerWindowHost() {
  // The observers go before the controller, so nothing posted while it is torn down can reach a
  // half-destroyed host. A token of 0 means not registered.
  ODNotificationCenter::defaultCenter().removeObserver(scanToken_);
  if (closeToken_) ODNotificationCenter::defaultCenter().removeObserver(closeToken_);
  if (chooseToken_) ODNotificationCenter::defaultCenter().removeObserver(chooseToken_);
  controller_.reset();
}

bool ScannerWindowHost::scanImage() {
  if (controller_) {
    controller_->showWindow();
    return true;
  }
#ifdef OD_CAPTUREPANE_BUILD_PATH
  const std::string buildPath = OD_CAPTUREPANE_BUILD_PATH;
#else
  const std::string buildPath;
#endif
  std::string why;
  // The factory gets the address of host_, so host_ must outlive the controller; the destructor
  // resets the controller while the members still exist.
  auto factory = reinterpret_cast<capturepane::CapturepaneFactory>(loadBuiltInPlugInEntry(
      capturepane::kCapturepaneFileName, pluginPath_, buildPath, capturepane::kCapturepaneFactorySymbol, &why));
  std::unique_ptr<capturepane::ScannerWindowControllerProtocol> made(factory ? factory(&host_) : nullptr);
  // Reached both when the entry was not found and when the factory made nothing. controller_ is
  // still null, so the next scan command tries afresh.
  if (!made) {
    std::fprintf(stderr, "[OD] The scanner window plug-in could not be loaded (%s)\n", why.c_str());
    return false;
  }
  ODFolderAccessController& folders = ODFolderAccessController::sharedFolderAccessController();
  // An empty stored path counts as none and leads to the chooser.
  if (auto stored = folders.pathForKey(kImageCaptureDownloadToPathKey, std::nullopt); stored && !stored->empty()) {
    made->setDownloadsDirectory(*stored);
  } else if (chooseFolder_) {
    // Without a choice the window still opens; it scans once it has a folder.
    if (auto chosen = chooseFolder_(getLocalizedString("Choose a Folder"),
                                    getLocalizedString("Choose a folder where scanned images will be stored."))) {
      folders.setPathForKey(*chosen, kImageCaptureDownloadToPathKey);
      made->setDownloadsDirectory(*chosen);
    }
  }
  controller_ = std::move(made);
  // Registered with the first window and kept, so later windows do not add a second observer.
  if (!chooseToken_)
    chooseToken_ = ODNotificationCenter::defaultCenter().addObserver(
        capturepane::kDidChooseDownloadsFolderNotification,
        ODNotificationCenter::InfoObserver([](const ODNotificationCenter::Notification& n) {
          if (const std::string* folder = userInfoValue<std::string>(n.userInfo, "folder"); folder && !folder->empty())
            ODFolderAccessController::sharedFolderAccessController().setPathForKey(*folder,
                                                                                 kImageCaptureDownloadToPathKey);
        }));
  // Listens to this controller alone, given as the sender, and so has to follow the assignment of
  // controller_.
  closeToken_ = ODNotificationCenter::defaultCenter().addObserver(
      capturepane::kWindowWillCloseNotification,
      ODNotificationCenter::InfoObserver([this](const ODNotificationCenter::Notification& n) { scanWindowWillClose(n); }),
      controller_.get());
  controller_->showWindow();
  return true;
}

void ScannerWindowHost::scanWindowWillClose(const ODNotificationCenter::Notification& n) {
  // Closes from any other sender, or arriving after the controller has gone, are ignored.
  if (!controller_ || n.sender != controller_.get()) return;
  ODNotificationCenter::defaultCenter().removeObserver(closeToken_);
  // Zeroed so that the destructor does not remove the same token again.
  closeToken_ = 0;
  // The close is still running inside the controller's window: it goes afterwards.
  std::shared_ptr<capturepane::ScannerWindowControllerProtocol> leaving(controller_.release());
  // The empty task exists only to hold the last reference until the main queue has run it.
  // controller_ is null already, so a new scan may open a window before then.
  performOnMainThread([leaving] {});
}

void ScannerWindowHost::scanToURLFinished(const ODNotificationCenter::Notification& n) {
  const std::string* url = userInfoValue<std::string>(n.userInfo, "url");
  auto* controller = ODDocumentController::sharedDocumentController();
  if (!url || url->empty() || !controller) return;
  ODError error;
  // A cancelled opening is the user's own choice and shows no error.
  if (!controller->openDocumentWithContentsOfURL(*url, true, &error) && !isCancellation(error))
    interfaceServices().presentError(error);
}

}  // namespace od
