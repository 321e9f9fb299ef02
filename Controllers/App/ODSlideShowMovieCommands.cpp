#include "Controllers/App/ODSlideShowMovieCommands.h"

#include <memory>

#include "Backend/Utils/ODProgressListener.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/FileOperations/Palette/ODFileOperationsPaletteWindow.h"
#include "Controllers/App/ODAlertDialog.h"
#include "Controllers/App/ODMetadataFileCommands.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "Controllers/DocumentModel/ODDocument.h"
#include "SlideShow/ODSlideShowController.h"

namespace od {

void runSlideShowMovieExport(const std::vector<std::string>& paths, bool isFromBrowser) {
  if (paths.empty()) return;
  const std::optional<std::string> movie =
      exportDestinationPanel(nullptr, getLocalizedString("Slideshow.mov"), "mov");
  if (!movie) return;
  struct Outcome {
    bool written = false;
    std::string error;
  };
  auto outcome = std::make_shared<Outcome>();
  ODProgressListener& listener = ODProgressListener::sharedInstance();
  listener.performSelectorInBackground(
      [outcome, paths, movie = *movie, isFromBrowser,
       sound = ODFolderAccessController::sharedFolderAccessController().slideShowAudioPath()] {
        const ProgressCallback callback = ODProgressListener::progressCallback();
        void* context = ODProgressListener::sharedInstance().progressCallbackContext();
        outcome->written = ODSlideShowController::exportSlideShowForPaths(
            paths, movie, isFromBrowser,
            [callback, context](int code, const std::string* text, bool* cancel) {
              UInt8 stop = 0;
              callback(SInt16(code), context, text, &stop);
              if (stop) *cancel = true;
            },
            &outcome->error, sound);
      },
      nullptr, std::string(), true,
      [outcome, movie = *movie](bool stopped, const std::shared_ptr<void>&) {
        if (outcome->written) {
          sendDesktopNotification(getLocalizedString("Export Slide Show to Movie"),
                                  stringWithName(getLocalizedString("Movie file \"%@\" created"), movie));
        } else if (!stopped && !outcome->error.empty()) {
          // No supported files has its own alert (the error stays empty then).
          ODAlertDialog::tellUser(getLocalizedString("The slide show could not be written as a movie."), outcome->error);
        }
      },
      nullptr, std::nullopt, true);
}

}  // namespace od
