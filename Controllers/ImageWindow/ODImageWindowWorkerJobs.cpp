/*
 * Runs the slower picture filters away from the main thread. Each command checks that the window
 * accepts it, asks for values in a modal dialog, packs them by name into an ODJobValue and hands
 * them to startJob with a matching apply function. That function runs in the background, reads the
 * values back by the same names and calls the data bridge with the shared listener's progress
 * callback. The names are plain strings, so both ends must spell them alike. The window stays
 * locked from the start of the job until the main thread releases it.
 */
#include "Controllers/ImageWindow/ODImageWindowWorkerJobs.h"

#include <QMainWindow>
#include <QPointer>
#include <cmath>
#include <functional>

#include "Backend/Utils/ODProgressListener.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/ImageWindow/ODImageWindowAdjustDialogs.h"
#include "Controllers/ImageWindow/ODImageWindowEffectCommands.h"
#include "Effects/Dialogs/Widgets/ODValueDialogs.h"

namespace od {
namespace {

double valueDouble(const ODJobValue& value, const char* key) { return userInfoNumber(value, key); }
// Drops the fraction towards zero, so 3.9 gives 3 and -3.9 gives -3. Infinity and NaN give 0, and
// the clamp keeps the value inside the 64-bit range, because converting a double outside it is
// undefined behaviour.
std::int64_t valueInteger(const ODJobValue& value, const char* key) {
  const double v = valueDouble(value, key);
  return std::isfinite(v) ? std::int64_t(std::clamp(std::trunc(v), -9.0e18, 9.0e18)) : 0;
}

// Starts the job on the shared listener with the window locked; the lock comes off and
// the window to the front on the main thread once the job has ended.
void startJob(ODImageDocumentWindowController& window, const char* title,
              void (*job)(ODImageDocumentDataBridge&, const ODJobValue&), ODJobValue value) {
  auto data = window.state().imageDocumentData();
  // Leaves before the lock is set; otherwise no job would ever end and take it off.
  if (!data) return;
  window.setJobRunning(true);
  ODImageDocumentWindowController* w = &window;
  // QPointer turns null when the window is destroyed, so the closing step can skip a window that
  // went away during the job.
  QPointer<QMainWindow> host = window.window();
  ODProgressListener::sharedInstance().performSelectorInBackground(
      [data, w, host, job, value] {
        job(*data, value);
        // Qt widgets may be touched only on the main thread, so the unlocking and raising are sent
        // there.
        performOnMainThread([w, host] {
          w->setJobRunning(false);
          if (host) {
            host->show();
            host->raise();
            host->activateWindow();
          }
        });
      },
      // The job holds the data bridge (and through the window's wait, the window).
      std::static_pointer_cast<void>(data), localizedText(title), false, nullptr, nullptr, std::nullopt, true);
}

ODProgressListener& listener() { return ODProgressListener::sharedInstance(); }

}  // namespace

bool median(ODImageDocumentWindowController& window) {
  if (!acceptsImageCommand(window)) return false;
  auto dialog = ODMedianDialog::medianDialog();
  dialog->setDocumentData(window.state().imageDocumentData());
  // Cancelling ends here, with no job started and the window never locked.
  if (!dialog->runModalForHostWindow(window.window())) return false;
  startJob(window, "Median Filter...", applyMedian, {{"median", static_cast<long long>(dialog->median())}});
  return true;
}

bool unsharpMask(ODImageDocumentWindowController& window) {
  if (!acceptsImageCommand(window)) return false;
  auto dialog = ODUnsharpMaskDialog::unsharpMaskDialog();
  if (!runValueEffectDialog(window, *dialog, {})) return false;
  // The threshold travels as a double and is made an integer again by valueInteger in
  // applyUnsharpMask.
  startJob(window, "Unsharp Mask Filter...", applyUnsharpMask,
           {{"radius", dialog->radius()}, {"amount", dialog->amount()}, {"threshold", double(dialog->threshold())}});
  return true;
}

bool sharpenEdges(ODImageDocumentWindowController& window) {
  if (!acceptsImageCommand(window)) return false;
  auto dialog = ODSharpenEdgesDialog::sharpenEdgesDialog();
  if (!runValueEffectDialog(window, *dialog, {})) return false;
  startJob(window, "Sharpen Edges Filter...", applySharpenEdges,
           {{"sharpen", static_cast<long long>(dialog->sharpen())}, {"isNormalMethod", dialog->isNormalMethod()}});
  return true;
}

bool enhanceLocalContrast(ODImageDocumentWindowController& window) {
  if (!acceptsImageCommand(window)) return false;
  auto dialog = ODEnhanceLocalContrastDialog::enhanceLocalContrastDialog();
  // The job starts before the preview comes down: the previewed effect stays on screen
  // until the job has ended or reports progress.
  return runValueEffectDialog(
      window, *dialog,
      [&] {
        // Called from inside runValueEffectDialog, while the dialog and the captured references
        // are still alive; the values themselves are copied into the job.
        startJob(window, "Enhance Local Contrast Filter...", applyEnhanceLocalContrast,
                 {{"radius", dialog->radius()}, {"amount", dialog->amount()}});
      },
      true);
}

// Called through startJob on the background thread, so it must not touch the window or the dialog;
// all it needs comes in through its two arguments.
void applyMedian(ODImageDocumentDataBridge& data, const ODJobValue& value) {
  data.adjustColorsByMedian(valueInteger(value, "median"), ODProgressListener::progressCallback(),
                               listener().progressCallbackContext());
}

void applyUnsharpMask(ODImageDocumentDataBridge& data, const ODJobValue& value) {
  data.applyUnsharpMaskWithRadius(valueDouble(value, "radius"), valueDouble(value, "amount"),
                                     valueInteger(value, "threshold"), ODProgressListener::progressCallback(),
                                     listener().progressCallbackContext());
}

void applySharpenEdges(ODImageDocumentDataBridge& data, const ODJobValue& value) {
  // The flag was packed as a bool and is read back as a number, so anything but 0 counts as true.
  data.applySharpenEdges(valueInteger(value, "sharpen"), valueDouble(value, "isNormalMethod") != 0,
                            ODProgressListener::progressCallback(), listener().progressCallbackContext());
}

void applyEnhanceLocalContrast(ODImageDocumentDataBridge& data, const ODJobValue& value) {
  data.applyEnhanceLocalContrastWithRadius(valueDouble(value, "radius"), valueDouble(value, "amount"),
                                              ODProgressListener::progressCallback(),
                                              listener().progressCallbackContext());
}

}  // namespace od
