/*
 * Drives the adjustments composer through its crop, straighten and zoom controls with real mouse
 * and key events, then checks the result in three places: the crop view, the stored effect and the
 * XMP tags read back from the photo. While a crop tool is on, the crop view holds the working
 * crop; leaving the tool moves it into the effect, and saving writes the effect to the file. The
 * fixture builds a fresh composer for each of its tests, and most tests write a photo, open it and
 * wait until the composer is idle before touching anything. The last but one test needs no
 * composer: it draws the crop view straight into a pixel buffer.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QStackedWidget>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "AdjustmentsComposer/Window/ODAdjustmentsComposerViews.h"
#include "AdjustmentsComposer/Window/ODAdjustmentsComposerWindowController.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// A flat photo with a resolution, written by Pillow.
bool writeCropPhoto(const std::string& path, int width, int height, int dpi) {
  const std::string script = "import sys\nfrom PIL import Image\n"
                             "im = Image.new('RGB', (" + std::to_string(width) + ", " + std::to_string(height) +
                             "), (120, 90, 60))\n"
                             "im.paste((250, 250, 250), (0, 0, 20, 20))\n"
                             "im.save(sys.argv[1], quality=92, dpi=(" + std::to_string(dpi) + ", " +
                             std::to_string(dpi) + "))\n";
  const std::string scriptPath = path + ".py";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // script before Python reads it. The script stays beside the photo as path + ".py".
  std::ofstream(scriptPath) << script;
  return test::runCommand("/usr/bin/python3 " + test::shellQuoted(scriptPath) + " " + test::shellQuoted(path));
}

// Reads one tag back as a number, with -s3 making exiftool print the bare value. A tag that is not
// in the file prints nothing and gives NAN, so a test for absence uses std::isnan, and EXPECT_NEAR
// against a missing tag fails.
double cropTag(const std::string& path, const std::string& tag) {
  bool ok = false;
  const std::string out = test::captureCommand("exiftool -s3 -XMP-od:" + tag + " " + test::shellQuoted(path), &ok);
  return out.empty() ? NAN : std::stod(out);
}

class ComposerCropTool : public ::testing::Test {
 protected:
  // Runs once for the whole suite. The application object has to exist before any widget is built.
  static void SetUpTestSuite() {
    ensureTestApplication();
    test::startCoreAsInstalled();
  }
  void SetUp() override {
    ASSERT_TRUE(test::havePillow()) << "Debian's python3-pil is needed";
    ASSERT_TRUE(test::haveTool("exiftool")) << "exiftool is needed";
    // The stored zoom is cleared before the composer is built because the constructor reads it;
    // otherwise a zoom left in the defaults would change the view's scale in the drags below.
    UserDefaults::standardUserDefaults().removeObjectForKey("ODImageAdjustmentsZoom");
    composer_ = std::make_unique<ODAdjustmentsComposerWindowController>();
    composer_->resize(1100, 720);
    composer_->show();
  }
  // Destroys the composer while folder_ still exists, so the photo's folder outlives the window
  // that has it open.
  void TearDown() override { composer_.reset(); }
  // Loads a photo and returns when it has settled. Work finished in the first wait may post events
  // to this thread, and handling those may start more work, hence the second wait.
  void open(const std::string& path) {
    composer_->setUrl(path);
    composer_->waitForIdle();
    QCoreApplication::processEvents();
    composer_->waitForIdle();
  }
  // Finds the panel's crop controller by its dynamic type among the composer's effect controllers,
  // and gives null if there is none.
  std::shared_ptr<ODCropAndStraightenImageAdjustmentController> cropController() {
    for (auto& c : composer_->effectControllers())
      if (auto crop = std::dynamic_pointer_cast<ODCropAndStraightenImageAdjustmentController>(c)) return crop;
    return nullptr;
  }
  // Looks the effect up afresh at each call. Tests call it again after an undo, redo or save
  // instead of keeping the pointer, since the composer may have put another effect in its place.
  const ODImageEffectCropAndStraighten* effect() {
    return dynamic_cast<const ODImageEffectCropAndStraighten*>(
        composer_->imageEffects().fetchEffectOfType(kEffectCropAndStraighten));
  }
  // Real mouse input in the crop view from one image point to another.
  void drag(CGPoint from, CGPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    ODImageAdjustmentCropPreviewView* view = composer_->cropView();
    // Turns an image point into a whole widget pixel through the view's current model. It runs
    // anew for each event, so a layout change during the drag is followed; the rounding is why
    // some tolerances below are wide.
    const auto at = [&](CGPoint image) { return view->widgetPoint(view->model().imagePointToViewPoint(image)).toPoint(); };
    QTest::mousePress(view, Qt::LeftButton, modifiers, at(from));
    for (int i = 1; i <= 4; ++i) {
      const CGPoint p = CGPointMake(from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4);
      // A move event names no button of its own; the held left button goes in the buttons
      // argument, which is how the view can tell a drag from a hover. The four moves go in
      // quarters, so {30, 30} to {230, 170} passes {80, 65} first, and the last one lands on the
      // end point.
      QMouseEvent move(QEvent::MouseMove, at(p), view->mapToGlobal(at(p)), Qt::NoButton, Qt::LeftButton, modifiers);
      QCoreApplication::sendEvent(view, &move);
    }
    QTest::mouseRelease(view, Qt::LeftButton, modifiers, at(to));
  }

  test::ScratchFolder folder_;
  std::unique_ptr<ODAdjustmentsComposerWindowController> composer_;
};

TEST_F(ComposerCropTool, LockedDragReturnAndSaveReadBack) {
  const std::string photo = folder_.file("c.jpg");
  ASSERT_TRUE(writeCropPhoto(photo, 300, 200, 300));
  open(photo);
  ASSERT_TRUE(composer_->imageLoaded());
  composer_->setZoom(1);
  composer_->waitForIdle();
  QCoreApplication::processEvents();
  composer_->togleCropTool();
  ASSERT_TRUE(composer_->cropTool());
  EXPECT_TRUE(composer_->imageViewHidden());
  EXPECT_TRUE(composer_->cropView()->isVisible()) << "the crop view takes the preview's place";
  ASSERT_EQ(composer_->cropView()->imageWidth(), 300);

  auto panel = cropController();
  ASSERT_TRUE(panel);
  panel->setAspectRatioLock(true);  // the whole picture: 300 x 200, 3 : 2
  EXPECT_EQ(composer_->cropView()->proportionSize(), CGSizeMake(300, 200));

  // Grabbing forces a paint, so the filter has already rendered once before the count is taken on
  // the next line.
  const QImage before = composer_->cropView()->grab().toImage();
  const int renders = composer_->cropView()->filterRenders();
  // The drag covers 200 x 140, which is not 3 : 2, so the exact ratio checked below can only come
  // from the lock.
  drag({30, 30}, {230, 170});
  composer_->cropView()->grab();
  EXPECT_EQ(composer_->cropView()->filterRenders(), renders) << "a crop drag only draws";
  EXPECT_FALSE(before.isNull());
  const CGRect view = composer_->cropView()->imageCropRect();
  // imageCropRect is in fractions of the picture, so each side is scaled by its own pixel count
  // before the ratio is taken.
  const double w = view.size.width * 300, h = view.size.height * 200;
  EXPECT_NEAR(w / h, 1.5, 1e-9);
  EXPECT_GT(w, 150);
  EXPECT_NEAR(composer_->cropWidth(), w, 1e-9) << "the fields read the view while the tool is on";

  QTest::keyClick(composer_->cropView(), Qt::Key_Return);
  EXPECT_FALSE(composer_->cropTool()) << "Return applies and leaves the tool";
  const ODImageEffectCropAndStraighten* crop = effect();
  ASSERT_TRUE(crop);
  EXPECT_NEAR(crop->leftX, view.origin.x, 1e-12);
  // The view's rectangle has its origin at the bottom left, while the effect measures down from
  // the top. An origin.y of 0.15 with a height of 0.6 gives a bottom of 0.85 and a top of 0.25.
  EXPECT_NEAR(crop->bottomX, 1 - view.origin.y, 1e-12);
  EXPECT_NEAR(crop->rightX - crop->leftX, view.size.width, 1e-12);
  EXPECT_TRUE(composer_->hasChanges());
  // Undo brings the uncropped effect back in one step; redo the crop again.
  composer_->undo();
  // Left 0 and right 1 are the uncropped picture, so one undo takes back the whole drag and not
  // just its last move.
  EXPECT_EQ(effect()->leftX, 0);
  EXPECT_EQ(effect()->rightX, 1);
  composer_->redo();
  EXPECT_NEAR(effect()->leftX, view.origin.x, 1e-12);
  composer_->saveEffects();
  composer_->waitForIdle();
  ASSERT_FALSE(composer_->hasChanges());
  // The tags hold fractions; multiplying by the side in pixels makes the tolerance one pixel.
  EXPECT_NEAR(cropTag(photo, "CropLeft") * 300, view.origin.x * 300, 1);
  EXPECT_NEAR(cropTag(photo, "CropRight") * 300, (view.origin.x + view.size.width) * 300, 1);
  EXPECT_NEAR(cropTag(photo, "CropTop") * 200, (1 - view.origin.y - view.size.height) * 200, 1);
  EXPECT_NEAR(cropTag(photo, "CropBottom") * 200, (1 - view.origin.y) * 200, 1);
}

TEST_F(ComposerCropTool, StraightenLineEscapeAndTheFieldsInInches) {
  const std::string photo = folder_.file("s.jpg");
  ASSERT_TRUE(writeCropPhoto(photo, 1600, 1000, 300));
  open(photo);
  ASSERT_TRUE(composer_->imageLoaded());
  composer_->togleStraightenTool();
  ASSERT_TRUE(composer_->straightenTool());
  composer_->togleStraightenTool();
  EXPECT_TRUE(composer_->straightenTool()) << "the straighten command only switches the tool on";
  EXPECT_TRUE(composer_->cropView()->rotateWithLine());
  ODImageAdjustmentCropPreviewView* view = composer_->cropView();
  const double a = 30 * 3.141592653589793 / 180;
  // A line drawn in view points at 30 degrees: the picture turns back by 30.
  const CGPoint start = view->model().imagePointFromViewPoint(CGPointMake(40, 40));
  // The line ends at about (213, 140) in view points. Both ends are converted to image points
  // because drag takes those and converts them back.
  const CGPoint end = view->model().imagePointFromViewPoint(CGPointMake(40 + 200 * std::cos(a), 40 + 200 * std::sin(a)));
  drag(start, end);
  EXPECT_NEAR(composer_->cropAngle(), -30, 0.3) << "whole view points bend the line a little";
  // Kept so that the effect and the file are compared with the angle the view really reached, not
  // with the ideal -30.
  const double shown = composer_->cropAngle();
  QTest::keyClick(view, Qt::Key_Enter);
  EXPECT_FALSE(composer_->straightenTool());
  EXPECT_FALSE(view->rotateWithLine()) << "leaving straighten ends the line mode";
  EXPECT_NEAR(effect()->angle, shown, 1e-9);
  composer_->saveEffects();
  composer_->waitForIdle();
  EXPECT_NEAR(cropTag(photo, "CropAngle"), shown, 0.1);

  // Escape clears the crop; leaving the tool stores no crop at all.
  composer_->togleCropTool();
  drag({100, 100}, {900, 700});
  EXPECT_FALSE(CGRectIsEmpty(view->cropRect()));
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_TRUE(CGRectIsEmpty(view->cropRect()));
  // The tool is still on after Escape, so this toggle leaves it. The empty rectangle must be
  // stored as the full range 0 to 1 on both axes, not as a crop of no size.
  composer_->togleCropTool();
  EXPECT_EQ(effect()->leftX, 0);
  EXPECT_EQ(effect()->rightX, 1);
  EXPECT_EQ(effect()->topX, 0);
  EXPECT_EQ(effect()->bottomX, 1);

  // The panel in inches at 300 dpi: 1500 pixels read 5, typing 2.5 sets 750.
  composer_->setCropAngle(0);
  auto panel = cropController();
  panel->setWidthMeasureUnit(4);
  // The composer's cropWidth stays in pixels whatever unit the panel shows; only the panel
  // converts, here 1500 / 300 = 5.
  composer_->setCropWidth(1500);
  EXPECT_NEAR(composer_->cropWidth(), 1500, 1e-6);
  EXPECT_NEAR(panel->width(), 5, 1e-9);
  EXPECT_EQ(panel->widthFormatter().maximumFractionDigits, 2);
  panel->setWidth(2.5);
  EXPECT_NEAR(composer_->cropWidth(), 750, 1e-6);
  // 100 inches would be 30000 pixels, so the value is held to the picture's 1600, about 5.33
  // inches. A width of 0 also comes back as the whole width, as the next line shows in pixels.
  EXPECT_NEAR(*panel->validateWidth(100.0), 1600.0 / 300, 1e-9) << "too wide: the whole width, in inches";
  EXPECT_EQ(*composer_->validateCropWidth(0.0), 1600);
}

TEST_F(ComposerCropTool, LosingTheFocusSavesAndReturnsToTheCropTool) {
  const std::string photo = folder_.file("f.jpg");
  ASSERT_TRUE(writeCropPhoto(photo, 300, 200, 72));
  std::filesystem::remove(photo + ".py");
  // Opened with its folder in the strip: a file the strip lacks counts as locked.
  composer_->openUrl(photo);
  // Loading the photo and filling the strip finish independently, so both are awaited. The loop
  // gives up after 500 turns of at least 10 ms each, and the assertion after it tells success from
  // running out.
  for (int i = 0; i < 500 && !(composer_->imageLoaded() && composer_->browserView()->itemForKey(photo)); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    composer_->waitForIdle();
    QTest::qWait(10);
  }
  ASSERT_TRUE(composer_->browserView()->itemForKey(photo));
  composer_->windowDidResignKey();
  composer_->waitForIdle();
  EXPECT_TRUE(std::isnan(cropTag(photo, "CropLeft"))) << "nothing to save, nothing written";
  composer_->setCropAngle(2);  // a change of the effect: unsaved
  ASSERT_TRUE(composer_->hasChanges());
  composer_->togleCropTool();
  drag({30, 30}, {200, 150});
  ASSERT_TRUE(composer_->cropTool());
  // The crop exists only in the view at this point, so the save has to take it into the effect
  // first and then switch the tool on again.
  composer_->windowDidResignKey();
  composer_->waitForIdle();
  EXPECT_TRUE(composer_->cropTool()) << "back in the crop tool after the save";
  EXPECT_FALSE(composer_->hasChanges());
  const CGRect view = composer_->cropView()->imageCropRect();
  EXPECT_NEAR(cropTag(photo, "CropLeft"), view.origin.x, 1e-5);
  EXPECT_NEAR(cropTag(photo, "CropAngle"), 2, 1e-9);
}

TEST_F(ComposerCropTool, AClickInTheMarginStartsACropHeldToThePicture) {
  const std::string photo = folder_.file("m.jpg");
  ASSERT_TRUE(writeCropPhoto(photo, 300, 200, 72));
  open(photo);
  composer_->setZoom(1);
  composer_->waitForIdle();
  composer_->togleCropTool();
  QCoreApplication::processEvents();
  ODImageAdjustmentCropPreviewView* view = composer_->cropView();
  // The press lies outside the crop view, so the events go to its parent, in the parent's
  // coordinates.
  QWidget* viewport = view->parentWidget();
  ASSERT_TRUE(viewport);
  const QRect shown = view->geometry();  // in the viewport: the small picture is centred
  // The press is 30 to the left of the view, so a margin wider than 40 keeps it well inside the
  // viewport.
  ASSERT_GT(shown.left(), 40);
  const QPoint from(shown.left() - 30, shown.top() + 40), to(shown.left() + 150, shown.top() + 120);
  QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
  QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &move);
  QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
  const CGRect crop = view->imageCropRect();
  ASSERT_FALSE(CGRectIsEmpty(crop)) << "the margin's click drew a crop";
  EXPECT_NEAR(crop.origin.x, 0, 1e-9) << "held to the picture's left edge";
  // At zoom 1 a point is a pixel. The release is 150 from the view's edge, and 148 allows for the
  // picture starting two points inside that edge.
  EXPECT_NEAR(crop.size.width * 300, 148, 1.0);
}

TEST_F(ComposerCropTool, ZoomStepsMenuAndStoredZoom) {
  UserDefaults::standardUserDefaults().setObject(PropertyValue(3.0), "ODImageAdjustmentsZoom");
  // Replaces the fixture's composer, which was built before the zoom was stored and so could not
  // have read it.
  composer_ = std::make_unique<ODAdjustmentsComposerWindowController>();
  EXPECT_EQ(composer_->zoom(), 2.0) << "a stored 300 % starts at 200 %";
  composer_->setZoom(0.30);
  // The gradation is a fractional position among the zoom steps: 0.30 lies between step 5 (0.25)
  // and step 6 (0.3333). Zooming in or out from there goes to the neighbouring step.
  const double g = composer_->imageScaleGradation();
  EXPECT_TRUE(g > 5 && g < 6);
  composer_->zoomIn();
  EXPECT_DOUBLE_EQ(composer_->zoom(), 0.3333);
  composer_->setZoom(0.30);
  composer_->zoomOut();
  EXPECT_DOUBLE_EQ(composer_->zoom(), 0.25);
  EXPECT_EQ(composer_->imageScaleAsPercent(), "25.0%");
  composer_->setImageScaleAsPercent("150%");
  EXPECT_DOUBLE_EQ(composer_->zoom(), 1.5);
  EXPECT_DOUBLE_EQ(UserDefaults::standardUserDefaults().doubleForKey("ODImageAdjustmentsZoom"), 1.5);

  QMenu* zoomMenu = nullptr;
  for (QMenu* menu : composer_->findChildren<QMenu*>())
    if (menu->title() == QStringLiteral("Zoom")) zoomMenu = menu;
  ASSERT_TRUE(zoomMenu);
  // The menu brings its items up to date when it is about to show; raising the signal directly
  // does that without opening a popup.
  QMetaObject::invokeMethod(zoomMenu, "aboutToShow");
  const QList<QAction*> items = zoomMenu->actions();
  ASSERT_EQ(items.size(), 19);
  for (int tag = 0; tag < 19; ++tag) EXPECT_EQ(items[tag]->isEnabled(), tag <= 12) << tag;
  EXPECT_TRUE(items[11]->isChecked()) << "150 %";
  // Item positions match the zoom steps, so item 7 is the step after 0.3333, which is 50 %.
  items[7]->trigger();
  EXPECT_DOUBLE_EQ(composer_->zoom(), 0.5);
  UserDefaults::standardUserDefaults().removeObjectForKey("ODImageAdjustmentsZoom");
}

TEST(CropPreviewViewDrawing, DarkensTheOutsideAtTheScreensScale) {
  ensureTestApplication();
  ODImageAdjustmentCropPreviewView view;
  QImage picture(100, 80, QImage::Format_ARGB32_Premultiplied);
  picture.fill(QColor(200, 160, 120));
  view.setImage(picture);
  view.setAngle(3);
  view.setCropRect(CGRectMake(0.25, 0.25, 0.5, 0.5));
  // The layout is taken after the picture and angle are set, as the size of the buffers below
  // depends on it.
  const CGSize size = view.model().layout();
  for (double scale : {1.0, 2.0}) {
    // The buffer is sized in pixels, while the rectangle passed to the drawing stays in points. At
    // scale 2 the same area fills four times as many pixels, and the sampled colours must not
    // change.
    QImage buffer(int(size.width * scale), int(size.height * scale), QImage::Format_RGBX8888);
    view.drawIntoBuffer(buffer.bits(), std::size_t(buffer.width()), std::size_t(buffer.height()),
                        std::size_t(buffer.bytesPerLine()), scale, CGRectMake(0, 0, size.width, size.height));
    const QColor centre = buffer.pixelColor(buffer.width() / 2, buffer.height() / 2);
    EXPECT_NEAR(centre.red(), 200, 3) << scale;
    EXPECT_NEAR(centre.blue(), 120, 3) << scale;
    // Inside the picture but outside the crop: two stops darker.
    const QColor outside = buffer.pixelColor(int(12 * scale), buffer.height() / 2);
    // Two stops are a division by four: 200 becomes 50 and 160 becomes 40. The sample is taken at
    // mid-height, 12 points in, short of the crop that starts a quarter of the way across.
    EXPECT_NEAR(outside.red(), 50, 3) << scale;
    EXPECT_NEAR(outside.green(), 40, 3) << scale;
  }
}

// A side typed into the panel's field is one edit, as Brightness's number is: one undo
// step when Return takes it, whose undo gives the side before it back, with the crop tool
// on (the crop view holds the crop) and off (the effect holds it).
TEST_F(ComposerCropTool, ATypedSideIsOneUndoStep) {
  const std::string photo = folder_.file("typed.jpg");
  ASSERT_TRUE(writeCropPhoto(photo, 300, 200, 72));
  open(photo);
  ASSERT_TRUE(composer_->imageLoaded());
  auto panel = cropController();
  ASSERT_TRUE(panel);
  std::unique_ptr<QWidget> view(makeControllerView(panel));
  view->show();
  QDoubleSpinBox* width = nullptr;
  for (auto* f : view->findChildren<QDoubleSpinBox*>())
    if (f->accessibleName() == QStringLiteral("Crop Width")) width = f;
  ASSERT_TRUE(width);
  // The order matters: the loop ends with the tool on, which the part after it relies on.
  for (const bool tool : {false, true}) {
    SCOPED_TRACE(tool ? "in the crop tool" : "without the tool");
    if (tool != composer_->cropTool()) composer_->togleCropTool();
    const double before = composer_->cropWidth();
    // Counted after the tool is switched, so that only the typed edit can add to it.
    const std::size_t steps = composer_->undoManager().undoCount();
    width->setFocus();
    // Selecting everything makes the typed digits replace the old number instead of being inserted
    // into it.
    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("120"));
    QTest::keyClick(width, Qt::Key_Return);
    EXPECT_NEAR(composer_->cropWidth(), 120, 1e-6);
    EXPECT_EQ(composer_->undoManager().undoCount(), steps + 1);
    composer_->undo();
    EXPECT_NEAR(composer_->cropWidth(), before, 1e-6) << "undo gives the side before back";
    EXPECT_NEAR(width->value(), before, 1e-6) << "the field shows it";
  }
  // Leaving the tool makes what was typed in it one step of the effect.
  width->setFocus();
  width->selectAll();
  QTest::keyClicks(width, QStringLiteral("150"));
  QTest::keyClick(width, Qt::Key_Return);
  // Counted with the typed step already included. Leaving the tool must keep the count equal: the
  // step made in the tool gives way to one step of the effect, and a single undo then goes from
  // 150 back to 300.
  const std::size_t steps = composer_->undoManager().undoCount();
  composer_->togleCropTool();
  EXPECT_NEAR(composer_->cropWidth(), 150, 1e-6);
  EXPECT_EQ(composer_->undoManager().undoCount(), steps);
  composer_->undo();
  EXPECT_NEAR(composer_->cropWidth(), 300, 1e-6);
}

}  // namespace
}  // namespace od
