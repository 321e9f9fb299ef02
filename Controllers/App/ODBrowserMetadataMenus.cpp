/*
 * Builds the metadata menus of a browser window and hands the browser's metadata commands the
 * dialogs, panels and progress sheet through which they ask the user. The menus come from tables
 * of Command rows, which fillMenu turns into actions; a triggered action either runs the row's own
 * function or goes by its action string to the window's container. Enabled states are worked out
 * anew whenever a menu is about to show, from the selection, the GPS track and the container's
 * validation. The dialogs go the other way, as a set of functions installed once; those that need
 * a parent window look it up when they are called.
 */
#include "Controllers/App/ODBrowserMetadataMenus.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/Controllers/ODBrowserMetadataCommands.h"
#include "Browser/FileCommands/ODMetadataRuns.h"
#include "Browser/Metadata/ODBrowserFileInfoDialog.h"
#include "Browser/FileCommandDialogs/ODBrowserChangeFileTypeCreatorDialog.h"
#include "Browser/Metadata/ODBrowserFilesInfoDialog.h"
#include "Browser/Metadata/ODBrowserPreviewController.h"
#include "Browser/Metadata/ODBrowserIPTCPalette.h"
#include "Browser/Metadata/ODKeywordsPalette.h"
#include "Browser/Views/ODBrowserWindow.h"
#include "Controllers/App/ODAlertDialog.h"
#include "Controllers/App/ODMetadataFileCommands.h"
#include "Extensions/Foundation/ODUnavailableAction.h"
#include "Metadata/Dialogs/ODBrowserMetadataDialogs.h"
#include "Metadata/Dialogs/ODEditFileInfoDialog.h"
#include "Metadata/Dialogs/ODMetadataEditorEntries.h"
#include "Metadata/Dialogs/TrackDialogs.h"

