#include "Controllers/App/ODApplication.h"
#include "AdjustmentsComposer/Window/ODAdjustmentsComposerWindowController.h"
#include "Acquisition/Cameras/ODCameraDevice.h"

#include <QSocketNotifier>
#include <QTimer>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include <QApplication>
#include <QDBusConnection>
#include <QKeyEvent>
#include <QKeySequence>
#include <QStringList>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QWidget>

#include "Backend/Formats/JPEGFiles/JPEGReader.h"
#include "Backend/Shared/Preferences/ParameterRecPreferences.h"
#include "Backend/Shared/Preferences/BatchList.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Batch/Dialogs/ODAutoConvertDialogs.h"
#include "Browser/Controllers/ODBrowserWindowController.h"
#include "Browser/Controllers/ODBrowserWindowRules.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Controllers/DocumentModel/ODHandedOverFiles.h"
#include "Controllers/DocumentModel/ODRecoveryCopies.h"
#include "Views/Kit/ODAccessibleMenuItem.h"
#include "Views/Kit/ODAccessibleScrollArea.h"
#include "Controllers/App/ODBrowserWindows.h"
#include "Controllers/App/ODDisplayLoss.h"
#include "Controllers/App/ODImageDocumentWindow.h"
#include "Controllers/App/ODQtInterface.h"
#include "Controllers/ImageWindow/ODImageWindowRestoration.h"
#include "Effects/PluginHost/PhotoshopPlugins.h"
#include "Views/Palettes/ODPalette.h"
#include "Controllers/App/ODScriptingService.h"
#include "Controllers/App/ODSingleInstance.h"
#include "Platform/CarbonCore/EndingRequests.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Quartz/CoreGraphics.h"
#include "Shared/PhotoServices/Flickr/ODFlickrManager.h"
#include "SlideShow/ODSlideShowController.h"

namespace od {

ODApplication::ODApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Ordalith"));
  setOrganizationDomain(QStringLiteral("quenbright.com"));
  // The menu window and the document windows come and go; the application ends with
  // the Quit command (or when its last window is closed, which asks for Quit).
  setQuitOnLastWindowClosed(false);
}

namespace {

// The watcher's way to the main thread.
int endingPipe[2] = {-1, -1};
// The seconds the writing of the unsaved work may take before the program ends anyway.
constexpr unsigned kEndingBound = 4;

// A request to end (SIGTERM at logout or from a process manager, SIGINT, SIGHUP) is no
// crash, and nobody may be there to answer a question: the main thread writes the unsaved
// work as recovery copies and ends the program with the request's signal, within the
// bound. Here, on the watcher's thread, only the byte to the main thread.
void endedOnRequest(int) {
  const char byte = 1;
  if (endingPipe[1] < 0 || ::write(endingPipe[1], &byte, 1) != 1) endWithRequestSignal();
}

// What an end without the Quit keeps: the unsaved work as recovery copies, and the
// settings the Quit would have written (the batch list among them).
std::atomic<bool> workKept{false};
std::atomic<bool> workKeeping{false};
std::size_t keepAtUnplannedEnd() {
  workKeeping = true;
  const std::size_t kept = ODRecoveryCopies::shared().keepWhenEnded();
  saveParameterRecord();
  workKept = true;
  workKeeping = false;
  return kept;
}

// The display can go before the request comes (a logout that takes the X server first):
// the toolkit then says so and ends the program through exit() from inside its event
// handling, after which the program's own objects are being torn down. The unsaved work
// is written as the toolkit says it, before the exit.
std::atomic<bool> endedInOrder{false};
std::thread::id mainThread;
QtMessageHandler earlierMessageHandler = nullptr;
// Main thread, the display gone: the work is kept once, whichever road met it first (a
// road met again while the keep runs goes on with it).
void keepOnceWhenDisplayGoes() {
  if (endedInOrder.exchange(true)) return;
  const std::size_t kept = keepAtUnplannedEnd();
  std::fprintf(stderr, "[OD] The display went: %zu piece(s) of unsaved work kept\n", kept);
}
void keepWorkWhenDisplayGoes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // The document model is the main thread's.
  const bool displayGone = type == QtWarningMsg && std::this_thread::get_id() == mainThread &&
                           message.startsWith(QLatin1String("The X11 connection broke"));
  if (displayGone) keepOnceWhenDisplayGoes();
  if (earlierMessageHandler)
    earlierMessageHandler(type, context, message);
  else
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
  // The toolkit would end the program with exit(), whose destructors of static objects
  // (the scanner's controller among them) reach for the display that is gone. The work
  // and the settings are written: the program ends here, as the toolkit would, without
  // them.
  if (displayGone && workKept) endAfterDisplayLoss();
}

