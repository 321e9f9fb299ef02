/*
 * Runs the special modes of an image window, each known by a number kept in the document data: 5
 * is the unskew, 9 the image filters, 10 the adjust panel, 11 the layer transform, 0 no mode and
 * -1 a mode whose pane is still closing. startSpecialModeWithKind sets the number, makes room for
 * the title strip and disables undo; endSpecialMode takes these back. Applying, cancelling and
 * resetting branch on the number in between. The layer transform also swaps the document's undo
 * manager for one of its own, which must be swapped back before the mode ends.
 */
#include "Controllers/ImageWindow/ODImageWindowSpecialModeEntry.h"
#include "Controllers/Dialogs/ODCommandDialogStates.h"
#include "Controllers/Dialogs/ODValueDialogs.h"

#include "Controllers/ImageWindow/ODImageWindowAdjustMode.h"
#include "Controllers/ImageWindow/ODImageWindowFilterMode.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLayout>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <cmath>
#include <cstring>

#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Backend/Utils/ODProgressListener.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"
#include "Controllers/ImageWindow/ODImageWindowEffectCommands.h"
#include "Controllers/ImageWindow/ODImageWindowEffectsPane.h"
#include "Controllers/ImageWindow/ODImageWindowNavigation.h"
#include "Controllers/ImageWindow/ODSpecialModeRules.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Controllers/Dialogs/ODDialogStateSupport.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Views/ImageViews/ODImageView.h"

