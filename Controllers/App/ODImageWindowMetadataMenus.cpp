/*
 * Builds two menus of a menu bar from tables of rows, where a row pairs a title and an action name
 * with a need and a function to run. One function, whyImageCommandWaits, decides whether a need is
 * met: its text explains a disabled item when the menu is shown, and its emptiness lets a
 * triggered item run. Both moments ask the caller's function for the current window again, so no
 * window is stored here. Commands then either change the open image's data and mark the document,
 * or pass the saved file's path to a file command and report which files it changed.
 */
#include "Controllers/App/ODImageWindowMetadataMenus.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <filesystem>
#include <string>
#include <vector>

#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/App/ODMetadataFileCommands.h"
#include "Controllers/DocumentModel/ODDocument.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/ImageWindow/ODImageWindowForwards.h"
#include "Extensions/Foundation/ODUnavailableAction.h"
#include "Metadata/Dialogs/ODMetadataEditorEntries.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

using MenuWindow = ODImageDocumentWindowController;
using CurrentMenuWindow = std::function<MenuWindow*()>;

// The English text is itself the localization key, so changing a title or a reason also changes
// the key looked up. The result is read as UTF-8, which the ellipsis characters need.
QString imageMenuText(const char* english) { return QString::fromStdString(getLocalizedString(english)); }

// May be null, so callers test it before use.
std::shared_ptr<ODImageDocumentDataBridge> windowImageData(MenuWindow& window) {
  return window.state().imageDocumentData();
}

/// The image's file when the commands on files may use it: saved, without unsaved
/// changes (they would hide what the command writes, and a save would write over it).
std::vector<std::string> savedFileOf(MenuWindow& window) {
  ODDocument* document = window.document();
  // An empty list stands for "no usable file", whichever test failed; whyImageCommandWaits works
  // out the reason separately.
  if (!document || document->fileURL().empty() || document->isDocumentEdited()) return {};
  std::error_code ec;
  // The error_code overload does not throw: a file deleted or unreachable since it was opened
  // counts as not regular and gives the empty list.
  if (!std::filesystem::is_regular_file(document->fileURL(), ec)) return {};
  return {document->fileURL()};
}

void markImageChanged(MenuWindow& window) {
  if (ODDocument* document = window.document()) document->updateChangeCount(kODChangeDone);
}

/// What a command needs besides a window whose commands may run.
enum class ImageNeeds { nothing, position, savedFile, savedFileWithPosition, savedFileAndTrack, track, noWindow };

/// Why the command cannot run on the window now, saying what would let it; empty when
/// it can.
std::string whyImageCommandWaits(ImageNeeds needs, MenuWindow* w) {
  const std::string noTrack = "No GPS track is open: open one with GPS > Open GPS Track\u2026 first.";
  // These two needs are settled before the window is looked at, since their commands may run with
  // a null window.
  if (needs == ImageNeeds::noWindow) return {};
  if (needs == ImageNeeds::track) return hasGPSTrack() ? std::string() : noTrack;
  if (!w || !imageCommandsEnabled(*w)) return "It works on the picture in front, and none can take it now.";
  const auto data = windowImageData(*w);
  const bool position = data && data->isGPSAvailable();
  // The three needs listed here must match the rows whose functions call savedFileOf; a new file
  // need left out would let its command run with an empty list.
  const bool needsFile = needs == ImageNeeds::savedFile || needs == ImageNeeds::savedFileWithPosition ||
                         needs == ImageNeeds::savedFileAndTrack;
  if (needs == ImageNeeds::nothing) return {};
  // Tested before the file: an edited picture without a position is told about the position first,
  // and about saving only once it has one.
  if ((needs == ImageNeeds::position || needs == ImageNeeds::savedFileWithPosition) && !position)
    return "The picture holds no GPS position: add one with Add or Edit GPS Position first.";
  const bool trackMissing = needs == ImageNeeds::savedFileAndTrack && !hasGPSTrack();
  if (needsFile && savedFileOf(*w).empty()) {
    // Every rule that holds the command back is named: a save alone does not enable a
    // command that also waits for a track.
    ODDocument* document = w->document();
    // Edited counts only for a document that has a path. A picture never saved, or one whose file
    // has vanished from disk, falls to the "has no file" wording.
    const bool edited = document && !document->fileURL().empty() && document->isDocumentEdited();
    if (trackMissing)
      return edited ? "No GPS track is open, and the picture has unsaved changes: open one with GPS > Open GPS "
                      "Track\u2026, and save or revert the picture."
                    : "No GPS track is open, and the picture has no file: open one with GPS > Open GPS Track\u2026, "
                      "and save the picture.";
    if (edited) return "It works on the picture's file, and the picture has unsaved changes: save or revert it first.";
    return "It works on the picture's file, and the picture has none: save it first.";
  }
  // Reached with a usable file, so the track is the only thing still lacking.
  if (trackMissing) return noTrack;
  return {};
}

