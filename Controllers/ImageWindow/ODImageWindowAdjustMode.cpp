/*
 * Runs the Adjust mode from the registered maker to the last cleanup. Starting checks that the
 * window is free, makes a panel, wraps it in a host widget inside the side pane and slides the
 * pane in. Ending works in two steps: the special mode is closed at once, while the final
 * completion waits until the pane has slid out or the slide is stopped. No pointer to the host is
 * stored; the pane is searched for it by object name, so that name decides whether a panel counts
 * as running.
 */
#include "Controllers/ImageWindow/ODImageWindowAdjustMode.h"

#include <QMainWindow>
#include <QPointer>
#include <QVBoxLayout>
#include <optional>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/ImageWindow/ODEffectPaneRules.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/ImageWindow/ODImageWindowEffectsPane.h"
#include "Controllers/ImageWindow/ODImageWindowSpecialModeEntry.h"
#include "Controllers/ImageWindow/ODImageWindowState.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Views/ImageWidgets/ODCentralScrollView.h"

namespace od {
namespace {

constexpr int kSpecialModeAdjust = 10;
constexpr const char* kAdjustPaneName = "adjustPanel";

// The static is built on first use, so a maker can be registered even during the start-up of other
// translation units.
ODAdjustmentViewContainer::Maker& maker() {
  static ODAdjustmentViewContainer::Maker made;
  return made;
}

// The pane's content while the mode runs: it holds the panel, whose view it shows.
class AdjustPaneHost final : public QWidget {
 public:
  AdjustPaneHost(QWidget* parent, std::unique_ptr<ODAdjustmentViewContainer> panel)
      : QWidget(parent), panel_(std::move(panel)) {
    setObjectName(kAdjustPaneName);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The layout makes the view a child of this host. The panel member is destroyed before the
    // base class deletes its children, so the view still exists while the panel's destructor runs.
    if (QWidget* view = panel_->view()) column->addWidget(view, 1);
  }
  ODAdjustmentViewContainer& panel() { return *panel_; }

