#include "Controllers/App/ODImageDocumentWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QLabel>
#include <QMenuBar>

#include "Bridge/DataBridge/ODDataBridgeStandIns.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Extensions/Graphics/ODQtGraphics.h"

namespace od {

// ---- Closing windows ------------------------------------------------------------------

void ODClosingWindow::closeForGood() {
  closing_ = true;
  close();
}

void ODClosingWindow::closeEvent(QCloseEvent* event) {
  // The handler may decide to close the window for good while it runs (the document
  // closed): then the close goes on.
  if (!closing_ && shouldClose_ && !shouldClose_() && !closing_) {
    event->ignore();
    return;
  }
  event->accept();
}

// ---- The main menu --------------------------------------------------------------------

void requestApplicationQuit() {
  auto* controller = ODDocumentController::sharedDocumentController();
  if (!controller || controller->terminate()) QCoreApplication::quit();
}

void buildMainMenu(QMenuBar* bar, std::function<ODDocument*()> currentDocument) {
  QMenu* file = bar->addMenu(QObject::tr("File"));
  auto add = [&](const QString& title, const QKeySequence& keys, const char* action, std::function<void()> run) {
    QAction* item = file->addAction(title);
    item->setShortcut(keys);
    item->setData(QString::fromLatin1(action));
    QObject::connect(item, &QAction::triggered, item, [run = std::move(run)] { run(); });
    return item;
  };
  add(QObject::tr("Open…"), QKeySequence::Open, "openDocument:", [] {
    if (auto* controller = ODDocumentController::sharedDocumentController()) controller->openDocument();
  });
  file->addSeparator();
  add(QObject::tr("Close"), QKeySequence::Close, "performClose:", [currentDocument] {
    if (ODDocument* d = currentDocument()) d->performClose();
  });
  add(QObject::tr("Save"), QKeySequence::Save, "saveDocument:", [currentDocument] {
    if (ODDocument* d = currentDocument()) d->saveDocument();
  });
  add(QObject::tr("Save As…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), "saveDocumentAs:", [currentDocument] {
    if (ODDocument* d = currentDocument()) d->saveDocumentAs();
  });
  add(QObject::tr("Revert"), QKeySequence(), "revertDocumentToSaved:", [currentDocument] {
    if (ODDocument* d = currentDocument()) d->revertDocumentToSaved();
  });
  file->addSeparator();
  add(QObject::tr("Quit"), QKeySequence::Quit, "terminate:", [] { requestApplicationQuit(); });
  // Each command is enabled when the document (if it needs one) lets it run.
  QObject::connect(file, &QMenu::aboutToShow, file, [file, currentDocument] {
    ODDocument* d = currentDocument();
    for (QAction* item : file->actions()) {
      const std::string action = item->data().toString().toStdString();
      if (action.empty() || action == "openDocument:" || action == "terminate:") continue;
      item->setEnabled(d && d->validateUserInterfaceItem(action, 0));
    }
  });
}

// ---- The document window --------------------------------------------------------------

ODImageDocumentWindowController::ODImageDocumentWindowController() {
  window_ = new ODClosingWindow([this] {
    if (ODDocument* d = document()) {
      // The document closes this window itself when it may close.
      d->performClose();
      return false;
    }
    return true;
  });
  window_->setAttribute(Qt::WA_DeleteOnClose);
  scrollView_ = new ODCentralScrollView(window_);
  imageView_ = std::make_shared<ODImageView>();
  scrollView_->setImageView(imageView_);
  window_->setCentralWidget(scrollView_);
  buildMainMenu(window_->menuBar(), [this] { return document(); });
}

ODImageDocumentWindowController::~ODImageDocumentWindowController() {
  stopObserving();
  if (imageView_) imageView_->cleanup();
  if (window_) window_->closeForGood();
}

std::shared_ptr<ODImageDocumentDataBridge> ODImageDocumentWindowController::observedData() const {
  auto* image = dynamic_cast<ODImageDocument*>(document());
  return image ? image->documentData() : nullptr;
}

void ODImageDocumentWindowController::observe() {
  stopObserving();
  auto data = observedData();
  if (!data) return;
  observed_ = data;
  QPointer<ODImageDocumentWindowController> self(this);
  imageToken_ = data->addObserver("imageContext", [self](const std::string&, KeyValueChange change) {
    if (self && change == KeyValueChange::didChange) self->refreshImage();
  });
}

void ODImageDocumentWindowController::stopObserving() {
  if (auto data = observed_.lock()) data->removeObserver(imageToken_);
  observed_.reset();
  imageToken_ = 0;
}

void ODImageDocumentWindowController::refreshImage() {
  if (!scrollView_ || !imageView_) return;
  auto data = observedData();
  if (data != imageView_->imageData()) {
    imageView_->setImageData(data);
    scrollView_->setImageView(imageView_);
  }
  imageView_->reloadImage();
  if (!data) return;
  // A new window opens at the image's top-left corner and at the image's size, within
  // the screen.
  if (window_ && !window_->isVisible()) {
    const CGSize size = scrollView_->documentSize();
    const QSize wanted(int(size.width) + 40, int(size.height) + 80);
    window_->resize(wanted.boundedTo(QSize(1200, 900)).expandedTo(QSize(320, 240)));
    imageView_->setZoomPoint(CGPointMake(-1, -1));
    scrollView_->scrollPoint(CGPointMake(0, size.height));
  }
}

void ODImageDocumentWindowController::showWindow() {
  if (!window_) return;
  if (!imageToken_) updateDocumentData();
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void ODImageDocumentWindowController::close() {
  stopObserving();
  if (window_) window_->closeForGood();
}

void ODImageDocumentWindowController::synchronizeWindowTitleWithDocumentName() {
  if (!window_ || !document()) return;
  window_->setWindowTitle(QString::fromStdString(document()->displayName()) + QStringLiteral("[*]"));
  window_->setWindowModified(document()->isDocumentEdited());
}

void ODImageDocumentWindowController::updateDocumentData() {
  observe();
  refreshImage();
  synchronizeWindowTitleWithDocumentName();
}

// ---- The menu window ------------------------------------------------------------------

ODMenuWindow::ODMenuWindow()
    : ODClosingWindow([] {
        // Closing the last window quits, after the documents have been asked.
        requestApplicationQuit();
        return false;
      }) {
  setWindowTitle(QStringLiteral("Ordalith"));
  buildMainMenu(menuBar(), [] { return nullptr; });
  auto* hint = new QLabel(tr("Open a picture with File > Open…"), this);
  hint->setMargin(16);
  setCentralWidget(hint);
}

void ODMenuWindow::updateVisibility() {
  auto* controller = ODDocumentController::sharedDocumentController();
  const bool noDocument = !controller || controller->documents().empty();
  if (noDocument && !isVisible()) show();
  if (!noDocument && isVisible()) hide();
}

}  // namespace od
