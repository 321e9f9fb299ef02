/*
 * Follows the pointer over the browser's item views with an event filter on the whole application
 * and shows the IPTC table of the item below it. An event leads through followPointer and
 * setCurrentItem to reload, which tells the listener the wanted path and asks the loader; the
 * answer comes back in imageDataDidLoad. A one-shot timer, started with each load and stopped by
 * its answer, brings up the busy bar. Whether the window shows is kept outside it, in the active
 * browser window's palette state, which submit reads and closeEvent writes.
 */
#include "Browser/Metadata/ODBrowserIPTCPalette.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/Caches/ODImageDataLoader.h"
#include "Browser/Controllers/ODBrowserContainer.h"
#include "Browser/Metadata/ODMetadataTextDocument.h"
#include "Browser/Views/ODBrowserDisplayModeProvider.h"
#include "Browser/Views/ODBrowserView.h"
#include "Browser/Views/ODBrowserWindow.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/UserDefaultsObservation.h"

namespace od {

namespace {

// A load of 300 ms never shows the bar; one of 3 seconds shows it for about the last second.
constexpr int kIndicatorDelayMs = 2000;
// The metadata table's text size in the palette: the system's label size.
constexpr double kLabelFontSize = 10.0;
// The image data is loaded at this size; the palette needs only its metadata.
constexpr double kLoadSide = 512.0;

// The browser item view whose viewport holds the object, if there is one.
ODBrowserView* browserViewOfViewport(QObject* object) {
  // Climbs from the object to its ancestors and stops where a widget is its parent view's
  // viewport, so widgets inside a viewport count and a view's scroll bars do not. An object that
  // is no widget gives null.
  for (auto* widget = qobject_cast<QWidget*>(object); widget && widget->parentWidget();
       widget = widget->parentWidget())
    if (auto* view = dynamic_cast<ODBrowserView*>(widget->parentWidget()); view && view->viewport() == widget)
      return view;
  return nullptr;
}

// The views hear the pointer only while a button is down unless they track it.
void trackPointerInBrowserViews() {
  // This reaches the views that exist now; a view made later gets its tracking in eventFilter,
  // when the pointer enters it.
  for (QWidget* top : QApplication::topLevelWidgets())
    for (QWidget* child : top->findChildren<QWidget*>())
      if (auto* view = dynamic_cast<ODBrowserView*>(child)) view->viewport()->setMouseTracking(true);
}

}  // namespace

ODBrowserIPTCPalette::ODBrowserIPTCPalette() : ODPalette(kClassName) {
  setWindowTitle(QString::fromStdString(getLocalizedString("IPTC Info")));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 4, 4, 4);
  iptcView_ = new QTextBrowser(this);
  iptcView_->setObjectName(QStringLiteral("ODIPTCView"));
  iptcView_->setAccessibleName(QString::fromStdString(getLocalizedString("IPTC Data")));
  iptcView_->setOpenLinks(false);
  column->addWidget(iptcView_, 1);
  progressIndicator_ = new QProgressBar(this);
  progressIndicator_->setObjectName(QStringLiteral("ODIPTCProgressIndicator"));
  // A range of 0 to 0 makes the bar a busy indicator without a percentage.
  progressIndicator_->setRange(0, 0);
  progressIndicator_->setTextVisible(false);
  progressIndicator_->setMaximumHeight(8);
  progressIndicator_->hide();
  column->addWidget(progressIndicator_);
  indicatorTimer_.setSingleShot(true);
  indicatorTimer_.setInterval(kIndicatorDelayMs);
  connect(&indicatorTimer_, &QTimer::timeout, this, [this] { progressIndicator_->show(); });
  // The loader and the defaults may call back after the palette is gone, so both callbacks hold
  // this guarded pointer and not a plain one.
  QPointer<ODBrowserIPTCPalette> self(this);
  listener_ = std::make_shared<ODWantedPathListener>([self](const ODImageDataResult& result) {
    if (self) self->imageDataDidLoad(result);
  });
  displayModeToken_ = addUserDefaultsObserver(UserDefaults::standardUserDefaults(), "ODBrowserDisplayMode",
                                              [self](const std::string&) {
                                                // Going through qApp moves a change told on another
                                                // thread to the main thread, where widgets may be
                                                // touched.
                                                QMetaObject::invokeMethod(qApp, [self] {
                                                  if (self) self->applyDisplayMode();
                                                });
                                              });
  applyDisplayMode();
  resize(320, 400);
  qApp->installEventFilter(this);
}

ODBrowserIPTCPalette::~ODBrowserIPTCPalette() {
  removeUserDefaultsObserver(displayModeToken_);
  // The listener is shared and may outlive the palette, so it is left wanting nothing before it is
  // taken off the loader.
  listener_->setWanted({});
  ODImageDataLoader::defaultLoader().removeListener(listener_.get());
}

void ODBrowserIPTCPalette::install() {
  ODBrowserNamedPalette::iptcPalette().setSubmitHandler([] {
    const ODBrowserNamedPalette& states = ODBrowserNamedPalette::iptcPalette();
    // Nothing to hide before the palette was first made.
    auto* palette = states.isShowing() ? ODPalette::sharedInstance<ODBrowserIPTCPalette>()
                                       : ODPalette::sharedInstanceIfExists<ODBrowserIPTCPalette>();
    if (palette) palette->submit();
  });
}