bool imageCommandAllowed(ImageNeeds needs, MenuWindow* w) { return whyImageCommandWaits(needs, w).empty(); }

struct ImageMenuCommand {
  const char* title;  // null: a separator
  const char* action;
  ImageNeeds needs;
  std::function<void(MenuWindow*)> run;  // the window is given unless the command needs none
};

QWidget* hostWindowOf(MenuWindow* w) { return w ? w->window() : nullptr; }

/// A command on the image's saved file; the file is read again when it changed.
std::function<void(MenuWindow*)> onSavedFile(
    std::vector<std::string> (*command)(const std::vector<std::string>&, QWidget*)) {
  // Both pointers are used unchecked: the trigger handler runs this only after the need was met,
  // which guarantees a window and a one-element list.
  return [command](MenuWindow* w) { noteMetadataFilesChanged(command(savedFileOf(*w), w->window())); };
}

/// The image's position in a map service.
std::function<void(MenuWindow*)> inMapService(void (ODImageDocumentDataBridge::*show)()) {
  // Takes a member function pointer, so one lambda serves all the map services; the data is
  // fetched at the click, not when the menu is built.
  return [show](MenuWindow* w) {
    if (const auto data = windowImageData(*w)) ((*data).*show)();
  };
}

void addImageMetadataMenu(QMenuBar* bar, const char* title, const std::vector<ImageMenuCommand>& commands,
                          const CurrentMenuWindow& current) {
  QMenu* menu = bar->addMenu(imageMenuText(title));
  for (const ImageMenuCommand& c : commands) {
    // A separator row has null strings and a null function, so it must be handled before the title
    // is converted.
    if (!c.title) {
      menu->addSeparator();
      continue;
    }
    QAction* item = menu->addAction(imageMenuText(c.title));
    // Not a unique key: two rows of the first menu share "createKMLFile:".
    item->setData(QString::fromLatin1(c.action));
    // An item marked unavailable stays in the menu but gets neither a handler nor validation.
    if (markIfUnavailable(item)) continue;
    const ImageNeeds needs = c.needs;
    // Everything is captured by value because the command table is a temporary that is gone once
    // the menus are built. Passing the item as context ends the connection when the item is
    // destroyed.
    QObject::connect(item, &QAction::triggered, item, [current, needs, run = c.run] {
      // Checked again: the state may have changed since the menu was shown. Only the
      // commands that need no window run without one.
      MenuWindow* w = current();
      if (imageCommandAllowed(needs, w)) run(w);
    });
    // The reason is worked out anew at each showing, so an item follows the window in front, its
    // edits and the open track.
    validateOnShow(menu, item, [item, current, needs] {
      const std::string why = whyImageCommandWaits(needs, current());
      validateWithReason(item, why.empty(), imageMenuText(why.c_str()));
    });
  }
}

}  // namespace

void addOrEditImageGPSPosition(MenuWindow& window) {
  const auto data = windowImageData(window);
  if (!data) return;
  ODGPSDialogPosition preset;
  data->getGPSExtended(&preset.latitude, &preset.longitude, &preset.shouldSetAltitude, &preset.altitude,
                       &preset.shouldSetExtendedInfo, &preset.distance, &preset.bearing, &preset.direction,
                       &preset.pitch, &preset.roll);
  // Only both values at zero count as no position: latitude 0 with longitude 10 is kept as it is.
  if (preset.latitude == 0 && preset.longitude == 0) {
    // No position yet: the default map position of the preferences.
    UserDefaults& d = UserDefaults::standardUserDefaults();
    // The preferences hold the direction apart from the number, and direction 1 negates it: 33.5
    // with direction 1 becomes -33.5.
    preset.latitude = d.doubleForKey("ODMapLatitude") * (d.integerForKey("ODMapLatitudeDirection") == 1 ? -1 : 1);
    preset.longitude = d.doubleForKey("ODMapLongitude") * (d.integerForKey("ODMapLongitudeDirection") == 1 ? -1 : 1);
  }
  const std::optional<ODGPSDialogPosition> p = runEditGPSExtendedDialog(preset, window.window());
  // A dialog left without a result changes nothing and leaves the document unmarked.
  if (!p) return;
  // The extended-info flag goes last here but fifth in getGPSExtended, so the two argument lists
  // cannot be copied from one another.
  if (data->setGPSExtended(p->latitude, p->longitude, p->shouldSetAltitude, p->altitude, p->distance, p->bearing,
                           p->direction, p->pitch, p->roll, p->shouldSetExtendedInfo))
    markImageChanged(window);
}

