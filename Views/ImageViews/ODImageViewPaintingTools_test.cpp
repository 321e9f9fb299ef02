#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "Backend/Shared/ImageRecord/OpenDocuments.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/HostServices.h"
#include "tests/ImageViewTestSupport.h"

namespace od {
namespace {

using testsupport::FakeImageViewHost;
using testsupport::ImageViewFixture;

/// The counting host, which also records the toolkit's mouse coalescing.
struct CoalescingHost : FakeImageViewHost {
  bool coalescing = true;
  std::vector<bool> coalescingSet;
  bool isMouseCoalescingEnabled() const override { return coalescing; }
  void setMouseCoalescingEnabled(bool on) override {
    coalescing = on;
    coalescingSet.push_back(on);
  }
};

class ImageViewPaintingTools : public ImageViewFixture {
 protected:
  void SetUp() override {
    ImageViewFixture::SetUp();
    defaults->setBool(false, "ODGradientFrame");
    defaults->setDouble(10, "ODToolBrushDiameter");
    defaults->setDouble(0.25, "ODToolBrushSpacing");
    host = coalescingHost = std::make_shared<CoalescingHost>();
    view = std::make_unique<ODImageView>(host);
    data = open(*view);
    HostServices s;
    s.alert = [this](const HostAlert& a) {
      alerts.push_back(a.message);
      return 0;
    };
    installHostServices(std::move(s));
  }
  void TearDown() override {
    for (auto& d : opened) removeOpenDocument(d->docData().get());
    ImageViewFixture::TearDown();
  }
  /// A picture shown in the view and listed among the open documents.
  std::shared_ptr<ODImageDocumentDataBridge> open(ODImageView& v) {
    auto d = picture(100, 80);
    addOpenDocument(d->docData());
    v.setImageData(d);
    d->setToolForeColor(RGBColor{65535, 0, 0});
    opened.push_back(d);
    drainMainQueue();
    return d;
  }
  /// The picture shown in the view (of its own host) and listed among the open documents.
  void show(ODImageView& v, const std::shared_ptr<ODImageDocumentDataBridge>& d) {
    addOpenDocument(d->docData());
    opened.push_back(d);
    v.setImageData(d);
    drainMainQueue();
  }
  /// The current tool's click at the view's point as the picture alone takes it: outside
  /// any view, with an undo manager of its own.
  static void clickAlone(ODImageDocumentDataBridge& d, const ODImageView& v, CGPoint viewPoint) {
    d.setUndoManager(std::make_shared<ODUndoManager>());
    d.preparePaintingForPoint(v.imagePointFromViewPoint(viewPoint), false, 1.0);
    d.finishPainting();
  }
  static ODImageViewEvent at(double x, double y, bool option = false, float pressure = 1.0f) {
    ODImageViewEvent e;
    e.locationInWindow = CGPointMake(x, y);
    e.option = option;
    e.pressure = pressure;
    return e;
  }
  static CGPoint crossCentre(const ODImageView& v) {
    const CGRect b = CGPathGetBoundingBox(v.stampPointerPath());
    return CGPointMake(CGRectGetMidX(b), CGRectGetMidY(b));
  }
  std::uint64_t hash(ODImageDocumentDataBridge& d) const { return testsupport::documentHash(d.docData().get()); }

