// The dialogs over the curve store: what the curves dialog hides and posts, Cancel putting
// back the curves found, brightness with curve's views and strength, its curve files
// (damaged ones included), and the centre brightness dialog's own preview.
#include "Effects/Dialogs/Widgets/ODCurveDialogs.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <fstream>
#include <iterator>

#include "Bridge/DataBridge/DataBridgeCommandsTestSupport.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Effects/ODCurvesBridge.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

// Counts the posts of one named notification while it lives. n is declared before token, so it is
// already 0 when the observer is registered. The observer holds this object's address, so the
// object has to stay where it was built.
struct CurveNotices {
  explicit CurveNotices(const std::string& name)
      : token(ODNotificationCenter::defaultCenter().addObserver(name, [this](const std::string&, const void*) { ++n; })) {}
  // Without this the centre would go on calling a lambda whose counter is gone, as soon as a later
  // test posts the same name.
  ~CurveNotices() { ODNotificationCenter::defaultCenter().removeObserver(token); }
  int n = 0;
  ODNotificationCenter::Token token;
};

// A file that can't be opened reads as an empty vector, which the size checks in the tests then
// catch.
std::vector<std::uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
// Opening truncates, so one path can take several contents in turn; the temporary stream closes at
// the end of the statement, so the bytes are written out before the next load.
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class CurveDialogs : public testsupport::DataBridgeCommands {
 protected:
  // A failed ASSERT in here leaves only this helper, not the test that called it.
  template <class D>
  void show(D& dialog, const std::shared_ptr<ODImageDocumentDataBridge>& doc) {
    dialog.setImageData(doc);
    ASSERT_TRUE(dialog.window());
    dialog.prepareToShow();
  }
  // The curve store is reached through static functions and outlives each test, so every test
  // starts from reset colour curves and a brightness curve of two points, (0, 0) and (255, 255).
  // The Cancel test below counts on finding exactly those two again.
  void SetUp() override {
    DataBridgeCommands::SetUp();
    ODCurvesBridge::resetRGBCurves();
    ODCurvesBridge::setPointsCountOfBrightnessCurveToValue(2);
    ODCurvesBridge::setPointOfBrightnessCurveWithIndexToValue(0, {0, 0});
    ODCurvesBridge::setPointOfBrightnessCurveWithIndexToValue(1, {255, 255});
  }
};

TEST_F(CurveDialogs, CurvesDialogHidesChannelsOnGreyPostsWithPreviewOffAndCancelPutsCurvesBack) {
  ensureTestApplication();
  // Different stored curves per channel: Cancel must not flatten them into the master's.
  ODCurvesBridge::setPointsOfCurve(2, {{0, 0}, {128, 200}, {255, 255}});
  const auto greenBefore = ODCurvesBridge::pointsOfCurve(2);
  {
    ODCurvesDialog grey;
    show(grey, modelOf(testsupport::filledContext(16, 12, 8, true, 3)));
    EXPECT_TRUE(grey.hideChannels());
    EXPECT_TRUE(grey.window()->findChild<QComboBox*>("channel")->isHidden());
  }
  ODCurvesDialog dialog;
  show(dialog, picture());
  EXPECT_FALSE(dialog.hideChannels());
  // Registered after show(), so that posts made while the dialog is being prepared don't count.
  CurveNotices notices("ODCurvesDidChange");
  dialog.setShowsPreview(false);
  EXPECT_EQ(notices.n, 1) << "the window is told with the preview off as well";
  EXPECT_FALSE(UserDefaults::standardUserDefaults().boolForKey("ODCurvesShowPreview"));
  dialog.setShowsPreview(true);

  // A loaded file replaces the curves; Cancel reverts the view and the other channels.
  const std::string file = folder.path + "/four.curve";
  // The curves to be saved start at y 30; the store is then put back, so a 30 seen after loading
  // can only have come from the file.
  ODCurvesBridge::setPointsOfCurve(0, {{0, 30}, {255, 200}});
  ODCurvesBridge::setPointsOfCurve(2, {{0, 30}, {255, 200}});
  ASSERT_TRUE(dialog.saveCurvesToPath(file));
  ODCurvesBridge::setPointsOfCurve(0, {{0, 0}, {255, 255}});
  ODCurvesBridge::setPointsOfCurve(2, greenBefore);
  notices.n = 0;
  dialog.loadCurvesFromPath(file);
  EXPECT_EQ(notices.n, 1);
  EXPECT_EQ(dialog.curvesView()->state().points().front().y, 30);
  dialog.performCancel();
  EXPECT_EQ(ODCurvesBridge::pointsOfCurve(0).front().y, 0);
  // The size tells the curves apart: green had three points before, the loaded one two. The second
  // point's y is 200 in both.
  EXPECT_EQ(ODCurvesBridge::pointsOfCurve(2).size(), greenBefore.size());
  EXPECT_EQ(ODCurvesBridge::pointsOfCurve(2)[1].y, 200);
}

