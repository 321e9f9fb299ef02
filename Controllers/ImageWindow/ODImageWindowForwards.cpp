/*
 * Turns the image window's menu selectors into work on the open picture. performImageWindowAction
 * is the way in: it opens one undo step, then tries the table of plain data calls, then the map of
 * commands that need a dialog or the view, then the window's other command groups, and stops at
 * the first that knows the selector. A table row becomes an ODForwardCall, whose operation name is
 * looked up among the data's members or handed to a replacement performer. The menu half builds
 * items that carry a selector and a tag, run through that same function and are validated on
 * opening from facts shared within one validation pass. Between the two stand the helpers that
 * find and check external editors and compute the complementary colour.
 */
#include "Controllers/ImageWindow/ODImageWindowNewImages.h"
#include "Controllers/ImageWindow/ODImageWindowForwards.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Extensions/Foundation/ODUnavailableAction.h"
#include "Controllers/ImageWindow/ODImageWindowAdjustMode.h"
#include "Controllers/ImageWindow/ODImageWindowSpecialModeEntry.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>
#include <map>
#include <unistd.h>

#include "Backend/Shared/Core/BridgeServices.h"
#include "Backend/Shared/ImageRecord/ODText.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Backend/Utils/StringLists/ReportedFileNames.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/LoadSave/ODSaverBridge.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Controllers/Dialogs/ODColorProfileDialogs.h"
#include "Controllers/Dialogs/ODDialogStateSupport.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "Controllers/Dialogs/ODOptionsDialog.h"
#include "Controllers/Dialogs/ODPixmapInformationDialog.h"
#include "Controllers/Dialogs/ODValueDialogs.h"
#include "Controllers/Dialogs/ODVirtualLinesDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveForWebDialog.h"
#include "Controllers/DocumentModel/ODEditorLaunch.h"
#include "Controllers/DocumentModel/ODHandedOverFiles.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/ImageWindow/ODImageWindowClipboard.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Controllers/ImageWindow/ODImageWindowSizeCommands.h"
#include "Controllers/ImageWindow/ODImageWindowFileCommands.h"
#include "Controllers/ImageWindow/ODImageWindowNavigation.h"
#include "Controllers/ImageWindow/ODImageWindowPageCommands.h"
#include "Controllers/ImageWindow/ODImageWindowPictureCommands.h"
#include "Controllers/ImageWindow/ODImageWindowSliceCommands.h"
#include "Controllers/ImageWindow/ODImageWindowValidation.h"
#include "Effects/Dialogs/Widgets/ODHistogramsDialog.h"
#include "Metadata/Dialogs/ODMetadataEditorEntries.h"
#include "Views/ImageViews/ODImageView.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {

// Counts one done change on the window's document. A window without a document is left alone, so
// callers need no check of their own.
void markWindowDocumentChanged(ODImageDocumentWindowController& window) {
  if (ODDocument* document = window.document()) document->updateChangeCount(kODChangeDone);
}

