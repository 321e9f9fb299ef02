#include "Views/Palettes/ODGIFAnimationPalette.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Views/Palettes/ODFilmFramesView.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using namespace testsupport;

class AnimationPalette : public CoreFixture {
 protected:
  void SetUp() override {
    ensureTestApplication();
    CoreFixture::SetUp();
    drainMainQueue();
  }
  /// A GIF of `frames` frames of 60 x 30 pixels, frame i of grey level 6 i, each 50 ms.
  std::shared_ptr<ODImageDocumentDataBridge> film(int frames) {
    const std::string name = "film" + std::to_string(frames) + ".gif";
    EXPECT_TRUE(test::runPython(folder.path,
                                "import sys\nfrom PIL import Image\nd = sys.argv[1]\n"
                                "n = " + std::to_string(frames) + "\n"
                                "f = [Image.new('P', (60, 30), i % 40) for i in range(n)]\n"
                                "for x in f: x.putpalette([c for k in range(256) for c in ((k * 6) % 256,) * 3])\n"
                                "f[0].save(d + '/" + name + "', save_all=True, append_images=f[1:], duration=50, loop=0, optimize=False)\n",
                                "'" + folder.path + "'"))
        << folder.read("python.log");
    std::shared_ptr<ODDocumentData> data;
    EXPECT_TRUE(openDocumentFromFile(context, 1, &data, true, false, folder.ref(name), 1, nullptr, false, 0, 0,
                                     nullptr, nullptr, 0));
    auto bridge = ODImageDocumentDataBridge::createWithDocumentData(data);
    drainMainQueue();
    return bridge;
  }
  test::TestFolder folder;
};

// The delay field stores whole milliseconds within 0 to 100 seconds; a text that is no
// number changes nothing. Remove Frame needs a second frame.
TEST_F(AnimationPalette, TheDelayFieldAndTheFrameCommands) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  auto five = film(5);
  ASSERT_TRUE(five && five->isFilmWorksLikeGIF());
  ODGIFAnimationPalette palette;
  palette.setDocumentData(five);
  struct Case {
    const char* typed;
    double seconds;
  } cases[] = {{"0.1234", 0.123}, {"150", 100.0}, {"abc", 100.0}, {"0", 0.0}, {"2.5", 2.5}};
  for (const Case& c : cases) {
    palette.setDelayText(c.typed);
    EXPECT_DOUBLE_EQ(five->currentFilmFrameDelay(), c.seconds) << c.typed;
  }
  auto* field = palette.findChild<QLineEdit*>();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text().toStdString(), palette.delayFormatter().stringForObjectValue(PropertyValue(2.5)).value());

  QPushButton* remove = nullptr;
  for (QPushButton* b : palette.findChildren<QPushButton*>())
    if (b->text() == "Remove Frame") remove = b;
  ASSERT_NE(remove, nullptr);
  EXPECT_TRUE(remove->isEnabled());
  remove->click();
  EXPECT_EQ(five->filmFrameCount(), 4);

  // Applying the delay to every frame asks first; Cancel changes nothing.
  std::vector<std::string> asked;
  bool answer = false;
  palette.setConfirmation([&](const std::string& message, const std::string& button) {
    asked.push_back(message + "|" + button);
    return answer;
  });
  five->silentDoFilmSelectFrame(1);
  const double other = five->currentFilmFrameDelay();
  five->silentDoFilmSelectFrame(0);
  palette.setDelayText("2.5");
  palette.applyDelayToAllFrames();
  five->silentDoFilmSelectFrame(1);
  EXPECT_DOUBLE_EQ(five->currentFilmFrameDelay(), other);
  answer = true;
  five->silentDoFilmSelectFrame(0);
  palette.applyDelayToAllFrames();
  for (int i = 0; i < 4; ++i) {
    five->silentDoFilmSelectFrame(i);
    EXPECT_DOUBLE_EQ(five->currentFilmFrameDelay(), 2.5) << i;
  }
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], std::string(ODGIFAnimationPalette::kApplyDelayQuestion) + "|Apply");

  auto one = film(1);
  palette.setDocumentData(one);
  EXPECT_FALSE(palette.canRemoveFrame());
  EXPECT_FALSE(remove->isEnabled());
  palette.setDocumentData(nullptr);
}

// The strip lays out one slot per frame at its height and renders only the thumbnails
// that come into view; a drop carrying an index outside the film, or from another
// source, is refused and leaves the film as it was.
TEST_F(AnimationPalette, TheStripRendersVisibleSlotsAndRefusesForeignDrops) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  auto forty = film(40);
  ASSERT_EQ(forty->filmFrameCount(), 40);
  QScrollArea area;
  area.resize(400, 110);
  auto* strip = new ODFilmFramesView;
  strip->resize(10, 90);
  area.setWidget(strip);
  strip->setDocumentData(forty);
  EXPECT_EQ(strip->frameSlots().count(), 40u);
  EXPECT_EQ(strip->width(), 40 * 180);  // 60 x 30 pictures at 90 points high
  area.show();
  QApplication::processEvents();
  strip->repaint();
  EXPECT_GT(strip->renderedThumbnailCount(), 0u);
  EXPECT_LE(strip->renderedThumbnailCount(), 4u);

  int selected = 0;
  strip->setSelectFrameAction([&] { ++selected; });
  QMimeData mime;
  mime.setData(ODFilmFramesView::kFrameIndexMimeType, "1");
  EXPECT_TRUE(strip->acceptsDrag(&mime, strip));
  EXPECT_FALSE(strip->acceptsDrag(&mime, &area));
  EXPECT_FALSE(strip->acceptsDrag(&mime, nullptr));  // another process's drag has no source here
  EXPECT_FALSE(strip->performDrop(40));
  EXPECT_FALSE(strip->performDrop(-1));
  EXPECT_EQ(forty->currentFilmFrame(), 0);
  EXPECT_EQ(selected, 0);
  // A click on the framed thumbnail asks nothing of the window; one on another asks once
  // for that frame, and a release without a drag starts none.
  const auto click = [&](int x) {
    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, QPoint(x, 45));
    QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, QPoint(x, 45));
  };
  click(90);
  EXPECT_EQ(selected, 0);
  EXPECT_EQ(strip->currentFilmFrame(), 0);
  click(2 * 180 + 10);
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(strip->currentFilmFrame(), 2);
  EXPECT_EQ(strip->draggingLayer(), -1);
  strip->setDocumentData(nullptr);
}

// A film of 4,097 frames opens as far as the reader's limits go (the frame store, the
// memory the file's size allows); the strip lays out every slot at once but renders only
// what comes into view.
TEST_F(AnimationPalette, AVeryLongFilmBuildsItsStripWithoutRenderingEveryFrame) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  auto longest = film(4097);
  ASSERT_TRUE(longest);
  ASSERT_GE(longest->filmFrameCount(), 1000);
  QScrollArea area;
  area.resize(400, 110);
  auto* strip = new ODFilmFramesView;
  strip->resize(10, 90);
  area.setWidget(strip);
  strip->setDocumentData(longest);
  EXPECT_EQ(strip->frameSlots().count(), std::size_t(longest->filmFrameCount()));
  area.show();
  QApplication::processEvents();
  strip->repaint();
  EXPECT_GT(strip->renderedThumbnailCount(), 0u);
  EXPECT_LE(strip->renderedThumbnailCount(), 4u);
  strip->setDocumentData(nullptr);
}

}  // namespace
}  // namespace od
