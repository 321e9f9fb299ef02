#include <gtest/gtest.h>

#include <string>

#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Entries/SliceEntries.h"
#include "Backend/Utils/Pasteboard/ODPasteboard.h"
#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/DataBridge/ODSlice.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

class BridgeSlices : public testsupport::CoreFixture {
 protected:
  std::shared_ptr<ODImageDocumentDataBridge> imageOfHeight(SInt64 height) {
    auto bridge = ODImageDocumentDataBridge::create();
    setImageDimensions(bridge->docData().get(), 200, height);
    return bridge;
  }
};

// The record keeps top-down QuickDraw rectangles; the slices have bottom-up ones.
TEST_F(BridgeSlices, SlicesGoThroughTheRecordsTopDownRectangles) {
  auto data = imageOfHeight(100);
  auto slice = ODSlice::sliceWithRect(CGRectMake(10, 20, 30, 40));
  slice->setName("first");
  slice->setURL(std::string(300, 'u'));
  data->addSlice(slice.get());
  data->addSlice(nullptr);
  const T_BildRecS* r = data->docData()->bildPtr();
  ASSERT_EQ(data->sliceCount(), 2);
  EXPECT_EQ(r->SliceArr[0].FrameRect, (Rect{40, 10, 80, 40}));
  EXPECT_EQ(r->SliceArr[1].FrameRect, (Rect{100, 0, 100, 0}));  // empty, at the bottom left
  auto back = data->sliceAtIndex(0);
  EXPECT_EQ(back->rect(), CGRectMake(10, 20, 30, 40));
  EXPECT_EQ(back->name(), "first");
  EXPECT_EQ(back->URL(), std::string(255, 'u'));  // a Pascal string of at most 255

  data->setSliceRect(CGRectMake(1.9, 2, 3, 4), 1);
  EXPECT_EQ(data->sliceAtIndex(1)->rect(), CGRectMake(1, 2, 3, 4));
  data->removeSliceAtIndex(0);
  ASSERT_EQ(data->sliceCount(), 1);
  EXPECT_EQ(data->sliceAtIndex(0)->rect(), CGRectMake(1, 2, 3, 4));
  EXPECT_EQ(data->sliceAtIndex(0)->name(), "");
  EXPECT_EQ(r->SliceArr[1].NameStr, nullptr);
  EXPECT_EQ(data->sliceAtIndex(1), nullptr);
  EXPECT_EQ(data->sliceAtIndex(-1), nullptr);
}

// A count from a damaged file never reaches past the table; a full table takes nothing.
TEST_F(BridgeSlices, CountsOutsideTheTableAreBounded) {
  auto data = imageOfHeight(50);
  T_BildRecS* r = data->docData()->bildPtr();
  r->SliceAnz = 5000;
  EXPECT_EQ(data->sliceCount(), 400);
  EXPECT_EQ(data->sliceArray().size(), 400u);
  data->addSlice(nullptr);
  EXPECT_EQ(r->SliceAnz, 5000);
  r->SliceAnz = -3;
  EXPECT_EQ(data->sliceCount(), 0);
  data->removeSliceAtIndex(0);
  EXPECT_EQ(r->SliceAnz, -3);
  EXPECT_EQ(getDocSliceCount(nullptr), 0);
}

// The rectangle of a 100 × 50 image goes into the record top-down and comes back
// unchanged; rectangles beyond the 16-bit range are clamped, not wrapped.
TEST_F(BridgeSlices, RectanglesConvertBothWaysWithTheImageHeight) {
  auto data = ODImageDocumentDataBridge::create();
  setImageDimensions(data->docData().get(), 100, 50);
  data->addSlice(ODSlice::sliceWithRect(CGRectMake(10, 5, 20, 10)).get());
  EXPECT_EQ(getDocSliceRect(data->docData().get(), 0), (Rect{35, 10, 45, 30}));
  EXPECT_EQ(data->sliceAtIndex(0)->rect(), CGRectMake(10, 5, 20, 10));
  data->setSliceRect(CGRectMake(-1e6, 0, 2e6, 10), 0);
  EXPECT_EQ(getDocSliceRect(data->docData().get(), 0), (Rect{40, -32768, 50, 32767}));
}

// Index-taking members outside 0…count − 1 change nothing, not even the spare slot.
TEST_F(BridgeSlices, IndicesOutsideTheTableChangeNothing) {
  auto data = imageOfHeight(50);
  data->addSlice(ODSlice::sliceWithRect(CGRectMake(1, 1, 5, 5)).get());
  const T_BildRecS* r = data->docData()->bildPtr();
  for (std::int64_t index : {std::int64_t(-1), std::int64_t(1), std::int64_t(400), std::int64_t(1) << 40}) {
    data->setSliceName("x", index);
    data->setSliceURL("y", index);
    data->setSliceRect(CGRectMake(0, 0, 9, 9), index);
    data->removeSliceAtIndex(index);
  }
  EXPECT_EQ(data->sliceCount(), 1);
  EXPECT_EQ(r->SliceArr[1].NameStr, nullptr);
  EXPECT_EQ(r->SliceArr[1].URLStr, nullptr);
  EXPECT_EQ(r->SliceArr[1].FrameRect, Rect{});
  EXPECT_EQ(data->sliceAtIndex(0)->rect(), CGRectMake(1, 1, 5, 5));
}

// Texts longer than a slot holds are cut within 255 bytes without splitting a character;
// an empty text leaves no handle.
TEST_F(BridgeSlices, LongTextsAreCutAtACharacterBoundary) {
  auto data = imageOfHeight(50);
  data->addSlice(nullptr);
  std::string name(254, 'a');
  name += "\xC3\xA9";  // é would end at byte 256
  data->setSliceName(name, 0);
  EXPECT_EQ(data->sliceAtIndex(0)->name(), std::string(254, 'a'));
  data->setSliceName(std::string(255, 'b'), 0);
  EXPECT_EQ(data->sliceAtIndex(0)->name(), std::string(255, 'b'));
  data->setSliceURL("https://example.org/", 0);
  EXPECT_EQ(data->sliceAtIndex(0)->URL(), "https://example.org/");
  data->setSliceURL("", 0);
  EXPECT_EQ(data->docData()->bildPtr()->SliceArr[0].URLStr, nullptr);
}

// The map on the pasteboard: the start and end lines alone without slices, one area per
// slice with the link escaped for its attribute.
TEST_F(BridgeSlices, ImageMapGoesOnTheGeneralPasteboard) {
  auto data = imageOfHeight(50);
  auto text = [] {
    const std::optional<ODPasteboardData> bytes = generalPasteboard()->dataForType(kODPasteboardTypeString);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  };
  data->copySlicesAsMAP();
  EXPECT_EQ(text(), "<MAP NAME=\"navmap\">\r</MAP>\r");
  auto slice = ODSlice::sliceWithRect(CGRectMake(10, 5, 20, 10));
  slice->setURL("a.html?x=1&y=\"2\"");
  data->addSlice(slice.get());
  data->copySlicesAsMAP();
  EXPECT_EQ(text(),
            "<MAP NAME=\"navmap\">\r<AREA SHAPE=RECT COORDS=\"10,35,30,45\" HREF=\"a.html?x=1&amp;y=&quot;2&quot;\">\r"
            "</MAP>\r");
}

TEST_F(BridgeSlices, SliceNamesAreUndoableAndRectanglesAnnounced) {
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