void removeMarkWhenAskedToEnd(const std::string& path) {
  // What an end could not keep is told at the next start: its record is made now.
  ODRecoveryCopies::reserveEndRecord();
  if (::pipe2(endingPipe, O_CLOEXEC | O_NONBLOCK) != 0) endingPipe[0] = endingPipe[1] = -1;
  if (endingPipe[0] >= 0) {
    auto* heard = new QSocketNotifier(endingPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(heard, &QSocketNotifier::activated, heard, [heard] {
      heard->setEnabled(false);  // not shown: a notifier of the ending pipe, no control
      char byte = 0;
      while (::read(endingPipe[0], &byte, 1) == 1) {
      }
      // A keep already under way (the display went first) ends the program itself.
      if (endedInOrder.exchange(true)) return;
      const std::size_t kept = keepAtUnplannedEnd();
      std::fprintf(stderr, "[OD] Asked to end: %zu piece(s) of unsaved work kept\n", kept);
      answerWaitingScriptCallsAtEnd();
      endWithRequestSignal();
    });
  }
  if (!listenForEndingRequests(endedOnRequest, kEndingBound, path.c_str()))
    std::fprintf(stderr, "[OD] No thread for the requests to end: they end the program at once\n");
  mainThread = std::this_thread::get_id();
  earlierMessageHandler = qInstallMessageHandler(keepWorkWhenDisplayGoes);
  // Xlib meets the broken connection on whichever thread calls it and would end the
  // program there, a keep on the main thread cut short.
  ODDisplayLossRoad road;
  road.askMainThread = [] {
    const char byte = 1;
    if (endingPipe[1] >= 0) (void)!::write(endingPipe[1], &byte, 1);
  };
  road.kept = [] { return workKept.load(); };
  road.keeping = [] { return workKeeping.load(); };
  road.keepOnMainThread = keepOnceWhenDisplayGoes;
  road.mainThread = mainThread;
  road.boundSeconds = 30;
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  installDisplayLossHandlers(x11 ? static_cast<void*>(x11->display()) : nullptr, road);
}

// A program on the session bus (the bus started it for a script, or it serves scripts)
// does not outlive the bus: once the connection is gone it ends as when asked to end,
// its unsaved work kept as recovery copies. Run on, it would hold its caller's output
// open for ever with nobody left to reach it.
void endWhenSessionBusGoes() {
  auto* watch = new QTimer(qApp);
  QObject::connect(watch, &QTimer::timeout, watch, [watch] {
    if (QDBusConnection::sessionBus().isConnected()) return;
    watch->stop();
    std::fprintf(stderr, "[OD] The session bus went: the program ends\n");
    const char byte = 1;
    if (endingPipe[1] >= 0 && ::write(endingPipe[1], &byte, 1) == 1) return;
    if (endedInOrder.exchange(true)) return;
    const std::size_t kept = keepAtUnplannedEnd();
    std::fprintf(stderr, "[OD] Asked to end: %zu piece(s) of unsaved work kept\n", kept);
    answerWaitingScriptCallsAtEnd();
    endWithRequestSignal();
  });
  watch->start(1000);
}

/// A later launch of this session, as this program's own launch would have served it.
void askAboutKeptWorkThatWaits();

void serveLaunchRequest(ODDocumentController& controller, const ODLaunchRequest& request) {
  // The web browser's hand-back of a sign-in goes at once to the sign-in that waits for
  // it (its sheet is the modal window up now); any other is ignored.
  const ODLaunchIntent handed = launchIntentOfRequest(request);
  for (const std::string& url : handed.urls)
    if (!ODFlickrManager::shared().handleIncomingURL(url))
      std::fprintf(stderr, "[OD] A handed URL was ignored: no sign-in waits for it\n");
  if (!handed.urls.empty()) return;
  // While a question waits, an open would be turned away: the launch is served when the
  // question has its answer, not lost.
  if (interfaceServices().hasModalWindow()) {
    QTimer::singleShot(250, [&controller, request] { serveLaunchRequest(controller, request); });
    return;
  }
  // A person's launch: the questions a script's start left for one come first.
  askAboutKeptWorkThatWaits();
  const ODLaunchIntent intent = launchIntentOfRequest(request);
  std::error_code ec;
  for (const std::string& file : intent.files)
    if (!std::filesystem::exists(file, ec)) ODDocumentController::tellMissingLaunchPath("file", file);
  controller.openLaunchFiles(intent.files);
  if (!intent.slideShow.empty()) {
    if (std::filesystem::exists(intent.slideShow, ec))
      ODSlideShowController::startSharedSlideShowForPaths({intent.slideShow}, false, std::nullopt, false);
    else
      ODDocumentController::tellMissingLaunchPath("slideshow", intent.slideShow);
  }
  if (!intent.browser.empty()) {
    if (std::filesystem::exists(intent.browser, ec))
      controller.addNewBrowser(false, intent.browser);
    else
      ODDocumentController::tellMissingLaunchPath("browser", intent.browser);
  }
  if (intent.files.empty() && intent.browser.empty() && intent.slideShow.empty()) {
    // A plain launch brings the program forward.
    if (QWidget* window = QApplication::activeWindow()) {
      window->raise();
      window->activateWindow();
    } else {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->isWindow()) {
          top->raise();
          top->activateWindow();
          break;
        }
    }
  }
}

