/*
 * Drives the filter panel without a window server's clicks: a fake host supplies a filter and a
 * picture, the tests act on the panel's models, spin boxes and sliders, and then compare what the
 * host recorded with what the panel shows. An edit goes from a control through its compound key to
 * the host's callback, while reads go back through the host's current filter, so both sides share
 * one filter object. The delegate has to be set before the panel is shown. Filter registration and
 * the Qt application are process-wide and are set up at the start of each test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QSlider>
#include <cmath>

#include "Backend/Utils/CGAffineTransformExtensions.h"
#include "Effects/CoreImageFilters/ImageFilters.h"
#include "Effects/Filters/ODFiltersContainer.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Views/FilterPanel/ODCoreImageFiltersViewContainer.h"

namespace od {
namespace {

// Makes an opaque, single-colour picture, since the tests depend on its size and not its content.
// Passing 0 for the row bytes lets Core Graphics work out the stride.
CIImageRef picture(std::size_t w, std::size_t h) {
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, w, h, 8, 0, rgb.get(), kCGImageAlphaPremultipliedLast));
  CGContextSetRGBFillColor(c.get(), 0.2, 0.5, 0.8, 1);
  CGContextFillRect(c.get(), CGRectMake(0, 0, double(w), double(h)));
  CGPtr<CGImage> image(CGBitmapContextCreateImage(c.get()));
  return CIImage::imageWithCGImage(image.get());
}

// A host that keeps the filter and records the panel's reports, as the image window does.
struct Host : ODCoreImageFiltersViewContainerDelegate {
  // Read by the panel through the getter on demand, so a test switches filters by assigning here
  // and then rebuilding the controls.
  CIFilterRef filter;
  CIImageRef image;
  std::vector<std::optional<std::string>> names;
  // Holds key and value in order of arrival. The offset-vector, colour and image callbacks are not
  // overridden, so edits of those kinds fall into the empty base versions and leave no entry here.
  std::vector<std::pair<std::string, CIValue>> reports;
  CIFilterRef currentCoreImageFilter() override { return filter; }
  CIImageRef imageForFilterPreview() override { return image; }
  void noteFilterNameDidChangeToName(const std::optional<std::string>& n) override { names.push_back(n); }
  void noteCoreImageFilterDidChangeWithVector(const CIVector& v, const std::string& k) override { reports.emplace_back(k, v); }
  void noteCoreImageFilterDidChangeWithValueVector(const CIVector& v, const std::string& k) override {
    reports.emplace_back(k, v);
  }
  // Records without touching the filter, so a changed transform seen afterwards was written by the
  // panel itself.
  void noteCoreImageFilterDidChangeWithTransform(const CGAffineTransform& t, const std::string& k) override {
    reports.emplace_back(k, t);
  }
  void noteCoreImageFilterDidChangeWithNumber(double v, const std::string& k) override { reports.emplace_back(k, v); }
};

// The application must exist before a test creates a widget, so it is ensured on each call. The
// static initialiser runs its body once per process, which keeps the probe filter from being
// registered again by the next test.
void registerFilters() {
  ensureTestApplication();
  static const bool done = [] {
    installImageFilters();
    CIFilterDefinition d;
    d.name = "ODPanelProbe";
    // The three inputs reach cases a plain filter may not: a vector whose default has two
    // components though four are edited, a boolean, and a number with a range of 0 to 10 but no
    // slider bounds.
    d.inputs = {{"inputValues", "CIVector", "", CIVector{1, 2}, {}, {}, {}, {}, "Values", "four numbers"},
                {"inputFlag", "NSNumber", kCIAttributeTypeBoolean, 0.0, 0.0, 1.0, {}, {}, "Flag", ""},
                {"inputLevel", "NSNumber", "", 3.0, 0.0, 10.0, {}, {}, "Level", "no slider bounds"}};
    CIFilter::registerFilter(std::move(d));
    return true;
  }();
  (void)done;
}

TEST(FilterPanel, ThumbnailCellSizesFollowThePicture) {
  registerFilters();
  struct Case {
    std::size_t w, h;
    double cw, ch;
    bool centred;
  };
  // The longer side stays 90 and the other follows the picture: 3000 × 1000 gives 90 × 1000/3000 =
  // 30 high, and 900 × 1000 gives 81 wide. At 800 × 1000 the same rule would give 72, but a
  // square, centred cell is expected instead, so the switch lies between the ratios 0.8 and 0.9.
  for (const Case& c : {Case{1000, 1000, 90, 90, false}, Case{3000, 1000, 90, 30, false}, Case{900, 1000, 81, 90, false},
                        Case{800, 1000, 90, 90, true}, Case{1000, 3000, 90, 90, true}}) {
    // Declared before the panel, so it is destroyed after it and the panel's raw delegate pointer
    // stays valid for the panel's whole life.
    Host host;
    host.image = picture(c.w, c.h);
    ODCoreImageFiltersViewContainer panel;
    panel.setDelegate(&host);
    panel.prepareToShow();
    EXPECT_EQ(panel.thumbnailCellSize(), QSizeF(c.cw, c.ch)) << c.w << "x" << c.h;
    EXPECT_EQ(panel.centresThumbnails(), c.centred) << c.w << "x" << c.h;
    // The preview source is at most 1000 × 1000.
    EXPECT_LE(std::max(panel.previewImage()->extent().size.width, panel.previewImage()->extent().size.height), 1000);
    panel.setDelegate(nullptr);
  }
}

TEST(FilterPanel, OneSelectionInTheWholePanel) {
  registerFilters();
  Host host;
  host.image = picture(120, 80);
  ODCoreImageFiltersViewContainer panel;
  panel.resize(320, 600);
  panel.setDelegate(&host);
  panel.prepareToShow();
  ASSERT_EQ(panel.disclosureListView()->items().size(), 13u);
  for (const auto* item : panel.disclosureListView()->items()) EXPECT_TRUE(item->isCollapsed());
  // Categories are addressed by catalogue position, so reordering the catalogue breaks these
  // indexes. Here 2 must hold Gaussian Blur and Box Blur, in that order.
  ODThumbnailBrowserView* blur = panel.browserForCategory(2);
  ODThumbnailBrowserView* color = panel.browserForCategory(5);
  ASSERT_TRUE(blur && color);
  EXPECT_EQ(blur->cells().size(), 2u);
  EXPECT_EQ(panel.tooltipForIndex(blur, 0).toStdString(),
            "Gaussian Blur\r\rDescription: " + CIFilter::localizedDescriptionForFilterName("CIGaussianBlur"));

  // Acts on the browser's model directly, so no mouse event or laid-out cell is needed.
  blur->model().mouseDown(1, false, false);
  ASSERT_FALSE(host.names.empty());  // the deselection first, then the selection
  EXPECT_EQ(host.names.back(), std::optional<std::string>("CIBoxBlur"));
  EXPECT_EQ(panel.headerTitle(), "Box Blur");
  color->model().mouseDown(0, false, false);
  EXPECT_TRUE(blur->model().selectedCellIndexes().empty()) << "the other category's selection goes";
  // A press that hits no cell clears the selection, which reaches the host as an empty name and
  // blanks the header.
  color->model().mouseDown(kThumbnailNotFound, false, false);
  EXPECT_EQ(host.names.back(), std::nullopt);
  EXPECT_EQ(panel.headerTitle(), "");

  // Opening a filter's category and selecting it tells the host nothing.
  const std::size_t told = host.names.size();
  panel.expandSelectFilter(*CIFilter::filterWithName("CIGaussianBlur"));
  EXPECT_FALSE(panel.disclosureListView()->listViewItemAtIndex(2)->isCollapsed());
  // The press in the other category had emptied this selection, so index 0 can come only from the
  // call above.
  EXPECT_EQ(blur->model().selectedCellIndexes(), (std::set<std::size_t>{0}));
  EXPECT_EQ(host.names.size(), told);

  // A thumbnail is the filter's output on the preview, fitted to the cell.
  const QImage thumb = panel.newThumbnailForIndex(blur, 0);
  // The 120 × 80 picture scales by 0.75 to fit a cell 90 wide, giving 90 × 60.
  EXPECT_EQ(thumb.size(), QSize(90, 60));

  // After closing and showing again every category is collapsed.
  panel.prepareToClose();
  panel.prepareToShow();
  // Meaningful because category 2 was open before the panel closed.
  for (const auto* item : panel.disclosureListView()->items()) EXPECT_TRUE(item->isCollapsed());
}

TEST(FilterPanel, ControlGroupsStackByKind) {
  registerFilters();
  Host host;
  host.image = picture(400, 300);
  ODCoreImageFiltersViewContainer panel;
  panel.resize(320, 600);
  panel.setDelegate(&host);
  struct Case {
    const char* filter;
    int top;
  };
  // 6, then each group's height and 6: position 39, number 39, rectangle 39, affine 207,
  // colour 41, image 68, boolean 18, vector 39.
  for (const Case& c : {Case{"CIPixellate", 6 + 45 + 45}, Case{"CICrop", 6 + 45}, Case{"CIAffineTransform", 6 + 213},
                        Case{"CIColorMonochrome", 6 + 47 + 45}, Case{"CIColorMap", 6 + 74}, Case{"CIColorInvert", 6},
                        Case{"ODPanelProbe", 6 + 45 + 24 + 45}}) {
    host.filter = CIFilter::filterWithName(c.filter);
    ODFiltersContainer::setupDefaultsForFilter(*host.filter, host.image, nullptr, false);
    // Passing this makes each build also take the path that collects canvas entries for positional
    // inputs.
    ODFilterVectors vectors;
    panel.constructControlsForFilter(host.filter, &vectors);
    // For the probe filter: 6 to start, 39 + 6 for the vector, 18 + 6 for the boolean and 39 + 6
    // for the number make 120. A filter with no groups stays at 6.
    EXPECT_EQ(panel.paramsMinimumHeight(), c.top) << c.filter;
    EXPECT_EQ(panel.filterParamsContainer()->minimumHeight(), c.top) << c.filter;
  }
  // Building again leaves one set of controls.
  host.filter = CIFilter::filterWithName("CIPixellate");
  panel.constructControlsForFilter(host.filter);
  panel.constructControlsForFilter(host.filter);
  // No event loop runs here, so widgets released with deleteLater would still be children and be
  // counted below. This flushes those pending deletions.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // One slider belongs to the number input; the position group adds none.
  EXPECT_EQ(panel.filterParamsContainer()->findChildren<QSlider*>().size(), 1u);
  panel.constructControlsForFilter(nullptr);
  EXPECT_EQ(panel.paramsMinimumHeight(), 6);
}

TEST(FilterPanel, ValuesTravelThroughCompoundKeys) {
  registerFilters();
  Host host;
  host.image = picture(400, 300);
  ODCoreImageFiltersViewContainer panel;
  panel.setDelegate(&host);
  host.filter = CIFilter::filterWithName("ODPanelProbe");
  // Four numbers from a two-component vector: Z and W 0, the host's filter untouched.
  panel.setValueForKey(9.0, "CIVectorValueX#inputValues");
  ASSERT_EQ(host.reports.size(), 1u);
  // The panel reads the current {1, 2}, replaces the first component with 9 and reports the whole
  // vector, not just the edited part.
  EXPECT_EQ(std::get<CIVector>(host.reports[0].second), (CIVector{9, 2, 0, 0}));
  EXPECT_EQ(host.filter->vector("inputValues"), (CIVector{1, 2}));
  EXPECT_EQ(std::get<double>(panel.valueForKeyPath("CIVectorValueY#inputValues")), 2);
  // Without a "#" the key names no input, so the result is empty even though the panel has a field
  // of that name.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(panel.valueForKeyPath("useRelativeValues")));

  // The scale field: typing 2 stores log10 2, and the transform's scale becomes 2; the
  // slider's −2 is a scale of 0.01.
  host.filter = CIFilter::filterWithName("CIAffineTransform");
  panel.resize(320, 600);
  panel.constructControlsForFilter(host.filter);
  // Controls are found by object name: the field carries the compound key itself, and its slider
  // the same key with ".slider" added.
  auto* field = panel.filterParamsContainer()->findChild<QDoubleSpinBox*>("NSAffineTransformScale#inputTransform");
  auto* slider = panel.filterParamsContainer()->findChild<QSlider*>("NSAffineTransformScale#inputTransform.slider");
  ASSERT_TRUE(field && slider);
  host.reports.clear();
  // The field shows the scale while the key carries its logarithm: 2 is passed on as about 0.301,
  // and 10 to that power gives 2 again. The tolerances below absorb the rounding of this round
  // trip.
  field->setValue(2);
  ASSERT_FALSE(host.reports.empty());
  EXPECT_NEAR(scale(host.filter->transform("inputTransform")), 2, 1e-9);
  EXPECT_NEAR(std::get<double>(panel.valueForKeyPath("NSAffineTransformScale#inputTransform")), std::log10(2.0), 1e-9);
  slider->setValue(slider->minimum());
  EXPECT_NEAR(scale(host.filter->transform("inputTransform")), 0.01, 1e-9);
  // Makes the controls read the filter again, so the field has to show 0.01 and not the stored −2.
  panel.invalidateAffineControlsForKey("inputTransform");
  EXPECT_NEAR(field->value(), 0.01, 1e-9);

  // A number input without slider bounds still takes a typed value.
  host.filter = CIFilter::filterWithName("ODPanelProbe");
  panel.constructControlsForFilter(host.filter);
  auto* level = panel.filterParamsContainer()->findChild<QDoubleSpinBox*>("NSNumber#inputLevel");
  ASSERT_TRUE(level);
  host.reports.clear();
  // A spin box signals only when its value changes; 7.5 differs from the default 3 and lies within
  // 0 to 10, so it is neither ignored nor clamped.
  level->setValue(7.5);
  ASSERT_FALSE(host.reports.empty());
  EXPECT_EQ(std::get<double>(host.reports.back().second), 7.5);

  // Relative mode: positions and rectangles join the relative lists, in percent.
  panel.useRelativeValues = true;
  // Both flags are plain fields, so setting them cannot update controls that already exist; they
  // must be set before the build below.
  panel.usePercentForRelativeValues = true;
  host.filter = CIFilter::filterWithName("CICrop");
  panel.constructControlsForFilter(host.filter);
  // X and Z, the left edge and the width, scale with the picture's width; Y and W scale with its
  // height. Comparing whole lists also catches keys left over from earlier builds.
  EXPECT_EQ(panel.keysRelativeToWidth(), (std::vector<std::string>{"CIVectorX#inputRectangle", "CIVectorZ#inputRectangle"}));
  EXPECT_EQ(panel.keysRelativeToHeight(), (std::vector<std::string>{"CIVectorY#inputRectangle", "CIVectorW#inputRectangle"}));
  auto* x = panel.filterParamsContainer()->findChild<QDoubleSpinBox*>("CIVectorX#inputRectangle");
  ASSERT_TRUE(x);
  EXPECT_EQ(x->maximum(), 100);
  // Two decimals give steps of 0.01 percent, which is 0.04 pixels on this 400-pixel-wide picture.
  EXPECT_EQ(x->decimals(), 2);
}

}  // namespace
}  // namespace od
