// The image view's test bench: a fake widget (host) that records what the view asks of
// it, a delegate that records what the view tells it, and pictures to show (made in
// memory, or drawn by Pillow and opened through the loader as a user's file would be).
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Views/ImageViews/ODImageView.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od::testsupport {

struct FakeImageViewHost : ODImageViewHost {
  double scale = 1;
  CGRect frame{};
  /// The visible part; empty means "the whole view".
  CGRect visible{};
  bool scrollView = false;
  CGSize content{};
  std::vector<CGPoint> scrolls;
  int tiles = 0;
  int wholeRedraws = 0;
  std::vector<CGRect> redrawnRects;
  std::string pasteboard;
  int pasteboardWrites = 0;

  double backingScaleFactor() const override { return scale; }
  void setFrame(CGRect f) override { frame = f; }
  CGRect visibleRect() const override {
    return CGRectIsEmpty(visible) ? CGRectMake(0, 0, frame.size.width, frame.size.height) : visible;
  }
  bool hasScrollView() const override { return scrollView; }
  CGSize contentSize() const override { return content; }
  void scrollPoint(CGPoint p) override { scrolls.push_back(p); }
  void tile() override { ++tiles; }
  void setNeedsDisplay() override { ++wholeRedraws; }
  void setNeedsDisplayInRect(CGRect r) override { redrawnRects.push_back(r); }
  void setPasteboardString(const std::string& text) override {
    pasteboard = text;
    ++pasteboardWrites;
  }
  std::vector<std::string> refusals;
  void refuseWithMessage(const std::string& message) override { refusals.push_back(message); }
};

struct RecordingImageViewDelegate : ODImageViewDelegate {
  std::set<ODImageViewAbility> abilities;
  mutable std::vector<ODImageViewAbility> asked;
  std::vector<std::string> calls;

  bool respondsTo(ODImageViewAbility a) const override {
    asked.push_back(a);
    return abilities.count(a) != 0;
  }
  void setHasSlice() override { calls.push_back("setHasSlice"); }
  void setCurrentSlice(ODSlice* s) override { calls.push_back(s ? "setCurrentSlice" : "setCurrentSlice nil"); }
  void zoomInImageView(ODImageView*) override { calls.push_back("zoomIn"); }
  bool imageViewCanZoomIn(ODImageView*) override { return true; }
};

class ImageViewFixture : public CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    host = std::make_shared<FakeImageViewHost>();
    view = std::make_unique<ODImageView>(host);
    undo = std::make_shared<ODUndoManager>();
  }
  void TearDown() override {
    view.reset();
    drainMainQueue();
    CoreFixture::TearDown();
  }

  /// A picture of one opaque RGB layer made in memory, with the fixture's undo manager.
  std::shared_ptr<ODImageDocumentDataBridge> picture(std::size_t width, std::size_t height) {
    auto bridge = ODImageDocumentDataBridge::create();
    ODDocumentData* d = bridge->docData().get();
    setImageDimensions(d, SInt64(width), SInt64(height));
    d->bildPtr()->BitsProPixel = 32;
    getLayerList(d)->front()->setImageContext(filledContext(width, height, 32, false, 3).get());
    bridge->silentSetDisplayXFactor(1);
    bridge->silentSetDisplayYFactor(1);
    bridge->setUndoManager(undo);
    return bridge;
  }

  /// The same picture in one colour.
  std::shared_ptr<ODImageDocumentDataBridge> solidPicture(std::size_t width, std::size_t height, std::uint8_t r,
                                                          std::uint8_t g, std::uint8_t b) {
    auto bridge = picture(width, height);
    getLayerList(bridge->docData().get())->front()->setImageContext(solidContext(width, height, r, g, b).get());
    return bridge;
  }

  /// A gradient picture drawn by Pillow and opened from its PNG file; null (and the test
  /// fails) when Pillow or the loader cannot make it.
  std::shared_ptr<ODImageDocumentDataBridge> pillowPicture(int width, int height) {
    const std::string path = folder.file("picture.png");
    const bool made = test::runPython(
        folder.path(),
        "import sys\n"
        "from PIL import Image\n"
        "w, h = " + std::to_string(width) + ", " + std::to_string(height) + "\n"
        "img = Image.new('RGB', (w, h))\n"
        "img.putdata([((x * 7) % 256, (y * 5) % 256, ((x + y) * 3) % 256) for y in range(h) for x in range(w)])\n"
        "img.save(sys.argv[1])\n",
        path);
    EXPECT_TRUE(made) << "Pillow did not draw the picture";
    if (!made) return nullptr;
    std::int64_t error = 0;
    auto bridge = ODLoaderBridge::documentDataForURL(path, &error);
    EXPECT_TRUE(bridge) << "the loader answered " << error;
    if (bridge) bridge->setUndoManager(undo);
    return bridge;
  }

  /// The event at the view point of an image point (half a point in, on the pixel).
  ODImageViewEvent at(CGPoint imagePoint, bool command = false, int clicks = 1) const {
    ODImageViewEvent e;
    const CGPoint v = view->viewPointFromImagePoint(imagePoint);
    e.locationInWindow = CGPointMake(v.x + 0.5, v.y + 0.5);
    e.command = command;
    e.clickCount = clicks;
    return e;
  }
  /// A press at the first point, drags through the others, the release at the last.
  void drag(const std::vector<CGPoint>& points, bool command = false) {
    view->mouseDown(at(points.front(), command));
    for (std::size_t i = 1; i < points.size(); ++i) view->mouseDragged(at(points[i], command));
    view->mouseUp(at(points.back(), command));
  }

  test::ScratchFolder folder;
  std::shared_ptr<FakeImageViewHost> host;
  std::unique_ptr<ODImageView> view;
  std::shared_ptr<ODUndoManager> undo;
};

}  // namespace od::testsupport