/// Tells the user which plug-in the start set aside after it brought the last run down,
/// where it went and how to have it back. Not modal: a launch a script made goes on.
void showSetAsidePlugin(const SetAsidePlugin& aside, bool windowsNotRestored, std::function<void()> closed) {
  const QString name = QString::fromStdString(aside.name);
  const QString plugins = QString::fromStdString(photoshopPluginsFolder());
  auto* box = new QMessageBox(QMessageBox::Warning, QObject::tr("Plug-in Set Aside"),
                              QObject::tr("The plug-in \u201C%1\u201D stopped Ordalith while it ran.").arg(name));
  if (aside.movedTo.empty())
    box->setInformativeText(QObject::tr("Its module could not be moved out of the way: remove \u201C%1\u201D from "
                                        "the Plug-ins folder before you use plug-ins again.")
                                .arg(QString::fromStdString(aside.bundle)));
  else
    box->setInformativeText(
        QObject::tr("It was moved to \u201C%1\u201D, so that it cannot do it again. To use it again, move it back "
                    "into \u201C%2\u201D and start Ordalith again.")
            .arg(QString::fromStdString(aside.movedTo), plugins));
  // The crash is why the last session did not end cleanly: this one note says both, where
  // a second note on top of it hid it.
  if (windowsNotRestored)
    box->setInformativeText(box->informativeText() + QStringLiteral("\n\n") +
                            QObject::tr("The windows Ordalith had open were not restored."));
  box->setWindowModality(Qt::NonModal);
  // It stays above the windows the launch opens after it, which would hide it.
  box->setWindowFlag(Qt::WindowStaysOnTopHint);
  box->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(box, &QMessageBox::finished, box, [closed = std::move(closed)](int) {
    if (closed) QTimer::singleShot(0, closed);
  });
  box->show();
}

