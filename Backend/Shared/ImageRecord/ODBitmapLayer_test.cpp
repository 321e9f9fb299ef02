/*
 * Checks a layer's placement, thumbnail cache, name validation, copying and keyed coding against
 * values worked out by hand. The helpers build layers over real bitmap contexts, and a small
 * document class supplies the canvas size that thumbnails need. The coding test registers the
 * decoder first, then makes a round trip, reads the archive with an outside tool and feeds in
 * archives with bad or missing values.
 */
#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Backend/Utils/ODQContexts.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using ContextPtr = CGPtr<CGContext>;

// Fills whole rows, padding included, with one value. As a layer's alpha, 0 means opaque
// throughout.
ContextPtr grey(std::size_t w, std::size_t h, std::uint8_t value) {
  ContextPtr c(ODQCreateGrayBitmapContext(w, h, 8));
  std::memset(CGBitmapContextGetData(c.get()), value, CGBitmapContextGetBytesPerRow(c.get()) * h);
  return c;
}

// The temporary pointer gives up its reference at the end of the statement; the layer's own retain
// keeps the context alive.
std::shared_ptr<ODBitmapLayer> layerOfSize(std::size_t w, std::size_t h) {
  auto layer = std::make_shared<ODBitmapLayer>();
  layer->setImageContext(ContextPtr(ODQCreateXRGBBitmapContext(w, h)).get());
  return layer;
}

// A tolerance is needed because the cosine of the double nearest to pi / 2 is a tiny number rather
// than 0.
void expectNear(CGPoint a, CGPoint b, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, 1e-9) << what;
  EXPECT_NEAR(a.y, b.y, 1e-9) << what;
}

void expectNear(CGRect a, CGRect b, const std::string& what) {
  expectNear(a.origin, b.origin, what);
  EXPECT_NEAR(a.size.width, b.size.width, 1e-9) << what;
  EXPECT_NEAR(a.size.height, b.size.height, 1e-9) << what;
}

// Places a 100 x 50 layer in four ways and checks where its origin, its frame and its anchor land.
// In the scaled case the anchor is layer point (50, 25), so the origin lands at 200 - 2 * 50 = 100
// and 300 - 0.5 * 25 = 287.5. In the half turn the far corner (100, 50) goes to (-90, -40), which
// becomes the frame's origin.
TEST(ODBitmapLayer, Placement) {
  struct Case {
    const char* what;
    CGPoint anchor, position;
    double angle;
    CGSize scale;
    CGPoint origin;  // where layer point (0, 0) lands
    CGRect frame;
  };
  const double pi = std::numbers::pi;
  const Case cases[] = {
      {"defaults: a move to the position", {0, 0}, {7, 9}, 0, {1, 1}, {7, 9}, {7, 9, 100, 50}},
      {"quarter turn about the centre", {0.5, 0.5}, {200, 300}, pi / 2, {1, 1}, {225, 250}, {175, 250, 50, 100}},
      {"scaled about the centre", {0.5, 0.5}, {200, 300}, 0, {2, 0.5}, {100, 287.5}, {100, 287.5, 200, 25}},
      {"half turn about the corner", {0, 0}, {10, 10}, pi, {1, 1}, {10, 10}, {-90, -40, 100, 50}},
  };
  for (const Case& c : cases) {
    auto layer = layerOfSize(100, 50);
    layer->setAnchorPoint(c.anchor);
    layer->setPosition(c.position);
    layer->setAngle(c.angle);
    layer->setScale(c.scale);
    expectNear(layer->convertPointFromLayerSpace(CGPointMake(0, 0)), c.origin, c.what);
    expectNear(layer->frame(), c.frame, c.what);
    // The anchor stays where the position says, whatever the turn and scale.
    expectNear(layer->convertPointFromLayerSpace(layer->transformCenterPoint()), c.position, c.what);
    // The round trip through the inverse must also hold for points outside the layer.
    for (CGPoint p : {CGPoint{0, 0}, CGPoint{13.25, -4}, CGPoint{99, 49}, CGPoint{-1000, 3e4}})
      expectNear(layer->convertPointToLayerSpace(layer->convertPointFromLayerSpace(p)), p, c.what);
  }
  // With no image context, bounds and frame are the zero rectangle.
  ODBitmapLayer empty;
  EXPECT_EQ(empty.bounds(), CGRectZero);
  EXPECT_EQ(empty.frame(), CGRectZero);
  EXPECT_EQ(empty.type(), 1u);
}

