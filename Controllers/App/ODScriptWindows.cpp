/*
 * Gives scripts a view of the running program: its open image and browser windows as numbered
 * objects, and the program-wide commands as one application object. A listing walks the shared
 * document controller, wraps the windows it finds in fresh script objects, and takes their ids and
 * front-to-back order from one registry that lives as long as the process. That order comes from
 * focus changes, so startFollowingScriptWindowOrder has to run once the QApplication exists; until
 * then the windows come in the order of their ids. Commands that open a modal dialog or run long
 * are posted to the event loop, so that the script's call returns first.
 */
#include "Controllers/App/ODScriptWindows.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include "Acquisition/ScanlinkController.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "Backend/Shared/Scripting/ScriptOperations.h"
#include "Browser/Controllers/ODBrowserContainer.h"
#include "Browser/Controllers/ODSearchController.h"
#include "Controllers/App/ODFileDownloader.h"
#include "Controllers/App/ODScriptingService.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"
#include "PrintSupport/Dialogs/ODPrintCommands.h"
#include "Backend/Utils/Pasteboard/ODPasteboard.h"
#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Backend/Utils/ODProgressListener.h"
#include "Browser/Controllers/ODBrowserQuickConvert.h"
#include "Browser/Controllers/ODBrowserRenameSelection.h"
#include "Browser/Views/ODBrowserWindow.h"
#include "Controllers/App/ODBrowserWindows.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/ImageWindow/ODImageWindowForwards.h"
#include "SlideShow/ODSlideShowController.h"
#include "Views/Palettes/ODPalette.h"

namespace od {
namespace {
namespace ws {

std::string fileURI(const std::string& path) {
  return QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString();
}

/// The height of the main screen, which turns Qt's top-left origin into the bottom-left
/// one scripts use.
double mainScreenHeight() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a screen the height counts as 0, so the flipped coordinates come out negative instead
  // of the call failing.
  return screen ? double(screen->geometry().height()) : 0;
}

// Script face of one image window. Scripts hold it through a shared_ptr that may outlive the
// window, so the methods that need the controller test it first; once it is gone the kind turns to
// other, the getters give neutral values and the commands do nothing.
class ImageScriptWindow final : public ODScriptWindow {
 public:
  explicit ImageScriptWindow(ODImageDocumentWindowController* controller) : controller_(controller) {}

  Kind kind() const override { return controller_ ? Kind::image : Kind::other; }
  std::shared_ptr<ODImageDocumentDataBridge> imageModel() const override {
    return controller_ ? controller_->state().imageDocumentData() : nullptr;
  }
  // Asked of the controller at each call and not kept, so there is no document pointer here that
  // could go stale. The document getters below all rest on its null result.
  ODDocument* document() const { return controller_ ? controller_->document() : nullptr; }
  bool hasDocument() const override { return document() != nullptr; }
  bool isDocumentEdited() const override { return document() && document()->isDocumentEdited(); }
  std::string documentPath() const override { return document() ? document()->fileURL() : std::string(); }
  std::string documentType() const override { return document() ? document()->fileType() : std::string(); }
  // Reads the document again from its own URL and type. The script gets only success or failure;
  // the text in the local error is dropped.
  bool revertDocument() override {
    ODDocument* d = document();
    if (!d) return false;
    ODError error;
    return d->revertToContentsOfURL(d->fileURL(), d->fileType(), &error);
  }

