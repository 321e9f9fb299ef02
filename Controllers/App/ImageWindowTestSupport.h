// Test support for the image window as the user gets it: the program launched with a
// picture, its one document and that document's image window.
#pragma once

#include <string>

#include "Controllers/App/AppTestSupport.h"
#include "Controllers/App/ODQtInterface.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"

namespace od::apptest {

class ImageWindowFixture : public AppFixture {
 protected:
  ImageWindowFixture() { launchesInSetUp = false; }
  /// Launches the program with the file; its image window, or null when the launch did
  /// not open exactly one image document with one window.
  ODImageDocumentWindowController* launchWith(const std::string& path) {
    installQtInterface();
    user.install();
    controller->finishLaunching({path});
    started = true;
    if (controller->documents().size() != 1) return nullptr;
    document = std::dynamic_pointer_cast<ODImageDocument>(controller->documents().front());
    if (!document || document->windowControllers().size() != 1) return nullptr;
    return dynamic_cast<ODImageDocumentWindowController*>(document->windowControllers().front().get());
  }
  ODImageDocumentPtr document;
};

}  // namespace od::apptest