  std::shared_ptr<CoalescingHost> coalescingHost;
  std::shared_ptr<ODImageDocumentDataBridge> data;
  std::vector<std::shared_ptr<ODImageDocumentDataBridge>> opened;
  std::vector<std::string> alerts;
};

// Without a source in any open document the stamp only tells how to set one, naming the
// key; the Ctrl-click (or the Alt-click, where the window manager lets it through) that
// sets it paints nothing either, and shows the crosshair there while the stamp is the tool.
TEST_F(ImageViewPaintingTools, StampNeedsASourceAndOptionClickOnlySetsIt) {
  data->setCurrentTool(22);
  const std::uint64_t before = hash(*data);
  const std::size_t steps = undo->undoCount();
  view->mouseDown(at(30, 30));
  EXPECT_EQ(alerts, std::vector<std::string>{
                        "Please define first the source for the stamp: hold down Ctrl and click where it is."});
  EXPECT_EQ(view->activeTracker(), ODImageViewTracker::none);
  view->mouseUp(at(30, 30));

  ODImageViewEvent ctrlClick = at(40.5, 35.5);
  ctrlClick.command = true;
  view->mouseDown(ctrlClick);
  view->mouseUp(ctrlClick);
  EXPECT_EQ(data->stampSourcePoint(),
            view->imagePointFromViewPoint(view->viewPointFromWindowPoint(CGPointMake(40.5, 35.5))));
  EXPECT_EQ(hash(*data), before);

  view->mouseDown(at(20.5, 20.5, true));
  view->mouseUp(at(20.5, 20.5, true));
  const CGPoint source = data->stampSourcePoint();
  EXPECT_EQ(source, view->imagePointFromViewPoint(view->viewPointFromWindowPoint(CGPointMake(20.5, 20.5))));
  ASSERT_NE(view->stampPointerPath(), nullptr);
  const CGPoint sv = view->viewPointFromImagePoint(source);
  EXPECT_EQ(crossCentre(*view), sv);
  EXPECT_EQ(alerts.size(), 1u);
  EXPECT_EQ(hash(*data), before);
  EXPECT_EQ(undo->undoCount(), steps);
  // Another tool hides the crosshair; the stamp shows it again on its source.
  data->setCurrentTool(9);
  EXPECT_EQ(view->stampPointerPath(), nullptr);
  data->setCurrentTool(22);
  ASSERT_NE(view->stampPointerPath(), nullptr);
  EXPECT_EQ(crossCentre(*view), sv);
}

// The crosshair follows the brush at the distance of the click (or stays on the source
// with "ODStampDontMoveSource") and is back on the source after the stroke, which
// painted the picture.
TEST_F(ImageViewPaintingTools, StampCrosshairFollowsTheStroke) {
  for (bool staysPut : {false, true}) {
    SCOPED_TRACE(staysPut ? "source stays put" : "source follows");
    defaults->setBool(staysPut, "ODStampDontMoveSource");
    data->setCurrentTool(22);
    view->mouseDown(at(20.5, 20.5, true));
    view->mouseUp(at(20.5, 20.5, true));
    const CGPoint home = crossCentre(*view);
    const std::uint64_t before = hash(*data);
    view->mouseDown(at(50.5, 40.5));
    view->mouseDragged(at(60.5, 45.5));
    EXPECT_EQ(crossCentre(*view), staysPut ? home : CGPointMake(home.x + 10, home.y + 5));
    view->mouseUp(at(70.5, 50.5));
    EXPECT_EQ(crossCentre(*view), home);
    EXPECT_NE(hash(*data), before);
    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(hash(*data), before);
  }
}

// A source in another window: that window's crosshair moves by the stroke's delta and
// goes back to its source at the end.
TEST_F(ImageViewPaintingTools, RemoteStampSourceFollowsByTheDelta) {
  auto otherHost = std::make_shared<FakeImageViewHost>();
  ODImageView other(otherHost);
  auto otherData = open(other);
  otherData->setCurrentTool(22);
  data->setCurrentTool(22);
  otherData->setStampSourcePoint(CGPointMake(30, 30));
  drainMainQueue();
  ASSERT_NE(other.stampPointerPath(), nullptr);
  const CGPoint home = crossCentre(other);
  EXPECT_EQ(data->stampSourcePoint(), CGPointMake(-1, -1));
  ASSERT_TRUE(data->canStamp());

  view->mouseDown(at(50.5, 40.5));
  view->mouseDragged(at(57.5, 36.5));
  const CGPoint delta = CGPointMake(view->imagePointFromViewPoint(view->viewPointFromWindowPoint(CGPointMake(57.5, 36.5))).x -
                                        view->imagePointFromViewPoint(view->viewPointFromWindowPoint(CGPointMake(50.5, 40.5))).x,
                                    view->imagePointFromViewPoint(view->viewPointFromWindowPoint(CGPointMake(57.5, 36.5))).y -
                                        view->imagePointFromViewPoint(view->viewPointFromWindowPoint(CGPointMake(50.5, 40.5))).y);
  EXPECT_EQ(crossCentre(other), CGPointMake(home.x + delta.x, home.y + delta.y));
  view->mouseUp(at(57.5, 36.5));
  EXPECT_EQ(crossCentre(other), home);
  EXPECT_EQ(view->stampPointerPath(), nullptr);  // this window holds no source
}

// The brush repaints at most once per turn of the main queue: the dabs of every drag in
// between join one cache update and one redraw. A pressure of 0 paints as 1, and the
// toolkit's coalescing is off for the stroke and as it was afterwards.
TEST_F(ImageViewPaintingTools, BrushCoalescesItsUpdatesBetweenMainQueueTurns) {
  for (bool coalescingBefore : {true, false}) {
    SCOPED_TRACE(coalescingBefore ? "coalescing was on" : "coalescing was off");
    coalescingHost->coalescing = coalescingBefore;
    coalescingHost->coalescingSet.clear();
    data->setCurrentTool(28);
    drainMainQueue();
    const std::uint64_t before = hash(*data);
    host->redrawnRects.clear();
    view->mouseDown(at(20.5, 20.5, false, 0.0f));
    EXPECT_EQ(host->redrawnRects.size(), 1u);  // the first dab at once
    EXPECT_FALSE(coalescingHost->coalescing);
    const std::vector<CGPoint> drags = {{30.5, 20.5}, {40.5, 20.5}, {50.5, 25.5}};
    CGRect joined = CGRectNull;
    CGPoint previous = view->imagePointFromViewPoint(view->viewPointFromWindowPoint(CGPointMake(20.5, 20.5)));
    for (CGPoint d : drags) {
      view->mouseDragged(at(d.x, d.y, false, 0.0f));
      const CGPoint p = view->imagePointFromViewPoint(view->viewPointFromWindowPoint(d));
      joined = CGRectUnion(joined, view->imageUpdateRectForImagePoints(previous, p, 1.0));
      previous = p;
    }
    EXPECT_EQ(host->redrawnRects.size(), 1u);
    drainMainQueue();
    ASSERT_EQ(host->redrawnRects.size(), 2u);
    EXPECT_EQ(host->redrawnRects[1], view->viewUpdateRectFromImageUpdateRect(joined));
    view->mouseUp(at(50.5, 25.5));
    drainMainQueue();
    EXPECT_EQ(coalescingHost->coalescingSet, (std::vector<bool>{false, coalescingBefore}));
    EXPECT_NE(hash(*data), before);
    EXPECT_EQ(undo->undoActionName(), "Soft Brush");
    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(hash(*data), before);
  }
  EXPECT_DOUBLE_EQ(ODImageView::brushPressure(0.0f), 1.0);
  EXPECT_DOUBLE_EQ(ODImageView::brushPressure(0.3f), double(0.3f));
}

// A brush update still queued when its view ends is dropped, also when another view has
// come in the meantime: that one sees only its own updates.
TEST_F(ImageViewPaintingTools, BrushUpdateQueuedWhenItsViewEndsIsDropped) {
  data->setCurrentTool(28);
  drainMainQueue();
  view->mouseDown(at(20.5, 20.5));
  view->mouseDragged(at(40.5, 20.5));
  view->mouseUp(at(40.5, 20.5));
  view.reset();
  auto otherHost = std::make_shared<CoalescingHost>();
  ODImageView other(otherHost);
  auto otherData = open(other);
  otherData->setCurrentTool(28);
  otherHost->redrawnRects.clear();
  drainMainQueue();
  EXPECT_TRUE(otherHost->redrawnRects.empty());
  other.mouseDown(at(20.5, 20.5));
  other.mouseDragged(at(40.5, 20.5));
  drainMainQueue();
  EXPECT_EQ(otherHost->redrawnRects.size(), 2u);  // the first dab at once, then the drag's update
  other.mouseUp(at(40.5, 20.5));
  drainMainQueue();
}

// A one-click tool acts once at the press and takes no events: the release goes the
// ordinary way. The smudge paints along its drag as one stroke.
TEST_F(ImageViewPaintingTools, OneClickToolsActAtThePressAndSmudgeAlongTheDrag) {
  data->setCurrentTool(11);
  std::uint64_t before = hash(*data);
  const int redraws = host->wholeRedraws;
  const std::size_t rects = host->redrawnRects.size();
  view->mouseDown(at(70.5, 30.5));
  EXPECT_EQ(view->activeTracker(), ODImageViewTracker::none);
  // The fill shows anew the area it changed, not the whole picture, and its step gives
  // every byte back.
  EXPECT_EQ(host->wholeRedraws, redraws);
  EXPECT_GT(host->redrawnRects.size(), rects);
  EXPECT_NE(hash(*data), before);
  ASSERT_TRUE(undo->undo());
  EXPECT_EQ(hash(*data), before);

  data->setCurrentTool(24);
  before = hash(*data);
  const std::size_t steps = undo->undoCount();
  view->mouseDown(at(40.5, 40.5));
  view->mouseDragged(at(45.5, 50.5));
  view->mouseUp(at(45.5, 50.5));
  EXPECT_EQ(undo->undoCount(), steps + 1);
  ASSERT_TRUE(undo->undo());
  EXPECT_EQ(hash(*data), before);
}

/// A host that draws a rectangle asked for at once into a screen buffer of the view's
/// visible part, and keeps the frames so drawn.
struct DrawingHost : FakeImageViewHost {
  ODImageView* view = nullptr;
  std::vector<std::vector<std::uint8_t>> frames;
  std::vector<std::uint8_t> draw() const {
    const CGRect shown = visibleRect();
    const auto w = std::size_t(shown.size.width), h = std::size_t(shown.size.height);
    std::vector<std::uint8_t> pixels(w * h * 4);
    view->drawIntoBuffer(pixels.data(), w, h, w * 4, 1, shown, shown);
    return pixels;
  }
  bool displayRectNow(CGRect) override {
    frames.push_back(draw());
    return true;
  }
};

/// A view on a drawing host.
struct DrawnView {
  std::shared_ptr<DrawingHost> drawing = std::make_shared<DrawingHost>();
  ODImageView view{drawing};
  DrawnView() { drawing->view = &view; }
  ~DrawnView() { drawing->view = nullptr; }
  DrawnView(const DrawnView&) = delete;
  DrawnView& operator=(const DrawnView&) = delete;
};

// The white point and the transparency tool change every pixel of the picture: their
// effect on the picture as shown reaches the screen first, a frame that agrees with the
// picture's own redraw afterwards, and the document and its undo step are what the click
// alone gives.
TEST_F(ImageViewPaintingTools, WholePictureClicksShowTheirEffectFirstAndChangeThePictureAlike) {
  const struct {
    std::int32_t tool;
    std::int64_t whitePointKind;
    bool cmyk;
  } cases[] = {{27, 0, false}, {27, 1, false}, {27, 0, true}, {21, 0, false}};
  setParamConvertTransparencyToAlpha(params, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "tool " << c.tool << ", kind " << c.whitePointKind << (c.cmyk ? ", CMYK" : ""));
    // A picture with a patch of one colour, which the transparency tool clears.
    const auto withPatch = [&] {
      auto d = picture(100, 80);
      if (c.cmyk) {
        CGPtr<CGContext> inks(ODQCreateBitmapContextForColorModel(100, 80, 32, kODQModelCMYK, false));
        auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(inks.get()));
        for (std::size_t i = 0; i < CGBitmapContextGetBytesPerRow(inks.get()) * 80; ++i) p[i] = std::uint8_t(i * 7 % 200);
        getLayerList(d->docData().get())->front()->setImageContext(inks.get());
      }
      CGContextRef image = getCurrentImageContext(d->docData().get());
      CGContextSetRGBFillColor(image, 40 / 255.0, 80 / 255.0, 120 / 255.0, 1);
      CGContextFillRect(image, CGRectMake(10, 20, 40, 30));
      d->setCurrentTool(c.tool);
      d->setWhitePointKind(c.whitePointKind);
      return d;
    };
    DrawnView drawn;
    ODImageView& v = drawn.view;
    DrawingHost* drawing = drawn.drawing.get();
    auto shown = withPatch();
    show(v, shown);
    const std::uint64_t before = hash(*shown);
    const std::size_t steps = undo->undoCount();
    const std::vector<std::uint8_t> unchanged = drawing->draw();