/// Every change of the preferences reaches their file within about half a second,
/// changes made meanwhile written with it, so that a crash loses no setting. The file is
/// written on a thread of its own: the main thread never waits on the disk. The
/// parameter record and the batch list, kept outside the preferences while the program
/// runs, are put into them as they change, looked at four times a second.
class PreferencesWriter {
 public:
  PreferencesWriter() {
    timer_.setSingleShot(true);
    timer_.setInterval(400);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
      scheduled_ = false;
      wantWrite();
    });
    // The record and the batch list, once changed, go to the writer at once: the batch
    // list as it is replaced, the record at the next look. A crash a moment after the
    // change (the batch list edited) keeps it, where the look and the settings' pause
    // added up to most of a second.
    recordTimer_.setInterval(250);
    QObject::connect(&recordTimer_, &QTimer::timeout, &recordTimer_, [this] { storeRecordNow(); });
    setBatchListChangeListener(
        [this] { QMetaObject::invokeMethod(&recordTimer_, [this] { storeRecordNow(); }, Qt::QueuedConnection); });
    recordTimer_.start();
    // Changes come from any thread; the write is made on the writer's.
    UserDefaults::standardUserDefaults().setChangeSink([this] {
      if (scheduled_.exchange(true)) return;
      QMetaObject::invokeMethod(&timer_, [this] { timer_.start(); }, Qt::QueuedConnection);
    });
    writer_ = std::thread([this] { writeWhenWanted(); });
  }
  ~PreferencesWriter() {
    setBatchListChangeListener(nullptr);
    UserDefaults::standardUserDefaults().setChangeSink(nullptr);
    recordTimer_.stop();
    {
      std::lock_guard guard(lock_);
      stopping_ = true;
    }
    wake_.notify_one();
    writer_.join();
    UserDefaults::standardUserDefaults().synchronize();
  }
  PreferencesWriter(const PreferencesWriter&) = delete;
  PreferencesWriter& operator=(const PreferencesWriter&) = delete;

 private:
  /// A preferences file that can't be written (a read-only home folder) loses every
  /// setting of the session: the user hears of it once, in a window that waits for no
  /// answer (a script keeps going), not only on standard error.
  void tellOnceOfUnsavedSettings() {
    if (told_) return;
    told_ = true;
    auto* box = new QMessageBox(QMessageBox::Warning, QObject::tr("Ordalith"),
                                QObject::tr("Your settings can't be saved."));
    box->setInformativeText(
        QObject::tr("The preferences file %1 can't be written (is the home folder read-only or full?). The settings "
                    "you change now last only until Ordalith quits.")
            .arg(QString::fromStdString(UserDefaults::standardUserDefaults().persistentDomainPath())));
    box->setWindowModality(Qt::NonModal);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
  }

  void storeRecordNow() {
    if (storeChangedParameterRecord()) wantWrite();
  }

  void wantWrite() {
    {
      std::lock_guard guard(lock_);
      writeWanted_ = true;
    }
    wake_.notify_one();
  }

  void writeWhenWanted() {
    std::unique_lock guard(lock_);
    for (;;) {
      wake_.wait(guard, [this] { return writeWanted_ || stopping_; });
      if (stopping_) return;
      writeWanted_ = false;
      guard.unlock();
      const bool written = UserDefaults::standardUserDefaults().synchronize();
      if (!written) QMetaObject::invokeMethod(&timer_, [this] { tellOnceOfUnsavedSettings(); }, Qt::QueuedConnection);
      guard.lock();
    }
  }

  QTimer timer_;
  QTimer recordTimer_;
  std::atomic<bool> scheduled_{false};
  bool told_ = false;
  std::mutex lock_;
  std::condition_variable wake_;
  bool writeWanted_ = false;
  bool stopping_ = false;
  std::thread writer_;
};

/// The stores beside the preferences that could not be read were moved aside (at the
/// start, or when one is first read): the user hears once of each, and where it is kept,
/// in a window that waits for no answer (a script keeps going) and stays above the
/// windows the launch opens after it, the note of an unclean end among them.
void tellOfSetAsideStores() {
  const std::vector<SetAsideStore> stores = takeSetAsideStores();
  if (stores.empty()) return;
  QStringList paragraphs;
  for (const SetAsideStore& store : stores) {
    const QString kept = QString::fromStdString(store.kept);
    if (store.what == "preferences file")
      paragraphs.prepend(QObject::tr("The preferences file could not be read, so Ordalith started with its "
                                     "standard settings. The damaged file was kept as:\n%1")
                             .arg(kept));
    else
      paragraphs.append(QObject::tr("The %1 could not be read, so Ordalith goes on without it. The damaged file "
                                    "was kept as:\n%2\nPut a good copy back at %3 to use it again.")
                            .arg(QString::fromStdString(store.what), kept, QString::fromStdString(store.path)));
  }
  auto* box = new QMessageBox(QMessageBox::Warning, QObject::tr("Damaged Files Kept"),
                              paragraphs.join(QStringLiteral("\n\n")), QMessageBox::Ok);
  box->setObjectName(QStringLiteral("ODPreferencesSetAsideNote"));
  box->setWindowModality(Qt::NonModal);
  box->setWindowFlag(Qt::WindowStaysOnTopHint);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->show();
  box->raise();
}

