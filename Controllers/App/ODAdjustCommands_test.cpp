// The Adjust and Effects menus as a user reaches them: the real image window runs the
// dialogs offscreen (the user's typing scripted), previews over the whole visible area
// while a dialog is open, runs the long adjustments on a worker and changes the open
// image with undo.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <chrono>
#include <functional>
#include <thread>

#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Controllers/App/AppTestSupport.h"
#include "Controllers/App/ImageWindowTestSupport.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/ImageWindow/ODImageWindowAdjustMode.h"
#include "Controllers/ImageWindow/ODImageWindowEffectCommands.h"
#include "Controllers/ImageWindow/ODImageWindowEffectsPane.h"
#include "Controllers/ImageWindow/ODImageWindowSpecialModeEntry.h"
#include "Effects/Dialogs/States/ODLevelsDialogState.h"
#include "Effects/Dialogs/Widgets/ODLevelsDialog.h"
#include "Effects/Entries/ODEffectsBridge.h"
#include "Effects/Dialogs/Widgets/ODValueDialogs.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Views/ImageViews/ODImageView.h"
#include "Views/ImageWidgets/ODCentralScrollView.h"
#include "tests/ToolSupport.h"

namespace od {
namespace adjustcommands {
namespace {

using apptest::menuItem;

void type(QDialog& w, const QString& label, const QString& text) { apptest::typeInto(w, label, text); }

void setFullScreenFlag(bool on) {
  ODUserDefaultsBridge::sharedUserDefaults()->setValueForKey(PropertyValue(on), "isFullScreenPreview");
}

class AdjustCommandsTest : public apptest::ScriptedImageWindowFixture {
 protected:
  QAction* item(const char* action, std::int64_t tag = 0) {
    return window ? menuItem(window->window()->menuBar(), action, tag) : nullptr;
  }
  /// Triggers the item; false when the menu has none or it is disabled.
  bool trigger(const char* action, std::int64_t tag = 0) {
    QAction* a = item(action, tag);
    if (!a || !a->isEnabled()) return false;
    a->trigger();
    drainMainQueue();
    return true;
  }
  std::vector<std::uint8_t> pixels() { return apptest::documentPixels(document->documentData().get()); }
  ODImageView* view() { return window->imageView(); }
  /// Puts the main queue on a clock that only rest moves on.
  void stepClockByHand() {
    now = MainQueueClock::now();
    setMainQueueClock([this] { return now; });
  }
  /// Moves the clock on by ms, runs what fell due, and answers the picture shown.
  QImage rest(int ms) {
    now += std::chrono::milliseconds(ms);
    drainMainQueue();
    return imageWithCGImage(view()->screenImage());
  }
  ODImageDocumentWindowController* window = nullptr;
  MainQueueClock::time_point now;
};

// What the window shows while a value-carrying dialog runs, by selection and flag:
// the full-screen preview only without a selection and with the flag on; the dialog is
// the window's preview dialog only without a selection. Afterwards nothing is left.
TEST_F(AdjustCommandsTest, ValueDialogsPreviewFullScreenOnlyWithoutSelectionAndWithTheFlag) {
  window = launchWithPicture(60, 40);
  ASSERT_NE(window, nullptr);
  struct Case {
    bool selection, flag;
    bool preview, connected;
  };
  for (const Case c : {Case{false, true, true, true}, Case{false, false, false, true}, Case{true, true, false, false},
                       Case{true, false, false, false}}) {
    SCOPED_TRACE(testing::Message() << "selection " << c.selection << " flag " << c.flag);
    setFullScreenFlag(c.flag);
    if (c.selection)
      document->documentData()->makeSelectionWithRect(CGRectMake(5, 5, 20, 10), 0, false);
    else
      document->documentData()->removeSelection();
    for (const char* action : {"threshold:", "showLevelsDialog:", "unsharpMask:"}) {
      SCOPED_TRACE(action);
      bool previewed = false, connected = false;
      runner->confirm = false;
      runner->controllerScript = [&](ODWindowController&, QDialog&) {
        previewed = view()->isInFullScreenPreviewMode();
        connected = window->effectPreviewDialog() != nullptr;
      };
      ASSERT_TRUE(trigger(action));
      // Levels previews the unchanged snapshot whatever the flag.
      EXPECT_EQ(previewed, std::string(action) == "showLevelsDialog:" ? !c.selection : c.preview);
      EXPECT_EQ(connected, c.connected);
      EXPECT_FALSE(view()->isInFullScreenPreviewMode());
      EXPECT_EQ(window->effectPreviewDialog(), nullptr);
    }
  }
  runner->controllerScript = nullptr;
  runner->confirm = true;
}

// Turning the flag on in the dialog starts the preview and shows the current values at
// once; a notice of another data bridge never reaches this window; after the dialog the
// window hears nothing more.
TEST_F(AdjustCommandsTest, FlagToggleShowsTheValuesAndNoticesArePerDataBridge) {
  window = launchWithPicture(60, 40);
  ASSERT_NE(window, nullptr);
  setFullScreenFlag(false);
  QImage afterToggle, afterForeign, afterTyping;
  runner->controllerScript = [&](ODWindowController& controller, QDialog& w) {
    auto& dialog = dynamic_cast<ODThresholdDialog&>(controller);
    EXPECT_FALSE(view()->isInFullScreenPreviewMode());
    dialog.setIsFullScreenPreview(true);
    EXPECT_TRUE(view()->isInFullScreenPreviewMode());
    afterToggle = imageWithCGImage(view()->screenImage());
    // Another window's dialog posts with its own data bridge as object.
    int other = 0;
    ODNotificationCenter::defaultCenter().postNotificationName("ODThresholdDidChange", &other,
                                                               {{"threshold", 10LL}});
    afterForeign = imageWithCGImage(view()->screenImage());
    type(w, "Threshold:", "200");
    afterTyping = imageWithCGImage(view()->screenImage());
  };
  ASSERT_TRUE(trigger("threshold:"));
  ASSERT_FALSE(afterToggle.isNull());
  // The threshold's values at once: black and white only.
  bool blackAndWhite = true;
  for (int y = 0; y < afterToggle.height(); ++y)
    for (int x = 0; x < afterToggle.width(); ++x) {
      const QRgb p = afterToggle.pixel(x, y);
      for (int c : {qRed(p), qGreen(p), qBlue(p)}) blackAndWhite = blackAndWhite && (c == 0 || c == 255);
    }
  EXPECT_TRUE(blackAndWhite);
  EXPECT_EQ(afterForeign, afterToggle);
  EXPECT_NE(afterTyping, afterForeign);
  EXPECT_FALSE(view()->isInFullScreenPreviewMode());
  ODNotificationCenter::defaultCenter().postNotificationName("ODThresholdDidChange", document->documentData().get(),
                                                             {{"threshold", 10LL}});
  EXPECT_FALSE(view()->isInFullScreenPreviewMode());
  setFullScreenFlag(false);
}

// The settings dialogs always preview in the window, even with a selection; the
// equalizer draws nothing into it on a fresh installation (its show-preview default is
// unregistered) while the curves draw at once.
TEST_F(AdjustCommandsTest, SettingsDialogsPreviewAlwaysAndFollowTheirShowPreviewDefault) {
  window = launchWithPicture(60, 40);
  ASSERT_NE(window, nullptr);
  document->documentData()->makeSelectionWithRect(CGRectMake(5, 5, 20, 10), 0, false);
  struct Case {
    const char* action;
    bool draws;
  };
  for (const Case c : {Case{"showEqualizerDialog:", false}, Case{"showColorBalanceDialog:", true}}) {
    SCOPED_TRACE(c.action);
    bool previewed = false;
    QImage snapshot, shown;
    runner->confirm = false;
    runner->controllerScript = [&](ODWindowController& controller, QDialog&) {
      previewed = view()->isInFullScreenPreviewMode();
      snapshot = imageWithCGImage(view()->screenImage());
      auto& dialog = dynamic_cast<ODToneSettingsDialog&>(controller);
      const ODToneSetting& first = dialog.settings().settings().front();
      dialog.setValue(first.key, first.maximum);
      shown = imageWithCGImage(view()->screenImage());
    };
    ASSERT_TRUE(trigger(c.action));
    EXPECT_TRUE(previewed);
    EXPECT_EQ(snapshot != shown, c.draws);
    EXPECT_FALSE(view()->isInFullScreenPreviewMode());
  }
  runner->confirm = true;
  runner->controllerScript = nullptr;
}

// Every pixel command applied through the menu changes the picture once, undo puts the
// picture back and redo repeats it; the dialog's value reaches the operation.
TEST_F(AdjustCommandsTest, PixelCommandsUndoAndRedo) {
  window = launchWithPicture(48, 32);
  ASSERT_NE(window, nullptr);
  ODUndoManager* undo = document->undoManager();
  ASSERT_NE(undo, nullptr);
  struct Case {
    const char* action;
    std::int64_t tag;
    std::function<void(QDialog&)> script;
  };
  const std::vector<Case> cases = {
      {"threshold:", 0, [](QDialog& w) { type(w, "Threshold:", "100"); }},
      {"gammaCorrection:", 0, [](QDialog& w) { type(w, "Gamma:", "2.2"); }},
      {"brightnessContrastHue:", 0, [](QDialog& w) { type(w, "Brightness red:", "150"); }},
      {"showLevelsDialog:", 0, nullptr},
      {"chromaticInvolution:", 0, nullptr},
      {"simulateColorBlindness:", 1, nullptr},
      {"channelsSwapRedAndBlue:", 0, nullptr},
      {"glassBlocks:", 0, [](QDialog& w) { type(w, "Block width:", "8"); }},
      {"termographic:", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    const auto before = pixels();
    runner->controllerScript = [&](ODWindowController& controller, QDialog& w) {
      if (c.script) c.script(w);
      if (auto* levels = dynamic_cast<ODLevelsDialog*>(&controller)) {
        levels->lowTextField()->setText("50");
        emit levels->lowTextField()->editingFinished();
      }
    };
    ASSERT_TRUE(trigger(c.action, c.tag));
    const auto after = pixels();
    EXPECT_NE(after, before);
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    drainMainQueue();
    EXPECT_EQ(pixels(), before);
    undo->redo();
    drainMainQueue();
    EXPECT_EQ(pixels(), after);
    undo->undo();
    drainMainQueue();
  }
  runner->controllerScript = nullptr;
}

// Swapping red and blue gives exactly Pillow's picture with the bands swapped.
TEST_F(AdjustCommandsTest, SwapRedAndBlueMatchesPillow) {
  window = launchWithPicture(31, 17);
  ASSERT_NE(window, nullptr);
  const auto original = apptest::pillowPixels(folder.file("picture.png"));
  ASSERT_FALSE(original.empty());
  ASSERT_TRUE(trigger("channelsSwapRedAndBlue:"));
  auto expected = original;
  for (std::size_t i = 0; i + 2 < expected.size(); i += 3) std::swap(expected[i], expected[i + 2]);
  EXPECT_EQ(pixels(), expected);
}

// A merge-first command asks on a layered picture: Cancel keeps every layer and the
// pixels, Continue merges and runs. Commands without the step leave the layers alone.
TEST_F(AdjustCommandsTest, MergeFirstAsksAndCancelKeepsTheLayers) {
  window = launchWithPicture(40, 30);
  ASSERT_NE(window, nullptr);
  auto data = document->documentData();
  data->makeImageLayered();
  data->insertObjectInLayersAtIndex(data->newBitmapLayer(), 0);
  ASSERT_EQ(data->countOfLayers(), 2u);
  const auto before = pixels();
  user.answers = {kODAlertDefaultReturn};
  ASSERT_TRUE(trigger("effectsAnaglyphRedCyan:"));
  ASSERT_EQ(user.questions.size(), 1u);
  EXPECT_EQ(user.questions[0].message, "Layers will be merged automatically");
  EXPECT_EQ(user.questions[0].defaultButton, "Cancel");
  EXPECT_EQ(user.questions[0].alternateButton, "Continue");
  EXPECT_EQ(data->countOfLayers(), 2u);
  EXPECT_EQ(pixels(), before);

  ASSERT_TRUE(trigger("channelsSwapRedAndGreen:"));
  EXPECT_EQ(user.questions.size(), 1u);
  EXPECT_EQ(data->countOfLayers(), 2u);

  user.answers = {kODAlertAlternateReturn};
  ASSERT_TRUE(trigger("channelsSplitRedIntoSameWindow:"));
  EXPECT_EQ(user.questions.size(), 2u);
  EXPECT_EQ(data->countOfLayers(), 1u);
}

// The stereo flag: swapping twice gives back the mode and leaves the pixels; marking
// as 3D reaches the title; the conversion preference toggles; the empty actions do
// nothing; the edges dialog is offered.
TEST_F(AdjustCommandsTest, StereoFlagsAndPreferences) {
  window = launchWithPicture(40, 20);
  ASSERT_NE(window, nullptr);
  auto data = document->documentData();
  const std::int64_t mode = data->the3DMode();
  const auto before = pixels();
  ASSERT_TRUE(trigger("effectsSwapLeftAndRightFlag:"));
  EXPECT_EQ(data->the3DMode(), 1 - mode);
  ASSERT_TRUE(trigger("effectsSwapLeftAndRightFlag:"));
  EXPECT_EQ(data->the3DMode(), mode);
  EXPECT_EQ(pixels(), before);
  ASSERT_TRUE(trigger("effectsMarkAs3D:"));
  EXPECT_TRUE(window->window()->windowTitle().contains(" in 3D"));

  const bool swap = UserDefaults::standardUserDefaults().boolForKey("ODSwapFramesDuringConversion");
  ASSERT_TRUE(trigger("effectsSwapLeftAndRightUponConversion:"));
  EXPECT_EQ(UserDefaults::standardUserDefaults().boolForKey("ODSwapFramesDuringConversion"), !swap);
  ASSERT_TRUE(trigger("effectsSwapLeftAndRightUponConversion:"));
  EXPECT_EQ(UserDefaults::standardUserDefaults().boolForKey("ODSwapFramesDuringConversion"), swap);

  EXPECT_TRUE(performEffectCommand(*window, "filterTest:"));
  EXPECT_EQ(pixels(), before);
  QAction* edges = item("showEdgesAndFramesDialog:");
  ASSERT_NE(edges, nullptr);
  EXPECT_TRUE(edges->isEnabled());
}

// Edges and Frames confirmed with the first mask the application ships: the picture's
// corners turn white (the fill option's registered default) and its middle stays; undo
// brings the picture back.
TEST_F(AdjustCommandsTest, EdgesAndFramesLaysTheFirstMaskOnThePicture) {
  window = launchWithPicture(60, 40);
  ASSERT_NE(window, nullptr);
  auto data = document->documentData();
  const auto before = pixels();
  runner->confirm = true;
  ASSERT_TRUE(trigger("showEdgesAndFramesDialog:"));
  const auto after = pixels();
  ASSERT_NE(after, before);
  CGContextRef image = getCurrentImageContext(data->docData().get());
  ASSERT_NE(image, nullptr);
  const auto* corner = static_cast<const std::uint8_t*>(CGBitmapContextGetData(image));
  EXPECT_EQ(corner[1], 255);
  EXPECT_EQ(corner[2], 255);
  EXPECT_EQ(corner[3], 255);
  document->undoManager()->undo();
  EXPECT_EQ(pixels(), before);
}

// A cancelled worker dialog starts no job; a confirmed one changes the picture on the
// worker while the window refuses commands and tools, until the job's end reaches the
// main thread; undo puts the picture back.
TEST_F(AdjustCommandsTest, WorkerJobsLockTheWindowUntilTheyEnd) {
  window = launchWithPicture(64, 48);
  ASSERT_NE(window, nullptr);
  const auto before = pixels();
  runner->confirm = false;
  ASSERT_TRUE(trigger("unsharpMask:"));
  EXPECT_FALSE(window->isBusy());
  EXPECT_EQ(pixels(), before);

  runner->confirm = true;
  for (const char* action : {"median:", "unsharpMask:", "sharpenEdges:", "enhanceLocalContrast:"}) {
    SCOPED_TRACE(action);
    runner->controllerScript = [&](ODWindowController&, QDialog& w) {
      if (std::string(action) == "median:") type(w, "Radius:", "3");
      if (std::string(action) == "unsharpMask:") {
        type(w, "Radius:", "3");
        type(w, "Amount:", "400");
        type(w, "Threshold:", "0");
      }
      if (std::string(action) == "sharpenEdges:") type(w, "Strength:", "800");
    };
    QAction* a = item(action);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled());
    a->trigger();
    // The job has ended on its thread; its end waits for the main queue.
    EXPECT_TRUE(window->isBusy());
    EXPECT_FALSE(window->window()->centralWidget()->isEnabled());
    EXPECT_FALSE(performEffectCommand(*window, "average:"));
    EXPECT_FALSE(item("threshold:")->isEnabled());
    window->waitForJob();
    EXPECT_FALSE(window->isBusy());
    EXPECT_TRUE(window->window()->centralWidget()->isEnabled());
    EXPECT_NE(pixels(), before);
    document->undoManager()->undo();
    drainMainQueue();
    EXPECT_EQ(pixels(), before);
  }
  runner->controllerScript = nullptr;
}

// Unskew starts at the inner third (the stored points are reset by default), reset
// with corners puts the image's corners; Escape's cancel leaves the mode. White point
// starts its mode; a layer transform saves the position and puts it back on cancel.
TEST_F(AdjustCommandsTest, SpecialModesStartWithTheirPoints) {
  window = launchWithPicture(640, 480);
  ASSERT_NE(window, nullptr);
  auto data = document->documentData();
  ASSERT_TRUE(trigger("unskew:"));
  EXPECT_EQ(data->specialToolKind(), 5);
  const std::vector<CGPoint> inner = {{213, 160}, {426, 160}, {426, 320}, {213, 320}};
  EXPECT_EQ(view()->getSpecialModePoints(), inner);
  EXPECT_FALSE(item("threshold:")->isEnabled());
  EXPECT_FALSE(startSpecialModeWithKind(*window, 8));
  resetUnskewPoints(*window, true);
  const std::vector<CGPoint> corners = {{0, 0}, {640, 0}, {640, 480}, {0, 480}};
  EXPECT_EQ(view()->getSpecialModePoints(), corners);
  cancelSpecialMode(*window);
  EXPECT_FALSE(window->state().isSpecialModeTurnedOn());

  ASSERT_TRUE(trigger("whiteCorrection:"));
  EXPECT_EQ(data->specialToolKind(), 8);
  cancelSpecialMode(*window);

  ODUndoManager* history = document->undoManager();
  std::shared_ptr<ODBitmapLayer> layer = data->currentLayer();
  ASSERT_NE(layer, nullptr);
  const CGPoint position = layer->position();
  ASSERT_TRUE(trigger("transformLayer:"));
  EXPECT_EQ(data->specialToolKind(), 11);
  EXPECT_NE(document->undoManager(), history);
  EXPECT_EQ(window->layerPositionSaved, position);
  EXPECT_EQ(layer->position(), CGPointMake(320, 240));
  EXPECT_EQ(window->layerPositionOriginal, CGPointMake(320, 240));
  cancelSpecialMode(*window);
  EXPECT_EQ(document->undoManager(), history);
  EXPECT_EQ(layer->position(), position);
  EXPECT_EQ(layer->anchorPoint(), CGPointMake(0, 0));
}


// A running mode counts as one change with undo suspended. In the unskew mode
// Option-Delete puts the points on the corners; points on one line show the job's error
// and leave the picture and the mode; Return with four proper points runs the job, which
// ends the mode, and undo puts the picture back.
TEST_F(AdjustCommandsTest, UnskewAppliesThroughItsJobAndReportsAFailure) {
  window = launchWithPicture(64, 48);
  ASSERT_NE(window, nullptr);
  auto data = document->documentData();
  const auto before = pixels();
  const int changes = document->changeCount();
  const QRect frame = window->window()->geometry();
  ASSERT_TRUE(trigger("unskew:"));
  EXPECT_EQ(document->changeCount(), changes);  // entering the mode changes nothing
  // The window takes the title strip's height and the unskew bar's width.
  EXPECT_GT(window->window()->height(), frame.height());
  EXPECT_GE(window->window()->minimumWidth(), 380);
  EXPECT_GE(window->window()->width(), 380);
  const auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, k, m);
    QApplication::sendEvent(window->window(), &press);
  };
  key(Qt::Key_Backspace, Qt::AltModifier);
  const std::vector<CGPoint> corners = {{0, 0}, {64, 0}, {64, 48}, {0, 48}};
  EXPECT_EQ(view()->getSpecialModePoints(), corners);

