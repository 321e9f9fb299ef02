// A movie file opened as the user opens it: its document gets a movie window that fits
// the movie, the Edit commands copy the current frame, the path and the X-Face text, the
// movie becomes an animation, and the clicks and keys of the view play, pause and switch
// full screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QVideoWidget>

#include "Backend/Utils/Pasteboard/ODPasteboard.h"
#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/App/ImageWindowTestSupport.h"
#include "Controllers/App/ODMovieDocumentWindow.h"
#include "Platform/AVFoundation/MovieAccess.h"
#include "tests/MenuReasonsSupport.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

/// The menu bar's item at the path of titles; null when there is none.
QAction* menuItem(QMainWindow* window, std::initializer_list<QString> path) {
  QList<QAction*> items = window->menuBar()->actions();
  QAction* found = nullptr;
  for (const QString& title : path) {
    found = nullptr;
    for (QAction* item : items)
      if (item->text() == title) found = item;
    if (!found) return nullptr;
    items = found->menu() ? found->menu()->actions() : QList<QAction*>();
  }
  return found;
}

class MovieWindow : public apptest::AppFixture {
 protected:
  void SetUp() override {
    launchesInSetUp = false;
    AppFixture::SetUp();
  }
  ODMovieDocumentWindowContoller* open(const std::string& path) {
    installQtInterface();
    user.install();
    controller->finishLaunching({path});
    started = true;
    if (controller->documents().size() != 1) return nullptr;
    auto document = std::dynamic_pointer_cast<ODImageDocument>(controller->documents().front());
    if (!document || document->windowControllers().size() != 1) return nullptr;
    return dynamic_cast<ODMovieDocumentWindowContoller*>(document->windowControllers().front().get());
  }
  std::string makeMovie(const std::string& name, const std::string& duration = "2",
                        const std::string& size = "320x240") {
    const std::string movie = folder.file(name);
    EXPECT_TRUE(test::runCommand("ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=size=" + size +
                                 ":rate=10 -t " + duration + " -c:v mjpeg -y " + movie));
    return movie;
  }
  static bool waitFor(const std::function<bool()>& condition, int milliseconds = 5000) {
    return QTest::qWaitFor(condition, milliseconds);
  }
};

TEST_F(MovieWindow, OpenedMovieFitsTheWindowAndCopiesFramePathAndFace) {
  OD_REQUIRE_INSTALLED(test::haveTool("ffmpeg"), "ffmpeg");
  const std::string movie = makeMovie("clip.mov");
  ODMovieDocumentWindowContoller* window = open(movie);
  ASSERT_NE(window, nullptr);
  auto data = window->imageDocumentData();
  ASSERT_TRUE(data && data->movie() && data->movie()->movie());
  EXPECT_EQ(data->movie()->movie()->videoSampleCount(), 20);
  EXPECT_TRUE(window->window()->isVisible());
  EXPECT_EQ(window->window()->width(), 320);
  EXPECT_EQ(window->movieView()->videoWidget()->height(), 240);
  EXPECT_TRUE(window->movieView()->canPlay());

  generalPasteboard()->writeItems({});
  window->copyImage();
  std::optional<ODPasteboardData> tiff = generalPasteboard()->dataForType(kODPasteboardTypeTIFF);
  ASSERT_TRUE(tiff);
  ASSERT_GE(tiff->size(), 4u);
  EXPECT_TRUE((*tiff)[0] == 'I' || (*tiff)[0] == 'M');

  ASSERT_TRUE(window->validateCopyPath());
  window->copyPath(0);
  EXPECT_EQ(generalPasteboard()->stringForType(kODPasteboardTypeString), movie);
  window->copyPath(7);  // no notation: the clipboard stays
  EXPECT_EQ(generalPasteboard()->stringForType(kODPasteboardTypeString), movie);
  // The notations as the Edit menu gives them.
  QAction* mac = menuItem(window->window(), {"Edit", "Copy Path", "Mac"});
  QAction* windows = menuItem(window->window(), {"Edit", "Copy Path", "Windows"});
  ASSERT_TRUE(mac && windows && menuItem(window->window(), {"Edit", "Copy Path", "Unix"}));
  mac->trigger();
  const std::string colons = generalPasteboard()->stringForType(kODPasteboardTypeString).value_or("");
  EXPECT_NE(colons.find(":clip.mov"), std::string::npos) << colons;
  EXPECT_EQ(colons.find('/'), std::string::npos) << colons;
  windows->trigger();
  const std::string backslashes = generalPasteboard()->stringForType(kODPasteboardTypeString).value_or("");
  EXPECT_NE(backslashes.find("\\clip.mov"), std::string::npos) << backslashes;

  menuItem(window->window(), {"Edit", "Copy as X-Face"})->trigger();
  const std::string face = generalPasteboard()->stringForType(kODPasteboardTypeString).value_or("");
  EXPECT_FALSE(face.empty());
  EXPECT_NE(face, backslashes);

  // The animation is a new, changed document beside the movie, which stays open.
  menuItem(window->window(), {"Effects", "Convert Movie to Animation"})->trigger();
  ASSERT_EQ(controller->documents().size(), 2u);
  ODDocumentPtr animation = controller->documents().back();
  EXPECT_EQ(animation->displayName(), "clip.mov (Animation)");
  EXPECT_TRUE(animation->isDocumentEdited());
  EXPECT_TRUE(window->window()->isVisible());
  // A movie has no film frames to move.
  QAction* frames = menuItem(window->window(), {"Effects", QString::fromUtf8("Move All Frames into New Window\u2026")});
  ASSERT_NE(frames, nullptr);
  EXPECT_FALSE(frames->isEnabled());

  // Closing the window closes the movie's document and frees its window.
  QPointer<QMainWindow> movieWindow = window->window();
  movieWindow->close();
  EXPECT_EQ(controller->documents().size(), 1u);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(movieWindow.isNull());
}

