// The capture window's countdown view on its real timers, and the window without a
// camera (no machine that runs the tests has one).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <cstring>
#include <fstream>

#include <cstdlib>
#include <vector>

#include "Acquisition/Dialogs/ODVideoGrabController.h"
#include "Backend/Utils/Pasteboard/ODPasteboard.h"
#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Controllers/App/AppTestSupport.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "tests/MenuReasonsSupport.h"

namespace od {
namespace {

class VideoGrab : public ::testing::Test {
 protected:
  void SetUp() override {
    // The media backend the program uses (set before Qt Multimedia's first use).
    setenv("QT_MEDIA_BACKEND", "ffmpeg", 0);
    ensureTestApplication();
  }
};

TEST_F(VideoGrab, CountdownLightsEachNumberWithItsSoundAndEndsAfterThreeSeconds) {
  ODVideoGrabCountdownView view;
  std::vector<std::pair<ODVideoGrabSound, qint64>> sounds;
  QElapsedTimer clock;
  view.setSoundPlayer([&](ODVideoGrabSound sound) { sounds.emplace_back(sound, clock.elapsed()); });
  int ended = 0;
  std::vector<int> lit;
  clock.start();
  view.startCountdownWithDidEndSelector([&] { ++ended; });
  lit.push_back(view.litNumber());
  for (const int next : {2, 1}) {
    QTRY_VERIFY_WITH_TIMEOUT(view.litNumber() == next, 10000);
    lit.push_back(next);
  }
  QTRY_VERIFY_WITH_TIMEOUT(ended == 1, 10000);
  EXPECT_EQ(lit, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(view.litNumber(), 0);
  ASSERT_EQ(sounds.size(), 4u);
  using S = ODVideoGrabSound;
  EXPECT_EQ(sounds[0].first, S::pop);
  EXPECT_EQ(sounds[1].first, S::pop);
  EXPECT_EQ(sounds[2].first, S::pop);
  EXPECT_EQ(sounds[3].first, S::tink);
  // A second apart, within the timers' tolerance of 0.2 s early (under load they may be
  // late by any amount).
  for (std::size_t i = 1; i < sounds.size(); ++i) EXPECT_GE(sounds[i].second - sounds[i - 1].second, 800) << i;

  // Stopped after its first tick: nothing ends, even well after the three seconds.
  view.startCountdownWithDidEndSelector([&] { ++ended; });
  QTRY_VERIFY_WITH_TIMEOUT(view.litNumber() == 2, 10000);
  view.stopCountdownImmediately();
  EXPECT_EQ(view.litNumber(), 0);
  QTest::qWait(2500);
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(view.isCountingDown());
}

TEST_F(VideoGrab, WithoutACameraTheWindowOffersNoCapture) {
  ODVideoGrabController& grab = ODVideoGrabController::sharedVideoGrabController();
  if (!grab.videoDevices().isEmpty()) GTEST_SKIP() << "this machine has a camera";
  grab.showWindow();
  EXPECT_FALSE(grab.selectedVideoDevice());
  EXPECT_TRUE(grab.currentImage().isNull());
  grab.makeFoto();
  EXPECT_FALSE(grab.isPreraringProcess()) << "no countdown without a camera";
  grab.makeVideo();
  EXPECT_FALSE(grab.isPreraringProcess());
  EXPECT_FALSE(grab.isRecording());
  bool notice = false, takeEnabled = true;
  for (QLabel* label : grab.window()->findChildren<QLabel*>())
    if (label->text().startsWith(QStringLiteral("No camera is connected"))) notice = label->isVisibleTo(grab.window());
  for (QPushButton* button : grab.window()->findChildren<QPushButton*>())
    if (button->text() == QStringLiteral("Take Photo")) takeEnabled = button->isEnabled();
  EXPECT_TRUE(notice);
  EXPECT_FALSE(takeEnabled);
  // What the window holds off says it waits for a camera.
  test::MenuWalk walk;
  test::walkControls(grab.window(), QStringLiteral("Video Grab"), walk);
  test::expectEveryReason("no camera", walk);
  for (QPushButton* button : grab.window()->findChildren<QPushButton*>())
    if (button->text() == QStringLiteral("Take Photo")) {
      EXPECT_EQ(button->accessibleDescription().toStdString(), "Connect a camera first");
    }
  grab.window()->close();
  EXPECT_FALSE(grab.isRecording());
}

// A camera's frame of a picture with a marked corner: red in the top left 8 x 8, the
// rest a gradient whose samples differ in each channel.
QImage markedPicture() {
  QImage picture(64, 48, QImage::Format_RGBX8888);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      picture.setPixel(x, y, x < 8 && y < 8 ? qRgb(255, 0, 0) : qRgb(3 * x, 4 * y, 200 - x));
  return picture;
}

QVideoFrame frameOf(const QImage& picture) {
  QVideoFrame frame(QVideoFrameFormat(picture.size(), QVideoFrameFormat::Format_RGBX8888));
  if (!frame.map(QVideoFrame::WriteOnly)) return {};
  for (int y = 0; y < picture.height(); ++y)
    std::memcpy(frame.bits(0) + qsizetype(y) * frame.bytesPerLine(0), picture.constScanLine(y),
                std::size_t(picture.width()) * 4);
  frame.unmap();
  return frame;
}

class VideoGrabFrames : public apptest::AppFixture {
 protected:
  void SetUp() override {
    setenv("QT_MEDIA_BACKEND", "ffmpeg", 0);
    apptest::AppFixture::SetUp();
  }
};

TEST_F(VideoGrabFrames, PhotoAndCopyTakeTheLatestFrame) {
  ODVideoGrabController& grab = ODVideoGrabController::sharedVideoGrabController();
  // Without a frame neither makes anything.
  grab.captureOutputDidOutputVideoFrame(QVideoFrame());
  grab.newDocumentFromCurrentFrame();
  EXPECT_TRUE(controller->documents().empty());
  generalPasteboard()->writeItems({{"text/plain", {'x'}}});
  grab.copy();
  EXPECT_FALSE(generalPasteboard()->dataForType(kODPasteboardTypeTIFF));

  const QImage picture = markedPicture();
  const QVideoFrame frame = frameOf(picture);
  ASSERT_TRUE(frame.isValid());
  grab.captureOutputDidOutputVideoFrame(frame);
  const std::vector<std::uint8_t> expected = apptest::rgbRows(picture, picture.width(), picture.height());

  // The photo: a new document of the frame's pixels, "From Video Grab" at 72 dpi.
  grab.newDocumentFromCurrentFrame();
  ASSERT_EQ(controller->documents().size(), 1u);
  auto document = std::dynamic_pointer_cast<ODImageDocument>(controller->documents().front());
  ASSERT_TRUE(document);
  EXPECT_EQ(document->displayName(), "From Video Grab");
  EXPECT_DOUBLE_EQ(document->documentData()->imageXDpi(), 72);
  EXPECT_DOUBLE_EQ(document->documentData()->imageYDpi(), 72);
  EXPECT_EQ(apptest::documentPixels(document->documentData().get()), expected);

  // Copy: the clipboard holds the frame as TIFF, which Pillow reads as the same pixels.
  grab.copy();
  const std::optional<ODPasteboardData> tiff = generalPasteboard()->dataForType(kODPasteboardTypeTIFF);
  ASSERT_TRUE(tiff);
  const std::string path = folder.file("copied.tiff");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(tiff->data()), std::streamsize(tiff->size()));
  EXPECT_EQ(apptest::pillowPixels(path), expected);
  grab.captureOutputDidOutputVideoFrame(QVideoFrame());
}

}  // namespace
}  // namespace od