  user.questions.clear();
  view()->setSpecialModePoints({{0, 0}, {10, 10}, {20, 20}, {30, 30}});
  key(Qt::Key_Return);
  window->waitForJob();
  drainMainQueue();
  ASSERT_EQ(user.questions.size(), 1u);
  EXPECT_EQ(user.questions[0].message, "The image could not be unskewed.");
  EXPECT_EQ(data->specialToolKind(), 5);
  EXPECT_EQ(pixels(), before);
  EXPECT_FALSE(window->isBusy());

  view()->setSpecialModePoints({{4, 3}, {60, 6}, {58, 44}, {2, 40}});
  key(Qt::Key_Return);
  window->waitForJob();
  drainMainQueue();
  EXPECT_EQ(data->specialToolKind(), 0);
  EXPECT_NE(pixels(), before);
  ASSERT_TRUE(document->undoManager()->canUndo());
  document->undoManager()->undo();
  drainMainQueue();
  EXPECT_EQ(pixels(), before);
}

// The transform mode's start and end leave the change count as they found it. Closing
// with a transform step asks; "Cancel" keeps the window in its mode, "Don't Apply" puts
// the layer back, ends the mode and closes the window afterwards.
TEST_F(AdjustCommandsTest, ClosingAnUnappliedTransformAsksFirst) {
  window = launchWithPicture(64, 48);
  ASSERT_NE(window, nullptr);
  auto data = document->documentData();
  std::shared_ptr<ODBitmapLayer> layer = data->currentLayer();
  ASSERT_NE(layer, nullptr);
  const CGPoint position = layer->position();
  const int changes = document->changeCount();
  const int height = window->window()->height();
  ASSERT_TRUE(trigger("transformLayer:"));
  EXPECT_GT(window->window()->height(), height);
  cancelSpecialMode(*window);
  EXPECT_EQ(document->changeCount(), changes);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->window()->height() == height; }, 5000))
      << window->window()->height() << " against " << height;

  // Without a step of its own the mode is left without a question.
  ASSERT_TRUE(trigger("transformLayer:"));
  user.questions.clear();
  bool mayClose = false;
  document->canCloseDocumentWithDelegate([&](ODDocument*, bool answer) { mayClose = answer; });
  EXPECT_TRUE(user.questions.empty());
  EXPECT_TRUE(mayClose);
  EXPECT_EQ(data->specialToolKind(), 0);

  ASSERT_TRUE(trigger("transformLayer:"));
  layer->setAngle(30);
  document->undoManager()->registerUndo([] {});
  document->undoManager()->endUndoGrouping();
  ASSERT_TRUE(document->undoManager()->canUndo());
  user.answers = {kODAlertOtherReturn};
  document->canCloseDocumentWithDelegate([&](ODDocument*, bool answer) { mayClose = answer; });
  EXPECT_FALSE(mayClose);
  ASSERT_EQ(user.questions.size(), 1u);
  EXPECT_EQ(user.questions[0].message, "Would you like to apply the transform?");
  EXPECT_EQ(user.questions[0].defaultButton, "Apply");
  EXPECT_EQ(user.questions[0].alternateButton, "Don't Apply");
  EXPECT_EQ(user.questions[0].otherButton, "Cancel");
  EXPECT_EQ(data->specialToolKind(), 11);

  QPointer<QMainWindow> host = window->window();
  user.answers = {kODAlertAlternateReturn};
  mayClose = true;
  document->canCloseDocumentWithDelegate([&](ODDocument*, bool answer) { mayClose = answer; });
  EXPECT_FALSE(mayClose);
  EXPECT_EQ(data->specialToolKind(), 0);
  EXPECT_EQ(layer->angle(), 0);
  EXPECT_EQ(layer->position(), position);
  EXPECT_EQ(document->changeCount(), changes);
  window = nullptr;
  for (int i = 0; i < 20 && host && host->isVisible(); ++i) {
    drainMainQueue();
    QApplication::processEvents();
  }
  EXPECT_TRUE(!host || !host->isVisible());
}