// The least a document needs here: a canvas size and no undo manager.
struct Canvas : ODImageDocumentData {
  double w, h;
  Canvas(double w, double h) : w(w), h(h) {}
  ODUndoManaging* undoManager() override { return nullptr; }
  double imageWidth() const override { return w; }
  double imageHeight() const override { return h; }
};

// Checks the thumbnail's size for wide, tall and square canvases, then which changes drop the
// cache, and last the thumbnail of a layer whose document is gone.
TEST(ODBitmapLayer, PreviewImageSizeAndCache) {
  struct Case {
    double w, h;
    CGSize size;
  };
  // A 400 x 100 canvas has a 36 x 9 tile, and 4 points of margin each way make 40 x 13. The square
  // one has ratio 1 and takes the wide branch with the same result on both sides.
  for (const Case& c : {Case{400, 100, {40, 13}}, Case{100, 400, {13, 40}}, Case{50, 50, {40, 40}}}) {
    auto document = std::make_shared<Canvas>(c.w, c.h);
    auto layer = layerOfSize(std::size_t(c.w), std::size_t(c.h));
    // The layer holds the document weakly, so the local pointer has to live until the thumbnail is
    // built.
    layer->setImageData(document);
    const ODLayerPreviewImage& preview = layer->previewImage();
    EXPECT_EQ(preview.size, c.size) << c.w << " x " << c.h;
    ASSERT_TRUE(preview.representation2x);
    EXPECT_EQ(CGBitmapContextGetWidth(preview.representation2x.get()), std::size_t(2 * c.size.width));
  }

  auto document = std::make_shared<Canvas>(400, 100);
  auto layer = layerOfSize(400, 100);
  layer->setImageData(document);
  std::vector<std::string> notices;
  layer->addObserver("previewImage", [&](const std::string& key, KeyValueChange change) {
    if (change == KeyValueChange::didChange) notices.push_back(key);
  });
  std::vector<std::string> transformNotices;
  layer->addObserver("transform", [&](const std::string& key, KeyValueChange change) {
    if (change == KeyValueChange::didChange) transformNotices.push_back(key);
  });
  // Fills the cache first; otherwise the check after the anchor change would have nothing to find.
  layer->previewImage();
  layer->setAnchorPoint(CGPointMake(0.5, 0.5));
  EXPECT_TRUE(layer->hasCachedPreviewImage()) << "the anchor point notifies but keeps the cache";
  EXPECT_FALSE(notices.empty());
  layer->setAngle(0.25);
  EXPECT_FALSE(layer->hasCachedPreviewImage()) << "a turn drops the cache";
  // One notice in total: the anchor change before the turn does not touch "transform".
  EXPECT_EQ(transformNotices.size(), 1u);
  // Rebuilt before the next change, so that an empty cache afterwards can be put down to that
  // change alone.
  layer->previewImage();
  layer->setVisible(false);
  EXPECT_FALSE(layer->hasCachedPreviewImage());
  layer->previewImage();
  layer->setImageAlphaContext(grey(400, 100, 0).get());
  EXPECT_FALSE(layer->hasCachedPreviewImage());

  // Without its document the thumbnail is the backdrop alone.
  document.reset();
  // The local pointer was the last owner, so the weak reference now yields null.
  EXPECT_EQ(layer->imageData(), nullptr);
  // The canvas now counts as 0 x 0, the tile size is zero and drawing takes the backdrop branch,
  // whose size is the backdrop's own, without margin.
  layer->updateLayerPreviewImage();
  const CGSize backgroundSize{double(CGImageGetWidth(ODBitmapLayer::layerBackground())),
                              double(CGImageGetHeight(ODBitmapLayer::layerBackground()))};
  EXPECT_EQ(layer->previewImage().size, backgroundSize);
}