void removeImageGPSPosition(MenuWindow& window) {
  const auto data = windowImageData(window);
  if (data && data->removeGPSPosition()) markImageChanged(window);
}

void addImageWindowMetadataMenus(QMenuBar* bar, CurrentMenuWindow currentWindow) {
  if (!bar) return;
  // The editor row reports its changed files through onSavedFile; the KML and GPX rows only write
  // exports and report none.
  addImageMetadataMenu(bar, "E&XIF",
          {{"&EXIF Editor…", "exifEditor:", ImageNeeds::savedFile, onSavedFile(editEXIFOfFiles)},
           {"Create KML File beside the &Image", "createKMLFile:", ImageNeeds::savedFile,
            [](MenuWindow* w) { createKMLBesideEachFile(savedFileOf(*w)); }},
           {"Export &KML File…", "createKMLFile:", ImageNeeds::savedFile,
            [](MenuWindow* w) { exportKMLOfFiles(savedFileOf(*w), w->window()); }},
           {"Export GP&X File…", "createGPXFile:", ImageNeeds::savedFile,
            [](MenuWindow* w) { exportGPXOfFiles(savedFileOf(*w), w->window()); }}},
          currentWindow);
  // Adding a position needs no more than a usable window, since it supplies what the position rows
  // below wait for.
  addImageMetadataMenu(bar, "&GPS",
          {{"&Add or Edit GPS Position…", "addOrEditGPSPosition:", ImageNeeds::nothing,
            [](MenuWindow* w) { addOrEditImageGPSPosition(*w); }},
           {"&Remove GPS Position", "removeGPSPosition:", ImageNeeds::position,
            [](MenuWindow* w) { removeImageGPSPosition(*w); }},
           {"Show in &Google Maps", "showInGoogleMaps:", ImageNeeds::position,
            inMapService(&ODImageDocumentDataBridge::showInGoogleMaps)},
           {"Show in Ope&nStreetMap", "showInOpenStreetMap:", ImageNeeds::position,
            inMapService(&ODImageDocumentDataBridge::showInOpenStreetMap)},
           {"Show in OpenStreet&Browser", "showInOpenStreetBrowser:", ImageNeeds::position,
            inMapService(&ODImageDocumentDataBridge::showInOpenStreetBrowser)},
           {"Show in Appl&e Maps", "showInAppleMaps:", ImageNeeds::position,
            inMapService(&ODImageDocumentDataBridge::showInAppleMaps)},
           {"Show in Google Eart&h", "showInGoogleEarth:", ImageNeeds::position,
            inMapService(&ODImageDocumentDataBridge::showInGoogleEarth)},
           {"Re&verse Geotag", "reverseGeotag:", ImageNeeds::savedFileWithPosition, onSavedFile(reverseGeotagFiles)},
           {nullptr, nullptr, ImageNeeds::nothing, nullptr},
           {"&Open GPS Track…", "openGPXFile:", ImageNeeds::noWindow, [](MenuWindow* w) { openGPSTrack(hostWindowOf(w)); }},
           {"&Show GPS Track", "showGPXData:", ImageNeeds::track, [](MenuWindow* w) { showGPSTrack(hostWindowOf(w)); }},
           {"Apply &Track", "applyGPXData:", ImageNeeds::savedFileAndTrack,
            [](MenuWindow* w) {
              // The last argument turns interpolation on; the next row passes false and is
              // otherwise the same.
              noteMetadataFilesChanged(applyGPSTrackToFiles(savedFileOf(*w), w->window(), true));
            }},
           {"Apply Track &without Interpolation", "applyGPXDataWithoutInterpolation:", ImageNeeds::savedFileAndTrack,
            [](MenuWindow* w) {
              noteMetadataFilesChanged(applyGPSTrackToFiles(savedFileOf(*w), w->window(), false));
            }}},
          currentWindow);
}

}  // namespace od
