#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>

#include "Backend/Shared/Editing/PendingAdjustmentValues.h"
#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "tests/ImageViewTestSupport.h"

namespace od {
namespace {

using testsupport::ContextPtr;
using testsupport::ImageViewFixture;

/// The view drawn whole into an opaque 8-bit context at the backing scale.
ContextPtr drawnView(ODImageView& view, double scale) {
  const CGRect b = view.bounds();
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  ContextPtr c(CGBitmapContextCreate(nullptr, std::size_t(b.size.width * scale), std::size_t(b.size.height * scale),
                                     8, 0, rgb.get(), kCGImageAlphaNoneSkipLast));
  CGContextScaleCTM(c.get(), scale, scale);
  view.drawRect(c.get(), b);
  return c;
}

std::set<std::array<int, 3>> coloursOf(CGContextRef c) {
  std::set<std::array<int, 3>> colours;
  const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
  const std::size_t w = CGBitmapContextGetWidth(c), h = CGBitmapContextGetHeight(c);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint8_t* q = p + y * CGBitmapContextGetBytesPerRow(c) + x * 4;
      colours.insert({q[0], q[1], q[2]});
    }
  return colours;
}

bool sameBytes(CGContextRef a, CGContextRef b) {
  const std::size_t n = CGBitmapContextGetBytesPerRow(a) * CGBitmapContextGetHeight(a);
  return n == CGBitmapContextGetBytesPerRow(b) * CGBitmapContextGetHeight(b) &&
         std::memcmp(CGBitmapContextGetData(a), CGBitmapContextGetData(b), n) == 0;
}

class ImageViewDrawing : public ImageViewFixture {
 protected:
  void SetUp() override {
    ImageViewFixture::SetUp();
    defaults->setBool(false, "ODGradientFrame");
    params = ODImageDocumentDataBridge::sharedContext()->paramPtr();
  }
  /// Zoom as view points per image pixel at the host's backing scale.
  void zoom(const std::shared_ptr<ODImageDocumentDataBridge>& data, double fx, double fy) {
    data->silentSetDisplayXFactor(fx * host->scale);
    data->silentSetDisplayYFactor(fy * host->scale);
    view->clearCachedScaledImage();
    view->invalidateSize();
  }
  /// A checker of single pixels in two colours, drawn by Pillow and opened as a file.
  std::shared_ptr<ODImageDocumentDataBridge> pillowChecker(int width, int height) {
    const std::string path = folder.file("checker.png");
    const bool made = test::runPython(folder.path(),
                                      "import sys\nfrom PIL import Image\n"
                                      "w, h = " + std::to_string(width) + ", " + std::to_string(height) + "\n"
                                      "img = Image.new('RGB', (w, h))\n"
                                      "img.putdata([(200, 30, 30) if (x + y) % 2 else (20, 40, 220)"
                                      " for y in range(h) for x in range(w)])\n"
                                      "img.save(sys.argv[1])\n",
                                      path);
    EXPECT_TRUE(made);
    std::int64_t error = 0;
    auto bridge = made ? ODLoaderBridge::documentDataForURL(path, &error) : nullptr;
    EXPECT_TRUE(bridge) << "the loader answered " << error;
    return bridge;
  }
  T_ParameterRec* params = nullptr;
};

// The quality and the image drawn follow the zoom per axis: reductions of at most 0.95
// use the preference, anything larger none; fewer device pixels than image pixels on
// either axis take the backing-size cache.
TEST_F(ImageViewDrawing, InterpolationAndCacheFollowTheZoomPerAxis) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  host->scale = 2;
  auto data = pillowChecker(40, 40);
  ASSERT_TRUE(data);
  view->setImageData(data);
  struct Case {
    double fx, fy;
    std::int64_t preference;
    CGInterpolationQuality quality;
    bool scaledCache;
    bool exactColours;  // only the checker's two colours appear
  };
  const Case cases[] = {
      {0.951, 0.5, 3, kCGInterpolationNone, false, true},  {0.95, 0.95, 3, kCGInterpolationHigh, false, false},
      {0.95, 0.95, 2, kCGInterpolationMedium, false, false}, {0.95, 0.95, 7, kCGInterpolationDefault, false, false},
      {0.75, 0.75, 0, kCGInterpolationNone, false, true},  {0.4, 0.6, 3, kCGInterpolationHigh, true, false},
      {4, 4, 3, kCGInterpolationNone, false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.fx << " x " << k.fy << ", preference " << k.preference);
    defaults->setInteger(k.preference, "ODDisplayInterpolation");
    zoom(data, k.fx, k.fy);
    ContextPtr c = drawnView(*view, host->scale);
    EXPECT_EQ(CGContextGetInterpolationQuality(c.get()), k.quality);
    EXPECT_EQ(!CGRectIsEmpty(view->cachedScaledImageRect()), k.scaledCache);
    const auto colours = coloursOf(c.get());
    const std::set<std::array<int, 3>> two = {{200, 30, 30}, {20, 40, 220}};
    if (k.exactColours)
      EXPECT_EQ(colours, two);
    else
      EXPECT_GT(colours.size(), 2u);
  }
}