// An empty proposal is replaced by the current name; any other proposal passes unchanged.
TEST(ODBitmapLayer, EmptyNameKeepsTheOldOne) {
  ODBitmapLayer layer;
  layer.setName("Sky");
  std::string proposed;
  EXPECT_TRUE(layer.validateName(&proposed));
  EXPECT_EQ(proposed, "Sky");
  proposed = "Sea";
  EXPECT_TRUE(layer.validateName(&proposed));
  EXPECT_EQ(proposed, "Sea");
}

// The settings all differ from those of a new layer, so one that copy left out would show up as
// its default.
TEST(ODBitmapLayer, CopiesAreIndependent) {
  auto layer = layerOfSize(4, 3);
  layer->setImageAlphaContext(grey(4, 3, 0x40).get());
  layer->setName("Top");
  layer->setOpacity(0.5);
  layer->setBlendMode(3);
  layer->setAnchorPoint(CGPointMake(0.25, 0.75));
  layer->setPosition(CGPointMake(5, 6));
  layer->setAngle(1.5);
  layer->setScale(CGSize{2, 3});
  layer->setVisible(false);
  auto copy = layer->copy();
  EXPECT_EQ(copy->name(), "Top");
  EXPECT_EQ(copy->opacity(), 0.5);
  EXPECT_EQ(copy->blendMode(), 3);
  EXPECT_EQ(copy->anchorPoint(), CGPointMake(0.25, 0.75));
  EXPECT_EQ(copy->position(), CGPointMake(5, 6));
  EXPECT_EQ(copy->angle(), 1.5);
  EXPECT_EQ(copy->scale(), (CGSize{2, 3}));
  EXPECT_FALSE(copy->visible());
  ASSERT_NE(copy->imageAlphaContext(), nullptr);
  // Different pointers alone do not prove that the pixels are separate, so the test goes on to
  // write into the copy and read the original.
  ASSERT_NE(copy->imageAlphaContext(), layer->imageAlphaContext());
  ASSERT_NE(copy->imageContext(), layer->imageContext());
  auto* copied = static_cast<std::uint8_t*>(CGBitmapContextGetData(copy->imageAlphaContext()));
  EXPECT_EQ(copied[0], 0x40);
  copied[0] = 0xFF;
  // Byte 0 of an XRGB pixel is the unused one, so this writes the first colour byte.
  static_cast<std::uint8_t*>(CGBitmapContextGetData(copy->imageContext()))[1] = 0x77;
  EXPECT_EQ(static_cast<std::uint8_t*>(CGBitmapContextGetData(layer->imageAlphaContext()))[0], 0x40);
  EXPECT_NE(static_cast<std::uint8_t*>(CGBitmapContextGetData(layer->imageContext()))[1], 0x77);
}

// Null when the data does not unarchive to the wrapper class.
std::shared_ptr<ODBitmapLayer> decode(const std::vector<std::uint8_t>& data) {
  auto archived = KeyedUnarchiver::unarchiveObjectOfClass<ODBitmapLayerArchive>(data);
  return archived ? archived->layer : nullptr;
}