namespace {

using A = ODForwardArgument;
constexpr A yes{A::constant, 1};
constexpr A no{A::constant, 0};
// Stands for the sender's tag, filled in by forwardCallForAction when the item is chosen. The 0
// here is only a filler and is not read for this kind.
constexpr A tag{A::tag, 0};
constexpr A c(double v) { return A{A::constant, v}; }

// Each row gives a selector, the operation it runs and the arguments in the order the operation
// reads them. The operation must be spelled as a key of members(), or performForwardCall returns
// false and the command does nothing. Rows are handed out by pointer, so the table must stay
// constant. Example: "pictureShiftUp:" becomes pictureShift with the single argument 3, whatever
// the item's tag is.
const std::vector<ODForwardRow> kRows = {
    {"pictureShiftLeft:", "pictureShift", {c(1)}},
    {"pictureShiftRight:", "pictureShift", {c(2)}},
    {"pictureShiftUp:", "pictureShift", {c(3)}},
    {"pictureShiftDown:", "pictureShift", {c(4)}},
    {"pictureShiftChannels:", "shiftChannel", {tag}},
    {"colorspaceMode:", "changeColorspaceMode", {tag}},
    {"pictureColorsGrayscaleR:", "grayscaleToChannel", {c(0), yes, c(1)}},
    {"pictureColorsGrayscaleG:", "grayscaleToChannel", {c(1), yes, c(1)}},
    {"pictureColorsGrayscaleB:", "grayscaleToChannel", {c(2), yes, c(1)}},
    {"autoColor:", "performAutoColor", {}},
    {"autoWhiteBalance:", "performAutoWhiteBalance", {tag}},
    {"autoLevel:", "performAutoLevel", {}},
    {"adaptiveHistogramEquilization:", "performAdaptiveHistogramEquilization", {}},
    {"autoEnhancement:", "performAutoEnhancement", {}},
    {"autoRedEye:", "performAutoRedEye", {}},
    {"invertImage:", "invertImage", {}},
    {"invertLuminance:", "invertComponent", {c(1)}},
    {"invertHue:", "invertComponent", {c(0)}},
    {"invertColorNegative:", "invertColorNegativeWithVariant", {tag}},
    {"invertOrderOfFrames:", "doFilmInvertOrderOfFrames", {}},
    {"pictureColorsChangeTo8BitGray:", "pictureColorDepthChange", {c(8), yes, yes, yes, c(1)}},
    {"pictureColorsChangeTo16BitGray:", "pictureColorDepthChange", {c(16), yes, yes, yes, c(1)}},
    {"pictureColorsChangeTo32Bit:", "pictureColorDepthChange", {c(32), no, yes, yes, c(1)}},
    {"pictureColorsChangeTo64Bit:", "pictureColorDepthChange", {c(64), no, yes, yes, c(1)}},
    {"pictureColorsCahngeToSepia:", "doSepia", {}},
    {"pictureColorsClip:", "doClipTo5Bit", {}},
    {"findQRCode:", "applyFindQRCode", {}},
    {"rotateClockwise:", "rotateClockwise", {}},
    {"rotateCounterclockwise:", "rotateCounterclockwise", {}},
    {"rotate180Degrees:", "rotate180Degrees", {}},
    {"mirrorHorizontal:", "mirrorHorizontal", {}},
    {"mirrorVertical:", "mirrorVertical", {}},
    {"addRemoveOpacifier:", "addRemoveOpacifier", {}},
    {"opacifierToPicture:", "opacifierToPicture", {}},
    {"createAlphaFromTransparency:", "createAlphaFromTransparency", {}},
    {"createAlphaFromSelection:", "createAlphaFromSelection", {}},
    {"premultipliedToNonPremultiplied:", "premultipliedToNonPremultiplied", {yes}},
    {"nonPremultipliedToPremultiplied:", "nonPremultipliedToPremultiplied", {yes}},
    {"flattenOpacifier:", "flattenOpacifier", {}},
    {"invertOpacifier:", "invertOpacifier", {}},
    {"createAlphaFromEmbeddedPath:", "createAlphaFromEmbeddedPath", {A{A::tagLess100, 0}}},
};

using Member = std::function<bool(ODImageDocumentDataBridge&, const std::vector<double>&)>;

// Reads argument i as an integer, dropping any fraction. A call with too few arguments reads 0
// here instead of running past the end of the vector.
std::int64_t n(const std::vector<double>& a, std::size_t i) { return i < a.size() ? std::int64_t(a[i]) : 0; }
// Reads argument i as a flag: non-zero is true, and a missing argument is false.
bool f(const std::vector<double>& a, std::size_t i) { return i < a.size() && a[i] != 0; }

// Gives members of different return types the one signature the map needs. A member that returns
// nothing counts as done and reports true; for the others the result is turned into a bool, so a
// caller can tell a refusal from success.
template <class Call>
Member plain(Call call) {
  return [call](ODImageDocumentDataBridge& d, const std::vector<double>& a) {
    // The branch has to be settled at compile time, because a void result cannot be converted to
    // bool and the other branch would not compile for such a call.
    if constexpr (std::is_void_v<decltype(call(d, a))>) {
      call(d, a);
      return true;
    } else {
      return bool(call(d, a));
    }
  };
}

using B = ODImageDocumentDataBridge;
using V = std::vector<double>;
// The operation names and the data members they run. The map is built on first use, so it does not
// depend on the order in which globals are set up. std::less<> lets a string_view be looked up
// without making a string. A new operation needs an entry here as well as its row in kRows.
const std::map<std::string, Member, std::less<>>& members() {
  static const std::map<std::string, Member, std::less<>> all = {
      {"pictureShift", plain([](B& d, const V& a) { d.pictureShift(n(a, 0)); })},
      {"shiftChannel", plain([](B& d, const V& a) { return d.shiftChannel(n(a, 0)); })},
      {"changeColorspaceMode", plain([](B& d, const V& a) { return d.changeColorspaceMode(std::int32_t(n(a, 0))); })},
      {"grayscaleToChannel", plain([](B& d, const V& a) { d.grayscaleToChannel(n(a, 0), f(a, 1), n(a, 2)); })},
      {"performAutoColor", plain([](B& d, const V&) { return d.performAutoColor(); })},
      {"performAutoWhiteBalance", plain([](B& d, const V& a) { return d.performAutoWhiteBalance(n(a, 0)); })},
      {"performAutoLevel", plain([](B& d, const V&) { return d.performAutoLevel(); })},
      {"performAdaptiveHistogramEquilization",
       plain([](B& d, const V&) { return d.performAdaptiveHistogramEquilization(); })},
      {"performAutoEnhancement", plain([](B& d, const V&) { return d.performAutoEnhancement(); })},
      {"performAutoRedEye", plain([](B& d, const V&) { return d.performAutoRedEye(); })},
      {"invertImage", plain([](B& d, const V&) { d.invertImage(); })},
      {"invertComponent", plain([](B& d, const V& a) { return d.invertComponent(n(a, 0)); })},
      {"invertColorNegativeWithVariant", plain([](B& d, const V& a) { d.invertColorNegativeWithVariant(n(a, 0)); })},
      {"doFilmInvertOrderOfFrames", plain([](B& d, const V&) { return d.doFilmInvertOrderOfFrames(); })},
      {"pictureColorDepthChange", plain([](B& d, const V& a) {
         // The row for 32-bit colour carries {32, 0, 1, 1, 1} and so calls
         // pictureColorDepthChange(32, false, true, true, 1). The 8-bit grey row differs in the
         // depth and in the first flag, which is true there.
         return d.pictureColorDepthChange(n(a, 0), f(a, 1), f(a, 2), f(a, 3), n(a, 4));
       })},
      {"doSepia", plain([](B& d, const V&) { d.doSepia(); })},
      {"doClipTo5Bit", plain([](B& d, const V&) { d.doClipTo5Bit(); })},
      {"applyFindQRCode", plain([](B& d, const V&) { return d.applyFindQRCode(); })},
      {"rotateClockwise", plain([](B& d, const V&) { d.rotateClockwise(); })},
      {"rotateCounterclockwise", plain([](B& d, const V&) { d.rotateCounterclockwise(); })},
      {"rotate180Degrees", plain([](B& d, const V&) { d.rotate180Degrees(); })},
      {"mirrorHorizontal", plain([](B& d, const V&) { d.mirrorHorizontal(); })},
      {"mirrorVertical", plain([](B& d, const V&) { d.mirrorVertical(); })},
      {"addRemoveOpacifier", plain([](B& d, const V&) { return d.addRemoveOpacifier(); })},
      {"opacifierToPicture", plain([](B& d, const V&) { return d.opacifierToPicture(); })},
      {"createAlphaFromTransparency", plain([](B& d, const V&) { return d.createAlphaFromTransparency(); })},
      {"createAlphaFromSelection", plain([](B& d, const V&) { return d.createAlphaFromSelection(); })},
      {"premultipliedToNonPremultiplied", plain([](B& d, const V& a) { d.premultipliedToNonPremultiplied(f(a, 0)); })},
      {"nonPremultipliedToPremultiplied", plain([](B& d, const V& a) { d.nonPremultipliedToPremultiplied(f(a, 0)); })},
      {"flattenOpacifier", plain([](B& d, const V&) { return d.flattenOpacifier(); })},
      {"invertOpacifier", plain([](B& d, const V&) { return d.invertOpacifier(); })},
      {"createAlphaFromEmbeddedPath", plain([](B& d, const V& a) { d.createAlphaFromEmbeddedPath(n(a, 0)); })},
  };
  return all;
}

// Holds the replacement for performForwardCall, empty until setForwardPerformer fills it. It is
// returned by reference because the same slot is both read and assigned.
std::function<bool(ODImageDocumentDataBridge&, const ODForwardCall&)>& performerSlot() {
  static std::function<bool(ODImageDocumentDataBridge&, const ODForwardCall&)> performer;
  return performer;
}

// The two preference stores this code uses: the record one is read and written as property values,
// the standard one takes plain flags. Either may be null, so callers check before using them.
ODUserDefaultsBridge* forwardRecord() { return ODDialogState::recordDefaults(); }
ODUserDefaultsStore* forwardStandard() { return ODDialogState::standardDefaults(); }

// A key that was not set yet reads as false, so the first call writes true. Without a standard
// store nothing is written.
void invertStandardFlag(const char* key) {
  if (ODUserDefaultsStore* d = forwardStandard()) d->setBool(!ODDialogState::boolDefault(key, false), key);
}

// The shared pointer a command holds keeps the document data alive while a modal dialog runs, even
// if the window lets go of it meanwhile. It may be null, and each command must check that first.
std::shared_ptr<ODImageDocumentDataBridge> forwardedData(ODImageDocumentWindowController& window) {
  return window.state().imageDocumentData();
}

/// The text the image view has selected (from the image's own texts, the list the view's
/// selection counts in); null without one.
std::shared_ptr<ODText> selectedText(ODImageDocumentWindowController& window) {
  return window.imageView() ? window.imageView()->selectedText() : nullptr;
}

/// The selected text goes from the image, as a step of Undo.
void removeSelectedText(ODImageDocumentWindowController& window) {
  // Without a view or a selected text there is nothing to take away, and the cached image is kept
  // as it is.
  ODImageView* view = window.imageView();
  if (!view || !view->hasSelectedText()) return;
  view->removeSelectedText();
  view->invalidateCachedImage();
}

// Draws the selected text into the pixels at its own place and angle, then removes the text
// object. Nothing happens when the text carries no attributed string. The local shared pointer
// keeps the text alive through its own removal.
void flattenSelectedText(ODImageDocumentWindowController& window) {
  auto data = forwardedData(window);
  const std::shared_ptr<ODText> text = selectedText(window);
  if (!data || !text || !text->attributedString()) return;
  // The drawn pixels and the text's going are one step of Undo.
  auto* undo = dynamic_cast<ODUndoManager*>(data->undoManagerRef().get());
  // The cast gives null when the data's undo manager is of another kind. Drawing and removal then
  // still run, only without a group, so the begin and the end below must hang on the same test.
  if (undo) undo->beginUndoGrouping();
  // Drawing comes before the removal, so at no moment is the text gone from both the picture and
  // the list of texts.
  data->drawText(*text->attributedString(), text->rectWithoutMargins(), text->angle(), true,
                 ODUserDefaults::antialias());
  removeSelectedText(window);
  if (undo) undo->endUndoGrouping();
}

// Runs a dialog on the window and tells whether it was accepted. A factory that gave no dialog
// counts as not accepted, so the caller's command simply stops.
template <class Dialog>
bool runDialog(ODImageDocumentWindowController& window, const std::unique_ptr<Dialog>& dialog) {
  return dialog && dialog->runModalForHostWindow(window.window());
}

// Replaces the foreground tool colour by its complement; the picture's pixels are not touched.
// Choosing it twice on a pure colour brings the first colour back.
void pictureColorComplementaryColor(ODImageDocumentWindowController& window) {
  if (auto data = forwardedData(window)) data->setToolForeColor(complementaryColor(data->toolForeColor()));
}

void virtualLinesOptions(ODImageDocumentWindowController& window) {
  // A dialog that was not accepted leaves the key untouched, so its observers are not woken for
  // nothing.
  if (!runDialog(window, ODVirtualLinesDialog::virtualLinesDialog())) return;
  ODUserDefaultsStore* d = forwardStandard();
  if (!d) return;
  // Writing the negation and then the value again leaves it as it was, and every
  // observer of the key hears a change and redraws with the options just set.
  const bool enabled = ODDialogState::boolDefault("ODVirtualEnabled", false);
  d->setBool(!enabled, "ODVirtualEnabled");
  d->setBool(enabled, "ODVirtualEnabled");
}

namespace {

// The editor as the menu shows it: its desktop entry's name, else its file's name.
std::string editorShownName(const std::string& path) {
  // Only a line that begins with exactly "Name=" matches, so a translated "Name[de]=" is passed
  // over. "Name=Paint" gives "Paint". An entry without such a line falls through to the file name,
  // for example "paint.desktop".
  if (path.ends_with(".desktop")) {
    UserFileInput in{std::filesystem::path(path)};
    std::string line;
    // The limit of 2000 lines keeps a huge or wrong file from holding up the menu or the message.
    for (int lines = 0; std::getline(in, line) && lines < 2000; ++lines)
      if (line.rfind("Name=", 0) == 0) return line.substr(5);
  }
  return std::filesystem::path(path).filename().string();
}

// Why the editor at path did not start, naming the program the user chose.
std::string editorNotStartedReason(const std::string& path) {
  // editorProgram gives the program that stands in the way: the missing TryExec word if there is
  // one, else the first word of Exec. The reason can therefore name what is really absent and not
  // just the entry.
  const std::string program = editorProgram(path);
  const std::string named = editorShownName(path);
  // Reached for an entry that has no usable Exec line.
  if (program.empty())
    return "\u201C" + named + "\u201D names no program to start. The picture was not handed over.";
  std::string reason = "The program \u201C" + program + "\u201D";
  // The entry's name is added only when it says something new. For an entry called "Paint" that
  // runs /opt/bin/paint the text adds of “Paint”; for the plain path /opt/bin/paint both names are
  // "paint" and the addition is left out.
  if (named != std::filesystem::path(program).filename().string()) reason += " of \u201C" + named + "\u201D";
  return reason + " is not installed or cannot be run. The picture was not handed over.";
}

}  // namespace

// Writes a TIFF copy of the picture, notes it as handed over and starts the chosen program on it.
// The order matters: the editor is checked before a file exists, the note is written before the
// program can change the copy, and each failure on the way removes or withdraws what was already
// made. The application is either the path of a program or that of a desktop entry.
void editWithExternalEditor(ODImageDocumentWindowController& window, const std::string& application) {
  auto data = forwardedData(window);
  if (!data) return;
  // An editor that is not there (not installed, or its path gone) is told before any copy
  // is made: the picture stays in the window as it is, handed to no one.
  if (!isStartableEditor(application)) {
    runImageWindowNotice(window, localizedText("The external editor could not be started."),
                         editorNotStartedReason(application));
    return;
  }
  // The copy is the user's once the other program may change it: it goes where no
  // temporary sweep reaches, and only while still as it was handed over.
  ODHandedOverFiles& handedOver = ODHandedOverFiles::shared();
  const std::string path = handedOver.freshPath("tiff");
  if (path.empty()) {
    runImageWindowNotice(window, localizedText("The picture could not be handed to the editor."),
                         localizedText("The folder for pictures being edited elsewhere could not be made."));
    return;
  }
  ODUserDefaultsBridge* prefs = forwardRecord();
  // The save type is a shared preference, borrowed here for one write. The user's value is taken
  // first and put back below. No return may be added between the two writes, or the user's next
  // save would start from the type used here.
  const std::int64_t saved = prefs ? prefs->integerForKey("lastSaveFileTypeIndex") : 0;
  if (prefs) prefs->setValueForKey(PropertyValue(std::int64_t(3)), "lastSaveFileTypeIndex");
  bool written = false;
  {
    // A write that fails (a full disk) is told with the user's picture named, never the
    // copy's own name in a folder the user does not see.
    const ReportedFileName shown(std::filesystem::path(path).filename().string(),
                                 window.document() ? window.document()->displayName() : std::string());
    // The result is kept rather than acted on at once, because the preference has to be restored
    // on failure too.
    written = ODSaverBridge::writeDocumentData(data.get(), path, true, false, false, false, false);
  }
  if (prefs) prefs->setValueForKey(PropertyValue(saved), "lastSaveFileTypeIndex");
  // What a failed write left beside (its temporary) goes now, not at the next start.
  if (!written) removeUnheldTemporaries(std::filesystem::path(path).parent_path().string());
  // Takes the system error number from noteHandedOver, which the message below turns into words.
  int reason = 0;
  if (written && !handedOver.noteHandedOver(path, &reason)) {
    // Without its note the copy could not be told from a changed one: it is not handed
    // over, goes whole, and the user hears why (the picture stays in the window).
    std::error_code ec;
    // The error code form does not throw when the copy cannot be removed. That failure is ignored,
    // as the user is about to hear the reason that matters.
    std::filesystem::remove(path, ec);
    runImageWindowNotice(window, localizedText("The picture could not be handed to the editor."),
                         localizedText("The note that keeps its copy safe could not be written in the folder") +
                             " \u201C" + std::filesystem::path(path).parent_path().string() + "\u201D: " +
                             std::generic_category().message(reason) + ".");
    return;
  }
  // This return stands after the clean-up above, so a failed write leaves no temporary behind and
  // no editor is started.
  if (!written) return;
  // The menu's path is started only when it names an existing program or desktop entry:
  // a program with the file as its one argument, an entry by its own Exec line. Nothing
  // of it reaches a shell of ours. Whether it really started is known only later (an
  // entry's wrapper, env or sh, or a script's interpreter may be what is missing): then
  // the copy is withdrawn and the user told.
  std::vector<std::string> words =
      application.ends_with(".desktop") ? desktopEntryCommand(application, path) : std::vector<std::string>{application, path};
  // The start may fail long after this function has returned and the window has closed. A weak
  // pointer lets the callback find the document if it is still there without keeping it open until
  // then.
  const std::weak_ptr<ODDocument> document = window.document() ? window.document()->weak_from_this() : std::weak_ptr<ODDocument>();
  // The callback runs only when the start failed. It captures the path and the application by
  // value, since the references passed to this function are no longer valid by then.
  interfaceServices().startEditor(words, [path, document, application](const std::string& reason) {
    // A copy its program already changed is the user's: it stays handed over.
    ODHandedOverFiles& copies = ODHandedOverFiles::shared();
    // The test must come first: withdrawing a copy that was already edited would throw away the
    // user's work.
    if (!copies.changedSinceHandedOver(path)) copies.withdraw(path);
    // An entry is named as the menu shows it, while a plain program is named by its whole path, so
    // the user can see which file was meant.
    const std::string named = application.ends_with(".desktop") ? editorShownName(application) : application;
    ODAlertRequest alert;
    alert.message = localizedText("The external editor could not be started.");
    alert.informative = "\u201C" + named + "\u201D: " + reason + " The picture was not handed over.";
    alert.defaultButton = localizedText("OK");
    // If the document has been closed meanwhile, the alert is shown without a host window.
    if (const auto shown = document.lock()) alert.hostWindow = shown->hostWindow();
    interfaceServices().alert(alert);
  });
}

// Sets the picture as the desktop image. A picture of several layers is merged into a temporary
// layer for the time of the call, so the user's own layers stay as they were.
void pictureToDesktopImage(ODImageDocumentWindowController& window) {
  auto data = forwardedData(window);
  if (!data) return;
  // Must be read before the merge, which makes the new layer the current one. It is handed back
  // below when the temporary layer is deleted.
  const std::uint64_t current = data->currentLayerIndex();
  // Stays false for a picture of one layer and for a merge that failed, so the clean-up below
  // deletes a layer only if one was really added.
  const bool merged = !data->isOneLayerImage() && ODSaverBridge::mergeAllLayersOfDocumentDataIntoNewCurrentLayer(data.get());
  ODBContextManager* context = ODImageDocumentDataBridge::sharedContext();
  // The shared context may still hold a text from an earlier command, which would otherwise be
  // shown as the reason for this failure.
  if (context) context->scriptResultStr.clear();
  const bool set = data->pictureToDesktopImage(window.document() ? window.document()->displayName() : std::string());
  // The temporary layer goes before the notice below, so the window is back to its own layers
  // while the user reads it.
  if (merged) ODSaverBridge::deleteTmpLayerOfDocumentData(data.get(), current);
  // The failure with its reason: which desktop road was tried and why it did not take it.
  if (!set)
    runImageWindowNotice(window, context && !context->scriptResultStr.empty() ? context->scriptResultStr
                                                                              : localizedText("The desktop picture could not be set."),
                         std::string());
}

void pictureColorsColorize(ODImageDocumentWindowController& window) {
  // The test for data comes first, so no dialog opens over a window without a picture. doColorize
  // takes no arguments, so the dialog's values do not pass through this function.
  if (auto data = forwardedData(window); data && runDialog(window, ODPictureColorColorizeDialog::pictureColorColorizeDialog()))
    data->doColorize();
}

// Runs the rotation dialog, then reads the chosen angle from the preferences, where it is found
// under "rotationAngle".
void rotateDialog(ODImageDocumentWindowController& window) {
  auto data = forwardedData(window);
  if (!data || !runDialog(window, ODRotateDialog::rotateDialogForDocumentData(data.get()))) return;
  const PropertyValue angle = forwardRecord() ? forwardRecord()->valueForKey("rotationAngle") : PropertyValue();
  const double* degrees = angle.asReal();
  // The stored angle may be a real or an integer. A real such as 12.5 is used as it is; when
  // asReal gives nothing, the integer reading is used, so 90 becomes 90.0. Without a store the
  // turn is 0.
  const double turn = degrees ? *degrees : double(forwardRecord() ? forwardRecord()->integerForKey("rotationAngle") : 0);
  // The core turns the picture and then crops as the dialog's options ask.
  data->applyRotationWithAngle(turn);
}

void showHistogramsDialog(ODImageDocumentWindowController& window) {
  auto data = forwardedData(window);
  if (!data) return;
  // Colour images of more than 16 bits per pixel get the four channels, the others grey.
  auto dialog = data->bitsPerPixel() > 16 ? ODHistogramsDialog::histogramsDialog()
                                          : ODHistogramsDialog::histogramsGrayscaleDialog();
  dialog->setDocumentData(data);
  dialog->runModalForHostWindow(window.window());
}

// Handled apart from the other table rows because its false result means something to the user: no
// red eyes were found, and that is told.
void autoRedEye(ODImageDocumentWindowController& window, const ODForwardCall& call) {
  auto data = forwardedData(window);
  if (!data) return;
  // The two choices have different types, so this builds a temporary std::function, a copy of the
  // slot's content or a wrapper of performForwardCall. The const reference keeps it alive to the
  // end of the function.
  const auto& perform = performerSlot() ? performerSlot() : performForwardCall;
  if (!perform(*data, call))
    runImageWindowNotice(window, localizedText("Sorry, the automatic detection found no red eyes. So, please use the "
                                               "manual removal functions."));
}

// Needs the document as well as the data, since the dialog is given the file's URL. The document
// is marked only if the dialog reports a change.
void editFileInfo(ODImageDocumentWindowController& window) {
  auto data = forwardedData(window);
  ODDocument* document = window.document();
  if (!data || !document) return;
  if (runEditFileInfoDialog(data, document->fileURL(), window.window())) markWindowDocumentChanged(window);
}

// Lets the user change the picture's profile, with the undo step going to the document's manager,
// or to the data's own when the document has none.
void editColorProfile(ODImageDocumentWindowController& window) {
  auto data = forwardedData(window);
  if (!data) return;
  // The profile chosen is undone with the document's other steps.
  std::shared_ptr<ODUndoManaging> undo;
  if (ODDocument* document = window.document()) undo = document->undoManagerRef();
  if (!undo) undo = data->undoManagerRef();
  // The dialog marks the document only when the image's profile changed, and only once:
  // the undo step it keeps counts as the change when the command's step closes (none is
  // kept while undo is off).
  ODImageDocumentWindowController* target = &window;
  const std::shared_ptr<ODUndoManager> manager = commandUndoManager(window);
  // The count is taken as it will be once the open command step closes. Example: with 4 before, a
  // profile change that records a step makes it 5, so the callback marks nothing and the change is
  // counted once. With undo off it stays 4 and the callback marks the document itself.
  const std::size_t before = manager ? manager->undoCountOnceClosed() : 0;
  runEditColorProfileDialog(data, std::move(undo), window.window(), [target, manager, before] {
    if (!manager || manager->undoCountOnceClosed() == before) markWindowDocumentChanged(*target);
  });
}

void changeColorProfile(ODImageDocumentWindowController& window) {
  auto data = forwardedData(window);
  if (!data) return;
  std::shared_ptr<ODUndoManaging> undo;
  if (ODDocument* document = window.document()) undo = document->undoManagerRef();
  // Application-modal: the conversion records its own undo step.
  ODChangeColorProfileDialog::changeColorProfileDialogWithDocumentData(data, std::move(undo))
      ->runModalForHostWindow(nullptr);
}

void saveForWeb(ODImageDocumentWindowController& window) {
  auto data = forwardedData(window);
  if (!data) return;
  auto dialog = ODSaveForWebDialog::saveForWebDialog();
  dialog->setDocData(data);
  if (!dialog->runModalForHostWindow(window.window())) return;
  // Made after the dialog has closed, so the format tested is the one stored at this moment.
  ODSaveForWebSettings settings;
  // Checked before writing: only 0 and 1 are known formats. A stored 2 ends here, with the number
  // shown in the notice, and no file is written.
  if (!settings.storedFormatIsWritable()) {
    runImageWindowNotice(window, localizedText("The web picture cannot be saved: its stored format (") +
                                     std::to_string(settings.value("ODWWWFormat")) +
                                     ") is neither JPEG (0) nor PNG (1).");
    return;
  }
  const OSErr written = data->saveForWWW(dialog->originalContext());
  // Cancelling is the user's own choice and stays silent; any other error is told.
  if (written != noErr && written != userCanceledErr)
    runImageWindowNotice(window, localizedText("The web picture could not be written."));
}

using ForwardCommand = std::function<void(ODImageDocumentWindowController&, std::int64_t tag, const std::string& object)>;

// Fits a function that needs only the window into the ForwardCommand signature, leaving out the
// tag and the object. Commands that use the represented object are written out in full in the map.
template <class F>
ForwardCommand onWindow(F f) {
  return [f](ODImageDocumentWindowController& window, std::int64_t, const std::string&) { f(window); };
}

// Commands that are more than one call on the data: dialogs, the view, preferences, other
// programs. performImageWindowAction asks this map after kRows, so a selector present in both
// would run its row and not the entry here. Keys keep the trailing colon of the selector.
const std::map<std::string, ForwardCommand, std::less<>>& forwardCommands() {
  using W = ODImageDocumentWindowController;
  static const std::map<std::string, ForwardCommand, std::less<>> all = {
      {"deleteText:", onWindow([](W& x) { removeSelectedText(x); })},
      {"recordMouseClicksStart:", onWindow([](W& x) { if (x.imageView()) x.imageView()->recordMouseClicksStart(); })},
      {"recordMouseClicksStop:", onWindow([](W& x) { if (x.imageView()) x.imageView()->recordMouseClicksStop(); })},
      {"recordMouseClicksClear:", onWindow([](W& x) { if (x.imageView()) x.imageView()->recordMouseClicksClear(); })},
      {"recordMouseClicksCopy:", onWindow([](W& x) { if (x.imageView()) x.imageView()->recordMouseClicksCopy(); })},
      {"setPin:", onWindow([](W& x) { if (x.imageView()) x.imageView()->enableSetPin(); })},
      {"startFullScreenMode:", onWindow([](W& x) { x.enterFullScreenMode(); })},
      {"flattenText:", onWindow([](W& x) { flattenSelectedText(x); })},
      {"flattenTextObjects:", onWindow([](W& x) {
         // Flattening comes before the removal; once the texts are gone there is nothing left to
         // flatten.
         x.state().flattenAllTextsWithUndo(true);
         x.state().removeAllTexts();
       })},
      {"rotateWithLine:", onWindow([](W& x) { startSpecialModeWithKind(x, 1); })},
      {"rotateWithLineAndDialog:", onWindow([](W& x) { startSpecialModeWithKind(x, 3); })},
      {"rotateLiveWithLine:", onWindow([](W& x) { startSpecialModeWithKind(x, 6); })},
      {"rotateLiveWithLineAndDialog:", onWindow([](W& x) { startSpecialModeWithKind(x, 7); })},
      {"showAdjustPalette:", onWindow([](W& x) { showAdjustPalette(x); })},
      {"pictureColorComplementaryColor:", onWindow([](W& x) { pictureColorComplementaryColor(x); })},
      {"pictureColorsColorize:", onWindow([](W& x) { pictureColorsColorize(x); })},
      {"rotateDialog:", onWindow([](W& x) { rotateDialog(x); })},
      {"rotateLiveOptions:", onWindow([](W& x) { runDialog(x, ODRotationLiveOptionsDialog::rotationLiveOptionsDialog()); })},
      {"gridOptions:", onWindow([](W& x) { runDialog(x, ODGridOptionsDialog::gridOptionsDialog()); })},
      {"virtualLinesOptions:", onWindow([](W& x) { virtualLinesOptions(x); })},
      {"trimOptions:", onWindow([](W& x) { runDialog(x, ODTrimOptionDialog::trimOptionDialog()); })},
      {"copyAsHTMLOptions:", onWindow([](W& x) { runDialog(x, ODCopyAsHTMLOptionsDialog::HTMLOptionsForCopingDialog()); })},
      {"pictureResolution:", onWindow([](W& x) { pictureResolution(x); })},
      {"showHistogramsDialog:", onWindow([](W& x) { showHistogramsDialog(x); })},
      {"activateGrid:", onWindow([](W&) {
         // Stores the opposite of the present state: 0 becomes true, any other number becomes
         // false. The grid flag is read and written in the record store, unlike the two flags
         // below, which go to the standard one.
         if (ODUserDefaultsBridge* p = forwardRecord())
           p->setValueForKey(PropertyValue(p->integerForKey("isGridActive") == 0), "isGridActive");
       })},
      {"activateVirtualLines:", onWindow([](W&) { invertStandardFlag("ODVirtualEnabled"); })},
      {"rotateAllFramesOAnimations:", onWindow([](W&) { invertStandardFlag("ODRotateAllFramesOfAnimations"); })},
      {"editWithExternalEditor:",
       [](W& x, std::int64_t, const std::string& application) { editWithExternalEditor(x, application); }},
      {"pictureToDesktopImage:", onWindow([](W& x) { pictureToDesktopImage(x); })},
      // A saved batch (the Scripts menu's item carries its path) run on the picture as one
      // undo step.
      {"performBatch:",
       [](W& x, std::int64_t, const std::string& path) {
         // The path is the item's represented object; an item without one does nothing. The cached
         // image is dropped here by hand, because the refresh flag that does it for table rows
         // does not apply to this map.
         auto data = forwardedData(x);
         if (!data || path.empty()) return;
         data->applyBatchAtPath(path);
         if (x.imageView()) x.imageView()->invalidateCachedImage();
       }},
      {"editFileInfo:", onWindow([](W& x) { editFileInfo(x); })},
      {"editColorProfile:", onWindow([](W& x) { editColorProfile(x); })},
      {"saveForWeb:", onWindow([](W& x) { saveForWeb(x); })},
      {"showOptionsDialog:", onWindow([](W& x) {
         // The save-to folder lives in the folder access store, as the window's save reads it.
         ODWindowOptionsState::FolderStore folder{
             [] { return ODFolderAccessController::sharedFolderAccessController().pathForKey("ODOptionsSaveToLocation", std::nullopt); },
             [](const std::optional<std::string>& path) {
               ODFolderAccessController::sharedFolderAccessController().updatePathForKey(path, "ODOptionsSaveToLocation");
             }};
         // The two folder functions capture nothing, so they stay valid for as long as the dialog
         // keeps them.
         ODOptionsDialog::optionsDialog(std::move(folder))->runModalForHostWindow(x.window());
       })},
      {"changeColorProfile:", onWindow([](W& x) { changeColorProfile(x); })},
      {"showPixmapInformationDialog:", onWindow([](W& x) {
         if (auto data = forwardedData(x))
           ODPixmapInformationDialog::pixmapInformationDialogWithDocData(data)->runModalForHostWindow(x.window());
       })},
  };
  return all;
}

}  // namespace