namespace od {

namespace {

// The undo manager the window had before the layer transform goes back to the
// document and its data.
void restoreSavedUndoManager(ODImageDocumentWindowController& window) {
  // Nothing saved means nothing to do, so a second call is harmless. The reset at the end also
  // lets the next transform save the manager afresh.
  if (!window.undoManagerSaved) return;
  if (ODImageDocument* document = window.state().document()) document->setUndoManager(window.undoManagerSaved);
  if (auto data = window.state().imageDocumentData()) data->setUndoManager(window.undoManagerSaved);
  window.undoManagerSaved.reset();
}

// Without document data the answer is 0, the same as no mode, so callers need no check of their
// own.
std::int32_t kindOf(ODImageDocumentWindowController& window) {
  auto data = window.state().imageDocumentData();
  return data ? data->specialToolKind() : 0;
}

// Undo is suspended while a mode lasts. Entering or leaving a mode changes nothing of
// the document: only the steps its Apply records mark it edited.
void markModeStarted(ODImageDocumentWindowController& window) {
  ODImageDocument* document = window.state().document();
  if (!document) return;
  // This disables the manager the document holds at this moment. markModeEnded enables whichever
  // one it holds then, so the two calls must meet the same manager; the layer transform therefore
  // swaps its own in after this call and out before the other.
  if (const auto& undo = document->undoManagerRef()) undo->disableUndo();
}

void markModeEnded(ODImageDocumentWindowController& window) {
  ODImageDocument* document = window.state().document();
  if (!document) return;
  if (const auto& undo = document->undoManagerRef()) undo->enableUndo();
}

// The current layer without its pending rotation, scale and move, and the document's
// own undo manager back (the transform's steps are dropped).
void putTransformedLayerBack(ODImageDocumentWindowController& window) {
  auto data = window.state().imageDocumentData();
  if (!data) return;
  // The anchor returns to the corner, and with it the position read before
  // transformLayerModePrepare centred both. layerPositionOriginal would be wrong here, as it
  // belongs to the centred anchor.
  if (std::shared_ptr<ODBitmapLayer> layer = data->currentLayer()) {
    layer->setAngle(0);
    layer->setScale(CGSizeMake(1, 1));
    layer->setAnchorPoint(CGPointMake(0, 0));
    layer->setPosition(window.layerPositionSaved);
  }
  // Last, so that any step recorded by the setters above lands in the transform's own manager and
  // not in the document's history.
  restoreSavedUndoManager(window);
}

// The window makes room for the mode's title strip: taller by the strip where the
// screen has the room (never in full screen), and at least as wide as the bar's
// controls need (380 for the unskew bar, 525 for the adjust bar).
void fitWindowToModeStrip(ODImageDocumentWindowController& window, std::int32_t kind) {
  QMainWindow* host = window.window();
  QWidget* strip = window.modeTitleContainerView();
  // Cleared before the early return, so that a window that was not grown now is not shrunk later
  // because of an earlier mode.
  window.wasWindowHeightResizedForSpecialMode = false;
  if (!host || !strip || !host->isVisible()) return;
  const ODModeTitleBar bar = window.state().titleViewForSpecialMode();
  const int minimum = bar == ODModeTitleBar::brightnessContrast ? 525 : bar == ODModeTitleBar::unskew ? 380 : 0;
  QRect frame = host->geometry();
  if (minimum > 0) {
    host->setMinimumWidth(std::max(host->minimumWidth(), minimum));
    frame.setWidth(std::max(frame.width(), minimum));
  }
  // A widget without a layout may report an invalid size hint of -1; the larger of the two hints
  // is used, and the test for height > 0 below rejects what is left.
  const int height = std::max(strip->sizeHint().height(), strip->minimumSizeHint().height());
  const QScreen* screen = host->screen();
  // The outer frame with the title bar is compared with the screen area left by panels and docks.
  // With 1040 available and a strip of 40, a frame of 980 grows (1020 fits) and one of 1010 does
  // not (1050).
  if (kind != 0 && !host->isFullScreen() && screen && height > 0 &&
      screen->availableGeometry().height() >= host->frameGeometry().height() + height) {
    frame.setHeight(frame.height() + height);
    // The height added is remembered, because the strip is hidden and may measure differently by
    // the time unfitWindowFromModeStrip takes it off.
    window.stripHeightForSpecialMode = height;
    window.wasWindowHeightResizedForSpecialMode = true;
  }
  if (frame != host->geometry()) host->setGeometry(frame);
}

void unfitWindowFromModeStrip(ODImageDocumentWindowController& window) {
  QMainWindow* host = window.window();
  if (!host) return;
  if (window.wasWindowHeightResizedForSpecialMode && !host->isFullScreen()) {
    // The strip has just been hidden: the layouts settle first, or the window's minimum
    // height would still count the strip and hold the window at its grown height.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (QLayout* layout = host->layout()) layout->activate();
    QRect frame = host->geometry();
    // The strip's height is taken from the present height instead of restoring an old one, so a
    // resize made during the mode survives: 700 grown to 740 and then dragged to 800 ends at 760.
    frame.setHeight(std::max(1, frame.height() - window.stripHeightForSpecialMode));
    host->setGeometry(frame);
  }
  // Also cleared when full screen skipped the shrinking, so the strip's height is not taken off at
  // some later end.
  window.wasWindowHeightResizedForSpecialMode = false;
  // The minimum width follows the bottom bar's controls again.
  window.state().updateWindowSize();
}

int askSpecialModeQuestion(ODImageDocumentWindowController& window, std::int32_t kind) {
  ODAlertRequest question;
  question.message = localizedText(specialModeQuestion(kind).value_or(""));
  question.defaultButton = localizedText("Apply");
  question.alternateButton = localizedText("Don't Apply");
  question.otherButton = localizedText("Cancel");
  question.hostWindow = window.window();
  return interfaceServices().alert(question);
}

// Any other button code counts as Cancel, the answer that leaves the mode and the image as they
// are.
ODSpecialModeAnswer answerOf(int button) {
  if (button == kODAlertDefaultReturn) return ODSpecialModeAnswer::apply;
  if (button == kODAlertAlternateReturn) return ODSpecialModeAnswer::dontApply;
  return ODSpecialModeAnswer::cancel;
}

void unskewDidFinish(ODImageDocumentWindowController& window, bool succeeded) {
  // The running flag is cleared for both outcomes, before the failure alert and before the mode
  // ends.
  window.setJobRunning(false);
  if (!succeeded) {
    // The picture is as it was: the mode stays so that the points can be set again.
    ODAlertRequest alert;
    alert.message = localizedText("The image could not be unskewed.");
    alert.informative = localizedText("Set the four points to the corners of a quadrilateral and try again.");
    alert.hostWindow = window.window();
    interfaceServices().alert(alert);
    return;
  }
  endSpecialMode(window);
  if (QMainWindow* host = window.window()) {
    host->show();
    host->raise();
    host->activateWindow();
  }
}

// Runs the unskew in the background. The points are packed into the job first, so the work does
// not read the view from another thread. The work writes its result into the shared bool and the
// completion reads it from there; the completion's own bool is ignored. The captured data stays
// alive until the work is done, while the window is held only by a QPointer and may be gone by
// then.
void startUnskewJob(ODImageDocumentWindowController& window, const std::vector<CGPoint>& points) {
  auto data = window.state().imageDocumentData();
  if (!data) return;
  window.setJobRunning(true);
  auto job = std::make_shared<ODUnskewJob>(unskewJobForPoints(points));
  auto succeeded = std::make_shared<bool>(false);
  QPointer<ODImageDocumentWindowController> guard(&window);
  ODProgressListener::sharedInstance().performSelectorInBackground(
      [data, job, succeeded] { *succeeded = applyUnskew(*data, *job); },
      std::static_pointer_cast<void>(data), localizedText("Unskew..."), false,
      [guard, succeeded](bool, const std::shared_ptr<void>&) {
        if (guard) unskewDidFinish(*guard, *succeeded);
      },
      nullptr, std::nullopt, true);
}

}  // namespace

bool startSpecialModeWithKind(ODImageDocumentWindowController& window, std::int32_t kind) {
  ODImageWindowState& state = window.state();
  // One mode at a time: a second start is refused with false, before anything has changed. A true
  // result also assures callers such as unskew that the document data exists.
  if (!state.imageDocumentData() || state.isSpecialModeTurnedOn() || window.isBusy()) return false;
  state.filmStopPlaying();
  // The state announces the mode; the window shows the mode's title bar on it.
  state.setSpecialToolKind(kind);
  // Must follow the change of kind, since it measures the title strip and asks the state which bar
  // belongs to the mode.
  fitWindowToModeStrip(window, kind);
  markModeStarted(window);
  return true;
}

void endSpecialMode(ODImageDocumentWindowController& window) {
  ODImageWindowState& state = window.state();
  auto data = state.imageDocumentData();
  if (!data) return;
  // Read before it is set to 0, because the last step still has to tell a pane's closing (-1) from
  // a running mode.
  const std::int32_t kind = data->specialToolKind();
  if (kind == 0) return;
  state.setSpecialToolKind(0);
  // After the kind is 0, so that the strip is already hidden when the window is measured and
  // shrunk.
  unfitWindowFromModeStrip(window);
  if (auto view = window.imageView()) {
    view->setSpecialModePoints({});
    view->setNeedsDisplay();
  }
  // For -1 closePaneSpecialMode has already enabled undo; doing it again would break the pairing
  // with the single disable at the start.
  if (kind != -1) markModeEnded(window);
}

// First half of ending a mode that has a pane: undo comes back at once and the kind becomes -1
// while the pane closes. completePaneSpecialMode does the rest and finds its own mode by that -1.
void closePaneSpecialMode(ODImageDocumentWindowController& window) {
  ODImageWindowState& state = window.state();
  auto data = state.imageDocumentData();
  if (!data || !specialModeKindIsOn(data->specialToolKind())) return;
  markModeEnded(window);
  state.setSpecialToolKind(-1);
}

void completePaneSpecialMode(ODImageDocumentWindowController& window, QWidget* panel) {
  if (panel) {
    // The keyboard focus goes back to the picture before the pane goes (the pane's
    // field or slider had it), rather than to whatever Qt picks when its holder hides.
    if (QWidget* focus = QApplication::focusWidget(); focus && panel->isAncestorOf(focus)) {
      if (ODCentralScrollView* canvas = window.scrollView(); canvas && !panel->isAncestorOf(canvas))
        canvas->viewport()->setFocus(Qt::OtherFocusReason);
      else
        focus->clearFocus();
    }
    panel->hide();
    // Deleted on a later turn of the event loop, so a call or event still being handled inside the
    // panel can finish.
    panel->deleteLater();
  }
  // Another mode may have begun while the pane slid out; only the closing one ends.
  auto data = window.state().imageDocumentData();
  if (data && data->specialToolKind() == -1) endSpecialMode(window);
  if (ODEffectsSplitView* split = window.effectsSplitView()) {
    split->setPanelView(nullptr, 0);
    split->hidePane();
  }
}

void cancelSpecialMode(ODImageDocumentWindowController& window) {
  ODImageWindowState& state = window.state();
  auto data = state.imageDocumentData();
  if (!data || !state.isSpecialModeTurnedOn()) return;
  // The image-filter mode takes its panel away first; it then ends the mode here.
  if (data->specialToolKind() == 9 && imageFiltersModeIsOn(window)) {
    endCIFilterMode(window);
    return;
  }
  if (data->specialToolKind() == 10) {
    endBrightnessContrastMode(window);
    return;
  }
  // Before endSpecialMode, which enables undo on the manager the document holds: with the
  // transform's own still in place, the document's history would stay disabled.
  if (data->specialToolKind() == 11) putTransformedLayerBack(window);
  endSpecialMode(window);
}

// Carries out the mode's change. With endAfterwards false the mode outlives the call, so that it
// can go on with the next image. The unskew is the exception: it only starts a job here, and
// unskewDidFinish ends the mode on success whatever endAfterwards says.
void applySpecialMode(ODImageDocumentWindowController& window, bool endAfterwards) {
  auto data = window.state().imageDocumentData();
  if (!data || !window.state().isSpecialModeTurnedOn() || window.isBusy()) return;
  // Cleared for this attempt; only a cancel on the way sets it, and the test near the end then
  // keeps the mode on.
  window.applyingSpecialModeWasCanceled = false;
  const std::int32_t kind = data->specialToolKind();
  switch (kind) {
    case 5:
      // The size of the result first (Cancel keeps the mode); the points go to the job
      // once the layers are one; the job ends the mode.
      // The dialog shows the size the marked corners give while "As Marked" is chosen.
      {
        const std::unique_ptr<ODUnskewDialog> dialog = ODUnskewDialog::unskewDialog();
        std::vector<std::pair<double, double>> corners;
        if (const ODImageView* view = window.imageView())
          for (const CGPoint& p : view->getSpecialModePoints()) corners.emplace_back(p.x, p.y);
        dialog->setMarkedSize(unskewMarkedSize(corners));
        if (!dialog->runModalForHostWindow(nullptr)) {
          window.applyingSpecialModeWasCanceled = true;
          return;
        }
      }
      if (oneLayerRequired(window)) {
        const ODImageView* view = window.imageView();
        startUnskewJob(window, view ? view->getSpecialModePoints() : std::vector<CGPoint>{});
        return;
      }
      break;
    case 9:
      // With no filter chosen there is nothing to apply, and the mode stays on even when the
      // caller asked to end it.
      if (!imageFiltersModeHasFilter(window)) return;
      applyImageFiltersModeResult(window);
      break;
    case 10:
      if (ODAdjustmentViewContainer* panel = brightnessContrastViewContainer(window)) panel->applyNow();
      if (auto view = window.imageView()) view->setNeedsDisplay();
      break;
    case 11:
      // The document's own manager must be back before the geometry is applied and before
      // endSpecialMode enables undo. The position handed over is the one from before the layer was
      // centred.
      restoreSavedUndoManager(window);
      data->applyCurrentLayerGeomertyOriginalPosition(window.layerPositionSaved);
      if (auto view = window.imageView()) view->setNeedsDisplay();
      break;
    default:
      break;
  }
  if (!endAfterwards || window.applyingSpecialModeWasCanceled) return;
  if (kind == 9) endCIFilterMode(window);
  else if (kind == 10) endBrightnessContrastMode(window);
  else endSpecialMode(window);
}

// True means that the key that asked for the reset is used up. toImageCorners matters to the
// unskew alone.
bool resetSpecialMode(ODImageDocumentWindowController& window, bool toImageCorners) {
  auto data = window.state().imageDocumentData();
  if (!data || !window.state().isSpecialModeTurnedOn() || window.isBusy()) return false;
  switch (data->specialToolKind()) {
    case 5:
      resetUnskewPoints(window, toImageCorners);
      return true;
    case 10:
      if (ODAdjustmentViewContainer* panel = brightnessContrastViewContainer(window)) panel->reset();
      return true;
    case 11: {
      // The transform's own steps go; the key that asked goes on to the next responder.
      if (ODImageDocument* document = window.state().document())
        if (const auto& undo = document->undoManagerRef()) undo->removeAllActions();
      if (std::shared_ptr<ODBitmapLayer> layer = data->currentLayer()) {
        // The centred position, because the anchor stays in the middle while the mode goes on;
        // putTransformedLayerBack uses the other saved position.
        layer->setPosition(window.layerPositionOriginal);
        layer->setAngle(0);
        layer->setScale(CGSizeMake(1, 1));
      }
      if (auto view = window.imageView()) view->setNeedsDisplay();
      return false;
    }
    default:
      return false;
  }
}

bool lastValuesSpecialMode(ODImageDocumentWindowController& window) {
  // Only the adjust panel keeps last values; no other mode has them.
  if (kindOf(window) != 10) return false;
  if (ODAdjustmentViewContainer* panel = brightnessContrastViewContainer(window)) panel->lastValues();
  return true;
}

// The unskew and the filter mode count as changed from the start; whether a filter is chosen is
// passed to the guards separately. The transform asks its own undo manager, which holds only steps
// made in this mode.
bool specialModeHasChangesToApply(ODImageDocumentWindowController& window) {
  switch (kindOf(window)) {
    case 5:
    case 9: return true;
    case 10: return window.state().specialModeHasChangesToApply();
    case 11: {
      ODImageDocument* document = window.state().document();
      return document && document->undoManagerRef() && document->undoManagerRef()->canUndo();
    }
    default: return false;
  }
}

void specialModeImageDataDidChange(ODImageDocumentWindowController& window) {
  const std::int32_t kind = kindOf(window);
  if (!specialModeKindIsOn(kind)) return;
  // Undo is disabled for the new image before transformLayerModePrepare swaps the manager below,
  // the same order as in transformLayer.
  markModeStarted(window);
  if (kind == 9) imageFiltersModeImageDidChange(window);
  if (kind == 10)
    if (ODAdjustmentViewContainer* panel = brightnessContrastViewContainer(window))
      panel->setDocumentData(window.state().imageDocumentData());
  if (kind == 11) transformLayerModePrepare(window);
  resetSpecialMode(window, false);
}

// True lets the caller change the image now. False means either that the user cancelled or that
// the change has been put off and will be made by the timer below, so the caller must not make it
// itself.
bool canChangeImageDataWithDataAtPath(ODImageDocumentWindowController& window, const std::string& path) {
  const std::int32_t kind = kindOf(window);
  const ODSpecialModeGuard decision =
      navigationGuard(kind, specialModeHasChangesToApply(window), imageFiltersModeHasFilter(window));
  if (decision != ODSpecialModeGuard::ask) return true;
  // Kept on the window while the question and a possible job run, and cleared on both ways out;
  // the timer works with its own copy.
  window.changePath = path;
  const ODSpecialModeAnswer answer = answerOf(askSpecialModeQuestion(window, kind));
  if (answer == ODSpecialModeAnswer::cancel) {
    window.changePath.clear();
    return false;
  }
  if (answer == ODSpecialModeAnswer::apply) {
    // The mode is not ended here, as it may carry on with the next image.
    applySpecialMode(window, false);
    // The unskew runs as a job: the next image waits for its end.
    window.waitForJob();
  } else if (kind == 11) {
    putTransformedLayerBack(window);
  } else if (kind == 9) {
    imageFiltersModeTakeBackConversion(window);
  }
  QPointer<ODImageDocumentWindowController> guard(&window);
  const std::string target = window.changePath;
  window.changePath.clear();
  // The change waits for the next turn of the event loop, after this call has returned false. The
  // timer is bound to the window and does not fire once the window is destroyed.
  QTimer::singleShot(0, &window, [guard, target] {
    if (guard) changeImageDataWithDataAtPath(*guard, target);
  });
  return false;
}

// True lets the close go on. After a question the result is false even for Apply and Don't Apply:
// the mode is ended first and the close, or the quit, is then asked for again.
bool canCloseDocumentInSpecialMode(ODImageDocumentWindowController& window) {
  const std::int32_t kind = kindOf(window);
  // A property that was never set reads as false, so an ordinary close needs no preparation.
  const bool changing = window.property("changingImageData").toBool();
  const ODSpecialModeGuard decision =
      closeGuard(kind, changing, specialModeHasChangesToApply(window), imageFiltersModeHasFilter(window));
  if (decision != ODSpecialModeGuard::ask) {
    window.setProperty("changingImageData", false);
    if (decision == ODSpecialModeGuard::cancelThenProceed) cancelSpecialMode(window);
    return true;
  }
  ODDocumentController* controller = ODDocumentController::sharedDocumentController();
  window.isApplicationTermating = controller && controller->isTerminating();
  const ODSpecialModeAnswer answer = answerOf(askSpecialModeQuestion(window, kind));
  // Holds while the question is shown and the mode is ended; each way out below clears it again.
  window.isModeAnimationDisabled = true;
  if (answer == ODSpecialModeAnswer::cancel) {
    window.isModeAnimationDisabled = false;
    window.isApplicationTermating = false;
    return false;
  }
  if (answer == ODSpecialModeAnswer::dontApply) cancelSpecialMode(window);
  else applySpecialMode(window, true);
  // The close (or the quit) is asked again once the question's turn has ended.
  QPointer<ODImageDocumentWindowController> guard(&window);
  // Copied now, because the window's flag is cleared before the timer fires.
  const bool terminating = window.isApplicationTermating;
  QTimer::singleShot(0, &window, [guard, terminating] {
    if (terminating) {
      ODDocumentController* again = ODDocumentController::sharedDocumentController();
      // Quits when there is no controller to ask or when it agrees to terminate; a refusal leaves
      // the application running.
      if (!again || again->terminate()) QCoreApplication::quit();
    } else if (guard && guard->window()) {
      guard->window()->close();
    }
  });
  window.isModeAnimationDisabled = false;
  window.isApplicationTermating = false;
  return false;
}

// The result tells whether the key was used. Apply uses it up even if nothing could be applied,
// while a reset passes on resetSpecialMode's answer, so in the layer transform the key travels on
// although the reset was done.
bool specialModeKeyDown(ODImageDocumentWindowController& window, std::uint32_t character, bool control, bool option,
                        bool command) {
  if (!window.state().isSpecialModeTurnedOn()) return false;
  switch (specialModeKey(character, control, option, command)) {
    case ODSpecialModeKey::apply:
      applySpecialMode(window, true);
      return true;
    case ODSpecialModeKey::reset: return resetSpecialMode(window, false);
    case ODSpecialModeKey::resetToCorners: return resetSpecialMode(window, true);
    case ODSpecialModeKey::none: return false;
  }
  return false;
}

ODUnskewJob unskewJobForPoints(const std::vector<CGPoint>& points) {
  ODUnskewJob job;
  job.count = std::int64_t(points.size());
  // Each point takes 16 bytes, x and then y as doubles, so four points make 64 bytes.
  // unskewJobPoints must read the same layout.
  job.pointsData.resize(points.size() * 16);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double xy[2] = {points[i].x, points[i].y};
    std::memcpy(job.pointsData.data() + i * 16, xy, 16);
  }
  return job;
}