// An adjust panel that only notes what the mode asks of it.
struct AdjustPanelLog {
  int shown = 0, closed = 0, applied = 0, resets = 0, lastValues = 0;
  bool changes = false;
  std::shared_ptr<ODImageDocumentDataBridge> data;
};
class NotingAdjustPanel final : public ODAdjustmentViewContainer {
 public:
  explicit NotingAdjustPanel(std::shared_ptr<AdjustPanelLog> log) : log_(std::move(log)) {}
  QWidget* view() override { return view_; }
  void prepareToShow() override { ++log_->shown; }
  void prepareToClose() override { ++log_->closed; }
  void setDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data) override { log_->data = data; }
  void applyNow() override { ++log_->applied; }
  void reset() override { ++log_->resets; }
  void lastValues() override { ++log_->lastValues; }
  bool hasChangesToApply() const override { return log_->changes; }

 private:
  std::shared_ptr<AdjustPanelLog> log_;
  QWidget* view_ = new QWidget;
};

// The Adjust mode hosts its panel in the side pane: it cannot start without a panel;
// started, it counts as one change with undo suspended, opens the pane at least 300
// points wide, and hands Reset, Last Values and Apply to the panel. The close question
// comes only once the panel has changes; Apply gives the change and undo back at once,
// keeps the width the user gave the pane, and the mode ends when the pane is out.
TEST_F(AdjustCommandsTest, AdjustModeHostsItsPanelInTheSidePane) {
  window = launchWithPicture(64, 48);
  ASSERT_NE(window, nullptr);
  auto data = document->documentData();
  ODAdjustmentViewContainer::setMaker(nullptr);
  EXPECT_FALSE(startBrightnessContrastMode(*window));
  EXPECT_EQ(data->specialToolKind(), 0);

  auto log = std::make_shared<AdjustPanelLog>();
  ODAdjustmentViewContainer::setMaker(
      [log](ODImageView*) -> std::unique_ptr<ODAdjustmentViewContainer> { return std::make_unique<NotingAdjustPanel>(log); });
  struct Unregister {
    ~Unregister() { ODAdjustmentViewContainer::setMaker(nullptr); }
  } unregister;
  UserDefaults::standardUserDefaults().setInteger(120, kAdjustPaneWidthKey);
  document->undoManager()->registerUndo([] {});
  document->undoManager()->endUndoGrouping();
  ASSERT_TRUE(document->undoManager()->canUndo());
  const int changes = document->changeCount();
  ODEffectsSplitView* split = window->effectsSplitView();
  ASSERT_NE(split, nullptr);

  ASSERT_TRUE(showAdjustPalette(*window));
  EXPECT_EQ(data->specialToolKind(), 10);
  EXPECT_FALSE(startBrightnessContrastMode(*window));
  EXPECT_EQ(document->changeCount(), changes);  // entering the mode changes nothing
  EXPECT_FALSE(document->undoManager()->canUndo());
  ASSERT_NE(window->currentModeTitleView(), nullptr);
  EXPECT_EQ(window->currentModeTitleView()->title(), QStringLiteral("Adjust"));
  EXPECT_EQ(log->shown, 1);
  EXPECT_EQ(log->data, data);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !split->isSliding(); }, 5000));
  EXPECT_FALSE(split->isEffectControllerHidden());
  EXPECT_EQ(split->paneWidth(), 300);

  EXPECT_TRUE(resetSpecialMode(*window, false));
  EXPECT_TRUE(lastValuesSpecialMode(*window));
  EXPECT_EQ(log->resets, 1);
  EXPECT_EQ(log->lastValues, 1);

  // Nothing to apply: the window may close without a question (the mode would be left).
  EXPECT_FALSE(specialModeHasChangesToApply(*window));
  log->changes = true;
  EXPECT_TRUE(specialModeHasChangesToApply(*window));
  user.questions.clear();
  user.answers = {kODAlertOtherReturn};
  bool mayClose = true;
  document->canCloseDocumentWithDelegate([&](ODDocument*, bool answer) { mayClose = answer; });
  EXPECT_FALSE(mayClose);
  ASSERT_EQ(user.questions.size(), 1u);
  EXPECT_EQ(user.questions[0].message, "Would you like to apply the adjustment ?");
  EXPECT_EQ(data->specialToolKind(), 10);

  split->setPaneWidth(340);
  applySpecialMode(*window, true);
  EXPECT_EQ(log->applied, 1);
  EXPECT_EQ(data->specialToolKind(), -1);
  EXPECT_FALSE(window->state().isSpecialModeTurnedOn());
  EXPECT_EQ(document->changeCount(), changes);
  EXPECT_TRUE(document->undoManager()->canUndo());
  EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(kAdjustPaneWidthKey), 340);
  ASSERT_TRUE(QTest::qWaitFor([&] { return data->specialToolKind() == 0; }, 5000));
  EXPECT_TRUE(split->isEffectControllerHidden());
  EXPECT_EQ(brightnessContrastViewContainer(*window), nullptr);
  EXPECT_EQ(log->closed, 1);

  // Opened again at the kept width; Cancel applies nothing.
  ASSERT_TRUE(startBrightnessContrastMode(*window));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !split->isSliding(); }, 5000));
  EXPECT_EQ(split->paneWidth(), 340);
  cancelSpecialMode(*window);
  ASSERT_TRUE(QTest::qWaitFor([&] { return data->specialToolKind() == 0; }, 5000));
  EXPECT_EQ(log->applied, 1);
  EXPECT_EQ(document->changeCount(), changes);
}