// ---- The forwarding table ------------------------------------------------------------

const std::vector<ODForwardRow>& imageForwardRows() { return kRows; }

// Looks through the rows in order and returns the first match, or null for a selector the table
// does not know. The pointer stays valid because the table does not change.
const ODForwardRow* imageForwardRow(std::string_view action) {
  for (const ODForwardRow& row : kRows)
    if (action == row.action) return &row;
  return nullptr;
}

// Turns a selector and the sender's tag into an operation with its arguments, without running it.
// An empty result has two meanings: the selector has no row, or the item is a submenu's own and
// names no path. performImageWindowAction finds the row first, so there only the second remains.
std::optional<ODForwardCall> forwardCallForAction(std::string_view action, std::int64_t senderTag) {
  const ODForwardRow* row = imageForwardRow(action);
  if (!row) return std::nullopt;
  ODForwardCall call{row->operation, {}};
  for (const ODForwardArgument& a : row->arguments) {
    switch (a.kind) {
      case ODForwardArgument::constant: call.arguments.push_back(a.value); break;
      // Arguments travel as doubles, which hold whole numbers exactly up to 2 to the power 53, far
      // beyond the tags used in these menus.
      case ODForwardArgument::tag: call.arguments.push_back(double(senderTag)); break;
      case ODForwardArgument::tagLess100:
        // The submenu's own item (tag 0) names no path.
        if (senderTag < 100) return std::nullopt;
        // Path items are tagged from 100, so 100 means path 0 and 102 means path 2. The
        // subtraction must match the 100 + i used where the submenu is filled.
        call.arguments.push_back(double(senderTag - 100));
        break;
    }
  }
  return call;
}