  // The bottom-left corner of the frame, title bar included, measured upward from the bottom of
  // the main screen. On a screen 1080 high, a frame with top 100 and height 600 gives 1080 - 700 =
  // 380. The sum top + height is used because QRect::bottom() lies one pixel short of it.
  CGPoint frameOrigin() const override {
    QMainWindow* w = controller_ ? controller_->window() : nullptr;
    if (!w) return {};
    const QRect frame = w->frameGeometry();
    return CGPoint{double(frame.left()), mainScreenHeight() - double(frame.top() + frame.height())};
  }
  // Inverse of frameOrigin: y = 380 with a frame 600 high on a 1080 screen gives 1080 - 380 - 600
  // = 100 as the new top. QWidget::move places the frame's corner, not the content's, hence the
  // frame height here too; using the content height would shift the window by its title bar on
  // each round trip. Fractions are cut off.
  void setFrameOrigin(CGPoint origin) override {
    QMainWindow* w = controller_ ? controller_->window() : nullptr;
    if (!w) return;
    const int height = w->frameGeometry().height();
    w->move(int(origin.x), int(mainScreenHeight() - origin.y) - height);
  }
  void hideTools() override { ODPalette::hideAllPalettes(); }
  void showTools() override { ODPalette::showDefaultPalettes(); }
  void zoomAtMaximumSize() override {
    if (controller_) controller_->state().zoomAtMaximumSize();
  }
  double displayXFactor() const override {
    auto m = imageModel();
    return m ? m->displayXFactor() : 1;
  }
  double displayYFactor() const override {
    auto m = imageModel();
    return m ? m->displayYFactor() : 1;
  }
  // The zoom call takes both factors at once, so the present vertical one is passed along
  // unchanged; a script that sets X and then Y ends with both. The Y setter mirrors this.
  void setDisplayXFactor(double f) override {
    if (controller_) controller_->state().zoomAtNonProportional(f, displayYFactor());
  }
  void setDisplayYFactor(double f) override {
    if (controller_) controller_->state().zoomAtNonProportional(displayXFactor(), f);
  }
  void setCurrentTool(std::int32_t tool) override {
    if (auto m = imageModel()) m->setCurrentTool(tool);
  }
  // Copy, cut and crop go through the window's own action dispatcher by action name, so a script
  // takes the same route as that dispatcher's other callers. Crop is the action named
  // "trimSelection:".
  void copySelection() override {
    if (controller_) performImageWindowAction(*controller_, "copy:", 0);
  }
  void cutSelection() override {
    if (controller_) performImageWindowAction(*controller_, "cut:", 0);
  }
  void cropToSelection() override {
    if (controller_) performImageWindowAction(*controller_, "trimSelection:", 0);
  }
  // Refuses, with false, when there is no model, no pasteboard, or a pasteboard that onlyTIFFData
  // turns down. The region and rectangle entries are handed over with the image data. True means
  // that the paste was passed to the model; its outcome is not examined.
  bool pasteAt(CGPoint point) override {
    auto m = imageModel();
    const std::shared_ptr<ODPasteboard> board = generalPasteboard();
    if (!m || !board || !onlyTIFFData(*board)) return false;
    m->pasteImageData(availableImageDatasInPasteboard(*board), point, board->dataForType("OD region pasteboard type"),
                      board->dataForType(kODRectPasteboardType), std::nullopt);
    return true;
  }
  // Both windows need an image model, otherwise the answer is false before a comparison document
  // is asked for. Success is judged by the controller returning something non-empty.
  bool compareWith(ODScriptWindow& other) override {
    ODDocumentController* controller = ODDocumentController::sharedDocumentController();
    auto first = imageModel(), second = other.imageModel();
    if (!controller || !first || !second) return false;
    return !controller->newDocumentForComparePicture(first, second).empty();
  }

 private:
  // Becomes null by itself when the controller is destroyed, which is what the null tests above
  // rely on. A raw pointer would dangle in a script object kept past the window's closing.
  QPointer<ODImageDocumentWindowController> controller_;
};

// Script face of one browser window. It overrides only the kind, the position and the three URL
// lists; the rest is left to the base class. After the window closes the lists are empty and the
// kind is other.
class BrowserScriptWindow final : public ODScriptWindow {
 public:
  explicit BrowserScriptWindow(ODBrowserWindow* window) : window_(window) {}

