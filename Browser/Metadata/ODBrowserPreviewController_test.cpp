/*
 * Checks the preview pane on two levels: its layout, pin and divider rules as plain functions on
 * numbers, and the pane itself as a live widget. The widget tests share a fixture that starts the
 * application and the core once, writes small JPEG files into a scratch folder and clears the user
 * defaults afterwards, because those outlive a test. Pictures and animations finish later than the
 * call that starts them, so a test sets the selection, pumps events with waitFor() and then looks
 * at the views.
 */
#include "Browser/Metadata/ODBrowserPreviewController.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPropertyAnimation>

#include <chrono>
#include <functional>

#include "Backend/Shared/Core/StartCore.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/Metadata/ODBrowserPreviewRules.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// Exact comparison is enough here: the expected coordinates are whole numbers, which a double
// holds without rounding.
bool sameRect(CGRect a, CGRect b) {
  return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
         a.size.height == b.size.height;
}

TEST(BrowserPreviewRules, CellsSitSideBySideInsetAndNewOnesGrowFromTheirCentre) {
  struct Case {
    CGSize area;
    std::size_t columns, index;
    CGRect frame, initial;
  };
  // In the last row 600 / 3 gives cells 200 wide, so index 2 starts at 400; the inset of 4 makes x
  // 404 and the width 192, and the centre at 500, 150 puts the 2 x 2 square at 499, 149.
  const Case cases[] = {
      {{600, 400}, 1, 0, {4, 4, 592, 392}, {299, 199, 2, 2}},
      {{600, 400}, 2, 0, {4, 4, 292, 392}, {149, 199, 2, 2}},
      {{600, 400}, 2, 1, {304, 4, 292, 392}, {449, 199, 2, 2}},
      {{600, 300}, 3, 2, {404, 4, 192, 292}, {499, 149, 2, 2}},
  };
  for (const Case& c : cases) {
    const CGRect f = previewViewFrameAtIndex(c.area, c.columns, c.index);
    const CGRect i = previewViewInitialFrameAtIndex(c.area, c.columns, c.index);
    EXPECT_TRUE(sameRect(f, c.frame)) << c.columns << " " << c.index;
    EXPECT_TRUE(sameRect(i, c.initial)) << c.columns << " " << c.index;
    EXPECT_TRUE(previewFrameLiesInArea(f, c.area));
  }
  // The origin lies inside, but 590 + 20 = 610 passes the right edge at 600.
  EXPECT_FALSE(previewFrameLiesInArea(CGRectMake(590, 4, 20, 20), CGSize{600, 400}));
}

TEST(BrowserPreviewRules, ANewSelectionKeepsThePreviewsOfItemsShownBefore) {
  using Plan = std::vector<std::optional<std::size_t>>;
  // Letters stand in for items, since the templates need nothing from the type but ==.
  const std::vector<char> ab{'A', 'B'}, bc{'B', 'C'}, de{'D', 'E'};
  // B moves from 1 to 0 and keeps its preview; C gets a new one.
  EXPECT_EQ(reusedPreviews(ab, bc, 2), (Plan{std::size_t(1), std::nullopt}));
  EXPECT_TRUE(previewLayoutAnimates(ab, bc));
  // A wholly new set: new previews, laid out without animation.
  EXPECT_EQ(reusedPreviews(ab, de, 2), (Plan{std::nullopt, std::nullopt}));
  EXPECT_FALSE(previewLayoutAnimates(ab, de));
  // An old item past the previews that existed has none to give.
  EXPECT_EQ(reusedPreviews(ab, bc, 1), (Plan{std::nullopt, std::nullopt}));
}

TEST(BrowserPreviewRules, PinsGroupItemsByTheirExactCoordinateUpToTheLimit) {
  // Latitudes half a degree apart from -40 up, so the places are all different and valid: the
  // hundredth is at 9.5.
  const auto many = [](std::size_t n) {
    std::vector<CLLocationCoordinate2D> list;
    for (std::size_t i = 0; i < n; ++i) list.push_back({double(i) * 0.5 - 40, 10});
    return list;
  };
  // Two items at one place are one pin; an item without a position has none.
  const auto two = previewMapPinGroups({{48.1, 11.5}, {1000, 1000}, {48.1, 11.5}, {52.5, 13.4}}, true);
  ASSERT_TRUE(two);
  // The groups hold indices into the input, so the skipped item 1 still counts and the last pin is
  // 3, not 2.
  EXPECT_EQ(*two, (std::vector<std::vector<std::size_t>>{{0, 2}, {3}}));
  ASSERT_TRUE(previewMapPinGroups(many(99), true));
  EXPECT_EQ(previewMapPinGroups(many(99), true)->size(), 99u);
  // One more leaves the map as it was, unless the pins are not limited.
  EXPECT_FALSE(previewMapPinGroups(many(100), true));
  ASSERT_TRUE(previewMapPinGroups(many(100), false));
  EXPECT_EQ(previewMapPinGroups(many(100), false)->size(), 100u);
}