/// Whether this run's start still has its questions about kept work to ask, and the
/// steps waiting for their answers.
struct StartQuestions {
  bool pending = false;
  std::vector<std::function<void()>> after;
};

StartQuestions& startQuestions() {
  static StartQuestions questions;
  return questions;
}

// The start's questions about the work an ended run kept (the recovery copies, then the
// pictures an editor changed), each answered before the start's notes come: those stay
// above the windows and would cover a question that holds the program until answered.
// After them the note of an unclean end, when the last session had one, then the stores
// set aside (above it); a store set aside later is told of when it happens.
// A start the session bus made for a script's call has no person before it: its questions
// about kept work wait for the first launch a person makes (a start by hand while this run
// goes on), and the work stays as kept (the next start by hand asks) until then.
bool keptWorkQuestionsWait = false;

bool startedByBus() {
  // The bus names the bus it started the program for.
  const char* starter = std::getenv("DBUS_STARTER_BUS_TYPE");
  return starter && *starter;
}

void askAboutKeptWork() {
  ODRecoveryCopies::askAboutLeftovers();
  ODHandedOverFiles::shared().offerTakenOver();
}

void askAboutKeptWorkThatWaits() {
  if (!std::exchange(keptWorkQuestionsWait, false)) return;
  askAboutKeptWork();
}

void offerKeptWorkThenNotes(bool uncleanEnd) {
  ODRecoveryCopies::tidyLeftovers();
  if (startedByBus())
    keptWorkQuestionsWait = true;
  else
    askAboutKeptWork();
  if (uncleanEnd) {
    // A note that asks nothing and holds nothing up: a script arriving over the bus
    // meanwhile is served, where a modal note turned its commands away. It stays above
    // the windows the launch opens after it, which would hide it.
    auto* box = new QMessageBox(
        QMessageBox::Information, QObject::tr("Ordalith"),
        QObject::tr("Ordalith did not quit normally last time, so the windows it had open were not restored."),
        QMessageBox::Ok);
    box->setObjectName(QStringLiteral("ODUncleanEndNote"));
    box->setWindowModality(Qt::NonModal);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
  }
  setSetAsideStoreListener(
      [] { QMetaObject::invokeMethod(qApp, [] { tellOfSetAsideStores(); }, Qt::QueuedConnection); });
  tellOfSetAsideStores();
  // The welcome dialogs come last, and only when no answer above opened a window.
  StartQuestions& start = startQuestions();
  start.pending = false;
  for (std::function<void()>& step : std::exchange(start.after, {})) QTimer::singleShot(0, qApp, std::move(step));
}

// The Quit key in a window whose menus hold no Quit item (the composer, the Acquire
// window, the collage window): a key press that no shortcut took reaches the program's
// Quit, as the item does elsewhere. A menu up, a question, a file panel, a sheet or a
// job's progress keeps it for itself; any other dialog that holds the program (Canvas
// Size) is cancelled, as its Cancel would, and the Quit asks what it asks once the
// dialog is gone.
// The Quit, once the dialog it cancelled is gone and its run has returned.
void quitOnceDialogGone(QPointer<QDialog> dialog, int looks = 100) {
  QTimer::singleShot(10, [dialog, looks] {
    if (dialog && dialog->isVisible()) {
      if (looks > 0) quitOnceDialogGone(dialog, looks - 1);
      return;
    }
    requestApplicationQuit();
  });
}

class QuitKeyFilter final : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool quitKey = key->matches(QKeySequence::Quit) ||
                         key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Q);
    if (!quitKey || key->isAutoRepeat() || QApplication::activePopupWidget()) return false;
    if (QWidget* modal = QApplication::activeModalWidget()) {
      // Only a dialog that holds the whole program and shows no running work (a sheet
      // over one window, or a job's progress, keeps the key as before).
      auto* dialog = qobject_cast<QDialog*>(modal);
      if (!dialog || dialog->windowModality() != Qt::ApplicationModal || qobject_cast<QMessageBox*>(dialog) ||
          qobject_cast<QFileDialog*>(dialog) || dialog->objectName() == QLatin1String("ODAlertDialog") ||
          dialog->findChild<QProgressBar*>())
        return false;
      dialog->reject();
      quitOnceDialogGone(dialog);
      return true;
    }
    QTimer::singleShot(0, [] { requestApplicationQuit(); });
    return true;
  }
};

}  // namespace