  Kind kind() const override { return window_ ? Kind::browser : Kind::other; }
  CGPoint frameOrigin() const override {
    if (!window_) return {};
    const QRect frame = window_->frameGeometry();
    return CGPoint{double(frame.left()), mainScreenHeight() - double(frame.top() + frame.height())};
  }
  // Items with no URL are left out, so the list can be shorter than the selection on screen. The
  // order is that of the view's selection.
  std::vector<std::string> browserSelectedURLs() const override {
    std::vector<std::string> urls;
    if (!window_) return urls;
    if (auto view = window_->controller().currentBrowserView())
      for (const ODItem::Ptr& item : view->selectedItems())
        if (item && !item->url().empty()) urls.push_back(fileURI(item->url()));
    return urls;
  }
  // Follows the data source's sorted order. There may be no source or no sorted list yet, and both
  // cases give an empty list.
  std::vector<std::string> browserItemURLs() const override {
    std::vector<std::string> urls;
    if (!window_) return urls;
    if (ODItemDataSource::Ptr source = window_->controller().activeDataSource())
      if (const auto items = source->sortedItems())
        for (const ODItem::Ptr& item : *items)
          if (item && !item->url().empty()) urls.push_back(fileURI(item->url()));
    return urls;
  }
  std::vector<std::string> browserDropListURLs() const override {
    std::vector<std::string> urls;
    if (!window_) return urls;
    for (const std::string& path : window_->controller().dropAreaPaths())
      if (!path.empty()) urls.push_back(fileURI(path));
    return urls;
  }

 private:
  QPointer<ODBrowserWindow> window_;
};

/// The ids given out, by window; a closed window's entry goes, its id is never given
/// again.
struct Registry {
  // Keyed by address, and the keys are only compared, never dereferenced, so an entry whose window
  // is already gone does no harm before forgetClosed drops it.
  std::map<const QWidget*, std::uint64_t> ids;
  // Counts up only and starts at 1, so 0 never names a window.
  std::uint64_t next = 1;
  /// Windows by their last activation, latest first.
  std::vector<QPointer<QWidget>> activations;