TEST(BrowserPreviewRules, TheDividerOpensAtTheKeptFraction) {
  EXPECT_DOUBLE_EQ(previewDividerPosition(0.25, 800), 200);
  // Both 0 and 1 lie outside the open range and fall back to 0.4, and 0.4 * 800 is 320.
  EXPECT_DOUBLE_EQ(previewDividerPosition(0, 800), 320);
  EXPECT_DOUBLE_EQ(previewDividerPosition(1, 800), 320);
}

class BrowserPreviewPane : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, since Qt allows no widget before the application
  // object exists.
  static void SetUpTestSuite() {
    ensureTestApplication();
    startCore();
  }
  // A value left behind would decide how the next test's pane opens; the divider test, for one,
  // expects the information area to start open.
  void TearDown() override {
    for (const char* key : {"ODBrowserPreviewShowInfo", "ODPreviewDividerPosition", "ODMapKitEnabled"})
      UserDefaults::standardUserDefaults().removeObjectForKey(key);
  }

  // Failures are reported with EXPECT, because googletest's ASSERT macros return without a value
  // and so cannot be used in a function that returns a string.
  std::string photo(const std::string& name, int w = 64, int h = 48) {
    const std::string path = work.file(name);
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    EXPECT_TRUE(image.save(QString::fromStdString(path), "JPEG"));
    return path;
  }

  // Both the main queue and Qt's events are run, as a result may need either to arrive. After 60
  // seconds it gives up without failing, so the caller has to check the outcome itself.
  static void waitFor(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < until) {
      drainMainQueue();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
  }

  test::ScratchFolder work;
};

TEST_F(BrowserPreviewPane, PreviewsFollowTheSelectionKeepingTheOnesShownBefore) {
  // Two previews at most (the preferences' default).
  const ODItem::Ptr a = ODItem::itemWithPath(photo("a.jpg"), nullptr), b = ODItem::itemWithPath(photo("b.jpg"), nullptr),
                    c = ODItem::itemWithPath(photo("c.jpg", 48, 64), nullptr);
  ODBrowserPreviewController pane(nullptr);
  pane.resize(600, 800);
  pane.show();
  // Lets the pane be laid out before the selection arrives, so that the cells are computed from a
  // real size.
  QCoreApplication::processEvents();
  // Three selected, two shown: the rest of the selection still counts for the map.
  pane.setItems({a, b, c});
  ASSERT_EQ(pane.previewCount(), 2u);
  EXPECT_EQ(pane.selectedItems().size(), 3u);
  EXPECT_EQ(pane.controllers().size(), 2u);
  // Kept across the next setItems(): finding this same pointer in cell 0 is what proves that the
  // preview moved and was not rebuilt.
  ODBrowserPreviewView* viewOfB = pane.previewViewAtIndex(1);
  ASSERT_NE(viewOfB, nullptr);
  EXPECT_EQ(viewOfB->item(), b);
  waitFor([&] { return pane.previewViewAtIndex(0)->finished() && viewOfB->finished(); });
  EXPECT_NE(pane.previewViewAtIndex(0)->pictureView()->image(), nullptr);

  // B, C: B's preview moves to the first cell, animated; C's is new and grows from the
  // middle of its cell.
  pane.setItems({b, c});
  ASSERT_EQ(pane.previewCount(), 2u);
  EXPECT_EQ(pane.previewViewAtIndex(0), viewOfB);
  ODBrowserPreviewView* viewOfC = pane.previewViewAtIndex(1);
  EXPECT_EQ(viewOfC->item(), c);
  // Looked up before any events run. The animations have not advanced yet, so the new view still
  // has the width of its 2 x 2 starting square.
  EXPECT_NE(viewOfB->findChild<QPropertyAnimation*>(QStringLiteral("ODPreviewMove")), nullptr);
  EXPECT_LE(viewOfC->width(), 2);
  const QSize area = pane.previewArea()->size();
  // The expected cell comes from the pane's actual area, so the test does not depend on how much
  // room the splitter and the tabs take.
  const CGRect second = previewViewFrameAtIndex(CGSize{double(area.width()), double(area.height())}, 2, 1);
  waitFor([&] { return viewOfC->geometry().width() == int(second.size.width); });
  EXPECT_EQ(viewOfC->geometry(), QRect(int(second.origin.x), int(second.origin.y), int(second.size.width),
                                       int(second.size.height)));
  EXPECT_EQ(viewOfB->x(), 4);

  // The same selection again rebuilds nothing; a wholly new one moves without animation.
  pane.setItems({b, c});
  EXPECT_EQ(pane.previewViewAtIndex(0), viewOfB);
  // The old set is b, c and the new one a, with no item in common, so the single preview must have
  // its final frame at once, with no events processed in between.
  pane.setItems({a});
  ASSERT_EQ(pane.previewCount(), 1u);
  EXPECT_EQ(pane.previewViewAtIndex(0)->findChild<QPropertyAnimation*>(QStringLiteral("ODPreviewMove")), nullptr);
  EXPECT_EQ(pane.previewViewAtIndex(0)->geometry(), QRect(4, 4, area.width() - 8, area.height() - 8));
  pane.setItems({});
  EXPECT_EQ(pane.previewCount(), 0u);
}

