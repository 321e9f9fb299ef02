#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Backend/Shared/Document/LayerList.h"
#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "Backend/Utils/HostServices.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using namespace testsupport;

class DataBridgeLayers : public CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    drainMainQueue();
    HostServices host;
    host.log = [this](const std::string& line) { logged.push_back(line); };
    installHostServices(host);
  }
  /// A model of one w x h layer whose pixel (x, y from the top) is (9x + 3, 5y + 1, 40).
  std::shared_ptr<ODImageDocumentDataBridge> model(std::size_t w = 12, std::size_t h = 8) {
    auto bridge = ODImageDocumentDataBridge::create();
    ODDocumentData* d = bridge->docData().get();
    auto picture = rgbContext(w, h, [](std::size_t x, std::size_t y) {
      return std::array<std::uint8_t, 3>{std::uint8_t(9 * x + 3), std::uint8_t(5 * y + 1), 40};
    });
    setImageDimensions(d, SInt64(w), SInt64(h));
    d->bildPtr()->BitsProPixel = 32;
    getLayerList(d)->front()->setImageContext(picture.get());
    manager = std::make_shared<ODUndoManager>();
    bridge->setUndoManager(manager);
    drainMainQueue();  // the layer's new image is announced later; not part of a test
    return bridge;
  }
  /// "will kind i j" / "did kind i j" of the indexed notices of "layers", and
  /// "useLayers" notices, in order.
  std::vector<std::string> layerEvents(ODImageDocumentDataBridge& bridge, const std::function<void()>& run) {
    std::vector<std::string> seen;
    auto indexed = bridge.addIndexedObserver(
        "layers", [&](const std::string&, KeyValueChange c, const KeyValueIndexedChange& what) {
          std::string text = (c == KeyValueChange::willChange ? "will " : "did ") + std::to_string(int(what.kind));
          for (std::size_t i : what.indexes) text += " " + std::to_string(i);
          seen.push_back(text);
        });
    auto plain = bridge.addObserver("useLayers", [&](const std::string& k, KeyValueChange c) {
      seen.push_back((c == KeyValueChange::willChange ? "will " : "did ") + k);
    });
    run();
    bridge.removeObserver(indexed);
    bridge.removeObserver(plain);
    return seen;
  }
  int imageContextPairs(ODImageDocumentDataBridge& bridge, const std::function<void()>& run, int* before = nullptr) {
    drainMainQueue();  // what earlier steps queued
    int count = 0;
    auto token = bridge.addObserver("imageContext", [&](const std::string&, KeyValueChange c) {
      if (c == KeyValueChange::didChange) ++count;
    });
    run();
    if (before) *before = count;
    drainMainQueue();
    bridge.removeObserver(token);
    return count;
  }
  std::shared_ptr<ODUndoManager> manager;
  std::vector<std::string> logged;
};

bool alphaAllOpaque(CGContextRef alpha) {
  if (!alpha) return false;
  const auto* base = static_cast<const std::uint8_t*>(CGBitmapContextGetData(alpha));
  const std::size_t used = CGBitmapContextGetWidth(alpha) * CGBitmapContextGetBitsPerPixel(alpha) / 8;
  for (std::size_t y = 0; y < CGBitmapContextGetHeight(alpha); ++y)
    for (std::size_t x = 0; x < used; ++x)
      if (base[y * CGBitmapContextGetBytesPerRow(alpha) + x] != 0) return false;
  return true;
}

// The first insertion makes the image layered before the insertion is announced; later
// ones only insert. Each layer in the list points back to the model.
TEST_F(DataBridgeLayers, InsertionMakesTheImageLayeredFirst) {
  auto bridge = model();
  auto background = bridge->objectInLayersAtIndex(0);
  bool layeredAtNotice = false, alphaAtNotice = false;
  auto token = bridge->addIndexedObserver("layers", [&](const std::string&, KeyValueChange c, const auto&) {
    if (c != KeyValueChange::willChange) return;
    layeredAtNotice = bridge->useLayers();
    alphaAtNotice = alphaAllOpaque(background->imageAlphaContext());
  });
  auto second = bridge->newBitmapLayer();
  EXPECT_EQ(layerEvents(*bridge, [&] { bridge->insertObjectInLayersAtIndex(second, 0); }),
            (std::vector<std::string>{"will useLayers", "did useLayers", "will 1 0", "did 1 0"}));
  bridge->removeObserver(token);
  EXPECT_TRUE(layeredAtNotice);
  EXPECT_TRUE(alphaAtNotice);
  EXPECT_EQ(second->imageData().get(), bridge.get());
  EXPECT_EQ(second->name(), "Layer");

  auto third = bridge->newBitmapLayer();
  auto fourth = bridge->newBitmapLayer();
  EXPECT_EQ(third->name(), "Layer 1");
  EXPECT_EQ(layerEvents(*bridge, [&] { bridge->insertLayersAtIndexes({third, fourth}, {1, 3}); }),
            (std::vector<std::string>{"will 1 1 3", "did 1 1 3"}));
  EXPECT_EQ(bridge->countOfLayers(), 4u);
  EXPECT_EQ(bridge->objectInLayersAtIndex(1), third);
  EXPECT_EQ(bridge->objectInLayersAtIndex(3), fourth);
}