    // The same click on a twin outside any view, as the picture alone takes it.
    auto twin = withPatch();
    const CGPoint point = CGPointMake(30.5, 40.5);
    clickAlone(*twin, v, point);

    v.mouseDown(at(point.x, point.y));
    v.mouseUp(at(point.x, point.y));
    drainMainQueue();
    ASSERT_EQ(drawing->frames.size(), 1u) << "frames on the screen before the picture's change";
    const std::vector<std::uint8_t> final = drawing->draw();
    EXPECT_NE(final, unchanged);
    // The first frame shows the effect: the shown picture's pixels within a level of the
    // redraw's.
    std::size_t apart = 0;
    for (std::size_t i = 0; i < final.size() && !drawing->frames.empty(); ++i)
      if (i % 4 != 3 && std::abs(int(final[i]) - int(drawing->frames[0][i])) > 1) ++apart;
    EXPECT_EQ(apart, 0u);
    EXPECT_EQ(hash(*shown), hash(*twin));
    EXPECT_EQ(undo->undoCount(), steps + 1);
    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(hash(*shown), before);
  }
  setParamConvertTransparencyToAlpha(params, 0);
}

// On a reduced picture whose shown pixels are not its samples (16-bit components, CMYK
// inks shown converted, layers composed), the transparency tool's first frame changes
// the shown pixels that the click's redraw changes, to what the redraw shows there, and
// leaves every other shown pixel as it was: among them a patch whose 16-bit colour
// differs from the clicked one below the 8 bits shown.
TEST_F(ImageViewPaintingTools, ColourMadeClearShowsFirstOnReducedPicturesShownOtherwiseThanStored) {
  enum Kind { kSixteenBit, kCMYK, kLayers };
  constexpr std::size_t W = 160, H = 120;
  const CGRect clicked = CGRectMake(16, 24, 48, 48), near = CGRectMake(96, 24, 48, 48);
  setParamConvertTransparencyToAlpha(params, 1);
  for (const Kind kind : {kSixteenBit, kCMYK, kLayers}) {
    SCOPED_TRACE(kind == kSixteenBit ? "16-bit" : kind == kCMYK ? "CMYK" : "three layers");
    const auto make = [&] {
      auto d = picture(W, H);
      ODDocumentData* doc = d->docData().get();
      CGPtr<CGContext> image(ODQCreateBitmapContextForColorModel(W, H, kind == kSixteenBit ? 64 : 32,
                                                                 kind == kCMYK ? kODQModelCMYK : kODQModelRGB, false));
      if (kind == kSixteenBit) doc->bildPtr()->BitsProPixel = 64;
      CGContextSetRGBFillColor(image.get(), 200 / 255.0, 180 / 255.0, 160 / 255.0, 1);
      CGContextFillRect(image.get(), CGRectMake(0, 0, W, H));
      CGContextSetRGBFillColor(image.get(), 40 / 255.0, 80 / 255.0, 120 / 255.0, 1);
      CGContextFillRect(image.get(), clicked);
      if (kind == kCMYK) {
        // Four different inks in the patch, so that a test reading some inks in place of
        // others matches other pixels than the clicked ones.
        auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(image.get()));
        const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(image.get());
        for (std::size_t y = std::size_t(clicked.origin.y); y < std::size_t(CGRectGetMaxY(clicked)); ++y)
          for (std::size_t x = std::size_t(clicked.origin.x); x < std::size_t(CGRectGetMaxX(clicked)); ++x) {
            std::uint8_t* ink = p + (H - 1 - y) * rowBytes + 4 * x;
            ink[0] = 150, ink[1] = 90, ink[2] = 30, ink[3] = 10;
          }
      }
      if (kind == kSixteenBit) {
        // 60 levels of 65,535 more red: shown as the same 8-bit colour.
        CGContextSetRGBFillColor(image.get(), (40 * 257 + 60) / 65535.0, 80 / 255.0, 120 / 255.0, 1);
        CGContextFillRect(image.get(), near);
      }
      ODLayerList* layers = getLayerList(doc);
      layers->front()->setImageContext(image.get());
      if (kind == kLayers)
        // Below the current (top) layer: a partly clear green one over an opaque blue one.
        for (const auto& [r, g, b, clear] : {std::tuple{0, 200, 0, 55}, std::tuple{0, 0, 200, 0}}) {
          auto layer = std::make_shared<ODBitmapLayer>();
          layer->setImageContext(testsupport::solidContext(W, H, std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)).get());
          CGPtr<CGContext> alpha(ODQCreateGrayBitmapContext(W, H, 8));
          std::memset(CGBitmapContextGetData(alpha.get()), clear, CGBitmapContextGetBytesPerRow(alpha.get()) * H);
          layer->setImageAlphaContext(alpha.get());
          layers->push_back(layer);
        }
      d->silentSetDisplayXFactor(0.5);
      d->silentSetDisplayYFactor(0.5);
      d->setCurrentTool(21);
      return d;
    };
    DrawnView drawn;
    ODImageView& v = drawn.view;
    DrawingHost* drawing = drawn.drawing.get();
    auto shown = make();
    show(v, shown);
    const std::uint64_t before = hash(*shown);
    const std::vector<std::uint8_t> unchanged = drawing->draw();
    const CGPoint point = v.viewPointFromImagePoint(CGPointMake(40.5, 48.5));
    auto twin = make();
    clickAlone(*twin, v, point);

    v.mouseDown(at(point.x, point.y));
    v.mouseUp(at(point.x, point.y));
    drainMainQueue();
    ASSERT_EQ(drawing->frames.size(), 1u) << "frames on the screen before the picture's change";
    const std::vector<std::uint8_t>& first = drawing->frames[0];
    const std::vector<std::uint8_t> final = drawing->draw();
    ASSERT_EQ(first.size(), unchanged.size());
    ASSERT_EQ(final.size(), unchanged.size());
    // Each shown pixel covers 2 x 2 pixels of the picture; those a few pixels inside the
    // clicked patch are cleared, those a few pixels away from it are not (the reduction
    // mixes the patch's edge with its neighbours).
    const std::size_t w = W / 2;
    std::size_t inside = 0, outside = 0, wrongInside = 0, wrongOutside = 0;
    for (std::size_t i = 0; i < unchanged.size() / 4; ++i) {
      const double x = double(i % w) * 2 + 1, y = double(H) - double(i / w) * 2 - 1;  // the centre, y up
      const auto within = [&](CGRect r, double margin) {
        return x >= r.origin.x + margin && x <= CGRectGetMaxX(r) - margin && y >= r.origin.y + margin &&
               y <= CGRectGetMaxY(r) - margin;
      };
      bool finalMoved = false, firstMoved = false, apart = false;
      for (std::size_t k = 0; k < 4; ++k) {
        if (k == 3) continue;  // the unused byte
        const std::size_t at = 4 * i + k;
        finalMoved |= std::abs(int(final[at]) - int(unchanged[at])) > 2;
        firstMoved |= first[at] != unchanged[at];
        apart |= std::abs(int(final[at]) - int(first[at])) > 2;
      }
      if (within(clicked, 3)) {
        ++inside;
        if (!finalMoved || !firstMoved || apart) ++wrongInside;
      } else if (!within(CGRectInset(clicked, -3, -3), 0)) {
        ++outside;
        if (finalMoved || firstMoved) ++wrongOutside;
      }
    }
    EXPECT_GT(inside, 300u);
    EXPECT_GT(outside, 3000u);
    EXPECT_EQ(wrongInside, 0u) << "shown pixels of the cleared colour the first frame missed or showed otherwise";
    EXPECT_EQ(wrongOutside, 0u) << "shown pixels the click does not clear that moved";
    EXPECT_EQ(hash(*shown), hash(*twin));
    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(hash(*shown), before);
  }
  setParamConvertTransparencyToAlpha(params, 0);
}

}  // namespace
}  // namespace od