TEST_F(MovieWindow, ClicksAndKeysPlayPauseAndSwitchFullScreen) {
  OD_REQUIRE_INSTALLED(test::haveTool("ffmpeg"), "ffmpeg");
  ODMovieDocumentWindowContoller* window = open(makeMovie("clip.mov", "20"));
  ASSERT_NE(window, nullptr);
  ODMovieView* view = window->movieView();
  QMediaPlayer* player = window->player();
  QWidget* video = view->videoWidget();
  const auto playing = [&] { return player->playbackState() == QMediaPlayer::PlayingState; };
  ASSERT_TRUE(waitFor(playing));

  // A single click pauses only after the delay in which a second click could come.
  QTest::mouseClick(video, Qt::LeftButton);
  EXPECT_TRUE(view->hasPendingClick());
  EXPECT_TRUE(playing());
  ASSERT_TRUE(waitFor([&] { return !playing(); }));
  QTest::mouseClick(video, Qt::LeftButton);
  ASSERT_TRUE(waitFor(playing));

  // A double click (a click, then the second press as the double click) switches full
  // screen and the first click's pause never happens.
  QTest::mouseClick(video, Qt::LeftButton);
  QTest::mouseDClick(video, Qt::LeftButton);
  EXPECT_FALSE(view->hasPendingClick());
  EXPECT_TRUE(view->isInFullScreenMode());
  QTest::qWait(ODMovieView::kClickDelayMilliseconds + 100);
  EXPECT_TRUE(playing());

  // In full screen the bar hides after five seconds without movement; moving shows it.
  ASSERT_NE(view->hideControllerTimer(), nullptr);
  EXPECT_EQ(view->hideControllerTimer()->interval(), 5000);
  EXPECT_TRUE(view->hideControllerTimer()->isSingleShot());
  view->hideControllerTimer()->start(10);
  ASSERT_TRUE(waitFor([&] { return view->controllerBar()->isHidden(); }));
  EXPECT_EQ(QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape() : Qt::ArrowCursor,
            Qt::BlankCursor);
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(video, &move);
  EXPECT_FALSE(view->controllerBar()->isHidden());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  ASSERT_NE(view->hideControllerTimer(), nullptr);
  EXPECT_TRUE(view->hideControllerTimer()->isActive());

  // Escape leaves full screen; outside it the key does nothing. Alt+Return switches.
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_FALSE(view->isInFullScreenMode());
  EXPECT_EQ(view->hideControllerTimer(), nullptr);
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_FALSE(view->isInFullScreenMode());
  EXPECT_TRUE(window->window()->isVisible());
  QTest::keyClick(view, Qt::Key_Return, Qt::AltModifier);
  EXPECT_TRUE(view->isInFullScreenMode());
  QTest::keyClick(view, Qt::Key_Return, Qt::AltModifier);
  EXPECT_FALSE(view->isInFullScreenMode());

  // Without a playable movie a single click neither plays nor pauses.
  view->setMovie(nullptr);
  QTest::mouseClick(video, Qt::LeftButton);
  EXPECT_FALSE(view->hasPendingClick());
  QTest::qWait(ODMovieView::kClickDelayMilliseconds + 100);
  EXPECT_TRUE(playing());
}

TEST_F(MovieWindow, MovieLargerThanTheScreenFitsItWithItsAspect) {
  OD_REQUIRE_INSTALLED(test::haveTool("ffmpeg"), "ffmpeg");
  ODMovieDocumentWindowContoller* window = open(makeMovie("wide.mov", "0.3", "4000x2000"));
  ASSERT_NE(window, nullptr);
  const QSize room = window->window()->screen()->availableGeometry().size();
  ASSERT_LT(room.width(), 4000);
  EXPECT_LE(window->window()->width(), room.width());
  EXPECT_LE(window->window()->height(), room.height());
  const QSize video = window->movieView()->videoWidget()->size();
  EXPECT_NEAR(double(video.width()) / video.height(), 2.0, 0.05);
}

// Every item of a one-frame movie's menus is enabled or says which state enables it.
TEST_F(MovieWindow, EveryDisabledItemSaysWhichStateEnablesIt) {
  OD_REQUIRE_INSTALLED(test::haveTool("ffmpeg"), "ffmpeg");
  ODMovieDocumentWindowContoller* window = open(makeMovie("still.mov", "0.1"));
  ASSERT_NE(window, nullptr);
  test::expectEveryReason("a one-frame movie", test::walkMenuBar(window->window()->menuBar()));
}

}  // namespace
}  // namespace od