TEST_F(BrowserPreviewPane, TheInformationAreaClosesAndOpensAtItsFraction) {
  ODBrowserPreviewController pane(nullptr);
  pane.resize(400, 800);
  pane.show();
  QCoreApplication::processEvents();
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  EXPECT_TRUE(pane.showInfo());
  EXPECT_TRUE(pane.infoButton()->isChecked());
  // click() toggles the button and runs its handlers before returning, so the results can be
  // checked directly.
  pane.infoButton()->click();
  EXPECT_FALSE(pane.showInfo());
  // isHidden() reads the widget's own flag, whereas isVisible() would also depend on its parents.
  EXPECT_TRUE(pane.tabs()->isHidden());
  EXPECT_FALSE(defaults.boolForKey("ODBrowserPreviewShowInfo"));
  // Stored while the area is closed, so the pane has to read the fraction when it opens again.
  defaults.setDouble(0.25, "ODPreviewDividerPosition");
  pane.infoButton()->click();
  QCoreApplication::processEvents();
  EXPECT_TRUE(defaults.boolForKey("ODBrowserPreviewShowInfo"));
  const QList<int> sizes = pane.splitView()->sizes();
  ASSERT_EQ(sizes.size(), 2);
  // The tolerance allows for whole pixels and the splitter's handle.
  EXPECT_NEAR(double(sizes[0]) / (sizes[0] + sizes[1]), 0.25, 0.02);
}

TEST_F(BrowserPreviewPane, TheSharedMapShowsOnePinPerPlaceOfTheSelectedItems) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "exiftool");
  UserDefaults::standardUserDefaults().setBool(true, "ODMapKitEnabled");
  // The item is created after the tags are written, so nothing it reads can predate them. Latitude
  // and longitude go in as positive numbers, with N and E giving the sign.
  const auto placed = [&](const std::string& name, const char* lat, const char* lon) {
    const std::string path = photo(name);
    EXPECT_TRUE(test::runCommand("exiftool -q -overwrite_original -GPSLatitude=" + std::string(lat) +
                                 " -GPSLatitudeRef=N -GPSLongitude=" + lon + " -GPSLongitudeRef=E " +
                                 test::shellQuoted(path)));
    return ODItem::itemWithPath(path, nullptr);
  };
  const ODItem::Ptr a = placed("a.jpg", "48.1", "11.5"), b = placed("b.jpg", "48.1", "11.5"),
                    c = placed("c.jpg", "52.5", "13.4");
  ODBrowserPreviewController pane(nullptr);
  pane.resize(400, 800);
  ASSERT_NE(pane.mapViewController(), nullptr);
  // Two sets are given: the items found to have a position, and the selection. The pins come from
  // what both contain, as the later selection of c alone shows.
  pane.setGPSItems({a, b, c});
  pane.setItems({a, b, c});
  // a and b share a place: two pins for three items.
  const std::vector<ODMKAnnotationRef> pins = pane.mapViewController()->annotations();
  ASSERT_EQ(pins.size(), 2u);
  // Pins follow the order of each place's first item, so the first one is the place a and b share.
  const auto* first = dynamic_cast<const ODMapViewAnnotation*>(pins[0].get());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->items().size(), 2u);
  EXPECT_NEAR(first->coordinate().latitude, 48.1, 1e-6);
  // Only the selected ones among the found.
  pane.setItems({c});
  ASSERT_EQ(pane.mapViewController()->annotations().size(), 1u);
  EXPECT_NEAR(pane.mapViewController()->annotations()[0]->coordinate().latitude, 52.5, 1e-6);
  // Without the shared map the items' own previews come back.
  UserDefaults::standardUserDefaults().setBool(false, "ODMapKitEnabled");
  // The pane is not called between the change of the default and this check, so the getter itself
  // has to reflect the new value.
  EXPECT_EQ(pane.mapViewController(), nullptr);
  EXPECT_EQ(pane.section(5)->columns().size(), 1u);
}

}  // namespace
}  // namespace od