  // Gives the window's id, handing out a new one at first sight. try_emplace leaves an existing
  // entry alone, and the counter moves only on a real insertion: windows A and B get 1 and 2, A
  // asked again still gets 1, and a window opened after A was forgotten gets 3.
  std::uint64_t idOf(const QWidget* window) {
    auto [it, added] = ids.try_emplace(window, next);
    if (added) ++next;
    return it->second;
  }
  // Moves the window to the front: with A, B, C in the list, activating B gives B, A, C. Its old
  // entry and those of destroyed windows are removed first, so no window stands twice and the list
  // does not grow with the number of focus changes.
  void activated(QWidget* window) {
    activations.erase(std::remove_if(activations.begin(), activations.end(),
                                     [window](const QPointer<QWidget>& w) { return !w || w == window; }),
                      activations.end());
    activations.insert(activations.begin(), window);
  }
  /// The place of the window in the activation order; unseen windows after all others.
  std::size_t rank(const QWidget* window) const {
    // Other top-level windows, such as dialogs, can hold places in the list too, so ranks may have
    // gaps; only their order means something. Windows never activated share the rank
    // activations.size() and need a second criterion to be told apart.
    for (std::size_t i = 0; i < activations.size(); ++i)
      if (activations[i] == window) return i;
    return activations.size();
  }
  // Drops the ids of windows not in the given list, which therefore has to be the complete set of
  // open ones: an empty list clears the map. The counter stays as it is, so dropped numbers do not
  // return. erase hands back the following iterator, which keeps the loop valid.
  void forgetClosed(const std::vector<const QWidget*>& open) {
    for (auto it = ids.begin(); it != ids.end();)
      it = std::find(open.begin(), open.end(), it->first) == open.end() ? ids.erase(it) : std::next(it);
  }
};

Registry& registry() {
  static Registry r;
  return r;
}

// Joins the script object to its widget, the key under which the registry knows the window. The
// raw pointer is meant for use within the call that gathered it.
struct Found {
  const QWidget* widget;
  std::shared_ptr<ODScriptWindow> window;
};

// Image windows come first, document by document, then the browsers. A document with two image
// windows gives two entries, and window controllers of other kinds are passed over. The script
// objects are new at each call, so a window is recognised by its registry id, not by its object.
std::vector<Found> openWindows() {
  std::vector<Found> found;
  ODDocumentController* controller = ODDocumentController::sharedDocumentController();
  if (!controller) return found;
  for (const ODDocumentPtr& document : controller->documents()) {
    if (!document) continue;
    for (const ODWindowControllerPtr& wc : document->windowControllers()) {
      auto* image = dynamic_cast<ODImageDocumentWindowController*>(wc.get());
      if (image && image->window()) found.push_back({image->window(), std::make_shared<ImageScriptWindow>(image)});
    }
  }
  for (const auto& handle : controller->browsers())
    if (ODBrowserWindow* window = browserWindowOfHandle(handle.get()))
      found.push_back({window, std::make_shared<BrowserScriptWindow>(window)});
  return found;
}

/// The browser commands go to: the front browser, else a new one at the folder.
ODBrowserWindow* browserForActions(const std::string& folder) {
  ODDocumentController* controller = ODDocumentController::sharedDocumentController();
  if (!controller) return nullptr;
  ODBrowserWindow* front = nullptr;
  // Starts above every possible rank, so that a browser never activated is still chosen over none.
  // The strict comparison keeps the first of several with equal rank.
  std::size_t frontRank = SIZE_MAX;
  for (const auto& handle : controller->browsers())
    if (ODBrowserWindow* window = browserWindowOfHandle(handle.get()); window && registry().rank(window) < frontRank)
      front = window, frontRank = registry().rank(window);
  if (front) return front;
  // An empty folder is passed on as no folder at all. The browser just added is then taken from
  // the end of the controller's list, which is why an empty list counts as failure.
  if (!controller->addNewBrowser(false, folder.empty() ? std::nullopt : std::optional<std::string>(folder)) ||
      controller->browsers().empty())
    return nullptr;
  return browserWindowOfHandle(controller->browsers().back().get());
}

// Reverse lookup of browserWindowOfHandle by walking the browser list. The handle stays owned by
// that list; null means that the window is not in it.
ODBrowserWindowHandle* handleOfBrowser(const ODBrowserWindow* window) {
  if (ODDocumentController* controller = ODDocumentController::sharedDocumentController())
    for (const auto& handle : controller->browsers())
      if (browserWindowOfHandle(handle.get()) == window) return handle.get();
  return nullptr;
}

// The part after the last slash: /a/b.png gives b.png, a name without a slash comes back whole,
// and a path ending in a slash gives an empty name.
std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The program-wide commands. It has no fields of its own: state lives in the registry, the
// document controller and the slide show. Deferred commands capture their arguments by value,
// because the references passed in are gone by the time the event loop runs the lambda.
class Application final : public ODScriptApplication {
 public:
  void printPaths(const std::vector<std::string>& paths, bool showPrintPanel) override {
    // The print panel is modal: the script has its answer first.
    QTimer::singleShot(0, qApp, [paths, showPrintPanel] { ODPrintForPaths(paths, showPrintPanel); });
  }
  QString newImageFromClipboard(int* error, QString* text) override {
    ODDocumentController* controller = ODDocumentController::sharedDocumentController();
    // Opens the operation that endSharedScriptOperation closes below; the result text is read only
    // after that. The pair must stay balanced on each path, so there is no return between them.
    beginSharedScriptOperation();
    const ODImageDocumentPtr made = controller ? controller->newDocumentFromClipboard() : nullptr;
    *error = endSharedScriptOperation(0);
    *text = QString::fromStdString(sharedScriptResultText());
    // Without a new document there is no window to answer: another one (the user's
    // photo in front) would be edited as "the new image".
    if (!made) {
      // A code or text already recorded by the operation wins; these two only fill in what was
      // left blank.
      if (!*error) *error = -1728;
      if (text->isEmpty()) *text = QStringLiteral("The clipboard holds no picture: no new image was made.");
      return {};
    }
    const QWidget* widget = nullptr;
    for (const ODWindowControllerPtr& wc : made->windowControllers())
      if (auto* image = dynamic_cast<ODImageDocumentWindowController*>(wc.get()); image && image->window())
        widget = image->window();
    // Asking the registry here assigns the id at once, so a later window listing shows the new
    // image under the same number. With id 3 the answer ends in "/3"; a document without an image
    // window gives an empty string.
    const std::optional<std::uint64_t> id =
        widget ? std::optional<std::uint64_t>(registry().idOf(widget)) : std::nullopt;
    return id ? QStringLiteral("%1/%2").arg(QLatin1String(kScriptingWindowsPath)).arg(*id) : QString();
  }
  // Reuses the front browser, unlike openBrowser, which always asks for a new one. The selection
  // receives only the bare file name, so the folder has to be set before it.
  void showInBrowser(const std::string& folder, const std::optional<std::string>& file) override {
    ODBrowserWindow* window = browserForActions(folder);
    ODBrowserWindowHandle* handle = window ? handleOfBrowser(window) : nullptr;
    if (!handle) return;
    handle->showWindow();
    handle->setCurrentPath(folder);
    if (file) window->controller().setSelectedItem(fileNameOf(*file));
  }
  // The answer comes through the callback when the downloader reports back: an empty failure text
  // means code 0, otherwise -36 with that text.
  void downloadURL(const QUrl& url, Finished finished) override {
    ODFileDownloader::downloadFileForURL(
        url.toString(QUrl::FullyEncoded).toStdString(), std::nullopt,
        [finished](const std::string&, const std::string& failure) {
          if (finished) finished(failure.empty() ? 0 : -36, QString::fromStdString(failure));
        },
        true);
  }
  int openFilesSilently(const std::vector<std::string>& paths, QString* text) override {
    ODDocumentController* controller = ODDocumentController::sharedDocumentController();
    if (!controller) return 0;
    beginSharedScriptOperation();
    std::string failures;
    // One bad path does not stop the rest: the open is tried for each, and only the first
    // failure's text is kept.
    for (const std::string& path : paths) {
      ODError error;
      if (!controller->openDocumentWithContentsOfURL(path, true, &error) && failures.empty())
        failures = error.localizedDescription.empty() ? "The file could not be opened: " + path : error.localizedDescription;
    }
    SInt16 code = endSharedScriptOperation(0);
    *text = QString::fromStdString(sharedScriptResultText());
    // The code recorded by the shared operation takes precedence. If it is 0 but the second and
    // third of three paths failed, the answer is -43 with the text of the second.
    if (!code && !failures.empty()) code = -43, *text = QString::fromStdString(failures);
    // The caller has the failure as its answer; the log keeps it too.
    if (code) std::fprintf(stderr, "[OD] A script's open failed (%d): %s\n", int(code), text->toUtf8().constData());
    return code;
  }
  void searchInBrowser(const QString& term, const std::optional<std::string>& folder, bool everywhere) override {
    ODBrowserWindow* window = browserForActions(folder.value_or(std::string()));
    ODBrowserWindowHandle* handle = window ? handleOfBrowser(window) : nullptr;
    if (!handle) return;
    handle->showWindow();
    // Without a folder the browser stays where it is. The search scope below is set before the
    // term, so that a search begun by the term already has it.
    if (folder) handle->setCurrentPath(*folder);
    ODBrowserContainer& container = window->container();
    container.showSearchControllerWithExternalSearchField(false);
    if (ODSearchController* panel = container.searchController()) {
      panel->setSearchThisMac(everywhere);
      panel->setSearchForString(term.toStdString());
    }
  }
  // Raises the window that is active already; when the application has no active window, nothing
  // happens.
  void activate() override {
    if (QWidget* w = QApplication::activeWindow()) w->raise();
  }
  void startSlideShow(const std::vector<std::string>& paths, bool random) override {
    // The show takes the screen in an event loop of its own: the script has its answer
    // first.
    QTimer::singleShot(0, qApp, [paths, random] {
      ODSlideShowController::startSharedSlideShowForScript(paths, random);
    });
  }
  void stopSlideShow() override { ODSlideShowController::stopSharedSlideShow(); }
  // The scanner acquisition of File > Import > Acquire from Scanner…: the script has its
  // answer once a scanner is found (none found is its failure, never the chooser that
  // says so), the scan runs in the scanner's window after it.
  bool canAcquire() const override { return true; }
  // Answers exactly once, whichever branch is taken, and calls finished without testing it, so the
  // caller has to pass a real callback. Success is reported before acquire(), hence it says that a
  // scanner was found, not that a picture arrived.
  void acquire(Finished finished) override {
    QTimer::singleShot(0, qApp, [finished] {
      ScanlinkController& scanner = twainController();
      if (!scanner.twain()) {
        finished(kScriptErrorNoSuchObject,
                 QStringLiteral("Scanner acquisition is not available: the scanner plug-in could not be loaded."));
        return;
      }
      if (!scanner.findsAScanner()) {
        finished(kScriptErrorNoSuchObject, QStringLiteral("No scanner was found: connect one and try again."));
        return;
      }
      finished(0, {});
      scanner.acquire();
    });
  }
  bool isSlideShowRunning() const override { return ODSlideShowController::isSharedSlideShowRunning(); }
  // This and the other slide commands use the accessor that returns a controller only if one
  // exists, so a command sent with no show running is ignored instead of starting one.
  void pausePlaySlide() override {
    if (auto c = ODSlideShowController::sharedSlideShowControllerIfExist()) c->pauseOrPlaySlide();
  }
  void nextSlide() override {
    if (auto c = ODSlideShowController::sharedSlideShowControllerIfExist()) c->stepForward();
  }
  void previousSlide() override {
    if (auto c = ODSlideShowController::sharedSlideShowControllerIfExist()) c->stepBackward();
  }
  bool canContinueSlideShow() const override {
    auto c = ODSlideShowController::sharedSlideShowControllerIfExist();
    return c && c->canContiniueSlideShow();
  }
  void continueSlideShow() override {
    if (auto c = ODSlideShowController::sharedSlideShowControllerIfExist()) c->continueSlideShow();
  }
  void openFiles(const std::vector<std::string>& paths) override {
    // The documents open after the script has its answer, as a launch's do.
    QTimer::singleShot(0, qApp, [paths] {
      if (ODDocumentController* controller = ODDocumentController::sharedDocumentController())
        controller->openLaunchFiles(paths);
    });
  }
  // The list must not be empty, since its first path is read unconditionally. That path alone
  // decides the folder, so the paths are expected to share one.
  void renameFilesWithDialog(const std::vector<std::string>& paths, Finished finished) override {
    // The modal dialog runs outside the bus's delivery of the call; the answer follows
    // once it has ended (and the rename it started has run).
    QTimer::singleShot(0, qApp, [paths, finished] {
      // For /pics/a.png the slash is at 5 and the folder is /pics. For /a.png it is at 0, where
      // the cut would leave an empty string, hence the separate case for the root.
      const std::size_t slash = paths.front().rfind('/');
      const ODRenameStart start =
          renameFilesOfFolder(slash == 0 ? std::string("/") : paths.front().substr(0, slash), paths);
      // Success only for a rename that ran: a dialog cancelled (or ended without being
      // shown) and a start with nothing to rename renamed no file.
      if (start == ODRenameStart::busy)
        finished(kScriptErrorTaskInProgress, QStringLiteral("Task is already in progress"));
      else if (start == ODRenameStart::cancelled)
        finished(userCanceledErr, QStringLiteral("-128 userCanceled: the rename dialog was cancelled; no file was renamed."));
      else if (start == ODRenameStart::nothing)
        finished(kScriptErrorCantGetFile, QStringLiteral("No file was renamed: none of them can be renamed here."));
      else
        finished(0, {});
    });
  }
  bool isConverting() const override {
    return ODProgressListener::sharedInstance().inUse() || isSilentScriptJobRunning();
  }
  bool hasModalWindow() const override {
    const auto& services = interfaceServices();
    // The hook is a callable that may be unset; calling an empty std::function would throw, so a
    // missing one counts as no modal window.
    return services.hasModalWindow && services.hasModalWindow();
  }
  bool quickConvertFiles(const std::vector<std::string>& paths, const std::string& folder,
                         const std::optional<std::string>& batch, std::string* reason,
                         Finished finished) override {
    // The batch file is read as a script's operation: what it cannot read is recorded
    // for the answer, never shown in an alert that waits for a click.
    beginSharedScriptOperation();
    const bool started =
        quickConvertScriptedFiles(paths, folder, batch, reason, [finished](int error, const std::string& text) {
          if (finished) finished(error, QString::fromStdString(text));
        });
    // The returned code is not used: the caller learns of a failed start from the false result and
    // the reason text, and of the conversion's end from finished.
    endSharedScriptOperation(0);
    return started;
  }
  void openBrowser(const std::string& folder, const std::optional<std::string>& file) override {
    ODDocumentController* controller = ODDocumentController::sharedDocumentController();
    if (!controller || !controller->addNewBrowser(true, folder) || controller->browsers().empty()) return;
    ODBrowserWindow* window = browserWindowOfHandle(controller->browsers().back().get());
    if (window && file) {
      const std::size_t slash = file->rfind('/');
      window->controller().setSelectedItem(slash == std::string::npos ? *file : file->substr(slash + 1));
    }
  }
};

}  // namespace ws
}  // namespace

