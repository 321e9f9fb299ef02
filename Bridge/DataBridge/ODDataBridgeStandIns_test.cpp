/*
 * Checks slices in two places: as entries of the document record's table, reached by index through
 * the bridge, and as objects of their own that register undo and post notices. The table tests
 * write through the helpers or straight into the record, then compare both views, so a wrong flip
 * or an unbounded count shows. The last test needs no document.
 */
#include <gtest/gtest.h>

#include <string>

#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Bridge/DataBridge/ODDataBridgeStandIns.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

class SliceStandIns : public testsupport::CoreFixture {
 protected:
  // Only the height varies between tests, since it is what turns a bottom-up y into a top-down
  // one.
  std::shared_ptr<ODImageDocumentDataBridge> imageOfHeight(SInt64 height) {
    auto bridge = ODImageDocumentDataBridge::create();
    setImageDimensions(bridge->docData().get(), 200, height);
    return bridge;
  }
};

// The record keeps top-down QuickDraw rectangles; the slices have bottom-up ones.
TEST_F(SliceStandIns, SlicesGoThroughTheRecordsTopDownRectangles) {
  auto data = imageOfHeight(100);
  auto slice = ODSlice::sliceWithRect(CGRectMake(10, 20, 30, 40));
  slice->setName("first");
  slice->setURL(std::string(300, 'u'));
  addSliceStandIn(data.get(), slice.get());
  addSliceStandIn(data.get(), nullptr);
  const T_BildRecS* r = data->docData()->bildPtr();
  ASSERT_EQ(sliceCountStandIn(data.get()), 2);
  // Order is top, left, bottom, right: top is 100 - (20 + 40) = 40, bottom 100 - 20 = 80, right 10
  // + 30 = 40.
  EXPECT_EQ(r->SliceArr[0].FrameRect, (Rect{40, 10, 80, 40}));
  EXPECT_EQ(r->SliceArr[1].FrameRect, (Rect{100, 0, 100, 0}));  // empty, at the bottom left
  auto back = sliceAtIndexStandIn(data.get(), 0);
  EXPECT_EQ(back->rect(), CGRectMake(10, 20, 30, 40));
  EXPECT_EQ(back->name(), "first");
  EXPECT_EQ(back->URL(), std::string(254, 'u'));  // a Pascal string of at most 254

  // The record's whole-number edges drop the fraction, so x comes back as 1, not 2.
  setSliceRectAtIndexStandIn(data.get(), CGRectMake(1.9, 2, 3, 4), 1);
  EXPECT_EQ(sliceAtIndexStandIn(data.get(), 1)->rect(), CGRectMake(1, 2, 3, 4));
  removeSliceAtIndexStandIn(data.get(), 0);
  ASSERT_EQ(sliceCountStandIn(data.get()), 1);
  EXPECT_EQ(sliceAtIndexStandIn(data.get(), 0)->rect(), CGRectMake(1, 2, 3, 4));
  EXPECT_EQ(sliceAtIndexStandIn(data.get(), 0)->name(), "");
  // The second entry moved down to index 0, and the slot it left must not keep a name.
  EXPECT_EQ(r->SliceArr[1].NameStr, nullptr);
  EXPECT_EQ(sliceAtIndexStandIn(data.get(), 1), nullptr);
  EXPECT_EQ(sliceAtIndexStandIn(data.get(), -1), nullptr);
}

// A count from a damaged file never reaches past the table; a full table takes nothing.
TEST_F(SliceStandIns, CountsOutsideTheTableAreBounded) {
  auto data = imageOfHeight(50);
  T_BildRecS* r = data->docData()->bildPtr();
  r->SliceAnz = 5000;
  EXPECT_EQ(sliceCountStandIn(data.get()), 400);
  EXPECT_EQ(sliceArrayStandIn(data.get()).size(), 400u);
  // A refused add leaves the raw count alone: reading bounds it to 400 but doesn't repair it.
  addSliceStandIn(data.get(), nullptr);
  EXPECT_EQ(r->SliceAnz, 5000);
  r->SliceAnz = -3;
  EXPECT_EQ(sliceCountStandIn(data.get()), 0);
  removeSliceAtIndexStandIn(data.get(), 0);
  EXPECT_EQ(r->SliceAnz, -3);
  EXPECT_EQ(sliceCountStandIn(nullptr), 0);
}

TEST_F(SliceStandIns, SliceNamesAreUndoableAndRectanglesAnnounced) {
  auto undo = std::make_shared<ODUndoManager>();
  auto slice = ODSlice::sliceWithRect(CGRectMake(0, 0, 5, 5));
  slice->setUndoManagerInterface(undo);
  slice->setName("a");
  slice->setName("b");
  ASSERT_TRUE(undo->undo());
  EXPECT_EQ(slice->name(), "a");
  ASSERT_TRUE(undo->redo());
  EXPECT_EQ(slice->name(), "b");

  std::vector<std::string> posted;
  auto& centre = ODNotificationCenter::defaultCenter();
  // Both observers append to one list, which makes the order of the notices testable. It's
  // captured by reference, so they're removed before it goes out of scope.
  auto observe = [&](const std::string& name, ODNotificationCenter::Sender) { posted.push_back(name); };
  const auto t1 = centre.addObserver("ODSliceWillChangeNotification", observe, slice.get());
  const auto t2 = centre.addObserver("ODSliceDidChangeNotification", observe, slice.get());
  slice->setRect(CGRectMake(1, 1, 2, 2));
  centre.removeObserver(t1);
  centre.removeObserver(t2);
  EXPECT_EQ(posted, (std::vector<std::string>{"ODSliceWillChangeNotification", "ODSliceDidChangeNotification"}));
}

}  // namespace
}  // namespace od