std::optional<std::vector<CGPoint>> unskewJobPoints(const ODUnskewJob& job) {
  // The count is believed only as far as the data holds it.
  if (job.count < 0 || std::uint64_t(job.count) > job.pointsData.size() / 16) return std::nullopt;
  std::vector<CGPoint> points(std::size_t(job.count));
  for (std::size_t i = 0; i < points.size(); ++i) {
    double xy[2];
    std::memcpy(xy, job.pointsData.data() + i * 16, 16);
    points[i] = CGPointMake(xy[0], xy[1]);
  }
  return points;
}

bool applyUnskew(ODImageDocumentDataBridge& data, const ODUnskewJob& job) {
  const std::optional<std::vector<CGPoint>> points = unskewJobPoints(job);
  // A malformed job and an empty one both count as failure, which unskewDidFinish reports while
  // keeping the mode.
  if (!points || points->empty()) return false;
  return data.applyUnskewWithPoints(points->data(), std::int64_t(points->size()), ODProgressListener::progressCallback(),
                                    ODProgressListener::sharedInstance().progressCallbackContext());
}

CGPoint innerThirdUnskewPoint(std::int64_t w, std::int64_t h, int i) {
  // The division is done in whole numbers before the conversion, so points fall on whole pixels: a
  // width of 100 gives 33 and 66, a height of 50 gives 16 and 32.
  const double x1 = double(w / 3), x2 = double(2 * (w / 3));
  const double y1 = double(h / 3), y2 = double(2 * (h / 3));
  // The points run round the rectangle, with the second sharing y with the first and the third
  // sharing x with the second. resetUnskewPoints lists the image corners in the same order.
  switch (i) {
    case 0: return CGPointMake(x1, y1);
    case 1: return CGPointMake(x2, y1);
    case 2: return CGPointMake(x2, y2);
    default: return CGPointMake(x1, y2);
  }
}