// The image filter mode filters in RGB: a grey picture is converted first, as a step of
// its own; leaving the mode without a filter gives the picture its grey back, unchanged
// and not counted as edited.
TEST_F(AdjustCommandsTest, ImageFiltersTakeBackTheirConversionToRGB) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "python3-pil");
  const std::string png = folder.file("grey.png");
  test::ScratchFolder work;
  ASSERT_TRUE(test::runPython(work.path(),
                              "import sys\nfrom PIL import Image\nim = Image.new('L', (40, 30))\n"
                              "im.putdata([(x * 5 + y * 3) % 256 for y in range(30) for x in range(40)])\n"
                              "im.save(sys.argv[1])\n",
                              "'" + png + "'"));
  window = launchWith(png);
  ASSERT_NE(window, nullptr);
  QApplication::processEvents();
  auto data = document->documentData();
  const std::int32_t grey = data->colorspaceMode();
  ASSERT_NE(grey, 4);
  const auto before = pixels();
  ASSERT_TRUE(trigger("coreImageFilters:"));
  EXPECT_EQ(data->specialToolKind(), 9);
  EXPECT_EQ(data->colorspaceMode(), 4);
  EXPECT_TRUE(document->isDocumentEdited());
  cancelSpecialMode(*window);
  drainMainQueue();
  // The side pane slides out before the mode ends.
  EXPECT_TRUE(QTest::qWaitFor([&] { return data->specialToolKind() == 0; }, 5000));
  EXPECT_EQ(data->colorspaceMode(), grey);
  EXPECT_EQ(pixels(), before);
  EXPECT_FALSE(document->isDocumentEdited());
}