bool isForwardOperation(std::string_view operation) { return members().count(operation) != 0; }

// An unknown operation returns false without touching the data. A known one that was refused
// returns false too, so the caller cannot tell the two apart from the result; isForwardOperation
// answers that question.
bool performForwardCall(ODImageDocumentDataBridge& data, const ODForwardCall& call) {
  const auto it = members().find(call.operation);
  return it != members().end() && it->second(data, call.arguments);
}

// Replaces the way calls are run for all later commands. Passing an empty function brings
// performForwardCall back, since the callers test the slot before using it.
void setForwardPerformer(std::function<bool(ODImageDocumentDataBridge&, const ODForwardCall&)> performer) {
  performerSlot() = std::move(performer);
}

// ---- Rules --------------------------------------------------------------------------------

double hueOfColor(RGBColor colour) {
  const double r = colour.red / 65535.0, g = colour.green / 65535.0, b = colour.blue / 65535.0;
  const double high = std::max({r, g, b}), low = std::min({r, g, b}), range = high - low;
  // Grey, black and white have no hue. They give 0, and the division by range below is avoided.
  if (range <= 0) return 0;
  // The strongest channel picks the third of the circle, and the other two say how far to move
  // from it. On a tie red is asked first: yellow gives (1 - 0) / 1 = 1, the same as the green
  // formula's 2 - 1, so the order does not change the result.
  double h = high == r ? (g - b) / range : high == g ? 2 + (b - r) / range : 4 + (r - g) / range;
  h /= 6;
  // A red leaning to blue comes out below zero. (65535, 0, 32768) gives about -0.083 and is moved
  // to about 0.917.
  return h < 0 ? h + 1 : h;
}

