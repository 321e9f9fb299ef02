/*
 * Carries out the commands that make new pictures out of open ones, along with the add-on filters,
 * the plug-ins and the palettes, and builds the menus that offer them. One table pairs each action
 * name with a function; performNewImageAction looks a name up there and runs it with the window,
 * the item's tag and its title. The menu entries repeat those names as plain strings, so both
 * sides must spell them alike. Most commands check for their document or data, ask through a modal
 * dialog, act, and show a notice if nothing came of it. Three replaceable functions stand in for
 * the save panel, the Alt key and the plug-in calls.
 */
#include "Controllers/ImageWindow/ODImageWindowNewImages.h"

#include "Extensions/Foundation/ODUnavailableAction.h"

#include <map>
#include <QAction>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "Backend/Utils/PreferenceHooks.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/ImageWindow/ODImageWindowEffectCommands.h"
#include "Controllers/ImageWindow/ODImageWindowFileCommands.h"
#include "Controllers/ImageWindow/ODImageWindowForwards.h"
#include "Controllers/Dialogs/ODValueDialogs.h"
#include "Controllers/ImageWindow/ODImageWindowNewImageDialogs.h"
#include "Controllers/ImageWindow/ODImageWindowSpecialModeEntry.h"
#include "Effects/Dialogs/Widgets/ODDRIMakerDialog.h"
#include "Effects/Dialogs/Widgets/ODEditMordaneDialog.h"
#include "Effects/Dialogs/Widgets/ODEditVelcronPlusDialog.h"
#include "Effects/FilterMatrices.h"
#include "Effects/PluginHost/ODFiltersBridge.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Views/ImageViews/ODImageView.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {

namespace {
namespace newimage {

namespace fs = std::filesystem;
using Window = ODImageDocumentWindowController;

using Documents = std::vector<ODImageDocumentPtr>;

// The kind that "redEyePro:" hands to startSpecialModeWithKind.
constexpr std::int32_t kRedEyeSpecialMode = 4;
constexpr int kPluginsMenuTag = 1100;

// Holds the replacement for the save panel. As a static inside a function it is made on first use,
// so it can be set at any point of the start-up. While it is empty, chooseSavePath opens the
// ordinary file dialog.
ODEmbeddedDataSavePanel& savePanelSlot() {
  static ODEmbeddedDataSavePanel panel;
  return panel;
}
// Holds the replacement for reading the Alt key; empty means that the keyboard is asked.
std::function<bool()>& optionKeySlot() {
  static std::function<bool()> source;
  return source;
}
// Holds the function that takes plug-in calls in place of the image data, for filters and export
// modules alike.
ODPluginPerformer& pluginSlot() {
  static ODPluginPerformer performer;
  return performer;
}

// Null both for a window without a document and for one whose document is not an image. The
// document is not owned by the caller.
ODImageDocument* imageDocumentOf(Window& window) { return dynamic_cast<ODImageDocument*>(window.document()); }

/// The document controller when it is the application's, else none (no new windows).
ODDocumentController* controller() { return ODDocumentController::sharedDocumentController(); }

// A source that was set decides alone. Otherwise the keyboard's present state is queried, and not
// the state left by the last event Qt delivered.
bool optionKeyHeld() {
  if (optionKeySlot()) return optionKeySlot()();
  return (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier) != 0;
}

/// The command made no new window: the user hears why.
void reportIfNone(Window& window, const Documents& made, const char* message) {
  if (made.empty()) runImageWindowNotice(window, localizedText(message));
}

// The common frame of the commands that make documents: it finds the controller and the window's
// image, runs make at once, and shows the failure text when the list comes back empty. Without a
// controller or an image it returns silently and make is not called, so make can take both by
// reference.
void newDocuments(Window& window, const char* failure,
                  const std::function<Documents(ODDocumentController&, ODImageDocument&)>& make) {
  ODDocumentController* c = controller();
  ODImageDocument* document = imageDocumentOf(window);
  if (!c || !document) return;
  reportIfNone(window, make(*c, *document), failure);
}

// Cancelling and confirming an empty name both end the command without a copy.
void duplicate(Window& window) {
  ODImageDocument* document = imageDocumentOf(window);
  ODDocumentController* c = controller();
  if (!document || !c) return;
  auto dialog = ODDuplicateDialog::duplicateDialogWithName(document->displayName());
  if (!dialog->runModalForHostWindow(window.window())) return;
  const std::string name = dialog->outputName();
  if (name.empty()) return;
  c->duplicateDocument(document, name);
}

// The dialog gives a matrix index, not a size: 1 stands for 2x2, so 4x4 is index 3. The ordered
// dither commands in the table below pass the side length itself.
void dither(Window& window) {
  auto dialog = ODDitherDialog::ditherDialog();
  dialog->setImageData(window.state().imageDocumentData());
  if (!dialog->runModalForHostWindow(window.window())) return;
  const std::int64_t index = dialog->ditherMatrixIndex();
  newDocuments(window, "The dithered copy could not be made.",
               [index](ODDocumentController& c, ODImageDocument& d) { return c.duplicateDocumentByDither(&d, index); });
}

// The window's own image is only a suggestion for the first operand. If the window has none, null
// is passed and simply matches no candidate.
void imageCalculator(Window& window) {
  ODDocumentController* c = controller();
  if (!c) return;
  auto dialog = ODImageCalculatorDialog::imageCalculatorDialogForDocument(imageDocumentOf(window));
  dialog->setImageData(window.state().imageDocumentData());
  if (!dialog->runModalForHostWindow(window.window())) return;
  // These pointers are kept alive by the dialog's candidate list, so the dialog has to stay in
  // scope until the new document is made.
  ODImageDocument* first = dialog->firstDocument();
  ODImageDocument* second = dialog->secondDocument();
  if (!first || !second) return;
  reportIfNone(window, c->newDocumentsByImageCalculator(first, second, dialog->resultName()),
               "The image calculator could not combine the two images.");
}

// The open pictures merged as exposures of one scene into a new document of the window's
// picture's size and resolution.
void driMaker(Window& window) {
  ODDocumentController* c = controller();
  // The window's picture has to have data before the dialog is worth opening: it is handed to the
  // dialog and later supplies the resolution.
  auto data = window.state().imageDocumentData();
  if (!c || !data) return;
  std::vector<ODDRIMakerDialog::Candidate> candidates;
  for (const ODDocumentPtr& d : c->documents())
    if (auto image = std::dynamic_pointer_cast<ODImageDocument>(d))
      candidates.push_back({image->documentData(),
                            QString::fromStdString(std::filesystem::path(image->displayName()).stem().string()),
                            image->fileURL()});
  auto dialog = ODDRIMakerDialog::driMakerDialog();
  dialog->setCandidates(std::move(candidates));
  dialog->setImageData(data);
  if (!dialog->runModalForHostWindow(window.window())) return;
  // The context comes with a reference that this function must release; null means that there was
  // nothing to merge.
  CGContextRef merged = dialog->newResultContext();
  if (!merged) {
    runImageWindowNotice(window, localizedText("The exposures could not be merged: at least two pictures are needed."));
    return;
  }
  // Resolutions are rounded to the nearest whole number, so 299.7 becomes 300.
  c->newDocumentWithContext(merged, "DRIMaker", std::int64_t(std::lround(data->imageXDpi())),
                            std::int64_t(std::lround(data->imageYDpi())));
  // Released only after the new document has been made from it.
  CGContextRelease(merged);
}

// The differences of two open pictures in a new window, the pictures chosen from every
// open image document.
void comparePictures(Window& window) {
  // Takes only documents that have data, and ends without opening a dialog when fewer than two
  // remain, since a comparison needs a pair.
  ODDocumentController* c = controller();
  if (!c) return;
  std::vector<ODEditComparePicturesDialog::Candidate> candidates;
  for (const ODDocumentPtr& d : c->documents())
    if (auto image = std::dynamic_pointer_cast<ODImageDocument>(d))
      if (image->documentData()) candidates.push_back({image->displayName(), image->documentData()});
  if (candidates.size() < 2) return;
  auto dialog = ODEditComparePicturesDialog::editComparePicturesDialog(std::move(candidates));
  if (!dialog->runModalForHostWindow(window.window())) return;
  auto first = dialog->getCompareFilesDocData();
  auto second = dialog->getWithFilesDocData();
  if (!first || !second) return;
  // Pictures of other sizes or depths are refused by the comparison itself, which tells the user.
  (void)c->newDocumentForComparePicture(first, second);
}

// The number of frames per row is not passed to the controller here; the dialog keeps it in the
// parameter record.
void moveAllFrames(Window& window) {
  auto dialog = ODMergeFramesInWindowDialog::mergeFramesInWindowDialog();
  dialog->setImageData(window.state().imageDocumentData());
  if (!dialog->runModalForHostWindow(window.window())) return;
  newDocuments(window, "The frames could not be put into a new window.",
               [](ODDocumentController& c, ODImageDocument& d) { return c.newDocumentByMoveAllFrameForDocument(&d); });
}

// Gives no path when the user cancels. A replacement panel may still answer with an empty string,
// which is why the caller tests for that as well.
std::optional<std::string> chooseSavePath(Window& window, const std::string& suggested) {
  if (savePanelSlot()) return savePanelSlot()(window.window(), suggested);
  const QString path = QFileDialog::getSaveFileName(window.window(), QString(), QString::fromStdString(suggested));
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

// Writes the MP3 or GIF data held by the picture to a file the user picks; the flag selects the
// data, the notice and the suggested name. A cancelled panel ends the command silently.
void saveEmbeddedData(Window& window, bool mp3) {
  auto data = window.state().imageDocumentData();
  if (!data) return;
  // Starts at 0, so that a call which leaves it untouched counts as no data.
  std::int64_t size = 0;
  const void* bytes = mp3 ? data->MP3DataPtr(&size) : data->GIFDataPtr(&size);
  if (!bytes || size <= 0) {
    runImageWindowNotice(window, localizedText(mp3 ? "The picture holds no MP3 data." : "The picture holds no GIF data."),
                         std::string());
    return;
  }
  // The image record owns the bytes: a copy goes to the file.
  const std::vector<char> copy(static_cast<const char*>(bytes), static_cast<const char*>(bytes) + size);
  // Asked after the bytes were copied: the panel runs its own event loop, and the copy does not
  // depend on what happens to the record in the meantime.
  const std::optional<std::string> path = chooseSavePath(window, localizedText(mp3 ? "untitled.mp3" : "untitled.gif"));
  if (!path || path->empty()) return;
  // Written beside and put in place whole: a file chosen to be replaced is never left cut.
  if (!replaceFileContents(*path, copy.data(), copy.size()))
    runImageWindowNotice(window, localizedText("The file could not be written."), *path);
}

// ---- Add-on filters, red eye, plug-ins, palettes -------------------------------------------

/// Velcron on an image it already ran on asks first; false when the user keeps the image.
bool velcronMayRun(Window& window, ODImageDocumentDataBridge& data) {
  // A first run needs no question. Otherwise only an explicit Process lets the filter run; every
  // other answer, Cancel included, keeps the image as it is.
  if (!data.velcronApplied()) return true;
  ODAlertRequest ask;
  ask.message = localizedText(
      "The Velcron filter should only be applied to an image once! A second processing by the filter will damage the "
      "image.");
  ask.defaultButton = localizedText("Cancel");
  ask.alternateButton = localizedText("Process");
  ask.hostWindow = window.hostWindow();
  return interfaceServices().alert(ask) == kODAlertAlternateReturn;
}

// To be called after an add-on filter has changed the pixels: the window takes up the changed data
// first, then the view, if there is one, is asked to redraw.
void afterAddOn(Window& window) {
  window.updateDocumentData();
  if (ODImageView* view = window.imageView()) view->setNeedsDisplay();
}

// Runs the filter without asking for parameters. The question about a second run comes before the
// depth check, and either can end the command before the pixels are touched; a picture of 24 bits,
// for example, gets the notice and stays unchanged.
void velcron(Window& window) {
  auto data = window.state().imageDocumentData();
  if (!data || !velcronMayRun(window, *data)) return;
  const std::int64_t bpp = data->bitsPerPixel();
  if (bpp != 32 && bpp != 64) {
    runImageWindowNotice(window, localizedText("The Velcron filter works only on images of 32 or 64 bits per pixel."));
    return;
  }
  data->applyVelcron();
  afterAddOn(window);
}

// Same conditions as velcron, checked before the dialog opens, so that nobody sets up parameters
// for a picture the filter would refuse.
void velcronWithDialog(Window& window) {
  auto data = window.state().imageDocumentData();
  if (!data || !velcronMayRun(window, *data)) return;
  const std::int64_t bpp = data->bitsPerPixel();
  if (bpp != 32 && bpp != 64) {
    runImageWindowNotice(window, localizedText("The Velcron filter works only on images of 32 or 64 bits per pixel."));
    return;
  }
  // The engine's records are large: held for the command only.
  auto parms = std::make_unique<VelcronParms>();
  // The dialog and the filter receive plain pointers to both records. They are declared before the
  // dialog and so destroyed after it, an order that must be kept.
  auto parms2 = std::make_unique<VelcronParms>();
  // The dialog fills the records in place. Whether the second one counts is known only from
  // parms2Used, and the call with one record is made when it does not.
  auto dialog = ODEditVelcronPlusDialog::editVelcronPlusDialog(data, parms.get(), parms2.get());
  if (!dialog->runModalForHostWindow(window.window())) return;
  if (dialog->parms2Used())
    data->applyCustomVelcron(parms.get(), parms2.get());
  else
    data->applyCustomVelcron(parms.get());
  afterAddOn(window);
}

// Works like the Velcron dialog with a single record, which again has to outlive the dialog. No
// question about an earlier run is asked.
void mordaneWithDialog(Window& window) {
  auto data = window.state().imageDocumentData();
  if (!data) return;
  auto rec = std::make_unique<MordaneRec>();
  auto dialog = ODEditMordaneDialog::editMordaneDialog(data, rec.get());
  if (!dialog->runModalForHostWindow(window.window())) return;
  data->applyMordane(rec.get());
  afterAddOn(window);
}

// The correction works on the selected region, so a missing selection is reported on its own,
// before the attempt; a correction that fails gets a different notice.
void redEye(Window& window) {
  auto data = window.state().imageDocumentData();
  if (!data) return;
  if (!data->selectedRegion()) {
    runImageWindowNotice(window,
                         localizedText("Please use the selection tool to select the pupil before calling the Red Eye "
                                       "function."));
    return;
  }
  if (!data->redEye()) runImageWindowNotice(window, localizedText("The red eye could not be removed from the selection."));
}

// The answer needs no handling: the dialog itself keeps the values on OK and puts the old ones
// back on Cancel.
void redEyeSettings(Window& window) {
  auto dialog = ODRedEyeSettingsDialog::redEyeSettingsDialog();
  dialog->setImageData(window.state().imageDocumentData());
  (void)dialog->runModalForHostWindow(window.window());
}

// Runs a plug-in filter or export module by the command number its menu item carries as its tag.
void plugin(Window& window, bool isExport, std::int64_t command) {
  auto data = window.state().imageDocumentData();
  if (!data) return;
  // Read before the plug-in starts, while the key the user held when choosing the item is likely
  // still down.
  const bool option = optionKeyHeld();
  if (pluginSlot()) {
    pluginSlot()(*data, isExport, command, option);
    return;
  }
  if (isExport)
    data->showPhotoshopPluginExportByMenuCommandID(command, option);
  else
    data->showPhotoshopPluginFilterByMenuCommandID(command, option);
}

// None when the folder controller has no palettes folder; the callers then leave out the palettes
// or do nothing.
std::optional<std::string> palettesFolder() { return ODFolderAccessController::sharedFolderAccessController().palettesURL(); }

// The title is the palette's file name without its extension. The file is opened once just to see
// that it can be read; the reduction itself is then given the path.
void reduceToPalette(Window& window, const std::string& title) {
  auto data = window.state().imageDocumentData();
  const std::optional<std::string> folder = palettesFolder();
  if (!data || !folder || title.empty()) return;
  const std::string path = palettePathForTitle(*folder, title);
  // A palette that is gone since the menu was made is named rather than half-applied.
  UserFileInput probe(path);
  if (!probe) {
    runImageWindowNotice(window, localizedText("The palette could not be read."), path);
    return;
  }
  data->performReduceToPaletteWithPath(path);
}

// Changes the stored preference only; the picture in the window stays as it is.
void toggleDither() {
  UserDefaults& d = UserDefaults::standardUserDefaults();
  d.setBool(!d.boolForKey("ODReduceToPaletteWithDither"), "ODReduceToPaletteWithDither");
}

// Does nothing when there is no palettes folder.
void revealPalettes(Window& window) {
  if (const std::optional<std::string> folder = palettesFolder()) revealPathInFileManager(window, *folder);
}

using Command = std::function<void(Window&, std::int64_t tag, const std::string& title)>;

// Fits a function that needs only the window to the table's signature, dropping the tag and the
// title. The function is copied into the command, so a temporary lambda can be passed.
template <class F>
Command onlyWindow(F f) {
  return [f](Window& w, std::int64_t, const std::string&) { f(w); };
}

// Makes a table entry out of a failure text and a function that creates documents. The text is
// kept as a bare pointer for as long as the table exists, so it must be a string literal or
// something that lasts equally long.
Command makesDocuments(const char* failure, std::function<Documents(ODDocumentController&, ODImageDocument&)> make,
             bool mergeFirst = false) {
  return [failure, make, mergeFirst](Window& w, std::int64_t, const std::string&) {
    // With mergeFirst set, oneLayerRequired is asked before anything is made, and a false answer
    // ends the command without the failure notice.
    if (mergeFirst && !oneLayerRequired(w)) return;
    newDocuments(w, failure, make);
  };
}

// The table behind every action handled here, built on the first call and kept. The lookup goes
// from the top and stops at the first match, so a name entered twice would only ever run its first
// entry. A new command needs its line here as well as a menu item with the same name.
const std::vector<std::pair<std::string, Command>>& commands() {
  using C = ODDocumentController;
  using D = ODImageDocument;
  // Atkinson and Floyd-Steinberg dithering share one controller method, told apart by its flag:
  // false for Atkinson, true for Floyd-Steinberg. The ordered dithers pass the side of the matrix:
  // 2, 4 or 6.
  static const std::vector<std::pair<std::string, Command>> all = {
      {"duplicate:", onlyWindow(duplicate)},
      {"showEXIFThumbnailInNewWindow:",
       makesDocuments("The image has no EXIF thumbnail.", [](C& c, D& d) { return c.doNewDocumentByEXIFThumbnail(&d); })},
      {"showFLIRDataInNewWindow:",
       makesDocuments("The image has no FLIR data.", [](C& c, D& d) { return c.doNewDocumentByFLIRData(&d); })},
      {"newDocumentFromSelection:",
       makesDocuments("The selection could not be made into a new picture.",
                      [](C& c, D& d) { return c.makeDocumentFromSelection(&d, localizedText("From Selection")); })},
      {"showOpacifierInNewWindow:", makesDocuments("The alpha channel could not be shown in a new window.",
                                                   [](C& c, D& d) { return c.makeDocumentWithAlphaMaskForMasterImage(&d); })},
      {"duplicateByAtkinson:", makesDocuments("The dithered copy could not be made.",
                                    [](C& c, D& d) { return c.duplicateDocumentByFloydSteinberg(&d, false); })},
      {"duplicateByFloydSteinberg:", makesDocuments("The dithered copy could not be made.",
                                          [](C& c, D& d) { return c.duplicateDocumentByFloydSteinberg(&d, true); })},
      {"dither:", onlyWindow(dither)},
      {"orderDither2x2:", makesDocuments("The dithered copy could not be made.",
                               [](C& c, D& d) { return c.duplicateDocumentByOrderedDither(&d, 2); })},
      {"orderDither4x4:", makesDocuments("The dithered copy could not be made.",
                               [](C& c, D& d) { return c.duplicateDocumentByOrderedDither(&d, 4); })},
      {"orderDither6x6:", makesDocuments("The dithered copy could not be made.",
                               [](C& c, D& d) { return c.duplicateDocumentByOrderedDither(&d, 6); })},
      {"concatOpenImages:",
       [](Window& w, std::int64_t tag, const std::string&) {
         // Written out rather than made by makesDocuments because the tag is needed: the menu
         // sends 0 for side by side and 1 for stacked.
         if (!oneLayerRequired(w)) return;
         newDocuments(w, "The open images could not be joined.",
                      [tag](C& c, D& d) { return c.newDocumentsByConcatForDocument(&d, tag); });
       }},
      {"imageCalculator:", onlyWindow(imageCalculator)},
      {"showDRIMakerDialog:", onlyWindow(driMaker)},
      {"channelsSplitIntoNewWindow:", makesDocuments("The channels could not be split into new windows.",
                                           [](C& c, D& d) { return c.newDocumentsByChannelsSplitForDocument(&d); },
                                           true)},
      {"channelsJoin:", makesDocuments("The channels could not be joined.",
                             [](C& c, D& d) { return c.newDocumentByChannelsJoinForDocument(&d); })},
      {"channelsMoveAllFrameIntoNewWindow:", onlyWindow(moveAllFrames)},
      {"comparePictures:", onlyWindow(comparePictures)},
      {"saveMP3DataToFile:", onlyWindow([](Window& w) { saveEmbeddedData(w, true); })},
      {"saveGIFDataToFile:", onlyWindow([](Window& w) { saveEmbeddedData(w, false); })},
      {"velcron:", onlyWindow(velcron)},
      {"velcronPlusWithDialog:", onlyWindow(velcronWithDialog)},
      {"mordaneWithDialog:", onlyWindow(mordaneWithDialog)},
      {"redEye:", onlyWindow(redEye)},
      {"redEyePro:", onlyWindow([](Window& w) { (void)startSpecialModeWithKind(w, kRedEyeSpecialMode); })},
      {"redEyeSettings:", onlyWindow(redEyeSettings)},
      {"performPluginFilter:", [](Window& w, std::int64_t tag, const std::string&) { plugin(w, false, tag); }},
      {"performPluginExport:", [](Window& w, std::int64_t tag, const std::string&) { plugin(w, true, tag); }},
      {"performMatrixPluginFilter:",
       [](Window& w, std::int64_t tag, const std::string&) {
         // The tag is the filter's index, the same one the menu got its name by.
         if (auto data = w.state().imageDocumentData()) data->performMatrixPluginFilterWithIndex(tag);
       }},
      {"performReduceToPalette:", [](Window& w, std::int64_t, const std::string& title) { reduceToPalette(w, title); }},
      {"reduceToPaletteToggleDither:", onlyWindow([](Window&) { toggleDither(); })},
      {"showPathToReduceToPalettes:", onlyWindow(revealPalettes)},
  };
  return all;
}

}  // namespace newimage
}  // namespace

// The extension is appended to the title and not exchanged, so a title with a dot survives:
// "Warm.v2" becomes "Warm.v2.gpl". This reverses the stripping done in fillPalettes, and the two
// must stay in agreement.
std::string palettePathForTitle(const std::string& folder, const std::string& title) {
  return (std::filesystem::path(folder) / (title + ".gpl")).string();
}

// Finds the action in the table and runs it. True means that the name belongs here, whether or not
// the command achieved anything; false leaves the action to the caller.
bool performNewImageAction(ODImageDocumentWindowController& window, std::string_view action, std::int64_t tag, const std::string& title) {
  for (const auto& [name, run] : newimage::commands())
    if (name == action) {
      // A window that accepts no command now still answers true: the action is known here, it is
      // just not carried out.
      if (!acceptsImageCommand(window)) return true;
      // A channel joins into a new window only when the image is one channel of a split.
      if (action == "channelsJoin:") {
        // A channel index of 0, like missing data, marks a picture that is no split channel. The
        // answer is then false, as for an unknown action.
        auto data = window.state().imageDocumentData();
        if (!data || data->channelIndex() == 0) return false;
      }
      run(window, tag, title);
      return true;
    }
  return false;
}

// Lists the names in the order of the table, so the list cannot drift from what
// performNewImageAction handles.
std::vector<std::string> newImageActions() {
  std::vector<std::string> actions;
  for (const auto& entry : newimage::commands()) actions.push_back(entry.first);
  return actions;
}

// Setting an empty function brings back the file dialog.
void setEmbeddedDataSavePanel(ODEmbeddedDataSavePanel panel) { newimage::savePanelSlot() = std::move(panel); }
// Setting an empty function brings back the query of the real keyboard.
void setOptionKeySource(std::function<bool()> source) { newimage::optionKeySlot() = std::move(source); }
// Setting an empty function sends the calls to the image data again.
void setPluginPerformer(ODPluginPerformer performer) { newimage::pluginSlot() = std::move(performer); }

// ---- Menus -----------------------------------------------------------------------------------

namespace {
namespace newimage {

namespace fs = std::filesystem;
using Window = ODImageDocumentWindowController;

// Each entry gives the submenu (empty for the menu itself), the title, the action and, where one
// action serves two items, a tag. A title of "-" is a separator. The tags of the two concatenation
// items are what tells the shared command which way to join.
const std::vector<ODCommandMenuEntry> kNewImageEntries = {
    {"", "Duplicate…", "duplicate:"},
    {"", "Show EXIF Thumbnail in New Window", "showEXIFThumbnailInNewWindow:"},
    {"", "Show FLIR Data in New Window", "showFLIRDataInNewWindow:"},
    {"", "-"},
    {"", "Duplicate with Atkinson Dithering", "duplicateByAtkinson:"},
    {"", "Duplicate with Floyd-Steinberg Dithering", "duplicateByFloydSteinberg:"},
    {"", "Dither…", "dither:"},
    {"Ordered Dither", "2x2", "orderDither2x2:"},
    {"Ordered Dither", "4x4", "orderDither4x4:"},
    {"Ordered Dither", "6x6", "orderDither6x6:"},
    {"", "-"},
    {"Concatenate Open Images", "Side by Side", "concatOpenImages:", 0},
    {"Concatenate Open Images", "Stacked", "concatOpenImages:", 1},
    {"", "Image Calculator…", "imageCalculator:"},
    {"", "Split Channels into New Windows", "channelsSplitIntoNewWindow:"},
    {"", "All Frames into New Window…", "channelsMoveAllFrameIntoNewWindow:"},
    {"", "-"},
    {"", "Save MP3 Data to File…", "saveMP3DataToFile:"},
    {"", "Save GIF Data to File…", "saveGIFDataToFile:"},
};

// Opens with a separator because these items are added to the Effects menu behind whatever it
// already holds.
const std::vector<ODCommandMenuEntry> kAddOnEntries = {
    {"", "-"},
    {"", "Velcron", "velcron:"},
    {"", "Velcron with Dialog…", "velcronPlusWithDialog:"},
    {"", "Mordane Black and White…", "mordaneWithDialog:"},
    {"Red Eye", "Remove Red Eye", "redEye:"},
    {"Red Eye", "Red Eye Pro", "redEyePro:"},
    {"Red Eye", "Red Eye Settings…", "redEyeSettings:"},
};

/// An item that says why a command cannot be offered here: shown, never enabled.
void addExplainedItem(QMenu* menu, const QString& title, const char* action, const QString& why) {
  addUnavailableAction(menu, title, QString::fromLatin1(action), why);
}

/// A listed plug-in that cannot run: disabled, its title saying why.
void addUnusablePluginItem(QMenu* menu, const ODPhotoShopPlugin& plugin, const char* action) {
  // The reason appears twice, in the title and in the explanation: a plug-in "Blur" with the
  // reason "damaged" is listed as "Blur (unusable: damaged)".
  const QString why = QString::fromStdString(plugin.unusableReason());
  addExplainedItem(menu, QObject::tr("%1 (unusable: %2)").arg(QString::fromStdString(plugin.name()), why), action,
                   QObject::tr("This plug-in cannot be used: %1.").arg(why));
}

/// Fills the palette submenu afresh: the folder's palettes, a separator, the dither toggle
/// and the folder itself.
void fillPalettes(QMenu* menu, const std::function<Window*()>& currentWindow) {
  // Starting from nothing each time lets files added to or removed from the folder show up at the
  // next opening, without duplicates.
  menu->clear();
  if (const std::optional<std::string> folder = palettesFolder()) {
    std::vector<std::string> names;
    // With an error code the folder functions do not throw: a folder that cannot be opened gives
    // no names, and a failure while stepping on ends the list with the names found so far.
    std::error_code ec;
    // Takes regular files whose extension is exactly ".gpl" and keeps the name without it, which
    // is the form palettePathForTitle expects.
    for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().extension() == ".gpl" && it->is_regular_file(ec)) names.push_back(it->path().stem().string());
    // A folder is listed in no particular order, hence the sort. It compares bytes, so "Zebra"
    // comes before "apple".
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      addImageCommandItem(menu, QString::fromStdString(name), "performReduceToPalette:", 0, currentWindow);
      // Relies on the item just added being the last action. The bare name is kept beside the
      // visible text, in which Qt treats an ampersand as the mark of a shortcut letter.
      menu->actions().back()->setProperty("representedObject", QString::fromStdString(name));
    }
    if (!names.empty()) menu->addSeparator();
  }
  addImageCommandItem(menu, QObject::tr("With Dither"), "reduceToPaletteToggleDither:", 0, currentWindow);
  addImageCommandItem(menu, QObject::tr("Show Palettes Folder"), "showPathToReduceToPalettes:", 0, currentWindow);
  // The new items were added while this signal was already being delivered, so it is sent again
  // for their updates. The handler that called this function ignores the second round by its flag.
  emit menu->aboutToShow();
}

}  // namespace newimage
}  // namespace