std::vector<CGPoint> unskewStartPoints(const std::vector<CGPoint>& stored, std::int64_t w, std::int64_t h,
                                       bool alwaysReset) {
  // The result has four points whatever is stored: missing ones are filled in and extra ones
  // ignored.
  std::vector<CGPoint> points(4);
  for (int i = 0; i < 4; ++i) {
    const bool has = std::size_t(i) < stored.size();
    const CGPoint p = has ? stored[std::size_t(i)] : CGPoint{};
    // Each point is judged alone and must lie strictly inside. In a 100 by 100 image a stored
    // first point (20, 20) is kept, while a second one at (150, 20) is replaced by (66, 33); a
    // point on the edge is replaced too.
    const bool inside = has && p.x > 0 && p.x < double(w) && p.y > 0 && p.y < double(h);
    points[std::size_t(i)] = inside && !alwaysReset ? p : innerThirdUnskewPoint(w, h, i);
  }
  return points;
}

bool unskew(ODImageDocumentWindowController& window) {
  if (!startSpecialModeWithKind(window, 5)) return false;
  auto data = window.state().imageDocumentData();
  const ODUserDefaultsBridge* prefs = ODUserDefaultsBridge::sharedUserDefaults();
  const std::vector<CGPoint> stored = prefs ? prefs->lastUnskewPoints() : std::vector<CGPoint>();
  const bool alwaysReset = ODDialogState::boolDefault("ODAlwaysResetUnskewCoordinates", true);
  if (auto view = window.imageView())
    view->setSpecialModePoints(unskewStartPoints(stored, data->imageWidth(), data->imageHeight(), alwaysReset));
  return true;
}