TEST_F(DataBridgeLayers, RemovalReleasesTheLayerAndTheStampLayer) {
  auto bridge = model();
  auto a = bridge->newBitmapLayer(), b = bridge->newBitmapLayer();
  bridge->insertLayersAtIndexes({a, b}, {0, 1});
  bridge->docData()->setStampLayer(a);
  auto background = bridge->objectInLayersAtIndex(2);
  bridge->setCurrentLayerIndex(2);
  EXPECT_EQ(layerEvents(*bridge, [&] { bridge->removeObjectFromLayersAtIndex(1); }),
            (std::vector<std::string>{"will 2 1", "did 2 1"}));
  EXPECT_EQ(bridge->docData()->stampLayer(), a) << "another layer left";
  EXPECT_EQ(bridge->currentLayer(), background) << "the current layer stays current";
  EXPECT_EQ(b->imageData(), nullptr);
  bridge->removeObjectFromLayersAtIndex(0);
  EXPECT_EQ(bridge->docData()->stampLayer(), nullptr);
  // A layer that left is no longer followed: its changes say nothing.
  EXPECT_EQ(imageContextPairs(*bridge, [&] { b->setOpacity(0.5); }), 0);

  auto c = bridge->newBitmapLayer();
  auto old = bridge->objectInLayersAtIndex(0);
  EXPECT_EQ(layerEvents(*bridge, [&] { bridge->replaceObjectInLayersAtIndex(0, c); }),
            (std::vector<std::string>{"will 3 0", "did 3 0"}));
  EXPECT_EQ(old->imageData(), nullptr);
  EXPECT_EQ(c->imageData().get(), bridge.get());
}

TEST_F(DataBridgeLayers, UniqueNamesCountOnPastNineHundredNinetyNine) {
  auto bridge = model();
  auto named = [&](const std::string& name) {
    auto layer = bridge->newBitmapLayer();
    layer->setName(name);
    bridge->insertObjectInLayersAtIndex(layer, 0);
  };
  named("Layer");
  EXPECT_EQ(bridge->findUniqueLayerNameForName("Layer"), "Layer 1");
  named("Layer 1");
  EXPECT_EQ(bridge->findUniqueLayerNameForName("Layer"), "Layer 2");
  EXPECT_EQ(bridge->findUniqueLayerNameForName("Other"), "Other");
  for (int i = 2; i <= 999; ++i) named("Layer " + std::to_string(i));
  EXPECT_EQ(bridge->findUniqueLayerNameForName("Layer"), "Layer 1000");  // 999 is taken too
  named("Layer 1000");
  EXPECT_EQ(bridge->findUniqueLayerNameForName("Layer"), "Layer 1001");
}

TEST_F(DataBridgeLayers, CurrentLayerImageOnlyForTheLoneLayerAtTheOrigin) {
  auto bridge = model();
  auto top = bridge->newBitmapLayer();
  top->setVisible(false);
  bridge->insertObjectInLayersAtIndex(top, 0);
  bridge->setCurrentLayerIndex(1);
  EXPECT_TRUE(bridge->canUseCurrentLayerImage());
  bridge->currentLayer()->setPosition({0, 0.5});
  EXPECT_FALSE(bridge->canUseCurrentLayerImage());
  bridge->currentLayer()->setPosition({0, 0});
  top->setVisible(true);
  EXPECT_FALSE(bridge->canUseCurrentLayerImage());
  // An index beyond the list leaves the current layer.
  bridge->setCurrentLayerIndex(7);
  EXPECT_EQ(bridge->currentLayerIndex(), 1u);
}

// A rename is one undo step named "Layer Name"; a change of the look is announced once,
// after the event, as the model's "imageContext".
TEST_F(DataBridgeLayers, RenameUndoesAndLookChangesAreAnnouncedLater) {
  auto bridge = model();
  auto layer = bridge->objectInLayersAtIndex(0);
  const std::string original = layer->name();
  layer->setName("Sky");
  EXPECT_EQ(manager->undoActionName(), "Layer Name");
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(layer->name(), original);
  ASSERT_TRUE(manager->redo());
  EXPECT_EQ(layer->name(), "Sky");

  int immediately = -1;
  EXPECT_EQ(imageContextPairs(*bridge, [&] { layer->setOpacity(0.25); }, &immediately), 1);
  EXPECT_EQ(immediately, 0);
}