// Acts only where the state and the window disagree, so a repeated call does nothing.
void ODBrowserIPTCPalette::submit() {
  const bool show = ODBrowserNamedPalette::iptcPalette().isShowing();
  if (show && !isVisible()) {
    trackPointerInBrowserViews();
    showPalette();
  }
  else if (!show && isVisible())
    hide();
}

void ODBrowserIPTCPalette::setCurrentItem(const ODItem::Ptr& item) {
  // The pointer sends many moves within one item; without this test each of them would start a
  // load.
  if (item == currentItem_) return;
  currentItem_ = item;
  reload();
}

void ODBrowserIPTCPalette::reload() {
  // Takes away a bar left from the previous item; the new load then gets its own full 2 seconds.
  stopIndicator();
  if (!currentItem_) {
    listener_->setWanted({});
    iptcView_->clear();
    hasInfo_ = false;
    return;
  }
  const std::string path = currentItem_->resolvedPath();
  listener_->setWanted(path);
  ODImageDataLoader::defaultLoader().requestImageData(path, CGSize{kLoadSide, kLoadSide}, listener_);
  startIndicator();
}

void ODBrowserIPTCPalette::imageDataDidLoad(const ODImageDataResult& result) {
  // Compares paths, so an answer for an item the pointer has left changes neither the text nor the
  // running indicator.
  if (!currentItem_ || !result.request || result.request->path() != currentItem_->resolvedPath()) return;
  stopIndicator();
  if (!result.wrapper) {
    iptcView_->clear();
    hasInfo_ = false;
    return;
  }
  const std::optional<ODMetadataTextColors> colors = displayModeMetadataTextColors();
  std::unique_ptr<QTextDocument> document = metadataAttributedStringFromWrappers(
      {result.wrapper}, ODWrapperSection::iptc, colors ? &*colors : nullptr, kLabelFontSize);
  iptcView_->setHtml(document ? document->toHtml() : QString());
  // This records that a wrapper came, not that it had IPTC data: the text may still be empty.
  hasInfo_ = true;
}

QString ODBrowserIPTCPalette::iptcText() const { return hasInfo_ ? iptcView_->toPlainText() : QString(); }

// Also false while the palette itself is hidden, as isVisible needs the parents shown too.
bool ODBrowserIPTCPalette::isIndicatorShown() const { return progressIndicator_->isVisible(); }

void ODBrowserIPTCPalette::startIndicator() { indicatorTimer_.start(); }

void ODBrowserIPTCPalette::stopIndicator() {
  indicatorTimer_.stop();
  progressIndicator_->hide();
}

// Without a background from the mode, the palette's own base colour is put back, or the previous
// mode's colour would stay.
void ODBrowserIPTCPalette::applyDisplayMode() {
  QPalette colours = iptcView_->palette();
  if (const ODColorRef background = ODBrowserDisplayModeProvider::metadataBackgroundColor())
    colours.setColor(QPalette::Base, toQColor(*background));
  else
    colours.setColor(QPalette::Base, palette().color(QPalette::Base));
  iptcView_->setPalette(colours);
  // The text's colours follow the mode too: the shown item is read again.
  if (currentItem_) reload();
}

bool ODBrowserIPTCPalette::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (isVisible() && (type == QEvent::Enter || type == QEvent::MouseMove || type == QEvent::Wheel)) {
    if (ODBrowserView* view = browserViewOfViewport(watched)) {
      if (!view->viewport()->hasMouseTracking()) view->viewport()->setMouseTracking(true);
      // The filter runs before the view has scrolled. The zero timer waits for that, so the item
      // is looked up at its new place.
      if (type == QEvent::Wheel)
        QTimer::singleShot(0, this, [this] { followPointer(); });
      else
        followPointer();
    }
  }
  return ODPalette::eventFilter(watched, event);
}

void ODBrowserIPTCPalette::closeEvent(QCloseEvent* event) {
  ODBrowserNamedPalette& states = ODBrowserNamedPalette::iptcPalette();
  // The state is marked before the window closes, so the next submit finds it hidden and does not
  // bring the palette back.
  if (ODBrowserNamedPalette::State* state = states.state(states.activeStateName())) state->hidden = true;
  ODPalette::closeEvent(event);
}

void ODBrowserIPTCPalette::followPointer() {
  // Reads the pointer's present position, as the call may come later than its event. Away from the
  // views the method returns, and the last item stays shown.
  QWidget* under = QApplication::widgetAt(QCursor::pos());
  ODBrowserView* view = under ? browserViewOfViewport(under) : nullptr;
  // Only the views of the window the palette belongs to (the active one) lead it.
  if (!view || !view->window()->isActiveWindow()) return;
  const QPoint at = view->viewport()->mapFromGlobal(QCursor::pos());
  setCurrentItem(view->itemAtIndex(view->indexAtViewportPoint(at)));
}

void ODBrowserIPTCPalette::prepareToTerminate() {
  // The filter goes first, so no late pointer event can set an item again after it is cleared.
  qApp->removeEventFilter(this);
  setCurrentItem(nullptr);
}

}  // namespace od