// Kind 8 has no case of its own in applySpecialMode, so applying it just ends the mode, and
// specialModeHasChangesToApply gives false for it.
bool whiteCorrection(ODImageDocumentWindowController& window) { return startSpecialModeWithKind(window, 8); }

// Kinds 1 and 6 turn the image by the drawn angle at once; 3 and 7 first offer that angle in a
// dialog, where it can be changed. An angle that is not finite is dropped and the mode stays.
void rotateByDrawnLine(ODImageDocumentWindowController& window, double degrees) {
  const std::int32_t kind = kindOf(window);
  if (kind != 1 && kind != 3 && kind != 6 && kind != 7) return;
  if (!std::isfinite(degrees) || window.isBusy()) return;
  // Out of the view's release first: the dialog runs its own loop and the mode's end
  // resizes the window.
  QPointer<ODImageDocumentWindowController> guard(&window);
  QTimer::singleShot(0, &window, [guard, kind, degrees] {
    // The window may have gone or changed its mode before the timer fires, and again while the
    // dialog runs, so both are checked twice. Cancelling the dialog keeps the mode.
    if (!guard || kindOf(*guard) != kind) return;
    auto data = guard->state().imageDocumentData();
    if (!data) return;
    double turn = degrees;
    if (kind == 3 || kind == 7) {
      const std::unique_ptr<ODRotateDialog> dialog = ODRotateDialog::rotateDialogForDocumentData(data.get());
      dialog->setNumber("rotationAngle", turn);
      if (!dialog->runModalForHostWindow(guard->window()) || !guard || kindOf(*guard) != kind) return;
      turn = dialog->angle();
    }
    // The mode gives the undo back before the turn, so that the turn is its step.
    endSpecialMode(*guard);
    // A turn of 0 still ends the mode but leaves the image alone.
    if (turn != 0) data->applyRotationWithAngle(turn);
  });
}