// Turns the hue by half a circle and keeps saturation and brightness. Example: (65535, 32768, 0)
// has a hue of about 0.083, which becomes 0.583, and the result is (0, 32767, 65535). A grey has
// saturation 0 and so comes back unchanged.
RGBColor complementaryColor(RGBColor colour) {
  const double r = colour.red / 65535.0, g = colour.green / 65535.0, b = colour.blue / 65535.0;
  const double brightness = std::max({r, g, b});
  // Black has no brightness to divide by and takes saturation 0.
  const double saturation = brightness > 0 ? (brightness - std::min({r, g, b})) / brightness : 0;
  double hue = hueOfColor(colour) + 0.5;
  // Wraps past the end of the circle: 0.75 becomes 1.25 and then 0.25. The hue stays below 1, as
  // the sectors below expect.
  if (hue >= 1.0) hue -= 1.0;
  // Back from hue, saturation and brightness.
  const double h6 = hue * 6, sector = std::floor(h6), part = h6 - sector;
  // p is the weakest channel. Within a sector q falls from the brightness towards p and t rises
  // from p towards the brightness.
  const double p = brightness * (1 - saturation), q = brightness * (1 - saturation * part),
               t = brightness * (1 - saturation * (1 - part));
  double out[3];
  // The six sectors say which channel is strongest, weakest and in between. The remainder keeps a
  // product rounded up to 6 inside the table, and the default is sector 5.
  switch (int(sector) % 6) {
    case 0: out[0] = brightness, out[1] = t, out[2] = p; break;
    case 1: out[0] = q, out[1] = brightness, out[2] = p; break;
    case 2: out[0] = p, out[1] = brightness, out[2] = t; break;
    case 3: out[0] = p, out[1] = q, out[2] = brightness; break;
    case 4: out[0] = t, out[1] = p, out[2] = brightness; break;
    default: out[0] = brightness, out[1] = p, out[2] = q; break;
  }
  // Rounds instead of cutting off, because a channel divided and multiplied by 65535 may land just
  // below its whole number. The clamp keeps the value inside the range of UInt16 before the cast.
  const auto u16 = [](double v) { return UInt16(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0)); };
  return RGBColor{u16(out[0]), u16(out[1]), u16(out[2])};
}