// The full-screen preview as the user sees it: a Pillow gradient in the real window,
// the levels dialog at a black point of 50 with the flag on shows the plain picture run
// through the levels (computed apart, in Python: the luminance's level, each channel
// scaled by it) within 1; after Cancel the plain picture again.
TEST_F(AdjustCommandsTest, LevelsPreviewDrawsTheLevelsOverTheVisibleArea) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "python3-pil");
  const std::string png = folder.file("gradient.png");
  test::ScratchFolder work;
  ASSERT_TRUE(test::runPython(work.path(),
                              "import sys\nfrom PIL import Image\nim = Image.new('RGB', (120, 80))\n"
                              "im.putdata([(x * 2, y * 3, (x + y) % 256) for y in range(80) for x in range(120)])\n"
                              "im.save(sys.argv[1])\n",
                              "'" + png + "'"));
  window = launchWith(png);
  ASSERT_NE(window, nullptr);
  QApplication::processEvents();
  QWidget* port = window->scrollView()->viewport();
  const QRect area =
      window->scrollView()->viewportRectFromViewRect(view()->imageViewBounds()).toAlignedRect().intersected(port->rect());
  ASSERT_FALSE(area.isEmpty());
  const auto crop = [&](const QImage& shot) { return apptest::rgbRows(shot.copy(area), area.width(), area.height()); };
  const std::vector<std::uint8_t> plain = crop(port->grab().toImage());
  setFullScreenFlag(true);
  std::vector<std::uint8_t> previewed;
  runner->confirm = false;
  runner->controllerScript = [&](ODWindowController& controller, QDialog&) {
    auto& levels = dynamic_cast<ODLevelsDialog&>(controller);
    levels.middleTextField()->setText("1.00");
    emit levels.middleTextField()->editingFinished();
    levels.lowTextField()->setText("50");
    emit levels.lowTextField()->editingFinished();
    QApplication::processEvents();
    previewed = crop(port->grab().toImage());
  };
  ASSERT_TRUE(trigger("showLevelsDialog:"));
  setFullScreenFlag(false);
  ASSERT_TRUE(test::writeFileBytes(work.file("plain.rgb"), plain));
  ASSERT_TRUE(test::runPython(work.path(),
                              "import sys\ndata = open(sys.argv[1], 'rb').read()\nout = bytearray()\n"
                              "for i in range(0, len(data), 3):\n"
                              "    r, g, b = data[i:i + 3]\n"
                              "    lum = 0.30 * r + 0.59 * g + 0.11 * b\n"
                              "    level = min(255.0, max(0.0, (lum - 50) * 255 / 205))\n"
                              "    f = level / lum if lum > 0 else 0.0\n"
                              "    out += bytes(min(255, int(c * f)) for c in (r, g, b))\n"
                              "open(sys.argv[2], 'wb').write(bytes(out))\n",
                              "'" + work.file("plain.rgb") + "' '" + work.file("levels.rgb") + "'"));
  const std::vector<std::uint8_t> expected = test::readFileBytes(work.file("levels.rgb"));
  ASSERT_EQ(previewed.size(), expected.size());
  std::size_t off = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) off += std::abs(int(previewed[i]) - int(expected[i])) > 1;
  EXPECT_EQ(off, 0u);
  QApplication::processEvents();
  EXPECT_EQ(crop(port->grab().toImage()), plain);
  runner->confirm = true;
  runner->controllerScript = nullptr;
}

