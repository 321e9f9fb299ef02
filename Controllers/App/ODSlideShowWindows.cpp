#include "Controllers/App/ODSlideShowWindows.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <map>
#include <memory>

#include "Controllers/App/ODAlertDialog.h"
#include "Effects/Dialogs/Widgets/ODSlideshowVelcronDialog.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "SlideShow/ODSlideShowController.h"

namespace od {
namespace {

QString slideShowText(const char* english) { return QCoreApplication::translate("ODSlideShow", english); }

/// The screens as the model knows them, the primary one first.
std::vector<ODSlideScreen> slideScreensOfDesktop() {
  std::vector<ODSlideScreen> out;
  QList<QScreen*> screens = QGuiApplication::screens();
  QScreen* primary = QGuiApplication::primaryScreen();
  if (primary) {
    screens.removeAll(primary);
    screens.prepend(primary);
  }
  for (QScreen* s : screens) {
    const QRect g = s->geometry();
    out.push_back({s->name().toStdString(), s->serialNumber().toStdString(), double(g.x()), double(g.y()),
                   double(g.width()), double(g.height()), s->devicePixelRatio()});
  }
  return out;
}

QScreen* desktopScreenFor(const std::optional<ODSlideScreen>& screen) {
  if (screen)
    for (QScreen* s : QGuiApplication::screens())
      if (s->name().toStdString() == screen->name && s->serialNumber().toStdString() == screen->serialNumber) return s;
  return QGuiApplication::primaryScreen();
}

/// One screen's window: the current slide on black.
class SlideShowWindow final : public QWidget {
 public:
  explicit SlideShowWindow(std::weak_ptr<ODSlideShowController> controller)
      : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), controller_(std::move(controller)) {
    setWindowTitle(slideShowText("Slide Show"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::BlankCursor);
    next_.setSingleShot(true);
    QObject::connect(&next_, &QTimer::timeout, this, [this] {
      if (const auto c = controller_.lock(); c && c->isSlideShowRunning() && !c->isPaused) c->showNextSlide();
    });
  }
  void showOn(QScreen* screen) {
    if (screen) setGeometry(screen->geometry());
    if (!isVisible()) {
      if (ODSlideShowController::showsInFullScreen())
        showFullScreen();
      else
        show();
      raise();
      activateWindow();
    }
  }
  void setSlide(QImage slide, double seconds) {
    slide_ = std::move(slide);
    update();
    if (seconds > 0) next_.start(int(seconds * 1000));
  }
  void setDark() {
    slide_ = QImage();
    next_.stop();
    update();
  }
  void halt() { next_.stop(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (slide_.isNull()) return;
    // The slide is the screen's size: drawn from the top left at the screen's scale.
    const QSizeF size = slide_.deviceIndependentSize();
    p.drawImage(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), slide_);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape) {
      stop();
      return;
    }
    QWidget::keyPressEvent(event);
  }
  void mousePressEvent(QMouseEvent*) override { stop(); }

 private:
  void stop() {
    if (const auto c = controller_.lock()) {
      if (c->isShared)
        ODSlideShowController::stopSharedSlideShow();
      else
        c->stopSlideShow(true);
    }
  }
  std::weak_ptr<ODSlideShowController> controller_;
  QImage slide_;
  QTimer next_;
};

class SlideShowWindowsHost final : public ODSlideShowHost {
 public:
  void presentSlide(ODSlideShowController& controller, const ODSlideCacheEntry& slide) override {
    SlideShowWindow* w = windowFor(controller);
    QImage image = imageWithCGImage(slide.destinationSlide.image.get());
    image.setDevicePixelRatio(slide.destinationSlide.backingScaleFactor);
    w->showOn(desktopScreenFor(controller.screen));
    w->setSlide(std::move(image), controller.slideShowingInterval());
  }
  void darkenScreen(ODSlideShowController& controller) override {
    SlideShowWindow* w = windowFor(controller);
    w->showOn(desktopScreenFor(controller.screen));
    w->setDark();
  }
  void showAlertWithNoSupportedFiles(ODSlideShowController&) override {
    ODAlertRequest request;
    request.message = slideShowText("Supported files not found.").toStdString();
    request.informative = slideShowText(
                              "Selected folder doesn't contain any images or movies in supported formats. Please "
                              "select another folder.")
                              .toStdString();
    ODAlertDialog::runAlert(request);
  }
  void askEnhanceWithVelcron(ODSlideShowController&) override {
    ODSlideshowVelcronDialog::slideshowVelcronDialog()->runModalForHostWindow(nullptr);
  }
  // Keeping the display awake comes with the presentation proper.
  bool takeDisplayAssertion(const std::string&) override { return false; }
  void releaseDisplayAssertion() override {}

 private:
  struct Shown {
    QPointer<SlideShowWindow> window;
    std::weak_ptr<ODSlideShowController> controller;
    ODKeyValueObservable::Token token = 0;
  };
  SlideShowWindow* windowFor(ODSlideShowController& controller) {
    Shown& shown = windows_[&controller];
    if (!shown.window) {
      shown.controller = controller.weak_from_this();
      shown.window = new SlideShowWindow(shown.controller);
      shown.window->setAttribute(Qt::WA_DeleteOnClose);
      if (!shown.token) {
        ODSlideShowController* key = &controller;
        shown.token = controller.addObserver("isSlideShowRunning", [this, key](const std::string&, KeyValueChange) {
          // The stop closes the window once the model's call has returned.
          QTimer::singleShot(0, [this, key] { closeIfStopped(key); });
        });
      }
    }
    return shown.window;
  }
  void closeIfStopped(ODSlideShowController* key) {
    const auto at = windows_.find(key);
    if (at == windows_.end()) return;
    const auto controller = at->second.controller.lock();
    if (controller && controller->isSlideShowRunning()) return;
    if (at->second.window) {
      at->second.window->halt();
      at->second.window->close();
    }
    if (controller) controller->removeObserver(at->second.token);
    windows_.erase(at);
  }
  std::map<ODSlideShowController*, Shown> windows_;
};

}  // namespace

void installSlideShowWindows() {
  static SlideShowWindowsHost host;
  ODSlideShowController::setScreens(slideScreensOfDesktop());
  ODSlideShowController::setSharedHost(&host);
  const auto refresh = [] { ODSlideShowController::setScreens(slideScreensOfDesktop()); };
  QObject::connect(qGuiApp, &QGuiApplication::screenAdded, qGuiApp, refresh);
  QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, qGuiApp, refresh);
}

}  // namespace od
