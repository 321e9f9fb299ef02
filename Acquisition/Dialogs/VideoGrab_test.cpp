// The capture window's countdown view on its real timers, and the window without a
// camera (no machine that runs the tests has one).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <vector>

#include "Acquisition/Dialogs/ODVideoGrabController.h"
#include "Extensions/Foundation/ODTestApplication.h"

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
  // One second apart at the least (timers never fire early; under load they may be late).
  for (std::size_t i = 1; i < sounds.size(); ++i) EXPECT_GE(sounds[i].second - sounds[i - 1].second, 950) << i;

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
  grab.window()->close();
  EXPECT_FALSE(grab.isRecording());
}

}  // namespace
}  // namespace od