// A heavy preview runs on a half-size copy while the values change and at full size once
// they have rested for 150 ms (on the main queue's clock, stepped by hand): a change
// before then puts the full-size pass off again. The settled picture is the full-size
// effect's, and the picture that OK then makes is the one the preview showed.
TEST_F(AdjustCommandsTest, HeavyPreviewsSettleAtFullSizeAsApplyMakesThem) {
  window = launchWithPicture(120, 90);
  ASSERT_NE(window, nullptr);
  setFullScreenFlag(true);
  stepClockByHand();
  QImage quick, early, settled, direct;
  runner->confirm = true;
  runner->controllerScript = [&](ODWindowController& controller, QDialog& w) {
    auto& dialog = dynamic_cast<ODUnsharpMaskDialog&>(controller);
    dialog.setValue("radius", 2);
    rest(100);
    type(w, "Radius:", "4");
    type(w, "Amount:", "500");
    type(w, "Threshold:", "0");
    quick = imageWithCGImage(view()->screenImage());
    early = rest(149);
    settled = rest(1);
    view()->applyFullScreenPreviewEffect(
        [](CGContextRef c) { ODEffectsBridge::applyUnsharpMaskForContext(c, 4, 500, 0); });
    direct = imageWithCGImage(view()->screenImage());
  };
  ASSERT_TRUE(trigger("unsharpMask:"));
  window->waitForJob();
  setMainQueueClock(nullptr);
  setFullScreenFlag(false);
  ASSERT_FALSE(settled.isNull());
  EXPECT_EQ(early, quick);
  EXPECT_NE(quick, settled);
  EXPECT_EQ(settled, direct);
  ASSERT_EQ(settled.size(), QSize(120, 90));
  EXPECT_EQ(apptest::rgbRows(settled, 120, 90), pixels());
  runner->controllerScript = nullptr;
}

