#include "Controllers/App/ODBrowserMetadataMenus.h"

#include <QMenu>
#include <QMenuBar>

#include <functional>

#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/Views/ODBrowserWindow.h"
#include "Controllers/App/ODMetadataFileCommands.h"

namespace od {
namespace {

QString text(const char* english) { return QString::fromStdString(getLocalizedString(english)); }

/// A command over the selection that changes files: the rest of the program hears of them.
std::function<void(ODBrowserWindow&)> changing(
    std::vector<std::string> (*command)(const std::vector<std::string>&, QWidget*)) {
  return [command](ODBrowserWindow& w) { noteMetadataFilesChanged(command(w.selectedPaths(), &w)); };
}

/// What a command needs to be enabled: a selection, a selection and a loaded track, a
/// loaded track, nothing.
enum class Needs { selection, track, loadedTrack, always };

struct Command {
  const char* title;
  const char* action;
  Needs needs;
  std::function<void(ODBrowserWindow&)> run;
};

/// Titles carry the desktop's keyboard mnemonics (the letter after "&").
void addMenu(ODBrowserWindow& window, QMenuBar* bar, const char* title, const std::vector<Command>& commands) {
  QMenu* menu = bar->addMenu(text(title));
  std::vector<std::pair<QAction*, Needs>> items;
  for (const Command& c : commands) {
    if (!c.title) {
      menu->addSeparator();
      continue;
    }
    QAction* item = menu->addAction(text(c.title));
    item->setData(QString::fromLatin1(c.action));
    QObject::connect(item, &QAction::triggered, &window, [&window, run = c.run] { run(window); });
    items.emplace_back(item, c.needs);
  }
  // Commands over the selection need one; the track's commands need a loaded track too.
  QObject::connect(menu, &QMenu::aboutToShow, &window, [&window, items] {
    const bool selected = !window.selectedPaths().empty(), track = hasGPSTrack();
    for (const auto& [item, needs] : items)
      item->setEnabled(needs == Needs::always || (needs == Needs::selection && selected) ||
                       (needs == Needs::track && selected && track) || (needs == Needs::loadedTrack && track));
  });
}

}  // namespace

void installBrowserMetadataMenus() {
  ODBrowserWindow::setMenuExtender([](ODBrowserWindow& window, QMenuBar* bar) {
    addMenu(window, bar, "E&XIF",
            {{"&EXIF Editor…", "exifEditor:", Needs::selection, changing(editEXIFOfFiles)},
             {"Create KML File beside Each &Image", "createKMLFile:", Needs::selection,
              [](ODBrowserWindow& w) { createKMLBesideEachFile(w.selectedPaths()); }},
             {"Export &KML File…", "createKMLFile:", Needs::selection,
              [](ODBrowserWindow& w) { exportKMLOfFiles(w.selectedPaths(), &w); }},
             {"Export GP&X File…", "createGPXFile:", Needs::selection,
              [](ODBrowserWindow& w) { exportGPXOfFiles(w.selectedPaths(), &w); }}});
    addMenu(window, bar, "&GPS",
            {{"&Add or Edit GPS Position…", "addOrEditGPSPosition:", Needs::selection,
              changing(addOrEditGPSPositionOfFiles)},
             {"&Remove GPS Position", "removeGPSPosition:", Needs::selection,
              [](ODBrowserWindow& w) { noteMetadataFilesChanged(removeGPSPositionOfFiles(w.selectedPaths())); }},
             {"Re&verse Geotag", "reverseGeotag:", Needs::selection, changing(reverseGeotagFiles)},
             {nullptr, nullptr, Needs::always, nullptr},
             {"&Open GPS Track…", "openGPXFile:", Needs::always, [](ODBrowserWindow& w) { openGPSTrack(&w); }},
             {"&Show GPS Track", "showGPXWindow:", Needs::loadedTrack, [](ODBrowserWindow& w) { showGPSTrack(&w); }},
             {"Apply &Track", "applyGPXData:", Needs::track,
              [](ODBrowserWindow& w) { noteMetadataFilesChanged(applyGPSTrackToFiles(w.selectedPaths(), &w, true)); }},
             {"Apply Track &without Interpolation", "applyGPXDataWithoutInterpolation:", Needs::track,
              [](ODBrowserWindow& w) {
                noteMetadataFilesChanged(applyGPSTrackToFiles(w.selectedPaths(), &w, false));
              }}});
  });
}

}  // namespace od