bool transformLayer(ODImageDocumentWindowController& window) {
  if (!startSpecialModeWithKind(window, 11)) return false;
  // After the start, so that undo is disabled on the document's own manager and the transform's
  // new one stays enabled for steps within the mode.
  transformLayerModePrepare(window);
  return true;
}

void resetUnskewPoints(ODImageDocumentWindowController& window, bool corners) {
  auto data = window.state().imageDocumentData();
  auto view = window.imageView();
  if (!data || !view) return;
  const std::int64_t w = data->imageWidth(), h = data->imageHeight();
  std::vector<CGPoint> points;
  // These corners lie on the image's edge, so unskewStartPoints would not accept them as stored
  // points; here they are set directly.
  if (corners)
    points = {CGPointMake(0, 0), CGPointMake(double(w), 0), CGPointMake(double(w), double(h)),
              CGPointMake(0, double(h))};
  else
    for (int i = 0; i < 4; ++i) points.push_back(innerThirdUnskewPoint(w, h, i));
  view->setSpecialModePoints(points);
}

void transformLayerModePrepare(ODImageDocumentWindowController& window) {
  auto data = window.state().imageDocumentData();
  ODImageDocument* document = window.state().document();
  if (!data || !document) return;
  std::shared_ptr<ODBitmapLayer> layer = data->currentLayer();
  // The steps of the transform are undone within the mode, apart from the history.
  if (!window.undoManagerSaved) window.undoManagerSaved = document->undoManagerRef();
  auto own = std::make_shared<ODUndoManager>();
  document->setUndoManager(own);
  data->setUndoManager(own);
  // The position for the corner anchor, read before the layer is centred; putTransformedLayerBack
  // and the apply step need this one.
  window.layerPositionSaved = layer ? layer->position() : CGPoint{};
  const CGRect frame = layer ? layer->frame() : CGRect{};
  if (layer) {
    // Position and anchor move to the middle together, so that rotation and scale work about the
    // layer's centre. A frame at (10, 20) of 100 by 50 gives the position (60, 45).
    layer->setPosition(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)));
    layer->setAnchorPoint(CGPointMake(0.5, 0.5));
  }
  // The centred position, to which resetSpecialMode returns the layer while the mode lasts.
  window.layerPositionOriginal = layer ? layer->position() : CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame));
}

}  // namespace od