// The current layer's image is the layer alone at the image size with the document's
// transparent colour keyed out: a layer without alpha shows the background colour there.
TEST_F(DataBridgeLayers, CurrentLayerImageKeysOutTheTransparentColour) {
  auto bridge = model();
  T_BildRecS* r = bridge->docData()->bildPtr();
  r->TransparentRGB = RGBColor{30 * 257, 11 * 257, 40 * 257};  // pixel (3, 2) from the top
  r->TransparentAktiv = 1;
  r->HFarbe = RGBColor{0, 0, 65535};
  r->FarbModus = 5;  // RGB
  CGPtr<CGContext> image(bridge->createCurrentLayerImage());
  ASSERT_TRUE(image);
  ASSERT_EQ(CGBitmapContextGetWidth(image.get()), 12u);
  ASSERT_EQ(CGBitmapContextGetHeight(image.get()), 8u);
  EXPECT_EQ(rgbAt(image.get(), 3, 2), (std::array<std::uint8_t, 3>{0, 0, 255}));
  EXPECT_EQ(rgbAt(image.get(), 4, 2), (std::array<std::uint8_t, 3>{39, 11, 40}));
}

TEST_F(DataBridgeLayers, DeleteLayersLeavesOneEmptyBackground) {
  auto bridge = model();
  auto a = bridge->newBitmapLayer(), b = bridge->newBitmapLayer();
  bridge->insertLayersAtIndexes({a, b}, {0, 1});
  auto old = bridge->objectInLayersAtIndex(2);
  bridge->setCurrentLayerIndex(2);
  bridge->deleteLayers();
  ASSERT_EQ(bridge->countOfLayers(), 1u);
  auto left = bridge->objectInLayersAtIndex(0);
  // The current layer was among those removed: the one left is current.
  EXPECT_EQ(bridge->currentLayerIndex(), 0u);
  EXPECT_EQ(bridge->currentLayer(), left);
  EXPECT_EQ(left->name(), "Background Layer");
  EXPECT_EQ(left->imageContext(), nullptr);
  EXPECT_EQ(left->imageAlphaContext(), nullptr);
  for (const auto& gone : {a, b, old}) EXPECT_EQ(gone->imageData(), nullptr);
  EXPECT_EQ(imageContextPairs(*bridge, [&] { old->setVisible(false); }), 0);
}

// Making an image layered needs exactly one layer: with two it says so and changes nothing.
TEST_F(DataBridgeLayers, MakingLayeredWithTwoLayersChangesNothing) {
  auto bridge = model();
  getDocLayers(bridge->docData().get())->push_back(createDocBackgroundLayer());
  const auto events = layerEvents(*bridge, [&] { bridge->makeImageLayered(); });
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(bridge->useLayers());
  EXPECT_EQ(bridge->objectInLayersAtIndex(0)->imageAlphaContext(), nullptr);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("one layer"), std::string::npos);
}

// Each exported file holds its layer (Pillow reads it back); a second export writes
// beside the first, and a folder that cannot be written is logged.
TEST_F(DataBridgeLayers, ExportWritesEveryLayerBesideEarlierFiles) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::ScratchFolder folder;
  auto bridge = model(12, 8);
  auto top = bridge->newBitmapLayer();  // fully transparent
  bridge->insertObjectInLayersAtIndex(top, 0);
  bridge->exportAllLayersToURL(folder.path());
  bridge->exportAllLayersToURL(folder.path());
  for (const char* name : {"untitled layer 1.png", "untitled layer 2.png", "untitled layer 1 - 1.png",
                           "untitled layer 2 - 1.png"})
    EXPECT_TRUE(std::filesystem::exists(folder.file(name))) << name;
  const std::string script = R"(import sys
from PIL import Image
d = sys.argv[1]
for name in ('untitled layer 2.png', 'untitled layer 2 - 1.png'):
    im = Image.open(d + '/' + name).convert('RGBA')
    assert im.size == (12, 8), im.size
    want = [((9 * x + 3) & 255, (5 * y + 1) & 255, 40, 255) for y in range(8) for x in range(12)]
    assert list(im.getdata()) == want, name
for name in ('untitled layer 1.png', 'untitled layer 1 - 1.png'):
    im = Image.open(d + '/' + name).convert('RGBA')
    assert all(p[3] == 0 for p in im.getdata()), name
)";
  EXPECT_TRUE(test::runPython(folder.path(), script, "'" + folder.path() + "'"))
      << test::captureCommand("cat '" + folder.file("python.log") + "'");
  EXPECT_TRUE(logged.empty());
  bridge->exportAllLayersToURL(folder.file("missing"));
  EXPECT_EQ(logged.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(folder.file("missing")));
}

}  // namespace
}  // namespace od