// The overlay steps run by mode: the grids over the plain picture, nothing over the
// effect preview or a filter preview without a selection, the live grid in the
// brightness mode while asked for, the pixel grid only above 3.9.
TEST_F(ImageViewDrawing, OverlaysRunOnlyInTheirModes) {
  auto data = picture(60, 40);
  view->setImageData(data);
  setParamGridDistanceX(params, 10);
  setParamGridDistanceY(params, 10);
  setParamGridDisplayMode(params, 1);
  setParamGridColor(params, RGBColor{65535, 65535, 65535});
  setParamLiveGridDistance(params, 10);
  setParamLiveGridColor(params, RGBColor{65535, 65535, 65535});

  enum class Mode { plain, effectPreview, filterPreview };
  struct Case {
    const char* name;
    Mode mode;
    bool grid, pixelGrid, showWhileRotating;
    std::int32_t kind;
    double factor;
    bool overlay;
  };
  const Case cases[] = {
      {"grid", Mode::plain, true, false, false, 0, 1, true},
      {"nothing asked", Mode::plain, false, false, false, 0, 1, false},
      {"effect preview", Mode::effectPreview, true, true, false, 0, 4, false},
      {"filter preview", Mode::filterPreview, true, true, false, 0, 4, false},
      {"filter preview, kind 10", Mode::filterPreview, false, false, true, 10, 1, true},
      {"live grid in kind 10", Mode::plain, false, false, true, 10, 1, true},
      {"pixel grid at 4", Mode::plain, false, true, false, 0, 4, true},
      {"pixel grid at 3.9", Mode::plain, false, true, false, 0, 3.9, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    zoom(data, k.factor, k.factor);
    data->setSpecialToolKind(0);
    setParamGridActive(params, 0);
    setParamIsGridDisplay(params, 0);
    setParamShowPixelsBounds(params, 0);
    setDocShowGridWhileAdjustRotate(data->docData().get(), false);
    CIImageRef input = CIImage::imageWithCGImage(view->cachedImage());
    const auto enter = [&] {
      if (k.mode == Mode::effectPreview) view->startFullScreenPreviewMode();
      if (k.mode == Mode::filterPreview) view->setOriginalFilterImage(input);
    };
    const auto leave = [&] {
      view->stopFullScreenPreviewMode();
      view->setOriginalFilterImage(nullptr);
    };
    enter();
    ContextPtr without = drawnView(*view, 1);
    leave();

    data->setSpecialToolKind(k.kind);
    setParamGridActive(params, k.grid);
    setParamIsGridDisplay(params, k.grid);
    setParamShowPixelsBounds(params, k.pixelGrid);
    setDocShowGridWhileAdjustRotate(data->docData().get(), k.showWhileRotating);
    enter();
    ContextPtr with = drawnView(*view, 1);
    leave();
    EXPECT_EQ(!sameBytes(without.get(), with.get()), k.overlay);
  }
}

// The live rotation turns the picture about the line's start; a line of no length
// draws it upright.
TEST_F(ImageViewDrawing, LiveRotationTurnsThePicture) {
  auto data = picture(40, 40);
  view->setImageData(data);
  setParamIsLiveGridDisplay(params, 0);  // the live grid would be drawn over it
  ContextPtr upright = drawnView(*view, 1);
  data->setSpecialToolKind(6);
  view->setRotationPoints(CGPointMake(20, 20), CGPointMake(20, 20));
  EXPECT_TRUE(sameBytes(upright.get(), drawnView(*view, 1).get()));
  view->setRotationPoints(CGPointMake(20, 20), CGPointMake(30, 25));
  EXPECT_FALSE(sameBytes(upright.get(), drawnView(*view, 1).get()));
  data->setSpecialToolKind(0);
  EXPECT_TRUE(sameBytes(upright.get(), drawnView(*view, 1).get()));
}

class ImageViewFilterPreview : public ImageViewDrawing {};

TEST_F(ImageViewFilterPreview, SettersCompareByIdentity) {
  auto data = picture(20, 10);
  view->setImageData(data);
  CIImageRef input = CIImage::imageWithCGImage(view->cachedImage());
  CIImageRef output = CIImage::imageWithCGImage(view->cachedImage());
  view->setOriginalFilterImage(input);
  view->setOutputFilterImage(output, true);
  view->setOriginalFilterImage(input);  // the same input keeps the output
  EXPECT_EQ(view->outputFilterImage(), output);
  view->setOutputFilterImage(output, false);  // the same output keeps its flag
  EXPECT_TRUE(view->useOriginalImageAsBackground());
  view->setOriginalFilterImage(CIImage::imageWithCGImage(view->cachedImage()));
  EXPECT_EQ(view->outputFilterImage(), nullptr);
  EXPECT_FALSE(view->useOriginalImageAsBackground());

  // The entries stay shared with the caller; a key without an entry changes nothing.
  auto entry = std::make_shared<ODFilterVectorEntry>(ODFilterVectorEntry{CIVector{1, 2}, false});
  auto vectors = std::make_shared<const ODFilterVectors>(ODFilterVectors{{"inputCenter", entry}});
  view->setFilterVectors(vectors);
  view->setFilterVector(CIVector{5, 6}, "inputCenter");
  view->setFilterVector(CIVector{7, 8}, "inputPoint");
  EXPECT_EQ(entry->value, (CIVector{5, 6}));
  EXPECT_EQ(view->filterVectors().size(), 1u);
}

TEST_F(ImageViewFilterPreview, RenderingKeepsTheDepthAndTheInputsSize) {
  struct Case {
    std::size_t bits;
    bool gray;
    std::size_t renderedBits;  // 16-bit colour in RGBA16; grey in the default 8-bit format
  };
  for (const Case& k : {Case{32, false, 8}, Case{64, false, 16}, Case{16, true, 8}}) {
    SCOPED_TRACE(k.bits);
    auto data = picture(20, 10);
    data->docData()->bildPtr()->BitsProPixel = SInt16(k.bits);
    getLayerList(data->docData().get())->front()->setImageContext(testsupport::filledContext(20, 10, k.bits, k.gray, 9).get());
    ASSERT_EQ(data->isGrayImage(), k.gray);
    view->setImageData(data);
    view->reloadImage();
    CIImageRef input = CIImage::imageWithCGImage(view->cachedImage());
    EXPECT_EQ(view->newFilterOutputImage(), nullptr);  // no output yet
    view->setOriginalFilterImage(input);
    view->setOutputFilterImage(input->imageByCroppingToRect(CGRectMake(0, 0, 5, 5)), true);
    CGPtr<CGImage> rendered(view->newFilterOutputImage());
    ASSERT_TRUE(rendered);
    EXPECT_EQ(CGImageGetWidth(rendered.get()), 20u);
    EXPECT_EQ(CGImageGetHeight(rendered.get()), 10u);
    CGPtr<CGImage> alone(view->newFilterOutputImageWithInputImage(input.get(), input.get(), false));
    ASSERT_TRUE(alone);
    EXPECT_EQ(CGImageGetBitsPerComponent(alone.get()), k.renderedBits);
    view->setOriginalFilterImage(nullptr);
  }
}


/// An opaque RGB layer of one colour at the position (image pixels).
std::shared_ptr<ODBitmapLayer> solidLayer(std::size_t w, std::size_t h, std::array<int, 3> rgb, CGPoint at) {
  ContextPtr c(ODQCreateBitmapContextForColorModel(w, h, 32, kODQModelRGB, false));
  CGContextSetRGBFillColor(c.get(), rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0, 1);
  CGContextFillRect(c.get(), CGRectMake(0, 0, double(w), double(h)));
  auto layer = std::make_shared<ODBitmapLayer>();
  layer->setImageContext(c.get());
  layer->setPosition(at);
  return layer;
}

// The filtered current layer lies between its neighbours: the layer behind first, then
// the filter's output, then the layer in front. With a selection the unfiltered picture
// stays outside it.
TEST_F(ImageViewFilterPreview, FilteredLayerIsDrawnBetweenTheLayersBehindAndInFront) {
  const std::array<int, 3> front{0, 200, 0}, current{90, 90, 90}, behind{200, 0, 0}, filtered{0, 0, 200};
  auto data = picture(40, 30);
  ODLayerList* layers = getLayerList(data->docData().get());
  layers->clear();
  layers->push_back(solidLayer(10, 30, front, CGPointMake(0, 0)));  // over the left quarter only
  layers->push_back(solidLayer(40, 30, current, CGPointMake(0, 0)));
  layers->push_back(solidLayer(40, 30, behind, CGPointMake(0, 0)));
  setCurrentLayerIndex(data->docData().get(), 1);
  view->setImageData(data);
  view->reloadImage();
  ASSERT_EQ(data->currentLayer(), (*layers)[1]);

  ContextPtr output(testsupport::filledContext(40, 30, 32, false, 0));
  CGContextSetRGBFillColor(output.get(), 0, 0, 200 / 255.0, 1);
  CGContextFillRect(output.get(), CGRectMake(0, 0, 40, 30));
  CGPtr<CGImage> outputImage(CGBitmapContextCreateImage(output.get()));
  CGPtr<CGImage> inputImage(CGBitmapContextCreateImage((*layers)[1]->imageContext()));
  view->setOriginalFilterImage(CIImage::imageWithCGImage(inputImage.get()));
  view->setOutputFilterImage(CIImage::imageWithCGImage(outputImage.get()), false);

  const auto colourAt = [&](CGContextRef c, std::size_t x) {
    const std::uint8_t* p = testsupport::pixelAt(c, x, 15);
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  ContextPtr plain = drawnView(*view, 1);
  EXPECT_EQ(colourAt(plain.get(), 5), front);
  EXPECT_EQ(colourAt(plain.get(), 30), filtered);

  // Only the picture is compared: the selection's darkening and rotation handle stay off.
  defaults->setBool(false, "ODDarkenUnselectedArea");
  defaults->setBool(false, "ODSelectionShowRotationOption");
  CGPtr<CGPath> right(CGPathCreateMutable());
  CGPathAddRect(right.get(), nullptr, CGRectMake(20, 0, 20, 30));
  view->setSelectionShape(right.get());
  // The picture alone: without the darkening and the rotation handle over the selection.
  defaults->setBool(false, "ODDarkenUnselectedArea");
  defaults->setBool(false, "ODSelectionShowRotationOption");
  ContextPtr selected = drawnView(*view, 1);
  EXPECT_EQ(colourAt(selected.get(), 5), front);
  EXPECT_EQ(colourAt(selected.get(), 15), current);  // outside the selection: unfiltered
  EXPECT_EQ(colourAt(selected.get(), 30), filtered);
  view->setOriginalFilterImage(nullptr);
}

}  // namespace
}  // namespace od
