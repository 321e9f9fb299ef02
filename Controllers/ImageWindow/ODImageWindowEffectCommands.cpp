/*
 * Runs the effect commands from one table and builds the Adjust and Effects menus. A row ties an
 * action name to its title, an optional settings dialog, the call on the document data, the moment
 * at which layers are merged and the refresh that follows. performEffectCommand looks the row up,
 * checks that the window accepts commands, then merges, asks, applies and refreshes in the order
 * the row sets. The Effects menu is filled from the same table, while the Adjust items call their
 * functions directly. The window is asked for anew at each click.
 */
#include "Controllers/ImageWindow/ODImageWindowNewImages.h"

#include "Extensions/Foundation/ODUnavailableAction.h"
#include "Controllers/ImageWindow/ODImageWindowEffectCommands.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <algorithm>
#include <memory>

#include "Backend/Utils/PreferenceHooks.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/ImageWindow/ODImageWindowAdjustDialogs.h"
#include "Controllers/ImageWindow/ODImageWindowFilterMode.h"
#include "Controllers/ImageWindow/ODImageWindowSpecialModeEntry.h"
#include "Controllers/ImageWindow/ODImageWindowWorkerJobs.h"
#include "Controllers/ImageWindow/ODImageWindowForwards.h"
#include "Effects/Dialogs/Widgets/ODCurveDialogs.h"
#include "Effects/Dialogs/Widgets/ODEdgesAndFramesDialog.h"
#include "Effects/Dialogs/Widgets/ODValueDialogs.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Views/ImageViews/ODImageView.h"