TEST_F(CurveDialogs, BrightnessWithCurvePlotsTheStrengthResetsAndCancels) {
  ensureTestApplication();
  // A strength left over from before: the dialog has to start at 0 and overwrite the 77 when it is
  // shown.
  UserDefaults::standardUserDefaults().setInteger(77, "ODBrightnessWithCurveFactor");
  ODBrightnessWithCurveDialog dialog;
  // Registered before show(), because the one post expected below is made while the dialog is
  // being shown.
  CurveNotices notices("ODBrightnessCurveDidChange");
  show(dialog, picture());
  EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey("ODBrightnessWithCurveFactor"), 0);
  EXPECT_EQ(notices.n, 1);
  ODSourceCurveView* source = dialog.sourceCurveView();
  ODResultCurveView* result = dialog.resultCurveView();
  ASSERT_TRUE(source && result);
  for (const CGPoint& p : result->points()) EXPECT_EQ(p.y, p.x) << "strength 0 plots the diagonal";

  int told = 0;
  // The dialog's own handler is kept and called from the wrapper; replacing it outright would cut
  // the dialog off from edits of the source curve.
  const auto tellDialog = source->curveViewDidUpdate;
  source->curveViewDidUpdate = [&] {
    ++told;
    tellDialog();
  };
  dialog.resetCurve();
  EXPECT_EQ(told, 1);
  const auto fresh = ODCurvesBridge::brightnessCurvePointsList();
  ASSERT_EQ(fresh.size(), 5u);
  // The reset curve's middle point (90, 115) carries the numbers below. The plot moves y away from
  // x by the strength over 50: at 50 it is 90 + 25 = 115, at 100 it is 90 + 2 * 25 = 140.
  EXPECT_EQ(fresh[2].x, 90);
  EXPECT_EQ(fresh[2].y, 115);
  dialog.setBrightness(50);
  EXPECT_EQ(result->points()[2].y, 115) << "50 is the curve as drawn";
  dialog.setBrightness(100);
  EXPECT_EQ(result->points()[2].y, 140);
  EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey("ODBrightnessWithCurveFactor"), 100);

  // Cancel has to bring back the store's two points and also replot the result, which had five
  // points until now.
  dialog.performCancel();
  const auto back = ODCurvesBridge::brightnessCurvePointsList();
  ASSERT_EQ(back.size(), 2u) << "the curve the dialog found";
  EXPECT_EQ(back[1].y, 255);
  EXPECT_EQ(result->points().size(), 2u);
}

TEST_F(CurveDialogs, BrightnessCurveFilesLoadAndDamagedOnesAreHeld) {
  ensureTestApplication();
  ODBrightnessWithCurveDialog dialog;
  show(dialog, picture());
  dialog.setBrightness(100);
  ODCurvesBridge::setPointsCountOfBrightnessCurveToValue(3);
  ODCurvesBridge::setPointOfBrightnessCurveWithIndexToValue(1, {128, 160});
  ODCurvesBridge::setPointOfBrightnessCurveWithIndexToValue(2, {255, 255});
  const std::string file = folder.path + "/brightness.curve";
  ASSERT_TRUE(dialog.saveCurveToPath(file));
  // The reset curve has five points, so the three found after loading must come from the file.
  dialog.resetCurve();
  CurveNotices notices("ODBrightnessCurveDidChange");
  dialog.loadCurveFromPath(file);
  EXPECT_GE(notices.n, 1);
  ASSERT_EQ(dialog.sourceCurveView()->points().size(), 3u);
  // At strength 100 the distance from the diagonal doubles: 128 + 2 * (160 - 128) = 192. Loading a
  // curve therefore leaves the strength as it was.
  EXPECT_EQ(dialog.resultCurveView()->points()[1].y, 192);

  // A count of 10,000 and a file cut short: the curve stays within its 100 points, sorted.
  const std::vector<std::uint8_t> good = fileBytes(file);
  // Four leading bytes and a two-byte count are the least the slices below need.
  ASSERT_GE(good.size(), 6u);
  // The good file's first four bytes are kept and only the count after them is replaced, high byte
  // first: 0x2710 is 10,000.
  std::vector<std::uint8_t> many(good.begin(), good.begin() + 4);
  many.push_back(0x27);
  many.push_back(0x10);
  // Each point is two 16-bit numbers, high byte first, both below 256; point 300 holds 44 and 52.
  // The points repeat after 256, so the loader meets duplicates as well as far too many points.
  for (int i = 0; i < 10000; ++i)
    for (std::uint8_t b : {std::uint8_t(0), std::uint8_t(i % 256), std::uint8_t(0), std::uint8_t((i * 7) % 256)})
      many.push_back(b);
  const std::string damaged = folder.path + "/damaged.curve";
  // Three kinds of damage: too large a count with the data to match, a file cut in half, and one
  // that ends before its count.
  for (const auto& bytes : {many, std::vector<std::uint8_t>(good.begin(), good.begin() + long(good.size() / 2)),
                            std::vector<std::uint8_t>(good.begin(), good.begin() + 3)}) {
    writeBytes(damaged, bytes);
    dialog.loadCurveFromPath(damaged);
    const auto points = dialog.sourceCurveView()->points();
    EXPECT_LE(points.size(), 100u);
    // Strictly less, so two points on the same x fail as well as unsorted ones.
    for (std::size_t i = 1; i < points.size(); ++i) EXPECT_LT(points[i - 1].x, points[i].x);
    // The strength is still 100, so steep points would overshoot unless held: (10, 200) works out
    // at 10 + 2 * 190 = 390, and (200, 10) at 200 - 2 * 190 = -180.
    for (const CGPoint& p : dialog.resultCurveView()->points()) {
      EXPECT_GE(p.y, 0);
      EXPECT_LE(p.y, 255);
    }
  }
}