// Every other heavy preview takes the same two steps: a change draws the quick half-size
// pass, nothing more happens for 149 ms, and at 150 ms the full-size pass is drawn, the
// picture its effect makes at full size (noise, random each time, only differs).
TEST_F(AdjustCommandsTest, EveryHeavyPreviewDrawsHalfSizeUntilTheChangesRest) {
  window = launchWithPicture(120, 90);
  ASSERT_NE(window, nullptr);
  setFullScreenFlag(true);
  stepClockByHand();
  struct Case {
    const char* action;
    const char* notice;
    ODNotificationCenter::UserInfo values;
    std::function<void(CGContextRef)> fullSize;  // none: a random effect
  };
  const Case cases[] = {
      {"sharpenEdges:", "ODSharpenEdgesDidChange", {{"sharpen", 300LL}, {"isNormalMethod", true}},
       [](CGContextRef c) { ODEffectsBridge::applySharpenEdgesForContext(c, 300, 1); }},
      {"enhanceLocalContrast:", "ODEnhanceLocalContrastDidChange", {{"radius", 6.0}, {"amount", 300.0}},
       [](CGContextRef c) { ODEffectsBridge::applyEnhanceLocalContrastForContext(c, 6, 300); }},
      {"fishEye:", "ODFishEyeDidChange", {}, [](CGContextRef c) { ODEffectsBridge::applyFishEyeForContext(c, nullptr); }},
      {"temperatureChange:", "ODTemperatureDidChange", {},
       [](CGContextRef c) { ODEffectsBridge::applyTemperatureForContext(c, nullptr); }},
      {"addNoise:", "ODAddNoiseDidChange", {{"variance", 400.0}}, nullptr},
  };
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  defaults.setDouble(80, "ODFishEyeAmount");
  defaults.setInteger(3000, "ODTemperatureAmount");
  defaults.setInteger(80, "ODTemperatureStrength");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.action);
    QImage quick, early, settled, direct;
    runner->confirm = false;
    runner->controllerScript = [&](ODWindowController&, QDialog&) {
      ODNotificationCenter::defaultCenter().postNotificationName(k.notice, window->state().imageDocumentData().get(),
                                                                 k.values);
      quick = imageWithCGImage(view()->screenImage());
      early = rest(149);
      settled = rest(1);
      if (!k.fullSize) return;
      view()->applyFullScreenPreviewEffect(k.fullSize);
      direct = imageWithCGImage(view()->screenImage());
    };
    ASSERT_TRUE(trigger(k.action));
    ASSERT_FALSE(settled.isNull());
    EXPECT_EQ(early, quick);
    EXPECT_NE(quick, settled);
    if (k.fullSize) {
      EXPECT_EQ(settled, direct);
    }
  }
  for (const char* key : {"ODFishEyeAmount", "ODTemperatureAmount", "ODTemperatureStrength"}) defaults.removeObjectForKey(key);
  setMainQueueClock(nullptr);
  setFullScreenFlag(false);
  runner->confirm = true;
  runner->controllerScript = nullptr;
}

}  // namespace
}  // namespace adjustcommands
}  // namespace od