// Covers the written form, the values read back, numbers that are not finite and an archive
// without keys.
TEST(ODBitmapLayer, KeyedCoding) {
  OD_REQUIRE_INSTALLED(od::test::haveTool("plistutil"), "plistutil (libplist-utils)");
  // Has to come before the first decode, since the unarchiver finds the layer's decoder by this
  // class name.
  ODBitmapLayer::registerArchiveClass();
  auto layer = layerOfSize(8, 8);
  layer->setName("Shade");
  layer->setOpacity(0.3);
  layer->setBlendMode(2);
  layer->setAnchorPoint(CGPointMake(0.5, 0.25));
  layer->setPosition(CGPointMake(-3, 40.5));
  layer->setAngle(std::numbers::pi / 3);
  layer->setScale(CGSize{1.5, 0.75});
  layer->setVisible(true);
  const std::vector<std::uint8_t> data = KeyedArchiver::archivedDataWithRootObject(ODBitmapLayerArchive(layer));

  od::test::ScratchFolder folder;
  ASSERT_TRUE(od::test::writeFileBytes(folder.file("layer.plist"), data));
  bool ok = false;
  const std::string xml = od::test::captureCommand("plistutil -i " + folder.file("layer.plist") + " -f xml", &ok);
  ASSERT_TRUE(ok);
  // The angle brackets make the match cover a whole element text, so a key that is merely part of
  // a longer word does not count.
  for (const char* key : {"name", "opacity", "blendMode", "anchorPoint", "position", "angle", "scale", "visible",
                          "ODBitmapLayer", "Shade"})
    EXPECT_NE(xml.find(std::string(">") + key + "<"), std::string::npos) << key << "\n" << xml;

  auto back = decode(data);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->name(), "Shade");
  EXPECT_EQ(back->opacity(), double(float(0.3))) << "opacity travels as a 32-bit float";
  EXPECT_EQ(back->blendMode(), 2);
  EXPECT_EQ(back->anchorPoint(), CGPointMake(0.5, 0.25));
  EXPECT_EQ(back->position(), CGPointMake(-3, 40.5));
  // Exact equality is right here, because the angle is coded as a double and not narrowed as the
  // opacity is.
  EXPECT_EQ(back->angle(), std::numbers::pi / 3);
  EXPECT_EQ(back->scale(), (CGSize{1.5, 0.75}));
  EXPECT_TRUE(back->visible());
  EXPECT_EQ(back->imageContext(), nullptr) << "pixels are not part of the coded form";

  // Values that are not finite keep the defaults of a bare layer.
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // A wrapper without a layer encodes nothing, so this archive names the class but has none of its
  // keys.
  const std::vector<std::uint8_t> poisoned = KeyedArchiver::archivedDataWithRootObject(ODBitmapLayerArchive(nullptr));
  // Claims the layer's class names, so its archive goes through the layer's own decoder with the
  // bad number in place.
  struct Poison : ArchivableObject {
    double v;
    explicit Poison(double v) : v(v) {}
    std::vector<std::string> archiveClassNames() const override { return {"ODBitmapLayer", "NSObject"}; }
    void encodeWithCoder(KeyedArchiver& coder) const override {
      coder.encodeDouble(v, "opacity");
      coder.encodeValueObject(PropertyValue(v), "angle");
      // Just one coordinate is bad in this pair and in the next; the good one must be dropped with
      // it, giving scale (1, 1) and not (1, 2).
      coder.encodeObject(ArchivedGeometryValue::pointValue(v, 2), "scale");
      coder.encodeObject(ArchivedGeometryValue::pointValue(1, v), "position");
    }
  };
  for (double bad : {nan, inf, -inf}) {
    auto b = decode(KeyedArchiver::archivedDataWithRootObject(Poison(bad)));
    ASSERT_TRUE(b);
    // Opacity falls back to the 0 of a decoded layer, not to the 1 that the constructor sets.
    EXPECT_EQ(b->opacity(), 0);
    EXPECT_EQ(b->angle(), 0);
    EXPECT_EQ(b->scale(), (CGSize{1, 1}));
    EXPECT_EQ(b->position(), CGPointMake(0, 0));
    EXPECT_FALSE(b->visible());
  }
  auto bare = decode(poisoned);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->scale(), (CGSize{1, 1})) << "missing keys keep the defaults";
}

}  // namespace
}  // namespace od
