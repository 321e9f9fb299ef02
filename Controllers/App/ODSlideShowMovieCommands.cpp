/*
 * Runs a movie export from the question for its destination to the report at its end. The calling
 * thread picks the folder, asks for the file and remembers where it goes, then hands the work to
 * the shared progress listener. The worker and the end handler share one outcome object: the first
 * fills it with success, error text and skipped files, the second reads it to choose between
 * notification and alerts. An empty list of paths or a cancelled panel ends it before any work
 * begins.
 */
#include "Controllers/App/ODSlideShowMovieCommands.h"

#include <filesystem>
#include <memory>

#include "Backend/Utils/Files/OutputNames.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/ODProgressListener.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/FileOperations/Palette/ODFileOperationsPaletteWindow.h"
#include "Controllers/App/ODAlertDialog.h"
#include "Controllers/App/ODMetadataFileCommands.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "Controllers/DocumentModel/ODDocument.h"
#include "SlideShow/ODSlideShowController.h"

namespace od {

namespace {
/// The folder the last movie was written into.
constexpr const char* kLastMovieFolderKey = "ODSlideShowExportMovieLastFolder";
}  // namespace

void runSlideShowMovieExport(const std::vector<std::string>& paths, bool isFromBrowser) {
  if (paths.empty()) return;
  // The panel starts in the folder of the last movie, else in the user's Pictures.
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  std::string folder = defaults.stringForKey(kLastMovieFolderKey).value_or("");
  std::error_code ec;
  // A remembered folder that has since been removed counts as none; the error code keeps
  // is_directory from throwing.
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) folder = xdgUserDirectory("XDG_PICTURES_DIR", "Pictures");
  // The suggested name is one nothing holds: an earlier movie, or a link there, is not
  // offered for replacing.
  const std::string suggested = MadeOutputNames().place(folder, getLocalizedString("Slideshow.mov"));
  const std::optional<std::string> movie =
      exportDestinationPanel(nullptr, (std::filesystem::path(folder) / suggested).string(), "mov");
  if (!movie) return;
  // Stored as soon as the panel is confirmed, so the folder is remembered even when the export
  // then fails or is stopped.
  defaults.setObject(PropertyValue(std::filesystem::path(*movie).parent_path().string()), kLastMovieFolderKey);
  struct Outcome {
    bool written = false;
    std::string error, skipped;
  };
  auto outcome = std::make_shared<Outcome>();
  ODProgressListener& listener = ODProgressListener::sharedInstance();
  // The sound path is read while the captures are made, on the calling thread; the worker gets its
  // own copies of the paths and the destination.
  listener.performSelectorInBackground(
      [outcome, paths, movie = *movie, isFromBrowser,
       sound = ODFolderAccessController::sharedFolderAccessController().slideShowAudioPath()] {
        const ProgressCallback callback = ODProgressListener::progressCallback();
        void* context = ODProgressListener::sharedInstance().progressCallbackContext();
        outcome->written = ODSlideShowController::exportSlideShowForPaths(
            paths, movie, isFromBrowser,
            [callback, context](int code, const std::string* text, bool* cancel) {
              // Carries the listener's stop byte over to the exporter's flag, which is only set
              // here and never cleared.
              UInt8 stop = 0;
              callback(SInt16(code), context, text, &stop);
              if (stop) *cancel = true;
            },
            &outcome->error, sound, &outcome->skipped);
      },
      nullptr, std::string(), true,
      [outcome, movie = *movie](bool stopped, const std::shared_ptr<void>&) {
        // Told apart from the result, so skipped files are named even when a movie was written.
        if (!outcome->skipped.empty())
          ODAlertDialog::tellUser(getLocalizedString("Some files were left out of the movie."), outcome->skipped);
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