// Adds the items to the Image and Effects menus of the bar, and does nothing without a bar. The
// items keep currentWindow and not a window, so they act on the one it names when they are used.
// Matrix filters and plug-ins are listed once, now; the palettes are listed at each opening.
void addNewImageMenus(QMenuBar* bar, std::function<ODImageDocumentWindowController*()> currentWindow) {
  if (!bar) return;
  QMenu* image = imageWindowTopMenu(bar, QObject::tr("Image"), 700);
  image->addSeparator();
  addImageCommandItems(image->addMenu(QObject::tr("New Image from Image")), newimage::kNewImageEntries, currentWindow);
  addImageCommandItem(image, QObject::tr("DRI Maker…"), "showDRIMakerDialog:", 0, currentWindow);
  // Every open picture (scans that each opened in a window) as the frames of the first.
  QAction* merge = image->addAction(QObject::tr("Merge Scanned Pages"));
  merge->setData(QStringLiteral("mergeScannedPages:"));
  // Goes to the application's document controller and not through the command table, because it
  // concerns all open pictures and needs no current window. With the action as context, the
  // connection ends when the action is destroyed.
  QObject::connect(merge, &QAction::triggered, merge, [] {
    if (auto* c = ODDocumentController::sharedDocumentController()) c->mergeScannedPages();
  });
  // Checked whenever the menu is shown, since pictures may have been opened or closed in between.
  // Without a controller the item counts as not available.
  validateOnShow(image, merge, [merge] {
    auto* c = ODDocumentController::sharedDocumentController();
    validateWithReason(merge, c && c->validateApplicationCommand("mergeScannedPages:"),
                       QObject::tr("Scan pages first"));
  });

  QMenu* effects = imageWindowTopMenu(bar, QObject::tr("Effects"), 900);
  addImageCommandItems(effects, newimage::kAddOnEntries, currentWindow);
  // The matrix filters the core loaded, by index.
  QMenu* matrices = effects->addMenu(QObject::tr("Matrix Filters"));
  matrices->menuAction()->setProperty("tag", 406);
  std::string name;
  // Asks for names by index until one is refused: with three filters, 0, 1 and 2 become items and
  // 3 ends the loop. The upper limit ends it in any case. The index becomes the item's tag and
  // comes back as the filter's number.
  for (std::int64_t i = 0; i < 10000 && ODFiltersBridge::getMatrixPluginFilterName(&name, i); ++i)
    addImageCommandItem(matrices, QString::fromStdString(name), "performMatrixPluginFilter:", i, currentWindow);
  // An empty submenu would leave the user guessing, so it gets one disabled item with the reason.
  if (matrices->isEmpty())
    newimage::addExplainedItem(matrices, QObject::tr("No Matrix Filters"), "performMatrixPluginFilter:",
                     QObject::tr("No matrix filter files were found."));
  QMenu* palettes = effects->addMenu(QObject::tr("Reduce to Palette"));
  QObject::connect(palettes, &QMenu::aboutToShow, palettes, [palettes, currentWindow] {
    // Refilled once per opening: the items' own updates run on the nested signal.
    if (palettes->property("odFilling").toBool()) return;
    // Raised before the refill, because fillPalettes emits this very signal at its end; without
    // the flag the menu would refill itself endlessly.
    palettes->setProperty("odFilling", true);
    newimage::fillPalettes(palettes, currentWindow);
    palettes->setProperty("odFilling", false);
  });

  // The plug-in filters the core listed, by category, then the export modules; Alt while
  // choosing one shows a filter's about box. Without any, the items say where they go.
  // A submenu of Effects with a tag of its own (the Edit menu's tag is 500, under which
  // the plug-ins' items once joined the Edit menu): a fourteenth menu of the bar would
  // push Window behind the bar's overflow in the window of a small picture.
  QMenu* filters = effects->addMenu(QObject::tr("Plug-ins"));
  filters->menuAction()->setProperty("tag", newimage::kPluginsMenuTag);
  // One submenu for each category name met so far, shared by all filters that name it.
  std::map<std::string, QMenu*> categories;
  bool anyFilter = false, anyExport = false;
  ODFiltersBridge::enumFiltersOfType(kPluginKindFilter, [&](const ODPhotoShopPlugin& plugin, bool*) {
    QMenu* target = filters;
    if (plugin.category() && !plugin.category()->empty()) {
      // A reference to the map's own slot: a new category starts as null, and the submenu made
      // below is stored by the assignment, ready for the next filter of that category. Filters
      // without a category go straight into the Plug-ins menu.
      QMenu*& submenu = categories[*plugin.category()];
      if (!submenu) submenu = filters->addMenu(QString::fromStdString(*plugin.category()));
      target = submenu;
    }
    if (!plugin.unusableReason().empty())
      newimage::addUnusablePluginItem(target, plugin, "performPluginFilter:");
    else
      addImageCommandItem(target, QString::fromStdString(plugin.name()), "performPluginFilter:",
                          plugin.menuCommandID(), currentWindow);
    // Set for unusable plug-ins too, as they have an item of their own that says why. The general
    // "none" item appears only when nothing was listed.
    anyFilter = true;
  });
  if (!anyFilter)
    newimage::addExplainedItem(filters, QObject::tr("No Plug-in Filters"), "performPluginFilter:",
                     QObject::tr("No plug-in filter built for this system is installed in the Plug-ins folder."));
  filters->addSeparator();
  // Export modules are not sorted into categories; they follow the separator directly, with the
  // same treatment of unusable ones.
  ODFiltersBridge::enumFiltersOfType(kPluginKindExport, [&](const ODPhotoShopPlugin& plugin, bool*) {
    if (!plugin.unusableReason().empty())
      newimage::addUnusablePluginItem(filters, plugin, "performPluginExport:");
    else
      addImageCommandItem(filters, QString::fromStdString(plugin.name()), "performPluginExport:",
                          plugin.menuCommandID(), currentWindow);
    anyExport = true;
  });
  if (!anyExport)
    newimage::addExplainedItem(filters, QObject::tr("No Plug-in Export Modules"), "performPluginExport:",
                     QObject::tr("No plug-in export module built for this system is installed in the Plug-ins folder."));
}

}  // namespace od
