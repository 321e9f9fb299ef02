/*
 * Checks that the image view and its picture's record hold the same slices through tiling,
 * fitting, undo and removal. The slice tests set a picture first, change the slices through the
 * view, then compare the view's list with what the record returns. The last test needs no picture:
 * it takes the click recorder and the pin through their states and reads the outcome from the view
 * and the host's pasteboard.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Backend/Shared/Entries/SliceEntries.h"
#include "tests/ImageViewTestSupport.h"

namespace od {
namespace {

using testsupport::ImageViewFixture;
using testsupport::RecordingImageViewDelegate;

class ImageViewSlices : public ImageViewFixture {};

// The grid covers the image row by row from the bottom-left corner, the last column and
// row narrower, and stops at 400 slices counting the slices already there.
TEST_F(ImageViewSlices, GridOfSlicesCoversTheImageUpTo400) {
  struct Case {
    std::size_t width, height;
    std::int64_t sliceWidth, sliceHeight;
    std::size_t existing;
    std::size_t count;
    std::vector<double> widths, heights;  // of the first row and the first column
  };
  // 100 x 50 by 40 x 20 gives columns of 40, 40 and 20 and rows of 20, 20 and 10, so 3 * 3 = 9
  // slices. With 7 slices already there, the limit leaves room for 393 more. A slice width of 0
  // must yield none.
  const Case cases[] = {
      {100, 50, 40, 20, 0, 9, {40, 40, 20}, {20, 20, 10}},
      {100, 60, 50, 30, 0, 4, {50, 50}, {30, 30}},
      {1000, 1000, 10, 10, 0, 400, {}, {}},
      {1000, 1000, 10, 10, 7, 400, {}, {}},
      {100, 50, 0, 20, 0, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " by " << c.sliceWidth << " x "
                                      << c.sliceHeight << " with " << c.existing);
    auto data = picture(c.width, c.height);
    view->setImageData(data);
    for (std::size_t i = 0; i < c.existing; ++i) view->addSlice(ODSlice::sliceWithRect(CGRectMake(0, 0, 5, 5)));
    view->fullSlicedImage(c.sliceWidth, c.sliceHeight);
    const auto& slices = view->sliceArray();
    ASSERT_EQ(slices.size(), c.count);
    EXPECT_EQ(data.get()->sliceCount(), std::int64_t(c.count));
    std::vector<double> widths, heights;
    for (const auto& s : slices) {
      // The narrower last column still has the full height in the bottom row, so its width is
      // collected too; the same goes for the lower top row in the first column.
      if (s->rect().origin.y == 0 && s->rect().size.height == c.sliceHeight) widths.push_back(s->rect().size.width);
      if (s->rect().origin.x == 0 && s->rect().size.width == c.sliceWidth) heights.push_back(s->rect().size.height);
    }
    if (!c.widths.empty()) {
      EXPECT_EQ(slices[0]->rect().origin, CGPointMake(0, 0));
      EXPECT_EQ(widths, c.widths);
      EXPECT_EQ(heights, c.heights);
      // The record keeps what the view shows.
      EXPECT_EQ(data.get()->sliceAtIndex(std::int64_t(c.count - 1))->rect(), slices.back()->rect());
    }
    if (c.count == 400 && c.existing == 0) {
      // 1000 / 10 makes 100 slices a row, so 400 slices end at y = 4 * 10. Filling column by
      // column would reach 1000 instead.
      double top = 0;
      for (const auto& s : slices) top = std::max(top, s->rect().origin.y + s->rect().size.height);
      EXPECT_EQ(top, 40);  // the bottom four rows
    }
    view->setImageData(nullptr);
  }
}

// After the image shrank, slices are cut to it; one left under 5 pixels goes, and the
// slice after it is still fitted.
TEST_F(ImageViewSlices, FittingAfterAResizeRemovesSlivers) {
  auto delegate = std::make_shared<RecordingImageViewDelegate>();
  delegate->abilities = {ODImageViewAbility::setHasSlice};
  view->setDelegate(delegate);
  auto data = picture(100, 100);
  view->setImageData(data);
  view->addSlices({ODSlice::sliceWithRect(CGRectMake(0, 0, 50, 50)), ODSlice::sliceWithRect(CGRectMake(90, 0, 10, 50)),
                   ODSlice::sliceWithRect(CGRectMake(60, 60, 40, 40))});
  // The slice at x = 90 keeps 94 - 90 = 4 pixels and goes, while the one at x = 60 keeps 34.
  setImageDimensions(data->docData().get(), 94, 100);
  // Emptied, and the redraws counted, just before the fitting, so that what adding the slices
  // caused is left out.
  delegate->calls.clear();
  const int redraws = host->wholeRedraws;
  view->updateSliceForResizing();
  ASSERT_EQ(view->sliceArray().size(), 2u);
  EXPECT_EQ(view->sliceArray()[0]->rect(), CGRectMake(0, 0, 50, 50));
  EXPECT_EQ(view->sliceArray()[1]->rect(), CGRectMake(60, 60, 34, 40));
  ASSERT_EQ(data.get()->sliceCount(), 2);
  EXPECT_EQ(data.get()->sliceAtIndex(1)->rect(), CGRectMake(60, 60, 34, 40));
  EXPECT_EQ(delegate->calls, std::vector<std::string>{"setHasSlice"});
  EXPECT_GT(host->wholeRedraws, redraws);
}

TEST_F(ImageViewSlices, AddingAndRemovingSlicesIsUndoableAndCapped) {
  auto data = picture(100, 100);
  view->setImageData(data);
  auto slice = ODSlice::sliceWithRect(CGRectMake(10, 20, 30, 40));
  view->addSlice(slice);
  EXPECT_TRUE(view->hasSlice());
  EXPECT_EQ(undo->undoActionName(), "Slice");
  ASSERT_TRUE(undo->undo());
  EXPECT_FALSE(view->hasSlice());
  EXPECT_EQ(data.get()->sliceCount(), 0);
  ASSERT_TRUE(undo->redo());
  ASSERT_EQ(view->sliceArray().size(), 1u);
  EXPECT_EQ(data.get()->sliceAtIndex(0)->rect(), CGRectMake(10, 20, 30, 40));

  view->setCurrentSlice(slice);
  view->removeCurrentSlice();
  EXPECT_EQ(view->currentSlice(), nullptr);
  EXPECT_EQ(data.get()->sliceCount(), 0);

  // These go straight into the record, past the view, whose own list stays empty. The refusal
  // below therefore shows that the limit counts the record's slices.
  for (int i = 0; i < 400; ++i) data.get()->addSlice(nullptr);
  view->addSlice(ODSlice::sliceWithRect(CGRectMake(0, 0, 8, 8)));
  EXPECT_TRUE(view->sliceArray().empty());  // the document is full
  EXPECT_EQ(data.get()->sliceCount(), 400);
}

TEST_F(ImageViewSlices, RemovingAllSlicesEmptiesViewAndDocument) {
  auto data = picture(100, 100);
  view->setImageData(data);
  view->fullSlicedImage(30, 30);
  // 30 + 30 + 30 + 10 both ways: 4 * 4 slices.
  ASSERT_EQ(view->sliceArray().size(), 16u);
  view->removeAllSlice();
  EXPECT_TRUE(view->sliceArray().empty());
  EXPECT_EQ(data.get()->sliceCount(), 0);
}

TEST_F(ImageViewSlices, RecordedClicksAndPin) {
  view->recordMouseClicksAddPoint(CGPointMake(1, 1));  // not recording: nothing
  view->recordMouseClicksStart();
  // Fractions are dropped, not rounded: 10.7 is copied as 10 and 4.9 as 4.
  view->recordMouseClicksAddPoint(CGPointMake(10.7, 20.2));
  view->recordMouseClicksAddPoint(CGPointMake(3.0, 4.9));
  view->recordMouseClicksStop();
  view->recordMouseClicksAddPoint(CGPointMake(5, 5));
  EXPECT_EQ(view->recordMouseClicksCount(), 2);
  view->recordMouseClicksCopy();
  EXPECT_EQ(host->pasteboard, "10\t20\n3\t4\n");
  view->recordMouseClicksClear();
  // Copying with no clicks recorded still writes to the pasteboard, hence the two writes below.
  view->recordMouseClicksCopy();
  EXPECT_EQ(host->pasteboard, "");
  EXPECT_EQ(host->pasteboardWrites, 2);

  view->enableSetPin();
  EXPECT_TRUE(view->isSettingPin());
  // Taking the point ends the setting mode by itself and, unlike a recorded click, keeps the
  // fractions.
  view->takePinPoint(CGPointMake(12.5, 7.25));
  EXPECT_EQ(view->pinPoint(), CGPointMake(12.5, 7.25));
  EXPECT_FALSE(view->isSettingPin());
  view->clearPinPoint();
  EXPECT_EQ(view->pinPoint(), CGPointMake(-1, -1));
}

}  // namespace
}  // namespace od