namespace od {
namespace {

using Data = ODImageDocumentDataBridge;
using Window = ODImageDocumentWindowController;

// Says when a row insists on a single layer: not at all, before anything else, or once the dialog
// was accepted. The last choice keeps the layers apart when the user cancels the dialog.
enum class Merge { none, first, afterDialog };
// What the window does once the operation has run: nothing more, update its document data, or
// update and also redraw the view.
enum class After { none, refresh, refreshAndRedraw };

// One command of the Effects menu. Action and title are string literals, so the plain pointers
// stay valid for the life of the program.
struct EffectRow {
  const char* action;
  const char* title;
  /// The settings dialog asked first (none when null).
  std::function<std::unique_ptr<ODSettingsDialog>()> dialog;
  Merge merge = Merge::none;
  /// The operation with the dialog (when there is one) and the sender's tag.
  std::function<void(Data&, ODSettingsDialog*, std::int64_t tag)> call;
  // With an empty list the row becomes one menu item; otherwise it becomes a submenu, and the tag
  // of the clicked item reaches the call.
  After after = After::none;
  /// Tags of the menu items (one item per tag; none: one item with tag 0).
  std::vector<std::pair<std::int64_t, const char*>> tagged;
};

// Adapts a dialog's own factory to the common type: the returned pointer is converted to
// ODSettingsDialog, so D has to derive from it.
template <class D>
std::function<std::unique_ptr<ODSettingsDialog>()> dialogOf(std::unique_ptr<D> (*factory)()) {
  return [factory]() -> std::unique_ptr<ODSettingsDialog> { return factory(); };
}

// Wraps an operation that needs only the data. The dialog and the tag are dropped, so such a row
// cannot read settings from its dialog by this way.
template <class F>
std::function<void(Data&, ODSettingsDialog*, std::int64_t)> op(F f) {
  return [f](Data& d, ODSettingsDialog*, std::int64_t) { f(d); };
}

// Exchanges the modes 0 and 1: 1 - 0 = 1 and 1 - 1 = 0. Running it twice restores the first state.
void swapStereoMode(Data& d) { d.set3DMode(1 - d.the3DMode()); }

const std::vector<EffectRow>& effectRows() {
  // Filled on the first call and constant afterwards, so rowOf may hand out pointers into it. The
  // order of the rows is also the order of the menu items.
  static const std::vector<EffectRow> rows = [] {
    std::vector<EffectRow> r;
    // Adds a row without a dialog. The function is moved in, as it is not needed again after the
    // call.
    const auto plain = [&r](const char* action, const char* title, std::function<void(Data&)> f,
                            Merge merge = Merge::none, After after = After::none) {
      EffectRow row;
      row.action = action;
      row.title = title;
      row.merge = merge;
      row.call = op(std::move(f));
      row.after = after;
      r.push_back(std::move(row));
    };
    // Adds a row whose dialog must be accepted before the call runs. Its call takes the full
    // signature, so it can read values from the dialog when it needs them.
    const auto withDialog = [&r](const char* action, const char* title,
                                 std::function<std::unique_ptr<ODSettingsDialog>()> dialog,
                                 std::function<void(Data&, ODSettingsDialog*, std::int64_t)> call,
                                 Merge merge = Merge::none) {
      EffectRow row;
      row.action = action;
      row.title = title;
      row.dialog = std::move(dialog);
      row.call = std::move(call);
      row.merge = merge;
      r.push_back(std::move(row));
    };
    plain("average:", "Average", [](Data& d) { d.applyAverage(); });
    plain("gradientIntensity:", "Gradient Intensity", [](Data& d) { d.applyGradientIntensity(); });
    plain("edges:", "Edges", [](Data& d) { d.applyEdges(); });
    // The colour permutations share one operation and differ in the number alone: 1 to 6 run at
    // once, and 7 comes after a dialog.
    plain("chromaticInvolution:", "Chromatic Involution", [](Data& d) { d.applyColorPermutationWithActionID(1); });
    plain("colorRotationBy15Degress:", "Colour Rotation by 15 Degrees",
          [](Data& d) { d.applyColorPermutationWithActionID(2); });
    plain("centricInvolution:", "Centric Involution", [](Data& d) { d.applyColorPermutationWithActionID(3); });
    plain("coldWarmInvolution:", "Cold-Warm Involution", [](Data& d) { d.applyColorPermutationWithActionID(4); });
    plain("isothermalInvolution:", "Isothermal Involution", [](Data& d) { d.applyColorPermutationWithActionID(5); });
    plain("involutionAroundRedGreenAxis:", "Involution around the Red-Green Axis",
          [](Data& d) { d.applyColorPermutationWithActionID(6); });
    withDialog("colorRotation:", "Colour Rotation...", dialogOf(&ODColorRotationDialog::colorRotationDialog),
               op([](Data& d) { d.applyColorPermutationWithActionID(7); }));
    {
      EffectRow row;
      row.action = "simulateColorBlindness:";
      row.title = "Simulate Colour Blindness";
      // The only row in the table that uses the tag: choosing Tritanopia, for example, passes 2.
      row.call = [](Data& d, ODSettingsDialog*, std::int64_t tag) { d.applyColorBlindnessWithActionID(tag); };
      row.tagged = {{0, "Protanopia"}, {1, "Deuteranopia"}, {2, "Tritanopia"}};
      r.push_back(std::move(row));
    }
    withDialog("glassBlocks:", "Glass Blocks...", dialogOf(&ODGlassBlocksDialog::glassBlocksDialog),
               op([](Data& d) { d.applyGlassBlock(); }));
    // The background colour is read when the call runs, so a change made while the dialog was open
    // still counts. The merge waits for the dialog to be accepted.
    withDialog("shadow:", "Shadow...", dialogOf(&ODShadowDialog::shadowDialog),
               op([](Data& d) { d.applyShadow(d.toolBackColor()); }), Merge::afterDialog);
    withDialog("vignetting:", "Vignetting Correction...", dialogOf(&ODVignettingDialog::vignettingDialog),
               op([](Data& d) { d.applyVignettingCorrection(); }));
    withDialog("feathering:", "Feathering...", dialogOf(&ODFeatheringDialog::featheringDialog),
               [](Data& d, ODSettingsDialog* dialog, std::int64_t) {
                 // The cast holds because the factory of this same row made the dialog, and the
                 // pointer is not null because a row with a dialog reaches its call only after
                 // that dialog ran. Changing the factory means changing the cast too.
                 auto* f = static_cast<ODFeatheringDialog*>(dialog);
                 d.applyFeatheringWithKind(f->kind(), f->pixels(), d.toolBackColor());
               });
    withDialog("overlayGrid:", "Overlay Grid...", dialogOf(&ODOverlayGridDialog::overlayGridDialog),
               [](Data& d, ODSettingsDialog* dialog, std::int64_t) {
                 // The same pairing of factory and cast as in the feathering row.
                 auto* g = static_cast<ODOverlayGridDialog*>(dialog);
                 d.applyOverlayGridWithWidth(g->width(), g->lineWidth(), g->color());
               });
    plain("atmosphere:", "Atmosphere", [](Data& d) { d.applyAtmosphere(); });
    plain("freeze:", "Freeze", [](Data& d) { d.applyFreeze(); });
    plain("termographic:", "Thermographic", [](Data& d) { d.applyTermographic(); });
    withDialog("showCenterBrightnessCorrectionDialog:", "Centre Brightness Correction...",
               dialogOf(&ODCenterBrightnessCorrectionDialog::centerBrightnessCorrectionDialog),
               op([](Data& d) { d.applyCenterBrightnessCorrection(); }));
    withDialog("showRepeatDialog:", "Repeat...", dialogOf(&ODEffectsRepeatDialog::effectsRepeatDialog),
               op([](Data& d) { d.applyEffectsRepeat(); }), Merge::afterDialog);
    // The four split rows differ in their number: 0 splits into the channels, while 1, 2 and 3
    // stand for red, green and blue.
    plain("channelsSplitIntoSameWindow:", "Split Channels", [](Data& d) { d.channelsSplitIntoSameWindow(0); },
          Merge::first);
    plain("channelsSplitRedIntoSameWindow:", "Split Red Channel", [](Data& d) { d.channelsSplitIntoSameWindow(1); },
          Merge::first);
    plain("channelsSplitGreenIntoSameWindow:", "Split Green Channel",
          [](Data& d) { d.channelsSplitIntoSameWindow(2); }, Merge::first);
    plain("channelsSplitBlueIntoSameWindow:", "Split Blue Channel", [](Data& d) { d.channelsSplitIntoSameWindow(3); },
          Merge::first);
    plain("channelsJoin:", "Join Channels", [](Data& d) { d.channelsJoin(); }, Merge::first);
    plain("channelsSwapRedAndGreen:", "Swap Red and Green", [](Data& d) { d.channelsSwapWithKind(0); });
    plain("channelsSwapRedAndBlue:", "Swap Red and Blue", [](Data& d) { d.channelsSwapWithKind(1); });
    plain("channelsSwapGreenAndBlue:", "Swap Green and Blue", [](Data& d) { d.channelsSwapWithKind(2); });
    plain("channelsOptimizeBlueChannel:", "Optimize Blue Channel", [](Data& d) { d.channelsOptimizeBlue(); });
    plain("channelsMoveImageGraysIntoRedChannel:", "Move Greys into Red Channel",
          [](Data& d) { d.channelsMoveImageGraysIntoRedChannel(); });
    // The argument is true for the odd lines and false for the even ones.
    plain("channelsEvenFieldLines:", "Even Field Lines", [](Data& d) { d.channelsFieldLines(false); });
    plain("channelsOddFieldLines:", "Odd Field Lines", [](Data& d) { d.channelsFieldLines(true); });
    plain("channelsSwapInterlacedFields:", "Swap Interlaced Fields", [](Data& d) { d.channelsSwapInterlacedFields(); });
    plain("effectsRemoveBlueChannel:", "Remove Blue Channel", [](Data& d) { d.applyEffectsRemoveBlueChannel(); });
    // From here on the conversions start with a merge and end with an update of the window's
    // document data.
    plain("effectsConvertAnimationToFilmstrip:", "Animation to Filmstrip",
          [](Data& d) { d.applyEffectsConvertAnimationToFilmstrip(); }, Merge::first, After::refresh);
    plain("effectsConvertAnimationToRGB:", "Animation to RGB", [](Data& d) { d.applyEffectsConvertAnimationToRGB(); },
          Merge::first, After::refresh);
    plain("effectsConvert2ImagesToSideBySide:", "Two Images Side by Side",
          [](Data& d) { d.applyEffectsConvert2ImagesToSideBySide(); }, Merge::first, After::refresh);
    plain("effectsConvertTo1080pFramePacking:", "1080p Frame Packing",
          [](Data& d) { d.applyEffectsConvertTo1080pFramePacking(); }, Merge::first, After::refresh);
    plain("effectsConvertToInterleaved:", "Interleaved", [](Data& d) { d.applyEffectsConvertToInterleaved(false); },
          Merge::first, After::refresh);
    plain("effectsConvertTo1080pInterleaved:", "1080p Interleaved",
          [](Data& d) { d.applyEffectsConvertToInterleaved(true); }, Merge::first, After::refresh);
    plain("effectsConvertToHSBS:", "Half Side by Side", [](Data& d) { d.applyEffectsConvertToHSBS(); }, Merge::first,
          After::refresh);
    // Exchanging the pictures also flips the stereo mode. The next row flips the mode alone,
    // leaves the pixels as they are and therefore needs no merge.
    plain("effectsSwapLeftAndRightImage:", "Swap Left and Right Image",
          [](Data& d) {
            d.applyEffectsSwapLeftAndRightImage();
            swapStereoMode(d);
          },
          Merge::first, After::refreshAndRedraw);
    plain("effectsSwapLeftAndRightFlag:", "Swap Left and Right Flag", swapStereoMode, Merge::none,
          After::refreshAndRedraw);
    // Sets a mark and does not touch the layers, so no merge is asked for; the update and the
    // redraw make the window follow the new state.
    plain("effectsMarkAs3D:", "Mark as 3D", [](Data& d) { d.setIs3D(true); }, Merge::none, After::refreshAndRedraw);
    plain("effectsAnaglyphRedCyan:", "Anaglyph Red-Cyan", [](Data& d) { d.applyEffectsAnaglyphRedCyan(); },
          Merge::first, After::refresh);
    plain("effectsAnaglyphRedBlue:", "Anaglyph Red-Blue", [](Data& d) { d.applyEffectsAnaglyphRedBlue(); },
          Merge::first, After::refresh);
    return r;
  }();
  return rows;
}

// Finds a row by the exact name, colon included, and gives null for a name outside the table. The
// swap toggle and the two ignored names have no row, so performEffectCommand has to deal with them
// before it asks here.
const EffectRow* rowOf(const std::string& action) {
  for (const EffectRow& row : effectRows())
    if (action == row.action) return &row;
  return nullptr;
}

// The preference the stereo conversions read: toggled, stored as a number.
void toggleSwapFramesDuringConversion() {
  UserDefaults& d = UserDefaults::standardUserDefaults();
  d.setInteger(d.boolForKey("ODSwapFramesDuringConversion") ? 0 : 1, "ODSwapFramesDuringConversion");
}

// A mask picture chosen, placed in the preview and laid on the picture with undo.
void showEdgesAndFramesDialog(Window& window) {
  auto data = window.state().imageDocumentData();
  if (!data) return;
  auto dialog = ODEdgesAndFramesDialog::edgesAndFramesDialog();
  dialog->setImageData(data);
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  dialog->setAdjustMaskDependingOnAspectRatio(defaults.boolForKey("ODAdjustEdgesAndFramesDependingAspectRatio"));
  // Cancelling leaves at this point, so neither the picture nor the stored aspect ratio choice
  // changes.
  if (!dialog->runModalForHostWindow(window.window())) return;
  const std::string url = dialog->selectedMaskURL();
  // Without a chosen mask the load is not even tried; the empty URL then picks the wording of the
  // notice below.
  const bool applied = !url.empty() && data->applyEdgeFromURL(url, dialog->maskRect(), dialog->imageRect());
  // The choice is stored once the dialog was accepted, even if the mask could not be applied.
  defaults.setBool(dialog->adjustMaskDependingOnAspectRatio(), "ODAdjustEdgesAndFramesDependingAspectRatio");
  if (!applied)
    runImageWindowNotice(window, localizedText(url.empty() ? "No mask was chosen." : "The mask could not be loaded."),
                         ArchivedURL::pathFromFileURLString(url));
}

}  // namespace

// Wants an image, no special mode and no running job. The menus use it to enable their items, and
// performEffectCommand asks again at the click, since the state may have changed in between.
bool acceptsImageCommand(Window& window) {
  return window.state().imageDocumentData() && !window.state().isSpecialModeTurnedOn() && !window.isBusy();
}

// Makes sure that the picture has a single layer, asking the user first. False means that the
// caller must stop; true means that the picture had fewer than two layers or that the merge has
// been started after a yes.
bool oneLayerRequired(Window& window) {
  auto data = window.state().imageDocumentData();
  if (!data) return false;
  // Nothing would be lost by merging here, so the question is skipped.
  if (data->countOfLayers() < 2) return true;
  ODAlertRequest question;
  question.message = localizedText("Layers will be merged automatically");
  question.informative = localizedText(
      "The operation you are trying to perform requires all of the layers in this graphic to be merged. Are you "
      "sure you want to proceed?");
  // Cancel is the default button, so pressing Return does not merge.
  question.defaultButton = localizedText("Cancel");
  question.alternateButton = localizedText("Continue");
  question.hostWindow = window.window();
  // Only the Continue button counts as consent; any other result of the alert is taken as a no.
  if (interfaceServices().alert(question) != kODAlertAlternateReturn) return false;
  window.state().mergeAllLayers();
  return true;
}

// True means that the command was dealt with. False covers an unknown name, a window that takes no
// commands now, a refused merge and a cancelled dialog; in those cases the row's call has not run.
bool performEffectCommand(Window& window, const std::string& action, std::int64_t tag) {
  // Handled before the checks on the window, because it changes a preference and works without a
  // picture.
  if (action == "effectsSwapLeftAndRightUponConversion:") {
    toggleSwapFramesDuringConversion();
    return true;
  }
  // Movies convert in the movie window; the filter test has nothing to do here.
  if (action == "filterTest:" || action == "effectsConvertMovieToAnimation:") return true;
  const EffectRow* row = rowOf(action);
  if (!row || !acceptsImageCommand(window)) return false;
  auto data = window.state().imageDocumentData();
  // A split channel joins through the document controller's new document.
  if (action == "channelsJoin:" && data->channelIndex() != 0) return performNewImageAction(window, action, tag);
  // Asking about the layers first saves the user from filling in settings for a command that is
  // then refused.
  if (row->merge == Merge::first && !oneLayerRequired(window)) return false;
  std::unique_ptr<ODSettingsDialog> dialog;
  if (row->dialog) {
    dialog = row->dialog();
    // The dialog gets the image before it runs, as it works on the same data that the operation
    // will change.
    dialog->setImageData(data);
    if (!dialog->runModalForHostWindow(window.window())) return false;
  }
  // Shadow and Repeat ask about the layers here, with the settings already accepted. A refusal now
  // drops those settings and leaves the layers as they were.
  if (row->merge == Merge::afterDialog && !oneLayerRequired(window)) return false;
  // For a row without a dialog the pointer is null, so the call of such a row must not use it.
  row->call(*data, dialog.get(), tag);
  // Comes after the operation, so that the window picks up the changed document; the redraw below
  // relies on that order.
  if (row->after != After::none) window.updateDocumentData();
  if (row->after == After::refreshAndRedraw)
    if (ODImageView* view = window.imageView()) view->setNeedsDisplay();
  return true;
}

// Lists the names of the table rows in menu order. The swap toggle and the names that are merely
// ignored are not among them.
std::vector<std::string> effectCommandActions() {
  std::vector<std::string> actions;
  for (const EffectRow& row : effectRows()) actions.emplace_back(row.action);
  return actions;
}

// Appends both menus to the bar. The callback is kept by the items and called at each click and
// each validation, so one menu bar can serve whichever window is current; it may return null.
void addAdjustAndEffectsMenus(QMenuBar* bar, std::function<Window*()> currentWindow) {
  if (!bar) return;
  // An item runs its command on the current window; every item of the menu is enabled
  // while that window takes picture commands (the toggle: while it has an image).
  const auto add = [&currentWindow](QMenu* menu, const QString& title, const char* action, std::int64_t tag,
                                    std::function<void(Window&, std::int64_t)> run) {
    QAction* item = menu->addAction(title);
    item->setData(QString::fromLatin1(action));
    item->setProperty("tag", qlonglong(tag));
    // The callback is copied into the connection although the helper itself holds it by reference:
    // the click comes long after this function has returned.
    QObject::connect(item, &QAction::triggered, item, [currentWindow, run, tag] {
      // With no current window the click is dropped.
      if (Window* w = currentWindow()) run(*w, tag);
    });
    return item;
  };
  // Checks the items when the menu is about to show. The list of actions is read at that time, so
  // items added after this call are covered as well.
  const auto validate = [currentWindow](QMenu* menu, std::vector<QAction*> disabled) {
    validateOnShow(menu, menu, [menu, currentWindow, disabled] {
      Window* w = currentWindow();
      const bool accepts = w && acceptsImageCommand(*w);
      for (QAction* item : menu->actions()) {
        // The entry of a submenu is passed over, so the items inside need a validation of their
        // own.
        if (item->isSeparator() || item->menu()) continue;
        const bool off = std::find(disabled.begin(), disabled.end(), item) != disabled.end();
        // The reason given depends on what is lacking: with no window or no image the item waits
        // for a picture, otherwise it waits for the picture to become idle.
        validateAwaiting(item, !off && accepts,
                         w && w->state().imageDocumentData() ? ODAwaitedState::pictureIdle : ODAwaitedState::picture);
      }
    });
  };

  QMenu* adjust = bar->addMenu(QObject::tr("Adjust"));
  adjust->menuAction()->setProperty("tag", 800);
  for (const ODAdjustCommand& c : adjustDialogCommands()) {
    // The function is copied for the connection, so the item does not depend on the lifetime of
    // the command list.
    auto run = c.run;
    add(adjust, QObject::tr(c.title), c.action, 0, [run](Window& w, std::int64_t) { run(w); });
  }
  adjust->addSeparator();
  add(adjust, QObject::tr("Median..."), "median:", 0, [](Window& w, std::int64_t) { median(w); });
  add(adjust, QObject::tr("Unsharp Mask..."), "unsharpMask:", 0, [](Window& w, std::int64_t) { unsharpMask(w); });
  add(adjust, QObject::tr("Sharpen Edges..."), "sharpenEdges:", 0, [](Window& w, std::int64_t) { sharpenEdges(w); });
  add(adjust, QObject::tr("Enhance Local Contrast..."), "enhanceLocalContrast:", 0,
      [](Window& w, std::int64_t) { enhanceLocalContrast(w); });
  adjust->addSeparator();
  add(adjust, QObject::tr("Unskew"), "unskew:", 0, [](Window& w, std::int64_t) { unskew(w); });
  add(adjust, QObject::tr("White Point"), "whiteCorrection:", 0, [](Window& w, std::int64_t) { whiteCorrection(w); });
  add(adjust, QObject::tr("Transform Layer"), "transformLayer:", 0,
      [](Window& w, std::int64_t) { transformLayer(w); });
  validate(adjust, {});

  QMenu* effects = bar->addMenu(QObject::tr("Effects"));
  effects->menuAction()->setProperty("tag", 900);
  std::vector<QAction*> disabled;
  for (const EffectRow& row : effectRows()) {
    // The name is copied into a string that the item's function owns; the click then looks the row
    // up again through performEffectCommand.
    const std::string action = row.action;
    const auto run = [action](Window& w, std::int64_t tag) { performEffectCommand(w, action, tag); };
    // A row without tags gives one plain item with tag 0; Simulate Colour Blindness instead
    // becomes a submenu of three items with the tags 0, 1 and 2.
    if (row.tagged.empty()) {
      add(effects, QObject::tr(row.title), row.action, 0, run);
      continue;
    }
    QMenu* sub = effects->addMenu(QObject::tr(row.title));
    for (const auto& [tag, title] : row.tagged) add(sub, QObject::tr(title), row.action, tag, run);
    // The validation of the Effects menu skips this submenu's entry, so its items would otherwise
    // stay enabled without a picture.
    validate(sub, {});
  }
  effects->addSeparator();
  add(effects, QObject::tr("Image Filters..."), "coreImageFilters:", 0,
      [](Window& w, std::int64_t) { coreImageFilters(w); });
  effects->addSeparator();
  QAction* swapUpon = add(effects, QObject::tr("Swap Left and Right upon Conversion"),
                          "effectsSwapLeftAndRightUponConversion:", 0,
                          [](Window& w, std::int64_t) { performEffectCommand(w, "effectsSwapLeftAndRightUponConversion:"); });
  // Qt flips the check mark itself at a click. The preference can also change through
  // performEffectCommand without this item, so the mark is set from the stored value when the menu
  // shows.
  swapUpon->setCheckable(true);
  validateOnShow(effects, swapUpon, [swapUpon] {
    swapUpon->setChecked(UserDefaults::standardUserDefaults().boolForKey("ODSwapFramesDuringConversion"));
  });
  add(effects, QObject::tr("Edges and Frames..."), "showEdgesAndFramesDialog:", 0,
      [](Window& w, std::int64_t) { showEdgesAndFramesDialog(w); });
  // Registered last, but it also covers the items added above, since the menu's actions are read
  // when it shows.
  validate(effects, disabled);
}

}  // namespace od