 private:
  std::unique_ptr<ODAdjustmentViewContainer> panel_;
};

// The class declares no Q_OBJECT, so the search matches a plain QWidget with this name; no other
// direct child of the pane may carry it.
AdjustPaneHost* hostOf(ODImageDocumentWindowController& window) {
  ODEffectsSplitView* split = window.effectsSplitView();
  return split ? split->pane()->findChild<AdjustPaneHost*>(kAdjustPaneName, Qt::FindDirectChildrenOnly) : nullptr;
}

int adjustPaneWidth() { return effectPaneWidthForDefault(kAdjustPaneWidthKey); }

// The pane is out (or closes at once): the mode ends, the pane hides and the panel goes.
void completeBrightnessContrastLayout(QPointer<ODImageDocumentWindowController> window, QPointer<QWidget> host) {
  if (window) completePaneSpecialMode(*window, host);
  else if (host) host->deleteLater();
}

}  // namespace

void ODAdjustmentViewContainer::setMaker(Maker made) { maker() = std::move(made); }

bool ODAdjustmentViewContainer::hasMaker() { return bool(maker()); }

std::unique_ptr<ODAdjustmentViewContainer> ODAdjustmentViewContainer::adjustmentWithImageView(ODImageView* canvas) {
  return maker() ? maker()(canvas) : nullptr;
}

bool showAdjustPalette(ODImageDocumentWindowController& window) {
  // Checked before the selection is removed, so a missing maker does not cost the user the
  // selection.
  if (!ODAdjustmentViewContainer::hasMaker()) return false;
  if (auto data = window.state().imageDocumentData()) data->removeSelection();
  return startBrightnessContrastMode(window);
}

bool startBrightnessContrastMode(ODImageDocumentWindowController& window) {
  auto data = window.state().imageDocumentData();
  ODEffectsSplitView* split = window.effectsSplitView();
  if (!data || !split || !window.window() || !ODAdjustmentViewContainer::hasMaker()) return false;
  // A pane still sliding out completes its closing before the new mode begins.
  if (!hostOf(window) && split->isSliding()) split->stopSlide();
  // Tested after the slide is stopped, because a mode that is still closing would otherwise block
  // the new one.
  if (hostOf(window) || window.state().isSpecialModeTurnedOn() || window.isBusy()) return false;
  std::unique_ptr<ODAdjustmentViewContainer> panel = ODAdjustmentViewContainer::adjustmentWithImageView(window.imageView());
  // The panel is made first, so a maker that yields nothing leaves no started mode to undo; if the
  // mode is refused, the panel is freed on return.
  if (!panel || !startSpecialModeWithKind(window, kSpecialModeAdjust)) return false;

  // Whether the window grows once the pane is in, judged before the pane takes room.
  const ODCentralScrollView* scroll = window.scrollView();
  const bool grow = scroll && effectPaneNeedsWindowGrowth(int(scroll->documentSize().width), scroll->viewport()->width(),
                                                          split->width(), split->handleWidth());
  const int width = adjustPaneWidth();
  auto* host = new AdjustPaneHost(split->pane(), std::move(panel));
  split->showPane(1);
  split->setPanelView(host, width);
  host->panel().prepareToShow();
  host->panel().setDocumentData(data);
  QPointer<AdjustPaneHost> guard(host);
  // The guard makes the answer false once the host has been deleted.
  window.state().setAdjustModeChanges([guard] { return guard && guard->panel().hasChangesToApply(); });

  QPointer<ODEffectsSplitView> splitGuard(split);
  QPointer<QMainWindow> hostWindow(window.window());
  split->slide(
      1, width,
      [splitGuard, hostWindow, grow] {
        if (!splitGuard) return;
        splitGuard->setPanelFollowsPane(true);
        if (grow) growWindowForPane(hostWindow, splitGuard->paneWidth(), nullptr);
      },
      nullptr);
  return true;
}

void endBrightnessContrastMode(ODImageDocumentWindowController& window) {
  AdjustPaneHost* host = hostOf(window);
  ODEffectsSplitView* split = window.effectsSplitView();
  QPointer<ODImageDocumentWindowController> guard(&window);
  if (!host || !split) {
    // No panel: an Adjust mode still on ends at once.
    auto data = window.state().imageDocumentData();
    // A second call during the slide out also lands here, as the host is already renamed; the kind
    // is then -1, not 10, so it returns without closing twice.
    if (!data || data->specialToolKind() != kSpecialModeAdjust) return;
    closePaneSpecialMode(window);
    window.state().setAdjustModeChanges(nullptr);
    completeBrightnessContrastLayout(guard, nullptr);
    return;
  }
  // The width the user gave the pane is kept, unless it is still sliding in or the
  // window closes without its animations.
  const int width = split->paneWidth();
  if (!split->isSliding() && !window.isModeAnimationDisabled)
    UserDefaults::standardUserDefaults().setInteger(width, kAdjustPaneWidthKey);
  split->stopSlide();
  closePaneSpecialMode(window);
  window.state().setAdjustModeChanges(nullptr);
  host->panel().prepareToClose();
  // From here hostOf no longer finds this host, so a new mode can start and the container lookup
  // gives null while the old pane slides out.
  host->setObjectName(QString());
  QPointer<QWidget> closing(host);
  if (window.isModeAnimationDisabled) {
    completeBrightnessContrastLayout(guard, closing);
    return;
  }
  split->setPanelFollowsPane(false);
  // Finishing and being stopped lead to the same completion, so an interrupted slide still ends
  // the mode and frees the host.
  split->slide(
      width, 1, [guard, closing] { completeBrightnessContrastLayout(guard, closing); },
      [guard, closing] { completeBrightnessContrastLayout(guard, closing); });
}

ODAdjustmentViewContainer* brightnessContrastViewContainer(ODImageDocumentWindowController& window) {
  AdjustPaneHost* host = hostOf(window);
  return host ? &host->panel() : nullptr;
}

}  // namespace od
