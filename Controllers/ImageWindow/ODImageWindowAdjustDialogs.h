// The image window's adjustment dialogs with the full-screen preview: while such a
// dialog runs, the effect with its current values is drawn over the whole visible area
// of the image in the window itself. Value-carrying dialogs post their values (only
// without a selection, and drawn only while the full-screen preview flag is on);
// settings dialogs post a bare notice and always preview in the window, drawing the
// effect while their show-preview default is on. The notices are heard only from the
// window's own data bridge. After OK the confirmed values go to the data bridge.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODImageDocumentWindowController;
class ODValueEffectDialog;

/// Each runs its dialog and answers whether it ended with OK.
bool brightnessContrastHue(ODImageDocumentWindowController& window);
bool simpleBrightnessContrastHue(ODImageDocumentWindowController& window);
bool threshold(ODImageDocumentWindowController& window);
bool gammaCorrection(ODImageDocumentWindowController& window);
bool despeckle(ODImageDocumentWindowController& window);
bool addNoise(ODImageDocumentWindowController& window);
bool userDefinedFilter(ODImageDocumentWindowController& window);
bool showLevelsDialog(ODImageDocumentWindowController& window);
bool lensCorrection(ODImageDocumentWindowController& window);
bool fishEye(ODImageDocumentWindowController& window);
bool temperatureChange(ODImageDocumentWindowController& window);
bool filterFourColor(ODImageDocumentWindowController& window);
bool showCurvesDialog(ODImageDocumentWindowController& window);
bool showColorBalanceDialog(ODImageDocumentWindowController& window);
bool showHighlightsShadowsDialog(ODImageDocumentWindowController& window);
bool showChangeColorUsageDialog(ODImageDocumentWindowController& window);
bool showEqualizerDialog(ODImageDocumentWindowController& window);
bool brightnessWithCurve(ODImageDocumentWindowController& window);

/// Runs a value-carrying dialog with its full-screen preview connected (only without a
/// selection); `confirmed` runs after OK, before the preview is torn down when
/// `beforeTearDown`, else after it.
bool runValueEffectDialog(ODImageDocumentWindowController& window, ODValueEffectDialog& dialog,
                          const std::function<void()>& confirmed, bool beforeTearDown = false);

/// Runs a preview effect on a half-size copy of the context, drawn back over it at full
/// size (the quick pass of the heavy previews while their values change).
void runPreviewAtHalfSize(CGContextRef context, const std::function<void(CGContextRef)>& effect);

/// A number of a notice's values as the dialogs post them (long long, double or bool);
/// 0 when the key is missing or holds another type.
double userInfoNumber(const ODNotificationCenter::UserInfo& info, const char* key);

/// The adjustment dialogs' actions with their menu titles, in menu order.
struct ODAdjustCommand {
  const char* action;
  const char* title;
  std::function<bool(ODImageDocumentWindowController&)> run;
};
const std::vector<ODAdjustCommand>& adjustDialogCommands();

}  // namespace od