namespace od {
namespace {

QString text(const char* english) { return QString::fromStdString(getLocalizedString(english)); }

/// What a command needs to be enabled beyond the container's own rule: a selection, a
/// loaded track, nothing.
enum class Needs { selection, track, loadedTrack, always };

// One menu row. The strings are held as bare pointers, so they must outlive the menus; the tables
// here use literals. A null title marks a separator. A row that gives just a title and an action
// needs a selection, carries tag 0 and is performed by the container.
struct Command {
  const char* title;
  const char* action;
  Needs needs = Needs::selection;
  // Lets one action serve several rows: "createKMLFile:" is listed with 0 for a file beside each
  // image and with 1 for the export. It reaches the container only, so a row with its own run
  // function does not see it.
  long tag = 0;
  /// A command of this layer; none: the container's command of the action.
  std::function<void(ODBrowserWindow&)> run = nullptr;
};
/// A separator in a command list.
const Command kSeparator{nullptr, nullptr, Needs::always};

/// Titles carry the desktop's keyboard mnemonics (the letter after "&").
void fillMenu(ODBrowserWindow& window, QMenu* menu, const std::vector<Command>& commands) {
  // Holds the items whose state is worked out again at each opening; separators and items marked
  // unavailable are left out.
  std::vector<std::pair<QAction*, Command>> items;
  for (const Command& c : commands) {
    if (!c.title) {
      menu->addSeparator();
      continue;
    }
    QAction* item = menu->addAction(text(c.title));
    item->setData(QString::fromLatin1(c.action));
    // An item marked here gets no trigger and stays out of items, so the validation below cannot
    // overwrite the state it was given.
    if (markIfUnavailable(item)) continue;
    // The row is copied into the handler because the caller's list may be a temporary, as it is
    // for the icon set menu. The window is the connection's context object, so the handler is gone
    // once the window is and the captured reference is not used after that.
    QObject::connect(item, &QAction::triggered, &window, [&window, c] {
      if (c.run)
        c.run(window);
      else
        window.container().performMetadataCommand(c.action, c.tag);
    });
    items.emplace_back(item, c);
  }
  // The handler keeps its own copy of the pairs, since the local vector ends with this call. The
  // actions belong to the menu that sends the signal. Where the menu already had entries, those
  // are not in the list and keep their own validation.
  QObject::connect(menu, &QMenu::aboutToShow, &window, [&window, items] {
    // Read once per opening, so that all rows of the menu are judged against the same state.
    const bool selected = !window.selectedPaths().empty(), track = hasGPSTrack();
    const ODBrowserValidationContext context = window.container().validationContext();
    for (const auto& [item, c] : items) {
      // With a track loaded and nothing selected, a loadedTrack row passes this test while a track
      // row fails it, because the latter needs both.
      const bool needsMet = c.needs == Needs::always || (c.needs == Needs::selection && selected) ||
                            (c.needs == Needs::track && selected && track) || (c.needs == Needs::loadedTrack && track);
      // The container is asked only when the row's own need is met, and it can still turn the item
      // off, even a row marked always. Rows with their own run function are put to it too, under
      // their action string.
      const bool enabled = needsMet && window.container().validateMenuItem(c.action, context);
      // What the command needs first: the selection, then a track, then the container's rule.
      QString why;
      if (!enabled) {
        // One reason is shown at a time. Apply Track with neither files nor a track first names
        // the missing files; once files are selected, it names the missing track.
        if ((c.needs == Needs::selection || c.needs == Needs::track) && !selected)
          why = awaitedStateReason(ODAwaitedState::browserFiles);
        else if ((c.needs == Needs::track || c.needs == Needs::loadedTrack) && !track)
          why = awaitedStateReason(ODAwaitedState::gpsTrack);
        else
          why = QString::fromStdString(window.container().disabledReason(c.action, context));
      }
      validateWithReason(item, enabled, why);
    }
  });
}

QMenu* addMenu(ODBrowserWindow& window, QMenu* parent, const char* title, const std::vector<Command>& commands) {
  QMenu* menu = parent->addMenu(text(title));
  fillMenu(window, menu, commands);
  return menu;
}

// Finds a top-level menu by comparing its title with the localized form of the given one,
// ampersands included, so the two must match exactly. Answers null when there is none, and the
// callers then leave their additions out.
QMenu* menuOfBar(QMenuBar* bar, const char* title) {
  for (QAction* a : bar->actions())
    if (a->menu() && a->menu()->title() == text(title)) return a->menu();
  return nullptr;
}

// Looked up at each call and not stored, so a dialog opens over whichever window is active then.
// It is null when no window of the application is active, and the dialog then has no parent.
QWidget* dialogHost() { return QApplication::activeWindow(); }

/// The track run's sheet on the browser window: its bar follows the photos done, its
/// Cancel stops the run after the photo at hand; it closes when the run ends.
void showTrackSheet(const std::shared_ptr<ODFileOperation>& operation, const std::shared_ptr<ODTrackRunState>& state,
                    std::function<void()> cancel) {
  // The sheet is shown without waiting, so this function returns while the run goes on. Nobody
  // keeps the pointer: the sheet deletes itself on closing, and its handlers share ownership of
  // the operation and the state until then.
  auto* sheet = new QDialog(dialogHost(), Qt::Sheet);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowTitle(text("Apply Track"));
  sheet->setAccessibleName(text("Apply Track"));
  sheet->setWindowModality(Qt::WindowModal);
  sheet->setFixedSize(400, 94);
  // The places measured from the sheet's bottom, as the layout was drawn.
  auto* bar = new QProgressBar(sheet);
  // Qt counts from the top, so a bar 20 high whose lower edge is 54 above the bottom starts at 94
  // - 54 - 20 = 20. The button's top is 94 - 12 - 32 = 50 in the same way, and both end at x =
  // 386. The fixed sheet size keeps these numbers valid.
  bar->setGeometry(14, 94 - 54 - 20, 372, 20);
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setAccessibleName(text("Progress"));
  auto* button = new QPushButton(text("Cancel"), sheet);
  button->setGeometry(304, 94 - 12 - 32, 82, 32);
  // The button is disabled before cancel runs, so a second click cannot ask again. The sheet stays
  // open until the operation reports that it has finished.
  QObject::connect(button, &QPushButton::clicked, sheet, [button, cancel] {
    validateWithReason(button, false, text("Wait for the work to stop"));
    cancel();
  });
  // Progress is polled every 50 ms instead of being sent by the run. The timer is a child of the
  // sheet and ends with it.
  auto* timer = new QTimer(sheet);
  QObject::connect(timer, &QTimer::timeout, sheet, [sheet, bar, operation, state] {
    // A total of zero leaves the bar at 0 and avoids the division. The percentage is cut, not
    // rounded: 2 of 3 photos show 66, and 100 appears only when all are processed.
    if (state->total) bar->setValue(int(100.0 * state->processed.load() / double(state->total)));
    // Tests the end of the operation, not a full count, so a cancelled run that stops early closes
    // the sheet too.
    if (operation->finished()) sheet->close();
  });
  timer->start(50);
  sheet->show();
}

// Fills one set of functions and installs it in a single move at the end. None of the lambdas
// captures anything, so they hold no window or document alive and can be called at any later time.
void installMetadataServices() {
  ODBrowserMetadataServices s;
  s.exifEditor = [](const std::string& file) { return runEXIFEditorForFile(file, dialogHost()); };
  s.editAddEXIFData = [](const std::vector<std::string>& data) { return runEditAddEXIFDataDialog(data, dialogHost()); };
  s.changeEXIF = [](const std::optional<EXIFFieldDictionary>& record, std::array<bool, kChangeEXIFSwitchCount>& on,
                    bool switchOnEdit) { return runChangeEXIFDialog(record, on, dialogHost(), switchOnEdit); };
  s.settingsDialog = [](const std::string& name, std::optional<Date> preset) {
    return runBrowserSettingsDialog(name, preset, dialogHost());
  };
  s.setFileDate = [](const std::string& name, bool folder, std::optional<Date> creation,
                     std::optional<Date> modification) {
    return runSetFileDateDialog(name, folder, creation, modification, dialogHost());
  };
  s.jpegResolution = [](long width, long height) { return runJPEGResolutionDialog(width, height, dialogHost()); };
  s.editComment = [](const std::string& comment) { return runEditCommentDialog(comment, dialogHost()); };
  // Translates between the command's values and the dialog's own structure, in both directions. An
  // empty answer means that the dialog gave no position, which is different from a position of
  // zeros.
  s.gpsPosition = [](const ODGPSPositionValues& start) -> std::optional<ODGPSPositionValues> {
    ODGPSDialogPosition preset;
    const GPSDetails& d = start.details;
    preset.latitude = d.latitude;
    preset.longitude = d.longitude;
    // Both switches are taken from start itself, although its details have a place for them as
    // well.
    preset.shouldSetAltitude = start.shouldSetAltitude;
    preset.altitude = d.altitude;
    preset.shouldSetExtendedInfo = start.shouldSetExtendedInfo;
    preset.distance = d.distance;
    preset.bearing = d.bearing;
    preset.direction = d.direction;
    preset.pitch = d.pitch;
    preset.roll = d.roll;
    const std::optional<ODGPSDialogPosition> p = runEditGPSExtendedDialog(preset, dialogHost());
    if (!p) return std::nullopt;
    ODGPSPositionValues chosen;
    // The values are matched by position, so this order must follow that of GPSDetails; a member
    // moved there would put values into the wrong fields.
    chosen.details = {p->latitude, p->longitude, p->shouldSetAltitude, p->altitude, p->shouldSetExtendedInfo,
                      p->distance, p->bearing, p->direction, p->pitch, p->roll};
    // The two switches are stored a second time beside the details, so that both places agree
    // whichever one a reader uses.
    chosen.shouldSetAltitude = p->shouldSetAltitude;
    chosen.shouldSetExtendedInfo = p->shouldSetExtendedInfo;
    return chosen;
  };
  s.savePanel = [](const std::string& suggested, const std::string& extension) {
    return exportDestinationPanel(dialogHost(), suggested, extension.c_str());
  };
  s.openFilePanel = []() -> std::optional<std::string> {
    const QString file = QFileDialog::getOpenFileName(dialogHost(), text("Choose a Profile"), QString(), QString(),
                                                      nullptr, QFileDialog::DontUseNativeDialog);
    // Qt answers a cancelled panel with an empty name; it is turned into no value, so a caller
    // need not test for an empty path.
    if (file.isEmpty()) return std::nullopt;
    return file.toStdString();
  };
  s.fileInfoDialog = [](const std::shared_ptr<ODImageDocumentDataBridge>& data, const std::string& file,
                        bool several) {
    // Several files: each field applies only where its flag is set.
    if (several) return runBrowserFilesInfoDialog(data, file, dialogHost());
    const std::unique_ptr<ODEditFileInfoDialog> dialog = ODEditFileInfoDialog::editFileInfoDialogWithData(data, file);
    // If no dialog could be made for the data, the answer is false and nothing is shown.
    return dialog && dialog->runModalForHostWindow(dialogHost());
  };
  s.browserFileInfoDialog = [](ODBrowserContainer& container, const std::shared_ptr<ODImageDocumentDataBridge>& data,
                               const std::string& file, const std::vector<std::string>& files) {
    runBrowserFileInfoDialog(container, data, file, files, dialogHost());
  };
  s.changeFileTypeCreator = [](const std::string& file) {
    return runBrowserChangeFileTypeCreatorDialog(file, dialogHost());
  };
  s.tellUser = [](const std::string& message) { ODAlertDialog::tellUser(message); };
  s.trackPoints = [] {
    const std::shared_ptr<ODGPXWindowController> track = ODGPXWindowController::sharedInstanceIfExists();
    // Without a track window the list is empty. Otherwise the caller gets a vector of its own,
    // which later changes to the track do not touch.
    return track ? track->GPXData() : std::vector<TrackPoint>();
  };
  s.cameraTimeZone = []() -> std::optional<long> {
    ODTimeZoneWindow zone;
    // Declining the window gives no value, because 0 is a real answer: a camera set to GMT.
    if (!zone.runForHost(dialogHost())) return std::nullopt;
    return long(zone.timeIntervalFromGMT());
  };
  s.trackSheet = showTrackSheet;
  s.filesChanged = noteMetadataFilesChanged;
  installBrowserMetadataServices(std::move(s));
}

// The table is built at the first call and shared by all windows, as are the other lists below.
// Each mnemonic letter occurs once in this menu; a new row needs a letter still free, or the key
// no longer picks a single item.
const std::vector<Command>& exifCommands() {
  static const std::vector<Command> commands = {
      {"&EXIF Editor…", "exifEditor:"},
      {"&Change EXIF…", "changeEXIF:"},
      {"E&dit or Add EXIF Data…", "editAddEXIFData:"},
      {"Remove EXIF &Tags…", "deleteEXIFEntries:"},
      {"Remove &Software Tag", "deleteHostSoftware:"},
      {"Remove &Maker Note", "removeMakerNoteComment:"},
      {"Ex&port EXIF", "exportEXIF:"},
      {"S&ynchronize EXIF to XMP", "syncEXIFtoXMP:"},
      kSeparator,
      {"Rotate JPEG by EXIF &Orientation", "rotateJPEGDependingOnEXIFOrientation:"},
      {"Correct Orientation Ta&gs", "correctOrientationTags:"},
      {"Change Orientation &Value…", "changeOrientationVal:"},
      {"Re&build EXIF Preview", "rebuildEXIFPreview:"},
      {"Remove EXIF Previe&w", "removeJPEGEXIFPreview:"},
      kSeparator,
      {"Create KML File beside Each &Image", "createKMLFile:", Needs::selection, 0},
      {"Export &KML File…", "createKMLFile:", Needs::selection, 1},
      {"Export GP&X File…", "createGPXFile:"},
  };
  return commands;
}

// Rows with a run function bypass the container when triggered. Removing and reversing read the
// selection at that moment and pass their result to noteMetadataFilesChanged, the same function
// the services get as filesChanged. Opening a track needs nothing, since it is the step that lets
// the loadedTrack and track rows become available.
const std::vector<Command>& gpsCommands() {
  static const std::vector<Command> commands = {
      {"&Add or Edit GPS Position…", "addOrEditGPSPosition:"},
      {"&Remove GPS Position", "removeGPSPosition:", Needs::selection, 0,
       [](ODBrowserWindow& w) { noteMetadataFilesChanged(removeGPSPositionOfFiles(w.selectedPaths())); }},
      {"Re&verse Geotag", "reverseGeotag:", Needs::selection, 0,
       [](ODBrowserWindow& w) { noteMetadataFilesChanged(reverseGeotagFiles(w.selectedPaths(), &w)); }},
      {"Show in &Google Maps", "showInGoogleMaps:"},
      {"Show in Ope&nStreetMap", "showInOpenStreetMap:"},
      kSeparator,
      {"&Open GPS Track…", "openGPXFile:", Needs::always, 0, [](ODBrowserWindow& w) { openGPSTrack(&w); }},
      {"&Show GPS Track", "showGPXWindow:", Needs::loadedTrack, 0, [](ODBrowserWindow& w) { showGPSTrack(&w); }},
      {"Apply &Track", "applyGPXData:", Needs::track},
      {"Apply Track &without Interpolation", "applyGPXDataWithoutInterpolation:", Needs::track},
  };
  return commands;
}

// Several rows are opposites with similar action strings, such as "convertJPEGComToIPTC:" and
// "convertJPEGIPTCToCOM:", so title and action must be changed together. Only the last row can be
// enabled without a selection.
const std::vector<Command>& iptcCommands() {
  static const std::vector<Command> commands = {
      {"Copy XMP IPTC to Other IPTC Tags", "setAllIPTCDataToXMP:"},
      {"Copy Comment to IPTC Caption", "convertJPEGComToIPTC:"},
      {"Copy IPTC Caption to Comment", "convertJPEGIPTCToCOM:"},
      {"Copy Headline to Title", "copyHeadlineToTitle:"},
      {"Copy Title to Caption", "copyTitleToCaption:"},
      kSeparator,
      {"Copy File Name to Object Name", "copyFileNameToObjectname:"},
      {"Copy File Name to Headline", "copyFileNameToHeadline:"},
      {"Copy File Name to Caption", "copyFileNameToCaption:"},
      {"Copy File Name to End of Caption", "copyFileNameToEndOfCaption:"},
      {"Copy File Name to Reference", "copyFileNameToReference:"},
      {"Copy Reference to File Name", "copyReferenceToFileName:"},
      kSeparator,
      {"Copy EXIF Date to IPTC", "copyEXIFDateToIPTC:"},
      {"Copy IPTC Date to EXIF", "copyIPTCDateToEXIFDate:"},
      {"Copy XMP Create Date to EXIF", "copyXMPCreateDateToEXIFDate:"},
      {"Copy Microsoft Tags to IPTC", "copyMicrosoftTagsToIPTC:"},
      {"Copy Comment Attribute to Caption", "copySpotlightCommentToCaption:"},
      {"Copy Comment Attribute to Keywords", "copySpotlightCommentToKeywords:"},
      {"Copy Panasonic Location to IPTC/XMP", "copyPanasonicLocation:"},
      {"Add Keywords to Tags", "addKeywordsToFinderTags:"},
      {"Add Tags to Keywords", "addFinderTagsToKeywords:"},
      kSeparator,
      {"Copy EXIF Tags to Caption…", "copyEXIFTagsToCaption:"},
      {"Find and Replace IPTC Data…", "findReplaceIPTCData:"},
      {"Insert DESCRIPT.ION into Caption", "insertDESCRIPTIONIntoCaption:", Needs::always},
  };
  return commands;
}

const std::vector<Command>& sidecarCommands() {
  static const std::vector<Command> commands = {
      {"Create XMP Sidecar File", "createXMPSidecarFile:"},
      {"Copy XMP Sidecar File into RAW", "copyXMPSidecarFileIntoRAW:"},
      {"Copy XMP Sidecar File into JPG, TIF, PNG, webp", "copyXMPSidecarFileIntoJPGTIFPNG:"},
      {"Rebuild Metadata", "rebuildMetadata:"},
  };
  return commands;
}

// In the pair of creation and modification dates, title and action both name the date that is
// written first: "setCreationToModDate:" belongs to "Creation Date from Modification Date".
// Swapping them would overwrite the date meant to be kept.
const std::vector<Command>& dateCommands() {
  static const std::vector<Command> commands = {
      {"Set File Date…", "setFileDate:"},
      {"Change Folder Date…", "changeFolderDate:"},
      {"Shift File Date…", "shiftFileDate:"},
      {"Creation Date from Modification Date", "setCreationToModDate:"},
      {"Modification Date from Creation Date", "setModToCreationDate:"},
      {"File Date from EXIF", "setJPEGFileDateDependingOnEXIF:"},
      {"Creation Date from EXIF", "setJPEGCreationFileDateDependingOnEXIF:"},
      kSeparator,
      {"EXIF Date from File Creation", "setEXIFToCreationDate:"},
      {"Shift EXIF Date…", "changeEXIFDate:"},
      {"Set EXIF Date…", "setEXIFDate:"},
      {"EXIF Date from Filename…", "setEXIFDateFromFileName:"},
      {"EXIF Date from GPS Date…", "setEXIFDateFromGPSDate:"},
      {"Interpolate Missing EXIF Dates", "interpolateMissingEXIFDate:"},
  };
  return commands;
}

// Starts with a separator because these rows are appended to an Image menu that may already have
// entries.
const std::vector<Command>& imageCommands() {
  static const std::vector<Command> commands = {
      kSeparator,
      {"JPEG Resolution…", "changeJPEGResolution:"},
      {"Extract JPEG from RAW", "extractJPGFromRaw:"},
      {"Fix Length of Recovered JPEGs", "fixLengthOfRecoveredJPEGs:"},
      {"Remove JPEG Metadata…", "removeJPEGMetadata:"},
      {"Insert Profile…", "insertProfile:"},
      {"Edit Comment…", "editComment:"},
      {"Remove Resource Fork", "husker:"},
      {"Change Type and Creator…", "changeFileTypeCreator:"},
      {"Mark Possible HDR Images", "markPossibleHDRSourceImages:"},
      kSeparator,
      {"Create Preview", "makePreview:"},
      {"Create Preview Turned 90°", "makePreview90Degree:"},
      {"Create Preview Turned 270°", "makePreview270Degree:"},
      {"Add Image as Folder Icon", "addImageAsFolderIcon:"},
  };
  return commands;
}

}  // namespace

// Installs the services before the menu extender, so the dialogs are in place by the time a menu
// made here can be used.
void installBrowserMetadataMenus() {
  installMetadataServices();
  ODBrowserPreviewController::install();
  ODKeywordsPalette::install();
  ODBrowserIPTCPalette::install();
  ODBrowserWindow::setMenuExtender([](ODBrowserWindow& window, QMenuBar* bar) {
    // EXIF and GPS become new menus at the end of the bar, whereas Metadata and Image are extended
    // only if the bar already has them.
    fillMenu(window, bar->addMenu(text("E&XIF")), exifCommands());
    fillMenu(window, bar->addMenu(text("&GPS")), gpsCommands());
    if (QMenu* metadata = menuOfBar(bar, "Metadata")) {
      metadata->addSeparator();
      addMenu(window, metadata, "IPTC/XMP", iptcCommands());
      addMenu(window, metadata, "Sidecars", sidecarCommands());
      addMenu(window, metadata, "Dates", dateCommands());
    }
    if (QMenu* image = menuOfBar(bar, "Image")) {
      fillMenu(window, image, imageCommands());
      // One action covers the three formats and the tag tells them apart: 0 for icns, 1 for ico, 2
      // for iconset. The list lives only for this statement, which is enough because fillMenu
      // copies each row.
      addMenu(window, image, "Create Icon Set",
              {{"icns", "createIconSetFromFolderContent:", Needs::selection, 0},
               {"ico", "createIconSetFromFolderContent:", Needs::selection, 1},
               {"iconset", "createIconSetFromFolderContent:", Needs::selection, 2}});
    }
  });
}

}  // namespace od
