// The selection tools' test bench: a picture of 100 x 80 shown at 100 % without margins
// (a view point is an image point), a delegate that records what the view tells the
// window, and presses, drags and releases made as the widget hands them on.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "tests/ImageViewTestSupport.h"

namespace od::testsupport {

struct SelectionRecordingDelegate : ODImageViewDelegate {
  std::vector<std::string> calls;
  std::vector<CGSize> sizes;
  int positions = 0;
  bool respondsTo(ODImageViewAbility) const override { return true; }
  void updatePositionInImageView(ODImageView*, CGPoint) override { ++positions; }
  void updateSelectionInImageView(ODImageView*, CGSize s) override { sizes.push_back(s); }
  void setSelectionModeActiveInImageView(ODImageView*, bool on) override {
    calls.push_back(on ? "modeOn" : "modeOff");
  }
  void setRectangleSelectionInImageView(ODImageView*, bool on) override { calls.push_back(on ? "rectOn" : "rectOff"); }
};

/// A host that also records the commands sent to the first responder.
struct SelectionHost : FakeImageViewHost {
  std::vector<std::string> actions;
  bool key = true, command = false;
  std::vector<ODImageViewCursor> cursors;
  void sendActionToFirstResponder(const std::string& action) override { actions.push_back(action); }
  bool isKeyWindow() const override { return key; }
  bool isCommandKeyDown() const override { return command; }
  void setCursor(const ODImageViewCursor& c) override { cursors.push_back(c); }
  std::vector<std::string> readouts;  // each text the angle read-out showed
  bool readoutShown = false;
  void showAngleReadout(const std::string& text, CGPoint) override {
    readouts.push_back(text);
    readoutShown = true;
  }
  void hideAngleReadout() override { readoutShown = false; }
  std::vector<std::vector<ODImageViewDragItem>> drags;
  std::vector<CGRect> dragBounds;
  void startSelectionDrag(const std::vector<ODImageViewDragItem>& items, CGRect bounds) override {
    drags.push_back(items);
    dragBounds.push_back(bounds);
  }
};

/// The view with its tracker routing open, for modifier changes during a press.
struct SelectionTestView : ODImageView {
  using ODImageView::ODImageView;
  using ODImageView::trackMouse;
};

/// The modifiers of a press or release.
struct SelectionKeys {
  bool shift = false, option = false, command = false;
};

class SelectionToolFixture : public ImageViewFixture {
 protected:
  void SetUp() override {
    ImageViewFixture::SetUp();
    defaults->setBool(false, "ODGradientFrame");
    selectionHost = std::make_shared<SelectionHost>();
    view = std::make_unique<SelectionTestView>(selectionHost);
    data = picture(100, 80);
    view->setImageData(data);
    recorder = std::make_shared<SelectionRecordingDelegate>();
    view->setDelegate(recorder);
    data->setCurrentTool(3);
  }
  SelectionTestView& testView() { return static_cast<SelectionTestView&>(*view); }
  void setParameter(const char* key, std::int64_t value) {
    context->userDefaults()->setValueForKey(PropertyValue(value), key);
  }
  using Keys = SelectionKeys;
  static ODImageViewEvent at(CGPoint p, Keys k = {}, int clicks = 1) {
    ODImageViewEvent e;
    e.locationInWindow = p;
    e.shift = k.shift;
    e.option = k.option;
    e.command = k.command;
    e.clickCount = clicks;
    return e;
  }
  /// Window points: the view point of (x, y) is (floor x, ceil y - 1), so (10.5, 10.5) is
  /// the view (and image) point (10, 10).
  /// A press at the first point, drags through the others, the release at the last.
  void drag(std::vector<CGPoint> points, Keys down = {}, Keys up = {}) {
    view->mouseDown(at(points.front(), down));
    for (std::size_t i = 1; i + 1 < points.size(); ++i) view->mouseDragged(at(points[i], down));
    view->mouseUp(at(points.back(), up));
  }
  /// How often the document announced a new selection while the routine ran.
  template <typename F>
  int selectionAnnouncements(F&& routine) {
    int n = 0;
    auto token = data->addObserver("selectionShape", [&n](const std::string&, KeyValueChange c) {
      if (c == KeyValueChange::didChange) ++n;
    });
    routine();
    data->removeObserver(token);
    return n;
  }
  static void expectRect(CGRect r, double x, double y, double w, double h) {
    EXPECT_DOUBLE_EQ(r.origin.x, x);
    EXPECT_DOUBLE_EQ(r.origin.y, y);
    EXPECT_DOUBLE_EQ(r.size.width, w);
    EXPECT_DOUBLE_EQ(r.size.height, h);
  }
  std::shared_ptr<SelectionHost> selectionHost;
  std::shared_ptr<ODImageDocumentDataBridge> data;
  std::shared_ptr<SelectionRecordingDelegate> recorder;
};

}  // namespace od::testsupport