TEST_F(CurveDialogs, CentreBrightnessPreviewIsTheWholePictureCorrected) {
  ensureTestApplication();
  ODCenterBrightnessCorrectionDialog dialog;
  show(dialog, picture(400, 100));
  CGContextRef shown = dialog.screenBitmap();
  ASSERT_TRUE(shown);
  // The bitmap is measured in device pixels, the view in points. The picture is four times as wide
  // as high, so a view 200 points wide at ratio 2 would need a bitmap of 400 by 100.
  const double side = dialog.previewView()->width() * dialog.previewView()->devicePixelRatioF();
  EXPECT_EQ(double(CGBitmapContextGetWidth(shown)), side);
  EXPECT_EQ(double(CGBitmapContextGetHeight(shown)), std::round(side / 4));
  ASSERT_TRUE(dialog.previewView()->image());

  // A curve edit corrects the copy anew from the untouched buffer.
  ODCurvesBridge::setSingleCurve({{0, 0}, {255, 255}});
  // The store was written directly, not through the view, so the view's state has to fetch the
  // points before the preview is corrected with them.
  dialog.curveView()->state().checkoutPoints();
  dialog.updateImagePreview();
  const auto* plain = static_cast<const std::uint8_t*>(CGBitmapContextGetData(dialog.screenBitmap()));
  // The first two rows are copied out, because a pointer into the bitmap would not keep the old
  // pixels once resetCurves() has the picture corrected again.
  const std::vector<std::uint8_t> before(plain, plain + CGBitmapContextGetBytesPerRow(shown) * 2);
  dialog.resetCurves();
  const auto* after = static_cast<const std::uint8_t*>(CGBitmapContextGetData(dialog.screenBitmap()));
  EXPECT_NE(std::vector<std::uint8_t>(after, after + before.size()), before);

  // Another display scale builds the preview anew; the same one keeps it.
  CGContextRef buffer = dialog.screenBufferBitmap();
  dialog.backingScaleDidChange(dialog.previewView()->devicePixelRatioF());
  EXPECT_EQ(dialog.screenBufferBitmap(), buffer);
  // The argument is the old scale, so passing twice the present ratio acts out a move between
  // displays without needing a second one. Only the existence of the new buffer is checked, as it
  // may be given the old one's address.
  dialog.backingScaleDidChange(dialog.previewView()->devicePixelRatioF() * 2);
  EXPECT_TRUE(dialog.screenBufferBitmap());
  // Closing gives up the bitmaps and the view's image, so pointers taken from the dialog earlier
  // must not be used past this point.
  dialog.prepareToClose();
  EXPECT_FALSE(dialog.screenBitmap());
  EXPECT_FALSE(dialog.previewView()->image());
}

// The colour usage dialog's strip shows the colours the reduction leaves, most used first.
TEST_F(CurveDialogs, ColourUsageSwatchesFollowTheNumberOfColours) {
  ensureTestApplication();
  // Starting from 256 colours leaves the strip well filled, so the drop to 4 further down shows.
  UserDefaults::standardUserDefaults().setInteger(256, "ODChangeColorUsageValue");
  ODChangeColorUsageDynamically dialog;
  show(dialog, picture(64, 48));
  ASSERT_TRUE(dialog.swatchView());
  EXPECT_EQ(dialog.swatchView()->dataSource(), &dialog);
  const std::size_t many = dialog.swatchColours().size();
  EXPECT_GT(many, 8u);
  EXPECT_LE(many, std::size_t(kSwatchStripCapacity));
  dialog.setValue("ODChangeColorUsageValue", 4);
  // Four is an upper bound: the reduction may leave fewer colours, but at least one.
  EXPECT_LE(dialog.swatchColours().size(), 4u);
  EXPECT_GE(dialog.swatchColours().size(), 1u);
  EXPECT_EQ(dialog.numberOfElementsInView(*dialog.swatchView()), int(dialog.swatchColours().size()));
  // The defaults outlive the test, so the key is taken out again for whatever runs next.
  UserDefaults::standardUserDefaults().removeObjectForKey("ODChangeColorUsageValue");
}

}  // namespace
}  // namespace od