ODScriptApplication& scriptApplication() {
  static ws::Application application;
  return application;
}

// Lists the open windows, front first. Closed windows are forgotten before ids are read, and new
// ones receive theirs in the order openWindows found them. With ids 1, 2, 3 and only window 2 ever
// activated, the ranks are 1, 0, 1 and the result is 2, 1, 3.
std::vector<ODScriptWindowEntry> scriptWindowsFrontToBack() {
  ws::Registry& r = ws::registry();
  std::vector<ws::Found> found = ws::openWindows();
  std::vector<const QWidget*> open;
  for (const ws::Found& f : found) open.push_back(f.widget);
  r.forgetClosed(open);
  std::vector<std::pair<std::size_t, ODScriptWindowEntry>> ranked;
  for (const ws::Found& f : found) ranked.push_back({r.rank(f.widget), {r.idOf(f.widget), f.window}});
  // Equal ranks, shared by windows never activated, fall back to the id, so the lower number comes
  // first and repeated listings agree.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second.id < b.second.id;
  });
  std::vector<ODScriptWindowEntry> entries;
  for (auto& [rank, entry] : ranked) entries.push_back(std::move(entry));
  return entries;
}

// Rebuilds the whole list for each lookup, so a closed window's id gives null rather than a stale
// object. As a side effect, windows not listed before receive their ids.
std::shared_ptr<ODScriptWindow> scriptWindowWithId(std::uint64_t id) {
  for (const ODScriptWindowEntry& entry : scriptWindowsFrontToBack())
    if (entry.id == id) return entry.window;
  return nullptr;
}

// Connects once, however often it is called. Called before the application object exists it does
// nothing and leaves the flag unset, so a later call still works.
void startFollowingScriptWindowOrder() {
  static bool started = false;
  if (started || !qApp) return;
  started = true;
  QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
    // The new focus widget is null when focus leaves the program; the order then stays as it was,
    // so a script run from another program still finds the user's last window in front.
    if (QWidget* top = now ? now->window() : nullptr) ws::registry().activated(top);
  });
}

}  // namespace od