void runAfterStartQuestions(std::function<void()> step) {
  StartQuestions& start = startQuestions();
  if (start.pending)
    start.after.push_back(std::move(step));
  else
    QTimer::singleShot(0, qApp, std::move(step));
}

int runApplication(int argc, char** argv) {
  // The first file a launch names is decoded (when it is a JPEG) while the rest of the
  // start runs; the guard waits for that decode and frees what the open did not take.
  struct EarlyDecodeGuard {
    ~EarlyDecodeGuard() { endEarlyJPEGDecode(); }
  } earlyDecodeGuard;
  if (const std::vector<std::string> named = launchFileArguments(argc, argv); !named.empty())
    beginEarlyJPEGDecode(named.front());
  // libgphoto2's camera and port drivers (two dozen modules, each loaded with all its
  // symbols bound) are loaded on a thread of their own while Qt starts; the camera
  // listener, made on this thread before the first window, waits only for what is left.
  struct CameraDriversLoader {
    std::thread thread;
    CameraDriversLoader() {
      try {
        thread = std::thread(keepCameraDriversLoaded);
      } catch (const std::system_error&) {
        // No thread: the listener loads them itself.
      }
    }
    ~CameraDriversLoader() {
      if (thread.joinable()) thread.join();
    }
  } cameraDriversLoader;
  installAccessibleMenuItemFactory();
  ODApplication application(argc, argv);
  // After the application object: it installs Qt's own interfaces, and the factory
  // installed last is asked first.
  installAccessibleScrollAreaFactory();
  // A program of this desktop session already runs: it takes this launch.
  if (handOverToRunningProgram(argc, argv)) return 0;
  installQtInterface();
  installAutoConvertInterface();
  QuitKeyFilter quitKey;
  application.installEventFilter(&quitKey);
  PreferencesWriter preferencesWriter;
  // What killed runs left in their temporary folders goes now.
  if (const int swept = sweepAbandonedTemporaryFolders())
    std::fprintf(stderr, "[OD] Removed %d temporary folder(s) that ended runs left behind\n", swept);
  // Pictures handed to another program by ended runs: those still as handed over go,
  // changed ones stay for this run's Quit to ask about.
  if (const int swept = ODHandedOverFiles::shared().sweepLeftovers())
    std::fprintf(stderr, "[OD] Removed %d unchanged picture(s) handed to an editor by ended runs\n", swept);
  ODDocumentController controller;
  // A holder of unsaved work that took the quit over quits again once its question is
  // answered, after the call that answered it has returned.
  controller.setQuitCommand([] { QTimer::singleShot(0, [] { requestApplicationQuit(); }); });
  // The menu window shows while no other window is open, but only from the end of the
  // launch on: shown while the launch was still making the browser or the slide show it
  // asked for, it would flash up before them (or behind the show's first question).
  ODMenuWindow menuWindow;
  const std::vector<std::string> files = launchFileArguments(argc, argv);
  // The windows of the last session come back only when it ended cleanly: after a crash
  // one of them may be what brought it down, and every later start would follow it.
  const std::string sessionMark = ODSessionMark::defaultPath();
  const bool lastSessionEndedCleanly = ODSessionMark::begin(sessionMark);
  removeMarkWhenAskedToEnd(sessionMark);
  // Later launches are served from here on, also while a question of this launch waits.
  setLaunchRequestHandler([&controller](const ODLaunchRequest& request) { serveLaunchRequest(controller, request); });
  // Scripts reach the program on the session bus from here on.
  if (registerScriptingService()) endWhenSessionBusGoes();
  // A picture's window draws its shadow through the path painter, whose libraries are
  // loaded at the first path: taken now, while the launch's JPEG is still being decoded
  // beside this thread, not between the decode and the first screen.
  if (!files.empty()) cairoAvailable();
  // What the launch schedules for after the start's questions waits for them.
  startQuestions().pending = true;
  controller.finishLaunching(files);
  endEarlyJPEGDecode();
  const std::optional<SetAsidePlugin> aside = takeSetAsidePlugin();
  if (aside) {
    std::fprintf(stderr, "[OD] The plug-in \"%s\" did not return from its last run and was set aside\n",
                 aside->name.c_str());
    // The pictures the crash would have taken along are offered once the note is read.
    QTimer::singleShot(0, [aside = *aside, unclean = !lastSessionEndedCleanly] {
      showSetAsidePlugin(aside, unclean, [] { offerKeptWorkThenNotes(false); });
    });
  }
  if (lastSessionEndedCleanly) {
    // The windows an earlier run left open come back on a plain start only: a launch that
    // names files, a folder or a mode shows what it asked for, not a session behind it.
    // What is not restored stays stored for the next plain start.
    if (launchRestoresSession(argc, argv)) {
      restoreBrowserWindows(controller);
      restoreImageWindows(controller);
      ODAdjustmentsComposerWindowController::restoreWindow();
    }
  } else {
    ODBrowserWindowController::forgetEarlierWindows();
    forgetEarlierImageWindows();
    ODAdjustmentsComposerWindowController::forgetRestorableWindow();
    std::fprintf(stderr, "[OD] The last session did not end cleanly: its windows were not restored\n");
  }
  // The work an ended run kept is offered back, then the notes of the start are shown
  // (the one naming a plug-in set aside comes first, and the offer once it is read).
  if (!aside) QTimer::singleShot(0, [unclean = !lastSessionEndedCleanly] { offerKeptWorkThenNotes(unclean); });
  controller.setMenuChangeHandler([&menuWindow] { menuWindow.updateVisibility(); });
  menuWindow.updateVisibility();
  // A slide show the command line asked for is the whole run: its end ends the program,
  // unless the user opened a picture from it meanwhile (the usual Quit then asks).
  ODKeyValueObservable::Token showEnd = 0;
  const ODSlideShowController::Ptr commandLineShow =
      launchStartsSlideShow(argc, argv) ? ODSlideShowController::sharedSlideShowControllerIfExist() : nullptr;
  if (commandLineShow && commandLineShow->isSlideShowRunning()) {
    // The menus came up during the launch, before the show started.
    menuWindow.hide();
    showEnd = commandLineShow->addObserver(
        "isSlideShowRunning",
        [&controller, &menuWindow, show = commandLineShow.get()](const std::string&, KeyValueChange change) {
          if (change != KeyValueChange::didChange || show->isSlideShowRunning()) return;
          QTimer::singleShot(0, [&controller, &menuWindow] {
            if (ODSlideShowController::isSharedSlideShowRunning()) return;
            if (controller.documents().empty()) requestApplicationQuit();
            menuWindow.updateVisibility();
          });
        });
  }
  QTimer autosave;
  QObject::connect(&autosave, &QTimer::timeout, &autosave, [&controller] { controller.autosaveEditedDocuments(); });
  autosave.start(30 * 1000);
  const int status = ODApplication::exec();
  if (showEnd) commandLineShow->removeObserver(showEnd);
  unregisterScriptingService();
  releaseLaunchName();
  setLaunchRequestHandler(nullptr);
  controller.setMenuChangeHandler(nullptr);
  // The event loop may also end without the Quit command (the session ends): the
  // documents are not asked then, but the core still stops in order.
  // The program ends of itself: a module given up on and still working did not bring it
  // down, and its run's mark goes. After the Quit every document was saved or answered
  // Don't Save, and the copies go with them; an event loop that ended without asking
  // keeps the unsaved work for the next start.
  endPluginRunMark();
  endedInOrder = true;
  if (controller.isTerminating())
    ODRecoveryCopies::shared().letGo();
  else
    (void)ODRecoveryCopies::shared().keepWhenEnded();
  if (!controller.isTerminating()) controller.applicationWillTerminate();
  ODPalette::deleteAllPalettes();
  ODSessionMark::end(sessionMark);
  removeCoreDialogImplementer();
  return status;
}

}  // namespace od