namespace {

// The first word of a desktop entry's Exec (or TryExec) value, its quotes undone.
std::string firstExecWord(const std::string& value) {
  // For "/opt/My Editor/run" in quotes followed by %f the result is /opt/My Editor/run; without
  // quotes, paint %f gives paint. A blank value gives an empty word.
  std::string word;
  std::size_t at = value.find_first_not_of(" \t");
  if (at == std::string::npos) return word;
  if (value[at] == '"') {
    // Stops at the closing quote, or at the end of the value if there is none.
    for (++at; at < value.size() && value[at] != '"'; ++at) {
      // A backslash makes the next character count as itself, so an escaped quote does not end the
      // word. A backslash at the very end has nothing to escape and is kept.
      if (value[at] == '\\' && at + 1 < value.size()) ++at;
      word += value[at];
    }
    return word;
  }
  const std::size_t end = value.find_first_of(" \t", at);
  return value.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Whether a program word names an executable file: as a path, or found on $PATH.
bool programExists(const std::string& word) {
  if (word.empty()) return false;
  std::error_code error;
  // Directories may carry the execute bit as well, so access alone would accept one; the test for
  // a regular file rules them out. The error code turns a missing file into false instead of an
  // exception.
  const auto executable = [&error](const std::string& file) {
    return std::filesystem::is_regular_file(file, error) && ::access(file.c_str(), X_OK) == 0;
  };
  // A word with a slash is not looked up on $PATH. It must be absolute, because a relative one
  // would depend on the folder this program happens to run in.
  if (word.find('/') != std::string::npos) return std::filesystem::path(word).is_absolute() && executable(word);
  const char* search = std::getenv("PATH");
  // An unset or empty PATH falls back to the usual folders.
  const std::string list = search && *search ? search : "/usr/local/bin:/usr/bin:/bin";
  // Walks the list between colons and skips empty parts. With "/usr/bin::/bin" the parts start at
  // 0, 9 and 10; the second is empty and tries nothing. When no colon is left, end becomes the
  // list's size and the next start passes it, which ends the loop.
  for (std::size_t start = 0; start <= list.size();) {
    const std::size_t end = std::min(list.find(':', start), list.size());
    if (end > start && executable(list.substr(start, end - start) + "/" + word)) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

// The program an editor path would start. A path that is not a desktop entry is its own answer.
// For an entry whose TryExec word is missing, that word is returned in place of Exec, so
// isStartableEditor finds it absent and the message names it.
std::string editorProgram(const std::string& path) {
  if (!path.ends_with(".desktop")) return path;
  UserFileInput in{std::filesystem::path(path)};
  std::string line, exec, tryExec;
  bool entrySection = false;
  for (int lines = 0; std::getline(in, line) && lines < 2000; ++lines) {
    if (!line.empty() && line[0] == '[') {
      // An entry can have further groups, such as actions, with Exec lines of their own. Only the
      // lines of the main group count.
      entrySection = line == "[Desktop Entry]";
      continue;
    }
    if (!entrySection) continue;
    // The first Exec line that yields a word wins. The prefix is tested at the line's start, so a
    // "TryExec=" line is not taken for an "Exec=" one.
    if (line.rfind("Exec=", 0) == 0 && exec.empty()) exec = firstExecWord(line.substr(5));
    if (line.rfind("TryExec=", 0) == 0 && tryExec.empty()) tryExec = firstExecWord(line.substr(8));
  }
  // An entry whose TryExec is missing is one the desktop itself does not start.
  if (!tryExec.empty() && !programExists(tryExec)) return tryExec;
  return exec;
}

// Tells whether starting the editor is worth trying. The path must be absolute and name a regular
// file. A plain program must be executable, while an entry must name a program that exists; the
// entry file itself needs no execute bit.
bool isStartableEditor(const std::string& path) {
  std::error_code error;
  if (path.empty() || !std::filesystem::path(path).is_absolute() || !std::filesystem::is_regular_file(path, error))
    return false;
  if (!path.ends_with(".desktop")) return ::access(path.c_str(), X_OK) == 0;
  // The entry starts only what its Exec names: a first word that is not there is told
  // before any copy is made. What the start itself finds missing (a wrapper's program, a
  // script's interpreter) is told once the start is watched.
  const std::string program = editorProgram(path);
  return programExists(program);
}

// Lists the desktop's programs that say they open TIFF pictures, sorted by name. The order of
// dataFolders matters: the first entry with a given file name stands for all later ones.
std::vector<ODImageEditorEntry> imageEditorEntries(const std::vector<std::string>& dataFolders) {
  std::vector<ODImageEditorEntry> found;
  std::set<std::string> seen;
  for (const std::string& folder : dataFolders) {
    std::error_code error;
    const std::filesystem::path applications = std::filesystem::path(folder) / "applications";
    if (!std::filesystem::is_directory(applications, error)) continue;
    for (const auto& item : std::filesystem::directory_iterator(applications, error)) {
      const std::filesystem::path file = item.path();
      // The name is noted before the file is read, so an entry that is then rejected still hides
      // the later ones. If the user's folder has a paint.desktop with NoDisplay=true, the system's
      // paint.desktop is not offered either.
      if (file.extension() != ".desktop" || !seen.insert(file.filename().string()).second) continue;
      UserFileInput in(file);
      std::string line, name;
      bool entrySection = false, tiff = false, hidden = false;
      for (int lines = 0; std::getline(in, line) && lines < 2000; ++lines) {
        if (!line.empty() && line[0] == '[') {
          entrySection = line == "[Desktop Entry]";
          continue;
        }
        if (!entrySection) continue;
        if (line.rfind("Name=", 0) == 0 && name.empty()) name = line.substr(5);
        // The semicolons added at both ends make the search match whole types.
        // "image/png;image/tiff" is found although nothing follows it, while "image/tiff-fx" alone
        // is not.
        if (line.rfind("MimeType=", 0) == 0) tiff = (";" + line.substr(9) + ";").find(";image/tiff;") != std::string::npos;
        if (line == "NoDisplay=true" || line == "Hidden=true") hidden = true;
      }
      if (tiff && !hidden && !name.empty()) found.push_back({name, file.string()});
    }
  }
  // Compares bytes, so capitals come before small letters. Entries of equal name may come in
  // either order.
  std::sort(found.begin(), found.end(), [](const ODImageEditorEntry& a, const ODImageEditorEntry& b) {
    return a.name < b.name;
  });
  return found;
}

// The folders of the XDG data search, the user's own first and then the system's.
// imageEditorEntries lets the first folder win, so this order is what allows a user's entry to
// replace the system's.
std::vector<std::string> desktopDataFolders() {
  std::vector<std::string> folders;
  const char* home = std::getenv("XDG_DATA_HOME");
  if (home && *home) folders.emplace_back(home);
  else if (const char* user = std::getenv("HOME")) folders.push_back(std::string(user) + "/.local/share");
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  // Used when XDG_DATA_DIRS is unset or empty; the result then ends with /usr/local/share and
  // /usr/share.
  std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
  for (std::size_t start = 0; start <= list.size();) {
    const std::size_t end = std::min(list.find(':', start), list.size());
    // Empty parts of the list, as a doubled or trailing colon leaves them, are dropped.
    if (end > start) folders.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return folders;
}

// ---- Commands ------------------------------------------------------------------------------

bool imageCommandsEnabled(ODImageDocumentWindowController& window) {
  // The general condition for running a command from an item: a picture is there, it is not busy,
  // and no filter or adjust mode is on. stepsDuringSpecialMode names the exceptions.
  auto data = forwardedData(window);
  return data && !data->isBusy() && !window.state().isSpecialModeTurnedOn();
}

bool stepsDuringSpecialMode(ODImageDocumentWindowController& window, std::string_view action) {
  // The image filter and adjust modes go over to the previous or next image (after their
  // question); the other modes keep the window on its picture.
  auto data = forwardedData(window);
  return data && !data->isBusy() && (action == "previousImage:" || action == "nextImage:") &&
         window.state().isSpecialModeTurnedOn() && window.state().allowNextPrev();
}

void runImageWindowNotice(ODImageDocumentWindowController& window, const std::string& message,
                          const std::string& informative) {
  // Has a single button, so the answer is not looked at.
  ODAlertRequest alert;
  alert.message = message;
  alert.informative = informative;
  alert.defaultButton = localizedText("OK");
  alert.hostWindow = window.hostWindow();
  interfaceServices().alert(alert);
}

std::shared_ptr<ODUndoManager> commandUndoManager(ODImageDocumentWindowController& window) {
  // The manager belongs to the document held by the window's state. Without a document the result
  // is null.
  ODImageDocument* document = window.state().document();
  return document ? document->undoManagerRef() : nullptr;
}

// Runs one command. True means the selector was known, not that something changed: a cancelled
// question or a refused operation returns true as well. False means there is no picture, or that
// no group knows the selector.
bool performImageWindowAction(ODImageDocumentWindowController& window, std::string_view action, std::int64_t senderTag,
                              const std::string& representedObject) {
  auto data = forwardedData(window);
  if (!data) return false;
  // Whatever the command changed (the selection, the undo steps, the clipboard), the
  // window's items show it afterwards, their menus opened or not: the accessibility bus
  // reads an item's state as it is.
  struct ItemsAfterwards {
    // A command may close the window and destroy it. The guarded pointer is then null and no
    // validation is scheduled.
    QPointer<ODImageDocumentWindowController> window;
    ~ItemsAfterwards() {
      if (window) window->scheduleItemValidation();
    }
  } itemsAfterwards{&window};
  // Everything the command registers is one step of Undo, under the name it gives; Undo
  // and Redo replay the steps themselves.
  std::optional<ODUndoGroupScope> oneStep;
  // Declared after itemsAfterwards, so it is destroyed before it: the undo group closes first, and
  // the validation scheduled afterwards belongs to the finished state. Swapping the two
  // declarations would turn that order round.
  if (action != "undo:" && action != "redo:") oneStep.emplace(commandUndoManager(window));
  if (const ODForwardRow* row = imageForwardRow(action)) {
    const std::optional<ODForwardCall> call = forwardCallForAction(action, senderTag);
    // The submenu's own item was chosen, which names no path. It counts as handled, so the later
    // groups are not asked.
    if (!call) return true;
    if (action == "autoRedEye:") {
      autoRedEye(window, *call);
      return true;
    }
    // A whole-image row asks before it merges the layers; Cancel keeps them and runs nothing.
    if (row->mergeFirst && !data->isOneLayerImage()) {
      ODAlertRequest ask;
      ask.message = localizedText("Layers will be merged automatically");
      ask.informative = localizedText("The operation you are trying to perform requires all of the layers in this "
                                      "graphic to be merged. Are you sure you want to proceed?");
      ask.defaultButton = localizedText("Continue");
      ask.alternateButton = localizedText("Cancel");
      ask.hostWindow = window.hostWindow();
      // Any answer other than Continue stops the command, and it still counts as handled.
      if (interfaceServices().alert(ask) != kODAlertDefaultReturn) return true;
      // The merge happens inside the open undo step, so one Undo takes back the operation and the
      // merge together.
      window.state().mergeAllLayers();
    }
    const auto& perform = performerSlot() ? performerSlot() : performForwardCall;
    // The result is dropped: a refused operation has changed nothing that needs telling. The one
    // row with a message was handled above.
    perform(*data, *call);
    if (row->refresh && window.imageView()) window.imageView()->invalidateCachedImage();
    return true;
  }
  if (const auto it = forwardCommands().find(action); it != forwardCommands().end()) {
    it->second(window, senderTag, representedObject);
    return true;
  }
  // The groups are asked in turn, and the first that returns true ends the search. A selector
  // known to two groups therefore runs in the earlier one.
  return performClipboardAction(window, action, senderTag) || performSizeAction(window, action, senderTag) ||
         performNavigationAction(window, action) || performFileCommandAction(window, action) ||
         performPageCommandAction(window, action) || performSliceAction(window, action) ||
         performPictureCommandAction(window, action) ||
         performNewImageAction(window, action, senderTag, representedObject);
}

// ---- Menus -------------------------------------------------------------------------------

namespace {

// Every validator carries this object name, and validateWindowActions finds them by it.
constexpr const char* kValidatorName = "ODActionValidator";
// Items validated in one pass (a menu opening, the check before a key) share one
// gathering of the facts; the next pass reads the state afresh.
std::uint64_t validationPass = 0;

/// The update of a menu item's state, a child of what it updates.
class ActionValidator final : public QObject {
 public:
  // Being a child of the item it updates, the validator is deleted with it. The update may
  // therefore hold a plain pointer to that item.
  ActionValidator(QObject* owner, std::function<void()> update) : QObject(owner), update_(std::move(update)) {
    setObjectName(QString::fromLatin1(kValidatorName));
  }
  void validate() const {
    if (update_) update_();
  }

 private:
  std::function<void()> update_;
};

}  // namespace

// Runs update each time the menu is about to open, for as long as owner lives. Nothing is
// connected when the menu, the owner or the update is missing.
void validateOnShow(QMenu* menu, QObject* owner, std::function<void()> update) {
  if (!menu || !owner || !update) return;
  // The menu's first handler starts a new pass before its items are validated.
  if (!menu->property("odValidationPass").toBool()) {
    // The property marks that the menu has its pass handler, so adding more items does not connect
    // it again. Qt calls handlers in the order they were connected, which puts the new pass ahead
    // of the items' updates.
    menu->setProperty("odValidationPass", true);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [] { ++validationPass; });
  }
  auto* validator = new ActionValidator(owner, std::move(update));
  // The validator is also the connection's context, so Qt drops the connection when the owner goes
  // and takes the validator with it.
  QObject::connect(menu, &QMenu::aboutToShow, validator, [validator] { validator->validate(); });
}

// Validates all items under the window at once, without a menu being opened, as one new pass.
void validateWindowActions(QWidget* window) {
  if (!window) return;
  ++validationPass;
  // Guarded: an update may change the menus (a submenu made afresh) while the list runs.
  std::vector<QPointer<QObject>> validators;
  // ActionValidator does not declare itself to Qt's meta-object system, so the children are
  // collected by object name and cast back below.
  for (QObject* o : window->findChildren<QObject*>(QString::fromLatin1(kValidatorName))) validators.emplace_back(o);
  for (const QPointer<QObject>& o : validators)
    if (auto* v = dynamic_cast<ActionValidator*>(o.data())) v->validate();
}

// Finds a top menu by its tag and makes it if it is not there. The title is translated and would
// not serve as a key. When the menu already exists it is returned as it is and title is not used.
QMenu* imageWindowTopMenu(QMenuBar* bar, const QString& title, int menuTag) {
  for (QAction* top : bar->actions())
    if (top->property("tag").toInt() == menuTag && top->menu()) return top->menu();
  QMenu* menu = bar->addMenu(title);
  menu->menuAction()->setProperty("tag", menuTag);
  return menu;
}

namespace {

// Keeps the facts of one window for one pass, so a menu of fifty items gathers them once. The
// result refers to a static object that the next pass or another window overwrites; use it at once
// and do not keep it.
const ODImageValidationFacts& validationFactsNow(ODImageDocumentWindowController& window) {
  static QPointer<QObject> factsWindow;
  static ODImageValidationFacts facts;
  static std::uint64_t factsPass = 0;
  // The guarded pointer turns null when its window is destroyed, so a new window at the same
  // address does not get the old one's facts. It also starts as null, which makes the first call
  // gather them.
  if (factsPass != validationPass || factsWindow.data() != static_cast<QObject*>(&window)) {
    facts = imageValidationFacts(window);
    factsWindow = &window;
    factsPass = validationPass;
  }
  return facts;
}

/// The answer of the rules for the item, a disabled item saying which state enables it.
void applyValidation(QAction* item, const ODImageValidationFacts& facts, std::string_view action, std::int64_t tag) {
  // The rules may leave out the tick and the title. An absent tick does not make the item
  // checkable, and an absent title leaves the text as it was.
  const ODItemValidation answer = validateImageWindowMenuItem(facts, action, tag);
  validateWithReason(item, answer.enabled,
                     answer.enabled ? QString() : QObject::tr(imageWindowDisabledReason(facts, action, tag).c_str()));
  if (answer.checked) {
    item->setCheckable(true);
    item->setChecked(*answer.checked);
  }
  if (answer.title) item->setText(QObject::tr(answer.title->c_str()));
}

}  // namespace

// Adds an item that runs a selector on whichever window is current when it is chosen. The window
// is asked for anew each time and may be null, so one menu can serve windows that come and go.
void addImageCommandItem(QMenu* menu, const QString& title, const char* action, std::int64_t itemTag,
                         std::function<ODImageDocumentWindowController*()> currentWindow) {
  QAction* item = menu->addAction(title);
  // The selector is also kept as the item's data, so an item can be found again by it, as is done
  // for "showAdjustPalette:".
  item->setData(QString::fromLatin1(action));
  item->setProperty("tag", qlonglong(itemTag));
  // A copy, because the handlers run long after this call and should not depend on the caller's
  // pointer.
  const std::string name = action;
  QObject::connect(item, &QAction::triggered, item, [item, name, currentWindow] {
    // The state is tested again here, because a shortcut can fire without the menu having been
    // opened and validated. Tag and represented object are read at this moment too, so a caller
    // may set them after the item was added.
    if (ODImageDocumentWindowController* w = currentWindow())
      if (imageCommandsEnabled(*w) || stepsDuringSpecialMode(*w, name))
        performImageWindowAction(*w, name, item->property("tag").toLongLong(),
                                 item->property("representedObject").toString().toStdString());
  });
  validateOnShow(menu, item, [item, name, currentWindow] {
    ODImageDocumentWindowController* w = currentWindow();
    if (!w) {
      // Without a window there are no facts to judge by, so the item is disabled and says it waits
      // for a picture.
      validateAwaiting(item, false, ODAwaitedState::picture);
      return;
    }
    applyValidation(item, validationFactsNow(*w), name, item->property("tag").toLongLong());
  });
}

void addUnavailableItem(QMenu* menu, const QString& title, const char* action, const QString& why,
                        const std::function<ODImageDocumentWindowController*()>& currentWindow) {
  addImageCommandItem(menu, title, action, 0, currentWindow);
  // The item just added is the last one in the menu, so it must be marked before anything else is
  // appended.
  markUnavailable(menu->actions().back(), why);
}

// Builds a menu from a table, in the table's order. Returns the submenus made, in the order of
// their first entry, so the caller can add to them. Titles are compared within this one call only;
// a second call with the same submenu title makes another submenu.
std::vector<QMenu*> addImageCommandItems(QMenu* menu, const std::vector<ODCommandMenuEntry>& entries,
                                         const std::function<ODImageDocumentWindowController*()>& currentWindow) {
  std::vector<QMenu*> made;
  std::map<std::string, QMenu*> submenus;
  for (const ODCommandMenuEntry& e : entries) {
    QMenu* target = menu;
    // An empty submenu name puts the entry in the menu itself.
    if (*e.submenu) {
      // The reference points at the map's own slot, so storing the new menu through it lets later
      // entries of that title join it, even with other entries between.
      QMenu*& sub = submenus[e.submenu];
      if (!sub) {
        sub = menu->addMenu(QObject::tr(e.submenu));
        made.push_back(sub);
      }
      target = sub;
    }
    if (std::string_view(e.title) == "-")
      target->addSeparator();
    else if (*e.unavailable)
      addUnavailableItem(target, QObject::tr(e.title), e.action, QObject::tr(e.unavailable), currentWindow);
    else
      addImageCommandItem(target, QObject::tr(e.title), e.action, e.tag, currentWindow);
  }
  return made;
}

namespace {

/// A submenu whose items are made afresh each time it opens.
QMenu* addDynamicSubmenu(QMenu* menu, const char* title, const char* action,
                         std::function<void(QMenu*)> fill,
                         std::function<ODImageDocumentWindowController*()> currentWindow) {
  // The items do not exist until the submenu opens, so a list that depends on the picture or the
  // disk is current each time.
  QMenu* sub = menu->addMenu(QObject::tr(title));
  sub->menuAction()->setData(QString::fromLatin1(action));
  QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, fill, currentWindow] {
    // Clearing inside the handler removes the last opening's items before fill adds the new ones;
    // without it they would pile up.
    sub->clear();
    fill(sub);
    // The new items' own handlers are connected while this signal is already being sent, and Qt
    // does not call such handlers until the next time. They are therefore validated here directly,
    // by the general condition instead of the rules for each selector.
    ODImageDocumentWindowController* w = currentWindow();
    for (QAction* item : sub->actions())
      validateAwaiting(item, w && imageCommandsEnabled(*w), w ? ODAwaitedState::pictureIdle : ODAwaitedState::picture);
  });
  return sub;
}

// The Image menu in its order. An entry gives the submenu (empty for the menu itself), the title,
// the selector and a tag where the selector needs one; a title of "-" is a separator. Titles are
// looked up for translation when the menu is built, so changing one here loses its translation.
const std::vector<ODCommandMenuEntry> kImageEntries = {
    {"", "-"},
    {"", "Rotate Clockwise", "rotateClockwise:"},
    {"", "Rotate Counterclockwise", "rotateCounterclockwise:"},
    {"", "Rotate 180°", "rotate180Degrees:"},
    {"", "Rotate…", "rotateDialog:"},
    {"", "Rotate with Line", "rotateWithLine:"},
    {"", "Rotate with Line and Dialog", "rotateWithLineAndDialog:"},
    {"", "Live Rotate with Line", "rotateLiveWithLine:"},
    {"", "Live Rotate with Line and Dialog", "rotateLiveWithLineAndDialog:"},
    {"", "Live Rotation Options…", "rotateLiveOptions:"},
    {"", "Adjust", "showAdjustPalette:"},
    {"", "Rotate All Frames of Animations", "rotateAllFramesOAnimations:"},
    {"", "Flip Horizontal", "mirrorHorizontal:"},
    {"", "Flip Vertical", "mirrorVertical:"},
    {"", "-"},
    {"", "Shift Left", "pictureShiftLeft:"},
    {"", "Shift Right", "pictureShiftRight:"},
    {"", "Shift Up", "pictureShiftUp:"},
    {"", "Shift Down", "pictureShiftDown:"},
    // The tag is the document data's direction: 0 moves each channel's samples one to
    // the left (red takes green's), 1 to the right (red takes blue's).
    {"Shift Channels", "RGB → GBR", "pictureShiftChannels:", 0},
    {"Shift Channels", "RGB → BRG", "pictureShiftChannels:", 1},
    {"Colour Depth", "8-Bit Grey", "pictureColorsChangeTo8BitGray:"},
    {"Colour Depth", "16-Bit Grey", "pictureColorsChangeTo16BitGray:"},
    {"Colour Depth", "32-Bit Colour", "pictureColorsChangeTo32Bit:"},
    {"Colour Depth", "64-Bit Colour", "pictureColorsChangeTo64Bit:"},
    {"Colour Depth", "Grey to Red Channel", "pictureColorsGrayscaleR:"},
    {"Colour Depth", "Grey to Green Channel", "pictureColorsGrayscaleG:"},
    {"Colour Depth", "Grey to Blue Channel", "pictureColorsGrayscaleB:"},
    // The tags are the document's colour modes (4 RGB, 5 CMYK), which the item's tick
    // compares and the change asks for; the document has no Lab mode to offer.
    {"Colour Space", "RGB", "colorspaceMode:", 4},
    {"Colour Space", "CMYK", "colorspaceMode:", 5},
    {"Alpha Channel", "Add or Remove Alpha Channel", "addRemoveOpacifier:"},
    {"Alpha Channel", "Alpha Channel to Picture", "opacifierToPicture:"},
    {"Alpha Channel", "Alpha from Transparency", "createAlphaFromTransparency:"},
    {"Alpha Channel", "Alpha from Selection", "createAlphaFromSelection:"},
    {"Alpha Channel", "Premultiplied to Non-Premultiplied", "premultipliedToNonPremultiplied:"},
    {"Alpha Channel", "Non-Premultiplied to Premultiplied", "nonPremultipliedToPremultiplied:"},
    {"Alpha Channel", "Flatten Alpha Channel", "flattenOpacifier:"},
    {"Alpha Channel", "Invert Alpha Channel", "invertOpacifier:"},
    {"", "-"},
    {"", "Set as Desktop Picture", "pictureToDesktopImage:"},
    {"", "Trim Options…", "trimOptions:"},
    {"", "Window Options…", "showOptionsDialog:"},
    {"", "Edit Colour Profile…", "editColorProfile:"},
    {"", "Change Colour Profile…", "changeColorProfile:"},
    {"", "File Info…", "editFileInfo:"},
    {"", "Save for Web…", "saveForWeb:"},
    {"", "Compare Pictures…", "comparePictures:"},
    {"", "Pixmap Information…", "showPixmapInformationDialog:"},
    {"", "New Document from Selection", "newDocumentFromSelection:"},
    {"", "Show Alpha Channel in New Window", "showOpacifierInNewWindow:"},
    {"", "Attach to E-Mail…", "attachToEMail:"},
};

// The Adjust menu. The numbered variants count from 1 in the title and from 0 in the tag: choosing
// "2" under Auto White Balance sends tag 1 and ends in performAutoWhiteBalance(1).
const std::vector<ODCommandMenuEntry> kAdjustEntries = {
    {"", "Auto Colour", "autoColor:"},
    {"Auto White Balance", "1", "autoWhiteBalance:", 0},
    {"Auto White Balance", "2", "autoWhiteBalance:", 1},
    {"Auto White Balance", "3", "autoWhiteBalance:", 2},
    {"Auto White Balance", "4", "autoWhiteBalance:", 3},
    {"Auto White Balance", "5", "autoWhiteBalance:", 4},
    {"", "Auto Levels", "autoLevel:"},
    {"", "Adaptive Histogram Equalisation", "adaptiveHistogramEquilization:"},
    {"", "Auto Enhancement", "autoEnhancement:"},
    {"", "Auto Red Eye", "autoRedEye:"},
    {"", "-"},
    {"", "Invert", "invertImage:"},
    {"", "Invert Luminance", "invertLuminance:"},
    {"", "Invert Hue", "invertHue:"},
    {"Invert Colour Negative", "1", "invertColorNegative:", 0},
    {"Invert Colour Negative", "2", "invertColorNegative:", 1},
    {"Invert Colour Negative", "3", "invertColorNegative:", 2},
    {"Invert Colour Negative", "With White Correction", "invertColorNegative:", 3},
    {"", "Invert Order of Frames", "invertOrderOfFrames:"},
    {"", "Sepia", "pictureColorsCahngeToSepia:"},
    {"", "Clip to 5 Bits", "pictureColorsClip:"},
    {"", "Colorize…", "pictureColorsColorize:"},
    {"", "Complementary Foreground Colour", "pictureColorComplementaryColor:"},
    {"", "Find QR Code", "findQRCode:"},
    {"", "Histograms…", "showHistogramsDialog:"},
};

// The View menu's own commands, added below the item that leaves a running mode.
const std::vector<ODCommandMenuEntry> kViewEntries = {
    {"", "Snap to Grid", "activateGrid:"},
    {"", "Grid Options…", "gridOptions:"},
    {"", "Virtual Lines", "activateVirtualLines:"},
    {"", "Virtual Lines Options…", "virtualLinesOptions:"},
    {"", "Set Pin", "setPin:"},
    {"Record Mouse Clicks", "Start", "recordMouseClicksStart:"},
    {"Record Mouse Clicks", "Stop", "recordMouseClicksStop:"},
    {"Record Mouse Clicks", "Clear", "recordMouseClicksClear:"},
    {"Record Mouse Clicks", "Copy", "recordMouseClicksCopy:"},
    {"Texts", "Delete Text", "deleteText:"},
    {"Texts", "Flatten Text", "flattenText:"},
    {"Texts", "Flatten All Texts", "flattenTextObjects:"},
};

}  // namespace

// Fills the Image, Adjust and View menus of a menu bar. currentWindow is copied into each handler,
// so it must stay callable for as long as the menus exist.
void addForwardedCommandMenus(QMenuBar* bar, std::function<ODImageDocumentWindowController*()> currentWindow) {
  if (!bar) return;
  QMenu* image = imageWindowTopMenu(bar, QObject::tr("Image"), 700);
  const std::vector<QMenu*> submenus = addImageCommandItems(image, kImageEntries, currentWindow);
  for (QMenu* sub : submenus)
    if (sub->title() == QObject::tr("Alpha Channel")) {
      // The submenu can only be added after the table has made "Alpha Channel", which is found
      // here by its translated title.
      QMenu* fromPath = addDynamicSubmenu(sub, "Alpha from Embedded Path", "createAlphaFromEmbeddedPath:", [currentWindow](QMenu* paths) {
        // One item per path of the image, tagged from 100.
        ODImageDocumentWindowController* w = currentWindow();
        auto data = w ? w->state().imageDocumentData() : nullptr;
        // At most 500 paths are listed, which gives tags 100 to 599. Without a window or data the
        // count is 0 and the submenu stays empty.
        const std::uint64_t count = data ? std::min<std::uint64_t>(data->embeddedPathCount(), 500) : 0;
        for (std::uint64_t i = 0; i < count; ++i)
          addImageCommandItem(paths, QString::fromStdString(data->embeddedPathName(std::int64_t(i))),
                              "createAlphaFromEmbeddedPath:", std::int64_t(100 + i), currentWindow);
      }, currentWindow);
      // The submenu itself only where the picture has a path to offer (an empty one is
      // no choice).
      validateOnShow(sub, fromPath->menuAction(), [fromPath, currentWindow] {
        ODImageDocumentWindowController* w = currentWindow();
        if (!w) {
          validateAwaiting(fromPath->menuAction(), false, ODAwaitedState::picture);
          return;
        }
        // Tag 0 stands for the submenu itself, below the 100 where the path items begin.
        applyValidation(fromPath->menuAction(), validationFactsNow(*w), "createAlphaFromEmbeddedPath:", 0);
      });
    }
  // The Adjust mode is offered once its panels are there.
  for (QAction* item : image->actions())
    if (item->data().toString() == QLatin1String("showAdjustPalette:"))
      validateOnShow(image, item, [item] { item->setVisible(ODAdjustmentViewContainer::hasMaker()); });
  addDynamicSubmenu(image, "Edit with External Editor", "editWithExternalEditor:", [currentWindow](QMenu* editors) {
    // The desktop's programs for TIFF pictures, read afresh each time.
    for (const ODImageEditorEntry& entry : imageEditorEntries(desktopDataFolders())) {
      // The tag is 0 for all editors. What tells them apart is the path stored on the next line,
      // which the item hands to the command as its represented object.
      addImageCommandItem(editors, QString::fromStdString(entry.name), "editWithExternalEditor:", 0, currentWindow);
      editors->actions().back()->setProperty("representedObject", QString::fromStdString(entry.path));
    }
  }, currentWindow);

  addImageCommandItems(imageWindowTopMenu(bar, QObject::tr("Adjust"), 800), kAdjustEntries, currentWindow);

  QMenu* view = imageWindowTopMenu(bar, QObject::tr("View"), 600);
  view->addSeparator();
  // The one command a running mode leaves enabled besides its own: leaving it. It has no
  // key: Escape is the window's own for its modes.
  QAction* leave = view->addAction(QObject::tr("Leave the Mode"));
  leave->setData(QStringLiteral("cancelSpecialMode:"));
  // Goes straight to cancelSpecialMode. The usual handler would refuse, since imageCommandsEnabled
  // is false while a mode is on.
  QObject::connect(leave, &QAction::triggered, leave, [currentWindow] {
    if (ODImageDocumentWindowController* w = currentWindow()) cancelSpecialMode(*w);
  });
  // The reverse of the other items: enabled only while a mode is on. The reason tells apart a
  // picture in no mode and no picture at all.
  validateOnShow(view, leave, [leave, currentWindow] {
    ODImageDocumentWindowController* w = currentWindow();
    validateWithReason(leave, w && w->state().isSpecialModeTurnedOn(),
                       w ? QObject::tr("The picture is in no filter or adjust mode")
                         : awaitedStateReason(ODAwaitedState::picture));
  });
  addImageCommandItems(view, kViewEntries, currentWindow);
  // The picture alone on the screen: F11 as Linux viewers have it, and Ctrl+Super+F, the
  // full-screen key of the other desktops; any key or click (Escape) returns.
  view->addSeparator();
  addImageCommandItem(view, QObject::tr("Full Screen"), "startFullScreenMode:", 0, currentWindow);
  // Applies to the item added just above, still the last in the menu. The shortcuts run through
  // the handler with its own state check, so neither starts full screen while the picture is busy
  // or in a mode.
  view->actions().back()->setShortcuts({QKeySequence(Qt::Key_F11), QKeySequence(Qt::CTRL | Qt::META | Qt::Key_F)});
}

}  // namespace od
